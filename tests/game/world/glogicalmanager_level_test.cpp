// The logical manager over a level: its registries, the game state and the carry, the level flow
// from loading to the result, the reset, the buy button and the game's close.
#include "game/world/GLogicalManager.h"

#include "game/world/GJudgingScene.h"
#include "game/world/GStatistics.h"
#include "game/world/GStratMousePikUp.h"
#include "game/world/GStudentUpgrade.h"
#include "tests/game/world/level_fixture.h"

#include <gtest/gtest.h>

namespace {

using world_test::TLevelTest;

// An object of the named class, at a position; the manager files objects by their class.
class TClassed : public GGameObject {
public:
    explicit TClassed(const char* className, int x = 0, int y = 0, GGameObject* occupant = nullptr)
        : mClass(className), mOccupantObject(occupant) {
        SetPosition(x, y);
    }
    const char* GetClassName() const override { return mClass; }
    GGameObject* GetOccupant() override { return mOccupantObject; }
    bool HasPendingTask(bool /*flag*/) override { return mPending; }

    const char* mClass;
    GGameObject* mOccupantObject;
    bool mPending = false;
};

// Every test reaches the same process-wide instance, and the tests here rely on a started level
// filing its objects into it.
class LogicalManagerLevelTest : public TLevelTest {
protected:
    GLogicalManager& Manager() { return GLogicalManager::Instance(); }

