// What a careless or hostile host may send: every opcode with null pointers and out-of-range
// indices, parameter values that are NaN, infinite or outside 0..1, unusable sample rates and
// block sizes, and missing output buffers. Nothing crashes, the documented answers hold, and
// the plug-in still answers and plays correctly afterwards.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/plugin/host_fixture.h"

using namespace mpc;
using namespace mpc::testhost;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Each test in this file ends here. It moves parameter 0 and resumes the engine, so checks on
// state a test left behind must come before it.
void expectStillWorking(TestHost& host) {
    EXPECT_EQ(host.paramName(0), "Volume");
    EXPECT_EQ(host.paramName(463), "Px 31 11");
    EXPECT_EQ(host.dispatch(effGetVendorVersion), 1000);
    host.setParameter(0, 0.5f);
    EXPECT_FLOAT_EQ(host.getParameter(0), 0.5f);
    host.resume();
    StereoBlock block = host.render(8192, 512);
    // The finite check and the peak bound catch different failures: a filter that has run away can
    // still give finite samples far above 4.0.
    EXPECT_TRUE(allFinite(block.left) && allFinite(block.right));
    EXPECT_LE(peak(block.left), 4.0f);
}

// Valid indices run 0..464, so -1 and 465 sit just outside. INT_MAX and INT_MIN catch index
// arithmetic that overflows before the range check.
const std::int32_t kBadIndices[] = {-1, 465, 466, 100000, INT_MAX, INT_MIN};

}  // namespace

TEST(BadInput, EveryOpcodeWithANullPointerIsHarmless) {
    TestHost host;
    ASSERT_TRUE(host.open());
    const VstIntPtr values[] = {0, 1, -1, 0x7FFFFFFF};
    const float opts[] = {0.0f, kNaN, -1.0f};
    // Index 0 is valid, so the null pointer also gets past the index check instead of being turned
    // away with the bad indices.
    const std::int32_t indices[] = {0, -1, 465, INT_MAX, INT_MIN};
    for (std::int32_t opcode = 0; opcode < 128; ++opcode) {
        // In the VST 2 interface effClose ends the instance, so the calls after it would run on a
        // destroyed effect.
        if (opcode == effClose) continue;
        for (std::int32_t index : indices) {
            for (VstIntPtr value : values) {
                // That is 5 * 4 * 3 = 60 calls for each of 127 opcodes, with the answers ignored.
                // Among them are effSetSampleRate with NaN and -1 and effSetBlockSize with 0 and
                // -1, so the closing check starts from whatever state those left.
                for (float opt : opts) host.dispatch(opcode, index, value, nullptr, opt);
            }
        }
    }
    // The answers that a null pointer documents.
    EXPECT_EQ(host.dispatch(effGetChunk, 0, 0, nullptr), 0);
    // The size claims 100 bytes while the pointer is null, so a positive size alone must not lead
    // to a read.
    EXPECT_EQ(host.dispatch(effSetChunk, 0, 100, nullptr), 0);
    EXPECT_EQ(host.dispatch(effProcessEvents, 0, 0, nullptr), 1);
    EXPECT_EQ(host.dispatch(effCanDo, 0, 0, nullptr), 0);
    EXPECT_EQ(host.dispatch(effString2Parameter, 0, 0, nullptr), 0);
    EXPECT_EQ(host.dispatch(effGetParameterProperties, 0, 0, nullptr), 0);
    EXPECT_EQ(host.dispatch(effGetOutputProperties, 0, 0, nullptr), 0);
    // The answer says whether the program exists, not whether a name was written: index 0 gives 1
    // even without a buffer, while the bad indices in the next test give 0.
    EXPECT_EQ(host.dispatch(effGetProgramNameIndexed, 0, 0, nullptr), 1);
    expectStillWorking(host);
}

