// The output grid: the same samples whatever the host's block sizes, notes sounding on their host
// frames with the wobble on and off, MIDI keys at the first chunk start at or after their frame,
// runs that start while the output rings, and a free-running clock that never sticks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "engine/effects.h"
#include "engine/playback.h"
#include "engine/song_notes.h"
#include "engine_rig.h"
#include "true_peak_meter.h"

namespace mpc {
namespace {

// The song's suggested effect settings over the rig's defaults, as a roll writes them.
// A MIDI message at a frame counted from the start of the render.
struct TimedEvent {
    int64_t frame;
    MidiInEvent event;
};

struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
    bool operator==(const Stereo& other) const { return left == other.left && right == other.right; }
};

// Renders `frames` from a fresh engine in calls whose sizes come from `sizes` (cycled), with the
// host position of each call's first frame when following the host, and the events handed to the
// call holding their frame.
Stereo renderSplit(const Song& song, const test::Values& values, double rate, int64_t frames,
                   const std::vector<int32_t>& sizes, bool hostPlaying,
                   const std::vector<TimedEvent>& timed = {}, double tempo = 120.0, double startBeats = 0.0,
                   double jitter = 0.0) {
    auto engine = test::makeEngine(rate);
    engine->song.store(&song);
    Stereo out;
    out.left.assign(static_cast<size_t>(frames), 0.0f);
    out.right.assign(static_cast<size_t>(frames), 0.0f);
    const double spb = rate * 60.0 / tempo;
    std::vector<MidiInEvent> events;
    size_t call = 0;
    for (int64_t at = 0; at < frames; ++call) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(sizes[call % sizes.size()], frames - at));
        events.clear();
        for (const TimedEvent& t : timed) {
            if (t.frame >= at && t.frame < at + n) {
                MidiInEvent e = t.event;
                e.deltaFrames = static_cast<int32_t>(t.frame - at);
                events.push_back(e);
            }
        }
        render(*engine, out.left.data() + at, out.right.data() + at, n, values.data(), hostPlaying,
               events.empty() ? nullptr : events.data(), static_cast<int32_t>(events.size()), tempo,
               startBeats + static_cast<double>(at) / spb + (call % 2 == 1 ? jitter : -jitter));
        at += n;
    }
    return out;
}

std::vector<int32_t> randomSizes(uint32_t seed, int32_t count, int32_t largest) {
    std::vector<int32_t> sizes;
    uint32_t state = seed;
    for (int32_t i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        sizes.push_back(1 + static_cast<int32_t>((state >> 8) % static_cast<uint32_t>(largest)));
    }
    return sizes;
}

// First frame at which either channel is not zero, -1 when none is.
int64_t firstSound(const Stereo& s, int64_t from = 0) {
    for (size_t i = static_cast<size_t>(from); i < s.left.size(); ++i) {
        if (s.left[i] != 0.0f || s.right[i] != 0.0f) return static_cast<int64_t>(i);
    }
    return -1;
}

TEST(OutputGrid, EveryBlockSplitGivesTheSameSamplesOverSongsOfEveryGenre) {
    const std::vector<std::vector<int32_t>> splits = {
        {1},
        {2},
        {31},
        {32},
        {33},
        {64},
        {100},
        {441},
        {512},
        {1000},
        {4096},
        {8192},
        {1, 2, 4093, 32, 7, 511},
        randomSizes(7, 200, 2000),
        randomSizes(99, 300, 64),
    };
    constexpr double rate = 44100.0;
    constexpr int64_t frames = 16000;
    for (int32_t genre = 1; genre <= 11; ++genre) {
        SCOPED_TRACE(genre);
        const auto song = test::generatedSong(0x5EED0000u + static_cast<uint32_t>(genre) * 131u, genre);
        test::Values values = test::songValues(*song);
        if (genre % 2 == 0) {  // make sure the pump and the wobble run in half the songs
            values[paramPump] = 0.6f;
            values[paramWobble] = 0.4f;
        }
        // keys at frames that fall inside chunks: a transposition, a second key, all notes off
        const std::vector<TimedEvent> keys = {
            {3000, {0, 0x90, 67, 100, 3}}, {9001, {0, 0x90, 70, 90, 3}}, {14017, {0, 0xB0, 123, 0, 3}}};
        for (bool host : {false, true}) {
            SCOPED_TRACE(host ? "host positions" : "free running");
            const Stereo reference = renderSplit(*song, values, rate, frames, {512}, host, keys);
            ASSERT_GT(test::energy(reference.left), 0.0);
            for (const auto& sizes : splits) {
                SCOPED_TRACE(testing::Message() << "first block " << sizes[0] << " of " << sizes.size());
                EXPECT_TRUE(renderSplit(*song, values, rate, frames, sizes, host, keys) == reference);
            }
        }
    }
}

