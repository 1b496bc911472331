// Chords-track styles: "Pad" holds each chord; the rhythm styles play the whole chord on the
// hits of a sixteen-step lane with a fixed event length.
#include "generator/chord_parts.h"

#include "generator/genre_profiles.h"
#include "generator/part_events.h"

namespace mpc {

namespace {

// The count must match the 6 passed to drawIndex in generateRhythm.
constexpr const char* stabLanes[6] = {"x..x..x...x.x...", "x..x..x.x..x..x.", "x.....x...x.....",
                                      "x..x.....x..x...", "x.x..x.x..x.x...", "x...........x..."};
constexpr const char* offbeatLane = "..x...x...x...x.";
constexpr const char* chopLane = "xxxxxxxxxxxxxxxx";
constexpr const char* strumLane = "x.......x.......";

// Chop accents: velocity 60 + 6 x digit at each step position.
constexpr const char* chopAccents = "9575857595758575";

void generatePad(const Song& song, Track& track) {
    const int count = song.chordCount > maxChords ? maxChords : song.chordCount;
    for (int i = 0; i < count; ++i) {
        const Chord& chord = song.chords[i];
        // Leaves a three-tick gap before the next chord, so 96 ticks become 93, with a minimum
        // length of 1.
        const int32_t length = chord.length <= 4 ? 1 : chord.length - 3;
        appendEvent(track, chord.start, length, eventWholeChord, 0, 90, 0.0f);
    }
}

void generateRhythm(const Song& song, Track& track, Stream& stream, int32_t style) {
    // These starting values are the chop settings; that case only has to switch the accents on.
    const char* lane = chopLane;
    int32_t length = 3;
    bool accents = false;
    switch (style) {
        case chordStyleStabs:
            lane = stabLanes[drawIndex(stream, 6)];
            // Drawn once after the lane, giving 4 to 10 ticks shared by all hits of the part.
            length = 4 + static_cast<int32_t>(drawIndex(stream, 7));
            break;
        case chordStyleOffbeat:
            lane = offbeatLane;
            length = 4 + static_cast<int32_t>(drawIndex(stream, 7));
            break;
        case chordStyleChops: accents = true; break;
        // generateChordPart passes only the four rhythm styles, so only Strum arrives here.
        default:  // Strum
            lane = strumLane;
            length = 40;
            track.strumMs = drawSpan(stream, 12.0f, 23.0f);
            break;
    }
    int n = 0;
    // n counts steps over the whole progression, while k restarts at each bar to index the lane
    // and the accents.
    for (int32_t t = 0; t < song.progressionTicks; t += ticksPerStep, ++n) {
        const int k = n % stepsPerBar;
        if (laneAt(lane, k) != 'x') continue;
        // With accents the digit sets the level: '9' gives 60 + 54 = 114 and '5' gives 90. Other
        // styles just stress the beats.
        const int velocity = accents ? 60 + 6 * (chopAccents[k] - '0') : (k % 4 == 0 ? 105 : 92);
        float threshold = k == 0 ? 0.0f : drawGate(stream);
        // On odd steps of the chops, about half the hits swap their threshold for a soft one. The
        // gate number from the line above has already been consumed by then, so the stream
        // advances for both. Step 0 is even and keeps its 0.
        if (accents && n % 2 == 1 && drawUniform(stream) < 0.5f) threshold = drawSoftGate(stream);
        appendEvent(track, t, length, eventWholeChord, 0, velocity, threshold);
    }
}

}  // namespace

void generateChordPart(const Song& song, Track& track, Stream& stream, int32_t style) {
    track.styleIndex = style;
    track.styleName = style >= 0 && style < chordStyleCount ? chordStyleNames[style] : "-";
    track.loopTicks = song.progressionTicks;
    // Pad draws nothing from the stream; the four rhythm styles share one generator, which needs
    // the style again to choose lane and length.
    switch (style) {
        case chordStylePad: generatePad(song, track); break;
        case chordStyleStabs:
        case chordStyleOffbeat:
        case chordStyleChops:
        case chordStyleStrum: generateRhythm(song, track, stream, style); break;
        case chordStyleOff: track.active = false; break;
        // Leaves the track without new events but with its style, name and loop length already
        // set.
        default: break;
    }
}

}  // namespace mpc
