// The game object base: placement from the factory's tables, its Lua state, triggers on the fake
// clock, walk masks, scenes, upgrade views, blocking, and the orders in which an object, its timer
// and the game screen's task list may go.
#include "game/world/GGameObject.h"

#include "engine/script/lua/lauxlib.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowscript.h"
#include "game/common/GLogManager.h"
#include "game/visual/GFlyEmitter.h"
#include "game/visual/GVObject.h"
#include "game/world/GLogicalManagerHooks.h"
#include "game/world/GStratMousePikUp.h"
#include "tests/game/world/world_object_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using visual_test::Key;
using visual_test::Tick;
using world_test::TWorldObjectTest;

// A square image object whose states name the upgrade views.
std::string UpgradeViewXml() {
    // Each upgrade view gets its own state, and all of them reuse frame list 0, so only the state
    // key tells them apart.
    std::string states;
    for (const char* state : {"upgrade_0", "upgrade_1", "upgrade_2", "upgrade_3"}) {
        states += std::string("<state id=\"") + state + "\" framelist=\"0\"/>";
    }
    return "<main id=\"box\"><images><img name=\"a.png\"/></images><framelist>"
           "<frame w=\"8\" h=\"8\"/></framelist><states>" +
           states + "</states></main>";
}

// Adds to the world-object fixture the box visual that the walk-mask and upgrade-view tests place.
class GameObjectTest : public TWorldObjectTest {
protected:
    // The names must match the type tables: 'a.png' is the XML's img element and 'box' is the
    // xml_anim value the tests give.
    void ServeBox() {
        ServeImage("a.png", 8);
        ServeXml("box", UpgradeViewXml());
    }
};

// Counts the change notices an object sends the logical manager.
class TNoticeCounter : public GGameObject {
public:
    // Counts each notice instead of passing it on, so the scene test can see which AddScene and
    // RemoveScene calls send one.
    void NotifyManager() override { ++mNotices; }
    int mNotices = 0;
};

// A game window with one fly emitter, for the particle script named "fx".
class TOneEmitter : public GLogicalManagerHooks {
public:
    // Records every name asked for, in order, and hands out its single emitter only for 'fx'. Any
    // other name gets null, which leaves the object with no effect.
    GFlyEmitter* FindFlyEmitter(const str& script) override {
        mAsked.push_back(script.CStr());
        return script == "fx" ? &mEmitter : nullptr;
    }
    // The one emitter handed out; the particle test reads its start position and locus directly.
    GFlyEmitter mEmitter;
    // Names in the order they were asked, so the test can check that an unknown name is still
    // looked up.
    std::vector<std::string> mAsked;
};

// Keeps a script's Lua state open after the script goes.
class TKeepState : public TScriptOwner {};

// The name holds quotes, a closing parenthesis and a Lua comment marker. It must reach the script
// as plain text, and the type and data tables must be readable as BaseType, BaseData and
// ObjectData.
TEST_F(GameObjectTest, PlacedObjectRunsItsScriptAndPreludeWithEscapedNamesAndTables) {
    // The length passed leaves out the array's terminating nul.
    static const char kScript[] = "script_ran = 1";
    RegisterMemoryFile("scripts/chair.lua", kScript, sizeof kScript - 1);
    // The fourth argument is Lua run in the object's state. 'extra = name' reading back the full
    // name shows that the name is a global string there.
    GGameObject* object =
        Place("chair1",
              "{ class_name = 'GGameObject', base_type = [[ch'air\\]], "
              "script_name = 'scripts/chair.lua', speed = 3 }",
              "{ name = [[it's \"q\"'); evil = 1 --]], pos_x = 47, pos_y = 61, deltaZ = 5, "
              "list = { 1, 'two' } }",
              "extra = name");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(Number(object, "script_ran"), 1);
    EXPECT_EQ(Text(object, "name"), "it's \"q\"'); evil = 1 --");
    EXPECT_EQ(Text(object, "extra"), "it's \"q\"'); evil = 1 --");
    EXPECT_EQ(Number(object, "evil"), 0) << "the name stays a string";
    EXPECT_EQ(Text(object, "base_type"), "ch'air\\");
    // BaseData.list[2] is 'two' because Lua tables count from 1. math.floor only works if the math
    // library is open in the object's state.
    Run(object, "speed = BaseType.speed; item = BaseData.list[2]; x = ObjectData.pos_x; "
                "floor = math.floor(2.5)");
    EXPECT_EQ(Number(object, "speed"), 3);
    EXPECT_EQ(Text(object, "item"), "two");
    EXPECT_EQ(Number(object, "x"), 47);
    EXPECT_EQ(Number(object, "floor"), 2);

    // No walk mask: the position is taken as it is, depth y + "deltaZ".
    EXPECT_EQ(object->GetPosition().x, 47.0f);
    EXPECT_EQ(object->GetPosition().y, 61.0f);
    // With no walk mask, the start position equals the position.
    EXPECT_EQ(object->GetStartPosition().y, 61.0f);
    EXPECT_EQ(object->GetDepthOffset(), 5.0f);
    // Placement raised no message box for the odd name or for the base type's trailing backslash.
    EXPECT_TRUE(standin::TakeMessageBoxes().empty());
    // Registers null with length zero under the same path, so the in-memory script is not left for
    // later tests.
    RegisterMemoryFile("scripts/chair.lua", nullptr, 0);
}