TEST(OutputGrid, AHostPositionThatJumpsIsFollowedAndOneThatAgreesChangesNothing) {
    const auto song = test::generatedSong(0xB10C5u, 4);
    const test::Values values = test::songValues(*song);
    const Stereo agreeing = renderSplit(*song, values, 44100.0, 30000, {333}, true);
    // the same song started one beat later by the host plays differently from its first frame
    const Stereo later = renderSplit(*song, values, 44100.0, 30000, {333}, true, {}, 120.0, 1.0);
    EXPECT_FALSE(agreeing == later);
    // a host whose positions after the first block agree within half a frame (2.3e-5 beats)
    // keeps the anchor: the same samples as one that agrees exactly
    const std::vector<TimedEvent> none;
    auto jittered = [&](double jitter) {
        auto engine = test::makeEngine(44100.0);
        engine->song.store(song.get());
        Stereo out{std::vector<float>(30000, 0.0f), std::vector<float>(30000, 0.0f)};
        for (int64_t at = 0, call = 0; at < 30000; at += 333, ++call) {
            const auto n = static_cast<int32_t>(std::min<int64_t>(333, 30000 - at));
            const double off = call == 0 ? 0.0 : (call % 2 == 1 ? jitter : -jitter);
            render(*engine, out.left.data() + at, out.right.data() + at, n, values.data(), true, nullptr, 0,
                   120.0, at / 22050.0 + off);
        }
        return out;
    };
    EXPECT_TRUE(jittered(1.0e-5) == agreeing);
    EXPECT_FALSE(jittered(1.0e-3) == agreeing);  // 22 frames off: followed as jumps
}

// The first sound of a song against the first note of its enumeration, at several rates, with the
// wobble off, just above its threshold and at the song's suggestion.
TEST(OutputGrid, TheFirstOnsetOfEverySongIsOnTheFirstEnumeratedNote) {
    const double rates[] = {22050.0, 44100.0, 48000.0, 96000.0};
    for (int32_t genre = 1; genre <= 11; ++genre) {
        const auto song = test::generatedSong(0x0E5E7000u + static_cast<uint32_t>(genre), genre);
        const double rate = rates[genre % 4];
        SCOPED_TRACE(testing::Message() << "genre " << genre << " at " << rate);
        for (float wobble : {0.0f, 0.0011f, std::max(song->wobble, 0.2f)}) {
            SCOPED_TRACE(wobble);
            test::Values values = test::songValues(*song);
            values[paramWobble] = wobble;
            NoteSchedule schedule;
            schedule.values = values.data();
            schedule.sampleRate = static_cast<float>(rate);
            schedule.frames = static_cast<int64_t>(rate * 4.0);
            const std::vector<SongNote> notes = songNotes(*song, schedule);
            ASSERT_FALSE(notes.empty());
            int64_t firstNote = notes.front().startFrame;
            for (const SongNote& n : notes) firstNote = std::min(firstNote, n.startFrame);
            // enough frames to hear the first note
            const int64_t frames =
                std::min<int64_t>(schedule.frames, firstNote + static_cast<int64_t>(rate / 20.0));
            for (bool host : {false, true}) {
                const Stereo out = renderSplit(*song, values, rate, frames, {512}, host);
                const int64_t onset = firstSound(out);
                ASSERT_GE(onset, 0);
                // within 1 ms, and the wobble's own sweep at that amount
                const double allowed = rate * (0.001 + wobble * (wobbleSlowSeconds + wobbleFastSeconds));
                EXPECT_LE(std::fabs(static_cast<double>(onset - firstNote)), allowed)
                    << "onset " << onset << " first note " << firstNote;
            }
        }
    }
}

