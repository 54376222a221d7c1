// The logical manager's rules for the row of judging places: placements that move the row, the
// combo numbers along it, tussles between neighbours, the podium request, the end of a judging,
// the judges' score display and the judging door's clicks and drops.
#include "game/world/GBaseLogicalScene.h"
#include "game/world/GLevel.h"
#include "tests/game/world/judging_fixture.h"

#include <gtest/gtest.h>

namespace {

using world_test::TJudgingTest;

// Builds rows of judging places in the order of GetJudgingPlaces, seats girls in them and reads
// the row back as text.
class JudgingOrderTest : public TJudgingTest {
protected:
    // The row from a pattern, one letter a girl of that name waiting for "judging_a", '-' an empty
    // place; play begins.
    void BuildRow(const std::string& pattern) {
        // Example: "a-bc" builds four places, seating a in place 0, b in place 2 and c in place 3,
        // with place 1 empty.
        std::vector<GJudgingQueue*> row = AddRow(static_cast<int>(pattern.size()));
        for (size_t i = 0; i < pattern.size(); ++i) {
            if (pattern[i] != '-') {
                Seat(row[i], AddGirl(std::string(1, pattern[i]), "judging_a"));
            }
        }
        BeginPlay();
    }

    // The text is the concatenation of Row()'s entries in place order. The expected strings use
    // '-' for an empty place, so "xab-" means x, a, b and an empty last place, matching BuildRow's
    // patterns.
    static std::string RowText() {
        std::string text;
        for (const std::string& name : Row()) {
            text += name;
        }
        return text;
    }

