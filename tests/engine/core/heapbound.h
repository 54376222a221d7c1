// Runs a load in a copy of the test process whose heap may grow by a bound at most, so that a
// reader that builds far more than its file holds fails the test instead of the whole run.
#pragma once

#include "tests/fixtures/childprocess.h"
#include "tests/fixtures/memorylimit.h"

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <functional>

extern "C" {
// The sanitizers' hooks; absent in a build without one.
int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, std::size_t),
                                              void (*onFree)(const volatile void*))
    __attribute__((weak));
std::size_t __sanitizer_get_allocated_size(const volatile void* pointer) __attribute__((weak));
}

namespace heapbound {

// Exit code of a copy whose heap grew past the bound.
constexpr int kPastBound = 77;

inline std::atomic<long long> gLive{0};
inline std::atomic<long long> gPeak{0};

inline void OnMalloc(const volatile void* /*pointer*/, std::size_t size) {
    const long long live = gLive += static_cast<long long>(size);
    long long peak = gPeak.load();
    while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
    }
}

inline void OnFree(const volatile void* pointer) {
    gLive -= static_cast<long long>(__sanitizer_get_allocated_size(pointer));
}

// What `body` returns, run in a copy of the process; kPastBound when its heap grew by more than
// `bound` bytes (under a sanitizer, by its count of the bytes allocated; without one, by an
// address-space limit that makes the allocation fail); -1 when it died or outlived `seconds`.
inline int RunWithinHeap(std::size_t bound, const std::function<int()>& body, int seconds = 60) {
    return testing_fixtures::RunForked(
        [&] {
            if (__sanitizer_install_malloc_and_free_hooks != nullptr &&
                __sanitizer_get_allocated_size != nullptr) {
                __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
                const int result = body();
                if (gPeak.load() > static_cast<long long>(bound)) {
                    std::fprintf(stderr, "heap peak %lld bytes, bound %zu\n", gPeak.load(), bound);
                    return kPastBound;
                }
                return result;
            }
            testing_fixtures::LimitAddressSpace(static_cast<int>((bound + (1u << 20) - 1) >> 20));
            try {
                return body();
            } catch (...) {
                return kPastBound;
            }
        },
        seconds);
}

} // namespace heapbound
