// The demo levels played through on the game harness from the first menu, as the player plays
// them: girls dragged to the seat and the judging places, clicked for the heroine, a part chosen
// in the selector, upgrades bought before the show. Each run checks the result, the score, the
// progress kept, the end screen, the level's music and that the game is heard.
#include "engine/core/prefs.h"
#include "engine/media/soundmanager.h"
#include "engine/ui/slider.h"
#include "game/shell/GFlyText.h"
#include "game/world/GBaseLogicalScene.h"
#include "game/world/GBaseSimpleTask.h"
#include "game/world/GGameObject.h"
#include "game/world/GMusicPlayer.h"
#include "game/world/GPacifierObject.h"
#include "game/world/GPersonage.h"
#include "game/world/GStudent.h"
#include "tests/assets/demo_play_fixture.h"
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
constexpr int kLevelTwoScore = 254;

class TDemoPlaythroughTest : public TDemoPlayTest {
protected:
    static GGameObject* Object(const std::string& name) {
        if (Level() == nullptr) {
            return nullptr;
        }
        for (GGameObject* object : Level()->GetObjects()) {
            if (Text(object->GetName()) == name) {
                return object;
            }
        }
        return nullptr;
    }

    static std::string Wish(const std::string& girl) {
        GGameObject* object = Object(girl);
        return object != nullptr ? Text(object->GetSceneName(0)) : "gone";
    }

    // Turns until the condition holds, looked at every `step` ms, at most `ms`.
    static bool WaitFor(const std::function<bool()>& condition, DWORD ms, DWORD step = 100) {
        for (DWORD passed = 0; passed < ms; passed += step) {
            if (condition()) {
                return true;
            }
            if (!RunFor(step)) {
                return false;
            }
        }
        return condition();
    }

    // Input at a point `dy` above or below the object's foot.
    static std::string At(const std::string& name, int dy) {
        GGameObject* object = Object(name);
        EXPECT_NE(object, nullptr) << name;
        if (object == nullptr) {
            return "0 0";
        }
        return std::to_string(static_cast<int>(object->GetPosition().x)) + " " +
               std::to_string(static_cast<int>(object->GetPosition().y) + dy);
    }

    static void Act(const std::string& script) {
        ASSERT_TRUE(RunFor(100));
        ASSERT_TRUE(Play(script));
    }

    // The girl taken by her legs and dropped on the object: a girl waiting on the place above her
    // may come first among the objects, and the marks under her feet cover the lower girl's head.
    static void Drag(const std::string& girl, const std::string& onto, int dy, int fromDy = -30) {
        const std::string from = At(girl, fromDy);
        const std::string to = At(onto, dy);
        Act("at 0: move " + from + "\nat 10: move " + from + "\nat 20: down " + from +
            "\nat 60: move " + to + "\nat 100: move " + to + "\nat 140: up " + to + "\n");
    }

    static void ClickAt(const std::string& name, int dy) {
        const std::string at = At(name, dy);
        Act("at 0: move " + at + "\nat 10: move " + at + "\nat 20: down " + at + "\nat 40: up " +
            at + "\n");
    }

    // The girl asking for her hair style: seated, clicked for the heroine, who comes and opens the
    // selector (marked "selector" once open, if asked), the second part chosen; done when she asks
    // for the judges.
    static void Style(const std::string& girl, bool markSelector = false) {
        ASSERT_TRUE(WaitFor([&] { return Wish(girl) == "hairstyle"; }, 40000)) << girl;
        Drag(girl, "hair_seat", -10);
        ASSERT_EQ(Wish(girl), "") << girl << " seated";
        ClickAt(girl, -50);
        ASSERT_TRUE(WaitFor([] { return Top() == "SelectorModalWindow"; }, 5000)) << girl;
        ASSERT_TRUE(DrawFor(600));
        if (markSelector) {
            Mark("selector");
        }
        Click("select_part_1");
        ASSERT_TRUE(WaitFor([&] { return Wish(girl).rfind("judging_", 0) == 0; }, 6000))
            << girl << " done";
    }

