# Helpers that keep each subsystem folder a library and each test folder one
# test program, so adding a source file never needs a CMake edit.

set(CORVANE_LIBS "" CACHE INTERNAL "")

function(corvane_library name dir)
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
  list(FILTER _srcs EXCLUDE REGEX "main\\.cpp$")
  if(NOT _srcs)
    return()
  endif()
  add_library(${name} STATIC ${_srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_include_directories(${name} SYSTEM PUBLIC /usr/include/stb)
  target_link_libraries(${name} PUBLIC SDL3::SDL3 OpenGL::GL Threads::Threads ${CMAKE_DL_LIBS})
  if(name MATCHES "^corvane_(launcher|launcher_imgui|host|title)$")
    target_link_libraries(${name} PUBLIC corvane_imgui)
  endif()
  set(CORVANE_LIBS ${CORVANE_LIBS} ${name} CACHE INTERNAL "")
endfunction()

# The subsystems call each other in both directions (the console model calls the
# picture processor and the runtime layer and back), so they link as one group.
function(corvane_link_group)
  add_library(corvane_all INTERFACE)
  target_include_directories(corvane_all INTERFACE ${CMAKE_SOURCE_DIR}/src)
  target_include_directories(corvane_all SYSTEM INTERFACE /usr/include/stb)
  if(CORVANE_LIBS)
    string(JOIN "," _group ${CORVANE_LIBS})
    target_link_libraries(corvane_all INTERFACE "$<LINK_GROUP:RESCAN,${_group}>")
  endif()
  target_link_libraries(corvane_all INTERFACE corvane_imgui SDL3::SDL3 OpenGL::GL Threads::Threads ${CMAKE_DL_LIBS} m)
endfunction()

function(corvane_link_all target)
  target_link_libraries(${target} PRIVATE corvane_all)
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
endfunction()

function(corvane_tests name dir)
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  corvane_link_all(${name})
  target_link_libraries(${name} PRIVATE corvane_test_support GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    CORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    CORVANE_TESTDATA_DIR="${CORVANE_TESTDATA_DIR}"
    CORVANE_CARTS_DIR="${CMAKE_BINARY_DIR}/carts"
    CORVANE_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  if(TARGET corvane_carts)
    add_dependencies(${name} corvane_carts)
  endif()
  # The tests that run the real programs need them built first.
  foreach(_prog ThistlemoorCorvane corvane-headless)
    if(TARGET ${_prog})
      add_dependencies(${name} ${_prog})
    endif()
  endforeach()
  # Tests never wait for a click on a message box, display or not.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 600 ENVIRONMENT "SDL_AUDIO_DRIVER=dummy"
    ENVIRONMENT_MODIFICATION "CORVANE_NO_MESSAGE_BOX=set:1")
endfunction()
