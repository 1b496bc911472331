// The parameter model: normalized-to-plain mapping, its inverse and the default texts of every
// kind, with the edges that matter (clamping, rounding halves, degenerate ranges, NaN).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "instrument/param_spec.h"
#include "plugin/plugin_base.h"

using namespace mpc;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Key, name and default value stay as ParamSpec itself sets them. The range and the label count
// are independent, so a Choice caller has to make them agree: 12 labels go with 0..11. The labels
// read L0, L1 and so on, which lets a text case tell which index was picked.
ParamSpec spec(ParamKind kind, float min, float max, int labels = 0, int decimals = 2) {
    ParamSpec s;
    s.kind = kind;
    s.min = min;
    s.max = max;
    s.decimals = decimals;
    for (int i = 0; i < labels; ++i) s.valueLabels.push_back("L" + std::to_string(i));
    return s;
}

// Serves both directions: input is normalized and expected plain in the forward test, and the
// other way round in the inverse test.
struct MappingCase {
    const char* what;
    ParamSpec spec;
    float input;
    float expected;
};

// The smallest concrete Plugin: it renders nothing and logs each parameterChanged call, so a test
// can see both that a change was reported and which value came with it.
class TestPlugin : public Plugin {
public:
    void process(const ProcessBlock&) override {}
    void parameterChanged(std::int32_t index, float plain) override { changes.push_back({index, plain}); }
    struct Change {
        std::int32_t index;
        float plain;
    };
    // In call order, so back() is the latest report and the size shows whether a call reported
    // anything.
    std::vector<Change> changes;
};

}  // namespace

TEST(ParamSpec, PlainFromNormalizedFollowsEachKindsRule) {
    // Integer inputs are chosen to land exactly on a half: over -2..2, 0.625 gives 0.625 * 4 - 2 =
    // 0.5 and must become 1, while 0.375 gives -0.5 and must become -1. Adding 0.5 and taking the
    // floor would turn the second into 0. For the choice of six, 0.52 * 5 = 2.6, so index 3 is
    // nearest.
    const MappingCase cases[] = {
        {"linear middle", spec(ParamKind::Continuous, 0, 1), 0.25f, 0.25f},
        {"linear offset range", spec(ParamKind::Continuous, -1, 3), 0.5f, 1.0f},
        {"above 1 clamps", spec(ParamKind::Continuous, 0, 1), 1.5f, 1.0f},
        {"below 0 clamps", spec(ParamKind::Continuous, 0, 1), -1.0f, 0.0f},
        {"+inf clamps", spec(ParamKind::Continuous, 0, 10), kInf, 10.0f},
        {"-inf clamps", spec(ParamKind::Continuous, 0, 10), -kInf, 0.0f},
        {"integer half rounds away from zero", spec(ParamKind::Integer, -2, 2), 0.625f, 1.0f},
        {"integer negative half rounds away", spec(ParamKind::Integer, -2, 2), 0.375f, -1.0f},
        {"integer bottom", spec(ParamKind::Integer, -12, 12), 0.0f, -12.0f},
        {"integer top", spec(ParamKind::Integer, -12, 12), 1.0f, 12.0f},
        {"integer centre", spec(ParamKind::Integer, -12, 12), 0.5f, 0.0f},
        {"choice of 12 at 1/11", spec(ParamKind::Choice, 0, 11, 12), 1.0f / 11.0f, 1.0f},
        {"choice of 12 at 1", spec(ParamKind::Choice, 0, 11, 12), 1.0f, 11.0f},
        {"choice rounds to nearest", spec(ParamKind::Choice, 0, 5, 6), 0.52f, 3.0f},
        {"choice of one label", spec(ParamKind::Choice, 0, 0, 1), 0.7f, 0.0f},
        {"choice without labels", spec(ParamKind::Choice, 0, 0), 1.0f, 0.0f},
        {"toggle at 0.5 is on", spec(ParamKind::Toggle, 0, 1), 0.5f, 1.0f},
        {"toggle below 0.5 is off", spec(ParamKind::Toggle, 0, 1), 0.49f, 0.0f},
    };
    for (const MappingCase& c : cases) {
        // The tolerance grows with the expected value, and the fixed 1e-6 keeps it above zero
        // where 0 is expected. At 12 it is about 1.2e-4, far too small to hide a wrong whole step.
        // A NaN result fails as well, since it is never within a distance.
        EXPECT_NEAR(plainFromNormalized(c.spec, c.input), c.expected, std::fabs(c.expected) * 1e-5f + 1e-6f)
            << c.what;
    }
}

