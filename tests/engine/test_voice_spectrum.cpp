// Spectra of single synth notes: what the sources fold back from above half the rate (partials
// that land between the note's harmonics) and what the tone control does to each kind's colour.
// Every note is held at full level and analysed past its attack with a windowed FFT; with
// VELDMOOR_PRINT_SPECTRA=1 the tests also print what they measure.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/synth_voice.h"

namespace mpc {
namespace {

constexpr double pi = 3.14159265358979323846;
constexpr int chunk = 32;
constexpr size_t fftLength = 8192;

// Magnitudes of the spectrum of x[from, from + fftLength) under a four-term Blackman-Harris
// window (side lobes 92 dB down, main lobe four bins either side), bins 0..fftLength/2.
std::vector<double> spectrum(const std::vector<float>& x, size_t from) {
    std::vector<std::complex<double>> a(fftLength);
    for (size_t i = 0; i < fftLength; ++i) {
        const double t = 2.0 * pi * double(i) / double(fftLength);
        const double window =
            0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2.0 * t) - 0.01168 * std::cos(3.0 * t);
        a[i] = window * double(x[from + i]);
    }
    for (size_t i = 1, j = 0; i < fftLength; ++i) {  // bit-reversed order
        size_t bit = fftLength >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= fftLength; len <<= 1) {
        const std::complex<double> turn = std::polar(1.0, -2.0 * pi / double(len));
        for (size_t i = 0; i < fftLength; i += len) {
            std::complex<double> w = 1.0;
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k];
                const std::complex<double> v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= turn;
            }
        }
    }
    std::vector<double> m(fftLength / 2 + 1);
    for (size_t k = 0; k < m.size(); ++k) m[k] = std::abs(a[k]);
    return m;
}

// A held note: instant attack, full sustain, no vibrato or glide; each kind set to sound a
// harmonic spectrum (FM at an integer ratio, Additive unstretched, SuperSaw without detune).
Patch heldPatch(int32_t kind) {
    Patch p;
    p.kind = kind;
    p.attack = 0.001f;
    p.decay = 0.1f;
    p.sustain = 1.0f;
    p.release = 0.2f;
    p.vibratoDepth = 0.0f;
    p.glide = 0.0f;
    switch (kind) {
        case kindFm:
            p.modRatio = 2.0f;
            p.modIndex = 1.0f;
            p.modFeedback = 0.0f;
            break;
        case kindAdditive:
            p.modFeedback = 0.0f;
            p.resonance = 0.6f;
            p.decay = 10.0f;
            break;
        case kindSuperSaw: p.osc2Detune = 0.0f; break;
        case kindChip:
            p.variant = 0;
            p.pulseWidth = 0.25f;
            break;
        case kindPluck:
            p.pluckDamping = 0.05f;
            p.pluckBrightness = 0.9f;
            break;
        default: break;
    }
    return p;
}

// The mono output of a note of freq at rate, past its first 0.25 s, at the part tone given.
std::vector<float> heldNote(const Patch& p, float freq, float rate, float tone, size_t length) {
    SynthVoice v;
    initSynthVoice(v);
    sizePluckLine(v, int(rate / 20.0f) + 4);
    startNote(v, p, 60, int(rate * 2.0f), false, freq, 1.0f, rate, 0.0f, 0.0f);
    const size_t skip = size_t(0.25f * rate);
    std::vector<float> l(skip + length + chunk, 0.0f);
    std::vector<float> r(l.size(), 0.0f);
    for (size_t at = 0; at + chunk <= l.size(); at += chunk) {
        if (v.active) renderVoice(v, &l[at], &r[at], chunk, tone, 1.0f, rate);
    }
    std::vector<float> m(length);
    for (size_t i = 0; i < length; ++i) m[i] = l[skip + i] + r[skip + i];
    return m;
}

struct Folding {
    double worstDb;  // strongest component off the harmonics, in dB re the fundamental
    double worstHz;  // where it lies
};

