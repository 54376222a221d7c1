// The part selector over a fixture game screen: the choices' circle, the moods, the click delay,
// the hover's lips, the choice reported to the logical manager, the closing, the fly-out from the
// heroine and the callbacks of a menu that is gone.
#include "game/common/WindowKind.h"
#include "game/shell/GSelectMenu.h"
#include "game/shell/GSelectMenuChild.h"
#include "game/shell/GSelectPopupper.h"
#include "game/world/GBaseLogicalScene.h"
#include "game/world/GGameObject.h"
#include "tests/game/shell/gamewnd_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace selectmenu_test {
namespace {

using gamewnd_test::Bytes;
using widget_test::Text;

// The main script's selector functions note what they are told.
const char kSelectorMain[] = R"(
gChildCount = 4
gStartAngle = 0
gDelay = 0
gChildName = 'part_%d'
LipsNormal = 'LipsNormal'
LipsHappy = 'LipsHappy'
LipsSad = 'LipsSad'
function OnSelectorInitComplete() CPP_OnSelectorInitComplete() end
function SetSelectorChildGraphicsVars(id) Note('vars ' .. id) end
function SetSelectorChildGraphics(name) Note('graphics ' .. name) end
function SetCurrentPartsGraphics(id, lips) Note('parts ' .. id .. ' ' .. lips) end
function SetImageAlpha(name, alpha) Note('alpha ' .. name .. ' ' .. alpha) end
function OnEndClosingSelector() Note('end closing') end
)";

// The selector screen takes its size and child settings from Lua globals, so a test can change
// them before an opening. It is 800 x 600 unless gMenuW and gMenuH are set, with gChildCount
// children named by the gChildName template, starting at gStartAngle. The 'happy_glow' particle
// window is a child of the menu, and the popupper is built beside the menu, not inside it.
const char kSelectorScript[] = R"(
GSelectMenu{ name = 'select_control', x = 0, y = 0, w = gMenuW or 800, h = gMenuH or 600,
  childs_script = 'scripts/selector_child.lua', childs_num = gChildCount, child_name = gChildName,
  child_start_angle = gStartAngle, child_distance_delta = 0,
  TPSimple{ name = 'happy_glow', x = 0, y = 0, w = 10, h = 10, FX_fly = 'particles/happy.lua' } }()
GSelectPopupper{ name = 'select_menu_popupper', x = 0, y = 0, w = 800, h = 600 }()
)";

// Each child is built from gSelectorParamsData and first notes its name, part id and part_poise,
// so a test can find them in Ran(). gDelay sets the click delay.
const char kChildScript[] = R"(
Note('params ' .. gSelectorParamsData.name .. ' ' .. gSelectorParamsData.char_part_id .. ' ' ..
     gSelectorParamsData.part_poise)
GSelectMenuChild{ name = gSelectorParamsData.name, x = 0, y = 0, w = 40, h = 20,
  char_part_id = gSelectorParamsData.char_part_id, delay_click = gDelay }()
)";

// A fixed clock makes GSelectMenu::MakeMoods give the same moods on every call in a run.
int64_t FixedSeconds() {
    return 1234567;
}

// A girl as the level and the closing selector tell one.
class TSelectorGirl : public GGameObject {
public:
    const char* GetClassName() const override { return "GStudent"; }
    bool IsStudent() const override { return true; }
    // Clone builds a TSelectorGirl and copies the object's state into it, so a copy keeps both the
    // class and its data.
    GGameObject* Clone() const override {
        auto* copy = new TSelectorGirl;
        copy->CopyFrom(*this);
        return copy;
    }
};

// Registers the creator at static initialisation under 'SelectorGirl', the class_name that the
// closing test's level uses. That test asserts the flag, which keeps the registration referenced.
const bool gSelectorGirlRegistered = GObjectFactory::Instance().RegisterObjectCreator(
    "SelectorGirl", [] { return static_cast<GGameObject*>(new TSelectorGirl); });

