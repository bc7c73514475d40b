# Hostile inputs against the built program, one CTest test per case of
# hostile.sh. All carry the label "hostile"; the one that builds a file past
# 4 GiB (sparse, so cheap on disk, but read whole into memory) also carries
# "large", so `ctest -LE large` leaves it out and `ctest -L large` runs it.
set(hostile_cases
  long-line million-cells million-cells-mismatch unclosed-quote
  unclosed-quote-last-cell nul-only nul-in-cells invalid-utf8 unreadable fifo
  directory missing-file hostile-path empty-file stdout-closed full-disk
  broken-pipe)
foreach(c ${hostile_cases} huge-file)
  add_test(NAME hostile.${c}
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/hostile.sh $<TARGET_FILE:tallyfox> ${c})
  set_tests_properties(hostile.${c} PROPERTIES LABELS hostile SKIP_RETURN_CODE 77 TIMEOUT 300)
endforeach()
set_tests_properties(hostile.huge-file PROPERTIES LABELS "hostile;large" TIMEOUT 900)
