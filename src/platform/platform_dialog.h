// The one way the program shows a blocking message box. It shows nothing
// (and returns at once) when there is no display to show it on, or when
// "CORVANE_NO_MESSAGE_BOX" is set to anything but "0" (tests, scripted runs),
// or when SDL was told to use its "dummy" or "offscreen" video driver.
#pragma once

enum PlatformMessageKind { kMessageError, kMessageWarning, kMessageInfo };

// True when a message box would be shown now.
bool platform_message_box_allowed(void);
// Shows the box when allowed; returns whether it was shown.
bool platform_message_box(PlatformMessageKind kind, const char *title, const char *text);
