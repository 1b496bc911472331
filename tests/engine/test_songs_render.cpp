// Generated songs through the whole engine: audible, finite and within full scale, every present
// part contributes, and the same song renders to the same samples.
#include <gtest/gtest.h>

#include <vector>

#include "engine/playback.h"
#include "engine_rig.h"

namespace mpc {
namespace {

// One generator input: test::generatedSong builds the song from this pair, and the failure trace
// prints the seed in hex beside the genre.
struct SongCase {
    uint32_t seed;
    int32_t genre;
};

const SongCase songCases[] = {{0x12345678u, 1}, {0xCAFEF00Du, 3}, {7u, 6}, {0x0BADBEEFu, 8}, {424242u, 11}};

TEST(SongsRender, GeneratedSongsAreAudibleFiniteAndWithinFullScale) {
    for (const SongCase& c : songCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.seed << " genre " << std::dec << c.genre);
        auto song = test::generatedSong(c.seed, c.genre);
        // Each song plays once with default and once with wet values. Every pass gets a new
        // engine, so no tail or meter from the first can make the second look audible.
        for (const test::Values& values : {test::defaultValues(), test::wetValues()}) {
            auto engine = test::makeEngine(44100.0);
            // The engine is handed the bare pointer while the test keeps ownership. The song is
            // declared outside this loop and so outlives each engine that plays it.
            engine->song.store(song.get());
            test::Values v = values;
            v[paramVolume] = 1.0f;  // push the limiter
            test::Renderer renderer{*engine, v.data()};
            renderer.run(44100 * 4, 256);
            EXPECT_GT(test::energy(renderer.left), 0.0);
            EXPECT_GT(test::energy(renderer.right), 0.0);
            EXPECT_TRUE(test::allFiniteWithin(renderer.left, 1.0f));
            EXPECT_TRUE(test::allFiniteWithin(renderer.right, 1.0f));
        }
    }
}

TEST(SongsRender, EveryPresentPartContributesWhenPlayedAlone) {
    for (const SongCase& c : songCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.seed << " genre " << std::dec << c.genre);
        auto song = test::generatedSong(c.seed, c.genre);
        for (int32_t part = 0; part < trackCount; ++part) {
            const Track& track = song->tracks[part];
            if (!track.active || track.events.empty()) continue;
            SCOPED_TRACE(part);
            auto engine = test::makeEngine(44100.0);
            engine->song.store(song.get());
            test::Values values = test::dryValues();
            // Lower density thins the notes out, so full density keeps a sparse part from going
            // through its loop unheard.
            values[paramDensity] = 1.0f;
            for (int32_t other = 0; other < trackCount; ++other) {
                // The mute values lie in a row from paramMute, one per part: 0 lets the tested
                // part through and 1 silences the rest.
                values[paramMute + other] = other == part ? 0.0f : 1.0f;
            }
            test::Renderer renderer{*engine, values.data()};
            // one pass of the part's loop at 120 beats per minute, stopping once it is heard
            const int64_t loopFrames = static_cast<int64_t>(track.loopTicks) * 22050 / 24 + 4410;
            bool heard = false;
            // A 96-tick loop gives 96 * 22050 / 24 + 4410 = 92610 frames, at most 21 blocks of
            // 4410. The extra tenth of a second leaves room for a note at the very end of the
            // loop.
            for (int64_t done = 0; done < loopFrames && !heard; done += 4410) {
                renderer.block(4410);
                heard = test::energy(renderer.left) > 0.0 && engine->partMeter[part].load() > 0.0f;
            }
            EXPECT_TRUE(heard);
            // Exact zero is required: a muted part that leaked even faintly into its meter would
            // fail here.
            for (int32_t other = 0; other < trackCount; ++other) {
                if (other != part) {
                    EXPECT_EQ(engine->meterPeak[other], 0.0f) << "part " << other;
                }
            }
        }
    }
}

TEST(SongsRender, TheSameSongRendersToTheSameSamples) {
    auto song = test::generatedSong(0x5EED5EEDu, 5);
    std::vector<float> takes[2];
    // Each take starts from a new engine, because phases, counters and effect lines left by the
    // first would change the second.
    for (auto& take : takes) {
        auto engine = test::makeEngine(44100.0);
        engine->song.store(song.get());
        const test::Values values = test::wetValues();
        test::Renderer renderer{*engine, values.data()};
        renderer.run(44100 * 2, 300);
        take = renderer.left;
        // The right channel goes behind the left, so one vector comparison covers both.
        take.insert(take.end(), renderer.right.begin(), renderer.right.end());
    }
    EXPECT_TRUE(takes[0] == takes[1]);
    // Two silent takes would also be equal, so the match only counts if something sounded.
    EXPECT_GT(test::energy(takes[0]), 0.0);
}

}  // namespace
}  // namespace mpc
