// Test rig for the pixel display: a playback engine whose display feedback the tests write by
// hand (ring entries as the audio thread writes them, meters, scope, position), the display
// state, a seeded entropy generator and 384 recorded pixel cells.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/sound_engine.h"
#include "generator/song.h"
#include "worker/display.h"

namespace mpc::test {

// A picture as twelve rows of 32 characters: '.' dark, '1'..'5' colours.
using Picture = std::vector<std::string>;

inline Picture pictureOf(const uint8_t* cells) {
    Picture rows;
    for (int32_t y = 0; y < kDisplayRows; ++y) {
        std::string row;
        for (int32_t x = 0; x < kDisplayColumns; ++x) {
            const uint8_t c = cells[y * kDisplayColumns + x];
            row += c == 0 ? '.' : static_cast<char>('0' + c);
        }
        rows.push_back(row);
    }
    return rows;
}

inline std::string printed(const Picture& picture) {
    std::string text = "\n";
    for (const std::string& row : picture) text += row + "\n";
    return text;
}

// Compares the whole frame and prints both pictures on a difference.
inline ::testing::AssertionResult picturesMatch(const uint8_t* cells, const Picture& expected) {
    const Picture actual = pictureOf(cells);
    if (actual == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected" << printed(expected) << "actual" << printed(actual);
}

#define EXPECT_PICTURE(cells, ...) EXPECT_TRUE(::mpc::test::picturesMatch(cells, __VA_ARGS__))

inline int32_t countLit(const uint8_t* cells) {
    int32_t lit = 0;
    for (int32_t n = 0; n < kDisplayCells; ++n) lit += cells[n] != 0 ? 1 : 0;
    return lit;
}

// A cell the sparkles set: column, row, colour.
struct Sparkle {
    int32_t x;
    int32_t y;
    uint8_t colour;
};

// The three sparkles the generator in its current state would draw.
inline std::vector<Sparkle> nextSparkles(std::mt19937_64 random) {
    std::vector<Sparkle> sparkles;
    for (int32_t i = 0; i < 3; ++i) {
        const uint64_t a = random();
        const uint64_t b = random();
        const uint64_t c = random();
        sparkles.push_back({static_cast<int32_t>(a & 31u), static_cast<int32_t>(b % 12u),
                            static_cast<uint8_t>(c % 5u + 1u)});
    }
    return sparkles;
}

// The lowest MIDI note drawn in column c.
inline int32_t noteForColumn(int32_t c) {
    for (int32_t k = 0; k < 128; ++k) {
        if (noteColumn(k) == c) return k;
    }
    return -1;
}

struct DisplayRig {
    SoundEngine engine;
    DisplayState state;
    std::mt19937_64 random{0x5eed1234u};
    float values[kDisplayCells] = {};
    float* cells[kDisplayCells] = {};
    std::vector<std::pair<int32_t, float>> changes;  // (parameter index, plain) per hook call
    PixelCells out;
    float density = 1.0f;

    DisplayRig() {
        for (int32_t n = 0; n < kDisplayCells; ++n) cells[n] = &values[n];
        out.cells = cells;
        out.cellCount = kDisplayCells;
        out.changed = &DisplayRig::record;
        out.context = this;
        engine.sounding = true;  // no sparkles unless a test stops the engine
    }

    static void record(void* context, int32_t index, float plain) {
        static_cast<DisplayRig*>(context)->changes.emplace_back(index, plain);
    }

    // One ring entry, written the way the audio thread writes it.
    void play(int32_t part, int32_t note, int32_t velocity = 100) {
        const uint32_t w = engine.noteRingWrite.load(std::memory_order_relaxed);
        NoteRingEntry& entry = engine.noteRing[w % static_cast<uint32_t>(noteRingSize)];
        entry.part = static_cast<uint8_t>(part);
        entry.note = static_cast<uint8_t>(note);
        entry.velocity = static_cast<uint8_t>(velocity);
        engine.noteRingWrite.store(w + 1, std::memory_order_release);
    }

    void meter(int32_t part, float value) { engine.partMeter[part].store(value, std::memory_order_relaxed); }

    void update(float visual, const Song* song = nullptr) {
        updateDisplay(state, engine, song, visual, density, random, out);
    }

    uint8_t at(int32_t x, int32_t y) const { return state.frame[y * kDisplayColumns + x]; }
};

}  // namespace mpc::test