// Notes the tutorial's game events.
struct TTutorialHooks final : GLogicalManagerHooks {
    std::vector<std::string> events;
    // Each event is stored as "<object name> <event>", for example "girl00 after_hair_dialog".
    void TutorialGameEvent(GGameObject* object, const str& event) override {
        events.push_back(std::string(object->GetName().CStr()) + " " + event.CStr());
    }
};

// A heroine as the logical manager files one.
class THeroine : public GGameObject {
public:
    const char* GetClassName() const override { return "GMainHeroine"; }
};

// Notes the answers of the dialogs it opened.
class TAnswerScene : public GBaseLogicalScene {
public:
    // Each answer is stored as "<entry> <result> <poiseFactor>", so a test can compare the mood
    // passed as the last number.
    void OnDialogResult(int entry, int result, int poiseFactor) override {
        answers.push_back(std::to_string(entry) + " " + std::to_string(result) + " " +
                          std::to_string(poiseFactor));
    }
    std::vector<std::string> answers;
};

class SelectMenuTest : public gamewnd_test::TGameWndTest {
protected:
    // The clock is installed before any menu exists. The three window types are registered before
    // the main script runs, so the Lua constructors in the selector scripts resolve. The particle
    // script leaves gActive nil, so the glow starts neither on nor off.
    void SetUp() override {
        TGameWndTest::SetUp();
        GSelectMenu::SetSecondsClock(&FixedSeconds);
        for (const auto& [name, create] :
             {std::pair{"GSelectMenu", &GSelectMenu::Create},
              std::pair{"GSelectMenuChild", &GSelectMenuChild::Create},
              std::pair{"GSelectPopupper", &GSelectPopupper::Create}}) {
            Script()->RegisterWindowType(name, create);
        }
        Run(kSelectorMain);
        AddFile("scripts/selector.lua", Bytes(kSelectorScript));
        AddFile("scripts/selector_child.lua", Bytes(kChildScript));
        AddFile("particles/happy.lua", Bytes("gActive = nil\n"));
    }

    // Undoes SetUp's global state. The heroine leaves the manager before the fixture's unique_ptr
    // frees it; then the scene and dialog callers are dropped, CloseGame deletes a kept menu, and
    // the clock is cleared before the base tear-down.
    void TearDown() override {
        GLogicalManager& manager = GLogicalManager::Instance();
        if (mHeroine != nullptr) {
            manager.UnregisterObject(mHeroine.get());
        }
        manager.SetCurrentScene(nullptr);
        manager.DeleteDialogCallers();
        // A menu kept between openings goes as the game's end deletes it.
        manager.CloseGame();
        GSelectMenu::SetSecondsClock(nullptr);
        TGameWndTest::TearDown();
    }

    // The game screen, then the selector opened by the game window's next tick.
    GSelectMenu* OpenSelector() {
        // Ticks once before the request and once after, the second tick being when the game window
        // opens the selector. Ran() then drains the opening's notes, so a test's later Ran() holds
        // only its own.
        if (mWnd == nullptr) {
            OpenScreen();
        }
        Tick(30);
        mWnd->RequestSelector("gSetUp = 1");
        Tick(30);
        Ran();
        return AsKind<GSelectMenu>(GLogicalManager::Instance().GetSelectorWindow());
    }

    // A window's top-left corner, which the circle tests compare.
    static TPoint At(const TWindow* window) {
        return TPoint{window->GetRect().left, window->GetRect().top};
    }

    static std::vector<TPoint> Places(const GSelectMenu* menu) {
        std::vector<TPoint> places;
        for (const GSelectMenuChild* child : menu->GetChoices()) {
            places.push_back(At(child));
        }
        return places;
    }

    // tostring turns gActive into "true", "false" or "nil", which is read back as a string global.
    static std::string GlowActive(TPSimple* glow) {
        glow->DoLuaString("gProbe = tostring(gActive)");
        return Text(glow->GetParticles().GetScript()->GetGlobalString("gProbe"));
    }

    std::unique_ptr<THeroine> mHeroine;
};

