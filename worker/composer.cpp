// The composer's lifecycle (the start-up song, the worker started last and joined first) and
// what the host's threads ask of it: the request a save writes, a loaded request, info texts.
#include "worker/composer.h"

#include <functional>

#include "engine/conversions.h"
#include "generator/entropy.h"

namespace mpc {

std::int32_t genreValue(const ValuePort& port) {
    if (port.count <= paramGenre || port.read == nullptr) return roundValue(paramDefault(paramGenre));
    return roundValue(port.read(port.context, paramGenre));
}

Composer::Composer(SoundEngine& playing, const ValuePort& values) : engine(playing), port(values) {
    seedEntropy(random);  // clock XOR (urandom << 32)
}

Composer::~Composer() {
    stopComposer(*this);
    engine.song.store(nullptr, std::memory_order_release);
    delete currentSong;
    currentSong = nullptr;
}

void startComposer(Composer& composer) {
    const SongRequest startup =
        deriveRequest(startupSeed, genreValue(composer.port), nullptr, false, composer.inPlay.request);
    regenerate(composer, startup, true, false);
    pushHistory(composer.history, startup);
    composer.lastGenre = genreValue(composer.port);
    composer.worker = std::thread(workerLoop, std::ref(composer));
}

void stopComposer(Composer& composer) {
    composer.stopRequested.store(true, std::memory_order_release);
    if (composer.worker.joinable()) composer.worker.join();
}

RequestState savedRequest(Composer& composer) {
    // A loaded request is the state from the moment it is loaded: a save before the worker has
    // composed it must not write the song it replaces.
    std::lock_guard<std::mutex> pending(composer.pendingLock);
    if (composer.loadsAwaiting > 0) return composer.pending;
    return requestInPlay(composer);
}

RequestState requestInPlay(Composer& composer) {
    std::lock_guard<std::mutex> inPlay(composer.requestLock);
    return composer.inPlay;
}

void loadRequest(Composer& composer, const RequestState& state) {
    std::lock_guard<std::mutex> hold(composer.pendingLock);
    composer.pending = state;
    composer.loadsAwaiting += 1;
    composer.chunkPending.store(true, std::memory_order_release);
}

std::string infoText(Composer& composer, std::int32_t i) {
    if (i < 0 || i >= infoTextCount) return std::string();
    std::lock_guard<std::mutex> hold(composer.infoLock);
    return composer.infoStrings[i];
}

SongReadOuts songReadOuts(Composer& composer) {
    SongReadOuts readOuts;
    std::lock_guard<std::mutex> hold(composer.infoLock);
    for (std::int32_t i = 0; i < infoTextCount; ++i) readOuts.info[i] = composer.infoStrings[i];
    readOuts.songCode = composer.songCode;
    return readOuts;
}

std::string songCodeText(Composer& composer) {
    std::lock_guard<std::mutex> hold(composer.infoLock);
    return composer.songCode;
}

}  // namespace mpc
