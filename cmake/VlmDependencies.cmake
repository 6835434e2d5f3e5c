# Debian packages, installed by scripts/test and scripts/demo when missing.
find_package(Threads REQUIRED)

# Header-only packages: the same headers serve both systems.
function(vlm_header_only_package target header)
  if(TARGET ${target})
    return()
  endif()
  if(CMAKE_CROSSCOMPILING)
    # The Windows sysroot has no copy; the host's headers are taken, but only their own folder, so
    # none of the host's system headers can shadow the sysroot's.
    get_filename_component(folder ${header} DIRECTORY)
    set(root ${CMAKE_BINARY_DIR}/header-only)
    file(MAKE_DIRECTORY ${root})
    if(NOT EXISTS ${root}/${folder})
      file(CREATE_LINK /usr/include/${folder} ${root}/${folder} SYMBOLIC)
    endif()
    if(NOT EXISTS ${root}/${header})
      message(FATAL_ERROR "${header} is missing: install its Debian package on the build host")
    endif()
    set(include_dir ${root})
  else()
    string(MAKE_C_IDENTIFIER ${target} variable)
    find_path(VLM_${variable}_INCLUDE_DIR ${header} REQUIRED)
    set(include_dir ${VLM_${variable}_INCLUDE_DIR})
  endif()
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  target_include_directories(${target} INTERFACE ${include_dir})
endfunction()
vlm_header_only_package(vlm::rapidjson rapidjson/reader.h)
# RapidJSON's internal stack (in its reader and its writer) adds to its still-null pointer on its
# first push (harmless: the sum is only compared, then the stack is allocated); the
# undefined-behaviour checker would stop the first parse of every run, so that one check is left
# out of the code that uses it.
if(VLM_SANITIZE MATCHES "undefined")
  target_compile_options(vlm::rapidjson INTERFACE -fno-sanitize=pointer-overflow)
endif()
vlm_header_only_package(vlm::tclap tclap/CmdLine.h)

if(WIN32)
  include(VlmWindows)
  return()
endif()
find_package(OpenSSL REQUIRED)
find_package(jsoncpp CONFIG REQUIRED)
find_package(tinyxml2 CONFIG REQUIRED)  # the JUnit suites: the reports read back, and the oracle of their bytes
find_package(GTest REQUIRED)
if(VLM_BENCH)
  find_package(benchmark REQUIRED)
endif()

if(NOT TARGET vlm::jsoncpp)
  add_library(vlm::jsoncpp INTERFACE IMPORTED)
  target_link_libraries(vlm::jsoncpp INTERFACE jsoncpp_lib)
endif()
