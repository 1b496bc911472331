// The MIDI out across the host's jumps: a locate, a loop back inside a block, a tempo step and a
// locate through a stopped cycle (as JACK moves a rolling transport) end every note sounding on
// the frame the song moves, before the new place's notes start; every note-on gets exactly one
// note-off and no note starts again while it sounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "engine/parameters.h"
#include "tests/lv2/lv2_host.h"

namespace mpc::lv2test {
namespace {

constexpr double rate = 48000.0;

struct JumpCase {
    const char* what;
    int run;  // run mode
    uint32_t block;
    int64_t at;         // frame of the change
    double beats;       // place from there (negative: where the transport was)
    double bpm;         // tempo from there
    bool stoppedCycle;  // one block stopped at the new place first, then rolling
};

const JumpCase jumpCases[] = {
    // what                                   run block  at              beats bpm    stopped
    {"a locate forward while rolling", 1, 512, 292864, 40.0, 120.0, false},
    {"a loop back inside a block", 0, 1000, 293037, 4.0, 120.0, false},
    {"a tempo step", 0, 256, 292864, -1.0, 90.0, false},
    {"a locate through a stopped cycle", 1, 1024, 292864, 40.0, 120.0, true},
    {"the same in the Always run mode", 0, 1024, 292864, 40.0, 120.0, true},
};

// The transport's place at frame f of the run, given the change.
struct Transport {
    const JumpCase& c;
    double beatsAt(int64_t f) const {
        const double before = 120.0 / (60.0 * rate);
        if (f < c.at) return f * before;
        const double from = c.beats >= 0.0 ? c.beats : c.at * before;
        const int64_t rollFrom = c.stoppedCycle ? c.at + c.block : c.at;
        return from + static_cast<double>(std::max<int64_t>(f - rollFrom, 0)) * c.bpm / (60.0 * rate);
    }
    Position at(int64_t f) const {
        Position p;
        p.beats = beatsAt(f);
        p.bpm = f < c.at ? 120.0 : c.bpm;
        p.speed = f >= c.at && c.stoppedCycle && f < c.at + c.block ? 0.0 : 1.0;
        return p;
    }
};

TEST(TransportJumps, EveryNoteSoundingEndsWhereTheSongMoves) {
    for (const JumpCase& c : jumpCases) {
        SCOPED_TRACE(c.what);
        Lv2Host host(rate, 4096);
        ASSERT_TRUE(host.open());
        host.controls[paramRun] = static_cast<float>(c.run);
        host.activate();
        ASSERT_TRUE(waitForSong(host, ""));
        const Transport transport{c};
        const int64_t playOff = c.at + static_cast<int64_t>(4.0 * rate);
        const int64_t end = playOff + static_cast<int64_t>(2.0 * rate);
        for (int64_t f = 0; f < end; f += c.block) {
            host.addPosition(0, transport.at(f));
            if (c.at > f && c.at < f + c.block) host.addPosition(c.at - f, transport.at(c.at));
            // Play off at the end releases the synths; the drum hits end on their own.
            if (f >= playOff) host.controls[paramPlay] = 0.0f;
            host.run(c.block);
        }
        // Where everything sounding before the change has ended: the change, or the roll after
        // the stopped cycle (the stop itself releases the synths).
        const int64_t moved = c.stoppedCycle ? c.at + c.block : c.at;
        std::map<int, int64_t> sounding;  // channel * 128 + pitch -> frame of its on
        int ons = 0, onsAfter = 0, endedAtMove = 0;
        bool onAtMove = false;
        int64_t last = 0;
        for (const SentMidi& m : host.midi) {
            ASSERT_GE(m.frame, last) << "events out of order";
            last = m.frame;
            const int key = (m.status & 0x0F) * 128 + m.data1;
            if ((m.status & 0xF0) == 0x90 && m.data2 > 0) {
                ASSERT_EQ(sounding.count(key), 0u)
                    << "channel " << (key >> 7) << " pitch " << (key & 127) << " on again at " << m.frame
                    << " while sounding since " << sounding[key];
                sounding[key] = m.frame;
                ++ons;
                onsAfter += m.frame >= moved ? 1 : 0;
                onAtMove = onAtMove || m.frame == moved;
            } else {
                ASSERT_EQ(sounding.count(key), 1u) << "channel " << (key >> 7) << " pitch " << (key & 127)
                                                   << " off without an on at " << m.frame;
                const int64_t on = sounding[key];
                sounding.erase(key);
                if (on < moved) {
                    EXPECT_LE(m.frame, moved) << "channel " << (key >> 7) << " pitch " << (key & 127)
                                              << " on at " << on << " ends only at " << m.frame;
                    EXPECT_FALSE(onAtMove) << "an off at the change after a new on";
                    endedAtMove += m.frame == moved ? 1 : 0;
                }
            }
        }
        EXPECT_TRUE(sounding.empty()) << sounding.size() << " notes never end";
        EXPECT_GT(endedAtMove, 0) << "nothing sounded at the change: the case shows nothing";
        EXPECT_GT(onsAfter, 20) << "the song plays on from the new place";
        EXPECT_GT(ons, 100);
    }
}

}  // namespace
}  // namespace mpc::lv2test