TEST(BadInput, ParameterOpcodesIgnoreOutOfRangeIndices) {
    TestHost host;
    ASSERT_TRUE(host.open());
    const std::int32_t opcodes[] = {effGetParamLabel,  effGetParamDisplay,  effGetParamName,
                                    effCanBeAutomated, effString2Parameter, effGetParameterProperties};
    for (std::int32_t opcode : opcodes) {
        for (std::int32_t index : kBadIndices) {
            // The fill is non-zero, so even a lone string terminator written into the buffer
            // breaks the comparison with the copy. Valid number text at the front means the 0 from
            // effString2Parameter has to come from the index, not from text that would not parse.
            std::vector<unsigned char> buffer(512, 0x33);
            buffer[0] = '1';  // "1" as text for effString2Parameter
            buffer[1] = 0;
            std::vector<unsigned char> copy = buffer;
            EXPECT_EQ(host.dispatch(opcode, index, 0, buffer.data()), 0) << opcode << " " << index;
            EXPECT_EQ(buffer, copy) << "buffer written by opcode " << opcode << " index " << index;
        }
    }
    for (std::int32_t index : kBadIndices) {
        VstPinProperties pin;
        std::memset(&pin, 0x44, sizeof pin);
        EXPECT_EQ(host.dispatch(effGetOutputProperties, index, 0, &pin), 0);
        EXPECT_EQ(host.dispatch(effGetInputProperties, index, 0, &pin), 0);
        EXPECT_EQ(static_cast<unsigned char>(pin.label[0]), 0x44);
        // Starts at the answer for success, so the 0 expected below cannot be a leftover of the
        // initial value.
        VstIntPtr result = 1;
        EXPECT_TRUE(host.readString(effGetProgramNameIndexed, index, 25, &result).untouched);
        EXPECT_EQ(result, 0);
    }
    expectStillWorking(host);
}

TEST(BadInput, SetAndGetParameterWithOutOfRangeIndices) {
    TestHost host;
    ASSERT_TRUE(host.open());
    for (std::int32_t index : kBadIndices) {
        host.setParameter(index, 0.7f);
        EXPECT_EQ(host.getParameter(index), 0.0f) << index;
    }
    // Parameter 0 still has its start-up value. Had a bad index been clamped or wrapped to 0, the
    // 0.7 written above would show here.
    EXPECT_FLOAT_EQ(host.getParameter(0), 0.5f);
    // NaN never compares equal to itself, so comparing two reads of the same parameter fails if
    // the value has become NaN.
    EXPECT_FLOAT_EQ(host.getParameter(463), host.getParameter(463));  // still a number
    expectStillWorking(host);
}

TEST(BadInput, ParameterValuesAreClampedAndNaNIsStoredAsZero) {
    TestHost host;
    ASSERT_TRUE(host.open());
    struct Case {
        float value;
        float stored;
    };
    // NaN needs its own rule because both v < 0 and v > 1 are false for it, so a clamp made of
    // those two comparisons lets it through. The smallest denormal is inside the range and must
    // come back exactly, not flushed to zero.
    const Case cases[] = {
        {1.5f, 1.0f},  {-0.5f, 0.0f},
        {kInf, 1.0f},  {-kInf, 0.0f},
        {kNaN, 0.0f},  {std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::denorm_min()},
        {0.25f, 0.25f}};
    for (const Case& c : cases) {
        // Parameter 61 holds a delay time counted in fifths, yet 0.25 (1.25 of 5) must read back
        // as 0.25: the host gets the normalized value it set, not one rounded to a step.
        for (std::int32_t index : {0, 2, 14, 61, 80}) {
            host.setParameter(index, c.value);
            EXPECT_EQ(host.getParameter(index), c.stored) << "index " << index << " value " << c.value;
        }
    }
    // Every engine-facing parameter at NaN, then at infinity: audio stays finite.
    for (std::int32_t i = 0; i < 80; ++i) host.setParameter(i, kNaN);
    host.resume();
    StereoBlock a = host.render(4096);
    EXPECT_TRUE(allFinite(a.left) && allFinite(a.right));
    for (std::int32_t i = 0; i < 80; ++i) host.setParameter(i, kInf);
    // There is no resume in between, so the jump from 0 to 1 hits a running engine that still
    // holds the state of the first render.
    StereoBlock b = host.render(4096);
    EXPECT_TRUE(allFinite(b.left) && allFinite(b.right));
    expectStillWorking(host);
}

TEST(BadInput, UnusableSampleRatesAndBlockSizesKeepTheEngineSane) {
    TestHost host;
    ASSERT_TRUE(host.open());
    const float rates[] = {0.0f, -48000.0f, kNaN, kInf, 1.0f, 3e9f};
    for (float rate : rates) {
        host.dispatch(effSetSampleRate, 0, 0, nullptr, rate);
        // NaN > 0 is false, so 0, -48000 and NaN go with block size -64, while infinity, 1 and 3e9
        // go with 0.
        host.dispatch(effSetBlockSize, 0, rate > 0 ? 0 : -64);
        // Mains are not switched off between rates, so from the second rate on the new values
        // reach an effect that is already running.
        host.dispatch(effMainsChanged, 0, 1);
        StereoBlock block = host.render(2048, 256);
        EXPECT_TRUE(allFinite(block.left) && allFinite(block.right)) << rate;
    }
    // The extremes of the accepted range still work.
    for (float rate : {8000.0f, 768000.0f}) {
        host.resume(rate, 64);
        StereoBlock block = host.render(4096, 64);
        EXPECT_TRUE(allFinite(block.left) && allFinite(block.right)) << rate;
    }
    expectStillWorking(host);
}

