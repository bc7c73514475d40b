# CPack runs this in the staging tree of the Debian package, after the install
# and before the package is made. A plain `cmake --install` leaves the files
# as they are.
#
#  - Manual pages are compressed with "gzip -9n" (no name, no time stamp, so
#    the package builds reproducibly), as Debian keeps them.
#  - NEWS.md becomes changelog.gz, and changelog.Debian.gz in Debian's
#    changelog format, one entry per "## <version> (<yyyy-mm-dd>)" heading,
#    its "- " items as "  * " items. The top entry must be this version.
#  - The binary, stripped already, loses the compiler's .comment and .note
#    sections.

set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")
find_program(GZIP_EXECUTABLE gzip REQUIRED)

function(gzip_best path)
  execute_process(COMMAND ${GZIP_EXECUTABLE} -9nf "${path}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "deb-staging: gzip failed on ${path} (${rc})")
  endif()
endfunction()

file(GLOB_RECURSE pages "${root}/share/man/man*/*.[1-9]")
foreach(page IN LISTS pages)
  gzip_best("${page}")
endforeach()

# The changelogs. Semicolons and brackets would split or join the lines of a
# CMake list: they travel as control characters.
if(NOT EXISTS "${doc}/NEWS.md")
  message(FATAL_ERROR "deb-staging: no NEWS.md in ${doc}")
endif()
file(READ "${doc}/NEWS.md" news)
string(ASCII 29 open_bracket)
string(ASCII 30 close_bracket)
string(ASCII 31 semicolon)
string(REPLACE ";" "${semicolon}" news "${news}")
string(REPLACE "[" "${open_bracket}" news "${news}")
string(REPLACE "]" "${close_bracket}" news "${news}")
string(REPLACE "\n" ";" lines "${news}")
set(debian "")
set(version "")
set(first_version "")
macro(close_entry)
  if(NOT version STREQUAL "")
    string(APPEND debian "\n -- ${CPACK_PACKAGE_CONTACT}  ${date}\n")
  endif()
endmacro()
foreach(line IN LISTS lines)
  if(line MATCHES "^## ([^ ]+) \\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\\)$")
    close_entry()
    set(version "${CMAKE_MATCH_1}")
    execute_process(COMMAND date -u -R -d "${CMAKE_MATCH_2} 00:00:00"
                    OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "deb-staging: NEWS.md: no date in \"${line}\"")
    endif()
    if(first_version STREQUAL "")
      set(first_version "${version}")
    else()
      string(APPEND debian "\n")
    endif()
    string(APPEND debian "${CPACK_PACKAGE_NAME} (${version}) unstable; urgency=medium\n\n")
  elseif(line MATCHES "^## ")
    message(FATAL_ERROR "deb-staging: NEWS.md: \"${line}\" is not \"## <version> (<yyyy-mm-dd>)\"")
  elseif(NOT version STREQUAL "" AND line MATCHES "^- (.*)$")
    string(APPEND debian "  * ${CMAKE_MATCH_1}\n")
  elseif(NOT version STREQUAL "" AND line MATCHES "^  +(.*)$")
    string(APPEND debian "    ${CMAKE_MATCH_1}\n")
  elseif(NOT version STREQUAL "" AND NOT line STREQUAL "")
    string(APPEND debian "  ${line}\n")
  endif()
endforeach()
close_entry()
if(NOT first_version STREQUAL CPACK_PACKAGE_VERSION)
  message(FATAL_ERROR "deb-staging: the top entry of NEWS.md is for version \"${first_version}\","
                      " not for ${CPACK_PACKAGE_VERSION}: add an entry for this version")
endif()
string(REPLACE "${semicolon}" ";" debian "${debian}")
string(REPLACE "${open_bracket}" "[" debian "${debian}")
string(REPLACE "${close_bracket}" "]" debian "${debian}")
file(WRITE "${doc}/changelog.Debian" "${debian}")
file(RENAME "${doc}/NEWS.md" "${doc}/changelog")
gzip_best("${doc}/changelog.Debian")
gzip_best("${doc}/changelog")

if(NOT CPACK_TALLYFOX_STRIP STREQUAL "")
  file(GLOB programs "${root}/bin/*")
  foreach(program IN LISTS programs)
    execute_process(COMMAND ${CPACK_TALLYFOX_STRIP} --remove-section=.comment --remove-section=.note
                            "${program}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "deb-staging: strip failed on ${program} (${rc})")
    endif()
  endforeach()
endif()