TEST_F(SelectMenuTest, ChoicesSitOnTheCircleClockwiseFromTheTop) {
    struct TCase {
        int count;
        int start;
        std::vector<TPoint> places;
    };
    // Centre (400, 300), a 40 x 20 child, radius 300 - 20 = 280: a child's left is
    // 380 + 280 sin(a), its top 290 - 280 cos(a) (sin 120 = 0.8660254).
    const TCase cases[] = {
        {4, 0, {{380, 10}, {660, 290}, {380, 570}, {100, 290}}},
        {3, 0, {{380, 10}, {622, 430}, {137, 430}}},
        {1, 90, {{660, 290}}},
    };
    OpenScreen();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.count);
        Run("gChildCount = " + std::to_string(c.count) +
            " gStartAngle = " + std::to_string(c.start));
        // Clearing the manager's selector window makes the next opening build a new menu with this
        // case's count and angle instead of reusing the last one.
        GLogicalManager::Instance().SetSelectorWindow(nullptr);
        GSelectMenu* menu = OpenSelector();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(Places(menu), c.places);
        // The modal is popped and an idle event sent between openings, as every test that opens
        // the selector again does.
        Manager()->DoPopModal("SelectorModalWindow");
        Send(gamewnd_test::MakeEvent(kEventIdle));
    }
}

TEST_F(SelectMenuTest, StartAnglesPastTheTableWrapAround) {
    OpenScreen();
    std::vector<std::vector<TPoint>> places;
    // Each start angle is set in Lua and opened on a fresh menu. 350 and -10 name the same
    // direction, as do -30 and 330, and 725 is two full turns past 5.
    for (int start : {350, -10, -30, 330, 725}) {
        Run("gStartAngle = " + std::to_string(start));
        GLogicalManager::Instance().SetSelectorWindow(nullptr);
        places.push_back(Places(OpenSelector()));
        Manager()->DoPopModal("SelectorModalWindow");
        Send(gamewnd_test::MakeEvent(kEventIdle));
    }
    EXPECT_EQ(places[0], places[1]) << "350 as -10";
    EXPECT_EQ(places[2], places[3]) << "-30 as 330";
    EXPECT_NE(places[0], places[2]);
    EXPECT_EQ(places[4].front(), (TPoint{404, 11})) << "725 as 5: 380 + 280 sin 5, 290 - 280 cos 5";
}

TEST_F(SelectMenuTest, TheChildScriptGetsItsParamsAndUnmadeChoicesAreSkipped) {
    OpenScreen();
    // The opening is done by hand rather than with OpenSelector, whose Ran() would drain the
    // params notes this test reads.
    Tick(30);
    Run("gChildCount = 3");
    mWnd->RequestSelector("gSetUp = 1");
    Tick(30);
    const std::string ran = Ran();
    GSelectMenu* menu = AsKind<GSelectMenu>(GLogicalManager::Instance().GetSelectorWindow());
    ASSERT_NE(menu, nullptr);
    // Child i gets the name part_i, the part id i + 1 and its mood; the notes are separated by ';'
    // in the log.
    for (int i = 0; i < 3; ++i) {
        const std::string params = "params part_" + std::to_string(i) + " " +
                                   std::to_string(i + 1) + " " +
                                   std::to_string(menu->GetMoods()[static_cast<size_t>(i)]) + ";";
        EXPECT_NE(ran.find(params), std::string::npos) << ran;
    }
    ASSERT_EQ(menu->GetChoices().size(), 3u);
    EXPECT_EQ(menu->GetChoices()[1]->GetCharPartId(), 2);
    EXPECT_EQ(menu->GetChoices()[1]->GetChildName(), str("part_1"));

    // A name the child script does not make, a template without one %d, or no children build
    // nothing (and no division by 0).
    for (const char* set :
         {"gChildName = 'missing'", "gChildName = 'part_%d_%d'", "gChildName = 'part_%s'",
          "gChildName = 'part_%d' gChildCount = 0", "gChildCount = -4"}) {
        // The settings build on each other because Lua globals persist: the fourth restores the
        // name template while setting the count to 0, and the last keeps that template with a
        // negative count.
        Run(set);
        GLogicalManager::Instance().SetSelectorWindow(nullptr);
        Manager()->DoPopModal("SelectorModalWindow");
        Send(gamewnd_test::MakeEvent(kEventIdle));
        EXPECT_TRUE(OpenSelector()->GetChoices().empty()) << set;
    }
}

