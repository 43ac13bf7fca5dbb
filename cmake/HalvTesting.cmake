# halv_add_test(NAME name SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s] [NO_MAIN] [NETNS])
# One GoogleTest program per behaviour area, registered with ctest as one
# test (gtest's own summary shows the cases), placed in build/tests.
#
# Windows builds run the programs under Wine (the toolchain's emulator), each
# with the same environment as scripts/wine-env gives: the prefix
# build/wineprefix, no Wine debug output, and WINEPATH naming build/out, which
# holds every DLL the deliverables and tests load (see below). Two ctest
# fixtures frame them: "wine_prefix_boot" makes the prefix before the first
# program starts, "wine_server_stop" shuts the Wine server down after the last.
#
# NETNS marks a program whose tests need the private network namespaces of
# fixtures/NetnsPair.h. On Linux the program makes them itself. Under Wine, whose
# sockets are made by its server, the whole of Wine must run inside one: the
# build machine's netns_relay (tests/win32) makes the pair and runs the
# program, with a Wine server of its own, in the library's namespace. Those
# programs share one more prefix, build/wineprefix-netns (a copy of the first,
# made by "wine_netns_prefix"), one program at a time.
if(HALV_WINDOWS)
  # The DLLs a host needs next to Halvane.dll: ACE and log4cplus from the
  # dependency cache and the MinGW runtime that every DLL of this build links
  # (kept shared: a static runtime breaks exceptions across DLLs). Copied at
  # configure time and again whenever one of them changes.
  set(_halv_runtime_dlls ${HALV_WIN32_DEPS}/bin/libACE.dll ${HALV_WIN32_DEPS}/bin/liblog4cplus.dll)
  foreach(_dll libstdc++-6.dll libgcc_s_dw2-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_dll}
                    OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE)
    list(APPEND _halv_runtime_dlls ${_path})
  endforeach()
  foreach(_dll ${_halv_runtime_dlls})
    if(NOT EXISTS ${_dll})
      message(FATAL_ERROR "Windows run-time DLL ${_dll} not found (run scripts/win32-deps)")
    endif()
    get_filename_component(_name ${_dll} NAME)
    configure_file(${_dll} ${HALV_OUT_DIR}/${_name} COPYONLY)
  endforeach()

  set(HALV_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  string(REPLACE "/" "\\" _out_wine_path "Z:${HALV_OUT_DIR}")
  set(HALV_WINE_ENVIRONMENT "WINEPREFIX=${HALV_WINEPREFIX}" "WINEDEBUG=-all" "WINEDLLOVERRIDES=mscoree,mshtml="
                            "WINEPATH=${_out_wine_path}")
  find_program(HALV_WINEBOOT NAMES wineboot REQUIRED)
  find_program(HALV_WINESERVER NAMES wineserver REQUIRED)
  set(HALV_NETNS_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix-netns)
  set(HALV_NETNS_RELAY ${HALV_TEST_DIR}/netns_relay)
endif()

# The two Wine fixtures, registered once, by the first Windows test.
function(_halv_add_wine_fixtures)
  get_property(_done GLOBAL PROPERTY HALV_WINE_FIXTURES)
  if(_done)
    return()
  endif()
  set_property(GLOBAL PROPERTY HALV_WINE_FIXTURES ON)
  # A fresh prefix takes Wine up to a few minutes to make; one in use is kept.
  # Its registry reaches the disk once the server has ended (-w waits).
  add_test(NAME wine_prefix_boot
           COMMAND sh -c "[ -f \"$WINEPREFIX/.update-timestamp\" ] || { timeout 300 \"$0\" -i && timeout 60 \"$1\" -w; }"
                   ${HALV_WINEBOOT} ${HALV_WINESERVER})
  add_test(NAME wine_server_stop COMMAND sh -c "timeout 30 \"$0\" -k; exit 0" ${HALV_WINESERVER})
  set_tests_properties(wine_prefix_boot PROPERTIES FIXTURES_SETUP halv_wine TIMEOUT 400
                       ENVIRONMENT "${HALV_WINE_ENVIRONMENT}")
  set_tests_properties(wine_server_stop PROPERTIES FIXTURES_CLEANUP halv_wine TIMEOUT 60
                       ENVIRONMENT "${HALV_WINE_ENVIRONMENT}")
endfunction()

# The prefix of the NETNS programs, copied from the booted one before the
# first of them runs (Wine would take minutes to make another).
function(_halv_add_wine_netns_fixture)
  get_property(_done GLOBAL PROPERTY HALV_WINE_NETNS_FIXTURE)
  if(_done)
    return()
  endif()
  set_property(GLOBAL PROPERTY HALV_WINE_NETNS_FIXTURE ON)
  add_test(NAME wine_netns_prefix
           COMMAND sh -c "[ -f \"$1/.update-timestamp\" ] || { [ -f \"$0/system.reg\" ] && rm -rf \"$1.part\" && cp -a \"$0\" \"$1.part\" && mv \"$1.part\" \"$1\"; }"
                   ${HALV_WINEPREFIX} ${HALV_NETNS_WINEPREFIX})
  set_tests_properties(wine_netns_prefix PROPERTIES FIXTURES_SETUP halv_wine_netns FIXTURES_REQUIRED halv_wine
                       TIMEOUT 300)
endfunction()

# halv_use_wine(test...): runs the given (already added) tests under Wine's
# environment and between the two fixtures. halv_add_test does it for its own
# tests; other Windows tests that run a program under Wine call it.
function(halv_use_wine)
  _halv_add_wine_fixtures()
  foreach(_test ${ARGN})
    set_property(TEST ${_test} APPEND PROPERTY ENVIRONMENT ${HALV_WINE_ENVIRONMENT})
    set_property(TEST ${_test} APPEND PROPERTY FIXTURES_REQUIRED halv_wine)
  endforeach()
endfunction()

function(halv_add_test)
  cmake_parse_arguments(T "NO_MAIN;NETNS" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE GTest::gtest GTest::gmock ${T_LIBS})
  if(NOT T_NO_MAIN)
    target_link_libraries(${T_NAME} PRIVATE GTest::gtest_main)
  endif()
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${HALV_TEST_DIR})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(HALV_WINDOWS AND T_NETNS)
    # The relay's own limit comes before ctest's, so that it still removes
    # the namespaces and stops the Wine server.
    math(EXPR _limit "${T_TIMEOUT} - 30")
    add_test(NAME ${T_NAME}
             COMMAND ${HALV_NETNS_RELAY} --limit ${_limit} --wineserver ${HALV_WINESERVER} -- ${HALV_WINE}
                     $<TARGET_FILE:${T_NAME}>
             WORKING_DIRECTORY ${HALV_TEST_DIR})
    add_dependencies(${T_NAME} netns_relay)
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME} WORKING_DIRECTORY ${HALV_TEST_DIR})
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
  if(T_ENVIRONMENT)
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
  if(HALV_WINDOWS AND T_NETNS)
    _halv_add_wine_fixtures()
    _halv_add_wine_netns_fixture()
    set(_environment ${HALV_WINE_ENVIRONMENT})
    list(FILTER _environment EXCLUDE REGEX "^WINEPREFIX=")
    set_property(TEST ${T_NAME} APPEND PROPERTY ENVIRONMENT "WINEPREFIX=${HALV_NETNS_WINEPREFIX}" ${_environment})
    set_property(TEST ${T_NAME} APPEND PROPERTY FIXTURES_REQUIRED halv_wine_netns)
    set_property(TEST ${T_NAME} APPEND PROPERTY RESOURCE_LOCK halv_wine_netns_prefix)
  elseif(HALV_WINDOWS)
    halv_use_wine(${T_NAME})
  endif()
endfunction()

# halv_add_bench(NAME name SOURCES ... [LIBS ...])
# A Google Benchmark program in build/bench, with the shared reporter.
function(halv_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_include_directories(${B_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/bench/support)
  target_link_libraries(${B_NAME} PRIVATE benchmark::benchmark ${B_LIBS})
  set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
