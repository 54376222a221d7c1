// The demo's tutorial sets as the game loads them on the demo folder: the common set and demo
// level 3's load into the tutorial engine with every tutorial's step in the game screen's tutorial
// window, their start conditions and links as the level's play needs them, and every label they
// show in the string table.

#include "game/common/StringTableText.h"
#include "game/shell/GTutorialAction.h"
#include "game/shell/GTutorialCloseTriger.h"
#include "game/shell/GTutorialInitor.h"
#include "game/shell/GTutorialProcessor.h"
#include "game/shell/GTutorialRun.h"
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

    static GTutorialProcessor* Processor() {
        return static_cast<GTutorialProcessor*>(LogicalManager().GetTutorialProcessor());
    }
    static std::string Current() {
        GTutorialProcessor* processor = Processor();
        const GTutorialRun* run = processor != nullptr ? processor->GetCurrent() : nullptr;
        return run != nullptr ? Text(run->GetName()) : std::string();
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

    // The seat of the station the girl asks for, or "" when she asks for none.
    static const char* StationOf(const std::string& girl) {
        const std::string wish = Wish(girl);
        return wish == "hairstyle" ? "hair_seat" : wish == "makeup" ? "makeup_seat" : "";
    }

    // A new player's level 3 from the level choice through the tutorial's steps until the wish
    // step shows Amber asking for her second round: the marks "first_girl", "serve_her",
    // "drag_tip", "selector", "selector_closed" and "wish" at each step.
    static void PlayToTheWish() {
        ASSERT_NO_FATAL_FAILURE(ChooseLevel(3));
        // Amber comes in.
        ASSERT_TRUE(WaitFor([] { return !Current().empty(); }, 5000));
        ASSERT_TRUE(DrawFor(600));
        Mark("first_girl");
        Click("btnOK");
        Mark("serve_her");
        // Seated and clicked, she calls the heroine, who opens the selector for her hair.
        Drag("amber", "hair_seat", -10);
        ClickAt("amber", -50);
        ASSERT_TRUE(WaitFor([] { return Top() == "SelectorModalWindow"; }, 20000));
        ASSERT_TRUE(DrawFor(600));
        Click("select_part_1");
        // The first drag while no step shows, Bianca's to the make-up seat, brings the common
        // drag tip; her click waits until it has closed, so that her selector opens the step.
        ASSERT_TRUE(WaitFor([] { return Wish("bianca") == "makeup"; }, 20000));
        Drag("bianca", "makeup_seat", -10);
        Mark("drag_tip");
        ASSERT_TRUE(WaitFor([] { return Current().empty(); }, 6000));
        ClickAt("bianca", -50);
        ASSERT_TRUE(WaitFor([] { return Top() == "SelectorModalWindow"; }, 20000));
        ASSERT_TRUE(DrawFor(600));
        Mark("selector");
        Click("select_part_1");
        Mark("selector_closed");
        // The girls served until Amber, back from her first round, asks for the judges again.
        const std::vector<std::string> girls = {"amber", "bianca", "hanna", "dora", "iris", "erin"};
        sSelectorMarked = true;
        const DWORD begun = timeGetTime();
        while (Current() != "wish" && timeGetTime() - begun < 60000) {
            if (!ServeNext(girls)) {
                ASSERT_TRUE(RunFor(100));
            }
            ASSERT_FALSE(HasFatalFailure());
        }
        Mark("wish");
    }
};

