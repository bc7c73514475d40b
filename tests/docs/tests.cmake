# The manual page renders without warnings and names every command, option and
# report line that the built program shows; the README names every option.
if(TARGET tallyfox_man)
  add_test(NAME docs.manual_page
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/manual_page_test.sh
            $<TARGET_FILE:tallyfox> ${TALLYFOX_MANPAGE}
            ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/examples/huvudbok-2026.csv)
endif()
