// The format-neutral instrument: the store rule every shell keeps its values by, the keys and
// names the table expands to, the host's rate and tempo, MIDI bytes as engine events, and the
// instrument itself under a shell that is nothing but plain cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/parameters.h"
#include "instrument/buttons.h"
#include "instrument/display_text.h"
#include "instrument/host_input.h"
#include "instrument/instrument.h"
#include "instrument/param_spec.h"
#include "instrument/parameter_keys.h"
#include "instrument/store_rule.h"
#include "worker/request_record.h"

using namespace mpc;

namespace {

// NaN compares false with every number, itself included, so range tests alone cannot place it. The
// cases that offer it expect the parameter's default instead.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
// The infinities do compare, so they are expected to clamp like any number too large or too small:
// +inf on 0 to 1 keeps 1, -inf on -2 to 2 keeps -2.
const float kInf = std::numeric_limits<float>::infinity();

// Clamping and rounding act together here. For an integer on -2 to 2, an offered 7.2 must end at
// 2; for a toggle, 0.5 is the lowest value that counts as on, and 9 still gives exactly 1.
TEST(StoreRule, EachKindKeepsItsValueInRangeAndWholeWhereItSteps) {
    struct Case {
        const char* what;
        ParamKind kind;
        // plain is what a host offers, kept is what must remain of it. defaultValue matters in the
        // NaN rows, which is why those defaults differ from the value a plain clamp to the minimum
        // would give.
        float min, max, defaultValue, plain, kept;
    };
    // clang-format off
    const Case cases[] = {
        {"continuous inside",           ParamKind::Continuous, 0, 1,   0.5f, 0.3f,  0.3f},
        {"continuous above",            ParamKind::Continuous, 0, 1,   0.5f, 1.7f,  1.0f},
        {"continuous below",            ParamKind::Continuous, 0, 1,   0.5f, -2.0f, 0.0f},
        {"continuous +inf",             ParamKind::Continuous, 0, 1,   0.5f, kInf,  1.0f},
        {"continuous NaN: the default", ParamKind::Continuous, 0, 1,   0.35f, kNaN, 0.35f},
        {"reversed range clamps",       ParamKind::Continuous, 1, 0,   0.5f, 3.0f,  1.0f},
        {"toggle snaps on at 0.5",      ParamKind::Toggle,     0, 1,   0.0f, 0.5f,  1.0f},
        {"toggle snaps off below",      ParamKind::Toggle,     0, 1,   1.0f, 0.49f, 0.0f},
        {"toggle far above is on",      ParamKind::Toggle,     0, 1,   0.0f, 9.0f,  1.0f},
        {"toggle NaN: the default",     ParamKind::Toggle,     0, 1,   1.0f, kNaN,  1.0f},
        {"integer rounds",              ParamKind::Integer,  -12, 12,  0.0f, 2.6f,  3.0f},
        {"integer half away from zero", ParamKind::Integer,  -12, 12,  0.0f, -2.5f, -3.0f},
        {"integer clamps then rounds",  ParamKind::Integer,   -2, 2,   0.0f, 7.2f,  2.0f},
        {"integer -inf",                ParamKind::Integer,   -2, 2,   0.0f, -kInf, -2.0f},
        {"integer NaN: the default",    ParamKind::Integer,   -2, 2,   1.0f, kNaN,  1.0f},
        {"choice rounds",               ParamKind::Choice,     0, 11,  1.0f, 4.5f,  5.0f},
        {"choice above the labels",     ParamKind::Choice,     0, 11,  1.0f, 30.0f, 11.0f},
        {"choice NaN: the default",     ParamKind::Choice,     0, 11,  1.0f, kNaN,  1.0f},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Exact float comparison is intended: a value inside a continuous range must come back
        // untouched, and stepped kinds must land on whole numbers, with no tolerance for either.
        EXPECT_EQ(storedPlain(c.kind, c.min, c.max, c.defaultValue, c.plain), c.kept) << c.what;
    }
}

// This overload takes only an index and finds kind, range and default in the parameter table. The
// key shift shows the range at work: 12.6 would round to 13, yet 12 is kept because that is the
// upper end.
TEST(StoreRule, ByIndexFollowsTheTableRow) {
    EXPECT_EQ(storedPlain(paramGenre, kNaN), 1.0f);       // the genre's default
    EXPECT_EQ(storedPlain(paramGenre, 2.5f), 3.0f);       // a choice
    EXPECT_EQ(storedPlain(paramKeyShift, 12.6f), 12.0f);  // an integer, clamped
    EXPECT_EQ(storedPlain(paramPlay, kNaN), 1.0f);        // a toggle that defaults on
    EXPECT_EQ(storedPlain(paramOctave + 3, -2.4f), -2.0f);
    EXPECT_EQ(storedPlain(paramDelayMix, kNaN), 0.3f);
    // An index just past the end and one below zero both give 0 for an offered 0.7, so a wrong
    // index has a defined result.
    EXPECT_EQ(storedPlain(parameterTotal, 0.7f), 0.0f);  // past the table
    EXPECT_EQ(storedPlain(-1, 0.7f), 0.0f);
}

// The VST keeps a normalized cell per parameter and reads its plain value back through the
// mapping; the LV2 keeps the plain value the store rule leaves. Both must hold the same plain
// value for whatever a host sends, or the two plug-ins play a song differently.
TEST(StoreRule, AVstStoreAndAnLv2StoreKeepTheSamePlainValue) {
    const std::vector<ParamSpec> specs = parameterSpecs();
    // The loop below indexes specs by parameter number, so a wrong size has to end the test here.
    ASSERT_EQ(static_cast<int32_t>(specs.size()), parameterTotal);
    // The values reach past both ends of the ranges and fall on either side of the rounding
    // points. None sits exactly on a half, where a tiny error from the trip through the normalized
    // form could tip the rounding the other way.
    const float offered[] = {-30.0f, -12.0f, -2.4f, -1.0f, -0.3f, 0.0f, 0.1f, 0.3f,  0.49f,
                             0.51f,  0.75f,  1.0f,  1.4f,  2.6f,  3.7f, 4.2f, 11.0f, 40.0f};
    for (int32_t i = 0; i < plainValueCount; ++i) {
        const ParamSpec& spec = specs[static_cast<size_t>(i)];
        for (float v : offered) {
            // This is the VST's path: plain to normalized, then back to plain. Scaling there and
            // back may cost the last bits of a float, hence the small tolerance against the value
            // stored directly.
            const float vst = plainFromNormalized(spec, normalizedFromPlain(spec, v));
            EXPECT_NEAR(vst, storedPlain(i, v), 1e-6f) << spec.key << " given " << v;
        }
    }
}

TEST(ParameterKeys, RowsExpandInIndexOrder) {
    const std::vector<std::string> keys = parameterKeys(parameterTotal);
    const std::vector<std::string> names = parameterNames(parameterTotal);
    ASSERT_EQ(static_cast<int32_t>(keys.size()), parameterTotal);
    ASSERT_EQ(static_cast<int32_t>(names.size()), parameterTotal);
    struct Case {
        int32_t index;
        const char* key;
        const char* name;
    };
    // Pixels run row by row, while their key names the column first. The last one is px31_11, so a
    // row has 32 columns, and offset 2 * 32 + 5 = 69 is column 5 of row 2.
    const Case cases[] = {
        {paramVolume, "volume", "Volume"},
        {paramLevel + 2, "basslvl", "Bass Level"},
        {paramOctave + 3, "textureoct", "Texture Octave"},  // four octaves: no drums
        {paramEcho, "leadecho", "Lead Echo"},               // right after the four octaves
        {paramInfoPart + 4, "infodrums", "Drums Info"},
        {paramPixel + 2 * pixelColumns + 5, "px5_2", "Px 5 2"},  // column 5, row 2
        {paramPixel + pixelParamCount - 1, "px31_11", "Px 31 11"},
        {paramSongCode, "songcode", "Song Code"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keys[static_cast<size_t>(c.index)], c.key) << c.index;
        EXPECT_EQ(names[static_cast<size_t>(c.index)], c.name) << c.index;
    }
    // A shorter list is the same list cut.
    const std::vector<std::string> controls = parameterKeys(paramInfoName);
    // std::equal takes its length from the first list alone, so the sizes are checked before the
    // two are walked together.
    ASSERT_EQ(static_cast<int32_t>(controls.size()), paramInfoName);
    EXPECT_TRUE(std::equal(controls.begin(), controls.end(), keys.begin()));
}

TEST(ParameterKeys, DescriptorsCarryTheRows) {
    const std::vector<ParamSpec> specs = parameterSpecs();
    const ParamSpec& genre = specs[static_cast<size_t>(paramGenre)];
    EXPECT_EQ(genre.kind, ParamKind::Choice);
    // Twelve labels serve the choices 0 to 11. The size is asserted first because reading label 11
    // of a shorter list would run past its end.
    ASSERT_EQ(genre.valueLabels.size(), 12u);
    EXPECT_EQ(genre.valueLabels[11], "Future RnB");
    EXPECT_EQ(specs[static_cast<size_t>(paramKeyShift)].label, "st");
    for (int32_t i = 0; i < parameterTotal; ++i) {
        const ParamSpec& spec = specs[static_cast<size_t>(i)];
        // The read-only parameters are the read-outs a state saves as their default.
        EXPECT_EQ(spec.readOut, i >= paramInfoName) << spec.key;
        // paramInfoName is the one dividing line: below it a parameter can be automated and is no
        // read-out, from it onward the reverse. A parameter inserted on the wrong side fails here
        // under its key.
        EXPECT_EQ(spec.automatable, i < paramInfoName) << spec.key;
    }
}

TEST(DisplayText, ValuesShowInTheirUnits) {
    const std::vector<ParamSpec> specs = parameterSpecs();
    // The text is not always the plain value times 100. Volume 0.5 reads 100%, swing covers 50% to
    // 67% over 0 to 1, and tone and length count from the middle: (0.75 - 0.5) * 200 gives +50,
    // and 0.25 gives -50.
    const struct {
        int32_t index;
        float plain;
        const char* text;  // null: the kind's default text stands
    } cases[] = {
        {paramVolume, 0.5f, "100%"},       {paramKeyShift, 3.0f, "+3 st"},
        {paramKeyShift, -12.0f, "-12 st"}, {paramOctave + 3, -1.0f, "-1 oct"},
        {paramTone + 4, 0.75f, "+50"},     {paramLength, 0.25f, "-50"},
        {paramSwing, 0.0f, "50%"},         {paramSwing, 1.0f, "67%"},
        {paramDensity, 0.424f, "42%"},     {paramEcho + 4, 0.2f, "20%"},
        {paramPixel + 7, 4.0f, "4"},       {paramGenre, 3.0f, nullptr},
        {paramPlay, 1.0f, nullptr},        {paramDelayTime, 2.0f, nullptr},
    };
    for (const auto& c : cases) {
        std::string text;
        // The return value tells whether valueText supplied a text of its own. Choices and toggles
        // are expected to return false, leaving the wording to the caller.
        const bool own = valueText(c.index, specs[static_cast<size_t>(c.index)], c.plain, text);
        EXPECT_EQ(own, c.text != nullptr) << specs[static_cast<size_t>(c.index)].key;
        // The expectation above does not stop the test when it fails, so the null check is
        // repeated: comparing a std::string with a null pointer is undefined.
        if (own && c.text != nullptr) {
            EXPECT_EQ(text, c.text) << specs[static_cast<size_t>(c.index)].key;
        }
    }
}

TEST(Buttons, AreTheTriggersOnly) {
    std::vector<int32_t> buttons;
    // The whole table is scanned instead of just the known buttons, so a parameter that wrongly
    // became a button fails as surely as a missing one.
    for (int32_t i = 0; i < parameterTotal; ++i) {
        if (isButton(i)) buttons.push_back(i);
    }
    // The scan collects in rising index order and vectors compare element by element, so this list
    // has to stay in table order.
    const std::vector<int32_t> expected = {paramRoll,     paramMutate,   paramPrev,
                                           paramNext,     paramDice,     paramDice + 1,
                                           paramDice + 2, paramDice + 3, paramDice + 4};
    EXPECT_EQ(buttons, expected);
}

TEST(HostInput, RatesOutsideTheRangeAreRefused) {
    // Both ends, 8000 and 768000, belong to the range, and the nearest misses on either side do
    // not. NaN and infinity must be refused as well.
    const struct {
        double rate;
        bool accepted;
    } cases[] = {{8000.0, true},    {44100.0, true},       {768000.0, true},
                 {7999.9, false},   {768000.5, false},     {0.0, false},
                 {-48000.0, false}, {std::nan(""), false}, {HUGE_VAL, false}};
    for (const auto& c : cases) EXPECT_EQ(acceptedRate(c.rate), c.accepted) << c.rate;
}

TEST(HostInput, ABadTempoKeepsTheLastGoodOne) {
    const struct {
        double offered;
        double kept;
    } cases[] = {{140.0, 140.0},    {0.0, 97.0},  {-120.0, 97.0}, {std::nan(""), 97.0}, {HUGE_VAL, 97.0},
                 {-HUGE_VAL, 97.0}, {1e-3, 1e-3}, {400.0, 400.0}};  // the engine bounds what it plays
    // The second argument plays the last good tempo. No row offers 97 itself, so a result of 97
    // can only have come from that fallback.
    for (const auto& c : cases) EXPECT_EQ(hostTempo(c.offered, 97.0), c.kept) << c.offered;
}

TEST(HostInput, MidiBytesBecomeEventsOnlyWhenTheyHoldTheirMessage) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool taken;
        // length is the size the status byte calls for, not the number of bytes offered. The clock
        // tick with three bytes after it still has length 1, although the first two of them show
        // up as data1 and data2.
        uint8_t data1, data2, length;
    };
    // clang-format off
    const Case cases[] = {
        {"a note-on",                       {0x91, 60, 100},    true,  60, 100, 3},
        {"a note-on cut short",             {0x91, 60},         false, 0,  0,   0},
        {"a program change",                {0xC5, 7},          true,  7,  0,   2},
        {"a clock tick",                    {0xF8},             true,  0,  0,   1},
        {"a clock tick with bytes after",   {0xF8, 1, 2, 3},    true,  1,  2,   1},
        {"a song position",                 {0xF2, 1, 2},       true,  1,  2,   3},
        {"data bytes without a status",     {0x40, 0x40, 0x40}, false, 0,  0,   0},
        {"system exclusive",                {0xF0, 1, 2, 0xF7}, false, 0,  0,   0},
        {"an end of exclusive",             {0xF7},             false, 0,  0,   0},
        {"nothing",                         {},                 false, 0,  0,   0},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The offset of -1 is a marker: accepted messages get 17, so finding -1 afterwards shows
        // that a refused message left the field alone.
        MidiInEvent event{-1, 0, 0, 0, 0};
        const bool taken = readMidiMessage(c.bytes.data(), c.bytes.size(), 17, event);
        // Stops at the first mismatch, since the checks below depend on whether the event was
        // filled.
        ASSERT_EQ(taken, c.taken) << c.what;
        if (!taken) {
            EXPECT_EQ(event.deltaFrames, -1) << c.what << ": nothing written";
            continue;
        }
        EXPECT_EQ(event.deltaFrames, 17) << c.what;
        EXPECT_EQ(event.status, c.bytes[0]) << c.what;
        EXPECT_EQ(event.data1, c.data1) << c.what;
        EXPECT_EQ(event.data2, c.data2) << c.what;
        EXPECT_EQ(event.length, c.length) << c.what;
    }
    MidiInEvent event{};
    const uint8_t noteOff[3] = {0x80, 60, 0};
    ASSERT_TRUE(readMidiMessage(noteOff, 3, -40, event));
    EXPECT_EQ(event.deltaFrames, 0);  // an offset before the block is its first frame
    // A null pointer is refused even when the length claims three bytes.
    EXPECT_FALSE(readMidiMessage(nullptr, 3, 0, event));
}