TEST_F(DemoTutorialsTest, TheSetsLoadWithTheirStepsLinksAndLabels) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_TRUE(RunFor(800));
        ASSERT_EQ(Top(), "mainmenu");
        GTutorialProcessor processor;
        ASSERT_TRUE(processor.Load("scripts/stages/tutorials.lua"));
        ASSERT_TRUE(processor.LoadFile("scripts/stages/tutorial_03.lua"));
        std::set<std::string> names;
        for (const auto& [name, run] : processor.GetTutorials()) {
            names.insert(Text(name));
            const GTutorialAction* action = run->GetAction();
            EXPECT_EQ(Text(action->GetWindow()), "tutorial") << Text(name);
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
        EXPECT_EQ(names, (std::set<std::string>{"drag_tip", "first_girl", "serve_her", "selector",
                                                "wish", "touchup", "door"}));
        // Started by the first girl's arrival, or by the tutorial before them.
        const GTutorialInitor* first = processor.FindTutorial("first_girl")->GetInitor();
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->WaitsCreating());
        EXPECT_EQ(Text(first->GetId()), "amber");
        EXPECT_TRUE(processor.FindTutorial("first_girl")->GetAction()->IsStop());
        EXPECT_EQ(processor.FindTutorial("serve_her")->GetInitor(), nullptr);
        EXPECT_EQ(processor.FindTutorial("door")->GetInitor(), nullptr);
        for (const auto& [later, before] :
             {std::pair{"selector", "serve_her"}, std::pair{"wish", "selector"},
              std::pair{"touchup", "wish"}}) {
            const GTutorialInitor* initor = processor.FindTutorial(later)->GetInitor();
            ASSERT_NE(initor, nullptr) << later;
            EXPECT_EQ(initor->GetDependence(), processor.FindTutorial(before)) << later;
        }
        EXPECT_FALSE(processor.FindTutorial("touchup")->HasPostBlock())
            << "the door's step leaves the level free";
        EXPECT_EQ(Text(processor.FindTutorial("touchup")->GetNextTutorial()), "door");
        EXPECT_EQ(processor.FindTutorial("wish")->GetAction()->GetCloseTrigger()->GetTimer(), 5000);
    });
}

// A new player meets the tutorial; the first step pauses the show over the game screen, its OK
// opens the next step without a pause, and SkipTutorial finishes the rest. The same player's
// second visit of the level loads no tutorial.
TEST_F(DemoTutorialsTest, LevelThreeShowsItsTutorialOncePerPlayer) {
    RunGame([this](TPlatform*, GGameMain&) {
        PlayLevel(3);
        ASSERT_NE(Processor(), nullptr);
        EXPECT_EQ(Text(LogicalManager().GetTutorialFile()), "scripts/stages/tutorial_03.lua");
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
        EXPECT_EQ(Current(), "serve_her");
        EXPECT_EQ(Top(), "game") << "the show goes on";
        Script()->DoLuaString("SkipTutorial()");
        EXPECT_EQ(Current(), "");
        EXPECT_TRUE(Processor()->FindTutorial("serve_her")->IsFinished());
    });
    RunGame([this](TPlatform*, GGameMain&) {
        PlayLevel(3);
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
        PlayLevel(3);
        for (int turn = 0; turn < 100 && Current().empty(); ++turn) {
            ASSERT_TRUE(Turn());
        }
        ASSERT_EQ(Current(), "first_girl");
        Script()->DoLuaString("StopTutorial(false)");
        ASSERT_EQ(Current(), "serve_her");
        Script()->DoLuaString("StopTutorial(false)");
        ASSERT_EQ(Current(), "");
        Processor()->StartTutorialByName(str("door"));
        ASSERT_TRUE(RunFor(100, 20));
        ASSERT_EQ(Current(), "door");
        EXPECT_EQ(Free(), Everything());
        ASSERT_TRUE(RunFor(12000, 100));
        EXPECT_EQ(Current(), "door");
    });
}

