# Debian packages, installed by scripts/test and scripts/demo when missing.
find_package(Threads REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(jsoncpp CONFIG REQUIRED)
find_package(tinyxml2 CONFIG REQUIRED)  # Certifier's JUnit report
find_path(TCLAP_INCLUDE_DIR tclap/CmdLine.h REQUIRED)
find_package(GTest REQUIRED)
if(VLM_BENCH)
  find_package(benchmark REQUIRED)
endif()

if(NOT TARGET vlm::jsoncpp)
  add_library(vlm::jsoncpp INTERFACE IMPORTED)
  target_link_libraries(vlm::jsoncpp INTERFACE jsoncpp_lib)
endif()
if(NOT TARGET vlm::tclap)
  add_library(vlm::tclap INTERFACE IMPORTED)
  target_include_directories(vlm::tclap INTERFACE ${TCLAP_INCLUDE_DIR})
endif()