// A song of one short kick per bar (nothing else, no sends): every hit is an onset after silence.
// (A host pre-roll starts the run on silent lines; the hits after it show the steady state.)
std::unique_ptr<Song> barKickSong() {
    auto song = test::emptySong();
    song->kit.kickDecay = 0.02f;
    song->kit.kickClick = 0.0f;
    song->tracks[drumsTrack].loopTicks = 96;
    song->tracks[drumsTrack].events = {test::drumHit(0, drumKick, 120)};
    return song;
}

// Frames at which sound starts after at least `gap` frames of silence.
std::vector<int64_t> onsets(const Stereo& s, int64_t gap) {
    std::vector<int64_t> found;
    int64_t quiet = gap;
    for (size_t i = 0; i < s.left.size(); ++i) {
        const bool sound = s.left[i] != 0.0f || s.right[i] != 0.0f;
        if (sound && quiet >= gap) found.push_back(static_cast<int64_t>(i));
        quiet = sound ? 0 : quiet + 1;
    }
    return found;
}

// A song holding one short note of part `part` (a hit of `drum` for the drums) at `tick`, and
// nothing else, with the patches and kit of a generated song of the genre. The patch attacks at
// once: a slow attack, or the Chip's stepped amplitude, stays at zero for a while after the start.
std::unique_ptr<Song> oneNoteSong(int32_t genre, int32_t part, int32_t tick, int8_t drum) {
    auto song = test::generatedSong(0x0A5E7000u + static_cast<uint32_t>(genre), genre);
    for (Track& track : song->tracks) track.events.clear();
    Track& track = song->tracks[part];
    track.active = true;
    track.loopTicks = 96 * 16;  // plays once in the render
    track.patch.attack = 0.0f;
    track.events = {part == drumsTrack ? test::drumHit(tick, drum, 110)
                                       : test::noteEvent(eventScaleStep, tick, 6, 0, 110)};
    return song;
}

// Every part's notes sound on their host frames, wherever in its chunk the frame falls: one note
// alone after a host pre-roll of half a beat (the run starts on silent lines), its first sound
// against the frame of its tick, with the wobble off, just above its threshold and turned up.
TEST(OutputGrid, EveryPartsNotesSoundOnTheirHostFramesAtEveryRate) {
    const double rates[] = {8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0};
    const int32_t ticks[] = {7, 29, 53, 74};  // a quarter to three beats in, off the chunk grid
    for (size_t r = 0; r < std::size(rates); ++r) {
        const double rate = rates[r];
        const double spb = rate / 2.0;  // 120 beats per minute
        const double preRoll = spb / 2.0;
        for (int32_t part = 0; part < trackCount; ++part) {
            for (size_t k = 0; k < std::size(ticks); ++k) {
                const auto genre = static_cast<int32_t>(
                    1 + (3 * part + 4 * static_cast<int32_t>(r) + static_cast<int32_t>(k)) % 11);
                const auto drum = static_cast<int8_t>((part + static_cast<int32_t>(r + k)) % drumVoiceCount);
                const auto song = oneNoteSong(genre, part, ticks[k], drum);
                const double due = preRoll + ticks[k] / static_cast<double>(ticksPerBeat) * spb;
                const auto frames = static_cast<int64_t>(due + 0.05 * rate);
                for (float wobble : {0.0f, 0.0011f, 0.3f, 1.0f}) {
                    SCOPED_TRACE(testing::Message()
                                 << rate << " Hz, part " << part << " (genre " << genre << ", drum "
                                 << int(drum) << "), tick " << ticks[k] << ", wobble " << wobble);
                    test::Values values = test::dryValues();
                    values[paramWobble] = wobble;
                    const Stereo out = renderSplit(*song, values, rate, frames, {441}, true, {}, 120.0, -0.5);
                    const int64_t onset = firstSound(out);
                    ASSERT_GE(onset, 0);
                    const double allowed = rate * (0.001 + wobble * (wobbleSlowSeconds + wobbleFastSeconds));
                    EXPECT_LE(std::fabs(static_cast<double>(onset) - due), allowed)
                        << "onset " << onset << ", due " << due;
                }
            }
        }
    }
}

