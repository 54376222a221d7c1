// Levels 1 and 2 played through on the game harness from the program's start, as the player plays
// them: girls dragged to the seats and the judging places, clicked for the heroine, a part chosen
// in the selector, upgrades bought before the show, the judges' door opened. Each
// run replays its recorded input and checks the result, the score, the progress stored, the end
// screen, the level's music and that the game is heard.
#include "engine/media/particlecollection.h"
#include "game/shell/GGameWnd.h"
#include "game/shell/GHintPanel.h"
#include "game/shell/GTutorialWindow.h"
#include "game/shell/GTutorialWindowManager.h"
#include "game/visual/TPSimple.h"
#include "tests/assets/playthrough_fixture.h"
#include "tests/fixtures/golden.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace assets_test {
namespace {

// What the recorded runs score.
constexpr int kLevelOneExpertScore = 316;
constexpr int kLevelOneComboBonus = 100;
constexpr int kLevelOneGoalScore = 74;
constexpr int kLevelTwoScore = 252;

class TDemoLevelTwoTest : public TDemoPlaythroughTest {
protected:
    // Level 2 from its upgrade phase, with the marks of its paths: the make-up seat and the
    // assistant bought, not the pacifiers ("bought"), the show ("show"); Dora in the selector
    // ("selector"), made up and touched up by the assistant ("assistant"); Erin styled and
    // touched up by the heroine ("touchup"); Dora styled, both at the judges' door until they
    // quarrel ("tussle"), the door opened ("door"); Gwen made up and sent in after them.
    static void PlayLevelTwoPaths() {
        ASSERT_NO_FATAL_FAILURE(OpenLevelTwo());
        for (const char* upgrade : {"makeup_seat", "assistant"}) {
            ASSERT_NO_FATAL_FAILURE(Buy(upgrade));
            ASSERT_EQ(Top(), "game") << upgrade;
        }
        Mark("bought");
        ASSERT_NO_FATAL_FAILURE(StartShow());
        Mark("show");
        ASSERT_NO_FATAL_FAILURE(ServeOn("dora", "makeup_seat", "makeup", true));
        ASSERT_TRUE(WaitFor([] { return TaskOf("assistant") == "touchup"; }, 8000));
        Mark("assistant");
        ASSERT_NO_FATAL_FAILURE(ServeOn("erin", "hair_seat", "hairstyle"));
        ASSERT_TRUE(WaitFor([] { return Student("erin")->GetTouchUpAllowed() > 0; }, 8000));
        ClickAt("erin", -50);
        ASSERT_TRUE(WaitFor([] { return TaskOf("heroine") == "touchup"; }, 8000));
        Mark("touchup");
        ASSERT_NO_FATAL_FAILURE(ToJudges("erin"));
        ASSERT_NO_FATAL_FAILURE(ServeOn("dora", "hair_seat", "hairstyle"));
        ASSERT_NO_FATAL_FAILURE(ToJudges("dora"));
        ASSERT_TRUE(WaitFor([] { return SceneLive("tussle"); }, 20000));
        Mark("tussle");
        ASSERT_TRUE(WaitFor([] { return !SceneLive("tussle"); }, 5000));
        ClickAt("judging_door", -50);
        Mark("door");
        ASSERT_NO_FATAL_FAILURE(ServeOn("gwen", "makeup_seat", "makeup"));
        ASSERT_NO_FATAL_FAILURE(ToJudges("gwen"));
        ASSERT_TRUE(WaitFor([] { return TaskOf("heroine").empty(); }, 8000));
        ClickAt("judging_door", -50);
        ASSERT_TRUE(WaitFor(&Ended, 60000));
        // The counters run to the level's score.
        ASSERT_TRUE(RunFor(6000));
    }

