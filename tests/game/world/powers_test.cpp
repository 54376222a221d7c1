// The heroine's powers on a level: which kinds may be used, the speed power, a make-up power that
// waits for the heroine's scene and then serves the waiting girls in power scenes of their own, a
// power that finds nobody, the poise glow, and the girls and dialogs a power leaves behind.
#include "game/world/GLogicalManager.h"

#include "game/visual/GFlyEmitter.h"
#include "game/world/GBaseLogicalScene.h"
#include "game/world/GMainHeroine.h"
#include "game/world/GPowerRecord.h"
#include "game/world/GStudent.h"
#include "tests/game/visual/visual_xml_fixture.h"
#include "tests/game/world/level_fixture.h"

#include <gtest/gtest.h>

namespace {

using visual_test::Tick;
using world_test::TLevelTest;

// The game window's side of the powers: the buttons and the poise glow's emitter.
struct TPowerHooks final : GLogicalManagerHooks {
    // Each button toggle, selector request and tutorial event in the order they came, as "show" or
    // "hide", "selector" or "name event"; the tests compare the whole list, so one extra note
    // fails them.
    std::vector<std::string> calls;
    // Owned by the hooks, so it outlives the level; the glow test reads its start position, locus
    // and idle state.
    GFlyEmitter glow;
    // Only this exact script path finds the emitter; any other script gets none.
    GFlyEmitter* FindFlyEmitter(const str& script) override {
        return script == "particles/bess_total_shine.lua" ? &glow : nullptr;
    }
    // The text of each selector request, kept apart from calls so a test can compare it whole; the
    // chooser test clears it before each scene.
    std::vector<std::string> selectors;
    void ShowPowerButtons(bool show) override { calls.emplace_back(show ? "show" : "hide"); }
    // Noted in both lists, so calls keeps its order against the tutorial event that comes before
    // it.
    void RequestSelector(const str& text) override {
        calls.emplace_back("selector");
        selectors.emplace_back(text.CStr());
    }
    // Reads the object's name, so it expects a real object; the dialog tests see "amy
    // before_makeup_dialog" ahead of each "selector".
    void TutorialGameEvent(GGameObject* object, const str& event) override {
        calls.push_back(std::string(object->GetName().CStr()) + " " + event.CStr());
    }
};

// Notes the strategy mode the poise glow gives every level object.
class TStrategyProbe : public GGameObject {
public:
    // Made as a TStrategyProbe, so a copy keeps the override of SetStrategyMode.
    GGameObject* Clone() const override {
        auto* copy = new TStrategyProbe;
        copy->CopyFrom(*this);
        return copy;
    }
    // The base mode is set first, then the flag appended: one glow that begins and ends leaves
    // "10", as the glow test expects.
    void SetStrategyMode(bool flag) override {
        GGameObject::SetStrategyMode(flag);
        mModes += flag ? "1" : "0";
    }
    // One character per call, oldest first.
    std::string mModes;
};

// The factory knows the probe by this name, which Add passes as class_name; SetUp asserts the
// registration before any test places one.
const bool gStrategyProbeRegistered = GObjectFactory::Instance().RegisterObjectCreator(
    "TStrategyProbe", [] { return static_cast<GGameObject*>(new TStrategyProbe); });

// AskChoice opens the chooser only once a test sets askChoice to 1; Glow calls CPP_OnPoisePower
// with kinds 0 and 1 as the poise scene begins, GlowEnd with 2 as it ends; TouchEnd marks touchLog
// so a test can tell whether the touch-up's OnEnd ran. The make-up station has two stages, and
// each Power() scene holds a girl, the heroine and a seat through two 'work' tasks.
const char kPowerScenes[] = R"(
askChoice = 0
function AskChoice(i) if askChoice == 1 then CPP_RunChooseUser(0) end return 1 end
function Glow(i) CPP_OnPoisePower(0, 0) CPP_OnPoisePower(1, 0) return 1 end
function GlowEnd(i) CPP_OnPoisePower(2, 0) return 1 end
function GetMinChoiceIndex() return 1 end
function GetMaxChoiceIndex() return 3 end
local function Station()
  return { class_name = 'GLogicalScene', objects = { { base_type = 'girl' }, { base_type = 'seat' } },
           stages = { { OnBegin = 'AskChoice' }, {} } }
end
local function Power()
  return { class_name = 'GLogicalScene',
           objects = { { base_type = 'girl' }, { class_type = 'GMainHeroine' },
                       { base_type = 'seat' } },
           stages = { { tasks = { 'work', 'work' } } } }
end
scenes = {
  makeup = Station(), makeup_power = Power(), hairstyle_power = Power(),
  hairstyle = { class_name = 'GLogicalScene',
                objects = { { base_type = 'girl' }, { base_type = 'seat' },
                            { class_type = 'GMainHeroine' } },
                stages = { { tasks = { '', '', 'long' } } } },
  poise_power = { class_name = 'GLogicalScene', objects = { { class_type = 'GMainHeroine' } },
                  stages = { { OnBegin = 'Glow', OnEnd = 'GlowEnd', tasks = { 'work' } } } },
  job = { class_name = 'GLogicalScene', objects = { { class_type = 'GMainHeroine' } },
          stages = { { tasks = { 'long' } } } },
  mirror = { class_name = 'GLogicalScene', objects = { { base_type = 'girl' } }, stages = { {} } },
  touch = { class_name = 'GTouchUpScene', OnEnd = 'TouchEnd',
            objects = { { base_type = 'girl' }, { class_type = 'GMainHeroine' } },
            stages = { { tasks = { '', 'long' } } } },
}
touchLog = ''
function TouchEnd() touchLog = touchLog .. 'end;' return 1 end
)";

