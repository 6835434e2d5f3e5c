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
  tests
  tests/support
  tests/knobshell
  tests/libvlm
  tests/platform
  tests/telemetry
  tests/windows
  sim
  sim/protocol
  sim/platform
  sim/service
  sim/runtime
)

# Debian ships no Windows build of JsonCpp, tinyxml2, libedit, OpenSSL or Google Benchmark; nothing
# ported so far needs them (the loader's signature check and Knobshell's line editing are the
# system's own there). RapidJSON is headers only: Debian's serve both systems, through a folder that
# holds them alone (the host's include folder must not be searched by the cross-compiler). GoogleTest is built from Debian's sources (the googletest package).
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

set(VLM_RAPIDJSON_HEADERS /usr/include/rapidjson CACHE PATH "RapidJSON's headers (Debian's rapidjson-dev)")
if(NOT TARGET vlm::rapidjson)
  set(_vlm_rapidjson_root ${CMAKE_BINARY_DIR}/rapidjson-include)
  file(MAKE_DIRECTORY ${_vlm_rapidjson_root})
  file(CREATE_LINK ${VLM_RAPIDJSON_HEADERS} ${_vlm_rapidjson_root}/rapidjson SYMBOLIC)
  add_library(vlm::rapidjson INTERFACE IMPORTED)
  target_include_directories(vlm::rapidjson SYSTEM INTERFACE ${_vlm_rapidjson_root})
endif()

# The suites run under Wine in a prefix of this build folder's own (scripts/wine-run --init makes it
# before a parallel run).
set(VLM_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix CACHE PATH "The Wine prefix the Windows suites run in")
if(NOT CMAKE_CROSSCOMPILING_EMULATOR AND NOT CMAKE_HOST_WIN32)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/wine-run ${VLM_WINE_PREFIX})
endif()
