#include "support/process_state_guard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "runtime/snes/rtl_services.h"

extern char **environ;

namespace testsupport {
namespace {

std::map<std::string, std::string> environment() {
  std::map<std::string, std::string> env;
  for (char **e = environ; e && *e; e++) {
    const char *eq = strchr(*e, '=');
    if (eq) env[std::string(*e, (size_t)(eq - *e))] = eq + 1;
  }
  return env;
}

std::string working_dir() {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? buf : "";
}

struct Tables {
  RtlHostServices host;
  RtlTitleHooks title;
  RtlContentServices content;
  bool block_hook, wram_hooks;
};

Tables tables() {
  return {g_rtl_host, g_rtl_title, g_rtl_content, g_rtl_title_block_hook, g_rtl_title_wram_hooks};
}

bool same(const Tables &a, const Tables &b) {
  return !memcmp(&a.host, &b.host, sizeof a.host) && !memcmp(&a.title, &b.title, sizeof a.title) &&
         !memcmp(&a.content, &b.content, sizeof a.content) && a.block_hook == b.block_hook &&
         a.wram_hooks == b.wram_hooks;
}

// What a test may change only for its own time.
struct State {
  std::map<std::string, std::string> env = environment();
  std::string cwd = working_dir();
  Tables services = tables();
};

// Reports what differs from `was` on the running test (or suite) and puts
// it back, so the tests after it start from the state they expect.
void check_and_restore(const State &was, const char *who) {
  std::string changed;
  const auto now = environment();
  for (const auto &[name, value] : now) {
    auto old = was.env.find(name);
    if (old == was.env.end() || old->second != value) changed += " " + name;
  }
  for (const auto &[name, value] : was.env)
    if (!now.count(name)) changed += " " + name;
  if (!changed.empty()) {
    ADD_FAILURE() << who << " left environment variables changed:" << changed;
    for (const auto &[name, value] : now)
      if (!was.env.count(name)) unsetenv(name.c_str());
    for (const auto &[name, value] : was.env) setenv(name.c_str(), value.c_str(), 1);
  }
  if (working_dir() != was.cwd) {
    ADD_FAILURE() << who << " left the working folder at " << working_dir() << " (was " << was.cwd << ")";
    if (chdir(was.cwd.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << was.cwd;
  }
  if (!same(tables(), was.services)) {
    ADD_FAILURE() << who << " left the runtime's host, title or content services changed";
    RtlInstallHostServices(&was.services.host);
    RtlInstallTitleHooks(&was.services.title);
    RtlInstallContentServices(&was.services.content);
  }
}

// A suite's own set-up may change the state for its tests (and must put it
// back in its tear-down); each test must leave it as the suite had it.
class Guard : public testing::EmptyTestEventListener {
 public:
  void OnTestSuiteStart(const testing::TestSuite &) override { suite_ = State(); }
  void OnTestStart(const testing::TestInfo &) override { test_ = State(); }
  void OnTestEnd(const testing::TestInfo &) override { check_and_restore(test_, "the test"); }
  void OnTestSuiteEnd(const testing::TestSuite &) override { check_and_restore(suite_, "the test suite"); }

 private:
  State suite_, test_;
};

}  // namespace

void install_process_state_guard() {
  testing::UnitTest::GetInstance()->listeners().Append(new Guard);
}

}  // namespace testsupport
