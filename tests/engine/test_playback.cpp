// Playback around the scheduler: MIDI keys, the per-block snapshot, transposition, run modes and
// the song hand-over counters of render.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/playback.h"
#include "engine_rig.h"

namespace mpc {
namespace {

// Drives the engine at two levels: some tests call handleMidi or takeSnapshot directly and read
// the engine's fields, others push whole blocks through a test::Renderer and look at the
// transport, the voices and the note ring. Every test builds its own engine, and table-driven ones
// build one per row, so no state carries over. Songs are handed over as raw pointers while the
// test keeps the unique_ptr, so a song has to outlive the blocks rendered from it. Taking from the
// ring empties it, so a later take shows only what was scheduled since.
MidiInEvent midi(uint8_t status, uint8_t data1, uint8_t data2) { return {0, status, data1, data2, 3}; }

// A song whose lead plays a long note every beat and whose drums hit every beat.
std::unique_ptr<Song> beatSong() {
    auto song = test::emptySong();
    // Key 0 puts the song in C, which the ring note of 75 expected in TransposedNotesReachTheRing
    // counts on.
    song->key = 0;
    // A beat is 24 ticks, so the 96-tick loop holds events at 0, 24, 48 and 72 and closes without
    // a gap.
    song->tracks[0].loopTicks = 96;
    song->tracks[4].loopTicks = 96;
    for (int32_t tick = 0; tick < 96; tick += 24) {
        song->tracks[0].events.push_back(test::noteEvent(eventScaleStep, tick, 20, 0, 90));
        song->tracks[4].events.push_back(test::drumHit(tick, drumKick, 100));
    }
    return song;
}

// A voice in its release stage is still active but does not count here, so false means that every
// synth note has been let go, not that the output is silent.
bool anySynthSounding(const SoundEngine& engine) {
    for (const SynthVoice& voice : engine.voices) {
        if (voice.active && voice.stage != stageRelease) return true;
    }
    return false;
}

TEST(PlaybackMidi, KeysAreCountedOnceAndSetTheRoot) {
    auto engine = test::makeEngine(44100.0);
    engine->latch = false;
    // Three note ons on three channels: 60 comes twice but counts once, which leaves two held
    // keys. The last one has velocity 1, the smallest that is still a press, and sets the root to
    // 67 % 12 = 7.
    const MidiInEvent presses[] = {midi(0x90, 60, 100), midi(0x91, 60, 90), midi(0x9F, 67, 1)};
    handleMidi(*engine, presses, 3);
    EXPECT_EQ(engine->heldCount, 2);
    EXPECT_TRUE(engine->heldKeys[60]);
    EXPECT_TRUE(engine->heldKeys[67]);
    EXPECT_EQ(engine->keyRoot, 7);

    // note off by 0x80 and by a note on with velocity 0; a key not held changes nothing
    const MidiInEvent releases[] = {midi(0x80, 62, 0), midi(0x80, 60, 0), midi(0x95, 67, 0)};
    // The releases go in one per call so that the count and the root can be read after each.
    handleMidi(*engine, releases, 1);
    EXPECT_EQ(engine->heldCount, 2);
    handleMidi(*engine, releases + 1, 1);
    EXPECT_EQ(engine->heldCount, 1);
    EXPECT_EQ(engine->keyRoot, 7);  // the root is the latest press, not the last held key
    handleMidi(*engine, releases + 2, 1);
    EXPECT_EQ(engine->heldCount, 0);
    EXPECT_EQ(engine->keyRoot, -1);  // latch off: releasing the last key clears the root
}

TEST(PlaybackMidi, LatchKeepsTheRootAfterTheLastKey) {
    auto engine = test::makeEngine(44100.0);
    engine->latch = true;
    const MidiInEvent events[] = {midi(0x90, 65, 100), midi(0x80, 65, 0)};
    handleMidi(*engine, events, 2);
    EXPECT_EQ(engine->heldCount, 0);
    // 65 % 12 = 5 stays the root although no key is held any more.
    EXPECT_EQ(engine->keyRoot, 5);
}

TEST(PlaybackMidi, OutOfRangeNotesAndOtherMessagesAreIgnored) {
    auto engine = test::makeEngine(44100.0);
    // 200 and 128 lie beyond the MIDI notes 0 to 127. 0xA0 is key pressure, 0xE0 pitch bend and
    // 0xB0 with 7 channel volume, while 0x70 lacks the top bit that marks a status byte.
    const MidiInEvent events[] = {midi(0x90, 200, 100), midi(0xA0, 60, 100), midi(0xE0, 0, 64),
                                  midi(0xB0, 7, 100),   midi(0x70, 60, 100), midi(0x80, 128, 0)};
    handleMidi(*engine, events, 6);
    EXPECT_EQ(engine->heldCount, 0);
    EXPECT_EQ(engine->keyRoot, -1);
    handleMidi(*engine, nullptr, 5);  // a null list with a count is no MIDI
    EXPECT_EQ(engine->heldCount, 0);
}

TEST(PlaybackMidi, AllNotesOffAndAllSoundOffClearKeysAndReleaseSynthVoices) {
    // Controller 123 is all notes off and 120 all sound off; both have to meet the same
    // expectations, including that the drums are left alone.
    for (uint8_t controller : {uint8_t{123}, uint8_t{120}}) {
        SCOPED_TRACE(int(controller));
        auto engine = test::makeEngine(44100.0);
        auto song = beatSong();
        engine->song.store(song.get());
        const test::Values values = test::dryValues();
        test::Renderer renderer{*engine, values.data()};
        const MidiInEvent press = midi(0x90, 62, 100);
        // The press travels with the block so that there is something to clear: a held key, a
        // sounding lead and a ringing kick. The asserts below end the test if any of the sound is
        // missing, since the later checks could then pass on nothing.
        renderer.block(256, false, 0.0, &press, 1);
        ASSERT_TRUE(anySynthSounding(*engine));
        ASSERT_TRUE(engine->drums[drumKick].active);

        // A latched root outlives the release of its key, so the latch goes off here for keyRoot
        // to fall back to -1.
        engine->latch = false;
        // The key was pressed on channel 1 and this goes out on channel 4, so the clearing must
        // not depend on the channel.
        const MidiInEvent off = midi(0xB3, controller, 0);
        handleMidi(*engine, &off, 1);
        EXPECT_EQ(engine->heldCount, 0);
        EXPECT_FALSE(engine->heldKeys[62]);
        EXPECT_EQ(engine->keyRoot, -1);
        EXPECT_FALSE(anySynthSounding(*engine));
        for (const SynthVoice& voice : engine->voices) EXPECT_EQ(voice.gateSamples, 0);
        EXPECT_TRUE(engine->drums[drumKick].active);  // the drums ring on
    }
}

TEST(PlaybackMidi, PadHoldRestartsTheSongOnTheFirstKeyOnlyWhileTheHostIsStopped) {
    struct Case {
        int32_t runMode;
        bool hostPlaying;
        bool restarts;
    };
    // Run mode 0 is "Always", 1 "Transport" and 2 pad hold. Only pad hold with a stopped host
    // restarts; with the host playing, the position has to stay with the host.
    const Case cases[] = {{2, false, true}, {2, true, false}, {0, false, false}, {1, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "run " << c.runMode << " host " << c.hostPlaying);
        auto engine = test::makeEngine(44100.0);
        // No block is rendered in this test, so the mode, host flag and position that handleMidi
        // works on are written into the engine by hand.
        engine->runMode = c.runMode;
        engine->hostPlaying = c.hostPlaying;
        engine->positionBeats = 5.5;
        engine->windowValid = true;
        const MidiInEvent first = midi(0x90, 60, 100);
        handleMidi(*engine, &first, 1);
        EXPECT_EQ(engine->positionBeats, c.restarts ? 0.0 : 5.5);
        // A restart drops the window together with the position; without one, both stay as they
        // were.
        EXPECT_EQ(engine->windowValid, !c.restarts);
        // a second key while the first is held never restarts
        engine->positionBeats = 1.25;
        const MidiInEvent second = midi(0x90, 64, 100);
        handleMidi(*engine, &second, 1);
        EXPECT_EQ(engine->positionBeats, 1.25);
    }
}

TEST(PlaybackSnapshot, PartControlsAreMappedFromTheirParameters) {
    auto engine = test::makeEngine(44100.0);
    auto song = test::emptySong();
    test::Values values = test::defaultValues();
    values[paramLevel + 0] = 1.0f;
    values[paramTone + 1] = 1.0f;
    values[paramTone + 2] = 0.0f;
    values[paramLength + 3] = 1.0f;
    values[paramLength + 0] = 0.0f;
    values[paramEcho + 4] = 0.7f;
    values[paramSpace + 2] = 0.9f;
    values[paramOctave + 0] = -1.5f;  // rounds away from zero
    values[paramOctave + 1] = 0.5f;
    values[paramOctave + 2] = 2.0f;
    takeSnapshot(*engine, song.get(), values.data());
    // Level is scaled by 1.33. Part 1 was left at its default of 0.75, which comes out just under
    // 1.
    EXPECT_FLOAT_EQ(engine->partLevel[0], 1.33f);
    EXPECT_FLOAT_EQ(engine->partLevel[1], 0.75f * 1.33f);
    // Tone runs from 0..1 to -1..1, so the untouched part 0 lands in the middle at 0.
    EXPECT_EQ(engine->partTone[1], 1.0f);
    EXPECT_EQ(engine->partTone[2], -1.0f);
    EXPECT_EQ(engine->partTone[0], 0.0f);
    // Length becomes 2^((value - 0.5) * 3): 1 gives about 2.83, 0 gives about 0.35, and the
    // default leaves note lengths unchanged at exactly 1.
    EXPECT_FLOAT_EQ(engine->partLength[3], std::pow(2.0f, 1.5f));
    EXPECT_FLOAT_EQ(engine->partLength[0], std::pow(2.0f, -1.5f));
    EXPECT_EQ(engine->partLength[1], 1.0f);
    EXPECT_EQ(engine->partEcho[4], 0.7f);
    EXPECT_EQ(engine->partSpace[2], 0.9f);
    EXPECT_EQ(engine->partOctave[0], -2);
    // 0.5 tells this rounding from round-half-to-even, which would give 0; -1.5 would become -2
    // under both.
    EXPECT_EQ(engine->partOctave[1], 1);
    EXPECT_EQ(engine->partOctave[2], 2);
    EXPECT_EQ(engine->partOctave[3], 0);
}

TEST(PlaybackSnapshot, PartIsOnOnlyWhenPresentUnmutedAndForDrumsEnabled) {
    struct Case {
        const char* what;
        int32_t part;
        bool songLoaded;
        bool active;
        float mute;
        float drumsOn;
        bool on;
    };
    // Mute and drums-on are floats read as switches around one half: mute at 0.5 already silences
    // the part while 0.49 does not, and drums-on at 0.49 counts as off.
    const Case cases[] = {
        {"melodic present", 1, true, true, 0.0f, 1.0f, true},
        {"melodic muted", 1, true, true, 0.5f, 1.0f, false},
        {"melodic inactive", 1, true, false, 0.0f, 1.0f, false},
        {"melodic without song", 1, false, true, 0.0f, 1.0f, false},
        {"melodic ignores drums on", 2, true, true, 0.0f, 0.0f, true},
        {"drums present", 4, true, true, 0.49f, 1.0f, true},
        {"drums switched off", 4, true, true, 0.0f, 0.49f, false},
        {"drums muted", 4, true, true, 1.0f, 1.0f, false},
        {"drums inactive", 4, true, false, 0.0f, 1.0f, false},
        {"drums without song", 4, false, true, 0.0f, 1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto engine = test::makeEngine(44100.0);
        auto song = test::emptySong();
        song->tracks[c.part].active = c.active;
        test::Values values = test::defaultValues();
        values[paramMute + c.part] = c.mute;
        values[paramDrumsOn] = c.drumsOn;
        // A null song means none is loaded. The part must then be off although its track is active
        // and its parameters would let it play.
        takeSnapshot(*engine, c.songLoaded ? song.get() : nullptr, values.data());
        EXPECT_EQ(engine->partOn[c.part], c.on);
    }
}

TEST(PlaybackSnapshot, DrumToneAndLengthShapeTheKitCopy) {
    auto engine = test::makeEngine(44100.0);
    auto song = test::emptySong();
    // The hat tone starts close to its top so that a full tone control pushes it past 1 and the
    // clamp shows.
    song->kit.hatTone = 0.9f;
    test::Values values = test::defaultValues();
    values[paramTone + 4] = 1.0f;    // t = 1
    values[paramLength + 4] = 1.0f;  // g = 2^1.5
    takeSnapshot(*engine, song.get(), values.data());
    const float g = std::pow(2.0f, 1.5f);
    const DrumKit& kit = engine->drumKit;
    // The decays follow the length control by the factor g, about 2.83. The pitches follow the
    // tone control instead: up a quarter of an octave for the kick, 0.4 of one for the snare, and
    // not at all for the percussion.
    EXPECT_FLOAT_EQ(kit.kickDecay, song->kit.kickDecay * g);
    EXPECT_FLOAT_EQ(kit.snareDecay, song->kit.snareDecay * g);
    EXPECT_FLOAT_EQ(kit.hatDecay, song->kit.hatDecay * g);
    EXPECT_EQ(kit.hatTone, 1.0f);  // clamped
    EXPECT_FLOAT_EQ(kit.kickPitch, song->kit.kickPitch * std::pow(2.0f, 0.25f));
    EXPECT_FLOAT_EQ(kit.snarePitch, song->kit.snarePitch * std::pow(2.0f, 0.4f));
    EXPECT_EQ(kit.percPitch, song->kit.percPitch);
    EXPECT_EQ(song->kit.hatTone, 0.9f);  // the song itself is untouched

    // without a song the previous kit stays
    values[paramTone + 4] = 0.0f;
    takeSnapshot(*engine, nullptr, values.data());
    // The tone went from 1 down to 0 before this snapshot, so an unchanged 1.0 shows that the kit
    // was left alone.
    EXPECT_EQ(engine->drumKit.hatTone, 1.0f);
}

TEST(PlaybackTranspose, HeldKeyMovesTheSongToTheNearestPitchClassPlusKeyShift) {
    struct Case {
        int32_t songKey;
        int32_t keyRoot;
        float keyShift;
        float pads;
        // The distance from song key to root is wrapped into -6..5 and the key shift is added
        // afterwards. Song key 9 with root 2 is -7, which wraps to 5; root 7 over key 0 is 7,
        // wraps to -5, and a shift of 2 makes it -3. A distance of 6 goes down, not up.
        int32_t transpose;
    };
    // clang-format off
    const Case cases[] = {
        {0, 7, 0.0f, 0.0f, -5},   // +7 - 12: the nearest move
        {0, 7, 2.0f, 0.0f, -3},
        {0, 5, 0.0f, 0.0f, 5},
        {0, 6, 0.0f, 0.0f, -6},
        {9, 9, 0.0f, 0.0f, 0},
        {9, 2, 0.0f, 0.0f, 5},
        {0, -1, 0.0f, 0.0f, 0},   // no key
        {0, -1, -12.0f, 0.0f, -12},  // key shift applies without a key too
        {0, 7, 2.0f, 1.0f, 2},    // pads "Off": the key is ignored, the shift is not
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.songKey << " " << c.keyRoot << " " << c.keyShift);
        auto engine = test::makeEngine(44100.0);
        auto song = test::emptySong();
        song->key = c.songKey;
        engine->song.store(song.get());
        test::Values values = test::dryValues();
        values[paramKeyShift] = c.keyShift;
        values[paramPads] = c.pads;
        // The root is planted without a press, so no key is held, as after a latched release.
        engine->keyRoot = c.keyRoot;
        test::Renderer renderer{*engine, values.data()};
        // The transposition is settled during render, so one short block has to run before it can
        // be read.
        renderer.block(32);
        EXPECT_EQ(engine->transpose, c.transpose);
    }
}

TEST(PlaybackTranspose, TransposedNotesReachTheRing) {
    auto engine = test::makeEngine(44100.0);
    auto song = beatSong();  // lead scale step 0 in C: 12 * 5 + 0 + 0 + 12 = 72
    engine->song.store(song.get());
    test::Values values = test::dryValues();
    // No key is pressed, so the shift alone moves the lead: 72 + 3 = 75.
    values[paramKeyShift] = 3.0f;
    test::Renderer renderer{*engine, values.data()};
    test::RingReader ring;
    renderer.block(64);
    // The kick shares the ring, so only entries of part 0 are held to the pitch. Without this flag
    // the test would pass if the lead had scheduled nothing.
    bool found = false;
    for (const NoteRingEntry& entry : ring.take(*engine)) {
        if (entry.part == 0) {
            EXPECT_EQ(entry.note, 75);
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

TEST(PlaybackRunMode, TransportStoppedPlaysNothingAndReleasesNotesWhileDrumsDecay) {
    auto engine = test::makeEngine(44100.0);
    auto song = beatSong();
    engine->song.store(song.get());
    test::Values values = test::dryValues();
    values[paramRun] = 1.0f;
    test::Renderer renderer{*engine, values.data()};
    test::RingReader ring;
    renderer.block(512, true, 0.0);
    ASSERT_FALSE(ring.take(*engine).empty());
    ASSERT_TRUE(anySynthSounding(*engine));
    ASSERT_TRUE(engine->sounding);

    // host stops mid-song: no new notes over two beats, synth voices released, kick still rings
    for (int32_t i = 0; i < 8; ++i) renderer.block(32, false, 2.0 + i);
    EXPECT_FALSE(engine->sounding);
    EXPECT_TRUE(ring.take(*engine).empty());
    EXPECT_FALSE(anySynthSounding(*engine));
    EXPECT_TRUE(engine->drums[drumKick].active);
    // 22050 frames are one beat at this tempo, long enough for another lead note and kick to fall
    // due if the stop had not held.
    renderer.run(22050, 512);
    EXPECT_TRUE(ring.take(*engine).empty());
}

TEST(PlaybackRunMode, TransportFollowsTheHostPositionEvenWhenStopped) {
    auto engine = test::makeEngine(44100.0);
    test::Values values = test::dryValues();
    values[paramRun] = 1.0f;
    test::Renderer renderer{*engine, values.data()};
    // the position is that of the end of the mix, which runs outputLead frames ahead
    const double lead = engine->outputLead;
    renderer.block(32, false, 7.0);
    // Frames become beats by dividing by 22050, the samples per beat at the rig's tempo. No song
    // is loaded, so the position has to follow the host without one.
    EXPECT_DOUBLE_EQ(engine->positionBeats, 7.0 + (32.0 + lead) / 22050.0);
    values[paramRun] = 0.0f;  // "Always" free-runs from there while the host is stopped
    renderer.block(32, false, 100.0);
    // The host's 100.0 is ignored and the old position moves on by this block's 32 frames. The
    // lead is not added again because the mix is already that far ahead.
    EXPECT_DOUBLE_EQ(engine->positionBeats, 7.0 + (32.0 + lead) / 22050.0 + 32.0 / 22050.0);
}

TEST(PlaybackRunMode, PadHoldPlaysWhileAKeyIsHeldAndStopsAtTheNextChunkAfterRelease) {
    auto engine = test::makeEngine(44100.0);
    auto song = beatSong();
    engine->song.store(song.get());
    test::Values values = test::dryValues();
    values[paramRun] = 2.0f;
    test::Renderer renderer{*engine, values.data()};
    test::RingReader ring;

    renderer.block(2048);
    EXPECT_TRUE(ring.take(*engine).empty());  // no key: silence
    EXPECT_FALSE(engine->sounding);

    const MidiInEvent press = midi(0x90, 62, 100);
    renderer.block(64, false, 0.0, &press, 1);
    EXPECT_TRUE(engine->sounding);
    EXPECT_EQ(ring.take(*engine).size(), 2u);  // the lead and the kick at tick 0
    // the silent lines let the song start on the key's frame: the mix is outputLead ahead
    EXPECT_NEAR(engine->positionBeats, (64.0 + engine->outputLead) / 22050.0, 1e-12);
    // Frame 2048 is the first one of the block that carried the press, so sound there means that
    // the key is heard without delay.
    EXPECT_GT(std::fabs(renderer.left[2048]) + std::fabs(renderer.right[2048]), 0.0f);

    // 44100 frames are two beats, so the held key must bring new notes after those of the first
    // block.
    renderer.run(44100, 512);
    EXPECT_FALSE(ring.take(*engine).empty());
    const MidiInEvent release = midi(0x80, 62, 0);
    // A chunk is 32 frames, so a block of this length is sure to reach a chunk boundary, where the
    // release stops the song.
    renderer.block(32, false, 0.0, &release, 1);
    EXPECT_FALSE(engine->sounding);
    EXPECT_FALSE(anySynthSounding(*engine));
    EXPECT_EQ(engine->keyRoot, 2);  // latch keeps the root for the next press
    renderer.run(44100, 512);
    EXPECT_TRUE(ring.take(*engine).empty());
}

TEST(PlaybackRunMode, PlayOffStopsEveryMode) {
    for (float run : {0.0f, 1.0f, 2.0f}) {
        SCOPED_TRACE(run);
        auto engine = test::makeEngine(44100.0);
        auto song = beatSong();
        engine->song.store(song.get());
        test::Values values = test::dryValues();
        values[paramRun] = run;
        values[paramPlay] = 0.0f;
        test::Renderer renderer{*engine, values.data()};
        test::RingReader ring;
        const MidiInEvent press = midi(0x90, 62, 100);
        // With the host playing and a key pressed in the same block, each mode has what it needs
        // to run, which leaves the play switch as the one reason for an empty ring.
        renderer.block(512, true, 0.0, &press, 1);
        renderer.run(44100, 512);
        EXPECT_TRUE(ring.take(*engine).empty());
        EXPECT_FALSE(engine->sounding);
    }
}

TEST(PlaybackRender, TempoIsClampedAndSetsSamplesPerBeat) {
    struct Case {
        double tempo;
        double samplesPerBeat;
    };
    // Samples per beat are 44100 * 60 / tempo. 10 is raised to 30, giving 88200, and 1000 is cut
    // to 300, giving 8820. NaN compares false with everything, so it needs a fallback of its own,
    // here 120.
    const Case cases[] = {
        {120.0, 22050.0}, {10.0, 88200.0}, {1000.0, 8820.0}, {90.0, 29400.0}, {NAN, 22050.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tempo);
        auto engine = test::makeEngine(44100.0);
        const test::Values values = test::dryValues();
        test::Renderer renderer{*engine, values.data(), c.tempo};
        renderer.block(32);
        EXPECT_DOUBLE_EQ(engine->samplesPerBeat, c.samplesPerBeat);
    }
}

TEST(PlaybackRender, EachCallCountsItselfAndEndsNotRendering) {
    auto engine = test::makeEngine(44100.0);
    const test::Values values = test::dryValues();
    test::Renderer renderer{*engine, values.data()};
    renderer.block(100);
    // A call for 0 frames counts too: the counter follows calls, not audio, and the rendering flag
    // has to come down even when there was nothing to mix.
    renderer.block(0);
    EXPECT_EQ(engine->renderCount.load(), 2);
    EXPECT_FALSE(engine->rendering.load());
}

TEST(PlaybackRender, ASonglessRenderSchedulesNothingButLetsTailsDecay) {
    auto engine = test::makeEngine(44100.0);
    auto song = beatSong();
    engine->song.store(song.get());
    const test::Values values = test::defaultValues();
    test::Renderer renderer{*engine, values.data()};
    test::RingReader ring;
    renderer.block(4096);
    // The entries scheduled while the song was loaded are thrown away here, or the check for an
    // empty ring below would find them.
    ring.take(*engine);
    engine->song.store(nullptr);
    // Emptying the output makes frame 0 the first one without a song, so the energy measured below
    // can only come from tails.
    renderer.left.clear();
    renderer.right.clear();
    renderer.run(44100 * 3, 512);
    EXPECT_TRUE(ring.take(*engine).empty());
    EXPECT_GT(test::energy(renderer.left, 0, 4096), 0.0);  // the tails still sound
    EXPECT_TRUE(test::allFiniteWithin(renderer.left, 1.0f));
    // Three seconds without new notes have to be enough for each synth voice to finish its release
    // and switch itself off.
    for (const SynthVoice& voice : engine->voices) EXPECT_FALSE(voice.active);
}

TEST(PlaybackRender, ASongChangeKeepsThePosition) {
    auto engine = test::makeEngine(44100.0);
    auto first = beatSong();
    auto second = beatSong();
    engine->song.store(first.get());
    const test::Values values = test::dryValues();
    test::Renderer renderer{*engine, values.data()};
    renderer.run(30000, 500);
    const double position = engine->positionBeats;
    engine->song.store(second.get());
    // 30000 frames end 16 frames into a chunk: the next 500 finish it and mix 16 more chunks
    renderer.block(500);
    // The position counts mixed chunks, not frames handed out, so a request for 500 frames moves
    // it by 16 * 32 = 512.
    EXPECT_NEAR(engine->positionBeats, position + 512.0 / 22050.0, 1e-12);
}

}  // namespace
}  // namespace mpc
