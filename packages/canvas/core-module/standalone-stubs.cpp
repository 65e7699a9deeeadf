// The two functions the C library would otherwise import from its host, so that the
// module instantiates with no imports at all: memory growth needs no notification
// (callers take new views after every call), and a fatal error traps.

#include <cstddef>

extern "C" void emscripten_notify_memory_growth(std::size_t) {}
extern "C" [[noreturn]] void __wasi_proc_exit(int) { __builtin_trap(); }
