// The plug-in object's life with its worker thread: instances seed their entropy apart, a
// close while the worker is composing waits for it, and many instances come and go cleanly.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/plugin/host_fixture.h"
#include "tests/plugin/worker_rig.h"

using namespace mpc;
using namespace mpc::testhost;

namespace {

std::uint32_t seedInPlay(TestHost& host) {
    ChunkExtension e;
    return readExtension(host.getChunk(), e) ? e.seed : 0u;
}

}  // namespace

TEST(Lifecycle, TwoInstancesRollDifferentSeeds) {
    TestHost a;
    TestHost b;
    ASSERT_TRUE(a.open() && b.open());
    const std::uint32_t startup = 0x3C7A91D6u;
    ASSERT_EQ(seedInPlay(a), startup);
    ASSERT_EQ(seedInPlay(b), startup);
    a.setParameter(1, 1.0f);  // roll
    b.setParameter(1, 1.0f);
    ASSERT_TRUE(
        waitUntil([&] { return seedInPlay(a) != startup && seedInPlay(b) != startup; }, workerWaitMs));
    EXPECT_NE(seedInPlay(a), seedInPlay(b));
}

TEST(Lifecycle, CloseWhileTheWorkerComposesWaitsForIt) {
    for (int round = 0; round < 4; ++round) {
        auto host = std::make_unique<TestHost>();
        ASSERT_TRUE(host->open());
        host->resume();
        host->setParameter(1, 1.0f);  // roll: the worker starts composing within a pass
        host->render(2048);
        host->close();  // joins the worker; nothing it uses is freed before
        EXPECT_FALSE(host->open());
    }
}

TEST(Lifecycle, ManyInstancesComeAndGo) {
    std::vector<std::unique_ptr<TestHost>> hosts;
    for (int i = 0; i < 6; ++i) {
        hosts.push_back(std::make_unique<TestHost>());
        ASSERT_TRUE(hosts.back()->open());
    }
    for (auto& host : hosts) {
        host->resume();
        StereoBlock block = host->render(1024);
        EXPECT_TRUE(allFinite(block.left));
    }
    hosts.clear();
    TestHost last;
    EXPECT_TRUE(last.open());
    EXPECT_EQ(last.paramName(2), "Genre");
}