    // A level from the stage text, started and taking the fixture objects.
    GLevel& StartWith(const std::string& stage, int number = 1) {
        // The stage is written before the level starts so StartLevel reads it; a failed start is
        // reported but the test goes on with whatever Level() then holds.
        WriteStage(stage);
        EXPECT_TRUE(mGameData.StartLevel(number, 1));
        return *Level();
    }
};

// A stage with no level data, no objects and an empty timer function, so the manager's registries
// only hold what a test adds itself.
const char kEmptyStage[] = "LevelData = {} Objects = {} function LevelTimerFunc() end";

TEST_F(LogicalManagerLevelTest, RegistriesFileObjectsByExactClassAndForgetThem) {
    GLevel& level = StartWith(kEmptyStage);
    auto* place = new TClassed("GJudgingQueue");
    auto* queue = new TClassed("GPreparationQueue");
    auto* heroine = new TClassed("GMainHeroine");
    auto* door = new TClassed("GInDoor");
    auto* meter = new TClassed("GMarivellPowerMeter");
    auto* scene = new TClassed("GJudgingScene");
    auto* judgingDoor = new TClassed("GJudgingSceneDoor");
    // The class name only begins with GJudgingQueue; the exact one-element vectors below show that
    // it lands in no registry.
    auto* kin = new TClassed("GJudgingQueueX");
    for (GGameObject* object :
         {static_cast<GGameObject*>(place), static_cast<GGameObject*>(queue),
          static_cast<GGameObject*>(heroine), static_cast<GGameObject*>(door),
          static_cast<GGameObject*>(meter), static_cast<GGameObject*>(scene),
          static_cast<GGameObject*>(judgingDoor), static_cast<GGameObject*>(kin)}) {
        level.AddObject(object);
    }
    GLogicalManager& manager = Manager();
    EXPECT_EQ(manager.GetJudgingPlaces(), std::vector<GGameObject*>{place});
    EXPECT_EQ(manager.GetPreparationQueues(), std::vector<GGameObject*>{queue});
    EXPECT_EQ(manager.GetHeroine(), heroine);
    EXPECT_EQ(manager.GetEntranceDoor(), door);
    EXPECT_EQ(manager.GetPowerMeter(), meter);
    EXPECT_EQ(manager.GetJudgingScene(), scene);
    EXPECT_EQ(manager.GetJudgingDoor(), judgingDoor);
    // The only preparation queue has no occupant, so it is the first free one.
    EXPECT_EQ(manager.FirstFreePreparationQueue(), queue);

    for (GGameObject* object :
         {static_cast<GGameObject*>(place), static_cast<GGameObject*>(queue),
          static_cast<GGameObject*>(heroine), static_cast<GGameObject*>(door),
          static_cast<GGameObject*>(meter), static_cast<GGameObject*>(scene),
          static_cast<GGameObject*>(judgingDoor), static_cast<GGameObject*>(kin)}) {
        // The removal reports 1 for every object, the unregistered one included, so the count
        // comes from the level and not from the registries.
        EXPECT_EQ(level.RemoveObject(object, false), 1);
    }
    EXPECT_TRUE(manager.GetJudgingPlaces().empty());
    EXPECT_TRUE(manager.GetPreparationQueues().empty());
    EXPECT_EQ(manager.GetHeroine(), nullptr);
    EXPECT_EQ(manager.GetEntranceDoor(), nullptr);
    EXPECT_EQ(manager.GetPowerMeter(), nullptr);
    EXPECT_EQ(manager.GetJudgingScene(), nullptr);
    EXPECT_EQ(manager.GetJudgingDoor(), nullptr);
    EXPECT_EQ(manager.FirstFreePreparationQueue(), nullptr);
}

TEST_F(LogicalManagerLevelTest, PersonagesAndGirlsAreKeyedAndForgottenByObject) {
    GLevel& level = StartWith(kEmptyStage);
    GObjectFactory& factory = GObjectFactory::Instance();
    std::unique_ptr<TLuaTable> girlType =
        Table("{ class_name = 'FixtureGirl', base_type = 'singer' }");
    std::unique_ptr<TLuaTable> amyData = Table("{ name = 'amy' }");
    std::unique_ptr<TLuaTable> bea = Table("{ name = 'bea' }");
    // Both girls share the base type 'singer', which is the key of the girls map, so two entries
    // sit under one key.
    GGameObject* amy = factory.CreateObject("amy", girlType.get(), amyData.get());
    GGameObject* other = factory.CreateObject("bea", girlType.get(), bea.get());
    level.AddObject(amy);
    level.AddObject(other);
    EXPECT_EQ(Manager().GetGirls().count("singer"), 2U);
    // Removing amy leaves bea under the same key, so removal matches the object rather than
    // dropping the whole key.
    level.RemoveObject(amy, true);
    ASSERT_EQ(Manager().GetGirls().count("singer"), 1U);
    EXPECT_EQ(Manager().GetGirls().find("singer")->second, other);
}

TEST_F(LogicalManagerLevelTest, ALoadedLevelFillsThePathGrid) {
    GPathGrid& grid = Manager().GetPathGrid();
    // The grid is cleared first so walk values left by an earlier level cannot satisfy the checks.
    grid.Clear(0);
    StartWith("LevelData = { hall = { BaseType = 'types', block = { included = true, base_type = "
              "'block', name = 'block', pos_x = 50, pos_y = 30 } } } Objects = { types = { block = "
              "{ class_name = 'GGameObject', log_grid = { { 3 } } } } } function LevelTimerFunc() "
              "end");
    // State 1 is the state a freshly loaded level leaves the manager in.
    EXPECT_EQ(Manager().GetGameState(), 1);
    // 50, 30 is in cell (2, 1) of 20-unit cells.
    EXPECT_EQ(grid.GetWalkValue(2, 1), 3);
    // The neighbouring cell stays 0, so the one-cell log_grid marks only the cell under the block.
    EXPECT_EQ(grid.GetWalkValue(1, 1), 0);
}

TEST_F(LogicalManagerLevelTest, CarryingHoldsTheJudgingSceneUnlessTheDoorDoesNotKnowTheScene) {
    GLevel& level = StartWith(kEmptyStage);
    auto* scene = new GJudgingScene;
    level.AddObject(scene);
    // The door knows only 'judge', while the girl can carry 'judge' and 'hair'.
    std::unique_ptr<TLuaTable> doorType = Table("{ scenes = { 'judge' } }");
    auto* door = new TClassed("GJudgingSceneDoor");
    ASSERT_TRUE(door->InitFromTable(doorType.get(), nullptr));
    level.AddObject(door);
    std::unique_ptr<TLuaTable> girlType = Table("{ scenes = { 'judge', 'hair' } }");
    GGameObject girl;
    ASSERT_TRUE(girl.InitFromTable(girlType.get(), nullptr));
    GLogicalManager& manager = Manager();

    struct TCase {
        const char* scene;
        bool withDoor;
        bool held;
    };
    // Traced: a girl with only 'hair' while the door is registered is refused; 'judge' or no scene
    // at all is held; 'hair' is held again once the door is gone.
    const TCase cases[] = {
        {"hair", true, false},
        {"judge", true, true},
        {"", true, true},
        {"hair", false, true},
    };
    for (const TCase& c : cases) {
        if (!c.withDoor) {
            // This happens only in the last case, so the door stays unregistered just for that
            // one.
            manager.UnregisterObject(door);
        }
        // Both scenes are cleared every round so the girl carries only the scene of the current
        // case.
        girl.RemoveScene("judge", false);
        girl.RemoveScene("hair", false);
        if (c.scene[0] != '\0') {
            ASSERT_EQ(girl.AddScene(c.scene, false), 1);
        }
        // The carried object is set in state 2 and the carry starts when the state moves to 3.
        manager.SetGameState(2);
        manager.SetCarriedObject(&girl);
        manager.SetGameState(3);
        EXPECT_EQ(manager.GetGameState(), 3);
        EXPECT_EQ(manager.IsJudgingSceneHeld(), c.held) << c.scene << " " << c.withDoor;
        // Dropping ends the carry.
        manager.SetGameState(2);
        EXPECT_FALSE(manager.IsJudgingSceneHeld());
        EXPECT_EQ(manager.GetCarriedObject(), nullptr);
    }
}

TEST_F(LogicalManagerLevelTest, LeavingTheCarryQueuesTheDeferredTextsInOrderAndResumes) {
    GLevel& level = StartWith(kEmptyStage);
    auto* waiting = new TClassed("GGameObject");
    waiting->mPending = true;
    // Both objects get the mouse pick-up strategy so its active flag shows what leaving the carry
    // did to each.
    waiting->SetStrategy(new GStratMousePikUp);
    auto* idle = new TClassed("GGameObject");
    idle->SetStrategy(new GStratMousePikUp);
    idle->SetMouseEnabled(true);
    level.AddObject(waiting);
    level.AddObject(idle);
    GLogicalManager& manager = Manager();
    manager.SetGameState(2);
    manager.SetGameState(3);
    manager.DeferLuaText("one();");
    manager.DeferLuaText("two();");
    // Hooks are cleared after entering the carry so only the calls made on leaving it are
    // compared.
    mHooks.calls.clear();
    manager.SetGameState(2);
    // The deferred texts are queued in the order they were deferred and the list is emptied
    // afterwards.
    EXPECT_EQ(mHooks.calls, (std::vector<std::string>{"queue one();", "queue two();"}));
    EXPECT_TRUE(manager.GetDeferredLuaTexts().empty());
    EXPECT_FALSE(waiting->GetStrategy()->IsInactive()) << "a pending task takes the mouse";
    EXPECT_TRUE(idle->GetStrategy()->IsInactive());

    // Loading and ending store their state without running the deferred texts.
    manager.SetGameState(3);
    manager.DeferLuaText("three();");
    mHooks.calls.clear();
    // The end moves the state to 4 and turns off even the waiting object's strategy, unlike
    // leaving the carry for state 2.
    manager.OnLevelEnd();
    EXPECT_EQ(manager.GetGameState(), 4);
    EXPECT_TRUE(waiting->GetStrategy()->IsInactive());
    manager.SetGameState(3);
    // Loading from the carry sets state 1 and keeps 'three();' deferred without queueing it.
    manager.OnLevelLoaded(&level);
    EXPECT_EQ(manager.GetGameState(), 1);
    EXPECT_EQ(manager.GetDeferredLuaTexts(), std::vector<str>{"three();"});
    for (const std::string& call : mHooks.calls) {
        EXPECT_EQ(call.find("queue"), std::string::npos) << call;
    }
    // Clearing mHooks.calls does not touch gRan, so the three entries it holds cover the whole
    // test.
    EXPECT_EQ(MainText("gRan"), "hide;hide;hide;");
}

// Level gates a button and index orders it: at level 2, speed, hair and poise qualify and take the
// slots 0, 1 and 2 in index order, so gaps in the indexes leave no empty slot.
const char kPowersData[] = R"(
Upgrades = { powers = {
  speed = { index = 1, level = 1 }, makeup = { index = 2, level = 5 },
  hair = { index = 3, level = 2 }, poise = { index = 5, level = 1 }, sneaky = { level = 1 },
} }
)";

