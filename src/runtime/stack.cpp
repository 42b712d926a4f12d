#include "stack.hpp"

#include <pthread.h>

#include <algorithm>

namespace ostrel::rt {

namespace stack_detail {

constinit thread_local std::uintptr_t floor [[gnu::tls_model("initial-exec")]] = UINTPTR_MAX;
constinit thread_local unsigned nested [[gnu::tls_model("initial-exec")]] = 0;

namespace {

// What must be left when a check passes: enough for the deepest way from one
// check to the next (a level of the interpreter's evaluation, our frames
// between two checks, the JSON module's encoder) and for raising and unwinding
// from there. Measured on recursions through the model documents and the
// direct calls, on threads of 256 KiB to 2 MiB: a level takes 2 to 4.5 KiB
// (6 to 20 KiB in the sanitizer build, whose frames hold guard zones), and
// every case held with a margin of 3 KiB (12 KiB); the margin is ten times that.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::uintptr_t margin = 128 * 1024;
#else
constexpr std::uintptr_t margin = 32 * 1024;
#endif

// The lowest address of this thread's stack, once read.
constinit thread_local std::uintptr_t low = 0;

// Reads the bounds of this thread's stack (for the main thread, as far as
// its resource limit lets it grow) and sets the floor: a stack of less than
// twice the margin keeps half of it. Without bounds, nothing is checked.
void read_bounds() noexcept {
    floor = 0;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
    void* address = nullptr;
    std::size_t size = 0;
    if (pthread_attr_getstack(&attr, &address, &size) == 0 && address) {
        low = reinterpret_cast<std::uintptr_t>(address);
        floor = low + std::min<std::uintptr_t>(margin, size / 2);
    }
    pthread_attr_destroy(&attr);
}

}  // namespace

bool exhausted(std::uintptr_t here) noexcept {
    if (floor == UINTPTR_MAX) {
        read_bounds();
        if (here >= floor) return false;
    }
    // Below the stack's far end, the code runs on a stack of another kind (a
    // signal's, a coroutine's) whose bounds are not known: it is not checked.
    if (here < low) return false;
    PyErr_SetString(PyExc_RecursionError, "maximum recursion depth exceeded: too little of the thread's stack is left");
    return true;
}

}  // namespace stack_detail

}  // namespace ostrel::rt
