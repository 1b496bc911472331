// Loudness levelling: solo renders of each part at 22050 Hz, then one gain per part toward its
// target, bounded by the peak and by 0.2..6. Runs on the worker thread only.
#include "engine/loudness.h"

#include <algorithm>
#include <cmath>

#include "engine/drum_voice.h"
#include "engine/engine_constants.h"
#include "engine/playback.h"
#include "engine/portable_math.h"
#include "engine/synth_voice.h"

namespace mpc {

namespace {

constexpr int32_t measureBlock = 256;       // frames per render call of a measurement
constexpr double measureTempo = 120.0;      // beats per minute of every measurement
constexpr int32_t maxMeasureTicks = 192;    // eight beats
constexpr double silenceFloorPower = 1e-9;  // -90 dB: quieter parts are left alone
constexpr double peakCeiling = 0.7;         // no part's peak is raised above this
constexpr double minGain = 0.2;
constexpr double maxGain = 6.0;

}  // namespace

int64_t measureFrames(const Song& song, double rate) {
    const double ticks = static_cast<double>(std::min(song.progressionTicks, maxMeasureTicks));
    return static_cast<int64_t>(std::trunc(ticks / 24.0 * 60.0 / measureTempo * rate));
}

void soloValues(int32_t part, float values[engineValueCount]) {
    // Each measurement plays at the controls' defaults, with nothing sent to the echo or the
    // reverb and no master effect: every other value is zero, and only `part` is not muted.
    constexpr int32_t atDefault[] = {valueVolume, valuePlay, valueLatch, valueDensity, valueDrumsOn};
    std::fill(values, values + engineValueCount, 0.0f);
    for (int32_t index : atDefault) values[index] = paramDefault(index);
    for (int32_t i = 0; i < trackCount; ++i) {
        values[valueLevel + i] = paramDefault(valueLevel + i);
        values[valueTone + i] = paramDefault(valueTone + i);
        values[valueLength + i] = paramDefault(valueLength + i);
        values[valueMute + i] = (i == part) ? 0.0f : 1.0f;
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
        float peak = 0.0f;
        double sum = 0.0;
        int64_t done = 0;
        while (done < total) {
            const int32_t n = static_cast<int32_t>(std::min<int64_t>(measureBlock, total - done));
            const double beats = static_cast<double>(done) * measureTempo / 60.0 / rate;
            render(engine, left, right, n, values, true, nullptr, 0, measureTempo, beats);
            for (int32_t i = 0; i < n; ++i) {
                peak = std::max(peak, std::max(std::fabs(left[i]), std::fabs(right[i])));
                const double mono = (static_cast<double>(left[i]) + static_cast<double>(right[i])) / 2.0;
                sum += mono * mono;
            }
            done += n;
        }
        result.peak = peak;
        result.meanSquare = sum / static_cast<double>(std::max<int64_t>(total, 1)) + 1e-12;
        result.frames = total;
    }

    engine.song.store(nullptr);
    return result;
}

double levelGain(const PartLoudness& measured, int32_t part) {
    if (!(measured.meanSquare >= silenceFloorPower)) return 1.0;  // silent (or unmeasurable): unchanged
    const double peakLimit = peakCeiling / std::max(static_cast<double>(measured.peak), 0.0001);
    // 10^((target - measured dB) / 20) = sqrt(target power / mean square), without a logarithm
    constexpr double ln10OverTen = 0.23025850929940458;
    const double targetPower = portableExpDouble(loudnessTargetDb[part] * ln10OverTen);
    const double toTarget = std::sqrt(targetPower / measured.meanSquare);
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
