# What `cmake --install` puts down, in two components, and how CPack packs each:
#   tools  bin/certifier, bin/knobshell, bin/capture-report; their manual pages in share/man/man1
#          (made by help2man from each program's --help and packaging/man/<program>.h2m); their
#          bash completion in share/bash-completion/completions; the README, the copyright file
#          (the project's and its libraries' licences) and the changelog in
#          share/doc/velmor-sdk-tools
#   sim    the simulated runtime, so the tools can be tried without a headset: bin/vlm-service,
#          bin/vlm-sample-app and bin/vlm-sim-runtime (start, env, stop), and in lib/velmor-sim
#          the signed runtime library under Velmor/Support/velmor-runtime, the trust anchor of its
#          signing chain, the stand-in display adapters and scripts/sim-runtime; the installed
#          tree is read only and holds no path of its own, so it can be moved
# Packages: one .deb and one .tar.gz per component (scripts/package), libraries' dependencies
# found by dpkg-shlibdeps.
set(VLM_TOOLS_PACKAGE velmor-sdk-tools)
set(VLM_SIM_PACKAGE velmor-sdk-sim-runtime)
set(VLM_MAINTAINER "Velmor SDK tools maintainers <sdk-tools@velmor.example>")
set(_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(_staged ${PROJECT_BINARY_DIR}/packaging)
# Installing (and packing) builds nothing: the target vlm_packaged builds what is installed, so
# packing does not first build every test of the tree.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
add_custom_target(vlm_packaged)

# The tools' manual pages: name, target and the layout of its --help (see help-for-man). help2man
# runs the programs, so a cross-build (whose programs do not run here) installs none.
if(NOT CMAKE_CROSSCOMPILING)
  find_program(VLM_HELP2MAN help2man REQUIRED)
endif()
set(_man_pages "certifier certifier tclap" "knobshell knobshell bars" "capture-report capture-report words")
set(_man_outputs)
foreach(page IN LISTS _man_pages)
  string(REPLACE " " ";" page "${page}")
  list(GET page 0 name)
  list(GET page 1 target)
  list(GET page 2 layout)
  if(NOT TARGET ${target})
    continue()
  endif()
  add_dependencies(vlm_packaged ${target})
  if(WIN32)
    install(TARGETS ${target} RUNTIME DESTINATION . COMPONENT tools)
    continue()
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION bin COMPONENT tools)
  install(FILES ${_packaging}/completion/${name} DESTINATION share/bash-completion/completions
          COMPONENT tools)
  if(CMAKE_CROSSCOMPILING)
    continue()
  endif()
  set(output ${_staged}/man/${name}.1.gz)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${VLM_HELP2MAN} -DHELPER=${_packaging}/man/help-for-man
            -DLAYOUT=${layout} -DPROGRAM=$<TARGET_FILE:${target}> -DNAME=${name}
            -DINCLUDE=${_packaging}/man/${name}.h2m -DVERSION=${PROJECT_VERSION}
            -DWORK=${_staged}/man/${name} -DOUTPUT=${output}
            -P ${PROJECT_SOURCE_DIR}/cmake/VlmManPage.cmake
    DEPENDS ${target} ${_packaging}/man/${name}.h2m ${_packaging}/man/help-for-man
            ${PROJECT_SOURCE_DIR}/cmake/VlmManPage.cmake
    COMMENT "Manual page ${name}(1)"
    VERBATIM)
  list(APPEND _man_outputs ${output})
  install(FILES ${output} DESTINATION share/man/man1 COMPONENT tools)
endforeach()
add_custom_target(vlm_man_pages ALL DEPENDS ${_man_outputs})
add_dependencies(vlm_packaged vlm_man_pages)

# share/doc/<package>: copyright and changelog.gz, made from packaging/*.in for each component.
function(vlm_package_docs component package title)
  set(folder ${_staged}/doc/${package})
  add_custom_command(
    OUTPUT ${folder}/copyright ${folder}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -DPACKAGE=${package} "-DPACKAGE_TITLE=${title}"
            -DPROJECT_VERSION=${PROJECT_VERSION} "-DMAINTAINER=${VLM_MAINTAINER}"
            "-DLIBRARIES=${ARGN}" -DSOURCE=${_packaging} -DOUTPUT=${folder}
            -P ${PROJECT_SOURCE_DIR}/cmake/VlmPackageDocs.cmake
    DEPENDS ${_packaging}/copyright.in ${_packaging}/changelog.in
            ${PROJECT_SOURCE_DIR}/cmake/VlmPackageDocs.cmake
    COMMENT "Copyright and changelog of ${package}"
    VERBATIM)
  add_custom_target(vlm_docs_${component} ALL DEPENDS ${folder}/copyright ${folder}/changelog.gz)
  add_dependencies(vlm_packaged vlm_docs_${component})
  if(WIN32)
    install(FILES ${folder}/copyright DESTINATION . RENAME COPYRIGHT.txt COMPONENT ${component})
  else()
    install(FILES ${folder}/copyright ${folder}/changelog.gz DESTINATION share/doc/${package}
            COMPONENT ${component})
  endif()