    // A linear search over the level's objects that returns the first name match, or nullptr. The
    // placement test uses nullptr to decide that a new girl must be added.
    GGameObject* Find(const std::string& name) {
        for (GGameObject* object : Level()->GetObjects()) {
            if (object->GetName() == name.c_str()) {
                return object;
            }
        }
        return nullptr;
    }
};

TEST_F(JudgingOrderTest, GirlsContinuingTheJudgedKindCountOnAndOthersRestart) {
    GJudgingScene* scene = AddJudgingScene();
    AddRow(4);
    BeginPlay();
    // After three judgings of judging_a in a row, the scene's combo count is 2 and its last event
    // is judging_a.
    JudgeInARow(scene, 3, "judging_a");
    ASSERT_EQ(scene->GetComboCount(), 2);
    ASSERT_EQ(scene->GetLastEvent(), "judging_a");

    // Both leading judging_a girls continue the scene's run, showing 4 and 5. The judging_b girl
    // restarts and shows 0. The last judging_a girl also shows 0, because the judging_b girl broke
    // the run.
    const char* const kinds[] = {"judging_a", "judging_a", "judging_b", "judging_a"};
    std::vector<GStudent*> girls;
    for (size_t i = 0; i < 4; ++i) {
        girls.push_back(AddGirl("w" + std::to_string(i), kinds[i]));
        Seat(Manager().GetJudgingPlaces()[i], girls.back());
    }
    Main("CPP_CheckComboNumbers()");
    EXPECT_EQ(Shown(girls[0]), 4);
    EXPECT_EQ(Shown(girls[1]), 5);
    EXPECT_EQ(Shown(girls[2]), 0);
    EXPECT_EQ(Shown(girls[3]), 0);
}

TEST_F(JudgingOrderTest, AFreshRunShowsFromItsSecondGirlAndShortNamesNeverContinue) {
    struct TCase {
        std::vector<const char*> scenes;
        std::vector<int> shown;
    };
    // For the bare "judging_" names both show 0, so they never form a run. In the third case the
    // bare name between two judging_a girls breaks the run. In the last case the empty place
    // (nullptr) is skipped and the run continues across it, showing 0, 2, 3. The -1 is never
    // checked because an empty place has no girl.
    const TCase cases[] = {
        {{"judging_a", "judging_a"}, {0, 2}},
        {{"judging_", "judging_"}, {0, 0}},
        {{"judging_a", "judging_", "judging_a"}, {0, 0, 0}},
        {{"judging_a", nullptr, "judging_a", "judging_a"}, {0, -1, 2, 3}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.scenes.size());
        AddJudgingScene();
        std::vector<GJudgingQueue*> row = AddRow(static_cast<int>(c.scenes.size()));
        std::vector<GStudent*> girls;
        for (size_t i = 0; i < c.scenes.size(); ++i) {
            girls.push_back(c.scenes[i] != nullptr ? AddGirl("g" + std::to_string(i), c.scenes[i])
                                                   : nullptr);
            if (girls.back() != nullptr) {
                Seat(row[i], girls.back());
            }
        }
        BeginPlay();
        Manager().RefreshComboNumbers(false);
        for (size_t i = 0; i < girls.size(); ++i) {
            if (girls[i] != nullptr) {
                EXPECT_EQ(Shown(girls[i]), c.shown[i]) << i;
            }
        }
        // Restart clears the row and the scene so that the next case builds from nothing.
        Restart();
    }
}

TEST_F(JudgingOrderTest, PlacingOnAnOccupiedPlaceMovesTheRowTowardAFreePlace) {
    struct TCase {
        const char* row;
        const char* girl; // a new girl's name, or one of the row
        int place;        // the place dropped on, or -1 for the girl of the next field
        const char* onGirl;
        const char* after;
        bool placed;
    };
    // Traces: "ab--" with x dropped on place 0 shifts a and b right into the free place, giving
    // "xab-". In "a-bc" with x on place 2, b moves left into the free place 1, giving "abxc". A
    // drop on girl b puts x in her place, giving "axb-". A row girl moved to place 0 leaves her
    // own place free, so "abc-" becomes "cab-". A full row refuses a new girl. A free target
    // ("a---", place 2) is simply taken.
    const TCase cases[] = {
        {"ab--", "x", 0, "", "xab-", true},  {"-ab-", "x", 1, "", "-xab", true},
        {"a-bc", "x", 2, "", "abxc", true},  {"ab--", "x", -1, "b", "axb-", true},
        {"abc-", "c", 0, "", "cab-", true},  {"abcd", "d", 0, "", "dabc", true},
        {"abcd", "x", 1, "", "abcd", false}, {"a---", "x", 2, "", "a-x-", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.row) + " " + c.girl + " " + std::to_string(c.place));
        BuildRow(c.row);
        // The scene log is reset so that SceneLog shows only this drop's "placed;".
        RunInScenes("log = ''");
        GGameObject* girl = Find(c.girl);
        if (girl == nullptr) {
            girl = AddGirl(c.girl, "judging_a");
        }
        GGameObject* target = c.place >= 0
                                  ? Manager().GetJudgingPlaces()[static_cast<size_t>(c.place)]
                                  : Find(c.onGirl);
        // State 3 makes OnDrop treat the drop as the end of a carry. Placed or not, the drop must
        // return the game to state 2.
        Manager().SetGameState(3);
        EXPECT_EQ(Manager().OnDrop(girl, target), c.placed ? 1 : 0);
        EXPECT_EQ(RowText(), c.after);
        EXPECT_EQ(SceneLog(), c.placed ? "placed;" : "");
        EXPECT_EQ(Manager().GetGameState(), 2);
        Restart();
    }
}

