// Cross-target reproducibility: the dumps of a fixed spread of requests hash to the digests in
// song_digest.txt on every target. With VELDMOOR_PRINT_DIGEST=1 the test prints the current
// digests in the file's format instead, for when a change of the songs is intended.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "generator/request.h"
#include "generator/song.h"
#include "generator/song_dump.h"
#include "generator/song_generator.h"
#include "generator/stream.h"
#include "tests/fnv1a.h"

namespace mpc {
namespace {

using test::Fnv1a;

std::string hex64(uint64_t value) {
    char buffer[20];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(value));
    return buffer;
}

// The seeds of every genre group: the edges, the worked and start-up seeds, then hashed ones.
uint32_t seedAt(int genre, int i) {
    const uint32_t fixed[] = {0u, 0xFFFFFFFFu, 1u, 0x12345678u, 0x3C7A91D6u, 0x80000000u};
    constexpr int fixedCount = sizeof fixed / sizeof fixed[0];
    if (i < fixedCount) return fixed[i];
    return hashWord(static_cast<uint32_t>(i), 0xD1635u + static_cast<uint32_t>(genre));
}

constexpr int requestsPerGenre = 26;  // twelve groups (Any and the eleven genres): 312 requests

// Digest lines "genre G <hash>" for G = 0 .. 11 and "all <hash>", in that order.
std::map<std::string, std::string> currentDigests() {
    std::map<std::string, std::string> digests;
    Fnv1a all;
    for (int genre = 0; genre <= 11; ++genre) {
        Fnv1a group;
        SongRequest previous = initialRequest();
        for (int i = 0; i < requestsPerGenre; ++i) {
            // Part locks on a third of the requests, the key lock on every fourth; each request
            // is derived from the one before, as successive rolls are.
            bool locks[trackCount];
            for (int t = 0; t < trackCount; ++t) locks[t] = i % 3 == 2 && ((i >> (t % 3)) & 1) != 0;
            const bool keyLocked = i % 4 == 3;
            const SongRequest request = deriveRequest(seedAt(genre, i), genre, locks, keyLocked, previous);
            previous = request;
            Song song;
            generateSong(request, song, keyLocked, (i * 5) % 12, i % 7);
            const std::string text = describeRequest(request) + dumpSong(song);
            group.add(text);
            all.add(text);
        }
        digests["genre " + std::to_string(genre)] = hex64(group.hash);
    }
    digests["all"] = hex64(all.hash);
    return digests;
}

std::map<std::string, std::string> goldenDigests(const std::string& path) {
    std::map<std::string, std::string> digests;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t split = line.rfind(' ');
        if (split == std::string::npos) continue;
        digests[line.substr(0, split)] = line.substr(split + 1);
    }
    return digests;
}

TEST(SongDigest, SpreadOfRequestsHashesToTheGoldenDigestsOnThisTarget) {
    const std::map<std::string, std::string> current = currentDigests();
    const char* print = std::getenv("VELDMOOR_PRINT_DIGEST");
    if (print != nullptr && std::string(print) == "1") {
        std::printf("# FNV-1a 64 of request line + full song dump, 26 requests per genre group.\n");
        for (int genre = 0; genre <= 11; ++genre) {
            const std::string key = "genre " + std::to_string(genre);
            std::printf("%s %s\n", key.c_str(), current.at(key).c_str());
        }
        std::printf("all %s\n", current.at("all").c_str());
        GTEST_SKIP() << "printed the digests instead of comparing them";
    }
    const std::string path = std::string(VELDMOOR_SOURCE_DIR) + "/tests/generator/song_digest.txt";
    const std::map<std::string, std::string> golden = goldenDigests(path);
    ASSERT_EQ(golden.size(), current.size()) << "missing or incomplete " << path;
    for (const auto& [key, hash] : current) {
        EXPECT_EQ(golden.at(key), hash) << key << " differs on " << VELDMOOR_TARGET_NAME;
    }
}

}  // namespace
}  // namespace mpc