    // The girl dropped on the first free judging place.
    static void ToJudges(const std::string& girl) {
        ASSERT_TRUE(WaitFor([&] { return Wish(girl).rfind("judging_", 0) == 0; }, 10000)) << girl;
        std::string place;
        ASSERT_TRUE(WaitFor(
            [&] {
                for (const char* name : {"judging_place_1", "judging_place_2"}) {
                    if (Object(name) != nullptr && Object(name)->GetOccupant() == nullptr) {
                        place = name;
                        return true;
                    }
                }
                return false;
            },
            10000));
        Drag(girl, place, 0);
        ASSERT_EQ(Object(girl)->GetHolder(), Object(place)) << girl << " on " << place;
    }

    // The program started on the demo folder for a player whose saved progress has level 1 won
    // with `score` (the money to spend): the loading screen, the first menu, "Play": the level
    // choice on top.
    static void StartWithLevelOneWon(int score) {
        AddPlayer("Tester");
        Script()->DoLuaString(
            ("LevelCompleted(1, " + std::to_string(score) + ", 1) CPP_WriteGO()").c_str());
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("start_player.txt", [] {
            ASSERT_TRUE(RunFor(800));
            ASSERT_EQ(Top(), "mainmenu");
            Click("play");
        }));
        ASSERT_EQ(Top(), "levels");
    }

    // Level 2 chosen: the upgrades' introduction closed, the upgrade phase on.
    static void OpenLevelTwo() {
        Click("level_2");
        ASSERT_TRUE(RunFor(60));
        ASSERT_EQ(Top(), "rule_upgrade");
        Key(13);
        ASSERT_EQ(Top(), "game");
        ASSERT_EQ(GameState(), 1) << "the upgrade phase";
    }

    // The show started from the upgrade phase: the level-goal dialog closed.
    static void StartShow() {
        Click("start_show");
        ASSERT_TRUE(RunFor(60));
        ASSERT_EQ(Top(), "levelgoal");
        Key(13);
        ASSERT_EQ(GameState(), 2);
    }

    // The program started on the demo folder without a player: the loading screen, the new player
    // named, the first menu, "Play": the level choice on top.
    static void StartAsNewPlayer() {
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("start_new_player.txt", [] {
            ASSERT_NO_FATAL_FAILURE(NameFirstPlayer());
            Click("play");
        }));
        ASSERT_EQ(Top(), "levels");
    }

    // From the program's start without a player to the first menu: the new player "Ann" named.
    static void NameFirstPlayer() {
        ASSERT_TRUE(RunFor(900));
        ASSERT_EQ(Top(), "newplayer");
        for (const char c : std::string("Ann")) {
            Key(c);
        }
        Key(13);
        ASSERT_EQ(Top(), "mainmenu");
    }

    // From the level choice into the show of the level: its button, then the level-goal dialog,
    // the rules and, where the level has offers, the upgrade phase closed without buying.
    static void ChooseLevel(int level) {
        Click(("level_" + std::to_string(level)).c_str());
        ASSERT_TRUE(RunFor(60));
        for (int step = 0; step < 5 && (Top() != "game" || GameState() != 2); ++step) {
            if (Top() != "game") {
                Key(13);
            } else {
                Click("start_show");
                ASSERT_TRUE(RunFor(60));
            }
        }
        ASSERT_EQ(Top(), "game");
        ASSERT_EQ(Level()->GetLevelNumber(), level);
        ASSERT_EQ(GameState(), 2);
    }

    // The Lua expression over the current player's progress as stored in "prefs.dat", read by a
    // store of its own: the stored table stands in for "gGlobalPlayerInfo" while it is evaluated.
    // -1 when it cannot be evaluated.
    static double Stored(const std::string& expression) {
        const TPrefs prefs(false);
        const int user = prefs.GetInt("curuser", -1, -1);
        const std::string text = Text(prefs.GetString("gGlobalPlayerInfo", "", user));
        EXPECT_FALSE(text.empty()) << "no progress stored for player " << user;
        Script()->DoLuaString(("local live = gGlobalPlayerInfo gGlobalPlayerInfo = " + text +
                               " local ok, value = pcall(function() return " + expression +
                               " end) gGlobalPlayerInfo = live gProbe = ok and value or -1")
                                  .c_str());
        return Script()->GetGlobalNumber("gProbe");
    }

    static double Poise(const std::string& girl) {
        GGameObject* object = Object(girl);
        return object != nullptr ? object->GetScript().GetGlobalNumber("current_poise") : -1.0;
    }

    static GStudent* Student(const std::string& girl) {
        return dynamic_cast<GStudent*>(Object(girl));
    }

    static bool PacifierShown(const std::string& name) {
        auto* pacifier = dynamic_cast<GPacifierObject*>(Object(name));
        return pacifier != nullptr && pacifier->IsVisible();
    }

    static std::string TaskOf(const std::string& name) {
        GGameObject* object = Object(name);
        GBaseSimpleTask* task = object != nullptr ? object->GetCurrentTask() : nullptr;
        return task != nullptr ? Text(task->GetName()) : "";
    }

    static bool SceneLive(const char* name) {
        const auto& scenes = LogicalManager().GetLiveScenes();
        return std::any_of(scenes.begin(), scenes.end(), [name](GBaseLogicalScene* scene) {
            return Text(scene->GetName()) == name;
        });
    }

    // The girl asking for the station's task: seated, clicked for the heroine, the selector's
    // first part chosen; done when the selector closed.
    static void Serve(const std::string& girl, const std::string& seat, const std::string& wish) {
        ASSERT_TRUE(WaitFor([&] { return Wish(girl) == wish; }, 40000)) << girl << " " << wish;
        Drag(girl, seat, -10);
        ASSERT_EQ(Object(girl)->GetHolder(), Object(seat)) << girl << " on " << seat;
        ClickAt(girl, -50);
        ASSERT_TRUE(WaitFor([] { return Top() == "SelectorModalWindow"; }, 15000)) << girl;
        ASSERT_TRUE(DrawFor(600));
        Click("select_part_1");
        ASSERT_EQ(Top(), "game");
    }

    // Level 2 from its upgrade phase, with the marks of its paths: the make-up seat and the
    // assistant bought ("bought"), the show ("show"); Dora made up and touched up by the assistant
    // ("assistant"); Erin styled and touched up by the heroine ("touchup"); a pacifier for Hanna
    // ("pacifier"); Dora styled, both at the judges' door until they quarrel ("tussle"), the
    // last pacifiers for them and the door opened ("door"); Gwen made up and sent in after them.
    static void PlayLevelTwoPaths() {
        ASSERT_NO_FATAL_FAILURE(OpenLevelTwo());
        for (const char* upgrade : {"makeup_seat", "assistant"}) {
            ClickAt(upgrade, -30);
            ASSERT_TRUE(RunFor(60));
            ASSERT_EQ(Top(), "buy") << upgrade;
            Click("buy_ok");
            ASSERT_EQ(Top(), "game") << upgrade;
        }
        Mark("bought");
        ASSERT_NO_FATAL_FAILURE(StartShow());
        Mark("show");
        ASSERT_NO_FATAL_FAILURE(Serve("dora", "makeup_seat", "makeup"));
        ASSERT_TRUE(WaitFor([] { return TaskOf("assistant") == "touchup"; }, 8000));
        Mark("assistant");
        ASSERT_NO_FATAL_FAILURE(Serve("erin", "hair_seat", "hairstyle"));
        ASSERT_TRUE(WaitFor([] { return Student("erin")->GetTouchUpAllowed() > 0; }, 8000));
        ClickAt("erin", -50);
        ASSERT_TRUE(WaitFor([] { return TaskOf("heroine") == "touchup"; }, 8000));
        Mark("touchup");
        ASSERT_NO_FATAL_FAILURE(ToJudges("erin"));
        ASSERT_NO_FATAL_FAILURE(Serve("dora", "hair_seat", "hairstyle"));
        Drag("pacifier_1", "hanna", -30, 0);
        Mark("pacifier");
        ASSERT_NO_FATAL_FAILURE(ToJudges("dora"));
        Drag("pacifier_2", "erin", -30, 0);
        ASSERT_TRUE(WaitFor([] { return SceneLive("tussle"); }, 20000));
        Mark("tussle");
        ASSERT_TRUE(WaitFor([] { return !SceneLive("tussle"); }, 5000));
        Drag("pacifier_3", "dora", -30, 0);
        ClickAt("judging_door", -50);
        Mark("door");
        ASSERT_NO_FATAL_FAILURE(Serve("gwen", "makeup_seat", "makeup"));
        ASSERT_NO_FATAL_FAILURE(ToJudges("gwen"));
        ASSERT_TRUE(WaitFor([] { return TaskOf("heroine").empty(); }, 8000));
        ClickAt("judging_door", -50);
        ASSERT_TRUE(WaitFor(&Ended, 60000));
    }

    // The level ended with the result, the girls served and lost and the score.
    static void ExpectLevelEnd(int result, int served, int lost, int score) {
        GLevel* level = Level();
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level->GetResult(), result);
        EXPECT_EQ(level->GetGirlsServed(), served);
        EXPECT_EQ(level->GetGirlsLost(), lost);
        EXPECT_EQ(level->GetScore(), score);
    }

    static bool Ended() { return Level() != nullptr && Level()->GetResult() != 0; }

    // The level's music plays and the game is heard.
    static void ExpectMusicAndSound(int track) {
        EXPECT_EQ(GMusicPlayer::Instance()->GetCurrentTrack(), track);
        const std::vector<std::int16_t> sound = TakeSound(4410);
        EXPECT_TRUE(std::any_of(sound.begin(), sound.end(), [](std::int16_t s) { return s != 0; }));
    }
};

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
        ASSERT_NO_FATAL_FAILURE(ExpectLevelEnd(3, 3, 0, kLevelOneExpertScore));
        // Three girls styled one after the other make a combo whose bonus adds to their points.
        EXPECT_EQ(Level()->GetComboBonus(), kLevelOneComboBonus);
        ASSERT_EQ(Top(), "level_stats");
        EXPECT_EQ(Shown("stats_title"), "Expert level complete!");
        EXPECT_EQ(Stored("gGlobalPlayerInfo.bestScores[1]"), kLevelOneExpertScore);
        EXPECT_EQ(Stored("gGlobalPlayerInfo.expert[1]"), 1.0);
        EXPECT_EQ(Stored("gGlobalPlayerInfo.lastLevel"), 2.0);
        EXPECT_EQ(Stored("gGlobalPlayerInfo.money"), kLevelOneExpertScore);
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
        ASSERT_NO_FATAL_FAILURE(ExpectLevelEnd(2, 1, 2, kLevelOneGoalScore));
        EXPECT_EQ(Top(), "level_stats");
        EXPECT_EQ(Stored("gGlobalPlayerInfo.bestScores[1]"), kLevelOneGoalScore);
        EXPECT_EQ(Stored("gGlobalPlayerInfo.expert[1]"), 0.0);
        EXPECT_EQ(Stored("gGlobalPlayerInfo.lastLevel"), 2.0);
        ExpectMusicAndSound(0);
    });
}

