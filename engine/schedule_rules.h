// The rules that decide which notes start when: tempo limits, the run modes' gate, the tick
// window of a chunk, density, swing, an event's occurrence in the window, its frame offset, gate
// and velocity, and the search for the events of a track that occur in a window. The note plan
// (engine/note_plan.h) builds on them for playback, the note enumeration of exports and the MIDI
// out, so an export holds exactly the notes the instrument plays.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/conversions.h"
#include "engine/engine_constants.h"
#include "engine/portable_math.h"
#include "generator/song.h"

namespace mpc {

constexpr double lowestTempo = 30.0;  // beats per minute
constexpr double highestTempo = 300.0;
constexpr double defaultTempo = 120.0;  // what the shell passes when the host gives none
constexpr int32_t shortestGate = 16;    // samples; shorter gates are raised to this
constexpr float densityTolerance = 1.0e-6f;
constexpr double wrapTolerance = 1.0e-9;  // keeps an occurrence exactly at a window start in it
constexpr float unaccented = 0.92f;       // velocity factor of notes without the accent flag
constexpr double swingTicks = 3.0;        // the most a swung sixteenth moves, at swing 1

// Samples per quarter note at a tempo (a non-finite tempo counts as the default), clamped to the
// tempo limits.
inline double samplesPerBeatAt(float sampleRate, double tempo) {
    if (!std::isfinite(tempo)) tempo = defaultTempo;
    return static_cast<double>(sampleRate) * 60.0 / std::clamp(tempo, lowestTempo, highestTempo);
}

// Where a chunk of the song starts and whether it plays, by run mode: 1 "Transport" follows the
// host's position and plays only while the host does; 2 "Pad Hold" plays while a key is held;
// 0 "Always" (and any other value) always plays. Off the host's transport the song runs on from
// its own position.
struct ChunkGate {
    double start;  // song position of the chunk, beats
    bool active;   // notes may start in the chunk
};
inline ChunkGate chunkGate(int32_t runMode, bool hostPlaying, bool play, int32_t heldCount, double chunkBeats,
                           double positionBeats) {
    ChunkGate gate{hostPlaying ? chunkBeats : positionBeats, play};
    if (runMode == 1) {
        gate.start = chunkBeats;
        gate.active = hostPlaying && play;
    } else if (runMode == 2) {
        gate.active = play && heldCount >= 1;
    }
    return gate;
}

// The tick window [from, to) of a playing chunk from startBeats to endBeats. A chunk that follows
// the previous window (within a tick) starts exactly where it ended, so consecutive chunks join
// without gap or overlap. Otherwise, with a catch-up tick before the chunk (the host moved and
// notes already due should still sound), the window reaches back to it and those notes start at
// the chunk's first frame: frame offsets count from offsetFrom, the chunk's own tick. Updates the
// previous window's end and validity.
struct TickWindow {
    double from;
    double to;
    double offsetFrom;  // the tick at the chunk's first frame, for frame offsets
    bool joined;        // the window starts where the previous one ended
};
inline TickWindow nextWindow(double startBeats, double endBeats, double& windowEndTick, bool& windowValid,
                             const double* catchUpTick = nullptr) {
    const double chunkTick = startBeats * ticksPerBeat;
    double from = chunkTick;
    double offsetFrom = chunkTick;
    const bool joined = windowValid && std::fabs(from - windowEndTick) < 1.0;
    if (joined) {
        from = offsetFrom = windowEndTick;
    } else if (catchUpTick != nullptr && *catchUpTick < from) {
        from = *catchUpTick;
    }
    const double to = endBeats * ticksPerBeat;
    windowEndTick = to;
    windowValid = true;
    return {from, to, offsetFrom, joined};
}

// Whether an event sounds at the density setting.
inline bool passesDensity(const NoteEvent& event, float density) {
    return event.threshold <= density + densityTolerance;
}

// An event's start with swing: the second sixteenth of every eighth note moves later.
inline double swungStart(const NoteEvent& event, double swing) {
    double s = event.start;
    if (event.start % 12 == 6) s += swingTicks * swing;
    return s;
}

// The first occurrence at or after `from` of a start s that repeats every loop ticks.
inline double occurrenceFrom(double s, double loop, double from) {
    return s + loop * std::ceil((from - s) / loop - wrapTolerance);
}

// Frames into a chunk of n frames at which an occurrence at tick t starts, the chunk's first frame
// lying at tick offsetFrom; an occurrence already due starts at the first frame.
inline int32_t frameOffset(double t, double offsetFrom, double samplesPerBeat, int32_t n) {
    if (t < offsetFrom) return 0;
    return std::min(truncTo<int32_t>((t - offsetFrom) / ticksPerBeat * samplesPerBeat), n - 1);
}

// The length factor of a part from its "length" value: 2^(3 (value - 0.5)), 1/2.83 to 2.83.
inline float partLengthScale(float value) { return portableExp2((value - 0.5f) * 3.0f); }

// Frequency in Hz of a MIDI note in equal temperament, A4 (69) at 440 Hz, rounded once to float.
inline float noteFrequency(int32_t note) {
    constexpr double ln2OverTwelve = 0.057762265046662105;
    return static_cast<float>(440.0 * portableExpDouble(static_cast<double>(note - 69) * ln2OverTwelve));
}

// The gate of a note event of `length` ticks with the part's length factor, started offset frames
// into its chunk.
inline int32_t noteGate(double samplesPerBeat, int32_t length, float lengthFactor, int32_t offset) {
    int32_t gate = truncTo<int32_t>(samplesPerBeat / ticksPerBeat * length * lengthFactor);
    if (gate <= shortestGate) gate = shortestGate;
    return gate + offset;
}

// The velocity a note starts with: the event's, softened unless the event is accented.
inline float noteVelocity(const NoteEvent& event) {
    const float velocity = event.velocity / 127.0f;
    return (event.flags & flagAccent) != 0 ? velocity : velocity * unaccented;
}

// Calls visit(event, t) for every event of a track that passes density and occurs at a tick t in
// [from, to), in list order. The events are sorted by start. A window shorter than the loop is
// folded into it and widened by a margin: only the events whose start lies near the folded
// window, near the loop's ends (swing can push them out of the loop) or outside the loop can occur
// in it; they are visited in index order, each once, and each gets the exact test.
template <typename Visit>
void forEachOccurrence(const Track& track, double from, double to, float density, double swing, Visit visit) {
    const std::vector<NoteEvent>& events = track.events;
    const double loop = std::max(track.loopTicks, 1);
    auto consider = [&](const NoteEvent& event) {
        if (!passesDensity(event, density)) return;
        const double t = occurrenceFrom(swungStart(event, swing), loop, from);
        if (from <= t && t < to) visit(event, t);
    };
    const double width = to - from;
    if (!(width < loop)) {
        for (const NoteEvent& event : events) consider(event);
        return;
    }
    // Swing moves an event start by at most this many ticks (plus a tick to spare).
    const double slack = std::fabs(swingTicks * swing) + 1.0;
    const double margin = 1.0e-6 + 1.0e-12 * std::fabs(from);
    const double foldedFrom = from - loop * std::floor(from / loop) - margin;
    const double foldedTo = foldedFrom + width + 2.0 * margin;
    // Index ranges in start order: the starts below the slack, the wrapped copy of the window
    // (empty unless the window reaches the loop's end; below the slack it is the first range),
    // the window, and the starts near the loop's end.
    const std::size_t count = events.size();
    auto walk = [&events, count](std::size_t i, double below) {
        while (i < count && events[i].start < below) ++i;
        return i;
    };
    const std::size_t windowFrom =
        static_cast<std::size_t>(std::lower_bound(events.begin(), events.end(), foldedFrom - slack,
                                                  [](const NoteEvent& e, double x) { return e.start < x; }) -
                                 events.begin());
    std::size_t tailFrom = count;
    while (tailFrom > 0 && events[tailFrom - 1].start >= loop - slack) --tailFrom;
    const double wrappedTo = foldedTo - loop + slack;
    const std::size_t ranges[4][2] = {
        {0, walk(0, slack)},
        {0, wrappedTo > slack ? walk(0, wrappedTo) : 0},
        {windowFrom, walk(windowFrom, foldedTo + slack)},
        {tailFrom, count},
    };
    std::size_t next = 0;
    for (const auto& range : ranges) {
        for (std::size_t i = std::max(range[0], next); i < range[1]; ++i) consider(events[i]);
        next = std::max(next, range[1]);
    }
}

}  // namespace mpc
