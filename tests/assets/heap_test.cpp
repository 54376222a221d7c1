// The demo's heap over many visits to a level from the menu: after the first visits have filled
// what is kept for the game's whole run (a level's images, sounds and scripts once seen), each
// visit gives back what it took.
#include "tests/assets/demo_play_fixture.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

// The sanitizers' own count of the bytes allocated and not yet freed; absent without one.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace assets_test {
namespace {

size_t HeapInUse() {
    if (__sanitizer_get_current_allocated_bytes != nullptr) {
        return __sanitizer_get_current_allocated_bytes();
    }
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

class THeapTest : public TDemoPlayTest {
protected:
    void TearDown() override {
        DrawEachTurn(false);
        TDemoPlayTest::TearDown();
    }

    // From the menu into the show of level 1, three seconds of it, then the pause's "Menu".
    static void VisitLevelOne() {
        GPlayerInfo::Instance()->SetUserValue(str("tutorial_01"), 1);
        Click("play");
        ASSERT_EQ(Top(), "levels");
        Click("level_1");
        ASSERT_NO_FATAL_FAILURE(OnToTheShow());
        ASSERT_EQ(GameState(), 2);
        ASSERT_TRUE(RunFor(3000, 20));
        ASSERT_TRUE(Play("at 0: key 27"));
        Turn();
        Turn();
        ASSERT_EQ(Top(), "pause");
        Click("menu");
        ASSERT_EQ(Top(), "leave_dialog");
        Key(13);
        ASSERT_TRUE(RunFor(1000, 20));
        ASSERT_EQ(Top(), "mainmenu");
    }
};

TEST_F(THeapTest, EveryVisitToALevelGivesBackWhatItTook) {
    // Frames drawn on every turn, as the program draws them: drawing takes the display's locks.
    DrawEachTurn(true);
    RunGame([](TPlatform*, GGameMain&) {
        AddPlayer("Tester");
        ASSERT_TRUE(RunFor(800));
        ASSERT_EQ(Top(), "mainmenu");
        // The main script's garbage is not the level's.
        const auto settled = [] {
            Script()->DoLuaString("collectgarbage()");
            return HeapInUse();
        };
        constexpr int kWarmVisits = 2;
        constexpr int kVisits = 8;
        std::vector<size_t> heap;
        for (int visit = 0; visit < kVisits; ++visit) {
            ASSERT_NO_FATAL_FAILURE(VisitLevelOne()) << "visit " << visit;
            heap.push_back(settled());
        }
        // A few kilobytes come and go with the script machine's tables and stacks, and one figure
        // can catch what another thread holds for a moment (seen once, 42 KB, on a loaded
        // machine); a visit that keeps something shows as a rise on every one, so that the last
        // visits all stay above the base.
        constexpr size_t kTolerance = 24 * 1024;
        constexpr int kLastVisits = 3;
        const size_t base = heap[kWarmVisits - 1];
        const size_t lowestLast = *std::min_element(heap.end() - kLastVisits, heap.end());
        std::string figures;
        for (const size_t bytes : heap) {
            figures += " " + std::to_string(bytes);
        }
        EXPECT_LE(lowestLast, base + kTolerance) << "heap after each visit:" << figures;
    });
}

} // namespace
} // namespace assets_test
