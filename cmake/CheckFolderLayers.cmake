# Checks that a program's folders include only downwards: cmake -DROOT=<source tree>
# -DPROGRAM=<folder under ROOT> -DLAYERS=<its folders, top first> -P CheckFolderLayers.cmake
#
# A file in a folder may include its own folder and those listed after it, never one listed
# before it; so no two folders include each other either. A folder of the program that is not
# listed fails the check, so a new one gets its place in the order.
cmake_minimum_required(VERSION 3.25)
foreach(required ROOT PROGRAM LAYERS)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "CheckFolderLayers: -D${required}=... is required")
  endif()
endforeach()

set(base "${ROOT}/${PROGRAM}")
file(GLOB entries LIST_DIRECTORIES true RELATIVE "${base}" "${base}/*")
foreach(entry ${entries})
  if(IS_DIRECTORY "${base}/${entry}" AND NOT entry IN_LIST LAYERS)
    list(APPEND problems "${PROGRAM}/${entry}/ has no place in the folder order")
  endif()
endforeach()

set(index 0)
foreach(layer ${LAYERS})
  file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${base}/${layer}/*.h" "${base}/${layer}/*.cpp")
  foreach(source ${sources})
    file(STRINGS "${ROOT}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"${PROGRAM}/")
    foreach(include ${includes})
      string(REGEX MATCH "\"${PROGRAM}/([^/\"]+)/" named "${include}")
      if(NOT named)
        list(APPEND problems "${source} includes the program's top level: ${include}")
        continue()
      endif()
      list(FIND LAYERS "${CMAKE_MATCH_1}" target)
      if(target GREATER_EQUAL 0 AND target LESS index)
        list(APPEND problems "${source} includes from ${PROGRAM}/${CMAKE_MATCH_1}/, above ${PROGRAM}/${layer}/")
      endif()
    endforeach()
  endforeach()
  math(EXPR index "${index} + 1")
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "Folder order broken (top first: ${LAYERS}):\n  ${text}")
endif()
message(STATUS "${PROGRAM}: every include goes downwards (${LAYERS})")
