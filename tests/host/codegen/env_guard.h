// Environment variables set for one test and put back afterwards, shared by
// the build host's test programs.
#pragma once
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Each set() records the value it replaced; the destructor undoes them newest
// first, so a name set several times (or unset, then set) ends as it began.
struct EnvGuard {
  std::vector<std::pair<std::string, std::optional<std::string>>> undo;
  void set(const char *name, const char *value) {
    const char *old = getenv(name);
    undo.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvGuard() {
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
      if (it->second)
        setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        unsetenv(it->first.c_str());
    }
  }
};
