// The judging objects: the places, the judging scene letting girls in with its combo count and
// enter delay, and the door with its digits, clicks and tussle countdown.
#include "game/world/GBaseLogicalScene.h"
#include "game/world/GJudgingQueue.h"
#include "game/world/GJudgingScene.h"
#include "game/world/GJudgingSceneDoor.h"
#include "tests/game/world/judging_fixture.h"

#include <gtest/gtest.h>

namespace {

using world_test::TJudgingTest;

// The fixture adds three small readers over the state the judging objects leave behind: a scene's
// script number, the door's journal text, and a visual child's state. Tests then check results
// rather than calls.
class JudgingObjectsTest : public TJudgingTest {
protected:
    // The scene keeps its delay as a script number. Truncating it to int lets the tests compare
    // whole values such as 15, 1 or 0.
    static int CheckDelay(GGameObject* scene) {
        return static_cast<int>(Number(scene, "check_enter_delay"));
    }
    // "ran" is the door's journal. Each step appends a word ending in ';', as in "first;possible
    // 0;begin;", so one string comparison checks both which steps ran and their order.
    static std::string DoorRan(GGameObject* door) { return Text(door, "ran"); }
    // GetChild's result is dereferenced at once, so the named child must exist on the visual. The
    // match is by state key, built from the same string the object would set.
    static bool Shows(const GVObject* visual, const char* child, const char* state) {
        return visual->GetChild(child)->GetStateKey() == GStateKey::FromString(state);
    }
};

// The objects come from the fixture's definitions. The clones must report the same enter delay
// 1500, combo scores {5, 10}, landing offset y 10 and capacity 1 as those definitions.
TEST_F(JudgingObjectsTest, TheFactoryMakesTheThreeClassesAndClonesCopyTheirDefinitions) {
    GJudgingQueue* place = AddPlace("p0", 300);
    GJudgingScene* scene = AddJudgingScene();
    GJudgingSceneDoor* door = AddDoor();
    ASSERT_NE(place, nullptr);
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(door, nullptr);
    EXPECT_STREQ(place->GetClassName(), "GJudgingQueue");
    EXPECT_STREQ(scene->GetClassName(), "GJudgingScene");
    EXPECT_STREQ(door->GetClassName(), "GJudgingSceneDoor");
    EXPECT_TRUE(place->IsKindOf(GGameObject::sClassId));
    EXPECT_FALSE(place->IsKindOf(GJudgingScene::sClassId));
    EXPECT_NE(GJudgingQueue::sClassId, GJudgingSceneDoor::sClassId);
    // The manager registers places as a list but holds only one judging scene and one door.
    EXPECT_EQ(Manager().GetJudgingPlaces(), std::vector<GGameObject*>{place});
    EXPECT_EQ(Manager().GetJudgingScene(), scene);
    EXPECT_EQ(Manager().GetJudgingDoor(), door);

    std::unique_ptr<GGameObject> placeCopy(place->Clone());
    EXPECT_EQ(placeCopy->GetApproachPoint(nullptr).y, 30.0f);
    std::unique_ptr<GGameObject> copy(scene->Clone());
    auto* sceneCopy = dynamic_cast<GJudgingScene*>(copy.get());
    ASSERT_NE(sceneCopy, nullptr);
    EXPECT_EQ(sceneCopy->GetEnterDelay(), 1500);
    EXPECT_EQ(sceneCopy->GetComboScores(), (std::vector<int>{5, 10}));
    EXPECT_EQ(sceneCopy->GetLandingOffset().y, 10.0f);
    std::unique_ptr<GGameObject> doorCopy(door->Clone());
    EXPECT_EQ(dynamic_cast<GJudgingSceneDoor*>(doorCopy.get())->GetCapacity(), 1);
    // The judges stand beside the stand, by the judges' offset.
    ASSERT_NE(scene->GetJudges(), nullptr);
    EXPECT_EQ(scene->GetJudges()->mDeltaX, 430.0f);
    EXPECT_EQ(scene->GetJudges()->mDeltaY, 180.0f);
}

// Three requests give a delay of 15 and zero requests give 0. The value OnJudgingDone receives
// does not choose the outcome: with requests left the delay stays and the judges go idle, and with
// none left they turn invisible and the main script runs "hide;".
TEST_F(JudgingObjectsTest, EnterRequestsSetTheCheckDelayAndAJudgingsEndKeepsItOrHidesTheJudges) {
    GJudgingScene* scene = AddJudgingScene();
    scene->SetEnterRequests(3);
    EXPECT_EQ(CheckDelay(scene), 15);
    scene->SetEnterRequests(0);
    EXPECT_EQ(CheckDelay(scene), 0);

    scene->SetEnterRequests(2);
    scene->SetJudgesState("judges_happy");
    scene->OnJudgingDone(0);
    EXPECT_EQ(CheckDelay(scene), 15) << "the requests decide, not the count";
    EXPECT_EQ(scene->GetJudges()->GetStateKey(), GStateKey::FromString("judges_idle"));
    EXPECT_EQ(MainText("shown"), "");

    scene->SetEnterRequests(0);
    scene->OnJudgingDone(4);
    EXPECT_EQ(CheckDelay(scene), 0);
    EXPECT_EQ(scene->GetJudges()->GetStateKey(), GStateKey::FromString("invisible"));
    EXPECT_EQ(MainText("shown"), "hide;") << "nothing was judged yet";
}

// Four girls who all want "judging_a" sit on four places in row order. Each enter request moves
// the next seated girl onto the stand, so the combo grows with each girl of the same scene.
TEST_F(JudgingObjectsTest, GirlsOfOneSceneLetInOneAfterTheOtherCountTheCombo) {
    GJudgingScene* scene = AddJudgingScene();
    std::vector<GJudgingQueue*> row = AddRow(4);
    for (size_t i = 0; i < row.size(); ++i) {
        Seat(row[i], AddGirl("girl" + std::to_string(i), "judging_a"));
    }
    BeginPlay();
    scene->SetEnterRequests(4);
    struct TStep {
        int count;
        int bonus;
        int shownCount;
    };
    // Each entry is combo count, bonus, shown count. The count grows 0, 1, 2 and then stays at 2,
    // since there are only two combo scores, 5 and 10. The shown count is the count plus one once
    // a combo runs (2, then 3), and 0 before it.
    const TStep steps[] = {{0, 0, 0}, {1, 5, 2}, {2, 10, 3}, {2, 10, 3}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        GGameObject* girl = row[i]->GetOccupant();
        ASSERT_NE(girl, nullptr);
        // Each call takes the girl from the first occupied place, so girl i leaves row[i] and
        // stands before the judges.
        scene->CPP_EnterDelayRequest();
        EXPECT_EQ(row[i]->GetOccupant(), nullptr);
        EXPECT_EQ(scene->GetOccupant(), girl) << "she stands before the judges";
        EXPECT_EQ(scene->GetLastEvent(), "judging_a");
        EXPECT_EQ(scene->GetComboCount(), steps[i].count);
        EXPECT_EQ(scene->GetComboBonus(), steps[i].bonus);
        int count = -1;
        str label;
        str key;
        // The bonus is the return value. The count, label and scene key come back through the
        // reference arguments; the label is not checked here.
        EXPECT_EQ(Manager().GetJudgingComboBonus(count, label, key), steps[i].bonus);
        EXPECT_EQ(count, steps[i].shownCount);
        EXPECT_EQ(key, "judging_a");
        // Once she is let in, the girl no longer carries the scene she came for.
        EXPECT_FALSE(girl->HasScene("judging_a"));
    }
    // Four entries use up exactly the four requests set before the loop.
    EXPECT_EQ(scene->GetEnterRequests(), 0);
}

// With empty places and a request still open, the scene sets its delay to 1 so it checks again.
// With no request left it sets 0 and stops asking.
TEST_F(JudgingObjectsTest, WithNobodyWaitingTheSceneAsksAgainWhileRequestsRemain) {
    GJudgingScene* scene = AddJudgingScene();
    AddRow(2);
    BeginPlay();
    scene->SetEnterRequests(1);
    scene->CPP_EnterDelayRequest();
    EXPECT_EQ(CheckDelay(scene), 1);
    scene->SetEnterRequests(0);
    scene->CPP_EnterDelayRequest();
    EXPECT_EQ(CheckDelay(scene), 0);
}

// A girl out of heart stays on her place until her own tick takes her away: the judges wait for
// her to go instead of letting her in, and then take the girl behind her.
TEST_F(JudgingObjectsTest, AGirlLeavingIsNotLetInAndTheNextOneComesAfterHer) {
    GJudgingScene* scene = AddJudgingScene();
    std::vector<GJudgingQueue*> row = AddRow(2);
    GStudent* leaving = AddGirl("leaving", "judging_a");
    GStudent* next = AddGirl("next", "judging_a");
    Seat(row[0], leaving);
    Seat(row[1], next);
    BeginPlay();
    scene->SetEnterRequests(2);
    // CPP_WantDestroy marks the first girl as leaving. The scene then lets nobody in on this call,
    // not even the girl behind her, and keeps a delay of 1.
    leaving->CPP_WantDestroy();
    scene->CPP_EnterDelayRequest();
    EXPECT_EQ(scene->GetOccupant(), nullptr);
    EXPECT_EQ(row[0]->GetOccupant(), leaving);
    EXPECT_EQ(CheckDelay(scene), 1) << "the judges ask again";

    // Removing her frees row[0], so the next request reaches row[1] and lets in the girl behind
    // her.
    Manager().RemoveObject(leaving, true);
    scene->CPP_EnterDelayRequest();
    EXPECT_EQ(scene->GetOccupant(), next);
}

TEST_F(JudgingObjectsTest, DoorNumbersShowTheirDigits) {
    GJudgingSceneDoor* door = AddDoor();
    struct TCase {
        int number;
        const char* tens;
        const char* ones;
    };
    // 7 hides the tens digit. 45 splits into 4 and 5. 120 shows as 99, like 99 itself. 10 keeps
    // its zero ones digit. 0 and -3 hide both digits. ShowNumber returns 1 in every case.
    const TCase cases[] = {{7, "hide_number", "value_7"},     {45, "value_4", "value_5"},
                           {120, "value_9", "value_9"},       {99, "value_9", "value_9"},
                           {10, "value_1", "value_0"},        {0, "hide_number", "hide_number"},
                           {-3, "hide_number", "hide_number"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(door->ShowNumber(c.number), 1);
        EXPECT_TRUE(Shows(door->GetVisual(), "number1", c.tens));
        EXPECT_TRUE(Shows(door->GetVisual(), "number2", c.ones));
    }
}

// A click on the closed door does nothing and leaves it active. OnQueueCount(1) opens it, and one
// click lets one girl in, which fills the capacity of 1, runs "first;possible 0;begin;" and closes
// the visual. A click on the full door only clears the active flag and changes no count, journal
// or visual state.
TEST_F(JudgingObjectsTest, AClickOpensTheQueueOnceAndAFullDoorOnlyLosesItsActiveFlag) {
    GJudgingSceneDoor* door = AddDoor();
    BeginPlay();
    EXPECT_EQ(door->CheckClick(), 0) << "closed";
    EXPECT_TRUE(door->IsActive());

    door->OnQueueCount(1);
    EXPECT_TRUE(door->IsOpen());
    EXPECT_TRUE(door->CanAcceptGirl());
    EXPECT_EQ(door->CheckClick(), 1);
    EXPECT_EQ(door->GetEntered(), 1);
    EXPECT_FALSE(door->CanAcceptGirl());
    EXPECT_EQ(DoorRan(door), "first;possible 0;begin;");
    EXPECT_EQ(door->GetVisual()->GetStateKey(), GStateKey::FromString("close"));

    door->SetActive(true);
    door->SetVisualState("normal");
    EXPECT_EQ(door->CheckClick(), 0);
    EXPECT_FALSE(door->IsActive());
    EXPECT_EQ(door->GetEntered(), 1);
    EXPECT_EQ(DoorRan(door), "first;possible 0;begin;");
    EXPECT_EQ(door->GetVisual()->GetStateKey(), GStateKey::FromString("normal"));
    // A full door also refuses a direct EnterQueue.
    EXPECT_EQ(door->EnterQueue(), 0);

    // The queue empties after a judging: closed again, and the heroine may go.
    door->OnQueueEmptied(0);
    // OnQueueEmptied resets the entered count to 0 and appends "end;" to the journal.
    EXPECT_FALSE(door->IsOpen());
    EXPECT_EQ(door->GetEntered(), 0);
    EXPECT_EQ(DoorRan(door), "first;possible 0;begin;end;");
}

// While the game state is 3, the check returns 0 and leaves the countdown at 1. Under state 2 the
// same countdown runs out: the check returns 1, logs "tick 0;" and reaches 0. A further check
// finds nothing armed and returns 0.
TEST_F(JudgingObjectsTest, ATussleDueDuringACarryWaitsForTheNextCheck) {
    GJudgingSceneDoor* door = AddDoor();
    BeginPlay();
    door->SetTussleCountdown(1);
    Manager().SetGameState(3);
    EXPECT_EQ(door->CPP_CheckTussle(0), 0);
    EXPECT_EQ(door->GetTussleCountdown(), 1);
    Manager().SetGameState(2);
    // Due now, with nobody waiting: no tussle, and no delay to wait either.
    EXPECT_EQ(door->CPP_CheckTussle(0), 1);
    EXPECT_EQ(door->GetTussleCountdown(), 0);
    EXPECT_EQ(DoorRan(door), "tick 0;");
    EXPECT_EQ(door->CPP_CheckTussle(0), 0);
}

// Both cases end with a countdown of 3. With no triggers the count is in single ticks, so a delay
// of 3 gives 3. With a trigger period of 500, a delay of 1500 also gives 3, since 1500 / 500 = 3.
TEST_F(JudgingObjectsTest, TussleCountdownsCountInTriggerPeriodsOrSingleTicksWithoutTriggers) {
    struct TCase {
        const char* triggers;
        int delay;
    };
    const TCase cases[] = {{"", 3}, {", triggers = { delay = 500 }", 1500}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.triggers);
        GJudgingSceneDoor* door = AddDoor(c.triggers);
        std::vector<GJudgingQueue*> row = AddRow(3);
        Seat(row[0], AddGirl("calm", "judging_a", 300));
        Seat(row[1], AddGirl("edgy", "judging_a", 100));
        BeginPlay();
        // The scene scripts read tussleDelay when the door arms the countdown; the empty log makes
        // each case's SceneLog start fresh.
        RunInScenes("tussleDelay = " + std::to_string(c.delay) + " log = ''");
        door->OnQueueCount(2);
        EXPECT_TRUE(door->IsTussleArmed());
        EXPECT_EQ(door->GetTussleCountdown(), 3);
        EXPECT_EQ(DoorRan(door), "first;possible 1;tick 3;");
        // Each due check appends "delay 100 <n>" to the scene log, taking 100 from the edgy girl's
        // value.
        EXPECT_EQ(door->CPP_CheckTussle(0), 1);
        EXPECT_EQ(door->CPP_CheckTussle(0), 1);
        EXPECT_EQ(SceneLog(), "delay 100 0;");
        // Due: the edgiest girl quarrels with her neighbour.
        EXPECT_EQ(door->CPP_CheckTussle(0), 1);
        EXPECT_EQ(SceneLog(), "delay 100 0;delay 100 1;");
        // After the tussle starts, the countdown is armed again at 3 and the journal gains a
        // second "tick 3;". The single live scene is the tussle.
        EXPECT_EQ(door->GetTussleCountdown(), 3);
        EXPECT_EQ(DoorRan(door), "first;possible 1;tick 3;tick 3;");
        ASSERT_EQ(Manager().GetLiveScenes().size(), 1U);
        EXPECT_EQ(Manager().GetLiveScenes()[0]->GetName(), "tussle");
        // Restart clears the objects so the next case starts from an empty world.
        Restart();
    }
}

// TakeObject refuses a null girl. It also refuses holders made only from a class name, which have
// no visual. In both cases it returns 0 and the girl stays without a holder.
TEST_F(JudgingObjectsTest, TakingRefusesNoGirlAndAnObjectWithoutVisual) {
    GJudgingQueue* place = AddPlace("p0", 300);
    GJudgingScene* scene = AddJudgingScene();
    auto* bare = dynamic_cast<GJudgingQueue*>(
        Add("bare", "{ class_name = 'GJudgingQueue' }", At("bare", 100, 100)));
    auto* bareScene = dynamic_cast<GJudgingScene*>(
        Add("barescene", "{ class_name = 'GJudgingScene' }", At("barescene", 100, 100)));
    ASSERT_NE(bare, nullptr);
    ASSERT_NE(bareScene, nullptr);
    GStudent* girl = AddGirl("amy", "judging_a");
    EXPECT_EQ(place->TakeObject(nullptr), 0);
    EXPECT_EQ(scene->TakeObject(nullptr), 0);
    EXPECT_EQ(bare->TakeObject(girl), 0);
    EXPECT_EQ(bareScene->TakeObject(girl), 0);
    EXPECT_EQ(girl->GetHolder(), nullptr);

    // Taken, she stands at the landing point in front of the place's visual.
    EXPECT_EQ(place->TakeObject(girl), 1);
    EXPECT_EQ(girl->GetHolder(), place);
    // The place sits at 300, and the girl's position 305, 390 comes from the landing point the
    // place computes. Her depth is the place's visual depth plus 1, so she draws in front of it.
    EXPECT_EQ(girl->GetPosition().x, 305.0f);
    EXPECT_EQ(girl->GetPosition().y, 390.0f);
    EXPECT_EQ(girl->GetVisual()->mDeltaZ, place->GetVisual()->mDeltaZ + 1.0f);
    // The stand takes her from the place, which waits again.
    EXPECT_EQ(scene->TakeObject(girl), 1);
    EXPECT_EQ(place->GetOccupant(), nullptr);
    EXPECT_EQ(scene->GetOccupant(), girl);
    EXPECT_EQ(girl->GetHolder(), scene);
}

// CPP_OnBeginGoToScene works without a heroine or a judging scene. With neither, the door's own
// journal still reads "end;first;end;": OnQueueCount(0) logs end, OnQueueCount(1) logs first, and
// OnQueueEmptied logs end and clears busy.
TEST_F(JudgingObjectsTest, TheDoorReachesTheHeroineAndTheJudgingSceneOnlyWhenTheyExist) {
    GJudgingSceneDoor* door = AddDoor();
    BeginPlay();
    // Neither exists: the door's own part still happens.
    Run(door, "CPP_OnBeginGoToScene()");
    EXPECT_TRUE(door->IsBusy());
    door->OnQueueCount(0);
    door->OnQueueCount(1);
    door->OnQueueEmptied(0);
    EXPECT_FALSE(door->IsBusy());
    EXPECT_EQ(DoorRan(door), "end;first;end;");

    GGameObject* heroine = AddHeroine();
    GJudgingScene* scene = AddJudgingScene();
    ASSERT_NE(heroine, nullptr);
    scene->SetJudgesState("invisible");
    // With a judging scene present, going to the scene wakes invisible judges to idle and runs
    // "hide;" in the main script.
    Run(door, "CPP_OnBeginGoToScene()");
    EXPECT_EQ(scene->GetJudges()->GetStateKey(), GStateKey::FromString("judges_idle"));
    EXPECT_EQ(MainText("shown"), "hide;");
    // Busy, the door passes the waiting count on to the judges.
    door->OnQueueCount(2);
    // The count of 2 becomes the scene's requests, and the scene sets its delay of 15 from them.
    EXPECT_EQ(Number(scene, "check_enter_delay"), 15);
    EXPECT_EQ(scene->GetEnterRequests(), 2);
    door->OnQueueEmptied(0);
    // Emptying the queue also sets the heroine's wait_task_exit script value to 1.
    EXPECT_EQ(Number(heroine, "wait_task_exit"), 1) << "she stops waiting at the door";
}

} // namespace
