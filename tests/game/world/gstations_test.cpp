// The stations: seats and preparation queues with their points, the girls they take and the scenes
// a seat offers; the pacifier items and their container: the item looks by upgrade level, item set
// and flag, the script's "CPP_SetItem", the reset once every item is taken, and a container that
// goes before its items.
#include "game/visual/GVObject.h"
#include "game/world/GBaseSimpleTask.h"
#include "game/world/GMStr_Chair.h"
#include "game/world/GMStr_Edit.h"
#include "game/world/GMainHeroine.h"
#include "game/world/GPacifierContainer.h"
#include "game/world/GPacifierObject.h"
#include "game/world/GPreparationQueue.h"
#include "game/world/GSeat.h"
#include "tests/game/world/level_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace gstations_test {
namespace {

using visual_test::Tick;
using world_test::TFixtureGirl;
using world_test::TLevelTest;

// Offsets from the object's position. The tests read them back this way: the heroine approaches at
// point_approach, and every other asker, null included, approaches at point_approach_helper.
// GetLandingPoint adds point_approach_power, whose missing x counts as 0. A held girl is put at
// point_landing.
const char kSeatPoints[] = "point_approach = { x = 10, y = 20, z = 1 }, "
                           "point_approach_helper = { x = -10, y = 25, z = 2 }, "
                           "point_landing = { x = 3, y = -4, z = 5 }, "
                           "point_approach_power = { y = 40 }";

// Serves an 8-pixel image and a one-frame "station" animation, so that placed stations get a
// visual. The tests expect a seat placed without xml_anim to refuse every girl.
class StationTest : public TLevelTest {
protected:
    void SetUp() override {
        // The base fixture is set up first, and the resources are served before any test calls
        // Place.
        TLevelTest::SetUp();
        ServeImage("s.png", 8);
        ServeXml("station", "<main id=\"station\"><images><img name=\"s.png\"/></images>"
                            "<framelist><frame w=\"8\" h=\"8\"/></framelist></main>");
    }

    // A seat at (100, 200) with the scenes hair, makeup and nails.
    GSeat* PlaceSeat(const std::string& name,
                     const std::string& visual = "xml_anim = 'station', ") {
        // Yields null when the placed object is not a GSeat, so each caller asserts on the result.
        // Passing an empty visual leaves out the animation entirely.
        return dynamic_cast<GSeat*>(Place(name,
                                          "{ class_name = 'GSeat', " + visual +
                                              "scenes = { 'hair', 'makeup', 'nails' }, " +
                                              kSeatPoints + " }",
                                          "{ name = '" + name + "', pos_x = 100, pos_y = 200 }"));
    }

    GPreparationQueue* PlaceQueue(const std::string& name) {
        // A queue has no scenes, and it stands at (300, 100) so that its points differ from the
        // seat's at (100, 200).
        return dynamic_cast<GPreparationQueue*>(
            Place(name,
                  std::string("{ class_name = 'GPreparationQueue', xml_anim = 'station', ") +
                      kSeatPoints + " }",
                  "{ name = '" + name + "', pos_x = 300, pos_y = 100 }"));
    }

