// The game window on a fixture screen and level: the start-up sequence (upgrade phase, play, the
// level-goal dialog once), the upgrade introduction of level 2, the power-button grid and presses,
// the selector held while something is carried, the guide glow, the game control's Lua text
// queue, and a closed screen that the logical manager and the visual factory no longer reach.

#include "engine/ui/textsprite.h"
#include "game/shell/GGameHooks.h"
#include "game/visual/GVLayer.h"
#include "game/world/GGameObject.h"
#include "game/world/GLogicalManagerHooks.h"
#include "game/world/GMStr_TargetDrag.h"
#include "game/world/GMStr_UpgradeButton.h"
#include "tests/game/shell/gamewnd_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace gamewnd_test {
namespace {

using GameWndTest = TGameWndTest;

// Opening the screen loads level 1 and hides the power buttons; the first 30 ms tick enters the
// upgrade phase because the booth is on offer. Finishing the upgrade mode switches level and
// manager to state 2, and only the next tick runs the goal and rule scripts. The five extra ticks
// check that those scripts are not run again. A reload through Lua sets the step counter back to
// 0, so the phase starts over.
TEST_F(GameWndTest, StartsTheLevelAndWalksUpgradePlayAndGoalDialogOnce) {
    OpenScreen();
    ASSERT_NE(Level(), nullptr);
    EXPECT_EQ(Level()->GetLevelNumber(), 1);
    EXPECT_EQ(Ran(), "hide;") << "the level load hides the power buttons";
    // The game control's layer must be both the window's game layer and the visual factory's
    // current layer, or objects created during the level would draw elsewhere.
    EXPECT_EQ(mWnd->GetGameLayer(), mWnd->GetGameCtrl()->GetLayer());
    EXPECT_EQ(GVFactory::Instance().GetCurrentLayer(), mWnd->GetGameCtrl()->GetLayer());
    EXPECT_EQ(GLogicalManager::Instance().GetGameScreen(), mGame);
    // The addresses are compared because the game window itself serves as the manager's hooks
    // object.
    EXPECT_TRUE(&GLogicalManager::Instance().GetHooks() == mWnd);
    EXPECT_FALSE(Shown("judging_counter_img"));
    // The fixture level places two objects and offers one upgrade; the upgrade-phase checks below
    // depend on that one offer.
    ASSERT_EQ(Level()->GetObjectCount(), 2);
    EXPECT_EQ(GLogicalManager::Instance().GetGameData()->GetOfferCount(), 1);

    Tick(30);
    EXPECT_EQ(mWnd->GetStepCounter(), 1);
    EXPECT_EQ(Level()->GetLevelState(), 1) << "the booth is on offer: the upgrade phase";
    EXPECT_TRUE(Shown("buy_panel"));
    EXPECT_FALSE(Shown("girl_upgrade_panel")) << "the booth is no upgrade for the contestants";
    EXPECT_FALSE(Shown("level_panel"));
    // The money label shows the player's starting sum as text after the first tick.
    EXPECT_EQ(Text(Find<TText>("money_account")->GetText()), "120");
    EXPECT_EQ(Ran(), "") << "level 1 has no upgrade introduction";

    Run("CPP_OnUpgradeModeFinished()");
    EXPECT_EQ(Level()->GetLevelState(), 2);
    EXPECT_EQ(GLogicalManager::Instance().GetGameState(), 2);
    EXPECT_FALSE(Shown("buy_panel"));
    EXPECT_TRUE(Shown("level_panel"));
    EXPECT_TRUE(Shown("judging_counter_img"));
    EXPECT_EQ(Ran(), "");
    Tick(30);
    // The goal dialog waits one tick after play begins, and both scripts run in this order within
    // that one tick.
    EXPECT_EQ(Ran(), "scripts/levelgoal.lua;scripts/rule_window.lua;");
    for (int i = 0; i < 5; ++i) {
        Tick(30);
    }
    EXPECT_EQ(Ran(), "") << "shown once";

    // CPP_LoadLevel returns 1 for a load that succeeds, and the result is kept in a Lua global so
    // the test can read it.
    Run("gLoaded = CPP_LoadLevel(1, 1)");
    EXPECT_EQ(Number("gLoaded"), 1);
    EXPECT_EQ(mWnd->GetStepCounter(), 0);
    Tick(30);
    EXPECT_EQ(Level()->GetLevelState(), 1) << "a reload begins the upgrade phase again";
}

// A game-data script with no offers makes the first tick skip the upgrade phase and go straight to
// play (state 2), with the goal scripts one tick later, as in the full sequence.
TEST_F(GameWndTest, WithoutOffersTheFirstTickPlaysAndTheNextShowsTheGoal) {
    AddFile(GGameData::kScriptFile, Bytes(kNoOffers));
    OpenScreen();
    // This bare Ran() empties the record of what opening the screen ran, so the checks below see
    // only what the ticks run.
    Ran();
    Tick(30);
    EXPECT_EQ(Level()->GetLevelState(), 2);
    EXPECT_FALSE(Shown("buy_panel"));
    EXPECT_EQ(Ran(), "");
    Tick(30);
    EXPECT_EQ(Ran(), "scripts/levelgoal.lua;scripts/rule_window.lua;");
}

// The girl upgrade's label stands beside the girl upgrade on sale, on any level that sells one,
// and goes with the shop; a girl upgrade whose next level is not for sale yet gets no label.
TEST_F(GameWndTest, TheGirlUpgradeLabelStandsBesideTheGirlUpgradeOnSale) {
    // A stage with a plain booth and a GStudentUpgrade named training at (190, 520); the girl
    // upgrade's label is placed relative to that object.
    const char* const stage = R"(
LevelData = {
  level = { goal = 50, expert = 100 },
  hall = { BaseType = 'types', BaseData = 'data',
    booth = { included = true, base_type = 'plain', name = 'booth' },
    training = { included = true, base_type = 'upgr', name = 'training', pos_x = 190,
                 pos_y = 520 } },
}
Objects = {
  types = { plain = { class_name = 'GGameObject' }, upgr = { class_name = 'GStudentUpgrade' } },
  data = { booth = { name = 'booth', base_type = 'plain' },
           training = { name = 'training', base_type = 'upgr' } },
  level_types = { level = { background = 'hall.png' } },
}
function LevelTimerFunc(tick) end
)";
    // offeredFrom is the level from which training's first upgrade level is for sale; on level 1,
    // an offer from level 2 must not produce a label.
    const struct {
        int offeredFrom;
        bool shown;
    } cases[] = {{1, true}, {2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offeredFrom);
        AddFile(GLevel::kStageFile, Bytes(stage));
        // The script is rebuilt for each case so that only training's "level" changes; the booth's
        // priced level 1 keeps the upgrade phase open in both cases.
        AddFile(GGameData::kScriptFile,
                Bytes("Upgrades = { objects = {\n"
                      "  { name = 'booth', { level = 1, upgrade_level = 0 },\n"
                      "                    { level = 1, upgrade_level = 1, price = 50 } },\n"
                      "  { name = 'training', { level = " +
                      std::to_string(c.offeredFrom) + ", upgrade_level = 0, price = 80 } } } }"));
        // The object factory is cleared before each open so the second case does not reuse objects
        // built for the first.
        GObjectFactory::Instance().Clear(true, false);
        OpenScreen();
        Tick(30);
        ASSERT_EQ(Level()->GetLevelState(), 1);
        EXPECT_TRUE(Shown("buy_panel"));
        EXPECT_EQ(Shown("girl_upgrade_panel"), c.shown);
        if (c.shown) {
            // The label's corner, (218, 468), lies 28 right of and 52 above training's position,
            // (190, 520).
            const TRect& rect = Find("girl_upgrade_panel")->GetRect();
            EXPECT_EQ(rect.left, 218);
            EXPECT_EQ(rect.top, 468);
        }
        Run("CPP_OnUpgradeModeFinished()");
        EXPECT_FALSE(Shown("girl_upgrade_panel"));
        // The screen is closed at the end of each case so the next OpenScreen starts from a fresh
        // window and level.
        CloseScreen();
    }
}

