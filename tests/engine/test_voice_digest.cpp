// Golden digests of synth and drum voice renders: the loudness pass levels every song by rendering
// it, so the voices must give the same bits on every target. A change meant to alter the sound
// updates the values below: a failing run prints the new digest.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/drum_voice.h"
#include "engine/sound_engine.h"
#include "engine/synth_voice.h"

namespace mpc {
namespace {

constexpr int chunk = 32;

// FNV-1a over the bit patterns of the samples.
struct Digest {
    uint64_t value = 1469598103934665603ull;
    void add(const float* x, int n) {
        for (int i = 0; i < n; ++i) {
            uint32_t bits;
            std::memcpy(&bits, &x[i], sizeof bits);
            value ^= bits;
            value *= 1099511628211ull;
        }
    }
};

std::string hex(uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(v));
    return text;
}

// Every kind over the keyboard at the analysis and playback rates, with glide, vibrato, a legato
// re-pitch, a start delay and a release; each variant in turn.
uint64_t synthDigest() {
    Digest d;
    for (float rate : {22050.0f, 44100.0f, 48000.0f}) {
        for (int32_t kind = 0; kind < synthKindCount; ++kind) {
            for (int note = 24; note <= 108; note += 7) {
                SynthVoice v;
                initSynthVoice(v);
                sizePluckLine(v, int(rate / 20.0f) + 4);
                Patch p;
                p.kind = kind;
                p.variant = note % 4;
                p.vibratoDepth = 0.3f;
                p.glide = 0.05f;
                p.saturation = 0.3f;
                p.modFeedback = 0.4f;
                const float freq = 440.0f * std::exp2(float(note - 69) / 12.0f);
                startNote(v, p, note, int(rate * 0.3f), false, freq, 0.9f, rate, 0.2f, 3.0f);
                float l[chunk];
                float r[chunk];
                for (int c = 0; c < int(rate * 0.6f) / chunk; ++c) {
                    std::memset(l, 0, sizeof l);
                    std::memset(r, 0, sizeof r);
                    if (c == 300) {
                        startNote(v, p, note + 5, int(rate * 0.2f), true, freq * 1.33f, 0.7f, rate, -0.2f, 0.0f);
                    }
                    if (v.active) renderVoice(v, l, r, chunk, 0.3f, 0.7f, rate);
                    d.add(l, chunk);
                    d.add(r, chunk);
                }
            }
        }
    }
    return d.value;
}

// All seven drums together for each perc model, at three rates.
uint64_t drumDigest() {
    Digest d;
    for (float rate : {22050.0f, 44100.0f, 48000.0f}) {
        auto engine = std::make_unique<SoundEngine>();
        engine->drumRate = rate;
        for (int32_t mode = 0; mode < 3; ++mode) {
            DrumKit kit;
            kit.percMode = mode;
            engine->drumKit = kit;
            for (int drum = 0; drum < drumVoiceCount; ++drum) triggerDrum(*engine, drum, kit, 0.8f);
            float l[chunk];
            float r[chunk];
            for (int c = 0; c < 3000; ++c) {
                if (c == 40) triggerDrum(*engine, drumClosedHat, kit, 0.6f);
                std::memset(l, 0, sizeof l);
                std::memset(r, 0, sizeof r);
                renderDrums(*engine, l, r, chunk, 0.9f);
                d.add(l, chunk);
                d.add(r, chunk);
            }
        }
    }
    return d.value;
}

TEST(VoiceDigest, SynthVoicesRenderTheSameBitsOnEveryTarget) {
    const uint64_t expected = 0xaf0d0f0009b99983ull;
    const uint64_t got = synthDigest();
    EXPECT_EQ(got, expected) << "synth voice digest on " << VELDMOOR_TARGET_NAME << ": " << hex(got);
}

TEST(VoiceDigest, DrumVoicesRenderTheSameBitsOnEveryTarget) {
    const uint64_t expected = 0xa4f4eb10bf0887c4ull;
    const uint64_t got = drumDigest();
    EXPECT_EQ(got, expected) << "drum voice digest on " << VELDMOOR_TARGET_NAME << ": " << hex(got);
}

}  // namespace
}  // namespace mpc
