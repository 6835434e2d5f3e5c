# The project version as a header, so every program prints the version of the build it came from:
#   #include "version/project_version.h"   (link vlm_project_version)
configure_file(${CMAKE_CURRENT_LIST_DIR}/project_version.h.in
               ${PROJECT_BINARY_DIR}/generated/version/project_version.h @ONLY)
add_library(vlm_project_version INTERFACE)
target_include_directories(vlm_project_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
