// Drum patterns: each step of four bars runs kick, backbeat, fill, hats, open hat, perc, hat
// roll and soft hat in this order, drawing from the drum pattern stream as it goes.
#include "generator/drums.h"

#include "generator/part_events.h"

namespace mpc {

namespace {

constexpr int drumPatternSetCount = 12;

// One row per genre index; columns kick, snare, hat, open hat, perc, backbeat voice, roll amount.
// clang-format off
constexpr DrumPatternSet drumPatternSets[drumPatternSetCount] = {
    {"x...x...x...x...", "....x.......x...", "x.x.x.x.x.x.x.x.", "", "", 1, 0.2f},  // 0 Any
    {"x..x..x...x..x..", "....x.......x...", "xoxoxoxoxoxoxoxo", "", "", 2, 0.5f},  // 1 Hyperpop
    {"", "", "", "", "x..x..x.x..x..x.", 6, 0.0f},                                  // 2 Botanica
    {"x......x.x......", "....x.......x...", "x.x.x.x.x.x.xox.", "", "", 1, 0.1f},  // 3 RnB
    {"x...x...x...x...", "....x.......x...", "xoxoxoxoxoxoxoxo", "..x...x...x...x.",
     "..o.x..o..o.x...", 2, 0.0f},                                                   // 4 Nu Disco
    {"x.........x.....", "........x.......", "..x...x...x...x.", "", "", 2, 0.3f},  // 5 Future Bass
    {"x......x..x.....", "........x.......", "x.x.x.x.x.x.x.x.", "", "", 2, 0.6f},  // 6 Trap
    {"x..x......x..x..", "........x.......", "x.xxx.x.x.xxx.x.", "", "", 1, 0.7f},  // 7 Digicore
    {"x...x...x...x...", "....x.......x...", "xxxxxxxxxxxxxxxx", "", "", 1, 0.0f},  // 8 Synthwave
    {"x.......x.x.....", "....x.......x...", "x...x...x...x...", "", "", 1, 0.0f},  // 9 Slushwave
    {"x...x...x...x...", "....x.......x...", "x.x.x.x.x.x.x.x.", "", "", 1, 0.0f},  // 10 Nuwave
    {"x......x..x.....", "....x.......x...", "x.x.x.x.x.x.xxx.", "",
     "...o......x....", 6, 0.3f},                                                    // 11 Future RnB
};
// clang-format on

// Genre sets as bit masks over the genre index.
constexpr uint32_t fillVoiceGenres = 0x72;  // 1, 4, 5, 6: fills on the snare
constexpr uint32_t hatRollGenres = 0x8eb;   // 0, 1, 3, 5, 6, 7, 11
constexpr int32_t softHatGenre = 2;         // Botanica: no kit lanes, soft hats instead

constexpr int bars = 4;
constexpr int fillFromStep = 12;  // bar 3, steps 12 to 15

uint32_t resolvedGenre(int32_t genre) {
    const uint32_t g = static_cast<uint32_t>(genre);
    return g > 11u ? 0u : g;
}

void hit(Track& track, int32_t start, int32_t length, int8_t voice, int velocity, float threshold) {
    appendEvent(track, start, length, eventDrumHit, voice, velocity, threshold);
}

}  // namespace

const DrumPatternSet& drumPatternSet(int32_t genre) { return drumPatternSets[resolvedGenre(genre)]; }

void generateDrums(Track& track, Stream& stream, int32_t genre) {
    const uint32_t g = resolvedGenre(genre);
    const DrumPatternSet& set = drumPatternSets[g];
    const bool fillOnSnare = (fillVoiceGenres >> g) & 1u;
    const bool hatRolls = (hatRollGenres >> g) & 1u;
    const bool softHats = g == static_cast<uint32_t>(softHatGenre);
    const int8_t fillVoice = fillOnSnare ? drumSnare : static_cast<int8_t>(set.backbeatVoice);

    track.loopTicks = drumLoopTicks;
    track.styleIndex = genre;
    track.styleName = "Kit";

    for (int b = 0; b < bars; ++b) {
        for (int j = 0; j < stepsPerBar; ++j) {
            const int32_t t = ticksPerBar * b + ticksPerStep * j;
            const bool fill = b == bars - 1 && j >= fillFromStep;

            // 1. Kick: the lane, else a possible fill kick, else a soft or a random ghost kick.
            const char kick = laneAt(set.kickLane, j);
            if (kick == 'x') {
                hit(track, t, 6, drumKick, 120, j == 0 ? 0.0f : drawGate(stream));
            } else {
                bool fillKick = false;
                if (fill && !softHats && drawUniform(stream) < 0.25f) {
                    hit(track, t, 6, drumKick, 120, drawGate(stream));
                    fillKick = true;
                }
                if (!fillKick) {
                    if (kick == 'o') {
                        hit(track, t, 6, drumKick, 100, drawSoftGate(stream));
                    } else if (!softHats && j % 2 == 1 && drawUniform(stream) < 0.06f) {
                        hit(track, t, 6, drumKick, 100, drawSoftGate(stream));
                    }
                }
            }

            // 2. Backbeat, always sounding.
            if (laneAt(set.snareLane, j) == 'x') {
                hit(track, t, 6, static_cast<int8_t>(set.backbeatVoice), 115, 0.0f);
            }

            // 3. Fill hit.
            if (fill && drawUniform(stream) < 0.3f) {
                hit(track, t, 6, fillVoice, 80 + 2 * j, drawGate(stream));
            }

            // 4. Closed hats.
            const char hat = laneAt(set.hatLane, j);
            if (hat == 'o') {
                hit(track, t, 3, drumClosedHat, 60, drawSoftGate(stream));
            } else if (hat == 'x') {
                hit(track, t, 3, drumClosedHat, j % 4 == 0 ? 105 : 82, drawGate(stream));
            }

            // 5. Open hat.
            if (laneAt(set.openHatLane, j) == 'x') {
                hit(track, t, 6, drumOpenHat, 95, drawGate(stream));
            }

            // 6. Perc.
            const char perc = laneAt(set.percLane, j);
            if (perc == 'o') {
                hit(track, t, 6, drumPerc, 70, drawSoftGate(stream));
            } else if (perc == 'x') {
                const int velocity = 80 + static_cast<int>(drawIndex(stream, 31));
                hit(track, t, 6, drumPerc, velocity, drawGate(stream));
            }

            // 7. Hat roll: one extra hat at t + 3, or two at t + 2 and t + 4.
            if (hatRolls && hat == 'x' && drawUniform(stream) < set.rollAmount * 0.18f) {
                if (drawUniform(stream) < 0.5f) {
                    hit(track, t + 3, 2, drumClosedHat, 78, drawGate(stream));
                } else {
                    hit(track, t + 2, 2, drumClosedHat, 78, drawGate(stream));
                    hit(track, t + 4, 2, drumClosedHat, 86, drawGate(stream));
                }
            }

            // 8. Soft hats between the perc hits of the lane-less kit.
            if (softHats && j % 8 == 4 && drawUniform(stream) < 0.5f) {
                hit(track, t, 6, drumClosedHat, 50, drawGate(stream));
            }
        }
    }
}

}  // namespace mpc
