// The sound sources of up to four voices of one kind side by side, one voice per vector lane,
// through the kinds' kernels of engine/oscillator_kernels.h; every lane gets the bits of the
// one-voice render.
#include <algorithm>

#include "engine/oscillator_kernels.h"
#include "engine/synth_kinds.h"
#include "engine/voice_oscillators.h"

namespace mpc {
namespace {

// A lane group as a group of the kernels: the spare lanes of a short group repeat lane 0.
struct LaneGroup {
    const OscillatorLanes& lanes;
    int count;
    SynthVoice& voice(int l) const { return *lanes.voice[l < count ? l : 0]; }
    const OscillatorChunk& chunk(int l) const { return lanes.chunk[l < count ? l : 0]; }
};

}  // namespace

bool oscillatorsShareLanes(const SynthVoice& a, const SynthVoice& b) {
    if (a.patch.kind != b.patch.kind) return false;
    switch (synthKindTraits(a.patch.kind).lanes) {
        case LaneSharing::never: return false;
        case LaneSharing::sameKind: return true;
        case LaneSharing::sameShapeAndDrive:
            return kernels::analogShapeOf(a.patch.variant) == kernels::analogShapeOf(b.patch.variant) &&
                   (a.patch.saturation > 0.0f) == (b.patch.saturation > 0.0f);
    }
    return false;
}

SampleSpan groupSpan(const OscillatorLanes& lanes) {
    SampleSpan span = {lanes.chunk[0].from, lanes.chunk[0].to};
    for (int l = 1; l < lanes.count; ++l) {
        span.from = std::min(span.from, lanes.chunk[l].from);
        span.to = std::max(span.to, lanes.chunk[l].to);
    }
    return span;
}

void renderOscillatorLanes(const OscillatorLanes& g, float (*out)[oscillatorLanes]) {
    if (g.count > 1 && renderKernel<Lanes>(LaneGroup{g, g.count}, out)) return;
    // One voice at a time, into rows cleared over the group's range (each voice fills its own).
    const SampleSpan span = groupSpan(g);
    for (int i = span.from; i < span.to; ++i) storeLanes(out[i], splat(0.0f));
    for (int l = 0; l < g.count; ++l) {
        float mono[32];
        const OscillatorChunk& c = g.chunk[l];
        renderOscillator(*g.voice[l], c, mono);
        for (int i = c.from; i < c.to; ++i) out[i][l] = mono[i];
    }
}

}  // namespace mpc
