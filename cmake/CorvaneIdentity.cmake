# The title's expected cartridge digests as compile definitions of the one
# source that holds them. With CORVANE_FIXTURE_DIGESTS and no digests given,
# the fixture cartridge (tests/carts/sys_bench.s) is assembled now and its
# digests are taken; the image stays in ${build}/fixture for the tests.
function(corvane_title_identity target source)
  set(_sha "${CORVANE_ROM_SHA256}")
  set(_crc "${CORVANE_ROM_CRC32}")
  set(CORVANE_FIXTURE_ROM "" PARENT_SCOPE)
  if(_sha STREQUAL "" AND _crc STREQUAL "" AND CORVANE_FIXTURE_DIGESTS)
    find_program(CA65 ca65)
    find_program(LD65 ld65)
    find_package(Python3 COMPONENTS Interpreter)
    if(NOT CA65 OR NOT LD65 OR NOT Python3_Interpreter_FOUND)
      message(FATAL_ERROR "the fixture digests need ca65, ld65 and python3; run scripts/setup")
    endif()
    set(_dir ${CMAKE_BINARY_DIR}/fixture)
    set(_rom ${_dir}/sys_bench.sfc)
    file(MAKE_DIRECTORY ${_dir})
    execute_process(COMMAND ${CA65} --cpu 65816 -I ${CMAKE_SOURCE_DIR}/tests/carts -o ${_dir}/sys_bench.o
                            ${CMAKE_SOURCE_DIR}/tests/carts/sys_bench.s
                    RESULT_VARIABLE _rc1)
    execute_process(COMMAND ${LD65} -C ${CMAKE_SOURCE_DIR}/tests/carts/sys_bench.cfg -o ${_rom} ${_dir}/sys_bench.o
                    RESULT_VARIABLE _rc2)
    if(NOT _rc1 EQUAL 0 OR NOT _rc2 EQUAL 0)
      message(FATAL_ERROR "assembling the fixture cartridge failed")
    endif()
    file(SHA256 ${_rom} _sha)
    execute_process(COMMAND ${Python3_EXECUTABLE} -c
                            "import sys,zlib;print('%08x' % zlib.crc32(open(sys.argv[1],'rb').read()))" ${_rom}
                    OUTPUT_VARIABLE _crc OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _rc3)
    if(NOT _rc3 EQUAL 0)
      message(FATAL_ERROR "hashing the fixture cartridge failed")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 ${CMAKE_SOURCE_DIR}/tests/carts/sys_bench.s ${CMAKE_SOURCE_DIR}/tests/carts/sys_bench.cfg)
    set(CORVANE_FIXTURE_ROM ${_rom} PARENT_SCOPE)
    message(STATUS "Expected cartridge: the fixture ${_rom} (sha256 ${_sha})")
  endif()
  if(NOT _sha STREQUAL "" AND NOT _sha MATCHES "^[0-9a-fA-F]+$")
    message(FATAL_ERROR "CORVANE_ROM_SHA256 must be hexadecimal")
  endif()
  if(NOT _crc STREQUAL "" AND NOT _crc MATCHES "^[0-9a-fA-F]+$")
    message(FATAL_ERROR "CORVANE_ROM_CRC32 must be hexadecimal")
  endif()
  set_property(SOURCE ${source} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_DEFINITIONS
               CORVANE_ROM_SHA256_TEXT="${_sha}" CORVANE_ROM_CRC32_TEXT="${_crc}")
  set(CORVANE_EXPECTED_SHA256 "${_sha}" PARENT_SCOPE)
endfunction()