TEST_F(TDemoPlaythroughTest, LevelTwoLeftAloneIsLostAndOffersToPlayAgain) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartWithLevelOneWon(150));
        int lostAtTick = -1;
        int tryAgainTick = -1;
        OnMark([&lostAtTick, &tryAgainTick](const std::string& mark) {
            if (mark == "try_again") {
                tryAgainTick = Level()->GetTickCounter();
                return;
            }
            ASSERT_EQ(mark, "lost");
            GLevel* level = Level();
            ASSERT_NE(level, nullptr);
            EXPECT_EQ(level->GetResult(), 1);
            EXPECT_EQ(level->GetGirlsLost(), 5);
            EXPECT_EQ(level->GetScore(), 0);
            EXPECT_EQ(Top(), "game");
            lostAtTick = level->GetTickCounter();
        });
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("level2_left_alone.txt", [] {
            ASSERT_NO_FATAL_FAILURE(OpenLevelTwo());
            ASSERT_NO_FATAL_FAILURE(StartShow());
            ASSERT_TRUE(WaitFor(&Ended, 110000, 10));
            Mark("lost");
            ASSERT_TRUE(WaitFor([] { return Top() == "level_try_again"; }, 8000, 10));
            Mark("try_again");
            // The counters run to the level's figures.
            ASSERT_TRUE(RunFor(6000));
        }));
        ASSERT_EQ(Top(), "level_try_again");
        ASSERT_NE(lostAtTick, -1);
        EXPECT_EQ(tryAgainTick - lostAtTick, 7) << "level-timer ticks";
        EXPECT_EQ(Shown("beginner_goal_val"), "150");
        EXPECT_EQ(Shown("breakdowns_val"), "5");
        EXPECT_EQ(Shown("total_points_val"), "0");
        EXPECT_EQ(Stored("gGlobalPlayerInfo.bestScores[2] or 0"), 0.0);
        EXPECT_EQ(Stored("gGlobalPlayerInfo.lastLevel"), 2.0);
        ExpectMusicAndSound(1);
        testing_fixtures::ExpectGolden(Frame(), "tests/assets/golden/level2_try_again.png");
    });
}