    // A player who learned level 1 and thinks before each move (`think` ms): the make-up seat
    // bought in the upgrade phase; then, one move at a time, the first part chosen in an open
    // selector, the girl seated by the last move clicked for the heroine, the door clicked for the
    // girls at the judges while the heroine is free, the first girl (in order of arrival) asking
    // for a free station seated or asking for the judges taken to a free judging place.
    static void PlayPatiently(int think) {
        ASSERT_NO_FATAL_FAILURE(OpenLevelTwo());
        ASSERT_NO_FATAL_FAILURE(Buy("makeup_seat"));
        ASSERT_EQ(Top(), "game");
        ASSERT_NO_FATAL_FAILURE(StartShow());
        const std::vector<std::string> girls = {"dora", "erin", "hanna", "flora", "gwen"};
        // The girl seated by the last move, clicked by the next.
        std::string toClick;
        const auto seatOf = [](const std::string& wish) {
            return wish == "makeup" ? "makeup_seat" : wish == "hairstyle" ? "hair_seat" : "";
        };
        for (int turn = 0; !Ended(); ++turn) {
            ASSERT_LT(turn * think, 240000) << "the level ends within four minutes";
            ASSERT_TRUE(RunFor(static_cast<DWORD>(think)));
            if (Ended()) {
                break;
            }
            if (Top() == "SelectorModalWindow") {
                ASSERT_TRUE(DrawFor(600));
                Click("select_part_1");
                continue;
            }
            ASSERT_EQ(Top(), "game");
            bool moved = false;
            if (!toClick.empty()) {
                ClickAt(toClick, -50);
                toClick.clear();
                continue;
            }
            for (const std::string& girl : girls) {
                if (Queued(girl) && TaskOf("heroine").empty() && !SceneLive("judging_scene_door")) {
                    ClickAt("judging_door", -50);
                    moved = true;
                    break;
                }
            }
            if (moved) {
                continue;
            }
            for (const std::string& girl : girls) {
                const std::string wish = Wish(girl);
                const std::string seat = seatOf(wish);
                if (!seat.empty() && SeatFree(seat.c_str())) {
                    Drag(girl, seat, -10);
                    toClick = girl;
                    moved = true;
                    break;
                }
                if (wish.rfind("judging_", 0) == 0 && !Queued(girl) &&
                    FreeJudgingPlace() != nullptr) {
                    Drag(girl, FreeJudgingPlace(), 0);
                    moved = true;
                    break;
                }
            }
        }
        ASSERT_TRUE(RunFor(6000));
    }
};

// A player who learned level 1 and takes three seconds over every move wins level 2 on the money
// of a first level won, though not with the expert score.
TEST_F(TDemoLevelTwoTest, APlayerWhoThinksBeforeEveryMoveWinsLevelTwo) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartWithLevelOneWon(150));
        ASSERT_NO_FATAL_FAILURE(PlayInputFile(
            "level2_patient.txt", [] { ASSERT_NO_FATAL_FAILURE(PlayPatiently(3000)); }));
        GLevel* level = Level();
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level->GetResult(), 2) << "the goal, not the expert score";
        EXPECT_GE(level->GetGirlsServed(), 2);
        EXPECT_EQ(Top(), "level_stats");
    });
}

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

// The drag tip of the first drag, still up while the selector is (its timer waits for the game),
// shows its panel clear of the selector's parts, its preview and its mood line.
void ExpectDragTipClearOfSelector() {
    GTutorialWindow* tip = GTutorialWindowManager::Instance().GetCurrentWindow();
    ASSERT_NE(tip, nullptr) << "the drag tip is up";
    TWindow* panel = tip->FindChild("imgBG", -1);
    ASSERT_NE(panel, nullptr);
    const TRect shown = panel->GetScreenRect();
    for (const char* name :
         {"select_part_0", "select_part_1", "select_part_2", "current_part", "selector_mood"}) {
        TWindow* window = GetWindowManager()->GetTopModal()->FindChild(name, -1);
        ASSERT_NE(window, nullptr) << name;
        const TRect rect = window->GetScreenRect();
        EXPECT_TRUE(rect.right <= shown.left || shown.right <= rect.left ||
                    rect.bottom <= shown.top || shown.bottom <= rect.top)
            << name << " under the tip";
    }
}

