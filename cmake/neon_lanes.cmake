# armhf: the translation units whose hot loops run on the four-lane vector types, built a second
# time for NEON (engine/lane_dispatch.h chooses the build when the library loads). GCC lowers the
# generic float vector operations to NEON only under -funsafe-math-optimizations, which also
# rewrites scalar arithmetic; clang lowers them to NEON under the same IEEE rules as the rest of
# the tree (no contraction: NEON's vmla rounds the product before the sum). NEON flushes
# subnormals, as every audio call does (engine/flush_to_zero.h), so both builds give the same bits.
set(VELDMOOR_NEON_SOURCES engine/voice_render.cpp engine/oscillator_lanes.cpp engine/chorus.cpp engine/reverb.cpp
    engine/master_effects.cpp engine/drum_voice.cpp engine/mixer.cpp)

find_program(VELDMOOR_NEON_CXX NAMES clang++-14 clang++)
if(NOT VELDMOOR_NEON_CXX)
  message(STATUS "No clang for armhf: the lane kernels are built for the VFPv3-D16 baseline only")
  return()
endif()
if(NOT CMAKE_NM OR NOT CMAKE_OBJCOPY OR NOT CMAKE_OBJDUMP)
  message(FATAL_ERROR "The NEON lane kernels need the toolchain's nm, objcopy and objdump")
endif()

string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
separate_arguments(build_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS_${build_type}}")
set(neon_flags
    --target=arm-linux-gnueabihf -march=armv7-a -mfpu=neon -mfloat-abi=hard -mthumb
    -std=c++17 -fPIC -fvisibility=hidden -fvisibility-inlines-hidden
    -ffp-contract=off -fno-fast-math
    -Wall -Wextra -Wshadow -Wno-missing-field-initializers
    ${build_flags} -DVELDMOOR_NEON_LANES=1 -DVELDMOOR_NEON_COPY=1 -I${CMAKE_SOURCE_DIR})
if(VELDMOOR_WERROR)
  list(APPEND neon_flags -Werror)
endif()

set(neon_dir ${CMAKE_BINARY_DIR}/neon_lanes)
set(compiled)
set(renamed)
foreach(source ${VELDMOOR_NEON_SOURCES})
  get_filename_component(name ${source} NAME_WE)
  set(object ${neon_dir}/compiled/${name}.cpp.o)
  add_custom_command(
    OUTPUT ${object}
    COMMAND ${CMAKE_CXX_COMPILER_LAUNCHER} ${VELDMOOR_NEON_CXX} ${neon_flags} -MD -MF ${object}.d
            -c ${CMAKE_SOURCE_DIR}/${source} -o ${object}
    DEPENDS ${CMAKE_SOURCE_DIR}/${source}
    DEPFILE ${object}.d
    COMMENT "Building ${source} for NEON"
    VERBATIM COMMAND_EXPAND_LISTS)
  list(APPEND compiled ${object})
  list(APPEND renamed ${neon_dir}/${name}.o)
endforeach()
add_custom_command(
  OUTPUT ${renamed}
  COMMAND ${CMAKE_SOURCE_DIR}/cmake/neon_rename.sh ${CMAKE_NM} ${CMAKE_OBJCOPY} ${CMAKE_OBJDUMP} ${neon_dir} ${compiled}
  DEPENDS ${compiled} ${CMAKE_SOURCE_DIR}/cmake/neon_rename.sh
  COMMENT "Renaming the NEON lane kernels' symbols"
  VERBATIM)
set_source_files_properties(${renamed} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
target_sources(veldmoor_engine PRIVATE ${renamed})
target_compile_definitions(veldmoor_engine PRIVATE VELDMOOR_NEON_LANES=1)
