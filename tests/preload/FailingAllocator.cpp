// FailingAllocator: a library loaded with LD_PRELOAD that makes the heap
// fail at random moments, so that a test sees what a program does when an
// allocation fails anywhere, on any thread.
//
// It sits in front of glibc's malloc, calloc, realloc and the aligned
// allocations (operator new reaches them too) and passes each call on
// unless it draws a failure; free is glibc's own. It starts disarmed, so the
// program starts up as usual: SIGUSR1 arms it, SIGUSR2 disarms it. Armed,
// each allocation fails with a chance of 1 in QUORVEX_FAIL_ONE_IN (default
// 50), drawn from a counter of calls mixed with QUORVEX_FAIL_SEED. Only
// atomics and glibc's own allocator are used: nothing here allocates.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

std::atomic<bool> armed{false};
std::atomic<uint64_t> calls{0};
uint64_t oneIn = 50;
uint64_t seed = 0;

uint64_t mix(uint64_t x) { // splitmix64's finaliser
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

bool failNow() {
    if (!armed.load(std::memory_order_relaxed))
        return false;
    const uint64_t n = calls.fetch_add(1, std::memory_order_relaxed);
    if (mix(seed ^ n) % oneIn != 0)
        return false;
    errno = ENOMEM;
    return true;
}

void onSignal(int sig) { armed.store(sig == SIGUSR1, std::memory_order_relaxed); }

__attribute__((constructor)) void setUp() {
    if (const char* s = std::getenv("QUORVEX_FAIL_ONE_IN"))
        oneIn = std::max<uint64_t>(std::strtoull(s, nullptr, 10), 1);
    if (const char* s = std::getenv("QUORVEX_FAIL_SEED"))
        seed = mix(std::strtoull(s, nullptr, 10));
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sa.sa_flags = SA_RESTART; // a read in progress goes on
    sigemptyset(&sa.sa_mask);
    sigaction(SIGUSR1, &sa, nullptr);
    sigaction(SIGUSR2, &sa, nullptr);
}

} // namespace

extern "C" {

void* malloc(size_t size) { return failNow() ? nullptr : __libc_malloc(size); }

void* calloc(size_t count, size_t size) { return failNow() ? nullptr : __libc_calloc(count, size); }

void* realloc(void* p, size_t size) {
    // A realloc to 0 frees; one that fails leaves the block as it was.
    return size != 0 && failNow() ? nullptr : __libc_realloc(p, size);
}

void* memalign(size_t alignment, size_t size) { return failNow() ? nullptr : __libc_memalign(alignment, size); }

void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size) {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = memalign(alignment, size);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}

} // extern "C"
