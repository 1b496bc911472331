// VST 2 program files (.fxp) in chunk form: the "CcnK" / "FPCh" header with big-endian fields,
// the program name, then the plug-in's own state chunk. A host that loads the file hands the
// chunk to the plug-in exactly as when it reopens a project.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mpc {

constexpr std::int32_t presetHeaderBytes = 60;  // magic .. chunk size
constexpr std::int32_t presetNameBytes = 28;    // program name field, zero padded

// The file for one program: pluginId is the unique identifier ('Vmdr' as a big-endian number),
// version the plug-in's version; the name is cut to 27 bytes so it always ends in a zero.
std::vector<std::uint8_t> buildPresetFile(std::int32_t pluginId, std::int32_t version,
                                          const std::string& name, const std::vector<std::uint8_t>& chunk);

}  // namespace mpc