// 'log_grid' gives a one-cell walk mask, and that mask is what makes placement snap to the 20-unit
// cells.
TEST_F(GameObjectTest, ObjectWithAWalkMaskIsSnappedToItsCellCentreWithItsVisual) {
    ServeBox();
    GGameObject* object =
        Place("seat", "{ class_name = 'GGameObject', xml_anim = 'box', log_grid = { { 1 } } }",
              "{ pos_x = 47, pos_y = 61, deltaZ = 5 }");
    ASSERT_NE(object, nullptr);
    GVObject* visual = object->GetVisual();
    ASSERT_NE(visual, nullptr);
    // Cell (2, 3) of 20 units: its centre (50, 70); the depth is the unsnapped y + 5.
    EXPECT_EQ(object->GetPosition().x, 50.0f);
    EXPECT_EQ(object->GetPosition().y, 70.0f);
    // The start position keeps the point as placed, so only GetPosition and the visual are
    // snapped.
    EXPECT_EQ(object->GetStartPosition().x, 47.0f);
    EXPECT_EQ(visual->mDeltaX, 50.0f);
    EXPECT_EQ(visual->mDeltaY, 70.0f);
    EXPECT_EQ(visual->mDeltaZ, 66.0f);
    // Snapping marks the visual changed.
    EXPECT_TRUE(visual->IsChanged());

    // Moving snaps again. x 100 falls in cell 5, whose centre is 110, while the depth is the
    // unsnapped 200 plus the offset 5, giving 205.
    object->MoveToPoint(100.0f, 200.0f);
    EXPECT_EQ(visual->mDeltaX, 110.0f);
    EXPECT_EQ(visual->mDeltaZ, 205.0f);
    // Each call acts on the object's visual from Lua: visibility 0, state 'upgrade_2' and
    // animation speed 2.5.
    Run(object, "CPP_SetVisible(0); d = CPP_SetAnimState('upgrade_2'); CPP_SetSimpleAnimCoef(2.5); "
                "value = CPP_GetUpgradeDataValue()");
    EXPECT_EQ(visual->mVisible, 0);
    EXPECT_EQ(visual->GetStateKey(), Key("upgrade_2"));
    EXPECT_EQ(visual->GetAnimSpeed(), 2.5f);
    EXPECT_EQ(Number(object, "value"), 1.0) << "the reset record's value";
}