// The introduction flag is stored in gGlobalPlayerInfo and survives a reload of the same level.
// The second load therefore only records its usual "hide", and rule_upgrade.lua does not run
// again.
TEST_F(GameWndTest, LevelTwoRunsTheUpgradeIntroductionOncePerPlayer) {
    Run("gLevelNum = 2");
    OpenScreen();
    Ran();
    Tick(30);
    EXPECT_EQ(Ran(), "scripts/rule_upgrade.lua;");
    Run("gShown = gGlobalPlayerInfo.gUpgradeIntroShow");
    EXPECT_EQ(Number("gShown"), 1);
    Run("CPP_LoadLevel(2, 1)");
    Tick(30);
    EXPECT_EQ(Ran(), "hide;") << "only the load's hiding, no second introduction";
}

// After the upgrade phase, the manager lists the powers that have buttons, in display order. Each
// button and its "_dis" look share one place. Rows step 60 down from y 100 (100, 160, 220), and
// columns are 50 apart (700, 750).
TEST_F(GameWndTest, PowerButtonsFillTwoRowsPerColumn) {
    OpenScreen();
    Tick(30);
    Run("CPP_OnUpgradeModeFinished()");
    // The manager placed the powers of level 1 in display order; "poise" has no button.
    EXPECT_EQ(mWnd->GetPowerButtons(), (std::vector<str>{"speed", "makeup", "hair", "odd"}));
    struct TCase {
        const char* name;
        int x;
        int y;
    };
    for (const TCase& c :
         {TCase{"speed", 700, 100}, TCase{"speed_dis", 700, 100}, TCase{"makeup", 700, 160},
          TCase{"hair", 750, 100}, TCase{"odd", 750, 220}}) {
        const TRect& rect = Find(c.name)->GetRect();
        EXPECT_EQ(rect.left, c.x) << c.name;
        EXPECT_EQ(rect.top, c.y) << c.name;
        EXPECT_TRUE(Shown(c.name)) << c.name;
    }
    // PlacePowerButton returns 1 only when a "_dis" look exists for the name. A name with a button
    // is appended to the list either way, and a name with no button ("nothing") is neither placed
    // nor listed.
    EXPECT_EQ(mWnd->PlacePowerButton("speed", 0), 1);
    EXPECT_EQ(mWnd->PlacePowerButton("makeup", 1), 0) << "no disabled look";
    EXPECT_EQ(mWnd->PlacePowerButton("nothing", 1), 0);
    EXPECT_EQ(mWnd->GetPowerButtons().back(), str("makeup")) << "listed all the same";

    // Hiding the power buttons leaves the disabled looks as the script set them; the window
    // changes only the buttons themselves.
    mWnd->ShowPowerButtons(false);
    EXPECT_FALSE(Shown("makeup"));
    EXPECT_FALSE(Shown("odd"));
    EXPECT_TRUE(Shown("speed_dis")) << "the disabled looks are the script's";
}

// A press before play is answered with 0, as are a press on an unknown name and on a power of a
// kind the manager refuses. Only an accepted press removes the power from the list and hides the
// other buttons while the power is in use.
TEST_F(GameWndTest, PressingAPowerButtonAnswersTheManager) {
    OpenScreen();
    Tick(30);
    Run("gAnswer = CPP_PressPowerButton('speed')");
    EXPECT_EQ(Number("gAnswer"), 0) << "not running yet";
    Run("CPP_OnUpgradeModeFinished()");
    Run("gAnswer = CPP_PressPowerButton('unknown')");
    EXPECT_EQ(Number("gAnswer"), 0);
    Run("gAnswer = CPP_PressPowerButton('odd')");
    EXPECT_EQ(Number("gAnswer"), 0) << "kind 5 is refused";
    EXPECT_TRUE(Shown("odd")) << "a refusal hides nothing";
    EXPECT_EQ(mWnd->GetPowerButtons().size(), 4u);
    Run("gAnswer = CPP_PressPowerButton('speed')");
    EXPECT_EQ(mWnd->GetPowerButtons(), (std::vector<str>{"makeup", "hair", "odd"}));
    EXPECT_FALSE(Shown("makeup"));
    EXPECT_FALSE(Shown("odd"));
    // The pressed one is spent: it does not come back with the others, nor answer again, and
    // its place empties, so that it does not look like the others waiting for the power to end.
    EXPECT_FALSE(Shown("speed"));
    EXPECT_FALSE(Shown("speed_dis"));
    // Ending the power (0 in use) shows the waiting buttons again, but the spent one stays hidden.
    GLogicalManager::Instance().SetPowerInUse(0);
    EXPECT_TRUE(Shown("makeup"));
    EXPECT_FALSE(Shown("speed"));
}