// GetPowerData answers from kData, and with 0 for any power or parameter it lacks:
// ("energy_boost", "speed") gives 400, the speed power's; ("dialog_powers_data", "speed") gives
// 250, the make-up power's; ("poise", "poise_power") gives 3, the "3;" a girl notes.
const char kPowerData[] = R"(
Upgrades = { powers = {}, objects = {} }
local kData = { energy_boost = { speed = 400, action_time = 5 },
                dialog_powers_data = { speed = 250 }, poise = { poise_power = 3 } }
function GetPowerData(power, parameter) return kData[power] and kData[power][parameter] or 0 end
function GetUpgradeDataParam() return 0 end
)";

// Each task begins and ticks with 1 and ends with 0; with Add's tick counts (work 2, long 4, 100
// apart) and Ticks stepping 100 at a time, five ticks see a 'long' task out and four see a power
// scene's two 'work' tasks out.
const char kTaskScript[] = "function workBeginTask(r) return 1 end\n"
                           "function workTaskTimer(n) return 1 end\n"
                           "function workEndTask(r) return 0 end\n"
                           "function longBeginTask(r) return 1 end\n"
                           "function longTaskTimer(n) return 1 end\n"
                           "function longEndTask(r) return 0 end\n";

// What a girl's type script answers the game: no score for a scene, the poise the glow gives
// noted.
const char kGirlScript[] = "poise = ''\n"
                           "function OnSceneEnd(scene) return 0 end\n"
                           "function ChangePoisePower(n) poise = poise .. n .. ';' end\n";

// Each test starts on level 1 of an empty stage with the power scenes loaded, the power hooks in
// place and game state 2.
class PowersTest : public TLevelTest {
protected:
    void SetUp() override {
        TLevelTest::SetUp();
        ASSERT_TRUE(gStrategyProbeRegistered);
        WriteGameData(kPowerData);
        // No level data and no objects, so only Add puts anything on the level.
        WriteStage("LevelData = {} Objects = {} function LevelTimerFunc() end");
        // Start loads the game data written just above, so that write must come first.
        ASSERT_TRUE(Start(1));
        // Written to the in-memory files before LoadScenes reads it.
        WriteFile("scripts/stages/power_scenes.lua", kPowerScenes);
        GLogicalManager::Instance().LoadScenes("scripts/stages/power_scenes.lua");
        // Swapped in only after the start, so the start's notes go to the level fixture's hooks
        // and mPowerHooks.calls begins empty.
        GLogicalManager::Instance().SetGameWnd(&mPowerHooks);
        // The level fixture's tear-down puts the state back to 0.
        GLogicalManager::Instance().SetGameState(2);
    }