TEST_F(JudgingOrderTest, DraggingOverTheRowShowsWhereTheGirlsWouldGoAndTheirNumbers) {
    AddJudgingScene();
    std::vector<GJudgingQueue*> row = AddRow(3);
    GStudent* a = AddGirl("a", "judging_a");
    GStudent* b = AddGirl("b", "judging_b");
    Seat(row[0], a);
    Seat(row[1], b);
    GStudent* x = AddGirl("x", "judging_a");
    BeginPlay();
    // A girl counts as standing at a place when she is 5 units right of it and 10 units above it
    // in y.
    const auto standsAt = [](GGameObject* girl, GGameObject* place) {
        return girl->GetPosition().x == place->GetPosition().x + 5.0f &&
               girl->GetPosition().y == place->GetPosition().y - 10.0f;
    };
    ASSERT_EQ(Manager().OnGrab(x), 1);
    ASSERT_TRUE(Manager().IsQueuePreviewOn());
    // Hovering x over place 0 moves a and b one place on, but only visually. a, a judging_a girl
    // like x, continues x's run and shows 2. b (judging_b) shows 0. RowText is unchanged.
    EXPECT_EQ(Manager().OnDragOver(x, row[0]), 1);
    // x would stand first: a and b shown one place on, a continuing x's run.
    EXPECT_TRUE(standsAt(a, row[1]));
    EXPECT_TRUE(standsAt(b, row[2]));
    EXPECT_EQ(Shown(x), 0);
    EXPECT_EQ(Shown(a), 2);
    EXPECT_EQ(Shown(b), 0);
    EXPECT_EQ(RowText(), "ab-") << "only shown";
    // Leaving the place puts every girl back at her own place. Hovering over a girl instead of a
    // place returns 0.
    Manager().OnDragLeave(x, row[0]);
    EXPECT_TRUE(standsAt(a, row[0]));
    EXPECT_TRUE(standsAt(b, row[1]));
    EXPECT_EQ(Manager().OnDragOver(x, Find("a")), 0) << "a girl is no place";
    Manager().OnDragEnd(x);
    EXPECT_FALSE(Manager().IsQueuePreviewOn());

    // A girl of the row dragged over another place leaves hers only for the preview.
    ASSERT_EQ(Manager().OnGrab(b), 1);
    // b is shown away from place 1 so that a can be drawn there, yet b still occupies place 1 and
    // holds it as her holder. A drop with no target restores the row unchanged.
    EXPECT_EQ(Manager().OnDragOver(b, row[0]), 1);
    EXPECT_TRUE(standsAt(a, row[1])) << "into the place b left";
    EXPECT_EQ(row[1]->GetOccupant(), b);
    EXPECT_EQ(b->GetHolder(), row[1]);
    Manager().OnDrop(b, nullptr);
    EXPECT_EQ(RowText(), "ab-");

    // A girl who leaves during a preview is forgotten by it too (ASan).
    ASSERT_EQ(Manager().OnGrab(x), 1);
    // During x's preview, a is recorded as place 1's preview occupant. Removing a must clear both
    // that preview slot and the place's placed girl. The following refresh must then work without
    // a.
    EXPECT_EQ(Manager().OnDragOver(x, row[0]), 1);
    EXPECT_EQ(row[1]->GetPreviewOccupant(), a);
    EXPECT_EQ(Manager().RemoveObject(a, true), 1);
    EXPECT_EQ(row[1]->GetPreviewOccupant(), nullptr);
    EXPECT_EQ(row[1]->GetPlacedGirl(), nullptr);
    Manager().RefreshComboNumbers(true);
    EXPECT_EQ(Shown(b), 0);
}

// The numbers a drag over the row shows go with it: after the drag they are the row's own,
// whether the drag left the place first or ended over it.
TEST_F(JudgingOrderTest, AfterADragOverTheRowTheNumbersAreTheRowsOwn) {
    // Both orders are tried: leaving the place and then ending the drag, or ending the drag while
    // still over the place. In both, the numbers shown must go back to the row's own.
    for (const bool leave : {true, false}) {
        SCOPED_TRACE(leave ? "left, then ended" : "ended over the place");
        AddJudgingScene();
        std::vector<GJudgingQueue*> row = AddRow(3);
        GStudent* a = AddGirl("a", "judging_a");
        GStudent* b = AddGirl("b", "judging_a");
        Seat(row[0], a);
        Seat(row[1], b);
        GStudent* x = AddGirl("x", "judging_b");
        BeginPlay();
        Manager().RefreshComboNumbers(false);
        ASSERT_EQ(Shown(a), 0);
        ASSERT_EQ(Shown(b), 2);
        ASSERT_EQ(Manager().OnGrab(x), 1);
        ASSERT_EQ(Manager().OnDragOver(x, row[1]), 1);
        // x is judging_b, so standing in place 1 she would split a's run and b would show 0
        // instead of 2.
        ASSERT_EQ(Shown(b), 0) << "x would stand between them";
        if (leave) {
            Manager().OnDragLeave(x, row[1]);
        }
        Manager().OnDragEnd(x);
        EXPECT_EQ(Shown(a), 0);
        EXPECT_EQ(Shown(b), 2);
        EXPECT_EQ(Shown(x), 0);
        ASSERT_NO_FATAL_FAILURE(Restart());
    }
}