// Level 2 with the money of a won first level: the make-up seat and the assistant bought in the
// upgrade phase are booked and stay for the show, and the show goes through the assistant's and
// the heroine's touch-ups, pacifiers, a tussle at the judges' door and the door opened, to the
// goal.
TEST_F(TDemoPlaythroughTest, LevelTwoPlaysItsUpgradesTouchUpsPacifiersAndTheDoor) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartWithLevelOneWon(300));
        std::vector<std::string> marks;
        OnMark([&marks](const std::string& mark) {
            marks.push_back(mark);
            if (mark == "bought") {
                EXPECT_EQ(Progress("gGlobalPlayerInfo.money"), 50.0) << "300 less 100 and 150";
                EXPECT_EQ(Progress("GetUpgradeIndex('makeup_seat', 2)"), 1.0);
                EXPECT_EQ(Progress("GetUpgradeIndex('assistant', 2)"), 1.0);
                EXPECT_EQ(Progress("GetUpgradeIndex('pacifier_container', 2)"), 0.0);
            } else if (mark == "show") {
                EXPECT_NE(Object("makeup_seat"), nullptr);
                EXPECT_NE(Object("assistant"), nullptr);
                EXPECT_EQ(Object("girl_upgrade_1"), nullptr) << "not bought";
                // The container on offer stays at its first level unbought, its pacifiers with it.
                EXPECT_NE(Object("pacifier_container"), nullptr);
                for (const char* pacifier : {"pacifier_1", "pacifier_2", "pacifier_3"}) {
                    EXPECT_TRUE(PacifierShown(pacifier)) << pacifier;
                }
            } else if (mark == "assistant") {
                EXPECT_TRUE(SceneLive("assistant"));
                EXPECT_EQ(TaskOf("dora"), "touchup_wait");
            } else if (mark == "touchup") {
                EXPECT_TRUE(SceneLive("make_touchup"));
                EXPECT_EQ(TaskOf("erin"), "touchup_wait");
                // The assistant's touch-up left Dora's next station to come.
                EXPECT_EQ(Wish("dora"), "hairstyle");
            } else if (mark == "pacifier") {
                EXPECT_FALSE(PacifierShown("pacifier_1"));
                EXPECT_EQ(Poise("hanna"), 30.0) << "her poise full again";
                // The heroine's touch-up let Erin go on to the judges.
                EXPECT_EQ(Object("erin")->GetHolder(), Object("judging_place_1"));
            } else if (mark == "tussle") {
                EXPECT_EQ(TaskOf("dora"), "quarrel");
                EXPECT_EQ(TaskOf("erin"), "quarrel");
            } else if (mark == "door") {
                EXPECT_TRUE(SceneLive("judging_scene_door"));
                EXPECT_FALSE(PacifierShown("pacifier_3")) << "all three given";
            }
        });
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("level2_paths.txt", &PlayLevelTwoPaths));
        EXPECT_EQ(marks, (std::vector<std::string>{"bought", "show", "assistant", "touchup",
                                                   "pacifier", "tussle", "door"}));
        ASSERT_NO_FATAL_FAILURE(ExpectLevelEnd(2, 3, 2, kLevelTwoScore));
        EXPECT_EQ(Top(), "level_stats");
        EXPECT_EQ(Stored("gGlobalPlayerInfo.bestScores[2]"), kLevelTwoScore);
        EXPECT_EQ(Stored("gGlobalPlayerInfo.money"), 50 + kLevelTwoScore);
        EXPECT_EQ(Stored("GetUpgradeIndex('makeup_seat', 2)"), 1.0);
        EXPECT_EQ(Stored("GetUpgradeIndex('assistant', 2)"), 1.0);
        EXPECT_EQ(Stored("GetUpgradeIndex('pacifier_container', 2)"), 0.0);
        EXPECT_EQ(Stored("gGlobalPlayerInfo.lastLevel"), 3.0);
        ExpectMusicAndSound(1);
    });
}

