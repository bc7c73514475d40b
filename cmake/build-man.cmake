# Builds a manual page from its scdoc source.
# Usage: cmake -DSCDOC=<scdoc> -DINPUT=<page.scd> -DOUTPUT=<page.1>
#              [-DSOURCE_DATE_EPOCH=<seconds>] -P build-man.cmake
#
# scdoc turns hyphenation off before the page's .TH line, but groff's man
# macros turn it back on in .TH, so option names such as --account would be
# broken across lines ("--ac- count") and could not be copied back into a
# shell. The page therefore gets ".nh" again right after its title line.

foreach(var SCDOC INPUT OUTPUT)
  if("${${var}}" STREQUAL "")
    message(FATAL_ERROR "build-man: ${var} is not set")
  endif()
endforeach()

# scdoc dates the page by SOURCE_DATE_EPOCH where it is set, else by today.
if(NOT "${SOURCE_DATE_EPOCH}" STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} "${SOURCE_DATE_EPOCH}")
endif()
execute_process(
  COMMAND ${SCDOC}
  INPUT_FILE "${INPUT}"
  OUTPUT_VARIABLE roff
  ERROR_VARIABLE err
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "build-man: scdoc failed on ${INPUT} (${rc}):\n${err}")
endif()

string(REGEX REPLACE "(\n\\.TH [^\n]*\n)" "\\1.nh\n" roff "${roff}")
if(NOT roff MATCHES "\n\\.TH [^\n]*\n\\.nh\n")
  message(FATAL_ERROR "build-man: no .TH line in the output of scdoc for ${INPUT}")
endif()

# Written beside the target and renamed, so a failed build leaves no page.
file(WRITE "${OUTPUT}.tmp" "${roff}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
