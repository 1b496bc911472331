// What each synth kind is to the voice code, one row per kind (Patch::kind indexes the table):
// the source that renders it, which voices of it may share a lane group, what a chunk's set-up
// prepares for it (filter corners, the pitch drop), how the part's tone reaches it and what a note
// start prepares. Every kind-dependent choice of the voices reads its row; a kind outside the
// table reads the silent row and renders nothing. A new kind, or a faster source for one, is a
// row here and a kernel in engine/oscillator_kernels.h.
#pragma once

#include <cstdint>

#include "generator/song.h"

namespace mpc {

// The per-sample source of a kind. All but the Pluck loop are kernels of
// engine/oscillator_kernels.h, written once over the sample type (one voice, or lanes side by side).
enum class SynthSource : uint8_t {
    silent,     // no source: nothing is rendered
    analog,     // two oscillators of one shape, optional drive, low-pass
    acid,       // one oscillator, low-pass, saturated output
    fm,         // two-operator phase modulation with an index envelope and feedback
    noise,      // white noise through the band-pass
    vox,        // band-limited saw into three formant band-passes
    pluckLoop,  // a noise burst circulating in the voice's own damped line
    superSaw,   // five detuned band-limited saws into the low-pass
    additive,   // six decaying sine partials
    chip,       // pulse with smoothed edges, its level in sevenths
    drum808,    // driven sine body under a falling pitch
};

// Which voices of the kind may render side by side in one lane group (they must also be of the
// same kind).
enum class LaneSharing : uint8_t {
    never,              // the source reads and writes a line of each voice's own
    sameKind,           // any voices of the kind
    sameShapeAndDrive,  // the same waveform shape and drive switch: the kernel is chosen per group
};

// The filters a chunk's set-up sets the corners of before the source runs.
enum class ChunkFilter : uint8_t {
    none,
    lowPass,       // the main filter as a low-pass on a 450:1 cutoff scale that envelope, velocity
                   // and the part's tone move
    noteBandPass,  // the main filter as a band-pass at the note (an octave up for variant 1)
    formants,      // three formant band-passes at the vowel position reached
};

// How the part's tone reaches the kind.
enum class ToneRoute : uint8_t {
    none,    // not at all (the silent row)
    cutoff,  // on the low-pass cutoff
    shelf,   // a tilt of the source's spectrum about 1 kHz
};

// What a note start sets up for the kind beyond the envelopes.
enum class NoteStart : uint8_t {
    envelopes,      // nothing more
    exciteLine,     // fills the voice's line with a fresh burst and sets the loop
    partialDecays,  // every partial back to full level, each with its own decay
};

struct SynthKindTraits {
    SynthSource source;
    LaneSharing lanes;
    ChunkFilter filter;
    float cutoffFloorHz;   // lowPass: the lowest corner frequency
    float resonanceScale;  // lowPass: quality = resonance * resonanceScale + 0.6
    bool pitchDrop;        // the chunk frequency falls from 2.5 times the note's toward it
    ToneRoute tone;
    NoteStart start;

    constexpr bool sounds() const { return source != SynthSource::silent; }
};

// clang-format off
inline constexpr SynthKindTraits synthKinds[synthKindCount] = {
    // source                  lanes                           filter                     floor  res.  drop   tone               start
    {SynthSource::analog,    LaneSharing::sameShapeAndDrive, ChunkFilter::lowPass,      30.0f, 4.0f, false, ToneRoute::cutoff, NoteStart::envelopes},  // Analog
    {SynthSource::fm,        LaneSharing::sameKind,          ChunkFilter::none,         0.0f,  0.0f, false, ToneRoute::shelf,  NoteStart::envelopes},  // FM
    {SynthSource::acid,      LaneSharing::sameShapeAndDrive, ChunkFilter::lowPass,      60.0f, 9.0f, false, ToneRoute::cutoff, NoteStart::envelopes},  // Acid
    {SynthSource::noise,     LaneSharing::sameKind,          ChunkFilter::noteBandPass, 0.0f,  0.0f, false, ToneRoute::shelf,  NoteStart::envelopes},  // Noise
    {SynthSource::vox,       LaneSharing::sameKind,          ChunkFilter::formants,     0.0f,  0.0f, false, ToneRoute::shelf,  NoteStart::envelopes},  // Vox
    {SynthSource::pluckLoop, LaneSharing::never,             ChunkFilter::none,         0.0f,  0.0f, false, ToneRoute::shelf,  NoteStart::exciteLine},  // Pluck
    {SynthSource::superSaw,  LaneSharing::sameKind,          ChunkFilter::lowPass,      30.0f, 4.0f, false, ToneRoute::cutoff, NoteStart::envelopes},  // SuperSaw
    {SynthSource::additive,  LaneSharing::sameKind,          ChunkFilter::none,         0.0f,  0.0f, false, ToneRoute::shelf,  NoteStart::partialDecays},  // Additive
    {SynthSource::chip,      LaneSharing::sameKind,          ChunkFilter::none,         0.0f,  0.0f, false, ToneRoute::shelf,  NoteStart::envelopes},  // Chip
    {SynthSource::drum808,   LaneSharing::sameKind,          ChunkFilter::none,         0.0f,  0.0f, true,  ToneRoute::shelf,  NoteStart::envelopes},  // 808
};

inline constexpr SynthKindTraits silentSynthKind =
    {SynthSource::silent,    LaneSharing::never,             ChunkFilter::none,         0.0f,  0.0f, false, ToneRoute::none,   NoteStart::envelopes};
// clang-format on

// The row of kind `kind`, the silent row for a kind outside the table.
constexpr const SynthKindTraits& synthKindTraits(int32_t kind) {
    return kind >= 0 && kind < synthKindCount ? synthKinds[kind] : silentSynthKind;
}

// Facts the voice code relies on across the columns.
constexpr bool synthKindRowsHold() {
    for (const SynthKindTraits& k : synthKinds) {
        if (!k.sounds()) return false;  // every kind has a row of its own
        // the cutoff is the only way the tone reaches a low-pass kind, and only they have it
        if ((k.tone == ToneRoute::cutoff) != (k.filter == ChunkFilter::lowPass)) return false;
        // a low-pass row gives its corner's floor and its resonance scale
        if (k.filter == ChunkFilter::lowPass && !(k.cutoffFloorHz > 0.0f && k.resonanceScale > 0.0f))
            return false;
        // the Pluck loop plays the line its note start excites, and only it has one
        if ((k.source == SynthSource::pluckLoop) != (k.start == NoteStart::exciteLine)) return false;
    }
    for (int a = 0; a < synthKindCount; ++a) {  // each kind its own source: a copied row plays one as another
        for (int b = a + 1; b < synthKindCount; ++b) {
            if (synthKinds[a].source == synthKinds[b].source) return false;
        }
    }
    return !silentSynthKind.sounds() && silentSynthKind.tone == ToneRoute::none;
}
static_assert(synthKindRowsHold(), "a synth kind row breaks a rule the voice code relies on");

}  // namespace mpc
