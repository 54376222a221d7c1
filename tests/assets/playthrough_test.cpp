// The demo levels played through on the game harness from the first menu, as the player plays
// them: girls dragged to the seat and the judging places, clicked for the heroine, a part chosen
// in the selector, upgrades bought before the show. Each run checks the result, the score, the
// progress kept, the end screen, the level's music and that the game is heard.
#include "engine/core/prefs.h"
#include "game/world/GGameObject.h"
#include "game/world/GMusicPlayer.h"
#include "tests/assets/playthrough_fixture.h"
#include "tests/fixtures/golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace assets_test {
namespace {

using game_harness::Text;

// What the recorded runs of level 1 score.
constexpr int kLevelOneExpertScore = 315;
constexpr int kLevelOneComboBonus = 100;
constexpr int kLevelOneGoalScore = 74;

// The hall as the show starts: the level's background where no object stands, and no power
// button on the wall before level 3.
void ExpectLevelOneStart(const standin::TScreenImage& frame) {
    standin::TScreenImage background;
    ASSERT_TRUE(standin::ReadPng(
        (testing_fixtures::SourceDir() / "assets/backgrounds/level_01.png").string(), &background));
    for (const auto& [x, y] :
         {std::pair{30, 112}, std::pair{100, 170}, std::pair{400, 300}, std::pair{700, 580}}) {
        EXPECT_EQ(frame.pixels[y * 800 + x] & 0xFFFFFFu, background.pixels[y * 800 + x] & 0xFFFFFFu)
            << x << "," << y;
    }
    testing_fixtures::ExpectGolden(frame, "tests/assets/golden/level1_start.png");
}

TEST_F(TDemoPlaythroughTest, LevelOneWithEveryGirlServedReachesTheExpertScore) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartAsNewPlayer());
        OnMark([](const std::string& mark) {
            if (mark == "start") {
                ExpectLevelOneStart(Frame());
            } else if (mark == "selector") {
                testing_fixtures::ExpectGolden(Frame(), "tests/assets/golden/level1_selector.png");
            }
        });
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("level1_every_girl.txt", [] {
            ASSERT_NO_FATAL_FAILURE(ChooseLevel(1));
            Mark("start");
            for (const char* girl : {"amber", "bianca", "clara"}) {
                ASSERT_NO_FATAL_FAILURE(Style(girl, girl == std::string("amber")));
                ASSERT_NO_FATAL_FAILURE(ToJudges(girl));
            }
            ASSERT_TRUE(WaitFor(&Ended, 10000));
            // The counters run to the level's score.
            ASSERT_TRUE(RunFor(6000));
        }));
        GLevel* level = Level();
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level->GetResult(), 3);
        EXPECT_EQ(level->GetGirlsServed(), 3);
        EXPECT_EQ(level->GetGirlsLost(), 0);
        // Three girls styled one after the other make a combo whose bonus adds to their points.
        EXPECT_EQ(level->GetComboBonus(), kLevelOneComboBonus);
        EXPECT_EQ(level->GetScore(), kLevelOneExpertScore);
        ASSERT_EQ(Top(), "level_stats");
        EXPECT_EQ(Shown("stats_title"), "Expert level complete!");
        EXPECT_EQ(Stored("bestScores[1]"), kLevelOneExpertScore);
        EXPECT_EQ(Stored("expert[1]"), 1.0);
        EXPECT_EQ(Stored("lastLevel"), 2.0);
        EXPECT_EQ(Stored("money"), kLevelOneExpertScore);
        ExpectMusicAndSound(0);
        EXPECT_EQ(Shown("beginner_goal_val"), "50");
        EXPECT_EQ(Shown("expert_goal_val"), "100");
        EXPECT_EQ(Shown("breakdowns_val"), "0");
        EXPECT_EQ(Shown("total_points_val"), std::to_string(kLevelOneExpertScore));
        EXPECT_EQ(Shown("new_money_val"), std::to_string(kLevelOneExpertScore));
        testing_fixtures::ExpectGolden(Frame(), "tests/assets/golden/level1_stats.png");
    });
}

