// Input a host should not send gets a harmless answer: no position at all runs free as a VST
// host without time info does; tempo 0, negative, NaN or infinite and a NaN speed are ignored
// (the same audio as without them); malformed atoms are skipped (the same audio as without
// them); unconnected ports and control values outside their ranges or not numbers neither
// crash nor stop the song.
#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/time/time.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>

#include "engine/parameters.h"
#include "tests/lv2/lv2_host.h"

namespace mpc::lv2test {
namespace {

constexpr uint32_t block = 256;
constexpr int blocks = 300;

// An instance with its start-up song in play; runMode is set before anything runs.
std::unique_ptr<Lv2Host> started(float runMode = 0.0f) {
    auto host = std::make_unique<Lv2Host>(44100.0, block);
    EXPECT_TRUE(host->open());
    host->controls[paramRun] = runMode;
    host->activate();
    EXPECT_TRUE(waitForSong(*host, ""));
    return host;
}

// The mix of `blocks` runs, `extra` adding input before each run after the position of the
// block (moving at 120; none without withPosition).
using Extra = std::function<void(Lv2Host&, int, const Position&)>;
std::vector<float> mixOf(Lv2Host& host, const Extra& extra, bool withPosition = true) {
    std::vector<float> mix;
    Position p;
    for (int b = 0; b < blocks; ++b) {
        if (withPosition) host.addPosition(0, p);
        if (extra) extra(host, b, p);
        p.beats += block * p.bpm / (60.0 * host.rate);
        host.run(block);
        mix.insert(mix.end(), host.audio[0].begin(), host.audio[0].begin() + block);
        mix.insert(mix.end(), host.audio[1].begin(), host.audio[1].begin() + block);
    }
    return mix;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

double energy(const std::vector<float>& x) {
    double e = 0.0;
    for (float v : x) e += double(v) * v;
    return e;
}

TEST(BadInput, WithoutAnyPositionTheSongRunsFree) {
    auto host = started();
    const std::vector<float> free = mixOf(*host, nullptr, false);
    EXPECT_GT(energy(free), 0.0);
    // "Transport" mode follows the host only: without a position nothing plays.
    auto transportOnly = started(1.0f);
    const std::vector<float> quiet = mixOf(*transportOnly, nullptr, false);
    EXPECT_EQ(energy(quiet), 0.0);
}

TEST(BadInput, TemposThatAreNotATempoAreIgnored) {
    auto clean = started();
    const std::vector<float> reference = mixOf(*clean, nullptr);
    const float badTempos[] = {0.0f, -120.0f, std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity()};
    for (float bad : badTempos) {
        SCOPED_TRACE(bad);
        auto host = started();
        const std::vector<float> mix = mixOf(*host, [bad](Lv2Host& h, int b, const Position& at) {
            if (b % 3 != 1) return;
            // A second position at the same frame and place with a tempo that is no tempo, then
            // one with nothing but a NaN speed.
            Position p = at;
            p.bpm = bad;
            h.addPosition(0, p);
            struct {
                LV2_Atom_Object_Body body;
                LV2_Atom_Property_Body speedKey;
                float speed;
            } nanSpeed = {{0, urid(LV2_TIME__Position)},
                          {urid(LV2_TIME__speed), 0, {sizeof(float), urid(LV2_ATOM__Float)}},
                          std::numeric_limits<float>::quiet_NaN()};
            h.addAtom(0, urid(LV2_ATOM__Object), sizeof nanSpeed, &nanSpeed);
        });
        EXPECT_TRUE(sameBits(mix, reference));
    }
}

TEST(BadInput, MalformedAtomsAreSkipped) {
    auto clean = started();
    const std::vector<float> reference = mixOf(*clean, nullptr);
    auto host = started();
    const std::vector<float> mix = mixOf(*host, [](Lv2Host& h, int b, const Position&) {
        // A position (even one without a usable field) starts a new piece of the block; this
        // one comes first, with the block's own.
        struct {
            LV2_Atom_Object_Body body;
            LV2_Atom_Property_Body tempoKey;
            char text[8];
        } wrongTypes = {{0, urid(LV2_TIME__Position)},
                        {urid(LV2_TIME__beatsPerMinute), 0, {8, urid(LV2_ATOM__String)}},
                        "fast!!!"};
        h.addAtom(0, urid(LV2_ATOM__Object), sizeof wrongTypes, &wrongTypes);
        const uint8_t noStatus[3] = {0x40, 0x40, 0x40};  // data bytes without a status byte
        const uint8_t longMessage[8] = {0xF0, 1, 2, 3, 4, 5, 6, 0xF7};
        const uint8_t empty[1] = {0};
        h.addAtom(5, urid(LV2_MIDI__MidiEvent), 3, noStatus);
        h.addAtom(6, urid(LV2_MIDI__MidiEvent), sizeof longMessage, longMessage);
        h.addAtom(7, urid(LV2_MIDI__MidiEvent), 0, empty);
        // An object too short for its body, an object of an unknown type, an atom of a type
        // nobody knows.
        const uint32_t shortObject = 0;
        h.addAtom(8, urid(LV2_ATOM__Object), 2, &shortObject);
        const LV2_Atom_Object_Body unknown = {0, urid("urn:veldmoor:test#nothing")};
        h.addAtom(9, urid(LV2_ATOM__Object), sizeof unknown, &unknown);
        const uint64_t junk = 0xDEADBEEFCAFEF00Dull * static_cast<uint64_t>(b + 1);
        h.addAtom(11, urid("urn:veldmoor:test#junk"), sizeof junk, &junk);
    });
    EXPECT_TRUE(sameBits(mix, reference));
}

TEST(BadInput, EventsPastTheBlockOrOutOfOrderAreHarmless) {
    auto host = started();
    const std::vector<float> mix = mixOf(*host, [](Lv2Host& h, int, const Position&) {
        Position p;
        p.beats = 2.0;
        h.addPosition(100000, p);  // far past the block
        h.addMidi(50, 0x90, 60, 100);
        h.addMidi(10, 0x80, 60, 0);  // earlier than the event before it
    });
    for (float x : mix) ASSERT_TRUE(std::isfinite(x) && std::fabs(x) <= 1.0f);
}

TEST(BadInput, UnconnectedPortsAreLeftAlone) {
    struct Wiring {
        const char* what;
        bool eventsIn, eventsOut;
        bool mix, parts;
    };
    const Wiring cases[] = {
        {"no event ports", false, false, true, true},
        {"no mix outputs", true, true, false, true},
        {"no part outputs", true, true, true, false},
        {"nothing but controls", false, false, false, false},
    };
    for (const Wiring& w : cases) {
        SCOPED_TRACE(w.what);
        Lv2Host host(44100.0, block, nullptr, multiUri);
        ASSERT_TRUE(host.open());
        host.connectEventsIn = w.eventsIn;
        host.connectEventsOut = w.eventsOut;
        for (uint32_t a = 0; a < audioCount; ++a) host.connectAudio[a] = a < 2 ? w.mix : w.parts;
        host.connect();
        host.activate();
        for (uint32_t a = 0; a < audioCount; ++a) std::fill(host.audio[a].begin(), host.audio[a].end(), 3.0f);
        double partEnergy = 0.0;
        for (int b = 0; b < 200; ++b) {
            host.run(block);
            for (uint32_t a = 0; a < audioCount; ++a) {
                const bool connected = a < 2 ? w.mix : w.parts;
                for (uint32_t i = 0; i < block; ++i) {
                    const float x = host.audio[a][i];
                    if (!connected) {
                        ASSERT_EQ(x, 3.0f) << "an unconnected buffer was written";
                    } else {
                        // the mix within full scale, a part's own signal (before the limiter) near it
                        ASSERT_TRUE(std::isfinite(x) && std::fabs(x) < (a < 2 ? 1.0f : 2.0f));
                        if (a >= 2) partEnergy += double(x) * x;
                    }
                }
            }
        }
        if (w.parts) {
            EXPECT_GT(partEnergy, 0.0);
        }
    }
}

// A connection to a port index an instrument does not have (for Veldmoor, where Veldmoor Multi's
// last controls are) is ignored: the buffer is never read as a control nor written.
TEST(BadInput, PortsBeyondTheInstrumentsAreIgnored) {
    for (const char* uri : {stereoUri, multiUri}) {
        SCOPED_TRACE(uri);
        Lv2Host host(44100.0, block, nullptr, uri);
        ASSERT_TRUE(host.open());
        host.activate();
        const uint32_t end = host.firstControl + controlCount;
        std::vector<float> stray(block, 3.0f);
        for (uint32_t port = end; port < end + 16; ++port) {
            lilv_instance_connect_port(host.instance, port, stray.data());
        }
        double energy = 0.0;
        for (int b = 0; b < 200; ++b) {
            host.run(block);
            for (uint32_t i = 0; i < block; ++i) {
                ASSERT_EQ(stray[i], 3.0f);
                ASSERT_TRUE(std::isfinite(host.audio[0][i]) && std::fabs(host.audio[0][i]) <= 1.0f);
                energy += double(host.audio[0][i]) * host.audio[0][i];
            }
        }
        EXPECT_GT(energy, 0.0);
    }
}

TEST(BadInput, ControlsOutOfRangeOrNotNumbers) {
    auto host = started();
    const float values[] = {std::numeric_limits<float>::quiet_NaN(), 1.0e9f, -1.0e9f,
                            std::numeric_limits<float>::infinity()};
    const std::string code = songCode(*host);
    for (float v : values) {
        SCOPED_TRACE(v);
        for (uint32_t i = 0; i < controlCount; ++i) {
            // buttons and the genre stay: the song is not to change
            if (i == paramRoll || i == paramMutate || i == paramPrev || i == paramNext || i == paramGenre ||
                (i >= static_cast<uint32_t>(paramDice) &&
                 i < static_cast<uint32_t>(paramDice + trackCount))) {
                continue;
            }
            host->controls[i] = v;
        }
        const std::vector<float> mix = mixOf(*host, nullptr);
        for (float x : mix) ASSERT_TRUE(std::isfinite(x) && std::fabs(x) <= 1.0f);
    }
    host->addPatchGet(0);
    host->run(1);
    EXPECT_EQ(songCode(*host), code);
}

// The last event of the input being built.
LV2_Atom_Event* lastEvent(Lv2Host& host) {
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(host.inBuffer.data());
    LV2_Atom_Event* last = nullptr;
    LV2_ATOM_SEQUENCE_FOREACH(sequence, event) last = event;
    return last;
}

// Bytes of the input sequence after the start of an event's body.
uint32_t bytesAfter(Lv2Host& host, const LV2_Atom_Event* event) {
    const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*>(host.inBuffer.data());
    const auto* end = reinterpret_cast<const uint8_t*>(&sequence->body) + sequence->atom.size;
    return static_cast<uint32_t>(end - reinterpret_cast<const uint8_t*>(LV2_ATOM_BODY_CONST(&event->body)));
}

TEST(BadInput, EventsRunningPastTheirEndAreDropped) {
    struct OverrunCase {
        const char* what;
        bool position;  // a time:Position, else a MIDI event
        bool property;  // the object's first property runs past the object, not the object
        uint32_t past;  // bytes past the end of the sequence (or the object)
    };
    const OverrunCase cases[] = {
        {"a position past the sequence's end by a byte", true, false, 1},
        {"a position past it by 2 GB", true, false, 0x7FFFFF00u},
        {"a position property past the object's end", true, true, 0x7FFFFF00u},
        {"a MIDI event past the sequence's end", false, false, 0x7FFFFF00u},
    };
    for (const OverrunCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto host = started();
        const std::vector<float> mix = mixOf(*host, [&c](Lv2Host& h, int, const Position& at) {
            h.addMidi(3, 0x90, 60, 100);
            if (c.position) {
                Position p = at;
                p.beats += 64.0;
                h.addPosition(7, p);
            } else {
                h.addMidi(7, 0x80, 60, 0);
            }
            LV2_Atom_Event* event = lastEvent(h);
            if (c.property) {
                auto* property = reinterpret_cast<LV2_Atom_Property_Body*>(
                    reinterpret_cast<uint8_t*>(LV2_ATOM_BODY(&event->body)) + sizeof(LV2_Atom_Object_Body));
                property->value.size = c.past;
            } else {
                event->body.size = bytesAfter(h, event) + c.past;
            }
        });
        for (float x : mix) ASSERT_TRUE(std::isfinite(x) && std::fabs(x) <= 1.0f);
        EXPECT_GT(energy(mix), 0.0);
    }
}

// A host's output buffer too small for a run's events: each event in it is whole (no frame and
// header without their body), what does not fit is dropped, and every note the host was sent
// ends, even at the declared 65536-byte minimum with a 262144-frame run of the densest music
// at a low rate.
TEST(BadInput, AFullOutputBufferHoldsWholeEventsAndLeavesNoNoteSounding) {
    struct FullCase {
        uint32_t capacity, frames;
        double rate;
        int runs;
    };
    const FullCase cases[] = {{65536, 262144, 11025.0, 2},
                              {512, 8192, 44100.0, 60},
                              {200, 4096, 44100.0, 100},
                              {64, 2048, 44100.0, 100}};
    for (const FullCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.capacity << " bytes for " << c.frames << " frames at " << c.rate);
        Lv2Host host(c.rate, 262144);
        ASSERT_TRUE(host.open());
        host.controls[paramDensity] = 1.0f;
        host.activate();
        ASSERT_TRUE(waitForSong(host, ""));
        Position p;
        p.bpm = 300.0;
        bool filled = false;
        for (int r = 0; r < c.runs + 20; ++r) {
            const bool flushing = r >= c.runs;  // play off, a roomy buffer: the last offs come out
            host.controls[paramPlay] = flushing ? 0.0f : 1.0f;
            host.outCapacity = flushing ? 65536 : c.capacity;
            const uint32_t frames = flushing ? 4096 : c.frames;
            host.addPosition(0, p);
            if (!flushing) host.addPatchGet(0);  // the read-outs too, whole or not at all
            p.beats += frames * p.bpm / (60.0 * host.rate);
            host.run(frames);
            const auto* out = reinterpret_cast<const LV2_Atom_Sequence*>(host.outBuffer.data());
            ASSERT_EQ(out->atom.type, urid(LV2_ATOM__Sequence));
            ASSERT_LE(out->atom.size, host.outCapacity);
            uint32_t offset = sizeof(LV2_Atom_Sequence_Body);
            const auto* base = reinterpret_cast<const uint8_t*>(&out->body);
            while (offset < out->atom.size) {
                ASSERT_LE(offset + sizeof(LV2_Atom_Event), out->atom.size) << "a cut event header";
                const auto* event = reinterpret_cast<const LV2_Atom_Event*>(base + offset);
                ASSERT_LE(offset + sizeof(LV2_Atom_Event) + event->body.size, out->atom.size)
                    << "an event without its whole body";
                if (event->body.type == urid(LV2_MIDI__MidiEvent)) {
                    ASSERT_EQ(event->body.size, 3u);
                }
                offset += static_cast<uint32_t>(sizeof(LV2_Atom_Event) + lv2_atom_pad_size(event->body.size));
            }
            filled = filled || (!flushing && out->atom.size + 2 * 24 > c.capacity);
        }
        EXPECT_TRUE(filled) << "the buffer never filled: the case shows nothing";
        std::map<int, int> sounding;
        for (const SentMidi& m : host.midi) {
            const int key = (m.status & 0x0F) * 128 + m.data1;
            if ((m.status & 0xF0) == 0x90) {
                ASSERT_EQ(sounding[key], 0) << "an on while the note sounds";
                sounding[key] = 1;
            } else {
                ASSERT_EQ(sounding[key], 1) << "an off without its on";
                sounding[key] = 0;
            }
        }
        for (const auto& [key, on] : sounding)
            EXPECT_EQ(on, 0) << "channel " << (key >> 7) << " pitch " << (key & 127);
        EXPECT_FALSE(host.midi.empty());
    }
}

}  // namespace
}  // namespace mpc::lv2test
