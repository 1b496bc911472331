// The instrument's lifecycle, its host block and what a state and a display read of it.
#include "instrument/instrument.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/playback.h"
#include "engine/shared_field.h"
#include "instrument/host_input.h"
#include "worker/request_record.h"

namespace mpc {

// Ties a sound engine to the composer that writes songs for it, and carries a shell's calls to the
// two. createEngine comes first, because the rate, the composer and rendering all use the engine;
// startInstrument then makes the composer that the saved record and the read-outs need. For audio,
// takeValues copies the shell's cells into values, and renderBlock passes that copy to the engine.
// Teardown runs the other way round, composer before engine.
Instrument::~Instrument() { stopInstrument(*this); }

void createEngine(Instrument& instrument) { instrument.engine = std::make_unique<SoundEngine>(); }

void setInstrumentRate(Instrument& instrument, double rate) { setSampleRate(*instrument.engine, rate); }

void startInstrument(Instrument& instrument, const ValueCells& cells) {
    instrument.cells = cells;
    // A null pixels pointer counts as no cells, and a larger grid is cut to kDisplayCells, the
    // size of the pixelCells array filled below.
    const std::int32_t pixelCount =
        std::clamp<std::int32_t>(cells.pixels != nullptr ? cells.pixelCount : 0, 0, kDisplayCells);
    for (std::int32_t n = 0; n < pixelCount; ++n) instrument.pixelCells[n] = cells.pixels + n;
    ValuePort port;
    port.context = cells.context;
    port.count = cells.count;
    port.read = cells.read;
    port.write = cells.write;
    // The port points into the instrument's own array, so the instrument must stay in place as
    // long as the composer lives.
    port.pixels.cells = pixelCount > 0 ? instrument.pixelCells : nullptr;
    port.pixels.cellCount = pixelCount;
    port.pixels.changed = cells.pixelChanged;
    port.pixels.context = cells.context;
    port.pixels.overwrites = cells.overwrites;
    instrument.composer = std::make_unique<Composer>(*instrument.engine, port);
    startComposer(*instrument.composer);
}

// Both pointers end up null, so a second call, such as the destructor's after an explicit stop,
// does nothing.
void stopInstrument(Instrument& instrument) {
    // The worker is joined while the composer is still in place: a shell's write hook may look at
    // it until the worker's last pass has ended.
    if (instrument.composer) stopComposer(*instrument.composer);
    instrument.composer.reset();  // clears the engine's song pointer, frees every song
    // Goes last because the composer was built on a reference to this engine.
    instrument.engine.reset();
}

void resetInstrument(Instrument& instrument) { reset(*instrument.engine); }

void takeValues(Instrument& instrument) {
    const ValueCells& cells = instrument.cells;
    // Indices the shell has no cell for read as 0, so no value from an earlier call lingers.
    for (std::int32_t i = 0; i < plainValueCount; ++i)
        instrument.values[i] = i < cells.count && cells.read != nullptr ? cells.read(cells.context, i) : 0.0f;
}

void renderBlock(Instrument& instrument, const HostBlock& block) {
    float* left = block.left;
    float* right = block.right;
    // A refused block returns before the tempo is looked at, so its offer is not taken.
    if (left == nullptr || right == nullptr || block.frames <= 0) return;
    std::fill(left, left + block.frames, 0.0f);
    std::fill(right, right + block.frames, 0.0f);
    // The tempo lives in the instrument: a block without a valid one plays on at the last tempo
    // taken.
    if (block.tempoValid) instrument.tempo = hostTempo(block.tempo, instrument.tempo);
    const double position = std::isfinite(block.position) ? block.position : 0.0;
    render(*instrument.engine, left, right, block.frames, instrument.values, block.playing, block.events,
           block.eventCount, instrument.tempo, position, block.cycle);
}

void appendSavedRecord(Instrument& instrument, std::vector<std::uint8_t>& out) {
    appendRequestRecord(out, savedRequest(*instrument.composer));
}

bool loadSavedRecord(Instrument& instrument, const std::uint8_t* bytes, std::size_t length) {
    RequestState loaded;
    // Reads into a local first, so a bad record leaves the composer's request as it was.
    if (!readRequestRecord(bytes, length, loaded)) return false;
    loadRequest(*instrument.composer, loaded);
    return true;
}

bool readOutText(Instrument& instrument, std::int32_t index, std::string& text) {
    if (index >= paramInfoName && index < paramInfoName + infoParamCount) {
        text = infoText(*instrument.composer, index - paramInfoName);
        if (index == paramInfoKey && instrument.engine) {
            // The engine writes its transpose on the audio thread; a stale value only shows late.
            const std::int32_t transpose = loadRelaxed(instrument.engine->transpose);
            // Only a held transpose adds the suffix: 3 appends "(+3 st)" after three spaces, 0
            // leaves the key line bare.
            if (transpose != 0) {
                char shown[32];
                std::snprintf(shown, sizeof shown, "   (%+d st)", static_cast<int>(transpose));
                text += shown;
            }
        }
        return true;
    }
    if (index == paramSongCode) {
        text = songCodeText(*instrument.composer);
        return true;
    }
    return false;
}

SongReadOuts readOuts(Instrument& instrument) { return songReadOuts(*instrument.composer); }

}  // namespace mpc
