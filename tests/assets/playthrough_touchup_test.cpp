// The heroine's touch-up of a girl between two of her wishes, played as a player does.
#include "tests/assets/playthrough_fixture.h"
#include "tests/fixtures/golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace assets_test {
namespace {

// Level 2 with the make-up seat bought: Dora made up and clicked as her make-up ends, before her
// next wish shows ("between"); the heroine comes and touches her up, and when she is done Dora's
// check mark is gone and she has the touch-up's poise ("touched_up"); Dora asks for her hair style
// ("next_wish"), is styled (a click on her calls the heroine), sent to the judges and judged; the
// level ends once the other girls, left alone, have left, with no judgings left ("ended"). (Let go
// as her wait ended, before the touch-up's hooks ran, she kept the check mark and never had the
// poise: every later click on her was refused, she sat on the hair seat with her hearts frozen and
// the level never ended.)
TEST_F(TDemoPlaythroughTest, AGirlTouchedUpBetweenTwoWishesGoesOnAndTheLevelEnds) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartWithLevelOneWon(150));
        std::vector<std::string> marks;
        double poiseBefore = -1.0;
        OnMark([&marks, &poiseBefore](const std::string& mark) {
            marks.push_back(mark);
            GStudent* dora = Student("dora");
            if (mark == "ended") {
                EXPECT_EQ(dora, nullptr) << "judged and gone";
                // The girls who left take their judgings with them.
                EXPECT_EQ(Level()->GetJudgingsPending(), 0);
                EXPECT_EQ(Shown("judging_count_value"), "0");
                return;
            }
            ASSERT_NE(dora, nullptr);
            if (mark == "between") {
                EXPECT_EQ(Wish("dora"), "");
                EXPECT_GT(dora->GetTouchUpAllowed(), 0);
                EXPECT_EQ(dora->GetCheckCounter(), 0);
                poiseBefore = Poise("dora");
            } else if (mark == "touched_up") {
                EXPECT_EQ(dora->GetCheckCounter(), 0);
                EXPECT_EQ(Poise("dora"), std::min(poiseBefore + 15.0, 50.0));
                EXPECT_TRUE(dora->IsActive()) << "her wishes and hearts go on";
            } else if (mark == "next_wish") {
                EXPECT_EQ(dora->GetCheckCounter(), 0);
                EXPECT_EQ(dora->GetHolder(), Object("makeup_seat"));
                testing_fixtures::ExpectGolden(Frame(),
                                               "tests/assets/golden/level2_after_touchup.png");
            }
        });
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("level2_touchup_between.txt", [] {
            ASSERT_NO_FATAL_FAILURE(OpenLevelTwo());
            ASSERT_NO_FATAL_FAILURE(Buy("makeup_seat"));
            ASSERT_NO_FATAL_FAILURE(StartShow());
            ASSERT_NO_FATAL_FAILURE(ServeOn("dora", "makeup_seat", "makeup"));
            ASSERT_TRUE(
                WaitFor([] { return Student("dora")->GetTouchUpAllowed() > 0; }, 10000, 10));
            Mark("between");
            ClickAt("dora", -50);
            ASSERT_TRUE(SceneLive("make_touchup"));
            ASSERT_TRUE(WaitFor([] { return !SceneLive("make_touchup"); }, 8000, 20));
            Mark("touched_up");
            ASSERT_TRUE(WaitFor([] { return Wish("dora") == "hairstyle"; }, 8000));
            ASSERT_TRUE(DrawFor(600));
            Mark("next_wish");
            ASSERT_NO_FATAL_FAILURE(ServeOn("dora", "hair_seat", "hairstyle"));
            ASSERT_NO_FATAL_FAILURE(ToJudgesThroughTheDoor("dora"));
            ASSERT_TRUE(WaitFor([] { return TaskOf("dora") == "podium"; }, 15000));
            ASSERT_TRUE(WaitFor(&Ended, 120000));
            Mark("ended");
        }));
        EXPECT_EQ(marks, (std::vector<std::string>{"between", "touched_up", "next_wish", "ended"}));
        EXPECT_EQ(Level()->GetGirlsServed(), 1);
        EXPECT_EQ(Level()->GetGirlsLost(), 4);
    });
}

} // namespace
} // namespace assets_test
