// The host's audio call on the base layer: what is prepared, reset, sorted, cleared and handed
// to process, how host time maps into the block, and flush-to-zero around the call only.
#include <gtest/gtest.h>

#include <limits>

#include <vector>

#include "engine/schedule_rules.h"
#include "plugin/veldmoor.h"
#include "tests/plugin/recording_plugin.h"

using namespace mpc;
using mpc::testing::denormalsFlush;
using mpc::testing::RecordingPlugin;

namespace {

VstTimeInfo* answeredTime = nullptr;
int timeQueries = 0;
VstIntPtr lastTimeFlags = 0;

VstIntPtr timeHost(AEffect*, std::int32_t opcode, std::int32_t, VstIntPtr value, void*, float) {
    if (opcode == audioMasterGetTime) {
        ++timeQueries;
        lastTimeFlags = value;
        return reinterpret_cast<VstIntPtr>(answeredTime);
    }
    return opcode == audioMasterVersion ? 2400 : 0;
}

struct Buffers {
    std::vector<float> left, right;
    float* outputs[2];
    explicit Buffers(int frames, float fill = 7.0f)
        : left(static_cast<std::size_t>(frames), fill), right(static_cast<std::size_t>(frames), fill) {
        outputs[0] = left.data();
        outputs[1] = right.data();
    }
};

void queue(RecordingPlugin& plugin, std::int32_t delta, std::uint8_t data1) {
    MidiInEvent& e = plugin.midiIn[plugin.midiInCount++];
    e = MidiInEvent{delta, 0x90, data1, 100, 3};
}

}  // namespace

TEST(ProcessEntry, ZeroOrNegativeFramesCallNothing) {
    RecordingPlugin plugin;
    plugin.hostCallback = timeHost;
    timeQueries = 0;
    Buffers b(4);
    processReplacingEntry(&plugin.record, nullptr, b.outputs, 0);
    processReplacingEntry(&plugin.record, nullptr, b.outputs, -5);
    EXPECT_TRUE(plugin.prepareCalls.empty());
    EXPECT_EQ(plugin.processCalls, 0);
    EXPECT_EQ(timeQueries, 0);
    EXPECT_EQ(b.left[0], 7.0f);
}

// A rate or block size is prepared for where the host sets it, so the audio call does not
// prepare again; only an object never prepared does so on its first block.
TEST(ProcessEntry, PreparesWhereTheRateOrSizeIsSetNotInTheNextBlock) {
    RecordingPlugin plugin;
    Buffers b(64);
    plugin.processReplacing(nullptr, b.outputs, 64);
    plugin.processReplacing(nullptr, b.outputs, 64);
    ASSERT_EQ(plugin.prepareCalls.size(), 1u);
    EXPECT_EQ(plugin.prepareCalls[0].blockSize, 128);
    EXPECT_EQ(plugin.prepareCalls[0].sampleRate, 44100.0);

    plugin.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    ASSERT_EQ(plugin.prepareCalls.size(), 2u);
    EXPECT_EQ(plugin.prepareCalls[1].sampleRate, 48000.0);
    plugin.processReplacing(nullptr, b.outputs, 64);
    EXPECT_EQ(plugin.prepareCalls.size(), 2u);

    // A block size is prepared for at once too; the resume and the next block then do not.
    plugin.dispatch(effSetBlockSize, 0, 256);
    ASSERT_EQ(plugin.prepareCalls.size(), 3u);
    EXPECT_EQ(plugin.prepareCalls[2].blockSize, 256);
    EXPECT_EQ(plugin.prepareCalls[2].sampleRate, 48000.0);
    plugin.dispatch(effMainsChanged, 0, 1);
    plugin.processReplacing(nullptr, b.outputs, 64);
    EXPECT_EQ(plugin.prepareCalls.size(), 3u);
}

