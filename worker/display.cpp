// updateDisplay: takes the notes the engine played since the last update, draws the chosen style,
// adds the idle sparkles and publishes only the cells that changed to the pixel parameters (all
// of them after the shell overwrote them).
#include "worker/display.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "engine/shared_field.h"
#include "engine/sound_engine.h"
#include "generator/song.h"
#include "worker/display_styles.h"

namespace mpc {

namespace {

// Style from the "visual" value: 0 "Auto" follows the song; NaN counts as "Auto".
int32_t chooseStyle(float visual, int32_t songStyle) {
    int32_t style = roundClamped(visual, -1, 1000);
    if (!(visual == visual)) style = kStyleAuto;
    return style == kStyleAuto ? songStyle : style;
}

// Takes the ring entries written since the last update: of at most the newest 256, the first 64.
void takeNotes(DisplayState& state, const SoundEngine& engine, DisplayInput& in) {
    const uint32_t write = engine.noteRingWrite.load(std::memory_order_acquire);
    uint32_t from = state.ringRead;
    if (write - from > static_cast<uint32_t>(kDisplayRingWindow)) {
        from = write - static_cast<uint32_t>(kDisplayRingWindow);
    }
    in.noteCount = 0;
    for (uint32_t i = from; i != write && in.noteCount < kDisplayNoteLimit; ++i) {
        const NoteRingEntry& entry = engine.noteRing[i % static_cast<uint32_t>(noteRingSize)];
        PlayedNote& note = in.notes[in.noteCount++];
        note.part = loadRelaxed(entry.part);  // the audio thread may be overwriting this slot
        note.note = loadRelaxed(entry.note);
        note.velocity = loadRelaxed(entry.velocity);
    }
    state.ringRead = write;
    if (in.noteCount > 0) state.lastPart = in.notes[in.noteCount - 1].part + 1;
}

// Three random cells in random colours while the song is silent.
void addSparkles(DisplayState& state, std::mt19937_64& random) {
    for (int32_t i = 0; i < 3; ++i) {
        const uint64_t column = random() & 31u;
        const uint64_t row = random() % 12u;
        const uint64_t colour = random() % 5u + 1u;
        state.frame[cellIndex(static_cast<int32_t>(column), static_cast<int32_t>(row))] =
            static_cast<uint8_t>(colour);
    }
}

void publish(DisplayState& state, const PixelCells& out) {
    // Cells the shell overwrote hold something else than what was published: write them all.
    // The acquire pairs with the shell's count after its writes, so these writes land last.
    bool every = false;
    if (out.overwrites != nullptr) {
        const uint32_t overwrites = out.overwrites->load(std::memory_order_acquire);
        every = overwrites != state.overwritesSeen;
        state.overwritesSeen = overwrites;
    }
    for (int32_t n = 0; n < kDisplayCells; ++n) {
        if (!every && state.frame[n] == state.published[n]) continue;
        state.published[n] = state.frame[n];
        if (out.cells == nullptr || n >= out.cellCount || out.cells[n] == nullptr) continue;
        const float plain = std::min(static_cast<float>(state.frame[n]), 5.0f);
        storeRelaxed(*out.cells[n], plain / 5.0f);  // the host reads cells on its own threads
        if (out.changed != nullptr) out.changed(out.context, kFirstPixelParam + n, plain);
    }
}

}  // namespace

int32_t noteColumn(int32_t k) {
    const int64_t span = 32 * static_cast<int64_t>(k) - 1152;
    if (span >= 1860) return 31;
    return static_cast<int32_t>(std::clamp<int64_t>(span / 60, 0, 31));  // division truncates toward zero
}

void updateDisplay(DisplayState& state, const SoundEngine& engine, const Song* song, float visual,
                   float density, std::mt19937_64& random, const PixelCells& out) {
    state.updateCount += 1;
    const int32_t style = chooseStyle(visual, state.songStyle);

    DisplayInput in;
    takeNotes(state, engine, in);
    // The audio thread writes these while the picture is drawn; a stale value only shows late.
    in.sounding = loadRelaxed(engine.sounding);
    in.tick = loadRelaxed(engine.blockTick);
    for (int32_t p = 0; p < 5; ++p) in.meters[p] = engine.partMeter[p].load(std::memory_order_relaxed);
    float scope[scopeSize];
    for (int32_t i = 0; i < scopeSize; ++i) scope[i] = loadRelaxed(engine.scope[i]);
    in.scope = scope;
    in.scopeWrite = loadRelaxed(engine.scopeWrite);
    in.song = song;
    in.density = density;

    if (state.newSong) {
        std::memset(state.canvas, 0, sizeof state.canvas);
        std::fill(std::begin(state.peaks), std::end(state.peaks), 0.0f);
        state.particles.clear();
        state.newSong = false;
    }

    std::memset(state.frame, 0, sizeof state.frame);
    switch (style) {
        case kStyleLife: drawLife(state, in); break;
        case kStyleRain: drawRain(state, in); break;
        case kStyleBars: drawBars(state, in); break;
        case kStyleTunnel: drawTunnel(state, in); break;
        case kStyleRoll: drawRoll(state, in); break;
        case kStyleScope: drawScope(state, in); break;
        case kStyleDust: drawDust(state, in, random); break;
        default: drawSteps(state, in); break;
    }

    const bool sparkleStyle =
        style == kStyleRain || style == kStyleBars || style == kStyleTunnel || style == kStyleRoll;
    if (!in.sounding && sparkleStyle) addSparkles(state, random);

    publish(state, out);
}

}  // namespace mpc