TEST_F(LogicalManagerLevelTest, BeginningSortsThePlacesAndPlacesThePowerButtonsOfTheLevel) {
    WriteGameData(kPowersData);
    // The upgrades are loaded before the level starts so the level sees them.
    mGameData.Load();
    GLevel& level = StartWith(kEmptyStage, 2);
    auto* left = new TClassed("GJudgingQueue", 10, 0);
    auto* right = new TClassed("GJudgingQueue", 300, 0);
    auto* middle = new TClassed("GJudgingQueue", 100, 0);
    auto* low = new TClassed("GPreparationQueue", 0, 500);
    // This queue has an occupant, the left judging place.
    auto* high = new TClassed("GPreparationQueue", 0, 50, left);
    for (GGameObject* object : {static_cast<GGameObject*>(left), static_cast<GGameObject*>(right),
                                static_cast<GGameObject*>(middle), static_cast<GGameObject*>(high),
                                static_cast<GGameObject*>(low)}) {
        level.AddObject(object);
    }
    mHooks.calls.clear();
    // The upgrade phase is ended before Begin, which leaves both the level and the manager in
    // state 2.
    level.EndUpgradePhase();
    level.Begin();
    EXPECT_EQ(level.GetLevelState(), 2);
    EXPECT_EQ(Manager().GetGameState(), 2);
    // Judging places come out by falling x: 300, 100, 10.
    EXPECT_EQ(Manager().GetJudgingPlaces(), (std::vector<GGameObject*>{right, middle, left}));
    // Preparation queues come out by falling y: 500 before 50.
    EXPECT_EQ(Manager().GetPreparationQueues(), (std::vector<GGameObject*>{low, high}));
    EXPECT_EQ(Manager().FirstFreePreparationQueue(), low);
    // Makeup unlocks at 5; position 3 is free; "sneaky" has no place.
    EXPECT_EQ(mHooks.calls, (std::vector<std::string>{"power button speed 0", "power button hair 1",
                                                      "power button poise 2"}));
}

