// Per-chunk render of synth voices: start delay, glide, vibrato and filter set-up, the amplitude
// envelope and gate, the source, and level and pan into the part bus; one voice, or a list whose
// sources run four voices of a kind side by side with the bits of the one-voice render.
#include <algorithm>
#include <cmath>

#include "engine/dsp.h"
#include "engine/portable_math.h"
#include "engine/synth_voice.h"
#include "engine/voice_oscillators.h"

namespace mpc {
namespace {

constexpr int maxChunkFrames = wholeChunkFrames;  // a render covers at most one chunk
constexpr float silenceLevel = 0.0001f;           // a releasing voice below this level is finished
constexpr double log450 = 6.1092475827643655;     // ln 450: the filter's cutoff scale

// Vox formant table, F1 F2 F3 in Hz, one row per vowel position 0..4.
constexpr float vowelFormants[5][synthFormantCount] = {
    {800.0f, 1150.0f, 2900.0f},  // 0
    {400.0f, 1600.0f, 2700.0f},  // 1
    {350.0f, 2300.0f, 3000.0f},  // 2
    {450.0f, 800.0f, 2830.0f},   // 3
    {325.0f, 700.0f, 2530.0f},   // 4
};

float clampTo(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }

// Runs the amplitude envelope and the gate over samples [from, n), writing env. Returns the end
// of the rendered range: n, or the sample at which a release fell below the silence level (then
// finished is set and that sample is not stored). Sustain and release without a gate change in
// the chunk take short loops; everything else takes the general one.
int runEnvelope(SynthVoice& v, float* env, int from, int n, bool& finished) {
    float level = v.envLevel;
    int32_t stage = v.stage;
    int32_t gate = v.gateSamples;
    const int32_t count = n - from;
    const bool gateHolds = gate == 0 || gate > count;  // the gate does not run out in this chunk
    int end = from;
    if (gateHolds && stage != stageAttack && stage != stageRelease) {
        const float sustain = v.patch.sustain;
        const float decayCoef = v.decayCoef;
        for (; end < n; ++end) {
            const float next = sustain + (level - sustain) * decayCoef;
            if (next == level) {  // settled: every later step gives the same value
                for (; end < n; ++end) env[end] = level;
                break;
            }
            level = next;
            env[end] = level;
        }
    } else if (stage == stageRelease) {
        const float releaseCoef = v.releaseCoef;
        // A factor in [0, 1) on a level at or above 0 never raises it: when the chunk's last
        // level is still above the silence level, so was every one before, and the chunk runs
        // without the test. Only the chunk in which the release falls silent runs it (again).
        if (releaseCoef >= 0.0f && releaseCoef < 1.0f && level >= 0.0f) {
            float last = level;
            for (int i = from; i < n; ++i) {
                last *= releaseCoef;
                env[i] = last;
            }
            if (!(last < silenceLevel)) {
                level = last;
                end = n;
            }
        }
        for (; end < n; ++end) {
            level *= releaseCoef;
            if (level < silenceLevel) {
                finished = true;
                break;
            }
            env[end] = level;
        }
    } else {
        // Attack, or a gate that runs out in this chunk: it releases after sample expiry.
        const int expiry = gate >= 1 && gate <= count ? from + gate - 1 : n;
        const float sustain = v.patch.sustain;
        const float attackStep = v.attackStep;
        const float decayCoef = v.decayCoef;
        const float releaseCoef = v.releaseCoef;
        for (; end < n; ++end) {
            if (stage == stageAttack) {
                level += attackStep;
                if (level >= 1.0f) {
                    level = 1.0f;
                    stage = stageDecay;
                }
            } else if (stage == stageRelease) {
                level *= releaseCoef;
                if (level < silenceLevel) {
                    finished = true;
                    break;
                }
            } else {
                level = sustain + (level - sustain) * decayCoef;
            }
            env[end] = level;
            if (end == expiry) stage = stageRelease;  // from the next sample on
        }
    }
    // The gate counts down once per stored sample.
    if (gate >= 1) gate = gate > end - from ? gate - (end - from) : 0;
    v.envLevel = level;
    v.stage = stage;
    v.gateSamples = gate;
    return end;
}

// Whether runEnvelope over [from, n) would take its sustain loop: no attack or release and a gate
// that does not run out in the chunk, from the chunk's first sample.
bool sustainsWholeChunk(const SynthVoice& v, int from, int n) {
    const int32_t gate = v.gateSamples;
    return from == 0 && (gate == 0 || gate > n) && v.stage != stageAttack && v.stage != stageRelease;
}

// The sustain loop of runEnvelope for the sustaining voices of a batch, four side by side in each
// of `groups` lane groups whose recurrences run interleaved, so that each hides the others'
// latency (each lane is the recurrence of one voice). Once a step leaves every lane where it was
// (compared as runEnvelope compares), each level has settled and the lanes keep it, as
// runEnvelope does, for the rest of the chunk.
template <int groups>
void sustainGroups(SynthVoice* const* voice, float* const* env, int count, int n) {
    constexpr int lanes = groups * oscillatorLanes;
    float level[lanes] = {};
    float sustain[lanes] = {};
    float coef[lanes] = {};
    for (int l = 0; l < count; ++l) {
        level[l] = voice[l]->envLevel;
        sustain[l] = voice[l]->patch.sustain;
        coef[l] = voice[l]->decayCoef;
    }
    Lanes x[groups];
    Lanes s[groups];
    Lanes c[groups];
    for (int g = 0; g < groups; ++g) {
        x[g] = loadLanes(level + oscillatorLanes * g);
        s[g] = loadLanes(sustain + oscillatorLanes * g);
        c[g] = loadLanes(coef + oscillatorLanes * g);
    }
    alignas(16) float rows[groups][maxChunkFrames][oscillatorLanes];
    int i = 0;
    for (; i < n; ++i) {
        Lanes next[groups];
        LaneInts moved = {};
        for (int g = 0; g < groups; ++g) {
            next[g] = s[g] + (x[g] - s[g]) * c[g];
            moved |= next[g] != x[g];
        }
        if (!anyLane(moved)) break;  // settled in every lane (spare lanes are 0 and settle at once)
        for (int g = 0; g < groups; ++g) {
            x[g] = next[g];
            storeLanes(rows[g][i], x[g]);
        }
    }
    for (; i % 4 != 0 || i < n; ++i) {  // the transpose reads whole fours
        for (int g = 0; g < groups; ++g) storeLanes(rows[g][i], x[g]);
    }
    for (int g = 0; g < groups; ++g) {
        const int first = oscillatorLanes * g;
        lanesToColumns(rows[g], n, env + first, std::min(count - first, oscillatorLanes));
        storeLanes(level + first, x[g]);
    }
    for (int l = 0; l < count; ++l) {
        voice[l]->envLevel = level[l];
        if (voice[l]->gateSamples >= 1) voice[l]->gateSamples -= n;  // above n: see sustainsWholeChunk
    }
}

void sustainLanes(SynthVoice* const* voice, float* const* env, int count, int n) {
    static_assert(synthVoiceLimit == 6 * oscillatorLanes, "one case per number of lane groups");
    switch ((count + oscillatorLanes - 1) / oscillatorLanes) {
        case 1: sustainGroups<1>(voice, env, count, n); break;
        case 2: sustainGroups<2>(voice, env, count, n); break;
        case 3: sustainGroups<3>(voice, env, count, n); break;
        case 4: sustainGroups<4>(voice, env, count, n); break;
        case 5: sustainGroups<5>(voice, env, count, n); break;
        case 6: sustainGroups<6>(voice, env, count, n); break;
        default: break;
    }
}

bool usesMainFilter(int32_t kind) {
    return kind == kindAnalog || kind == kindAcid || kind == kindNoise || kind == kindSuperSaw;
}

// What a voice does in the current chunk, decided before its source runs.
struct ChunkPlan {
    int from;       // first rendered sample (after the start delay)
    int end;        // one past the last rendered sample
    float f;        // frequency of the chunk after glide, vibrato and the 808 drop
    bool finished;  // the release fell silent within the chunk
    bool sounds;    // a source runs: a kind of the table and at least one sample
};

// Steps 1-6 for a list of voices, before their envelopes: start delay, pitch and filters. A voice
// whose start delay covers the whole chunk is not planned (nothing else happens to it). The
// exponentials and tangents of all the voices run in two tight loops of their own, where their
// long independent series overlap; each voice gets exactly the values of its own evaluation.
void startChunks(const VoiceJob* jobs, int count, int n, float rate, ChunkPlan* plans, bool* planned) {
    constexpr int noSlot = -1;
    double expArgument[3 * synthVoiceLimit];  // vibrato, 808 drop and cutoff scale of each voice
    float expValue[3 * synthVoiceLimit];
    int vibratoSlot[synthVoiceLimit];
    int dropSlot[synthVoiceLimit];
    int cutoffSlot[synthVoiceLimit];
    int expCount = 0;
    const float frames = static_cast<float>(n);

    for (int j = 0; j < count; ++j) {
        SynthVoice& voice = *jobs[j].voice;
        planned[j] = false;
        if (!voice.active) continue;
        const Patch& patch = voice.patch;

        // 1. start delay
        int c = 0;
        if (voice.startDelay > 0.0f) {
            if (voice.startDelay >= frames) {  // silent for the whole chunk; time stands still
                voice.startDelay -= frames;
                continue;
            }
            c = static_cast<int>(voice.startDelay);
            voice.startDelay -= static_cast<float>(c);
        }
        planned[j] = true;
        plans[j] = ChunkPlan{c, c, 0.0f, false, false};

        // 2-4. glide and the vibrato phase; the exponentials of the vibrato, the 808 drop and the
        // filter's cutoff scale wait for the loop below
        if (patch.glide > 0.0f) {
            voice.freq +=
                (voice.targetFreq - voice.freq) * std::min(frames / (patch.glide * rate + 1.0f), 1.0f);
        }
        voice.vibPhase = wrapPhase(voice.vibPhase + patch.vibratoRate * frames / rate);
        vibratoSlot[j] = dropSlot[j] = cutoffSlot[j] = noSlot;
        if (patch.vibratoDepth > 0.0f) {
            const float octaves = patch.vibratoDepth * 0.5f * parabolicSine(voice.vibPhase) / -12.0f;
            vibratoSlot[j] = expCount;
            expArgument[expCount++] = static_cast<double>(octaves) * portableLn2;  // portableExp2
        }
        if (patch.kind == kind808) {
            dropSlot[j] = expCount;
            expArgument[expCount++] = static_cast<double>(-28.0f * voice.time);  // portableExp
        }
        if (usesMainFilter(patch.kind) && patch.kind != kindNoise) {
            const float x = clampTo(patch.filterEnvAmount * voice.filterEnv * (0.5f + 0.5f * voice.velocity) +
                                        (0.35f * jobs[j].tone + patch.cutoff),
                                    0.0f, 1.0f);
            if (!sameBits(x, voice.cutoffPosition)) {  // else the scale of the chunk before stands
                voice.cutoffPosition = x;
                cutoffSlot[j] = expCount;
                expArgument[expCount++] = log450 * static_cast<double>(x);  // portablePowLog(log450, x)
            }
        }
    }
    for (int e = 0; e < expCount; ++e) expValue[e] = static_cast<float>(portableExpDouble(expArgument[e]));
    for (int j = 0; j < count; ++j) {
        if (planned[j] && cutoffSlot[j] != noSlot) jobs[j].voice->cutoffScale = expValue[cutoffSlot[j]];
    }

    // 5-6. the filter corners, then every tangent
    float tanArgument[4 * synthVoiceLimit];  // main filter and three formants of each voice
    float tanDamping[4 * synthVoiceLimit];
    SvfState* tanFilter[4 * synthVoiceLimit];
    int tanCount = 0;
    // A corner and damping that have not moved since the chunk before keep their coefficients.
    auto request = [&](SvfState& filter, float freqHz, float k) {
        const float argument = svfTangentArgument(freqHz, rate);
        if (sameBits(argument, filter.argument) && sameBits(k, filter.k)) return;
        filter.argument = argument;
        tanArgument[tanCount] = argument;
        tanDamping[tanCount] = k;
        tanFilter[tanCount++] = &filter;
    };
    for (int j = 0; j < count; ++j) {
        if (!planned[j]) continue;
        SynthVoice& voice = *jobs[j].voice;
        const Patch& patch = voice.patch;
        float f = voice.freq;
        if (vibratoSlot[j] != noSlot) f = voice.freq * expValue[vibratoSlot[j]];
        if (dropSlot[j] != noSlot) f = f * (1.0f + 1.5f * expValue[dropSlot[j]]);
        plans[j].f = f;

        // main filter: envelope, velocity and tone move the cutoff on a 450:1 scale
        if (usesMainFilter(patch.kind)) {
            float fc;
            float q;
            if (patch.kind == kindNoise) {
                fc = f * (patch.variant == 1 ? 2.0f : 1.0f);
                q = 18.0f * patch.resonance + 1.0f;
            } else {
                const bool acid = patch.kind == kindAcid;
                fc = std::max(40.0f * voice.cutoffScale, acid ? 60.0f : 30.0f);
                q = patch.resonance * (acid ? 9.0f : 4.0f) + 0.6f;
            }
            request(voice.svf, fc, 1.0f / std::max(q, 0.4f));
        }

        // Vox: the three formants at the vowel position reached at the voice's time
        if (patch.kind == kindVox) {
            const float s = clampTo(patch.vowelStart, 0.0f, 4.0f);
            const float e = clampTo(patch.vowelEnd, 0.0f, 4.0f);
            const float morph = clampTo(voice.time / std::max(patch.decay, 0.05f), 0.0f, 1.0f);
            const float position = s + (e - s) * morph;
            const int row = std::min(static_cast<int>(position), 3);
            const float t = position - static_cast<float>(row);
            float formant[synthFormantCount];
            for (int k = 0; k < synthFormantCount; ++k) {
                const float a = vowelFormants[row][k];
                formant[k] = a + (vowelFormants[row + 1][k] - a) * t;
            }
            request(voice.formant[0], formant[0], 1.0f / 6.0f);
            request(voice.formant[1], formant[1], 0.1f);
            request(voice.formant[2], formant[2], 1.0f / 14.0f);
        }
    }
    float tangent[4 * synthVoiceLimit];
    for (int t = 0; t < tanCount; ++t) tangent[t] = portableTan(tanArgument[t]);
    for (int t = 0; t < tanCount; ++t) svfFromTangent(*tanFilter[t], tangent[t], tanDamping[t]);
}

// Step 8 after the envelope, and whether a source runs.
void endPlan(SynthVoice& voice, int n, ChunkPlan& plan) {
    plan.sounds = voice.patch.kind >= kindAnalog && voice.patch.kind <= kind808 && plan.end > plan.from;
    const int steps = n - plan.from;  // once per chunk; a whole chunk's factor is the voice's own
    voice.filterEnv *=
        steps == wholeChunkFrames ? voice.filterEnvChunk : portablePowInt(voice.filterEnvCoef, steps);
}

// The join ramp's length: 2 ms.
int32_t joinSamples(float rate) { return std::max(static_cast<int32_t>(0.002f * rate), 1); }

// Starts a ramp on each side from the difference between what the voice gave last and `to`.
void startRamp(SynthVoice& voice, const float* to, float rate) {
    const int32_t length = joinSamples(rate);
    for (int c = 0; c < 2; ++c) {
        voice.ramp[c] = voice.heard[c] - to[c];
        voice.rampStep[c] = voice.ramp[c] / static_cast<float>(length);
    }
    voice.rampLeft = length;
}

// Adds the running ramp to samples [from, end) of the bus, holding `hold` before from.
void addRamp(SynthVoice& voice, int hold, int from, int end, float* busL, float* busR) {
    float* bus[2] = {busL, busR};
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < from && i < hold; ++i) bus[c][i] += voice.heard[c];
    }
    int32_t left = voice.rampLeft;
    float r[2] = {voice.ramp[0], voice.ramp[1]};
    for (int i = from; i < end && left > 0; ++i, --left) {
        busL[i] += r[0];
        busR[i] += r[1];
        r[0] -= voice.rampStep[0];
        r[1] -= voice.rampStep[1];
    }
    voice.rampLeft = left;
    voice.ramp[0] = left > 0 ? r[0] : 0.0f;
    voice.ramp[1] = left > 0 ? r[1] : 0.0f;
}