TEST_F(GameObjectTest, ParticleEffectComesFromTheGameWindowAndFollowsTheObject) {
    GGameObject* object =
        Place("o", "{ class_name = 'GGameObject' }", "{ pos_x = 30, pos_y = 40 }");
    ASSERT_NE(object, nullptr);
    Run(object, "CPP_ParticleFX(5, 6, 'fx', 10)");
    // Without a game window set on the manager, the call leaves the object with no effect.
    EXPECT_EQ(object->GetEffect(), nullptr) << "no game window";

    TOneEmitter window;
    // The window is unset at the end of the test, before this local goes out of scope, so the
    // singleton is not left pointing at it.
    GLogicalManager::Instance().SetGameWnd(&window);
    Run(object, "CPP_ParticleFX(5, 6, 'other', 10)");
    EXPECT_EQ(object->GetEffect(), nullptr);
    Run(object, "CPP_ParticleFX(5, 6, 'fx', 10)");
    // Both calls reached the window in order, so an unknown name is looked up and simply yields
    // null.
    EXPECT_EQ(window.mAsked, (std::vector<std::string>{"other", "fx"}));
    ASSERT_EQ(object->GetEffect(), &window.mEmitter);
    // The emitter's start position is the (5, 6) offset itself, not a world point.
    EXPECT_EQ(window.mEmitter.GetStartPosition().x, 5.0f);
    EXPECT_EQ(window.mEmitter.GetStartPosition().y, 6.0f);
    // The flight starts at the object's position plus the offset.
    EXPECT_EQ(window.mEmitter.GetLocus().mPoint.x, 35.0f);
    EXPECT_EQ(window.mEmitter.GetLocus().mPoint.y, 46.0f);
    EXPECT_FALSE(window.mEmitter.IsIdle());
    // After the move, the locus equals the new position with no (5, 6) offset added.
    object->MoveToPoint(70.0f, 80.0f);
    EXPECT_EQ(window.mEmitter.GetLocus().mPoint.x, 70.0f);
    EXPECT_EQ(window.mEmitter.GetLocus().mPoint.y, 80.0f);
    GLogicalManager::Instance().SetGameWnd(nullptr);
    // The objects are freed while the window still lives, because the object holds a pointer to
    // the window's emitter.
    mObjects.clear();
}

// A closure copied out of an object's state must fail with a script error once the object is gone,
// not reach the freed object.
TEST_F(GameObjectTest, WithdrawnObjectsCopiedClosureRaisesAScriptError) {
    GGameObject* object = Place("o", "{ class_name = 'GGameObject' }", "{}");
    ASSERT_NE(object, nullptr);
    // The raw state is taken before the object goes, so the test can still run Lua in it
    // afterwards.
    lua_State* state = object->GetScript().GetState();
    // With this owner, the state stays open after the script goes, so the test must close it
    // itself.
    object->GetScript().SetOwner(new TKeepState);
    // The closure is also stored in the global 'kept', so a reference outlives the object.
    Run(object, "kept = CPP_WantDestroy; kept()");
    EXPECT_TRUE(object->WantsDestroy());
    mObjects.clear();

    // pcall catches the error the stale closure raises, so 'ok' must be false. Reading
    // CPP_WantDestroy again shows whether the global was taken away.
    const char* text = "ok, message = pcall(kept); global = CPP_WantDestroy";
    ASSERT_EQ(luaL_loadbuffer(state, text, std::char_traits<char>::length(text), "test"), 0);
    // Any error that escaped pcall would make this call fail.
    ASSERT_EQ(lua_pcall(state, 0, 0, 0), 0);
    lua_pushstring(state, "ok");
    lua_gettable(state, LUA_GLOBALSINDEX);
    EXPECT_TRUE(lua_isboolean(state, -1) && lua_toboolean(state, -1) == 0);
    lua_pushstring(state, "global");
    lua_gettable(state, LUA_GLOBALSINDEX);
    EXPECT_TRUE(lua_isnil(state, -1)) << "the global is taken back";
    // Closes the state that TKeepState kept open.
    lua_close(state);
}