TEST_F(SelectMenuTest, MoodsHoldExactlyOneHappyChoiceAndRepeatForTheSameSecond) {
    // For n choices the moods are one happy (1), n / 2 normal (0) and (n - 1) / 2 sad (-1), which
    // add up to n. For example, 4 gives 1, 2 and 1, and 1 gives the happy one alone.
    for (int count = 1; count <= 9; ++count) {
        const std::vector<int32_t> moods = GSelectMenu::MakeMoods(count);
        ASSERT_EQ(static_cast<int>(moods.size()), count);
        EXPECT_EQ(std::count(moods.begin(), moods.end(), 1), 1) << count;
        EXPECT_EQ(std::count(moods.begin(), moods.end(), 0), count / 2) << count;
        EXPECT_EQ(std::count(moods.begin(), moods.end(), -1), (count - 1) / 2) << count;
        // A second call matches the first because the fixed clock gives the same second.
        EXPECT_EQ(GSelectMenu::MakeMoods(count), moods);
    }
    EXPECT_TRUE(GSelectMenu::MakeMoods(0).empty());
    EXPECT_TRUE(GSelectMenu::MakeMoods(-3).empty());
}

TEST_F(SelectMenuTest, AFlyOutSetsEveryChoiceUpAndTheDelayHoldsClicksForFiveTicks) {
    Run("gDelay = 5");
    GSelectMenu* menu = OpenSelector();
    ASSERT_NE(menu, nullptr);
    // The fly-out asks the script for each choice's graphics in order, with part ids 1 to 4, and
    // leaves the menu as the top modal's default focus.
    Run("CPP_BeginSelectorDialogFly(1)");
    EXPECT_EQ(Ran(), "vars 1;graphics part_0;vars 2;graphics part_1;vars 3;graphics part_2;"
                     "vars 4;graphics part_3;");
    int happy = 0;
    for (GSelectMenuChild* child : menu->GetChoices()) {
        happy += child->GetMood() == 1 ? 1 : 0;
        EXPECT_EQ(child->GetClickDelayCount(), 5);
    }
    EXPECT_EQ(happy, 1);
    EXPECT_EQ(Manager()->GetTopModal()->GetDefaultFocus(), menu);

    GSelectMenuChild* child = menu->GetChoices()[0];
    const TPoint inside{5, 5};
    // During the delay a press does not register. Each game tick lowers the count by one, so
    // clicks work only once it reaches 0 after the fifth tick.
    for (int tick = 1; tick <= 5; ++tick) {
        child->OnMouseDown(inside);
        EXPECT_NE(child->GetState(), TButton::kPressed) << "tick " << tick;
        child->OnMouseUp(inside);
        Tick(100);
        EXPECT_EQ(child->GetClickDelayCount(), 5 - tick);
    }
    EXPECT_TRUE(child->OnMouseDown(inside));
    EXPECT_EQ(child->GetState(), TButton::kPressed) << "after the fifth tick";
    // The release is outside the child, so the press ends without choosing.
    child->OnMouseUp(TPoint{-100, -100});
}

