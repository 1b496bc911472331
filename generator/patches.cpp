// Patch and drum kit generation: fixed starting values, common draws, role draws, then the
// draws of the synthesis kind (or the genre's kit touches), in exactly this order.
#include "generator/patches.h"

#include <cmath>

namespace mpc {

namespace {

// Envelope range of a role: lo + span * u for attack, decay, sustain and release.
struct EnvelopeRange {
    // Each pair is a low end and a width, not a low and a high end: the chords attack {0.003,
    // 0.077} at u = 0.5 gives 0.0415.
    float attackLo, attackSpan;
    float decayLo, decaySpan;
    float sustainLo, sustainSpan;
    float releaseLo, releaseSpan;
};

// The level serves twice: as the patch's default level and as the base some kinds scale, so a chip
// lead ends at 0.8 * 0.55 = 0.44.
struct RoleConstants {
    float level;
    int32_t polyphony;
    EnvelopeRange envelope;
};

// Rows by role; the bass attack is fixed at 0.002 and its range row is not used for it.
// clang-format off
constexpr RoleConstants roleConstants[melodicTrackCount] = {
    {0.55f, 2, {0.002f, 0.018f, 0.12f, 0.38f, 0.0f, 0.6f, 0.08f, 0.26999998f}},        // 0 lead
    {0.32f, 5, {0.003f, 0.077f, 0.3f, 0.90000004f, 0.3f, 0.55f, 0.2f, 0.7f}},          // 1 chords
    {0.7f, 1, {0.002f, 0.0f, 0.15f, 0.45000002f, 0.3f, 0.59999996f, 0.05f, 0.10000001f}},  // 2 bass
    {0.4f, 3, {0.002f, 0.028f, 0.1f, 0.5f, 0.0f, 0.3f, 0.15f, 0.45000002f}},           // 3 texture
};
// clang-format on

constexpr int bassRole = 2;
// These values must equal the row positions in roleConstants, because they are compared with the
// clamped row index.
constexpr int leadRole = 0;
constexpr int chordsRole = 1;

float clampf(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }

// lo + span * u as one fused multiply-add.
float span(Stream& stream, float lo, float s) { return drawSpan(stream, lo, s); }

// Runs last, so whatever it assigns replaces the common and role values, while fields a kind
// leaves alone keep them. Several draws are conditional, so evaluating one eagerly or moving it
// shifts every later value taken from the stream.
void kindDraws(Patch& patch, int role, Stream& stream, float roleLevel) {
    switch (patch.kind) {
        case kindFm: {
            float ratio = 1.0f + static_cast<float>(drawBits(stream) & 3u);
            // The second draw happens only when the first is at least 0.3. Draws of 0.4 and 0.2
            // turn a ratio of 2 into 2.5; a first draw of 0.1 leaves it at 2 and uses one draw
            // fewer.
            if (drawUniform(stream) >= 0.3f && drawUniform(stream) < 0.5f) ratio += 0.5f;
            if (drawUniform(stream) < 0.2f) ratio = 3.5f;
            patch.modRatio = ratio;
            // Only chords take this draw, and it comes late enough to override even the 3.5 ratio.
            if (role == chordsRole && drawUniform(stream) < 0.5f) patch.modRatio = 1.0f;
            patch.modIndex = role == bassRole ? span(stream, 1.0f, 2.0f) : span(stream, 1.0f, 4.0f);
            patch.modDecay = span(stream, 0.05f, 0.75f);
            if (drawUniform(stream) < 0.3f) patch.modFeedback = span(stream, 0.1f, 0.5f);
            break;
        }
        case kindAcid:
            // The filter settings are drawn afresh, so neither the profile's brightness nor the
            // bass cutoff limit of 0.7 affects this kind.
            patch.resonance = span(stream, 0.45f, 0.40000004f);
            patch.filterEnvAmount = span(stream, 0.3f, 0.3f);
            patch.filterDecay = span(stream, 0.08f, 0.22000001f);
            patch.cutoff = span(stream, 0.15f, 0.25f);
            patch.glide = span(stream, 0.03f, 0.04f);
            patch.saturation = span(stream, 0.2f, 0.40000004f);
            break;
        case kindNoise:
            patch.resonance = span(stream, 0.3f, 0.59999996f);
            patch.variant = static_cast<int32_t>(drawBits(stream) & 1u);
            patch.level = 0.9f * roleLevel;
            break;
        case kindVox:
            patch.vowelStart = 4.0f * drawUniform(stream);
            patch.vowelEnd = 4.0f * drawUniform(stream);
            // Gives vibrato back to a bass patch too, although the role step had set its depth to
            // zero.
            patch.vibratoDepth = span(stream, 0.05f, 0.25f);
            break;
        case kindPluck:
            patch.pluckDamping = span(stream, 0.15f, 0.65f);
            patch.pluckBrightness = span(stream, 0.25f, 0.7f);
            patch.release = span(stream, 0.1f, 0.4f);
            // Attack, decay and sustain become constants here; the role's draws for them have
            // already been taken from the stream.
            patch.attack = 0.001f;
            patch.decay = 1.0f;
            patch.sustain = 1.0f;
            patch.level = 1.2f * roleLevel;
            break;
        case kindSuperSaw:
            patch.osc2Detune = span(stream, 0.3f, 0.7f);
            // Adjusts the earlier cutoff instead of drawing a new one: 0.95 becomes 1.05 and is
            // cut to 0.98, while 0.15 becomes 0.25 and is raised to 0.3.
            patch.cutoff = clampf(patch.cutoff + 0.1f, 0.3f, 0.98f);
            patch.level = 0.9f * roleLevel;
            break;
        case kindAdditive:
            patch.resonance = span(stream, 0.35f, 0.5f);
            patch.osc2Level = drawUniform(stream);
            // Without a hit the feedback stays at its starting 0, and the index below then takes
            // the draw that the feedback would have used.
            if (drawUniform(stream) < 0.4f) patch.modFeedback = span(stream, 0.2f, 0.8f);
            patch.modIndex = span(stream, 0.3f, 2.2f);
            break;
        case kindChip:
            // A square wave costs one draw, the narrower pulses two: 0.7 followed by 0.3 gives a
            // width of 0.25.
            if (drawUniform(stream) < 0.5f) {
                patch.pulseWidth = 0.5f;
            } else {
                patch.pulseWidth = drawUniform(stream) < 0.5f ? 0.25f : 0.125f;
            }
            // Cancels a glide that the lead or bass role step may have drawn.
            patch.glide = 0.0f;
            patch.variant = drawUniform(stream) < 0.25f ? 1 : 0;
            patch.level = 0.8f * roleLevel;
            break;
        case kind808:
            patch.saturation = 0.5f * drawUniform(stream);
            patch.decay = span(stream, 0.5f, 0.9f);
            patch.glide = span(stream, 0.03f, 0.060000002f);
            patch.sustain = 0.0f;
            patch.release = 0.2f;
            break;
        default:  // Analog, and any kind outside 1..9
            // Can only raise the variant to 1; a 1 from the common draws stays when this misses.
            // Bass is tested first, so it takes no draw here and keeps its own variant.
            if (role != bassRole && drawUniform(stream) < 0.3f) patch.variant = 1;
            break;
    }
}

}  // namespace

// Works in layers, each free to overwrite the one before, with the stream consumed in that order.
// An out-of-range role is clamped to the nearest row, so -1 builds a lead and 7 a texture patch.
Patch generatePatch(int role, int32_t kind, Stream& stream, const GenreProfile& profile) {
    const int row = role < 0 ? 0 : (role >= melodicTrackCount ? melodicTrackCount - 1 : role);
    const RoleConstants& constants = roleConstants[row];
    const EnvelopeRange& envelope = constants.envelope;

    // 1. Fixed starting values.
    Patch patch;
    patch.kind = kind;
    patch.attack = 0.005f;
    patch.decay = 0.3f;
    patch.sustain = 0.6f;
    patch.release = 0.25f;
    patch.modRatio = 2.0f;
    patch.modIndex = 2.0f;
    patch.modDecay = 0.4f;
    patch.modFeedback = 0.0f;
    patch.vowelStart = 0.0f;
    patch.vowelEnd = 2.0f;
    patch.pluckDamping = 0.5f;
    patch.pluckBrightness = 0.7f;
    patch.pulseWidth = 0.5f;
    patch.saturation = 0.0f;
    patch.glide = 0.0f;
    // No later step changes the spread, so it is the same for every role and kind.
    patch.chordSpread = 0.3f;

    // 2. Common draws.
    const float base = std::fma(0.35f, profile.brightness - 0.5f, span(stream, 0.35f, 0.4f));
    // With brightness 0.7 and u = 0.5 the base is 0.55 + 0.35 * 0.2 = 0.62. The unclamped base is
    // kept because the bass step derives its own cutoff from it.
    patch.cutoff = clampf(base, 0.15f, 0.95f);
    patch.resonance = span(stream, 0.05f, 0.39999998f);
    patch.filterEnvAmount = span(stream, 0.05f, 0.35f);
    patch.filterDecay = span(stream, 0.08f, 0.52000004f);
    patch.variant = static_cast<int32_t>(drawBits(stream) & 1u);
    patch.osc2Detune = 0.6f * drawUniform(stream);
    if (drawUniform(stream) < 0.3f) {
        patch.osc2Transpose = 12.0f;
    } else {
        patch.osc2Transpose = drawUniform(stream) < 0.2f ? 7.0f : 0.0f;
    }
    patch.osc2Level = span(stream, 0.2f, 0.6f);
    // The depth takes a second draw only on a hit, whereas the rate below is drawn even when the
    // depth is 0.
    patch.vibratoDepth = drawUniform(stream) < 0.3f ? span(stream, 0.05f, 0.25f) : 0.0f;
    patch.vibratoRate = span(stream, 3.5f, 3.0f);

    // 3. Role draws.
    if (row == bassRole) {
        patch.decay = span(stream, envelope.decayLo, envelope.decaySpan);
        patch.sustain = span(stream, envelope.sustainLo, envelope.sustainSpan);
        patch.release = span(stream, envelope.releaseLo, envelope.releaseSpan);
        patch.attack = envelope.attackLo;
        // Replaces the common +12 or +7, so the second oscillator of a bass is never transposed
        // upwards.
        patch.osc2Transpose = drawUniform(stream) < 0.3f ? -12.0f : 0.0f;
        const int32_t variant = static_cast<int32_t>(drawBits(stream) & 3u);
        // Two bits give 0 to 3 and 2 is folded onto 0, so a bass has variant 0, 1 or 3, with 0
        // coming from two of the four bit patterns.
        patch.variant = variant == 2 ? 0 : variant;
        // A base of 0.62 gives 0.47; one of 0.245 falls to 0.095 and is raised to 0.15.
        patch.cutoff = clampf(base - 0.15f, 0.15f, 0.7f);
        if (drawUniform(stream) < 0.3f) patch.glide = span(stream, 0.02f, 0.04f);
        patch.vibratoDepth = 0.0f;
    } else {
        patch.attack = span(stream, envelope.attackLo, envelope.attackSpan);
        patch.decay = span(stream, envelope.decayLo, envelope.decaySpan);
        patch.sustain = span(stream, envelope.sustainLo, envelope.sustainSpan);
        patch.release = span(stream, envelope.releaseLo, envelope.releaseSpan);
        // The role test comes first, so chords and texture take no draw here and keep a glide of
        // 0.
        if (row == leadRole && drawUniform(stream) < 0.25f) patch.glide = span(stream, 0.02f, 0.06f);
    }
    // Must precede the kind draws, since some kinds replace this level with a scaled one.
    patch.level = constants.level;
    patch.polyphony = constants.polyphony;

    // 4. Kind draws.
    kindDraws(patch, row, stream, constants.level);
    return patch;
}

// The common draws are made in full for every genre before any override, so kick pitch, kick click
// and snare pitch depend on the stream alone. Overrides then draw again from where the common part
// stopped.
DrumKit generateKit(int32_t genre, Stream& stream) {
    DrumKit kit;
    kit.kickPitch = span(stream, 42.0f, 16.0f);
    kit.kickDecay = span(stream, 0.25f, 0.3f);
    kit.kickDrive = span(stream, 0.1f, 0.3f);
    kit.kickClick = span(stream, 0.2f, 0.5f);
    kit.snarePitch = span(stream, 170.0f, 70.0f);
    kit.snareDecay = span(stream, 0.12f, 0.13f);
    kit.hatDecay = span(stream, 0.03f, 0.049999997f);
    kit.hatTone = span(stream, 0.3f, 0.59999996f);
    kit.percMode = static_cast<int32_t>(drawIndex(stream, 3));
    kit.percPitch = span(stream, 300.0f, 600.0f);

    switch (genre) {
        case genreHyperpop:
        case genreDigicore:
            // Starts above the common drive range, which ends near 0.4. Drive is drawn before
            // decay here, the reverse of the common order.
            kit.kickDrive = span(stream, 0.5f, 0.39999998f);
            kit.kickDecay = span(stream, 0.3f, 0.3f);
            break;
        case genreBotanica:
            // Leaves out mode 1, which the common draw can give.
            kit.percMode = drawUniform(stream) < 0.5f ? 2 : 0;
            kit.percPitch = span(stream, 250.0f, 350.0f);
            break;
        case genreNuDisco:
            kit.kickDecay = 0.3f;
            kit.percMode = drawUniform(stream) < 0.5f ? 1 : 2;
            break;
        case genreTrap:
            kit.kickDecay = span(stream, 0.3f, 0.19999999f);
            kit.hatDecay = 0.03f;
            break;
        case genreSynthwave: kit.snareDecay = span(stream, 0.25f, 0.15f); break;
        case genreSlushwave:
            // Both values are constants and take no draws; the tone lies below the common minimum
            // of 0.3.
            kit.kickDrive = 0.1f;
            kit.hatTone = 0.2f;
            break;
        default:  // 3 RnB, 5 Future Bass, 10 Nuwave, 11 Future RnB: the common kit
            break;
    }
    return kit;
}

}  // namespace mpc
