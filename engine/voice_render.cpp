// Per-chunk render of synth voices: start delay, glide, vibrato and filter set-up, the amplitude
// envelope and gate, the source, and level and pan into the part bus; one voice, or a list whose
// sources run four voices of a kind side by side with the bits of the one-voice render.
#include <algorithm>
#include <cmath>

#include "engine/dsp.h"
#include "engine/lane_dispatch.h"
#include "engine/portable_math.h"
#include "engine/synth_kinds.h"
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

// What a voice does in the current chunk, decided before its source runs.
struct ChunkPlan {
    int from;       // first rendered sample (after the start delay)
    int end;        // one past the last rendered sample
    float f;        // frequency of the chunk after glide, vibrato and the pitch drop
    bool finished;  // the release fell silent within the chunk
    bool sounds;    // a source runs: a kind of the table and at least one sample
};

// The exponentials of a batch's set-up, evaluated together in one tight loop where their long
// independent series overlap; each gets exactly the value of its own evaluation.
constexpr int noSlot = -1;
struct ExponentialQueue {
    double argument[3 * synthVoiceLimit];  // vibrato, pitch drop and cutoff scale of each voice
    float value[3 * synthVoiceLimit];
    int count = 0;

    int add(double x) {
        argument[count] = x;
        return count++;
    }
    void evaluate() {
        for (int e = 0; e < count; ++e) value[e] = static_cast<float>(portableExpDouble(argument[e]));
    }
};

// The tangents of the filter corners that moved, likewise evaluated together.
struct TangentQueue {
    float argument[4 * synthVoiceLimit];  // main filter and three formants of each voice
    float damping[4 * synthVoiceLimit];
    SvfState* filter[4 * synthVoiceLimit];
    int count = 0;

    // A corner and damping that have not moved since the chunk before keep their coefficients.
    void request(SvfState& f, float freqHz, float k, float rate) {
        const float x = svfTangentArgument(freqHz, rate);
        if (sameBits(x, f.argument) && sameBits(k, f.k)) return;
        f.argument = x;
        argument[count] = x;
        damping[count] = k;
        filter[count++] = &f;
    }
    void evaluate() {
        float tangent[4 * synthVoiceLimit];
        for (int t = 0; t < count; ++t) tangent[t] = portableTan(argument[t]);
        for (int t = 0; t < count; ++t) svfFromTangent(*filter[t], tangent[t], damping[t]);
    }
};

// Where a voice's exponentials wait in the queue.
struct ExponentialSlots {
    int vibrato;
    int drop;
    int cutoff;
};

// 1. The start delay: false (and the delay shortened by the chunk) when it covers the whole
// chunk, else the first sample the voice renders in it.
bool passStartDelay(SynthVoice& voice, float frames, int& from) {
    from = 0;
    if (voice.startDelay > 0.0f) {
        if (voice.startDelay >= frames) {  // silent for the whole chunk; time stands still
            voice.startDelay -= frames;
            return false;
        }
        from = static_cast<int>(voice.startDelay);
        voice.startDelay -= static_cast<float>(from);
    }
    return true;
}

// 2-3. Glide toward the target pitch, and the vibrato's phase.
void glideAndVibratoPhase(SynthVoice& voice, float frames, float rate) {
    const Patch& patch = voice.patch;
    if (patch.glide > 0.0f) {
        voice.freq += (voice.targetFreq - voice.freq) * std::min(frames / (patch.glide * rate + 1.0f), 1.0f);
    }
    voice.vibPhase = wrapPhase(voice.vibPhase + patch.vibratoRate * frames / rate);
}

// 4. The exponentials the voice's pitch and low-pass need: the vibrato, the pitch drop, and the
// cutoff scale where the cutoff position moved (else the scale of the chunk before stands).
ExponentialSlots queueExponentials(SynthVoice& voice, const SynthKindTraits& kind, float tone,
                                   ExponentialQueue& queue) {
    const Patch& patch = voice.patch;
    ExponentialSlots slots = {noSlot, noSlot, noSlot};
    if (patch.vibratoDepth > 0.0f) {
        const float octaves = patch.vibratoDepth * 0.5f * parabolicSine(voice.vibPhase) / -12.0f;
        slots.vibrato = queue.add(static_cast<double>(octaves) * portableLn2);  // portableExp2
    }
    if (kind.pitchDrop) slots.drop = queue.add(static_cast<double>(-28.0f * voice.time));  // portableExp
    if (kind.filter == ChunkFilter::lowPass) {
        const float x = clampTo(patch.filterEnvAmount * voice.filterEnv * (0.5f + 0.5f * voice.velocity) +
                                    (0.35f * tone + patch.cutoff),
                                0.0f, 1.0f);
        if (!sameBits(x, voice.cutoffPosition)) {
            voice.cutoffPosition = x;
            slots.cutoff = queue.add(log450 * static_cast<double>(x));  // portablePowLog(log450, x)
        }
    }
    return slots;
}