TEST_F(SelectMenuTest, HoverShowsTheLipsOfTheMoodAndNotesTheChildOnce) {
    GSelectMenu* menu = OpenSelector();
    ASSERT_NE(menu, nullptr);
    Run("CPP_BeginSelectorDialogFly(0)");
    const std::vector<GSelectMenuChild*>& children = menu->GetChoices();
    // The three finds rely on four choices holding one of each mood: one happy, two normal, one
    // sad.
    const auto happy = std::find_if(children.begin(), children.end(),
                                    [](const GSelectMenuChild* c) { return c->GetMood() == 1; });
    const auto sad = std::find_if(children.begin(), children.end(),
                                  [](const GSelectMenuChild* c) { return c->GetMood() == -1; });
    const auto normal = std::find_if(children.begin(), children.end(),
                                     [](const GSelectMenuChild* c) { return c->GetMood() == 0; });
    ASSERT_TRUE(happy != children.end() && sad != children.end() && normal != children.end());
    Ran();
    auto* glow = Find<TPSimple>("happy_glow");
    ASSERT_NE(glow, nullptr);

    (*happy)->OnMouseMove(TPoint{5, 5});
    // Hovering the happy choice shows its part with happy lips and lights the glow.
    EXPECT_EQ(Ran(), "parts " + std::to_string((*happy)->GetCharPartId()) + " LipsHappy;");
    EXPECT_EQ(menu->GetHoveredChild(), *happy);
    EXPECT_EQ(GlowActive(glow), "true");
    (*happy)->OnMouseMove(TPoint{6, 5});
    // A second move inside the same choice keeps it as the hovered child.
    EXPECT_EQ(menu->GetHoveredChild(), *happy);
    (*sad)->OnMouseMove(TPoint{5, 5});
    // After the move to the sad choice, the log holds the happy choice's note again, then the sad
    // one's.
    EXPECT_EQ(Ran(), "parts " + std::to_string((*happy)->GetCharPartId()) + " LipsHappy;parts " +
                         std::to_string((*sad)->GetCharPartId()) + " LipsSad;");
    (*normal)->OnMouseMove(TPoint{5, 5});
    EXPECT_EQ(Ran(), "parts " + std::to_string((*normal)->GetCharPartId()) + " LipsNormal;");
    EXPECT_EQ(menu->GetHoveredChild(), *normal);
    EXPECT_EQ(GlowActive(glow), "false") << "the sad choice put it out; a normal one leaves it";
}

TEST_F(SelectMenuTest, AChoiceReportsItsMoodAndEveryEndRestartsTheGameWindow) {
    GSelectMenu* menu = OpenSelector();
    ASSERT_NE(menu, nullptr);
    TAnswerScene scene;
    GLogicalManager& manager = GLogicalManager::Instance();
    manager.SetCurrentScene(&scene);
    // CPP_RunChooseUser opens a dialog, and the dialog counter's value is passed back below as the
    // dialog to answer.
    manager.CPP_RunChooseUser(0);
    const int dialog = manager.GetDialogIdCounter();
    // The fly-out stops the game window: back on top, it does not tick.
    Run("CPP_BeginSelectorDialogFly(1)");
    Run("CPP_OnBeginClosingSelector('nobody', 'hair')");
    Manager()->DoPopModal("SelectorModalWindow");
    Send(gamewnd_test::MakeEvent(kEventIdle));
    mWnd->RequestSelector("gSetUp = 2");
    Tick(30);
    // A request made while the game window is stopped stays pending across a tick.
    EXPECT_TRUE(mWnd->IsSelectorPending()) << "the game window is stopped";

    // Choice index 0 sends no answer but lets the game window tick again, and the pending request
    // is then taken with the same menu.
    Run("CPP_EndSelectorChoose(" + std::to_string(dialog) + ", 0, 0)");
    EXPECT_TRUE(scene.answers.empty()) << "index 0 only restarts the game window";
    Tick(30);
    EXPECT_FALSE(mWnd->IsSelectorPending()) << "the game window ticks again";
    ASSERT_EQ(manager.GetSelectorWindow(), menu);

    // Choice index 3 reports moods[2], since choice indexes count from 1 and index 0 is no choice.
    Run("CPP_EndSelectorChoose(" + std::to_string(dialog) + ", 0, 3)");
    ASSERT_EQ(scene.answers.size(), 1u);
    EXPECT_EQ(scene.answers[0], "0 3 " + std::to_string(menu->GetMoods()[2]));

    // A second dialog is opened for the next answer.
    manager.CPP_RunChooseUser(0);
    Run("CPP_EndSelectorChoose(" + std::to_string(manager.GetDialogIdCounter()) + ", 0, 9)");
    ASSERT_EQ(scene.answers.size(), 2u);
    EXPECT_EQ(scene.answers[1], "0 9 0") << "beyond the choices: mood 0";
    manager.SetCurrentScene(nullptr);
}