    static void ExpectPoint(TVec2 point, float x, float y, const std::string& what) {
        EXPECT_FLOAT_EQ(point.x, x) << what;
        EXPECT_FLOAT_EQ(point.y, y) << what;
    }
};

// For the seat at (100, 200): the heroine gets 100+10, 200+20 = (110, 220). Anyone else gets
// 100-10, 200+25 = (90, 225). Landing is 100+0, 200+40 = (100, 240).
TEST_F(StationTest, SeatPointsDependOnWhoAsksAndSurviveTheClone) {
    GSeat* seat = PlaceSeat("chair");
    ASSERT_NE(seat, nullptr);
    EXPECT_STREQ(seat->GetClassName(), "GSeat");
    EXPECT_TRUE(seat->IsKindOf(GGameObject::sClassId));
    EXPECT_TRUE(seat->CanHold());
    EXPECT_TRUE(seat->IsEditable());
    GMainHeroine heroine;
    GPersonage helper;
    ExpectPoint(seat->GetApproachPoint(&heroine), 110, 220, "heroine");
    ExpectPoint(seat->GetApproachPoint(&helper), 90, 225, "another personage");
    ExpectPoint(seat->GetApproachPoint(nullptr), 90, 225, "nobody");
    ExpectPoint(seat->GetLandingPoint(), 100, 240, "landing");

    // The clone is checked at (0, 0), so the expected points equal the raw offsets, which shows
    // that the offsets were carried into the copy.
    std::unique_ptr<GGameObject> copy(seat->Clone());
    copy->SetPosition(0, 0);
    ExpectPoint(copy->GetApproachPoint(&heroine), 10, 20, "clone");
    ExpectPoint(copy->GetLandingPoint(), 0, 40, "clone");

    GPreparationQueue* queue = PlaceQueue("queue");
    ASSERT_NE(queue, nullptr);
    // A queue gives the same point_approach result, 300+10, 100+20 = (310, 120), whoever asks.
    ExpectPoint(queue->GetApproachPoint(&heroine), 310, 120, "queue, heroine");
    ExpectPoint(queue->GetApproachPoint(&helper), 310, 120, "queue, helper");
    EXPECT_FALSE(queue->HasPendingTask(false));
}

// The scene list is filled by StartGame, so before it the seat reports nothing pending.
TEST_F(StationTest, AnySceneRemovedFromASeatEmptiesItsListAndAFreedSeatOffersThemAgain) {
    GSeat* seat = PlaceSeat("chair");
    ASSERT_NE(seat, nullptr);
    EXPECT_FALSE(seat->HasPendingTask(false));
    seat->StartGame();
    EXPECT_EQ(seat->GetScenes(), (std::vector<str>{"hair", "makeup", "nails"}));
    EXPECT_TRUE(seat->HasPendingTask(false));

    // An empty name returns 0 and an unknown scene returns -1. Neither one touches the list.
    EXPECT_EQ(seat->RemoveScene("", true), 0);
    EXPECT_EQ(seat->RemoveScene("judging", true), -1);
    EXPECT_EQ(seat->GetScenes().size(), 3u);
    // Removing any one known scene clears all three, and with them the pending task.
    EXPECT_EQ(seat->RemoveScene("makeup", false), 1);
    EXPECT_TRUE(seat->GetScenes().empty());
    EXPECT_FALSE(seat->HasPendingTask(false));
    EXPECT_EQ(seat->RemoveScene("nails", true), 1) << "a known scene, even one not offered";

    // Freeing the seat returns 1 and refills the list with every configured scene.
    EXPECT_EQ(seat->SetOccupant(nullptr), 1);
    EXPECT_EQ(seat->GetScenes().size(), 3u) << "free again: every scene offered";
    seat->Block("hair");
    EXPECT_FALSE(seat->HasPendingTask(false)) << "blocked";
}

// Three holders are placed: a seat, a queue, and a seat without a visual, which is built with an
// empty visual argument.
TEST_F(StationTest, HoldersTakeAGirlFromHerOldHolderAndKeepHerAtTheirLandingPoint) {
    GSeat* seat = PlaceSeat("chair");
    GPreparationQueue* queue = PlaceQueue("queue");
    GSeat* bare = PlaceSeat("bare", "");
    ASSERT_TRUE(seat != nullptr && queue != nullptr && bare != nullptr);
    TFixtureGirl girl;
    // A null object is refused with 0, and so is a girl offered to the seat without a visual; she
    // stays unheld.
    EXPECT_EQ(queue->TakeObject(nullptr), 0);
    EXPECT_EQ(bare->TakeObject(&girl), 0) << "no visual";
    EXPECT_EQ(girl.GetHolder(), nullptr);

    ASSERT_EQ(queue->TakeObject(&girl), 1);
    EXPECT_EQ(girl.GetHolder(), queue);
    EXPECT_EQ(queue->GetOccupant(), &girl);
    // The queue holds her at point_landing: 300+3, 100-4 = (303, 96).
    ExpectPoint(girl.GetPosition(), 303, 96, "in the queue");

    seat->StartGame();
    seat->RemoveScene("hair", false);
    // Taking her makes the queue let go of her, so one girl never has two holders.
    ASSERT_EQ(seat->TakeObject(&girl), 1);
    EXPECT_EQ(queue->GetOccupant(), nullptr) << "her old holder let her go";
    EXPECT_EQ(seat->GetOccupant(), &girl);
    EXPECT_EQ(girl.GetHolder(), seat);
    ExpectPoint(girl.GetPosition(), 103, 196, "on the seat");

    seat->SetPosition(120, 230);
    // PlaceOccupant re-applies the landing offset after a move: 120+3, 230-4 = (123, 226).
    seat->PlaceOccupant();
    ExpectPoint(girl.GetPosition(), 123, 226, "moved with the seat");
    EXPECT_TRUE(seat->GetScenes().empty());
    seat->SetOccupant(nullptr);
    EXPECT_EQ(seat->GetScenes().size(), 3u);
}

TEST_F(StationTest, AGirlSeatedTakesTheSeatsTimeFactorForHerFirstScene) {
    GSeat* seat = PlaceSeat("chair");
    // GetRealTaskName stores the scene it is asked about in the global asked and maps it to
    // hairstyle. The base time of 250 is then scaled by the seat.
    GGameObject* girl = Place("girl",
                              "{ class_name = 'GStudent', scenes = { 'hair' }, "
                              "tasks = { hairstyle = { tick_count = 3, delay = 100 } } }",
                              "{ name = 'girl' }",
                              "function GetRealTaskName(t) asked = t return 'hairstyle' end\n"
                              "function GetTaskBaseTime(t) return 250 end");
    ASSERT_TRUE(seat != nullptr && girl != nullptr);
    girl->AddScene("hair", false);
    // The seat's upgrade value is the time factor read during TakeObject, so it has to be set
    // before the take.
    seat->GetUpgradeData().mValue = 1.5;
    ASSERT_EQ(seat->TakeObject(girl), 1);
    EXPECT_EQ(Text(girl, "asked"), "hair");
    // 250 × 1.5 = 375, which is the total for the task's three ticks.
    EXPECT_EQ(girl->GetTaskTime("hairstyle"), 375) << "250 x 1.5 over three ticks of 125";
}

// The queues are registered in order q1 to q4. That order decides which queue counts as the front.
TEST_F(StationTest, OccupiedPreparationQueuesCloseUpAtTheFront) {
    GLogicalManager& manager = GLogicalManager::Instance();
    std::vector<GPreparationQueue*> queues;
    for (const char* name : {"q1", "q2", "q3", "q4"}) {
        queues.push_back(PlaceQueue(name));
        ASSERT_NE(queues.back(), nullptr);
        manager.RegisterObject(queues.back());
    }
    TFixtureGirl first;
    TFixtureGirl second;
    TFixtureGirl third;
    queues[1]->TakeObject(&first);
    queues[3]->TakeObject(&second);
    // Before compacting, first is in q2 and second is in q4. Compacting moves them to q1 and q2,
    // keeps their order, and updates each girl's holder.
    manager.CompactPreparationQueues();
    EXPECT_EQ(queues[0]->GetOccupant(), &first);
    EXPECT_EQ(queues[1]->GetOccupant(), &second);
    EXPECT_EQ(queues[2]->GetOccupant(), nullptr);
    EXPECT_EQ(queues[3]->GetOccupant(), nullptr);
    EXPECT_EQ(second.GetHolder(), queues[1]);

    queues[3]->TakeObject(&third);
    // q1 is emptied and first's holder is cleared by hand, so that both sides agree she has left.
    queues[0]->SetOccupant(nullptr);
    first.SetHolder(nullptr);
    // q2 (second) moves to q1 and q4 (third) moves to q2: two moves. A second pass finds nothing
    // to move and returns 0.
    EXPECT_EQ(GLogicalManager::CloseUp(manager.GetPreparationQueues()), 2);
    EXPECT_EQ(queues[0]->GetOccupant(), &second);
    EXPECT_EQ(queues[1]->GetOccupant(), &third);
    EXPECT_EQ(GLogicalManager::CloseUp(manager.GetPreparationQueues()), 0) << "closed up";
}

TEST_F(StationTest, TheEditorMovesSeatsQueuesAndItemsAndPlayGivesTheSeatItsChair) {
    GSeat* seat = PlaceSeat("chair");
    GPreparationQueue* queue = PlaceQueue("queue");
    ASSERT_TRUE(seat != nullptr && queue != nullptr);
    // Edit mode gives both stations a GMStr_Edit strategy and turns on mouse input.
    seat->SetEditMode(true, 1);
    queue->SetEditMode(true, 1);
    EXPECT_NE(dynamic_cast<GMStr_Edit*>(seat->GetStrategy()), nullptr);
    EXPECT_NE(dynamic_cast<GMStr_Edit*>(queue->GetStrategy()), nullptr);
    EXPECT_TRUE(seat->IsMouseEnabled());
    // Leaving edit mode gives the seat a GMStr_Chair aimed at the seat itself. The queue is left
    // with no strategy.
    seat->SetEditMode(false, 1);
    queue->SetEditMode(false, 1);
    EXPECT_NE(dynamic_cast<GMStr_Chair*>(seat->GetStrategy()), nullptr);
    EXPECT_EQ(seat->GetStrategy()->GetTarget(), seat);
    EXPECT_EQ(queue->GetStrategy(), nullptr);
}

// A pacifier item that notes the looks it is given.
class TRecordingItem final : public GPacifierObject {
public:
    // Appends each requested look followed by ";", so a test can read the full sequence. It
    // returns 7, which SetItemState hands back as its duration.
    int SetLookState(const str& state) override {
        mStates += std::string(state.CStr()) + ";";
        return 7;
    }

