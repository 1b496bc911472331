// The song generator driver: harmony, the four melodic tracks (style, kind, patch, notes), the
// drums, the mix suggestions, the sort and the name, in exactly this order of draws.
#include "generator/song_generator.h"

#include <cmath>

#include "generator/bass.h"
#include "generator/chord_parts.h"
#include "generator/chords.h"
#include "generator/drums.h"
#include "generator/lead.h"
#include "generator/patches.h"
#include "generator/pitches.h"
#include "generator/stream.h"
#include "generator/texture.h"

namespace mpc {

namespace {

// Style pick of melodic track i from the pattern stream.
int32_t pickStyle(int track, Stream& pattern, const GenreProfile& profile) {
    // The style is the first thing drawn from the pattern stream and the notes continue from the
    // same stream, so an extra draw here would change every note that follows. The default case is
    // the texture track; the drums never come through here.
    switch (track) {
        case leadTrack: return drawWeighted(pattern, profile.leadStyleWeights, leadStyleCount);
        case chordsTrack: return drawWeighted(pattern, profile.chordStyleWeights, chordStyleCount);
        case bassTrack: return drawWeighted(pattern, profile.bassStyleWeights, bassStyleCount);
        default: return drawWeighted(pattern, profile.textureStyleWeights, textureStyleCount);
    }
}

void keepOnly(float (&w)[synthKindCount], int32_t kind) {
    // Leaves one kind with any weight, even if the profile gave it none. The choice still goes
    // through the weighted draw in pickKind.
    for (float& weight : w) weight = 0.0f;
    w[kind] = 1.0f;
}

// The profile's kind weights of the track, bent by the chosen style.
void styleKindWeights(int track, int32_t style, const GenreProfile& profile, float (&w)[synthKindCount]) {
    // Works on a copy, since the profile is shared and const. This also fills the caller's array,
    // which arrives uninitialized.
    for (int k = 0; k < synthKindCount; ++k) w[k] = profile.kindWeights[track][k];
    if (track == leadTrack) {
        if (style == leadStyleChipArp) {
            keepOnly(w, kindChip);
        } else if (style == leadStyleDelayPlucks) {
            // Added rather than multiplied, so these kinds become possible even where the profile
            // gives them 0: an FM weight of 0 becomes 1, a pluck weight of 0 becomes 3.
            w[kindFm] += 1.0f;
            w[kindPluck] += 3.0f;
        }
    } else if (track == bassTrack) {
        if (style == bassStyle808Slides) {
            keepOnly(w, kind808);
        } else if (style == bassStyleAcid) {
            keepOnly(w, kindAcid);
        } else {
            // Keeps the acid sound for the acid style alone; any other bass style cannot draw it.
            w[kindAcid] = 0.0f;
        }
        // Makes the 808 rarer outside its own style: a weight of 1.0 drops to 0.3. After the acid
        // branch the weight is already 0 and stays so.
        if (style != bassStyle808Slides) w[kind808] *= 0.3f;
    } else if (track == textureTrack) {
        if (style == textureStyleVoxChops) {
            keepOnly(w, kindVox);
        } else if (style == textureStyleDrone) {
            // A drone leans towards sustained sounds and rules out plucks, whatever the profile
            // says.
            w[kindSuperSaw] += 1.0f;
            w[kindNoise] += 1.0f;
            w[kindPluck] = 0.0f;
        }
    }
}

// Kind pick from the sound stream; a chords "Pad" never plucks and rarely chips.
int32_t pickKind(int track, int32_t style, float (&w)[synthKindCount], Stream& sound) {
    if (track != chordsTrack || style != chordStylePad) {
        return drawWeighted(sound, w, synthKindCount);
    }
    // The list leaves out kindPluck, so from index 5 on a list position no longer equals the kind
    // number.
    constexpr int padKindCount = 9;
    constexpr int32_t padKinds[padKindCount] = {kindAnalog,   kindFm,       kindAcid, kindNoise, kindVox,
                                                kindSuperSaw, kindAdditive, kindChip, kind808};
    // Changes the caller's weights in place, which is harmless because they are not read again
    // after the pick.
    w[kindChip] *= 0.3f;
    float padWeights[padKindCount];
    for (int i = 0; i < padKindCount; ++i) padWeights[i] = w[padKinds[i]];
    // The draw returns a position in padKinds and must be mapped back: position 7 is kindChip,
    // whose number is 8.
    return padKinds[drawWeighted(sound, padWeights, padKindCount)];
}

// Envelope overrides that belong to a style, drawn further from the sound stream.
void adjustPatchForStyle(int track, int32_t style, Patch& patch, Stream& sound) {
    // Has to run after generatePatch, whose result would otherwise replace these values. Styles
    // not named here draw nothing and keep the patch as generated.
    if (track == chordsTrack && style == chordStylePad) {
        patch.attack = drawSpan(sound, 0.05f, 0.45f);
        // 0.34999996f is a different float from 0.35f. Rounding such constants to tidier ones
        // would change the generated values.
        patch.sustain = drawSpan(sound, 0.6f, 0.34999996f);
        patch.release = drawSpan(sound, 0.4f, 0.8000001f);
    } else if (track == chordsTrack &&
               (style == chordStyleStabs || style == chordStyleOffbeat || style == chordStyleChops)) {
        patch.decay = drawSpan(sound, 0.08f, 0.22f);
        patch.sustain = drawSpan(sound, 0.0f, 0.3f);
        patch.release = drawSpan(sound, 0.05f, 0.15f);
    } else if (track == textureTrack && style == textureStyleDrone) {
        patch.attack = drawSpan(sound, 0.3f, 0.90000004f);
        patch.sustain = 0.8f;
        patch.release = 1.0f;
        // Scales the level the patch already has instead of replacing it, so differences between
        // patches survive.
        patch.level = patch.level * 0.7f;
    }
}

void generatePart(Song& song, int track, Stream& pattern, const GenreProfile& profile, int32_t style) {
    Track& target = song.tracks[track];
    // The Off style is not filtered out here but passed on to the part's generator like any other.
    // Only the lead generator also receives the profile.
    switch (track) {
        case leadTrack: generateLead(song, target, pattern, profile, style); break;
        case chordsTrack: generateChordPart(song, target, pattern, style); break;
        case bassTrack: generateBass(song, target, pattern, style); break;
        default: generateTexture(song, target, pattern, style); break;
    }
}

float rangeDraw(Stream& mix, const ValueRange& range) { return drawRange(mix, range.lo, range.hi); }

void suggestMix(Song& song, const SongRequest& request, const GenreProfile& profile) {
    // A separate stream from the mix word: a new mix word gives new suggestions but leaves
    // harmony, sounds and notes as they are. The order of the draws below is part of the result.
    Stream mix = makeStream(request.mixSeed);
    song.delayMix = rangeDraw(mix, profile.delayMixRange);
    song.delayFeedback = drawSpan(mix, 0.3f, 0.34999996f);
    song.reverbMix = rangeDraw(mix, profile.reverbMixRange);
    song.reverbSize = drawSpan(mix, 0.45f, 0.45f);
    song.chorus = rangeDraw(mix, profile.chorusRange);
    song.crush = rangeDraw(mix, profile.crushRange);
    song.pump = rangeDraw(mix, profile.pumpRange);
    song.wobble = rangeDraw(mix, profile.wobbleRange);
    song.drive = rangeDraw(mix, profile.driveRange);
    song.lofi = rangeDraw(mix, profile.lofiRange);
    song.swing = rangeDraw(mix, profile.swingRange);
    // Delay time choices 0..5; the weights sum to 11.
    constexpr float delayTimeWeights[6] = {1.0f, 3.0f, 4.0f, 1.5f, 1.0f, 0.5f};
    // Choice 2 is the likeliest, with 4 of the 11 parts of the weight.
    song.delayTime = drawWeighted(mix, delayTimeWeights, 6);

    // These styles are read back from the finished tracks, so the mix must be suggested after the
    // part loop.
    const bool leadPlucks = song.tracks[leadTrack].styleIndex == leadStyleDelayPlucks;
    const bool chordsPad = song.tracks[chordsTrack].styleIndex == chordStylePad;
    const bool textureEchoes = song.tracks[textureTrack].styleIndex == textureStyleEchoPlucks;
    // Tests the profile's genre, not the request's, so a profile handed in by the caller decides.
    const bool synthwave = profile.genreId == genreSynthwave;
    // Each conditional send takes exactly one draw, whichever branch applies.
    song.echoSends[leadTrack] = leadPlucks ? drawSpan(mix, 0.6f, 0.25f) : drawSpan(mix, 0.1f, 0.35f);
    song.spaceSends[leadTrack] = drawSpan(mix, 0.2f, 0.3f);
    song.echoSends[chordsTrack] = drawSpan(mix, 0.0f, 0.25f);
    song.spaceSends[chordsTrack] = chordsPad ? drawSpan(mix, 0.4f, 0.35f) : drawSpan(mix, 0.2f, 0.3f);
    song.spaceSends[bassTrack] = drawSpan(mix, 0.0f, 0.1f);
    // A constant that takes no draw; the bass is kept out of the echo.
    song.echoSends[bassTrack] = 0.0f;
    song.echoSends[textureTrack] =
        textureEchoes ? drawSpan(mix, 0.6f, 0.29999995f) : drawSpan(mix, 0.1f, 0.4f);
    song.spaceSends[textureTrack] = drawSpan(mix, 0.3f, 0.39999998f);
    song.echoSends[drumsTrack] = drawSpan(mix, 0.0f, 0.08f);
    song.spaceSends[drumsTrack] = synthwave ? drawSpan(mix, 0.3f, 0.19999999f) : drawSpan(mix, 0.05f, 0.2f);
}

const std::string& pickWord(Stream& name, const std::vector<std::string>& words) {
    static const std::string none;
    // The draw is requested even for an empty list, so the sequence of draw calls does not depend
    // on the lists. The static empty string gives the returned reference something lasting to
    // point to.
    const uint32_t index = drawIndex(name, static_cast<uint32_t>(words.size()));
    return words.empty() ? none : words[index];
}

void nameSong(Song& song, const SongRequest& request, const GenreProfile& profile) {
    // Built from the song's seed, so new sound or pattern words keep the name. The salt sets this
    // stream apart from one made from the seed directly.
    Stream name = makeStream(request.seed ^ nameSalt);
    const std::string& first = pickWord(name, profile.nameFirstWords);
    const std::string& second = pickWord(name, profile.nameSecondWords);
    song.name = first + " " + second;
    // The third draw, after both words; 0..7 becomes the styles 1..8.
    song.visualStyle = static_cast<int32_t>(drawIndex(name, 8)) + 1;
}

}  // namespace

void generateSongWithProfile(const SongRequest& request, const GenreProfile& profile, Song& song,
                             bool keyLocked, int32_t lockedKey, int32_t lockedMode) {
    // Must come first: it clears the events and texts of a reused song, and fields not set below
    // rely on the defaults.
    resetSong(song);
    // Records the request's genre, while kit, drums and weights follow the profile. A caller with
    // its own profile has to keep the two in step.
    song.genre = request.genre;

    // Every stage opens its own stream from its own word, so changing one word leaves the draws of
    // the other streams alone.
    Stream harmony = makeStream(request.harmonySeed);
    generateChords(song, harmony, profile, keyLocked, lockedKey, lockedMode);

    // Only a starting value: the lead is generated before the chords, so its real style is known
    // by the time the chords need it.
    int32_t leadStyle = leadStyleArp;
    for (int track = 0; track < melodicTrackCount; ++track) {
        Stream sound = makeStream(request.soundSeeds[track]);
        Stream pattern = makeStream(request.patternSeeds[track]);
        int32_t style = pickStyle(track, pattern, profile);
        if (track == leadTrack) leadStyle = style;
        // A song never loses both lead and chords.
        if (track == chordsTrack && style == chordStyleOff && leadStyle == leadStyleOff) {
            // Done without another draw, and before the weights are built, so that kind, envelope
            // and notes all follow the Pad style. With the lead playing, chords drawn as Off stay
            // off.
            style = chordStylePad;
        }
        float weights[synthKindCount];
        styleKindWeights(track, style, profile, weights);
        // Kind, patch and style overrides draw from the sound stream in this order; swapping them
        // would change the sound a given word produces.
        const int32_t kind = pickKind(track, style, weights, sound);
        song.tracks[track].patch = generatePatch(track, kind, sound, profile);
        adjustPatchForStyle(track, style, song.tracks[track].patch, sound);
        generatePart(song, track, pattern, profile, style);
    }

    // The drums split their words the same way: the sound word shapes the kit and the pattern word
    // the hits. Neither call receives the song's harmony.
    Stream kit = makeStream(request.soundSeeds[drumsTrack]);
    song.kit = generateKit(profile.genreId, kit);
    Stream drums = makeStream(request.patternSeeds[drumsTrack]);
    generateDrums(song.tracks[drumsTrack], drums, profile.genreId);

    suggestMix(song, request, profile);

    // Runs once all parts are written, because the song promises events sorted by start. The drums
    // are included.
    for (Track& track : song.tracks) sortEvents(track);

    nameSong(song, request, profile);
}

void generateSong(const SongRequest& request, Song& song, bool keyLocked, int32_t lockedKey,
                  int32_t lockedMode) {
    // Looks up the profile from the request's own genre, so the two agree on this path.
    const GenreProfile& profile = genreProfile(request.genre);
    generateSongWithProfile(request, profile, song, keyLocked, lockedKey, lockedMode);
}

}  // namespace mpc
