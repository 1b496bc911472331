// Display texts as the host reads them: percentages, signed offsets, units, pixel codes, the
// default texts of toggles and choices, and the info read-outs of the start-up song.
#include <gtest/gtest.h>

#include <string>

#include "tests/plugin/host_fixture.h"

using namespace mpc;
using namespace mpc::testhost;

// All cases run on one open instance, so a row sets its own value before its text is read. Offset
// 36 reads (value - 0.5) * 200, so 0.75 gives "+50", and a centred offset still carries its plus
// sign. Index 14 spans -12 to +12 semitones: 9/24 gives 9 - 12 = "-3 st".
TEST(DisplayText, ValuesReadAsPercentagesOffsetsAndUnits) {
    TestHost host;
    ASSERT_TRUE(host.open());
    struct Case {
        std::int32_t index;
        float normalized;
        const char* text;
    };
    // clang-format off
    const Case cases[] = {
        {0, 0.5f, "100%"},       {0, 1.0f, "200%"},       {0, 0.0f, "0%"},
        {36, 0.5f, "+0"},        {36, 0.0f, "-100"},      {36, 0.75f, "+50"},
        {45, 1.0f, "+100"},      {12, 0.0f, "50%"},       {12, 1.0f, "67%"},
        {14, 9.0f / 24.0f, "-3 st"}, {14, 0.5f, "+0 st"}, {14, 1.0f, "+12 st"},
        {46, 0.5f, "+0 oct"},    {49, 1.0f, "+2 oct"},    {47, 0.0f, "-2 oct"},
        {11, 0.5f, "50%"},       {16, 0.75f, "75%"},      {62, 0.45f, "45%"},
        {70, 0.25f, "25%"},      {6, 1.0f, "On"},         {21, 0.0f, "Off"},
        {2, 3.0f / 11.0f, "RnB"}, {61, 0.4f, "1/8 Dot"},  {7, 1.0f, "Pad Hold"},
        {13, 0.5f, "Tunnel"},
    };
    // clang-format on
    for (const Case& c : cases) {
        host.setParameter(c.index, c.normalized);
        EXPECT_EQ(host.paramDisplay(c.index), c.text) << "index " << c.index << " at " << c.normalized;
    }
}

TEST(DisplayText, PixelsShowTheirColourCode) {
    TestHost host;
    ASSERT_TRUE(host.open());
    host.setParameter(463, 1.0f);
    EXPECT_EQ(host.paramDisplay(463), "5");
    // 0.4 * 5 is code 2, on the same scale that reads 5 at full value.
    host.setParameter(80, 0.4f);
    EXPECT_EQ(host.paramDisplay(80), "2");
}

TEST(DisplayText, InfoTextsDescribeTheStartUpSong) {
    TestHost host;
    ASSERT_TRUE(host.open());
    EXPECT_EQ(host.paramDisplay(72), "SEED 3C7A91D6");
    const std::string name = host.readString(effGetParamDisplay, 71, 256).text;
    const std::string genre = "   \xC2\xB7   Hyperpop";
    // Keeps the unsigned subtraction below from wrapping, and requires some name text ahead of the
    // 16-byte suffix, in which the middle dot takes two bytes of UTF-8.
    ASSERT_GT(name.size(), genre.size());
    EXPECT_EQ(name.substr(name.size() - genre.size()), genre);
    for (std::int32_t i = 73; i <= 79; ++i) EXPECT_FALSE(host.paramDisplay(i).empty()) << i;
    const std::string drums = host.paramDisplay(79);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_TRUE(drums.rfind("Kit  \xC2\xB7  ", 0) == 0 || drums == "off") << drums;
}

TEST(DisplayText, KeyInfoShowsTheEnginesTransposition) {
    TestHost host;
    ASSERT_TRUE(host.open());
    host.resume();
    host.render(512);
    // Read at no shift and used as the baseline, so the test doesn't depend on which key the song
    // has.
    const std::string plainKey = host.readString(effGetParamDisplay, 73, 256).text;
    host.setParameter(14, 14.0f / 24.0f);  // key shift +2
    host.render(512);
    EXPECT_EQ(host.readString(effGetParamDisplay, 73, 256).text, plainKey + "   (+2 st)");
    host.setParameter(14, 9.0f / 24.0f);  // key shift -3
    host.render(512);
    EXPECT_EQ(host.readString(effGetParamDisplay, 73, 256).text, plainKey + "   (-3 st)");
    // Back at the centre the suffix must vanish altogether, not read "(+0 st)".
    host.setParameter(14, 0.5f);
    host.render(512);
    EXPECT_EQ(host.readString(effGetParamDisplay, 73, 256).text, plainKey);
}