TEST(ParamSpec, PlainFromNormalizedLetsNaNThroughOnlyWhereNoIndexIsNeeded) {
    // NaN equals nothing, itself included, so an equality check could not confirm it here.
    EXPECT_TRUE(std::isnan(plainFromNormalized(spec(ParamKind::Continuous, 0, 1), kNaN)));
    // Kinds that produce an index or a switch still give a usable number.
    EXPECT_EQ(plainFromNormalized(spec(ParamKind::Choice, 0, 11, 12), kNaN), 0.0f);
    EXPECT_EQ(plainFromNormalized(spec(ParamKind::Toggle, 0, 1), kNaN), 0.0f);
}

TEST(ParamSpec, NormalizedFromPlainInvertsEachKind) {
    // The linear rule is (plain - min) / (max - min): 1 in -2..2 gives 3 / 4 = 0.75, and the
    // reversed range gives (0.25 - 1) / (0 - 1) = 0.75. With min equal to max that would divide by
    // zero, so the result must be 0 whatever the plain value. A toggle is not inverted exactly:
    // 0.5 counts as on and comes back as 1.
    const MappingCase cases[] = {
        {"toggle at 0.5 is on", spec(ParamKind::Toggle, 0, 1), 0.5f, 1.0f},
        {"toggle low is off", spec(ParamKind::Toggle, 0, 1), 0.2f, 0.0f},
        {"choice of 12, index 5", spec(ParamKind::Choice, 0, 11, 12), 5.0f, 5.0f / 11.0f},
        {"choice above range", spec(ParamKind::Choice, 0, 11, 12), 20.0f, 1.0f},
        {"choice below range", spec(ParamKind::Choice, 0, 11, 12), -3.0f, 0.0f},
        {"choice of one label", spec(ParamKind::Choice, 0, 0, 1), 0.0f, 0.0f},
        {"min equals max", spec(ParamKind::Continuous, 3, 3), 3.0f, 0.0f},
        {"min equals max, other value", spec(ParamKind::Continuous, 3, 3), 7.0f, 0.0f},
        {"linear above range", spec(ParamKind::Continuous, 0, 1), 2.0f, 1.0f},
        {"linear below range", spec(ParamKind::Continuous, 0, 1), -1.0f, 0.0f},
        {"linear offset range", spec(ParamKind::Continuous, -1, 3), 1.0f, 0.5f},
        {"integer", spec(ParamKind::Integer, -2, 2), 1.0f, 0.75f},
        {"integer above range", spec(ParamKind::Integer, -2, 2), 5.0f, 1.0f},
        {"reversed range", spec(ParamKind::Continuous, 1, 0), 0.25f, 0.75f},
        {"NaN stores nothing harmful", spec(ParamKind::Continuous, 0, 1), kNaN, 0.0f},
        {"+inf clamps", spec(ParamKind::Continuous, 0, 1), kInf, 1.0f},
    };
    for (const MappingCase& c : cases) {
        // A fixed tolerance is enough because the expected results all lie in 0..1.
        EXPECT_NEAR(normalizedFromPlain(c.spec, c.input), c.expected, 1e-5f) << c.what;
    }
}

TEST(ParamSpec, WholeNumberKindsRoundTripEveryValue) {
    // Steps such as 1/11, 1/24 and 1/5 have no exact float form, so these ranges show whether the
    // error of the stored fraction can push a value onto its neighbour.
    const ParamSpec kinds[] = {spec(ParamKind::Integer, -12, 12), spec(ParamKind::Integer, -2, 2),
                               spec(ParamKind::Integer, 0, 5), spec(ParamKind::Choice, 0, 11, 12),
                               spec(ParamKind::Choice, 0, 8, 9)};
    for (const ParamSpec& s : kinds) {
        // The bounds above are whole numbers, so the casts lose nothing and the loop reaches both
        // ends.
        const int lo = static_cast<int>(s.min);
        const int hi = static_cast<int>(s.max);
        for (int v = lo; v <= hi; ++v) {
            // Exact equality is right here: 1 of 0..11 is stored as roughly 0.0909, and the
            // product with 11 may miss 1 slightly, but rounding to the nearest whole number on the
            // way back removes that error.
            EXPECT_EQ(plainFromNormalized(s, normalizedFromPlain(s, static_cast<float>(v))),
                      static_cast<float>(v))
                << "range " << lo << ".." << hi << " value " << v;
        }
    }
}

