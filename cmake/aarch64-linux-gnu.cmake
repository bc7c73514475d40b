# Toolchain file: cross build for arm64 with Debian's cross compiler
# (g++-aarch64-linux-gnu) against the arm64 libraries of Debian's multiarch
# (libutf8proc-dev:arm64, libgtest-dev:arm64, libgmock-dev:arm64). The
# programs built run under qemu-user, which CTest puts in front of them.
# scripts/install-deps.sh arm64 installs all of it; .ci/arm64 uses it:
#
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Headers and libraries: the cross compiler's own folder, then the system's
# arm64 folders (/usr/lib/aarch64-linux-gnu); programs are the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# pkg-config reads the arm64 .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)

# Under qemu the programs load the arm64 loader, C library and C++ runtime
# of Debian's multiarch (libc6:arm64, libstdc++6:arm64), as on an arm64
# machine. Not those below /usr/aarch64-linux-gnu (qemu -L): that folder's
# loader is of another release of the C library than libc6:arm64, which
# the programs would still load, and the two together hang in
# pthread_create.
find_program(TALLYFOX_QEMU_AARCH64 qemu-aarch64)
if(TALLYFOX_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TALLYFOX_QEMU_AARCH64})
endif()
