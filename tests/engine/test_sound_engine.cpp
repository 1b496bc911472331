// The sound engine object: silent until it has a song, line sizes per sample rate, and what
// reset clears and keeps.
#include <gtest/gtest.h>

#include <vector>

#include "engine/sound_engine.h"
#include "engine_rig.h"

namespace mpc {
namespace {

// Expected line lengths in samples at one sample rate. The reverb has separate left and right
// lists because its two channels use different lengths, except where both sit at the floor.
struct RateSizes {
    double rate;
    size_t delay;
    size_t chorus;
    size_t output;  // the wobble's lines, which also hold the output lead
    size_t pluck;
    size_t combsLeft[4];
    size_t combsRight[4];
    size_t allpassLeft[2];
    size_t allpassRight[2];
};

TEST(SoundEngine, SetSampleRateSizesEveryLine) {
    // clang-format off
    const RateSizes table[] = {
        {44100.0, 262144, 4096, 4096, 2209, {1116, 1188, 1277, 1356}, {1139, 1211, 1300, 1379},
         {556, 441}, {579, 464}},
        {22050.0, 131072, 2048, 2048, 1106, {558, 594, 638, 678}, {569, 605, 650, 689}, {278, 220},
         {289, 232}},
        {96000.0, 524288, 8192, 8192, 4804, {2429, 2586, 2779, 2951}, {2479, 2636, 2829, 3001},
         {1210, 960}, {1260, 1010}},
        // a very low rate: every reverb line at its 8-sample floor, the chorus line one sample,
        // the output lines long enough for three one-chunk leads and two chunks
        {10.0, 32, 1, 256, 4, {8, 8, 8, 8}, {8, 8, 8, 8}, {8, 8}, {8, 8}},
    };
    // clang-format on
    for (const RateSizes& row : table) {
        SCOPED_TRACE(row.rate);
        auto engine = test::makeEngine(row.rate);
        EXPECT_EQ(engine->sampleRate, static_cast<float>(row.rate));
        EXPECT_EQ(engine->drumRate, static_cast<float>(row.rate));
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(engine->delayLine[c].size(), row.delay);
            EXPECT_EQ(engine->chorusLine[c].size(), row.chorus);
            EXPECT_EQ(engine->wobbleLine[c].size(), row.output);
        }
        // Line lengths are powers of two, so length minus one works as a bit mask that wraps a
        // running counter: 262144 samples give the mask 262143. The one-sample chorus line at rate
        // 10 gives mask 0, which puts every position on index 0.
        EXPECT_EQ(engine->delayMask, static_cast<int32_t>(row.delay - 1));
        EXPECT_EQ(engine->chorusMask, static_cast<int32_t>(row.chorus - 1));
        EXPECT_EQ(engine->wobbleMask, static_cast<int32_t>(row.output - 1));
        for (int32_t i = 0; i < synthVoiceCount; ++i) {
            EXPECT_EQ(engine->voices[i].pluckLine.size(), row.pluck) << "voice " << i;  // bass too
        }
        const ReverbTank& tank = engine->reverb;
        for (int k = 0; k < 4; ++k) {
            // Left and right are checked apart because the right lines are longer by an offset
            // that follows the rate: 23 samples at 44100, 50 at 96000.
            EXPECT_EQ(tank.channels[0].combs[k].line.size(), row.combsLeft[k]);
            EXPECT_EQ(tank.channels[1].combs[k].line.size(), row.combsRight[k]);
        }
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(tank.channels[0].allpasses[k].line.size(), row.allpassLeft[k]);
            EXPECT_EQ(tank.channels[1].allpasses[k].line.size(), row.allpassRight[k]);
        }
    }
}

TEST(SoundEngine, AChangedRateResizesTheLinesAndRestartsTheirCounters) {
    auto engine = test::makeEngine(44100.0);
    // Both counters and one sample get non-zero marks, so the zeros expected below can only come
    // from the rate change. The counters would still fit the smaller lines, so they must really be
    // restarted, not merely wrapped.
    engine->delayWrite = 12345;
    engine->chorusWrite = 77;
    engine->delayLine[0][5] = 0.5f;
    setSampleRate(*engine, 22050.0);
    EXPECT_EQ(engine->delayLine[0].size(), 131072u);
    EXPECT_EQ(engine->delayWrite, 0u);
    EXPECT_EQ(engine->chorusWrite, 0u);
    // Index 5 exists at both sizes; a resize that kept the old contents would still show 0.5 here.
    EXPECT_EQ(engine->delayLine[0][5], 0.0f);
}