TEST_F(JudgingOrderTest, MakingRoomRefusesAFullRowAndPlacesOutsideIt) {
    BuildRow("abc");
    // A full row cannot make room, and neither can a girl or a null object given as the place. In
    // each case the row is left as it was.
    EXPECT_FALSE(Manager().MakeRoomAt(Manager().GetJudgingPlaces()[1]));
    EXPECT_EQ(RowText(), "abc");
    EXPECT_FALSE(Manager().MakeRoomAt(Find("a")));
    EXPECT_FALSE(Manager().MakeRoomAt(nullptr));
    EXPECT_TRUE(Manager().AllPlacesOccupied());
    EXPECT_EQ(Manager().FirstFreePlace(), nullptr);
    EXPECT_EQ(Manager().CountQueuedGirls(), 3);
}

TEST_F(JudgingOrderTest, AGirlOfTheRowPutOnAGirlOutsideItStaysInHerPlace) {
    GJudgingScene* scene = AddJudgingScene();
    AddRow(2);
    BeginPlay();
    Seat(Manager().GetFirstQueuePlace(), AddGirl("y", "judging_a"));
    // One enter request moves y from the first queue place to the scene's stand. That leaves place
    // 0 empty, which is why the row reads "-x" afterwards.
    scene->SetEnterRequests(1);
    scene->CPP_EnterDelayRequest();
    GGameObject* y = scene->GetOccupant();
    ASSERT_NE(y, nullptr);
    GStudent* x = AddGirl("x", "judging_a");
    Seat(Manager().GetJudgingPlaces()[1], x);
    // Her target's holder, the stand, is no place of the row: nobody moves and she stays.
    EXPECT_EQ(Manager().CreateScene("judging_a", x, y, true, false), nullptr);
    EXPECT_EQ(RowText(), "-x");
    EXPECT_EQ(scene->GetOccupant(), y);
}

TEST_F(JudgingOrderTest, ATusslePairsAGirlWithTheNextOrOnTheLastPlaceThePreviousGirl) {
    BuildRow("abc");
    // Place 3 does not exist in a row of three and -1 is out of range, so both calls start
    // nothing.
    EXPECT_EQ(Manager().StartTussle(3), 0);
    EXPECT_EQ(Manager().StartTussle(-1), 0);
    // The girl in the last place has no next neighbour, so she is paired with the previous girl: c
    // with b. Slots 0 and 1 hold the girls and slots 2 and 3 their places.
    ASSERT_EQ(Manager().StartTussle(2), 1);
    ASSERT_EQ(Manager().GetLiveScenes().size(), 1U);
    GBaseLogicalScene* tussle = Manager().GetLiveScenes()[0];
    EXPECT_EQ(tussle->GetObject(0), Find("c"));
    EXPECT_EQ(tussle->GetObject(1), Find("b"));
    // The place further left (smaller x) comes first: the last place.
    EXPECT_EQ(tussle->GetObject(2), Manager().GetJudgingPlaces()[2]);
    EXPECT_EQ(tussle->GetObject(3), Manager().GetJudgingPlaces()[1]);
    // Both quarrel now: neither can start another.
    EXPECT_EQ(Manager().StartTussle(1), 0);
    Restart();

    BuildRow("ab-c");
    // In "ab-c", a pairs with b. c has no partner because place 2 before her is empty and there is
    // no place after her.
    ASSERT_EQ(Manager().StartTussle(0), 1);
    EXPECT_EQ(Manager().GetLiveScenes()[0]->GetObject(1), Find("b"));
    EXPECT_EQ(Manager().StartTussle(3), 0) << "no neighbour";
}

