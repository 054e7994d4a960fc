# Test registration. Every test that runs Wine runs through tests/lib/run_isolated.sh, which gives it a
# Wine prefix, wineserver, display, temporary folder and view of the program folders of its own, so
# that CTest can run the tests side by side; a RESOURCE_LOCK is only for what tests still truly share.
set(KESTO_ISOLATE /bin/bash ${CMAKE_SOURCE_DIR}/tests/lib/run_isolated.sh ${CMAKE_BINARY_DIR})
# Also for tests added with add_test(NAME ... COMMAND <test program>), which run under the emulator.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTO_ISOLATE} ${CMAKE_CROSSCOMPILING_EMULATOR})
endif()

# COST is about the seconds a test takes beside others: CTest starts the longest first, so that
# none of them is left running alone at the end. (After a run CTest goes by the times it measured.)

# kesto_add_gtest(name SOURCES ... LIBS ... [COST seconds]): one CTest entry per test program, run under Wine.
function(kesto_add_gtest name)
  cmake_parse_arguments(T "" "COST" "SOURCES;LIBS" ${ARGN})
  if(NOT T_COST)
    set(T_COST 15)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} gmock gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set_tests_properties(${name} PROPERTIES LABELS "unit;${KESTO_ARCH}" TIMEOUT 600 COST ${T_COST})
endfunction()

# kesto_add_e2e(name script.py [COST seconds] [SHARDS n] [APART suffix case... [APART_COST seconds]]): an
# end-to-end test run by the host Python against the built programs. COST: its seconds beside the others,
# so that the longest start first. SHARDS: a long script runs as n tests name_1..name_n side by side, each
# with every n-th of its test cases and an n-th of the cost. APART: those cases (test method names) run
# as the test name_suffix of their own (APART_COST its seconds), the others without them. A script with
# SHARDS or APART imports load_tests from kesto_shard, which picks its cases.
# An entry counts as skipped when none of its cases failed and one or more skipped (unittest's summary
# then reads "OK (skipped=n)"; a failure's reads "FAILED (...)" and fails the entry): a case skips where
# the machine cannot make its fault (no immutable flag, no right to mount). Such cases go APART, so that
# the skipped entry is only theirs and the cases beside them still count as passed.
function(kesto_add_e2e name script)
  cmake_parse_arguments(T "" "COST;SHARDS;APART_COST" "APART" ${ARGN})
  if(NOT T_COST)
    set(T_COST 60)
  endif()
  set(rest "")
  if(T_APART OR T_SHARDS)
    file(READ ${CMAKE_SOURCE_DIR}/${script} text)
    string(FIND "${text}" "from kesto_shard import load_tests" at)
    if(at LESS 0)
      message(FATAL_ERROR "${script}: SHARDS and APART need \"from kesto_shard import load_tests\" in it")
    endif()
  endif()
  if(T_APART)
    list(POP_FRONT T_APART suffix)
    if(NOT T_APART)
      message(FATAL_ERROR "kesto_add_e2e(${name}): APART ${suffix} names no case")
    endif()
    if(NOT T_APART_COST)
      set(T_APART_COST 60)
    endif()
    string(REPLACE ";" " " cases "${T_APART}")
    kesto_add_e2e_run(${name}_${suffix} ${script} ${T_APART_COST} "KESTO_ONLY=${cases}")
    set(rest "KESTO_APART=${cases}")
  endif()
  if(NOT T_SHARDS)
    kesto_add_e2e_run(${name} ${script} ${T_COST} "${rest}")
    return()
  endif()
  math(EXPR cost "${T_COST} / ${T_SHARDS}")
  foreach(i RANGE 1 ${T_SHARDS})
    kesto_add_e2e_run(${name}_${i} ${script} ${cost} "KESTO_SHARD=${i}/${T_SHARDS};${rest}")
  endforeach()
endfunction()

# picks: environment entries that choose the script's cases (kesto_shard).
function(kesto_add_e2e_run name script cost picks)
  add_test(NAME ${name}
    COMMAND ${KESTO_ISOLATE} /usr/bin/python3 ${CMAKE_SOURCE_DIR}/${script} -v
    WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}")
  set(env "KESTO_BIN_DIR=${KESTO_BIN_DIR}" "KESTO_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    "PYTHONPATH=${CMAKE_SOURCE_DIR}/tests/lib:${CMAKE_SOURCE_DIR}/tools" ${picks})
  set_tests_properties(${name} PROPERTIES LABELS "e2e" TIMEOUT 900 COST ${cost} ENVIRONMENT "${env}"
    SKIP_REGULAR_EXPRESSION "\nOK \\(skipped=[0-9]+")
endfunction()