TEST_F(TDemoPlaythroughTest, LevelOneWithEveryGirlServedReachesTheExpertScore) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartAsNewPlayer());
        OnMark([](const std::string& mark) {
            if (mark == "start") {
                ExpectLevelOneStart(Frame());
            } else if (mark == "selector") {
                ExpectDragTipClearOfSelector();
                testing_fixtures::ExpectGolden(Frame(), "tests/assets/golden/level1_selector.png");
            }
        });
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("level1_every_girl.txt", [] {
            ASSERT_NO_FATAL_FAILURE(ChooseLevel(1));
            ASSERT_NO_FATAL_FAILURE(SkipWalkthrough());
            Mark("start");
            for (const char* girl : {"amber", "bianca", "clara"}) {
                ASSERT_NO_FATAL_FAILURE(Style(girl, girl == std::string("amber")));
                ASSERT_NO_FATAL_FAILURE(ToJudgesThroughTheDoor(girl));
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
        const standin::TScreenImage frame = Frame();
        ExpectStatisticsGirl(frame);
        testing_fixtures::ExpectGolden(frame, "tests/assets/golden/level1_stats.png");
    });
}

// One girl served reaches the goal; the two left alone lose heart and leave.
TEST_F(TDemoPlaythroughTest, LevelOneWithOneGirlServedReachesTheGoal) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartAsNewPlayer());
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("level1_one_girl.txt", [] {
            ASSERT_NO_FATAL_FAILURE(ChooseLevel(1));
            ASSERT_NO_FATAL_FAILURE(SkipWalkthrough());
            ASSERT_NO_FATAL_FAILURE(Style("amber"));
            ASSERT_NO_FATAL_FAILURE(ToJudgesThroughTheDoor("amber"));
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

// The round a girl was judged in is named over the hall once her judging ends, and the part
// selector the player opens for the next girl takes the notice away, so that its menu flies out
// over the hall alone. (The notice stayed for the rest of the level.)
TEST_F(TDemoPlaythroughTest, TheJudgedRoundGoesAwayWhenTheNextSelectorOpens) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartAsNewPlayer());
        std::vector<std::string> marked;
        OnMark([&marked](const std::string& mark) {
            if (mark == "start") {
                // The goal's glow is drawn in the selector's frame: its sparks are drawn the same
                // way every run.
                FixParticleRandom();
                return;
            }
            TWindow* notice = Manager()->GetRootWindow()->FindChild("last_event", -1);
            ASSERT_NE(notice, nullptr);
            const bool shown = (notice->GetFlags() & TWindow::kEnabled) != 0;
            if (mark == "judged") {
                EXPECT_TRUE(shown);
                EXPECT_EQ(game_harness::Text(static_cast<TText*>(notice)->GetText()),
                          "The talent round was judged");
            } else if (mark == "selector") {
                EXPECT_EQ(Top(), "SelectorModalWindow");
                EXPECT_FALSE(shown);
                // Where the notice stood, no pixel of its yellow (255, 213, 79) under the
                // selector's veil, which dims it to about (187, 155, 58).
                const standin::TScreenImage frame = Frame();
                int yellow = 0;
                for (int y = 105; y < 136; ++y) {
                    for (int x = 240; x < 561; ++x) {
                        const uint32_t pixel = frame.pixels[y * frame.width + x];
                        yellow += (pixel >> 16 & 0xFF) > 150 && (pixel >> 8 & 0xFF) > 120 &&
                                  (pixel & 0xFF) < 90;
                    }
                }
                EXPECT_EQ(yellow, 0);
                testing_fixtures::ExpectGolden(frame,
                                               "tests/assets/golden/level1_selector_judged.png");
            } else {
                return;
            }
            marked.push_back(mark);
        });
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("level1_judged_round.txt", [] {
            ASSERT_NO_FATAL_FAILURE(ChooseLevel(1));
            ASSERT_NO_FATAL_FAILURE(SkipWalkthrough());
            Mark("start");
            ASSERT_NO_FATAL_FAILURE(Style("amber"));
            ASSERT_NO_FATAL_FAILURE(ToJudgesThroughTheDoor("amber"));
            ASSERT_TRUE(WaitFor(
                [] {
                    TWindow* notice = Manager()->GetRootWindow()->FindChild("last_event", -1);
                    return notice != nullptr && (notice->GetFlags() & TWindow::kEnabled) != 0;
                },
                20000));
            Mark("judged");
            ASSERT_NO_FATAL_FAILURE(Style("bianca", true));
        }));
        EXPECT_EQ(marked, (std::vector<std::string>{"judged", "selector"}));
    });
}