// An answer of 1 or the string '2' keeps a trigger. 0, no answer (nil) and true remove it after
// its first run.
TEST_F(GameObjectTest, TriggersRunEachTickUntilTheyAnswerZero) {
    // Each function logs its letter and the tick number it receives.
    const std::string functions = "log = ''\n"
                                  "function Always(n) log = log .. 'A' .. n .. ';' return 1 end\n"
                                  "function Text(n) log = log .. 'S' .. n .. ';' return '2' end\n"
                                  "function Zero(n) log = log .. 'Z' .. n .. ';' return 0 end\n"
                                  "function Nil(n) log = log .. 'N' .. n .. ';' end\n"
                                  "function True(n) log = log .. 'T' .. n .. ';' return true end\n"
                                  "function Off(n) log = log .. 'O' .. n .. ';' return 1 end\n";
    // Eight entries are given. The empty function name and the bare string 'skipped' are not kept,
    // which leaves six triggers.
    GGameObject* object =
        Place("o",
              "{ class_name = 'GGameObject', triggers = { delay = 100, { func_name = 'Always' }, "
              "{ func_name = 'Text' }, { func_name = 'Zero' }, { func_name = 'Nil' }, "
              "{ func_name = 'True' }, { func_name = 'Off' }, { func_name = '' }, 'skipped' } }",
              "{}", functions);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetTriggerCount(), 6u);
    // Disabled before the game starts, Off is kept but skipped on every tick.
    object->SetTriggerEnabled("Off", false);

    // Not active yet: the ticks do not count.
    Tick(100);
    EXPECT_EQ(Text(object, "log"), "");
    // Each 100-unit tick matches the delay, so the three ticks give tick numbers 1 to 3.
    object->StartGame();
    for (int i = 0; i < 3; ++i) {
        Tick(100);
    }
    // Tick 1 runs every enabled trigger. Zero, Nil and True are then gone, so ticks 2 and 3 run
    // only Always and Text.
    EXPECT_EQ(Text(object, "log"), "A1;S1;Z1;N1;T1;A2;S2;A3;S3;");
    EXPECT_EQ(object->GetTriggerCount(), 3u) << "Always, Text and the disabled Off stay";

    // Re-enabled, Off runs on the next tick. The tick number goes on at 4 rather than restarting.
    object->SetTriggerEnabled("Off", true);
    Run(object, "log = ''");
    Tick(100);
    EXPECT_EQ(Text(object, "log"), "A4;S4;O4;");
}

TEST_F(GameObjectTest, TriggerPeriodComesFromTheTypeAndStaysWithClones) {
    struct TCase {
        const char* type;
        int period;
    };
    // No triggers table gives period 0 and an empty one gives 1000. A delay of 250.9 is truncated
    // to 250.
    const TCase cases[] = {
        {"{ class_name = 'GGameObject' }", 0},
        {"{ class_name = 'GGameObject', triggers = {} }", 1000},
        {"{ class_name = 'GGameObject', triggers = { delay = 250.9 } }", 250},
    };
    int index = 0;
    for (const TCase& c : cases) {
        const std::string name = "type" + std::to_string(index++);
        GGameObject* first = Place(name, c.type, "{}");
        // A nil type under the same name must report the same period as the first placement.
        GGameObject* clone = Place(name, "nil", "{}");
        ASSERT_NE(first, nullptr) << c.type;
        ASSERT_NE(clone, nullptr) << c.type;
        EXPECT_EQ(first->GetTriggerPeriod(), c.period) << c.type;
        EXPECT_EQ(clone->GetTriggerPeriod(), c.period) << c.type;
    }

    // Period 0: a tick at every run of the task list.
    GGameObject* object = mObjects.front().get();
    object->StartGame();
    Tick(1);
    Tick(1);
    Tick(1);
    // With period 0, each of the three 1-unit ticks counts, even though the clock moved only 3
    // units.
    EXPECT_EQ(object->GetTickCounter(), 3);
}

TEST_F(GameObjectTest, MissingTriggerFunctionEndsTheProcessWithTheErrorBox) {
    GGameObject* object = Place(
        "o", "{ class_name = 'GGameObject', triggers = { { func_name = 'Missing' } } }", "{}");
    ASSERT_NE(object, nullptr);
    object->StartGame();
    // EndCode must report exit code 1 when OnTimer, called directly here rather than through Tick,
    // fails to find the function.
    EXPECT_EQ(EndCode([object] { object->OnTimer(); }), 1);
    const auto boxes = standin::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Cannot run function: Missing\nattempt to call a nil value");
}

