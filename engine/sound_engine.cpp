// Construction, sample-rate sizing and reset of the sound engine, and the played-notes ring.
#include "engine/sound_engine.h"

#include <algorithm>
#include <cmath>

#include "engine/delay_read.h"
#include "engine/shared_field.h"

namespace mpc {

namespace {

constexpr double delaySeconds = 3.0;      // the echo line holds at least three seconds
constexpr double chorusSeconds = 0.06;    // chorus and wobble lines hold at least 60 ms
constexpr double pluckLowestHz = 20.0;    // a Pluck loop is at most one period of 20 Hz long
constexpr int32_t pluckSpare = 4;         // extra samples beyond the longest loop
constexpr int32_t longestLine = 1 << 30;  // guards the length arithmetic against absurd rates

// Truncates toward zero into 0..longestLine; NaN and negative values give 0.
int32_t lineSamples(double samples) {
    if (!(samples > 0.0)) return 0;
    if (samples >= static_cast<double>(longestLine)) return longestLine;
    return static_cast<int32_t>(samples);
}

// The smallest power of two not below n, searching from 1.
int32_t powerOfTwoAtLeast(int32_t n) {
    int32_t length = 1;
    while (length < n) length <<= 1;
    return length;
}

void sizeLinePair(std::vector<float> (&lines)[2], int32_t& mask, uint64_t& write, int32_t n) {
    const int32_t length = powerOfTwoAtLeast(n);
    for (auto& line : lines) line.assign(static_cast<size_t>(length), 0.0f);
    mask = length - 1;
    write = 0;
}

void clearLinePair(std::vector<float> (&lines)[2]) {
    for (auto& line : lines) std::fill(line.begin(), line.end(), 0.0f);
}

}  // namespace

SoundEngine::SoundEngine() {
    for (auto& meter : partMeter) meter.store(0.0f, std::memory_order_relaxed);
    for (auto& voice : voices) initSynthVoice(voice);
    for (auto& drum : drums) initDrumVoice(drum);
}

void setSampleRate(SoundEngine& engine, double rate) {
    engine.sampleRate = static_cast<float>(rate);
    engine.drumRate = engine.sampleRate;

    const int32_t pluckLength = lineSamples(rate / pluckLowestHz) + pluckSpare;
    // Every voice, the bass included, gets a whole line: a bass Pluck looping over two samples
    // would be a Nyquist-rate tick at each note instead of a string.
    for (SynthVoice& voice : engine.voices) sizePluckLine(voice, pluckLength);

    sizeLinePair(engine.delayLine, engine.delayMask, engine.delayWrite, lineSamples(rate * delaySeconds));
    sizeLinePair(engine.chorusLine, engine.chorusMask, engine.chorusWrite, lineSamples(rate * chorusSeconds));
    // The output lines also hold the lead, a chunk being read and the wobble's sweep behind it.
    const int32_t lead = outputLeadFrames(engine.sampleRate);
    sizeLinePair(engine.wobbleLine, engine.wobbleMask, engine.wobbleWrite,
                 std::max(lineSamples(rate * chorusSeconds), 3 * lead + 2 * chunkFrames));
    sizeTruePeakLimiter(engine.limiter, engine.sampleRate, engine.wobbleMask + 1);
    sizeReverb(engine);
    reset(engine);
}

void reset(SoundEngine& engine) {
    for (auto& voice : engine.voices) {
        voice.active = false;
        voice.stage = stageIdle;
        voice.envLevel = 0.0f;
    }
    for (auto& drum : engine.drums) {
        drum.active = false;
        drum.waitingCount = 0;  // a hit played before the reset does not sound after it
    }
    if (!engine.echoQuiet) clearLinePair(engine.delayLine);
    clearLinePair(engine.chorusLine);
    clearLinePair(engine.wobbleLine);
    sizeReverb(engine);  // same rate, same lengths: refills without allocating
    engine.echoQuiet = true;
    engine.reverbQuiet = true;
    engine.windowValid = false;
    engine.wasActive = false;
    // A fresh output grid: the pending rest of an output chunk is dropped, the lines are silent.
    engine.outputLead =
        delayLinesSized(engine.wobbleLine, engine.wobbleMask) ? outputLeadFrames(engine.sampleRate) : 0;
    engine.outputRead = engine.wobbleWrite - static_cast<uint64_t>(engine.outputLead);
    engine.outputUsed = chunkFrames;
    engine.joinPending = false;
    for (MixState& kept : engine.mixHistory) kept.slot = ~uint64_t{0};
    resetTruePeakLimiter(engine.limiter);
    engine.anchorValid = false;
    engine.anchorMoved = false;
    engine.anchorJumped = false;
    engine.windowCatchUp = false;
    engine.crushCounter = 0;
    for (ControlGlide& glide : engine.glides) glide.set = false;  // the next values are taken at once
    engine.delayTone[0] = engine.delayTone[1] = 0.0f;
    engine.lofiState[0] = engine.lofiState[1] = 0.0f;
    engine.dcBlockIn[0] = engine.dcBlockIn[1] = engine.dcBlockOut[0] = engine.dcBlockOut[1] = 0.0f;
    if (engine.taps != nullptr) clearPartTaps(*engine.taps);
}

void pushNoteRing(SoundEngine& engine, int32_t part, int32_t note, int32_t velocity) {
    const uint32_t index = engine.noteRingWrite.load(std::memory_order_relaxed);
    NoteRingEntry& entry = engine.noteRing[index % static_cast<uint32_t>(noteRingSize)];
    // A reader up to 256 entries behind may be reading the slot being overwritten; each byte is
    // one relaxed store, so it sees an old or a new value.
    storeRelaxed(entry.part, static_cast<uint8_t>(part));
    storeRelaxed(entry.note, static_cast<uint8_t>(note));
    storeRelaxed(entry.velocity, static_cast<uint8_t>(velocity));
    engine.noteRingWrite.store(index + 1, std::memory_order_release);
}

}  // namespace mpc