// Gold pixels of the score panel's texts and glow.
bool Gold(uint32_t pixel, uint32_t /*unused*/) {
    const uint32_t r = (pixel >> 16) & 0xFF;
    const uint32_t g = (pixel >> 8) & 0xFF;
    const uint32_t b = pixel & 0xFF;
    return r > 200 && g > 160 && b < 140;
}

// Level 1 won with one girl served, watched on the score panel and left from its statistics
// screen with its "Menu" while the counters still run, then chosen again from the menu. The score
// shows once, in gold while it blinks, and the glow of the celebration is gone once it ends: the
// gold copy of the score stood beside the white one ("74 74"), and the glow's sparks stayed for
// good as a gold square under the score, on into the next levels. Nothing earned is lost by leaving
// early, and the money panel of a level without an upgrade phase shows the player's money: it
// showed 0 on a new game screen and the money before the last win after "Next".
TEST_F(TDemoPlaythroughTest, LevelOneWonShowsTheScoreOnceEndsItsGlowAndKeepsTheMoneyShown) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartAsNewPlayer());
        std::vector<std::string> marks;
        OnMark([&marks](const std::string& mark) {
            if (mark == "start") {
                FixParticleRandom();
                return;
            }
            marks.push_back(mark);
            if (mark == "left") {
                EXPECT_EQ(Top(), "mainmenu");
                EXPECT_EQ(Stored("gGlobalPlayerInfo.money"), kLevelOneGoalScore);
                EXPECT_EQ(Stored("gGlobalPlayerInfo.totalScore"), kLevelOneGoalScore);
                return;
            }
            const standin::TScreenImage frame = Frame();
            auto* game = static_cast<GGameWnd*>(Find("game_wnd"));
            ASSERT_NE(game, nullptr);
            TWindow* panel = Find("score_panel");
            ASSERT_NE(panel, nullptr);
            const TRect at = panel->GetScreenRect();
            auto* glow = static_cast<TPSimple*>(Find("score_glow"));
            ASSERT_NE(glow, nullptr);
            const int sparks = glow->GetParticles().GetCollection().GetLiveCount();
            // Right of the centred score, and around the glow's point between the score and its
            // bar.
            const int besideScore =
                CountPixels(frame, frame, at.left + 150, at.top + 28, at.right, at.top + 58, &Gold);
            const int underScore = CountPixels(frame, frame, at.left + 100, at.top + 50,
                                               at.left + 120, at.top + 60, &Gold);
            if (mark == "goal") {
                EXPECT_TRUE(game->GetGoalIndicator().IsGoalReached());
                EXPECT_NE(Find("score_number_up")->GetFlags() & TWindow::kEnabled, 0u) << "blinks";
                EXPECT_EQ(besideScore, 0) << "the score drawn once";
                testing_fixtures::ExpectGolden(frame, "tests/assets/golden/level1_goal.png");
            } else if (mark == "goal_over") {
                EXPECT_EQ(game->GetGoalIndicator().GetBlinkCountdown(), 0);
                EXPECT_EQ(sparks, 0) << "the glow ended";
                EXPECT_EQ(underScore, 0);
                EXPECT_EQ(besideScore, 0);
            } else if (mark == "again") {
                EXPECT_EQ(Level()->GetLevelNumber(), 1);
                EXPECT_EQ(Shown("money_account"), std::to_string(kLevelOneGoalScore));
                testing_fixtures::ExpectGolden(frame, "tests/assets/golden/level1_again.png");
            }
        });
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("level1_goal_again.txt", [] {
            ASSERT_NO_FATAL_FAILURE(ChooseLevel(1));
            ASSERT_NO_FATAL_FAILURE(SkipWalkthrough());
            Mark("start");
            ASSERT_NO_FATAL_FAILURE(Style("amber"));
            ASSERT_NO_FATAL_FAILURE(ToJudgesThroughTheDoor("amber"));
            // The goal reached, the gold score shown by the blink.
            ASSERT_TRUE(WaitFor(
                [] {
                    return Level()->GetScore() >= Level()->GetGoal() &&
                           (Find("score_number_up")->GetFlags() & TWindow::kEnabled) != 0;
                },
                30000, 10));
            Mark("goal");
            ASSERT_TRUE(RunFor(4000));
            Mark("goal_over");
            ASSERT_TRUE(WaitFor(&Ended, 90000));
            ASSERT_TRUE(WaitFor([] { return Top() == "level_stats"; }, 8000, 10));
            // The points are still counting.
            ASSERT_TRUE(RunFor(200));
            Click("menu");
            Mark("left");
            Key(13);
            ASSERT_EQ(Top(), "levels");
            ASSERT_NO_FATAL_FAILURE(ChooseLevel(1));
            ASSERT_TRUE(RunFor(600));
            Mark("again");
        }));
        EXPECT_EQ(marks, (std::vector<std::string>{"goal", "goal_over", "left", "again"}));
    });
}