TEST_F(SelectMenuTest, ClosingEndsTheGlowAndTellsTheTutorialOfAGirl) {
    ASSERT_TRUE(gSelectorGirlRegistered);
    // The level places a SelectorGirl named 'girl00' and a plain GGameObject named 'lamp' in the
    // hall, so the closing can be given one name of each kind.
    AddFile(GLevel::kStageFile, Bytes(R"(
LevelData = { level = { goal = 50, expert = 100 },
  hall = { BaseType = 'types', BaseData = 'data', girl = { included = true },
           lamp = { included = true } } }
Objects = { types = { girl = { class_name = 'SelectorGirl' }, lamp = { class_name = 'GGameObject' } },
  data = { girl = { name = 'girl00', base_type = 'girl' }, lamp = { name = 'lamp', base_type = 'lamp' } } }
function LevelTimerFunc() end
)"));
    GSelectMenu* menu = OpenSelector();
    ASSERT_NE(menu, nullptr);
    Run("CPP_BeginSelectorDialogFly(1)");
    Run("CPP_EndSelectorChoose(0, 0, 0)");
    auto* glow = Find<TPSimple>("happy_glow");
    // The glow is switched on by hand so that the closing's turning it off can be seen.
    glow->DoLuaString("gActive = true;");
    GLogicalManager& manager = GLogicalManager::Instance();
    ASSERT_NE(manager.GetSelectorModal(), nullptr);
    TTutorialHooks hooks;
    // The hooks stand in for the game window while the two closings run; the game window is put
    // back afterwards so later calls reach it.
    manager.SetGameWnd(&hooks);
    Ran();
    // Both names end a closing and note it, but the tutorial hears 'after_hair_dialog' for the
    // girl alone.
    for (const char* girl : {"lamp", "girl00"}) {
        Run(std::string("CPP_OnBeginClosingSelector('") + girl + "', 'hair')");
    }
    manager.SetGameWnd(mWnd);
    EXPECT_EQ(hooks.events, (std::vector<std::string>{"girl00 after_hair_dialog"}))
        << "only a girl hears of it";
    EXPECT_EQ(Ran(), "end closing;end closing;");
    EXPECT_EQ(GlowActive(glow), "false");
    // The menu keeps the last closing's girl and scene.
    EXPECT_EQ(menu->GetClosingGirl(), str("girl00"));
    EXPECT_EQ(menu->GetClosingScene(), str("hair"));
    EXPECT_EQ(manager.GetSelectorModal(), nullptr);
    EXPECT_EQ(menu->GetParent(), nullptr) << "out of the modal window, kept";
    EXPECT_EQ(manager.GetSelectorWindow(), menu);
    Manager()->DoPopModal("SelectorModalWindow");
    Send(gamewnd_test::MakeEvent(kEventIdle));

    // The next opening reuses the menu and rebuilds its choices.
    OpenSelector();
    EXPECT_EQ(manager.GetSelectorWindow(), menu);
    EXPECT_EQ(menu->GetModalParent(), manager.GetSelectorModal());
    // The choices are rebuilt rather than added to: four choices and the glow, as at the first
    // opening.
    EXPECT_EQ(menu->GetChoices().size(), 4u);
    EXPECT_EQ(menu->GetChildren().size(), 4u + 1u) << "the four choices and the glow";
}

// Popped with the stack (the way to the menu) instead of through the closing callback: the
// manager lets go of the modal window and of the menu that went with it.
TEST_F(SelectMenuTest, ASelectorPoppedWithoutClosingLeavesTheManagerNothingToReach) {
    ASSERT_NE(OpenSelector(), nullptr);
    GLogicalManager& manager = GLogicalManager::Instance();
    ASSERT_NE(manager.GetSelectorModal(), nullptr);
    Manager()->DoPopModal("SelectorModalWindow");
    Send(gamewnd_test::MakeEvent(kEventIdle));
    EXPECT_EQ(manager.GetSelectorModal(), nullptr);
    EXPECT_EQ(manager.GetSelectorWindow(), nullptr);

    // The next request builds the selector afresh.
    GSelectMenu* menu = OpenSelector();
    ASSERT_NE(menu, nullptr);
    // The fresh menu sits in the new modal window.
    EXPECT_EQ(menu->GetModalParent(), manager.GetSelectorModal());
}

TEST_F(SelectMenuTest, ThePopupperFliesTheMenuFromTheHeroineInTenFrames) {
    OpenScreen();
    mHeroine = std::make_unique<THeroine>();
    // The heroine at (100, 200) and the centre at (400, 300) are 300 and 100 apart, so each of the
    // ten frames moves the drawn point by 30 and 10.
    mHeroine->MoveToPoint(100.0f, 200.0f);
    GLogicalManager::Instance().RegisterObject(mHeroine.get());
    GSelectMenu* menu = OpenSelector();
    ASSERT_NE(menu, nullptr);
    auto* popupper = Find<GSelectPopupper>("select_menu_popupper");
    ASSERT_NE(popupper, nullptr);
    EXPECT_EQ(menu->GetPopupper(), popupper);
    Run("CPP_BeginSelectorDialogFly(1)");
    Ran();
    EXPECT_TRUE(popupper->IsOpening());
    // The menu stays hidden throughout the flight.
    EXPECT_FALSE(Shown("select_control"));
    for (int frame = 1; frame <= 10; ++frame) {
        DrawFrame();
        EXPECT_FLOAT_EQ(popupper->GetDrawnX(), 100.0f + 30.0f * static_cast<float>(frame));
        EXPECT_FLOAT_EQ(popupper->GetDrawnY(), 200.0f + 10.0f * static_cast<float>(frame));
        EXPECT_FALSE(Shown("select_control")) << frame;
    }
    EXPECT_FLOAT_EQ(popupper->GetDrawnX(), 400.0f);
    EXPECT_FLOAT_EQ(popupper->GetDrawnY(), 300.0f);
    // The eleventh frame shows the menu, ends the opening and sets the gray image's alpha to 0.3
    // through SetImageAlpha.
    DrawFrame();
    EXPECT_TRUE(Shown("select_control"));
    EXPECT_FALSE(popupper->IsOpening());
    EXPECT_EQ(Ran(), "alpha grayimage 0.3;");
}

TEST_F(SelectMenuTest, WithoutAHeroineTheFlightStaysAtTheCentre) {
    GSelectMenu* menu = OpenSelector();
    ASSERT_NE(menu, nullptr);
    Run("CPP_BeginSelectorDialogFly(1)");
    auto* popupper = Find<GSelectPopupper>("select_menu_popupper");
    // With no heroine registered, the first frame already draws at the centre.
    DrawFrame();
    EXPECT_FLOAT_EQ(popupper->GetDrawnX(), 400.0f);
    EXPECT_FLOAT_EQ(popupper->GetDrawnY(), 300.0f);
}

TEST_F(SelectMenuTest, AMenuGoneLeavesItsCallbacksNilAndItsPopupperUnlinked) {
    GSelectMenu* menu = OpenSelector();
    ASSERT_NE(menu, nullptr);
    auto* popupper = Find<GSelectPopupper>("select_menu_popupper");
    // While the menu lives, its four callbacks are set as Lua globals.
    for (const char* name : {"CPP_OnSelectorInitComplete", "CPP_BeginSelectorDialogFly",
                             "CPP_EndSelectorChoose", "CPP_OnBeginClosingSelector"}) {
        EXPECT_FALSE(IsNilGlobal(name)) << name;
    }
    Run("CPP_BeginSelectorDialogFly(1)");
    // CloseGame during the fly-out, followed by an idle event, removes the menu: its callbacks are
    // cleared to nil, and the popupper lets go of it and stops opening.
    GLogicalManager::Instance().CloseGame();
    Send(gamewnd_test::MakeEvent(kEventIdle));
    EXPECT_EQ(GLogicalManager::Instance().GetSelectorWindow(), nullptr);
    for (const char* name : {"CPP_OnSelectorInitComplete", "CPP_BeginSelectorDialogFly",
                             "CPP_EndSelectorChoose", "CPP_OnBeginClosingSelector"}) {
        EXPECT_TRUE(IsNilGlobal(name)) << name;
    }
    EXPECT_EQ(popupper->GetMenu(), nullptr);
    EXPECT_FALSE(popupper->IsOpening());
    // Drawing afterwards must still work with the popupper holding no menu.
    DrawFrame();
}

// The open selector over the fixture level's hall (dark blue): four 16 x 16 choices, red, green,
// blue and yellow, on the circle of a 160 x 120 menu (centre (80, 60), radius 60 - 8 = 52), at
// (72, 0), (124, 52), (72, 104) and (20, 52), once the fly-out has ended.
TEST_F(SelectMenuTest, GoldenOpenSelector) {
    AddFile("hall.png", widget_test::PatternPng(160, 120, [](int, int) { return 0x203060u; }));
    const uint32_t colours[] = {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFF00u};
    // Each choice image is a solid 16 x 16 square in its own colour, named after the part so that
    // the child script below can find it.
    for (int i = 0; i < 4; ++i) {
        const uint32_t rgb = colours[i];
        AddFile("sel/part_" + std::to_string(i) + ".png",
                widget_test::PatternPng(16, 16, [rgb](int, int) { return rgb; }));
    }
    // This child script draws the part's image and sets no click delay or note.
    AddFile("scripts/selector_child.lua", Bytes(R"(
GSelectMenuChild{ name = gSelectorParamsData.name, x = 0, y = 0, w = 16, h = 16,
  char_part_id = gSelectorParamsData.char_part_id,
  Bitmap{ x = 0, y = 0, image = 'sel/' .. gSelectorParamsData.name .. '.png' } }()
)"));
    // A 160 x 120 menu gives the centre and radius named above.
    Run("gMenuW = 160 gMenuH = 120");
    OpenScreen(R"(GGameWnd{ name = 'game_wnd', x = 0, y = 0, w = 800, h = 600,
  Bitmap{ name = 'background', x = 0, y = 0, w = 800, h = 600 },
  GGameCtrl{ name = 'game_ctrl', x = 0, y = 0, w = 800, h = 600 } })");
    GSelectMenu* menu = OpenSelector();
    ASSERT_NE(menu, nullptr);
    Run("CPP_BeginSelectorDialogFly(1)");
    // Ten frames of flight and one more to show the menu, as in the popupper test.
    for (int frame = 0; frame < 11; ++frame) {
        DrawFrame();
    }
    ASSERT_TRUE(Shown("select_control"));
    const standin::TScreenImage image = DrawFrame();
    testing_fixtures::ExpectGolden(image, "tests/game/shell/golden/selector_open.png");
    const auto at = [&image](int x, int y) {
        // The mask drops the alpha byte, so only the colour is compared.
        return image.pixels[static_cast<size_t>(y * image.width + x)] & 0xFFFFFFu;
    };
    struct TPixel {
        int x;
        int y;
        uint32_t rgb;
    };
    // Each square's first and last pixel is checked; red, for example, is at (72, 0) and at (87,
    // 15) = (72 + 15, 0 + 15). (88, 15) and (19, 52) lie just outside a square, and (80, 60) is
    // the empty centre.
    for (const TPixel& p :
         {TPixel{72, 0, 0xFF0000u}, TPixel{87, 15, 0xFF0000u}, TPixel{88, 15, 0x203060u},
          TPixel{124, 52, 0x00FF00u}, TPixel{139, 67, 0x00FF00u}, TPixel{72, 104, 0x0000FFu},
          TPixel{87, 119, 0x0000FFu}, TPixel{20, 52, 0xFFFF00u}, TPixel{35, 67, 0xFFFF00u},
          TPixel{19, 52, 0x203060u}, TPixel{80, 60, 0x203060u}, TPixel{0, 0, 0x203060u}}) {
        EXPECT_EQ(at(p.x, p.y), p.rgb) << p.x << "," << p.y;
    }
}

} // namespace
} // namespace selectmenu_test
