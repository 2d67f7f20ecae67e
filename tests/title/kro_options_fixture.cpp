/*
 * Fake host services for the options-menu tests: each stub either records the call in the
 * FakeOptionsWorld that g_world points to, or returns a value the test put there. SetUp gives
 * every test a scratch working folder, clears the menu's environment switches, seeds the settings
 * block, points g_world at the fixture's world, installs the fakes and resets the menu. TearDown
 * undoes these steps.
 */
#include "kro_options_fixture.h"

#include <SDL3/SDL.h>

// Set by SetUp and cleared by TearDown; every stub dereferences it, so the fakes are usable only
// between the two.
FakeOptionsWorld *g_world;

namespace {

// Clears read_saw_zeroed if any byte of the block handed in is nonzero, so a test can check that
// the caller zeroed it before reading; then fills it with the world's block.
int f_read(RecompLauncherCHostConfig *b) {
  const unsigned char *p = (const unsigned char *)b;
  for (size_t i = 0; i < sizeof *b; i++)
    if (p[i]) g_world->read_saw_zeroed = false;
  *b = g_world->block;
  return 0;
}
int f_apply(const RecompLauncherCHostConfig *b) {
  g_world->applied.push_back(*b);
  return g_world->apply_result;
}
const char *const *f_labels(int *count) {
  *count = g_world->label_count;
  return g_world->labels;
}
bool f_command(int id) {
  g_world->commands.push_back(id);
  return !g_world->commands_fail;
}
void f_launcher(void) { g_world->launcher_opened++; }
void f_clock(void) { g_world->clock_resets++; }
void f_restart(const char *id) { g_world->restarts.push_back(id ? id : ""); }
int f_bg(void) { return g_world->background; }
void f_set_bg(int on) { g_world->background = on; }
void f_cfg_shader(const char *p) { g_world->config_shader = p ? p : ""; }
// A null path (no shader) is always accepted; a non-null one is refused and left unrecorded while
// gl_accepts is false.
bool f_gl_set(const char *p) {
  if (p && !g_world->gl_accepts) return false;
  g_world->gl_shaders.push_back(p ? p : "");
  return true;
}
bool f_gl_active(void) { return g_world->gl_active; }
int f_backend(void) { return g_world->backend; }
void f_libra_install(void) {}
void f_libra_set(const char *p) { g_world->libra_presets.push_back(p ? p : ""); }
// The result is one-shot: it is reset to 0 after it is returned, so a posted result is seen by a
// single poll.
int f_poll(char *text, size_t size) {
  int r = g_world->poll_result;
  g_world->poll_result = 0;
  snprintf(text, size, "%s", g_world->poll_text.c_str());
  return r;
}
int f_motion(void) { return g_world->motion; }
void f_set_motion(int m) { g_world->motion = m; }
int f_ws(void) { return g_world->widescreen; }
// Every request is recorded, even a refused one; the widescreen value only changes when it is
// accepted.
bool f_set_ws(int on) {
  g_world->widescreen_sets.push_back(on);
  if (g_world->widescreen_refuses) return false;
  g_world->widescreen = on;
  return true;
}
bool f_ws_enabled(void) { return g_world->widescreen != 0; }
double f_now(void) { return g_world->now; }

// Unset before and after each test, so a setenv in one test never reaches the next.
const char *const kSwitches[] = {"KRO_MOTION", "KRO_SHADER_PRESET", "KRO_OPTIONS_OPEN_AT", "KRO_OPTIONS_CLOSE_AFTER",
                                 "KRO_OPTIONS_KEYS", "KRO_OPTIONS_SELECT"};

}  // namespace

void KroOptionsTest::SetUp() {
  ASSERT_FALSE(dir_.path.empty());
  cwd_ = new testsupport::ScopedWorkingDir(dir_.path);
  for (const char *s : kSwitches) unsetenv(s);
  memset(&world_.block, 0, sizeof world_.block);
  world_.block.VSync = 1;
  world_.block.WindowScale = 3;
  world_.block.Volume = 80;
  world_.block.AudioFreq = 44100;
  world_.block.SourceP1 = 1;
  world_.block.Deadzone = 20;
  world_.block.DeadzoneP2 = 10;
  g_world = &world_;
  // Aggregate initialisation is positional, so this order must match the field order of
  // KroOptionsServices.
  KroOptionsServices s{f_read,     f_apply,        f_labels,       f_command, f_launcher, f_clock,
                       f_restart,  f_bg,           f_set_bg,       f_cfg_shader, f_gl_set, f_gl_active,
                       f_backend,  f_libra_install, f_libra_set,   f_poll,    f_motion,   f_set_motion,
                       f_ws,       f_set_ws,       f_ws_enabled,   f_now};
  KroOptions_InstallServices(&s);
  KroOptions_ResetForTests();
}

void KroOptionsTest::TearDown() {
  KroOptions_ResetForTests();
  KroOptions_InstallServices(nullptr);
  for (const char *s : kSwitches) unsetenv(s);
  delete cwd_;
  g_world = nullptr;
}

void KroOptionsTest::write(const std::string &rel, const std::string &text) {
  std::string path = dir_.file(rel);
  // Creates each parent folder under dir_. The search starts past dir_.path and its slash, so
  // "a/b/x.ini" makes dir/a and then dir/a/b. An mkdir on a folder that already exists just fails
  // and is ignored.
  for (size_t p = path.find('/', dir_.path.size() + 1); p != std::string::npos; p = path.find('/', p + 1))
    mkdir(path.substr(0, p).c_str(), 0777);
  ASSERT_TRUE(testsupport::write_file(path, text)) << path;
}