// While the game state is 3 (something carried), selector requests are held and not run, and a
// later request replaces an earlier one. Once the state returns to 2, one tick runs only the
// latest text and opens the selector modal. A further tick runs nothing more.
TEST_F(GameWndTest, TheSelectorWaitsForTheCarryAndOpensOnceWithTheLaterText) {
    OpenScreen();
    Tick(30);
    Run("CPP_OnUpgradeModeFinished()");
    Tick(30);
    Ran();
    GLogicalManager& manager = GLogicalManager::Instance();
    manager.SetGameState(3);
    manager.GetHooks().RequestSelector("gSetUp = 'first'");
    manager.GetHooks().RequestSelector("gSetUp = 'second'");
    Tick(30);
    Tick(30);
    EXPECT_EQ(Ran(), "");
    EXPECT_TRUE(mWnd->IsSelectorPending());
    manager.SetGameState(2);
    Tick(30);
    EXPECT_EQ(Ran(), "selector second;init;");
    EXPECT_FALSE(mWnd->IsSelectorPending());
    ASSERT_NE(manager.GetSelectorModal(), nullptr);
    // The selector opens as the top modal window, named SelectorModalWindow, with select_control
    // inside it.
    EXPECT_EQ(Text(Manager()->GetTopModal()->GetName()), "SelectorModalWindow");
    ASSERT_NE(manager.GetSelectorWindow(), nullptr);
    EXPECT_EQ(Text(manager.GetSelectorWindow()->GetName()), "select_control");
    Tick(30);
    EXPECT_EQ(Ran(), "");
}

// The glow's particle script is told only when the state changes. It starts off, so a first "off"
// sends nothing, a repeated "on" sends nothing, and each change writes the new value into gActive.
TEST_F(GameWndTest, TheGuideGlowHearsOnlyChanges) {
    OpenScreen();
    auto* glow = Find<TPSimple>("guide_glow");
    ASSERT_NE(glow, nullptr);
    // The script belongs to the glow's particle system, and the window writes gActive into that
    // script.
    TScript* script = glow->GetParticles().GetScript();
    EXPECT_FALSE(mWnd->GetGuideGlowState());
    struct TCase {
        bool on;
        const char* seen;
    };
    // A marker left in gActive shows whether the window spoke again.
    for (const TCase& c : {TCase{false, "marker"}, TCase{true, "true"}, TCase{true, "marker"},
                           TCase{false, "false"}}) {
        script->DoLuaString("gActive = 'marker'");
        mWnd->SetGuideGlow(c.on);
        script->DoLuaString("gSeen = tostring(gActive)");
        EXPECT_EQ(Text(script->GetGlobalString("gSeen")), c.seen) << c.on;
    }
}

// Three texts queued while the state is 3 wait through two ticks. Back in state 2, each 10 ms tick
// runs exactly one text, in queue order, until the control's queue is empty.
TEST_F(GameWndTest, QueuedTextsRunOnePerTickAndNoneWhileCarrying) {
    OpenScreen();
    Tick(30);
    Run("CPP_OnUpgradeModeFinished()");
    Tick(30);
    Ran();
    GLogicalManager& manager = GLogicalManager::Instance();
    manager.SetGameState(3);
    for (const char* text : {"Note('one')", "Note('two')", "Note('three')"}) {
        manager.GetHooks().QueueLuaText(text);
    }
    Tick(10);
    Tick(10);
    EXPECT_EQ(Ran(), "");
    manager.SetGameState(2);
    for (const char* seen : {"one;", "two;", "three;"}) {
        Tick(10);
        EXPECT_EQ(Ran(), seen);
    }
    EXPECT_TRUE(mWnd->GetGameCtrl()->GetLuaTexts().empty());
}

// Closing the screen clears every link the manager, the hooks and the visual factory had to it,
// closes the level, and removes the Lua globals the screen registered. The calls below would
// otherwise reach deleted windows. A second open must then behave like the first.
TEST_F(GameWndTest, AClosedScreenIsReachedByNothing) {
    OpenScreen();
    Tick(30);
    CloseScreen();
    GLogicalManager& manager = GLogicalManager::Instance();
    EXPECT_FALSE(manager.GetHooks().HasGameWindow());
    EXPECT_EQ(manager.GetGameScreen(), nullptr);
    EXPECT_EQ(manager.GetGameLayer(), nullptr);
    EXPECT_EQ(GVFactory::Instance().GetCurrentLayer(), nullptr);
    EXPECT_EQ(Level(), nullptr) << "the level closed with the screen";
    EXPECT_TRUE(IsNilGlobal("CPP_PressPowerButton"));
    EXPECT_TRUE(IsNilGlobal("CPP_LoadLevel"));
    // What used to reach the deleted windows.
    manager.UpdateBuyButton();
    manager.GetHooks().QueueLuaText("Note('late')");
    manager.GetHooks().SetMoney(5);
    // Restart returns 0 here, after the screen has been closed.
    EXPECT_EQ(manager.GetGameData()->Restart(), 0);

    // A second screen works as the first did.
    OpenScreen();
    Tick(30);
    EXPECT_EQ(Level()->GetLevelState(), 1);
    EXPECT_EQ(manager.GetGameScreen(), mGame);
}

// When Lua destroys the game and scene controls while the window stays open, the window and the
// manager drop their pointers and layers. The closing QueueLuaText and tick check that nothing
// reaches the deleted controls.
TEST_F(GameWndTest, ControlsDeletedBeforeTheWindowAreForgotten) {
    OpenScreen();
    Tick(30);
    Run("DestroyWindow('game_ctrl') DestroyWindow('scene_ctrl')");
    Tick(30);
    ASSERT_EQ(Find("game_ctrl"), nullptr);
    EXPECT_EQ(mWnd->GetGameCtrl(), nullptr);
    EXPECT_EQ(mWnd->GetSceneCtrl(), nullptr);
    GLogicalManager& manager = GLogicalManager::Instance();
    EXPECT_EQ(manager.GetGameLayer(), nullptr);
    EXPECT_EQ(manager.GetSceneLayer(), nullptr);
    EXPECT_EQ(manager.GetGameScreen(), nullptr);
    EXPECT_EQ(GVFactory::Instance().GetCurrentLayer(), nullptr);
    manager.GetHooks().QueueLuaText("Note('late')");
    Tick(30);
}

