# Cross build for 64-bit ARM Linux.
# Debian packages: g++-aarch64-linux-gnu binutils-aarch64-linux-gnu qemu-user (tests).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Test binaries run under user-mode emulation with the cross toolchain's sysroot. The loader
# comes from the sysroot, so its C library must too: without LD_LIBRARY_PATH the loader would
# take Debian's multiarch libc (installed for libsndfile) and threads hang on the mismatch.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64;-L;/usr/aarch64-linux-gnu;-E;LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib)
set(VELDMOOR_TARGET aarch64)