// A new player plays level 3 from the recorded input through every step of its tutorial, each
// in its turn: the steps that stop the show pause it under the tutorial's modal window, and while
// a step blocks the level only the objects it names take the mouse. The common drag tip shows at
// the first drag after the first steps; the door's step after the touch-up's leaves the level
// free and closes once the door is clicked.
TEST_F(DemoTutorialsTest, LevelThreeTutorialStepsOpenInOrderFromRecordedInput) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartAsPlayerReaching(3, false));
        struct TStep {
            const char* mark;
            const char* current;
            const char* top;
            // The objects that take the mouse; "*" for every one.
            std::set<std::string> free;
        };
        const std::vector<TStep> steps = {
            {"first_girl", "first_girl", "TutorialModalWindow", {}},
            {"serve_her", "serve_her", "game", {"amber", "hair_seat"}},
            {"drag_tip", "drag_tip", "game", {"*"}},
            {"selector", "selector", "SelectorModalWindow", {"*"}},
            {"selector_closed", "", "game", {"*"}},
            {"wish", "wish", "game", {"*"}},
            {"touchup", "touchup", "TutorialModalWindow", {}},
            {"door", "door", "game", {"*"}},
            {"door_closed", "", "game", {"*"}},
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
            if (mark == "first_girl") {
                TWindow* arrow = Manager()->GetTopModal()->FindChild("arwArrow", -1);
                ASSERT_NE(arrow, nullptr);
                EXPECT_NE(arrow->GetFlags() & TWindow::kEnabled, 0u) << "the arrow at Amber";
            } else if (mark == "wish") {
                ASSERT_NE(Processor()->GetCurrent(), nullptr);
                EXPECT_EQ(Processor()->GetCurrent()->GetStartObject(), Object("amber"));
                EXPECT_EQ(Wish("amber"), "judging_b");
            } else if (mark == "door") {
                EXPECT_TRUE(Processor()->FindTutorial("touchup")->IsFinished());
            } else if (mark == "door_closed") {
                EXPECT_FALSE(Processor()->IsLevelBlocked());
            }
        });
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("level3_tutorial.txt", [] {
            ASSERT_NO_FATAL_FAILURE(PlayToTheWish());
            const std::vector<std::string> girls = {"amber", "bianca", "hanna",
                                                    "dora",  "iris",   "erin"};
            const DWORD begun = timeGetTime();
            // She waits at the judges, the door open for her, while the stations are served, the
            // girls done with them sent to wait beside her: the first station's end after the tip
            // offers the heroine's touch-up.
            ASSERT_NO_FATAL_FAILURE(ToJudges("amber"));
            while (Current() != "touchup" && !Ended() && timeGetTime() - begun < 120000) {
                const auto station = &StationOf;
                const auto judged = std::find_if(girls.begin(), girls.end(), [](const auto& g) {
                    return Wish(g).rfind("judging_", 0) == 0 && !Queued(g);
                });
                const auto served = std::find_if(girls.begin(), girls.end(), [&](const auto& g) {
                    return *station(g) != '\0' && SeatFree(station(g));
                });
                if (judged != girls.end() && FreeJudgingPlace() != nullptr) {
                    ASSERT_NO_FATAL_FAILURE(ToJudges(*judged));
                } else if (served != girls.end()) {
                    ASSERT_NO_FATAL_FAILURE(ServeOn(*served, station(*served), Wish(*served)));
                } else {
                    ASSERT_TRUE(RunFor(100));
                }
            }
            Mark("touchup");
            Click("btnOK");
            Mark("door");
            ClickAt("judging_door", -50);
            Mark("door_closed");
        }));
        std::vector<std::string> expected;
        for (const TStep& step : steps) {
            expected.emplace_back(step.mark);
        }
        EXPECT_EQ(marked, expected);
        for (const char* name :
             {"first_girl", "serve_her", "selector", "wish", "touchup", "door", "drag_tip"}) {
            EXPECT_TRUE(Processor()->FindTutorial(name)->IsFinished()) << name;
        }
    });
}

