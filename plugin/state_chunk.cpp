// State chunk base layer: writing every parameter by key (read-outs as their defaults), reading
// it back with bounds checks written as remaining-size comparisons, so no length a host sends
// can overflow a position.
#include "plugin/state_chunk.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "plugin/plugin_base.h"

namespace mpc {

namespace {

// The chunk's first four bytes, "MPCP": they mark the parameter layer (version, then every
// parameter by key). A block that starts otherwise is not one of ours and is not loaded. The
// derived class's extension follows the parameters with its own magic ("VDM1" for Veldmoor).
constexpr std::uint8_t kMagic[4] = {'M', 'P', 'C', 'P'};

// The first parameter whose key is exactly these bytes, or -1.
std::int32_t findKey(const ParameterStore& plugin, const std::uint8_t* key, std::size_t length) {
    for (std::size_t i = 0; i < plugin.params.size(); ++i) {
        const std::string& candidate = plugin.params[i].key;
        if (candidate.size() == length && std::memcmp(candidate.data(), key, length) == 0) {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

// The cell takes the stored normalized value when it agrees with the stored plain value;
// otherwise the plain value decides (it survives changes of a parameter's range).
void restoreEntry(ParameterStore& plugin, std::int32_t index, float plain, float normalized) {
    const ParamSpec& spec = plugin.params[static_cast<std::size_t>(index)];
    float cell;
    if (normalized >= 0.0f && normalized <= 1.0f &&
        std::fabs(plainFromNormalized(spec, normalized) - plain) <= (std::fabs(plain) + 1.0f) * 0.0001f) {
        cell = normalized;
    } else {
        cell = clampNormalized(normalizedFromPlain(spec, plain));
    }
    storeRelaxed(plugin.values[index], cell);
    plugin.parameterChanged(index, plainFromNormalized(spec, cell));
}

}  // namespace

std::size_t buildStateChunk(Plugin& plugin) { return buildStateChunk(plugin, plugin.chunk); }

std::size_t buildStateChunk(ParameterStore& plugin, std::vector<std::uint8_t>& out) {
    out.clear();
    for (std::uint8_t c : kMagic) out.push_back(c);
    appendU32(out, kChunkVersion);
    appendU32(out, static_cast<std::uint32_t>(plugin.params.size()));
    for (std::size_t i = 0; i < plugin.params.size(); ++i) {
        const std::string& key = plugin.params[i].key;
        const std::size_t length = key.size() < kMaxChunkKeyBytes ? key.size() : kMaxChunkKeyBytes;
        out.push_back(static_cast<std::uint8_t>(length));
        for (std::size_t k = 0; k < length; ++k) out.push_back(static_cast<std::uint8_t>(key[k]));
        const ParamSpec& spec = plugin.params[i];
        // Read-outs are saved as their default, so an unchanged state saves the same bytes.
        const float normalized = spec.readOut ? clampNormalized(normalizedFromPlain(spec, spec.defaultValue))
                                              : loadRelaxed(plugin.values[i]);
        appendF32(out, plainFromNormalized(spec, normalized));
        appendF32(out, normalized);
    }
    std::vector<std::uint8_t> extension;
    plugin.getStateExtension(extension);
    appendU32(out, static_cast<std::uint32_t>(extension.size()));
    for (std::uint8_t c : extension) out.push_back(c);
    return out.size();
}

bool loadStateChunk(Plugin& plugin, const void* data, std::size_t size) {
    if (!loadStateChunk(static_cast<ParameterStore&>(plugin), data, size)) return false;
    plugin.stateChanged.store(true, std::memory_order_release);
    return true;
}

bool loadStateChunk(ParameterStore& plugin, const void* data, std::size_t size) {
    if (data == nullptr || size < kChunkHeaderBytes) return false;
    const std::uint8_t* bytes = static_cast<const std::uint8_t*>(data);
    if (std::memcmp(bytes, kMagic, 4) != 0) return false;
    const std::uint32_t version = readU32(bytes + 4);
    const std::uint32_t count = readU32(bytes + 8);
    const std::size_t valueBytes = version >= 2 ? 8 : 4;

    std::size_t p = kChunkHeaderBytes;
    bool complete = true;
    bool written = false;
    for (std::uint32_t entry = 0; entry < count; ++entry) {
        // p < size before the second test, so size - p cannot wrap.
        if (p >= size || 1 + bytes[p] + valueBytes > size - p) {
            complete = false;
            break;
        }
        const std::size_t length = bytes[p];
        const std::uint8_t* key = bytes + p + 1;
        const std::size_t q = p + 1 + length;
        const float plain = readF32(bytes + q);
        const float normalized = version >= 2 ? readF32(bytes + q + 4) : -1.0f;
        p = q + valueBytes;
        const std::int32_t index = findKey(plugin, key, length);
        if (index >= 0) {
            restoreEntry(plugin, index, plain, normalized);
            written = true;
        }
    }
    // The entries wrote read-outs too (a rejected block keeps those it applied): their publisher
    // writes them again.
    if (written) plugin.valuesOverwritten.fetch_add(1, std::memory_order_release);
    if (!complete) return false;

    // A missing or truncated extension is ignored; the parameters stay restored.
    if (size - p >= 4) {
        const std::uint32_t extensionLength = readU32(bytes + p);
        if (extensionLength > 0 && extensionLength <= size - p - 4) {
            plugin.setStateExtension(bytes + p + 4, extensionLength);
        }
    }
    return true;
}

}  // namespace mpc