// A girl out of heart leaves and the level goes on to its end, however the player carries her to
// the hair seat: taken once her leaving has begun, or leaving while carried, put down there and
// clicked for the heroine. (She stayed on the seat for ever, unseen, and the level never ended.)
TEST_F(TDemoPlaythroughTest, AGirlOutOfHeartCannotBeCarriedToAStation) {
    RunGame([](TPlatform*, GGameMain&) { CarryAmberToTheSeatAsSheLeaves(false); });
}

TEST_F(TDemoPlaythroughTest, AGirlWhoseLeavingBeginsAsSheIsPressedStillLeaves) {
    RunGame([](TPlatform*, GGameMain&) { CarryAmberToTheSeatAsSheLeaves(true); });
}

// A girl whose heart runs out on a judging place as the judges call her in leaves unjudged and
// counts as lost, and the heroine goes on serving: the next girl is styled and judged. On a real
// machine the objects start their timers a moment apart as the level loads; here the judges' timer
// ticks 20 ms after the girls'. (The judges let her in between the end of her leaving and the tick
// that removes her: she scored and counted as lost all the same, her judging never ended and the
// heroine stayed waiting at the door while the other girls lost heart, so that the level was won
// with every girl lost.)
TEST_F(TDemoPlaythroughTest, AGirlOutOfHeartAtTheJudgesLeavesUnjudgedAndTheShowGoesOn) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartAsNewPlayer());
        ASSERT_NO_FATAL_FAILURE(ChooseLevel(1));
        ASSERT_NO_FATAL_FAILURE(SkipWalkthrough());
        ASSERT_TRUE(RunFor(20));
        GGameObject* judges = Object("judging_scene");
        ASSERT_NE(judges, nullptr);
        judges->GetTimer()->Start(judges->GetTriggerPeriod(), true, true, false);
        ASSERT_NO_FATAL_FAILURE(Style("amber"));
        ASSERT_NO_FATAL_FAILURE(ToJudges("amber"));
        // Called in as her last heart goes: the heroine reaches the door before her leaving
        // begins, and the judges ask for her while it lasts.
        ASSERT_TRUE(WaitFor([] { return Poise("amber") <= 2; }, 90000, 20));
        ClickAt("judging_door", -50);
        const int score = Level()->GetScore();
        bool judged = false;
        ASSERT_TRUE(WaitFor(
            [&judged] {
                judged = judged || TaskOf("amber") == "podium";
                return Object("amber") == nullptr;
            },
            10000, 10));
        EXPECT_FALSE(judged);
        EXPECT_EQ(Level()->GetScore(), score) << "no points for a girl who left";
        EXPECT_EQ(Level()->GetGirlsServed(), 0);
        EXPECT_EQ(Level()->GetGirlsLost(), 1);
        ASSERT_NO_FATAL_FAILURE(Style("bianca"));
        ASSERT_NO_FATAL_FAILURE(ToJudgesThroughTheDoor("bianca"));
        EXPECT_TRUE(WaitFor([] { return TaskOf("bianca") == "podium"; }, 15000));
        ASSERT_TRUE(WaitFor(&Ended, 90000));
        EXPECT_EQ(Level()->GetGirlsServed(), 1);
        EXPECT_EQ(Level()->GetGirlsLost(), 2);
        // The counters run to the level's numbers.
        ASSERT_TRUE(RunFor(6000));
        ASSERT_EQ(Top(), "level_stats");
        EXPECT_EQ(Shown("breakdowns_val"), "2");
    });
}

