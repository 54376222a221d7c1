// The demo's tutorial sets as the game loads them on the demo folder: the common set and those of
// demo levels 1 (the walkthrough) and 3 (the power meter) load into the tutorial engine with every
// tutorial's step in the game screen's tutorial window, their start conditions and links as the
// level's play needs them, and every label they show in the string table. A new player meets
// them in play, and a girl let go where she may not go says why.

#include "game/common/StringTableText.h"
#include "game/shell/GTutorialAction.h"
#include "game/shell/GTutorialCloseTriger.h"
#include "game/shell/GTutorialInitor.h"
#include "game/shell/GTutorialProcessor.h"
#include "game/shell/GTutorialRun.h"
#include "game/shell/GTutorialWindow.h"
#include "game/shell/GTutorialWindowManager.h"
#include "game/visual/GVObject.h"
#include "game/world/GMStr_TargetDrag.h"
#include "platform/win32/mmsystem.h"
#include "tests/assets/playthrough_fixture.h"
#include "tests/fixtures/golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace assets_test {
namespace {

using game_harness::Text;

class DemoTutorialsTest : public TDemoPlaythroughTest {
protected:
    // The first step over the game screen: the arrow in the window's corner toward Amber, the
    // panel in the opposite one.
    static void FirstStepFrame(TWindow& window) {
        const standin::TScreenImage image = Frame();
        auto at = [&image](int x, int y) { return image.pixels[y * image.width + x] & 0xFFFFFFu; };
        // Within the tolerance in each channel.
        auto near = [](uint32_t pixel, int red, int green, int blue, int tolerance) {
            const int channels[] = {static_cast<int>(pixel >> 16),
                                    static_cast<int>(pixel >> 8 & 0xFF),
                                    static_cast<int>(pixel & 0xFF)};
            const int expected[] = {red, green, blue};
            for (int i = 0; i < 3; ++i) {
                if (std::abs(channels[i] - expected[i]) > tolerance) {
                    return false;
                }
            }
            return true;
        };
        // The arrow's centre is its pivot, on the middle of its shaft: the gold gradient halfway
        // from #ffd54f to #f9a825.
        const TRect arrow = window.FindChild("arwArrow", -1)->GetScreenRect();
        const uint32_t shaft = at((arrow.left + arrow.right) / 2, (arrow.top + arrow.bottom) / 2);
        EXPECT_TRUE(near(shaft, 252, 190, 58, 4)) << std::hex << shaft;
        // The panel above its OK button: its gradient from #fff3e6 to #ffd9e6 at 62 % of its
        // height, nearly opaque.
        const TRect panel = window.FindChild("imgBG", -1)->GetScreenRect();
        const uint32_t fill = at(panel.left + 300, panel.top + 80);
        EXPECT_TRUE(near(fill, 250, 225, 228, 8)) << std::hex << fill;
        testing_fixtures::ExpectGolden(image, "tests/assets/golden/tutorial_first_step.png");
    }

    // The level objects that take the mouse, by name.
    static std::set<std::string> Free() {
        std::set<std::string> names;
        for (GGameObject* object : Level()->GetObjects()) {
            if (!object->IsMouseLocked()) {
                names.insert(Text(object->GetName()));
            }
        }
        return names;
    }
    static std::set<std::string> Everything() {
        std::set<std::string> names;
        for (GGameObject* object : Level()->GetObjects()) {
            names.insert(Text(object->GetName()));
        }
        return names;
    }

