// The rebuild's own window: the rebuild runs after the setup program has
// closed, so without it the player sees nothing for a minute or more and a
// failure not at all. It shows the step, a moving bar (the build tool's
// "[n/m]" count when there is one), the log's last lines, and at the end the
// outcome with the log's path. Drawn with SDL's renderer and its built-in
// text, so it needs nothing that the build could be missing.
#pragma once
#include <string>

struct RebuildWindow;

// Null when there is no display (the rebuild then only writes its log).
RebuildWindow *rebuild_window_open(const char *display_name);
void rebuild_window_set_step(RebuildWindow *w, const char *step);
// One frame: events, the log's tail, the bar. Cheap enough to call every
// few tens of milliseconds while a child runs.
void rebuild_window_frame(RebuildWindow *w, const std::string &log_path);
// Shows the end. A failure stays until the player closes the window (or
// CORVANE_REBUILD_WINDOW_SECONDS pass); a success stays a moment. Then the
// window closes and is freed.
void rebuild_window_finish(RebuildWindow *w, bool ok, const char *text, const std::string &log_path);

// The fraction of the last "[n/m]" line of build output in `text`; -1 when
// there is none.
float rebuild_progress_from_log(const std::string &text);
// The last `count` non-empty lines of `text`.
std::string rebuild_log_tail(const std::string &text, int count);
