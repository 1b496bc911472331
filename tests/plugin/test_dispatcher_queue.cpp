// The dispatcher on the base layer: the incoming MIDI queue (lengths, offsets, reads bounded by
// each event's size, the 1024-entry limit, accumulation and emptying), sample rate and block
// size rules, the answers of an object without programs, long names, and a record without an
// object.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "instrument/host_input.h"
#include "tests/plugin/recording_plugin.h"

using namespace mpc;
using mpc::testing::RecordingPlugin;

namespace {

// Drives a RecordingPlugin directly through dispatch and reads its public state to see what each
// opcode changed. For MIDI, midi() builds an event, asEvent() gives it the generic type and
// EventList packs the pointers into the list that effProcessEvents takes; the plug-in copies
// messages into midiIn, and processReplacing passes them on to lastEvents and empties the queue.
// The lists hold pointers, so the events must outlive the dispatch call. The remaining tests cover
// rates, names, chunks and the entry functions called with an empty or null record, where nothing
// may be touched.
VstMidiEvent midi(std::int32_t delta, std::uint8_t status, std::uint8_t d1 = 60, std::uint8_t d2 = 100) {
    VstMidiEvent e = {};
    e.type = kVstMidiType;
    e.byteSize = sizeof e;
    e.deltaFrames = delta;
    e.midiData[0] = static_cast<char>(status);
    e.midiData[1] = static_cast<char>(d1);
    e.midiData[2] = static_cast<char>(d2);
    return e;
}

// A host event list over the given events (pointer entries may be null).
struct EventList {
    std::vector<VstIntPtr> storage;
    // Words of VstIntPtr keep the pointer slots aligned: two words cover numEvents and the
    // reserved field, then comes one per event. Four events take 6 words; an empty list still
    // takes 4, because VstEvents itself declares two slots.
    explicit EventList(const std::vector<VstEvent*>& events)
        : storage(2 + std::max<std::size_t>(events.size(), 2), 0) {
        VstEvents* list = get();
        list->numEvents = static_cast<std::int32_t>(events.size());
        VstEvent** slots = list->events;
        for (std::size_t i = 0; i < events.size(); ++i) slots[i] = events[i];
    }
    VstEvents* get() { return reinterpret_cast<VstEvents*>(storage.data()); }
};

VstEvent* asEvent(VstMidiEvent& e) { return reinterpret_cast<VstEvent*>(&e); }

}  // namespace

TEST(MidiQueue, LengthFollowsTheStatusByte) {
    struct Case {
        std::uint8_t status;
        std::uint8_t length;
    };
    // The channel nibble does not matter below 0xF0: program change and channel pressure take 2
    // bytes, the other channel messages 3. System messages differ one by one, and 0x3C, which is
    // no status byte, counts as 3.
    const Case cases[] = {{0x90, 3}, {0x80, 3}, {0xB3, 3}, {0xE0, 3}, {0xC5, 2}, {0xD0, 2}, {0xDF, 2},
                          {0xF1, 2}, {0xF3, 2}, {0xF2, 3}, {0xF0, 1}, {0xF8, 1}, {0xFF, 1}, {0x3C, 3}};
    for (const Case& c : cases) EXPECT_EQ(midiMessageLength(c.status), c.length) << std::hex << int(c.status);
}

TEST(MidiQueue, EventsAreCopiedWithOffsetsRaisedToZero) {
    RecordingPlugin plugin;
    VstMidiEvent noteOn = midi(-5, 0x91, 64, 90);
    VstMidiEvent program = midi(7, 0xC5, 3, 0);
    VstEvent sysex = {};
    sysex.type = kVstSysExType;
    // The null and sysex entries are skipped without leaving a gap, so the fourth entry lands in
    // midiIn[1].
    EventList list({asEvent(noteOn), nullptr, &sysex, asEvent(program)});
    EXPECT_EQ(plugin.dispatch(effProcessEvents, 0, 0, list.get()), 1);
    ASSERT_EQ(plugin.midiInCount, 2);
    const MidiInEvent& a = plugin.midiIn[0];
    EXPECT_EQ(a.deltaFrames, 0);
    EXPECT_EQ(a.status, 0x91);
    EXPECT_EQ(a.data1, 64);
    EXPECT_EQ(a.data2, 90);
    EXPECT_EQ(a.length, 3);
    const MidiInEvent& b = plugin.midiIn[1];
    EXPECT_EQ(b.deltaFrames, 7);
    EXPECT_EQ(b.status, 0xC5);
    EXPECT_EQ(b.length, 2);
}

