// Text dump and summary of a Song; the dump is the song's canonical form for digests and diffs.
#include "generator/song_dump.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "generator/genre_profiles.h"

namespace mpc {

namespace {

// Renders songs and requests as text by appending to one growing string. Nearly all output passes
// through appendf; floats go through floatText first and the texts of the full dump through
// quoted, so that values stay exact and lines stay whole. dumpSong walks the members in a fixed
// order and hands chords, tracks and kit to their own helpers, which makes the order of its calls
// part of the canonical form. The summary and the request line use the same appendf but are meant
// for reading.
void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

void appendf(std::string& out, const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    // The first vsnprintf uses up args, so the copy for a possible second pass must be taken
    // before it. Each list needs its own va_end.
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // n leaves out the terminating zero: 255 characters still fit the buffer, 256 take the second
    // pass. A negative n, a formatting error, appends nothing.
    if (n >= 0 && static_cast<size_t>(n) < sizeof buffer) {
        out.append(buffer, static_cast<size_t>(n));
    } else if (n > 0) {
        // Longer than the buffer (a long text): format again straight into the output.
        const size_t at = out.size();
        // One extra byte makes room for the terminator vsnprintf writes; the second resize trims
        // it off. Growing out may move its storage, so no argument may point into out.
        out.resize(at + static_cast<size_t>(n) + 1);
        std::vsnprintf(&out[at], static_cast<size_t>(n) + 1, format, again);
        out.resize(at + static_cast<size_t>(n));
    }
    va_end(again);
}

// Exact text of a float: "%a", or the bit pattern for a NaN (whose payload "%a" would lose).
std::string floatText(float value) {
    char buffer[48];
    if (std::isnan(value)) {
        uint32_t bits = 0;
        // Copies the raw bits, which keeps NaNs with different payloads distinct in the dump.
        std::memcpy(&bits, &value, sizeof bits);
        std::snprintf(buffer, sizeof buffer, "nan:0x%08x", bits);
    } else {
        // Widening to double is exact and hexadecimal digits need no decimal rounding, so
        // different values give different texts. Negative zero keeps its sign.
        std::snprintf(buffer, sizeof buffer, "%a", static_cast<double>(value));
    }
    return buffer;
}

// Quoted text with every byte outside printable ASCII (and the quote and backslash) escaped, so
// a field always stays on one line.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    // Unsigned matters here: a byte such as 0xC3 held in a signed char would be widened as a
    // negative number and print as ffffffc3 instead of c3.
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            // The backslash is escaped as well, as \x5c, so a text that literally contains \x0a
            // cannot be confused with one that contains a line feed.
            appendf(out, "\\x%02x", c);
        }
    }
    out += '"';
    return out;
}

// Callers cast 32-bit integers to int64_t, because an int32_t converts equally well to int64_t and
// float and the call would be ambiguous.
void field(std::string& out, const char* path, int64_t value) {
    appendf(out, "%s %lld\n", path, static_cast<long long>(value));
}

void field(std::string& out, const char* path, float value) {
    appendf(out, "%s %s\n", path, floatText(value).c_str());
}

void field(std::string& out, const char* path, const std::string& text) {
    // The temporary from quoted lives until the call ends, so its c_str stays valid. Long texts
    // take the second pass of appendf and are not cut.
    appendf(out, "%s %s\n", path, quoted(text).c_str());
}

// Writes the path and all values on one line. The caller guarantees that values has at least count
// elements.
void intList(std::string& out, const char* path, const int32_t* values, int count) {
    appendf(out, "%s", path);
    for (int i = 0; i < count; ++i) appendf(out, " %d", values[i]);
    out += '\n';
}

void floatList(std::string& out, const char* path, const float* values, int count) {
    appendf(out, "%s", path);
    for (int i = 0; i < count; ++i) appendf(out, " %s", floatText(values[i]).c_str());
    out += '\n';
}