TEST_F(GameObjectTest, WalkMaskNeverReadsOrWritesOutsideItsCells) {
    struct TCase {
        const char* grid;
        int width;
        int height;
        std::vector<int> cells;
    };
    // Cells are signed bytes: 255 and -1 both read -1, and 300 reads 300 - 256 = 44. Short rows
    // are padded with 0 up to the widest row, and a top-level 'n' caps the row count. An oversized
    // 'n' (100000) or a grid that is no table gives an empty mask.
    const TCase cases[] = {
        {"{ { 1, 2, 3 } }", 3, 1, {1, 2, 3}},
        // A row that is no table still counts as a row.
        {"{ 5, { 1, 2, 3 } }", 3, 2, {0, 0, 0, 1, 2, 3}},
        {"{ { 1 }, { 4, 5 } }", 2, 2, {1, 0, 4, 5}},
        // Low 8 bits of the truncated number.
        {"{ { 255, -1, 300, 2.9 } }", 4, 1, {-1, -1, 44, 2}},
        // Non-numbers take no column.
        {"{ { 1, 'x', 3 } }", 3, 1, {1, 3, 0}},
        // "n" sets the count; being a number it is one more element of its row.
        {"{ { 1, 2, 3, n = 2 } }", 2, 1, {1, 2}},
        {"{ { 1, 2, n = 5 } }", 5, 1, {1, 2, 5, 0, 0}},
        {"{ n = 1, { 1 }, { 2 } }", 1, 1, {1}},
        {"{ n = -4, { 1 } }", 1, 0, {}},
        {"{ { n = 100000 }, { n = 100000 } }", 0, 0, {}},
        {"{}", 0, 0, {}},
        {"{ {} }", 0, 1, {}},
        {"7", 0, 0, {}},
    };
    int index = 0;
    for (const TCase& c : cases) {
        const std::string type =
            std::string("{ class_name = 'GGameObject', log_grid = ") + c.grid + " }";
        GGameObject* object = Place("grid" + std::to_string(index++), type, "{}");
        ASSERT_NE(object, nullptr) << c.grid;
        EXPECT_EQ(object->GetWalkMaskWidth(), c.width) << c.grid;
        EXPECT_EQ(object->GetWalkMaskHeight(), c.height) << c.grid;
        std::vector<int> cells;
        // Cells are read by flat index, row after row: in the two-row case, indices 0 to 2 are the
        // first row.
        for (size_t i = 0; i < c.cells.size(); ++i) {
            cells.push_back(object->GetWalkMaskCell(static_cast<int>(i)));
        }
        EXPECT_EQ(cells, c.cells) << c.grid;
        // One before the first cell and one past the last must both read 0.
        EXPECT_EQ(object->GetWalkMaskCell(-1), 0) << c.grid;
        EXPECT_EQ(object->GetWalkMaskCell(static_cast<int>(c.cells.size())), 0) << c.grid;
    }
}

TEST_F(GameObjectTest, ScenesAreKnownFromTheTypeAndNoticedOnlyWhenTheListChanges) {
    // 7 becomes the scene "7", and the keyed value counts as a scene, but the nested table's name
    // does not.
    std::unique_ptr<TLuaTable> type =
        Table("{ scenes = { 'sit', 'walk', 7, { 'nested' }, key = 'keyed' } }");
    // A null data table is accepted when only the type is needed.
    TNoticeCounter object;
    ASSERT_TRUE(object.InitFromTable(type.get(), nullptr));
    for (const char* known : {"sit", "walk", "7", "keyed"}) {
        EXPECT_TRUE(object.IsKnownScene(known)) << known;
    }
    EXPECT_FALSE(object.IsKnownScene("nested"));

    // AddScene answers 1 when the scene is added, 0 when it is already there and -1 when the type
    // does not know it. Only an actual addition with true sends a notice.
    EXPECT_EQ(object.AddScene("sit", true), 1);
    EXPECT_EQ(object.AddScene("sit", true), 0);
    EXPECT_EQ(object.AddScene("unknown", true), -1);
    EXPECT_EQ(object.mNotices, 1);
    // Removing answers 0 for a known scene that was not entered, -1 for an unknown one and 0 for
    // an empty name. None of these sends a notice.
    EXPECT_EQ(object.RemoveScene("walk", true), 0) << "known but not entered";
    EXPECT_EQ(object.RemoveScene("unknown", true), -1);
    EXPECT_EQ(object.RemoveScene("", true), 0);
    EXPECT_EQ(object.mNotices, 1);
    // With false, the addition sends no notice, so the count stays 1 until the next removal.
    EXPECT_EQ(object.AddScene("walk", false), 1);
    EXPECT_EQ(object.GetSceneName(1), "walk");
    EXPECT_EQ(object.GetSceneName(2), "");
    // Removing 'sit' shifts 'walk' from index 1 down to index 0.
    EXPECT_EQ(object.RemoveScene("sit", true), 1);
    EXPECT_EQ(object.mNotices, 2);
    EXPECT_EQ(object.GetSceneName(0), "walk");
}

