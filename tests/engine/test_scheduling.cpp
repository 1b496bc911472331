// Scheduling exactness: every event due in a window plays exactly once, at the right place, for
// any block size, free-running or following the host (also across host jumps and loop wraps).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/playback.h"
#include "engine_rig.h"

namespace mpc {
namespace {

// One known event of the test song: the velocity identifies it in the played-notes ring.
struct KnownEvent {
    int32_t part;
    int32_t start;
    int32_t loop;
    uint8_t velocity;
};

// Lead (loop 36 ticks), bass (loop 100) and drums (loop 96), every event with its own velocity.
// Starts 6 and 18 are second sixteenths and are swung.
// clang-format off
const KnownEvent knownEvents[] = {
    {0, 0, 36, 1},  {0, 6, 36, 2},  {0, 13, 36, 3},  {0, 35, 36, 4},
    {2, 0, 100, 5}, {2, 18, 100, 6}, {2, 99, 100, 7},
    {4, 0, 96, 8},  {4, 18, 96, 9},  {4, 47, 96, 10}, {4, 95, 96, 11},
};
// clang-format on

std::unique_ptr<Song> knownSong() {
    auto song = test::emptySong();
    for (const KnownEvent& k : knownEvents) {
        Track& track = song->tracks[k.part];
        track.loopTicks = k.loop;
        if (k.part == drumsTrack) {
            track.events.push_back(test::drumHit(k.start, drumSnare, k.velocity));
        } else {
            track.events.push_back(test::noteEvent(eventScaleStep, k.start, 3, 0, k.velocity));
        }
    }
    return song;
}

double swungStart(const KnownEvent& k, double swing) {
    return k.start % 12 == 6 ? k.start + 3.0 * swing : k.start;
}

// Occurrences of k in [from, to) ticks.
int32_t occurrences(const KnownEvent& k, double swing, double from, double to) {
    int32_t count = 0;
    const double s = swungStart(k, swing);
    for (int32_t n = -50; n < 200; ++n) {
        const double t = s + k.loop * n;
        if (t >= from && t < to) ++count;
    }
    return count;
}

bool occursWithin(const KnownEvent& k, double swing, double from, double to) {
    return occurrences(k, swing, from - 1e-6, to + 1e-6) > 0;
}

const KnownEvent* eventOf(const NoteRingEntry& entry) {
    for (const KnownEvent& k : knownEvents) {
        if (k.velocity == entry.velocity && k.part == entry.part) return &k;
    }
    return nullptr;
}

constexpr double rigRate = 8000.0;
constexpr double rigTempo = 300.0;
constexpr double rigSamplesPerBeat = rigRate * 60.0 / rigTempo;  // 1600 frames per beat
constexpr double rigSwing = 0.5;

enum class Position { FreeRunning, Host, FreeRunningResetEachBlock };

// Plays the known song over the frames of [fromBeat, toBeat) in blocks and counts plays per
// event; every play must fall inside the tick range the block mixed. The mix runs ahead of the
// output, so a block mixes from where the previous one stopped (the segment's start for its first
// block) to the engine's position after it; `played` keeps each segment's range.
struct Playthrough {
    SoundEngine& engine;
    test::Values values;
    test::RingReader ring;
    std::map<uint8_t, int32_t> plays;
    std::vector<float> left;
    std::vector<float> right;
    std::vector<std::pair<double, double>> played;  // beats each segment mixed

