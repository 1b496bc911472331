// Texture-track styles, each drawing from the texture pattern stream in its own order.
#include "generator/texture.h"

#include <cmath>

#include "generator/bass.h"
#include "generator/genre_profiles.h"
#include "generator/part_events.h"

namespace mpc {

namespace {

// Writes the texture track's events for one progression. generateTexture sets the style labels,
// loop length and default octave, then hands the track to one style function, which may replace
// the octave before appending events. The random styles advance the caller's stream, so adding,
// dropping or moving a draw changes the notes after it; the drone takes no draws. Nothing here
// clears track.events, so the echo plucks' test for an empty track relies on receiving one without
// events.
constexpr const char* voxLanes[2] = {"x.x..x.x..x.x.x.", "x..x..x...x..x.."};

constexpr int32_t droneSpacing = 192;  // a root-and-fifth pair every two bars
// Six ticks short of the spacing, so one pair ends before the next begins.
constexpr int32_t droneLength = 186;

void generateEchoPlucks(const Song& song, Track& track, Stream& stream) {
    if (song.progressionTicks > 95) {
        const int bars = song.progressionTicks / ticksPerBar;
        for (int b = 0; b < bars; ++b) {
            // A skipped bar costs one draw, a played one goes on to place, value, velocity and
            // gate.
            if (drawUniform(stream) < 0.35f) continue;
            const int position = static_cast<int>(drawBits(stream) & 15u);
            const int value = static_cast<int>(drawIndex(stream, 6));
            const int velocity = 85 + static_cast<int>(drawIndex(stream, 31));
            // The draws go into locals first: C++ leaves the evaluation order of call arguments
            // open, and the stream needs a fixed one.
            const float threshold = drawGate(stream);
            appendEvent(track, ticksPerBar * b + ticksPerStep * position, 4, eventChordTone, value, velocity,
                        threshold);
        }
    }
    // A texture in this style never stays silent: one pluck on the second beat's offbeat.
    if (track.events.empty()) appendEvent(track, 36, 4, eventChordTone, 2, 100, 0.0f);
}

void generateSparkle(const Song& song, Track& track, Stream& stream) {
    for (int32_t t = 0; t < song.progressionTicks; t += ticksPerStep) {
        if (drawUniform(stream) >= 0.28f) continue;
        const int value = static_cast<int>(drawIndex(stream, 9));
        const int velocity = 55 + static_cast<int>(drawIndex(stream, 36));
        const float u2 = drawUniform(stream);
        const float u3 = drawUniform(stream);
        // u2 picks the base, gateLow for 60 percent of the notes, and u3 spreads the threshold
        // across gateSpan above it.
        const float threshold = std::fma(gateSpan, u3, u2 < 0.6f ? gateLow : softGateLow);
        appendEvent(track, t, 3, eventChordTone, value, velocity, threshold);
    }
}

void generateVoxChops(const Song& song, Track& track, Stream& stream) {
    track.baseOctave = 5;
    const char* lane = voxLanes[drawUniform(stream) < 0.5f ? 0 : 1];
    int n = 0;
    for (int32_t t = 0; t < song.progressionTicks; t += ticksPerStep, ++n) {
        const int k = n % stepsPerBar;
        // A rest takes no draw, so the lane also decides how much of the stream is used: seven
        // notes a bar on the first, five on the second.
        if (laneAt(lane, k) != 'x') continue;
        const int32_t length = 3 + static_cast<int32_t>(drawIndex(stream, 3));
        const int value = static_cast<int>(drawIndex(stream, 5));
        const int velocity = 90 + static_cast<int>(drawIndex(stream, 26));
        // The bar's first step gets a fixed 0 and skips the gate draw.
        const float threshold = k != 0 ? drawGate(stream) : 0.0f;
        appendEvent(track, t, length, eventChordTone, value, velocity, threshold);
    }
}

void generateDrone(const Song& song, Track& track) {
    track.baseOctave = 4;
    for (int32_t t = 0; t < song.progressionTicks; t += droneSpacing) {
        appendEvent(track, t, droneLength, eventBassAnchor, anchorRoot, 80, 0.0f, 1);
        appendEvent(track, t, droneLength, eventBassAnchor, anchorFifth, 70, 0.3f, 1);
    }
}

void generateCounter(const Song& song, Track& track, Stream& stream) {
    track.baseOctave = 5;
    for (int32_t t = 0; t < song.progressionTicks; t += 12) {
        bool play = t % ticksPerBeat == 0 && drawUniform(stream) < 0.55f;
        // On a beat this is a second try after a failed first, together 0.55 + 0.45 * 0.15, about
        // 0.62. Between beats it is the sole try, at 0.15.
        if (!play) play = drawUniform(stream) < 0.15f;
        if (!play) continue;
        const int32_t length = 8 + static_cast<int32_t>(drawIndex(stream, 13));
        const int value = static_cast<int>(drawIndex(stream, 6));
        const int velocity = 80 + static_cast<int>(drawIndex(stream, 21));
        const float threshold = drawGate(stream);
        appendEvent(track, t, length, eventChordTone, value, velocity, threshold, -1);
    }
}

}  // namespace

void generateTexture(const Song& song, Track& track, Stream& stream, int32_t style) {
    track.styleIndex = style;
    track.styleName = style >= 0 && style < textureStyleCount ? textureStyleNames[style] : "-";
    track.loopTicks = song.progressionTicks;
    // Must precede the switch, since three of the styles set an octave of their own.
    track.baseOctave = 6;
    switch (style) {
        case textureStyleEchoPlucks: generateEchoPlucks(song, track, stream); break;
        case textureStyleSparkle: generateSparkle(song, track, stream); break;
        case textureStyleVoxChops: generateVoxChops(song, track, stream); break;
        case textureStyleDrone: generateDrone(song, track); break;
        case textureStyleCounter: generateCounter(song, track, stream); break;
        case textureStyleOff: track.active = false; break;
        // An unknown style keeps the name "-", gets no events and leaves the active flag as it
        // was.
        default: break;
    }
}

}  // namespace mpc
