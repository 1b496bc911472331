// A hostile or careless host, with the process in a German locale (decimal comma) as hosts
// that call setlocale(LC_ALL, "") run under: number texts read and written independently of
// the locale, hostile MIDI, a fuzzed transport, string opcodes checked with guard bytes, and
// every opcode with bad indices, values and pointers. After each group the plug-in still
// answers and plays.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <clocale>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "instrument/param_spec.h"
#include "plugin/parameter_table.h"
#include "tests/validation/validation_rig.h"

using namespace mpc;
using namespace mpc::testhost;
using namespace mpc::validation;

namespace {

constexpr const char* kLocale = "de_DE.UTF-8";

// These suites run in the German locale, set before their first test as a host sets it, and
// give the process back its own locale after their last (the other suites of the program run
// as before).
class GermanLocale : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        const char* before = std::setlocale(LC_ALL, nullptr);
        previous = before != nullptr ? before : "C";
        available = std::setlocale(LC_ALL, kLocale) != nullptr;
    }
    static void TearDownTestSuite() { std::setlocale(LC_ALL, previous.c_str()); }
    static bool available;
    static std::string previous;
};
bool GermanLocale::available = false;
std::string GermanLocale::previous;

using Locale = GermanLocale;
using HostileHost = GermanLocale;

#define REQUIRE_GERMAN_LOCALE() \
    ASSERT_TRUE(GermanLocale::available) << kLocale << " is not installed: scripts/setup.sh generates it"

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

void expectStillPlaying(TestHost& host) {
    EXPECT_EQ(host.paramName(0), "Volume");
    EXPECT_EQ(host.dispatch(effGetVendorVersion), 1000);
    host.setTimeInfo(nullptr);
    host.resume(44100.0f, 512);
    GuardedStereo block(4096);
    host.process(block.left(), block.right(), 4096);
    float loudest = 0.0f;
    EXPECT_TRUE(block.guardsIntact());
    EXPECT_TRUE(block.finiteWithin(kOutputBound, loudest));
}

TEST_F(Locale, TheProcessReallyUsesADecimalComma) {
    REQUIRE_GERMAN_LOCALE();
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", 0.25);
    EXPECT_STREQ(text, "0,25")
        << "the locale does not change the decimal point: the tests below prove nothing";
}

TEST_F(Locale, NumberTextsAreReadWithADecimalPoint) {
    REQUIRE_GERMAN_LOCALE();
    struct Case {
        std::int32_t index;
        const char* text;
        VstIntPtr result;
        float stored;         // the normalized value afterwards (when stored)
        const char* display;  // and its display text
    };
    const Case cases[] = {
        {paramVolume, "0.25", 1, 0.25f, "50%"},
        {paramVolume, " +0.5e0", 1, 0.5f, "100%"},
        {paramVolume, "0,75", 1, 0.0f, "0%"},  // a comma ends the number, as in the C locale
        {paramVolume, "abc", 0, -1.0f, nullptr},
        {paramVolume, "-", 0, -1.0f, nullptr},
        {paramVolume, "1e999", 1, 1.0f, "200%"},
        {paramVolume, "-1e-999", 1, 0.0f, "0%"},
        {paramVolume, "0x0.4p0", 1, 0.25f, "50%"},
        {paramVolume, "0x1p99999", 1, 1.0f, "200%"},
        {paramVolume, "0x1p-99999", 1, 0.0f, "0%"},
        {paramVolume, "0x", 1, 0.0f, "0%"},  // the 0 before the x
        {paramVolume, "+-1", 0, -1.0f, nullptr},
        {paramVolume, "nan", 1, 0.0f, "0%"},
        {paramKeyShift, "2.6", 1, 14.6f / 24.0f, "+3 st"},
        {paramKeyShift, "-7.4", 1, 4.6f / 24.0f, "-7 st"},
        {paramDensity, ".125", 1, 0.125f, "13%"},
    };
    TestHost host;
    ASSERT_TRUE(host.open());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        host.setParameter(c.index, 0.6f);
        std::vector<char> text(c.text, c.text + std::strlen(c.text) + 1);
        EXPECT_EQ(host.dispatch(effString2Parameter, c.index, 0, text.data()), c.result);
        if (c.result == 0) {
            EXPECT_EQ(host.getParameter(c.index), 0.6f) << "nothing stored";
            continue;
        }
        EXPECT_FLOAT_EQ(host.getParameter(c.index), c.stored);
        EXPECT_EQ(host.paramDisplay(c.index), c.display);
    }
}

