// State: a saved instance restored into a fresh one plays the same song with the same control
// values and the same audio; the twelve presets start over in their genres; the request record
// is the VST chunk's, so a song saved by either format opens in the other; a truncated, foreign
// or mistyped state leaves the song in play.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "engine/parameters.h"
#include "generator/song_code.h"
#include "instrument/parameter_keys.h"
#include "tests/lv2/lv2_host.h"
#include "tests/plugin/host_fixture.h"
#include "tests/plugin/worker_rig.h"

namespace mpc::lv2test {
namespace {

constexpr const char* requestKey = "urn:veldmoor:instrument#request";
constexpr const char* controlsKey = "urn:veldmoor:instrument#controls";
constexpr const char* chunkType = "http://lv2plug.in/ns/ext/atom#Chunk";

TEST(LV2State, ARestoredInstancePlaysTheSavedSong) {
    Lv2Host original(48000.0, 256);
    ASSERT_TRUE(original.open());
    original.activate();
    ASSERT_TRUE(waitForSong(original, ""));
    ASSERT_TRUE(pressAndWait(original, paramRoll));
    ASSERT_TRUE(pressAndWait(original, paramDice + 1));  // a chords dice: the request carries words
    original.controls[paramDensity] = 0.85f;
    original.controls[paramLevel + 2] = 0.4f;
    original.controls[paramRun] = 0.0f;
    original.addPatchGet(0);
    original.run(16);
    const std::string name = songName(original);
    const std::string code = songCode(original);
    const std::vector<uint8_t> record = savedProperty(original, requestKey);
    const std::vector<uint8_t> controls = savedProperty(original, controlsKey);
    ASSERT_EQ(record.size(), 76u);
    LilvState* state = original.save();
    ASSERT_NE(state, nullptr);

    // Two fresh instances restored from the state play the same song, sample for sample, also
    // when one of them is Veldmoor Multi (the two instruments share their state).
    Lv2Host first(48000.0, 256);
    Lv2Host second(48000.0, 256, nullptr, multiUri);
    for (Lv2Host* host : {&first, &second}) {
        ASSERT_TRUE(host->open());
        host->activate();
        host->restore(state);
        ASSERT_TRUE(waitForSong(*host, "", code));
        EXPECT_EQ(songName(*host), name);
        EXPECT_EQ(savedProperty(*host, requestKey), record);
        EXPECT_EQ(savedProperty(*host, controlsKey), controls);
        EXPECT_FLOAT_EQ(host->controls[paramDensity], 0.85f);
    }
    lilv_state_free(state);
    Position transport;
    transport.bpm = 110.0;
    int64_t differing = 0;
    double energy = 0.0;
    for (int block = 0; block < 400; ++block) {
        first.addPosition(0, transport);
        second.addPosition(0, transport);
        transport.beats += 256 * transport.bpm / (60.0 * 48000.0);
        first.run(256);
        second.run(256);
        for (int i = 0; i < 256; ++i) {
            differing += std::memcmp(&first.audio[0][i], &second.audio[0][i], sizeof(float)) != 0;
            energy += double(first.audio[0][i]) * first.audio[0][i];
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(energy, 0.0);
    first.addPatchGet(0);
    first.run(1);
    EXPECT_EQ(songName(first), name);
}

// A state restored while the composer is busy with a roll waits for its own pass; meanwhile the
// read-outs name the song in play, never the restored request's code beside the rolled song's
// name. The restore lands at moments from before the roll's pass to after it; whenever the code
// read-out is the restored one, the name and seed read-outs are the restored song's too.
TEST(LV2State, ReadOutsNameTheSongInPlayWhileARestoredOneWaits) {
    Lv2Host original(44100.0, 256);
    ASSERT_TRUE(original.open());
    original.activate();
    ASSERT_TRUE(waitForSong(original, ""));
    ASSERT_TRUE(pressAndWait(original, paramRoll));
    const std::string name = songName(original);
    const std::string seed = original.info["urn:veldmoor:instrument#songSeed"];
    const std::string code = songCode(original);
    LilvState* state = original.save();
    ASSERT_NE(state, nullptr);
    for (int delayMs = 0; delayMs <= 40; delayMs += 2) {
        SCOPED_TRACE(testing::Message() << "restored " << delayMs << " ms after the roll");
        Lv2Host host(44100.0, 256);
        ASSERT_TRUE(host.open());
        host.activate();
        host.controls[paramRoll] = 1.0f;
        host.run(16);
        host.controls[paramRoll] = 0.0f;
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        host.restore(state);
        const auto start = std::chrono::steady_clock::now();
        bool restored = false;
        while (!restored &&
               std::chrono::steady_clock::now() - start < std::chrono::milliseconds(workerWaitMs)) {
            host.addPatchGet(0);
            host.run(0);
            restored = songCode(host) == code;
            if (restored) {
                EXPECT_EQ(songName(host), name);
                EXPECT_EQ(host.info["urn:veldmoor:instrument#songSeed"], seed);
            }
        }
        EXPECT_TRUE(restored);
    }
    lilv_state_free(state);
}

TEST(LV2State, PresetsStartOverInTheirGenre) {
    Lv2Host host(44100.0, 512);
    ASSERT_TRUE(host.open());
    host.activate();
    ASSERT_TRUE(waitForSong(host, ""));
    // Each preset's genre differs from the one before, so each composes a song (the start-up
    // song is Hyperpop: that preset comes last).
    const char* presets[] = {"botanica-roll", "rnb-roll",        "nu-disco-roll",  "future-bass-roll",
                             "trap-roll",     "digicore-roll",   "synthwave-roll", "slushwave-roll",
                             "nuwave-roll",   "future-rnb-roll", "any-genre-roll", "hyperpop-roll"};
    const char* genres[] = {"Botanica",  "RnB",       "Nu Disco", "Future Bass", "Trap", "Digicore",
                            "Synthwave", "Slushwave", "Nuwave",   "Future RnB",  "",     "Hyperpop"};
    for (size_t i = 0; i < std::size(presets); ++i) {
        SCOPED_TRACE(presets[i]);
        const std::string uri = std::string("urn:veldmoor:instrument:preset:") + presets[i];
        LilvNode* node = lilv_new_uri(world(), uri.c_str());
        LilvState* preset = lilv_state_new_from_world(world(), uridMap(), node);
        lilv_node_free(node);
        ASSERT_NE(preset, nullptr);
        host.controls[paramVolume] = 0.9f;  // every control returns to its default
        const std::string before = songCode(host);
        host.restore(preset);
        lilv_state_free(preset);
        EXPECT_FLOAT_EQ(host.controls[paramVolume], 0.5f);
        ASSERT_TRUE(waitForSong(host, before));
        const std::string name = songName(host);
        if (genres[i][0] != '\0') {
            EXPECT_NE(name.find(genres[i]), std::string::npos) << name;
        }
    }
}

TEST(LV2State, TheRequestRecordIsTheVstChunksInBothDirections) {
    // VST to LV2: the record at the end of the VST chunk opens the VST's song.
    testhost::TestHost vst;
    ASSERT_TRUE(vst.open());
    vst.resume(44100.0f, 512);
    const testhost::ChunkExtension opened = testhost::inPlay(vst);
    const float rollMark = testhost::pulseMark(vst);
    ASSERT_TRUE(testhost::press(vst, testhost::rollButton));
    // the rolled song in play and its read-outs shown (the press alone can return on the rebuild
    // of the song the instance opened with)
    ASSERT_TRUE(testhost::waitForSong(vst, rollMark, [&](const testhost::ChunkExtension& e) {
        return !testhost::sameWords(testhost::toRequest(e), testhost::toRequest(opened));
    }));
    const std::vector<uint8_t> chunk = vst.getChunk();
    const std::size_t at = testhost::extensionLengthOffset(chunk);
    ASSERT_GT(at, 0u);
    const std::vector<uint8_t> record(chunk.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                      chunk.begin() + static_cast<std::ptrdiff_t>(at + 4 + 76));
    Lv2Host lv2(44100.0, 512);
    ASSERT_TRUE(lv2.open());
    lv2.activate();
    ASSERT_TRUE(waitForSong(lv2, ""));
    EXPECT_EQ(lv2.restoreProperties({{requestKey, chunkType, record}}), 0);
    const std::string vstName = vst.paramDisplay(testhost::infoNameParam);  // a host's short buffer
    ASSERT_FALSE(vstName.empty());
    // The song code read-out comes to name the same song: it decodes to the request the record
    // carries (a wait on the name alone could end on an earlier song of the same name).
    testhost::ChunkExtension carried;
    ASSERT_TRUE(testhost::readExtension(chunk, carried));
    SongSelection coded;
    ASSERT_TRUE(testhost::waitUntil(
        [&] {
            lv2.addPatchGet(0);
            lv2.run(0);
            std::string reason;
            return decodeSongCode(songCode(lv2), coded, reason) &&
                   testhost::sameWords(coded.request, testhost::toRequest(carried));
        },
        workerWaitMs));
    EXPECT_EQ(coded.keyHeld, carried.keyHeld);
    EXPECT_EQ(songName(lv2).substr(0, vstName.size()), vstName);
    EXPECT_EQ(savedProperty(lv2, requestKey), record);

    // LV2 to VST: the LV2 instance rolls, its record goes into a VST chunk.
    ASSERT_TRUE(pressAndWait(lv2, paramRoll));
    const std::vector<uint8_t> rolled = savedProperty(lv2, requestKey);
    std::vector<uint8_t> back = chunk;
    std::copy(rolled.begin(), rolled.end(), back.begin() + static_cast<std::ptrdiff_t>(at + 4));
    const float mark = testhost::pulseMark(vst);
    ASSERT_EQ(vst.setChunk(back), 1);
    testhost::ChunkExtension wanted;
    ASSERT_TRUE(testhost::readExtension(back, wanted));
    ASSERT_TRUE(testhost::waitForSong(vst, mark, [&](const testhost::ChunkExtension& e) {
        return testhost::sameWords(testhost::toRequest(e), testhost::toRequest(wanted));
    }));
    lv2.addPatchGet(0);
    lv2.run(1);
    const std::string shown = vst.paramDisplay(testhost::infoNameParam);
    EXPECT_FALSE(shown.empty());
    EXPECT_EQ(songName(lv2).substr(0, shown.size()), shown);
}

// A control's value in a controls record (NaN when it has none).
float entryValue(const std::vector<uint8_t>& record, const std::string& key) {
    for (size_t at = 0; at < record.size() && at + 1 + record[at] + 4 <= record.size();
         at += 1 + record[at] + 4) {
        if (std::string(record.begin() + static_cast<std::ptrdiff_t>(at + 1),
                        record.begin() + static_cast<std::ptrdiff_t>(at + 1 + record[at])) == key) {
            float v;
            std::memcpy(&v, record.data() + at + 1 + record[at], sizeof v);  // little-endian targets
            return v;
        }
    }
    return std::nanf("");
}

// The ports a host sets with a restore or right after it, before the next run (jalv's
// `-l STATE -c run=1 -c volume=0.1`), are what plays; the ports it restores as the state saved
// them leave the restored values, a roll's suggestions among them.
TEST(LV2State, ControlsGivenWithOrAfterARestoreWin) {
    Lv2Host original(48000.0, 512);
    ASSERT_TRUE(original.open());
    original.activate();
    ASSERT_TRUE(waitForSong(original, ""));
    ASSERT_TRUE(pressAndWait(original, paramRoll));
    original.controls[paramVolume] = 0.8f;
    original.run(16);
    const std::string code = songCode(original);
    const std::vector<uint8_t> controls = savedProperty(original, controlsKey);
    ASSERT_FLOAT_EQ(entryValue(controls, "volume"), 0.8f);
    // the roll's suggestions: values the instrument plays while the host's ports show others
    int suggested = 0;
    const std::vector<std::string> keys = parameterKeys(static_cast<int32_t>(controlCount));
    for (uint32_t i = 0; i < controlCount; ++i) {
        const float v = entryValue(controls, keys[i]);
        suggested += v == v && v != original.controls[i] ? 1 : 0;
    }
    ASSERT_GT(suggested, 0);
    LilvState* state = original.save();
    ASSERT_NE(state, nullptr);
    // Without the ports record, as a session saved before the instrument kept one.
    std::vector<Lv2Host::Property> older;
    for (const Lv2Host::Property& p : original.saveProperties()) {
        if (p.key != "urn:veldmoor:instrument#ports") older.push_back(p);
    }
    ASSERT_EQ(older.size(), 2u);

    struct GivenCase {
        const char* what;
        bool olderState;
        float run, volume;  // set after the restore; NaN: left as restored
        float playedRun, playedVolume;
    };
    const float asRestored = std::nanf("");
    const GivenCase cases[] = {
        {"the ports as the state saved them", false, asRestored, asRestored, 0.0f, 0.8f},
        {"the volume given after the restore", false, asRestored, 0.1f, 0.0f, 0.1f},
        {"Transport given after the restore", false, 1.0f, asRestored, 1.0f, 0.8f},
        {"the value the port had before the restore", false, asRestored, 0.5f, 0.0f, 0.5f},
        {"a state without the ports record", true, asRestored, 0.1f, 0.0f, 0.1f},
    };
    double fullEnergy = 0.0;
    for (const GivenCase& c : cases) {
        SCOPED_TRACE(c.what);
        Lv2Host host(48000.0, 512);
        ASSERT_TRUE(host.open());
        host.activate();
        if (c.olderState) {
            ASSERT_EQ(host.restoreProperties(older), 0);
            host.controls[paramVolume] = 0.8f;  // as the host restores its own view
        } else {
            host.restore(state);
        }
        if (c.run == c.run) host.controls[paramRun] = c.run;
        if (c.volume == c.volume) host.controls[paramVolume] = c.volume;
        ASSERT_TRUE(waitForSong(host, "", code));
        host.run(512);
        const std::vector<uint8_t> played = savedProperty(host, controlsKey);
        EXPECT_FLOAT_EQ(entryValue(played, "run"), c.playedRun);
        EXPECT_FLOAT_EQ(entryValue(played, "volume"), c.playedVolume);
        // every other value as restored, the roll's suggested sends and effects included
        for (size_t at = 0; at < controls.size(); at += 1 + controls[at] + 4) {
            const std::string key(controls.begin() + static_cast<std::ptrdiff_t>(at + 1),
                                  controls.begin() + static_cast<std::ptrdiff_t>(at + 1 + controls[at]));
            if (key != "run" && key != "volume") {
                EXPECT_EQ(entryValue(played, key), entryValue(controls, key)) << key;
            }
        }
        // What sounds: without a transport "Transport" is silent; the volume sets the level.
        double energy = 0.0;
        for (int block = 0; block < 200; ++block) {
            host.run(512);
            for (int i = 0; i < 512; ++i) energy += double(host.audio[0][i]) * host.audio[0][i];
        }
        if (c.playedRun == 1.0f) {
            EXPECT_EQ(energy, 0.0);
        } else if (c.playedVolume == 0.8f) {
            fullEnergy = energy;
            EXPECT_GT(energy, 0.0);
        } else {
            EXPECT_GT(energy, 0.0);
            EXPECT_LT(energy, fullEnergy * (c.playedVolume < 0.2f ? 0.1 : 0.6));
        }
    }
    lilv_state_free(state);
}

TEST(LV2State, BadStatesLeaveTheSongInPlay) {
    Lv2Host host(44100.0, 512);
    ASSERT_TRUE(host.open());
    host.activate();
    ASSERT_TRUE(waitForSong(host, ""));
    const std::vector<uint8_t> record = savedProperty(host, requestKey);
    ASSERT_EQ(record.size(), 76u);
    std::vector<uint8_t> foreign = record;
    foreign[0] = 'X';
    std::vector<uint8_t> otherSong = record;
    otherSong[4] ^= 0x5A;  // a different seed
    std::vector<uint8_t> controls = savedProperty(host, controlsKey);
    const std::vector<uint8_t> cutControls(
        controls.begin(), controls.begin() + static_cast<std::ptrdiff_t>(controls.size() / 2 + 3));
    struct BadCase {
        const char* what;
        std::vector<Lv2Host::Property> properties;
    };
    // clang-format off
    const BadCase cases[] = {
        {"nothing", {}},
        {"a truncated record", {{requestKey, chunkType, std::vector<uint8_t>(otherSong.begin(), otherSong.begin() + 40)}}},
        {"a foreign record", {{requestKey, chunkType, foreign}}},
        {"a record typed as a string", {{requestKey, "http://lv2plug.in/ns/ext/atom#String", otherSong}}},
        {"truncated controls only", {{controlsKey, chunkType, cutControls}}},
        {"garbage controls only", {{controlsKey, chunkType, std::vector<uint8_t>(300, 0xFF)}}},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        host.restoreProperties(c.properties);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(savedProperty(host, requestKey), record);
        host.run(512);
        for (uint32_t a = 0; a < audioCount; ++a) {
            for (uint32_t i = 0; i < 512; ++i) ASSERT_TRUE(std::isfinite(host.audio[a][i]));
        }
    }
    // Truncated controls restore the entries that are whole: the first one is the volume.
    ASSERT_GE(controls.size(), 11u);
    ASSERT_EQ(std::string(controls.begin() + 1, controls.begin() + 7), "volume");
    std::vector<uint8_t> loud(controls.begin(), controls.begin() + 20);  // the volume and a cut entry
    const float volume = 0.7f;
    std::memcpy(loud.data() + 7, &volume, 4);  // little-endian on every target we build for
    host.restoreProperties({{controlsKey, chunkType, loud}});
    const std::vector<uint8_t> after = savedProperty(host, controlsKey);
    float restored = 0.0f;
    std::memcpy(&restored, after.data() + 7, 4);
    EXPECT_FLOAT_EQ(restored, 0.7f);
    EXPECT_EQ(savedProperty(host, requestKey), record);
}

}  // namespace
}  // namespace mpc::lv2test
// clang-format on