    void TearDown() override {
        GLogicalManager& manager = GLogicalManager::Instance();
        // The live scenes go first, while the level whose objects they hold still exists; the base
        // tear-down destroys the level.
        manager.DeleteLiveScenes();
        manager.SetGameCtrl(mDialog);
        GObjectFactory::Instance().Clear(false, true);
        TLevelTest::TearDown();
    }

    // Placed on the level, which owns it.
    GGameObject* Add(const std::string& name, const std::string& className,
                     const std::string& baseType, const std::string& extra = "") {
        // Every object gets both task kinds and sits at (300, 200) with speed 80, the speed a
        // power saves and gives back; extra is appended to the task script.
        GGameObject* object = Place(
            name,
            "{ class_name = '" + className + "', base_type = '" + baseType +
                "', tasks = { work = { tick_count = 2, delay = 100 }, "
                "long = { tick_count = 4, delay = 100 } } }",
            "{ name = '" + name + "', pos_x = 300, pos_y = 200, speed = 80 }", kTaskScript + extra);
        if (object != nullptr) {
            // Place left the object as the fixture list's last entry; releasing and popping it
            // leaves the level, given it next, as its only owner, so it is not deleted twice.
            mObjects.back().release();
            mObjects.pop_back();
            Level()->AddObject(object);
        }
        return object;
    }

    // Null if Add failed or the object is no GMainHeroine.
    GMainHeroine* AddHeroine() {
        return dynamic_cast<GMainHeroine*>(Add("heroine", "GMainHeroine", "heroine"));
    }
    // A girl on her seat, waiting in the station.
    GGameObject* AddWaitingGirl(const std::string& name, const char* station) {
        // Her script is kGirlScript, so her noted poise can be read and her scenes score nothing.
        GGameObject* girl = Add(name, "GStudent", "girl", kGirlScript);
        GGameObject* seat = Add(name + "_seat", "GGameObject", "seat");
        if (girl == nullptr || seat == nullptr) {
            return nullptr;
        }
        // She is held by her seat before the station scene is made over both.
        girl->SetHolder(seat);
        // A failed scene fails the test, but the girl is still returned.
        EXPECT_NE(GLogicalManager::Instance().CreateScene(station, girl, seat, true, false),
                  nullptr);
        return girl;
    }

    // The object table's 80 until a power changes it: 400 under the speed power, 250 while the
    // make-up power runs.
    static int Speed(GGameObject* heroine) {
        return static_cast<GPersonage*>(heroine)->ReadSpeed();
    }
    // In the manager's order; the tests compare whole lists, so order matters.
    static std::vector<std::string> Scenes() {
        std::vector<std::string> names;
        for (GBaseLogicalScene* scene : GLogicalManager::Instance().GetLiveScenes()) {
            names.emplace_back(scene->GetName().CStr());
        }
        return names;
    }
    // Each step is 100, the task delay Add sets.
    static void Ticks(int count) {
        for (int i = 0; i < count; ++i) {
            Tick(100);
        }
    }

    TPowerHooks mPowerHooks;
};

