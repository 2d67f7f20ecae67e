// A private X server for one test: window tests that run side by side on one
// shared display see each other's windows (a name search finds the wrong
// one, a root-window grab shows another test's picture), so each such test
// starts its own Xvfb and points DISPLAY at it while it runs.
#pragma once
#include <string>
#include <sys/types.h>

namespace testsupport {

// Whether the X server window tests start is installed at all.
bool xvfb_installed();

// A window property of 8-bit items on the current display, as xprop reads it
// in the "C" locale: its type ("UTF8_STRING", "STRING", ...) and its bytes
// as stored, undecoded. False when xprop is missing, failed, or the window
// has no such property.
bool x_window_property_bytes(unsigned long window, const char *name, std::string *type, std::string *bytes);

class PrivateDisplay {
 public:
  // Starts Xvfb with one screen of the given size and sets DISPLAY to it; the
  // old DISPLAY comes back and the server stops when the object goes.
  explicit PrivateDisplay(int width = 1600, int height = 1200);
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay &) = delete;
  PrivateDisplay &operator=(const PrivateDisplay &) = delete;

  // False when Xvfb is not installed or did not come up; `why` says which.
  bool ok() const { return !name_.empty(); }
  const std::string &name() const { return name_; }
  const std::string &why() const { return why_; }

 private:
  pid_t pid_ = -1;
  std::string name_, why_, old_display_;
  bool had_display_ = false;
};

}  // namespace testsupport