// Level 3's first power: its button sets the heroine's speed for a while. The player has seen
// the level's tutorial, which would pause the show.
TEST_F(TDemoPlaythroughTest, LevelThreeEnergyPowerSpeedsTheHeroineUp) {
    RunGame([](TPlatform*, GGameMain&) {
        PlayLevel(3, true);
        EXPECT_EQ(Text(LogicalManager().GetTutorialFile()), "");
        TWindow* button = Find("energy_boost");
        ASSERT_NE(button, nullptr);
        ASSERT_NE(button->GetFlags() & TWindow::kEnabled, 0u) << "offered from level 3";
        Click("energy_boost");
        EXPECT_EQ(LogicalManager().GetPowerInUse(), 1);
        auto* heroine = dynamic_cast<GPersonage*>(Object("heroine"));
        ASSERT_NE(heroine, nullptr);
        EXPECT_EQ(heroine->ReadSpeed(), 320) << "the soda's speed";
        ASSERT_TRUE(WaitFor([] { return LogicalManager().GetPowerInUse() == 0; }, 11000));
        EXPECT_EQ(heroine->ReadSpeed(), 160) << "back after its ten seconds";
        ExpectMusicAndSound(2);
    });
}

// Level 4 with its two girls of the hair seat served (the make-up seat was never bought) and sent
// in through the judges' door: the goal is reached and, level 4 being an award level, the
// ceremony follows.
TEST_F(TDemoPlaythroughTest, LevelFourEndsWithTheAwardCeremony) {
    RunGame([](TPlatform*, GGameMain&) {
        PlayLevel(4);
        for (const char* girl : {"clara", "jade"}) {
            ASSERT_NO_FATAL_FAILURE(Style(girl));
            ASSERT_NO_FATAL_FAILURE(ToJudges(girl));
        }
        // The judges' door sends the waiting girls in.
        ClickAt("judging_door", -50);
        ASSERT_TRUE(WaitFor(&Ended, 90000));
        GLevel* level = Level();
        EXPECT_EQ(level->GetResult(), 2);
        EXPECT_EQ(level->GetGirlsServed(), 2);
        EXPECT_EQ(level->GetGirlsLost(), 2);
        EXPECT_GE(level->GetScore(), 120);
        EXPECT_EQ(Top(), "level_award");
        EXPECT_EQ(Progress("gGlobalPlayerInfo.bestScores[4]"), level->GetScore());
        ExpectMusicAndSound(3);
    });
}

} // namespace
} // namespace assets_test