TEST_F(JudgingOrderTest, TheCandidateIsTheLowestPoiseUpToTheLimit) {
    std::vector<GJudgingQueue*> row = AddRow(4);
    Seat(row[0], AddGirl("a", "judging_a", 350));
    Seat(row[1], AddGirl("b", "judging_a", 200));
    Seat(row[2], AddGirl("c", "judging_a", 200));
    BeginPlay();
    int poise = -1;
    // The poise values are 350, 200 and 200. Under a limit of 400 the lowest is 200, and the first
    // girl with it (index 1) wins. Under a limit of 150 no girl qualifies, so the call returns -1
    // and sets poise to 0.
    EXPECT_EQ(Manager().FindTussleCandidate(400, poise), 1) << "the first of equals";
    EXPECT_EQ(poise, 200);
    EXPECT_EQ(Manager().FindTussleCandidate(150, poise), -1);
    EXPECT_EQ(poise, 0);
    // The tussle delay comes from the scene script's tussleDelay. The log records what the call
    // passed to the script.
    RunInScenes("tussleDelay = 1234");
    EXPECT_EQ(Manager().GetTussleDelay(-1), 1234);
    EXPECT_EQ(SceneLog(), "delay 200 -1;");
}

TEST_F(JudgingOrderTest, APodiumRequestDuringACarryWaitsForTheDropAndCompactsWithoutBlessing) {
    GGameObject* heroine = AddHeroine();
    ASSERT_NE(heroine, nullptr);
    BuildRow("-a-b");
    GGameObject* carried = AddGirl("x", "judging_a");
    heroine->SetVisualState("normal");
    // The manager is put into a carry by hand (carried object set, state 3) before the podium
    // request.
    Manager().SetCarriedObject(carried);
    Manager().SetGameState(3);
    // During a carry the request is only noted. The row closes up at the drop ("-a-b" becomes
    // "ab--"), the flag is cleared, and the heroine stays "normal" although the request was made
    // with 1.
    Main("CPP_OnEnterPodium(1)");
    EXPECT_EQ(RowText(), "-a-b");
    EXPECT_TRUE(Manager().IsPodiumRequested());
    Manager().OnDrop(carried, nullptr);
    EXPECT_EQ(RowText(), "ab--");
    EXPECT_FALSE(Manager().IsPodiumRequested());
    EXPECT_EQ(heroine->GetVisual()->GetStateKey(), GStateKey::FromString("normal"));
    Restart();

    // Outside a carry the row closes up at once, and with the flag the heroine blesses; without
    // a heroine nobody does.
    BuildRow("-a-b");
    Main("CPP_OnEnterPodium(1)");
    EXPECT_EQ(RowText(), "ab--");
    Restart();
    heroine = AddHeroine();
    BuildRow("-a-b");
    Main("CPP_OnEnterPodium(0)");
    EXPECT_EQ(RowText(), "ab--");
    EXPECT_EQ(heroine->GetVisual()->GetStateKey(), GStateKey::FromString("normal"));
    Restart();
    heroine = AddHeroine();
    BuildRow("-a-b");
    Main("CPP_OnEnterPodium(1)");
    EXPECT_EQ(RowText(), "ab--");
    EXPECT_EQ(heroine->GetVisual()->GetStateKey(), GStateKey::FromString("bless"));
}

TEST_F(JudgingOrderTest, TheJudgesShowTheScoreAndTheGirlsLipsFollowHerMakeUp) {
    GJudgingScene* scene = AddJudgingScene();
    AddRow(1);
    GStudent* girl = AddGirl("amy", "judging_a");
    BeginPlay();
    struct TCase {
        int makeup;
        const char* lips;
    };
    // Each case applies one makeup value and then checks which lips state the girl shows and what
    // the judges show for a score of 30.
    for (const TCase& c :
         {TCase{12, "lips_smile_01"}, TCase{7, "lips_smile_07"}, TCase{0, "lips_smile_01"}}) {
        SCOPED_TRACE(c.makeup);
        Run(girl, "CPP_ApplyMakeup(" + std::to_string(c.makeup) + ")");
        RunInScenes("card = 0 log = ''");
        // The judges are given a score of 30. The scene log must read "state 30;" and the girl
        // must show the particles state "particles_smile".
        Manager().ShowJudgesScore(girl, 30);
        EXPECT_EQ(Text(girl, "judging_lips_state"), c.lips);
        EXPECT_EQ(Text(girl, "judging_particles_state"), "particles_smile");
        EXPECT_EQ(SceneLog(), "state 30;");
        EXPECT_EQ(scene->GetJudges()->GetStateKey(), GStateKey::FromString("judges_3_score_7"));
    }
}