    void segment(double fromBeat, double toBeat, int32_t blockSize, Position position) {
        const int64_t first = std::llround(fromBeat * rigSamplesPerBeat);
        const int64_t last = std::llround(toBeat * rigSamplesPerBeat);
        if (position != Position::Host) engine.positionBeats = fromBeat;
        engine.windowValid = false;
        double mixedTick = fromBeat * 24.0;
        for (int64_t frame = first; frame < last;) {
            const int32_t n = static_cast<int32_t>(std::min<int64_t>(blockSize, last - frame));
            left.assign(static_cast<size_t>(n), 0.0f);
            right.assign(static_cast<size_t>(n), 0.0f);
            const double beats = frame / rigSamplesPerBeat;
            render(engine, left.data(), right.data(), n, values.data(), position == Position::Host, nullptr,
                   0, rigTempo, beats);
            const double fromTick = mixedTick;
            const double toTick = std::max(mixedTick, engine.positionBeats * 24.0);
            mixedTick = toTick;
            for (const NoteRingEntry& entry : ring.take(engine)) {
                const KnownEvent* k = eventOf(entry);
                ASSERT_NE(k, nullptr) << "unknown ring entry";
                EXPECT_TRUE(occursWithin(*k, rigSwing, fromTick, toTick))
                    << "event " << int(k->velocity) << " played in ticks " << fromTick << ".." << toTick;
                plays[entry.velocity] += 1;
            }
            if (position == Position::FreeRunningResetEachBlock) reset(engine);
            frame += n;
        }
        played.emplace_back(fromBeat, mixedTick / 24.0);
    }
};

struct Segment {
    double fromBeat;
    double toBeat;
};

void expectExactPlays(const std::vector<Segment>& segments, int32_t blockSize, Position position) {
    auto engine = test::makeEngine(rigRate);
    auto song = knownSong();
    engine->song.store(song.get());
    test::Values values = test::dryValues();
    values[paramSwing] = static_cast<float>(rigSwing);
    Playthrough run{*engine, values};
    for (const Segment& s : segments) {
        run.segment(s.fromBeat, s.toBeat, blockSize, position);
        if (testing::Test::HasFatalFailure()) return;
    }
    for (const KnownEvent& k : knownEvents) {
        int32_t expected = 0;
        for (const auto& [fromBeat, toBeat] : run.played) {
            expected += occurrences(k, rigSwing, fromBeat * 24.0, toBeat * 24.0);
        }
        EXPECT_EQ(run.plays[k.velocity], expected) << "event " << int(k.velocity);
    }
}

const int32_t blockSizes[] = {1, 5, 31, 32, 33, 100, 128, 1000, 4096, 8192};

TEST(Scheduling, EveryEventPlaysExactlyOnceFreeRunningForAnyBlockSize) {
    for (int32_t blockSize : blockSizes) {
        SCOPED_TRACE(blockSize);
        expectExactPlays({{0.0, 40.3}}, blockSize, Position::FreeRunning);
    }
}

TEST(Scheduling, EveryEventPlaysExactlyOnceFollowingTheHostForAnyBlockSize) {
    for (int32_t blockSize : blockSizes) {
        SCOPED_TRACE(blockSize);
        expectExactPlays({{0.0, 40.3}}, blockSize, Position::Host);
    }
}

TEST(Scheduling, HostJumpsStartFreshWindowsWithoutLosingOrRepeatingEvents) {
    // back, forward over several loops, and into a pre-roll before the song start
    const std::vector<Segment> jumps = {{0.0, 10.2}, {2.0, 6.1}, {20.5, 33.2}, {-2.5, 3.1}};
    for (int32_t blockSize : {7, 64, 512, 8192}) {
        SCOPED_TRACE(blockSize);
        expectExactPlays(jumps, blockSize, Position::Host);
    }
}

TEST(Scheduling, ResetBetweenBlocksNeverReplaysAWindow) {
    for (int32_t blockSize : {32, 100, 1024}) {
        SCOPED_TRACE(blockSize);
        expectExactPlays({{0.0, 12.3}}, blockSize, Position::FreeRunningResetEachBlock);
    }
}

// A rig where one 32-frame chunk is exactly 6 ticks (640 Hz at 300 beats per minute: 128 frames
// per beat), so chunk boundaries fall exactly on ticks 0, 6, 12, ...
struct ExactRig {
    std::unique_ptr<SoundEngine> engine = test::makeEngine(640.0);
    std::unique_ptr<Song> song = test::emptySong();
    test::Values values = test::dryValues();
    test::RingReader ring;

