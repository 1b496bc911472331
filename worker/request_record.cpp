// The "VDM1" request record: seed, harmony and mix seeds, the per-part seeds interleaved, the
// genre, the lock mark and the held key.
#include "worker/request_record.h"

#include <algorithm>
#include <cstring>

#include "generator/genre_profiles.h"
#include "worker/little_endian.h"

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

}  // namespace

void appendRequestRecord(std::vector<std::uint8_t>& out, const RequestState& state) {
    const SongRequest& request = state.request;
    out.insert(out.end(), recordMagic, recordMagic + 4);
    appendU32(out, request.seed);
    appendU32(out, request.harmonySeed);
    appendU32(out, request.mixSeed);
    for (std::int32_t part = 0; part < trackCount; ++part) {
        appendU32(out, request.soundSeeds[part]);
        appendU32(out, request.patternSeeds[part]);
    }
    appendU32(out, static_cast<std::uint32_t>(request.genre));
    appendU32(out, request.anyLocked ? 1u : 0u);
    appendU32(out, static_cast<std::uint32_t>(state.heldKey));
    appendU32(out, static_cast<std::uint32_t>(state.heldMode));
    appendU32(out, state.keyHeld ? 1u : 0u);
}

bool readRequestRecord(const std::uint8_t* bytes, std::size_t length, RequestState& state) {
    if (bytes == nullptr || length < requestRecordBytes || std::memcmp(bytes, recordMagic, 4) != 0) {
        return false;
    }
    SongRequest request;
    request.seed = readU32(bytes + seedAt);
    request.harmonySeed = readU32(bytes + harmonyAt);
    request.mixSeed = readU32(bytes + mixAt);
    for (std::int32_t part = 0; part < trackCount; ++part) {
        request.soundSeeds[part] = readU32(bytes + partSeedsAt + 8 * static_cast<std::size_t>(part));
        request.patternSeeds[part] = readU32(bytes + partSeedsAt + 4 + 8 * static_cast<std::size_t>(part));
    }
    request.genre = std::clamp(static_cast<std::int32_t>(readU32(bytes + genreAt)), 1, 11);
    request.anyLocked = readU32(bytes + anyLockedAt) != 0;
    state.request = request;
    state.heldKey = static_cast<std::int32_t>(readU32(bytes + heldKeyAt));
    state.heldMode = static_cast<std::int32_t>(readU32(bytes + heldModeAt));
    state.keyHeld = readU32(bytes + keyHeldAt) != 0;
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
