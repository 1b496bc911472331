// Flush-to-zero for the length of one audio call, which every shell sets around its render:
// denormal arithmetic stays out of the voices and effects, and results are the same in each.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace mpc {

// Denormal results become zero for the length of one audio call; the caller's mode comes back
// afterwards. x86: MXCSR flush-to-zero (bit 15) and denormals-are-zero (bit 6); ARM: the FZ bit
// (bit 24) of FPCR on 64-bit, of FPSCR on 32-bit.
class FlushToZeroScope {
public:
    FlushToZeroScope() {
#if defined(__x86_64__) || defined(__i386__)
        saved_ = _mm_getcsr();
        _mm_setcsr(saved_ | 0x8040u);
#elif defined(__aarch64__)
        std::uint64_t fpcr;
        __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr));
        saved_ = fpcr;
        fpcr |= (std::uint64_t{1} << 24);
        __asm__ __volatile__("msr fpcr, %0" : : "r"(fpcr));
#elif defined(__arm__)
        std::uint32_t fpscr;
        __asm__ __volatile__("vmrs %0, fpscr" : "=r"(fpscr));
        saved_ = fpscr;
        fpscr |= (std::uint32_t{1} << 24);
        __asm__ __volatile__("vmsr fpscr, %0" : : "r"(fpscr));
#endif
    }
    ~FlushToZeroScope() {
#if defined(__x86_64__) || defined(__i386__)
        _mm_setcsr(static_cast<unsigned>(saved_));
#elif defined(__aarch64__)
        const std::uint64_t fpcr = saved_;
        __asm__ __volatile__("msr fpcr, %0" : : "r"(fpcr));
#elif defined(__arm__)
        const std::uint32_t fpscr = static_cast<std::uint32_t>(saved_);
        __asm__ __volatile__("vmsr fpscr, %0" : : "r"(fpscr));
#endif
    }
    FlushToZeroScope(const FlushToZeroScope&) = delete;
    FlushToZeroScope& operator=(const FlushToZeroScope&) = delete;

private:
    std::uint64_t saved_ = 0;
};

}  // namespace mpc