    // A new player's level 1 from the level choice through the walkthrough, one mark at each step
    // (see WalkThroughLevelOneToWellDone, then "carry_on_closed"), then the other girls served
    // until the level ends.
    static void PlayTheWalkthrough() {
        ASSERT_NO_FATAL_FAILURE(WalkThroughLevelOneToWellDone());
        ASSERT_TRUE(WaitFor([] { return Current().empty(); }, 8000));
        Mark("carry_on_closed");
        const std::vector<std::string> girls = {"bianca", "clara"};
        sSelectorMarked = true;
        const DWORD begun = timeGetTime();
        while (!Ended() && timeGetTime() - begun < 120000) {
            if (!ServeNext(girls)) {
                ASSERT_TRUE(RunFor(100));
            }
            ASSERT_FALSE(HasFatalFailure());
        }
        // The counters run to the level's score.
        ASSERT_TRUE(RunFor(6000));
    }
};

// Each demo set loads after the common one: its steps in the game screen's tutorial or tip window,
// each with a closing condition and every label it shows in the string table, started in the order
// the level's play needs.
TEST_F(DemoTutorialsTest, TheSetsLoadWithTheirStepsLinksAndLabels) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_TRUE(RunFor(800));
        ASSERT_EQ(Top(), "mainmenu");
        const std::set<std::string> common = {
            "drag_tip",       "refused_judges",  "refused_seat_taken", "refused_station",
            "refused_served", "refused_leaving", "girl_lost"};
        struct TSet {
            const char* file;
            std::set<std::string> own;
            // The tutorial that starts at the first girl's arrival and pauses the show.
            const char* first;
            // (tutorial, the one it depends on)
            std::vector<std::pair<const char*, const char*>> dependences;
            // (tutorial, the one started when it finishes)
            std::vector<std::pair<const char*, const char*>> next;
        };
        const TSet sets[] = {
            {"scripts/stages/tutorial_01.lua",
             {"first_girl", "seat_her", "serve_her", "selector", "to_judges", "door", "carry_on"},
             "first_girl",
             {{"selector", "serve_her"}, {"to_judges", "selector"}},
             {{"first_girl", "seat_her"},
              {"seat_her", "serve_her"},
              {"to_judges", "door"},
              {"door", "carry_on"}}},
            {"scripts/stages/tutorial_03.lua",
             {"powers", "power_once"},
             "powers",
             {},
             {{"powers", "power_once"}}},
        };
        for (const TSet& set : sets) {
            SCOPED_TRACE(set.file);
            GTutorialProcessor processor;
            ASSERT_TRUE(processor.Load("scripts/stages/tutorials.lua"));
            ASSERT_TRUE(processor.LoadFile(set.file));
            std::set<std::string> names;
            for (const auto& [name, run] : processor.GetTutorials()) {
                names.insert(Text(name));
                const GTutorialAction* action = run->GetAction();
                // The steps on the tutorial window; the short steps that close by themselves,
                // the shared tips and the walkthrough's last word, on the tip window.
                const bool tip = common.count(Text(name)) != 0 || Text(name) == "carry_on";
                EXPECT_EQ(Text(action->GetWindow()), tip ? "tip" : "tutorial") << Text(name);
                EXPECT_NE(action->GetCloseTrigger(), nullptr) << Text(name);
                std::vector<str> labels = {action->GetMessage()};
                if (const GTutorialCloseTriger* close = action->GetCloseTrigger()) {
                    if (close->HasButton()) {
                        labels.push_back(close->GetButton());
                    }
                }
                for (const str& label : labels) {
                    EXPECT_NE(Text(StringTableText(label)), "#####") << Text(label);
                }
            }
            std::set<std::string> expected = common;
            expected.insert(set.own.begin(), set.own.end());
            EXPECT_EQ(names, expected);
            const GTutorialRun* first = processor.FindTutorial(set.first);
            ASSERT_NE(first, nullptr);
            ASSERT_NE(first->GetInitor(), nullptr);
            EXPECT_TRUE(first->GetInitor()->WaitsCreating());
            EXPECT_EQ(Text(first->GetInitor()->GetId()), "amber");
            // The walkthrough pauses the show for its first step; level 3's power steps let
            // it go on, so that the mouse can rest on a power button meanwhile.
            EXPECT_EQ(first->GetAction()->IsStop(), set.first == std::string("first_girl"));
            for (const auto& [later, before] : set.dependences) {
                const GTutorialInitor* initor = processor.FindTutorial(later)->GetInitor();
                ASSERT_NE(initor, nullptr) << later;
                EXPECT_EQ(initor->GetDependence(), processor.FindTutorial(before)) << later;
            }
            for (const auto& [done, next] : set.next) {
                EXPECT_EQ(Text(processor.FindTutorial(done)->GetNextTutorial()), next) << done;
                EXPECT_EQ(processor.FindTutorial(next)->GetInitor(), nullptr)
                    << next << " starts only after " << done;
            }
            for (const auto& [name, run] : processor.GetTutorials()) {
                EXPECT_FALSE(run->HasPostBlock()) << Text(name) << " leaves the level free";
            }
        }
    });
}