// Two singer upgrades and one dancer upgrade; the first singer upgrade has two level entries.
const char kGirlUpgrades[] = R"(
Upgrades = { objects = {
  { name = 'upgr_student_2', girl_base_type = 'singer', { level = 1 }, { level = 1 } },
  { name = 'upgr_student_2_1', girl_base_type = 'singer', { level = 1 } },
  { name = 'upgr_student_4', girl_base_type = 'dancer', { level = 1 } },
} }
)";

TEST_F(LogicalManagerLevelTest, UpgradePhaseEndAsksOnlyForTypesWithGirls) {
    WriteGameData(kGirlUpgrades);
    mGameData.Load();
    GLevel& level = StartWith(kEmptyStage, 3);
    std::unique_ptr<TLuaTable> girlType =
        Table("{ class_name = 'FixtureGirl', base_type = 'singer' }");
    std::unique_ptr<TLuaTable> data = Table("{ name = 'amy' }");
    level.AddObject(GObjectFactory::Instance().CreateObject("amy", girlType.get(), data.get()));
    // gAsked starts empty so it collects only what ending the upgrade phase requests, each request
    // written as name@level.
    Main("gAsked = '' gUpgradeIndex = { upgr_student_2 = 2 }");
    level.EndUpgradePhase();
    EXPECT_FALSE(level.IsUpgradePhase());
    // Every request carries the level number 3, and upgr_student_4 is absent because no dancer was
    // added.
    EXPECT_EQ(MainText("gAsked"), "upgr_student_2@3;upgr_student_2_1@3;upgr_student_2_2@3;");
}

TEST_F(LogicalManagerLevelTest, ResultDialogsAndAwardLevels) {
    for (const int n : {4, 7, 46, 50, 51}) {
        EXPECT_TRUE(GLogicalManager::IsAwardLevel(n)) << n;
    }
    for (const int n : {1, 3, 47, 48, 49}) {
        EXPECT_FALSE(GLogicalManager::IsAwardLevel(n)) << n;
    }
    struct TCase {
        int level;
        int result;
        const char* ran;
        const char* levelResult;
    };
    // Level 7 is an award level and shows the award dialog on a win; level 8 shows the statistics
    // with 'expert' or 'win' by result; result 1 on level 9 asks to try again and leaves
    // LevelResult unset.
    const TCase cases[] = {
        {7, 2, "scripts/level_award.lua;", "win"},
        {8, 3, "scripts/level_stats.lua;", "expert"},
        {8, 2, "scripts/level_stats.lua;", "win"},
        {9, 1, "scripts/level_try_again.lua;", ""},
    };
    for (const TCase& c : cases) {
        StartWith(kEmptyStage, c.level);
        // Both globals are reset so each case checks only its own call.
        Main("gRan = '' LevelResult = nil");
        Manager().ShowLevelResult(c.result);
        EXPECT_EQ(MainText("gRan"), c.ran) << c.level;
        EXPECT_EQ(MainText("LevelResult"), c.levelResult) << c.level;
    }
    // With no level left, result 2 still runs the award script.
    mGameData.DestroyLevel();
    Main("gRan = ''");
    Manager().ShowLevelResult(2);
    EXPECT_EQ(MainText("gRan"), "scripts/level_award.lua;") << "without a level";
}

