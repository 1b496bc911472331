// Dispatcher answers as a host sees them: bounded strings with guard bytes behind the host's
// buffer, capability answers, pin and parameter properties, string-to-parameter, precision,
// MIDI channel counts, and the opcodes that answer 0.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "generator/request.h"
#include "generator/song.h"
#include "generator/song_generator.h"
#include "tests/plugin/host_fixture.h"
#include "tests/plugin/worker_rig.h"

using namespace mpc;
using namespace mpc::testhost;

// Drives an opened plug-in in each test through the same dispatch call a host makes, checking both
// the return value and what was written behind the pointer. Strings go through readString, which
// returns the text together with whether it was terminated and whether the bytes behind the buffer
// survived. Where a test runs a table of cases they share one instance, so a value set by one case
// is still there for the next. The chord test also waits for work that finishes after the call.
TEST(Dispatcher, NameStringsAreBoundedCopiesWithATerminator) {
    TestHost host;
    ASSERT_TRUE(host.open());
    struct Case {
        std::int32_t opcode;
        std::size_t capacity;
        const char* text;
    };
    const Case cases[] = {{effGetEffectName, 33, "Veldmoor"},
                          {effGetVendorString, 65, "TALVORINE"},
                          {effGetProductString, 65, "Veldmoor"}};
    for (const Case& c : cases) {
        VstIntPtr result = 0;
        const HostString s = host.readString(c.opcode, 0, c.capacity, &result);
        EXPECT_EQ(result, 1) << c.opcode;
        EXPECT_EQ(s.text, c.text) << c.opcode;
        EXPECT_TRUE(s.terminated && s.guardIntact) << c.opcode;
        // With no buffer these three opcodes still answer 1, unlike effCanDo,
        // effGetOutputProperties and effGetProgramName, which answer 0 for a null pointer in the
        // tests below.
        EXPECT_EQ(host.dispatch(c.opcode, 0, 0, nullptr), 1) << "null pointer still answers 1";
    }
}

TEST(Dispatcher, ParameterStringsFitAThirtyTwoByteBuffer) {
    TestHost host;
    ASSERT_TRUE(host.open());
    for (std::int32_t i = 0; i < 465; ++i) {
        for (std::int32_t opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
            const HostString s = host.readString(opcode, i, 32);
            ASSERT_TRUE(s.terminated && s.guardIntact) << "opcode " << opcode << " index " << i;
            EXPECT_LE(s.text.size(), 31u);
        }
    }
}

TEST(Dispatcher, LongInfoTextsAreCutToThirtyOneCharacters) {
    // A song whose chord read-out is longer than a host's parameter string, found offline and
    // then restored into the plug-in through a chunk.
    SongRequest request;
    std::string chords;
    // The empty string lets the loop start, and the first seed whose chord text exceeds 31
    // characters ends it with request still holding that seed's values. At most seeds 1 to 399 are
    // tried.
    for (std::uint32_t seed = 1; seed < 400 && chords.size() <= 31; ++seed) {
        request = deriveRequest(seed, 0, nullptr, false, initialRequest());
        Song song;
        generateSong(request, song, false, 9, 1);
        chords = song.chordsText;
    }
    const bool found = chords.size() > 31;
    ASSERT_TRUE(found);

    TestHost host;
    ASSERT_TRUE(host.open());
    // Starting from the plug-in's own chunk and replacing only the request's seeds and genre keeps
    // the rest of the chunk as the plug-in wrote it.
    std::vector<std::uint8_t> chunk = host.getChunk();
    ChunkExtension fields;
    ASSERT_TRUE(readExtension(chunk, fields));
    fields.seed = request.seed;
    fields.harmonySeed = request.harmonySeed;
    fields.mixSeed = request.mixSeed;
    for (int i = 0; i < 5; ++i) {
        fields.soundSeeds[i] = request.soundSeeds[i];
        fields.patternSeeds[i] = request.patternSeeds[i];
    }
    fields.genre = request.genre;
    ASSERT_TRUE(writeExtension(chunk, fields));
    // Must be read before setChunk: the wait below looks for the pulse exactly one step past this
    // value, and a later reading could already include that step.
    const float mark = host.getParameter(infoNameParam);
    ASSERT_EQ(host.setChunk(chunk), 1);
    // The request is recorded a moment before the texts are rebuilt (one step of the pulse).
    ASSERT_TRUE(waitUntil(
        [&] {
            // The seed alone would match too early, while the old texts still stand, and the pulse
            // alone would not show which request it belongs to, so both must hold at once.
            ChunkExtension now;
            return readExtension(host.getChunk(), now) && now.seed == request.seed &&
                   host.getParameter(infoNameParam) == advanceInfoPulse(mark);
        },
        workerWaitMs));

    // However large the host's buffer, 31 characters and a terminator are written.
    for (std::size_t capacity : {32u, 256u}) {
        // Parameter 74 displays the chord text, which is known to be over 31 characters here, so
        // substr really shortens it.
        const HostString s = host.readString(effGetParamDisplay, 74, capacity);
        EXPECT_TRUE(s.terminated && s.guardIntact) << capacity;
        EXPECT_EQ(s.text, chords.substr(0, 31)) << capacity;
    }
}