TEST_F(Locale, DefaultTextsPrintADecimalPoint) {
    REQUIRE_GERMAN_LOCALE();
    struct Case {
        float plain;
        std::int32_t decimals;
        const char* text;
    };
    const Case cases[] = {{0.25f, 2, "0.25"},     {-0.004f, 2, "0.00"}, {-0.006f, 2, "-0.01"},
                          {1234.5f, 1, "1234.5"}, {3.0f, 0, "3"},       {0.125f, 3, "0.125"}};
    ParamSpec spec;
    spec.min = -10000.0f;
    spec.max = 10000.0f;
    for (const Case& c : cases) {
        spec.decimals = c.decimals;
        EXPECT_EQ(defaultText(spec, c.plain), c.text) << c.plain;
    }
}

// MIDI a host should not send, or sends rarely: running status and stray data bytes, system
// messages, every status byte, absurd offsets, floods, notes never released, and events too
// short for their message ending at an inaccessible page.
TEST_F(HostileHost, MidiStreams) {
    REQUIRE_GERMAN_LOCALE();
    TestHost host;
    ASSERT_TRUE(host.open());
    host.resume(48000.0f, 256);
    struct Stream {
        const char* what;
        std::vector<VstMidiEvent> events;
    };
    std::vector<Stream> streams;
    {
        Stream s{"every status byte with extreme data", {}};
        for (int status = 0; status < 256; ++status)
            s.events.push_back(midiEvent(status % 300, static_cast<std::uint8_t>(status), 0xFF, 0xFF));
        streams.push_back(s);
    }
    {
        Stream s{"note storm on every channel and key", {}};
        for (int i = 0; i < 1024; ++i) {
            s.events.push_back(midiEvent(i % 256, static_cast<std::uint8_t>(0x90 | (i % 16)),
                                         static_cast<std::uint8_t>(i % 128), 127));
        }
        streams.push_back(s);
    }
    {
        Stream s{"offsets negative, past the block and at the limits", {}};
        for (int delta : {INT_MIN, -1, 0, 255, 256, 100000, INT_MAX})
            s.events.push_back(midiEvent(delta, 0x90, 60, 100));
        streams.push_back(s);
    }
    {
        Stream s{"note-offs without note-ons, velocity-0 note-ons, all notes off", {}};
        for (int key = 0; key < 128; ++key)
            s.events.push_back(midiEvent(key, 0x80, static_cast<std::uint8_t>(key), 0));
        for (int key = 0; key < 128; ++key)
            s.events.push_back(midiEvent(key, 0x90, static_cast<std::uint8_t>(key), 0));
        s.events.push_back(midiEvent(10, 0xB0, 123, 0));
        s.events.push_back(midiEvent(11, 0xB0, 120, 0));
        streams.push_back(s);
    }
    {
        Stream s{"data bytes without status, system exclusive and real-time bytes", {}};
        for (int b : {0x00, 0x3C, 0x7F, 0xF0, 0xF7, 0xF8, 0xFA, 0xFC, 0xFE, 0xFF})
            s.events.push_back(midiEvent(5, static_cast<std::uint8_t>(b), 0x90, 0x3C));
        streams.push_back(s);
    }
    {
        Stream s{"pitch bend, pressure and controllers at their extremes", {}};
        for (std::uint8_t status : {0xE0, 0xD0, 0xA0, 0xB0, 0xC0}) {
            for (std::uint8_t data : {0x00, 0x40, 0x7F, 0xFF})
                s.events.push_back(midiEvent(3, status, data, data));
        }
        streams.push_back(s);
    }
    {
        Stream s{"wrong types and sizes", {}};
        for (std::int32_t type : {0, 2, 6, -1, 0x7FFFFFFF}) {
            VstMidiEvent e = midiEvent(0, 0x90, 60, 100);
            e.type = type;
            s.events.push_back(e);
        }
        for (std::int32_t size : {0, -32, 1, 24, 0x7FFFFFFF}) {
            VstMidiEvent e = midiEvent(0, 0x90, 61, 100);
            e.byteSize = size;
            s.events.push_back(e);
        }
        streams.push_back(s);
    }
    for (const Stream& s : streams) {
        SCOPED_TRACE(s.what);
        for (int round = 0; round < 3; ++round) {
            EXPECT_EQ(host.sendMidi(s.events), 1);
            GuardedStereo block(256);
            host.process(block.left(), block.right(), 256);
            float loudest = 0.0f;
            ASSERT_TRUE(block.guardsIntact());
            ASSERT_TRUE(block.finiteWithin(kOutputBound, loudest));
        }
    }

    // A 16-byte event whose last byte is the last readable byte before an inaccessible page.
    const long pageSize = sysconf(_SC_PAGESIZE);
    void* pages = mmap(nullptr, static_cast<std::size_t>(2 * pageSize), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(mprotect(static_cast<char*>(pages) + pageSize, static_cast<std::size_t>(pageSize), PROT_NONE),
              0);
    VstEvent* shortEvent = reinterpret_cast<VstEvent*>(static_cast<char*>(pages) + pageSize - 16);
    shortEvent->type = kVstMidiType;
    shortEvent->byteSize = 16;
    shortEvent->deltaFrames = 0;
    shortEvent->flags = 0;
    std::vector<VstIntPtr> storage(4, 0);
    auto* list = reinterpret_cast<VstEvents*>(storage.data());
    list->numEvents = 1;
    list->events[0] = shortEvent;
    EXPECT_EQ(host.dispatch(effProcessEvents, 0, 0, list), 1);
    munmap(pages, static_cast<std::size_t>(2 * pageSize));
    expectStillPlaying(host);
}

// Transport information a host may get wrong: none at all, unusable tempos, positions that are
// NaN, negative or huge, jumps back and forth, odd and broken time signatures, loop points.
TEST_F(HostileHost, TransportFuzz) {
    REQUIRE_GERMAN_LOCALE();
    TestHost host;
    ASSERT_TRUE(host.open());
    host.setParameter(paramRun, 0.5f);  // "Transport": the host position drives the song
    host.resume(44100.0f, 256);
    const double tempos[] = {120.0, 0.0, -120.0, kNaN, kInf, -kInf, 1e-9, 1e9, 300.0, 20.0};
    const double positions[] = {0.0, 4.0, -1.0, -1e9, 1e6, 1e15, 1e300, kNaN, kInf, -kInf, 0.1};
    const std::int32_t signatures[][2] = {{4, 4}, {7, 8},  {5, 4},  {13, 16},
                                          {0, 0}, {-3, 4}, {4, -2}, {INT_MAX, 1}};
    std::mt19937 random(31337u);
    const int blocks = workFor(1500, 300, 8000);
    for (int b = 0; b < blocks; ++b) {
        const unsigned pick = random();
        GuardedStereo block(256);
        if (pick % 11 == 0) {
            host.setTimeInfo(nullptr);  // this block without time information
        } else {
            VstTimeInfo info = {};
            info.flags = static_cast<std::int32_t>(random() & 0xFFFF);  // any combination of flags
            if (pick % 3 != 0) info.flags |= kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid;
            info.tempo = tempos[random() % std::size(tempos)];
            info.ppqPos = positions[random() % std::size(positions)] + (pick % 5 == 0 ? 0.0 : 0.01 * b);
            info.barStartPos = positions[random() % std::size(positions)];
            info.cycleStartPos = positions[random() % std::size(positions)];
            info.cycleEndPos = positions[random() % std::size(positions)];
            info.samplePos = positions[random() % std::size(positions)];
            info.sampleRate = tempos[random() % std::size(tempos)];
            const auto& signature = signatures[random() % std::size(signatures)];
            info.timeSigNumerator = signature[0];
            info.timeSigDenominator = signature[1];
            host.setTimeInfo(&info);
        }
        host.process(block.left(), block.right(), 256);
        float loudest = 0.0f;
        ASSERT_TRUE(block.guardsIntact()) << "block " << b;
        ASSERT_TRUE(block.finiteWithin(kOutputBound, loudest)) << "block " << b;
    }
    expectStillPlaying(host);
}

// Every string opcode with a buffer of exactly the documented size plus guard bytes: nothing
// written past it, always terminated, for every parameter and program.
TEST_F(HostileHost, StringOpcodesStayInsideTheirBuffers) {
    REQUIRE_GERMAN_LOCALE();
    TestHost host;
    ASSERT_TRUE(host.open());
    host.resume(44100.0f, 512);
    host.render(4096);  // info and pixel texts of a playing song
    struct Opcode {
        std::int32_t opcode;
        std::size_t capacity;
    };
    for (const Opcode& o :
         {Opcode{effGetParamName, 32}, Opcode{effGetParamLabel, 32}, Opcode{effGetParamDisplay, 32}}) {
        for (std::int32_t index = 0; index < parameterTotal; ++index) {
            for (float value : {0.0f, 0.37f, 1.0f}) {
                if (index < paramInfoName) host.setParameter(index, value);
                const HostString s = host.readString(o.opcode, index, o.capacity);
                ASSERT_TRUE(s.guardIntact && s.terminated) << "opcode " << o.opcode << " index " << index;
            }
        }
    }
    for (std::int32_t program = 0; program < 12; ++program) {
        const HostString s = host.readString(effGetProgramNameIndexed, program, 25);
        EXPECT_TRUE(s.guardIntact && s.terminated) << program;
        EXPECT_FALSE(s.text.empty());
        host.dispatch(effSetProgram, 0, program);
        const HostString current = host.readString(effGetProgramName, 0, 25);
        EXPECT_TRUE(current.guardIntact && current.terminated && current.text == s.text) << program;
    }
    for (const Opcode& o :
         {Opcode{effGetEffectName, 33}, Opcode{effGetVendorString, 65}, Opcode{effGetProductString, 65}}) {
        const HostString s = host.readString(o.opcode, 0, o.capacity);
        EXPECT_TRUE(s.guardIntact && s.terminated && !s.text.empty()) << o.opcode;
    }
    // Structures: zero-filled and filled in place, nothing beyond them.
    for (std::int32_t index = 0; index < parameterTotal; ++index) {
        std::vector<unsigned char> buffer(sizeof(VstParameterProperties) + 32, 0xA5);
        ASSERT_EQ(host.dispatch(effGetParameterProperties, index, 0, buffer.data()), 1);
        for (std::size_t i = sizeof(VstParameterProperties); i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], 0xA5) << index;
    }
    for (std::int32_t index = 0; index < 2; ++index) {
        std::vector<unsigned char> buffer(sizeof(VstPinProperties) + 32, 0xA5);
        ASSERT_EQ(host.dispatch(effGetOutputProperties, index, 0, buffer.data()), 1);
        for (std::size_t i = sizeof(VstPinProperties); i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], 0xA5) << index;
    }
    expectStillPlaying(host);
}