TEST(BadInput, MissingOutputBuffersAndOddBlockLengths) {
    TestHost host;
    ASSERT_TRUE(host.open());
    host.resume();
    std::vector<float> buffer(1024, 9.0f);
    // Calling through the effect lets the test choose the pointers: first no array at all, then an
    // array with one or both channels null. Checking the array alone would not be enough.
    host.effect->processReplacing(host.effect, nullptr, nullptr, 256);
    float* onlyRight[2] = {nullptr, buffer.data()};
    host.effect->processReplacing(host.effect, nullptr, onlyRight, 256);
    float* onlyLeft[2] = {buffer.data(), nullptr};
    host.effect->processReplacing(host.effect, nullptr, onlyLeft, 256);
    float* none[2] = {nullptr, nullptr};
    host.effect->processReplacing(host.effect, nullptr, none, 256);
    EXPECT_TRUE(allFinite(buffer));

    std::vector<float> untouched(64, 9.0f);
    // Both channels share one buffer, so a stray write to either shows in the comparison. INT_MIN
    // is included because negating it overflows.
    float* outputs[2] = {untouched.data(), untouched.data()};
    host.effect->processReplacing(host.effect, nullptr, outputs, 0);
    host.effect->processReplacing(host.effect, nullptr, outputs, -100);
    host.effect->processReplacing(host.effect, nullptr, outputs, INT_MIN);
    EXPECT_EQ(untouched, std::vector<float>(64, 9.0f));

    // 31 and 33 straddle 32, and 8191 and 8193 straddle 8192, so work split into power-of-two
    // pieces ends one frame short or leaves one frame over.
    for (std::int32_t frames : {1, 2, 31, 33, 8191, 8193, 20000}) {
        StereoBlock block = host.render(frames, frames);
        EXPECT_TRUE(allFinite(block.left) && allFinite(block.right)) << frames;
    }
    expectStillWorking(host);
}

TEST(BadInput, MidiFloodAndMalformedEventListsAreHarmless) {
    TestHost host;
    ASSERT_TRUE(host.open());
    host.resume();
    std::vector<VstMidiEvent> events;
    for (int i = 0; i < 5000; ++i) {
        // Offsets run from -50000 to 49999 and jump back and forth, so they are unsorted and
        // mostly outside the 512-frame block. The bytes wrap at 256, which gives first bytes below
        // 0x80 and data bytes above 127: i = 7 gives offset 5433 and first byte 259 - 256 = 3.
        events.push_back(midiEvent(i * 7919 % 100000 - 50000, static_cast<std::uint8_t>(i * 37),
                                   static_cast<std::uint8_t>(i * 11), static_cast<std::uint8_t>(i * 13)));
    }
    EXPECT_EQ(host.sendMidi(events), 1);
    // Sent again before any audio is rendered, so 10000 events pile up ahead of one block and the
    // answer must still be 1.
    EXPECT_EQ(host.sendMidi(events), 1);
    StereoBlock block = host.render(512);
    EXPECT_TRUE(allFinite(block.left) && allFinite(block.right));
    expectStillWorking(host);
}

TEST(BadInput, AbsurdHostTimeKeepsPlaybackFinite) {
    const double tempos[] = {0.0, -120.0, std::numeric_limits<double>::quiet_NaN(), 1e-9,
                             1e6, 1e300,  std::numeric_limits<double>::infinity()};
    const double positions[] = {0.0, -1e9, 1e15, std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity()};
    TestHost host;
    ASSERT_TRUE(host.open());
    host.setParameter(7, 0.5f);  // run: "Transport", so the host position drives the song
    host.resume();
    // One host plays all 35 pairs in a row, so a song position or engine state spoiled by one pair
    // would also show in the pairs after it.
    for (double tempo : tempos) {
        for (double ppq : positions) {
            VstTimeInfo info = {};
            // Every field used below is flagged valid, so the plug-in cannot skip the bad values
            // on the strength of a missing flag.
            info.flags = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid | kVstBarsValid |
                         kVstCyclePosValid | kVstTimeSigValid;
            info.tempo = tempo;
            info.ppqPos = ppq;
            // The distance from the bar start is 0 for finite positions but NaN for an infinite
            // one, since infinity minus infinity is NaN.
            info.barStartPos = ppq;
            info.timeSigNumerator = 0;
            info.timeSigDenominator = -3;
            host.setTimeInfo(&info);
            StereoBlock block = host.render(1024, 512);
            EXPECT_TRUE(allFinite(block.left) && allFinite(block.right))
                << "tempo " << tempo << " position " << ppq;
        }
    }
    host.setTimeInfo(nullptr);
    expectStillWorking(host);
}