// The strongest bin that lies more than six bins (beyond the window's main lobe) from every
// harmonic of freq (DC included), against the fundamental's peak.
Folding folding(const std::vector<float>& x, double freq, double rate) {
    const std::vector<double> m = spectrum(x, 0);
    const double binHz = rate / double(fftLength);
    double fundamental = 0.0;
    const long f0 = std::lround(freq / binHz);
    for (long k = f0 - 4; k <= f0 + 4; ++k) fundamental = std::max(fundamental, m[size_t(k)]);
    Folding out{-400.0, 0.0};
    for (size_t k = 1; k < m.size(); ++k) {
        const double hz = double(k) * binHz;
        const double harmonic = std::round(hz / freq) * freq;
        if (std::fabs(hz - harmonic) <= 6.0 * binHz) continue;
        const double db = 20.0 * std::log10(m[k] / fundamental + 1e-30);
        if (db > out.worstDb) out = {db, hz};
    }
    return out;
}

struct KindCase {
    const char* name;
    int32_t kind;
    float pulseWidth = 0.25f;  // Chip's duty
};
const KindCase tonalKinds[] = {
    {"Analog", kindAnalog},
    {"FM", kindFm},
    {"Acid", kindAcid},
    {"Vox", kindVox},
    {"SuperSaw", kindSuperSaw},
    {"Additive", kindAdditive},
    {"Chip 1/2", kindChip, 0.5f},
    {"Chip 1/4", kindChip, 0.25f},
    {"Chip 1/8", kindChip, 0.125f},
    {"808", kind808},
};

// Partials that fold back from above half the rate land between the note's harmonics and move
// with the host's rate; a band-limited source keeps them about 28 dB under its fundamental.
TEST(VoiceSpectrum, NoKindFoldsPartialsBackAboveMinus28Db) {
    constexpr double limitDb = -28.0;
    for (const KindCase& c : tonalKinds) {
        for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
            for (float freq : {440.0f, 1567.98f, 2959.96f}) {
                SCOPED_TRACE(std::string(c.name) + " " + std::to_string(freq) + " Hz at " +
                             std::to_string(rate));
                Patch p = heldPatch(c.kind);
                p.pulseWidth = c.pulseWidth;
                const std::vector<float> x = heldNote(p, freq, rate, 0.0f, fftLength);
                const Folding f = folding(x, freq, rate);
                if (std::getenv("VELDMOOR_PRINT_SPECTRA")) {
                    std::printf("%-9s %7.1f Hz %6.0f: %6.1f dB at %7.1f Hz\n", c.name, freq, rate, f.worstDb,
                                f.worstHz);
                }
                EXPECT_LE(f.worstDb, limitDb) << "at " << f.worstHz << " Hz";
            }
        }
    }
}

// The spectrum's energy above 2 kHz against that below (DC left out).
double brightness(const std::vector<float>& x, double rate) {
    const std::vector<double> m = spectrum(x, 0);
    double high = 0.0;
    double low = 0.0;
    for (size_t k = 4; k < m.size(); ++k) {
        const double e = m[k] * m[k];
        (double(k) * rate / double(fftLength) > 2000.0 ? high : low) += e;
    }
    return high / low;
}

// The part's tone (-1..1, the control's 0..1) darkens every kind below its centre and brightens
// it above: the energy above 2 kHz against that below moves by half again or more either way.
TEST(VoiceSpectrum, ToneDarkensAndBrightensEveryKind) {
    const KindCase kinds[] = {
        {"Analog", kindAnalog}, {"FM", kindFm},       {"Acid", kindAcid},         {"Noise", kindNoise},
        {"Vox", kindVox},       {"Pluck", kindPluck}, {"SuperSaw", kindSuperSaw}, {"Additive", kindAdditive},
        {"Chip", kindChip},     {"808", kind808},
    };
    for (const KindCase& c : kinds) {
        for (float rate : {44100.0f, 96000.0f}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(rate));
            Patch p = heldPatch(c.kind);
            p.cutoff = 0.4f;
            p.filterEnvAmount = 0.0f;
            auto at = [&](float tone) {
                return brightness(heldNote(p, 330.0f, rate, tone, fftLength), rate);
            };
            const double dark = at(-1.0f);
            const double centre = at(0.0f);
            const double bright = at(1.0f);
            if (std::getenv("VELDMOOR_PRINT_SPECTRA")) {
                std::printf("%-9s %6.0f: above 2 kHz %.3g / %.3g / %.3g\n", c.name, rate, dark, centre,
                            bright);
            }
            EXPECT_LT(dark * 1.5, centre);
            EXPECT_GT(bright, 1.5 * centre);
        }
    }
}

}  // namespace
}  // namespace mpc