endfunction()

if(WIN32)
  # The Windows archive: the three programs, the README and the licences of what they link (TCLAP,
  # RapidJSON, and mingw-w64's runtime: libgcc, libstdc++ and winpthreads, linked statically).
  vlm_package_docs(tools ${VLM_TOOLS_PACKAGE} "Velmor SDK tools: Certifier, Knobshell, capture-report"
                   libtclap-dev rapidjson-dev gcc-mingw-w64-x86-64-posix-runtime mingw-w64-x86-64-dev)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION . COMPONENT tools)
  set(CPACK_PACKAGE_NAME ${VLM_TOOLS_PACKAGE})
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_VENDOR "Velmor SDK tools")
  set(CPACK_GENERATOR ZIP)
  set(CPACK_COMPONENTS_ALL tools)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_PACKAGE_FILE_NAME ${VLM_TOOLS_PACKAGE}-${PROJECT_VERSION}-windows-x86_64)
  include(CPack)
  return()
endif()

vlm_package_docs(tools ${VLM_TOOLS_PACKAGE} "Velmor SDK tools: Certifier, Knobshell, capture-report"
                 libtclap-dev libedit-dev libssl-dev rapidjson-dev)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION share/doc/${VLM_TOOLS_PACKAGE} COMPONENT tools)

if(TARGET vlm-service AND TARGET vlm-sample-app AND TARGET vlm_sim_packaged)
  vlm_package_docs(sim ${VLM_SIM_PACKAGE} "Velmor SDK tools: the simulated Velmor runtime"
                   libjsoncpp-dev libssl-dev)
  install(TARGETS vlm-service vlm-sample-app RUNTIME DESTINATION bin COMPONENT sim)
  add_dependencies(vlm_packaged vlm-service vlm-sample-app vlm_sim_packaged)
  install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/vlm-sim-runtime DESTINATION bin COMPONENT sim)
  set(_sim lib/velmor-sim)
  install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/sim-runtime DESTINATION ${_sim} COMPONENT sim)
  install(FILES ${VLM_SIM_PACKAGED}/LibVLMRT64_1.so ${VLM_SIM_PACKAGED}/LibVLMRT64_1.so.p7s
          DESTINATION ${_sim}/Velmor/Support/velmor-runtime COMPONENT sim)
  install(FILES ${VLM_SIM_INSTALLED}/signing/trust.pem DESTINATION ${_sim}/signing COMPONENT sim)
  install(DIRECTORY ${VLM_SIM_INSTALLED}/sysfs DESTINATION ${_sim} COMPONENT sim)
endif()

set(CPACK_PACKAGE_NAME ${VLM_TOOLS_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Velmor SDK tools")
set(CPACK_PACKAGE_CONTACT "${VLM_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Certifier, Knobshell and capture-report for the Velmor VR runtime")
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_COMPONENTS_ALL tools sim)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME ${VLM_TOOLS_PACKAGE}-${PROJECT_VERSION}-Linux)

set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_TOOLS_FILE_NAME ${VLM_TOOLS_PACKAGE}-${PROJECT_VERSION}-Linux-x86_64)
set(CPACK_ARCHIVE_SIM_FILE_NAME ${VLM_SIM_PACKAGE}-${PROJECT_VERSION}-Linux-x86_64)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${VLM_TOOLS_PACKAGE})
set(CPACK_DEBIAN_SIM_PACKAGE_NAME ${VLM_SIM_PACKAGE})
# The first line is the package's synopsis, the rest its description.
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "certify VR applications and debug the Velmor runtime
Certifier checks a VR application against the store's technical requirements
with a catalogue of twelve tests. Knobshell is an interactive and scriptable
debug shell that changes runtime debug properties and captures the runtime's
event stream; capture-report summarises such a capture, exports it as a
timeline or draws its frame times. The programs load the runtime library at
run time; the runtime and its service are installed separately.")
set(CPACK_COMPONENT_SIM_DESCRIPTION "simulated Velmor runtime for trying the SDK tools
A small simulation of the Velmor runtime: its service (event stream, IPC
endpoints, compositor clock, breaker boxes on pseudo-terminals), its signed
client library and a sample VR application, with vlm-sim-runtime to start and
stop it and to give a program its environment. It lets Certifier and Knobshell
run without a headset; it is a test double, not the runtime.")
include(CPack)