// A new player meets the walkthrough on level 1; the first step pauses the show over the game
// screen, its OK opens the next step without a pause, and SkipTutorial finishes the rest. The same
// player's second visit of the level loads no walkthrough.
TEST_F(DemoTutorialsTest, LevelOneShowsItsWalkthroughOncePerPlayer) {
    RunGame([this](TPlatform*, GGameMain&) {
        PlayLevel(1);
        ASSERT_NE(Processor(), nullptr);
        EXPECT_EQ(Text(LogicalManager().GetTutorialFile()), "scripts/stages/tutorial_01.lua");
        for (int turn = 0; turn < 100 && Current().empty(); ++turn) {
            ASSERT_TRUE(Turn());
        }
        ASSERT_EQ(Current(), "first_girl");
        EXPECT_EQ(Top(), "TutorialModalWindow") << "the show pauses";
        ASSERT_TRUE(RunFor(60, 20));
        TWindow* window = Find("tutorial");
        ASSERT_NE(window, nullptr);
        EXPECT_NE(window->GetFlags() & TWindow::kEnabled, 0u);
        FirstStepFrame(*window);
        Click("btnOK");
        ASSERT_TRUE(RunFor(60, 20));
        EXPECT_EQ(Current(), "seat_her");
        EXPECT_EQ(Top(), "game") << "the show goes on";
        Script()->DoLuaString("SkipTutorial()");
        EXPECT_EQ(Current(), "");
        for (const char* name : {"seat_her", "serve_her"}) {
            EXPECT_TRUE(Processor()->FindTutorial(name)->IsFinished()) << name;
        }
    });
    RunGame([this](TPlatform*, GGameMain&) {
        PlayLevel(1);
        EXPECT_EQ(Text(LogicalManager().GetTutorialFile()), "") << "seen by this player";
        ASSERT_TRUE(RunFor(3000));
        EXPECT_EQ(Current(), "");
        EXPECT_EQ(Top(), "game");
    });
}

// The door's step points at the door, which answers only once a girl waits at the judges: with
// nobody there the level takes the mouse, so that the player can send one, and the step waits
// for the door's click.
TEST_F(DemoTutorialsTest, TheDoorStepWithNobodyAtTheJudgesLeavesTheLevelFree) {
    RunGame([this](TPlatform*, GGameMain&) {
        PlayLevel(1);
        for (int turn = 0; turn < 100 && Current().empty(); ++turn) {
            ASSERT_TRUE(Turn());
        }
        for (const char* step : {"first_girl", "seat_her", "serve_her"}) {
            ASSERT_EQ(Current(), step);
            Script()->DoLuaString("StopTutorial(false)");
        }
        ASSERT_EQ(Current(), "");
        Processor()->StartTutorialByName(str("door"));
        ASSERT_TRUE(RunFor(100, 20));
        ASSERT_EQ(Current(), "door");
        EXPECT_EQ(Free(), Everything());
        ASSERT_TRUE(RunFor(12000, 100));
        EXPECT_EQ(Current(), "door");
    });
}

