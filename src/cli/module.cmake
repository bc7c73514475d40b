# The shell-completion scripts are plain files in src/cli/completion. They are
# compiled into tf_cli as byte arrays by a source generated at build time,
# which is made again whenever a script changes.
set(cli_scripts_dir ${CMAKE_CURRENT_LIST_DIR}/completion)
set(cli_scripts
  ${cli_scripts_dir}/bash.sh ${cli_scripts_dir}/zsh.zsh
  ${cli_scripts_dir}/fish.fish ${cli_scripts_dir}/powershell.ps1)
set(cli_scripts_cpp ${CMAKE_BINARY_DIR}/generated/cli/completion_scripts_data.cpp)
add_custom_command(
  OUTPUT ${cli_scripts_cpp}
  COMMAND ${CMAKE_COMMAND} -DDIR=${cli_scripts_dir} -DOUT=${cli_scripts_cpp} -P ${cli_scripts_dir}/embed.cmake
  DEPENDS ${cli_scripts} ${cli_scripts_dir}/embed.cmake
  COMMENT "Embedding the shell-completion scripts"
  VERBATIM)
target_sources(tf_cli PRIVATE ${cli_scripts_cpp})