TEST_F(JudgingOrderTest, JudgesPointsCarryTheComboBonusToTheJudgesAndTheScore) {
    GJudgingScene* scene = AddJudgingScene();
    AddRow(1);
    BeginPlay();
    // After one judging of judging_a the combo count is 1, so amy's points carry a bonus.
    JudgeInARow(scene, 1, "judging_a");
    Seat(Manager().GetFirstQueuePlace(), AddGirl("amy", "judging_a"));
    scene->SetEnterRequests(1);
    scene->CPP_EnterDelayRequest();
    auto* amy = dynamic_cast<GStudent*>(scene->GetOccupant());
    ASSERT_NE(amy, nullptr);
    ASSERT_EQ(scene->GetComboCount(), 1);
    RunInScenes("card = 0 log = ''");
    const int score = Level()->GetScore();
    // 30 points plus a bonus of 5 reach the judges as 35 and add 35 to the level score. The
    // level's combo bonus reads 5.
    Run(amy, "CPP_AddFlyScore(30, 1)");
    EXPECT_EQ(SceneLog(), "state 35;") << "the judges react to the points and the bonus";
    EXPECT_EQ(Level()->GetComboBonus(), 5);
    EXPECT_EQ(Level()->GetScore(), score + 35);
    // Without the judges only the score and the bonus.
    RunInScenes("log = ''");
    // With the second argument 0 the judges log nothing, yet the level's combo bonus still moves,
    // from 5 to 10.
    Run(amy, "CPP_AddFlyScore(10, 0)");
    EXPECT_EQ(SceneLog(), "");
    EXPECT_EQ(Level()->GetComboBonus(), 10);
}

TEST_F(JudgingOrderTest, AnEndedJudgingSendsTheGirlRoundAgainOrRemovesHerAsServed) {
    struct TCase {
        const char* lifeCycle;
        bool stays;
    };
    // A life cycle with a second scene sends the girl round again. With judging_a alone she is
    // counted as served and deleted.
    for (const TCase& c : {TCase{"'judging_a', 'judging_b'", true}, TCase{"'judging_a'", false}}) {
        SCOPED_TRACE(c.lifeCycle);
        GJudgingScene* scene = AddJudgingScene();
        std::vector<GJudgingQueue*> row = AddRow(2);
        auto* girl = dynamic_cast<GStudent*>(
            Add("amy",
                "{ class_name = 'GStudent', base_type = 'singer', xml_anim = 'girl', "
                "script_name = 'scripts/girl.lua', scenes = { 'judging_a', 'judging_b' }, "
                "tasks = { work = { tick_count = 50, delay = 100 } } }",
                std::string("{ name = 'amy', life_cycle = { ") + c.lifeCycle + " } }"));
        ASSERT_NE(girl, nullptr);
        girl->AddScene("judging_a", false);
        Seat(row[0], girl);
        Seat(row[1], AddGirl("bea", "judging_a"));
        BeginPlay();
        // Adding 2 minus the current count sets pending judgings to exactly 2, whatever the level
        // started with. After one judging ends, 1 remains.
        Level()->AddJudgingsPending(2 - Level()->GetJudgingsPending());
        scene->SetEnterRequests(1);
        scene->CPP_EnterDelayRequest();
        ASSERT_EQ(Manager().GetLiveScenes().size(), 1U);
        GBaseLogicalScene* judging = Manager().GetLiveScenes()[0];
        ASSERT_EQ(judging->GetObject(0), girl);
        // The hook calls are cleared so that front() is the first call made by CPP_OnEndJudging,
        // which must be "judging count".
        mHooks.calls.clear();
        Manager().SetCurrentScene(judging);
        Main("CPP_OnEndJudging()");
        EXPECT_EQ(Level()->GetJudgingsPending(), 1);
        EXPECT_EQ(mHooks.calls.front(), "judging count");
        EXPECT_EQ(Level()->GetGirlsServed(), c.stays ? 0 : 1);
        if (c.stays) {
            EXPECT_EQ(Find("amy"), girl);
        } else {
            // Deleted: neither the stand nor her scene keeps her.
            EXPECT_EQ(Find("amy"), nullptr);
            EXPECT_EQ(scene->GetOccupant(), nullptr);
            EXPECT_EQ(judging->GetObject(0), nullptr);
        }
        // One still waits: the judges stay for her.
        EXPECT_EQ(scene->GetJudges()->GetStateKey(), GStateKey::FromString("invisible"));
        Restart();
    }
}