// A voice taken over but silent for this whole chunk (its new note's start delay covers it):
// what it gave last fades out instead of stopping, and the new note joins from there.
void fadeWhileDelayed(SynthVoice& voice, int n, float rate, float* busL, float* busR) {
    if (!voice.joinPending && voice.rampLeft == 0) return;
    const float silence[2] = {0.0f, 0.0f};
    if (voice.joinPending) startRamp(voice, silence, rate);
    // heard becomes the ramp's value where the chunk ends
    addRamp(voice, 0, 0, n, busL, busR);
    voice.heard[0] = voice.ramp[0];
    voice.heard[1] = voice.ramp[1];
}

// The join of a note that took the voice over (its first sample s), or the rest of a ramp.
[[gnu::noinline]] void addJoin(SynthVoice& voice, const ChunkPlan& plan, float s, float panL, float panR,
                               float* busL, float* busR, float rate) {
    if (voice.joinPending) {
        const float first[2] = {s * panL, s * panR};
        startRamp(voice, first, rate);
        addRamp(voice, plan.from, plan.from, plan.end, busL, busR);
        voice.joinPending = false;
    } else {
        addRamp(voice, 0, plan.from, plan.end, busL, busR);
    }
}

// 10. source, envelope, level and pan into the bus. A note that took over a sounding voice
// joins what the voice gave last: that value holds through the start delay, and the difference
// to the new note's first sample runs out over a 2 ms ramp.
void addToBus(SynthVoice& voice, const ChunkPlan& plan, const float* osc, const float* env, float* busL,
              float* busR, float gain, float rate) {
    const float amp = gain * voice.velocity;
    const float panL = 0.5f - 0.5f * voice.pan;
    const float panR = 0.5f + 0.5f * voice.pan;
    if (voice.joinPending || voice.rampLeft > 0)
        addJoin(voice, plan, osc[plan.from] * env[plan.from] * amp, panL, panR, busL, busR, rate);
    int i = plan.from;
    for (; i + 4 <= plan.end; i += 4) {
        const Lanes s = loadLanes(osc + i) * loadLanes(env + i) * amp;
        storeLanes(busL + i, loadLanes(busL + i) + s * panL);
        storeLanes(busR + i, loadLanes(busR + i) + s * panR);
    }
    for (; i < plan.end; ++i) {
        const float s = osc[i] * env[i] * amp;
        busL[i] += s * panL;
        busR[i] += s * panR;
    }
    const float last = osc[plan.end - 1] * env[plan.end - 1] * amp;
    voice.heard[0] = last * panL + voice.ramp[0];
    voice.heard[1] = last * panR + voice.ramp[1];
    voice.sounded = true;
}