// A new player's level 3: the first steps shown, Amber is taken from her place in the queue and
// held over the floor between the seats and the judges when the touch-up's step opens and blocks
// every object. She cannot be put down, so she goes back to her place at once, and the carrying
// ends when the player lets go. The door's step that follows, with nobody waiting at the judges,
// shows its whole text with the skip button below it on the panel and leaves the level free.
TEST_F(DemoTutorialsTest, AStepOpeningOverACarriedGirlSendsHerBackFromRecordedInput) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartAsPlayerReaching(3, false));
        TVec2 place;
        GGameObject* holder = nullptr;
        std::vector<std::string> marked;
        OnMark([&](const std::string& mark) {
            GGameObject* amber = Object("amber");
            ASSERT_NE(amber, nullptr) << mark;
            if (mark == "serve_her") {
                ASSERT_EQ(Current(), "serve_her");
                Script()->DoLuaString("StopTutorial(false)");
                EXPECT_EQ(Current(), "");
            } else if (mark == "taken") {
                place = amber->GetPosition();
                holder = amber->GetHolder();
                ASSERT_NE(holder, nullptr);
            } else if (mark == "carried") {
                EXPECT_EQ(GameState(), 3);
                EXPECT_NE(amber->GetPosition().x, place.x) << "off her place";
                Processor()->StartTutorialByName(str("touchup"));
            } else if (mark == "touchup") {
                EXPECT_EQ(Current(), "touchup");
                EXPECT_EQ(Top(), "TutorialModalWindow");
                EXPECT_EQ(Free(), std::set<std::string>{});
                EXPECT_EQ(amber->GetHolder(), holder);
                EXPECT_EQ(amber->GetPosition().x, place.x) << "back in her place";
                EXPECT_EQ(amber->GetPosition().y, place.y) << "back in her place";
                EXPECT_LT(amber->GetVisual()->mDeltaZ, GMStr_TargetDrag::kDragDepth);
                // Where she was held, the floor of level 3's hall, #d7c08e.
                const standin::TScreenImage frame = Frame();
                EXPECT_EQ(frame.pixels[350 * frame.width + 560] & 0xFFFFFFu, 0xD7C08Eu);
                testing_fixtures::ExpectGolden(frame,
                                               "tests/assets/golden/tutorial_carried_back.png");
            } else if (mark == "released") {
                EXPECT_EQ(GameState(), 2) << "nothing carried";
                EXPECT_EQ(amber->GetHolder(), holder);
                EXPECT_EQ(amber->GetPosition().x, place.x);
                EXPECT_EQ(amber->GetPosition().y, place.y);
            } else if (mark == "door") {
                EXPECT_EQ(Current(), "door");
                EXPECT_EQ(Top(), "game");
                for (const char* seat : {"judging_place_1", "judging_place_2", "judging_place_3"}) {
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
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("level3_tutorial_carried.txt", [] {
            ASSERT_NO_FATAL_FAILURE(ChooseLevel(3));
            ASSERT_TRUE(WaitFor([] { return Current() == "first_girl"; }, 5000));
            ASSERT_TRUE(DrawFor(600));
            Click("btnOK");
            Mark("serve_her");
            // Amber, in the queue, held over the floor.
            ASSERT_TRUE(
                WaitFor([] { return Wish("amber") == "hairstyle" && Object("amber")->GetHolder(); },
                        10000));
            ASSERT_TRUE(RunFor(500));
            Mark("taken");
            const std::string from = At("amber", -30);
            const std::string floor = "560 350";
            ASSERT_TRUE(Play("at 0: move " + from + "\nat 10: move " + from + "\nat 20: down " +
                             from + "\nat 60: move " + floor + "\nat 100: move " + floor));
            Mark("carried");
            ASSERT_TRUE(DrawFor(600));
            Mark("touchup");
            ASSERT_TRUE(Play("at 0: move " + floor + "\nat 40: up " + floor));
            Mark("released");
            Click("btnOK");
            ASSERT_TRUE(DrawFor(600));
            Mark("door");
        }));
        EXPECT_EQ(marked, (std::vector<std::string>{"serve_her", "taken", "carried", "touchup",
                                                    "released", "door"}));
    });
}

} // namespace
} // namespace assets_test
