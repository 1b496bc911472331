// The Veldmoor object's lifecycle (construction up to the composer's running worker, destruction
// after it is joined) and its audio side: prepare, reset and process.
#include "plugin/veldmoor.h"

#include <algorithm>
#include <cmath>

#include "engine/playback.h"
#include "instrument/host_input.h"

namespace mpc {

static_assert(parameterTotal == 465, "the host sees 465 parameters");

namespace {

float readPlain(void* context, std::int32_t index) {
    return static_cast<Veldmoor*>(context)->plainValue(index);
}

void writePlain(void* context, std::int32_t index, float plain) {
    static_cast<Veldmoor*>(context)->setPlainValue(index, plain);
}

void pixelChanged(void* context, std::int32_t index, float plain) {
    static_cast<Veldmoor*>(context)->parameterChanged(index, plain);
}

// The composer's view of this object's value cells.
ValuePort valuePort(Veldmoor& plugin) {
    for (std::int32_t n = 0; n < kDisplayCells; ++n)
        plugin.pixelCells[n] = &plugin.values[kFirstPixelParam + n];
    ValuePort port;
    port.context = &plugin;
    port.count = plugin.parameterCount();
    port.read = readPlain;
    port.write = writePlain;
    const std::int32_t available = plugin.parameterCount() - kFirstPixelParam;
    port.pixels.cells = available > 0 ? plugin.pixelCells : nullptr;
    port.pixels.cellCount = available < 0 ? 0 : (available > kDisplayCells ? kDisplayCells : available);
    port.pixels.changed = pixelChanged;
    port.pixels.context = &plugin;
    port.pixels.overwrites = &plugin.valuesOverwritten;  // a load or a program writes the cells too
    return port;
}

}  // namespace

Veldmoor::Veldmoor() {
    // 1. Identity and host-facing defaults.
    effectName = "Veldmoor";
    vendorName = "TALVORINE";
    uniqueId = fourCharCode('V', 'm', 'd', 'r');
    version = 1000;
    isSynth = true;
    numInputs = 0;
    numOutputs = 2;

    // 2. The playing engine; 3. the parameters; 4. the programs (none is applied).
    engine = std::make_unique<SoundEngine>();
    prepareForHost();  // the default rate: a host that never sets one must not prepare on its audio thread
    buildParameterTable(*this);
    buildPrograms(*this);

    // 5. The composer seeds its entropy; 6.-10. it composes the start-up song here, so a song is
    // loaded before the host returns, records it and starts its worker, last. Should that throw,
    // the composer's destructor takes the song out of the engine and frees it.
    composer = std::make_unique<Composer>(*engine, valuePort(*this));
    startComposer(*composer);
}

Veldmoor::~Veldmoor() {
    composer.reset();  // joins the worker, clears the engine's song pointer, frees every song
    engine.reset();
}

void Veldmoor::prepare(std::int32_t, double rate) { setSampleRate(*engine, rate); }

void Veldmoor::reset() { mpc::reset(*engine); }

void Veldmoor::process(const ProcessBlock& block) {
    for (std::int32_t i = 0; i < plainValueCount; ++i) plainValues[i] = plainValue(i);

    if (block.outputs == nullptr || block.frames <= 0) return;
    float* left = block.outputs[0];
    float* right = block.numOutputs >= 2 ? block.outputs[1] : left;
    // A host that hands only one usable buffer gets the mono fold into it.
    if (left == nullptr) left = right;
    if (right == nullptr) right = left;
    if (left == nullptr) return;

    std::fill(left, left + block.frames, 0.0f);
    if (right != left) std::fill(right, right + block.frames, 0.0f);

    const bool playingFlag = block.playing && block.ppqPosValid;
    if (block.tempoValid) tempo = hostTempo(block.tempo, tempo);
    const double ppqPos = std::isfinite(block.ppqPos) ? block.ppqPos : 0.0;
    const HostCycle cycle{block.cycleActive, block.cycleStart, block.cycleEnd};

    if (right != left) {
        render(*engine, left, right, block.frames, plainValues, playingFlag, block.events, block.eventCount,
               tempo, ppqPos, cycle);
        return;
    }
    // Mono fold: some hosts pass the same buffer for both outputs. Both channels are rendered
    // (the right one into the scratch) and averaged into the one buffer; frames past the
    // scratch stay silent and the engine advances only the frames rendered.
    const std::int32_t n = std::min(block.frames, kMonoScratchFrames);
    std::fill(monoScratch, monoScratch + n, 0.0f);
    render(*engine, left, monoScratch, n, plainValues, playingFlag, block.events, block.eventCount, tempo,
           ppqPos, cycle);
    for (std::int32_t i = 0; i < n; ++i) left[i] = (left[i] + monoScratch[i]) * 0.5f;
}

}  // namespace mpc