// Repeated hits in a steady run, every bar at another place in its chunk: each one sounds on its
// host frame, the last ones long after the run settled.
TEST(OutputGrid, EveryHitOfAKickPerBarSoundsOnItsHostFrame) {
    for (double rate : {8000.0, 22050.0, 44100.0, 96000.0}) {
        SCOPED_TRACE(rate);
        const auto song = barKickSong();
        song->tracks[drumsTrack].events = {test::drumHit(5, drumKick, 120)};
        const double spb = rate * 60.0 / 97.0;  // 97 beats per minute: frames per tick not whole
        const double preRoll = spb / 2.0;
        const auto frames = static_cast<int64_t>(preRoll + 30.0 * spb);
        const Stereo out = renderSplit(*song, test::dryValues(), rate, frames, {441}, true, {}, 97.0, -0.5);
        const std::vector<int64_t> hits = onsets(out, static_cast<int64_t>(spb));
        ASSERT_EQ(hits.size(), 8u);
        for (size_t bar = 0; bar < hits.size(); ++bar) {
            const double due = preRoll + (4.0 * static_cast<double>(bar) + 5.0 / ticksPerBeat) * spb;
            EXPECT_LE(std::fabs(static_cast<double>(hits[bar]) - due), 0.001 * rate) << "bar " << bar;
        }
    }
}

// Crossing the wobble's threshold moves the read by a fraction of a sample: a ramp through the
// output lines keeps rising by about one step per frame, never jumping back or ahead. (Steps of
// 2^-14, so the ramp stays below the limiter's ceiling and the lines pass it unchanged.)
TEST(OutputGrid, CrossingTheWobbleThresholdNeitherStepsNorRepeats) {
    auto engine = test::makeEngine(44100.0);
    const float amounts[] = {0.0f, 0.0011f, 0.0f, 0.002f, 0.0009f, 0.0011f, 0.0f};
    constexpr float unit = 1.0f / 16384.0f;
    float previous = 0.0f;
    int64_t frame = 0;
    float ramp[chunkFrames];
    float copy[chunkFrames];
    float l[chunkFrames];
    float r[chunkFrames];
    // after a reset the silent lines already hold the lead; the ramp follows
    for (int32_t pass = 0; pass < 40; ++pass) {
        for (float amount : amounts) {
            for (int32_t i = 0; i < chunkFrames; ++i) ramp[i] = unit * static_cast<float>(frame + i);
            std::copy(ramp, ramp + chunkFrames, copy);
            writeOutputLines(*engine, ramp, copy, chunkFrames);
            readOutputLines(*engine, amount, l, r, chunkFrames);
            for (int32_t i = 0; i < chunkFrames; ++i) {
                ASSERT_EQ(l[i], r[i]);
                if (frame + i > engine->outputLead + 1) {
                    const float step = (l[i] - previous) / unit;
                    ASSERT_GT(step, 0.6f) << "frame " << frame + i << " amount " << amount;
                    ASSERT_LT(step, 1.4f) << "frame " << frame + i << " amount " << amount;
                }
                previous = l[i];
            }
            frame += chunkFrames;
        }
    }
    // unmodulated, the lines are an exact delay of the lead
    for (int32_t i = 0; i < chunkFrames; ++i) ramp[i] = unit * static_cast<float>(frame + i);
    writeOutputLines(*engine, ramp, ramp, chunkFrames);
    readOutputLines(*engine, 0.0f, l, r, chunkFrames);
    for (int32_t i = 0; i < chunkFrames; ++i)
        EXPECT_EQ(l[i], unit * static_cast<float>(frame + i - engine->outputLead));
}

