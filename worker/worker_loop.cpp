// The composing worker: every 15 ms it restores a loaded request, runs the pressed push buttons
// in table order, acts on a genre change that has rested 300 ms and refreshes the picture every
// 80 ms. It shares no lock with the audio thread; songs reach it through regenerate's hand-over.
#include <chrono>
#include <mutex>
#include <thread>

#include "generator/request.h"
#include "plugin/veldmoor.h"
#include "worker/display.h"
#include "worker/song_release.h"

namespace mpc {

namespace {

constexpr std::int64_t genreRestNs = 300000000;    // a genre change acts after resting 300 ms
constexpr std::int64_t displayPeriodNs = 80000000;  // picture refresh period
constexpr auto passSleep = std::chrono::milliseconds(15);

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool on(const Veldmoor& plugin, std::int32_t index) { return plugin.plainValue(index) >= 0.5f; }

std::int32_t genreValue(const Veldmoor& plugin) { return roundHalfAway(plugin.plainValue(paramGenre)); }

// Writes a plain value the way every worker write goes: normalized, clamped, stored, hook called.
void writeValue(Veldmoor& plugin, std::int32_t index, float plain) {
    if (plugin.parameterCount() > index) plugin.setPlainValue(index, plain);
}

void partLocks(const Veldmoor& plugin, bool locks[trackCount]) {
    for (std::int32_t i = 0; i < trackCount; ++i) locks[i] = on(plugin, paramLock + i);
}

SongRequest requestInPlay(Veldmoor& plugin) {
    std::lock_guard<std::mutex> lock(plugin.requestLock);
    return plugin.currentRequest;
}

void roll(Veldmoor& plugin) {
    bool locks[trackCount];
    partLocks(plugin, locks);
    const SongRequest current = requestInPlay(plugin);
    const bool keyLock = on(plugin, paramLockKey);
    const SongRequest request = rollRequest(plugin.random, genreValue(plugin), locks, keyLock, current);
    plugin.regenerate(request, true, keyLock);
    plugin.pushHistory(request);
}

void mutate(Veldmoor& plugin) {
    SongRequest request = requestInPlay(plugin);
    bool locks[trackCount];
    partLocks(plugin, locks);
    if (!mutateRequest(request, locks, plugin.random)) return;  // every attempt hit a lock
    plugin.regenerate(request, false, true);
    plugin.pushHistory(request);
}

void previous(Veldmoor& plugin) {
    if (plugin.historyPos > 0 && static_cast<std::int32_t>(plugin.history.size()) >= plugin.historyPos) {
        plugin.historyPos -= 1;
        const SongRequest request = plugin.history[plugin.historyPos];
        plugin.regenerate(request, true, false);
    }
}

void next(Veldmoor& plugin) {
    if (plugin.historyPos >= -1 && plugin.historyPos + 1 < static_cast<std::int32_t>(plugin.history.size())) {
        plugin.historyPos += 1;
        const SongRequest request = plugin.history[plugin.historyPos];
        plugin.regenerate(request, true, false);
    }
}

void dice(Veldmoor& plugin, std::int32_t part) {
    SongRequest request = requestInPlay(plugin);
    diceRequest(request, part, plugin.random);
    plugin.regenerate(request, false, true);
    writeValue(plugin, paramEcho + part, plugin.currentSong->echoSends[part]);
    writeValue(plugin, paramSpace + part, plugin.currentSong->spaceSends[part]);
    plugin.pushHistory(request);
}

// The song of a loaded state chunk, without write-back; its genre value triggers nothing more.
void restorePending(Veldmoor& plugin, WorkerState& state) {
    SongRequest request;
    bool keyHeld = false;
    {
        std::lock_guard<std::mutex> lock(plugin.pendingLock);
        request = plugin.pendingRequest;
        keyHeld = plugin.pendingKeyHeld;
        // heldKey and heldMode belong with the request in play, which the chunk writer reads
        // under requestLock.
        std::lock_guard<std::mutex> held(plugin.requestLock);
        plugin.heldKey = plugin.pendingKey;
        plugin.heldMode = plugin.pendingMode;
    }
    plugin.regenerate(request, false, keyHeld);
    plugin.pushHistory(request);
    plugin.lastGenre = genreValue(plugin);
    state.genreSeen = plugin.lastGenre;
    state.genreSince = nowNs();
}

struct Button {
    std::int32_t index;
    void (*run)(Veldmoor&, std::int32_t part);
    std::int32_t part;
};

// Push buttons in the order they are checked on every pass.
constexpr Button buttons[] = {
    {paramRoll, [](Veldmoor& p, std::int32_t) { roll(p); }, 0},
    {paramMutate, [](Veldmoor& p, std::int32_t) { mutate(p); }, 0},
    {paramPrev, [](Veldmoor& p, std::int32_t) { previous(p); }, 0},
    {paramNext, [](Veldmoor& p, std::int32_t) { next(p); }, 0},
    {paramDice + 0, dice, 0},
    {paramDice + 1, dice, 1},
    {paramDice + 2, dice, 2},
    {paramDice + 3, dice, 3},
    {paramDice + 4, dice, 4},
};

void pixelChanged(void* context, std::int32_t index, float plain) {
    static_cast<Veldmoor*>(context)->parameterChanged(index, plain);
}

void refreshDisplay(Veldmoor& plugin) {
    const std::int32_t available = plugin.parameterCount() - kFirstPixelParam;
    PixelCells out;
    out.cells = available > 0 ? plugin.values.data() + kFirstPixelParam : nullptr;
    out.cellCount = available < 0 ? 0 : (available > kDisplayCells ? kDisplayCells : available);
    out.changed = pixelChanged;
    out.context = &plugin;
    updateDisplay(plugin.displayState, *plugin.engine, plugin.currentSong, plugin.plainValue(paramVisual),
                  plugin.plainValue(paramDensity), plugin.random, out);
}

// One pass of the loop, without its sleep.
void workerPass(Veldmoor& plugin, WorkerState& state) {
    releaseRetiredSongs(state, *plugin.engine);

    if (plugin.chunkPending.exchange(false)) restorePending(plugin, state);

    for (const Button& button : buttons) {
        if (!on(plugin, button.index)) continue;
        writeValue(plugin, button.index, 0.0f);  // the button springs back before its command runs
        button.run(plugin, button.part);
    }

    const std::int32_t genre = genreValue(plugin);
    if (genre != state.genreSeen) {
        state.genreSeen = genre;
        state.genreSince = nowNs();
    } else if (state.genreSeen != plugin.lastGenre && nowNs() - state.genreSince > genreRestNs) {
        plugin.lastGenre = state.genreSeen;
        roll(plugin);
    }

    const std::int64_t now = nowNs();
    if (now - state.displayDue >= displayPeriodNs) {
        state.displayDue = now;
        refreshDisplay(plugin);
    }
}

}  // namespace

void Veldmoor::workerLoop() {
    WorkerState& state = workerState;
    state.genreSince = state.displayDue = nowNs();
    state.genreSeen = lastGenre;
    if (stopRequested.load(std::memory_order_acquire)) return;
    do {
        workerPass(*this, state);
        std::this_thread::sleep_for(passSleep);
    } while (!stopRequested.load(std::memory_order_acquire));
}

}  // namespace mpc
