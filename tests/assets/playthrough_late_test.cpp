// Demo levels 3 and 4 played through on the game harness from the first menu: the powers and the
// girls judged twice on level 3, the award ceremony after level 4. Each run checks the result,
// the score, the progress kept, the end screen, the level's music and that the game is heard.
#include "game/shell/GAwardWnd.h"
#include "game/shell/GGameWnd.h"
#include "game/visual/TPSimple.h"
#include "game/world/GPersonage.h"
#include "platform/win32/mmsystem.h"
#include "tests/assets/playthrough_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace assets_test {
namespace {

using game_harness::Text;

// What the recorded runs score.
constexpr int kLevelThreeScore = 546;
constexpr int kLevelThreeComboBonus = 40;
constexpr int kLevelFourScore = 174;

class TDemoLatePlaythroughTest : public TDemoPlaythroughTest {
protected:
    static std::vector<std::string> PowerButtons() {
        std::vector<std::string> names;
        TWindow* window = Find("game_wnd");
        if (window == nullptr || !window->IsKindOf(GGameWnd::ClassId())) {
            ADD_FAILURE() << "no game window on top: " << Top();
            return names;
        }
        auto* game = static_cast<GGameWnd*>(window);
        for (const str& name : game->GetPowerButtons()) {
            names.push_back(Text(name));
        }
        return names;
    }

    static bool Visible(const char* name) {
        TWindow* window = Find(name);
        return window != nullptr && (window->GetFlags() & TWindow::kEnabled) != 0;
    }

    // The hall as the show starts: the level's background where no object stands and the soda's
    // button, first on the power grid, with its own image.
    static void ExpectLevelThreeStart(const standin::TScreenImage& frame) {
        const auto image = [](const char* path) {
            standin::TScreenImage read;
            EXPECT_TRUE(standin::ReadPng((testing_fixtures::SourceDir() / "assets" / path).string(),
                                         &read));
            return read;
        };
        const standin::TScreenImage background = image("backgrounds/level_03.png");
        for (const auto& [x, y] : {std::pair{400, 300}, std::pair{200, 500}, std::pair{760, 400}}) {
            EXPECT_EQ(frame.pixels[y * 800 + x] & 0xFFFFFFu,
                      background.pixels[y * 800 + x] & 0xFFFFFFu)
                << x << "," << y;
        }
        const standin::TScreenImage soda = image("game/power_1.png");
        TWindow* button = Find("energy_boost");
        ASSERT_NE(button, nullptr);
        const TRect rect = button->GetScreenRect();
        EXPECT_EQ(frame.pixels[(rect.top + 27) * 800 + rect.left + 27] & 0xFFFFFFu,
                  soda.pixels[27 * soda.width + 27] & 0xFFFFFFu);
        testing_fixtures::ExpectGolden(frame, "tests/assets/golden/level3_start.png");
    }