TEST(MidiQueue, EventsAreReadOnlyAsFarAsTheirByteSize) {
    // Each event ends where a readable page ends and an inaccessible one begins, so a read past
    // its byteSize faults. An event too short for its message is dropped.
    const long pageSize = sysconf(_SC_PAGESIZE);
    void* pages = mmap(nullptr, static_cast<std::size_t>(2 * pageSize), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(mprotect(static_cast<char*>(pages) + pageSize, static_cast<std::size_t>(pageSize), PROT_NONE),
              0);
    char* pageEnd = static_cast<char*>(pages) + pageSize;

    // The MIDI bytes start at offset 24 of the event, so size 25 holds the status alone, 26 adds
    // data1 and 27 adds data2. Hence 0xF8 is queued from 25, 0xC5 from 26 and 0x90 from 27; a data
    // byte beyond the size arrives as 0.
    struct Case {
        std::int32_t byteSize;
        std::uint8_t status;
        bool queued;
        std::uint8_t data1;
        std::uint8_t data2;
    };
    // clang-format off
    const Case cases[] = {
        {-5, 0x90, false, 0, 0},  {0, 0x90, false, 0, 0},   {8, 0x90, false, 0, 0},
        {16, 0x90, false, 0, 0},  {24, 0x90, false, 0, 0},  {25, 0x90, false, 0, 0},
        {25, 0xF8, true, 0, 0},   {26, 0x90, false, 0, 0},  {26, 0xC5, true, 60, 0},
        {27, 0x90, true, 60, 100}, {32, 0x90, true, 60, 100}, {32, 0xF8, true, 60, 100},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "byteSize " << c.byteSize << " status " << std::hex << int(c.status));
        // The header (type and byteSize) is always there; what follows ends at the page, as
        // closely as an event's 4-byte alignment allows.
        const std::size_t footprint = c.byteSize > 8 ? static_cast<std::size_t>(c.byteSize) : 8;
        // Rounds the footprint up to a multiple of 4 and starts the event that far before the page
        // end: 25 becomes 28, leaving three readable bytes behind it, while 32 ends exactly at the
        // page.
        char* at = pageEnd - ((footprint + 3) & ~std::size_t{3});
        VstMidiEvent whole = midi(3, c.status);
        // midi() wrote the full size; the case's own size replaces it, and only the footprint is
        // copied so that the write does not run into the protected page.
        whole.byteSize = c.byteSize;
        std::memcpy(at, &whole, std::min(footprint, sizeof whole));
        RecordingPlugin plugin;
        EventList list({reinterpret_cast<VstEvent*>(at)});
        EXPECT_EQ(plugin.dispatch(effProcessEvents, 0, 0, list.get()), 1);
        ASSERT_EQ(plugin.midiInCount, c.queued ? 1 : 0);
        if (!c.queued) continue;
        EXPECT_EQ(plugin.midiIn[0].deltaFrames, 3);
        EXPECT_EQ(plugin.midiIn[0].status, c.status);
        EXPECT_EQ(plugin.midiIn[0].data1, c.data1);
        EXPECT_EQ(plugin.midiIn[0].data2, c.data2);
    }
    munmap(pages, static_cast<std::size_t>(2 * pageSize));
}

TEST(MidiQueue, HoldsAtMost1024AndAccumulatesUntilTheBlock) {
    RecordingPlugin plugin;
    std::vector<VstMidiEvent> events;
    for (int i = 0; i < 1030; ++i) events.push_back(midi(i % 64, 0x90, static_cast<std::uint8_t>(i % 128)));
    // Addresses are taken only after events is complete, since push_back may move the elements
    // while it grows.
    std::vector<VstEvent*> pointers;
    for (VstMidiEvent& e : events) pointers.push_back(asEvent(e));

    EventList first(std::vector<VstEvent*>(pointers.begin(), pointers.begin() + 600));
    EventList rest(std::vector<VstEvent*>(pointers.begin() + 600, pointers.end()));
    EXPECT_EQ(plugin.dispatch(effProcessEvents, 0, 0, first.get()), 1);
    EXPECT_EQ(plugin.midiInCount, 600);
    EXPECT_EQ(plugin.dispatch(effProcessEvents, 0, 0, rest.get()), 1);
    // 600 are queued, so 424 of the remaining 430 fit and the last 6 are dropped. The newest lose:
    // slot 1023 holds event 1023, whose data1 is 127.
    EXPECT_EQ(plugin.midiInCount, 1024);
    EXPECT_EQ(plugin.midiIn[1023].data1, 1023 % 128);
    EXPECT_EQ(plugin.dispatch(effProcessEvents, 0, 0, first.get()), 1);
    EXPECT_EQ(plugin.midiInCount, 1024);

    float left[64] = {}, right[64] = {};
    float* outputs[2] = {left, right};
    plugin.processReplacing(nullptr, outputs, 64);
    EXPECT_EQ(plugin.lastEvents.size(), 1024u);
    EXPECT_EQ(plugin.midiInCount, 0);
}

