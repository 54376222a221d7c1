// Girls taken from the benches as a player takes them: pressed anywhere on the girl, the bench in
// front of her legs and the girl on the bench above included.
#include "tests/assets/playthrough_fixture.h"
#include "tests/fixtures/golden.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace assets_test {
namespace {

// Level 4: Clara styled and sent to the judges; Flora waits on the lower bench for her make-up,
// Jade on the upper one. Flora pressed on her legs, where the bench is drawn over them, and at her
// waist, and moved up over Jade, is taken each time ("legs", "waist"; let go where she was, she
// goes back); pressed on her legs again she is carried to the make-up seat and sits there
// ("seated"). (The bench or Jade under the first move took the drag's target first, and the grab
// posted on that move was dropped: the drag did nothing.)
TEST_F(TDemoPlaythroughTest, AGirlOnTheLowerBenchIsTakenWhereverSheIsPressed) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartAsPlayerReaching(4));
        std::vector<std::string> marks;
        OnMark([&marks](const std::string& mark) {
            marks.push_back(mark);
            if (mark == "seated") {
                EXPECT_EQ(Object("flora")->GetHolder(), Object("makeup_seat"));
                return;
            }
            EXPECT_EQ(GameState(), 3) << mark << ": carrying";
            EXPECT_EQ(Object("flora")->GetHolder(), Object("prep_queue_2"));
            EXPECT_EQ(Object("jade")->GetHolder(), Object("prep_queue_1"));
            if (mark == "legs") {
                testing_fixtures::ExpectGolden(Frame(),
                                               "tests/assets/golden/level4_bench_drag.png");
            }
        });
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("level4_bench_drag.txt", [] {
            ASSERT_NO_FATAL_FAILURE(ChooseLevel(4));
            ASSERT_NO_FATAL_FAILURE(Serve("clara", "hairstyle"));
            ASSERT_NO_FATAL_FAILURE(ToJudges("clara"));
            ASSERT_TRUE(WaitFor(
                [] {
                    return Wish("flora") == "makeup" && Wish("jade") == "hairstyle" &&
                           Object("flora")->GetHolder() == Object("prep_queue_2") &&
                           Object("jade")->GetHolder() == Object("prep_queue_1");
                },
                20000));
            struct TPress {
                const char* mark;
                int dy;
            };
            for (const TPress& press : {TPress{"legs", -20}, TPress{"waist", -50}}) {
                const std::string at = At("flora", press.dy);
                const std::string over = At("flora", press.dy - 60);
                ASSERT_TRUE(Play("at 0: move " + at + "\nat 10: move " + at + "\nat 20: down " +
                                 at + "\nat 60: move " + over + "\nat 100: move " + over));
                ASSERT_TRUE(DrawFor(100));
                Mark(press.mark);
                ASSERT_TRUE(Play("at 0: move " + at + "\nat 40: up " + at));
                ASSERT_TRUE(RunFor(100));
            }
            Drag("flora", "makeup_seat", -10, -20);
            Mark("seated");
        }));
        EXPECT_EQ(marks, (std::vector<std::string>{"legs", "waist", "seated"}));
    });
}

} // namespace
} // namespace assets_test