    // The award ceremony once the winner is revealed: the line-up stands across the stage, the
    // winner on her spot under the award crown, and the celebration is seen around each burst's
    // point. (The four girls stood on the left half, and the bursts were single specks.)
    static void ExpectCeremony(const standin::TScreenImage& frame) {
        auto* award = static_cast<GAwardWnd*>(Find("award"));
        ASSERT_NE(award, nullptr);
        const auto& girls = award->GetGirls();
        ASSERT_EQ(girls.size(), 4u);
        float left = 800.0f;
        float right = 0.0f;
        for (size_t i = 0; i < girls.size(); ++i) {
            ASSERT_NE(girls[i], nullptr);
            if (static_cast<int>(i) == award->GetWinnerIndex()) {
                EXPECT_EQ(girls[i]->mDeltaX, static_cast<float>(award->GetWinnerX()));
                EXPECT_EQ(girls[i]->mDeltaY, static_cast<float>(award->GetWinnerY()));
                continue;
            }
            left = std::min(left, girls[i]->mDeltaX);
            right = std::max(right, girls[i]->mDeltaX);
        }
        // The line-up stands right of the level's score table, centred under the winner's spot.
        const TRect table = Find("total_points_val")->GetScreenRect();
        EXPECT_GT(left - 24.0f, static_cast<float>(table.right));
        EXPECT_LT(right + 24.0f, 800.0f);
        EXPECT_NEAR((left + right) / 2.0f, static_cast<float>(award->GetWinnerX()), 30.0f);
        TWindow* crown = Find("award_crown");
        ASSERT_NE(crown, nullptr);
        const TRect on = crown->GetScreenRect();
        EXPECT_EQ((on.left + on.right) / 2, award->GetWinnerX()) << "the crown over the winner";
        // Every effect's window covers the screen: no spark stops along a window's edge.
        for (const char* effect : {"scene_glow", "girl_glow", "salut_0", "salut_1", "salut_2"}) {
            TWindow* window = Find(effect);
            ASSERT_NE(window, nullptr) << effect;
            const TRect at = window->GetScreenRect();
            EXPECT_TRUE(at.left == 0 && at.top == 0 && at.right == 800 && at.bottom == 600)
                << effect;
        }
        for (const char* burst : {"salut_0", "salut_2"}) {
            TWindow* window = Find(burst);
            ASSERT_NE(window, nullptr) << burst;
            auto* effect = static_cast<TPSimple*>(window);
            const TRect at = effect->GetScreenRect();
            const int x = at.left + static_cast<int>(effect->GetLocus().mPoint.x);
            const int y = at.top + static_cast<int>(effect->GetLocus().mPoint.y);
            EXPECT_GT(OverVeil(frame, x - 50, y - 50, x + 50, y + 50), 300) << burst;
        }
        // The celebration goes under the girls, and no spark's colour shows among the table's
        // numbers (its light text and dark veil are both near grey; a spark is orange, pink or
        // blue). The bursts covered the upper numbers and the winner's face.
        // (A window's children are listed from the top one down.)
        const auto& order = award->GetParent()->GetChildren();
        const auto place = [&order](const char* name) {
            return std::distance(order.begin(), std::find(order.begin(), order.end(), Find(name)));
        };
        for (const char* effect : {"scene_glow", "girl_glow", "salut_0", "salut_1", "salut_2"}) {
            EXPECT_GT(place(effect), place("award")) << effect;
        }
        const TRect numbers = Find("beginner_goal_val")->GetScreenRect();
        const TRect last = Find("new_money_val")->GetScreenRect();
        int sparks = 0;
        for (int y = numbers.top; y < last.bottom; ++y) {
            for (int x = numbers.left; x < numbers.right; ++x) {
                const uint32_t pixel = frame.pixels[y * frame.width + x];
                const int red = static_cast<int>(pixel >> 16 & 0xFF);
                const int blue = static_cast<int>(pixel & 0xFF);
                sparks += std::abs(red - blue) > 60 ? 1 : 0;
            }
        }
        EXPECT_EQ(sparks, 0);
    }
};

// Level 3 served through: Amber's first hair style by the hair-style power, whose button hides
// every power button and leaves the list alone but for itself; the soda later; every station
// otherwise by the selector; Amber and Dora judged twice. The expert score is reached within two
// minutes of play.
TEST_F(TDemoLatePlaythroughTest, LevelThreeServedThroughWithPowersAndSecondRounds) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartAsPlayerReaching(3));
        std::map<std::string, int> judged;
        DWORD start = 0;
        DWORD ended = 0;
        OnMark([&judged, &start, &ended](const std::string& mark) {
            if (mark == "ended") {
                ended = timeGetTime();
            } else if (mark == "start") {
                start = timeGetTime();
                EXPECT_EQ(PowerButtons(),
                          (std::vector<std::string>{"energy_boost", "makeup_power",
                                                    "hairstyle_power", "poise_power"}));
                ExpectLevelThreeStart(Frame());
            } else if (mark == "selector") {
                testing_fixtures::ExpectGolden(Frame(), "tests/assets/golden/level3_selector.png");
            } else if (mark == "power") {
                EXPECT_EQ(LogicalManager().GetPowerInUse(), 3);
                EXPECT_EQ(PowerButtons(), (std::vector<std::string>{"energy_boost", "makeup_power",
                                                                    "poise_power"}));
                for (const char* name :
                     {"energy_boost", "makeup_power", "hairstyle_power", "poise_power"}) {
                    EXPECT_FALSE(Visible(name)) << name;
                }
            } else if (mark == "power_over") {
                EXPECT_EQ(LogicalManager().GetPowerInUse(), 0);
                EXPECT_EQ(Wish("amber"), "judging_a") << "served by the power";
                EXPECT_TRUE(Visible("energy_boost"));
                EXPECT_FALSE(Visible("hairstyle_power")) << "used up";
            } else if (mark == "soda") {
                auto* heroine = dynamic_cast<GPersonage*>(Object("heroine"));
                ASSERT_NE(heroine, nullptr);
                EXPECT_EQ(heroine->ReadSpeed(), 320) << "the soda's speed";
            } else if (mark.rfind("judges_", 0) == 0) {
                const std::string girl = mark.substr(7);
                EXPECT_TRUE(Queued(girl)) << girl;
                ++judged[girl];
            }
        });
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("level3_served.txt", [] {
            ASSERT_NO_FATAL_FAILURE(ChooseLevel(3));
            Mark("start");
            const DWORD begun = timeGetTime();
            ASSERT_TRUE(WaitFor([] { return Wish("amber") == "hairstyle"; }, 5000));
            Drag("amber", "hair_seat", -10);
            Click("hairstyle_power");
            Mark("power");
            ASSERT_TRUE(WaitFor([] { return LogicalManager().GetPowerInUse() == 0; }, 10000));
            ASSERT_TRUE(WaitFor([] { return Wish("amber") == "judging_a"; }, 3000));
            Mark("power_over");
            ASSERT_NO_FATAL_FAILURE(ToJudges("amber"));
            Mark("judges_amber");
            ClickAt("judging_door", -50);
            Click("energy_boost");
            Mark("soda");
            const std::vector<std::string> girls = {"amber", "bianca", "hanna",
                                                    "dora",  "iris",   "erin"};
            sSelectorMarked = false;
            while (!Ended() && timeGetTime() - begun < 180000) {
                if (!ServeNext(girls)) {
                    WaitFor(&Ended, 1000);
                }
                ASSERT_FALSE(HasFatalFailure());
            }
            ASSERT_TRUE(Ended());
            Mark("ended");
            // The counters run to the level's score.
            ASSERT_TRUE(RunFor(6000));
        }));
        GLevel* level = Level();
        ASSERT_NE(level, nullptr);
        ASSERT_TRUE(Ended());
        EXPECT_LT(ended - start, 120000u) << "under two minutes";
        // Amber and Dora came back from the judges for a second round.
        EXPECT_EQ(
            judged,
            (std::map<std::string, int>{
                {"amber", 2}, {"bianca", 1}, {"hanna", 1}, {"dora", 2}, {"iris", 1}, {"erin", 1}}));
        EXPECT_EQ(level->GetResult(), 3);
        // The assistant bought on level 2 touches the made-up girls up on the way: one girl,
        // waiting longer for it, is lost.
        EXPECT_EQ(level->GetGirlsServed(), 5);
        EXPECT_EQ(level->GetGirlsLost(), 1);
        EXPECT_EQ(level->GetComboBonus(), kLevelThreeComboBonus);
        EXPECT_EQ(level->GetScore(), kLevelThreeScore);
        EXPECT_EQ(Top(), "level_stats");
        EXPECT_EQ(Stored("gGlobalPlayerInfo.bestScores[3]"), kLevelThreeScore);
        EXPECT_EQ(Stored("gGlobalPlayerInfo.expert[3]"), 1.0);
        EXPECT_EQ(Stored("gGlobalPlayerInfo.lastLevel"), 4.0);
        ExpectMusicAndSound(2);
        EXPECT_EQ(Shown("total_points_val"), std::to_string(kLevelThreeScore));
        const standin::TScreenImage frame = Frame();
        ExpectStatisticsGirl(frame);
        testing_fixtures::ExpectGolden(frame, "tests/assets/golden/level3_stats.png");
    });
}

