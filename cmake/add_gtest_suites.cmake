# Included by ctest for each test binary (the directory's TEST_INCLUDE_FILES, through the small
# file written for it where the test targets are made): lists the binary's cases and adds one test for each suite,
# named <binary>:<suite> and run as --gtest_filter=<suite>.*, so a suite's cases share one process
# and its start-up. The cases that run the real executable (its suites named Flarewick...) are
# tests of their own, named <suite>.<case>: each is a run of minutes that takes the processors of a
# game. Every binary is also run whole, shuffled, by scripts/test.sh, which finds the cases that
# lean on what another left behind. Each test runs its binary through run_test_binary.sh, which
# fails a process that ended before its cases were all run (a case that ended it with status 0),
# and a binary that lists no case is a failing test of its own.
#
# Set by the including file: FWK_TEST_BINARY, FWK_TEST_LABEL, FWK_TEST_ENV (a list), and, for the
# binary whose cases run the game, FWK_GAME_ENV_HEAD and FWK_GAME_ENV_TAIL (the environment either
# side of the rasteriser's thread count).

if(NOT EXISTS "${FWK_TEST_BINARY}")
  add_test("${FWK_TEST_LABEL}_NOT_BUILT" "${FWK_TEST_BINARY}")
  set_tests_properties("${FWK_TEST_LABEL}_NOT_BUILT" PROPERTIES LABELS "${FWK_TEST_LABEL}")
  return()
endif()

# The cases that run the real executable draw every frame in software, about a third of a
# processor-second a frame at 1280x720 whatever the number of rasteriser threads; their clocks go
# by frames (the fixed frame step), so fewer threads only make a walk take longer. On two threads
# a case keeps about 1.8 processors busy (on four, about 3.1 of them, the rest waiting on each
# other), so where there are more than two processors each case takes two threads and two job
# slots. On two processors or fewer each takes one of each, so two run at once: a run's start
# (about 8 s, mostly one thread compiling the game's shaders) then overlaps the other's drawing,
# which took those cases from 32 to 24 minutes on two cores. They are the suite's longest, so ctest
# starts them first (their cost), with the short cases in whatever slots they leave. Each run is
# limited by the case from the frames it is told to take (headless_run.h), and a run over its
# limit fails with its log; ctest's own limit is the last resort, above the longest case on a
# machine loaded by others.
if(DEFINED FWK_GAME_ENV_HEAD)
  execute_process(COMMAND nproc OUTPUT_VARIABLE processors OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE counted ERROR_QUIET)
  if(NOT counted EQUAL 0 OR NOT processors MATCHES "^[0-9]+$")
    cmake_host_system_information(RESULT processors QUERY NUMBER_OF_LOGICAL_CORES)
  endif()
  set(FWK_GAME_PROCESSORS 2)
  if(processors LESS_EQUAL 2)
    set(FWK_GAME_PROCESSORS 1)
  endif()
  set(FWK_GAME_ENV "${FWK_GAME_ENV_HEAD};LP_NUM_THREADS=${FWK_GAME_PROCESSORS};${FWK_GAME_ENV_TAIL}")
endif()

set(run "sh;${CMAKE_CURRENT_LIST_DIR}/run_test_binary.sh;${FWK_TEST_BINARY}")
execute_process(COMMAND "${FWK_TEST_BINARY}" --gtest_list_tests
  RESULT_VARIABLE listed OUTPUT_VARIABLE listing ERROR_VARIABLE listing_errors TIMEOUT 120)
if(NOT listed EQUAL 0)
  # A binary that cannot list its cases fails as a test of its own, with what it said.
  add_test("${FWK_TEST_LABEL}_LIST_FAILED" "${FWK_TEST_BINARY}" --gtest_list_tests)
  set_tests_properties("${FWK_TEST_LABEL}_LIST_FAILED" PROPERTIES LABELS "${FWK_TEST_LABEL}"
    ENVIRONMENT "${FWK_TEST_ENV}")
  return()
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
set(added FALSE)
foreach(line IN LISTS lines)
  # "Suite." or "Prefix/Suite.  # TypeParam = ..." opens a suite; "  Case" or
  # "  Case/0  # GetParam() = ..." is one of its cases.
  string(REGEX REPLACE " +#.*$" "" line "${line}")
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    set(suite_added FALSE)
  elseif(line MATCHES "^  ([^ ]+)$" AND NOT suite STREQUAL "")
    set(case "${CMAKE_MATCH_1}")
    if(DEFINED FWK_GAME_PROCESSORS AND suite MATCHES "^([A-Za-z]+/)?Flarewick[A-Za-z]*$")
      set(test "${suite}.${case}")
      add_test("${test}" ${run} "--gtest_filter=${suite}.${case}")
      set_tests_properties("${test}" PROPERTIES LABELS "${FWK_TEST_LABEL}"
        PROCESSORS ${FWK_GAME_PROCESSORS} COST 1000 TIMEOUT 3600 ENVIRONMENT "${FWK_GAME_ENV}")
    elseif(NOT suite_added)
      set(test "${FWK_TEST_LABEL}:${suite}")
      add_test("${test}" ${run} "--gtest_filter=${suite}.*")
      # A suite takes as long as its cases together: ctest's own limit is a last resort.
      set_tests_properties("${test}" PROPERTIES LABELS "${FWK_TEST_LABEL}" TIMEOUT 1500
        ENVIRONMENT "${FWK_TEST_ENV}")
      set(suite_added TRUE)
    endif()
    set(added TRUE)
  endif()
endforeach()
if(NOT added)
  add_test("${FWK_TEST_LABEL}_LISTS_NO_CASE" sh -c "echo \"$0 lists no test case\"; exit 1"
    "${FWK_TEST_BINARY}")
  set_tests_properties("${FWK_TEST_LABEL}_LISTS_NO_CASE" PROPERTIES LABELS "${FWK_TEST_LABEL}")
endif()
