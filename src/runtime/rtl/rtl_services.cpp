/*
 * Holds the runtime's host, title and content callback tables, each replaced whole by its install
 * call. Die and breadcrumbs reach the host through g_rtl_host, and any empty host entry falls back
 * to the stderr defaults.
 */
#include "runtime/rtl/rtl_services.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

void default_die(const char *message) {
  fprintf(stderr, "Error: %s\n", message);
  exit(1);
}

void default_breadcrumb(const char *note) {
  fprintf(stderr, "%s\n", note);
}

constexpr RtlHostServices kDefaultHost = {default_die, default_breadcrumb};

}  // namespace

RtlHostServices g_rtl_host = kDefaultHost;
RtlTitleHooks g_rtl_title = {};
RtlContentServices g_rtl_content = {};

void RtlInstallHostServices(const RtlHostServices *services) {
  // A null table, or a null entry in it, falls back to the defaults, so die and breadcrumb are
  // never null after an install.
  g_rtl_host = services ? *services : kDefaultHost;
  if (!g_rtl_host.die) g_rtl_host.die = default_die;
  if (!g_rtl_host.breadcrumb) g_rtl_host.breadcrumb = default_breadcrumb;
}

void RtlInstallTitleHooks(const RtlTitleHooks *hooks) {
  g_rtl_title = hooks ? *hooks : RtlTitleHooks{};
}

void RtlInstallContentServices(const RtlContentServices *services) {
  g_rtl_content = services ? *services : RtlContentServices{};
}

extern "C" [[noreturn]] void Die(const char *message) {
  if (!message) message = "(null)";
  g_rtl_host.die(message);
  // A host's handler that returns anyway still ends the process.
  default_die(message);
}

void rtl_host_breadcrumb(const char *format, ...) {
  char note[192];
  va_list ap;
  va_start(ap, format);
  // Notes longer than 191 characters are cut off.
  vsnprintf(note, sizeof note, format, ap);
  va_end(ap);
  g_rtl_host.breadcrumb(note);
}