// A host that sets the rate or resumes from inside the audio call (its time callback): the
// running call keeps what it renders with and the audio thread never prepares, not even in a
// later dispatcher call; the next suspend prepares for the rate, and a resume's reset comes
// before the next block.
namespace {

RecordingPlugin* calledBack = nullptr;
std::int32_t callbackOpcode = 0;
VstIntPtr callbackValue = 0;
float callbackOpt = 0.0f;

VstIntPtr changingHost(AEffect* effect, std::int32_t opcode, std::int32_t, VstIntPtr, void*, float) {
    if (opcode == audioMasterGetTime && calledBack != nullptr) {
        RecordingPlugin* plugin = calledBack;
        calledBack = nullptr;
        dispatch(effect, callbackOpcode, 0, callbackValue, nullptr, callbackOpt);
        EXPECT_EQ(plugin->prepareCalls.size(), 1u) << "prepared under the running call";
        EXPECT_EQ(plugin->resetCalls, 0) << "reset under the running call";
    }
    return opcode == audioMasterVersion ? 2400 : 0;
}

}  // namespace

TEST(ProcessEntry, AChangeFromInsideTheAudioCallIsMadeOutsideIt) {
    {
        RecordingPlugin plugin;
        plugin.hostCallback = changingHost;
        plugin.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
        Buffers b(64);
        callbackOpcode = effSetSampleRate;
        callbackOpt = 96000.0f;
        calledBack = &plugin;
        plugin.processReplacing(nullptr, b.outputs, 64);
        EXPECT_EQ(plugin.processRate, 44100.0);
        plugin.processReplacing(nullptr, b.outputs, 64);
        EXPECT_EQ(plugin.prepareCalls.size(), 1u) << "the audio thread prepared";
        EXPECT_EQ(plugin.processRate, 44100.0);
        // Not by another call on the audio thread, which must not allocate; a suspend does.
        plugin.dispatch(effGetProgram);
        EXPECT_EQ(plugin.prepareCalls.size(), 1u) << "prepared on the audio thread";
        plugin.dispatch(effMainsChanged, 0, 0);
        ASSERT_EQ(plugin.prepareCalls.size(), 2u);
        EXPECT_EQ(plugin.prepareCalls[1].sampleRate, 96000.0);
        plugin.processReplacing(nullptr, b.outputs, 64);
        EXPECT_EQ(plugin.processRate, 96000.0);
        EXPECT_EQ(plugin.prepareCalls.size(), 2u);
    }
    {
        RecordingPlugin plugin;
        plugin.hostCallback = changingHost;
        plugin.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
        Buffers b(64);
        callbackOpcode = effMainsChanged;
        callbackValue = 1;
        calledBack = &plugin;
        plugin.processReplacing(nullptr, b.outputs, 64);
        EXPECT_EQ(plugin.resetCalls, 0);
        plugin.processReplacing(nullptr, b.outputs, 64);
        EXPECT_EQ(plugin.resetCalls, 1);  // before that block's render, on the audio thread
        plugin.processReplacing(nullptr, b.outputs, 64);
        EXPECT_EQ(plugin.resetCalls, 1);
        EXPECT_EQ(plugin.prepareCalls.size(), 1u);
    }
}

TEST(ProcessEntry, PrepareFallsBackToTheBlockLengthAndBlockSizeGrows) {
    RecordingPlugin plugin;
    plugin.blockSize = 0;
    Buffers b(300);
    plugin.processReplacing(nullptr, b.outputs, 300);
    ASSERT_EQ(plugin.prepareCalls.size(), 1u);
    EXPECT_EQ(plugin.prepareCalls[0].blockSize, 300);
    EXPECT_EQ(plugin.blockSize, 300);
    Buffers small(10);
    plugin.processReplacing(nullptr, small.outputs, 10);
    EXPECT_EQ(plugin.blockSize, 300);
}

// A program or a chunk replaces values, which the next block takes as any value: the engine
// plays on (its song joins as a roll's does), and a resume that gave up still resets once.
TEST(ProcessEntry, StateChangeIsTakenByTheNextBlockWithoutAReset) {
    RecordingPlugin plugin;
    Buffers b(32);
    plugin.processReplacing(nullptr, b.outputs, 32);
    plugin.stateChanged.store(true);
    plugin.processReplacing(nullptr, b.outputs, 32);
    EXPECT_EQ(plugin.resetCalls, 0);
    EXPECT_FALSE(plugin.stateChanged.load());
    plugin.stateChanged.store(true);
    plugin.resetRequested.store(true);
    plugin.processReplacing(nullptr, b.outputs, 32);
    plugin.processReplacing(nullptr, b.outputs, 32);
    EXPECT_EQ(plugin.resetCalls, 1);
}

