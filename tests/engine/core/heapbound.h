// Runs a load in a copy of the test process whose heap may grow by a bound at most, so that a
// reader that builds far more than its file holds fails the test instead of the whole run.
#pragma once

#include "tests/fixtures/childprocess.h"
#include "tests/fixtures/memorylimit.h"

#include <cstddef>
#include <functional>
#include <new>

namespace heapbound {

// Exit code of a copy whose heap grew past the bound.
constexpr int kPastBound = testing_fixtures::kPastHeapBound;

// What `body` returns, run in a copy of the process; kPastBound as soon as its heap grows by more
// than `bound` bytes (the heap the test process held at the copy, in use or free, counts for
// nothing); -1 when it died or outlived `seconds`.
inline int RunWithinHeap(std::size_t bound, const std::function<int()>& body, int seconds = 60) {
    return testing_fixtures::RunForked(
        [&] {
            testing_fixtures::BoundHeap(bound);
            try {
                return body();
            } catch (const std::bad_alloc&) {
                // Past the address-space limit that backs the count up.
                return kPastBound;
            }
        },
        seconds);
}

} // namespace heapbound