// The box object is drawn by the game layer alone until AddToSceneControl adds the scene layer to
// its visual's layers, once.
TEST_F(GameWndTest, AGirlBeforeTheJudgesJoinsTheSceneControlsDrawList) {
    AddFile("anim/box.png", widget_test::PatternPng(20, 20, [](int, int) { return 0xFF0000u; }));
    AddFile("xml/box.xml", Bytes("<main id=\"box\"><images><img name=\"box.png\"/></images>"
                                 "<framelist><frame w=\"20\" h=\"20\"/></framelist></main>"));
    AddFile(GLevel::kStageFile, Bytes(R"(
LevelData = { hall = { BaseType = 'types', box = { included = true, base_type = 'box' } } }
Objects = { types = { box = { class_name = 'GGameObject', xml_anim = 'box' } } }
function LevelTimerFunc() end
)"));
    OpenScreen();
    ASSERT_EQ(Level()->GetObjectCount(), 1);
    GGameObject* girl = Level()->GetObjects()[0];
    GVLayer* scene = GLogicalManager::Instance().GetSceneLayer();
    ASSERT_NE(scene, nullptr);
    // layers is a reference to the visual's live vector, so the second count sees the layer that
    // AddToSceneControl added.
    const std::vector<GVLayer*>& layers = girl->GetVisual()->GetLayers();
    EXPECT_EQ(std::count(layers.begin(), layers.end(), scene), 0);
    GLogicalManager::Instance().GetHooks().AddToSceneControl(girl);
    EXPECT_EQ(std::count(layers.begin(), layers.end(), scene), 1);
}

// The level that did not load is kept, and the screen walks its start-up as for a level whose
// sections place nothing.
TEST_F(GameWndTest, AStageFileWithoutItsTablesGivesALevelWithoutObjects) {
    AddFile(GLevel::kStageFile, Bytes("function LevelTimerFunc() end"));
    OpenScreen();
    ASSERT_NE(Level(), nullptr);
    EXPECT_EQ(Level()->GetObjectCount(), 0);
    Ran();
    for (int i = 0; i < 4; ++i) {
        Tick(30);
    }
    EXPECT_EQ(Level()->GetLevelState(), 2);
    EXPECT_EQ(Ran(), "scripts/levelgoal.lua;scripts/rule_window.lua;");
}

// A GGameHooks built on its own still sees the open game window. SendOutsideRelease is given a
// null pointer, a window that is not a game control, and the game control, and the test passes if
// none of these fails. After the close, HasGameWindow turns false.
TEST_F(GameWndTest, TheGameHooksReleaseOnlyAGameControl) {
    OpenScreen();
    GGameHooks hooks;
    EXPECT_TRUE(hooks.HasGameWindow());
    hooks.SendOutsideRelease(nullptr);
    hooks.SendOutsideRelease(Find("level_panel"));
    hooks.SendOutsideRelease(Find("game_ctrl"));
    CloseScreen();
    EXPECT_FALSE(hooks.HasGameWindow());
}

} // namespace
} // namespace gamewnd_test

namespace gamewnd_test {
namespace {

// The control starts out tracking and records each move's point. A mouse leave stops tracking, and
// the next move starts it again.
TEST_F(GameWndTest, TheControlTracksTheMouseOnlyAfterItOnceLeft) {
    OpenScreen();
    GGameCtrl* control = mWnd->GetGameCtrl();
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->IsTracking()) << "true from the start";
    EXPECT_TRUE(control->OnMouseMove(TPoint{12, 34}));
    EXPECT_EQ(control->GetLastMousePoint().x, 12);
    EXPECT_EQ(control->GetLastMousePoint().y, 34);
    EXPECT_TRUE(control->OnMouseLeave());
    EXPECT_FALSE(control->IsTracking());
    control->OnMouseMove(TPoint{50, 60});
    EXPECT_TRUE(control->IsTracking());
    EXPECT_EQ(control->GetLastMousePoint().x, 50);
    // Key handlers return false, so the window manager passes every key on instead of treating it
    // as handled.
    EXPECT_FALSE(control->OnKeyDown(72, 0)) << "every key goes on to the game data";
    EXPECT_FALSE(control->OnKeyUp(72));
    // The game control is the default focus of the top modal window, so keys go to it first.
    EXPECT_EQ(Manager()->GetTopModal()->GetDefaultFocus(), control);
}

} // namespace
} // namespace gamewnd_test

namespace gamewnd_test {
namespace {

// The hall's background (a dark blue 160 x 120 image) with a red 20 x 20 box at (30, 40) and a
// yellow 10 x 30 lamp at (100, 50), drawn by the game control over the game window's background.
TEST_F(GameWndTest, GoldenLevelDrawnThroughTheGameControl) {
    // Each image is filled with one colour so that single pixels can be checked against the level
    // layout.
    AddFile("hall.png", widget_test::PatternPng(160, 120, [](int, int) { return 0x203060u; }));
    AddFile("anim/box.png", widget_test::PatternPng(20, 20, [](int, int) { return 0xFF0000u; }));
    AddFile("anim/lamp.png", widget_test::PatternPng(10, 30, [](int, int) { return 0xFFFF00u; }));
    // One animation description is built per object: one image, one frame of the image's size, and
    // a "normal" state using frame list 0.
    for (const auto& [name, size] :
         {std::pair{"box", "w=\"20\" h=\"20\""}, std::pair{"lamp", "w=\"10\" h=\"30\""}}) {
        AddFile(std::string("xml/") + name + ".xml",
                Bytes(std::string("<main id=\"") + name + "\"><images><img name=\"" + name +
                      ".png\"/></images><framelist><frame " + size +
                      "/></framelist><states><state id=\"normal\" framelist=\"0\"/></states>"
                      "</main>"));
    }
    AddFile(GLevel::kStageFile, Bytes(R"(
LevelData = { level = { goal = 50, expert = 100 },
  hall = { BaseType = 'types', BaseData = 'data',
           box = { included = true, pos_x = 30, pos_y = 40 },
           lamp = { included = true, pos_x = 100, pos_y = 50 } } }
Objects = {
  types = { box = { class_name = 'GGameObject', xml_anim = 'box' },
            lamp = { class_name = 'GGameObject', xml_anim = 'lamp' } },
  data = { box = { name = 'box', base_type = 'box' }, lamp = { name = 'lamp', base_type = 'lamp' } },
  level_types = { level = { background = 'hall.png' } } }
function LevelTimerFunc() end
)"));
    // The screen has a background bitmap under the game control and a scene control, all 800 x 600
    // at the origin.
    OpenScreen(R"(GGameWnd{ name = 'game_wnd', x = 0, y = 0, w = 800, h = 600,
  Bitmap{ name = 'background', x = 0, y = 0, w = 800, h = 600 },
  GGameCtrl{ name = 'game_ctrl', x = 0, y = 0, w = 800, h = 600 },
  GSceneCtrl{ name = 'scene_ctrl', x = 0, y = 0, w = 800, h = 600 } })");
    ASSERT_EQ(Level()->GetObjectCount(), 2);
    Tick(30);
    const standin::TScreenImage image = DrawFrame();
    testing_fixtures::ExpectGolden(image, "tests/game/shell/golden/game_level.png");
    // at() reads one pixel in row-major order, y * width + x, and masks off the top byte so only
    // RGB is compared.
    const auto at = [&image](int x, int y) {
        return image.pixels[static_cast<size_t>(y * image.width + x)] & 0xFFFFFFu;
    };
    struct TPixel {
        int x;
        int y;
        uint32_t rgb;
    };
    // The objects stand at their level positions, the box over (30, 40)-(49, 59), the lamp over
    // (100, 50)-(109, 79); the background everywhere else.
    for (const TPixel& p :
         {TPixel{5, 5, 0x203060u}, TPixel{30, 40, 0xFF0000u}, TPixel{49, 59, 0xFF0000u},
          TPixel{29, 40, 0x203060u}, TPixel{50, 60, 0x203060u}, TPixel{100, 50, 0xFFFF00u},
          TPixel{109, 79, 0xFFFF00u}, TPixel{110, 79, 0x203060u}, TPixel{100, 80, 0x203060u},
          TPixel{159, 119, 0x203060u}}) {
        EXPECT_EQ(at(p.x, p.y), p.rgb) << p.x << "," << p.y;
    }
}

} // namespace
} // namespace gamewnd_test

