// The heap bound the reader tests stand on: what a copy takes past it ends the copy, what it gives
// back of its own is room again, and heap the test process held before the copy is never room.
#include "tests/engine/core/heapbound.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace heapbound_test {
namespace {

constexpr std::size_t kMegabyte = std::size_t{1} << 20;

// Where the copy keeps what it takes, so that no allocation is left out as unused.
void* volatile gKept = nullptr;

// 0 when `bytes` could be taken and touched.
int TakeAndKeep(std::size_t bytes) {
    void* block = std::malloc(bytes);
    if (block == nullptr) {
        return 1;
    }
    std::memset(block, 1, bytes);
    gKept = block;
    return 0;
}

TEST(HeapBound, EndsTheCopyOnlyWhenItsOwnHeapGrowsPastTheBound) {
    // Held by the test process when the copy is made; only the copy frees it.
    void* held = std::malloc(64 * kMegabyte);
    ASSERT_NE(held, nullptr);
    const struct {
        const char* what;
        std::function<int()> body;
        int result;
    } cases[] = {
        {"within the bound", [] { return TakeAndKeep(kMegabyte / 2); }, 0},
        {"past the bound", [] { return TakeAndKeep(2 * kMegabyte); }, heapbound::kPastBound},
        {"its own blocks given back, again and again",
         [] {
             for (int i = 0; i < 16; ++i) {
                 if (TakeAndKeep(3 * kMegabyte / 4) != 0) {
                     return 1;
                 }
                 std::free(gKept);
             }
             return 0;
         },
         0},
        {"a block held before the bound given back, then most of it taken again",
         [held] {
             std::free(held);
             return TakeAndKeep(48 * kMegabyte);
         },
         heapbound::kPastBound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(heapbound::RunWithinHeap(kMegabyte, c.body, 30), c.result);
    }
    std::free(held);
}

} // namespace
} // namespace heapbound_test
