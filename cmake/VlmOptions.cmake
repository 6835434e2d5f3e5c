# Build options shared by every target.
#   VLM_SANITIZE=address,undefined | thread   build everything with those sanitizers
#   VLM_FUZZ=ON                               clang only: also the libFuzzer targets, with everything
#                                             instrumented for them (address + undefined unless
#                                             VLM_SANITIZE says otherwise); one build then serves
#                                             both the sanitizer suites and the fuzzers
#   VLM_WERROR=ON                             treat warnings as errors (scripts/test turns it on)
set(VLM_SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined or thread")
option(VLM_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
option(VLM_WERROR "Treat compiler warnings as errors" OFF)
option(VLM_BENCH "Build the benchmark programs" ON)

add_compile_options(-Wall -Wextra)
if(VLM_WERROR)
  add_compile_options(-Werror)
endif()

set(_vlm_instrumentation "${VLM_SANITIZE}")
if(VLM_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VLM_FUZZ needs clang (configure with CC=clang CXX=clang++)")
  endif()
  if(NOT VLM_SANITIZE)
    set(VLM_SANITIZE "address,undefined")
  endif()
  # Coverage counters everywhere, so the fuzzers are guided through the libraries; the programs and
  # tests link the sanitizers' runtime, which answers the counters' hooks.
  set(_vlm_instrumentation "fuzzer-no-link,${VLM_SANITIZE}")
endif()
if(_vlm_instrumentation)
  add_compile_options(-fsanitize=${_vlm_instrumentation} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${VLM_SANITIZE})
endif()

# VLM_SKIP_DIRS: folders (relative to the source root, e.g. "ipc;tests/ipc") left out of this build
# tree, for working on one subsystem while another is half-written.
set(VLM_SKIP_DIRS "" CACHE STRING "Folders to leave out of the build (development aid)")

function(vlm_add_subdirectory_if_present dir)
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
  if(relative IN_LIST VLM_SKIP_DIRS)
    return()
  endif()
  if(WIN32 AND NOT relative IN_LIST VLM_WINDOWS_DIRS)
    return()  # not ported to Windows yet (cmake/VlmWindows.cmake)
  endif()
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()