// Writes all five slots of both arrays whatever the counts say. A default chord has toneCount 3
// but still lists 0 4 7 11 14, so a difference in an unused slot shows up.
void dumpChord(std::string& out, int index, const Chord& c) {
    appendf(out, "chord[%d] degree %d start %d length %d root %d toneCount %d voicingCount %d\n", index,
            c.degree, c.start, c.length, c.root, c.toneCount, c.voicingCount);
    appendf(out, "chord[%d].intervals", index);
    for (int32_t v : c.intervals) appendf(out, " %d", v);
    appendf(out, "\nchord[%d].voicing", index);
    for (int32_t v : c.voicing) appendf(out, " %d", v);
    out += '\n';
}

void dumpPatch(std::string& out, int track, const Patch& p) {
    // Pairs the 26 float fields with their names in declaration order; with kind and variant
    // before them and polyphony after, that makes all 29 fields. A field added to Patch reaches
    // the dump only if it is added here too.
    const struct {
        const char* name;
        float value;
        // clang-format off
    } floats[] = {
        {"osc2Detune", p.osc2Detune},       {"osc2Transpose", p.osc2Transpose},
        {"osc2Level", p.osc2Level},         {"cutoff", p.cutoff},
        {"resonance", p.resonance},         {"filterEnvAmount", p.filterEnvAmount},
        {"filterDecay", p.filterDecay},     {"attack", p.attack},
        {"decay", p.decay},                 {"sustain", p.sustain},
        {"release", p.release},             {"modRatio", p.modRatio},
        {"modIndex", p.modIndex},           {"modDecay", p.modDecay},
        {"modFeedback", p.modFeedback},     {"vowelStart", p.vowelStart},
        {"vowelEnd", p.vowelEnd},           {"pluckDamping", p.pluckDamping},
        {"pluckBrightness", p.pluckBrightness}, {"pulseWidth", p.pulseWidth},
        {"saturation", p.saturation},       {"glide", p.glide},
        {"vibratoDepth", p.vibratoDepth},   {"vibratoRate", p.vibratoRate},
        {"level", p.level},                 {"chordSpread", p.chordSpread},
    };
    // clang-format on
    appendf(out, "track[%d].patch.kind %d\ntrack[%d].patch.variant %d\n", track, p.kind, track, p.variant);
    for (const auto& f : floats) {
        appendf(out, "track[%d].patch.%s %s\n", track, f.name, floatText(f.value).c_str());
    }
    appendf(out, "track[%d].patch.polyphony %d\n", track, p.polyphony);
}

void dumpTrack(std::string& out, int index, const Track& t) {
    appendf(out, "track[%d].active %d\n", index, t.active ? 1 : 0);
    // Written for the drums track as well, although its patch is not used for sound, because the
    // dump covers the whole content.
    dumpPatch(out, index, t.patch);
    appendf(out, "track[%d].loopTicks %d\ntrack[%d].styleIndex %d\n", index, t.loopTicks, index,
            t.styleIndex);
    appendf(out, "track[%d].styleName %s\n", index, quoted(t.styleName).c_str());
    appendf(out, "track[%d].baseOctave %d\ntrack[%d].strumMs %s\n", index, t.baseOctave, index,
            floatText(t.strumMs).c_str());
    // The event lines carry no track number. They belong to the track whose header came last, and
    // this count tells how many follow.
    appendf(out, "track[%d].events %zu\n", index, t.events.size());
    // Events appear in stored order, so two tracks with the same events in a different order dump
    // differently.
    for (const NoteEvent& e : t.events) {
        appendf(out, "event %d %d kind %u value %d octave %d velocity %u flags %u threshold %s\n", e.start,
                e.length, e.kind, e.value, e.octave, e.velocity, e.flags, floatText(e.threshold).c_str());
    }
}