// Drives an engine into a busy state: a song with notes and drums, rendered with every effect.
void makeBusy(SoundEngine& engine, const Song& song, const test::Values& values) {
    engine.song.store(&song);
    test::Renderer renderer{engine, values.data()};
    // 0x90 is a MIDI note-on, here for key 67 at velocity 100. No note-off ever follows, so the
    // key is still held when the caller looks at the engine.
    const MidiInEvent key{0, 0x90, 67, 100, 3};
    renderer.block(512, false, 0.0, &key, 1);
    renderer.run(44100, 512);
}

// Places a chord on track 1 and a drum hit on track 4 every 12 ticks from 0 to 84, eight of each.
// The drum number is tick / 12 % 7, so it runs from 0 to 6 and the last hit returns to 0. Events
// are appended in rising tick order.
std::unique_ptr<Song> busySong() {
    auto song = test::emptySong();
    for (int32_t tick = 0; tick < 96; tick += 12) {
        song->tracks[1].events.push_back(test::noteEvent(eventWholeChord, tick, 10, 0, 100));
        song->tracks[4].events.push_back(test::drumHit(tick, static_cast<int8_t>(tick / 12 % 7), 110));
    }
    return song;
}

// A new engine allocates no line before it has a rate, and plays nothing until it has a song:
// every sample is zero, no note is published and the meters stay down, while render calls are
// still counted. The same engine given a song sounds and publishes its notes.
TEST(SoundEngine, ANewEngineIsSilentUntilItHasASong) {
    // Built directly instead of through test::makeEngine, which would already have set a rate and
    // allocated the lines.
    auto engine = std::make_unique<SoundEngine>();
    EXPECT_TRUE(engine->delayLine[0].empty());
    EXPECT_TRUE(engine->chorusLine[1].empty());
    EXPECT_TRUE(engine->wobbleLine[0].empty());
    for (const SynthVoice& voice : engine->voices) EXPECT_TRUE(voice.pluckLine.empty());

    setSampleRate(*engine, 44100.0);
    const test::Values values = test::defaultValues();
    test::Renderer silent{*engine, values.data()};
    silent.run(44100, 512);
    EXPECT_EQ(test::energy(silent.left) + test::energy(silent.right), 0.0);
    EXPECT_EQ(engine->noteRingWrite.load(), 0u);
    for (int32_t part = 0; part < trackCount; ++part) EXPECT_EQ(engine->partMeter[part].load(), 0.0f) << part;
    // The count rounds up because the last call is a short one: 86 calls of 512 cover 44032 frames
    // and the 87th renders the remaining 68.
    EXPECT_EQ(engine->renderCount.load(), (44100 + 511) / 512);
    // The flag is down between calls. A song hand-over polls it to learn that no render can still
    // be using the old song.
    EXPECT_FALSE(engine->rendering.load());

    const auto song = busySong();
    engine->song.store(song.get());
    test::Renderer playing{*engine, values.data()};
    playing.run(44100, 512);
    EXPECT_GT(test::energy(playing.left) + test::energy(playing.right), 0.0);
    EXPECT_GT(engine->noteRingWrite.load(), 0u);
    // The song was declared after the engine and is destroyed first, so the pointer is cleared to
    // keep the engine from holding a freed song.
    engine->song.store(nullptr);
}

