// Loudness levelling: solo renders of each part at 22050 Hz over the song's whole progression,
// measured as BS.1770 measures (K-weighted, gated), then one gain per part toward its target,
// bounded by the peak and by 0.2..6. Runs on the worker thread only.
#include "engine/loudness.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/drum_voice.h"
#include "engine/engine_constants.h"
#include "engine/playback.h"
#include "engine/portable_math.h"
#include "engine/synth_voice.h"

namespace mpc {

namespace {

constexpr int32_t measureBlock = 256;     // frames per render call of a measurement
constexpr double measureTempo = 120.0;    // beats per minute of every measurement
constexpr int32_t maxMeasureTicks = 768;  // 32 beats: the longest progression
constexpr double minGain = 0.2;
constexpr double maxGain = 6.0;
// The measurement plays at 1/64 of the usual volume (a power of two, so scaling back is exact):
// far below the output stage's threshold, which would otherwise bend and clip the loud parts'
// peaks and hide how loud they are.
constexpr float measureVolume = 0.5f / 64.0f;
constexpr double measureScale = 64.0;

// The gates of BS.1770's integrated loudness, as powers (loudness = -0.691 + 10 log10 power):
// blocks at or below -70 LUFS are silence, and blocks more than 10 LU below the mean of the
// others are left out.
constexpr double absoluteGatePower = 1.1724653045822981e-07;  // 10^((-70 + 0.691) / 10)
constexpr double relativeGate = 0.1;                          // -10 LU

// tan(x) for |x| <= pi/2 in double, from basic arithmetic (sin and cos by their series, as
// portableTan); the filters ask for small arguments only.
double seriesTan(double x) {
    const double x2 = x * x;
    double s = portableSinTerms[9];
    for (int n = 8; n >= 0; --n) s = s * x2 + portableSinTerms[n];
    double c = portableCosTerms[10];
    for (int n = 9; n >= 0; --n) c = c * x2 + portableCosTerms[n];
    return x * s / c;
}

// The two channels side by side: every operation acts on each lane as it would on one double.
typedef double ChannelPair __attribute__((vector_size(16)));

// BS.1770's K-weighting at `rate` on both channels: the high shelf of the head (+4 dB above about
// 1.7 kHz), then the high-pass below about 38 Hz, designed for the rate as libebur128 designs
// them. Each is a biquad in direct form I, in double; the high-pass's input history is the
// shelf's output history, and its feed-forward taps (1, -2, 1) are constants. All the states
// stay in registers, so each sample waits only on the two recursions.
struct KWeighting {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;  // the shelf
    double c1 = 0.0, c2 = 0.0;                                // the high-pass's feedback
    ChannelPair x1{}, x2{}, y1{}, y2{}, z1{}, z2{};           // shelf in, shelf out, high-pass out
    explicit KWeighting(double rate) {
        constexpr double shelfHz = 1681.974450955533;
        constexpr double shelfQ = 0.7071752369554196;
        constexpr double vh = 1.5848647011308556;  // 10^(3.999843853973347 / 20)
        constexpr double vb = 1.2587209302325617;  // vh^0.4996667741545416
        double k = seriesTan(portablePi * shelfHz / rate);
        double a0 = 1.0 + k / shelfQ + k * k;
        b0 = (vh + vb * k / shelfQ + k * k) / a0;
        b1 = 2.0 * (k * k - vh) / a0;
        b2 = (vh - vb * k / shelfQ + k * k) / a0;
        a1 = 2.0 * (k * k - 1.0) / a0;
        a2 = (1.0 - k / shelfQ + k * k) / a0;
        constexpr double passHz = 38.13547087602444;
        constexpr double passQ = 0.5003270373238773;
        k = seriesTan(portablePi * passHz / rate);
        a0 = 1.0 + k / passQ + k * k;
        c1 = 2.0 * (k * k - 1.0) / a0;
        c2 = (1.0 - k / passQ + k * k) / a0;
    }
    // Adds the K-weighted energy of n frames (at measureScale) to `energy` and returns the sum;
    // the states are held in locals over the run and stored once at its end.
    double addEnergy(const float* left, const float* right, int32_t n, double energy) {
        ChannelPair sx1 = x1, sx2 = x2, sy1 = y1, sy2 = y2, sz1 = z1, sz2 = z2;
        for (int32_t i = 0; i < n; ++i) {
            const ChannelPair x = {measureScale * static_cast<double>(left[i]),
                                   measureScale * static_cast<double>(right[i])};
            const ChannelPair y = b0 * x + b1 * sx1 + b2 * sx2 - a1 * sy1 - a2 * sy2;
            const ChannelPair z = 1.0 * y + -2.0 * sy1 + 1.0 * sy2 - c1 * sz1 - c2 * sz2;
            sx2 = sx1;
            sx1 = x;
            sy2 = sy1;
            sy1 = y;
            sz2 = sz1;
            sz1 = z;
            energy += z[0] * z[0] + z[1] * z[1];
        }
        x1 = sx1;
        x2 = sx2;
        y1 = sy1;
        y2 = sy2;
        z1 = sz1;
        z2 = sz2;
        return energy;
    }
};

// Gated loudness of 400 ms blocks overlapping by 75 %, from the K-weighted power of each 100 ms
// step (summed over both channels). A measurement shorter than one block is one block of its
// own length.
double gatedPower(const std::vector<double>& stepEnergy, double stepFrames, double totalFrames) {
    std::vector<double> blocks;
    if (stepEnergy.size() < 4) {
        double sum = 0.0;
        for (double e : stepEnergy) sum += e;
        blocks.push_back(sum / std::max(totalFrames, 1.0));
    } else {
        for (std::size_t i = 0; i + 4 <= stepEnergy.size(); ++i) {
            const double sum = stepEnergy[i] + stepEnergy[i + 1] + stepEnergy[i + 2] + stepEnergy[i + 3];
            blocks.push_back(sum / (4.0 * stepFrames));
        }
    }
    double sum = 0.0;
    int64_t count = 0;
    for (double z : blocks) {
        if (z > absoluteGatePower) {
            sum += z;
            ++count;
        }
    }
    if (count == 0) return 0.0;
    const double gate = relativeGate * sum / static_cast<double>(count);
    double gated = 0.0;
    int64_t kept = 0;
    for (double z : blocks) {
        if (z > absoluteGatePower && z > gate) {
            gated += z;
            ++kept;
        }
    }
    return gated / static_cast<double>(kept);
}

}  // namespace

int64_t measureFrames(const Song& song, double rate) {
    const double ticks = static_cast<double>(std::min(song.progressionTicks, maxMeasureTicks));
    return static_cast<int64_t>(std::trunc(ticks / 24.0 * 60.0 / measureTempo * rate));
}

void soloValues(int32_t part, float values[engineValueCount]) {
    // Each measurement plays at the controls' defaults, with nothing sent to the echo or the
    // reverb and no master effect: every other value is zero, and only `part` is not muted. The
    // volume is the measurement's own, far below the output stage's threshold.
    constexpr int32_t atDefault[] = {paramPlay, paramLatch, paramDensity, paramDrumsOn};
    std::fill(values, values + engineValueCount, 0.0f);
    for (int32_t index : atDefault) values[index] = paramDefault(index);
    values[paramVolume] = measureVolume;
    for (int32_t i = 0; i < trackCount; ++i) {
        values[paramLevel + i] = paramDefault(paramLevel + i);
        values[paramTone + i] = paramDefault(paramTone + i);
        values[paramLength + i] = paramDefault(paramLength + i);
        values[paramMute + i] = (i == part) ? 0.0f : 1.0f;
    }
}

// Every measurement starts from the voices' construction state: oscillator phases, noise states
// and voice ages would otherwise carry over from the songs measured before, and the same request
// would be levelled (and so sound) a little differently depending on what was composed earlier.
void restartVoices(SoundEngine& engine) {
    for (auto& voice : engine.voices) initSynthVoice(voice);
    for (auto& drum : engine.drums) initDrumVoice(drum);
    engine.drumNoise = noiseSeed;
    engine.noteCounter = 0;
}

PartLoudness measurePart(const Song& song, int32_t part, SoundEngine& engine, double rate) {
    float values[engineValueCount];
    soloValues(part, values);

    restartVoices(engine);
    reset(engine);
    engine.song.store(&song);

    PartLoudness result;
    const int64_t total = measureFrames(song, rate);
    if (total >= 1) {
        float left[measureBlock];
        float right[measureBlock];
        KWeighting weight(rate);
        const int64_t step = std::max<int64_t>(static_cast<int64_t>(rate / 10.0 + 0.5), 1);  // 100 ms
        std::vector<double> stepEnergy;
        stepEnergy.reserve(static_cast<std::size_t>(total / step + 1));
        double energy = 0.0;
        int64_t inStep = 0;
        float peak = 0.0f;
        int64_t done = 0;
        while (done < total) {
            const int32_t n = static_cast<int32_t>(std::min<int64_t>(measureBlock, total - done));
            const double beats = static_cast<double>(done) * measureTempo / 60.0 / rate;
            render(engine, left, right, n, values, true, nullptr, 0, measureTempo, beats);
            for (int32_t i = 0; i < n; ++i) {
                peak = std::max(peak, std::max(std::fabs(left[i]), std::fabs(right[i])));
            }
            // in runs that end where a 100 ms step does
            for (int32_t at = 0; at < n;) {
                const auto run = static_cast<int32_t>(std::min<int64_t>(n - at, step - inStep));
                energy = weight.addEnergy(left + at, right + at, run, energy);
                at += run;
                inStep += run;
                if (inStep == step) {
                    stepEnergy.push_back(energy);
                    energy = 0.0;
                    inStep = 0;
                }
            }
            done += n;
        }
        if (inStep > 0 && stepEnergy.size() < 4) stepEnergy.push_back(energy);  // a short measurement
        result.peak = static_cast<float>(measureScale * static_cast<double>(peak));
        result.power = gatedPower(stepEnergy, static_cast<double>(step), static_cast<double>(total));
        result.frames = total;
    }

    engine.song.store(nullptr);
    return result;
}

double levelGain(const PartLoudness& measured, int32_t part) {
    if (!(measured.power > absoluteGatePower)) return 1.0;  // silent (or unmeasurable): unchanged
    const double peakLimit = partPeakCeiling / std::max(static_cast<double>(measured.peak), 0.0001);
    // 10^((target - measured) / 20) = sqrt(target power / measured power), without a logarithm
    constexpr double ln10OverTen = 0.23025850929940458;
    const double targetPower = portableExpDouble((loudnessTargetLufs[part] + 0.691) * ln10OverTen);
    const double toTarget = std::sqrt(targetPower / measured.power);
    return std::clamp(std::min(peakLimit, toTarget), minGain, maxGain);
}

void normalizeSongLevels(Song& song, SoundEngine& engine, double rate) {
    for (int32_t i = 0; i < trackCount; ++i) {
        const Track& track = song.tracks[i];
        if (!track.active || track.events.empty()) continue;
        const PartLoudness measured = measurePart(song, i, engine, rate);
        const float gain = static_cast<float>(levelGain(measured, i));
        if (i < melodicTrackCount) {
            song.tracks[i].patch.level *= gain;
        } else {
            song.drumGain *= gain;
        }
    }
    // Whatever the last measurement left ringing is silenced; the song pointer is already null.
    reset(engine);
}

}  // namespace mpc