    std::string mStates;
};

// The container's reset task takes two ticks with delay 1.
const char kContainerType[] = "{ class_name = 'GPacifierContainer', xml_anim = 'station', "
                              "tasks = { reset = { tick_count = 2, delay = 1 } } }";
// The begin and timer hooks both return 1 so the reset can run. The end hook appends its argument
// to the global resets, so a test can see each completed reset.
const char kContainerFunctions[] = "resets = ''\n"
                                   "function resetBeginTask(r) return 1 end\n"
                                   "function resetTaskTimer(n) return 1 end\n"
                                   "function resetEndTask(r) resets = resets .. r .. ';' end\n";

TEST_F(StationTest, ItemLooksFollowTheirUpgradeLevelTheItemSetAndTheFlag) {
    struct TCase {
        int level;
        int set;
        int flag;
        const char* states;
    };
    // Each case gives level, set, flag and the looks expected. For example, level 0, set 0, flag 0
    // gives upgrade_1, and the same with flag 1 gives upgrade_2. Level 2 with flag 1 goes past
    // upgrade_3 and sets nothing. Level 3 or -2, set 3 or -1, and flag 2 also set nothing.
    const TCase cases[] = {
        {-1, 0, 0, "upgrade_0;"},
        {-1, 1, 0, "upgrade_2_0;"},
        {-1, 2, 0, "upgrade_3_0;"},
        {-1, 0, 1, "upgrade_1;"},
        {-1, 1, 1, "upgrade_2;"},
        {-1, 2, 1, "upgrade_3;"},
        {0, 0, 0, "upgrade_1;"},
        {0, 1, 0, "upgrade_2;"},
        {0, 2, 0, "upgrade_3;"},
        {0, 0, 1, "upgrade_2;"},
        {0, 1, 1, "upgrade_3;"},
        {0, 2, 1, "upgrade_3;"},
        {1, 0, 0, "upgrade_2;"},
        {1, 2, 0, "upgrade_2;"},
        {1, 1, 1, "upgrade_3;"},
        {2, 0, 0, "upgrade_3;"},
        {2, 2, 0, "upgrade_3;"},
        {2, 0, 1, ""},
        {2, 2, 1, ""},
        {3, 0, 0, ""},
        {-2, 0, 0, ""},
        {0, 3, 0, ""},
        {0, -1, 1, ""},
        {0, 0, 2, ""},
    };
    auto* placed = dynamic_cast<GPacifierContainer*>(Place("box", kContainerType, "{}"));
    ASSERT_NE(placed, nullptr);
    // The table describes looks during the upgrade phase, so the test asserts that the placed
    // container is in it.
    ASSERT_TRUE(placed->IsInUpgradePhase());
    for (const TCase& c : cases) {
        // A fresh item for each case, so mStates holds only that case's looks.
        TRecordingItem item;
        item.SetUpgradeLevel(c.level);
        placed->CPP_SetSet(c.set);
        const int duration = placed->SetItemState(&item, c.flag);
        EXPECT_EQ(item.mStates, c.states) << c.level << " " << c.set << " " << c.flag;
        // When no look is set the duration is 0. Otherwise it is the 7 returned by the recording
        // item.
        EXPECT_EQ(duration, item.mStates.empty() ? 0 : 7) << c.level << " " << c.set;
    }

    // In play the first set's first level comes in with its effect.
    GPacifierContainer playing;
    // The container here is built directly rather than placed. Level 0 with flag 0 and level -1
    // with flag 1 both map to upgrade_1, and here that look is followed by show_fx.
    for (const int level : {0, -1}) {
        TRecordingItem item;
        item.SetUpgradeLevel(level);
        playing.SetItemState(&item, level == 0 ? 0 : 1);
        EXPECT_EQ(item.mStates, "upgrade_1;show_fx;") << level;
    }
}

TEST_F(StationTest, ScriptsPinOrFreeItemsByIndexFromOne) {
    auto* box = dynamic_cast<GPacifierContainer*>(Place("box", kContainerType, "{}"));
    ASSERT_NE(box, nullptr);
    TRecordingItem first;
    TRecordingItem second;
    box->AddItem(&first);
    box->AddItem(&second);
    // Adding first a second time leaves the list unchanged.
    box->AddItem(&first);
    ASSERT_EQ(box->GetItems().size(), 2u) << "an item is listed once";
    EXPECT_EQ(first.GetContainer(), box);

    // Indices count from 1, so index 0 and index -4 both return 0. The second argument is the
    // kind: with no strategy, kind 2 on item 2 with value 0 leaves it at level 1.
    Run(box, "r = { CPP_SetItem(0, 1, 1), CPP_SetItem(3, 1, 1), CPP_SetItem(1, 5, 0), "
             "CPP_SetItem(2, 2, 0), CPP_SetItem(1, 1, 2), CPP_SetItem(-4, 2, 0) }");
    std::unique_ptr<TLuaTable> results(box->GetScript().GetGlobalTable("r"));
    ASSERT_NE(results, nullptr);
    // The return value of each of the six calls, in order. They are read back from the script
    // table starting at index 1.
    const double expected[] = {0, 2, 3, 7, 7, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(results->GetNumberAt(i + 1), expected[i]) << "call " << i + 1;
    }
    EXPECT_EQ(second.GetUpgradeLevel(), 1) << "kind 2 without a strategy: one level more";
    EXPECT_FALSE(second.IsFixed());
    EXPECT_EQ(second.mStates, "upgrade_2;");
    EXPECT_EQ(first.GetUpgradeLevel(), 2);
    EXPECT_TRUE(first.IsFixed());
    EXPECT_EQ(first.mStates, "upgrade_3;");

    // The recorded looks are cleared so that the next checks see only what the refresh and the
    // state changes set.
    first.mStates.clear();
    second.mStates.clear();
    // The refresh skips first, which the script pinned. It gives second, at level 1, upgrade_3.
    EXPECT_EQ(box->RefreshItems(1), 2);
    EXPECT_EQ(first.mStates, "") << "pinned by the script";
    EXPECT_EQ(second.mStates, "upgrade_3;");
    // Setting the container to upgrade_2 reapplies the looks with flag 1. Setting it to normal
    // reapplies them with flag 0, which gives upgrade_2 for level 1, as in the table.
    box->SetVisualState(str("upgrade_2"));
    EXPECT_EQ(second.mStates, "upgrade_3;upgrade_3;") << "the container's upgrade_2: flag 1";
    box->SetVisualState(str("normal"));
    EXPECT_EQ(second.mStates, "upgrade_3;upgrade_3;upgrade_2;");

    box->SetStrategy(new GMStr_Edit);
    Run(box, "r = CPP_SetItem(2, 2, 0)");
    // With a strategy set, the same call sets the level to the value itself, 0.
    EXPECT_EQ(second.GetUpgradeLevel(), 0) << "kind 2 with a strategy: the value itself";
    Run(box, "r = CPP_SetItem(1, 0, 0)");
    EXPECT_EQ(Number(box, "r"), 0) << "no level to remove the item from";
}

TEST_F(StationTest, TakingTheLastVisibleItemResetsThemAllAfterTheFirstItemsResetTime) {
    auto* box = dynamic_cast<GPacifierContainer*>(
        Place("box", kContainerType, "{ name = 'box' }", kContainerFunctions));
    ASSERT_NE(box, nullptr);
    std::vector<GPacifierObject*> items;
    // The first item gets reset_time 300 and the second 500, so the container's reset time shows
    // which item supplies it.
    for (const char* name : {"soother", "dummy"}) {
        const std::string time = items.empty() ? "300" : "500";
        auto* item = dynamic_cast<GPacifierObject*>(
            Place(name,
                  "{ class_name = 'GPacifierObject', container = 'box', poise_boost = 4, "
                  "reset_time = " +
                      time + ", point_approach = { x = 1, y = 2 } }",
                  std::string("{ name = '") + name + "', pos_x = 50, pos_y = 60 }"));
        ASSERT_NE(item, nullptr);
        items.push_back(item);
    }
    std::vector<GGameObject*> holders{items[0], box};
    // PickHolder returns 1 when the list holds the named container, and 0 when it holds only the
    // item. Both items join the box in the order they were placed.
    EXPECT_EQ(items[0]->PickHolder(holders), 1);
    EXPECT_EQ(items[1]->PickHolder(holders), 1);
    std::vector<GGameObject*> none{items[0]};
    EXPECT_EQ(items[1]->PickHolder(none), 0);
    EXPECT_EQ(box->GetItems(), (std::vector<GPacifierObject*>{items[0], items[1]}));
    EXPECT_EQ(items[1]->GetPoiseBoost(), 4);
    // The item at (50, 60) with approach offset (1, 2) gives (51, 62).
    ExpectPoint(items[1]->GetApproachPoint(nullptr), 51, 62, "item approach");

    box->StartGame();
    for (GPacifierObject* item : items) {
        item->StartGame();
        EXPECT_TRUE(item->IsVisible());
        EXPECT_TRUE(item->HasPendingTask(false));
        // Right after StartGame each item has a task pending when asked with false, but not when
        // asked with true.
        EXPECT_FALSE(item->HasPendingTask(true));
    }
    items[1]->SetPlace(TVec2(400, 400), 10000);
    // A used item goes back home from (400, 400) to (50, 60), hides, and counts down its own
    // reset_time of 500.
    items[1]->ReturnHome(true);
    ExpectPoint(items[1]->GetPosition(), 50, 60, "back home");
    EXPECT_FALSE(items[1]->IsVisible());
    EXPECT_EQ(items[1]->GetHiddenCountdown(), 500);
    EXPECT_EQ(box->GetCurrentTask(), nullptr) << "one item is still there";

    // Returning without use leaves the item visible and starts nothing.
    items[0]->ReturnHome(false);
    EXPECT_TRUE(items[0]->IsVisible()) << "dropped without use";
    EXPECT_EQ(box->GetCurrentTask(), nullptr);
    items[0]->ReturnHome(true);
    // The last visible item returning after use starts the container's reset. The reset takes its
    // time, 300, from the first item, not from the item returned last.
    ASSERT_NE(box->GetCurrentTask(), nullptr);
    EXPECT_EQ(box->GetCurrentTask()->GetName(), str("reset"));
    EXPECT_EQ(box->GetTaskTime("reset"), 300) << "the first item's reset time";
    // After the first tick the returned item is hidden.
    Tick(150);
    EXPECT_FALSE(items[0]->IsVisible());
    Tick(150);
    Tick(150);
    // Once the reset ends, its end hook has logged one reset, the task is cleared, and every item
    // is visible again.
    EXPECT_EQ(Text(box, "resets"), "0;");
    EXPECT_EQ(box->GetCurrentTask(), nullptr);
    for (GPacifierObject* item : items) {
        EXPECT_TRUE(item->IsVisible());
    }
}

TEST_F(StationTest, ABoughtContainerRaisesItsItemsRunsItsRecordAndMovesThemAlong) {
    // Two purchase records for box. Each start_command sets the poise boost that goes with its
    // level.
    WriteGameData("Upgrades = { objects = { { name = 'box', "
                  "{ level = 1, upgrade_level = 0, start_command = 'BaseType.poise_boost = 9' }, "
                  "{ level = 2, upgrade_level = 1, start_command = 'BaseType.poise_boost = 12' } "
                  "} } }");
    mGameData.Load();
    auto* box = dynamic_cast<GPacifierContainer*>(
        Place("box", kContainerType, "{ name = 'box', pos_x = 200, pos_y = 300 }"));
    ASSERT_NE(box, nullptr);
    // The box starts out saved at level 0.
    ASSERT_EQ(box->GetSavedUpgradeLevel(), 0);
    std::vector<GPacifierObject*> items;
    for (const char* name : {"soother", "dummy"}) {
        auto* item = dynamic_cast<GPacifierObject*>(
            Place(name, "{ class_name = 'GPacifierObject', poise_boost = 4, reset_time = 50 }",
                  std::string("{ name = '") + name + "', pos_x = 210, pos_y = 310 }"));
        ASSERT_NE(item, nullptr);
        box->AddItem(item);
        items.push_back(item);
    }
    // The second item is pinned before the purchase, so the upgrade must pass over it.
    items[1]->SetFixed(true);
    box->EnterUpgradeMode(1);
    EXPECT_NE(box->GetStrategy(), nullptr);
    // The purchase ends the upgrade strategy and raises the box and the unpinned item to level 1.
    // The item runs the start_command of the record for the level it was placed at, which sets its
    // boost to 9.
    box->Upgrade();
    EXPECT_EQ(box->GetStrategy(), nullptr);
    EXPECT_EQ(box->GetUpgradeLevel(), 1);
    EXPECT_EQ(items[0]->GetUpgradeLevel(), 1);
    EXPECT_EQ(items[0]->GetPoiseBoost(), 9) << "the record of the level it was placed with";
    EXPECT_EQ(items[1]->GetUpgradeLevel(), 0) << "pinned by a script";
    EXPECT_EQ(items[1]->GetPoiseBoost(), 4);

    // Leaving upgrade mode ends the phase and keeps the raised item in play.
    box->LeaveUpgradeMode(1);
    EXPECT_FALSE(box->IsInUpgradePhase());
    EXPECT_FALSE(items[0]->WantsDestroy());

    box->SetEditMode(true, 1);
    EXPECT_NE(dynamic_cast<GMStr_Edit*>(box->GetStrategy()), nullptr);
    // Moving the box from (200, 300) to (230, 290) is a shift of (30, -10). It takes the items
    // from (210, 310) to (240, 300).
    box->SetPosition(230, 290);
    box->PlaceOccupant();
    for (GPacifierObject* item : items) {
        ExpectPoint(item->GetPosition(), 240, 300, item->GetName().CStr());
    }
    // A second placement without another move leaves the items where they are, so only the shift
    // since the last placement is applied.
    box->PlaceOccupant();
    ExpectPoint(items[0]->GetPosition(), 240, 300, "no further move");
}

TEST_F(StationTest, AContainerDeletedBeforeItsItemsLeavesThemNothingToReach) {
    auto* box = dynamic_cast<GPacifierContainer*>(Place("box", kContainerType, "{}"));
    ASSERT_NE(box, nullptr);
    auto item = std::make_unique<TRecordingItem>();
    auto other = std::make_unique<TRecordingItem>();
    box->AddItem(item.get());
    box->AddItem(other.get());
    // Deleting an item takes it off its container's list.
    other.reset();
    EXPECT_EQ(box->GetItems().size(), 1u) << "a deleted item leaves its container";
    // Clearing the fixture's objects deletes the box while the item still exists. The item then
    // reports no container, and Show and ReturnHome still run on it.
    mObjects.clear();
    EXPECT_EQ(item->GetContainer(), nullptr);
    item->Show(true);
    item->ReturnHome(true);
    item.reset();
}

// Offers box only on level 5, at upgrade level 1.
const char kUnofferedBoxGameData[] =
    "Upgrades = { objects = { { name = 'box', { level = 5, upgrade_level = 1 } } } }";

// A hall of one container and three items. Each item names box as its container.
const char kBoxStage[] = R"(
LevelData = {
  level = { goal = 50, expert = 100 },
  hall = { BaseType = 'types', BaseData = 'data',
    box = { included = true, base_type = 'box' },
    soother = { included = true, base_type = 'item' },
    dummy = { included = true, base_type = 'item' },
    rattle = { included = true, base_type = 'item' } },
}
Objects = {
  types = { box = { class_name = 'GPacifierContainer' },
            item = { class_name = 'GPacifierObject', container = 'box' } },
  data = { box = { name = 'box', base_type = 'box' },
           soother = { name = 'soother', base_type = 'item' },
           dummy = { name = 'dummy', base_type = 'item' },
           rattle = { name = 'rattle', base_type = 'item' } },
}
function LevelTimerFunc(tick) end
)";