TEST_F(PowersTest, OnlyKindsOneToFourWhileNoPowerRuns) {
    GLogicalManager& manager = GLogicalManager::Instance();
    // Kinds outside 1 to 4 are refused outright.
    for (int kind : {0, 5, -1}) {
        EXPECT_EQ(manager.CanUsePower(kind), 0) << kind;
    }
    for (int kind : {1, 2, 3, 4}) {
        EXPECT_EQ(manager.CanUsePower(kind), 1) << kind;
    }
    // Without a heroine nothing starts and nothing is kept.
    for (int kind : {1, 2, 4}) {
        // Each refusal leaves no kind in use and no record, kind by kind.
        EXPECT_EQ(manager.UsePower(kind), 0) << kind;
        EXPECT_EQ(manager.GetPowerInUse(), 0);
        EXPECT_TRUE(manager.GetPowerRecords().empty());
    }
    ASSERT_NE(AddHeroine(), nullptr);
    // Kind 5 stays refused even with a heroine present.
    EXPECT_EQ(manager.UsePower(5), 0);
    EXPECT_EQ(manager.GetPowerInUse(), 0);
}

TEST_F(PowersTest, SpeedPowerIsTheHeroinesUntilItEnds) {
    GLogicalManager& manager = GLogicalManager::Instance();
    GMainHeroine* heroine = AddHeroine();
    ASSERT_NE(heroine, nullptr);
    EXPECT_EQ(manager.UsePower(1), 1);
    EXPECT_EQ(manager.GetPowerInUse(), 1);
    // The speed power keeps no record; only the kind in use and her speed show it.
    EXPECT_TRUE(manager.GetPowerRecords().empty());
    EXPECT_EQ(Speed(heroine), 400);
    // While kind 1 is in use, any other kind is refused.
    EXPECT_EQ(manager.CanUsePower(2), 0);
    EXPECT_EQ(manager.UsePower(2), 0) << "one power at a time";
    // Ending it clears the kind in use and shows the buttons, the only note.
    heroine->EndSpeedPower();
    EXPECT_EQ(manager.GetPowerInUse(), 0);
    EXPECT_EQ(mPowerHooks.calls, (std::vector<std::string>{"show"}));
}

TEST_F(PowersTest, MakeupPowerWaitsForTheHeroinesSceneThenServesTheWaitingGirls) {
    GLogicalManager& manager = GLogicalManager::Instance();
    GMainHeroine* heroine = AddHeroine();
    ASSERT_NE(heroine, nullptr);
    GGameObject* girl = AddWaitingGirl("amy", "makeup");
    ASSERT_NE(girl, nullptr);
    ASSERT_NE(AddWaitingGirl("bea", "hairstyle"), nullptr);
    // The heroine's own job, a single 'long' task, keeps her busy, so the power must wait for it.
    GBaseLogicalScene* job = manager.CreateScene("job", heroine, nullptr, true, false);
    ASSERT_NE(job, nullptr);
    const int jobNumber = job->GetNumber();
    ASSERT_NE(heroine->GetCurrentTask(), nullptr);

    // With her busy the record waits: pending on the job's number, her 80 saved, the power's 250
    // read from dialog_powers_data.
    EXPECT_EQ(manager.UsePower(2), 1);
    EXPECT_EQ(manager.GetPowerInUse(), 2);
    ASSERT_EQ(manager.GetPowerRecords().size(), 1u);
    const GPowerRecord& waiting = manager.GetPowerRecords()[0];
    EXPECT_EQ(waiting.mState, GPowerRecord::kWaiting);
    EXPECT_EQ(waiting.mPendingScene, jobNumber);
    EXPECT_EQ(waiting.mSavedSpeed, 80);
    EXPECT_EQ(waiting.mPowerSpeed, 250);
    EXPECT_EQ(Scenes(), (std::vector<std::string>{"makeup", "hairstyle", "job"}));
    // Another kind is refused while this one waits.
    EXPECT_EQ(manager.CanUsePower(3), 0);

    // The job's end starts the power: the make-up girl leaves her station for a power scene.
    Ticks(5);
    // The make-up station is gone and makeup_power took its place after hairstyle; bea's
    // hair-style station is not served by kind 2 and stays.
    EXPECT_EQ(Scenes(), (std::vector<std::string>{"hairstyle", "makeup_power"}));
    ASSERT_EQ(manager.GetPowerRecords().size(), 1u);
    const GPowerRecord& started = manager.GetPowerRecords()[0];
    EXPECT_EQ(started.mState, GPowerRecord::kStarted);
    EXPECT_EQ(started.mPendingScene, 0);
    EXPECT_EQ(started.mGirls, (std::vector<GGameObject*>{girl}));
    // The record's power scene is the second live one, the makeup_power just checked.
    EXPECT_EQ(started.mPowerScene, manager.GetLiveScenes()[1]->GetNumber());
    EXPECT_EQ(Speed(heroine), 250);
    // Starting the power notes no button call.
    EXPECT_TRUE(mPowerHooks.calls.empty());

    // The power scene's end finishes the power.
    Ticks(4);
    // The power scene's two 'work' tasks end within four ticks; the record goes, her speed returns
    // to 80 and the buttons are shown.
    EXPECT_EQ(Scenes(), (std::vector<std::string>{"hairstyle"}));
    EXPECT_TRUE(manager.GetPowerRecords().empty());
    EXPECT_EQ(manager.GetPowerInUse(), 0);
    EXPECT_EQ(Speed(heroine), 80);
    EXPECT_EQ(mPowerHooks.calls, (std::vector<std::string>{"show"}));
}