TEST_F(GameObjectTest, UpgradeViewsFollowTheUpgradeLevel) {
    ServeBox();
    GGameObject* object = Place("booth", "{ class_name = 'GGameObject', xml_anim = 'box' }", "{}");
    ASSERT_NE(object, nullptr);
    GVObject* visual = object->GetVisual();
    ASSERT_NE(visual, nullptr);
    // Before any upgrade call, the visual shows 'normal', a state the box XML does not list.
    EXPECT_EQ(visual->GetStateKey(), Key("normal"));

    // Level 2 leaves ShowUpgradeLevel on 'normal', while level -1 shows 'upgrade_0'.
    object->SetUpgradeLevel(2);
    object->ShowUpgradeLevel();
    EXPECT_EQ(visual->GetStateKey(), Key("normal"));
    object->SetUpgradeLevel(-1);
    object->ShowUpgradeLevel();
    EXPECT_EQ(visual->GetStateKey(), Key("upgrade_0"));

    // The purchase is booked in the player's progress by the window script.
    TWindowScript* script = Manager()->GetWindowScript();
    ASSERT_NE(script, nullptr);
    // Defines the window script's UpgradeBuyed so that each call appends its four arguments to
    // 'booked'.
    script->DoLuaString("booked = '' function UpgradeBuyed(owner, price, level, index) "
                        "booked = booked .. owner .. '|' .. price .. '|' .. level .. '|' .. "
                        "index .. ';' return 1 end");
    GUpgradeData& record = object->GetUpgradeData();
    record.mOwnerName = "booth";
    record.mPrice = 150;
    record.mIndex = 2;
    object->SetStrategy(new GStratMousePikUp);
    object->SetUpgradeLevel(1);
    // From level 1, Upgrade raises the level to 2, shows 'upgrade_3' and drops the strategy.
    // UpgradeBuyed receives level 0 here, not the new level.
    object->Upgrade();
    EXPECT_EQ(object->GetUpgradeLevel(), 2);
    EXPECT_EQ(visual->GetStateKey(), Key("upgrade_3"));
    EXPECT_EQ(object->GetStrategy(), nullptr);
    EXPECT_STREQ(script->GetGlobalString("booked").CStr(), "booth|150|0|2;");
    object->Upgrade();
    EXPECT_EQ(visual->GetStateKey(), Key("upgrade_3")) << "level 3 shows nothing new";

    object->SetUpgradeLevel(0);
    // At level 0, the reset view is 'upgrade_1'.
    object->ResetUpgradeView();
    EXPECT_EQ(visual->GetStateKey(), Key("upgrade_1"));
    // Without a strategy, play starting changes nothing; with one, the upgrade view goes.
    object->SetUpgradeLevel(-1);
    // With no strategy, leaving upgrade mode keeps 'upgrade_1', even at level -1.
    object->LeaveUpgradeMode(1);
    EXPECT_EQ(visual->GetStateKey(), Key("upgrade_1"));
    object->SetStrategy(new GStratMousePikUp);
    object->LeaveUpgradeMode(1);
    EXPECT_EQ(object->GetStrategy(), nullptr);
    EXPECT_EQ(visual->GetStateKey(), Key("normal"));
    object->SetStrategy(new GStratMousePikUp);
    // Entering upgrade mode also drops the strategy.
    object->EnterUpgradeMode(1);
    EXPECT_EQ(object->GetStrategy(), nullptr);
}