// A new player plays level 1 from the recorded input through every step of its walkthrough, each
// in its turn, and wins it: the first step pauses the show under the tutorial's modal window, and
// while a step blocks the level only the objects it names take the mouse. Each step stands clear
// of what it asks the player to use.
TEST_F(DemoTutorialsTest, LevelOneWalkthroughStepsOpenInOrderAndTheLevelIsWonFromRecordedInput) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartAsPlayerReaching(1, false));
        struct TStep {
            const char* mark;
            const char* current;
            const char* top;
            // The objects that take the mouse; "*" for every one.
            std::set<std::string> free;
            // The objects the step's panel leaves in sight: the ones it asks the player to use.
            std::vector<const char*> clear;
            // The frame's golden, or null.
            const char* golden;
        };
        const std::vector<TStep> steps = {
            {"first_girl", "first_girl", "TutorialModalWindow", {}, {"amber"}, nullptr},
            {"seat_her",
             "seat_her",
             "game",
             {"amber", "hair_seat"},
             {"amber", "hair_seat"},
             "tutorial_seat_her.png"},
            {"serve_her", "serve_her", "game", {"amber", "hair_seat"}, {"amber"}, nullptr},
            {"selector", "selector", "SelectorModalWindow", {"*"}, {}, "tutorial_selector.png"},
            {"selector_closed", "", "game", {"*"}, {}, nullptr},
            {"to_judges",
             "to_judges",
             "game",
             {"amber", "judging_place_1", "judging_place_2"},
             {"amber", "judging_place_1", "judging_place_2"},
             "tutorial_to_judges.png"},
            {"door", "door", "game", {"*"}, {"amber", "judging_door"}, nullptr},
            {"carry_on", "carry_on", "game", {"*"}, {}, "tutorial_carry_on.png"},
            {"carry_on_closed", "", "game", {"*"}, {}, nullptr},
        };
        std::vector<std::string> marked;
        OnMark([&steps, &marked](const std::string& mark) {
            const auto step = std::find_if(steps.begin(), steps.end(),
                                           [&mark](const TStep& s) { return mark == s.mark; });
            if (step == steps.end()) {
                return;
            }
            marked.push_back(mark);
            EXPECT_EQ(Current(), step->current) << mark;
            EXPECT_EQ(Top(), step->top) << mark;
            const std::set<std::string> all = {"*"};
            EXPECT_EQ(Free(), step->free == all ? Everything() : step->free) << mark;
            if (!step->clear.empty()) {
                GTutorialWindow* window = GTutorialWindowManager::Instance().GetCurrentWindow();
                ASSERT_NE(window, nullptr) << mark;
                const TRect panel = window->FindChild("imgBG", -1)->GetScreenRect();
                for (const char* name : step->clear) {
                    // Her foot and her waist, or the object's foot and a little above it.
                    const TVec2 foot = Object(name)->GetPosition();
                    for (const float dy : {0.0f, -40.0f}) {
                        const bool under = foot.x >= static_cast<float>(panel.left) &&
                                           foot.x < static_cast<float>(panel.right) &&
                                           foot.y + dy >= static_cast<float>(panel.top) &&
                                           foot.y + dy < static_cast<float>(panel.bottom);
                        EXPECT_FALSE(under) << name << " under the panel at " << mark;
                    }
                }
            }
            if (step->golden != nullptr) {
                testing_fixtures::ExpectGolden(Frame(),
                                               std::string("tests/assets/golden/") + step->golden);
            }
            if (mark == "selector") {
                const TRect panel = GTutorialWindowManager::Instance()
                                        .GetCurrentWindow()
                                        ->FindChild("imgBG", -1)
                                        ->GetScreenRect();
                for (const char* name : {"select_part_0", "select_part_1", "select_part_2",
                                         "current_part", "selector_mood"}) {
                    TWindow* window = Manager()->GetTopModal()->FindChild(name, -1);
                    ASSERT_NE(window, nullptr) << name;
                    const TRect rect = window->GetScreenRect();
                    EXPECT_TRUE(rect.right <= panel.left || panel.right <= rect.left ||
                                rect.bottom <= panel.top || panel.bottom <= rect.top)
                        << name << " under the step's panel";
                }
            }
            if (mark == "first_girl") {
                TWindow* arrow = Manager()->GetTopModal()->FindChild("arwArrow", -1);
                ASSERT_NE(arrow, nullptr);
                EXPECT_NE(arrow->GetFlags() & TWindow::kEnabled, 0u) << "the arrow at Amber";
            } else if (mark == "to_judges") {
                ASSERT_NE(Processor()->GetCurrent(), nullptr);
                EXPECT_EQ(Processor()->GetCurrent()->GetStartObject(), Object("amber"));
                EXPECT_EQ(Wish("amber"), "judging_a");
            } else if (mark == "door") {
                EXPECT_TRUE(Queued("amber"));
            } else if (mark == "carry_on_closed") {
                EXPECT_FALSE(Processor()->IsLevelBlocked());
            }
        });
        ASSERT_NO_FATAL_FAILURE(PlayInputFile(
            "level1_walkthrough.txt", [] { ASSERT_NO_FATAL_FAILURE(PlayTheWalkthrough()); }));
        std::vector<std::string> expected;
        for (const TStep& step : steps) {
            expected.emplace_back(step.mark);
        }
        EXPECT_EQ(marked, expected);
        for (const char* name :
             {"first_girl", "seat_her", "serve_her", "selector", "to_judges", "door", "carry_on"}) {
            EXPECT_TRUE(Processor()->FindTutorial(name)->IsFinished()) << name;
        }
        ASSERT_TRUE(Ended());
        EXPECT_GE(Level()->GetResult(), 2) << "won";
        EXPECT_EQ(Level()->GetGirlsLost(), 0);
        EXPECT_EQ(Top(), "level_stats");
    });
}