namespace assets_test {
namespace {

// The game from an empty user folder: the first player named, a volume changed in the options and
// heard at once, the level choice, level 1 played to the expert score, the menu again, the
// hiscores listing the run's total, quit with yes; a second start welcomes the player, keeps the
// volume and offers the level reached.
TEST_F(TDemoPlaythroughTest, AFirstPlayerPlaysLevelOneAndFindsTheRunInTheHiscores) {
    int total = 0;
    RunGame([&total](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(NameFirstPlayer());
        EXPECT_EQ(Shown("welcome"), "Welcome, Ann!");
        ExpectMusicAndSound(5);

        Click("options");
        ASSERT_EQ(Top(), "options");
        auto* music = static_cast<TSlider*>(Find("musiclevelslider"));
        ASSERT_NE(music, nullptr);
        EXPECT_FLOAT_EQ(music->GetValue(), 0.5f);
        music->SetValue(0.25f, false);
        EXPECT_FLOAT_EQ(TSoundManager::Get()->GetVolume(1001), 0.25f) << "heard at once";
        Key(13);
        ASSERT_EQ(Top(), "mainmenu");

        Click("play");
        ASSERT_EQ(Top(), "levels");
        EXPECT_FALSE(static_cast<GLevelJumpButton*>(Find("level_2"))->IsEnabled());
        Click("level_1");
        ASSERT_TRUE(RunFor(60, 30));
        for (int dialog = 0; dialog < 3 && Top() != "game"; ++dialog) {
            Key(13);
        }
        ASSERT_EQ(Top(), "game");
        ASSERT_EQ(GameState(), 2);
        for (const char* girl : {"amber", "bianca", "clara"}) {
            Style(girl);
            ToJudges(girl);
        }
        ASSERT_TRUE(WaitFor(&Ended, 10000));
        EXPECT_EQ(Level()->GetResult(), 3);
        ExpectMusicAndSound(0);
        ASSERT_EQ(Top(), "level_stats");
        ASSERT_TRUE(RunFor(6000, 60));
        Click("menu");
        ASSERT_EQ(Top(), "mainmenu");
        total = static_cast<int>(Progress("gGlobalPlayerInfo.totalScore"));
        EXPECT_GE(total, 100);

        Click("hiscores");
        ASSERT_EQ(Top(), "hiscores");
        EXPECT_EQ(Shown("name1"), "Ann");
        EXPECT_EQ(Shown("score1"), std::to_string(total));
        EXPECT_EQ(Shown("1"), "1.");
        Key(27);
        Click("quit");
        ASSERT_EQ(Top(), "quit_dialog");
        Key(13);
        EXPECT_FALSE(RunFor(200)) << "yes quits";
    });
    RunGame([&total](TPlatform*, GGameMain&) {
        ASSERT_TRUE(RunFor(900));
        ASSERT_EQ(Top(), "mainmenu") << "no new player is asked for";
        EXPECT_EQ(Shown("welcome"), "Welcome, Ann!");
        EXPECT_FLOAT_EQ(TSoundManager::Get()->GetVolume(1001), 0.25f) << "the volume kept";
        Click("play");
        ASSERT_EQ(Top(), "levels");
        EXPECT_TRUE(static_cast<GLevelJumpButton*>(Find("level_2"))->IsEnabled());
        EXPECT_FALSE(static_cast<GLevelJumpButton*>(Find("level_3"))->IsEnabled());
        Key(27);
        Click("hiscores");
        EXPECT_EQ(Shown("score1"), std::to_string(total));
    });
}

} // namespace
} // namespace assets_test
