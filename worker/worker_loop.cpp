// The composing worker: every 15 ms it restores a loaded request, runs the pressed push buttons
// in table order, acts on a genre change that has rested 300 ms and refreshes the picture every
// 80 ms. It shares no lock with the audio thread; songs reach it through regenerate's hand-over.
#include <chrono>
#include <mutex>
#include <thread>

#include "engine/conversions.h"
#include "generator/request.h"
#include "worker/composer.h"
#include "worker/display.h"
#include "worker/song_release.h"

namespace mpc {

namespace {

constexpr std::int64_t genreRestNs = 300000000;     // a genre change acts after resting 300 ms
constexpr std::int64_t displayPeriodNs = 80000000;  // picture refresh period
constexpr auto passSleep = std::chrono::milliseconds(15);

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

float plainOf(const Composer& composer, std::int32_t index) {
    const ValuePort& port = composer.port;
    if (index >= port.count || port.read == nullptr) return 0.0f;
    return port.read(port.context, index);
}

bool pressed(const Composer& composer, std::int32_t index) { return on(plainOf(composer, index)); }

// Writes a plain value the way every worker write goes: normalized, clamped, stored, hook called.
void writeValue(Composer& composer, std::int32_t index, float plain) {
    const ValuePort& port = composer.port;
    if (port.count > index && port.write != nullptr) port.write(port.context, index, plain);
}

void partLocks(const Composer& composer, bool locks[trackCount]) {
    for (std::int32_t i = 0; i < trackCount; ++i) locks[i] = pressed(composer, paramLock + i);
}

void roll(Composer& composer) {
    bool locks[trackCount];
    partLocks(composer, locks);
    const SongRequest current = requestInPlay(composer).request;
    const bool keyLock = pressed(composer, paramLockKey);
    const SongRequest request =
        rollRequest(composer.random, genreValue(composer.port), locks, keyLock, current);
    regenerate(composer, request, true, keyLock);
    pushHistory(composer.history, request);
}

void mutate(Composer& composer) {
    SongRequest request = requestInPlay(composer).request;
    bool locks[trackCount];
    partLocks(composer, locks);
    if (!mutateRequest(request, locks, composer.random)) return;  // every attempt hit a lock
    regenerate(composer, request, false, true);
    pushHistory(composer.history, request);
}

void previous(Composer& composer) {
    SongRequest request;
    if (stepBack(composer.history, request)) regenerate(composer, request, true, false);
}

void next(Composer& composer) {
    SongRequest request;
    if (stepForward(composer.history, request)) regenerate(composer, request, true, false);
}

void dice(Composer& composer, std::int32_t part) {
    SongRequest request = requestInPlay(composer).request;
    diceRequest(request, part, composer.random);
    regenerate(composer, request, false, true);
    writeValue(composer, paramEcho + part, composer.currentSong->echoSends[part]);
    writeValue(composer, paramSpace + part, composer.currentSong->spaceSends[part]);
    pushHistory(composer.history, request);
}

// The song of a loaded state chunk, without write-back; its genre value triggers nothing more.
// Until it is in play, a save writes the loaded request (savedRequest), not the one it replaces.
void restorePending(Composer& composer) {
    RequestState loaded;
    std::int32_t taken = 0;
    {
        std::lock_guard<std::mutex> lock(composer.pendingLock);
        loaded = composer.pending;
        taken = composer.loadsAwaiting;
        // heldKey and heldMode belong with the request in play, which the chunk writer reads
        // under requestLock.
        std::lock_guard<std::mutex> held(composer.requestLock);
        composer.inPlay.heldKey = loaded.heldKey;
        composer.inPlay.heldMode = loaded.heldMode;
    }
    regenerate(composer, loaded.request, false, loaded.keyHeld);
    pushHistory(composer.history, loaded.request);
    {
        std::lock_guard<std::mutex> lock(composer.pendingLock);
        composer.loadsAwaiting -= taken;  // a load that came meanwhile still waits for its pass
    }
    composer.lastGenre = genreValue(composer.port);
    composer.workerState.genreSeen = composer.lastGenre;
    composer.workerState.genreSince = nowNs();
}

struct Button {
    std::int32_t index;
    void (*run)(Composer&, std::int32_t part);
    std::int32_t part;
};

// Push buttons in the order they are checked on every pass.
constexpr Button buttons[] = {
    {paramRoll, [](Composer& c, std::int32_t) { roll(c); }, 0},
    {paramMutate, [](Composer& c, std::int32_t) { mutate(c); }, 0},
    {paramPrev, [](Composer& c, std::int32_t) { previous(c); }, 0},
    {paramNext, [](Composer& c, std::int32_t) { next(c); }, 0},
    {paramDice + 0, dice, 0},
    {paramDice + 1, dice, 1},
    {paramDice + 2, dice, 2},
    {paramDice + 3, dice, 3},
    {paramDice + 4, dice, 4},
};

}  // namespace

void workerPass(Composer& composer) {
    WorkerState& state = composer.workerState;
    releaseRetiredSongs(state, composer.engine);

    if (composer.chunkPending.exchange(false)) restorePending(composer);

    for (const Button& button : buttons) {
        if (!pressed(composer, button.index)) continue;
        writeValue(composer, button.index, 0.0f);  // the button springs back before its command runs
        button.run(composer, button.part);
    }

    const std::int32_t genre = genreValue(composer.port);
    if (genre != state.genreSeen) {
        state.genreSeen = genre;
        state.genreSince = nowNs();
    } else if (state.genreSeen != composer.lastGenre && nowNs() - state.genreSince > genreRestNs) {
        composer.lastGenre = state.genreSeen;
        roll(composer);
    }

    const std::int64_t now = nowNs();
    if (now - state.displayDue >= displayPeriodNs) {
        state.displayDue = now;
        updateDisplay(composer.displayState, composer.engine, composer.currentSong,
                      plainOf(composer, paramVisual), plainOf(composer, paramDensity), composer.random,
                      composer.port.pixels);
    }
}

void workerLoop(Composer& composer) {
    WorkerState& state = composer.workerState;
    state.genreSince = state.displayDue = nowNs();
    state.genreSeen = composer.lastGenre;
    if (composer.stopRequested.load(std::memory_order_acquire)) return;
    do {
        workerPass(composer);
        std::this_thread::sleep_for(passSleep);
    } while (!composer.stopRequested.load(std::memory_order_acquire));
}

}  // namespace mpc
