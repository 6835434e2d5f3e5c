# cmake -P VlmPackageDocs.cmake: the copyright file and the compressed changelog that a Debian
# package carries in share/doc/<package>/, for one component.
#   -DPACKAGE=<Debian package name> -DPACKAGE_TITLE=<what it is> -DPROJECT_VERSION=<version>
#   -DMAINTAINER=<name <address>> -DLIBRARIES=<Debian packages whose copyright follows, ;-separated>
#   -DSOURCE=<packaging/> -DOUTPUT=<folder>
# The libraries' texts are those of this build machine's Debian packages, so what the package says
# is what its programs were built with.
foreach(variable PACKAGE PACKAGE_TITLE PROJECT_VERSION MAINTAINER SOURCE OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "VlmPackageDocs.cmake: -D${variable}= is missing")
  endif()
endforeach()
file(MAKE_DIRECTORY ${OUTPUT})

configure_file(${SOURCE}/copyright.in ${OUTPUT}/copyright.new @ONLY)
file(READ ${OUTPUT}/copyright.new text)
foreach(library IN LISTS LIBRARIES)
  set(copyright /usr/share/doc/${library}/copyright)
  if(NOT EXISTS ${copyright})
    message(FATAL_ERROR "VlmPackageDocs.cmake: ${copyright} is missing (is ${library} installed?)")
  endif()
  file(READ ${copyright} library_text)
  string(APPEND text "\n${library}\n")
  string(REPEAT "=" 100 rule)
  string(APPEND text "${rule}\n${library_text}")
endforeach()
file(WRITE ${OUTPUT}/copyright.new "${text}")
file(RENAME ${OUTPUT}/copyright.new ${OUTPUT}/copyright)

# The date of the build, or SOURCE_DATE_EPOCH's when set, so a rebuild can give the same bytes.
string(TIMESTAMP DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${SOURCE}/changelog.in ${OUTPUT}/changelog @ONLY)
execute_process(COMMAND gzip -9 -n -f ${OUTPUT}/changelog RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed for ${OUTPUT}/changelog: ${status}")
endif()
