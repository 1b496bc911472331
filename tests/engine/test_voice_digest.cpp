// Golden digests of synth and drum voice renders, of the effect chain and of whole levelled songs
// through the engine: the loudness pass levels every song by rendering it, so the voices must give
// the same bits on every target, and a song plays the same everywhere. One digest per synth kind
// and per drum, so a failure names what changed. A change meant to alter the sound updates the tables below: with
// VELDMOOR_PRINT_DIGEST=1 the test prints the current digests in the tables' format instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/drum_voice.h"
#include "engine/effects.h"
#include "engine/engine_constants.h"
#include "engine/loudness.h"
#include "engine/sound_engine.h"
#include "engine/synth_voice.h"
#include "engine_rig.h"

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

// One kind over the keyboard at the analysis and playback rates, with glide, vibrato, a legato
// re-pitch, a start delay and a release; each variant in turn; at a part tone of 0.3 or at the
// control's centre (0).
uint64_t synthDigest(int32_t kind, float tone = 0.3f) {
    Digest d;
    for (float rate : {22050.0f, 44100.0f, 48000.0f}) {
        {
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
                p.pulseWidth = (note / 7) % 3 == 0 ? 0.5f : ((note / 7) % 3 == 1 ? 0.25f : 0.125f);
                const float freq = 440.0f * std::exp2(float(note - 69) / 12.0f);
                startNote(v, p, note, int(rate * 0.3f), false, freq, 0.9f, rate, 0.2f, 3.0f);
                float l[chunk];
                float r[chunk];
                for (int c = 0; c < int(rate * 0.6f) / chunk; ++c) {
                    std::memset(l, 0, sizeof l);
                    std::memset(r, 0, sizeof r);
                    if (c == 300) {
                        startNote(v, p, note + 5, int(rate * 0.2f), true, freq * 1.33f, 0.7f, rate, -0.2f,
                                  0.0f);
                    }
                    if (v.active) renderVoice(v, l, r, chunk, tone, 0.7f, rate);
                    d.add(l, chunk);
                    d.add(r, chunk);
                }
            }
        }
    }
    return d.value;
}