TEST(ProcessEntry, EventsAreSortedStablyAndClampedIntoTheBlock) {
    RecordingPlugin plugin;
    queue(plugin, 10, 1);
    queue(plugin, 3, 2);
    queue(plugin, 3, 3);
    queue(plugin, 700, 4);
    queue(plugin, 0, 5);
    Buffers b(512);
    plugin.processReplacing(nullptr, b.outputs, 512);
    ASSERT_EQ(plugin.lastEvents.size(), 5u);
    const std::int32_t deltas[] = {0, 3, 3, 10, 511};
    const std::uint8_t order[] = {5, 2, 3, 1, 4};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(plugin.lastEvents[i].deltaFrames, deltas[i]) << i;
        EXPECT_EQ(plugin.lastEvents[i].data1, order[i]) << i;
    }
    EXPECT_EQ(plugin.midiInCount, 0);  // consumed by the block
    plugin.processReplacing(nullptr, b.outputs, 512);
    EXPECT_TRUE(plugin.lastEvents.empty());
}

TEST(ProcessEntry, OutputsAreClearedButInputsSharedWithOutputsAreNot) {
    RecordingPlugin plugin;
    Buffers b(16);
    plugin.processReplacing(nullptr, b.outputs, 16);
    EXPECT_TRUE(plugin.outputsWereZero);

    // An in-place host: output 0 is also input 0 and keeps its samples.
    plugin.numInputs = 1;
    Buffers shared(16, 3.0f);
    float* inputs[1] = {shared.left.data()};
    plugin.processReplacing(inputs, shared.outputs, 16);
    EXPECT_EQ(shared.left[5], 3.0f);
    EXPECT_EQ(shared.right[5], 0.0f);

    // Null output arrays or buffers are skipped without harm.
    plugin.numInputs = 0;
    float* holes[2] = {nullptr, b.right.data()};
    plugin.processReplacing(nullptr, holes, 16);
    plugin.processReplacing(nullptr, nullptr, 16);
    EXPECT_EQ(plugin.processCalls, 4);
}

TEST(ProcessEntry, WithoutHostTimeTheBlockCarriesTheDefaults) {
    RecordingPlugin plugin;
    plugin.hostCallback = timeHost;
    answeredTime = nullptr;
    timeQueries = 0;
    Buffers b(8);
    plugin.processReplacing(nullptr, b.outputs, 8);
    EXPECT_EQ(timeQueries, 1);
    EXPECT_EQ(lastTimeFlags, 0x3E00);
    const ProcessBlock& block = plugin.lastBlock;
    EXPECT_FALSE(block.playing);
    EXPECT_EQ(block.tempo, 120.0);
    EXPECT_EQ(block.ppqPos, 0.0);
    EXPECT_EQ(block.frames, 8);
    EXPECT_EQ(block.numOutputs, 2);
    EXPECT_EQ(plugin.processRate, 44100.0);

    // No record linked: the host is not asked.
    plugin.effect = nullptr;
    plugin.processReplacing(nullptr, b.outputs, 8);
    EXPECT_EQ(timeQueries, 1);
}

