# What `cmake --install` puts beside the binary, and the Debian package.
#
#   share/man/man1/tallyfox.1                       built from docs/tallyfox.1.scd
#   share/bash-completion/completions/tallyfox      printed by the built binary
#   share/zsh/vendor-completions/_tallyfox          printed by the built binary
#   share/fish/vendor_completions.d/tallyfox.fish   printed by the built binary
#   share/doc/tallyfox/README.md, share/doc/tallyfox/examples/*.csv
#
# `make package` (or `cpack -G DEB` in the build directory) turns the same
# install tree into tallyfox_<version>_<arch>.deb in the build directory.

option(TALLYFOX_COMPLETIONS "Generate and install the shell completion files" ON)

# The manual page. scdoc is a build dependency (scripts/install-deps.sh
# installs it); where it is missing the binary still builds, without the page.
find_program(SCDOC_EXECUTABLE scdoc)
if(SCDOC_EXECUTABLE)
  # The version goes into the page's footer, so the source is configured first.
  configure_file(${PROJECT_SOURCE_DIR}/docs/tallyfox.1.scd
                 ${PROJECT_BINARY_DIR}/man/tallyfox.1.scd @ONLY)
  set(TALLYFOX_MANPAGE ${PROJECT_BINARY_DIR}/man/tallyfox.1)
  add_custom_command(
    OUTPUT ${TALLYFOX_MANPAGE}
    COMMAND ${CMAKE_COMMAND} -DSCDOC=${SCDOC_EXECUTABLE}
            -DINPUT=${PROJECT_BINARY_DIR}/man/tallyfox.1.scd -DOUTPUT=${TALLYFOX_MANPAGE}
            -P ${CMAKE_CURRENT_LIST_DIR}/build-man.cmake
    DEPENDS ${PROJECT_BINARY_DIR}/man/tallyfox.1.scd ${CMAKE_CURRENT_LIST_DIR}/build-man.cmake
    COMMENT "Building the manual page tallyfox.1"
    VERBATIM)
  add_custom_target(tallyfox_man ALL DEPENDS ${TALLYFOX_MANPAGE})
  install(FILES ${TALLYFOX_MANPAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "scdoc not found: the manual page is not built (apt-get install scdoc)")
endif()

# Completion files, printed by the binary just built so that they always match
# its commands. They need a binary that runs here, and sanitizer and fuzzing
# builds stay lean without them.
if(TALLYFOX_COMPLETIONS AND NOT CMAKE_CROSSCOMPILING AND NOT TALLYFOX_SANITIZE
   AND NOT TALLYFOX_FUZZ)
  set(completion_dir ${PROJECT_BINARY_DIR}/completions)
  set(completion_files)
  # shell | file name | install folder below the data root
  foreach(entry
      "bash|tallyfox|bash-completion/completions"
      "zsh|_tallyfox|zsh/vendor-completions"
      "fish|tallyfox.fish|fish/vendor_completions.d")
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 shell)
    list(GET entry 1 name)
    list(GET entry 2 folder)
    set(out ${completion_dir}/${shell}/${name})
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${completion_dir}/${shell}
      COMMAND ${CMAKE_COMMAND} -DOUTPUT=${out} -P ${CMAKE_CURRENT_LIST_DIR}/capture-output.cmake
              -- $<TARGET_FILE:tallyfox> completion ${shell}
      DEPENDS tallyfox ${CMAKE_CURRENT_LIST_DIR}/capture-output.cmake
      COMMENT "Generating the ${shell} completion file"
      VERBATIM)
    list(APPEND completion_files ${out})
    install(FILES ${out} DESTINATION ${CMAKE_INSTALL_DATADIR}/${folder})
  endforeach()
  add_custom_target(tallyfox_completions ALL DEPENDS ${completion_files})
endif()

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
file(GLOB TALLYFOX_EXAMPLES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.csv)
if(TALLYFOX_EXAMPLES)
  install(FILES ${TALLYFOX_EXAMPLES} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
endif()

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tallyfox)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "tallyfox maintainers")
set(CPACK_PACKAGE_CONTACT "tallyfox maintainers <maintainers@users.noreply.c-seed-ebc2c33d.example>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "check that the outlays on a ledger account are settled")
# The extended description, in lines that fit the control file's layout.
# CPack puts the summary above it as the first line.
string(JOIN "\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "tallyfox reads a general-ledger export of the Visma accounting system, a"
  "semicolon-separated text file, and checks the account that tracks outlays"
  "(2820 unless told otherwise). Organisation unit by organisation unit, it"
  "nets every settling verification against the verifications its description"
  "names, and prints every verification whose debit or credit is left"
  "unsettled, together with the verifications that named it."
  ""
  "The package includes a manual page and completion for bash, zsh and fish.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
# Dependencies from the libraries the binary really links (dpkg-shlibdeps, in
# dpkg-dev); without that tool, the libraries it links on Debian 12.
find_program(DPKG_SHLIBDEPS_EXECUTABLE dpkg-shlibdeps)
find_program(FILE_EXECUTABLE file)
if(DPKG_SHLIBDEPS_EXECUTABLE AND FILE_EXECUTABLE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 11), libutf8proc2 (>= 1.3)")
endif()
# Debian keeps manual pages gzip-compressed; the plain install keeps them as built.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb-compress-man.cmake)
# `make package_source` packs the source tree without build directories.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/fuzz/artifacts/")
include(CPack)
