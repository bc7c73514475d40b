# CPack runs this in the staging tree of the Debian package, after the install
# and before the package is made: Debian keeps manual pages compressed with
# "gzip -9n" (no name, no time stamp, so the package builds reproducibly).
# A plain `cmake --install` leaves the page as built.

set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
file(GLOB_RECURSE pages "${root}/share/man/man*/*.[1-9]")
if(NOT pages)
  return()
endif()
find_program(GZIP_EXECUTABLE gzip REQUIRED)
foreach(page IN LISTS pages)
  execute_process(COMMAND ${GZIP_EXECUTABLE} -9nf "${page}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "deb-compress-man: gzip failed on ${page} (${rc})")
  endif()
endforeach()
