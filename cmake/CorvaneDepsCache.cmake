# scripts/setup builds SDL 3 and fetches the Dear ImGui sources into a cache
# and writes deps.cmake there, saying where they are. Both the main build
# and the separate fuzz build read it from the same place.
set(CORVANE_DEPS_CACHE "$ENV{CORVANE_DEPS_CACHE}")
if(NOT CORVANE_DEPS_CACHE)
  if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(CORVANE_DEPS_CACHE "$ENV{XDG_CACHE_HOME}/corvane-deps")
  else()
    set(CORVANE_DEPS_CACHE "$ENV{HOME}/.cache/corvane-deps")
  endif()
endif()
if(EXISTS "${CORVANE_DEPS_CACHE}/deps.cmake")
  include("${CORVANE_DEPS_CACHE}/deps.cmake")
endif()
