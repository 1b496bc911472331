// VST 2 program file writer, chunk form ("FPCh").
#include "tools/veldmoor/preset_file.h"

namespace mpc {

namespace {

// Each cast keeps the low eight bits of the shifted value: 0x566D6472 is written as 56 6D 64 72,
// which reads "Vmdr".
void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void putTag(std::vector<std::uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

}  // namespace

// The fields before the chunk must add up to presetHeaderBytes: seven of 4 bytes, the 28-byte name
// and the 4-byte chunk size make 60. With a 100-byte chunk the size field after "CcnK" holds 60 -
// 8 + 100 = 152.
std::vector<std::uint8_t> buildPresetFile(std::int32_t pluginId, std::int32_t version,
                                          const std::string& name, const std::vector<std::uint8_t>& chunk) {
    std::vector<std::uint8_t> out;
    putTag(out, "CcnK");
    // byteSize counts everything after itself
    putBigEndian(out, static_cast<std::uint32_t>(presetHeaderBytes - 8 + chunk.size()));
    putTag(out, "FPCh");
    putBigEndian(out, 1);  // fxVersion
    putBigEndian(out, static_cast<std::uint32_t>(pluginId));
    putBigEndian(out, static_cast<std::uint32_t>(version));
    putBigEndian(out, 1);  // numPrograms
    for (std::int32_t i = 0; i < presetNameBytes; ++i) {
        // A 30-byte name keeps bytes 0 to 26 and gets a zero at 27; a shorter one is filled up
        // with zeros.
        const bool inName = i < presetNameBytes - 1 && static_cast<std::size_t>(i) < name.size();
        out.push_back(inName ? static_cast<std::uint8_t>(name[static_cast<std::size_t>(i)]) : 0);
    }
    putBigEndian(out, static_cast<std::uint32_t>(chunk.size()));
    out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

}  // namespace mpc
