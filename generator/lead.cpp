// Lead lines: the arpeggio styles share one writer over a chord-tone pattern; the melody is
// built phrase by phrase from private streams; delay plucks place a few notes per bar.
#include "generator/lead.h"

#include <cmath>

#include "generator/part_events.h"
#include "generator/pitches.h"

namespace mpc {

namespace {

// Arp rates: step in ticks and the multiplier of the tone count draw.
constexpr int arpSteps[arpRateCount] = {6, 4, 3, 12};
// drawIndex picks below the multiplier, and the tone count is four times that pick plus four, so a
// 3 allows 4, 8 or 12 tones and a 2 allows 4 or 8.
constexpr int arpCountMultipliers[arpRateCount] = {3, 2, 2, 3};

// Where delay plucks may sit, in sixteenth steps of the bar.
constexpr int pluckPositions[8] = {0, 3, 6, 10, 12, 14, 7, 11};

constexpr int maxPatternSize = 24;  // up-and-down over twelve tones is the longest: 22 entries

// The order of chord tones an arpeggio cycles through. Writers take the position modulo size, so
// at least one value must be pushed before use.
struct ArpPattern {
    int values[maxPatternSize] = {};
    int size = 0;
    void push(int v) {
        // Values beyond the capacity are dropped silently, so a longer shape needs a larger
        // maxPatternSize.
        if (size < maxPatternSize) values[size++] = v;
    }
};

// The step wraps at the bar, so callers may pass a step counted from the start of the progression.
bool maskHas(uint16_t mask, int step) { return (mask >> (step % stepsPerBar)) & 1u; }

// The common arpeggio writer of "Arp" and "Chip Arp".
void writeArpeggio(const Song& song, Track& track, Stream& stream, const ArpPattern& pattern, int step,
                   float gate, bool masked) {
    // Pulses and rotation are drawn even when masked is false; making these draws conditional
    // would shift every later draw and change the notes.
    const int pulses = 9 + static_cast<int>(drawIndex(stream, 5));
    const int rotation = static_cast<int>(drawBits(stream) & 3u);
    const uint16_t mask = euclidMask(pulses, rotation);
    const int32_t noteLength = static_cast<int32_t>(gate * static_cast<float>(step));
    // The extra tick keeps every note at least one tick long. A step of 3 with gate 0.55 gives
    // 1.65, cut to 1, so the note lasts 2 ticks.
    const int32_t length = (noteLength < 0 ? 0 : noteLength) + 1;
    for (int i = 0; i * step < song.progressionTicks; ++i) {
        const int s = i * step;
        const bool onBeat = s % ticksPerBeat == 0;
        // Only notes off the beat use up a draw here, for a velocity of 78 to 100.
        const int velocity = onBeat ? 112 : 78 + static_cast<int>(drawIndex(stream, 23));
        float threshold;
        // A sixteenth outside the mask is still written, but with a soft gate threshold. This test
        // comes before the bar start test, so a masked-out bar start does not get threshold 0.
        // Notes between sixteenths skip the mask.
        if (masked && s % ticksPerStep == 0 && !maskHas(mask, s / ticksPerStep)) {
            threshold = drawSoftGate(stream);
        } else if (s % ticksPerBar == 0) {
            threshold = 0.0f;
        } else {
            threshold = drawGate(stream);
        }
        // The pattern index counts from the start of the progression, so a pattern that does not
        // divide the bar evenly drifts across the bar lines.
        appendEvent(track, s, length, eventChordTone, pattern.values[i % pattern.size], velocity, threshold,
                    0, onBeat ? flagAccent : 0);
    }
    track.strumMs = 0.0f;
}

void generateArp(const Song& song, Track& track, Stream& stream, const GenreProfile& profile) {
    const int rate = drawWeighted(stream, profile.arpRateWeights, arpRateCount);
    const int count =
        4 * static_cast<int>(drawIndex(stream, static_cast<uint32_t>(arpCountMultipliers[rate]))) + 4;
    const int n = count - 1;
    const uint32_t shape = drawIndex(stream, 5);
    const float gate = drawSpan(stream, 0.3f, 0.59999996f);
    ArpPattern pattern;
    switch (shape) {
        case 0:  // up
            for (int v = 0; v <= n; ++v) pattern.push(v);
            break;
        case 1:  // down
            for (int v = n; v >= 0; --v) pattern.push(v);
            break;
        // Four tones give 0 1 2 3 2 1; leaving out the final 0 avoids doubling it when the pattern
        // loops.
        case 2:  // up and down, without repeating the turning points
            for (int v = 0; v <= n; ++v) pattern.push(v);
            for (int v = n - 1; v >= 1; --v) pattern.push(v);
            break;
        // Draws 5 to 8 entries from the available tones; repeats are possible.
        case 3: {  // random
            const int entries = static_cast<int>(drawBits(stream) & 3u) + 5;
            for (int k = 0; k < entries; ++k) {
                pattern.push(static_cast<int>(drawIndex(stream, static_cast<uint32_t>(count))));
            }
            break;
        }
        // Four tones give 0 3 1 3 2 3. Twelve tones give 22 entries, which still fits the pattern.
        default:  // pedal: every tone answered by the top one
            for (int v = 0; v < n; ++v) {
                pattern.push(v);
                pattern.push(n);
            }
            break;
    }
    const bool masked = drawUniform(stream) < 0.35f;
    writeArpeggio(song, track, stream, pattern, arpSteps[rate], gate, masked);
}

void generateChipArp(const Song& song, Track& track, Stream& stream) {
    const int step = drawUniform(stream) < 0.6f ? 3 : 4;
    ArpPattern pattern;
    for (int v = 0; v < 8; ++v) pattern.push(v);
    writeArpeggio(song, track, stream, pattern, step, 0.55f, false);
}

// The chord-degree target nearest to e; the earliest target wins ties.
int nearestChordTarget(int e, int degree) {
    // Root, third and fifth in scale steps, each in three octaves of seven steps. For e = 3 over
    // degree 0, targets 2 and 4 are both one step away, and 2 wins because it is listed first.
    const int offsets[9] = {-7, 0, 7, -5, 2, 9, -3, 4, 11};
    int best = degree + offsets[0];
    int bestDistance = e > best ? e - best : best - e;
    for (int i = 1; i < 9; ++i) {
        const int target = degree + offsets[i];
        const int distance = e > target ? e - target : target - e;
        if (distance < bestDistance) {
            best = target;
            bestDistance = distance;
        }
    }
    return best;
}

// One bar of melody; the phrase draws from its own stream seeded by the track stream and q.
void writePhrase(const Song& song, Track& track, Stream& stream, int bar, uint32_t q) {
    // Each bar takes exactly one draw from the track stream, however many notes it gets, so
    // changes to the note logic below leave the seeds of later bars alone.
    const uint32_t w = drawBits(stream);
    Stream phrase = makeStream(hashWord(w, q));
    int e = static_cast<int>(drawIndex(phrase, 5));
    const int hits = 4 + static_cast<int>(drawBits(phrase) & 3u);
    const int rotation = static_cast<int>(drawBits(phrase) & 3u);
    uint16_t mask = euclidMask(hits, rotation);
    // The chance is drawn only when the first step is empty, and in 60% of those cases adds a hit
    // there on top of the 4 to 7 from the mask.
    if (!(mask & 1u) && drawUniform(phrase) < 0.6f) mask |= 1u;

    for (int k = 0; k < stepsPerBar; ++k) {
        if (!maskHas(mask, k)) continue;
        const int32_t t = ticksPerBar * bar + ticksPerStep * k;
        const Chord& chord = currentChord(song, t);
        // Hits between beats wander by up to two scale steps, while hits on a beat snap to the
        // chord sounding at that tick.
        if (k % 4 != 0) {
            e += static_cast<int>(drawIndex(phrase, 5)) - 2;
        } else {
            e = nearestChordTarget(e, chord.degree);
        }
        e = e < -2 ? -2 : (e > 10 ? 10 : e);
        // A note may last until the next hit, or until the bar line if none follows, so phrases do
        // not reach into the next bar.
        int next = k + 1;
        while (next < stepsPerBar && !maskHas(mask, next)) ++next;
        const int gap = next < stepsPerBar ? ticksPerStep * (next - k) : ticksPerBar - ticksPerStep * k;
        const float u1 = drawUniform(phrase);
        const float u2 = k != 0 ? drawUniform(phrase) : 0.0f;
        // The note fills between 50% and 95% of the gap, with a floor of 4 ticks.
        int32_t length = static_cast<int32_t>(std::fma(0.45f, u1, 0.5f) * static_cast<float>(gap));
        if (length <= 4) length = 4;
        const float threshold = k == 0 ? 0.0f : std::fma(gateSpan, u2, gateLow);
        appendEvent(track, t, length, eventScaleStep, e, k % 4 == 0 ? 110 : 92, threshold);
    }
}

// Bars are written in pairs seeded with h1 and h1 + 1. The second bar of the last pair takes h2
// instead once the progression has at least 384 ticks, giving it a different ending.
void generateMelody(const Song& song, Track& track, Stream& stream) {
    const uint32_t h1 = drawBits(stream);
    const uint32_t h2 = drawBits(stream);
    const int32_t ticks = song.progressionTicks;
    if (ticks < ticksPerBar) return;
    const int bars = ticks / ticksPerBar;
    for (int j = 0; j < bars; j += 2) {
        writePhrase(song, track, stream, j, h1);
        const bool lastPair = j + 2 >= bars && ticks > 383;
        writePhrase(song, track, stream, j + 1, lastPair ? h2 : h1 + 1u);
    }
}

// Each bar gets 2 to 4 notes in the order drawn, not in time order, and two may land on the same
// step. The first one drawn has threshold 0, wherever it falls.
void generateDelayPlucks(const Song& song, Track& track, Stream& stream) {
    if (song.progressionTicks < ticksPerBar) return;
    const int bars = song.progressionTicks / ticksPerBar;
    for (int c = 0; c < bars; ++c) {
        const int notes = 2 + static_cast<int>(drawIndex(stream, 3));
        for (int n = 0; n < notes; ++n) {
            const int position = pluckPositions[drawBits(stream) & 7u];
            const int32_t length = 3 + static_cast<int32_t>(drawBits(stream) & 3u);
            const int value = static_cast<int>(drawIndex(stream, 7));
            const int velocity = 90 + static_cast<int>(drawIndex(stream, 29));
            const float threshold = n > 0 ? drawGate(stream) : 0.0f;
            appendEvent(track, ticksPerBar * c + ticksPerStep * position, length, eventChordTone, value,
                        velocity, threshold);
        }
    }
}

}  // namespace

// Spreads the pulses as evenly as possible over the bar, one bit per step. Five pulses without
// rotation set steps 0, 4, 7, 10 and 13; rotation 1 moves them to 1, 5, 8, 11 and 14. With any
// pulses at all, the step equal to the rotation is set, so step 0 is certain only for rotation 0.
uint16_t euclidMask(int pulses, int rotation) {
    uint16_t mask = 0;
    for (int k = 0; k < stepsPerBar; ++k) {
        if ((k * pulses) % stepsPerBar < pulses) {
            mask = static_cast<uint16_t>(mask | (1u << ((rotation + k) % stepsPerBar)));
        }
    }
    return mask;
}

// Sets the fields shared by all styles, then hands the track to one writer. An unknown style gets
// the name "-" and no notes but leaves the active flag as it was; Off clears that flag, which
// makes trackInfoLine report "off".
void generateLead(const Song& song, Track& track, Stream& stream, const GenreProfile& profile,
                  int32_t style) {
    track.styleIndex = style;
    track.styleName = style >= 0 && style < leadStyleCount ? leadStyleNames[style] : "-";
    track.loopTicks = song.progressionTicks;
    track.baseOctave = 5;
    switch (style) {
        case leadStyleArp: generateArp(song, track, stream, profile); break;
        case leadStyleMelody: generateMelody(song, track, stream); break;
        case leadStyleChipArp: generateChipArp(song, track, stream); break;
        case leadStyleDelayPlucks: generateDelayPlucks(song, track, stream); break;
        case leadStyleOff: track.active = false; break;
        default: break;
    }
}

}  // namespace mpc
