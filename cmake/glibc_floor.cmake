# The oldest glibc the plug-in loads on: 2.31 (Debian 11, Ubuntu 20.04, Raspberry Pi OS
# bullseye). veldmoor_glibc_floor(TARGET) links cmake/glibc_floor.c into a shared library
# that carries its own C++ runtime, binding the runtime's few references to newer glibc
# symbols to older versions or to local definitions (the file says which and why), and names
# libpthread.so.0 as needed, where glibc 2.31 keeps the threads functions.
set(VELDMOOR_GLIBC_FLOOR 2.31)

function(veldmoor_glibc_floor target)
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/glibc_floor.c)
  set_source_files_properties(${CMAKE_SOURCE_DIR}/cmake/glibc_floor.c PROPERTIES
    COMPILE_OPTIONS "-fvisibility=hidden;-fno-builtin")
  target_link_options(${target} PRIVATE
    -Wl,--push-state,--no-as-needed -l:libpthread.so.0 -Wl,--pop-state)
endfunction()
