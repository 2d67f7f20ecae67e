#include "platform/switches.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr SwitchInfo kSwitches[] = {
#define CORVANE_SWITCH(name, lookup, type, def, area, description) \
  {#name, SwitchLookup::lookup, SwitchType::type, def, SwitchArea::area, description},
#include "platform/switch_list.h"
#undef CORVANE_SWITCH
};
static_assert(sizeof kSwitches / sizeof kSwitches[0] == (size_t)Switch::kCount);

struct SwitchState {
  char title_prefix[32];
};
SwitchState s_switches;

const char *const kTypeNames[] = {"flag", "on/off", "integer", "hex", "range", "text", "path"};
const char *const kAreaNames[] = {"Interpreter and bridge", "Console hardware", "Picture processor",
                                  "Runtime layer",          "Title layer",      "Desktop host",     "Launcher",
                                  "Platform and the system"};

}  // namespace

const SwitchInfo &switch_info(Switch id) { return kSwitches[(size_t)id]; }

const SwitchInfo *switch_table(int *count) {
  if (count) *count = (int)Switch::kCount;
  return kSwitches;
}

const SwitchInfo *switch_find(const char *name) {
  if (!name) return nullptr;
  for (const SwitchInfo &s : kSwitches) {
    if (!strcmp(s.name, name)) return &s;
    if (s.lookup == SwitchLookup::Host && !strncmp(name, "CORVANE_", 8) && !strcmp(s.name, name + 8)) return &s;
  }
  return nullptr;
}

const char *switch_host_lookup(const char *name, const char *prefix) {
  if (!name) return nullptr;
  char key[96];
  snprintf(key, sizeof(key), "CORVANE_%s", name);
  const char *v = getenv(key);
  if (v && *v) return v;
  if (prefix && *prefix) {
    snprintf(key, sizeof(key), "%s_%s", prefix, name);
    v = getenv(key);
    if (v && *v) return v;
  }
  return nullptr;
}

void switch_set_title_prefix(const char *prefix) {
  snprintf(s_switches.title_prefix, sizeof s_switches.title_prefix, "%s", prefix ? prefix : "");
}

const char *switch_get(Switch id) {
  const SwitchInfo &s = switch_info(id);
  if (s.lookup == SwitchLookup::Host) return switch_host_lookup(s.name, s_switches.title_prefix);
  return getenv(s.name);
}

std::string switch_markdown(void) {
  std::string out =
      "# Environment switches\n\n"
      "Generated from `src/platform/switch_list.h` by the build; do not edit by hand.\n"
      "Each switch is read once, when the module that owns it first needs it.\n"
      "\"Host lookup\" switches are read as `CORVANE_<name>`, then as `<title prefix>_<name>`;\n"
      "empty values count as unset there.\n";
  for (int area = 0; area <= (int)SwitchArea::Platform; area++) {
    out += "\n## ";
    out += kAreaNames[area];
    out += "\n\n| Variable | Type | Default | Description |\n|---|---|---|---|\n";
    for (const SwitchInfo &s : kSwitches) {
      if ((int)s.area != area) continue;
      out += "| `";
      if (s.lookup == SwitchLookup::Host) out += "CORVANE_";
      out += s.name;
      out += "`";
      if (s.lookup == SwitchLookup::Host) out += " (host lookup)";
      out += " | ";
      out += kTypeNames[(int)s.type];
      out += " | ";
      if (*s.default_value) {
        out += "`";
        out += s.default_value;
        out += "`";
      } else {
        out += "unset";
      }
      out += " | ";
      for (const char *p = s.description; *p; p++) {
        if (*p == '|') out += "\\|";
        else out += *p;
      }
      out += " |\n";
    }
  }
  return out;
}
