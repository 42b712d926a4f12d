#include "stack.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/auxv.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

// How far the main thread's stack is taken to reach when its resource limit
// sets none.
constexpr std::uintptr_t unlimited_main_stack = 8 * 1024 * 1024;

// How much stack below the first check is taken to be there when nothing
// tells: little, so that a recursion stops early rather than overflows.
constexpr std::uintptr_t unknown_stack = 128 * 1024;

// The far end of this thread's stack: read, or inferred (see `inferred`).
constinit thread_local std::uintptr_t low = 0;

// Whether the bounds in use were not read but inferred. A read is tried again
// whenever the floor is reached, and only bounds really read replace them: an
// inferred floor never moves down.
constinit thread_local bool inferred = false;

struct Bounds {
    std::uintptr_t low = 0;
    std::uintptr_t size = 0;
};

bool is_main_thread() noexcept { return getpid() == gettid(); }

// The bounds that the thread library gives. For the main thread it reads them
// from `/proc/self/maps`, which can fail to open (no descriptor free, no
// `/proc`); for every thread it also asks for the CPU affinity, which a
// sandbox may refuse.
bool thread_bounds(Bounds& bounds) noexcept {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return false;
    void* address = nullptr;
    std::size_t size = 0;
    const bool read = pthread_attr_getstack(&attr, &address, &size) == 0 && address;
    pthread_attr_destroy(&attr);
    if (read) bounds = {reinterpret_cast<std::uintptr_t>(address), size};
    return read;
}

int hex_digit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The bounds of the mapping that holds `here`, from `/proc/self/maps`, when it
// has the shape of a stack that the thread library made: the mapping right
// below it is the stack's guard page, which ends at its start and gives no
// access (the main thread's mapping grows on demand and has no such page; a
// stack that the program gave may lie in a larger mapping with other data).
// Each line starts with the mapping's first and end addresses in hexadecimal
// and its access, "start-end perm ".
bool mapped_bounds(std::uintptr_t here, Bounds& bounds) noexcept {
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct Mapping {
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        char access[4] = {};
        unsigned access_length = 0;
        bool parsed = false;  // a mapping's line, read up to its access
        bool guard() const noexcept { return parsed && std::memcmp(access, "---p", sizeof access) == 0; }
    };
    enum class Field { start, end, access, rest } field = Field::start;
    Mapping below;
    Mapping line;
    bool found = false;
    char buffer[512];
    for (bool done = false; !done;) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        for (ssize_t i = 0; i < count && !done; ++i) {
            const char c = buffer[i];
            if (c == '\n') {
                if (line.parsed && line.start <= here && here < line.end) {
                    found = below.guard() && below.end == line.start;
                    done = true;
                } else {
                    below = line;
                    line = Mapping{};
                    field = Field::start;
                }
            } else if (field == Field::start && c == '-') {
                field = Field::end;
            } else if (field == Field::end && c == ' ') {
                field = Field::access;
            } else if (field == Field::access) {
                if (c == ' ' || line.access_length == sizeof line.access) {
                    line.parsed = c == ' ' && line.access_length == sizeof line.access;
                    field = Field::rest;
                } else {
                    line.access[line.access_length++] = c;
                }
            } else if (field != Field::rest) {
                std::uintptr_t& number = field == Field::start ? line.start : line.end;
                if (const int digit = hex_digit(c); digit >= 0) number = number * 16 + digit;
                else field = Field::rest;  // not a mapping's line: it matches nothing
            }
        }
    }
    close(fd);
    if (found) bounds = {line.start, line.end - line.start};
    return found;
}

// Bounds that were really read: the thread library's, or else, for a thread
// other than the main one, those of the mapping that holds its stack when that
// mapping is one the thread library made.
bool read_bounds(std::uintptr_t here, Bounds& bounds) noexcept {
    return thread_bounds(bounds) || (!is_main_thread() && mapped_bounds(here, bounds));
}

// The main thread's bounds from what needs no file: the kernel puts the
// program's name (`AT_EXECFN`), then a null word, at the top of the main
// stack, and the stack grows down from there as far as its resource limit
// lets it.
bool main_thread_bounds(std::uintptr_t here, Bounds& bounds) noexcept {
    if (!is_main_thread()) return false;
    const auto name = static_cast<std::uintptr_t>(getauxval(AT_EXECFN));
    if (!name) return false;
    const std::uintptr_t top = name + std::strlen(reinterpret_cast<const char*>(name)) + 1 + sizeof(void*);
    rlimit limit{};
    std::uintptr_t size = unlimited_main_stack;
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) size = limit.rlim_cur;
    if (here >= top || top - here >= size) return false;
    bounds = {top - size, size};
    return true;
}

// Sets the floor from the thread's bounds: a stack of less than twice the
// margin keeps half of it.
void set_floor(const Bounds& bounds) noexcept {
    low = bounds.low;
    floor = low + std::min<std::uintptr_t>(margin, bounds.size / 2);
}

// The thread's first check: bounds that cannot be read are inferred, erring
// toward less stack than there is, never toward no check. Where nothing tells,
// a small stack below the first check is assumed for the thread's life.
void first_bounds(std::uintptr_t here) noexcept {
    Bounds bounds;
    inferred = !read_bounds(here, bounds);
    if (inferred && !main_thread_bounds(here, bounds))
        bounds = {here > unknown_stack ? here - unknown_stack : 0, unknown_stack};
    set_floor(bounds);
}

}  // namespace

bool exhausted(std::uintptr_t here) noexcept {
    if (floor == UINTPTR_MAX) {
        first_bounds(here);
    } else if (Bounds bounds; inferred && read_bounds(here, bounds)) {
        inferred = false;
        set_floor(bounds);
    }
    if (here >= floor) return false;
    // Below the far end of bounds that were read, the code runs on a stack of
    // another kind (a signal's, a coroutine's) whose bounds are not known: it
    // is not checked. Below inferred bounds, it has gone past what was assumed.
    if (here < low && !inferred) return false;
    PyErr_SetString(PyExc_RecursionError, "maximum recursion depth exceeded: too little of the thread's stack is left");
    return true;
}

}  // namespace stack_detail

}  // namespace ostrel::rt