TEST(Dispatcher, CapabilityAnswers) {
    TestHost host;
    ASSERT_TRUE(host.open());
    struct Case {
        const char* text;
        VstIntPtr answer;
    };
    // 1 is yes, -1 is a definite no and 0 means the text is not recognised. The last two entries
    // differ from a known text by one blank or one capital and get 0, so the match is exact.
    const Case cases[] = {{"receiveVstEvents", 1},
                          {"receiveVstMidiEvent", 1},
                          {"sendVstEvents", -1},
                          {"sendVstMidiEvent", -1},
                          {"receiveVstTimeInfo", 1},
                          {"bypass", -1},
                          {"offline", -1},
                          {"midiProgramNames", 0},
                          {"", 0},
                          {"bypass ", 0},
                          {"Bypass", 0}};
    for (const Case& c : cases) {
        char text[64];
        std::strcpy(text, c.text);
        EXPECT_EQ(host.dispatch(effCanDo, 0, 0, text), c.answer) << '"' << c.text << '"';
    }
    EXPECT_EQ(host.dispatch(effCanDo, 0, 0, nullptr), 0);
}

TEST(Dispatcher, OutputPinsAreOneStereoPairAndThereAreNoInputs) {
    TestHost host;
    ASSERT_TRUE(host.open());
    struct Case {
        std::int32_t index;
        const char* label;
        const char* shortLabel;
        std::int32_t flags;
    };
    // Only the first pin of the pair carries the stereo flag; pin 1 is marked active and nothing
    // more.
    const Case cases[] = {{0, "Out 1", "Out1", kVstPinIsActive | kVstPinIsStereo},
                          {1, "Out 2", "Out2", kVstPinIsActive}};
    for (const Case& c : cases) {
        VstPinProperties pin;
        // Filling the struct with a non-zero byte makes the zeros checked below meaningful:
        // arrangementType and future must have been cleared by the plug-in.
        std::memset(&pin, 0x66, sizeof pin);
        EXPECT_EQ(host.dispatch(effGetOutputProperties, c.index, 0, &pin), 1);
        EXPECT_STREQ(pin.label, c.label);
        EXPECT_STREQ(pin.shortLabel, c.shortLabel);
        EXPECT_EQ(pin.flags, c.flags);
        EXPECT_EQ(pin.arrangementType, 0);
        for (char f : pin.future) EXPECT_EQ(f, 0);
    }
    for (std::int32_t bad : {2, -1, 1000}) {
        VstPinProperties pin;
        std::memset(&pin, 0x66, sizeof pin);
        EXPECT_EQ(host.dispatch(effGetOutputProperties, bad, 0, &pin), 0);
        EXPECT_EQ(static_cast<unsigned char>(pin.label[0]), 0x66) << "untouched for index " << bad;
        // Indexes 2 and 1000 become input pin 0 here and -1 stays -1, so even the first input pin
        // is refused.
        EXPECT_EQ(host.dispatch(effGetInputProperties, bad < 0 ? bad : 0, 0, &pin), 0);
    }
    EXPECT_EQ(host.dispatch(effGetOutputProperties, 0, 0, nullptr), 0);
}

TEST(Dispatcher, ParameterPropertiesByKind) {
    TestHost host;
    ASSERT_TRUE(host.open());
    VstParameterProperties p;
    // The fill byte would show up in a field the plug-in fails to set, so the zero checks prove
    // that those unused fields are cleared.
    std::memset(&p, 0x55, sizeof p);
    ASSERT_EQ(host.dispatch(effGetParameterProperties, 14, 0, &p), 1);  // Key Shift, Integer
    EXPECT_STREQ(p.label, "Key Shift");
    EXPECT_STREQ(p.shortLabel, "Key Shi");  // seven characters
    EXPECT_EQ(p.flags, kVstParameterUsesIntegerMinMax | kVstParameterUsesIntStep);
    EXPECT_EQ(p.minInteger, -12);
    EXPECT_EQ(p.maxInteger, 12);
    EXPECT_EQ(p.stepFloat, 0.0f);
    EXPECT_EQ(p.displayIndex, 0);
    EXPECT_EQ(p.categoryLabel[0], 0);

    std::memset(&p, 0x55, sizeof p);
    ASSERT_EQ(host.dispatch(effGetParameterProperties, 6, 0, &p), 1);  // Play, Toggle
    EXPECT_EQ(p.flags, kVstParameterIsSwitch);
    EXPECT_EQ(p.minInteger, 0);
    EXPECT_EQ(p.stepInteger, 0);

    std::memset(&p, 0x55, sizeof p);
    ASSERT_EQ(host.dispatch(effGetParameterProperties, 62, 0, &p), 1);  // Delay Feedback, Continuous
    EXPECT_STREQ(p.label, "Delay Feedback");
    EXPECT_STREQ(p.shortLabel, "Delay F");
    EXPECT_EQ(p.flags, 0);
    EXPECT_EQ(p.maxInteger, 0);

    EXPECT_EQ(host.dispatch(effGetParameterProperties, 6, 0, nullptr), 0);
    // 465 is one past the last index read in the parameter string test, and it is refused.
    EXPECT_EQ(host.dispatch(effGetParameterProperties, 465, 0, &p), 0);
}