TEST_F(LogicalManagerLevelTest, ResetLeavesNothingOfTheLevelBehind) {
    GLevel& level = StartWith(kEmptyStage);
    level.AddObject(new TClassed("GMainHeroine"));
    GLogicalManager& manager = Manager();
    manager.SetGameState(2);
    manager.SetGameState(3);
    manager.DeferLuaText("PowerIDS=1;");
    GFlyEmitter* effect = reinterpret_cast<GFlyEmitter*>(&level);
    manager.SetPoiseEffect(effect);
    manager.SetCurrentScene(reinterpret_cast<GBaseLogicalScene*>(&level));
    // Starting a level in the statistics lets the reset be seen to end it.
    GStatistics::Instance()->OnLevelStart(1);
    // Destroying the level must clear the deferred texts, the scene, the effect, the heroine and
    // the carry, and must stop the score text.
    mGameData.DestroyLevel();
    EXPECT_TRUE(manager.GetDeferredLuaTexts().empty());
    EXPECT_EQ(manager.GetCurrentScene(), nullptr);
    EXPECT_EQ(manager.GetPoiseEffect(), nullptr);
    EXPECT_EQ(manager.GetHeroine(), nullptr);
    EXPECT_EQ(manager.GetCarriedObject(), nullptr);
    EXPECT_FALSE(GStatistics::Instance()->IsLevelActive());
    EXPECT_NE(std::find(mHooks.calls.begin(), mHooks.calls.end(), "stop score text"),
              mHooks.calls.end());
}

TEST_F(LogicalManagerLevelTest, BuyButtonFollowsTheMoneyInTheUpgradePhase) {
    GLogicalManager& manager = Manager();
    Main("gMoney = 100");
    EXPECT_FALSE(manager.UpdateBuyButton()) << "no level";
    GLevel& level = StartWith(kEmptyStage);
    auto* booth = new GGameObject;
    // A price above zero puts the booth on sale.
    booth->GetUpgradeData().mPrice = 80;
    booth->SetStrategy(new GStratMousePikUp);
    level.AddObject(booth);
    mHooks.calls.clear();
    // Money 100 covers the price 80, so the button is enabled.
    EXPECT_TRUE(manager.UpdateBuyButton());
    Main("gMoney = 79");
    // 79 is below the price 80, so it is refused.
    EXPECT_FALSE(manager.UpdateBuyButton());
    Main("gMoney = 100");
    booth->GetUpgradeData().mPrice = 0;
    // With the price at 0 nothing is on sale, whatever the money.
    EXPECT_FALSE(manager.UpdateBuyButton()) << "nothing on sale";
    booth->GetUpgradeData().mPrice = 80;
    level.EndUpgradePhase();
    // Once the upgrade phase ends, the button is refused even though the price is back.
    EXPECT_FALSE(manager.UpdateBuyButton()) << "in play";
    // Each of the four calls after the clear emits one hook: the enabled one 'glow off' and the
    // three refusals 'glow on'.
    EXPECT_EQ(mHooks.calls,
              (std::vector<std::string>{"glow off", "glow on", "glow on", "glow on"}));
}

// Whatever the player buys, an object or a girl upgrade, the buy button follows the money left.
TEST_F(LogicalManagerLevelTest, EveryPurchaseRefreshesTheBuyButton) {
    Main("gMoney = 100");
    GLevel& level = StartWith(kEmptyStage);
    // One plain object and one girl upgrade; neither has a price, so after the purchase nothing is
    // on sale.
    for (GGameObject* bought : {new GGameObject, static_cast<GGameObject*>(new GStudentUpgrade)}) {
        SCOPED_TRACE(bought->GetClassName());
        level.AddObject(bought);
        mHooks.calls.clear();
        // The purchase itself must refresh the button, emitting exactly one hook.
        bought->Upgrade();
        EXPECT_EQ(mHooks.calls, (std::vector<std::string>{"glow on"})) << "nothing left on sale";
    }
}

