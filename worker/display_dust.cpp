// Dust: every played note throws a burst of particles up from the bottom row at its column; they
// fly on ballistic paths, fall faster when bass and drums are loud, and fade out.
#include <algorithm>
#include <cmath>

#include "generator/song.h"
#include "worker/display_styles.h"

namespace mpc {

namespace {

constexpr size_t kSpawnLimit = 90;  // no burst starts once this many particles fly
constexpr float kLifeStep = 0.04f;  // a particle lives 25 updates

void spawnBurst(std::vector<Particle>& particles, const PlayedNote& note, std::mt19937_64& random) {
    const int32_t count = note.velocity >= 101 ? 5 : 3;
    for (int32_t i = 0; i < count; ++i) {
        const uint64_t o1 = random();
        const uint64_t o2 = random();
        const float a = static_cast<float>(o1 % 1000u) / 1000.0f * 3.14159f;  // 0..pi, upwards
        Particle p;
        p.x = static_cast<float>(noteColumn(note.note));
        p.y = 11.0f;
        p.vx = 0.9f * std::cos(a);
        p.vy = -std::sin(a) * (1.2f + 0.8f * static_cast<float>(o2 % 100u) / 100.0f);
        p.colour = note.part + 1;
        p.life = 1.0f;
        particles.push_back(p);
    }
}

bool gone(const Particle& p) { return p.life <= 0.0f || p.y > 13.0f || p.x < -1.0f || p.x > 33.0f; }

}  // namespace

void drawDust(DisplayState& state, const DisplayInput& in, std::mt19937_64& random) {
    std::vector<Particle>& particles = state.particles;
    for (int32_t i = 0; i < in.noteCount; ++i) {
        if (particles.size() >= kSpawnLimit) break;
        spawnBurst(particles, in.notes[i], random);
    }

    const float gravity = std::min(0.6f * (in.meters[bassTrack] + in.meters[drumsTrack]), 0.4f) + 0.12f;
    for (Particle& p : particles) {
        p.x += p.vx;
        p.y += p.vy;
        p.vy += gravity;
        p.life -= kLifeStep;
        const float cx = std::round(p.x);
        const float cy = std::round(p.y);
        if (cx >= 0.0f && cx < static_cast<float>(kDisplayColumns) && cy >= 0.0f &&
            cy < static_cast<float>(kDisplayRows)) {
            state.frame[cellIndex(static_cast<int32_t>(cx), static_cast<int32_t>(cy))] =
                static_cast<uint8_t>(p.colour);
        }
    }
    particles.erase(std::remove_if(particles.begin(), particles.end(), gone), particles.end());
}

}  // namespace mpc
