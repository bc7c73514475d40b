# Shell completion in the real shells: the script that `tallyfox completion
# SHELL` prints is loaded into bash (with and without bash-completion), zsh
# and fish, which complete command lines by calling the built program back;
# all three run the scenarios of ./scenarios (see README.md). PowerShell,
# which Debian does not package, is checked by its protocol.
foreach(shell bash bash-plain zsh fish powershell)
  set(script ${shell})
  set(extra)
  if(shell STREQUAL "bash-plain")
    set(script bash)
    set(extra plain)
  endif()
  add_test(NAME completion.${shell}
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/${script}.sh $<TARGET_FILE:tallyfox> ${extra})
  set_tests_properties(completion.${shell} PROPERTIES LABELS completion TIMEOUT 120)
endforeach()
