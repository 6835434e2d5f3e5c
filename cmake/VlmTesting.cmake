include(GoogleTest)

# vlm_add_gtest(NAME <target> SOURCES ... LIBS ... LABEL unit|integration|e2e|package [NETNS [PIDNS]]
#               [TIMEOUT s] [COST n] [FIXTURE name] [CONSOLE])
#
# Builds a GoogleTest program and registers each of its test cases with CTest under the label.
# NETNS runs every case in a private network namespace with only loopback up, so cases that bind
# the fixed event-stream port or the abstract IPC endpoints can run in parallel. PIDNS also puts
# each case in a private PID namespace with its own /proc, so no signal its programs send can reach
# a process outside it. COST is ctest's order for a parallel run in a fresh build tree, which has no
# timings yet: the costliest start first, so the longest cases do not start last and hold the run.
# FIXTURE: every case needs the CTest fixture of that name (a test that makes what they share),
# which ctest then runs first, also for a run of a single case.
function(vlm_add_gtest)
  cmake_parse_arguments(T "NETNS;PIDNS;CONSOLE" "NAME;LABEL;TIMEOUT;COST;FIXTURE" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    message(FATAL_ERROR "vlm_add_gtest(${T_NAME}): LABEL is required")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(NOT T_COST)
    set(T_COST 0)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  if(CMAKE_CROSSCOMPILING)
    # Under the emulator (Wine) every start of a program costs; one CTest test per program runs all
    # its cases in one start. Windows has no network or PID namespaces: NETNS and PIDNS do not apply,
    # and a suite that needs them is not built for Windows.
    # CONSOLE: the suite needs a console someone could type into, which Wine gives a program at a
    # terminal only (scripts/wine-console-run).
    if(T_CONSOLE)
      add_test(NAME ${T_NAME} COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-console-run ${VLM_WINE_PREFIX}
                                      $<TARGET_FILE:${T_NAME}>)
    else()
      add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    endif()
    set_tests_properties(${T_NAME} PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT} COST ${T_COST})
    if(T_FIXTURE)
      set_tests_properties(${T_NAME} PROPERTIES FIXTURES_REQUIRED ${T_FIXTURE})
    endif()
    return()
  endif()
  if(T_NETNS AND T_PIDNS)
    set_target_properties(${T_NAME} PROPERTIES
      CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/scripts/pidns-run")
  elseif(T_NETNS)
    set_target_properties(${T_NAME} PROPERTIES
      CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/scripts/netns-run")
  endif()
  set(fixture)
  if(T_FIXTURE)
    set(fixture FIXTURES_REQUIRED ${T_FIXTURE})
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES
    TEST_PREFIX "${T_NAME}."
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT} COST ${T_COST} ${fixture})
endfunction()
