// cmake/glibc_floor.c in a program that carries its own C++ runtime, as the plug-in does: the
// unwinder finds its frames through the shim's object lookup (exceptions are caught), the
// lookup agrees with glibc's own on which objects hold an address and on their exception tables
// (the part the unwinder reads; glibc counts a program's mapped end its own way), and threads
// start and join through the older thread entry points.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

__attribute__((noinline)) void throwFromDeepDown(int depth) {
    if (depth == 0) throw std::runtime_error("deep");
    throwFromDeepDown(depth - 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);  // keeps the recursion a real call
}

TEST(GlibcFloor, ExceptionsUnwindThroughTheLookup) {
    for (int depth : {0, 1, 20}) {
        bool caught = false;
        try {
            throwFromDeepDown(depth);
        } catch (const std::runtime_error& e) {
            caught = std::string(e.what()) == "deep";
        }
        EXPECT_TRUE(caught) << depth;
    }
}

#if defined(DLFO_STRUCT_HAS_EH_DBASE) && !defined(__arm__)
extern "C" int _dl_find_object(void*, dl_find_object*) noexcept;  // the shim's, in this program

TEST(GlibcFloor, TheLookupAgreesWithGlibcs) {
    using Lookup = int (*)(void*, dl_find_object*);
    auto glibcs = reinterpret_cast<Lookup>(dlvsym(RTLD_DEFAULT, "_dl_find_object", "GLIBC_2.35"));
    if (glibcs == nullptr) GTEST_SKIP() << "this glibc has no _dl_find_object";
    ASSERT_NE(reinterpret_cast<void*>(glibcs), reinterpret_cast<void*>(&_dl_find_object));
    int local = 0;
    const struct {
        const char* what;
        void* address;
    } cases[] = {
        {"this program", reinterpret_cast<void*>(&throwFromDeepDown)},
        {"the C library", dlsym(RTLD_DEFAULT, "snprintf")},
        {"the maths library", dlsym(RTLD_DEFAULT, "cosf")},
        {"the stack", &local},
        {"nowhere", nullptr},
    };
    for (const auto& c : cases) {
        dl_find_object mine = {}, theirs = {};
        const int found = _dl_find_object(c.address, &mine);
        ASSERT_EQ(found, glibcs(c.address, &theirs)) << c.what;
        if (found != 0) continue;
        EXPECT_EQ(mine.dlfo_eh_frame, theirs.dlfo_eh_frame) << c.what;
        EXPECT_NE(mine.dlfo_eh_frame, nullptr) << c.what;
        EXPECT_GE(c.address, mine.dlfo_map_start) << c.what;
        EXPECT_LT(c.address, mine.dlfo_map_end) << c.what;
    }
}
#endif

TEST(GlibcFloor, ThreadsStartAndJoin) {
    std::atomic<int> ran{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back([&ran] { ran.fetch_add(1); });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(ran.load(), 4);
}

}  // namespace
