# Release builds, the ones that are installed and packaged, are hardened the
# way Debian hardens its own packages, and leave no build path in the binary
# so that two builds from different folders give the same bytes:
#
#   -fPIE / -pie                       position-independent executable
#   -fstack-protector-strong           stack canaries in functions with arrays
#   -fstack-clash-protection           probes for large stack frames
#   -D_FORTIFY_SOURCE=2                checked variants of memcpy, read, ...
#   -fcf-protection                    x86 control-flow protection (CET)
#   -Wl,-z,relro -Wl,-z,now            read-only relocations, bound at start
#   -ffile-prefix-map                  source and build folders left out
#
# Flags a compiler does not know are left out. Sanitizer and fuzzing builds
# keep their own flags (the fortified functions and the sanitizers' own
# checks do not mix).

if(TALLYFOX_SANITIZE OR TALLYFOX_FUZZ OR TALLYFOX_TSAN)
  return()
endif()

include(CheckCXXCompilerFlag)
include(CheckPIESupported)

set(release "$<CONFIG:Release>")
check_pie_supported(OUTPUT_VARIABLE pie_message LANGUAGES CXX)
if(CMAKE_CXX_LINK_PIE_SUPPORTED)
  add_compile_options("$<${release}:-fPIE>")
  add_link_options("$<${release}:-pie>")
else()
  message(WARNING "hardening: the linker makes no position-independent executables: ${pie_message}")
endif()

foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "TALLYFOX_HAS${flag}" var)
  check_cxx_compiler_flag(${flag} ${var})
  if(${var})
    add_compile_options("$<${release}:${flag}>")
  endif()
endforeach()

# A _FORTIFY_SOURCE that the caller's flags set already stays as they set it.
if(NOT "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_RELEASE}" MATCHES "_FORTIFY_SOURCE")
  add_compile_definitions("$<${release}:_FORTIFY_SOURCE=2>")
endif()
add_link_options("$<${release}:LINKER:-z,relro>" "$<${release}:LINKER:-z,now>")

# The compiler tries the last mapping first, so the build folder, which may
# lie inside the source folder, comes last.
check_cxx_compiler_flag(-ffile-prefix-map=a=b TALLYFOX_HAS_FILE_PREFIX_MAP)
if(TALLYFOX_HAS_FILE_PREFIX_MAP)
  add_compile_options("$<${release}:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=>"
                      "$<${release}:-ffile-prefix-map=${PROJECT_BINARY_DIR}/=build/>")
endif()
