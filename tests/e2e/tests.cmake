# Whole-program cases: one CTest test per folder under tests/e2e/cases, run
# against the built tallyfox by run-case.sh (see tests/e2e/README.md).
file(GLOB e2e_cases LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/cases/*)
foreach(dir ${e2e_cases})
  if(IS_DIRECTORY ${dir})
    get_filename_component(name ${dir} NAME)
    add_test(NAME e2e.${name}
             COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run-case.sh $<TARGET_FILE:tallyfox> ${dir})
    set_tests_properties(e2e.${name} PROPERTIES LABELS e2e)
  endif()
endforeach()
