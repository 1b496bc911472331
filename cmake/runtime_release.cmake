# veldmoor_runtime_release(TARGET): for a shared library that carries its own C++ runtime
# (-static-libstdc++), frees the runtime's load-time allocations when the library is unloaded
# (cmake/runtime_release.cpp says which and when).
function(veldmoor_runtime_release target)
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/runtime_release.cpp)
endfunction()
