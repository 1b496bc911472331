// libFuzzer target: the bytes of a state chunk as a host hands them to effSetChunk, loaded
// through the dispatcher into a built instrument, then what the load leaves for the worker
// composed the way the worker composes it (the song, its key and its info texts; for about one
// input in 1024 the worker's own pass, levelling and installing it too), and the state saved, loaded
// and saved again. Any crash, any
// sanitizer report, a parameter cell outside 0..1, a composed song outside its ranges or a save
// that does not reload to itself ends the run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "generator/genre_profiles.h"
#include "generator/info_texts.h"
#include "generator/song_generator.h"
#include "plugin/dispatcher.h"
#include "plugin/state_chunk.h"
#include "plugin/veldmoor.h"
#include "worker/composer.h"

using namespace mpc;

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_chunk_load: %s\n", what);
    std::abort();
}

// One instrument for the whole run, its worker stopped so that composing happens here, on the
// fuzzer's thread, for every input.
struct FuzzedInstrument {
    Veldmoor plugin;
    AEffect record = {};
    FuzzedInstrument() {
        stopComposer(*plugin.core.composer);
        record.magic = kEffectMagic;
        record.object = static_cast<Plugin*>(&plugin);
    }
    VstIntPtr dispatch(std::int32_t opcode, VstIntPtr value, void* ptr) {
        return mpc::dispatch(&record, opcode, 0, value, ptr, 0.0f);
    }
    std::vector<std::uint8_t> save() {
        void* data = nullptr;
        const VstIntPtr size = dispatch(effGetChunk, 0, &data);
        if (data == nullptr || size <= 0) fail("effGetChunk returned nothing");
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        return std::vector<std::uint8_t>(bytes, bytes + size);
    }
};

// Printed when the process ends: how far the inputs went.
long composedCount = 0;
long workerPasses = 0;
void printCounts() {
    if (composedCount == 0) return;  // the supervising process of -fork runs no inputs
    std::fprintf(stderr, "fuzz_chunk_load: %ld loads composed, %ld of them through the worker's pass\n",
                 composedCount, workerPasses);
}

FuzzedInstrument& instrument() {
    static FuzzedInstrument* made = new FuzzedInstrument();  // never destroyed: the run ends in exit
    return *made;
}

// Picks the inputs that take the worker's pass: a hash, so that a mutation of one rarely does.
std::uint32_t fnv1a(const std::uint8_t* data, std::size_t size) {
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

void checkCells(Veldmoor& plugin) {
    for (std::int32_t i = 0; i < plugin.parameterCount(); ++i) {
        const float v = plugin.normalizedValue(i);
        if (!(v >= 0.0f && v <= 1.0f)) fail("a parameter cell left 0..1");
    }
}

// What the worker's next pass would compose from the load.
void composeLoaded(Composer& composer) {
    RequestState loaded;
    {
        std::lock_guard<std::mutex> lock(composer.pendingLock);
        loaded = composer.pending;
    }
    auto song = std::make_unique<Song>();
    generateSong(loaded.request, *song, loaded.keyHeld, loaded.heldKey, loaded.heldMode);
    if (song->key < 0 || song->key > 11 || song->mode < 0 || song->mode >= modeCount)
        fail("song key out of range");
    if (song->genre < 1 || song->genre > 11) fail("song genre out of range");
    if (loaded.keyHeld && (song->key != loaded.heldKey || song->mode != loaded.heldMode))
        fail("held key lost");
    const InfoTexts info = makeInfoTexts(*song, loaded.request, loaded.keyHeld);
    for (const std::string& line : info.text) {
        if (line.empty()) fail("an empty info line");
    }
}

// Seeds for a corpus directory: the chunk of the constructed instrument, the same as version 1,
// and the shortest chunk that carries an extension (no entries).
void writeSeeds(const char* directory) {
    const std::vector<std::uint8_t> full = instrument().save();
    const std::size_t extensionAt = full.size() - 4 - kExtensionBytes;
    std::vector<std::uint8_t> version1(full.begin(), full.begin() + 12);
    version1[4] = 1;
    for (std::size_t p = 12; p < extensionAt;) {
        const std::size_t length = full[p];
        version1.insert(version1.end(), full.begin() + static_cast<std::ptrdiff_t>(p),
                        full.begin() + static_cast<std::ptrdiff_t>(p + 1 + length + 4));
        p += 1 + length + 8;
    }
    version1.insert(version1.end(), full.begin() + static_cast<std::ptrdiff_t>(extensionAt), full.end());
    std::vector<std::uint8_t> bare(full.begin(), full.begin() + 12);
    bare[8] = bare[9] = bare[10] = bare[11] = 0;
    bare.insert(bare.end(), full.begin() + static_cast<std::ptrdiff_t>(extensionAt), full.end());
    const std::vector<std::uint8_t>* seeds[] = {&full, &version1, &bare};
    const char* names[] = {"startup", "version1", "bare"};
    for (int i = 0; i < 3; ++i) {
        const std::string path = std::string(directory) + "/" + names[i];
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) fail("cannot write a seed");
        std::fwrite(seeds[i]->data(), 1, seeds[i]->size(), file);
        std::fclose(file);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    instrument();
    std::atexit(printCounts);
    if (const char* seeds = std::getenv("VELDMOOR_FUZZ_SEEDS")) writeSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedInstrument& it = instrument();
    Composer& composer = *it.plugin.core.composer;
    composer.chunkPending.store(false);
    const VstIntPtr accepted =
        it.dispatch(effSetChunk, static_cast<VstIntPtr>(size), const_cast<std::uint8_t*>(data));
    checkCells(it.plugin);
    const bool pending = composer.chunkPending.exchange(false);
    if (accepted == 0 && pending) fail("a rejected chunk reached the worker");
    if (pending) {
        composeLoaded(composer);
        ++composedCount;
    }
    // Now and then the worker's own pass composes it, levels it and puts it in play (it costs a
    // levelling render). The push buttons a chunk may carry pressed are released first, so the
    // pass composes only what was loaded and an input always does the same.
    if (pending && fnv1a(data, size) % 1024 == 0) {
        for (std::int32_t button : {paramRoll, paramMutate, paramPrev, paramNext})
            it.plugin.setNormalizedValue(button, 0.0f);
        for (std::int32_t part = 0; part < trackCount; ++part)
            it.plugin.setNormalizedValue(paramDice + part, 0.0f);
        composer.chunkPending.store(true);
        workerPass(composer);
        ++workerPasses;
        if (composer.chunkPending.load()) fail("the worker left the loaded request");
        if (composer.currentSong == nullptr || composer.engine.song.load() != composer.currentSong) {
            fail("the loaded song is not in play");
        }
    }

    // A save reloads to itself (for a sixteenth of the inputs: it costs two full chunks).
    if (size % 16 == 0) {
        const std::vector<std::uint8_t> saved = it.save();
        if (it.dispatch(effSetChunk, static_cast<VstIntPtr>(saved.size()),
                        const_cast<std::uint8_t*>(saved.data())) != 1) {
            fail("a saved chunk was rejected");
        }
        composer.chunkPending.store(false);
        if (it.save() != saved) fail("a saved chunk did not reload to the same bytes");
    }
    return 0;
}