TEST_F(StationTest, AContainerNotOfferedYetTakesItsItemsAlongWhenItGoes) {
    WriteGameData(kUnofferedBoxGameData);
    WriteStage(kBoxStage);
    ASSERT_TRUE(Start(5));
    GLevel* level = Level();
    auto count = [&level](const char* className) {
        int found = 0;
        for (GGameObject* object : level->GetObjects()) {
            found += str(object->GetClassName()) == str(className) ? 1 : 0;
        }
        return found;
    };
    ASSERT_EQ(count("GPacifierContainer"), 1) << "offered on level 5";
    ASSERT_EQ(count("GPacifierObject"), 3);
    // On level 5 the container is on offer, so updating the holders keeps all four objects.
    level->UpdateHolders();
    EXPECT_EQ(count("GPacifierContainer"), 1);
    EXPECT_EQ(count("GPacifierObject"), 3);

    mGameData.DestroyLevel();
    // On level 3 the box is neither offered nor bought, but it stays until the holders are
    // updated.
    ASSERT_TRUE(mGameData.StartLevel(3, 1));
    level = Level();
    ASSERT_EQ(count("GPacifierContainer"), 1) << "kept: nothing offered, nothing bought";
    ASSERT_EQ(count("GPacifierObject"), 3);
    level->UpdateHolders();
    // Updating the holders then removes the container and every one of its items.
    EXPECT_EQ(count("GPacifierContainer"), 0);
    EXPECT_EQ(count("GPacifierObject"), 0) << "every item went, none skipped";
}