TEST(Dispatcher, StringToParameterMatchesLabelsExactlyAndParsesNumbers) {
    TestHost host;
    ASSERT_TRUE(host.open());
    // Integer parameters map text to (value - min) / (max - min): for Key Shift, -12 to 12, "-3"
    // gives 9 / 24 = 0.375 and "2.6abc" gives 14.6 / 24, so the fraction is kept. "-1e400" is
    // beyond a double's range and ends at the low limit, 0.
    struct Case {
        std::int32_t index;
        const char* text;
        VstIntPtr result;
        float normalized;  // expected cell afterwards (when result is 1)
    };
    // clang-format off
    const Case cases[] = {
        {61, "1/4", 1, 0.6f},          // index 3 of 0..5
        {61, "1/8 Dot", 1, 0.4f},
        {61, "1/4 ", 0, 0.0f},         // trailing blank: no label matches
        {61, "1/", 0, 0.0f},
        {61, "", 0, 0.0f},
        {2, "Future RnB", 1, 1.0f},
        {2, "future rnb", 0, 0.0f},
        {0, "0.25", 1, 0.25f},
        {0, "abc", 0, 0.0f},
        {0, "7", 1, 1.0f},             // clamped to the range
        {0, "-1e400", 1, 0.0f},
        {14, "-3", 1, 9.0f / 24.0f},
        {14, "2.6abc", 1, 14.6f / 24.0f},  // the number prefix counts
        {6, "0", 1, 0.0f},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Refused text must leave the parameter alone, and the cases share one instance: after
        // "1/8 Dot" sets parameter 61 to 0.4, the three refused texts that follow must still read
        // 0.4.
        const float before = host.getParameter(c.index);
        char text[64];
        std::strcpy(text, c.text);
        EXPECT_EQ(host.dispatch(effString2Parameter, c.index, 0, text), c.result)
            << c.index << " \"" << c.text << '"';
        const float expected = c.result == 1 ? c.normalized : before;
        EXPECT_NEAR(host.getParameter(c.index), expected, 1e-6f) << c.index << " \"" << c.text << '"';
    }
    EXPECT_EQ(host.dispatch(effString2Parameter, 0, 0, nullptr), 0);
}

TEST(Dispatcher, FixedAnswers) {
    TestHost host;
    ASSERT_TRUE(host.open());
    EXPECT_EQ(host.dispatch(effGetPlugCategory), kPlugCategSynth);
    EXPECT_EQ(host.dispatch(effGetVendorVersion), 1000);
    EXPECT_EQ(host.dispatch(effGetTailSize), 0);
    EXPECT_EQ(host.dispatch(effGetVstVersion), 2400);
    EXPECT_EQ(host.dispatch(effGetNumMidiInputChannels), 16);
    EXPECT_EQ(host.dispatch(effGetNumMidiOutputChannels), 0);
    // Precision 0 is 32-bit and accepted; 1 is 64-bit and refused.
    EXPECT_EQ(host.dispatch(effSetProcessPrecision, 0, 0), 1);
    EXPECT_EQ(host.dispatch(effSetProcessPrecision, 0, 1), 0);
    EXPECT_EQ(host.dispatch(effOpen), 0);
    EXPECT_EQ(host.dispatch(effEditGetRect), 0);
    EXPECT_EQ(host.dispatch(effEditOpen), 0);
    EXPECT_EQ(host.dispatch(effProcessEvents, 0, 0, nullptr), 1);
}

TEST(Dispatcher, ProgramNameFitsTwentyFiveBytes) {
    TestHost host;
    ASSERT_TRUE(host.open());
    host.dispatch(effSetProgram, 0, 4);
    const HostString s = host.readString(effGetProgramName, 0, 25);
    EXPECT_EQ(s.text, "Future Bass Roll");
    EXPECT_TRUE(s.guardIntact);
    EXPECT_EQ(host.dispatch(effGetProgramName, 0, 0, nullptr), 0);
}