// Keys missing from the sub-table read as 0. A non-table value, a missing key or a null table
// returns false and leaves the outputs as they were.
TEST_F(GameObjectTest, ReadPointTakesTheNumbersOfTheSubTable) {
    std::unique_ptr<TLuaTable> table =
        Table("{ door = { x = 12.5, y = -3, z = 7 }, half = { y = 4 }, "
              "flat = 5 }");
    TVec2 point(1.0f, 1.0f);
    float z = 1.0f;
    EXPECT_TRUE(GGameObject::ReadPoint(table.get(), "door", point, z));
    EXPECT_EQ(point.x, 12.5f);
    EXPECT_EQ(point.y, -3.0f);
    EXPECT_EQ(z, 7.0f);
    EXPECT_TRUE(GGameObject::ReadPoint(table.get(), "half", point, z));
    EXPECT_EQ(point.x, 0.0f);
    EXPECT_EQ(point.y, 4.0f);
    EXPECT_EQ(z, 0.0f);
    EXPECT_FALSE(GGameObject::ReadPoint(table.get(), "flat", point, z));
    EXPECT_FALSE(GGameObject::ReadPoint(table.get(), "missing", point, z));
    EXPECT_FALSE(GGameObject::ReadPoint(nullptr, "door", point, z));
    EXPECT_EQ(point.y, 4.0f) << "untouched when there is nothing to read";
}

TEST_F(GameObjectTest, BlockAndUnblockSwitchTheStrategyAndWriteLogicalRecords) {
    // Routes the 'Logical' module to the CSV writer so the block and unblock records land in
    // debug_log.csv.
    GetLogManager()->SetModuleWriter("Logical", GLogManager::kCsvWriter);
    std::unique_ptr<TLuaTable> type = Table("{ scenes = { 'sit' } }");
    std::unique_ptr<TLuaTable> data = Table("{ name = 'chair1' }");
    GGameObject object;
    ASSERT_TRUE(object.InitFromTable(type.get(), data.get()));
    object.SetStrategy(new GStratMousePikUp);
    EXPECT_TRUE(object.GetStrategy()->IsInactive()) << "the mouse starts disabled";
    // Enabling the mouse is what makes the new strategy active.
    object.SetMouseEnabled(true);
    EXPECT_FALSE(object.GetStrategy()->IsInactive());
    object.AddScene("sit", false);
    object.StartGame();

    // Blocking on 'sit' also removes that scene and deactivates both the object and its strategy.
    object.Block("sit");
    EXPECT_TRUE(object.IsBlocked());
    EXPECT_FALSE(object.IsActive());
    EXPECT_FALSE(object.HasScene("sit"));
    EXPECT_TRUE(object.GetStrategy()->IsInactive());
    // Unlocking the mouse while blocked must not bring the strategy back.
    object.SetMouseLocked(false);
    EXPECT_TRUE(object.GetStrategy()->IsInactive()) << "blocking disabled the mouse";

    object.Unblock("sit");
    EXPECT_FALSE(object.IsBlocked());
    EXPECT_TRUE(object.IsActive());
    // The writer goes back to null before the file is read, so later tests write no records.
    GetLogManager()->SetModuleWriter("Logical", GLogManager::kNullWriter);

    const std::string log = mFolder.Read("debug_log.csv");
    // Each record carries the level, the module, the message with the object and scene names, and
    // the source file.
    EXPECT_NE(log.find(";Debug;Logical;object chair1 blocked! scene sit;.\\GGameObject.cpp;"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(";Debug;Logical;object chair1 UNblocked! scene sit;.\\GGameObject.cpp;"),
              std::string::npos)
        << log;
}

TEST_F(GameObjectTest, SavedStateAndEditModeRestoreTheFlags) {
    GGameObject object;
    object.StartGame();
    object.SetLocked(true);
    // Restoring with nothing saved answers false. SaveState answers 1 and keeps a copy of the
    // flags.
    EXPECT_FALSE(object.RestoreState());
    EXPECT_EQ(object.SaveState(), 1);
    EXPECT_TRUE(object.HasSavedState());
    object.Block("");
    object.SetLocked(false);
    // Restoring undoes the block that followed the save, brings back activity and uses up the
    // saved copy.
    EXPECT_TRUE(object.RestoreState());
    EXPECT_FALSE(object.IsBlocked());
    EXPECT_TRUE(object.IsActive());
    EXPECT_FALSE(object.HasSavedState());

    // Edit mode makes the object inactive, and leaving it makes the object active again.
    object.SetEditMode(true, 1);
    EXPECT_FALSE(object.IsActive());
    object.SetEditMode(false, 1);
    EXPECT_TRUE(object.IsActive());
}

// Each order ends with the task list run again: ASan sees any access to what went first.
TEST_F(GameObjectTest, ObjectDeletedWhileItsTimersAreInTheTaskList) {
    GGameObject* object = Place(
        "o", "{ class_name = 'GGameObject', tasks = { work = { tick_count = 5, delay = 10 } } }",
        "{}",
        "function workBeginTask() return 1 end function workTaskTimer() return 1 end "
        "function workEndTask() return 0 end");
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->GetTimer(), nullptr);
    // AddTask answers 1. The task's Begin and Timer functions answer 1, so it keeps running.
    ASSERT_EQ(object->AddTask("work", nullptr, true), 1);
    object->StartGame();
    Tick(10);
    // The object is freed while its task timer still has ticks left of its five, and the two
    // following runs of the task list must not reach it.
    mObjects.clear();
    Tick(10);
    Tick(10);
}