// A new player's level 1: the first steps shown, Amber is taken from her place in the queue and
// held over the floor when the first step opens again and blocks every object. She cannot be put
// down, so she goes back to her place at once, and the carrying ends when the player lets go. The
// door's step that follows, with nobody waiting at the judges, shows its whole text with the skip
// button below it on the panel and leaves the level free.
TEST_F(DemoTutorialsTest, AStepOpeningOverACarriedGirlSendsHerBackFromRecordedInput) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartAsPlayerReaching(1, false));
        TVec2 place;
        GGameObject* holder = nullptr;
        std::vector<std::string> marked;
        OnMark([&](const std::string& mark) {
            GGameObject* amber = Object("amber");
            ASSERT_NE(amber, nullptr) << mark;
            if (mark == "seat_her") {
                for (const char* step : {"seat_her", "serve_her"}) {
                    ASSERT_EQ(Current(), step);
                    Script()->DoLuaString("StopTutorial(false)");
                }
                EXPECT_EQ(Current(), "");
            } else if (mark == "taken") {
                place = amber->GetPosition();
                holder = amber->GetHolder();
                ASSERT_NE(holder, nullptr);
            } else if (mark == "carried") {
                EXPECT_EQ(GameState(), 3);
                EXPECT_NE(amber->GetPosition().x, place.x) << "off her place";
                Processor()->StartTutorialByName(str("first_girl"));
            } else if (mark == "stopped") {
                EXPECT_EQ(Current(), "first_girl");
                EXPECT_EQ(Top(), "TutorialModalWindow");
                EXPECT_EQ(Free(), std::set<std::string>{});
                EXPECT_EQ(amber->GetHolder(), holder);
                EXPECT_EQ(amber->GetPosition().x, place.x) << "back in her place";
                EXPECT_EQ(amber->GetPosition().y, place.y) << "back in her place";
                EXPECT_LT(amber->GetVisual()->mDeltaZ, GMStr_TargetDrag::kDragDepth);
                // Where she was held, the floor of level 1's hall.
                standin::TScreenImage hall;
                ASSERT_TRUE(standin::ReadPng(
                    (testing_fixtures::SourceDir() / "assets/backgrounds/level_01.png").string(),
                    &hall));
                const standin::TScreenImage frame = Frame();
                EXPECT_EQ(frame.pixels[510 * frame.width + 220] & 0xFFFFFFu,
                          hall.pixels[510 * hall.width + 220] & 0xFFFFFFu);
                testing_fixtures::ExpectGolden(frame,
                                               "tests/assets/golden/tutorial_carried_back.png");
            } else if (mark == "released") {
                EXPECT_EQ(GameState(), 2) << "nothing carried";
                EXPECT_EQ(amber->GetHolder(), holder);
                EXPECT_EQ(amber->GetPosition().x, place.x);
                EXPECT_EQ(amber->GetPosition().y, place.y);
                // The steps after the first were shown already.
                EXPECT_EQ(Current(), "");
                Processor()->StartTutorialByName(str("door"));
            } else if (mark == "door") {
                EXPECT_EQ(Current(), "door");
                EXPECT_EQ(Top(), "game");
                for (const char* seat : {"judging_place_1", "judging_place_2"}) {
                    EXPECT_TRUE(SeatFree(seat)) << "nobody waits at " << seat;
                }
                EXPECT_EQ(Free(), Everything());
                // The skip button on the panel, below the whole message.
                TWindow* window = Find("tutorial");
                ASSERT_NE(window, nullptr);
                TWindow* skip = window->FindChild("btnSkip", -1);
                TWindow* panel = window->FindChild("imgBG", -1);
                TWindow* text = window->FindChild("txtMessage", -1);
                ASSERT_TRUE(skip != nullptr && panel != nullptr && text != nullptr);
                EXPECT_EQ(skip->GetParent(), panel);
                EXPECT_NE(skip->GetFlags() & TWindow::kEnabled, 0u);
                EXPECT_GE(skip->GetScreenRect().top, text->GetScreenRect().bottom);
                EXPECT_EQ(Shown("txtMessage"), "Click the door to call the girls to the judges.");
                // The skip button's face beside its label: its gradient halfway from #f06fa0 to
                // #b3154f.
                const standin::TScreenImage frame = Frame();
                const TRect button = skip->GetScreenRect();
                const uint32_t face =
                    frame.pixels[(button.top + button.bottom) / 2 * frame.width + button.left + 20];
                for (const auto& [shift, expected] : {std::pair{16, 209}, {8, 66}, {0, 119}}) {
                    EXPECT_NEAR(static_cast<int>(face >> shift & 0xFF), expected, 4) << shift;
                }
                testing_fixtures::ExpectGolden(frame, "tests/assets/golden/tutorial_door_step.png");
            } else {
                return;
            }
            marked.push_back(mark);
        });
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("level1_walkthrough_carried.txt", [] {
            ASSERT_NO_FATAL_FAILURE(ChooseLevel(1));
            ASSERT_TRUE(WaitFor([] { return Current() == "first_girl"; }, 5000));
            ASSERT_TRUE(DrawFor(600));
            Click("btnOK");
            Mark("seat_her");
            // Amber, in the queue, held over the floor.
            ASSERT_TRUE(
                WaitFor([] { return Wish("amber") == "hairstyle" && Object("amber")->GetHolder(); },
                        10000));
            ASSERT_TRUE(RunFor(500));
            Mark("taken");
            const std::string from = At("amber", -30);
            const std::string floor = "220 510";
            ASSERT_TRUE(Play("at 0: move " + from + "\nat 10: move " + from + "\nat 20: down " +
                             from + "\nat 60: move " + floor + "\nat 100: move " + floor));
            Mark("carried");
            ASSERT_TRUE(DrawFor(600));
            Mark("stopped");
            ASSERT_TRUE(Play("at 0: move " + floor + "\nat 40: up " + floor));
            Click("btnOK");
            Mark("released");
            ASSERT_TRUE(DrawFor(600));
            Mark("door");
        }));
        EXPECT_EQ(marked, (std::vector<std::string>{"seat_her", "taken", "carried", "stopped",
                                                    "released", "door"}));
    });
}

