// A girl who runs out of heart is seen leaving: she walks back to the entrance with a pout, out of
// the player's reach, and the first one lost in a level brings a tip.
#include "game/visual/GVObject.h"
#include "tests/assets/playthrough_fixture.h"
#include "tests/fixtures/golden.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace assets_test {
namespace {

class TDemoLostGirlTest : public TDemoPlaythroughTest {
protected:
    static bool Seen(const std::string& girl) {
        GGameObject* object = Object(girl);
        GVObject* visual = object != nullptr ? object->GetVisual() : nullptr;
        return visual != nullptr && visual->mVisible != 0;
    }
};

// Level 2 left to itself but for Erin, styled and sent to the judges, whose door is never opened:
// Dora, first in, runs out of heart on her bench and a tip says a girl was lost ("first_lost");
// Erin, out of heart at the judges, walks from there toward the entrance, seen, with her wish and
// hearts gone, and cannot be taken ("walking"); at the entrance she is gone and counted lost
// ("gone"). (A girl out of
// heart vanished between two frames, with nothing drawn or said.)
TEST_F(TDemoLostGirlTest, AGirlOutOfHeartWalksOutSeenAndTheFirstLostBringsATip) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartWithLevelOneWon(150));
        std::vector<std::string> marks;
        OnMark([&marks](const std::string& mark) {
            marks.push_back(mark);
            if (mark == "first_lost") {
                EXPECT_EQ(TaskOf("dora"), "death");
                EXPECT_TRUE(Seen("dora"));
                EXPECT_EQ(Current(), "girl_lost");
                EXPECT_EQ(TipShown(),
                          "Oh no, a girl lost heart and left! Keep an eye on the hearts under the "
                          "girls: they empty while a girl waits.");
            } else if (mark == "walking") {
                GGameObject* erin = Object("erin");
                ASSERT_NE(erin, nullptr);
                EXPECT_EQ(TaskOf("erin"), "death");
                EXPECT_TRUE(Seen("erin"));
                EXPECT_TRUE(erin->IsMouseWithdrawn());
                // On her way from the judges' place (480, 260) to where she came in (40, 380).
                EXPECT_LT(erin->GetPosition().x, 440.0f);
                EXPECT_GT(erin->GetPosition().x, 100.0f);
                testing_fixtures::ExpectGolden(Frame(),
                                               "tests/assets/golden/level2_girl_leaving.png");
            } else if (mark == "gone") {
                EXPECT_EQ(Object("erin"), nullptr);
                EXPECT_EQ(Object("judging_place_1")->GetOccupant(), nullptr);
                EXPECT_GE(Level()->GetGirlsLost(), 2);
            }
        });
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("level2_girl_lost.txt", [] {
            ASSERT_NO_FATAL_FAILURE(OpenLevelTwo());
            ASSERT_NO_FATAL_FAILURE(StartShow());
            ASSERT_NO_FATAL_FAILURE(Style("erin"));
            ASSERT_NO_FATAL_FAILURE(ToJudges("erin"));
            ASSERT_TRUE(WaitFor([] { return TaskOf("dora") == "death"; }, 40000, 20));
            ASSERT_TRUE(DrawFor(300));
            Mark("first_lost");
            ASSERT_TRUE(WaitFor([] { return TaskOf("erin") == "death"; }, 40000, 20));
            ASSERT_TRUE(DrawFor(1000));
            Mark("walking");
            // A try to take her back to the judges: she walks on.
            Drag("erin", "judging_place_1", 0);
            ASSERT_TRUE(WaitFor([] { return Object("erin") == nullptr; }, 5000, 20));
            Mark("gone");
        }));
        EXPECT_EQ(marks, (std::vector<std::string>{"first_lost", "walking", "gone"}));
    });
}

} // namespace
} // namespace assets_test
