// Per-chunk set-up of the effects: echo target and feedback, pump gain, reverb, chorus, drive,
// crush, lofi and wobble coefficients. The only place the effects use exp, pow and sqrt (the
// portable exponentials; sqrt is exactly rounded everywhere), each evaluated again only when
// one of its inputs changes.
#include <cmath>

#include "engine/delay_read.h"
#include "engine/dsp.h"
#include "engine/effects.h"
#include "engine/engine_constants.h"
#include "engine/portable_math.h"
#include "engine/sound_engine.h"

namespace mpc {

namespace {

constexpr int32_t echoTimeCount = 6;
// Echo time choices of "delaytime", in beats.
// clang-format off
constexpr double echoTimeBeats[echoTimeCount] = {
    0.25,         // 0 "1/16"
    0.5,          // 1 "1/8"
    0.75,         // 2 "1/8 Dot"
    1.0,          // 3 "1/4"
    1.0 / 3.0,    // 4 "1/8T"
    2.0 / 3.0,    // 5 "1/4T"
};
// clang-format on

constexpr float twoPi = 6.28318530717958647692f;

// round("delaytime") clamped to the table; a NaN picks the first entry.
int32_t echoTimeIndex(float value) {
    if (!(value >= 0.0f)) return 0;
    if (value > static_cast<float>(echoTimeCount - 1)) return echoTimeCount - 1;
    return static_cast<int32_t>(std::round(value));
}

bool reverbSized(const ReverbTank& tank) {
    for (const ReverbChannel& channel : tank.channels) {
        for (const ReverbComb& comb : channel.combs) {
            if (comb.line.empty()) return false;
        }
        for (const ReverbAllpass& allpass : channel.allpasses) {
            if (allpass.line.empty()) return false;
        }
    }
    return true;
}

// Ducking of the melodic parts: 1 - 0.85 pump at the beat, recovering quadratically over 0.55
// of a beat. Positions before the song's start (a host pre-roll) keep their phase within the beat.
float pumpGain(float pump, double chunkBeats) {
    constexpr double recoveryBeats = 0.55;  // the duck is over after 0.55 of a beat
    constexpr double depth = 0.85;          // full pump leaves 15 % at the beat
    double o = (chunkBeats - std::floor(chunkBeats)) / recoveryBeats;
    if (!(o < 1.0)) o = 1.0;
    return static_cast<float>(1.0 - depth * static_cast<double>(pump) * (1.0 - o * o));
}

constexpr double lnTwelfth = -2.4849066497880004;  // ln(1/12)

// Brings the costly coefficients up to date with drive, crush, lofi and the rate, evaluating only
// those whose inputs moved (compared bit for bit, so a NaN or -0 counts as the value it is).
const EffectCoefficients& refreshCoefficients(EffectCoefficients& c, float drive, float crush, float lofi,
                                              float rate) {
    const bool rateMoved = !c.valid || !sameBits(rate, c.rate);
    if (!c.valid || !sameBits(drive, c.drive)) c.driveNorm = std::sqrt(1.0f + 3.0f * drive);
    if (!c.valid || !sameBits(crush, c.crush)) c.crushSteps = portableExp2(15.0f - 11.0f * crush);
    if (rateMoved || !sameBits(lofi, c.lofi)) {
        c.lofiCoefficient = portableExp(-twoPi * 18000.0f * portablePowLog(lnTwelfth, lofi) / rate);
    }
    if (rateMoved) {
        c.chorusIncrement = chorusHz / rate;
        c.wobbleSlowIncrement = wobbleSlowHz / rate;
        c.wobbleFastIncrement = wobbleFastHz / rate;
    }
    c.drive = drive;
    c.crush = crush;
    c.lofi = lofi;
    c.rate = rate;
    c.valid = true;
    return c;
}

}  // namespace

EffectSetup setupEffects(SoundEngine& engine, const float* values, double chunkBeats, bool playing) {
    EffectSetup setup;
    const float drive = values[paramDrive];
    const float crush = values[paramCrush];
    const float lofi = values[paramLofi];
    const EffectCoefficients& coefficients =
        refreshCoefficients(engine.effectCoefficients, drive, crush, lofi, engine.sampleRate);

    // echo: the target delay never reaches past the line's end
    setup.echoReady = delayLinesSized(engine.delayLine, engine.delayMask);
    double target = echoTimeBeats[echoTimeIndex(values[paramDelayTime])] * engine.samplesPerBeat;
    const double longest = static_cast<double>(engine.delayMask) - 4.0;
    if (!(target <= longest)) target = longest;
    setup.echoTarget = target;
    if (setup.echoReady && engine.delaySamples < 0.0) engine.delaySamples = target;
    setup.echoFeedback = std::fmin(0.95f * values[paramDelayFeedback], 0.9f);
    setup.delayMix = values[paramDelayMix];

    // reverb
    setup.reverbFeedback = 0.24f * values[paramReverbSize] + 0.74f;
    setup.reverbDamping = 0.3f;
    setup.reverbMix = values[paramReverbMix];
    setup.reverbReady = reverbSized(engine.reverb);

    // pump
    const float pump = values[paramPump];
    setup.pump = (pump > 0.0f && playing) ? pumpGain(pump, chunkBeats) : 1.0f;

    // chorus
    setup.chorusAmount = values[paramChorus];
    setup.chorusAmountFrom = setup.chorusAmount;
    setup.chorusIncrement = coefficients.chorusIncrement;
    setup.chorusOn = setup.chorusAmount > effectOnThreshold;
    setup.chorusReady = delayLinesSized(engine.chorusLine, engine.chorusMask);

    // drive
    setup.driveAmount = drive;
    setup.driveGain = 1.0f + 3.0f * drive;
    setup.driveNorm = coefficients.driveNorm;
    setup.driveGainFrom = setup.driveGain;
    setup.driveNormFrom = setup.driveNorm;
    setup.driveOn = drive > effectOnThreshold;

    // crush: 2^15 steps per unit at 0 down to 16 at 1; hold up to 10 further samples
    setup.crushAmount = crush;
    setup.crushSteps = coefficients.crushSteps;
    float hold = 10.0f * (crush * crush);
    if (!(hold >= 0.0f)) hold = 0.0f;
    if (hold > 10.0f) hold = 10.0f;
    setup.crushHoldLength = static_cast<int32_t>(hold);
    setup.crushOn = crush > effectOnThreshold;

    // lofi: corner 18 kHz at 0 falling to 1.5 kHz at 1
    setup.lofiAmount = lofi;
    setup.lofiCoefficient = coefficients.lofiCoefficient;
    setup.lofiCoefficientFrom = setup.lofiCoefficient;
    setup.lofiOn = lofi > effectOnThreshold;

    // wobble
    setup.wobbleAmount = values[paramWobble];
    setup.wobbleSlowIncrement = coefficients.wobbleSlowIncrement;
    setup.wobbleFastIncrement = coefficients.wobbleFastIncrement;
    setup.wobbleOn = setup.wobbleAmount > effectOnThreshold;
    setup.wobbleReady = delayLinesSized(engine.wobbleLine, engine.wobbleMask);

    return setup;
}

void glideEffects(GlideSpan chorus, GlideSpan drive, GlideSpan driveWet, EffectSetup& setup) {
    setup.chorusAmountFrom = chorus.from;
    setup.chorusOn = setup.chorusOn || chorus.from > effectOnThreshold;
    if (drive.moving()) {
        setup.driveGainFrom = 1.0f + 3.0f * drive.from;
        setup.driveNormFrom = std::sqrt(setup.driveGainFrom);
    }
    setup.driveWetFrom = driveWet.from;
    setup.driveWet = driveWet.to;
    setup.driveOn = driveWet.from > 0.0f || driveWet.to > 0.0f;
}

}  // namespace mpc
