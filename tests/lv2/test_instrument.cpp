// The built bundle through lilv: instances of both instruments at several rates and block sizes
// compose their start-up song, report it, and play a moving host transport into finite, bounded
// audio and well-formed MIDI; a rate outside what the engine supports or a missing urid:map
// gives no instance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "tests/lv2/lv2_host.h"

namespace mpc::lv2test {
namespace {

struct RateCase {
    double rate;
    uint32_t block;
    const char* uri;
};

TEST(Instrument, PlaysAtEveryRateAndBlockSize) {
    const RateCase cases[] = {{22050.0, 64, stereoUri}, {44100.0, 512, multiUri},  {48000.0, 100, stereoUri},
                              {48000.0, 100, multiUri}, {96000.0, 4096, multiUri}, {44100.0, 1, stereoUri}};
    for (const RateCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.uri << " at " << c.rate << " Hz, blocks of " << c.block);
        Lv2Host host(c.rate, c.block, nullptr, c.uri);
        ASSERT_TRUE(host.open());
        host.activate();
        ASSERT_TRUE(waitForSong(host, ""));
        const int64_t frames = static_cast<int64_t>(c.block == 1 ? 0.25 * c.rate : 3.0 * c.rate);
        Position transport;
        transport.bpm = 128.0;
        transport.withBar = c.block == 100;  // bar and beat in the bar instead of the beat count
        double energy = 0.0;
        int64_t done = 0;
        while (done < frames) {
            const auto n = static_cast<uint32_t>(std::min<int64_t>(c.block, frames - done));
            host.addPosition(0, transport);
            transport.beats += n * transport.bpm / (60.0 * c.rate);
            host.run(n);
            for (uint32_t a = 0; a < audioCount; ++a) {
                for (uint32_t i = 0; i < n; ++i) {
                    const float x = host.audio[a][i];
                    // the mix within full scale; a part's own signal (before the master stage and
                    // the limiter) may stand a little above it
                    const float bound = a < 2 ? 1.0f : 2.0f;
                    ASSERT_TRUE(std::isfinite(x) && std::fabs(x) < bound) << "port " << 2 + a << ": " << x;
                    if (a < 2) energy += double(x) * x;
                }
            }
            done += n;
        }
        EXPECT_GT(energy, 0.0);
        // Veldmoor has no part ports: its instance never writes the part buffers.
        if (host.audioPorts == 2) {
            for (uint32_t a = 2; a < audioCount; ++a) {
                EXPECT_EQ(std::count(host.audio[a].begin(), host.audio[a].end(), 0.0f),
                          static_cast<long>(host.audio[a].size()));
            }
        }
        // MIDI out: the parts' channels, offs after their ons.
        ASSERT_FALSE(host.midi.empty());
        std::map<int, int> sounding;
        int64_t last = 0;
        for (const SentMidi& m : host.midi) {
            EXPECT_GE(m.frame, last);
            last = m.frame;
            const int channel = m.status & 0x0F;
            EXPECT_TRUE(channel <= 3 || channel == 9) << channel;
            const int key = channel * 128 + m.data1;
            if ((m.status & 0xF0) == 0x90) {
                EXPECT_EQ(sounding[key], 0) << "a second on before the off, channel " << channel;
                sounding[key] = 1;
                EXPECT_GE(m.data2, 1);
            } else {
                EXPECT_EQ(m.status & 0xF0, 0x80);
                EXPECT_EQ(sounding[key], 1) << "an off without its on, channel " << channel;
                sounding[key] = 0;
            }
        }
    }
}

TEST(Instrument, NoInstanceForUnsupportedRatesOrWithoutUridMap) {
    for (const char* uri : {stereoUri, multiUri}) {
        SCOPED_TRACE(uri);
        ASSERT_NE(plugin(uri), nullptr);
        for (double rate : {0.0, -44100.0, 1000.0, 1.0e7, std::nan("")}) {
            LilvInstance* instance = lilv_plugin_instantiate(plugin(uri), rate, features());
            EXPECT_EQ(instance, nullptr) << rate;
            if (instance != nullptr) lilv_instance_free(instance);
        }
        const LV2_Feature* none[] = {nullptr};
        LilvInstance* instance = lilv_plugin_instantiate(plugin(uri), 44100.0, none);
        EXPECT_EQ(instance, nullptr);
        if (instance != nullptr) lilv_instance_free(instance);
    }
}

}  // namespace
}  // namespace mpc::lv2test
