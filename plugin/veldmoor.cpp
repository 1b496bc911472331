// The Veldmoor object's lifecycle (construction up to the composer's running worker, destruction
// after it is joined) and its audio side: prepare, reset and process.
#include "plugin/veldmoor.h"

#include <algorithm>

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
ValueCells valueCells(Veldmoor& plugin) {
    ValueCells cells;
    cells.context = &plugin;
    cells.count = plugin.parameterCount();
    cells.read = readPlain;
    cells.write = writePlain;
    cells.pixels = &plugin.values[kFirstPixelParam];
    const std::int32_t available = plugin.parameterCount() - kFirstPixelParam;
    cells.pixelCount = available < 0 ? 0 : (available > kDisplayCells ? kDisplayCells : available);
    cells.pixelChanged = pixelChanged;
    cells.overwrites = &plugin.valuesOverwritten;  // a load or a program writes the cells too
    return cells;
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
    createEngine(core);
    prepareForHost();  // the default rate: a host that never sets one must not prepare on its audio thread
    buildParameterTable(*this);
    buildPrograms(*this);

    // 5. The composer seeds its entropy; 6.-10. it composes the start-up song here, so a song is
    // loaded before the host returns, records it and starts its worker, last. Should that throw,
    // the composer's destructor takes the song out of the engine and frees it.
    startInstrument(core, valueCells(*this));
}

Veldmoor::~Veldmoor() {
    stopInstrument(core);  // joins the worker, clears the engine's song pointer, frees every song
}

void Veldmoor::prepare(std::int32_t, double rate) { setInstrumentRate(core, rate); }

void Veldmoor::reset() { resetInstrument(core); }

void Veldmoor::process(const ProcessBlock& block) {
    takeValues(core);

    if (block.outputs == nullptr || block.frames <= 0) return;
    float* left = block.outputs[0];
    float* right = block.numOutputs >= 2 ? block.outputs[1] : left;
    // A host that hands only one usable buffer gets the mono fold into it.
    if (left == nullptr) left = right;
    if (right == nullptr) right = left;
    if (left == nullptr) return;

    HostBlock piece;
    piece.left = left;
    piece.right = right;
    piece.frames = block.frames;
    piece.playing = block.playing && block.ppqPosValid;
    piece.tempoValid = block.tempoValid;
    piece.tempo = block.tempo;
    piece.position = block.ppqPos;
    piece.events = block.events;
    piece.eventCount = block.eventCount;
    piece.cycle = HostCycle{block.cycleActive, block.cycleStart, block.cycleEnd};
    if (right != left) {
        renderBlock(core, piece);
        return;
    }
    // Mono fold: some hosts pass the same buffer for both outputs. Both channels are rendered
    // (the right one into the scratch) and averaged into the one buffer; frames past the
    // scratch stay silent and the engine advances only the frames rendered.
    std::fill(left, left + block.frames, 0.0f);
    piece.right = monoScratch;
    piece.frames = std::min(block.frames, kMonoScratchFrames);
    renderBlock(core, piece);
    for (std::int32_t i = 0; i < piece.frames; ++i) left[i] = (left[i] + monoScratch[i]) * 0.5f;
}

}  // namespace mpc
