// Synth voices: every kind sounds at the requested pitch, the envelope and gate keep their
// timing, legato and glide behave, and the kind-specific details (Pluck loop, Vox vowels, Chip
// steps, 808 drop) hold. Notes are rendered in 32-frame chunks as the mixer does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "engine/dsp.h"
#include "engine/flush_to_zero.h"
#include "engine/synth_voice.h"

namespace mpc {
namespace {

constexpr double pi = 3.14159265358979323846;
constexpr float rate44 = 44100.0f;
constexpr int chunk = 32;

// A fresh voice as the engine holds it, with a Pluck line of rate/20 + 4 samples.
SynthVoice freshVoice(float rate = rate44) {
    SynthVoice v;
    initSynthVoice(v);
    sizePluckLine(v, int(rate / 20.0f) + 4);
    return v;
}

Patch sustainedPatch(int32_t kind) {
    Patch p;
    p.kind = kind;
    p.attack = 0.005f;
    p.decay = 0.3f;
    p.sustain = 0.8f;
    p.release = 0.2f;
    return p;
}

void start(SynthVoice& v, const Patch& p, float freq, int gate, float rate = rate44, float pan = 0.0f,
           float delay = 0.0f) {
    startNote(v, p, 60, gate, false, freq, 1.0f, rate, pan, delay);
}

struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
    std::vector<float> mono() const {
        std::vector<float> m(left.size());
        for (size_t i = 0; i < m.size(); ++i) m[i] = left[i] + right[i];
        return m;
    }
};

// Renders `samples` frames in chunks of `frames` while the voice is active.
Stereo render(SynthVoice& v, int samples, float rate = rate44, float tone = 0.0f, int frames = chunk) {
    Stereo out{std::vector<float>(size_t(samples), 0.0f), std::vector<float>(size_t(samples), 0.0f)};
    for (int at = 0; at < samples; at += frames) {
        const int n = std::min(frames, samples - at);
        if (v.active) renderVoice(v, &out.left[size_t(at)], &out.right[size_t(at)], n, tone, 1.0f, rate);
    }
    return out;
}

// Power of x[from, from + length) at freq, Hann-windowed.
double power(const std::vector<float>& x, size_t from, size_t length, double freq, double rate) {
    const double w = 2.0 * pi * freq / rate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0.0;
    double s2 = 0.0;
    for (size_t i = 0; i < length; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * pi * double(i) / double(length - 1));
        const double s0 = hann * x[from + i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}

// Frequency of the strongest component within +-15 % of around.
double peakNear(const std::vector<float>& x, size_t from, size_t length, double around, double rate) {
    double best = 0.0;
    double bestPower = -1.0;
    for (int m = 0; m <= 240; ++m) {
        const double f = around * (0.85 + 0.00125 * m);
        const double p = power(x, from, length, f, rate);
        if (p > bestPower) {
            bestPower = p;
            best = f;
        }
    }
    return best;
}

bool allFinite(const std::vector<float>& x) {
    for (float v : x) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

double rms(const std::vector<float>& x, size_t from, size_t length) {
    double sum = 0.0;
    for (size_t i = from; i < from + length; ++i) sum += double(x[i]) * x[i];
    return std::sqrt(sum / double(length));
}

// ---------------------------------------------------------------------------------------------
// Pitch of every tonal kind

struct PitchCase {
    const char* name;
    int32_t kind;
    double tolerance;  // relative
};

Patch pitchPatch(int32_t kind) {
    Patch p = sustainedPatch(kind);
    switch (kind) {
        case kindFm:
            p.modRatio = 2.0f;
            p.modIndex = 2.0f;
            break;
        case kindAcid: p.variant = 1; break;
        case kindPluck:
            p.pluckDamping = 0.1f;
            p.pluckBrightness = 0.7f;
            break;
        case kindAdditive:
            p.resonance = 0.5f;
            p.osc2Level = 0.6f;
            p.modFeedback = 0.0f;
            p.decay = 1.0f;
            break;
        case kind808: p.saturation = 0.3f; break;
        default: break;
    }
    return p;
}

TEST(SynthVoicePitch, EveryTonalKindSoundsItsFundamental) {
    // clang-format off
    const PitchCase cases[] = {
        {"Analog", kindAnalog, 0.01},     {"FM", kindFm, 0.01},       {"Acid", kindAcid, 0.01},
        {"Vox", kindVox, 0.01},           {"Pluck", kindPluck, 0.015}, {"SuperSaw", kindSuperSaw, 0.01},
        {"Additive", kindAdditive, 0.01}, {"Chip", kindChip, 0.01},   {"808", kind808, 0.01},
    };
    // clang-format on
    const size_t from = size_t(0.3f * rate44);  // past the attack and the 808 drop
    const size_t length = 8192;
    for (const PitchCase& c : cases) {
        for (double freq : {110.0, 440.0}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(freq) + " Hz");
            SynthVoice v = freshVoice();
            start(v, pitchPatch(c.kind), float(freq), int(rate44));
            const std::vector<float> x = render(v, int(from + length)).mono();
            ASSERT_TRUE(allFinite(x));
            EXPECT_GT(rms(x, from, length), 0.01);
            const double peak = peakNear(x, from, length, freq, rate44);
            EXPECT_NEAR(peak / freq, 1.0, c.tolerance) << "peak at " << peak;
            // The component at the fundamental stands far above the gaps between harmonics, so
            // the note is neither an octave up (nothing at f) nor down (something at 1.5 f).
            const double atPeak = power(x, from, length, peak, rate44);
            EXPECT_GT(atPeak, 30.0 * power(x, from, length, 1.5 * freq, rate44));
            EXPECT_GT(atPeak, 30.0 * power(x, from, length, 0.5 * freq, rate44));
        }
    }
}

// Mean power over f * [lo, hi], sampled densely: a smooth estimate for noise.
double bandPower(const std::vector<float>& x, size_t from, size_t length, double f, double lo, double hi) {
    double sum = 0.0;
    constexpr int points = 40;
    for (int i = 0; i <= points; ++i)
        sum += power(x, from, length, f * (lo + (hi - lo) * i / points), rate44);
    return sum / (points + 1);
}

TEST(SynthVoicePitch, NoiseBandPassCentresOnTheNoteOrItsOctave) {
    struct Case {
        int32_t variant;
        double centre;
    };
    const Case cases[] = {{0, 1.0}, {1, 2.0}};
    const double freq = 500.0;
    const size_t from = 4410;
    const size_t length = 32768;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        Patch p = sustainedPatch(kindNoise);
        p.variant = c.variant;
        p.resonance = 0.9f;
        SynthVoice v = freshVoice();
        start(v, p, float(freq), int(rate44));
        const std::vector<float> x = render(v, int(from + length)).mono();
        ASSERT_TRUE(allFinite(x));
        const double f = freq * c.centre;
        const double inBand = bandPower(x, from, length, f, 0.97, 1.03);
        EXPECT_GT(inBand, 10.0 * bandPower(x, from, length, f, 0.67, 0.73));
        EXPECT_GT(inBand, 10.0 * bandPower(x, from, length, f, 1.37, 1.43));
    }
}

TEST(SynthVoiceKinds, KindsOutsideTheTableAreSilentButTheirEnvelopeRuns) {
    for (int32_t kind : {10, 42, -1}) {
        SCOPED_TRACE(kind);
        SynthVoice v = freshVoice();
        start(v, sustainedPatch(kind), 220.0f, 4410);
        const Stereo out = render(v, 3 * 44100);  // gate 0.1 s, release 0.2 s to -74 dB
        for (size_t i = 0; i < out.left.size(); ++i) {
            ASSERT_EQ(out.left[i], 0.0f);
            ASSERT_EQ(out.right[i], 0.0f);
        }
        EXPECT_FALSE(v.active);  // gated, released and finished like any other note
        EXPECT_EQ(v.stage, stageIdle);
    }
}

TEST(SynthVoiceKinds, ExtremePatchesStayFiniteAndBoundedAtEveryRate) {
    for (float rate : {22050.0f, 44100.0f, 96000.0f}) {
        for (int32_t kind = 0; kind < synthKindCount; ++kind) {
            for (int note : {24, 60, 108}) {
                for (float tone : {-1.0f, 1.0f}) {
                    SCOPED_TRACE(testing::Message()
                                 << "rate " << rate << " kind " << kind << " note " << note);
                    Patch p = sustainedPatch(kind);
                    p.resonance = 1.0f;
                    p.cutoff = 1.0f;
                    p.filterEnvAmount = 1.0f;
                    p.saturation = 1.0f;
                    p.modIndex = 8.0f;
                    p.modFeedback = 1.0f;
                    p.osc2Level = 1.0f;
                    p.osc2Transpose = 12.0f;
                    p.vibratoDepth = 1.0f;
                    p.pluckDamping = 0.0f;
                    p.pluckBrightness = 1.0f;
                    SynthVoice v = freshVoice(rate);
                    const float freq = 440.0f * std::exp2((note - 69) / 12.0f);
                    startNote(v, p, note, int(0.3f * rate), false, freq, 1.0f, rate, 0.0f, 0.0f);
                    const std::vector<float> x = render(v, int(0.6f * rate), rate, tone).mono();
                    float largest = 0.0f;
                    for (float s : x) {
                        ASSERT_TRUE(std::isfinite(s));
                        largest = std::max(largest, std::fabs(s));
                    }
                    EXPECT_LT(largest, 32.0f);  // loud at full resonance, but never running away
                }
            }
        }
    }
}

TEST(SynthVoiceKinds, PanSplitsTheVoiceBetweenTheSides) {
    struct Case {
        float pan;
        double leftShare;
    };
    const Case cases[] = {{-1.0f, 1.0}, {0.0f, 0.5}, {0.5f, 0.25}, {1.0f, 0.0}};
    for (const Case& c : cases) {
        SynthVoice v = freshVoice();
        start(v, sustainedPatch(kind808), 220.0f, 8000, rate44, c.pan);
        const Stereo out = render(v, 8000);
        double l = 0.0;
        double r = 0.0;
        for (size_t i = 0; i < out.left.size(); ++i) {
            l += std::fabs(out.left[i]);
            r += std::fabs(out.right[i]);
        }
        EXPECT_NEAR(l / (l + r), c.leftShare, 1e-4) << "pan " << c.pan;
    }
}

TEST(SynthVoiceKinds, ToneOpensTheFilter) {
    // Share of the saw's power above 2 kHz, with the tone control down and up.
    auto brightness = [](float tone) {
        Patch p = sustainedPatch(kindAnalog);
        p.cutoff = 0.3f;
        p.filterEnvAmount = 0.0f;
        SynthVoice v = freshVoice();
        start(v, p, 110.0f, int(rate44));
        const std::vector<float> x = render(v, 20000, rate44, tone).mono();
        double high = 0.0;
        double all = 0.0;
        for (int h = 1; h * 110 < 10000; ++h) {
            const double pw = power(x, 8000, 8192, 110.0 * h, rate44);
            all += pw;
            if (h * 110 > 2000) high += pw;
        }
        return high / all;
    };
    EXPECT_GT(brightness(1.0f), 10.0 * brightness(-1.0f));
}

// ---------------------------------------------------------------------------------------------
// Envelope, gate and start delay

// Renders one sample at a time and returns the envelope level after each.
std::vector<float> levels(SynthVoice& v, int samples, std::vector<int32_t>* stages = nullptr) {
    std::vector<float> out;
    float l = 0.0f;
    float r = 0.0f;
    for (int i = 0; i < samples; ++i) {
        renderVoice(v, &l, &r, 1, 0.0f, 1.0f, rate44);
        out.push_back(v.envLevel);
        if (stages) stages->push_back(v.stage);
    }
    return out;
}

TEST(SynthVoiceEnvelope, AttackDecaySustainAndReleaseKeepTheirTimes) {
    Patch p = sustainedPatch(kindAnalog);
    p.attack = 0.01f;  // 441 samples
    p.decay = 0.1f;    // time constant toward sustain
    p.sustain = 0.5f;
    p.release = 0.2f;
    const int gate = 44100;
    SynthVoice v = freshVoice();
    start(v, p, 220.0f, gate);
    std::vector<int32_t> stages;
    const std::vector<float> env = levels(v, gate + 2 * 44100, &stages);

    EXPECT_NEAR(env[219], 220.0f / 441.0f, 1e-3f);  // linear rise
    int peak = 0;
    while (stages[size_t(peak)] == stageAttack) ++peak;
    EXPECT_NEAR(peak, 440, 1);
    EXPECT_EQ(env[size_t(peak)], 1.0f);
    EXPECT_NEAR(env[size_t(peak + 4410)], 0.5f + 0.5f * std::exp(-1.0f), 0.01f);
    EXPECT_NEAR(env[size_t(gate - 2)], 0.5f, 1e-3f);  // settled on the sustain level
    EXPECT_NE(stages[size_t(gate - 2)], stageRelease);
    EXPECT_EQ(stages[size_t(gate - 1)], stageRelease);  // the gate runs out after `gate` samples
    EXPECT_NEAR(env[size_t(gate - 1 + 8820)], 0.5f * std::exp(-1.0f), 0.01f);
    // Released below 0.0001 after about ln(5000) release times, then idle at level 0.
    const double expectedEnd = gate + std::log(5000.0) * 0.2 * 44100.0;
    int end = 0;
    while (stages[size_t(end)] != stageIdle) ++end;
    EXPECT_NEAR(end, expectedEnd, 50.0);
    EXPECT_FALSE(v.active);
    EXPECT_EQ(v.envLevel, 0.0f);
}

TEST(SynthVoiceEnvelope, GateCountsSoundingSamplesNotTheStartDelay) {
    SynthVoice v = freshVoice();
    start(v, sustainedPatch(kindAnalog), 220.0f, 16, rate44, 0.0f, 5.0f);
    std::vector<int32_t> stages;
    levels(v, 5 + 16 + 1, &stages);
    for (int i = 0; i < 5 + 15; ++i) EXPECT_EQ(stages[size_t(i)], stageAttack) << i;
    EXPECT_EQ(stages[5 + 15], stageRelease);  // released after its 16th sounding sample
}

TEST(SynthVoiceEnvelope, StartDelayLeavesTheFirstSamplesOfTheChunkUntouched) {
    constexpr float untouched = 0.25f;
    SynthVoice v = freshVoice();
    start(v, sustainedPatch(kind808), 220.0f, 4000, rate44, 0.0f, 10.0f);
    float l[chunk];
    float r[chunk];
    std::fill(l, l + chunk, untouched);
    std::fill(r, r + chunk, untouched);
    renderVoice(v, l, r, chunk, 0.0f, 1.0f, rate44);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(l[i], untouched) << i;
    for (int i = 10; i < chunk; ++i) EXPECT_NE(l[i], untouched) << i;
    EXPECT_FLOAT_EQ(v.time, 22.0f / rate44);
}

TEST(SynthVoiceEnvelope, DelayOfAWholeChunkRendersNothingAndKeepsTime) {
    SynthVoice v = freshVoice();
    start(v, sustainedPatch(kind808), 220.0f, 4000, rate44, 0.0f, 40.0f);
    float l[chunk] = {};
    float r[chunk] = {};
    renderVoice(v, l, r, chunk, 0.0f, 1.0f, rate44);
    for (int i = 0; i < chunk; ++i) EXPECT_EQ(l[i], 0.0f);
    EXPECT_EQ(v.time, 0.0f);
    EXPECT_EQ(v.startDelay, 8.0f);
    EXPECT_EQ(v.stage, stageAttack);
    EXPECT_EQ(v.envLevel, 0.0f);
    renderVoice(v, l, r, chunk, 0.0f, 1.0f, rate44);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(l[i], 0.0f) << i;
    EXPECT_NE(l[8], 0.0f);
}

// A note that takes over a sounding voice (a stolen voice, a retrigger that resets the partials)
// must not step: across the take-over, with or without a start delay, no sample moves
// by much more than the waveforms themselves do.
TEST(SynthVoiceEnvelope, ANoteTakingOverASoundingVoiceJoinsWithoutAStep) {
    struct Case {
        const char* name;
        int32_t kind;
        float delay;  // start delay of the new note, samples
    };
    const Case cases[] = {
        {"sine", kindAnalog, 0.0f}, {"sine, delayed", kindAnalog, 10.0f}, {"Additive", kindAdditive, 5.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Patch p = sustainedPatch(c.kind);
        p.variant = 3;  // Analog: sine
        p.cutoff = 1.0f;
        SynthVoice v = freshVoice();
        start(v, p, 110.0f, 44100);
        std::vector<float> before = render(v, 4096).left;
        float largest = 0.0f;
        for (size_t i = 2048; i < before.size(); ++i)
            largest = std::max(largest, std::fabs(before[i] - before[i - 1]));
        for (int more = 0; more < 400 && !(std::fabs(before.back()) > 3.0f * largest); ++more) {
            const std::vector<float> next = render(v, chunk).left;
            before.insert(before.end(), next.begin(), next.end());
        }
        ASSERT_GT(std::fabs(before.back()), 3.0f * largest);
        startNote(v, p, 67, 44100, false, 165.0f, 1.0f, rate44, 0.0f, c.delay);
        const std::vector<float> after = render(v, 2048).left;
        float step = std::fabs(after[0] - before.back());
        for (size_t i = 1; i < 200; ++i) step = std::max(step, std::fabs(after[i] - after[i - 1]));
        EXPECT_LE(step, 2.5f * largest);
    }
}

TEST(SynthVoiceEnvelope, ReleaseVoiceReleasesOnlySoundingStages) {
    struct Case {
        int32_t before;
        int32_t after;
    };
    const Case cases[] = {{stageAttack, stageRelease},
                          {stageDecay, stageRelease},
                          {stageHold, stageRelease},
                          {stageRelease, stageRelease},
                          {stageIdle, stageIdle}};
    for (const Case& c : cases) {
        SynthVoice v = freshVoice();
        v.stage = c.before;
        v.gateSamples = 100;
        releaseVoice(v);
        EXPECT_EQ(v.stage, c.after) << c.before;
        EXPECT_EQ(v.gateSamples, 0);
    }
}

TEST(SynthVoiceEnvelope, RetriggerKeepsLevelAndPhasesWhileIdleStartClearsFilters) {
    SynthVoice v = freshVoice();
    const Patch p = sustainedPatch(kindAnalog);
    v.svf.ic1 = 0.3f;
    v.formant[1].ic2 = -0.2f;
    start(v, p, 220.0f, 44100);
    EXPECT_EQ(v.svf.ic1, 0.0f);  // started from idle: filters from zero
    EXPECT_EQ(v.formant[1].ic2, 0.0f);
    render(v, 3000);
    const float level = v.envLevel;
    const float phase0 = v.phase[0];
    const float phase4 = v.phase[4];
    const float state = v.svf.ic1;
    ASSERT_NE(state, 0.0f);
    start(v, p, 330.0f, 44100);
    EXPECT_EQ(v.envLevel, level);  // attacks from where it is
    EXPECT_EQ(v.phase[0], phase0);
    EXPECT_EQ(v.phase[4], phase4);
    EXPECT_EQ(v.svf.ic1, state);
    EXPECT_EQ(v.stage, stageAttack);
    EXPECT_EQ(v.time, 0.0f);
    EXPECT_EQ(v.freq, 330.0f);
}

TEST(SynthVoiceEnvelope, InitRestoresTheConstructionStateAndClearsThePluckLine) {
    SynthVoice v = freshVoice();
    Patch p = sustainedPatch(kindPluck);
    p.level = 0.2f;
    start(v, p, 220.0f, 1000);
    render(v, 500);
    initSynthVoice(v);
    const SynthVoice fresh;
    EXPECT_FALSE(v.active);
    EXPECT_EQ(v.note, -1);
    EXPECT_EQ(v.freq, 220.0f);
    EXPECT_EQ(v.targetFreq, 220.0f);
    EXPECT_EQ(v.velocity, 1.0f);
    for (int k = 0; k < synthPhaseCount; ++k) EXPECT_EQ(v.phase[k], fresh.phase[k]);
    EXPECT_EQ(v.phase[1], 0.13f);
    EXPECT_EQ(v.phase[4], 0.83f);
    EXPECT_EQ(v.svf.a1, 1.0f);
    EXPECT_EQ(v.svf.k, 1.0f);
    EXPECT_EQ(v.svf.a2, 0.0f);
    EXPECT_EQ(v.patch.level, Patch().level);
    EXPECT_EQ(v.noise, 0x9e3779b9u);
    ASSERT_EQ(v.pluckLine.size(), size_t(rate44 / 20.0f) + 4);
    for (float s : v.pluckLine) ASSERT_EQ(s, 0.0f);
}

// ---------------------------------------------------------------------------------------------
// Legato and glide

struct GlideFixture {
    SynthVoice v = freshVoice();
    Patch p = sustainedPatch(kindAnalog);
    explicit GlideFixture(float glide) {
        p.glide = glide;
        start(v, p, 220.0f, 44100 * 4);
        render(v, 4410);  // well into decay/sustain
    }
    void legato(float freq) { startNote(v, p, 72, 44100, true, freq, 0.5f, rate44, 0.3f, 0.0f); }
};

TEST(SynthVoiceGlide, LegatoWithGlideSlidesThePitchAndKeepsTheEnvelope) {
    GlideFixture g(0.1f);
    const float level = g.v.envLevel;
    const float time = g.v.time;
    const int32_t stage = g.v.stage;
    g.legato(440.0f);
    EXPECT_EQ(g.v.envLevel, level);
    EXPECT_EQ(g.v.time, time);
    EXPECT_EQ(g.v.stage, stage);
    EXPECT_EQ(g.v.freq, 220.0f);
    EXPECT_EQ(g.v.targetFreq, 440.0f);
    EXPECT_EQ(g.v.note, 72);
    EXPECT_EQ(g.v.velocity, 0.5f);
    EXPECT_EQ(g.v.pan, 0.3f);
    EXPECT_EQ(g.v.gateSamples, 44100);
    // The glide time is a time constant: after 0.1 s the pitch has covered 1 - 1/e of the way.
    render(g.v, 4410);
    EXPECT_NEAR(g.v.freq, 220.0f + 220.0f * (1.0f - std::exp(-1.0f)), 4.0f);
    render(g.v, 44100);
    EXPECT_NEAR(g.v.freq, 440.0f, 0.01f);
}

TEST(SynthVoiceGlide, LegatoWithoutGlideJumpsAndReattacks) {
    GlideFixture g(0.0f);
    const float level = g.v.envLevel;
    g.legato(440.0f);
    EXPECT_EQ(g.v.freq, 440.0f);
    EXPECT_EQ(g.v.stage, stageAttack);
    EXPECT_EQ(g.v.time, 0.0f);
    EXPECT_EQ(g.v.envLevel, level);
}

TEST(SynthVoiceGlide, LegatoOnAReleasingVoiceReattacksButStillSlides) {
    GlideFixture g(0.1f);
    releaseVoice(g.v);
    render(g.v, 64);
    g.legato(440.0f);
    EXPECT_EQ(g.v.stage, stageAttack);
    EXPECT_EQ(g.v.time, 0.0f);
    EXPECT_EQ(g.v.freq, 220.0f);
    render(g.v, 4410);
    EXPECT_GT(g.v.freq, 300.0f);
    EXPECT_LT(g.v.freq, 420.0f);
}

TEST(SynthVoiceGlide, LegatoOnAnIdleVoiceIsAPlainNote) {
    SynthVoice v = freshVoice();
    Patch p = sustainedPatch(kindAnalog);
    p.glide = 0.2f;
    startNote(v, p, 64, 1000, true, 330.0f, 1.0f, rate44, 0.0f, 0.0f);
    EXPECT_TRUE(v.active);
    EXPECT_EQ(v.freq, 330.0f);
    EXPECT_EQ(v.stage, stageAttack);
}

// ---------------------------------------------------------------------------------------------
// Kind details

TEST(SynthVoicePluck, LoopLengthFollowsThePitchWithinTheLine) {
    struct Case {
        int lineSize;
        float freq;
        int32_t length;
        const char* what;
    };
    const Case cases[] = {
        {2209, 440.0f, 100, "44100 / 440 truncated"},
        {2209, 20.0f, 2205, "20 Hz: rate / 20"},
        {2209, 8.0f, 2205, "below 20 Hz still rate / 20"},
        {1000, 20.0f, 999, "capped at the line length minus one"},
        {4, 41.2f, 3, "a bass voice loops over at most 3 samples"},
        {2209, 20000.0f, 2, "a loop shorter than 3 samples becomes 2"},
        {2, 220.0f, 2, "a two-sample line still holds the shortest loop"},
        {1, 220.0f, 0, "a one-sample line cannot hold a loop and stays silent"},
        {0, 220.0f, 0, "an empty line skips the excitation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SynthVoice v = freshVoice();
        sizePluckLine(v, c.lineSize);
        start(v, sustainedPatch(kindPluck), c.freq, 4000);
        EXPECT_EQ(v.pluckLength, c.length);
        const std::vector<float> x = render(v, 2000).mono();
        ASSERT_TRUE(allFinite(x));
        if (c.length < 2) {
            EXPECT_EQ(rms(x, 0, x.size()), 0.0);
        }
    }
}

TEST(SynthVoicePluck, ExcitationAveragesZeroAtEveryPitch) {
    for (float freq : {40.0f, 110.0f, 330.0f, 1200.0f}) {
        for (float brightness : {0.05f, 0.5f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << freq << " Hz, brightness " << brightness);
            Patch p = sustainedPatch(kindPluck);
            p.pluckBrightness = brightness;
            SynthVoice v = freshVoice();
            start(v, p, freq, 44100);
            double sum = 0.0;
            double magnitude = 0.0;
            for (int32_t i = 0; i < v.pluckLength; ++i) {
                sum += v.pluckLine[size_t(i)];
                magnitude += std::fabs(v.pluckLine[size_t(i)]);
            }
            EXPECT_GT(magnitude, 0.0);
            EXPECT_NEAR(sum, 0.0, 1e-4 * magnitude);
        }
    }
}

TEST(SynthVoicePluck, DampingShortensTheRing) {
    auto tail = [](float damping) {
        Patch p = sustainedPatch(kindPluck);
        p.pluckDamping = damping;
        p.sustain = 1.0f;
        SynthVoice v = freshVoice();
        start(v, p, 220.0f, 44100 * 2);
        const std::vector<float> x = render(v, 44100).mono();
        return rms(x, 30000, 8000) / rms(x, 0, 8000);
    };
    EXPECT_GT(tail(0.1f), 3.0 * tail(0.9f));
}

TEST(SynthVoiceVox, VowelPositionIsClampedAndInterpolatedBetweenRows) {
    struct Case {
        float position;
        float f1, f2, f3;
    };
    // clang-format off
    const Case cases[] = {
        {0.0f, 800.0f, 1150.0f, 2900.0f}, {4.0f, 325.0f, 700.0f, 2530.0f},
        {7.0f, 325.0f, 700.0f, 2530.0f},  {-2.0f, 800.0f, 1150.0f, 2900.0f},
        {2.5f, 400.0f, 1550.0f, 2915.0f},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        Patch p = sustainedPatch(kindVox);
        p.vowelStart = c.position;
        p.vowelEnd = c.position;
        SynthVoice v = freshVoice();
        start(v, p, 220.0f, 4000);
        render(v, chunk);
        SvfState expected[3];
        svfCoefficients(expected[0], c.f1, 1.0f / 6.0f, rate44);
        svfCoefficients(expected[1], c.f2, 0.1f, rate44);
        svfCoefficients(expected[2], c.f3, 1.0f / 14.0f, rate44);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(v.formant[k].a1, expected[k].a1) << k;
            EXPECT_EQ(v.formant[k].a3, expected[k].a3) << k;
            EXPECT_EQ(v.formant[k].k, expected[k].k) << k;
        }
    }
}

TEST(SynthVoiceVox, VowelMorphsFromStartToEndOverTheDecay) {
    Patch p = sustainedPatch(kindVox);
    p.vowelStart = 0.0f;
    p.vowelEnd = 4.0f;
    p.decay = 0.1f;
    SynthVoice v = freshVoice();
    start(v, p, 220.0f, 44100);
    render(v, chunk);
    SvfState row0;
    svfCoefficients(row0, 800.0f, 1.0f / 6.0f, rate44);
    EXPECT_EQ(v.formant[0].a1, row0.a1);
    render(v, 8820);  // past the decay time: the end vowel
    SvfState row4;
    svfCoefficients(row4, 325.0f, 1.0f / 6.0f, rate44);
    EXPECT_EQ(v.formant[0].a1, row4.a1);
}

// Between its edges the pulse holds steps of sevenths; the samples at an edge (one either side,
// where the edge is smoothed) lie between the two sides and differ from both neighbours.
TEST(SynthVoiceChip, OutputMovesInSeventhsAndNeverExceedsPointFourFive) {
    Patch p = sustainedPatch(kindChip);
    p.decay = 0.2f;
    p.sustain = 0.0f;
    SynthVoice v = freshVoice();
    start(v, p, 220.0f, 44100);
    const Stereo out = render(v, 44100);
    constexpr float step = 0.45f / 7.0f;
    std::set<int> steps;
    for (size_t i = 1; i + 1 < out.left.size(); ++i) {
        const float s = out.left[i];
        const float enveloped = s / 0.5f;  // centre pan: half on each side
        ASSERT_LE(std::fabs(enveloped), 0.45f + 1e-6f);
        if (s != out.left[i - 1] && s != out.left[i + 1]) continue;  // at an edge
        const float k = enveloped / step;
        ASSERT_NEAR(k, std::round(k), 1e-3f) << enveloped;
        steps.insert(int(std::lround(k)));
    }
    EXPECT_GE(steps.size(), 12u);  // +-1..+-7 as the envelope decays (and 0 at the end)
    EXPECT_TRUE(steps.count(0));   // below level 0.05 the pulse quantises to silence
}

// A pulse of any duty averages 0 while it keeps its shape: high for the duty, low for the rest,
// the larger side at the full 0.45 and both sides stepped together in sevenths.
TEST(SynthVoiceChip, PulseOfEveryWidthHasNoOffsetAndKeepsItsShape) {
    for (float width : {0.5f, 0.25f, 0.125f, 0.8f}) {
        SCOPED_TRACE(width);
        Patch p = sustainedPatch(kindChip);
        p.pulseWidth = width;
        p.sustain = 1.0f;
        SynthVoice v = freshVoice();
        start(v, p, 210.0f, 44100);  // exactly 210 samples per cycle
        const std::vector<float> x = render(v, 30000).mono();
        double sum = 0.0;
        float high = 0.0f;
        float low = 0.0f;
        for (size_t i = 8820; i < 8820 + 210 * 100; ++i) {  // a hundred whole cycles at full level
            sum += x[i];
            high = std::max(high, x[i]);
            low = std::min(low, x[i]);
        }
        EXPECT_NEAR(sum / (210.0 * 100.0), 0.0, 2e-3);
        EXPECT_FLOAT_EQ(std::max(high, -low), 0.45f);
        EXPECT_NEAR(high / -low, (1.0 - width) / width, 0.05 * (1.0 - width) / width);
    }
}

TEST(SynthVoiceChip, VariantOneTogglesTheOctave) {
    auto octaveShare = [](int32_t variant) {
        Patch p = sustainedPatch(kindChip);
        p.variant = variant;
        p.sustain = 1.0f;
        SynthVoice v = freshVoice();
        start(v, p, 220.0f, 44100);
        const std::vector<float> x = render(v, 20000).mono();
        return power(x, 4000, 16000, 440.0, rate44) / power(x, 4000, 16000, 220.0, rate44);
    };
    EXPECT_LT(octaveShare(0), 0.001);  // a square has no second harmonic
    EXPECT_GT(octaveShare(1), 0.2);
}

TEST(SynthVoice808, PitchDropsFromTwoAndAHalfTimesTheNote) {
    const float freq = 55.0f;
    SynthVoice v = freshVoice();
    start(v, sustainedPatch(kind808), freq, 44100);
    float l[chunk] = {};
    float r[chunk] = {};
    // Frequency of one chunk from the phase it advanced.
    auto chunkFrequency = [&]() {
        const float before = v.phase[0];
        const float t = v.time;
        renderVoice(v, l, r, chunk, 0.0f, 1.0f, rate44);
        const float advanced = wrapPhase(v.phase[0] - before);
        return std::pair<float, float>{t, advanced * rate44 / chunk};
    };
    auto [t0, f0] = chunkFrequency();
    EXPECT_EQ(t0, 0.0f);
    EXPECT_NEAR(f0 / freq, 2.5f, 1e-3f);
    while (v.time < 1.0f / 28.0f) chunkFrequency();
    auto [t1, f1] = chunkFrequency();
    EXPECT_NEAR(f1 / freq, 1.0f + 1.5f * std::exp(-28.0f * t1), 1e-3f);
    EXPECT_NEAR(f1 / freq, 1.0f + 1.5f / std::exp(1.0f), 0.02f);
    while (v.time < 0.5f) chunkFrequency();
    EXPECT_NEAR(chunkFrequency().second / freq, 1.0f, 1e-3f);
}

TEST(SynthVoiceAdditive, PartialsDieOutHighestFirst) {
    // With a decay slope the upper partials fall faster: the second harmonic loses against the
    // fundamental as the note goes on.
    Patch p = sustainedPatch(kindAdditive);
    p.resonance = 1.0f;
    p.osc2Level = 1.0f;
    p.modIndex = 3.0f;
    p.decay = 0.4f;
    p.sustain = 1.0f;
    SynthVoice v = freshVoice();
    start(v, p, 220.0f, 88200);
    const std::vector<float> x = render(v, 60000).mono();
    const double early = power(x, 2000, 8192, 440.0, rate44) / power(x, 2000, 8192, 220.0, rate44);
    const double late = power(x, 40000, 8192, 440.0, rate44) / power(x, 40000, 8192, 220.0, rate44);
    EXPECT_LT(late, 0.3 * early);
}

// ---------------------------------------------------------------------------------------------
// A list of voices rendered together (four of a kind side by side) gives the bits of renderVoice
// called voice by voice

// Every field that a chunk can change, bit for bit.
void expectSameVoice(const SynthVoice& a, const SynthVoice& b, const char* where) {
    EXPECT_EQ(a.active, b.active) << where;
    EXPECT_EQ(a.stage, b.stage) << where;
    EXPECT_EQ(a.gateSamples, b.gateSamples) << where;
    EXPECT_EQ(a.noise, b.noise) << where;
    EXPECT_EQ(a.pluckIndex, b.pluckIndex) << where;
    const float fieldsA[] = {
        a.envLevel,        a.time,       a.freq,           a.vibPhase,       a.filterEnv,     a.fmEnv,
        a.fmFeedbackState, a.startDelay, a.svf.ic1,        a.svf.ic2,        a.svf.a1,        a.svf.a2,
        a.svf.a3,          a.svf.k,      a.formant[0].ic1, a.formant[1].ic2, a.formant[2].a1, a.pluckLast};
    const float fieldsB[] = {
        b.envLevel,        b.time,       b.freq,           b.vibPhase,       b.filterEnv,     b.fmEnv,
        b.fmFeedbackState, b.startDelay, b.svf.ic1,        b.svf.ic2,        b.svf.a1,        b.svf.a2,
        b.svf.a3,          b.svf.k,      b.formant[0].ic1, b.formant[1].ic2, b.formant[2].a1, b.pluckLast};
    for (size_t f = 0; f < std::size(fieldsA); ++f)
        EXPECT_TRUE(sameBits(fieldsA[f], fieldsB[f])) << where << " field " << f;
    for (int k = 0; k < synthPhaseCount; ++k)
        EXPECT_TRUE(sameBits(a.phase[k], b.phase[k])) << where << " phase " << k;
    for (int k = 0; k < synthPartialCount; ++k) {
        EXPECT_TRUE(sameBits(a.partialLevel[k], b.partialLevel[k])) << where << " partial " << k;
    }
}

// One voice of a scenario: its sound, note, timing and the part bus it plays into.
struct LaneVoice {
    int32_t kind;
    int32_t variant;
    int note;
    float startDelay;  // samples
    int gate;          // samples
    float attack;
    float release;
    float saturation;
    float modFeedback;
    int bus;  // 0..3
};

// Renders the scenario twice, voice by voice and as one list, comparing the buses after every
// chunk and every voice at the end; every voice is re-pitched legato at chunk legatoChunk (none
// when negative). At 22050 Hz the highest notes and partials pass a whole cycle per sample, which
// the side-by-side code leaves to the voice-by-voice routines.
void expectListMatchesVoiceByVoice(const std::vector<LaneVoice>& scenario, float rate, const char* name,
                                   int chunks = 60, int legatoChunk = 30) {
    const size_t count = scenario.size();
    std::vector<SynthVoice> single(count);
    std::vector<SynthVoice> listed(count);
    const float tones[4] = {0.0f, 0.4f, -0.6f, 1.0f};
    auto startAll = [&](std::vector<SynthVoice>& voices, bool legato) {
        for (size_t k = 0; k < count; ++k) {
            const LaneVoice& lv = scenario[k];
            Patch p = sustainedPatch(lv.kind);
            p.variant = lv.variant;
            p.attack = lv.attack;
            p.release = lv.release;
            p.saturation = lv.saturation;
            p.modFeedback = lv.modFeedback;
            p.modIndex = 2.5f;
            p.modRatio = 1.5f + 0.5f * float(k % 3);
            p.filterEnvAmount = 0.6f;
            p.filterDecay = 0.05f;
            p.resonance = 0.4f;
            p.osc2Level = 0.5f;
            p.osc2Detune = 0.7f;
            p.vibratoDepth = k % 2 == 0 ? 0.3f : 0.0f;
            p.vibratoRate = 5.0f;
            p.glide = legato ? 0.02f : 0.0f;
            p.vowelStart = 0.5f;
            p.vowelEnd = 3.5f;
            p.pulseWidth = 0.3f;
            const int note = lv.note + (legato ? 5 : 0);
            const float freq = 440.0f * std::exp2(float(note - 69) / 12.0f);
            startNote(voices[k], p, note, lv.gate, legato, freq, 0.5f + 0.1f * float(k % 5), rate,
                      -0.8f + 0.3f * float(k % 6), legato ? 0.0f : lv.startDelay);
        }
    };
    for (std::vector<SynthVoice>* voices : {&single, &listed}) {
        for (SynthVoice& v : *voices) {
            initSynthVoice(v);
            sizePluckLine(v, int(rate / 20.0f) + 4);
        }
        startAll(*voices, false);
    }
    float busSingle[4][2][chunk];
    float busListed[4][2][chunk];
    for (int c = 0; c < chunks; ++c) {
        if (c == legatoChunk) {  // a legato re-pitch of every voice
            startAll(single, true);
            startAll(listed, true);
        }
        const int n = c % 9 == 4 ? 7 : chunk;  // now and then a short chunk, as at a block's end
        std::memset(busSingle, 0, sizeof busSingle);
        std::memset(busListed, 0, sizeof busListed);
        std::vector<VoiceJob> jobs;
        for (size_t k = 0; k < count; ++k) {
            const int b = scenario[k].bus;
            SynthVoice& v = single[k];
            if (v.active) renderVoice(v, busSingle[b][0], busSingle[b][1], n, tones[b], 0.8f, rate);
            if (listed[k].active)
                jobs.push_back(VoiceJob{&listed[k], busListed[b][0], busListed[b][1], tones[b], 0.8f});
        }
        renderVoices(jobs.data(), int(jobs.size()), n, rate);
        for (int b = 0; b < 4; ++b) {
            for (int side = 0; side < 2; ++side) {
                for (int i = 0; i < n; ++i) {
                    ASSERT_TRUE(sameBits(busSingle[b][side][i], busListed[b][side][i]))
                        << name << " at " << rate << " Hz, chunk " << c << ", bus " << b << ", sample " << i;
                }
            }
        }
    }
    for (size_t k = 0; k < count; ++k) expectSameVoice(single[k], listed[k], name);
}

// Sixteen voices of one kind: ragged start delays (one longer than a chunk), gates and releases
// that run out inside a chunk, attacks, notes up to the top of the keyboard; for Analog and Acid
// every shape with and without drive (two voices each), for FM feedback in some voices only.
std::vector<LaneVoice> oneKind(int32_t kind) {
    std::vector<LaneVoice> voices;
    const int notes[8] = {36, 60, 67, 84, 120, 48, 72, 108};
    const float delays[8] = {0.0f, 5.0f, 0.0f, 40.0f, 13.5f, 0.0f, 0.0f, 31.0f};
    const int gates[8] = {100000, 20, 3000, 100000, 100000, 45, 700, 100000};
    for (int k = 0; k < 16; ++k) {
        voices.push_back(LaneVoice{kind, (k / 4) % 4, notes[k % 8] - k / 8, delays[k % 8], gates[k % 8],
                                   k % 8 == 2 ? 0.01f : 0.0005f, k % 8 == 5 ? 0.001f : 0.05f,
                                   k % 4 < 2 ? 0.0f : 0.4f, k % 3 == 0 ? 0.0f : 0.35f, k % 4});
    }
    return voices;
}

TEST(SynthVoiceLanes, ListRenderMatchesVoiceByVoiceForEveryKind) {
    for (float rate : {22050.0f, 44100.0f, 48000.0f}) {
        for (int32_t kind = 0; kind <= synthKindCount; ++kind) {
            const std::string name = "kind " + std::to_string(kind);
            expectListMatchesVoiceByVoice(oneKind(kind), rate, name.c_str());
        }
    }
}

TEST(SynthVoiceLanes, ReleasesFallingSilentAnywhereInAChunkMatchVoiceByVoice) {
    // Gates of a few chunks, then releases from 5 to 40 ms run out within the render: the chunk in
    // which each falls below the silence level ends at every distance above and below it, so a
    // release that ends inside a chunk must stop exactly where the voice-by-voice render stops it.
    const float releases[] = {0.005f, 0.0061f, 0.0077f, 0.0093f, 0.0118f, 0.0146f, 0.019f, 0.026f, 0.04f};
    for (int32_t kind : {kindAnalog, kindFm, kindSuperSaw, kindChip}) {
        std::vector<LaneVoice> voices;
        for (int k = 0; k < 18; ++k) {
            voices.push_back(LaneVoice{kind, 0, 48 + 2 * k, k % 5 == 0 ? 7.0f : 0.0f, 60 + 37 * k, 0.0005f,
                                       releases[k % 9] * (1.0f + 0.07f * float(k / 9)), 0.0f, 0.0f, k % 4});
        }
        const std::string name = "releases of kind " + std::to_string(kind);
        for (float rate : {22050.0f, 44100.0f})
            expectListMatchesVoiceByVoice(voices, rate, name.c_str(), 600, -1);
    }
}

TEST(SynthVoiceLanes, ListRenderUnderFlushToZeroMatchesVoiceByVoice) {
    // As an audio call renders: with flush-to-zero, where armhf runs its NEON lane kernels when
    // the processor has NEON (and the baseline ones for renderVoice and without NEON).
    FlushToZeroScope flush;
    for (int32_t kind = 0; kind <= synthKindCount; ++kind) {
        const std::string name = "kind " + std::to_string(kind) + " with flush-to-zero";
        expectListMatchesVoiceByVoice(oneKind(kind), 44100.0f, name.c_str());
    }
    std::vector<LaneVoice> releases;
    for (int k = 0; k < 18; ++k) {
        releases.push_back(LaneVoice{k % 2 == 0 ? kindFm : kindAnalog, 0, 48 + 2 * k,
                                     k % 5 == 0 ? 7.0f : 0.0f, 60 + 37 * k, 0.0005f,
                                     0.005f + 0.002f * float(k), 0.0f, 0.0f, k % 4});
    }
    expectListMatchesVoiceByVoice(releases, 22050.0f, "releases with flush-to-zero", 600, -1);
}

TEST(SynthVoiceLanes, MixedKindsAcrossPartsMatchVoiceByVoice) {
    // Two voices of every kind spread over four buses, in an order that interleaves the kinds:
    // lane groups gather voices from different parts, the buses still add in list order.
    std::vector<LaneVoice> voices;
    for (int k = 0; k < 2 * synthKindCount; ++k) {
        const int32_t kind = (k * 7) % synthKindCount;
        voices.push_back(LaneVoice{kind, 0, 40 + 3 * k, k % 3 == 0 ? 9.0f : 0.0f, k % 4 == 1 ? 50 : 100000,
                                   0.002f, 0.05f, 0.2f, 0.0f, k % 4});
    }
    for (float rate : {22050.0f, 44100.0f}) expectListMatchesVoiceByVoice(voices, rate, "mixed kinds");
}

}  // namespace
}  // namespace mpc