// 11. time, and the end of a finished release
void finishChunk(SynthVoice& voice, const ChunkPlan& plan, float rate) {
    voice.time += static_cast<float>(plan.end - plan.from) / rate;
    if (plan.finished) {
        voice.active = false;
        voice.stage = stageIdle;
        voice.envLevel = 0.0f;
        voice.rampLeft = 0;
        voice.joinPending = false;
    }
}

}  // namespace

void renderVoice(SynthVoice& voice, float* busL, float* busR, int n, float tone, float gain,
                 float sampleRate) {
    n = std::min(n, maxChunkFrames);
    if (n <= 0 || !voice.active) return;
    const VoiceJob job{&voice, busL, busR, tone, gain};
    ChunkPlan plan;
    bool planned;
    startChunks(&job, 1, n, sampleRate, &plan, &planned);
    if (!planned) {
        fadeWhileDelayed(voice, n, sampleRate, busL, busR);
        return;
    }
    float env[maxChunkFrames];
    plan.end = runEnvelope(voice, env, plan.from, n, plan.finished);  // 7. amplitude envelope and gate
    endPlan(voice, n, plan);
    if (plan.sounds) {
        float osc[maxChunkFrames];
        const OscillatorChunk source{plan.from, plan.end, plan.f / sampleRate, env};
        renderOscillator(voice, source, osc);
        applyToneTilt(voice, source, tone, sampleRate, osc);
        addToBus(voice, plan, osc, env, busL, busR, gain, sampleRate);
    }
    finishChunk(voice, plan, sampleRate);
}

