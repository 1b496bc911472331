// The host record as a host reads it right after VSTPluginMain: identity, counts, flags,
// layout, and creation without a callback or with a host that refuses the version query.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "tests/plugin/host_fixture.h"

using namespace mpc;
using namespace mpc::testhost;

namespace {

// Copies the bytes instead of casting the pointer, so reading at a bare offset breaks no alignment
// or aliasing rule. The offset must leave four bytes inside the record.
std::int32_t rawInt(const AEffect* effect, std::size_t offset) {
    std::int32_t v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(effect) + offset, sizeof v);
    return v;
}

}  // namespace

TEST(HostRecord, FieldsCarryTheInstrumentsIdentityAndCounts) {
    TestHost host;
    ASSERT_TRUE(host.open());
    const AEffect* e = host.effect;
    EXPECT_EQ(e->magic, 0x56737450);
    // Packs to 0x566D6472, the same number the layout test reads back by raw offset.
    EXPECT_EQ(e->uniqueID, ('V' << 24) | ('m' << 16) | ('d' << 8) | 'r');
    EXPECT_EQ(e->version, 1000);
    EXPECT_EQ(e->numParams, 465);
    EXPECT_EQ(e->numPrograms, 12);
    EXPECT_EQ(e->numInputs, 0);
    EXPECT_EQ(e->numOutputs, 2);
    // 256 + 32 + 16: in VST 2 these bits mark an instrument, state kept as chunks, and support for
    // processReplacing.
    EXPECT_EQ(e->flags, 304);
    EXPECT_EQ(e->initialDelay, 0);
    EXPECT_EQ(e->realQualities, 0);
    EXPECT_EQ(e->offQualities, 0);
    EXPECT_EQ(e->ioRatio, 1.0f);
    EXPECT_EQ(e->resvd1, 0);
    EXPECT_EQ(e->resvd2, 0);
    EXPECT_EQ(e->user, nullptr);
    EXPECT_NE(e->object, nullptr);
    EXPECT_NE(e->dispatcher, nullptr);
    EXPECT_NE(e->setParameter, nullptr);
    EXPECT_NE(e->getParameter, nullptr);
    EXPECT_NE(e->processReplacing, nullptr);
    // The accumulating and double-precision entry points stay null, leaving processReplacing as
    // the only audio call a host can make.
    EXPECT_EQ(e->process, nullptr);
    EXPECT_EQ(e->processDoubleReplacing, nullptr);
    for (unsigned char c : e->future) EXPECT_EQ(c, 0);
    EXPECT_EQ(host.versionQueries.load(), 1);
}

TEST(HostRecord, LayoutMatchesTheTargetsPointerWidth) {
    TestHost host;
    ASSERT_TRUE(host.open());
    // Offsets shift with pointer size and padding. The parameter count, for example, follows the
    // magic, four pointers and the program count: 4 + 4 padding + 32 + 4 = 44 with 8-byte
    // pointers, 4 + 16 + 4 = 24 with 4-byte ones.
    const bool wide = sizeof(void*) == 8;
    EXPECT_EQ(sizeof(AEffect), wide ? 192u : 144u);
    EXPECT_EQ(offsetof(AEffect, object), wide ? 96u : 64u);
    // Read by raw offset, as a host compiled elsewhere would.
    EXPECT_EQ(rawInt(host.effect, wide ? 44 : 24), 465);
    EXPECT_EQ(rawInt(host.effect, wide ? 56 : 36), 304);
    EXPECT_EQ(rawInt(host.effect, wide ? 112 : 72), 0x566D6472);
    EXPECT_EQ(rawInt(host.effect, wide ? 116 : 76), 1000);
}

TEST(HostRecord, NullCallbackStillYieldsAWorkingPlugin) {
    // The first option withholds the callback, so the version answer beside it is never asked for
    // and the query count stays 0.
    TestHost host(HostOptions{true, 2400});
    ASSERT_TRUE(host.open());
    EXPECT_EQ(host.versionQueries.load(), 0);
    EXPECT_EQ(host.paramName(0), "Volume");
    // Without a callback there is no time query, and audio still renders.
    host.resume();
    StereoBlock block = host.render(1024);
    EXPECT_TRUE(allFinite(block.left));
    EXPECT_EQ(host.timeQueries.load(), 0);
}

TEST(HostRecord, HostAnsweringZeroToTheVersionQueryGetsNoPlugin) {
    TestHost host(HostOptions{false, 0});
    EXPECT_FALSE(host.open());
    // One query shows that creation got as far as asking and was turned down by the answer.
    EXPECT_EQ(host.versionQueries.load(), 1);
}

TEST(HostRecord, InstancesAreIndependentRecordsAndObjects) {
    TestHost a;
    TestHost b;
    ASSERT_TRUE(a.open());
    ASSERT_TRUE(b.open());
    EXPECT_NE(a.effect, b.effect);
    EXPECT_NE(a.effect->object, b.effect->object);
    a.setParameter(0, 0.9f);
    EXPECT_FLOAT_EQ(a.getParameter(0), 0.9f);
    // The second instance still reads the default, so parameter values belong to each object and
    // aren't shared through the library.
    EXPECT_FLOAT_EQ(b.getParameter(0), 0.5f);
}
