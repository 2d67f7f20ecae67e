// The registry of environment switches: every variable the program reads is
// declared once in switch_list.h (name, lookup, type, default, description)
// and read through here, so docs/switches.md can list them all and a test can
// refuse a read of an undeclared one. Modules read a switch once, into a
// plain field of their own state; nothing on a per-instruction or per-line
// path calls into the registry.
#pragma once
#include <cstdint>
#include <string>

enum class Switch : uint16_t {
#define CORVANE_SWITCH(name, lookup, type, def, area, description) name,
#include "platform/switch_list.h"
#undef CORVANE_SWITCH
  kCount
};

enum class SwitchLookup : uint8_t { Plain, Host, System };
enum class SwitchType : uint8_t { Flag, Bool, Int, Hex, Range, Text, Path };
enum class SwitchArea : uint8_t { Interpreter, Console, Picture, Runtime, Title, Host, Launcher, Platform };

struct SwitchInfo {
  const char *name;  // as declared: the variable, or for Host lookups the part after "CORVANE_"
  SwitchLookup lookup;
  SwitchType type;
  const char *default_value;
  SwitchArea area;
  const char *description;
};

// The declaration of one switch, and the whole list in declaration order.
const SwitchInfo &switch_info(Switch id);
const SwitchInfo *switch_table(int *count);
// The declaration with that name (the variable's name; Host switches also by
// their short name), or null.
const SwitchInfo *switch_find(const char *name);

// The switch's value by its lookup rule, or null when unset. Plain and System
// variables are read as they are (an empty value is returned as such); Host
// ones follow the host's rule (see switch_host_lookup).
const char *switch_get(Switch id);

// The host's lookup: "CORVANE_<name>", then "<prefix>_<name>" when a prefix
// is given; empty values count as unset.
const char *switch_host_lookup(const char *name, const char *prefix);
// The title's environment prefix that switch_get uses for Host switches
// (null or empty: none). The host sets it when it adopts the title.
void switch_set_title_prefix(const char *prefix);

// docs/switches.md as generated from the registry.
std::string switch_markdown(void);
