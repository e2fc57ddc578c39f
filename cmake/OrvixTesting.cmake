# orvix_add_test(NAME <target> SOURCES ... [LIBS ...] [XVFB] [OWN_X] [LABELS ...])
#
# Builds one GoogleTest program and registers each of its tests with CTest.
# Tests run one per process with a fresh temporary HOME, XDG folders and
# working folder (see tests/support/testmain.cpp). XVFB tests need a real X
# server: they get the label "xvfb" and the Makefile runs them under xvfb-run.
# OWN_X tests drive the real pointer: each process starts a private Xvfb.
# The sanitizer options come from the Makefile's environment.
function(orvix_add_test)
  cmake_parse_arguments(T "XVFB;OWN_X" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_OWN_X)
    target_link_libraries(${T_NAME} PRIVATE orvix_testmain_ownx)
    list(APPEND T_LABELS xvfb)
  elseif(T_XVFB)
    target_link_libraries(${T_NAME} PRIVATE orvix_testmain_x11)
    list(APPEND T_LABELS xvfb)
  else()
    target_link_libraries(${T_NAME} PRIVATE orvix_testmain)
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(props TIMEOUT 300 FIXTURES_REQUIRED orvix_programs)
  if(T_LABELS)
    list(JOIN T_LABELS "\\;" labels)
    list(APPEND props LABELS "${labels}")
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      ${props}
      ENVIRONMENT "ORVIX_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
endfunction()

# orvix_add_isolated_test(NAME <name> COMMAND <command> [args...])
# A test that is not a GoogleTest program: it runs with a HOME, XDG folders,
# TMPDIR and working folder of its own (tests/support/isolated-run.sh), as
# the test main gives every GoogleTest test.
function(orvix_add_isolated_test)
  cmake_parse_arguments(I "" "NAME" "COMMAND" ${ARGN})
  add_test(NAME ${I_NAME} COMMAND sh ${PROJECT_SOURCE_DIR}/tests/support/isolated-run.sh ${I_COMMAND})
  set_tests_properties(${I_NAME} PROPERTIES FIXTURES_REQUIRED orvix_programs)
endfunction()

# orvix_add_program_check()
# The last test of every run: it fails naming any program that a test left
# running (and ends it).
function(orvix_add_program_check)
  add_test(NAME no_program_left_running
    COMMAND sh ${PROJECT_SOURCE_DIR}/tests/support/check-no-program-left.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(no_program_left_running PROPERTIES FIXTURES_CLEANUP orvix_programs TIMEOUT 60)
  # The check itself, on a build folder of its own.
  orvix_add_isolated_test(NAME no_program_left_running_finds_a_leftover
    COMMAND sh ${PROJECT_SOURCE_DIR}/tests/support/check-no-program-left-test.sh)
endfunction()

# orvix_add_bench(NAME <target> SOURCES ... [LIBS ...] [SMOKE_ARGS ...])
# A Google Benchmark program; CTest runs it once, briefly, so it keeps working.
function(orvix_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS;SMOKE_ARGS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE benchmark::benchmark ${B_LIBS})
  set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  if(ORVIX_BUILD_TESTS)
    orvix_add_isolated_test(NAME ${B_NAME}.smoke COMMAND $<TARGET_FILE:${B_NAME}> --benchmark_min_time=0.01 ${B_SMOKE_ARGS})
    set_tests_properties(${B_NAME}.smoke PROPERTIES
      LABELS bench TIMEOUT 300
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp:print_suppressions=0")
  endif()
endfunction()
