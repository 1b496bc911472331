// Starting one event: gate and patch shaping, voice choice (one at a time, slide, stealing),
// pan, velocity, strum, drum hits and the played-notes ring.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/playback.h"
#include "engine_rig.h"

namespace mpc {
namespace {

// An engine at 44100 Hz and 120 beats per minute with a hand-built C major song whose current
// chord is C E G (the Song defaults) and the part snapshot at its defaults.
struct EventRig {
    std::unique_ptr<SoundEngine> engine = test::makeEngine(44100.0);
    std::unique_ptr<Song> song = test::emptySong();
    test::Values values = test::dryValues();

    EventRig() {
        song->key = 0;
        // The other steps already hold the major values, so only the third, sixth and seventh are
        // set here.
        song->modeIntervals[2] = 4;  // C major: 0 2 4 5 7 9 11
        song->modeIntervals[5] = 9;
        song->modeIntervals[6] = 11;
        // Taken once here so a test can play straight away.
        snapshot();
    }
    // Control values reach the engine only through this call, so a test that edits values must
    // call it again before play. Edits to the song's tracks or patches need no new snapshot,
    // because play hands the song itself to playEvent.
    void snapshot() { takeSnapshot(*engine, song.get(), values.data()); }
    void play(int32_t part, const NoteEvent& e, int32_t offset = 0, int32_t transposition = 0) {
        // The event's own start serves as its play time, so a test shifts a note only through
        // offset, counted in samples.
        playEvent(*engine, *song, part, e, e.start, transposition, offset);
    }
    // All parts share one flat voice array, each owning voicesPerPart neighbouring slots. The
    // reference lets a test alter a slot as well as read it.
    SynthVoice& slot(int32_t part, int32_t i) { return engine->voices[part * voicesPerPart + i]; }
    // Counts releasing voices too, since a released voice stays active while it fades.
    int32_t activeIn(int32_t part) {
        int32_t n = 0;
        for (int32_t i = 0; i < voicesPerPart; ++i) n += slot(part, i).active ? 1 : 0;
        return n;
    }
};

// The default length of 24 ticks is one beat, 22050 samples at 120 beats per minute and 44100 Hz.
// Without flagAccent the velocity of a freshly started note is scaled by 0.92.
NoteEvent step(int8_t degree, int32_t length = 24, uint8_t velocity = 100, uint8_t flags = 0) {
    return test::noteEvent(eventScaleStep, 0, length, degree, velocity, flags);
}

TEST(PlayEvent, GateFollowsLengthAndLengthControlWithASixteenSampleFloor) {
    struct Case {
        int32_t ticks;
        float lengthValue;
        int32_t offset;
        int32_t gate;  // gateSamples handed to the voice
    };
    // Gate factor at length control 1.0, about 2.83; at 0.5 the factor is 1. Six ticks are 5512.5
    // samples, so the last case expects 15591 after truncation.
    const float g = std::pow(2.0f, 1.5f);
    const Case cases[] = {
        {24, 0.5f, 0, 22050},
        {24, 0.5f, 5, 22050 + 5 + 5},  // the offset adds to the gate and to the start delay
        {0, 0.5f, 0, 16},
        {0, 0.5f, 3, 16 + 3 + 3},
        {6, 1.0f, 0, static_cast<int32_t>(22050.0 / 24.0 * 6 * g)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ticks << " " << c.lengthValue << " " << c.offset);
        // A new rig for each case keeps slot 0 free, so the note under test lands there.
        EventRig rig;
        rig.values[paramLength + 0] = c.lengthValue;
        rig.snapshot();
        rig.play(0, step(0, c.ticks, 100, flagAccent), c.offset);
        EXPECT_EQ(rig.slot(0, 0).gateSamples, c.gate);
        EXPECT_EQ(rig.slot(0, 0).startDelay, static_cast<float>(c.offset));
    }
}

TEST(PlayEvent, LengthControlScalesDecayReleaseAndPluckDamping) {
    EventRig rig;
    Patch& patch = rig.song->tracks[1].patch;
    patch.kind = kindPluck;
    patch.decay = 0.4f;
    patch.release = 0.3f;
    patch.pluckDamping = 0.8f;
    rig.values[paramLength + 1] = 1.0f;
    rig.snapshot();
    // Read after the snapshot, which is what turns the control value into this factor.
    const float g = rig.engine->partLength[1];
    rig.play(1, step(0));
    // Stays valid through the later notes: slot 0 is still sounding, so they take slots 1 and 2.
    const Patch& copy = rig.slot(1, 0).patch;
    EXPECT_FLOAT_EQ(copy.decay, 0.4f * g);
    EXPECT_FLOAT_EQ(copy.release, 0.3f * std::sqrt(g));
    // The factor stretches the distance from full damping, not the damping itself: 1 - 0.8 = 0.2
    // is multiplied by g, so a longer length gives less damping.
    EXPECT_FLOAT_EQ(copy.pluckDamping, 1.0f - g * 0.2f);
    EXPECT_EQ(patch.decay, 0.4f);  // the song's patch stays as it is

    // a long length would push the damping below zero: clamped
    patch.pluckDamping = 0.1f;
    rig.play(1, step(1));
    EXPECT_EQ(rig.slot(1, 1).patch.pluckDamping, 0.0f);

    // only Pluck has its damping changed
    patch.kind = kindAnalog;
    rig.play(1, step(2));
    EXPECT_EQ(rig.slot(1, 2).patch.pluckDamping, 0.1f);
}

TEST(PlayEvent, PitchVelocityAndPanOfASingleNote) {
    struct Case {
        int32_t part;
        uint8_t flags;
        float velocity;
        float pan;
    };
    // clang-format off
    const Case cases[] = {
        {0, 0, 100 / 127.0f * 0.92f, 0.1f},
        {0, flagAccent, 100 / 127.0f, 0.1f},
        {1, 0, 100 / 127.0f * 0.92f, 0.0f},
        {2, flagAccent, 100 / 127.0f, 0.0f},
        {3, 0, 100 / 127.0f * 0.92f, -0.15f},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        EventRig rig;
        rig.song->tracks[c.part].baseOctave = 4;  // scale step 0 in C: 12 * 4 + 12 = 60
        rig.play(c.part, step(0, 24, 100, c.flags));
        const SynthVoice& voice = rig.slot(c.part, 0);
        ASSERT_TRUE(voice.active);
        EXPECT_EQ(voice.note, 60);
        // Note 60 lies nine semitones below the 440 Hz A (note 69), about 261.6 Hz.
        EXPECT_FLOAT_EQ(voice.targetFreq, 440.0f * std::pow(2.0f, -9.0f / 12.0f));
        EXPECT_FLOAT_EQ(voice.velocity, c.velocity);
        EXPECT_FLOAT_EQ(voice.pan, c.pan);
    }
}

TEST(PlayEvent, ChordNotesSpreadAcrossTheStereoFieldAndStrum) {
    EventRig rig;
    // 10 ms is 441 samples, so with the offset of 4 the three notes start after about 4, 445 and
    // 886 samples.
    rig.song->tracks[1].strumMs = 10.0f;
    rig.song->tracks[1].patch.chordSpread = 0.3f;
    rig.play(1, test::noteEvent(eventWholeChord, 0, 24, 0, 80), 4);
    const int expectedNotes[] = {60, 64, 67};
    const float expectedPans[] = {-0.3f, 0.0f, 0.3f};
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const SynthVoice& voice = rig.slot(1, i);
        ASSERT_TRUE(voice.active);
        EXPECT_EQ(voice.note, expectedNotes[i]);
        EXPECT_FLOAT_EQ(voice.pan, expectedPans[i]);
        const float delay = 4.0f + static_cast<float>(i) * 10.0f * 0.001f * 44100.0f;
        EXPECT_FLOAT_EQ(voice.startDelay, delay);
        // The gate grows by the offset and again by the note's whole delay, strum included, so
        // later notes of the chord get longer gates: 22058 for the first, about 22499 for the
        // second.
        EXPECT_EQ(voice.gateSamples, 22050 + 4 + static_cast<int32_t>(delay));
        // Each chord note takes its own stamp from noteCounter, so the notes of one chord still
        // have an order for stealing.
        EXPECT_EQ(voice.age, i + 1);
    }
    EXPECT_EQ(rig.engine->noteCounter, 3);
}

TEST(PlayEvent, AChordWithoutVoicingStartsNothingAndWritesNoRingEntry) {
    EventRig rig;
    for (Chord& chord : rig.song->chords) chord.voicingCount = 0;
    rig.play(1, test::noteEvent(eventWholeChord, 0, 24, 0, 80));
    EXPECT_EQ(rig.activeIn(1), 0);
    EXPECT_EQ(rig.engine->noteRingWrite.load(), 0u);
    EXPECT_EQ(rig.engine->noteCounter, 0);
}

TEST(PlayEvent, OneAtATimeReleasesTheSoundingNoteIntoTheSecondSlot) {
    struct Case {
        const char* what;
        int32_t part;
        int32_t polyphony;
    };
    // The lead needs polyphony 1 to play one note at a time; the bass does so even with 4 set in
    // its patch.
    const Case cases[] = {{"mono lead", 0, 1}, {"bass at any polyphony", 2, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EventRig rig;
        rig.song->tracks[c.part].patch.polyphony = c.polyphony;
        rig.play(c.part, step(0));
        rig.play(c.part, step(2));
        // The new note always takes slot 0 and the old one moves to slot 1 to fade out.
        EXPECT_EQ(rig.slot(c.part, 0).note, rig.slot(c.part, 1).note + 4);  // C then E
        EXPECT_EQ(rig.slot(c.part, 0).stage, stageAttack);
        EXPECT_TRUE(rig.slot(c.part, 1).active);
        EXPECT_EQ(rig.slot(c.part, 1).stage, stageRelease);
        EXPECT_EQ(rig.slot(c.part, 1).gateSamples, 0);
        // a third note recycles the released slot: still only two voices
        rig.play(c.part, step(4));
        EXPECT_EQ(rig.activeIn(c.part), 2);
        // The E moved to slot 1 in place of the fading C, so G is 7 - 4 = 3 semitones above it.
        EXPECT_EQ(rig.slot(c.part, 0).note, rig.slot(c.part, 1).note + 3);  // G over E
    }
}

TEST(PlayEvent, ASlideTiesToTheSoundingNoteWithoutRestampingItsAge) {
    EventRig rig;
    rig.song->tracks[2].patch.glide = 0.05f;
    rig.play(2, step(0));
    const int32_t age = rig.slot(2, 0).age;
    const int32_t firstNote = rig.slot(2, 0).note;
    rig.play(2, step(4, 24, 64, flagSlide));
    const SynthVoice& voice = rig.slot(2, 0);
    EXPECT_EQ(voice.note, firstNote + 7);
    EXPECT_EQ(voice.age, age);
    // A tie reuses the sounding voice and takes no new stamp, yet it still writes its own ring
    // entry, hence two entries below.
    EXPECT_EQ(rig.engine->noteCounter, 1);
    EXPECT_FLOAT_EQ(voice.velocity, 64 / 127.0f);  // no accent factor on a tie
    EXPECT_EQ(voice.pan, 0.0f);
    EXPECT_FALSE(rig.slot(2, 1).active);
    EXPECT_EQ(rig.engine->noteRingWrite.load(), 2u);

    // a slide onto a releasing note starts it afresh
    releaseVoice(rig.slot(2, 0));
    rig.play(2, step(2, 24, 64, flagSlide));
    EXPECT_EQ(rig.slot(2, 0).stage, stageAttack);
    EXPECT_EQ(rig.slot(2, 0).age, 2);
}

TEST(PlayEvent, PolyphonicPartsStealTheOldestOfTheirOwnSlots) {
    struct Case {
        int32_t part;
        int32_t voices;
    };
    // The voice count is the part's own limit, which holds although every patch asks for a
    // polyphony of 8.
    const Case cases[] = {{0, 2}, {1, 6}, {3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        EventRig rig;
        rig.song->tracks[c.part].patch.polyphony = 8;
        // Rising scale steps give each slot a different note and ages 1 up to the count, so slot 0
        // is the oldest and a replaced note can be told by its pitch.
        for (int8_t i = 0; i < c.voices; ++i) rig.play(c.part, step(i));
        EXPECT_EQ(rig.activeIn(c.part), c.voices);
        // one more: the slot with the first (oldest) note is taken, no slot beyond the count
        const int32_t before = rig.slot(c.part, 0).note;
        rig.play(c.part, step(static_cast<int8_t>(c.voices)));
        EXPECT_EQ(rig.activeIn(c.part), c.voices);
        EXPECT_NE(rig.slot(c.part, 0).note, before);
        EXPECT_EQ(rig.slot(c.part, 0).age, c.voices + 1);
        // and the next steal takes the then oldest, slot 1
        rig.play(c.part, step(0));
        EXPECT_EQ(rig.slot(c.part, 1).age, c.voices + 2);
    }
}

TEST(PlayEvent, AFreeSlotIsPreferredOverStealing) {
    EventRig rig;
    rig.play(1, step(0));
    rig.play(1, step(1));
    rig.play(1, step(2));
    // Slot 1 is not the oldest, so the new note landing there with age 4 shows that free slots are
    // searched before any voice is stolen.
    rig.slot(1, 1).active = false;  // finished
    rig.play(1, step(3));
    EXPECT_EQ(rig.slot(1, 1).age, 4);
    EXPECT_EQ(rig.slot(1, 0).age, 1);
}

TEST(PlayEvent, NotesAndDrumHitsAreWrittenToTheRing) {
    EventRig rig;
    rig.song->tracks[0].baseOctave = 4;
    rig.play(0, step(0, 24, 99), 0, 2);  // transposed by 2: 62
    rig.play(4, test::drumHit(0, drumOpenHat, 77));
    rig.play(1, test::noteEvent(eventWholeChord, 0, 24, 0, 50));
    // Entries keep the raw velocity, before any accent scaling. The drum hit is logged as note 36
    // + 4 * 4 = 52, and the chord writes one entry per note.
    const NoteRingEntry expected[] = {
        {0, 62, 99}, {4, 36 + 4 * 4, 77}, {1, 60, 50}, {1, 64, 50}, {1, 67, 50}};
    // One note, one drum hit and three chord notes make five; stopping here on a mismatch avoids
    // comparing entries that were not written.
    ASSERT_EQ(rig.engine->noteRingWrite.load(), 5u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rig.engine->noteRing[i].part, expected[i].part);
        EXPECT_EQ(rig.engine->noteRing[i].note, expected[i].note);
        EXPECT_EQ(rig.engine->noteRing[i].velocity, expected[i].velocity);
    }
}

TEST(PlayEvent, DrumHitsTriggerTheirVoiceWithTheKitCopy) {
    EventRig rig;
    rig.play(4, test::drumHit(0, drumClap, 127));
    EXPECT_TRUE(rig.engine->drums[drumClap].active);
    // Full velocity 127 maps to exactly 1.0, so the comparison needs no tolerance.
    EXPECT_EQ(rig.engine->drums[drumClap].velocity, 1.0f);
    for (int32_t d = 0; d < drumVoiceCount; ++d) {
        if (d != drumClap) {
            EXPECT_FALSE(rig.engine->drums[d].active) << d;
        }
    }
    EXPECT_EQ(rig.engine->noteCounter, 0);  // drum hits do not stamp synth voices
}

}  // namespace
}  // namespace mpc
