# Whole-program cases: one CTest test per case of the tables
# tests/e2e/cases/*.cases, run against the built tallyfox by run-case.sh
# (see tests/e2e/README.md).
file(GLOB e2e_dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/cases/*)
foreach(dir ${e2e_dirs})
  if(IS_DIRECTORY ${dir})
    message(FATAL_ERROR "${dir} is a case folder of the former layout: "
                        "tests/e2e/convert-cases.sh turns it into a case of a table")
  endif()
endforeach()
file(GLOB e2e_tables CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/cases/*.cases)
foreach(table ${e2e_tables})
  # A case added to a table configures the tests anew.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
  file(STRINGS ${table} e2e_lines REGEX "^case ")
  foreach(line ${e2e_lines})
    string(REGEX REPLACE "^case " "" name "${line}")
    add_test(NAME e2e.${name}
             COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run-case.sh $<TARGET_FILE:tallyfox> ${name})
    set_tests_properties(e2e.${name} PROPERTIES LABELS e2e)
  endforeach()
endforeach()