namespace gamewnd_test {
namespace {

// A girl as the manager tells one, counting the click checks the manager makes; -1 refuses.
class TClickProbe : public GGameObject {
public:
    static inline int sChecks = 0;
    const char* GetClassName() const override { return "GStudent"; }
    // Clone builds a TClickProbe and copies the source's state into it, so a clone is still a
    // probe.
    GGameObject* Clone() const override {
        auto* copy = new TClickProbe;
        copy->CopyFrom(*this);
        return copy;
    }
    int CheckClick() override {
        ++sChecks;
        return -1;
    }
};

// Registration runs during static initialisation under "ClickProbe", the class_name used by the
// stage below, and the test checks its result first.
const bool gClickProbeRegistered = GObjectFactory::Instance().RegisterObjectCreator(
    "ClickProbe", [] { return static_cast<GGameObject*>(new TClickProbe); });

// A click on the screen goes through the window manager to the game control, the game data and
// the level, whose object's strategy posts the click; the deferred call reaches the manager.
TEST_F(GameWndTest, AClickTravelsToTheLogicalManagerOnce) {
    ASSERT_TRUE(gClickProbeRegistered);
    AddFile("anim/box.png", widget_test::PatternPng(20, 20, [](int, int) { return 0xFF0000u; }));
    AddFile("xml/box.xml",
            Bytes("<main id=\"box\"><images><img name=\"box.png\"/></images><framelist><frame "
                  "w=\"20\" h=\"20\"/></framelist><states><state id=\"normal\" framelist=\"0\"/>"
                  "</states></main>"));
    AddFile(GLevel::kStageFile, Bytes(R"(
LevelData = { level = { goal = 50, expert = 100 },
  hall = { BaseType = 'types', BaseData = 'data',
           girl = { included = true, pos_x = 30, pos_y = 40 } } }
Objects = { types = { girl = { class_name = 'ClickProbe', xml_anim = 'box' } },
  data = { girl = { name = 'girl', base_type = 'girl' } } }
function LevelTimerFunc() end
)"));
    AddFile(GGameData::kScriptFile, Bytes(kNoOffers));
    OpenScreen();
    Tick(30);
    ASSERT_EQ(GLogicalManager::Instance().GetGameState(), 2) << "playing";
    ASSERT_EQ(Level()->GetObjectCount(), 1);
    GGameObject* girl = Level()->GetObjects().front();
    // A drag strategy aimed at the girl makes her take clicks, and SetMouseEnabled is needed as
    // well.
    auto* strategy = new GMStr_TargetDrag(0, GGameObject::sClassId);
    girl->SetStrategy(strategy);
    strategy->SetTarget(girl, Level());
    girl->SetMouseEnabled(true);
    // The count is reset after loading so that only the clicks below are counted.
    TClickProbe::sChecks = 0;
    // A frame brings the visuals to their places, as the game's loop does.
    DrawFrame();
    Click(40, 50);
    EXPECT_EQ(TClickProbe::sChecks, 1);
    Click(100, 100);
    EXPECT_EQ(TClickProbe::sChecks, 1) << "beside the girl";

    // A press on the girl that the game main releases outside the play area (the game hooks'
    // outside release to the game control) still ends at the manager.
    Send(MakeEvent(kEventMouseMove, 40, 50));
    Send(MakeEvent(kEventLeftDown, 40, 50));
    GGameHooks hooks;
    hooks.SendOutsideRelease(Find("game_ctrl"));
    // The release sent from outside completes the press begun at (40, 50), so the manager checks
    // the girl a second time.
    EXPECT_EQ(TClickProbe::sChecks, 2);
}

} // namespace
} // namespace gamewnd_test

namespace gamewnd_test {
namespace {

// The goal panel of a level with goal 50 and expert 100 at score 30: a 104 x 14 gray score bar
// at (10, 80) whose green 100 x 10 foreground (offset 2, 2) shows 30 of 100, and a 104 x 10 gray
// goal bar at (10, 100) whose blue 100 x 6 foreground shows the goal, 50 of 100. A bar shows its
// share of the background's width: 31 green columns (x 12 to 42), 52 blue ones (x 12 to 63).
TEST_F(GameWndTest, GoldenGoalPanelAtThirtyOfFiftyAndHundred) {
    // ProgressBar is registered with the script before the screen is built, so the screen
    // description can name it.
    Script()->RegisterWindowType("ProgressBar", &TProgressBar::Create);
    // solid builds a PNG of one colour and the given size.
    const auto solid = [](int w, int h, uint32_t rgb) {
        return widget_test::PatternPng(w, h, [rgb](int, int) { return rgb; });
    };
    AddFile("back.png", solid(104, 14, 0x404040u));
    AddFile("front.png", solid(100, 10, 0x00C000u));
    AddFile("goal_back.png", solid(104, 10, 0x404040u));
    AddFile("goal_front.png", solid(100, 6, 0x3050FFu));
    OpenScreen(R"(GGameWnd{ name = 'game_wnd', x = 0, y = 0, w = 800, h = 600,
  GGameCtrl{ name = 'game_ctrl', x = 0, y = 0, w = 800, h = 600 },
  Window{ name = 'score_panel', x = 0, y = 0, w = 160, h = 120,
    ProgressBar{ name = 'score_progress', x = 10, y = 80, Background = 'back.png',
                 Foreground = 'front.png', dX = 2, dY = 2 },
    ProgressBar{ name = 'goal_progress', x = 10, y = 100, Background = 'goal_back.png',
                 Foreground = 'goal_front.png', dX = 2, dY = 2 } } })");
    ASSERT_NE(Level(), nullptr);
    // Goal and expert come from the level's goal 50 and expert 100, before any score is added.
    EXPECT_EQ(mWnd->GetGoalIndicator().GetGoal(), 50) << "from the level";
    EXPECT_EQ(mWnd->GetGoalIndicator().GetExpert(), 100);
    GLogicalManager::Instance().AddScore(30);
    Tick(30);
    const standin::TScreenImage image = DrawFrame();
    testing_fixtures::ExpectGolden(image, "tests/game/shell/golden/goal_panel.png");
    const auto at = [&image](int x, int y) {
        return image.pixels[static_cast<size_t>(y * image.width + x)] & 0xFFFFFFu;
    };
    struct TPixel {
        int x;
        int y;
        uint32_t rgb;
    };
    // (43, 82) is the first gray column after 31 green ones, and (113, 93) is the score bar's last
    // pixel (10 + 104 - 1, 80 + 14 - 1). (64, 102) is just past the 52 blue columns, and (5, 5)
    // lies outside both bars and is black.
    for (const TPixel& p :
         {TPixel{10, 80, 0x404040u}, TPixel{12, 82, 0x00C000u}, TPixel{42, 91, 0x00C000u},
          TPixel{43, 82, 0x404040u}, TPixel{113, 93, 0x404040u}, TPixel{12, 102, 0x3050FFu},
          TPixel{63, 107, 0x3050FFu}, TPixel{64, 102, 0x404040u}, TPixel{5, 5, 0x000000u}}) {
        EXPECT_EQ(at(p.x, p.y), p.rgb) << p.x << "," << p.y;
    }
    // The map prints the bars' edge rows as letters (g gray, G green, B blue, . black, ? anything
    // else) for reading a failure, and asserts nothing.
    for (int y : {80, 81, 82, 91, 92, 93, 100, 101, 102, 107, 108, 109}) {
        std::string row;
        for (int x = 8; x < 70; ++x) {
            const uint32_t v = at(x, y);
            row += v == 0x404040u   ? 'g'
                   : v == 0x00C000u ? 'G'
                   : v == 0x3050FFu ? 'B'
                   : v == 0         ? '.'
                                    : '?';
        }
        std::printf("%3d %s\n", y, row.c_str());
    }
}

} // namespace
} // namespace gamewnd_test

