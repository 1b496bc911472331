// The instrument's 76-byte "VDM1" chunk extension: the request of the song in play and the
// held key, so a reopened project plays the same song. Loading only hands it to the composer.
#include <cstring>

#include "generator/genre_profiles.h"
#include "plugin/state_chunk.h"
#include "plugin/veldmoor.h"

namespace mpc {

namespace {

constexpr std::uint8_t kExtensionMagic[4] = {'V', 'D', 'M', '1'};

// Offsets inside the extension.
constexpr std::size_t kSeedAt = 4;
constexpr std::size_t kHarmonyAt = 8;
constexpr std::size_t kMixAt = 12;
constexpr std::size_t kPartSeedsAt = 16;  // sound seed of part i at 16 + 8 i, pattern seed at 20 + 8 i
constexpr std::size_t kGenreAt = 56;
constexpr std::size_t kAnyLockedAt = 60;
constexpr std::size_t kHeldKeyAt = 64;
constexpr std::size_t kHeldModeAt = 68;
constexpr std::size_t kKeyHeldAt = 72;

void appendFlag(std::vector<std::uint8_t>& out, bool flag) { appendU32(out, flag ? 1u : 0u); }

// What the plug-in holds before any song chose a key (A minor).
constexpr std::int32_t kUnheldKey = 9;
constexpr std::int32_t kUnheldMode = 1;

}  // namespace

void Veldmoor::getStateExtension(std::vector<std::uint8_t>& out) {
    const RequestState saved = savedRequest(*composer);
    const SongRequest& request = saved.request;
    for (std::uint8_t c : kExtensionMagic) out.push_back(c);
    appendU32(out, request.seed);
    appendU32(out, request.harmonySeed);
    appendU32(out, request.mixSeed);
    for (std::int32_t part = 0; part < partCount; ++part) {
        appendU32(out, request.soundSeeds[part]);
        appendU32(out, request.patternSeeds[part]);
    }
    appendU32(out, static_cast<std::uint32_t>(request.genre));
    appendFlag(out, request.anyLocked);
    appendU32(out, static_cast<std::uint32_t>(saved.heldKey));
    appendU32(out, static_cast<std::uint32_t>(saved.heldMode));
    appendFlag(out, saved.keyHeld);
}

void Veldmoor::setStateExtension(const std::uint8_t* bytes, std::size_t length) {
    if (bytes == nullptr || length < static_cast<std::size_t>(kExtensionBytes) ||
        std::memcmp(bytes, kExtensionMagic, 4) != 0) {
        return;
    }
    SongRequest request;
    request.seed = readU32(bytes + kSeedAt);
    request.harmonySeed = readU32(bytes + kHarmonyAt);
    request.mixSeed = readU32(bytes + kMixAt);
    for (std::int32_t part = 0; part < partCount; ++part) {
        request.soundSeeds[part] = readU32(bytes + kPartSeedsAt + 8 * static_cast<std::size_t>(part));
        request.patternSeeds[part] = readU32(bytes + kPartSeedsAt + 4 + 8 * static_cast<std::size_t>(part));
    }
    std::int32_t genre = static_cast<std::int32_t>(readU32(bytes + kGenreAt));
    if (genre < 1) genre = 1;
    if (genre > 11) genre = 11;
    request.genre = genre;
    request.anyLocked = readU32(bytes + kAnyLockedAt) != 0;
    std::int32_t key = static_cast<std::int32_t>(readU32(bytes + kHeldKeyAt));
    std::int32_t mode = static_cast<std::int32_t>(readU32(bytes + kHeldModeAt));
    bool held = readU32(bytes + kKeyHeldAt) != 0;
    // The composer takes a held key as a pitch class and a mode index. A key or mode outside
    // those never came from a chunk this plug-in wrote: nothing is held, and the song keeps
    // the key its seeds give it.
    if (key < 0 || key > 11 || mode < 0 || mode >= modeCount) {
        key = kUnheldKey;
        mode = kUnheldMode;
        held = false;
    }

    loadRequest(*composer, RequestState{request, key, mode, held});
}

}  // namespace mpc