// The output lines end in the limiter, with the wobble still or sweeping: a sine at +9.5 dBFS
// between quiet stretches comes out within -1 dBTP and within the safety level, the quiet frames
// before it untouched.
TEST(OutputGrid, WhatTheLinesHandOutStaysWithinTheTruePeakCeiling) {
    for (float wobble : {0.0f, 1.0f}) {
        SCOPED_TRACE(wobble);
        auto engine = test::makeEngine(44100.0);
        std::vector<float> in, out;
        float l[chunkFrames];
        float r[chunkFrames];
        for (int32_t c = 0; c < 600; ++c) {
            for (int32_t i = 0; i < chunkFrames; ++i) {
                const int32_t frame = c * chunkFrames + i;
                const float amplitude = c >= 200 && c < 400 ? 3.0f : 0.2f;
                l[i] = amplitude * std::sin(0.0712f * static_cast<float>(frame));
                r[i] = -l[i];
                in.push_back(l[i]);
            }
            writeOutputLines(*engine, l, r, chunkFrames);
            readOutputLines(*engine, wobble, l, r, chunkFrames);
            for (int32_t i = 0; i < chunkFrames; ++i) {
                ASSERT_EQ(l[i], -r[i]);
                out.push_back(l[i]);
            }
        }
        EXPECT_LE(test::truePeakDb(out), -1.0);
        float largest = 0.0f;
        for (float v : out) largest = std::max(largest, std::fabs(v));
        EXPECT_LT(largest, outputSafetyLevel);
        EXPECT_GT(largest, 0.8f);  // held near the ceiling, not far below it
        if (wobble == 0.0f) {      // an exact delay of the lead while the gain stays 1
            const int64_t lead = engine->outputLead;
            for (int64_t i = lead; i < 150 * chunkFrames; ++i)
                ASSERT_EQ(out[static_cast<size_t>(i)], in[static_cast<size_t>(i - lead)]) << i;
        }
    }
}

// The lead holds the wobble's reach and, beyond it, the limiter's look-ahead: every gain the
// output reads, wherever the wobble sweeps it, is final.
TEST(OutputGrid, TheLeadIsWholeChunksBeyondTheWobblesReachAndTheLimitersLookAhead) {
    for (double rate : {8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 768000.0}) {
        SCOPED_TRACE(rate);
        auto engine = test::makeEngine(rate);
        const int32_t lead = engine->outputLead;
        const double ahead = rate * (wobbleSlowSeconds + wobbleFastSeconds) + 2.0 +
                             truePeakLimiterLead(static_cast<float>(rate));
        EXPECT_EQ(lead % chunkFrames, 0);
        EXPECT_GE(lead, ahead);
        EXPECT_LT(lead, ahead + chunkFrames);
        EXPECT_EQ(engine->limiter.lead, truePeakLimiterLead(static_cast<float>(rate)));
        // the lines hold the lead, a chunk and the sweep behind it
        EXPECT_GE(static_cast<double>(engine->wobbleMask) + 1.0, 2.0 * lead + 2.0 * chunkFrames);
    }
}