// The door clicked for a girl whose heart runs out before the heroine reaches it: the judging
// the heroine was called for never starts, and she is free again for the girl waiting on the
// seat, whether the player clicks that girl while the heroine is on her way or once the girl at
// the judges has gone; the girl then styled goes to the judges and is judged.
TEST_F(TDemoPlaythroughTest, TheHeroineCalledToTheDoorForAGirlWhoLeftServesTheNextClickedAfter) {
    RunGame([](TPlatform*, GGameMain&) { CallTheHeroineForAGirlLeavingThenServeBianca(false); });
}

TEST_F(TDemoPlaythroughTest, TheHeroineCalledToTheDoorForAGirlWhoLeftServesTheNextClickedBefore) {
    RunGame([](TPlatform*, GGameMain&) { CallTheHeroineForAGirlLeavingThenServeBianca(true); });
}

TEST_F(TDemoLevelTwoTest, LevelTwoLeftAloneIsLostAndOffersToPlayAgain) {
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

// The pacifiers come with their container: bought in the upgrade phase, they stand in the show,
// and one given to a girl losing heart fills her poise again.
TEST_F(TDemoLevelTwoTest, LevelTwoPacifiersBoughtWithTheirContainerCalmAGirl) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartWithLevelOneWon(150));
        std::vector<std::string> marks;
        double losing = 0.0;
        OnMark([&marks, &losing](const std::string& mark) {
            marks.push_back(mark);
            if (mark == "losing") {
                losing = Poise("dora");
            } else if (mark == "show") {
                EXPECT_EQ(Progress("gGlobalPlayerInfo.money"), 70.0) << "150 less 80";
                EXPECT_EQ(Progress("GetUpgradeIndex('pacifier_container', 2)"), 1.0);
                for (const char* pacifier : {"pacifier_1", "pacifier_2", "pacifier_3"}) {
                    EXPECT_TRUE(PacifierShown(pacifier)) << pacifier;
                }
            } else if (mark == "given") {
                EXPECT_FALSE(PacifierShown("pacifier_1"));
                EXPECT_TRUE(PacifierShown("pacifier_2"));
                EXPECT_TRUE(PacifierShown("pacifier_3"));
                EXPECT_GE(Poise("dora"), losing + 18.0)
                    << "the pacifier's 20, less at most a second's loss while it is carried";
            }
        });
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("level2_pacifier.txt", [] {
            ASSERT_NO_FATAL_FAILURE(OpenLevelTwo());
            ASSERT_NO_FATAL_FAILURE(Buy("pacifier_container"));
            ASSERT_EQ(Top(), "game");
            ASSERT_NO_FATAL_FAILURE(StartShow());
            Mark("show");
            ASSERT_TRUE(WaitFor([] { return Poise("dora") > 0 && Poise("dora") < 30; }, 20000));
            Mark("losing");
            Drag("pacifier_1", "dora", -30, 0);
            Mark("given");
        }));
        EXPECT_EQ(marks, (std::vector<std::string>{"show", "losing", "given"}));
    });
}

