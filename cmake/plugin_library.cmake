# veldmoor_plugin_library(SHELL <static> LIBRARY <shared> OUTPUT_NAME <file name>
#                         [OUTPUT_DIRECTORY <dir>])
# A plug-in format's folder as two targets: SHELL, a static library of every source of the folder
# but entry.cpp (so tests can link the shell directly), over the format-neutral instrument; and
# LIBRARY, the shared library a host loads: entry.cpp over the shell, exporting only what the
# folder's exports.map names, needing only libc, libm, libpthread and the loader. Outside the
# sanitizer builds the C++ runtime goes inside it (hosts need nothing but the C runtime), it is
# stripped, linked against the oldest glibc (cmake/glibc_floor.cmake) and frees the runtime's
# load-time allocations when unloaded (cmake/runtime_release.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/glibc_floor.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/runtime_release.cmake)

function(veldmoor_plugin_library)
  cmake_parse_arguments(arg "" "SHELL;LIBRARY;OUTPUT_NAME;OUTPUT_DIRECTORY" "" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER sources EXCLUDE REGEX ".*/entry\\.cpp$")
  add_library(${arg_SHELL} STATIC ${sources})
  target_include_directories(${arg_SHELL} PUBLIC ${CMAKE_SOURCE_DIR})
  set_target_properties(${arg_SHELL} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${arg_SHELL} PUBLIC veldmoor_instrument veldmoor_worker veldmoor_engine veldmoor_generator)

  add_library(${arg_LIBRARY} SHARED ${dir}/entry.cpp)
  target_link_libraries(${arg_LIBRARY} PRIVATE ${arg_SHELL})
  set_target_properties(${arg_LIBRARY} PROPERTIES
    PREFIX "" OUTPUT_NAME "${arg_OUTPUT_NAME}"
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${dir}/exports.map)
  if(arg_OUTPUT_DIRECTORY)
    set_target_properties(${arg_LIBRARY} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${arg_OUTPUT_DIRECTORY})
  endif()
  target_link_options(${arg_LIBRARY} PRIVATE
    -Wl,--version-script=${dir}/exports.map
    -Wl,--exclude-libs,ALL -Wl,--no-undefined -Wl,--as-needed -Wl,-z,now -Wl,-z,relro -Wl,--gc-sections)
  if(NOT VELDMOOR_SANITIZE)
    target_link_options(${arg_LIBRARY} PRIVATE -static-libstdc++ -static-libgcc -s)
    veldmoor_glibc_floor(${arg_LIBRARY})
    veldmoor_runtime_release(${arg_LIBRARY})
  endif()
endfunction()