TEST(MidiQueue, ResumeEmptiesTheQueueAndSuspendDoesNot) {
    RecordingPlugin plugin;
    VstMidiEvent e = midi(0, 0x90);
    EventList list({asEvent(e)});
    plugin.dispatch(effProcessEvents, 0, 0, list.get());
    // Value 0 suspends and 1 resumes; suspending neither empties the queue nor resets.
    plugin.dispatch(effMainsChanged, 0, 0);
    EXPECT_EQ(plugin.midiInCount, 1);
    EXPECT_EQ(plugin.resetCalls, 0);
    plugin.dispatch(effMainsChanged, 0, 1);
    EXPECT_EQ(plugin.resetCalls, 1);
    EXPECT_EQ(plugin.prepareCalls.size(), 1u);
    // The queue is the audio thread's: it drops the events queued before the resume when it
    // next queues or processes, and keeps those queued after it.
    VstMidiEvent later = midi(0, 0x90);
    later.midiData[1] = 64;
    EventList after({asEvent(later)});
    plugin.dispatch(effProcessEvents, 0, 0, after.get());
    float left[16] = {}, right[16] = {};
    float* outputs[2] = {left, right};
    plugin.processReplacing(nullptr, outputs, 16);
    ASSERT_EQ(plugin.lastEvents.size(), 1u);
    EXPECT_EQ(plugin.lastEvents[0].data1, 64);
    // This time nothing is queued after the resume, so the drop has to happen in the block itself;
    // above, queuing the later event had already triggered it.
    plugin.dispatch(effProcessEvents, 0, 0, list.get());
    plugin.dispatch(effMainsChanged, 0, 1);
    plugin.processReplacing(nullptr, outputs, 16);
    EXPECT_TRUE(plugin.lastEvents.empty());
}

TEST(MidiQueue, MalformedListsAreHarmless) {
    RecordingPlugin plugin;
    EventList empty({});
    empty.get()->numEvents = -7;
    EXPECT_EQ(plugin.dispatch(effProcessEvents, 0, 0, empty.get()), 1);
    EXPECT_EQ(plugin.dispatch(effProcessEvents, 0, 0, nullptr), 1);
    EXPECT_EQ(plugin.midiInCount, 0);
}

TEST(HostRates, UnusableSampleRatesAndBlockSizesAreIgnored) {
    RecordingPlugin plugin;
    const float rates[] = {0.0f,
                           -44100.0f,
                           std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(),
                           1.0f,
                           7999.0f,
                           1e9f};
    // The rates run on one instance, so 44100 is the starting rate that each refused value must
    // leave in place. 7999 is finite and positive yet refused, as is 1e9, so the check has a lower
    // and an upper limit.
    for (float rate : rates) {
        plugin.dispatch(effSetSampleRate, 0, 0, nullptr, rate);
        EXPECT_EQ(plugin.sampleRate, 44100.0) << rate;
        EXPECT_TRUE(plugin.prepareCalls.empty()) << rate;
    }
    // A usable rate is prepared for at once.
    plugin.dispatch(effSetSampleRate, 0, 0, nullptr, 96000.0f);
    EXPECT_EQ(plugin.sampleRate, 96000.0);
    EXPECT_TRUE(plugin.prepared);
    ASSERT_EQ(plugin.prepareCalls.size(), 1u);
    EXPECT_EQ(plugin.prepareCalls[0].sampleRate, 96000.0);

    // 128 is the starting block size, and the count of 1 is the call made for 96000 above, so a
    // refused size must not prepare again.
    for (VstIntPtr size : {VstIntPtr{0}, VstIntPtr{-1}, VstIntPtr{-512}}) {
        plugin.dispatch(effSetBlockSize, 0, size);
        EXPECT_EQ(plugin.blockSize, 128) << size;
        EXPECT_EQ(plugin.prepareCalls.size(), 1u) << size;
    }
    plugin.dispatch(effSetBlockSize, 0, 64);
    EXPECT_EQ(plugin.blockSize, 64);
    ASSERT_EQ(plugin.prepareCalls.size(), 2u);
    EXPECT_EQ(plugin.prepareCalls[1].blockSize, 64);
}

