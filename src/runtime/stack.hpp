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

// The check that failed the quick comparison: reads the thread's bounds on its
// first call; sets RecursionError and returns true when the stack is low.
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

// One level more of the interpreter's count of C calls, taken as
// Py_EnterRecursiveCall takes it, with the stack checked first: the thread
// state, to give the level back with leave_call(), or null with RecursionError
// set. Taken here, the level costs one lookup of the thread state instead of
// one in each of Py_EnterRecursiveCall and Py_LeaveRecursiveCall, on every
// direct call; where the count runs out, the interpreter's own check raises.
[[nodiscard]] inline PyThreadState* enter_call(const char* where = kCallingPythonObject) noexcept {
    if (stack_low()) return nullptr;
    PyThreadState* thread = _PyThreadState_UncheckedGet();  // a Python call has one
    if (--thread->c_recursion_remaining >= 0) return thread;
    ++thread->c_recursion_remaining;
    return Py_EnterRecursiveCall(where) ? nullptr : thread;
}

// Gives back the level that enter_call() took, as Py_LeaveRecursiveCall does.
inline void leave_call(PyThreadState* thread) noexcept { ++thread->c_recursion_remaining; }

}  // namespace ostrel::rt