TEST_F(LogicalManagerLevelTest, ClosingTheGameFilesTheTotalScoreOnceInASession) {
    GStatistics* statistics = GStatistics::Instance();
    Main("gTotalScore = 1234 gTotalScoreAsked = 0");
    Manager().CloseGame();
    // Without an active session the total score is not filed.
    EXPECT_EQ(MainNumber("gTotalScoreAsked"), 0) << "no session";
    statistics->CPP_StatisticOnGameSessionStart();
    ASSERT_TRUE(statistics->IsSessionActive());
    // A second close in the same session files nothing more, because the first close already ended
    // the session.
    Manager().CloseGame();
    Manager().CloseGame();
    EXPECT_EQ(MainNumber("gTotalScoreAsked"), 1);
    EXPECT_FALSE(statistics->IsSessionActive());
}

TEST_F(LogicalManagerLevelTest, TouchUpsNeedAHeroineWithATouchUpTimeAndTheirLevel) {
    // Touch-ups unlock at level 3.
    WriteGameData("Upgrades = { powers = { touchup = { level = 3 } } }");
    mGameData.Load();
    // A heroine placed with the touch-up time of her object table.
    const auto heroine = [this](const std::string& time) {
        std::unique_ptr<TLuaTable> type = Table("{ class_name = 'GMainHeroine' }");
        std::unique_ptr<TLuaTable> object = Table("{ touchup_time = " + time + " }");
        GGameObject* made = GObjectFactory::Instance().CreateObject(("heroine" + time).c_str(),
                                                                    type.get(), object.get());
        EXPECT_TRUE(made->InitInLevel(object.get(), nullptr, "", nullptr));
        return made;
    };
    GLevel& level = StartWith(kEmptyStage, 3);
    EXPECT_FALSE(Manager().CanTouchUp()) << "no heroine";
    level.AddObject(new TClassed("GMainHeroine"));
    // An object that only reports the class name is not counted as a heroine.
    EXPECT_FALSE(Manager().CanTouchUp()) << "not a heroine of her class";
    level.AddObject(heroine("1000"));
    EXPECT_TRUE(Manager().CanTouchUp());
    // The heroine added last replaces the one before, so a time of 0 turns touch-ups off again.
    level.AddObject(heroine("0"));
    EXPECT_FALSE(Manager().CanTouchUp()) << "no touch-up time";
    // A new level at 2 is below the unlock level of 3, even with a heroine that has a time.
    StartWith(kEmptyStage, 2).AddObject(heroine("1000"));
    EXPECT_FALSE(Manager().CanTouchUp()) << "level 2";
}

// Notes the edit mode it is given.
class TEditable : public GGameObject {
public:
    // The journal is not owned and must outlive the object.
    explicit TEditable(std::string* journal) : mJournal(journal) {}
    bool IsEditable() const override { return true; }
    // Records the mode and level first, then hands over to the base so its own handling still
    // runs.
    void SetEditMode(bool on, int level) override {
        *mJournal += (on ? "on " : "off ") + std::to_string(level) + ";";
        GGameObject::SetEditMode(on, level);
    }

private:
    std::string* mJournal;
};

TEST_F(LogicalManagerLevelTest, EditModeTakesTheMouseAndEditsTheEditableObjects) {
    std::string journal;
    GLevel& level = StartWith(kEmptyStage, 5);
    auto* plain = new GGameObject;
    plain->SetStrategy(new GStratMousePikUp);
    plain->SetMouseEnabled(true);
    level.AddObject(plain);
    level.AddObject(new TEditable(&journal));
    // Turning edit mode on makes the mouse-enabled plain object's strategy inactive and passes the
    // level number 5 to each editable object.
    level.SetEditMode(true);
    EXPECT_TRUE(plain->GetStrategy()->IsInactive());
    level.SetEditMode(false);
    // Turning edit mode on and then off reaches the editable object once each, with the level
    // number.
    EXPECT_EQ(journal, "on 5;off 5;");
}

} // namespace