namespace {

// renderVoices for at most synthVoiceLimit voices.
void renderBatch(const VoiceJob* jobs, int count, int n, float sampleRate) {
    // Plan every voice: pitch and filters, then the envelopes.
    ChunkPlan plans[synthVoiceLimit];
    bool planned[synthVoiceLimit];
    float env[synthVoiceLimit][maxChunkFrames];
    float osc[synthVoiceLimit][maxChunkFrames];
    startChunks(jobs, count, n, sampleRate, plans, planned);
    // 7. Sustaining voices side by side, the others one by one (each envelope is its own).
    SynthVoice* sustaining[synthVoiceLimit];
    float* sustainEnv[synthVoiceLimit];
    int sustainCount = 0;
    for (int j = 0; j < count; ++j) {
        if (!planned[j]) continue;
        SynthVoice& voice = *jobs[j].voice;
        if (!sustainsWholeChunk(voice, plans[j].from, n)) {
            plans[j].end = runEnvelope(voice, env[j], plans[j].from, n, plans[j].finished);
            continue;
        }
        plans[j].end = n;
        sustaining[sustainCount] = &voice;
        sustainEnv[sustainCount++] = env[j];
    }
    if (sustainCount > 0) sustainLanes(sustaining, sustainEnv, sustainCount, n);
    for (int j = 0; j < count; ++j) {
        if (!planned[j]) continue;
        endPlan(*jobs[j].voice, n, plans[j]);
        if (plans[j].sounds) {
            // the lanes of a group read every sample's envelope, also outside their own range
            std::fill(env[j], env[j] + plans[j].from, 0.0f);
            std::fill(env[j] + plans[j].end, env[j] + maxChunkFrames, 0.0f);
        }
    }

    // Sources, up to four voices of one kind at a time, in list order of their first voice.
    bool grouped[synthVoiceLimit] = {};
    for (int j = 0; j < count; ++j) {
        if (!planned[j] || !plans[j].sounds || grouped[j]) continue;
        OscillatorLanes lanes;
        int member[oscillatorLanes] = {};
        lanes.count = 0;
        for (int k = j; k < count && lanes.count < oscillatorLanes; ++k) {
            if (!planned[k] || !plans[k].sounds || grouped[k]) continue;
            if (k != j && !oscillatorsShareLanes(*jobs[j].voice, *jobs[k].voice)) continue;
            grouped[k] = true;
            member[lanes.count] = k;
            lanes.voice[lanes.count] = jobs[k].voice;
            lanes.chunk[lanes.count] =
                OscillatorChunk{plans[k].from, plans[k].end, plans[k].f / sampleRate, env[k]};
            lanes.count += 1;
        }
        if (lanes.count == 1) {
            renderOscillator(*lanes.voice[0], lanes.chunk[0], osc[j]);
            continue;
        }
        // The kernels fill the rows from the group's first rendered sample to its last; the
        // transpose takes them in whole fours, the few rows rounded in on either side cleared.
        const SampleSpan span = groupSpan(lanes);
        const int rowFrom = span.from & ~3;
        const int rowTo = (span.to + 3) & ~3;
        alignas(16) float laneOut[maxChunkFrames][oscillatorLanes];
        for (int i = rowFrom; i < span.from; ++i) storeLanes(laneOut[i], splat(0.0f));
        for (int i = span.to; i < rowTo; ++i) storeLanes(laneOut[i], splat(0.0f));
        renderOscillatorLanes(lanes, laneOut);
        // each voice's samples out of the lanes (samples outside a voice's range are copied too
        // and never read)
        float* column[oscillatorLanes];
        for (int l = 0; l < lanes.count; ++l) column[l] = osc[member[l]] + rowFrom;
        lanesToColumns(laneOut + rowFrom, rowTo - rowFrom, column, lanes.count);
    }

    // Into the buses in list order, then each voice's clock.
    for (int j = 0; j < count; ++j) {
        const VoiceJob& job = jobs[j];
        if (!planned[j]) {
            if (job.voice->active) fadeWhileDelayed(*job.voice, n, sampleRate, job.busL, job.busR);
            continue;
        }
        if (plans[j].sounds) {
            applyToneTilt(*job.voice, OscillatorChunk{plans[j].from, plans[j].end, 0.0f, env[j]}, job.tone,
                          sampleRate, osc[j]);
            addToBus(*job.voice, plans[j], osc[j], env[j], job.busL, job.busR, job.gain, sampleRate);
        }
        finishChunk(*job.voice, plans[j], sampleRate);
    }
}

}  // namespace

void renderVoices(const VoiceJob* jobs, int count, int n, float sampleRate) {
    n = std::min(n, maxChunkFrames);
    if (n <= 0) return;
    // a longer list goes in batches, in list order, so every bus still adds its voices in order
    for (int at = 0; at < count; at += synthVoiceLimit) {
        renderBatch(jobs + at, std::min(count - at, synthVoiceLimit), n, sampleRate);
    }
}

}  // namespace mpc