// Level 3's tutorial shows only what the level adds, the power buttons: as Amber comes in, two
// steps stand beside the buttons while the show goes on. After them too, the mouse resting on a
// button shows what its power does.
TEST_F(DemoTutorialsTest, LevelThreeShowsThePowerButtonsAndWhatEachDoes) {
    RunGame([this](TPlatform*, GGameMain&) {
        PlayLevel(3);
        EXPECT_EQ(Text(LogicalManager().GetTutorialFile()), "scripts/stages/tutorial_03.lua");
        const TRect buttons = {Find("energy_boost")->GetScreenRect().left,
                               Find("energy_boost")->GetScreenRect().top,
                               Find("poise_power")->GetScreenRect().right,
                               Find("poise_power")->GetScreenRect().bottom};
        ASSERT_TRUE(WaitFor([] { return !Current().empty(); }, 5000));
        for (const auto& [step, text] :
             {std::pair{"powers", "New here: the power buttons, left under your money. Rest the "
                                  "mouse on one to read what it does."},
              std::pair{"power_once",
                        "Each power works once in this show: click one when the girls pile up."}}) {
            ASSERT_EQ(Current(), step);
            EXPECT_EQ(Top(), "game") << "the show goes on";
            ASSERT_TRUE(DrawFor(600));
            EXPECT_EQ(Shown("txtMessage"), text);
            // The panel right of the buttons, beside them.
            const TRect panel = Find("imgBG")->GetScreenRect();
            EXPECT_GE(panel.left, buttons.right) << step;
            EXPECT_LT(panel.left - buttons.right, 40) << step;
            EXPECT_LT(panel.top, buttons.bottom) << step;
            if (step == std::string("powers")) {
                testing_fixtures::ExpectGolden(Frame(), "tests/assets/golden/tutorial_powers.png");
            }
            Click("btnOK");
            ASSERT_TRUE(RunFor(60, 20));
        }
        EXPECT_EQ(Current(), "");
        EXPECT_EQ(Top(), "game");
        // The mouse rests on the soda.
        const TRect soda = Find("energy_boost")->GetScreenRect();
        const std::string at = std::to_string((soda.left + soda.right) / 2) + " " +
                               std::to_string((soda.top + soda.bottom) / 2);
        ASSERT_TRUE(Play("at 0: move " + at + "\nat 20: move " + at));
        ASSERT_TRUE(DrawFor(600));
        TWindow* hint = Find("small_hint_panel");
        ASSERT_NE(hint, nullptr);
        EXPECT_NE(hint->GetFlags() & TWindow::kEnabled, 0u) << "shown";
        EXPECT_EQ(Shown("small_hint_caption"), "Energy soda");
        EXPECT_EQ(Shown("small_hint_descript"), "The heroine runs faster for a while.");
        // Its panel's dark fill, #4a0a26 to #2a0616 from top to bottom, halfway down its left
        // edge.
        const standin::TScreenImage frame = Frame();
        const TRect shown = hint->GetScreenRect();
        const uint32_t fill = frame.pixels[(shown.top + 38) * frame.width + shown.left + 5];
        EXPECT_NEAR(static_cast<int>(fill >> 16 & 0xFF), 0x3a, 6);
        EXPECT_NEAR(static_cast<int>(fill >> 8 & 0xFF), 0x08, 6);
        EXPECT_NEAR(static_cast<int>(fill & 0xFF), 0x1e, 6);
        testing_fixtures::ExpectGolden(frame, "tests/assets/golden/power_hint.png");
    });
}

