// The host's side of the title's options menu: the services table the menu
// reaches the host through (settings block, renderer list, requests, the
// configuration's shader path), the renderer hooks of the title's slang
// presenter, and the settings the title's display geometry reads.
#pragma once

void host_install_options_services(void);