// One girl served reaches the goal; the two left alone lose heart and leave.
TEST_F(TDemoPlaythroughTest, LevelOneWithOneGirlServedReachesTheGoal) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartAsNewPlayer());
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("level1_one_girl.txt", [] {
            ASSERT_NO_FATAL_FAILURE(ChooseLevel(1));
            ASSERT_NO_FATAL_FAILURE(Style("amber"));
            ASSERT_NO_FATAL_FAILURE(ToJudges("amber"));
            ASSERT_TRUE(WaitFor(&Ended, 90000));
        }));
        GLevel* level = Level();
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level->GetResult(), 2);
        EXPECT_EQ(level->GetGirlsServed(), 1);
        EXPECT_EQ(level->GetGirlsLost(), 2);
        EXPECT_EQ(level->GetScore(), kLevelOneGoalScore);
        EXPECT_EQ(Top(), "level_stats");
        EXPECT_EQ(Stored("bestScores[1]"), kLevelOneGoalScore);
        EXPECT_EQ(Stored("expert[1]"), 0.0);
        EXPECT_EQ(Stored("lastLevel"), 2.0);
        ExpectMusicAndSound(0);
    });
}

TEST_F(TDemoPlaythroughTest, LevelTwoLeftAloneIsLostAndOffersToPlayAgain) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(OpenLevelTwo(150));
        Click("start_show");
        ASSERT_TRUE(RunFor(60, 30));
        ASSERT_EQ(Top(), "levelgoal");
        Key(13);
        ASSERT_EQ(GameState(), 2);
        ASSERT_TRUE(WaitFor(&Ended, 110000));
        GLevel* level = Level();
        EXPECT_EQ(level->GetResult(), 1);
        EXPECT_EQ(level->GetGirlsLost(), 5);
        EXPECT_EQ(level->GetScore(), 0);
        // The try-again screen opens at the seventh tick of the level's one-second timer.
        EXPECT_EQ(Top(), "game");
        ASSERT_TRUE(RunFor(5900, 100));
        EXPECT_EQ(Top(), "game");
        ASSERT_TRUE(WaitFor([] { return Top() == "level_try_again"; }, 1200));
        EXPECT_EQ(Progress("gGlobalPlayerInfo.bestScores[2] or 0"), 0.0);
        ExpectMusicAndSound(1);
    });
}

// Level 2 with the money of a won first level: the make-up seat and the assistant bought in the
// upgrade phase are booked in the progress and stay for the show.
TEST_F(TDemoPlaythroughTest, LevelTwoBoughtUpgradesAreKeptInTheProgress) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(OpenLevelTwo(300));
        for (const char* upgrade : {"makeup_seat", "assistant"}) {
            ClickAt(upgrade, -30);
            ASSERT_TRUE(RunFor(60, 30));
            ASSERT_EQ(Top(), "buy") << upgrade;
            Click("buy_ok");
            ASSERT_EQ(Top(), "game") << upgrade;
        }
        EXPECT_EQ(Progress("gGlobalPlayerInfo.money"), 50.0) << "300 less 100 and 150";
        EXPECT_EQ(Progress("GetUpgradeIndex('makeup_seat', 2)"), 1.0);
        EXPECT_EQ(Progress("GetUpgradeIndex('assistant', 2)"), 1.0);
        EXPECT_EQ(Progress("GetUpgradeIndex('pacifier_container', 2)"), 0.0);
        Click("start_show");
        ASSERT_TRUE(RunFor(60, 30));
        Key(13);
        ASSERT_EQ(GameState(), 2);
        EXPECT_NE(Object("makeup_seat"), nullptr);
        EXPECT_NE(Object("assistant"), nullptr);
        EXPECT_EQ(Object("girl_upgrade_1"), nullptr) << "not bought";
    });
}

} // namespace
} // namespace assets_test