void dumpKit(std::string& out, const DrumKit& k) {
    field(out, "kit.kickPitch", k.kickPitch);
    field(out, "kit.kickDecay", k.kickDecay);
    field(out, "kit.kickDrive", k.kickDrive);
    field(out, "kit.kickClick", k.kickClick);
    field(out, "kit.snarePitch", k.snarePitch);
    field(out, "kit.snareDecay", k.snareDecay);
    field(out, "kit.hatDecay", k.hatDecay);
    field(out, "kit.hatTone", k.hatTone);
    // The only integer of the kit; the cast selects the integer overload of field.
    field(out, "kit.percMode", static_cast<int64_t>(k.percMode));
    field(out, "kit.percPitch", k.percPitch);
}

}  // namespace

std::string dumpSong(const Song& s) {
    std::string out;
    // Only saves reallocations; a longer dump still grows the string.
    out.reserve(16384);
    field(out, "genre", static_cast<int64_t>(s.genre));
    field(out, "key", static_cast<int64_t>(s.key));
    field(out, "mode", static_cast<int64_t>(s.mode));
    intList(out, "modeIntervals", s.modeIntervals, modeDegreeCount);
    // All eight chords: the ones past chordCount are part of the song's content too.
    for (int i = 0; i < maxChords; ++i) dumpChord(out, i, s.chords[i]);
    field(out, "chordCount", static_cast<int64_t>(s.chordCount));
    field(out, "progressionTicks", static_cast<int64_t>(s.progressionTicks));
    for (int i = 0; i < trackCount; ++i) dumpTrack(out, i, s.tracks[i]);
    dumpKit(out, s.kit);
    field(out, "drumGain", s.drumGain);
    field(out, "delayMix", s.delayMix);
    field(out, "delayFeedback", s.delayFeedback);
    field(out, "reverbMix", s.reverbMix);
    field(out, "reverbSize", s.reverbSize);
    field(out, "chorus", s.chorus);
    field(out, "crush", s.crush);
    field(out, "pump", s.pump);
    field(out, "wobble", s.wobble);
    field(out, "drive", s.drive);
    field(out, "lofi", s.lofi);
    field(out, "swing", s.swing);
    field(out, "delayTime", static_cast<int64_t>(s.delayTime));
    // Always one value per track, in track order, including sends that are zero.
    floatList(out, "echoSends", s.echoSends, trackCount);
    floatList(out, "spaceSends", s.spaceSends, trackCount);
    field(out, "visualStyle", static_cast<int64_t>(s.visualStyle));
    field(out, "name", s.name);
    field(out, "chordsText", s.chordsText);
    field(out, "keyText", s.keyText);
    return out;
}

std::string summarizeSong(const Song& s) {
    std::string out;
    // Texts go in raw here, without quoting, so the summary is not suited to parsing or comparing.
    appendf(out, "%s\n", s.name.c_str());
    appendf(out, "genre    %s\n", genreName(s.genre));
    appendf(out, "key      %s\n", s.keyText.c_str());
    appendf(out, "chords   %s\n", s.chordsText.c_str());
    for (int i = 0; i < trackCount; ++i) {
        const Track& t = s.tracks[i];
        // The drums play from the song's kit and not from a patch, so the kind stored in their
        // patch would be misleading here.
        const char* sound = i == drumsTrack ? "Kit" : kindName(t.patch.kind);
        // The widths are minimums: a longer name is printed whole and pushes the later columns
        // right. The count is for one pass of the track's loop.
        appendf(out, "%-8s %-12s %-9s %3zu events%s\n", partDisplayWords[i], t.styleName.c_str(), sound,
                t.events.size(), t.active ? "" : "  (off)");
    }
    return out;
}

std::string describeRequest(const SongRequest& r) {
    std::string out;
    // Thirteen words in fixed-width hexadecimal, then the genre in decimal. The lock mark is added
    // only when set.
    appendf(out, "words 0x%08X,0x%08X,0x%08X", r.seed, r.harmonySeed, r.mixSeed);
    for (uint32_t w : r.soundSeeds) appendf(out, ",0x%08X", w);
    for (uint32_t w : r.patternSeeds) appendf(out, ",0x%08X", w);
    appendf(out, ",%d%s\n", r.genre, r.anyLocked ? " (locked)" : "");
    return out;
}

}  // namespace mpc