namespace gamewnd_labels_test {

using gamewnd_test::TGameWndTest;

// Score labels "score_0" to "score_2" and the hint panels, with the labels' count.
std::string LabelScreen(int count, const std::string& templ = "score_%d") {
    // score_1 is listed before score_0, so the window must find the labels by the numbered
    // template, not by their order in the description.
    return "GGameWnd{ name = 'game_wnd', x = 0, y = 0, w = 800, h = 600, "
           "ScoreLabelsTemplateName = '" +
           templ + "', ScoreLabelsNum = " + std::to_string(count) +
           ", GGameCtrl{ name = 'game_ctrl', x = 0, y = 0, w = 800, h = 600 }, "
           "GSmallHintPanel{ name = 'score_1', w = 10, h = 10, vector_y = -1 }, "
           "GSmallHintPanel{ name = 'score_0', w = 10, h = 10, vector_y = -1 }, "
           "GSmallHintPanel{ name = 'score_2', w = 10, h = 10, vector_y = -1 }, "
           "GHintPanel{ name = 'hint_panel', w = 10, h = 10 }, "
           "GSmallHintPanel{ name = 'small_hint_panel', w = 10, h = 10 }, "
           "GFlyText{ name = 'white_score_text', w = 50, h = 20, label = '' } }";
}

// Labels come back in template order. GetIdleScoreLabel returns the first label not flying and
// null once all three fly. StopScoreText clears the white text and its flight, and a second call
// on the stopped text must also pass.
TEST_F(TGameWndTest, ScoreLabelsAreFoundInOrderAndAFlyingOneIsPassedOver) {
    const std::string screen = LabelScreen(3);
    OpenScreen(screen.c_str());
    const std::vector<GSmallHintPanel*>& labels = mWnd->GetScoreLabels();
    ASSERT_EQ(labels.size(), 3U);
    EXPECT_EQ(labels[0], Find("score_0"));
    EXPECT_EQ(labels[1], Find("score_1"));
    EXPECT_EQ(labels[2], Find("score_2"));
    GLogicalManager& manager = GLogicalManager::Instance();
    EXPECT_EQ(manager.GetHintPanel(), Find("hint_panel"));
    EXPECT_EQ(manager.GetSmallHintPanel(), Find("small_hint_panel"));
    EXPECT_EQ(manager.GetIdleScoreLabel("10"), labels[0]);
    labels[0]->Fly(1, 30, true);
    EXPECT_EQ(manager.GetIdleScoreLabel("10"), labels[1]);
    labels[1]->Fly(1, 30, true);
    labels[2]->Fly(-1, 30, true);
    EXPECT_EQ(manager.GetIdleScoreLabel("10"), nullptr) << "all fly";

    auto* white = Find<GFlyText>("white_score_text");
    ASSERT_EQ(manager.GetWhiteScoreText(), white);
    white->SetText("x 3");
    white->Fly(1, 30);
    manager.GetHooks().StopScoreText();
    EXPECT_EQ(white->GetText(), "");
    EXPECT_EQ(white->GetMobile().GetTarget(), nullptr);
    manager.GetHooks().StopScoreText();
}

// A count from a style may be anything a modder writes: the screen still opens at once (a count
// of a billion looked a billion names up) and finds what it holds.
TEST_F(TGameWndTest, HugeLabelAndEmitterCountsFindWhatTheScreenHolds) {
    // Counts of 2 and 3 find that many labels. A count of a billion finds only the three the
    // screen holds, and it logs a line for the labels and another for the emitters. The screen
    // holds no emitters, so that list stays empty in every case.
    const struct {
        int count;
        size_t labels;
        bool logged;
    } cases[] = {{2, 2, false}, {3, 3, false}, {1000000000, 3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        std::string screen = LabelScreen(c.count);
        const std::string size = "h = 600, ";
        // FlyEmittersNum is inserted right after the first "h = 600, ", which is the GGameWnd's
        // own attribute list.
        screen.insert(screen.find(size) + size.size(),
                      "FlyEmittersNum = " + std::to_string(c.count) + ", ");
        OpenScreen(screen.c_str());
        const std::vector<GSmallHintPanel*>& labels = mWnd->GetScoreLabels();
        ASSERT_EQ(labels.size(), c.labels);
        for (size_t i = 0; i < labels.size(); ++i) {
            EXPECT_EQ(labels[i], Find(("score_" + std::to_string(i)).c_str()));
        }
        EXPECT_TRUE(mWnd->GetFlyEmitters().empty());
        EXPECT_EQ(LogText().find("ScoreLabelsNum 1000000000 is more than a screen holds") !=
                      std::string::npos,
                  c.logged);
        EXPECT_EQ(LogText().find("FlyEmittersNum 1000000000 is more than a screen holds") !=
                      std::string::npos,
                  c.logged);
        CloseScreen();
    }
}

TEST_F(TGameWndTest, AGirlsPointsFlyTheIdleScoreLabelOrTheWhiteScoreText) {
    // The first label with a description text, so that its colour can be seen.
    std::string screen = LabelScreen(2);
    const std::string label = "name = 'score_0', w = 10, h = 10, vector_y = -1 }";
    // score_0 is given a description Text so that its colour and text can be read.
    screen.replace(screen.find(label), label.size(),
                   "name = 'score_0', w = 10, h = 10, vector_y = -1, Text{ name = "
                   "'small_hint_descript', w = 10, h = 10, label = '' } }");
    OpenScreen(screen.c_str());
    GLogicalManagerHooks& hooks = GLogicalManager::Instance().GetHooks();
    const std::vector<GSmallHintPanel*>& labels = mWnd->GetScoreLabels();
    ASSERT_EQ(labels.size(), 2U);
    auto* description = Find<TText>("small_hint_descript");
    ASSERT_NE(description, nullptr);

    // The judges' points: the idle label's description goes clear, the white text shows the
    // line from the point given, staying in place for direction 0.
    auto* white = Find<GFlyText>("white_score_text");
    // Direction 0 keeps the white text in place at the given point while it flies. It also makes
    // the idle label's description fully transparent without making the label busy.
    hooks.FlyWhiteScoreText("Great: 12", 120, 80, 0);
    EXPECT_EQ(white->GetText(), "Great: 12");
    EXPECT_EQ(white->GetRect().left, 120);
    EXPECT_EQ(white->GetRect().top, 80);
    EXPECT_EQ(white->GetMobile().GetTarget(), white) << "it flies";
    ASSERT_NE(description->GetSprite(), nullptr);
    EXPECT_EQ(description->GetSprite()->GetColor().a, 0.0f);
    EXPECT_TRUE(labels[0]->IsIdle()) << "only its colour changed";

    // A scene's points: the first idle label shows them from the point and flies up one step.
    hooks.FlyScoreLabel("30", 1, 200, 300, 30);
    EXPECT_FALSE(labels[0]->IsIdle());
    EXPECT_EQ(description->GetText(), "30");
    EXPECT_EQ(labels[0]->GetRect().left, 200);
    EXPECT_LT(labels[0]->GetRect().top, 300) << "its vector points up";
    hooks.FlyScoreLabel("5", 1, 10, 10, 5);
    EXPECT_FALSE(labels[1]->IsIdle());
    hooks.FlyScoreLabel("7", 1, 10, 10, 7);
    EXPECT_EQ(description->GetText(), "30") << "no idle label: nothing";
}

TEST_F(TGameWndTest, NoScoreLabelsWithoutACountOrWithABadTemplate) {
    // A count of 0 yields no labels. So does a template with two conversions, which is logged. In
    // both cases there is no idle label and no white score text.
    for (const std::string& screen : {LabelScreen(0), LabelScreen(3, "score_%d_%d")}) {
        OpenScreen(screen.c_str());
        EXPECT_TRUE(mWnd->GetScoreLabels().empty()) << screen;
        EXPECT_EQ(GLogicalManager::Instance().GetIdleScoreLabel("1"), nullptr);
        EXPECT_EQ(GLogicalManager::Instance().GetWhiteScoreText(), nullptr)
            << "no white score text without labels";
        CloseScreen();
    }
    EXPECT_NE(LogText().find("GGameWnd: ScoreLabelsTemplateName score_%d_%d does not hold one "
                             "integer conversion; no score labels"),
              std::string::npos)
        << LogText();
}

} // namespace gamewnd_labels_test

namespace gamewnd_hintedbutton_test {

using gamewnd_test::TGameWndTest;

// A hinted button at (100, 200) and, when asked, the small hint panel.
std::string ButtonScreen(bool withPanel) {
    // The hinted button at (100, 200) has a 1000 ms delay. The small hint panel, with its caption
    // and description texts, is added only when asked.
    return std::string("GGameWnd{ name = 'game_wnd', x = 0, y = 0, w = 800, h = 600, "
                       "GGameCtrl{ name = 'game_ctrl', x = 0, y = 0, w = 800, h = 600 }, "
                       "GHintedButton{ name = 'bonus', x = 100, y = 200, w = 40, h = 40, "
                       "HintAppearDelay = 1000, HintName = 'my_name' }, ") +
           (withPanel ? "GSmallHintPanel{ name = 'small_hint_panel', w = 160, h = 100, "
                        "Text{ name = 'small_hint_caption', w = 100, h = 20, label = '' }, "
                        "Text{ name = 'small_hint_descript', w = 100, h = 20, label = '' } }"
                      : "") +
           " }";
}

// The delay counts from the first move, and a later move does not restart it. At 600 + 300 = 900
// ms the panel is still idle; at 1100 ms it shows and the button is disarmed. After the hint, one
// move arms the button again and the next hides the panel. Leaving disarms it, so no hint follows.
TEST_F(TGameWndTest, AHintedButtonShowsItsHintAfterTheDelayFromTheFirstMove) {
    const std::string screen = ButtonScreen(true);
    OpenScreen(screen.c_str());
    auto* button = Find<GHintedButton>("bonus");
    auto* panel = Find<GSmallHintPanel>("small_hint_panel");
    ASSERT_NE(button, nullptr);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(button->GetHintAppearDelay(), 1000U);
    button->OnMouseMove(TPoint{5, 6});
    EXPECT_TRUE(button->IsArmed());
    // The panel's place is set at the first move: its corner is at (115, 106) for a move at (5, 6)
    // on the button at (100, 200).
    EXPECT_EQ(panel->GetRect().left, 115);
    EXPECT_EQ(panel->GetRect().top, 106);
    Tick(600);
    button->OnMouseMove(TPoint{7, 8});
    EXPECT_TRUE(panel->IsIdle()) << "still waiting: a move keeps it hidden";
    Tick(300);
    EXPECT_TRUE(panel->IsIdle());
    Tick(200);
    EXPECT_FALSE(panel->IsIdle()) << "1000 ms after the first move";
    EXPECT_FALSE(button->IsArmed());
    EXPECT_EQ(static_cast<TText*>(Find("small_hint_caption"))->GetText(), button->GetHintCaption());

    button->OnMouseMove(TPoint{7, 8});
    EXPECT_FALSE(panel->IsIdle()) << "the first move after the hint arms again";
    button->OnMouseMove(TPoint{7, 9});
    EXPECT_TRUE(panel->IsIdle()) << "the second hides it";

    button->OnMouseLeave();
    EXPECT_FALSE(button->IsArmed());
    EXPECT_TRUE(panel->IsIdle());
    Tick(2000);
    EXPECT_TRUE(panel->IsIdle()) << "left: no hint";
}

// Without a small hint panel, a move never arms the button, and neither the wait nor the leave has
// anything to show or hide.
TEST_F(TGameWndTest, AHintedButtonWithoutTheSmallHintPanelIsAPlainButton) {
    const std::string screen = ButtonScreen(false);
    OpenScreen(screen.c_str());
    auto* button = Find<GHintedButton>("bonus");
    ASSERT_NE(button, nullptr);
    button->OnMouseMove(TPoint{5, 6});
    EXPECT_FALSE(button->IsArmed());
    Tick(2000);
    button->OnMouseLeave();
}

} // namespace gamewnd_hintedbutton_test

namespace gamewnd_hint_test {

using gamewnd_test::MakeEvent;
using gamewnd_test::Text;
using gamewnd_test::TGameWndTest;

const char kHintScreen[] = R"(GGameWnd{ name = 'game_wnd', x = 0, y = 0, w = 800, h = 600,
  GGameCtrl{ name = 'game_ctrl', x = 0, y = 0, w = 800, h = 600 },
  GHintPanel{ name = 'hint_panel', x = 300, y = 0, w = 100, h = 100,
    Text{ name = 'hint_caption', w = 100, h = 20, label = '' },
    Text{ name = 'hint_descript', w = 100, h = 20, label = '' },
    Text{ name = 'item_cost', w = 100, h = 20, label = '' },
    Text{ name = 'coment_text', w = 100, h = 20, label = '' },
    Text{ name = 'recomend_text', w = 100, h = 20, label = '' },
    Bitmap{ name = 'hint_bottom', w = 5, h = 5 } } })";