TEST_F(PowersTest, PowerStartedByTheHeroinesLeavingTakesTheSceneSheLeft) {
    GLogicalManager& manager = GLogicalManager::Instance();
    GMainHeroine* heroine = AddHeroine();
    ASSERT_NE(heroine, nullptr);
    GGameObject* girl = AddWaitingGirl("amy", "hairstyle");
    ASSERT_NE(girl, nullptr);
    ASSERT_EQ(manager.GetLiveScenes().size(), 1u);
    GBaseLogicalScene* station = manager.GetLiveScenes()[0];
    // She joins amy's hair-style station, still in its first stage.
    ASSERT_TRUE(manager.JoinHeroineToSceneOf(girl));
    ASSERT_EQ(station->GetStageIndex(), 0);
    EXPECT_EQ(manager.UsePower(3), 1);
    ASSERT_EQ(manager.GetPowerRecords().size(), 1u);
    // Pending on the station she joined, not on a scene of her own.
    EXPECT_EQ(manager.GetPowerRecords()[0].mPendingScene, station->GetNumber());
    // Her task's end closes the station in its first stage; letting her go starts the power,
    // which takes the girl with that very scene.
    Ticks(5);
    EXPECT_EQ(Scenes(), (std::vector<std::string>{"hairstyle_power"}));
    Ticks(4);
    EXPECT_TRUE(Scenes().empty());
    EXPECT_EQ(manager.GetPowerInUse(), 0);
}

// The touch-up's girl waits at a station the power serves: letting the heroine go starts the
// power, which takes the girl and ends every other scene of hers, the touch-up that was ending
// among them.
TEST_F(PowersTest, PowerStartedByATouchUpsEndTakesItsGirlWithTheTouchUp) {
    GLogicalManager& manager = GLogicalManager::Instance();
    GMainHeroine* heroine = AddHeroine();
    ASSERT_NE(heroine, nullptr);
    GGameObject* girl = AddWaitingGirl("amy", "makeup");
    ASSERT_NE(girl, nullptr);
    GBaseLogicalScene* touch = manager.CreateScene("touch", girl, nullptr, true, false);
    ASSERT_NE(touch, nullptr);
    // The heroine joins the touch-up as its second object, after which it begins and gives her a
    // task.
    ASSERT_EQ(touch->AddObject(heroine), 1);
    touch->BeginIfFull();
    ASSERT_NE(heroine->GetCurrentTask(), nullptr);
    EXPECT_EQ(manager.UsePower(2), 1);
    ASSERT_EQ(manager.GetPowerRecords().size(), 1u);
    // The record waits on the touch-up she is in.
    EXPECT_EQ(manager.GetPowerRecords()[0].mPendingScene, touch->GetNumber());

    Ticks(5);
    EXPECT_EQ(Scenes(), (std::vector<std::string>{"makeup_power"}));
    ASSERT_EQ(manager.GetPowerRecords().size(), 1u);
    EXPECT_EQ(manager.GetPowerRecords()[0].mGirls, (std::vector<GGameObject*>{girl}));
    EXPECT_STREQ(manager.GetSceneScript()->GetGlobalString("touchLog").CStr(), "")
        << "taken by the power, not ended";
    Ticks(4);
    EXPECT_TRUE(Scenes().empty());
    EXPECT_EQ(manager.GetPowerInUse(), 0);
}

