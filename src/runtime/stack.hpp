// The stack guard: what stops a recursion through C++ code before it runs out
// of the thread's stack.
//
// The interpreter of this version bounds its recursion by a count of levels
// only, and our levels take more stack than its own: in a thread with a small
// stack (or in a sanitizer build, whose frames are bigger) a recursion that
// the count still allows would overflow. Every place where our code recurses,
// or hands over to code that may come back into it, checks the stack first and
// raises RecursionError when less than a safe margin of it is left.
#pragma once

#include "ref.hpp"

#include <cstdint>

namespace ostrel::rt {

namespace stack_detail {

// The lowest address that this thread's frames may reach before a check
// fails: the far end of its stack plus the margin. Until the thread's first
// check it is the highest address, so that the first check reads the bounds.
// Read on every call made directly: in the static TLS block (a word of the
// block's reserve for modules loaded later), a read of its own instead of a
// call that finds it.
extern constinit thread_local std::uintptr_t floor [[gnu::tls_model("initial-exec")]];

// How deep the calls that the runtime counts itself nest on this thread (see
// `enter_call`); in the static TLS block as `floor` is.
extern constinit thread_local unsigned nested [[gnu::tls_model("initial-exec")]];

// The check that failed the quick comparison: reads the thread's bounds on its
// first call (and again while they could only be inferred); sets
// RecursionError and returns true when the stack is low.
bool exhausted(std::uintptr_t here) noexcept;

}  // namespace stack_detail

// Whether less than the margin of this thread's stack is left: RecursionError
// is set when it is. The frame's own address is compared, not a local's: a
// sanitizer build may keep locals on a stack of its own.
[[nodiscard]] inline bool stack_low() noexcept {
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    return here < stack_detail::floor && stack_detail::exhausted(here);
}

// Raises RecursionError when less than the margin of this thread's stack is left.
inline void check_stack() {
    if (stack_low()) raise();
}

// What the interpreter's RecursionError says of a call of C code.
inline constexpr const char* kCallingPythonObject = " while calling a Python object";

// How many levels of nesting on a thread `enter_call` counts by itself.
inline constexpr unsigned kLevelsCountedHere = 16;

// One level more of nesting of a call that the interpreter does not see (a
// call that skips a function's body, a conversion that recurses), with the
// stack checked first: false with RecursionError set when the stack is low or
// the interpreter's count runs out; a level taken is given back with
// `leave_call`. Every level past the first `kLevelsCountedHere` of a thread is
// one of the interpreter's count of C calls (`Py_EnterRecursiveCall`, whose
// RecursionError it raises), so that a recursion through such calls alone
// ends as the interpreter ends one. The first levels are counted here alone:
// asking the interpreter for the thread state costs as much as a short call
// itself, and calls that nest so little are no recursion to stop.
[[nodiscard]] inline bool enter_call(const char* where = kCallingPythonObject) noexcept {
    if (stack_low()) return false;
    if (++stack_detail::nested <= kLevelsCountedHere || !Py_EnterRecursiveCall(where)) return true;
    --stack_detail::nested;
    return false;
}

// Gives back the level that `enter_call` took.
inline void leave_call() noexcept {
    if (stack_detail::nested-- > kLevelsCountedHere) Py_LeaveRecursiveCall();
}

}  // namespace ostrel::rt
