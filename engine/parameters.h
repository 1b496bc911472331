// The instrument's host parameters, below every shell: the index of each parameter, in the
// order the host sees them. The engine, the composer and the shells all name parameters by these.
#pragma once

#include <cstdint>

namespace mpc {

// Globals.
constexpr std::int32_t paramVolume = 0;
constexpr std::int32_t paramRoll = 1;
constexpr std::int32_t paramGenre = 2;
constexpr std::int32_t paramMutate = 3;
constexpr std::int32_t paramPrev = 4;
constexpr std::int32_t paramNext = 5;
constexpr std::int32_t paramPlay = 6;
constexpr std::int32_t paramRun = 7;
constexpr std::int32_t paramPads = 8;
constexpr std::int32_t paramLatch = 9;
constexpr std::int32_t paramLockKey = 10;
constexpr std::int32_t paramDensity = 11;
constexpr std::int32_t paramSwing = 12;
constexpr std::int32_t paramVisual = 13;
constexpr std::int32_t paramKeyShift = 14;
constexpr std::int32_t paramDrumsOn = 15;

// Per-part groups: first index of each group, + part (lead, chords, bass, texture, drums).
constexpr std::int32_t paramLevel = 16;
constexpr std::int32_t paramMute = 21;
constexpr std::int32_t paramLock = 26;
constexpr std::int32_t paramDice = 31;
constexpr std::int32_t paramTone = 36;
constexpr std::int32_t paramLength = 41;
constexpr std::int32_t paramOctave = 46;  // four entries: the drums have no octave
constexpr std::int32_t paramEcho = 50;
constexpr std::int32_t paramSpace = 55;

// Effects.
constexpr std::int32_t paramDelayMix = 60;
constexpr std::int32_t paramDelayTime = 61;
constexpr std::int32_t paramDelayFeedback = 62;
constexpr std::int32_t paramReverbMix = 63;
constexpr std::int32_t paramReverbSize = 64;
constexpr std::int32_t paramChorus = 65;
constexpr std::int32_t paramCrush = 66;
constexpr std::int32_t paramPump = 67;
constexpr std::int32_t paramWobble = 68;
constexpr std::int32_t paramDrive = 69;
constexpr std::int32_t paramLofi = 70;

// Read-only info parameters: only their display texts carry meaning.
constexpr std::int32_t paramInfoName = 71;
constexpr std::int32_t paramInfoSeed = 72;
constexpr std::int32_t paramInfoKey = 73;
constexpr std::int32_t paramInfoChords = 74;
constexpr std::int32_t paramInfoPart = 75;  // + part, five entries
constexpr std::int32_t infoParamCount = 9;

// Read-only pixel grid: column x, row y is parameter 80 + 32 y + x, an Integer 0..5.
constexpr std::int32_t paramPixel = 80;
constexpr std::int32_t pixelColumns = 32;
constexpr std::int32_t pixelRows = 12;

constexpr std::int32_t partCount = 5;
constexpr std::int32_t plainValueCount = 80;  // parameters 0..79 reach the engine every block
constexpr std::int32_t parameterTotal = 464;

}  // namespace mpc