TEST_F(PowersTest, PowerWithNobodyToServeEndsAtOnce) {
    GLogicalManager& manager = GLogicalManager::Instance();
    GMainHeroine* heroine = AddHeroine();
    ASSERT_NE(heroine, nullptr);
    // A make-up girl waits, but the power is the hair style's.
    ASSERT_NE(AddWaitingGirl("amy", "makeup"), nullptr);
    // The kind-3 power is accepted yet ends at once: no record, no kind in use, the buttons shown,
    // the make-up station left as it was.
    EXPECT_EQ(manager.UsePower(3), 1);
    EXPECT_EQ(manager.GetPowerInUse(), 0);
    EXPECT_TRUE(manager.GetPowerRecords().empty());
    EXPECT_EQ(mPowerHooks.calls, (std::vector<std::string>{"show"}));
    EXPECT_EQ(Scenes(), (std::vector<std::string>{"makeup"}));
    EXPECT_EQ(Speed(heroine), 80);
    // With nothing kept, the same kind may be used again.
    EXPECT_EQ(manager.CanUsePower(3), 1);
}

TEST_F(PowersTest, PowerWhoseScenesCannotBeMadeEndsAtOnce) {
    GLogicalManager& manager = GLogicalManager::Instance();
    GMainHeroine* heroine = AddHeroine();
    ASSERT_NE(heroine, nullptr);
    ASSERT_NE(AddWaitingGirl("amy", "makeup"), nullptr);
    // A scene file with the stations but without the power scenes.
    WriteFile("scripts/stages/station_scenes.lua",
              "scenes = { makeup = { class_name = 'GLogicalScene', objects = { { base_type = "
              "'girl' }, { base_type = 'seat' } }, stages = { {} } } }");
    // bea's station, made just after, comes from this file's makeup scene.
    manager.LoadScenes("scripts/stages/station_scenes.lua");
    GGameObject* bea = AddWaitingGirl("bea", "makeup");
    ASSERT_NE(bea, nullptr);
    // The poise kind first, then the make-up kind; each is accepted yet keeps nothing.
    for (int kind : {4, 2}) {
        SCOPED_TRACE(kind);
        mPowerHooks.calls.clear();
        EXPECT_EQ(manager.UsePower(kind), 1);
        EXPECT_TRUE(manager.GetPowerRecords().empty());
        EXPECT_EQ(manager.GetPowerInUse(), 0);
        EXPECT_EQ(mPowerHooks.calls, (std::vector<std::string>{"show"}));
        EXPECT_EQ(Speed(heroine), 80);
    }
    EXPECT_TRUE(Scenes().empty()) << "bea was taken all the same";
}