// Level 3 left alone: every girl loses heart and leaves within two minutes; the level is lost.
TEST_F(TDemoLatePlaythroughTest, LevelThreeLeftAloneIsLost) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartAsPlayerReaching(3));
        ASSERT_NO_FATAL_FAILURE(ChooseLevel(3));
        ASSERT_TRUE(WaitFor(&Ended, 120000));
        EXPECT_EQ(Level()->GetResult(), 1);
        EXPECT_EQ(Level()->GetGirlsLost(), 6);
        EXPECT_EQ(Level()->GetScore(), 0);
    });
}

// Level 4 with its two girls of the hair seat served (the make-up seat was never bought) and sent
// in through the judges' door: the goal is reached and, level 4 being an award level, the
// ceremony follows.
TEST_F(TDemoLatePlaythroughTest, LevelFourEndsWithTheAwardCeremony) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartAsPlayerReaching(4));
        OnMark([](const std::string& mark) {
            testing_fixtures::ExpectGolden(Frame(), "tests/assets/golden/level4_" + mark + ".png");
            if (mark == "start") {
                FixParticleRandom();
            }
        });
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("level4_award.txt", [] {
            ASSERT_NO_FATAL_FAILURE(ChooseLevel(4));
            Mark("start");
            for (const char* girl : {"clara", "jade"}) {
                ASSERT_NO_FATAL_FAILURE(Style(girl, girl == std::string("clara")));
                ASSERT_NO_FATAL_FAILURE(ToJudges(girl));
            }
            // The judges' door sends the waiting girls in.
            ClickAt("judging_door", -50);
            ASSERT_TRUE(WaitFor(&Ended, 90000));
            ASSERT_TRUE(DrawFor(5000));
        }));
        GLevel* level = Level();
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level->GetResult(), 2);
        EXPECT_EQ(level->GetGirlsServed(), 2);
        EXPECT_EQ(level->GetGirlsLost(), 2);
        EXPECT_EQ(level->GetScore(), kLevelFourScore);
        EXPECT_EQ(Top(), "level_award");
        EXPECT_EQ(Stored("gGlobalPlayerInfo.bestScores[4]"), kLevelFourScore);
        ExpectMusicAndSound(3);
        // The ceremony over its background, which shows where no girl stands.
        const standin::TScreenImage frame = Frame();
        standin::TScreenImage veil;
        ASSERT_TRUE(standin::ReadPng(
            (testing_fixtures::SourceDir() / "assets/game/end_background.png").string(), &veil));
        for (const auto& [x, y] : {std::pair{10, 10}, std::pair{30, 460}}) {
            EXPECT_EQ(frame.pixels[y * 800 + x] & 0xFFFFFFu, veil.pixels[y * 800 + x] & 0xFFFFFFu);
        }
        ExpectCeremony(frame);
        // The level's points and girls lost, counted up as on the statistics screen.
        EXPECT_EQ(Shown("total_points_val"), std::to_string(kLevelFourScore));
        EXPECT_EQ(Shown("breakdowns_val"), "2");
        EXPECT_EQ(Shown("end_breakdowns"), "Girls lost");
        testing_fixtures::ExpectGolden(frame, "tests/assets/golden/level4_award.png");
    });
}

} // namespace
} // namespace assets_test
