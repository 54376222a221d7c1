// Girls taken from the benches and seats as a player takes them: pressed anywhere on the girl, the
// bench or seat in front of her legs and the girl on the bench above included, and pressed right
// after another act, with the one move of a quick hand before the press; and a girl out of reach
// pressed and dragged, told why she stays.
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

// The drop of one girl and, 200 ms after it, a press on another with a single move to her, then a
// drag to the place; the marks "carrying" once moved there (checked by `carrying`) and "done" after
// the release.
class TQuickDragTest : public TDemoPlaythroughTest {
protected:
    static void DropThenDrag(const std::string& dropped, const std::string& onto,
                             const std::string& girl, int fromDy, const std::string& place,
                             int placeDy) {
        const std::string from = At(dropped, -30);
        const std::string to = At(onto, -10);
        ASSERT_TRUE(Play("at 0: move " + from + "\nat 10: move " + from + "\nat 20: down " + from +
                         "\nat 60: move " + to + "\nat 100: move " + to + "\nat 140: up " + to));
        QuickDrag(girl, fromDy, place, placeDy, 50);
    }

    // A single move onto the girl `wait` ms from now, the press 10 ms later, and the drag.
    static void QuickDrag(const std::string& girl, int fromDy, const std::string& place,
                          int placeDy, int wait) {
        const std::string from = At(girl, fromDy);
        const std::string to = At(place, placeDy);
        const auto at = [wait](int ms) { return "at " + std::to_string(wait + ms) + ": "; };
        ASSERT_TRUE(Play(at(0) + "move " + from + "\n" + at(10) + "down " + from + "\n" + at(50) +
                         "move " + to + "\n" + at(90) + "move " + to));
        Mark("carrying");
        ASSERT_TRUE(Play("at 0: move " + to + "\nat 40: up " + to));
        ASSERT_TRUE(RunFor(100));
        Mark("done");
    }
};

// Level 4: Flora, who asks for her make-up, let go on the hair seat goes back to her bench; Clara,
// pressed 200 ms after, is carried to the hair seat and sits there. Then, styled there, she is
// pressed low on her legs, where the seat is drawn over them, 200 ms after Flora is let go on
// the taken seat, and carried to the judges. (The hover stayed with the girl let go until the
// mouse's next move had passed the girls before her: the press found nobody hovered and did
// nothing.)
TEST_F(TQuickDragTest, AGirlPressedRightAfterAnotherIsLetGoIsTaken) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartAsPlayerReaching(4));
        std::vector<std::string> marks;
        OnMark([&marks](const std::string& mark) {
            marks.push_back(mark);
            if (mark == "carrying") {
                EXPECT_EQ(GameState(), 3) << marks.size();
            }
            if (marks.size() == 1) {
                testing_fixtures::ExpectGolden(Frame(),
                                               "tests/assets/golden/level4_quick_drag.png");
            }
        });
        ASSERT_NO_FATAL_FAILURE(ChooseLevel(4));
        ASSERT_TRUE(WaitFor(
            [] {
                return Wish("clara") == "hairstyle" && Wish("flora") == "makeup" &&
                       Object("flora")->GetHolder() == Object("prep_queue_1");
            },
            20000));
        DropThenDrag("flora", "hair_seat", "clara", -30, "hair_seat", -10);
        EXPECT_EQ(Object("clara")->GetHolder(), Object("hair_seat"));
        EXPECT_EQ(Object("flora")->GetHolder(), Object("prep_queue_2")) << "moved up";
        ClickAt("clara", -50);
        ASSERT_TRUE(WaitFor([] { return Top() == "SelectorModalWindow"; }, 20000));
        ASSERT_TRUE(DrawFor(600));
        Click("select_part_1");
        ASSERT_TRUE(WaitFor([] { return Wish("clara").rfind("judging_", 0) == 0; }, 10000));
        DropThenDrag("flora", "hair_seat", "clara", -4, "judging_place_1", 0);
        EXPECT_EQ(Object("clara")->GetHolder(), Object("judging_place_1"));
        EXPECT_EQ(marks, (std::vector<std::string>{"carrying", "done", "carrying", "done"}));
    });
}

// A new player's level 1: "Got it" clicked on the first step, and Amber pressed 200 ms after with
// a single move to her: she is carried to the hair seat, and the walkthrough goes on. (The move
// went to the button the click left, which only then let the mouse go: Amber was never hovered,
// and the press did nothing.)
TEST_F(TQuickDragTest, AGirlPressedRightAfterGotItIsTaken) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartAsNewPlayer());
        OnMark([](const std::string& mark) {
            if (mark == "carrying") {
                EXPECT_EQ(GameState(), 3);
                testing_fixtures::ExpectGolden(Frame(),
                                               "tests/assets/golden/tutorial_got_it_drag.png");
            }
        });
        ASSERT_NO_FATAL_FAILURE(ChooseLevel(1));
        ASSERT_TRUE(WaitFor([] { return Current() == "first_girl"; }, 5000));
        ASSERT_TRUE(DrawFor(600));
        Click("btnOK");
        QuickDrag("amber", -30, "hair_seat", -10, 180);
        EXPECT_EQ(Object("amber")->GetHolder(), Object("hair_seat"));
        EXPECT_EQ(Current(), "serve_her");
    });
}

// A girl out of reach, pressed and dragged, stays where she is and the tip says why: Flora, whose
// make-up the assistant does, and, on level 1, Amber once she has lost heart and walks out.
TEST_F(TQuickDragTest, AGirlOutOfReachDraggedIsToldWhy) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartAsPlayerReaching(4));
        ASSERT_NO_FATAL_FAILURE(ChooseLevel(4));
        ASSERT_TRUE(WaitFor([] { return Wish("flora") == "makeup"; }, 20000));
        Drag("flora", "makeup_seat", -10);
        ASSERT_EQ(Object("flora")->GetHolder(), Object("makeup_seat"));
        // The first drag's tip, about her, is done first.
        ASSERT_TRUE(WaitFor([] { return Current().empty(); }, 6000));
        Drag("flora", "hair_seat", -10);
        EXPECT_EQ(Object("flora")->GetHolder(), Object("makeup_seat"));
        EXPECT_TRUE(WaitFor(
            [] {
                return TipShown() == "She is being served: she can be moved once her turn at "
                                     "the station is over.";
            },
            1000));
        ASSERT_TRUE(DrawFor(600));
        testing_fixtures::ExpectGolden(Frame(), "tests/assets/golden/level4_served_tip.png");
    });
}

// A new player's level 1 left alone: Amber loses heart and walks out, told by the tip on girls
// lost; Bianca, pressed and dragged as she walks out after her, goes on out and the tip says why.
TEST_F(TQuickDragTest, AGirlWalkingOutDraggedIsToldWhy) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartAsNewPlayer());
        ASSERT_NO_FATAL_FAILURE(ChooseLevel(1));
        ASSERT_NO_FATAL_FAILURE(SkipWalkthrough());
        ASSERT_TRUE(WaitFor([] { return Object("amber") == nullptr; }, 90000));
        ASSERT_TRUE(WaitFor([] { return TaskOf("bianca") == "death"; }, 90000, 20));
        ASSERT_NE(Current(), "girl_lost") << "told once";
        Drag("bianca", "hair_seat", -10);
        EXPECT_EQ(Object("hair_seat")->GetOccupant(), nullptr);
        EXPECT_TRUE(WaitFor(
            [] {
                return TipShown() ==
                       "She has lost heart and is leaving: nothing holds her back now.";
            },
            1000));
    });
}

} // namespace
} // namespace assets_test