TEST_F(PowersTest, TakenGirlsSceneDialogAnswerIsIgnored) {
    GLogicalManager& manager = GLogicalManager::Instance();
    ASSERT_NE(AddHeroine(), nullptr);
    // Turns AskChoice's chooser on, so the station opens a dialog as it begins.
    manager.GetSceneScript()->DoLuaString("askChoice = 1");
    GGameObject* girl = AddWaitingGirl("amy", "makeup");
    ASSERT_NE(girl, nullptr);
    // Another scene holds her too.
    ASSERT_NE(manager.CreateScene("mirror", girl, nullptr, true, true), nullptr);
    ASSERT_EQ(manager.GetDialogCallers().size(), 1u);
    // Read after the station made its dialog, so it names that dialog.
    const int dialog = manager.GetDialogIdCounter();
    EXPECT_EQ(mPowerHooks.calls,
              (std::vector<std::string>{"amy before_makeup_dialog", "selector"}));

    // No heroine task to wait for, so the power takes amy at once and both her scenes go.
    EXPECT_EQ(manager.UsePower(2), 1);
    EXPECT_EQ(Scenes(), (std::vector<std::string>{"makeup_power"}));
    ASSERT_EQ(manager.GetDialogCallers().size(), 1u);
    // The caller stays, but with its scene cleared.
    EXPECT_EQ(manager.GetDialogCallers()[0]->mScene, nullptr);
    // Answering that dialog changes neither the scenes nor the callers.
    manager.CPP_EndChooseUser(dialog, 0, 2, 1);
    EXPECT_EQ(Scenes(), (std::vector<std::string>{"makeup_power"}));
    EXPECT_EQ(manager.GetDialogCallers().size(), 1u) << "a caller without scene stays unanswered";
}

TEST_F(PowersTest, ChooseDialogSetsTheSelectorUpForTheGirlOfTheScene) {
    GLogicalManager& manager = GLogicalManager::Instance();
    GGameObject* girl = Add("amy", "GStudent", "girl", kGirlScript);
    GGameObject* seat = Add("amy_seat", "GGameObject", "seat");
    ASSERT_TRUE(girl != nullptr && seat != nullptr);
    // Her hair, make-up and mask are 2, 3 and 4, the defaults the selector text reports; no
    // manicure is applied here.
    Run(girl, "CPP_ApplyHair(2) CPP_ApplyMakeup(3) CPP_ApplyMask(4)");
    manager.GetSceneScript()->DoLuaString("askChoice = 1");
    TWindow kept;
    // Once without a selector window and once with one, which the text reports as IsSelectorCached
    // 0 or 1.
    for (bool cached : {false, true}) {
        manager.SetSelectorWindow(cached ? &kept : nullptr);
        mPowerHooks.selectors.clear();
        GBaseLogicalScene* scene = manager.CreateScene("makeup", girl, seat, true, false);
        ASSERT_NE(scene, nullptr);
        ASSERT_EQ(mPowerHooks.selectors.size(), 1u);
        // SelectorIDS is the dialog counter as it stands after the scene is made.
        EXPECT_EQ(
            mPowerHooks.selectors[0],
            "CurrentObjectId = 'amy'; SelectorIDS=" + std::to_string(manager.GetDialogIdCounter()) +
                "; SelectorIndObj=0; SelectorSceneType='makeup'; "
                "SelectorStudentType='girl'; SelectorDefaultHairType=2; "
                "SelectorDefaultMakeupType=3; SelectorDefaultMaskType=4; "
                "SelectorDefaultManicureType=100; "
                "SelectorWindowsNumber = GetSelectorCount(1,1,'makeup','girl'); "
                "IsSelectorCached=" +
                (cached ? "1;" : "0;"));
        // Closed before the next round, so that round makes a fresh scene and dialog.
        scene->StopAndClose();
    }
    // Cleared so the local window is not left with the manager.
    manager.SetSelectorWindow(nullptr);
    // Each round notes the tutorial event, then the selector request.
    EXPECT_EQ(mPowerHooks.calls,
              (std::vector<std::string>{"amy before_makeup_dialog", "selector",
                                        "amy before_makeup_dialog", "selector"}));
}

