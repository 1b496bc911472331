# Cross build for 32-bit ARM Linux, hard-float ABI.
# Debian packages: g++-arm-linux-gnueabihf binutils-arm-linux-gnueabihf qemu-user (tests).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Test binaries run under user-mode emulation with the cross toolchain's sysroot. The loader
# comes from the sysroot, so its C library must too: without LD_LIBRARY_PATH the loader would
# take Debian's multiarch libc (installed for libsndfile) and threads hang on the mismatch.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm;-L;/usr/arm-linux-gnueabihf;-E;LD_LIBRARY_PATH=/usr/arm-linux-gnueabihf/lib)
set(VELDMOOR_TARGET armhf)
