# The Windows cross-build (cmake/mingw-w64-x86_64.cmake): what it builds, its dependencies and how
# its suites run.
#
# Folders ported so far; the others are left out of a Windows build until their Windows side exists.
set(VLM_WINDOWS_DIRS
  platform
  platform/net
  platform/ipc
  ipc
  ipc/server
  libvlm
  knobshell
  telemetry
  junit
  certifier
  capture-report
  tests
  tests/support
  tests/knobshell
  tests/libvlm
  tests/certifier
  tests/platform
  tests/telemetry
  tests/windows
  sim
  sim/protocol
  sim/platform
  sim/service
  sim/runtime
  sim/app
)

# Debian ships no Windows build of JsonCpp, tinyxml2, libedit, OpenSSL or Google Benchmark; nothing
# ported so far needs them (the loader's signature check and Knobshell's line editing are the
# system's own there; the framework's messages, the capture file and the JUnit reports have writers
# of their own). The header-only RapidJSON and TCLAP serve both systems (vlm_header_only_package in
# VlmDependencies.cmake). GoogleTest is built from Debian's sources (the googletest package).
set(VLM_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources, built for the Windows suites")
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${VLM_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(library gtest gtest_main gmock gmock_main)
  # Its own warnings are not ours to fix, and must not fail a build with warnings as errors.
  target_compile_options(${library} PRIVATE -w)
  if(NOT TARGET GTest::${library})
    add_library(GTest::${library} ALIAS ${library})
  endif()
endforeach()

# The suites run under Wine in a prefix of this build folder's own (scripts/wine-run --init makes it
# before a parallel run).
set(VLM_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix CACHE PATH "The Wine prefix the Windows suites run in")
if(NOT CMAKE_CROSSCOMPILING_EMULATOR AND NOT CMAKE_HOST_WIN32)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/wine-run ${VLM_WINE_PREFIX})
endif()