TEST_F(GameObjectTest, TaskListClearedBeforeTheObject) {
    GGameObject* object = Place("o", "{ class_name = 'GGameObject' }", "{}");
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->GetTimer(), nullptr);
    // Clearing the game screen's task list also clears the object's timer pointer, so freeing the
    // object afterwards leaves nothing behind.
    mDialog->ClearTasks();
    EXPECT_EQ(object->GetTimer(), nullptr);
    mObjects.clear();
    Tick(10);
}

TEST_F(GameObjectTest, ObjectShutDownWithItsLevel) {
    GGameObject* object = Place("o", "{ class_name = 'GGameObject' }", "{}");
    ASSERT_NE(object, nullptr);
    object->StartGame();
    // Shutdown marks the object closing and drops its timer, so later ticks never reach it.
    object->Shutdown();
    EXPECT_TRUE(object->IsClosing());
    EXPECT_EQ(object->GetTimer(), nullptr);
    Tick(10);
    EXPECT_EQ(object->GetTickCounter(), 0) << "the timer no longer reaches it";
    mObjects.clear();
    Tick(10);
}

TEST_F(GameObjectTest, ObjectWhoseOwnTickAskedForItsRemoval) {
    // Leave asks for removal but answers 1, so the trigger stays and keeps running.
    GGameObject* object = Place("o",
                                "{ class_name = 'GGameObject', triggers = { delay = 10, "
                                "{ func_name = 'Leave' } } }",
                                "{}", "function Leave() CPP_WantDestroy() return 1 end");
    ASSERT_NE(object, nullptr);
    object->StartGame();
    Tick(10);
    EXPECT_TRUE(object->WantsDestroy());
    // Without a level the manager has nothing to remove it from: it stays until its owner goes.
    Tick(10);
    // Both ticks reached the object, even after it asked to be destroyed.
    EXPECT_EQ(object->GetTickCounter(), 2);
    mObjects.clear();
    Tick(10);
}

TEST_F(GameObjectTest, WithoutAGameScreenTheTimerIsNotKept) {
    // With no game screen set, placement keeps no timer for the object.
    GLogicalManager::Instance().SetGameCtrl(nullptr);
    GGameObject* object = Place("o", "{ class_name = 'GGameObject' }", "{}");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetTimer(), nullptr);
}

} // namespace