// The items belong to their container's purchase: when play starts they stay only where the
// container was bought, on this level or an earlier one, or is not for sale.
TEST_F(StationTest, ItemsStayInPlayOnlyWithTheirContainerBoughtOrNotForSale) {
    // offeredNow puts box on sale only on level 5. offeredBefore also has a level 4 entry, so an
    // index of 1 means it was bought earlier.
    const char* const offeredNow =
        "Upgrades = { objects = { { name = 'box', { level = 5, upgrade_level = 0 } } } }";
    const char* const offeredBefore = "Upgrades = { objects = { { name = 'box', "
                                      "{ level = 4, upgrade_level = 0 }, "
                                      "{ level = 5, upgrade_level = 1 } } } }";
    const struct {
        const char* what;
        const char* gameData;
        int indexBought; // the container's upgrade index the player's progress holds
        bool buyNow;
        bool kept;
    } kCases[] = {
        {"offered, not bought", offeredNow, 0, false, false},
        {"bought now", offeredNow, 0, true, true},
        {"bought on an earlier level", offeredBefore, 1, false, true},
        {"not for sale", "", 0, false, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        WriteGameData(c.gameData);
        WriteStage(kBoxStage);
        // The player's progress reports the case's upgrade index for box and 0 for anything else.
        Main("function GetUpgradeIndex(object, level) if object == 'box' then return " +
             std::to_string(c.indexBought) + " end return 0 end");
        // Each case's offers only.
        mGameData.Reload();
        ASSERT_TRUE(mGameData.StartLevel(5, 1));
        GLevel* level = Level();
        // Collects the containers on the current level by dynamic type.
        const auto boxes = [level] {
            std::vector<GPacifierContainer*> found;
            for (GGameObject* object : level->GetObjects()) {
                if (auto* box = dynamic_cast<GPacifierContainer*>(object)) {
                    found.push_back(box);
                }
            }
            return found;
        };
        ASSERT_EQ(boxes().size(), 1u);
        GPacifierContainer* box = boxes()[0];
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(box->GetItems().size(), 3u);
        if (c.buyNow) {
            // Only the bought-now case buys the box before the upgrade phase ends.
            box->Upgrade();
        }
        // Ending the upgrade phase decides the items' fate. All three stay, or none do, while the
        // container always stays.
        level->EndUpgradePhase();
        int items = 0;
        for (GGameObject* object : level->GetObjects()) {
            items += object->IsKindOf(GPacifierObject::sClassId) ? 1 : 0;
        }
        EXPECT_EQ(items, c.kept ? 3 : 0);
        EXPECT_EQ(boxes().size(), 1u) << "the container stays";
        // Each case destroys its level, so the next case starts the level afresh.
        mGameData.DestroyLevel();
    }
}

} // namespace
} // namespace gstations_test