// The least a shell can be: a plain value cell per parameter, kept by the store rule, and the
// pixel grid's cells, handed to the instrument as ValueCells.
struct PlainCellShell {
    // Atomic because the composer's worker can reach the cells through the view while the test's
    // thread uses them. Relaxed order is enough for the accesses below, as each cell is a value on
    // its own.
    std::atomic<float> cells[plainValueCount];
    float pixels[kDisplayCells] = {};
    // Declared last and therefore destroyed first: the cells and pixels its view points to still
    // exist while the instrument is torn down.
    Instrument instrument;

    PlainCellShell() {
        // The cells have no initializer, so they get their defaults before startInstrument is
        // given a view through which they can be read.
        for (int32_t i = 0; i < plainValueCount; ++i) cells[i].store(paramDefault(i));
        ValueCells view;
        // The two lambdas capture nothing and find their shell through this pointer. The shell
        // must therefore stay at its address for as long as the instrument uses the view.
        view.context = this;
        view.count = plainValueCount;
        view.read = [](void* context, int32_t index) {
            return static_cast<PlainCellShell*>(context)->cells[index].load(std::memory_order_relaxed);
        };
        // Writes from the instrument pass through the store rule too, so a cell cannot end up out
        // of range this way: 2.5 written to the genre is kept as 3.
        view.write = [](void* context, int32_t index, float plain) {
            static_cast<PlainCellShell*>(context)->cells[index].store(storedPlain(index, plain),
                                                                      std::memory_order_relaxed);
        };
        view.pixels = pixels;
        view.pixelCount = kDisplayCells;
        // The order matters: the engine is created first, then given its rate, and only then
        // started, so the start-up song is composed for an instrument that already knows its rate.
        createEngine(instrument);
        setInstrumentRate(instrument, 48000.0);
        startInstrument(instrument, view);
    }