TEST_F(PowersTest, GirlLeavingTheLevelLeavesThePowerRecord) {
    GLogicalManager& manager = GLogicalManager::Instance();
    ASSERT_NE(AddHeroine(), nullptr);
    GGameObject* amy = AddWaitingGirl("amy", "makeup");
    GGameObject* bea = AddWaitingGirl("bea", "makeup");
    ASSERT_TRUE(amy != nullptr && bea != nullptr);
    // No task to wait for, so the record takes both waiting girls at once, in the order they were
    // added.
    EXPECT_EQ(manager.UsePower(2), 1);
    ASSERT_EQ(manager.GetPowerRecords().size(), 1u);
    EXPECT_EQ(manager.GetPowerRecords()[0].mGirls, (std::vector<GGameObject*>{amy, bea}));
    // Removing amy takes her out of the record; bea keeps it alive.
    EXPECT_EQ(manager.RemoveObject(amy, true), 1);
    ASSERT_EQ(manager.GetPowerRecords().size(), 1u) << "bea's scene still runs";
    EXPECT_EQ(manager.GetPowerRecords()[0].mGirls, (std::vector<GGameObject*>{bea}));
}

TEST_F(PowersTest, PoiseGlowSuspendsTheObjectsAndFliesOverTheHeroine) {
    GLogicalManager& manager = GLogicalManager::Instance();
    GMainHeroine* heroine = AddHeroine();
    ASSERT_NE(heroine, nullptr);
    // Her position decides where the glow flies.
    heroine->SetPosition(300, 200);
    auto* probe = dynamic_cast<TStrategyProbe*>(Add("plant", "TStrategyProbe", "plant"));
    ASSERT_NE(probe, nullptr);
    // Only a girl who has appeared takes the glow's poise.
    ASSERT_NE(Add("queue", "GPreparationQueue", "queue"), nullptr);
    auto* amy = dynamic_cast<GStudent*>(Add("amy", "GStudent", "girl", kGirlScript));
    GGameObject* bea = Add("bea", "GStudent", "girl", kGirlScript);
    ASSERT_TRUE(amy != nullptr && bea != nullptr);
    // amy has appeared; bea is never checked, so only amy should take the poise.
    ASSERT_EQ(amy->CPP_CheckTimeAppearence(), 1);
    EXPECT_EQ(manager.UsePower(4), 1);
    ASSERT_EQ(manager.GetPowerRecords().size(), 1u);
    // The poise power saves no speed, so 0 is kept.
    EXPECT_EQ(manager.GetPowerRecords()[0].mSavedSpeed, 0);
    EXPECT_EQ(Scenes(), (std::vector<std::string>{"poise_power"}));
    // The glow's start set the probe's strategy mode on, once.
    EXPECT_EQ(probe->mModes, "1");
    // 3 is poise_power from GetPowerData, noted by amy's ChangePoisePower.
    EXPECT_EQ(Text(amy, "poise"), "3;");
    EXPECT_EQ(Text(bea, "poise"), "");
    ASSERT_EQ(manager.GetPoiseEffect(), &mPowerHooks.glow);
    // The locus is her position offset by the start position: 300 − 20 = 280 and 200 − 80 = 120.
    EXPECT_EQ(mPowerHooks.glow.GetStartPosition().x, -20.0f);
    EXPECT_EQ(mPowerHooks.glow.GetStartPosition().y, -80.0f);
    EXPECT_EQ(mPowerHooks.glow.GetLocus().mPoint.x, 280.0f);
    EXPECT_EQ(mPowerHooks.glow.GetLocus().mPoint.y, 120.0f);
    EXPECT_FALSE(mPowerHooks.glow.IsIdle());

    // Within three ticks the poise scene's 'work' task ends; its end turns the mode off again and
    // the emitter goes idle.
    Ticks(3);
    EXPECT_EQ(probe->mModes, "10");
    EXPECT_TRUE(mPowerHooks.glow.IsIdle());
    EXPECT_TRUE(Scenes().empty());
    EXPECT_TRUE(manager.GetPowerRecords().empty());
    EXPECT_EQ(manager.GetPowerInUse(), 0);
    EXPECT_EQ(Speed(heroine), 80) << "the poise power leaves her speed alone";
    // Other kinds do nothing.
    manager.CPP_OnPoisePower(3, 0);
    EXPECT_EQ(probe->mModes, "10");
}

} // namespace
