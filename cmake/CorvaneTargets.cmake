# Helpers that keep each subsystem folder a library and each test folder one
# test program, so adding a source file never needs a CMake edit.

set(CORVANE_LAYERS "" CACHE INTERNAL "")

# One static library per layer, lowest first. Each links only the layer
# created before it (and through it everything below), so a library that
# calls upward fails to link; what a lower layer needs from a higher one is
# installed at start-up through the runtime's service tables instead.
# Folders without sources make no library and are skipped in the chain.
function(corvane_layer name)
  set(_srcs "")
  foreach(_dir IN LISTS ARGN)
    file(GLOB _found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${_dir}/*.cpp ${CMAKE_SOURCE_DIR}/${_dir}/*.c)
    list(APPEND _srcs ${_found})
  endforeach()
  list(FILTER _srcs EXCLUDE REGEX "main\\.cpp$")
  if(NOT _srcs)
    return()
  endif()
  add_library(${name} STATIC ${_srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_include_directories(${name} SYSTEM PUBLIC /usr/include/stb)
  set(_below ${CORVANE_LAYERS})
  if(_below)
    list(GET _below -1 _prev)
    target_link_libraries(${name} PUBLIC ${_prev})
  else()
    target_link_libraries(${name} PUBLIC SDL3::SDL3 OpenGL::GL Threads::Threads ${CMAKE_DL_LIBS} m)
  endif()
  if(name MATCHES "^corvane_(title|host|launcher|launcher_imgui)$")
    target_link_libraries(${name} PUBLIC corvane_imgui)
  endif()
  set(CORVANE_LAYERS ${CORVANE_LAYERS} ${name} CACHE INTERNAL "")
endfunction()

# The programs link the top layer, which brings the rest in order.
function(corvane_layers_done)
  add_library(corvane_all INTERFACE)
  list(GET CORVANE_LAYERS -1 _top)
  target_link_libraries(corvane_all INTERFACE ${_top})
endfunction()

function(corvane_link_all target)
  target_link_libraries(${target} PRIVATE corvane_all)
endfunction()

# For every layer a small program that links the whole of that library
# (every object, not only what a program happens to use) against the layers
# below it: it fails to link when a layer calls upward.
function(corvane_layer_checks)
  foreach(_layer IN LISTS CORVANE_LAYERS)
    add_executable(layer_check_${_layer} ${CMAKE_SOURCE_DIR}/cmake/layer_check.cpp)
    target_link_libraries(layer_check_${_layer} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${_layer}>")
    set_target_properties(layer_check_${_layer} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layer_checks)
  endforeach()
endfunction()

# tests/carts/<name>.s -> ${build}/carts/<name>.sfc, linked with <name>.cfg when
# present, else lorom.cfg. Sources named upd_*.s are coprocessor firmware
# images (uPD77C25 microcode), written as <name>.rom and linked with
# upd77c25.cfg unless they have their own.
function(corvane_cartridges dir)
  find_program(CA65 ca65)
  find_program(LD65 ld65)
  file(GLOB _asm CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.s)
  if(NOT _asm)
    return()
  endif()
  if(NOT CA65 OR NOT LD65)
    message(FATAL_ERROR "ca65/ld65 not found; run scripts/setup (package cc65)")
  endif()
  file(GLOB _incs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.inc)
  set(_outs "")
  foreach(_src IN LISTS _asm)
    get_filename_component(_name ${_src} NAME_WE)
    set(_cfg ${CMAKE_SOURCE_DIR}/${dir}/${_name}.cfg)
    set(_default_cfg lorom.cfg)
    set(_ext .sfc)
    if(_name MATCHES "^upd_")
      set(_default_cfg upd77c25.cfg)
      set(_ext .rom)
    endif()
    if(NOT EXISTS ${_cfg})
      set(_cfg ${CMAKE_SOURCE_DIR}/${dir}/${_default_cfg})
    endif()
    set(_obj ${CMAKE_BINARY_DIR}/carts/${_name}.o)
    set(_out ${CMAKE_BINARY_DIR}/carts/${_name}${_ext})
    add_custom_command(OUTPUT ${_out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/carts
      COMMAND ${CA65} --cpu 65816 -I ${CMAKE_SOURCE_DIR}/${dir} -o ${_obj} ${_src}
      COMMAND ${LD65} -C ${_cfg} -o ${_out} ${_obj}
      DEPENDS ${_src} ${_cfg} ${_incs}
      COMMENT "Assembling test cartridge ${_name}"
      VERBATIM)
    list(APPEND _outs ${_out})
  endforeach()
  add_custom_target(corvane_carts ALL DEPENDS ${_outs})
endfunction()

# tests/support: the helpers every test program links (scratch folders, file
# reads, random machine states).
function(corvane_test_support dir)
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  add_library(corvane_test_support STATIC ${_srcs})
  target_include_directories(corvane_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(corvane_test_support PUBLIC corvane_all GTest::gtest)
  corvane_test_code_options(corvane_test_support)
endfunction()

# Test code is mostly assertions and fixtures, which an optimiser only makes
# slower to build: an optimised build keeps its level for the code under test
# and compiles the test programs' own files without optimisation. The headers
# nearly every test file includes (GoogleTest and the standard library's
# heaviest) are parsed once, into the support library's precompiled header,
# and every test program reuses it.
function(corvane_test_code_options target)
  target_compile_options(${target} PRIVATE
    "$<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CONFIG:RelWithDebInfo,Release,MinSizeRel>>:-O0>")
  if(target STREQUAL "corvane_test_support")
    target_precompile_headers(${target} PRIVATE
      "$<$<COMPILE_LANGUAGE:CXX>:<gtest/gtest.h$<ANGLE-R>>"
      "$<$<COMPILE_LANGUAGE:CXX>:<filesystem$<ANGLE-R>>"
      "$<$<COMPILE_LANGUAGE:CXX>:<fstream$<ANGLE-R>>"
      "$<$<COMPILE_LANGUAGE:CXX>:<random$<ANGLE-R>>"
      "$<$<COMPILE_LANGUAGE:CXX>:<thread$<ANGLE-R>>"
      "$<$<COMPILE_LANGUAGE:CXX>:<chrono$<ANGLE-R>>"
      "$<$<COMPILE_LANGUAGE:CXX>:<functional$<ANGLE-R>>"
      "$<$<COMPILE_LANGUAGE:CXX>:<algorithm$<ANGLE-R>>"
      "$<$<COMPILE_LANGUAGE:CXX>:<array$<ANGLE-R>>"
      "$<$<COMPILE_LANGUAGE:CXX>:<optional$<ANGLE-R>>"
      "$<$<COMPILE_LANGUAGE:CXX>:<atomic$<ANGLE-R>>"
      "$<$<COMPILE_LANGUAGE:CXX>:<mutex$<ANGLE-R>>")
  else()
    # C files (a test playing generated code) take no C++ header.
    get_target_property(_srcs ${target} SOURCES)
    list(FILTER _srcs INCLUDE REGEX "\\.c$")
    if(_srcs)
      set_source_files_properties(${_srcs} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
    target_precompile_headers(${target} REUSE_FROM corvane_test_support)
  endif()
endfunction()

function(corvane_tests name dir)
  # C sources too: a test may play the part of generated program code.
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
  if(NOT _srcs)
    return()
  endif()
  # Every test program installs the services as the desktop program does
  # (tests/test_main.cpp), then runs its tests.
  add_executable(${name} ${_srcs} ${CMAKE_SOURCE_DIR}/tests/test_main.cpp)
  corvane_link_all(${name})
  target_link_libraries(${name} PRIVATE corvane_test_support GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  corvane_test_code_options(${name})
  target_compile_definitions(${name} PRIVATE
    CORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    CORVANE_TESTDATA_DIR="${CORVANE_TESTDATA_DIR}"
    CORVANE_CARTS_DIR="${CMAKE_BINARY_DIR}/carts"
    CORVANE_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    CORVANE_SETUP_PROGRAM="${CORVANE_SETUP_PROGRAM}"
    CORVANE_PLAYABLE_PROGRAM="${CORVANE_PLAYABLE_PROGRAM}"
    CORVANE_FIXTURE_ROM="${CORVANE_FIXTURE_ROM}"
    CORVANE_EXPECTED_SHA256="${CORVANE_EXPECTED_SHA256}")
  if(TARGET corvane_carts)
    add_dependencies(${name} corvane_carts)
  endif()
  # The tests that run the real programs need them built first.
  foreach(_prog ThistlemoorCorvane ThistlemoorCorvane-${CORVANE_OTHER_EDITION} corvane-headless)
    if(TARGET ${_prog})
      add_dependencies(${name} ${_prog})
    endif()
  endforeach()
  # Tests never wait for a click on a message box, display or not.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 600 ENVIRONMENT "SDL_AUDIO_DRIVER=dummy"
    ENVIRONMENT_MODIFICATION "CORVANE_NO_MESSAGE_BOX=set:1")
endfunction()