TEST(ProcessEntry, EachTimeFieldIsTakenOnlyWithItsValidFlag) {
    VstTimeInfo info = {};
    info.samplePos = 4410.0;
    info.ppqPos = 7.5;
    info.tempo = 97.0;
    info.barStartPos = 4.0;
    info.cycleStartPos = 2.0;
    info.cycleEndPos = 10.0;
    info.timeSigNumerator = 7;
    info.timeSigDenominator = 8;
    answeredTime = &info;

    // The flags of fields the block does not carry take nothing into the ones it does.
    struct Case {
        std::int32_t flags;
        bool playing, ppqValid, tempoValid;
        double ppq, tempo;
    };
    // clang-format off
    const Case cases[] = {
        {0, false, false, false, 0.0, 120.0},
        {kVstTransportPlaying, true, false, false, 0.0, 120.0},
        {kVstTransportCycleActive | kVstTransportRecording, false, false, false, 0.0, 120.0},
        {kVstPpqPosValid, false, true, false, 7.5, 120.0},
        {kVstTempoValid, false, false, true, 0.0, 97.0},
        {kVstBarsValid, false, false, false, 0.0, 120.0},
        {kVstCyclePosValid, false, false, false, 0.0, 120.0},
        {kVstTimeSigValid, false, false, false, 0.0, 120.0},
    };
    // clang-format on
    for (const Case& c : cases) {
        RecordingPlugin plugin;
        plugin.hostCallback = timeHost;
        info.flags = c.flags;
        Buffers b(8);
        plugin.processReplacing(nullptr, b.outputs, 8);
        const ProcessBlock& block = plugin.lastBlock;
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(block.playing, c.playing);
        EXPECT_EQ(block.ppqPosValid, c.ppqValid);
        EXPECT_EQ(block.tempoValid, c.tempoValid);
        EXPECT_EQ(block.ppqPos, c.ppq);
        EXPECT_EQ(block.tempo, c.tempo);
    }
    answeredTime = nullptr;
}

TEST(ProcessEntry, APositionOutOfAnySaneRangeIsNoPosition) {
    struct Case {
        double ppq;
        bool valid;
    };
    // clang-format off
    const Case cases[] = {
        {-2.0, true},          {999999999.0, true}, {-999999999.0, true}, {1.0e9, false},
        {-1.0e9, false},       {1.0e15, false},     {1.0e18, false},      {1.0e300, false},
        {std::numeric_limits<double>::infinity(), false},
        {std::numeric_limits<double>::quiet_NaN(), false},
    };
    // clang-format on
    VstTimeInfo info = {};
    answeredTime = &info;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ppq);
        info.flags = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid;
        info.ppqPos = c.ppq;
        info.tempo = 120.0;
        RecordingPlugin plugin;
        plugin.hostCallback = timeHost;
        Buffers b(8);
        plugin.processReplacing(nullptr, b.outputs, 8);
        const ProcessBlock& block = plugin.lastBlock;
        EXPECT_EQ(block.ppqPosValid, c.valid);
        EXPECT_EQ(block.ppqPos, c.valid ? c.ppq : 0.0);
        EXPECT_TRUE(block.playing);  // the transport flag stands; the shell's playing flag needs both
    }
    answeredTime = nullptr;
}

TEST(ProcessEntry, FlushToZeroHoldsInsideTheCallOnly) {
    RecordingPlugin plugin;
    ASSERT_FALSE(denormalsFlush()) << "the test thread starts with denormals enabled";
    Buffers b(8);
    plugin.processReplacing(nullptr, b.outputs, 8);
    EXPECT_TRUE(plugin.flushToZeroInProcess);
    EXPECT_FALSE(denormalsFlush()) << "the caller's mode is restored";
}

TEST(ProcessEntry, TheInstrumentKeepsTheLastGoodTempoOfTheHost) {
    // A host that sends a tempo of 0 or NaN between good ones: the song keeps its speed.
    Veldmoor plugin;
    std::vector<float> left(64), right(64);
    float* outputs[2] = {left.data(), right.data()};
    ProcessBlock block;
    block.outputs = outputs;
    block.numOutputs = 2;
    block.frames = 64;
    block.tempoValid = true;
    const double offered[] = {140.0, 0.0, std::numeric_limits<double>::quiet_NaN(), -90.0,
                              std::numeric_limits<double>::infinity()};
    for (double tempo : offered) {
        block.tempo = tempo;
        plugin.process(block);
        EXPECT_DOUBLE_EQ(plugin.core.engine->samplesPerBeat, samplesPerBeatAt(44100.0f, 140.0)) << tempo;
    }
}