// A girl let go where she may not go goes back, and a tip says why: on the judges' places or door
// before her star shows, on a seat another girl sits on, on the seat of a station she does not ask
// for. Let go on the bare floor, she goes back without a word. (A refused girl just went back.)
// The drag end is told before what came of the drop, so the first drop of a level onto a place
// that could take a girl shows the drag tip, and the reason follows it.
TEST_F(DemoTutorialsTest, AGirlRefusedWhereSheIsDroppedSaysWhy) {
    struct TCase {
        int level;
        // Girls seated first, each on the seat of her wish.
        std::vector<std::string> seated;
        const char* girl;
        const char* onto;
        const char* tip;
        const char* text;
        // The level's first drop onto a place that could take her: the drag tip first.
        bool dragTipFirst = false;
    };
    const TCase cases[] = {
        {1,
         {},
         "amber",
         "judging_place_1",
         "refused_judges",
         "Not yet! A girl goes to the judges only when her bubble shows a star."},
        {1, {}, "amber", "judging_door", "refused_judges", nullptr},
        {1,
         {"amber"},
         "bianca",
         "hair_seat",
         "refused_seat_taken",
         "That seat is taken. Take her to a free seat of the same kind, or move the girl there on "
         "first."},
        {3,
         {},
         "amber",
         "makeup_seat",
         "refused_station",
         "She does not want that now: her bubble shows where she wants to go.",
         true},
        {1, {}, "amber", "", "", nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.girl) + " onto " + c.onto);
        RunGame([&c](TPlatform*, GGameMain&) {
            // Level 3's make-up seat was bought on level 2.
            ASSERT_NO_FATAL_FAILURE(StartAsPlayerReaching(c.level));
            ASSERT_NO_FATAL_FAILURE(ChooseLevel(c.level));
            for (const std::string& girl : c.seated) {
                ASSERT_TRUE(WaitFor([&] { return Wish(girl) == "hairstyle"; }, 10000));
                Drag(girl, "hair_seat", -10);
                ASSERT_EQ(Object(girl)->GetHolder(), Object("hair_seat"));
                // The drag tip of the first drop.
                ASSERT_TRUE(WaitFor([] { return Current().empty(); }, 6000));
            }
            ASSERT_TRUE(WaitFor(
                [&] {
                    return Wish(c.girl) == "hairstyle" && Object(c.girl)->GetHolder() != nullptr;
                },
                10000));
            GGameObject* girl = Object(c.girl);
            GGameObject* holder = girl->GetHolder();
            if (c.dragTipFirst) {
                Drag(c.girl, c.onto, -10);
                ASSERT_EQ(girl->GetHolder(), holder);
                ASSERT_TRUE(DrawFor(600));
                EXPECT_EQ(Current(), "drag_tip");
                ASSERT_TRUE(WaitFor([] { return Current() != "drag_tip"; }, 6000));
            } else if (*c.onto != '\0') {
                Drag(c.girl, c.onto, -10);
            } else {
                Act("at 0: move " + At(c.girl, -30) + "\nat 10: down " + At(c.girl, -30) +
                    "\nat 60: move 560 350\nat 100: move 560 350\nat 140: up 560 350\n");
            }
            EXPECT_EQ(girl->GetHolder(), holder) << "back in her place";
            ASSERT_TRUE(DrawFor(600));
            EXPECT_EQ(Current(), c.tip);
            if (c.text != nullptr) {
                TWindow* tip = Find("tip");
                ASSERT_NE(tip, nullptr);
                EXPECT_NE(tip->GetFlags() & TWindow::kEnabled, 0u);
                TWindow* message = tip->FindChild("txtMessage", -1);
                ASSERT_NE(message, nullptr);
                EXPECT_EQ(Text(static_cast<TText*>(message)->GetText()), c.text);
            }
            if (c.tip == std::string("refused_judges") && c.text != nullptr) {
                testing_fixtures::ExpectGolden(Frame(),
                                               "tests/assets/golden/tutorial_refused_judges.png");
            }
        });
    }
}

} // namespace
} // namespace assets_test
