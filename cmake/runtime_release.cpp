// The C++ runtime linked into a plug-in library allocates its emergency exception pool (about
// 71 kB on 64-bit targets, 20 kB on armhf) in a static constructor and never frees it, which
// is harmless in a program but leaks at every unload of a library a host loads again and again.
// __gnu_cxx::__freeres() in libstdc++ frees that pool. It runs here from a handler registered
// before any of the library's own static objects are constructed, so at dlclose it runs after
// all their destructors: by then every instance is closed, every worker joined and nothing of
// the library can throw again.
#include <cstdlib>

namespace __gnu_cxx {
void __freeres() noexcept;
}  // namespace __gnu_cxx

namespace {

void releaseRuntime() { __gnu_cxx::__freeres(); }

// Priority 101, the first a program may use: before the default-priority constructors of the
// library and of the runtime inside it, so this handler is the last the unload runs.
__attribute__((constructor(101))) void registerRuntimeRelease() { std::atexit(releaseRuntime); }

}  // namespace
