// Notes read back from MIDI, for comparing what the instrument sends with the MIDI export: a
// pairing of note-ons and note-offs per channel and pitch, the notes of a Standard MIDI File,
// and the comparison with the tolerances the two representations need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace mpc {
struct SongSession;
}

namespace mpc::lv2test {

struct Note {
    int32_t channel;
    int32_t pitch;
    int32_t velocity;
    double on;   // frames
    double off;  // frames; -1 while open
};

struct Pairing {
    std::map<int32_t, std::vector<std::size_t>> open;  // channel * 128 + pitch -> notes sounding
    std::vector<Note> notes;
    int32_t unpaired = 0;
    void event(double at, uint8_t status, uint8_t pitch, uint8_t velocity);
};

// The notes of a file written by buildMidiFile, in frames at spb frames per beat.
std::vector<Note> fileNotes(const std::vector<uint8_t>& file, double spb);

// The notes `veldmoor midi` writes for the session's song and values over `beats` beats of a
// host playing from 0 at tempo (the enumeration run at rate in blocks of blockFrames).
std::vector<Note> exportedNotes(const SongSession& session, double tempo, float rate, int32_t blockFrames,
                                double beats);

// Expects the sent notes to be the file's: same channel, pitch and velocity, and each on and
// each off where the export has it, to within the file's resolution (half a tick, rounded) and
// a frame or two, over a run that ended at endFrame (a note still open ends there).
void expectSameNotes(std::vector<Note> sent, std::vector<Note> expected, double spb, double endFrame);

}  // namespace mpc::lv2test
