// A small host for the runtime settings menu: it fills a description with
// callbacks that keep values and texts in tables and record every call the
// menu makes, so a test can script inputs and read back what the host saw.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/recomp_runtime_ui.h"

namespace testsupport {

// A menu destroyed when the test is done with it.
struct MenuDeleter {
  void operator()(RecompRuntimeUi *m) const { recomp_runtime_ui_destroy(m); }
};
using Menu = std::unique_ptr<RecompRuntimeUi, MenuDeleter>;

struct RuntimeUiHost {
  std::map<std::string, int32_t> values;     // missing: get value answers 0
  std::map<std::string, std::string> texts;  // missing: get text answers 0
  std::set<std::string> disabled;
  std::vector<std::string> calls;  // "set id 10", "activate id", "commit id text", "open 1", "changed"
  std::vector<std::string> reads;  // ids whose value was read
  bool accept = true;              // what set value, activate and commit text answer

  static RuntimeUiHost &Of(void *user) { return *static_cast<RuntimeUiHost *>(user); }
  static std::string Id(const RecompRuntimeUiItem *item) { return item->id ? item->id : "(none)"; }

  static int GetValue(void *user, const RecompRuntimeUiItem *item, int32_t *value) {
    RuntimeUiHost &h = Of(user);
    h.reads.push_back(Id(item));
    auto it = h.values.find(Id(item));
    if (it == h.values.end())
      return 0;
    *value = it->second;
    return 1;
  }
  static int SetValue(void *user, const RecompRuntimeUiItem *item, int32_t value) {
    RuntimeUiHost &h = Of(user);
    h.calls.push_back("set " + Id(item) + " " + std::to_string(value));
    if (h.accept)
      h.values[Id(item)] = value;
    return h.accept;
  }
  static int Activate(void *user, const RecompRuntimeUiItem *item) {
    RuntimeUiHost &h = Of(user);
    h.calls.push_back("activate " + Id(item));
    return h.accept;
  }
  static int IsEnabled(void *user, const RecompRuntimeUiItem *item) { return !Of(user).disabled.count(Id(item)); }
  static void Changed(void *user) { Of(user).calls.push_back("changed"); }
  static void OpenChanged(void *user, int32_t open) { Of(user).calls.push_back("open " + std::to_string(open)); }
  static int GetText(void *user, const RecompRuntimeUiItem *item, char *buffer, uint64_t size) {
    RuntimeUiHost &h = Of(user);
    auto it = h.texts.find(Id(item));
    if (it == h.texts.end())
      return 0;
    snprintf(buffer, (size_t)size, "%s", it->second.c_str());
    return 1;
  }
  static int CommitText(void *user, const RecompRuntimeUiItem *item, const char *text) {
    RuntimeUiHost &h = Of(user);
    h.calls.push_back("commit " + Id(item) + " " + text);
    if (h.accept)
      h.texts[Id(item)] = text;
    return h.accept;
  }

  // Every callback wired to this host.
  void Wire(RecompRuntimeUiDesc *d) {
    d->user_data = this;
    d->get_value = GetValue;
    d->set_value = SetValue;
    d->activate = Activate;
    d->is_enabled = IsEnabled;
    d->changed = Changed;
    d->open_changed = OpenChanged;
    d->get_text = GetText;
    d->commit_text = CommitText;
  }

  std::string TakeCalls() {
    std::string all;
    for (const std::string &c : calls)
      all += (all.empty() ? "" : "; ") + c;
    calls.clear();
    return all;
  }
};

// Runs a script of inputs: words "menu", "back", "up", "down", "left",
// "right", "confirm"; a trailing "*" makes it a repeat (held button), a
// leading "^" a release. Answers the consumed flags as "1 1 0 ...".
inline std::string RunInputs(RecompRuntimeUi *menu, const std::string &script) {
  static const char *const kNames[] = {"menu", "back", "up", "down", "left", "right", "confirm"};
  std::istringstream in(script);
  std::string word, answers;
  while (in >> word) {
    bool release = word[0] == '^';
    if (release)
      word.erase(0, 1);
    bool repeat = word.back() == '*';
    if (repeat)
      word.pop_back();
    uint32_t action = 99;
    for (uint32_t a = 0; a < 7; a++)
      if (word == kNames[a])
        action = a;
    int consumed = recomp_runtime_ui_handle_input(menu, action, release ? 0 : 1, repeat ? 1 : 0);
    answers += (answers.empty() ? "" : " ") + std::to_string(consumed);
  }
  return answers;
}

}  // namespace testsupport