TEST_F(TGameWndTest, TheUpgradeHintShowsCaptionDescriptionCostAndTheTooExpensiveNote) {
    OpenScreen(kHintScreen);
    Script()->DoLuaString("gMoney = 100");
    auto* panel = Find<GHintPanel>("hint_panel");
    ASSERT_NE(panel, nullptr);
    // Here "shown" means the window's kEnabled flag is set.
    const auto shown = [](const char* name) {
        return (Find(name)->GetFlags() & TWindow::kEnabled) != 0;
    };
    GLogicalManagerHooks& hooks = GLogicalManager::Instance().GetHooks();
    // The cost of 150 is more than gMoney of 100, so the too-expensive comment shows and the
    // recommendation does not. The second call passes a cost of 100 with the last argument true,
    // which swaps the two. HideHint hides the panel and clears its enabled flag.
    hooks.ShowHint("chair_name", "chair_descript", 150, false);
    EXPECT_TRUE(panel->IsShown());
    EXPECT_EQ(static_cast<TText*>(Find("item_cost"))->GetText(), "150");
    EXPECT_NE(static_cast<TText*>(Find("hint_caption"))->GetText(), "");
    EXPECT_NE(static_cast<TText*>(Find("hint_descript"))->GetText(), "");
    EXPECT_TRUE(shown("coment_text")) << "above the money";
    EXPECT_FALSE(shown("recomend_text"));
    hooks.ShowHint("chair_name", "chair_descript", 100, true);
    EXPECT_FALSE(shown("coment_text")) << "affordable";
    EXPECT_TRUE(shown("recomend_text"));
    hooks.HideHint();
    EXPECT_FALSE(panel->IsShown());
    EXPECT_FALSE(shown("hint_panel"));
}

