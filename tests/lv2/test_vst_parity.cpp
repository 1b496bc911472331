// The LV2 instrument and the VST plug-in are one instrument: for the same song (the VST opening
// the song's state chunk, the LV2 instance the same request record and control values) and
// the same moving transport, the LV2 mix is the VST output sample for sample, the MIDI the LV2
// instance sends is the MIDI export of that song, and its part outputs are the parts the mix
// is made of.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "engine/parameters.h"
#include "engine/song_notes.h"
#include "generator/info_texts.h"
#include "generator/song_code.h"
#include "tests/lv2/lv2_host.h"
#include "tests/lv2/midi_compare.h"
#include "tests/plugin/host_fixture.h"
#include "tests/plugin/worker_rig.h"
#include "tools/veldmoor/song_session.h"
#include "worker/request_record.h"

namespace mpc::lv2test {
namespace {

struct ParityCase {
    const char* what;
    uint32_t seed;
    int32_t genre;
    float density;
    double tempo;
    double rate;
    uint32_t block;
    float runMode;  // 0 "Always", 2 "Pad Hold"
    bool keys;      // a key held from the 20th block to the 60th, another from the 80th
};

// clang-format off
const ParityCase parityCases[] = {
    // what                          seed         genre density tempo  rate      block run   keys
    {"synthwave at 44.1 kHz",        0x3C7A91D6u, 8,    0.5f,   100.0, 44100.0,  512,  0.0f, false},
    {"trap, short blocks",           0x00C0FFEEu, 6,    0.8f,   140.0, 48000.0,  64,   0.0f, false},
    {"nu disco, odd blocks",         0x00009AABu, 4,    1.0f,   128.0, 44100.0,  300,  0.0f, false},
    {"botanica at 96 kHz",           0x5EED0001u, 2,    0.3f,   90.0,  96000.0,  1024, 0.0f, false},
    {"rnb, keys transpose",          0x00ABCDEFu, 3,    0.6f,   96.0,  44100.0,  256,  0.0f, true},
    {"future bass, pad hold gates",  0x0BADCAFEu, 5,    0.5f,   120.0, 48000.0,  128,  2.0f, true},
};
// clang-format on

// The key events of a case's block (status, note).
std::vector<std::pair<uint8_t, uint8_t>> keysAt(const ParityCase& c, int64_t block) {
    if (!c.keys) return {};
    if (block == 20) return {{0x90, 62}};
    if (block == 60) return {{0x80, 62}};
    if (block == 80) return {{0x90, 57}, {0x90, 64}};
    return {};
}

std::unique_ptr<SongSession> sessionFor(const ParityCase& c) {
    SongSelection selection;
    selection.request = plainRequest(c.seed, c.genre);
    SessionSettings settings;
    settings.haveDensity = true;
    settings.density = c.density;
    return openSession(selection, settings);
}

// The record as the LV2 state property.
std::vector<Lv2Host::Property> requestProperty(const SongSession& session) {
    RequestState state;
    state.request = session.selection.request;
    std::vector<uint8_t> record;
    appendRequestRecord(record, state);
    return {{"urn:veldmoor:instrument#request", "http://lv2plug.in/ns/ext/atom#Chunk", record}};
}

// An LV2 instance of the instrument `uri` playing the session's song, its controls at the
// session's values.
std::unique_ptr<Lv2Host> lv2Playing(const ParityCase& c, const SongSession& session,
                                    const char* uri = stereoUri) {
    auto host = std::make_unique<Lv2Host>(c.rate, c.block, nullptr, uri);
    if (!host->open()) return nullptr;
    const std::vector<float> values = enginePlainValues(session);
    for (uint32_t i = 0; i < controlCount; ++i) host->controls[i] = values[i];
    host->controls[paramRun] = c.runMode;
    host->activate();
    EXPECT_EQ(host->restoreProperties(requestProperty(session)), 0);
    // The song is in play once its code is reported (the saved request is the loaded one from
    // the moment it is loaded).
    EXPECT_TRUE(waitForSong(*host, "", encodeSongCode(session.selection)));
    return host;
}

// True when the VST shows the session's song: each of its nine read-outs is the start of that
// song's text (a display holds a shortened one). A loaded chunk sets the info values it carries,
// which moves the pulse, and a save names a loaded request before it is composed; the first case
// shares its seed with the start-up song, so only the texts tell that the loaded song is in play.
bool showsSessionSong(testhost::TestHost& vst, const SongSession& session) {
    for (int32_t i = 0; i < infoTextCount; ++i) {
        const std::string shown = vst.paramDisplay(paramInfoName + i);
        if (shown.empty() || session.info.text[i].rfind(shown, 0) != 0) return false;
    }
    return true;
}

// The host's position at a frame, playing from 0 at the case's tempo (as the export models it).
double beatsAt(int64_t frame, const ParityCase& c) {
    return transportBeats(frame, c.tempo, static_cast<float>(c.rate));
}

TEST(VstParity, TheMixIsTheVstOutputSampleForSample) {
    for (const ParityCase& c : parityCases) {
        SCOPED_TRACE(c.what);
        const auto session = sessionFor(c);

        testhost::TestHost vst;
        ASSERT_TRUE(vst.open());
        vst.resume(static_cast<float>(c.rate), static_cast<int32_t>(c.block));
        const float mark = testhost::pulseMark(vst);
        session->sheet.setPlainValue(paramRun, c.runMode);
        ASSERT_EQ(vst.setChunk(sessionChunk(*session)), 1);
        ASSERT_TRUE(testhost::waitForSong(vst, mark, [&](const testhost::ChunkExtension& e) {
            return testhost::sameWords(testhost::toRequest(e), session->selection.request) &&
                   showsSessionSong(vst, *session);
        }));
        // Veldmoor and Veldmoor Multi play the same mix.
        auto lv2 = lv2Playing(c, *session);
        ASSERT_TRUE(lv2);
        auto multi = lv2Playing(c, *session, multiUri);
        ASSERT_TRUE(multi);

        const int64_t total = static_cast<int64_t>(4.0 * c.rate);
        std::vector<float> left(c.block), right(c.block);
        int64_t differing = 0;
        int64_t multiDiffering = 0;
        double energy = 0.0;
        for (int64_t at = 0; at < total; at += c.block) {
            const auto n = static_cast<uint32_t>(std::min<int64_t>(c.block, total - at));
            VstTimeInfo time = {};
            time.sampleRate = c.rate;
            time.samplePos = static_cast<double>(at);
            time.ppqPos = beatsAt(at, c);
            time.tempo = c.tempo;
            time.flags = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid;
            vst.setTimeInfo(&time);
            Position position;
            position.bpm = c.tempo;
            position.beats = beatsAt(at, c);
            lv2->addPosition(0, position);
            multi->addPosition(0, position);
            std::vector<VstMidiEvent> keys;
            for (const auto& [status, note] : keysAt(c, at / c.block)) {
                keys.push_back(testhost::midiEvent(7, status, note, 100));
                lv2->addMidi(7, status, note, 100);
                multi->addMidi(7, status, note, 100);
            }
            if (!keys.empty()) vst.sendMidi(keys);
            vst.process(left.data(), right.data(), static_cast<int32_t>(n));
            lv2->run(n);
            multi->run(n);
            for (uint32_t i = 0; i < n; ++i) {
                differing += std::memcmp(&left[i], &lv2->audio[0][i], sizeof(float)) != 0 ||
                             std::memcmp(&right[i], &lv2->audio[1][i], sizeof(float)) != 0;
                multiDiffering += std::memcmp(&left[i], &multi->audio[0][i], sizeof(float)) != 0 ||
                                  std::memcmp(&right[i], &multi->audio[1][i], sizeof(float)) != 0;
                energy += double(left[i]) * left[i];
            }
        }
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(multiDiffering, 0);
        EXPECT_GT(energy, 0.0);
    }
}

TEST(VstParity, TheMidiSentIsTheMidiExport) {
    for (const ParityCase& c : parityCases) {
        if (c.keys || c.runMode != 0.0f) continue;  // the export plays without keys
        SCOPED_TRACE(c.what);
        const auto session = sessionFor(c);
        auto lv2 = lv2Playing(c, *session);
        ASSERT_TRUE(lv2);
        const double beats = 16.0;
        const int64_t total = mpc::framesBefore(beats, c.tempo, static_cast<float>(c.rate));
        for (int64_t at = 0; at < total; at += c.block) {
            const auto n = static_cast<uint32_t>(std::min<int64_t>(c.block, total - at));
            Position position;
            position.bpm = c.tempo;
            position.beats = beatsAt(at, c);
            lv2->addPosition(0, position);
            lv2->run(n);
        }
        // The export ends every note at its length; stopping the transport ends the ones still
        // sounding in the instance.
        Pairing pairing;
        for (const SentMidi& m : lv2->midi)
            pairing.event(static_cast<double>(m.frame), m.status, m.data1, m.data2);
        for (Note& note : pairing.notes) {
            if (note.off < 0.0) note.off = static_cast<double>(total);
        }
        EXPECT_EQ(pairing.unpaired, 0);
        const double spb = c.rate * 60.0 / c.tempo;
        expectSameNotes(pairing.notes,
                        exportedNotes(*session, c.tempo, static_cast<float>(c.rate),
                                      static_cast<int32_t>(c.block), beats),
                        spb, static_cast<double>(total));
    }
}

// With no sends, no pump and no master effects the mix is twice the volume times the sum of
// the part outputs through the mix's DC blocker (below the limiter's knee); a muted part's
// output is silent and the others do not change.
TEST(VstParity, ThePartOutputsAreThePartsOfTheMix) {
    const ParityCase& c = parityCases[0];
    const auto session = sessionFor(c);
    const auto run = [&](bool muteBass) {
        auto host = lv2Playing(c, *session, multiUri);
        EXPECT_TRUE(host);
        std::vector<std::vector<float>> out(audioCount);
        if (!host) return out;
        for (int32_t p = 0; p < trackCount; ++p) {
            host->controls[paramEcho + p] = 0.0f;
            host->controls[paramSpace + p] = 0.0f;
        }
        for (int32_t i = paramDelayMix; i <= paramLofi; ++i) {
            if (i != paramDelayTime) host->controls[i] = 0.0f;
        }
        host->controls[paramVolume] = 0.25f;
        host->controls[paramMute + 2] = muteBass ? 1.0f : 0.0f;
        const int64_t total = static_cast<int64_t>(3.0 * c.rate);
        for (int64_t at = 0; at < total; at += c.block) {
            const auto n = static_cast<uint32_t>(std::min<int64_t>(c.block, total - at));
            Position position;
            position.bpm = c.tempo;
            position.beats = beatsAt(at, c);
            host->addPosition(0, position);
            host->run(n);
            for (uint32_t a = 0; a < audioCount; ++a)
                out[a].insert(out[a].end(), host->audio[a].begin(), host->audio[a].begin() + n);
        }
        return out;
    };
    const auto all = run(false);
    const auto muted = run(true);
    ASSERT_FALSE(all[0].empty());
    // The mix's DC blocker (a 5 Hz high-pass) on the sum of the parts.
    const float pole = 1.0f - 2.0f * 3.14159265f * 5.0f / static_cast<float>(c.rate);
    float in[2] = {};
    float blocked[2] = {};
    int64_t checked = 0;
    double energy[trackCount] = {};
    for (size_t i = 0; i < all[0].size(); ++i) {
        for (int side = 0; side < 2; ++side) {
            float sum = 0.0f;
            for (int32_t p = 0; p < trackCount; ++p) {
                const float x = all[2 + 2 * p + side][i];
                sum += x;
                energy[p] += double(x) * x;
            }
            blocked[side] = sum - in[side] + pole * blocked[side];
            in[side] = sum;
            if (std::fabs(0.5f * blocked[side]) > 0.79f) continue;
            ++checked;
            ASSERT_NEAR(all[side][i], 0.5f * blocked[side], 1e-5f) << "frame " << i;
        }
        ASSERT_EQ(muted[2 + 2 * 2][i], 0.0f) << "the muted bass, frame " << i;
        ASSERT_EQ(muted[2 + 2 * 2 + 1][i], 0.0f) << "the muted bass, frame " << i;
        for (int32_t p : {0, 1, 3, 4}) {
            ASSERT_EQ(muted[2 + 2 * p][i], all[2 + 2 * p][i]) << "part " << p << ", frame " << i;
        }
    }
    EXPECT_GT(checked, static_cast<int64_t>(all[0].size()));
    for (int32_t p = 0; p < trackCount; ++p) {
        if (session->song.tracks[p].active) {
            EXPECT_GT(energy[p], 0.0) << "part " << p;
        }
    }
}

}  // namespace
}  // namespace mpc::lv2test