TEST(ParamSpec, DefaultTextOfEachKind) {
    struct TextCase {
        const char* what;
        ParamSpec spec;
        float plain;
        const char* expected;
    };
    // Integer text is not held to the spec's range: 1e10 in -12..12 shows the largest 32-bit
    // value, not 12. It must saturate before conversion, because casting a float that does not fit
    // an int is undefined. Choice text does clamp, to the first or last label. For continuous
    // values the sign depends on the rounded digits: -0.004 at two decimals would be -0.00 and
    // loses its minus, while -0.006 rounds to -0.01 and keeps it.
    const TextCase cases[] = {
        {"integer rounds half away", spec(ParamKind::Integer, -12, 12), 1.5f, "2"},
        {"integer negative half", spec(ParamKind::Integer, -12, 12), -1.5f, "-2"},
        {"integer below half", spec(ParamKind::Integer, -12, 12), 0.49f, "0"},
        {"integer saturates high", spec(ParamKind::Integer, -12, 12), 1e10f, "2147483647"},
        {"integer saturates low", spec(ParamKind::Integer, -12, 12), -1e10f, "-2147483648"},
        {"integer NaN shows zero", spec(ParamKind::Integer, -12, 12), kNaN, "0"},
        {"choice NaN takes the first", spec(ParamKind::Choice, 0, 2, 3), kNaN, "L0"},
        {"choice label", spec(ParamKind::Choice, 0, 2, 3), 1.0f, "L1"},
        {"choice above range takes the last", spec(ParamKind::Choice, 0, 2, 3), 7.0f, "L2"},
        {"choice below range takes the first", spec(ParamKind::Choice, 0, 2, 3), -2.0f, "L0"},
        {"choice without labels", spec(ParamKind::Choice, 0, 0), 0.0f, ""},
        {"toggle at 0.5", spec(ParamKind::Toggle, 0, 1), 0.5f, "On"},
        {"toggle below 0.5", spec(ParamKind::Toggle, 0, 1), 0.4999f, "Off"},
        {"continuous drops the sign of a zero", spec(ParamKind::Continuous, -1, 1), -0.004f, "0.00"},
        {"continuous keeps a real sign", spec(ParamKind::Continuous, -1, 1), -0.006f, "-0.01"},
        {"continuous decimals", spec(ParamKind::Continuous, 0, 10, 0, 3), 3.14159f, "3.142"},
        {"continuous no decimals, zero", spec(ParamKind::Continuous, -1, 1, 0, 0), -0.4f, "0"},
        {"continuous no decimals, negative", spec(ParamKind::Continuous, -1, 1, 0, 0), -0.6f, "-1"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(defaultText(c.spec, c.plain), c.expected) << c.what;
}

TEST(ParamSpec, MakeChoiceSpecSpansTheLabels) {
    // The last argument is the index of the default label, a plain value and not a normalized one.
    const ParamSpec s = makeChoiceSpec("run", "Run", {"Always", "Transport", "Pad Hold"}, 2);
    EXPECT_EQ(s.kind, ParamKind::Choice);
    EXPECT_EQ(s.key, "run");
    EXPECT_EQ(s.name, "Run");
    EXPECT_EQ(s.label, "");
    EXPECT_EQ(s.min, 0.0f);
    EXPECT_EQ(s.max, 2.0f);
    EXPECT_EQ(s.defaultValue, 2.0f);
    EXPECT_TRUE(s.automatable);
    // Must stop the test on a mismatch, since the next line reads element 2.
    ASSERT_EQ(s.valueLabels.size(), 3u);
    EXPECT_EQ(s.valueLabels[2], "Pad Hold");
    // With no labels the upper bound stays 0; a bare count minus one would give -1, or wrap around
    // in unsigned arithmetic.
    EXPECT_EQ(makeChoiceSpec("none", "None", {}, 0).max, 0.0f);
}

TEST(PluginBase, AddParameterNumbersInCallOrderAndStartsAtTheDefault) {
    TestPlugin plugin;
    EXPECT_EQ(plugin.addParameter(spec(ParamKind::Continuous, 0, 1)), 0);
    EXPECT_EQ(plugin.addParameter(makeChoiceSpec("genre", "Genre", std::vector<std::string>(12, "g"), 1)), 1);
    ParamSpec ro = spec(ParamKind::Integer, 0, 5);
    // Read-only parameters take their index from the same sequence; what differs is that the
    // automatable flag ends up false.
    EXPECT_EQ(plugin.addReadOnlyParameter(ro), 2);
    // values holds normalized numbers: default index 1 of 12 labels is stored as 1 / 11.
    EXPECT_FLOAT_EQ(plugin.values[1], 1.0f / 11.0f);
    EXPECT_TRUE(plugin.params[1].automatable);
    EXPECT_FALSE(plugin.params[2].automatable);
    // The cells are one fixed array: a full table takes no more parameters and keeps its values.
    plugin.setNormalizedValue(0, 0.25f);
    while (plugin.parameterCount() < kParameterCapacity) {
        // Read before the call, because a successful add raises the count. The assertion also ends
        // the loop: if an add were refused early, the count would stop growing and the loop would
        // never finish.
        const std::int32_t next = plugin.parameterCount();
        ASSERT_EQ(plugin.addParameter(spec(ParamKind::Continuous, 0, 1)), next);
    }
    EXPECT_EQ(plugin.addParameter(spec(ParamKind::Continuous, 0, 1)), -1);
    EXPECT_EQ(plugin.parameterCount(), kParameterCapacity);
    // Exact comparison works because 0.25 has an exact float form. The value was set before the
    // table filled up, so it also shows that the later adds left it alone.
    EXPECT_EQ(plugin.values[0], 0.25f);
    EXPECT_FLOAT_EQ(plugin.values[1], 1.0f / 11.0f);
}

TEST(PluginBase, SetPlainValueStoresTheMappedValueAndReportsTheChange) {
    TestPlugin plugin;
    plugin.addParameter(spec(ParamKind::Integer, -2, 2));
    plugin.setPlainValue(0, 1.0f);
    // Plain 1 in -2..2 is stored as (1 + 2) / 4.
    EXPECT_FLOAT_EQ(plugin.values[0], 0.75f);
    ASSERT_EQ(plugin.changes.size(), 1u);
    EXPECT_EQ(plugin.changes[0].index, 0);
    EXPECT_EQ(plugin.changes[0].plain, 1.0f);
    plugin.setPlainValue(0, 9.0f);
    EXPECT_FLOAT_EQ(plugin.values[0], 1.0f);
    // The report carries the value that took effect, not the one asked for: 9 clamps to normalized
    // 1, which is plain 2.
    EXPECT_EQ(plugin.changes.back().plain, 2.0f);
    // Out-of-range indices are ignored and report nothing.
    plugin.setPlainValue(-1, 0.0f);
    // With one parameter registered, 1 is the first index past the end.
    plugin.setPlainValue(1, 0.0f);
    EXPECT_EQ(plugin.changes.size(), 2u);
}

TEST(PluginBase, DisplayStringFallsBackToTheDefaultText) {
    TestPlugin plugin;
    plugin.addParameter(makeChoiceSpec("t", "T", {"1/16", "1/8", "1/8 Dot"}, 2));
    plugin.addParameter(spec(ParamKind::Toggle, 0, 1));
    // The default index 2 is stored as normalized 1, so the text has to be found by mapping back
    // to the index first.
    EXPECT_EQ(plugin.displayString(0), "1/8 Dot");
    EXPECT_EQ(plugin.displayString(1), "Off");
    // Only indices 0 and 1 exist, so this asks past the end and gets an empty text.
    EXPECT_EQ(plugin.displayString(2), "");
}