// Every opcode the ABI knows of and many it does not, with out-of-range indices and values, a
// null pointer and a pointer to a zeroed buffer, and unusual floats.
TEST_F(HostileHost, EveryOpcodeWithBadArguments) {
    REQUIRE_GERMAN_LOCALE();
    TestHost host;
    ASSERT_TRUE(host.open());
    const std::int32_t indices[] = {0, -1, 1, 2, 11, 12, 463, 464, 465, INT_MAX, INT_MIN};
    const VstIntPtr values[] = {
        0, 1, -1, 12, 1 << 20, static_cast<VstIntPtr>(INT_MAX), static_cast<VstIntPtr>(INT_MIN)};
    const float opts[] = {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(), 1e30f};
    std::vector<unsigned char> zeroed(4096 + 64);
    for (std::int32_t opcode = -2; opcode < 130; ++opcode) {
        if (opcode == effClose) continue;
        for (std::int32_t index : indices) {
            for (VstIntPtr value : values) {
                for (float opt : opts) {
                    host.dispatch(opcode, index, value, nullptr, opt);
                    if (opcode == effSetChunk && value > 0) continue;  // a host hands its real size
                    std::fill(zeroed.begin(), zeroed.end(), 0);
                    host.dispatch(opcode, index, value, zeroed.data(), opt);
                    for (std::size_t i = 4096; i < zeroed.size(); ++i) {
                        ASSERT_EQ(zeroed[i], 0) << "opcode " << opcode << " wrote past 4096 bytes";
                    }
                }
            }
        }
    }
    expectStillPlaying(host);
}

}  // namespace