    // One block with the transport rolling from `beats` at `tempo`; the mix's summed magnitude.
    double play(double beats, double tempo, int32_t frames = 512) {
        std::vector<float> left(static_cast<size_t>(frames), 1.0f), right(left);
        takeValues(instrument);
        HostBlock block;
        block.left = left.data();
        block.right = right.data();
        block.frames = frames;
        block.playing = true;
        block.tempoValid = true;
        block.tempo = tempo;
        block.position = beats;
        renderBlock(instrument, block);
        double sum = 0.0;
        // Magnitudes are added so that the positive and negative halves of the wave do not cancel
        // out. The left channel alone is summed.
        for (int32_t i = 0; i < frames; ++i) sum += std::fabs(left[static_cast<size_t>(i)]);
        return sum;
    }
};

TEST(Instrument, AShellOfPlainCellsComposesPlaysAndCarriesItsSong) {
    PlainCellShell shell;
    ASSERT_NE(shell.instrument.engine->song.load(), nullptr) << "the start-up song is in play on return";
    std::string code;
    ASSERT_TRUE(readOutText(shell.instrument, paramSongCode, code));
    EXPECT_FALSE(code.empty());
    // code is passed again but must come through this refused call unchanged, because it is copied
    // below as the start-up song's code.
    EXPECT_FALSE(readOutText(shell.instrument, paramGenre, code)) << "a value has no read-out";

    // The song sounds, and a bad tempo between good ones leaves the song at its speed.
    double heard = 0.0;
    double beats = 0.0;
    // Each block moves the position on by the beats it lasts: 512 * 120 / (60 * 48000) is about
    // 0.0213, so 200 blocks cover a little over four beats. The 48000 has to match the rate set in
    // the shell's constructor.
    for (int32_t n = 0; n < 200; ++n, beats += 512 * 120.0 / (60.0 * 48000.0))
        heard += shell.play(beats, 120.0);
    EXPECT_GT(heard, 0.0);
    // Taken after good blocks at 120, where a beat lasts 60 * 48000 / 120 = 24000 samples. Each
    // bad tempo below must leave this figure as it is.
    const double spb = shell.instrument.engine->samplesPerBeat;
    for (double bad : {0.0, -90.0, std::nan(""), HUGE_VAL}) {
        shell.play(beats, bad);
        EXPECT_DOUBLE_EQ(shell.instrument.engine->samplesPerBeat, spb) << bad;
    }

    // A roll (its pass run here) replaces the start-up song, which every instrument starts with;
    // the saved record carries the rolled song to another instrument, whose worker composes it.
    const std::string startup = code;
    // With the worker stopped, the pass called below is the only one. Otherwise the worker could
    // take the press first, or run a pass at the same time as this thread.
    stopComposer(*shell.instrument.composer);
    // The press is only a value in a cell, set directly as a host would; nothing is composed until
    // workerPass runs.
    shell.cells[paramRoll].store(1.0f);
    workerPass(*shell.instrument.composer);
    std::string rolled;
    ASSERT_TRUE(readOutText(shell.instrument, paramSongCode, rolled));
    // If both songs had the same code, the comparisons at the end could not tell a restored song
    // from the start-up one.
    ASSERT_NE(rolled, startup);
    std::vector<uint8_t> record;
    appendSavedRecord(shell.instrument, record);
    ASSERT_EQ(record.size(), requestRecordBytes);

    PlainCellShell other;
    // Stopped before any record is loaded, so that each load takes effect in a pass this test runs
    // itself.
    stopComposer(*other.instrument.composer);
    EXPECT_FALSE(loadSavedRecord(other.instrument, record.data(), record.size() - 1)) << "a short record";
    // A pass is run even after the refusal: had the short record left a request behind, this would
    // compose it and the code would change.
    workerPass(*other.instrument.composer);
    readOutText(other.instrument, paramSongCode, code);
    EXPECT_EQ(code, startup) << "nothing was handed over";
    // The same bytes at full length are accepted, and the next pass composes from them. Equal
    // codes then show that the record alone was enough to bring the rolled song across.
    ASSERT_TRUE(loadSavedRecord(other.instrument, record.data(), record.size()));
    workerPass(*other.instrument.composer);
    readOutText(other.instrument, paramSongCode, code);
    EXPECT_EQ(code, rolled);
}

}  // namespace