    // Schedules one free-running chunk and returns the velocities played in it.
    std::vector<int> chunk() {
        engine->samplesPerBeat = 128.0;
        takeSnapshot(*engine, song.get(), values.data());
        schedule(*engine, song.get(), chunkFrames, 0.0, values.data());
        std::vector<int> played;
        for (const NoteRingEntry& entry : ring.take(*engine)) played.push_back(entry.velocity);
        return played;
    }
};

TEST(Scheduling, AnEventAtTheWindowStartPlaysThereAndOneAtItsEndPlaysOnlyInTheNextChunk) {
    ExactRig rig;
    rig.engine->song.store(rig.song.get());
    rig.song->tracks[4].loopTicks = 384;
    rig.song->tracks[4].events = {test::drumHit(0, drumKick, 10), test::drumHit(6, drumKick, 20),
                                  test::drumHit(12, drumKick, 30)};
    EXPECT_EQ(rig.chunk(), std::vector<int>({10}));  // [0, 6)
    EXPECT_EQ(rig.chunk(), std::vector<int>({20}));  // [6, 12)
    EXPECT_EQ(rig.chunk(), std::vector<int>({30}));  // [12, 18)
    EXPECT_TRUE(rig.chunk().empty());
}

TEST(Scheduling, EventsRepeatOnEveryPassOfTheirLoop) {
    ExactRig rig;
    rig.engine->song.store(rig.song.get());
    rig.song->tracks[4].loopTicks = 24;
    rig.song->tracks[4].events = {test::drumHit(0, drumKick, 10), test::drumHit(12, drumKick, 20)};
    std::vector<int> played;
    for (int32_t i = 0; i < 4 * 8; ++i) {  // eight passes of four chunks
        for (int v : rig.chunk()) played.push_back(v);
    }
    std::vector<int> expected;
    for (int32_t pass = 0; pass < 8; ++pass) {
        expected.push_back(10);
        expected.push_back(20);
    }
    EXPECT_EQ(played, expected);
}

TEST(Scheduling, DensityLetsThroughEventsUpToItsValue) {
    struct Case {
        float density;
        std::vector<int> played;
    };
    const Case cases[] = {
        {0.0f, {1}},
        {0.5f, {1, 2, 3}},
        {0.7499999f, {1, 2, 3, 4}},  // within the 1e-6 tolerance of 0.75
        {1.0f, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.density);
        ExactRig rig;
        rig.engine->song.store(rig.song.get());
        rig.values[paramDensity] = c.density;
        const float thresholds[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
        for (int i = 0; i < 5; ++i) {
            rig.song->tracks[4].events.push_back(
                test::drumHit(0, drumKick, static_cast<uint8_t>(i + 1), thresholds[i]));
        }
        EXPECT_EQ(rig.chunk(), c.played);
    }
}

TEST(Scheduling, SwingDelaysOnlyTheSecondSixteenthOfEachEighth) {
    struct Case {
        float swing;
        double ticks[6];  // where starts 0, 3, 6, 9, 18, 30 sound
    };
    const Case cases[] = {
        {0.0f, {0, 3, 6, 9, 18, 30}},
        {1.0f, {0, 3, 9, 9, 21, 33}},
        {0.5f, {0, 3, 7.5, 9, 19.5, 31.5}},
    };
    const int32_t starts[] = {0, 3, 6, 9, 18, 30};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.swing);
        // one-frame blocks: each play is seen in the call that mixed the chunk holding its tick
        auto engine = test::makeEngine(8000.0);
        auto song = test::emptySong();
        song->tracks[4].loopTicks = 384;
        for (int i = 0; i < 6; ++i) {
            song->tracks[4].events.push_back(test::drumHit(starts[i], drumKick, uint8_t(i + 1)));
        }
        engine->song.store(song.get());
        test::Values values = test::dryValues();
        values[paramSwing] = c.swing;
        test::RingReader ring;
        std::map<int, std::pair<double, double>> heard;  // the ticks mixed by the call
        double mixedTick = 0.0;
        for (int32_t frame = 0; frame < 1600 * 2; ++frame) {
            float l = 0.0f;
            float r = 0.0f;
            render(*engine, &l, &r, 1, values.data(), false, nullptr, 0, 300.0, 0.0);
            const double toTick = engine->positionBeats * 24.0;
            for (const NoteRingEntry& entry : ring.take(*engine)) {
                EXPECT_EQ(heard.count(entry.velocity), 0u);
                heard[entry.velocity] = {mixedTick, toTick};
            }
            mixedTick = toTick;
        }
        ASSERT_EQ(heard.size(), 6u);
        for (int i = 0; i < 6; ++i) {
            EXPECT_LE(heard[i + 1].first, c.ticks[i] + 1e-4) << "start " << starts[i];
            EXPECT_GT(heard[i + 1].second, c.ticks[i] - 1e-4) << "start " << starts[i];
        }
    }
}

TEST(Scheduling, AnEventFortyFramesIntoABlockStartsInTheSecondChunkWithDelayEight) {
    // 1280 Hz at 300 beats per minute: 256 frames per beat, all positions exact
    auto engine = test::makeEngine(1280.0);
    auto song = test::emptySong();
    song->tracks[0].loopTicks = 384;
    song->tracks[0].events = {test::noteEvent(eventScaleStep, 24, 12, 0, 100)};
    engine->song.store(song.get());
    const test::Values values = test::dryValues();
    std::vector<float> left(100, 0.0f);
    std::vector<float> right(100, 0.0f);
    const double hostBeats = 1.0 - 40.0 / 256.0;  // tick 24 falls on frame 40
    render(*engine, left.data(), right.data(), 100, values.data(), true, nullptr, 0, 300.0, hostBeats);
    const SynthVoice& voice = engine->voices[0];
    ASSERT_TRUE(voice.active);
    // the mix runs ahead of the output: the voice sounded from frame 40 to the end of the mix
    const double mixed = (engine->positionBeats - hostBeats) * 256.0;
    EXPECT_EQ(mixed, 128.0 + engine->outputLead);
    EXPECT_NEAR(voice.time * 1280.0f, mixed - 40.0, 1e-3f);
    EXPECT_EQ(voice.startDelay, 0.0f);
    for (int32_t i = 0; i < 40; ++i) ASSERT_EQ(left[i], 0.0f) << i;
    EXPECT_GT(test::energy(left, 40), 0.0);
    EXPECT_EQ(engine->noteRingWrite.load(), 1u);
}

TEST(Scheduling, ADrumHitFortyFramesIntoABlockStartsOnItsFrameInsideTheChunk) {
    auto engine = test::makeEngine(1280.0);
    auto song = test::emptySong();
    song->tracks[4].loopTicks = 384;
    song->tracks[4].events = {test::drumHit(24, drumKick, 100)};
    engine->song.store(song.get());
    const test::Values values = test::dryValues();
    std::vector<float> left(100, 0.0f);
    std::vector<float> right(100, 0.0f);
    const double hostBeats = 1.0 - 40.0 / 256.0;  // tick 24 falls on frame 40, 8 into a chunk
    render(*engine, left.data(), right.data(), 100, values.data(), true, nullptr, 0, 300.0, hostBeats);
    // from frame 40 to the end of the mix, which runs ahead of the output
    const double mixed = (engine->positionBeats - hostBeats) * 256.0;
    EXPECT_NEAR(engine->drums[drumKick].time * 1280.0f, mixed - 40.0, 1e-3f);
    EXPECT_EQ(engine->drums[drumKick].waitingCount, 0);
    for (int32_t i = 0; i < 40; ++i) ASSERT_EQ(left[i], 0.0f) << i;
    EXPECT_NE(left[40], 0.0f);
}

// The run-ahead and the host's stops, loops and starts: the mix runs outputLead frames ahead of
// the output, so it holds notes that are due after a stop or a jump the host has not yet told.

// A host's transport for the rig below: whether it plays and where, at each block's first frame.
struct HostTransport {
    double loopEnd = 0.0;    // > 0: the host loops [loopStart, loopEnd) beats, wrapping on a block boundary
    double loopStart = 0.0;  // (each end at its nearest frame)
    bool toldCycle = false;  // the host tells its loop with the position
    int64_t loopOffFrame = -1;  // >= 0: from there the host's loop is off and it plays straight on
    int64_t stopFrame = -1;     // >= 0: the host stops there, its position staying put
    int64_t startFrame = -1;    // >= 0: the host starts there from position 0 (before it, it stands at 0)
};

// Renders `frames` frames in blocks of at most `block`, split on the transport's loop wraps, stop
// and start, and returns the left channel; with `starts`, the note starts the engine hands out
// (their slots as frames of the render).
std::vector<float> hostRender(SoundEngine& engine, const test::Values& values, double tempo, int64_t frames,
                              int32_t block, const HostTransport& host,
                              std::vector<StartedNote>* starts = nullptr) {
    RenderTaps taps;
    if (starts != nullptr) engine.taps = &taps;
    uint64_t firstSlot = 0;
    const double samplesPerBeat = engine.sampleRate * 60.0 / tempo;
    const auto loopFrames = static_cast<int64_t>(std::llround(host.loopEnd * samplesPerBeat));
    const auto loopFrom = static_cast<int64_t>(std::llround(host.loopStart * samplesPerBeat));
    const int64_t loopLength = loopFrames - loopFrom;
    const HostCycle cycle{host.toldCycle && loopFrames > 0, host.loopStart, host.loopEnd};
    std::vector<float> left(static_cast<size_t>(frames), 0.0f), right(static_cast<size_t>(frames), 0.0f);
    for (int64_t at = 0; at < frames;) {
        int64_t next = std::min<int64_t>(at + block, frames);
        for (const int64_t edge : {host.stopFrame, host.startFrame, host.loopOffFrame}) {
            if (edge > at && edge < next) next = edge;
        }
        const bool looping = loopFrames > 0 && (host.loopOffFrame < 0 || at < host.loopOffFrame);
        if (looping) {
            const int64_t wrap =
                at < loopFrames ? loopFrames : loopFrames + ((at - loopFrames) / loopLength + 1) * loopLength;
            next = std::min(next, wrap);
        }
        bool playing = true;
        int64_t played = at;  // frames the transport has run at this block's start
        if (host.startFrame >= 0) {
            playing = at >= host.startFrame;
            played = playing ? at - host.startFrame : 0;
        }
        if (host.stopFrame >= 0 && at >= host.stopFrame) {
            playing = false;
            played = host.stopFrame;
        }
        if (looping && played >= loopFrames) played = loopFrom + (played - loopFrames) % loopLength;
        render(engine, left.data() + at, right.data() + at, static_cast<int32_t>(next - at), values.data(),
               playing, nullptr, 0, tempo, static_cast<double>(played) / samplesPerBeat,
               looping ? cycle : HostCycle{});
        if (at == 0) firstSlot = taps.blockSlot;
        for (int32_t i = 0; starts != nullptr && i < taps.noteCount; ++i) {
            starts->push_back(taps.notes[i]);
            starts->back().slot -= firstSlot;  // the frame of the render
        }
        taps.noteCount = 0;
        at = next;
    }
    if (starts != nullptr) engine.taps = nullptr;
    return left;
}

float peakOver(const std::vector<float>& x, int64_t from, int64_t to) {
    float peak = 0.0f;
    for (int64_t i = std::max<int64_t>(from, 0); i < to && i < static_cast<int64_t>(x.size()); ++i)
        peak = std::max(peak, std::fabs(x[static_cast<size_t>(i)]));
    return peak;
}

// The first frame at or after `from` whose magnitude reaches `level`, or -1.
int64_t onsetFrom(const std::vector<float>& x, int64_t from, float level) {
    for (int64_t i = from; i < static_cast<int64_t>(x.size()); ++i) {
        if (std::fabs(x[static_cast<size_t>(i)]) >= level) return i;
    }
    return -1;
}

// Frames the take-back's join may still carry of what was mixed ahead: the rest of an output
// chunk and one more chunk.
constexpr int64_t joinFrames = 2 * chunkFrames;
// How far a note at the host's new place may sound from its frame: the first chunk start at or
// after the host's frame, and the join's fade-in over one chunk.
constexpr int64_t onsetTolerance = 2 * chunkFrames;

TEST(RunAhead, AStopOnADownbeatLetsNoHitPlayOn) {
    auto song = test::generatedSong(0xDEBE1705u, 6);  // Trap
    ASSERT_EQ(song->tracks[drumsTrack].active, 1);
    test::Values values = test::songValues(*song);
    values[paramRun] = 1.0f;  // "Transport"
    for (int32_t part = 0; part < melodicTrackCount; ++part) values[paramMute + part] = 1.0f;
    const double tempo = 120.0;
    const int64_t stop = 176400;  // beat 8 at 44.1 kHz, a bar's downbeat, 16 frames into a chunk
    const int64_t frames = stop + 22050;
    for (const int32_t block : {512, 100}) {
        SCOPED_TRACE(block);
        auto playing = test::makeEngine(44100.0);
        playing->song.store(song.get());
        const std::vector<float> on = hostRender(*playing, values, tempo, frames, block, {});
        auto engine = test::makeEngine(44100.0);
        engine->song.store(song.get());
        HostTransport host;
        host.stopFrame = stop;
        const std::vector<float> stopped = hostRender(*engine, values, tempo, frames, block, host);
        for (int64_t i = 0; i < stop; ++i)
            ASSERT_EQ(stopped[static_cast<size_t>(i)], on[static_cast<size_t>(i)]) << i;
        const float hit = peakOver(on, stop, stop + 4410);
        const float ringing = peakOver(on, stop - 441, stop);  // what already sounds at the stop
        ASSERT_GT(hit, 4.0f * ringing) << "the test wants a hit at the stop";
        // after the join only the ring of what started before the stop
        EXPECT_LE(peakOver(stopped, stop + joinFrames, frames), ringing) << "hit " << hit;
    }
}

TEST(RunAhead, AStopHandsOutNoStartOfANoteItTookBack) {
    // what a shell's MIDI out sends: the downbeat at the stop was mixed ahead, then taken back
    auto song = test::generatedSong(0xDEBE1705u, 6);  // Trap
    test::Values values = test::songValues(*song);
    values[paramRun] = 1.0f;  // "Transport"
    const int64_t stop = 176400;
    for (const int32_t block : {512, 100}) {
        SCOPED_TRACE(block);
        auto playing = test::makeEngine(44100.0);
        playing->song.store(song.get());
        std::vector<StartedNote> onward;
        hostRender(*playing, values, 120.0, stop + 22050, block, {}, &onward);
        auto engine = test::makeEngine(44100.0);
        engine->song.store(song.get());
        HostTransport host;
        host.stopFrame = stop;
        std::vector<StartedNote> stopped;
        hostRender(*engine, values, 120.0, stop + 22050, block, host, &stopped);
        int32_t downbeat = 0;
        for (const StartedNote& note : onward)
            downbeat += note.part == drumsTrack && startedAt(note) >= stop && startedAt(note) < stop + 64;
        ASSERT_GT(downbeat, 0) << "the test wants a hit at the stop";
        for (const StartedNote& note : stopped) {
            if (note.part != releasedAllPart) {
                EXPECT_LT(startedAt(note), static_cast<uint64_t>(stop)) << "part " << note.part;
            }
        }
        // and every start before the stop is handed out as in playing on
        size_t before = 0;
        for (const StartedNote& note : onward) before += startedAt(note) < stop - 2 * chunkFrames;
        size_t kept = 0;
        for (const StartedNote& note : stopped)
            kept += note.part != releasedAllPart && startedAt(note) < stop - 2 * chunkFrames;
        EXPECT_EQ(kept, before);
    }
}

TEST(RunAhead, NoNoteFromBeyondAHostLoopsEndSounds) {
    // one lead note at beat 4, outside the host's loop of beats 0 to 4
    auto song = test::emptySong();
    song->tracks[0].loopTicks = 192;
    song->tracks[0].events = {test::noteEvent(eventScaleStep, 96, 12, 0, 110)};
    const test::Values values = test::dryValues();
    const double tempo = 120.0;
    auto plain = test::makeEngine(44100.0);
    plain->song.store(song.get());
    const std::vector<float> onward = hostRender(*plain, values, tempo, 4 * 22050 + 22050, 512, {});
    const float note = peakOver(onward, 4 * 22050, 5 * 22050);
    ASSERT_GT(note, 0.05f);
    for (const int32_t block : {512, 37}) {
        SCOPED_TRACE(block);
        auto engine = test::makeEngine(44100.0);
        engine->song.store(song.get());
        HostTransport host;
        host.loopEnd = 4.0;
        const std::vector<float> looped = hostRender(*engine, values, tempo, 3 * 4 * 22050, block, host);
        for (int32_t wrap = 1; wrap <= 2; ++wrap) {
            const int64_t at = wrap * 4 * 22050;  // 8 frames into a chunk
            // at most a trace of the join, 54 dB below the note
            EXPECT_LT(peakOver(looped, at + joinFrames, at + 4 * 22050), 0.002f * note) << "wrap " << wrap;
        }
    }
}

TEST(RunAhead, TheLoopStartsNotesSoundOnTheirFrameAtEveryWrap) {
    // a kick at the start of the host's loop of beats 0 to 4, none at its end (the song's bar 2)
    auto song = test::emptySong();
    song->tracks[drumsTrack].loopTicks = 192;
    song->tracks[drumsTrack].events = {test::drumHit(0, drumKick, 120)};
    const test::Values values = test::dryValues();
    const double tempo = 120.0;
    for (const float rate : {44100.0f, 48000.0f}) {
        SCOPED_TRACE(rate);
        const auto beat = static_cast<int64_t>(rate / 2.0f);
        auto engine = test::makeEngine(rate);
        engine->song.store(song.get());
        HostTransport host;
        host.loopEnd = 4.0;
        const std::vector<float> looped = hostRender(*engine, values, tempo, 3 * 4 * beat + beat, 512, host);
        const float level = 0.5f * peakOver(looped, 0, beat);
        const int64_t first = onsetFrom(looped, 0, level);  // the first cycle starts on silence
        ASSERT_GE(first, 0);
        for (int32_t wrap = 1; wrap <= 3; ++wrap) {
            const int64_t at = wrap * 4 * beat;
            const int64_t onset = onsetFrom(looped, at - 4 * chunkFrames, level);
            EXPECT_LT(std::abs(onset - at - first), onsetTolerance)
                << "wrap " << wrap << ": " << onset - at - first;
        }
    }
}

// The shift of x against reference over [from, from + n) that matches best (least squares), from
// -reach to reach frames: x[i] ~ reference[i - lag].
int64_t bestLag(const std::vector<float>& x, const std::vector<float>& reference, int64_t from, int64_t n,
                int64_t reach) {
    int64_t best = 0;
    double least = -1.0;
    for (int64_t lag = -reach; lag <= reach; ++lag) {
        double sum = 0.0;
        for (int64_t i = from; i < from + n; ++i) {
            const double d = x[static_cast<size_t>(i)] - reference[static_cast<size_t>(i - lag)];
            sum += d * d;
        }
        if (least < 0.0 || sum < least) {
            least = sum;
            best = lag;
        }
    }
    return best;
}

// A host loop it tells (the position and the loop together): the mix ahead of the output wraps
// with it, at every wrap, in any block size.
struct ToldLoop {
    float rate;
    int32_t startTick;  // the loop, in ticks of the song
    int32_t endTick;
    int32_t block;
};
// clang-format off
const ToldLoop toldLoops[] = {
    {44100.0f, 0, 96, 512},   // 88 200 frames: 8 frames into a chunk
    {48000.0f, 0, 96, 37},    // 96 000 frames: on a chunk boundary
    {44100.0f, 0, 78, 100},   // 71 662.5 frames: the host wraps on the nearest frame
    {48000.0f, 24, 90, 1},    // from beat 1 to beat 3.75
    {44100.0f, 12, 60, 4096}, // the largest block
};
// clang-format on

// The frame of the host's n-th wrap (n from 1) in the rig's render of a told loop.
int64_t wrapFrame(const ToldLoop& loop, int32_t n) {
    const double samplesPerBeat = loop.rate * 60.0 / 120.0;
    const auto from = std::llround(loop.startTick / 24.0 * samplesPerBeat);
    const auto to = std::llround(loop.endTick / 24.0 * samplesPerBeat);
    return to + (n - 1) * (to - from);
}

TEST(RunAhead, NoNoteFromBeyondAToldLoopsEndSoundsAtAll) {
    for (const ToldLoop& loop : toldLoops) {
        SCOPED_TRACE(testing::Message() << loop.rate << " Hz, ticks " << loop.startTick << ".."
                                        << loop.endTick << ", blocks of " << loop.block);
        // a lead note on the loop's end and a snare a tick after it, nothing inside the loop
        auto song = test::emptySong();
        song->tracks[0].loopTicks = 384;
        song->tracks[0].events = {test::noteEvent(eventScaleStep, loop.endTick, 12, 0, 110)};
        song->tracks[drumsTrack].loopTicks = 384;
        song->tracks[drumsTrack].events = {test::drumHit(loop.endTick + 1, drumSnare, 120)};
        const test::Values values = test::dryValues();
        auto plain = test::makeEngine(loop.rate);
        plain->song.store(song.get());
        const int64_t end = wrapFrame(loop, 1);
        const std::vector<float> onward = hostRender(*plain, values, 120.0, end + 22050, 512, {});
        ASSERT_GT(peakOver(onward, end, end + 22050), 0.05f) << "the test wants notes past the loop";
        auto engine = test::makeEngine(loop.rate);
        engine->song.store(song.get());
        HostTransport host;
        host.loopStart = loop.startTick / 24.0;
        host.loopEnd = loop.endTick / 24.0;
        host.toldCycle = true;
        const std::vector<float> looped =
            hostRender(*engine, values, 120.0, wrapFrame(loop, 4), loop.block, host);
        // not even a faded trace at any of the three wraps
        EXPECT_EQ(peakOver(looped, 0, wrapFrame(loop, 4)), 0.0f);
    }
}

TEST(RunAhead, AToldLoopPlaysAsTheSongLoopingThereItself) {
    for (const ToldLoop& loop : toldLoops) {
        SCOPED_TRACE(testing::Message() << loop.rate << " Hz, ticks " << loop.startTick << ".."
                                        << loop.endTick << ", blocks of " << loop.block);
        const double framesPerTick = loop.rate * 60.0 / 120.0 / 24.0;
        if (std::fmod(loop.endTick * framesPerTick, 1.0) != 0.0) continue;  // the host wraps on a frame
        // a kick on the loop's start, a soft bass note that still sounds at its end
        const int32_t length = loop.endTick - loop.startTick;
        auto song = test::emptySong();
        song->tracks[drumsTrack].loopTicks = length;
        song->tracks[drumsTrack].events = {test::drumHit(loop.startTick % length, drumKick, 120)};
        song->tracks[bassTrack].loopTicks = length;
        song->tracks[bassTrack].events = {
            test::noteEvent(eventScaleStep, (loop.endTick - 6) % length, 12, 0, 20)};
        const test::Values values = test::dryValues();
        // the song loops on its own where the host loops: what the host's loop should sound like
        auto plain = test::makeEngine(loop.rate);
        plain->song.store(song.get());
        const std::vector<float> expected = hostRender(*plain, values, 120.0, wrapFrame(loop, 4), 512, {});
        auto engine = test::makeEngine(loop.rate);
        engine->song.store(song.get());
        HostTransport host;
        host.loopStart = loop.startTick / 24.0;
        host.loopEnd = loop.endTick / 24.0;
        host.toldCycle = true;
        const std::vector<float> looped =
            hostRender(*engine, values, 120.0, wrapFrame(loop, 4), loop.block, host);
        for (int32_t wrap = 1; wrap < 4; ++wrap) {
            // the loop start's kick over the bass note's tail sounds on its frame, as in the
            // uninterrupted song (a frame either way: each rounds its wrap on its own)
            const int64_t at = wrapFrame(loop, wrap);
            EXPECT_LE(std::abs(bestLag(looped, expected, at, 2048, 96)), 1) << "wrap " << wrap;
        }
    }
}

TEST(RunAhead, AToldLoopPlaysTheSameSamplesInAnyBlockSize) {
    auto song = test::generatedSong(0x10A22846u, 8);
    const test::Values values = test::songValues(*song);
    for (const float rate : {44100.0f, 48000.0f}) {
        SCOPED_TRACE(rate);
        HostTransport host;
        host.loopStart = 1.0;
        host.loopEnd = 4.5;  // 3.5 beats a pass: at 44.1 kHz 23 frames into a chunk
        host.toldCycle = true;
        const auto frames = static_cast<int64_t>(4.5 * 3.5 * rate / 2.0);
        auto reference = test::makeEngine(rate);
        reference->song.store(song.get());
        const std::vector<float> expected = hostRender(*reference, values, 120.0, frames, 512, host);
        ASSERT_GT(peakOver(expected, 0, frames), 0.01f);
        for (const int32_t block : {1, 31, 441, 4096}) {
            SCOPED_TRACE(block);
            auto engine = test::makeEngine(rate);
            engine->song.store(song.get());
            EXPECT_TRUE(hostRender(*engine, values, 120.0, frames, block, host) == expected);
        }
    }
}

TEST(RunAhead, ALoopSwitchedOffAsTheMixRanAheadAcrossItsEndPlaysOn) {
    // the host tells its loop of beats 0 to 4, then, 100 frames before the end, plays on without
    // it: the mix had planned the wrap and plans again
    const int64_t end = 4 * 22050;
    HostTransport host;
    host.loopEnd = 4.0;
    host.toldCycle = true;
    host.loopOffFrame = end - 100;
    const test::Values values = test::dryValues();
    for (const int32_t block : {512, 50}) {
        SCOPED_TRACE(block);
        // a lead note on beat 4, beyond the loop's end: it sounds
        auto beyond = test::emptySong();
        beyond->tracks[0].loopTicks = 384;
        beyond->tracks[0].events = {test::noteEvent(eventScaleStep, 96, 12, 0, 110)};
        auto plain = test::makeEngine(44100.0);
        plain->song.store(beyond.get());
        const float note =
            peakOver(hostRender(*plain, values, 120.0, end + 11025, 512, {}), end, end + 11025);
        ASSERT_GT(note, 0.05f);
        auto engine = test::makeEngine(44100.0);
        engine->song.store(beyond.get());
        const std::vector<float> on = hostRender(*engine, values, 120.0, end + 11025, block, host);
        EXPECT_GT(peakOver(on, end, end + 11025), 0.9f * note);
        // a kick on the loop's start, which rings on to its end: it does not sound again at the end
        auto start = test::emptySong();
        start->tracks[drumsTrack].loopTicks = 384;
        start->tracks[drumsTrack].events = {test::drumHit(0, drumKick, 120)};
        auto kicked = test::makeEngine(44100.0);
        kicked->song.store(start.get());
        const std::vector<float> out = hostRender(*kicked, values, 120.0, end + 11025, block, host);
        const float kick = peakOver(out, 0, 4410);
        EXPECT_LT(peakOver(out, end - 100, end + 11025), 0.1f * kick);
    }
}

TEST(RunAhead, TheTransportStartingUnderAFreeRunningSongPutsItsDownbeatOnTime) {
    auto song = test::emptySong();
    song->tracks[drumsTrack].loopTicks = 96;
    song->tracks[drumsTrack].events = {test::drumHit(0, drumKick, 120)};
    const test::Values values = test::dryValues();  // "Always"
    const double tempo = 120.0;
    const float rate = 48000.0f;
    const int64_t start = 3 * 48000 + 10;  // the free-running song at beat 6 and a bit
    auto fresh = test::makeEngine(rate);
    fresh->song.store(song.get());
    const std::vector<float> alone = hostRender(*fresh, values, tempo, 24000, 512, {});
    const float level = 0.5f * peakOver(alone, 0, 24000);
    const int64_t first = onsetFrom(alone, 0, level);
    ASSERT_GE(first, 0);
    for (const int32_t block : {512, 96}) {
        SCOPED_TRACE(block);
        auto engine = test::makeEngine(rate);
        engine->song.store(song.get());
        HostTransport host;
        host.startFrame = start;
        const std::vector<float> out = hostRender(*engine, values, tempo, start + 24000, block, host);
        const int64_t onset = onsetFrom(out, start - 4 * chunkFrames, level);
        EXPECT_LT(std::abs(onset - start - first), onsetTolerance) << "late by " << onset - start - first;
    }
}

}  // namespace
}  // namespace mpc
