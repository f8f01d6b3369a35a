# Cross build for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu:
#
#   cmake -S . -B build-aarch64 --toolchain cmake/aarch64-linux-gnu.cmake
#
# The programs and tests run under qemu-user (Debian's qemu-user), which
# CTest starts them through; libraries come from the cross sysroot only,
# programs used while building from the build machine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(talwern_cross_prefix aarch64-linux-gnu)
set(talwern_cross_sysroot /usr/${talwern_cross_prefix})

set(CMAKE_C_COMPILER ${talwern_cross_prefix}-gcc)
set(CMAKE_CXX_COMPILER ${talwern_cross_prefix}-g++)
# GCC notes that passing std::pair by value changed in its 10.1 for this
# processor's ABI; everything here is built by the one compiler.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)

set(CMAKE_FIND_ROOT_PATH ${talwern_cross_sysroot})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config would otherwise answer with the build machine's x86-64 packages.
set(ENV{PKG_CONFIG_LIBDIR} ${talwern_cross_sysroot}/lib/pkgconfig:/usr/lib/${talwern_cross_prefix}/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

find_program(TALWERN_QEMU_AARCH64 qemu-aarch64)
if(TALWERN_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TALWERN_QEMU_AARCH64} -L ${talwern_cross_sysroot})
endif()
