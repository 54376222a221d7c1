// A tip whose moment comes while another tip or step is up is not lost: it shows once that one
// closes. (Its event was dropped for good, so a new player could miss why a drop was refused or
// that a girl was lost.)
#include "tests/assets/playthrough_fixture.h"
#include "tests/fixtures/golden.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace assets_test {
namespace {

class TDemoLateTipsTest : public TDemoPlaythroughTest {
protected:
    // The tutorials waiting for the one up now, in their order.
    static std::vector<std::string> Waiting() {
        std::vector<std::string> names;
        for (const auto& [run, object] : Processor()->GetPending()) {
            names.push_back(game_harness::Text(run->GetName()));
        }
        return names;
    }
};

// A new player's level 1: while "Well done" stands after the walkthrough, Bianca is dropped on the
// judges before her star shows, then seated ("dropped"); she went back, and the reason waits with
// the drag tip of the level's first free drop. The reason shows when "Well done" closes
// ("judges_tip"); meanwhile Clara comes in and is dropped on Bianca's seat ("seat_dropped"), and
// that reason follows the drag tip ("seat_tip").
TEST_F(TDemoLateTipsTest, LevelOnesRefusalsRightAfterWellDoneAreToldWhenItCloses) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartAsPlayerReaching(1, false));
        // The goal panel sparkles once the goal is reached.
        FixParticleRandom();
        std::vector<std::string> marks;
        OnMark([&marks](const std::string& mark) {
            if (mark == "dropped") {
                marks.push_back(mark);
                EXPECT_EQ(Current(), "carry_on");
                EXPECT_EQ(Waiting(), (std::vector<std::string>{"refused_judges", "drag_tip"}));
                EXPECT_EQ(Object("bianca")->GetHolder(), Object("hair_seat"));
            } else if (mark == "judges_tip") {
                marks.push_back(mark);
                EXPECT_EQ(Current(), "refused_judges");
                EXPECT_EQ(TipShown(),
                          "Not yet! A girl goes to the judges only when her bubble shows a star.");
                testing_fixtures::ExpectGolden(Frame(),
                                               "tests/assets/golden/late_tip_refused_judges.png");
            } else if (mark == "seat_dropped") {
                marks.push_back(mark);
                EXPECT_EQ(Current(), "refused_judges");
                EXPECT_EQ(Waiting(), (std::vector<std::string>{"drag_tip", "refused_seat_taken"}));
                EXPECT_NE(Object("clara")->GetHolder(), Object("hair_seat"));
            } else if (mark == "seat_tip") {
                marks.push_back(mark);
                EXPECT_EQ(Current(), "refused_seat_taken");
                EXPECT_EQ(TipShown(), "That seat is taken. Take her to a free seat of the same "
                                      "kind, or move the girl there on first.");
                EXPECT_TRUE(Waiting().empty());
            }
        });
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("level1_refused_after_well_done.txt", [] {
            ASSERT_NO_FATAL_FAILURE(WalkThroughLevelOneToWellDone());
            ASSERT_EQ(Current(), "carry_on");
            ASSERT_EQ(Wish("bianca"), "hairstyle");
            Drag("bianca", "judging_place_2", 0);
            Drag("bianca", "hair_seat", -10);
            Mark("dropped");
            ASSERT_TRUE(WaitFor([] { return Current() == "refused_judges"; }, 15000, 20));
            ASSERT_TRUE(DrawFor(600));
            Mark("judges_tip");
            // Clara comes in while the reason is up.
            ASSERT_TRUE(WaitFor(
                [] {
                    GGameObject* clara = Object("clara");
                    return clara != nullptr && Wish("clara") == "hairstyle" &&
                           clara->GetHolder() != nullptr;
                },
                15000, 20));
            Drag("clara", "hair_seat", -10);
            Mark("seat_dropped");
            ASSERT_TRUE(WaitFor([] { return Current() == "refused_seat_taken"; }, 10000, 20));
            Mark("seat_tip");
        }));
        EXPECT_EQ(marks,
                  (std::vector<std::string>{"dropped", "judges_tip", "seat_dropped", "seat_tip"}));
    });
}

// Level 2: Erin is seated as Dora's heart runs out on her bench, so that the drag tip is up when
// Dora leaves ("lost_under_tip"); the lost girl's tip waits for it and shows next ("lost_tip"),
// while Dora is still seen walking out or once she is gone.
TEST_F(TDemoLateTipsTest, AGirlLostWhileATipIsUpIsToldWhenItCloses) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartWithLevelOneWon(150));
        std::vector<std::string> marks;
        OnMark([&marks](const std::string& mark) {
            if (mark == "lost_under_tip") {
                marks.push_back(mark);
                EXPECT_EQ(Current(), "drag_tip");
                EXPECT_EQ(TaskOf("dora"), "death");
                EXPECT_EQ(Waiting(), std::vector<std::string>{"girl_lost"});
            } else if (mark == "lost_tip") {
                marks.push_back(mark);
                EXPECT_EQ(Current(), "girl_lost");
                EXPECT_EQ(TipShown(),
                          "Oh no, a girl lost heart and left! Keep an eye on the hearts under the "
                          "girls: they empty while a girl waits.");
                testing_fixtures::ExpectGolden(Frame(),
                                               "tests/assets/golden/late_tip_girl_lost.png");
            }
        });
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("level2_lost_under_tip.txt", [] {
            ASSERT_NO_FATAL_FAILURE(OpenLevelTwo());
            ASSERT_NO_FATAL_FAILURE(StartShow());
            // Two seconds of heart left at most.
            ASSERT_TRUE(WaitFor([] { return Poise("dora") > 0 && Poise("dora") <= 4; }, 60000, 20));
            ASSERT_EQ(Wish("erin"), "hairstyle");
            Drag("erin", "hair_seat", -10);
            ASSERT_EQ(Object("erin")->GetHolder(), Object("hair_seat"));
            ASSERT_EQ(Current(), "drag_tip");
            ASSERT_TRUE(WaitFor([] { return TaskOf("dora") == "death"; }, 4000, 20));
            Mark("lost_under_tip");
            ASSERT_TRUE(WaitFor([] { return Current() == "girl_lost"; }, 6000, 20));
            ASSERT_TRUE(DrawFor(600));
            Mark("lost_tip");
        }));
        EXPECT_EQ(marks, (std::vector<std::string>{"lost_under_tip", "lost_tip"}));
    });
}

} // namespace
} // namespace assets_test
