# cmake -P VlmManPage.cmake: one manual page from a program's own --help and an include file, with
# help2man, compressed as Debian installs manual pages.
#   -DHELP2MAN=<help2man> -DHELPER=<packaging/man/help-for-man> -DLAYOUT=<tclap|bars|words>
#   -DPROGRAM=<the built program> -DNAME=<its installed name> -DINCLUDE=<NAME.h2m>
#   -DVERSION=<project version> -DWORK=<a folder of its own> -DOUTPUT=<NAME.1.gz>
# help2man runs a stand-in named like the installed program, which passes PROGRAM's usage through
# help-for-man, so the page names the program as a user calls it and no build path.
foreach(variable HELP2MAN HELPER LAYOUT PROGRAM NAME INCLUDE VERSION WORK OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "VlmManPage.cmake: -D${variable}= is missing")
  endif()
endforeach()

file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/${NAME} "#!/bin/sh\nexec '${HELPER}' '${LAYOUT}' '${PROGRAM}' \"$@\"\n")
file(CHMOD ${WORK}/${NAME} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)

execute_process(
  COMMAND ${HELP2MAN} --no-info --section=1 --version-string=${VERSION}
          "--source=Velmor SDK tools ${VERSION}" "--manual=Velmor SDK tools"
          --include=${INCLUDE} --output=${WORK}/${NAME}.1 ${WORK}/${NAME}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed for ${NAME}: ${status}")
endif()
execute_process(COMMAND gzip -9 -n -c ${WORK}/${NAME}.1 OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed for ${NAME}.1: ${status}")
endif()