TEST(NoPrograms, AnObjectWithoutProgramsAnswersDefault) {
    RecordingPlugin plugin;
    char name[40];
    std::memset(name, 'x', sizeof name);
    // The answer is 0 although the name is written, while the indexed form answers 1 for index 0.
    EXPECT_EQ(plugin.dispatch(effGetProgramName, 0, 0, name), 0);
    EXPECT_STREQ(name, "Default");
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(plugin.dispatch(effGetProgramNameIndexed, 0, 0, name), 1);
    EXPECT_STREQ(name, "Default");
    EXPECT_EQ(plugin.dispatch(effGetProgramNameIndexed, 1, 0, name), 0);
    plugin.dispatch(effSetProgram, 0, 0);
    EXPECT_EQ(plugin.dispatch(effGetProgram), 0);
    EXPECT_FALSE(plugin.stateChanged.load());
}

TEST(NoPrograms, CurrentProgramOutOfRangeNamesNothing) {
    RecordingPlugin plugin;
    plugin.addProgram("Only", {});
    // Set directly, since only one program exists and index 3 is out of range: the name is then
    // empty, not "Default", which is the answer for an object with no programs.
    plugin.currentProgram = 3;
    char name[40];
    std::memset(name, 'x', sizeof name);
    plugin.dispatch(effGetProgramName, 0, 0, name);
    EXPECT_STREQ(name, "");
}

TEST(BoundedCopy, LongNamesAreCutAndAlwaysTerminated) {
    RecordingPlugin plugin;
    ParamSpec spec;
    spec.name = std::string(40, 'N');
    spec.key = "long";
    const std::int32_t index = plugin.addParameter(spec);
    char buffer[48];
    std::memset(buffer, 0x5A, sizeof buffer);
    plugin.dispatch(effGetParamName, index, 0, buffer);
    EXPECT_EQ(std::string(buffer), std::string(31, 'N'));
    // 31 letters fill bytes 0 to 30 and the terminator byte 31, so byte 32 must still hold the
    // fill.
    EXPECT_EQ(static_cast<unsigned char>(buffer[32]), 0x5A);

    copyBounded(buffer, nullptr, 10);
    EXPECT_STREQ(buffer, "");
    copyBounded(nullptr, "text", 10);  // nothing to write to
    copyBounded(buffer, "abcdef", 0);
    EXPECT_STREQ(buffer, "");
}

TEST(EmptyRecord, EveryEntryIsInertWithoutAnObject) {
    // A zeroed record has a null object pointer, and text is passed to each opcode so that a stray
    // write would show.
    AEffect record = {};
    char text[64] = "unchanged";
    for (std::int32_t opcode = 0; opcode < 128; ++opcode) {
        EXPECT_EQ(dispatch(&record, opcode, 0, 0, text, 0.0f), 0) << opcode;
        EXPECT_EQ(dispatch(nullptr, opcode, 0, 0, text, 0.0f), 0) << opcode;
    }
    EXPECT_STREQ(text, "unchanged");
    setParameterEntry(&record, 0, 0.5f);
    setParameterEntry(nullptr, 0, 0.5f);
    EXPECT_EQ(getParameterEntry(&record, 0), 0.0f);
    EXPECT_EQ(getParameterEntry(nullptr, 0), 0.0f);
    float left[8] = {1}, right[8] = {1};
    float* outputs[2] = {left, right};
    processReplacingEntry(&record, nullptr, outputs, 8);
    processReplacingEntry(nullptr, nullptr, outputs, 8);
    // Even the output is left alone: it is not silenced when there is no object.
    EXPECT_EQ(left[0], 1.0f);
}

TEST(ChunkOpcodes, GetChunkLendsTheBufferAndSetChunkChecksItsArguments) {
    RecordingPlugin plugin;
    EXPECT_EQ(plugin.dispatch(effGetChunk, 0, 0, nullptr), 0);
    void* data = nullptr;
    const VstIntPtr size = plugin.dispatch(effGetChunk, 1, 0, &data);
    // The pointer handed out is the plug-in's own buffer, not a copy, so the caller does not own
    // it.
    EXPECT_EQ(data, plugin.chunk.data());
    EXPECT_EQ(static_cast<std::size_t>(size), plugin.chunk.size());
    void* again = nullptr;
    EXPECT_EQ(plugin.dispatch(effGetChunk, 0, 0, &again), size);  // program and bank alike

    std::vector<std::uint8_t> copy(plugin.chunk);
    EXPECT_EQ(plugin.dispatch(effSetChunk, 0, static_cast<VstIntPtr>(copy.size()), copy.data()), 1);
    // A negative size or a null pointer is refused with 0.
    EXPECT_EQ(plugin.dispatch(effSetChunk, 0, -1, copy.data()), 0);
    EXPECT_EQ(plugin.dispatch(effSetChunk, 0, 100, nullptr), 0);
}