// 5. The chunk's frequency: the glided pitch under the vibrato and the pitch drop.
float chunkFrequency(const SynthVoice& voice, const ExponentialSlots& slots, const ExponentialQueue& queue) {
    float f = voice.freq;
    if (slots.vibrato != noSlot) f = voice.freq * queue.value[slots.vibrato];
    if (slots.drop != noSlot) f = f * (1.0f + 1.5f * queue.value[slots.drop]);
    return f;
}

// 6. The corners of the kind's filters at the chunk frequency f.
void requestCorners(SynthVoice& voice, const SynthKindTraits& kind, float f, float rate,
                    TangentQueue& queue) {
    const Patch& patch = voice.patch;
    switch (kind.filter) {
        case ChunkFilter::lowPass: {
            // envelope, velocity and tone moved the cutoff on its 450:1 scale (step 4)
            const float fc = std::max(40.0f * voice.cutoffScale, kind.cutoffFloorHz);
            const float q = patch.resonance * kind.resonanceScale + 0.6f;
            queue.request(voice.svf, fc, 1.0f / std::max(q, 0.4f), rate);
            break;
        }
        case ChunkFilter::noteBandPass: {
            const float fc = f * (patch.variant == 1 ? 2.0f : 1.0f);
            const float q = 18.0f * patch.resonance + 1.0f;
            queue.request(voice.svf, fc, 1.0f / std::max(q, 0.4f), rate);
            break;
        }
        case ChunkFilter::formants: {  // at the vowel position reached at the voice's time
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
            queue.request(voice.formant[0], formant[0], 1.0f / 6.0f, rate);
            queue.request(voice.formant[1], formant[1], 0.1f, rate);
            queue.request(voice.formant[2], formant[2], 1.0f / 14.0f, rate);
            break;
        }
        case ChunkFilter::none: break;
    }
}

// Steps 1-6 for a list of voices, before their envelopes. A voice whose start delay covers the
// whole chunk is not planned (nothing else happens to it). The exponentials wait for all the
// voices' steps 1-4 and the tangents for all their steps 5-6.
void startChunks(const VoiceJob* jobs, int count, int n, float rate, ChunkPlan* plans, bool* planned) {
    const float frames = static_cast<float>(n);
    ExponentialQueue exponentials;
    ExponentialSlots slots[synthVoiceLimit];
    for (int j = 0; j < count; ++j) {
        SynthVoice& voice = *jobs[j].voice;
        int from = 0;
        planned[j] = voice.active && passStartDelay(voice, frames, from);
        if (!planned[j]) continue;
        plans[j] = ChunkPlan{from, from, 0.0f, false, false};
        glideAndVibratoPhase(voice, frames, rate);
        slots[j] = queueExponentials(voice, synthKindTraits(voice.patch.kind), jobs[j].tone, exponentials);
    }
    exponentials.evaluate();
    for (int j = 0; j < count; ++j) {
        if (planned[j] && slots[j].cutoff != noSlot)
            jobs[j].voice->cutoffScale = exponentials.value[slots[j].cutoff];
    }

    TangentQueue tangents;
    for (int j = 0; j < count; ++j) {
        if (!planned[j]) continue;
        SynthVoice& voice = *jobs[j].voice;
        plans[j].f = chunkFrequency(voice, slots[j], exponentials);
        requestCorners(voice, synthKindTraits(voice.patch.kind), plans[j].f, rate, tangents);
    }
    tangents.evaluate();
}

// Step 8 after the envelope, and whether a source runs.
void endPlan(SynthVoice& voice, int n, ChunkPlan& plan) {
    plan.sounds = synthKindTraits(voice.patch.kind).sounds() && plan.end > plan.from;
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
#if defined(VELDMOOR_LANES_DISPATCH)
    if (useNeonLanes()) {
        veldmoor_neon_renderVoices(jobs, count, n, sampleRate);
        return;
    }
#endif
    n = std::min(n, maxChunkFrames);
    if (n <= 0) return;
    // a longer list goes in batches, in list order, so every bus still adds its voices in order
    for (int at = 0; at < count; at += synthVoiceLimit) {
        renderBatch(jobs + at, std::min(count - at, synthVoiceLimit), n, sampleRate);
    }
}

}  // namespace mpc

#if defined(VELDMOOR_NEON_COPY)
extern "C" void veldmoor_neon_renderVoices(const mpc::VoiceJob* jobs, int count, int n, float sampleRate) {
    mpc::renderVoices(jobs, count, n, sampleRate);
}
#endif