TEST(SoundEngine, ResetSilencesEverythingButKeepsPositionKeysAndSnapshot) {
    auto engine = test::makeEngine(44100.0);
    auto song = busySong();
    const test::Values values = test::wetValues();
    makeBusy(*engine, *song, values);

    bool anyVoice = false;
    for (const SynthVoice& voice : engine->voices) anyVoice = anyVoice || voice.active;
    // Without a sounding voice the checks after the reset would pass on an idle engine and prove
    // nothing.
    ASSERT_TRUE(anyVoice);
    // Everything that must survive is copied before the reset and compared exactly afterwards,
    // floats included, since untouched values keep their very bits.
    const double position = engine->positionBeats;
    const float level = engine->partLevel[1];
    const float crushHold = engine->crushHold[0];
    const float chorusPhase = engine->chorusPhase;
    const double delaySamples = engine->delaySamples;
    const float meter = engine->partMeter[1].load();
    const uint32_t ringWrite = engine->noteRingWrite.load();
    const uint32_t scopeWrite = engine->scopeWrite;
    const size_t delayLength = engine->delayLine[0].size();
    const uint64_t delayWrite = engine->delayWrite;
    // Set by hand because rendering may happen to leave the counter at 0, and then the check below
    // could not tell whether reset cleared it.
    engine->crushCounter = 3;

    reset(*engine);

    for (const SynthVoice& voice : engine->voices) {
        EXPECT_FALSE(voice.active);
        EXPECT_EQ(voice.stage, stageIdle);
        EXPECT_EQ(voice.envLevel, 0.0f);
    }
    for (const DrumVoice& drum : engine->drums) EXPECT_FALSE(drum.active);
    for (const auto* lines : {&engine->delayLine, &engine->chorusLine, &engine->wobbleLine}) {
        for (const auto& line : *lines) {
            // ASSERT stops at the first bad sample; EXPECT could report hundreds of thousands of
            // them for one uncleared line.
            for (float x : line) ASSERT_EQ(x, 0.0f);
        }
    }
    for (const ReverbChannel& channel : engine->reverb.channels) {
        for (const ReverbComb& comb : channel.combs) {
            EXPECT_EQ(comb.index, 0);
            EXPECT_EQ(comb.damping, 0.0f);
            for (float x : comb.line) ASSERT_EQ(x, 0.0f);
        }
    }
    EXPECT_FALSE(engine->windowValid);
    EXPECT_FALSE(engine->wasActive);
    EXPECT_EQ(engine->crushCounter, 0);
    EXPECT_EQ(engine->delayTone[0], 0.0f);
    EXPECT_EQ(engine->lofiState[1], 0.0f);

    // kept
    EXPECT_EQ(engine->song.load(), song.get());
    EXPECT_EQ(engine->positionBeats, position);
    EXPECT_TRUE(engine->heldKeys[67]);
    // The held key 67 gives the root 67 % 12 = 7, so the root stays along with the key it came
    // from.
    EXPECT_EQ(engine->keyRoot, 7);
    EXPECT_EQ(engine->partLevel[1], level);
    EXPECT_EQ(engine->crushHold[0], crushHold);
    EXPECT_EQ(engine->chorusPhase, chorusPhase);
    EXPECT_EQ(engine->delaySamples, delaySamples);
    EXPECT_EQ(engine->partMeter[1].load(), meter);
    EXPECT_EQ(engine->noteRingWrite.load(), ringWrite);
    EXPECT_EQ(engine->scopeWrite, scopeWrite);
    EXPECT_EQ(engine->delayLine[0].size(), delayLength);
    // Reset zeroes the lines in place and leaves their length and write counter alone, unlike
    // setSampleRate with a changed rate, which starts the counter again at 0.
    EXPECT_EQ(engine->delayWrite, delayWrite);
}

TEST(SoundEngine, AfterResetASonglessRenderIsExactlySilent) {
    auto engine = test::makeEngine(44100.0);
    auto song = busySong();
    const test::Values values = test::wetValues();
    makeBusy(*engine, *song, values);
    // Both steps are needed for exact silence: without a song no new notes start, and the reset
    // removes the voices and effect tails that are already ringing.
    engine->song.store(nullptr);
    reset(*engine);
    // the crusher's held value survives a reset by design; with the crusher off nothing does
    test::Values after = values;
    after[paramCrush] = 0.0f;
    test::Renderer renderer{*engine, after.data()};
    renderer.run(8192, 256);
    for (size_t i = 0; i < renderer.left.size(); ++i) {
        ASSERT_EQ(renderer.left[i], 0.0f) << i;
        ASSERT_EQ(renderer.right[i], 0.0f) << i;
    }
}

TEST(SoundEngine, NoteRingStoresEntriesModuloItsSize) {
    auto engine = std::make_unique<SoundEngine>();
    // The three moduli differ, so a part, note and velocity combination repeats only after 3200
    // pushes. Each of the 300 entries is therefore unique, and a stale or misplaced one is
    // noticed.
    for (int32_t k = 0; k < 300; ++k) pushNoteRing(*engine, k % 5, k % 128, k % 100);
    EXPECT_EQ(engine->noteRingWrite.load(), 300u);
    // The write counter runs on to 300 without wrapping; only the slot index is taken modulo the
    // size. The newest noteRingSize entries survive, the last of them, k = 299, holding part 4,
    // note 43 and velocity 99.
    for (int32_t k = 300 - noteRingSize; k < 300; ++k) {
        const NoteRingEntry& entry = engine->noteRing[k % noteRingSize];
        EXPECT_EQ(entry.part, k % 5);
        EXPECT_EQ(entry.note, k % 128);
        EXPECT_EQ(entry.velocity, k % 100);
    }
}

}  // namespace
}  // namespace mpc