// The booth of the fixture level offers its upgrade level 1 for 50 from level 1; during the
// upgrade phase the mouse over its upgrade button shows the hint panel with the labels of
// "boxed_1", the price, and the too-expensive note above the player's money.
TEST_F(TGameWndTest, HoveringAnUpgradeButtonOfTheLevelShowsItsHint) {
    AddFile("anim/box.png", widget_test::PatternPng(20, 20, [](int, int) { return 0xFF0000u; }));
    AddFile("xml/box.xml",
            gamewnd_test::Bytes("<main id=\"box\"><images><img name=\"box.png\"/></images>"
                                "<framelist><frame w=\"20\" h=\"20\"/></framelist><states>"
                                "<state id=\"normal\" framelist=\"0\"/></states></main>"));
    AddFile(GLevel::kStageFile, gamewnd_test::Bytes(R"(
LevelData = { level = { goal = 50, expert = 100 },
  hall = { BaseType = 'types', BaseData = 'data',
           booth = { included = true, pos_x = 30, pos_y = 40 } } }
Objects = { types = { boxed = { class_name = 'GGameObject', xml_anim = 'box',
                      base_type = 'boxed' } },
  data = { booth = { name = 'booth', base_type = 'boxed' } } }
function LevelTimerFunc() end
)"));
    AddStrings({{"boxed_1_name", "Bigger booth"}, {"boxed_1_descript", "Seats two"}});
    OpenScreen(kHintScreen);
    Tick(30);
    ASSERT_EQ(Level()->GetObjectCount(), 1);
    GGameObject* booth = Level()->GetObjects().front();
    const GUpgradeData* offer =
        GLogicalManager::Instance().GetGameData()->FindUpgradeByLevel("booth", 1);
    ASSERT_NE(offer, nullptr);
    // The found offer is copied into the booth's own upgrade data, which the upgrade-button
    // strategy uses for the hint's labels and price.
    booth->GetUpgradeData() = *offer;
    auto* strategy = new GMStr_UpgradeButton;
    booth->SetStrategy(strategy);
    strategy->SetTarget(booth, Level());
    booth->SetMouseEnabled(true);
    // A frame brings the visuals to their places, as the game's loop does.
    DrawFrame();
    const auto text = [](const char* name) { return Text(Find<TText>(name)->GetText()); };

    // (40, 50) lies inside the booth's box at (30, 40). The hint shows the "boxed_1" strings and
    // the price of 50, and with 120 to spend neither the note nor hint_bottom shows. A move to
    // (200, 300) hides the hint.
    Send(MakeEvent(kEventMouseMove, 40, 50));
    EXPECT_TRUE(Shown("hint_panel"));
    EXPECT_EQ(text("hint_caption"), "Bigger booth");
    EXPECT_EQ(text("hint_descript"), "Seats two");
    EXPECT_EQ(text("item_cost"), "50");
    EXPECT_FALSE(Shown("coment_text")) << "120 to spend";
    EXPECT_FALSE(Shown("hint_bottom"));
    Send(MakeEvent(kEventMouseMove, 200, 300));
    EXPECT_FALSE(Shown("hint_panel"));

    Run("gMoney = 40");
    // With gMoney at 40, a move to a new point on the booth shows the hint again, now with the
    // note and hint_bottom, because the price of 50 is above 40.
    Send(MakeEvent(kEventMouseMove, 41, 50));
    EXPECT_TRUE(Shown("hint_panel"));
    EXPECT_TRUE(Shown("coment_text")) << "50 is above 40";
    EXPECT_TRUE(Shown("hint_bottom"));
}

} // namespace gamewnd_hint_test
