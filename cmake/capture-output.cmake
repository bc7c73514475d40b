# Runs one command and writes its standard output to a file, failing the
# build when the command fails or prints nothing.
# Usage: cmake -DOUTPUT=<file> -P capture-output.cmake -- <command> [args...]
# (No argument may hold a semicolon: CMake would split it into two.)
#
# The text goes to <file>.tmp first and is renamed into place only once it is
# known to be good, so a failed run never leaves a stale or empty file behind
# that a later build would take as up to date.

if("${OUTPUT}" STREQUAL "")
  message(FATAL_ERROR "capture-output: OUTPUT is not set")
endif()

# Everything after "--" on the cmake command line is the command to run.
set(cmd)
set(seen_separator FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE 1 ${last})
  if(seen_separator)
    list(APPEND cmd "${CMAKE_ARGV${i}}")
  elseif("${CMAKE_ARGV${i}}" STREQUAL "--")
    set(seen_separator TRUE)
  endif()
endforeach()
# (Tested by length: a command named "false" would read as a false value.)
list(LENGTH cmd ncmd)
if(ncmd EQUAL 0)
  message(FATAL_ERROR "capture-output: no command after --")
endif()

execute_process(
  COMMAND ${cmd}
  OUTPUT_FILE "${OUTPUT}.tmp"
  ERROR_VARIABLE err
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE "${OUTPUT}.tmp")
  list(JOIN cmd " " shown)
  message(FATAL_ERROR "capture-output: '${shown}' failed (${rc}):\n${err}")
endif()
file(SIZE "${OUTPUT}.tmp" size)
if(size EQUAL 0)
  file(REMOVE "${OUTPUT}.tmp")
  list(JOIN cmd " " shown)
  message(FATAL_ERROR "capture-output: '${shown}' printed nothing")
endif()
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