// A stage script may end the judging from a scene led by something else than a girl: only a
// girl leaves the level there.
TEST_F(JudgingOrderTest, AnEndedJudgingLeavesAnyOtherParticipantInTheLevel) {
    GJudgingSceneDoor* door = AddDoor();
    GGameObject* heroine = AddHeroine();
    ASSERT_NE(heroine, nullptr);
    BuildRow("a-");
    // OnQueueCount(1) is given to the door before the click. The click then starts a live scene
    // with the door as object 0, which is used as the current scene.
    door->OnQueueCount(1);
    ASSERT_EQ(Manager().OnObjectClick(door, false), 1);
    GBaseLogicalScene* doorScene = nullptr;
    for (GBaseLogicalScene* live : Manager().GetLiveScenes()) {
        if (live->GetObject(0) == door) {
            doorScene = live;
        }
    }
    ASSERT_NE(doorScene, nullptr);
    // Pending judgings are set to exactly 1. Ending the judging from the door's scene leaves that
    // 1 in place, serves nobody, keeps the door, the heroine and the row, and keeps the door in
    // its scene.
    Level()->AddJudgingsPending(1 - Level()->GetJudgingsPending());
    Manager().SetCurrentScene(doorScene);
    Main("CPP_OnEndJudging()");
    EXPECT_EQ(Find("door"), door);
    EXPECT_EQ(Find("heroine"), heroine);
    EXPECT_EQ(doorScene->GetObject(0), door);
    EXPECT_EQ(Level()->GetJudgingsPending(), 1);
    EXPECT_EQ(Level()->GetGirlsServed(), 0);
    EXPECT_EQ(RowText(), "a-");
}

TEST_F(JudgingOrderTest, TheDoorIsClickedWithAHeroineAndTakesDropsWhilePlacesAreFree) {
    GJudgingSceneDoor* door = AddDoor();
    BuildRow("a-");
    door->OnQueueCount(1);
    // Without a heroine the door refuses the click.
    EXPECT_EQ(Manager().OnObjectClick(door, false), 0) << "no heroine";

    GGameObject* heroine = AddHeroine();
    ASSERT_NE(heroine, nullptr);
    mHooks.calls.clear();
    // With a heroine the click returns 1, logs "door;" in the scene log and fires the "tutorial
    // click door" hook. A second click is refused.
    EXPECT_EQ(Manager().OnObjectClick(door, false), 1);
    EXPECT_EQ(SceneLog(), "door;");
    EXPECT_EQ(mHooks.calls, std::vector<std::string>{"tutorial click door"});
    EXPECT_EQ(Manager().OnObjectClick(door, false), 0) << "one group per opening";

    // A girl dropped on the door goes to the first free place.
    GGameObject* x = AddGirl("x", "judging_a");
    Manager().SetGameState(3);
    // The drop on the door sends x to the first free place, place 1, giving "ax".
    EXPECT_EQ(Manager().OnDrop(x, door), 1);
    EXPECT_EQ(RowText(), "ax");
    // With every place taken the carry still ends and the row stays.
    GGameObject* y = AddGirl("y", "judging_a");
    Manager().SetGameState(3);
    // With every place taken the door refuses the drop, but the carry still ends in state 2, the
    // row is kept and y has no holder.
    EXPECT_EQ(Manager().OnDrop(y, door), 0);
    EXPECT_EQ(Manager().GetGameState(), 2);
    EXPECT_EQ(RowText(), "ax");
    EXPECT_EQ(y->GetHolder(), nullptr);
}

} // namespace