// The seven drums together (drum -1) or one drum alone, for each perc model, at three rates: each
// hit on its own frame inside a chunk, then the closed hat's choke and a hit on every ringing drum
// inside later chunks.
uint64_t drumDigest(int only) {
    Digest d;
    for (float rate : {22050.0f, 44100.0f, 48000.0f}) {
        auto engine = std::make_unique<SoundEngine>();
        engine->drumRate = rate;
        for (int32_t mode = 0; mode < 3; ++mode) {
            DrumKit kit;
            kit.percMode = mode;
            engine->drumKit = kit;
            for (int drum = 0; drum < drumVoiceCount; ++drum) {
                if (only < 0 || drum == only) triggerDrum(*engine, drum, kit, 0.8f, (5 * drum + 1) % chunk);
            }
            float l[chunk];
            float r[chunk];
            for (int c = 0; c < 3000; ++c) {
                if (c == 40 && (only < 0 || only == drumClosedHat))
                    triggerDrum(*engine, drumClosedHat, kit, 0.6f, 17);
                for (int drum = 0; c == 60 && drum < drumVoiceCount; ++drum) {
                    if (only < 0 || drum == only) triggerDrum(*engine, drum, kit, 0.7f, 9 + drum);
                }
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

// The whole effect chain in the mixer's order over a test signal (a saw, noise bursts and
// silences), with the amounts, the echo time and the tempo changed every few chunks, at three rates.
uint64_t effectsDigest() {
    Digest d;
    for (double rate : {22050.0, 44100.0, 48000.0}) {
        auto engine = std::make_unique<SoundEngine>();
        setSampleRate(*engine, rate);
        float values[engineValueCount] = {};
        uint32_t noise = 0x12345678u;
        float saw = 0.0f;
        for (int c = 0; c < 2400; ++c) {
            if (c % 200 == 0) {  // a new setting: every amount walks its own way through 0..1
                const int step = c / 200;
                for (int i = paramDelayMix; i <= paramLofi; ++i) {
                    values[i] = float((step * (i - paramDelayMix + 3)) % 11) / 10.0f;
                }
                values[paramDelayTime] = float(step % 6);
                values[paramChorus] = step % 4 == 1 ? 0.0f : values[paramChorus];
                engine->samplesPerBeat = rate * 60.0 / (90.0 + 15.0 * (step % 5));
            }
            const EffectSetup s =
                setupEffects(*engine, values, c * chunk / engine->samplesPerBeat, c % 3 != 0);
            float l[chunk];
            float r[chunk];
            for (int i = 0; i < chunk; ++i) {
                saw += 0.0123f;
                if (saw >= 1.0f) saw -= 1.0f;
                const bool burst = (c / 50) % 3 == 1;
                const float x =
                    (c / 100) % 4 == 3 ? 0.0f : 0.6f * saw - 0.3f + (burst ? 0.4f * noiseStep(noise) : 0.0f);
                float eL, eR, rL, rR;
                echoTick(*engine, s, 0.5f * x, eL, eR);
                reverbTick(*engine, s, 0.12f * x, -0.09f * x, rL, rR);
                float a = x * s.pump + 1.2f * s.delayMix * eL + 1.4f * s.reverbMix * rL;
                float b = -0.7f * x * s.pump + 1.2f * s.delayMix * eR + 1.4f * s.reverbMix * rR;
                if (s.chorusOn) chorusTick(*engine, s, a, b);
                if (s.driveOn) driveTick(s, a, b);
                if (s.crushOn) crushTick(*engine, s, a, b);
                if (s.lofiOn) lofiTick(*engine, s, a, b);
                if (s.wobbleOn) wobbleTick(*engine, s, a, b);
                l[i] = a;
                r[i] = b;
            }
            d.add(l, chunk);
            d.add(r, chunk);
        }
    }
    return d.value;
}

// All seven drums in calls longer than a chunk (and of odd lengths): each drum runs through all the
// frames of a call before the next drum draws noise. Hits fall beyond the first chunk of a call
// and beyond its end (waiting into the next call).
uint64_t longCallDrumDigest() {
    Digest d;
    for (float rate : {22050.0f, 44100.0f}) {
        auto engine = std::make_unique<SoundEngine>();
        engine->drumRate = rate;
        for (int32_t mode = 0; mode < 3; ++mode) {
            DrumKit kit;
            kit.percMode = mode;
            engine->drumKit = kit;
            for (int drum = 0; drum < drumVoiceCount; ++drum) triggerDrum(*engine, drum, kit, 0.7f);
            float l[100];
            float r[100];
            for (int c = 0; c < 900; ++c) {
                if (c == 30) triggerDrum(*engine, drumSnare, kit, 0.5f, 61);
                if (c == 50) triggerDrum(*engine, drumKick, kit, 0.6f, 130);
                const int n = c % 5 == 2 ? 77 : 100;
                std::memset(l, 0, sizeof l);
                std::memset(r, 0, sizeof r);
                renderDrums(*engine, l, r, n, 0.8f);
                d.add(l, n);
                d.add(r, n);
            }
        }
    }
    return d.value;
}

// A generated song of every genre, levelled on the analysis engine as a new song is, then played
// from its start through the whole engine (scheduling, voices, drums, mixer, every effect, the
// output lines) in blocks of ragged sizes, with its suggested effects or, every other genre, every
// effect half on; three seconds at 44.1 kHz and one at 22.05 kHz.
uint64_t songsDigest() {
    Digest d;
    auto analysis = test::makeEngine(analysisRate);
    for (int32_t genre = 1; genre <= 11; ++genre) {
        auto song = test::generatedSong(0x5EED0000u + 977u * static_cast<uint32_t>(genre), genre);
        normalizeSongLevels(*song, *analysis, analysisRate);
        test::Values values = test::songValues(*song);
        if (genre % 2 == 0) {
            for (int32_t i = paramDelayMix; i <= paramLofi; ++i) values[i] = 0.5f;
            for (int32_t part = 0; part < trackCount; ++part)
                values[paramEcho + part] = values[paramSpace + part] = 0.5f;
        }
        for (double rate : {44100.0, 22050.0}) {
            auto engine = test::makeEngine(rate);
            engine->song.store(song.get());
            test::Renderer renderer{*engine, values.data()};
            const int32_t sizes[] = {128, 37, 512, 1, 300, 64};
            int64_t left = static_cast<int64_t>(rate * (rate > 30000.0 ? 3.0 : 1.0));
            for (int32_t k = 0; left > 0; ++k) {
                const int32_t n = static_cast<int32_t>(std::min<int64_t>(left, sizes[k % 6]));
                renderer.block(n);
                left -= n;
            }
            d.add(renderer.left.data(), static_cast<int>(renderer.left.size()));
            d.add(renderer.right.data(), static_cast<int>(renderer.right.size()));
            engine->song.store(nullptr);
        }
    }
    return d.value;
}

struct Golden {
    const char* name;
    uint64_t value;
};

// Golden digests, the same on every target.
// clang-format off
const Golden synthGoldens[synthKindCount] = {
    {"Analog", 0xa3eef31b0ddb46ddull},
    {"FM", 0x18fd317c824a743dull},
    {"Acid", 0xed67dff4303a9b8cull},
    {"Noise", 0x3613bda2ea14134eull},
    {"Vox", 0x818c7ab014b9ef86ull},
    {"Pluck", 0x209fdbd8e3e1eb0cull},
    {"SuperSaw", 0xf8dda65bb5e761d6ull},
    {"Additive", 0x74aea952b20c6592ull},
    {"Chip", 0x79afc293f87d7431ull},
    {"808", 0x1873a2bd3d77945dull},
};
// clang-format on
// The same at the tone control's centre, where the tone changes no bit of any kind.
// clang-format off
const Golden centreToneGoldens[synthKindCount] = {
    {"Analog", 0x2c03c89dd0fa4a0eull},
    {"FM", 0x9037c7d018d05d3eull},
    {"Acid", 0x1e245a46d07d1d19ull},
    {"Noise", 0xd3e2ac41a9130033ull},
    {"Vox", 0x7ac1222eb0cae93bull},
    {"Pluck", 0x8df2199e95e2c4b3ull},
    {"SuperSaw", 0x4a17cf8be96cfb9aull},
    {"Additive", 0x0597294f8a56ae2bull},
    {"Chip", 0xd1414dea43bf3093ull},
    {"808", 0x356e86cf34987230ull},
};
// clang-format on
// clang-format off
const Golden drumGoldens[drumVoiceCount + 1] = {
    {"kick", 0x799113abab2056bfull},
    {"snare", 0xcbd4a126a698e863ull},
    {"clap", 0x9568e1b0a8fb18fbull},
    {"closed hat", 0xda68179fb229ae6dull},
    {"open hat", 0xb4beb885cfa89d2cull},
    {"perc", 0xbabbfdd287a428bfull},
    {"rim", 0x00fb59374cf45dedull},
    {"all seven", 0xb12c72e9c80cbe1aull},
};
// clang-format on
const Golden longCallGolden = {"long drum calls", 0xc00d1479d0d16794ull};
const Golden effectsGolden = {"effect chain", 0xc4450b5bf3b3e4fbull};
const Golden songsGolden = {"levelled songs", 0xa79f825f070693aaull};

uint64_t currentDigest(const Golden* table, int index) {
    if (table == synthGoldens) return synthDigest(index);
    if (table == centreToneGoldens) return synthDigest(index, 0.0f);
    if (table == drumGoldens) return drumDigest(index < drumVoiceCount ? index : -1);
    if (table == &longCallGolden) return longCallDrumDigest();
    if (table == &songsGolden) return songsDigest();
    return effectsDigest();
}

bool printing() {
    const char* print = std::getenv("VELDMOOR_PRINT_DIGEST");
    return print != nullptr && std::string(print) == "1";
}

// Compares every entry of a table, or prints the table's current values in its own format.
void checkTable(const Golden* table, int count) {
    std::string printed;
    for (int i = 0; i < count; ++i) {
        const uint64_t got = currentDigest(table, i);
        if (printing()) {
            printed += std::string("    {\"") + table[i].name + "\", " + hex(got) + "ull},\n";
        } else {
            EXPECT_EQ(got, table[i].value)
                << table[i].name << " digest on " << VELDMOOR_TARGET_NAME << ": " << hex(got);
        }
    }
    if (printing()) {
        std::printf("%s", printed.c_str());
        GTEST_SKIP() << "printed the digests instead of comparing them";
    }
}

TEST(VoiceDigest, EverySynthKindRendersTheSameBitsOnEveryTarget) { checkTable(synthGoldens, synthKindCount); }

TEST(VoiceDigest, EverySynthKindAtTheCentreToneRendersTheSameBitsOnEveryTarget) {
    checkTable(centreToneGoldens, synthKindCount);
}

TEST(VoiceDigest, EveryDrumAndAllTogetherRenderTheSameBitsOnEveryTarget) {
    checkTable(drumGoldens, drumVoiceCount + 1);
}

TEST(VoiceDigest, DrumCallsLongerThanAChunkRenderTheSameBitsOnEveryTarget) { checkTable(&longCallGolden, 1); }

TEST(VoiceDigest, EffectChainRendersTheSameBitsOnEveryTarget) { checkTable(&effectsGolden, 1); }

TEST(VoiceDigest, LevelledSongsRenderTheSameBitsOnEveryTarget) { checkTable(&songsGolden, 1); }

}  // namespace
}  // namespace mpc
