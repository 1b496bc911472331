// The "VDM1" request record: seed, harmony and mix seeds, the per-part seeds interleaved, the
// genre, the lock mark and the held key.
#include "worker/request_record.h"

#include <algorithm>
#include <cstring>

#include "generator/genre_profiles.h"

namespace mpc {

namespace {

// The record's first four bytes, "VDM1": they mark the song-request record that follows the
// parameters in the VST chunk (and is the LV2 state's request property). A record that starts
// otherwise is ignored, and the song in play stays.
constexpr std::uint8_t recordMagic[4] = {'V', 'D', 'M', '1'};

// Offsets inside the record.
constexpr std::size_t seedAt = 4;
constexpr std::size_t harmonyAt = 8;
constexpr std::size_t mixAt = 12;
constexpr std::size_t partSeedsAt = 16;  // sound seed of part i at 16 + 8 i, pattern seed at 20 + 8 i
constexpr std::size_t genreAt = 56;
constexpr std::size_t anyLockedAt = 60;
constexpr std::size_t heldKeyAt = 64;
constexpr std::size_t heldModeAt = 68;
constexpr std::size_t keyHeldAt = 72;

// What is held before any song chose a key (A minor).
constexpr std::int32_t unheldKey = 9;
constexpr std::int32_t unheldMode = 1;

void put(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

std::uint32_t get(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

}  // namespace

void appendRequestRecord(std::vector<std::uint8_t>& out, const RequestState& state) {
    const SongRequest& request = state.request;
    out.insert(out.end(), recordMagic, recordMagic + 4);
    put(out, request.seed);
    put(out, request.harmonySeed);
    put(out, request.mixSeed);
    for (std::int32_t part = 0; part < trackCount; ++part) {
        put(out, request.soundSeeds[part]);
        put(out, request.patternSeeds[part]);
    }
    put(out, static_cast<std::uint32_t>(request.genre));
    put(out, request.anyLocked ? 1u : 0u);
    put(out, static_cast<std::uint32_t>(state.heldKey));
    put(out, static_cast<std::uint32_t>(state.heldMode));
    put(out, state.keyHeld ? 1u : 0u);
}

bool readRequestRecord(const std::uint8_t* bytes, std::size_t length, RequestState& state) {
    if (bytes == nullptr || length < requestRecordBytes || std::memcmp(bytes, recordMagic, 4) != 0) {
        return false;
    }
    SongRequest request;
    request.seed = get(bytes + seedAt);
    request.harmonySeed = get(bytes + harmonyAt);
    request.mixSeed = get(bytes + mixAt);
    for (std::int32_t part = 0; part < trackCount; ++part) {
        request.soundSeeds[part] = get(bytes + partSeedsAt + 8 * static_cast<std::size_t>(part));
        request.patternSeeds[part] = get(bytes + partSeedsAt + 4 + 8 * static_cast<std::size_t>(part));
    }
    request.genre = std::clamp(static_cast<std::int32_t>(get(bytes + genreAt)), 1, 11);
    request.anyLocked = get(bytes + anyLockedAt) != 0;
    state.request = request;
    state.heldKey = static_cast<std::int32_t>(get(bytes + heldKeyAt));
    state.heldMode = static_cast<std::int32_t>(get(bytes + heldModeAt));
    state.keyHeld = get(bytes + keyHeldAt) != 0;
    // The composer takes a held key as a pitch class and a mode index. A key or mode outside
    // those never came from a record a shell wrote: nothing is held, and the song keeps the key
    // its seeds give it.
    if (state.heldKey < 0 || state.heldKey > 11 || state.heldMode < 0 || state.heldMode >= modeCount) {
        state.heldKey = unheldKey;
        state.heldMode = unheldMode;
        state.keyHeld = false;
    }
    return true;
}

}  // namespace mpc