// Pad Hold with the host stopped: the first key restarts the song at the first chunk start at or
// after the key's frame, and on silent lines its first hit sounds right there.
TEST(OutputGrid, AKeyActsAtTheFirstChunkStartAtOrAfterItsFrame) {
    struct Case {
        int64_t keyFrame;  // counted from the start of the render
        int64_t songStart;
    };
    const Case cases[] = {{2048, 2048}, {2049, 2080}, {2079, 2080}, {2080, 2080}, {2088, 2112}, {2147, 2176}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyFrame);
        const auto song = barKickSong();
        test::Values values = test::dryValues();
        values[paramRun] = 2.0f;
        for (const auto& sizes : std::vector<std::vector<int32_t>>{{100}, {1}, {2049, 7}}) {
            const Stereo out = renderSplit(*song, values, 44100.0, 8192, sizes, false,
                                           {{c.keyFrame, {0, 0x90, 60, 100, 3}}});
            EXPECT_EQ(firstSound(out), c.songStart) << "first block " << sizes[0];
        }
    }
}

// A host that jumps back while the output still rings (a cycle): the hit due at the jump is not
// lost; it sounds within the lead of its frame.
TEST(OutputGrid, ARunStartingWhileTheOutputRingsPlaysTheNotesDueWithinTheLead) {
    const auto song = barKickSong();
    song->kit.kickDecay = 0.4f;  // still ringing at the jump
    auto engine = test::makeEngine(44100.0);
    engine->song.store(song.get());
    const test::Values values = test::dryValues();
    test::RingReader ring;
    std::vector<float> left(441);
    std::vector<float> right(441);
    const double spb = 22050.0;
    int64_t frame = 0;
    // three beats from 0 (the hit of bar 0), then back to 0 for a beat
    for (; frame < 3 * 22050; frame += 441) {
        render(*engine, left.data(), right.data(), 441, values.data(), true, nullptr, 0, 120.0, frame / spb);
    }
    EXPECT_EQ(ring.take(*engine).size(), 1u);
    ASSERT_GT(std::fabs(left.back()), 0.0f) << "the hit still rings at the jump";
    const int64_t jump = frame;
    for (; frame < jump + 22050; frame += 441) {
        render(*engine, left.data(), right.data(), 441, values.data(), true, nullptr, 0, 120.0,
               (frame - jump) / spb);
        if (frame == jump) {
            EXPECT_EQ(ring.take(*engine).size(), 1u) << "the hit at the jump plays at once";
            EXPECT_GT(engine->drums[drumKick].time * 44100.0f, 0.0f);
            EXPECT_LE(engine->drums[drumKick].time * 44100.0f,
                      static_cast<float>(engine->outputLead + 2 * chunkFrames + 441));
        }
    }
    EXPECT_TRUE(ring.take(*engine).empty()) << "and only once";
}

TEST(OutputGrid, AnAbsurdPositionNeverStopsTheFreeRunningClock) {
    const double positions[] = {1e15,
                                1e18,
                                1e300,
                                -1e15,
                                std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()};
    for (double beats : positions) {
        SCOPED_TRACE(beats);
        const auto song = barKickSong();
        auto engine = test::makeEngine(44100.0);
        engine->song.store(song.get());
        const test::Values values = test::dryValues();
        test::Renderer renderer{*engine, values.data()};
        renderer.block(512, true, beats);  // counts as no position: the song runs free
        EXPECT_LT(std::fabs(engine->positionBeats), 1.0);
        renderer.run(3 * 44100, 512);
        EXPECT_EQ(onsets({renderer.left, renderer.right}, 22050).size(), 2u) << "two bars of hits";
        // a clock already out of range (from before) restarts at the song's start
        engine->positionBeats = beats;
        const double before = engine->positionBeats;
        renderer.block(512);
        EXPECT_TRUE(std::isfinite(engine->positionBeats));
        EXPECT_NE(engine->positionBeats, before);
        EXPECT_LT(std::fabs(engine->positionBeats), 1.0);
    }
}

}  // namespace
}  // namespace mpc
