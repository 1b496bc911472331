// Standard MIDI File writer: chunks, variable-length delta times, meta events, and note
// events ordered so that slides read as legato and overlapping equal pitches stay paired.
#include "tools/veldmoor/midi_file.h"

#include <algorithm>
#include <cmath>

namespace mpc {

namespace {

// Event order at one tick: plain note-offs, note-ons, then the offs of notes that a legato note
// of another pitch replaces (so the two overlap and a synth glides).
constexpr int orderOff = 0;
constexpr int orderOn = 1;
constexpr int orderLegatoOff = 2;

struct TrackEvent {
    int64_t tick;
    int order;
    int64_t id;  // the note this on or off belongs to
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
};

void putU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
    putU16(out, v >> 16);
    putU16(out, v & 0xFFFFu);
}

void putVarLen(std::vector<uint8_t>& out, uint64_t v) {
    uint8_t bytes[10];
    int n = 0;
    do {
        bytes[n++] = static_cast<uint8_t>(v & 0x7Fu);
        v >>= 7;
    } while (v != 0);  // lengths are capped far below the format's 28 bits
    while (n > 0) {
        --n;
        out.push_back(static_cast<uint8_t>(bytes[n] | (n > 0 ? 0x80u : 0u)));
    }
}

void putMeta(std::vector<uint8_t>& out, uint8_t type, const std::vector<uint8_t>& data) {
    putVarLen(out, 0);
    out.push_back(0xFF);
    out.push_back(type);
    putVarLen(out, data.size());
    out.insert(out.end(), data.begin(), data.end());
}

void putText(std::vector<uint8_t>& out, uint8_t type, const std::string& text) {
    putMeta(out, type, std::vector<uint8_t>(text.begin(), text.end()));
}

// Appends "MTrk", its length and body (which must end with the end-of-track event).
void putTrack(std::vector<uint8_t>& file, const std::vector<uint8_t>& body) {
    const uint8_t tag[4] = {'M', 'T', 'r', 'k'};
    file.insert(file.end(), tag, tag + 4);
    putU32(file, static_cast<uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
}

void putEndOfTrack(std::vector<uint8_t>& body, uint64_t delta) {
    putVarLen(body, delta);
    body.push_back(0xFF);
    body.push_back(0x2F);
    body.push_back(0x00);
}

int64_t toTicks(double beats) { return static_cast<int64_t>(std::llround(beats * midiTicksPerBeat)); }

// The note events of one part, in time order, each off paired with its own on.
std::vector<uint8_t> partTrack(const Song& song, const std::vector<SongNote>& notes, int32_t part,
                               int64_t endTick) {
    const int32_t channel = midiChannel(part);
    std::vector<TrackEvent> events;
    std::vector<int64_t> onTick(notes.size(), -1);
    std::vector<size_t> offAt(notes.size(), 0);  // position of each note's off in events
    for (size_t i = 0; i < notes.size(); ++i) {
        const SongNote& n = notes[i];
        if (n.part != part) continue;
        const int64_t on = toTicks(n.beat);
        if (on < 0 || on >= endTick) continue;
        onTick[i] = on;
    }
    for (size_t i = 0; i < notes.size(); ++i) {
        if (onTick[i] < 0) continue;
        const SongNote& n = notes[i];
        const int32_t pitch = n.drumVoice >= 0 ? midiDrumNote(n.drumVoice, song.kit.percMode) : n.note;
        if (pitch < 0 || pitch > 127) {
            onTick[i] = -1;
            continue;
        }
        const int64_t on = onTick[i];
        const int64_t off = std::clamp(toTicks(n.beat + n.lengthBeats), on, endTick);
        const auto id = static_cast<int64_t>(i);
        events.push_back({on, orderOn, id, static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(pitch),
                          static_cast<uint8_t>(midiVelocity(n))});
        events.push_back(
            {off, orderOff, id, static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(pitch), 0});
        offAt[i] = events.size() - 1;
    }
    // A legato note moves its predecessor's off behind its own on when both fall on one tick.
    for (size_t i = 0; i < notes.size(); ++i) {
        const SongNote& n = notes[i];
        if (onTick[i] < 0 || !n.legato || n.slideFrom < 0) continue;
        const auto from = static_cast<size_t>(n.slideFrom);
        if (from >= notes.size() || onTick[from] < 0) continue;
        TrackEvent& off = events[offAt[from]];
        if (off.tick == onTick[i] && off.data1 != static_cast<uint8_t>(n.note)) off.order = orderLegatoOff;
    }
    std::stable_sort(events.begin(), events.end(), [](const TrackEvent& a, const TrackEvent& b) {
        return a.tick < b.tick || (a.tick == b.tick && a.order < b.order);
    });

    std::vector<uint8_t> body;
    putText(body, 0x03, midiPartNames[part]);
    int64_t sounding[128];
    std::fill(std::begin(sounding), std::end(sounding), -1);
    int64_t last = 0;
    auto emit = [&](int64_t tick, uint8_t status, uint8_t d1, uint8_t d2) {
        putVarLen(body, static_cast<uint64_t>(tick - last));
        body.push_back(status);
        body.push_back(d1);
        body.push_back(d2);
        last = tick;
    };
    for (const TrackEvent& e : events) {
        if ((e.status & 0xF0) == 0x90) {
            // the same pitch again while it sounds: end the earlier note first
            if (sounding[e.data1] >= 0) emit(e.tick, static_cast<uint8_t>(0x80 | channel), e.data1, 0);
            emit(e.tick, e.status, e.data1, e.data2);
            sounding[e.data1] = e.id;
        } else if (sounding[e.data1] == e.id) {
            emit(e.tick, e.status, e.data1, e.data2);
            sounding[e.data1] = -1;
        }
    }
    putEndOfTrack(body, static_cast<uint64_t>(std::max<int64_t>(endTick - last, 0)));
    return body;
}

}  // namespace

int32_t midiVelocity(const SongNote& note) { return midiVelocityOf(note.amplitude); }

void midiKeySignature(int32_t key, int32_t mode, int32_t& sharps, int32_t& minor) {
    // Semitones from the tonic up to the major scale that shares the mode's notes.
    static const int32_t toParentMajor[7] = {0, 3, 10, 5, 7, 8, 3};  // Major .. Harm Minor
    static const int32_t majorSharps[12] = {0, -5, 2, -3, 4, -1, 6, 1, -4, 3, -2, 5};
    static const int32_t minorThird[7] = {0, 1, 1, 0, 0, 1, 1};
    const int32_t m = std::clamp(mode, 0, 6);
    const int32_t parent = (((key + toParentMajor[m]) % 12) + 12) % 12;
    sharps = majorSharps[parent];
    minor = minorThird[m];
}

std::vector<std::uint8_t> buildMidiFile(const Song& song, const std::vector<SongNote>& notes,
                                        const MidiSongInfo& info) {
    const int64_t endTick = std::max<int64_t>(toTicks(info.lengthBeats), 0);
    int32_t trackTotal = 1;
    for (bool active : info.partActive) trackTotal += active ? 1 : 0;

    std::vector<uint8_t> file = {'M', 'T', 'h', 'd'};
    putU32(file, 6);
    putU16(file, 1);  // type 1: simultaneous tracks
    putU16(file, static_cast<uint32_t>(trackTotal));
    putU16(file, midiTicksPerBeat);

    std::vector<uint8_t> tempo;
    putText(tempo, 0x03, info.name);
    if (!info.text.empty()) putText(tempo, 0x01, info.text);
    const auto micros = static_cast<uint32_t>(std::llround(60000000.0 / info.tempo));
    putMeta(tempo, 0x51,
            {static_cast<uint8_t>(micros >> 16), static_cast<uint8_t>(micros >> 8),
             static_cast<uint8_t>(micros)});
    putMeta(tempo, 0x58, {4, 2, 24, 8});  // 4/4, a click per quarter, 8 32nds per quarter
    int32_t sharps = 0, minor = 0;
    midiKeySignature(song.key, song.mode, sharps, minor);
    putMeta(tempo, 0x59, {static_cast<uint8_t>(static_cast<int8_t>(sharps)), static_cast<uint8_t>(minor)});
    putEndOfTrack(tempo, static_cast<uint64_t>(endTick));
    putTrack(file, tempo);

    for (int32_t part = 0; part < trackCount; ++part) {
        if (info.partActive[part]) putTrack(file, partTrack(song, notes, part, endTick));
    }
    return file;
}

}  // namespace mpc