// The shop's hint goes when an offer's Buy dialog opens, though the click hovers the offer again.
TEST_F(TDemoLevelTwoTest, TheBuyDialogOpensWithoutTheShopsHintBehindIt) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartWithLevelOneWon(300));
        ASSERT_NO_FATAL_FAILURE(OpenLevelTwo());
        auto* hint = static_cast<GHintPanel*>(Find("hint_panel"));
        ASSERT_NE(hint, nullptr);
        ClickAt("makeup_seat", -30);
        ASSERT_TRUE(RunFor(60));
        ASSERT_EQ(Top(), "buy");
        EXPECT_FALSE(hint->IsShown());
        Click("buy_cancel");
        ASSERT_EQ(Top(), "game");
    });
}

// Level 2 with the money of a won first level: the make-up seat and the assistant bought in the
// upgrade phase are booked and stay for the show, the pacifiers not bought go, and the show goes
// through the assistant's and the heroine's touch-ups, a tussle at the judges' door and the door
// opened, to the goal.
TEST_F(TDemoLevelTwoTest, LevelTwoPlaysItsUpgradesTouchUpsAndTheDoor) {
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
            } else if (mark == "selector") {
                testing_fixtures::ExpectGolden(Frame(), "tests/assets/golden/level2_selector.png");
            } else if (mark == "show") {
                testing_fixtures::ExpectGolden(Frame(), "tests/assets/golden/level2_start.png");
                EXPECT_NE(Object("makeup_seat"), nullptr);
                EXPECT_NE(Object("assistant"), nullptr);
                EXPECT_EQ(Object("girl_upgrade_1"), nullptr) << "not bought";
                // The container on offer stays unbought; its pacifiers, bought with it, go.
                EXPECT_NE(Object("pacifier_container"), nullptr);
                for (const char* pacifier : {"pacifier_1", "pacifier_2", "pacifier_3"}) {
                    EXPECT_EQ(Object(pacifier), nullptr) << pacifier;
                }
            } else if (mark == "assistant") {
                EXPECT_TRUE(SceneLive("assistant"));
                EXPECT_EQ(TaskOf("dora"), "touchup_wait");
            } else if (mark == "touchup") {
                EXPECT_TRUE(SceneLive("make_touchup"));
                EXPECT_EQ(TaskOf("erin"), "touchup_wait");
                // The assistant's touch-up left Dora's next station to come.
                EXPECT_EQ(Wish("dora"), "hairstyle");
            } else if (mark == "tussle") {
                // The heroine's touch-up let Erin go on to the judges.
                EXPECT_EQ(Object("erin")->GetHolder(), Object("judging_place_1"));
                EXPECT_EQ(TaskOf("dora"), "quarrel");
                EXPECT_EQ(TaskOf("erin"), "quarrel");
            } else if (mark == "door") {
                EXPECT_TRUE(SceneLive("judging_scene_door"));
            }
        });
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("level2_paths.txt", &PlayLevelTwoPaths));
        EXPECT_EQ(marks, (std::vector<std::string>{"bought", "show", "selector", "assistant",
                                                   "touchup", "tussle", "door"}));
        ASSERT_NO_FATAL_FAILURE(ExpectLevelEnd(2, 3, 2, kLevelTwoScore));
        EXPECT_EQ(Top(), "level_stats");
        EXPECT_EQ(Stored("gGlobalPlayerInfo.bestScores[2]"), kLevelTwoScore);
        EXPECT_EQ(Stored("gGlobalPlayerInfo.money"), 50 + kLevelTwoScore);
        EXPECT_EQ(Stored("GetUpgradeIndex('makeup_seat', 2)"), 1.0);
        EXPECT_EQ(Stored("GetUpgradeIndex('assistant', 2)"), 1.0);
        EXPECT_EQ(Stored("GetUpgradeIndex('pacifier_container', 2)"), 0.0);
        EXPECT_EQ(Stored("gGlobalPlayerInfo.lastLevel"), 3.0);
        ExpectMusicAndSound(1);
        EXPECT_EQ(Shown("total_points_val"), std::to_string(kLevelTwoScore));
        const standin::TScreenImage frame = Frame();
        ExpectStatisticsGirl(frame);
        testing_fixtures::ExpectGolden(frame, "tests/assets/golden/level2_stats.png");
    });
}

} // namespace
} // namespace assets_test
