// Bass lines: per-chord roots, eighth-note octaves, sliding 808 lanes, a scale-step acid line,
// funk lanes and a steady pulse, each drawing from the bass pattern stream in its own order.
#include "generator/bass.h"

#include "generator/genre_profiles.h"
#include "generator/part_events.h"
#include "generator/pitches.h"

namespace mpc {

namespace {

// Each string is one bar of sixteen steps, with 'x' marking a hit. There must stay exactly four
// lanes, because generate808Slides picks one with a two-bit mask.
constexpr const char* slideLanes[4] = {"x......x..x.....", "x.........x..x..", "x..x......x.....",
                                       "x.....x.x......."};
constexpr const char* funkLanes[2] = {"x..x..x.x.....x.", "x.....x..x.x..x."};

// Relies on tick zero being a bar start; the result runs from 0 to stepsPerBar - 1 and wraps at
// each bar.
int stepInBar(int32_t tick) { return (tick / ticksPerStep) % stepsPerBar; }

void generateRoots(const Song& song, Track& track, Stream& stream) {
    const int count = song.chordCount > maxChords ? maxChords : song.chordCount;
    for (int i = 0; i < count; ++i) {
        const Chord& chord = song.chords[i];
        // The draw comes first in the condition, so a chord shorter than a bar still consumes one
        // number even though it is always held. Swapping the two tests would shift every later
        // draw in the stream.
        if (drawUniform(stream) < 0.5f || chord.length < ticksPerBar) {
            // Stops four ticks before the next chord so that the roots are separated; a 96-tick
            // chord sounds for 92. Very short chords keep a length of at least 1.
            const int32_t length = chord.length <= 5 ? 1 : chord.length - 4;
            appendEvent(track, chord.start, length, eventBassAnchor, anchorRoot, 105, 0.0f);
        } else {
            // Two hits replace the held root: the first covers ticks 0 to 44, the second 60 to 92.
            // Both are placed from the chord start, so a chord longer than a bar stays silent
            // after them.
            appendEvent(track, chord.start, 44, eventBassAnchor, anchorRoot, 105, 0.0f);
            const int value = drawUniform(stream) < 0.5f ? anchorFifth : anchorRoot;
            appendEvent(track, chord.start + 60, 32, eventBassAnchor, value, 95, drawGate(stream));
        }
    }
}

void generateOctaves(const Song& song, Track& track, Stream& stream) {
    int i = 0;
    for (int32_t t = 0; t < song.progressionTicks; t += 12, ++i) {
        // Bar starts get threshold 0 and draw nothing; the other hits use one gate draw each.
        const float threshold = t % ticksPerBar == 0 ? 0.0f : drawGate(stream);
        appendEvent(track, t, 9, eventBassAnchor, anchorRoot, i % 2 == 0 ? 112 : 100, threshold, i % 2);
    }
}

void generate808Slides(const Song& song, Track& track, Stream& stream) {
    const char* lane = slideLanes[drawBits(stream) & 3u];
    for (int32_t t = 0; t < song.progressionTicks; t += ticksPerStep) {
        const int c = stepInBar(t);
        if (laneAt(lane, c) != 'x') continue;
        int32_t length = 4;
        if (c != stepsPerBar - 1) {
            // Looks for the next hit within the bar, stopping at the bar end, so a note never runs
            // past the bar line. In the first lane the hit at step 7 finds step 10, giving 6 * 3 -
            // 2 = 16 ticks.
            int next = c + 1;
            while (next < stepsPerBar && laneAt(lane, next) != 'x') ++next;
            length = ticksPerStep * (next - c) - 2;
        }
        int value = anchorRoot;
        uint8_t flags = 0;
        // A slide always leaves the root for the octave or the fifth, and this second number is
        // drawn only when the slide is chosen.
        if (drawUniform(stream) < 0.3f) {
            flags = flagSlide;
            value = drawUniform(stream) < 0.5f ? anchorOctave : anchorFifth;
        }
        const float threshold = c == 0 ? 0.0f : drawGate(stream);
        appendEvent(track, t, length, eventBassAnchor, value, 115, threshold, 0, flags);
    }
}

void generateAcid(const Song& song, Track& track, Stream& stream) {
    for (int32_t t = 0; t < song.progressionTicks; t += ticksPerStep) {
        const int c = stepInBar(t);
        // The first step of a bar is never a rest, and the short circuit means it draws no number
        // for that decision.
        if (c != 0 && drawUniform(stream) < 0.3f) continue;  // a rest
        // Just under half the notes stay on the chord degree by this first draw; the others move
        // by -2 to 7 scale steps, which can also land on 0.
        const int offset = drawUniform(stream) < 0.45f ? 0 : static_cast<int>(drawIndex(stream, 10)) - 2;
        // Slide and accent numbers are taken before the gate draw; moving them after it would
        // change the pattern a given stream produces.
        const float uL = drawUniform(stream);
        const float uA = drawUniform(stream);
        const int degree = currentChord(song, t).degree;
        const float threshold = c == 0 ? 0.0f : drawGate(stream);
        const bool slide = uL < 0.22f;
        const bool accent = uA < 0.3f;
        const uint8_t flags = static_cast<uint8_t>((accent ? flagAccent : 0) | (slide ? flagSlide : 0));
        // A sliding note lasts 7 ticks, one more than a step, so it overlaps a note on the next
        // step; a plain one ends after 4.
        appendEvent(track, t, slide ? 7 : 4, eventScaleStep, degree + offset, accent ? 125 : 88, threshold,
                    -1, flags);
    }
    // Replaces the octave 2 that generateBass sets before dispatching.
    track.baseOctave = 3;
}

void generateFunk(const Song& song, Track& track, Stream& stream) {
    const char* lane = funkLanes[drawUniform(stream) < 0.5f ? 0 : 1];
    for (int32_t t = 0; t < song.progressionTicks; t += ticksPerStep) {
        const int c = stepInBar(t);
        if (laneAt(lane, c) != 'x') continue;
        int value = anchorRoot;
        if (c != 0) {
            const int bits = static_cast<int>(drawBits(stream) & 3u);
            // Folding 3 back to the root makes it twice as likely as the fifth or the octave, and
            // keeps the value within the three anchors.
            value = bits == 3 ? anchorRoot : bits;
        }
        // Gives 3 to 8 ticks. Hits in both funk lanes are at least two steps apart, so even the
        // longest note ends before the next one.
        const int32_t length = 3 + static_cast<int32_t>(drawIndex(stream, 6));
        int velocity = 112;
        float threshold = 0.0f;
        if (c != 0) {
            velocity = 85 + static_cast<int>(drawIndex(stream, 21));
            threshold = drawGate(stream);
        }
        appendEvent(track, t, length, eventBassAnchor, value, velocity, threshold);
    }
}

void generatePulse(const Song& song, Track& track, Stream& stream) {
    // Drawn once, so the whole loop keeps either sixteenths or eighths.
    const int32_t step = drawUniform(stream) < 0.5f ? 6 : 12;
    for (int32_t t = 0; t < song.progressionTicks; t += step) {
        const float threshold = t % ticksPerBar == 0 ? 0.0f : drawGate(stream);
        appendEvent(track, t, step - 2, eventBassAnchor, anchorRoot, t % ticksPerBeat == 0 ? 112 : 92,
                    threshold);
    }
}

}  // namespace

void generateBass(const Song& song, Track& track, Stream& stream, int32_t style) {
    track.styleIndex = style;
    track.styleName = style >= 0 && style < bassStyleCount ? bassStyleNames[style] : "-";
    track.loopTicks = song.progressionTicks;
    // Must precede the switch, since the acid style overrides it.
    track.baseOctave = 2;
    switch (style) {
        case bassStyleRoots: generateRoots(song, track, stream); break;
        case bassStyleOctaves: generateOctaves(song, track, stream); break;
        case bassStyle808Slides: generate808Slides(song, track, stream); break;
        case bassStyleAcid: generateAcid(song, track, stream); break;
        case bassStyleFunk: generateFunk(song, track, stream); break;
        case bassStylePulse: generatePulse(song, track, stream); break;
        case bassStyleOff: track.active = false; break;
        // An unknown style writes no events, but the track keeps the fields set above and its
        // active flag is untouched.
        default: break;
    }
}

}  // namespace mpc
