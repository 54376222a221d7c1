// The logical manager's play input over a level: clicks, the grab and its drop targets, drops with
// and without a scene, scene requests while carrying, and objects leaving play while holders and
// scenes hold them.
#include "game/world/GLogicalManager.h"

#include "engine/core/knownfiles.h"
#include "game/world/GBaseLogicalScene.h"
#include "game/world/GEventDispatcher.h"
#include "game/world/GMStr_Main.h"
#include "game/world/GStratMousePikUp.h"
#include "game/world/G_Invoker.h"
#include "tests/game/world/level_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using world_test::TLevelTest;

// A level object that always has work pending (so a grab may offer it as a drop target), of the
// class the test names; it holds one occupant.
class TPlayObject : public GGameObject {
public:
    // The class name is whatever Add stored in mClass after creation, so the manager's class
    // checks see "GStudent", "Chair", "Sink" or "Other" rather than the factory's "PlayObject".
    const char* GetClassName() const override { return mClass.c_str(); }
    // Only an object whose class Add set to "GStudent" counts as a student. The click test relies
    // on the chair and the "Other" object failing this check.
    bool IsStudent() const override { return mClass == "GStudent"; }
    bool HasPendingTask(bool /*flag*/) override { return true; }
    // CopyFrom copies only what GGameObject holds, so mClass is copied by hand. mOccupant is not
    // copied, so a clone starts with no occupant.
    GGameObject* Clone() const override {
        auto* copy = new TPlayObject;
        copy->CopyFrom(*this);
        copy->mClass = mClass;
        return copy;
    }
    GGameObject* GetOccupant() override { return mOccupant; }
    // Any pointer is stored without checks, nullptr included, and the call always reports 1. The
    // removal tests expect the manager to reset this pointer to nullptr when the occupant leaves.
    int SetOccupant(GGameObject* object) override {
        mOccupant = object;
        return 1;
    }

    std::string mClass = "GGameObject";
    GGameObject* mOccupant = nullptr;
};

// The creator is registered during static initialisation, before any test runs. SetUp asserts the
// result, so a failed registration stops each test at once instead of letting Add cast a null or
// foreign object.
const bool gPlayObjectRegistered = GObjectFactory::Instance().RegisterObjectCreator(
    "PlayObject", [] { return static_cast<GGameObject*>(new TPlayObject); });

// Counts what the dispatcher hands it.
class TCountingListener : public GEventSceneListener {
public:
    // Both counters only grow. The drop test resets them between cases by assigning a fresh
    // listener.
    void OnKeyedEvent() override { ++mKeyed; }
    void OnBroadcastEvent() override { ++mBroadcasts; }
    int mKeyed = 0;
    int mBroadcasts = 0;
};

// sit and wash each take a girl and a second object (chair or sink). work takes only a girl and
// has one stage with the task 'work'. touch is a GTouchUpScene: its OnEnd appends "end;" and its
// second stage's OnBegin appends "stage<i>;". A touch-up whose stage 1 begins and that then ends
// therefore leaves touchLog as "stage1;end;".
const char kInputScenes[] = R"(
function Go() return 1 end
scenes = {
  sit = { class_name = 'GLogicalScene', OnCreate = 'Go',
          objects = { { base_type = 'girl' }, { base_type = 'chair' } }, stages = { {} } },
  wash = { class_name = 'GLogicalScene', OnCreate = 'Go',
           objects = { { base_type = 'girl' }, { base_type = 'sink' } }, stages = { {} } },
  work = { class_name = 'GLogicalScene', OnCreate = 'Go',
           objects = { { base_type = 'girl' } }, stages = { { tasks = { 'work' } } } },
  touch = { class_name = 'GTouchUpScene', OnEnd = 'TouchEnd',
            objects = { { base_type = 'girl' }, { base_type = 'chair' } },
            stages = { {}, { OnBegin = 'Second' } } },
}
touchLog = ''
function TouchEnd() touchLog = touchLog .. 'end;' end
function Second(i) touchLog = touchLog .. 'stage' .. i .. ';' return 1 end
)";

class LogicalManagerInputTest : public TLevelTest {
protected:
    // The order matters. Scenes are loaded before the level starts, and the level must exist
    // before Add, which calls Level(). The game state is set to 2, the state every drop returns to
    // (a grab sets 3). The listener then hears every broadcast and every event keyed to the girl.
    void SetUp() override {
        TLevelTest::SetUp();
        ASSERT_TRUE(gPlayObjectRegistered);
        RegisterMemoryFile("scripts/stages/input_scenes.lua", kInputScenes,
                           static_cast<unsigned>(std::strlen(kInputScenes)));
        Manager().LoadScenes("scripts/stages/input_scenes.lua");
        WriteStage("LevelData = {} Objects = {} function LevelTimerFunc() end");
        ASSERT_TRUE(mGameData.StartLevel(1, 1));
        Manager().SetGameState(2);
        mGirl = Add("girl1", "girl", "GStudent");
        mChair = Add("chair1", "chair", "Chair");
        mSink = Add("sink1", "sink", "Sink");
        mOther = Add("other1", "other", "Other");
        Manager().GetEventDispatcher().AddListener(&mListener, GEventDispatcher::kBroadcast);
        Manager().GetEventDispatcher().AddKeyedListener(&mListener, mGirl);
    }

    // Live scenes are deleted first, while the level and its objects still exist. Game control is
    // restored, the factory is cleared and the level is torn down. Last, registering null with
    // length 0 drops the in-memory script file.
    void TearDown() override {
        Manager().DeleteLiveScenes();
        Manager().SetGameCtrl(mDialog);
        GObjectFactory::Instance().Clear(false, true);
        TLevelTest::TearDown();
        RegisterMemoryFile("scripts/stages/input_scenes.lua", nullptr, 0);
    }

    static GLogicalManager& Manager() { return GLogicalManager::Instance(); }
    // The value is returned as a std::string so that EXPECT_EQ compares text and not pointers.
    static std::string SceneText(const char* name) {
        return Manager().GetSceneScript()->GetGlobalString(name).CStr();
    }

    // A placed object of the class, knowing every scene, taken by the level.
    TPlayObject* Add(const char* name, const char* baseType, const char* className) {
        // class_name 'PlayObject' makes the factory build a TPlayObject. Each object knows the
        // scenes sit, wash and work, and carries a 'work' task with tick_count 3 and delay 100.
        // For Add("chair1", "chair", "Chair") the type reads base_type = 'chair'.
        std::unique_ptr<TLuaTable> type(Table(std::string("{ class_name = 'PlayObject', "
                                                          "base_type = '") +
                                              baseType +
                                              "', scenes = { 'sit', 'wash', 'work' }, tasks = "
                                              "{ work = { tick_count = 3, delay = 100 } } }"));
        std::unique_ptr<TLuaTable> object(Table(std::string("{ name = '") + name + "' }"));
        // The static_cast depends on the PlayObject creator above. mClass can only be set after
        // creation because the factory knows nothing of it.
        auto* made = static_cast<TPlayObject*>(
            GObjectFactory::Instance().CreateObject(name, type.get(), object.get()));
        made->mClass = className;
        // The script defines the three functions named after the 'work' task (begin, timer, end),
        // so a work scene can start its task on the object. workEndTask returns 0 while the other
        // two return 1.
        made->InitInLevel(object.get(), nullptr,
                          "function workBeginTask(r) return 1 end\n"
                          "function workTaskTimer(n) return 1 end\n"
                          "function workEndTask(r) return 0 end\n",
                          Level());
        Level()->AddObject(made);
        // The mouse flags live in the strategy's activation.
        made->SetStrategy(new GMStr_Main);
        return made;
    }

    // Each name is added with the flag false, in the order given.
    static void Scenes(GGameObject* object, std::initializer_list<const char*> names) {
        for (const char* name : names) {
            object->AddScene(name, false);
        }
    }

    // Calling rfind with position 0 can only match at the very start, so this is a prefix test.
    // For example, "tutorial click door" counts.
    bool TutorialHeard() const {
        for (const std::string& call : mHooks.calls) {
            if (call.rfind("tutorial click", 0) == 0) {
                return true;
            }
        }
        return false;
    }

    TPlayObject* mGirl = nullptr;
    TPlayObject* mChair = nullptr;
    TPlayObject* mSink = nullptr;
    TPlayObject* mOther = nullptr;
    TCountingListener mListener;
};

// Refused clicks: an object of another class, the chair clicked with the flag true, and a null
// object. None of them may produce a tutorial hook.
TEST_F(LogicalManagerInputTest, ClicksOnOtherClassesOrOutOfPlayAreRefused) {
    EXPECT_EQ(Manager().OnObjectClick(mOther, false), 0);
    EXPECT_EQ(Manager().OnObjectClick(mChair, true), 0);
    EXPECT_EQ(Manager().OnObjectClick(nullptr, false), 0);
    EXPECT_FALSE(TutorialHeard());
    // States 0 and 4 refuse even a click, and the click must not move the game state either.
    for (int state : {0, 4}) {
        Manager().SetGameState(state);
        EXPECT_EQ(Manager().OnObjectClick(mOther, false), 0);
        EXPECT_EQ(Manager().GetGameState(), state) << "no state change";
    }
    EXPECT_FALSE(TutorialHeard());
}

TEST_F(LogicalManagerInputTest, GrabEnablesExactlyThePossibleDropTargets) {
    // The chair, sink and other start mouse-enabled. This way the checks below show the grab
    // turning the mouse off for "Other", not the mouse having never been on.
    Scenes(mGirl, {"sit", "wash"});
    for (GGameObject* object : {static_cast<GGameObject*>(mChair), static_cast<GGameObject*>(mSink),
                                static_cast<GGameObject*>(mOther)}) {
        object->SetMouseEnabled(true);
    }
    // A grab that finds targets returns 1, enters state 3, records the girl as carried and makes
    // her inactive.
    EXPECT_EQ(Manager().OnGrab(mGirl), 1);
    EXPECT_EQ(Manager().GetGameState(), 3);
    EXPECT_EQ(Manager().GetCarriedObject(), mGirl);
    EXPECT_FALSE(mGirl->IsActive());
    // Only objects that share one of the girl's scenes keep the mouse: the chair (sit) and the
    // sink (wash).
    EXPECT_TRUE(mChair->IsMouseEnabled());
    EXPECT_TRUE(mSink->IsMouseEnabled());
    EXPECT_FALSE(mOther->IsMouseEnabled());
    // Probing the targets must leave no object in slots 0 and 1 of either scene prototype.
    for (const char* name : {"sit", "wash"}) {
        GBaseLogicalScene* prototype = GObjectFactory::Instance().FindScenePrototype(name);
        EXPECT_EQ(prototype->GetObject(0), nullptr) << name;
        EXPECT_EQ(prototype->GetObject(1), nullptr) << name;
    }
    // Without scenes the object is only carried.
    EXPECT_EQ(Manager().OnGrab(mOther), 0);
    EXPECT_EQ(Manager().OnGrab(nullptr), 0);
    // After the refused grabs, no object is recorded as carried.
    EXPECT_EQ(Manager().GetCarriedObject(), nullptr);
}

TEST_F(LogicalManagerInputTest, DropsEndInTheirStateDispatchAndBroadcast) {
    // result is both OnDrop's return and the number of live scenes the drop adds. keyed is the
    // number of events dispatched to the girl.
    struct Case {
        const char* what;
        std::vector<const char*> girlScenes;
        std::vector<const char*> targetScenes;
        bool targetSink;
        bool noTarget;
        int result;
        int keyed;
    };
    // Example: "one name on the object" gives the girl {sit} and the chair {sit}, so exactly one
    // scene fits and it starts (1). In "several names on both" both carry {sit, wash}, so the drop
    // starts nothing (0). In "target outside the scene" the girl's sit does not include the sink
    // (0).
    const Case cases[] = {
        {"no target", {"sit"}, {}, false, true, 0, 1},
        {"one name on the object", {"sit"}, {"sit"}, false, false, 1, 1},
        {"one name on the target", {"sit", "wash"}, {"wash"}, true, false, 1, 1},
        {"target outside the scene", {"sit"}, {"wash"}, true, false, 0, 1},
        {"several names on both", {"sit", "wash"}, {"sit", "wash"}, false, false, 0, 1},
    };
    for (const Case& c : cases) {
        // Both scene lists are emptied before the case adds its own, so names from the previous
        // case do not change the result.
        TPlayObject* target = c.targetSink ? mSink : mChair;
        for (const char* name : {"sit", "wash"}) {
            mGirl->RemoveScene(name, false);
            target->RemoveScene(name, false);
        }
        for (const char* name : c.girlScenes) {
            mGirl->AddScene(name, false);
        }
        for (const char* name : c.targetScenes) {
            target->AddScene(name, false);
        }
        // Every case starts with the girl held by "Other".
        mGirl->SetHolder(mOther);
        mListener = TCountingListener();
        Manager().OnGrab(mGirl);
        // The live count is taken before the drop so that the check measures only what this drop
        // added.
        const size_t live = Manager().GetLiveScenes().size();
        EXPECT_EQ(Manager().OnDrop(mGirl, c.noTarget ? nullptr : target), c.result) << c.what;
        EXPECT_EQ(Manager().GetGameState(), 2) << c.what;
        // A failed drop must make the girl active again. After a successful one she may still be
        // held by her scene.
        EXPECT_TRUE(mGirl->IsActive() || c.result == 1) << c.what;
        EXPECT_EQ(mListener.mBroadcasts, 1) << c.what;
        EXPECT_EQ(mListener.mKeyed, c.keyed) << c.what;
        EXPECT_EQ(Manager().GetLiveScenes().size(), live + static_cast<size_t>(c.result)) << c.what;
        // The case is undone: scenes deleted, game control restored and the listener registered
        // again. Both names are unblocked so that the next grab does not meet a girl still blocked
        // by this case's scene.
        Manager().DeleteLiveScenes();
        Manager().SetGameCtrl(mDialog);
        Manager().GetEventDispatcher().AddListener(&mListener, GEventDispatcher::kBroadcast);
        Manager().GetEventDispatcher().AddKeyedListener(&mListener, mGirl);
        mGirl->Unblock("sit");
        mGirl->Unblock("wash");
    }
}

// While carrying (state 3), GoToScene refuses unless forced. A forced call starts the scene but
// leaves state 3. An empty scene name or a null first object is refused even when forced.
TEST_F(LogicalManagerInputTest, GoToSceneIsRefusedWhileCarryingUnlessForced) {
    Scenes(mGirl, {"sit"});
    Manager().OnGrab(mGirl);
    ASSERT_EQ(Manager().GetGameState(), 3);
    EXPECT_EQ(Manager().GoToScene("sit", mGirl, mChair, false), nullptr);
    EXPECT_TRUE(Manager().GetLiveScenes().empty());
    GBaseLogicalScene* forced = Manager().GoToScene("sit", mGirl, mChair, true);
    EXPECT_NE(forced, nullptr);
    EXPECT_EQ(Manager().GetGameState(), 3) << "a forced request keeps the state";
    EXPECT_EQ(Manager().GoToScene("", mGirl, nullptr, true), nullptr);
    EXPECT_EQ(Manager().GoToScene("sit", nullptr, nullptr, true), nullptr);
}

TEST_F(LogicalManagerInputTest, RemovingAnObjectEmptiesItsHolderAndItsScenes) {
    // The girl sits on the chair (occupant and holder both set) and also fills slot 0 of a live
    // wash scene.
    mChair->SetOccupant(mGirl);
    mGirl->SetHolder(mChair);
    GBaseLogicalScene* scene = Manager().CreateScene("wash", mGirl, mSink, false, false);
    ASSERT_NE(scene, nullptr);
    // Removing her must clear the chair's occupant and her scene slot. IndexOfObject gives -1 once
    // she is gone.
    EXPECT_EQ(Manager().RemoveObject(mGirl, false), 1);
    EXPECT_EQ(mChair->GetOccupant(), nullptr);
    EXPECT_EQ(scene->IndexOfObject(mGirl), -1);
    // The pointer is dropped so that nothing uses the removed object again.
    mGirl = nullptr;
    // Closing the now half-empty scene must take it off the live list.
    scene->StopAndClose();
    EXPECT_TRUE(Manager().GetLiveScenes().empty());
}

TEST_F(LogicalManagerInputTest, TheLevelDeletingAnObjectLeavesNoHolderOrSceneWithIt) {
    mChair->SetOccupant(mGirl);
    mGirl->SetHolder(mChair);
    GBaseLogicalScene* first = Manager().CreateScene("sit", mGirl, mChair, false, false);
    GBaseLogicalScene* second = Manager().CreateScene("wash", mGirl, mSink, false, false);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // This time she is also carried when the level itself deletes her. The carried object must be
    // cleared along with the holder.
    Manager().OnGrab(mGirl);
    EXPECT_EQ(Level()->RemoveObject(mGirl, false), 1);
    EXPECT_EQ(mChair->GetOccupant(), nullptr);
    EXPECT_EQ(Manager().GetCarriedObject(), nullptr);
    mGirl = nullptr;
    first->End();
    second->End();
    EXPECT_TRUE(Manager().GetLiveScenes().empty());
}

TEST_F(LogicalManagerInputTest, ATouchUpWaitsForTheDropAndEndsWhenItsGirlIsTakenAway) {
    // The touch-up is created for the girl with no second object. The chair is then added by hand,
    // which fills the scene so that BeginIfFull starts stage 0.
    GBaseLogicalScene* scene = Manager().CreateScene("touch", mGirl, nullptr, true, false);
    ASSERT_NE(scene, nullptr);
    // A touch-up is refused when its first object is not a student.
    EXPECT_EQ(Manager().CreateScene("touch", mChair, nullptr, true, false), nullptr)
        << "only a girl is touched up";
    EXPECT_FALSE(mGirl->IsBlocked()) << "a touch-up blocks nobody";
    EXPECT_EQ(scene->AddObject(mChair), 1);
    scene->BeginIfFull();
    EXPECT_EQ(scene->GetStageIndex(), 0);

    // Stage 1 waits while the girl is dragged, and begins once the drop is over.
    Manager().SetGameState(3);
    MouseInteraction().mPressed = mGirl;
    scene->FinishStage();
    EXPECT_EQ(scene->GetStageIndex(), 1);
    EXPECT_EQ(SceneText("touchLog"), "");
    // Once the press is released and play is back in state 2, a broadcast runs the waiting
    // OnBegin: Second(1) logs "stage1;".
    MouseInteraction().mPressed = nullptr;
    Manager().SetGameState(2);
    Manager().GetEventDispatcher().Broadcast(GEventDispatcher::kBroadcast);
    EXPECT_EQ(SceneText("touchLog"), "stage1;");

    // Carried away: the scene stops and closes.
    EXPECT_GE(Manager().GetEventDispatcher().Dispatch(mGirl), 1);
    EXPECT_EQ(SceneText("touchLog"), "stage1;end;");
    EXPECT_TRUE(Manager().GetLiveScenes().empty());
    EXPECT_EQ(Manager().GetEventDispatcher().Dispatch(mGirl), 1) << "only the test's listener";
}

TEST_F(LogicalManagerInputTest, AnObjectThatWantsToGoLeavesAtItsNextActiveTick) {
    GBaseLogicalScene* scene = Manager().CreateScene("wash", mGirl, mSink, false, false);
    ASSERT_NE(scene, nullptr);
    // The sink asks to be destroyed through its script. The request only takes effect in OnTimer.
    mSink->GetScript().DoLuaString("CPP_WantDestroy()");
    // Inactive but not blocked, as while the player carries it.
    mSink->Unblock(str("wash"));
    mSink->SetActive(false);
    mSink->OnTimer();
    // While the sink is inactive the tick does nothing, so all four objects remain.
    ASSERT_EQ(Level()->GetObjects().size(), 4u) << "inactive: nothing happens";
    mSink->SetActive(true);
    // The first active tick removes the sink (4 objects become 3) and stops the wash scene it was
    // in.
    mSink->OnTimer();
    EXPECT_EQ(Level()->GetObjects().size(), 3u);
    mSink = nullptr;
    EXPECT_TRUE(Manager().GetLiveScenes().empty()) << "its scene was stopped";
}

// Blocked by the scene it waits in, an object that asked to go would hold the scene for ever.
TEST_F(LogicalManagerInputTest, AnObjectThatWantsToGoWhileBlockedInASceneLeavesAtItsNextTick) {
    GBaseLogicalScene* scene = Manager().CreateScene("wash", mGirl, mSink, false, false);
    ASSERT_NE(scene, nullptr);
    // Blocking by the scene alone makes the sink inactive. Even so, its next tick removes it and
    // stops the scene.
    mSink->Block(str("wash"));
    ASSERT_FALSE(mSink->IsActive());
    mSink->GetScript().DoLuaString("CPP_WantDestroy()");
    mSink->OnTimer();
    EXPECT_EQ(Level()->GetObjects().size(), 3u);
    mSink = nullptr;
    EXPECT_TRUE(Manager().GetLiveScenes().empty()) << "its scene was stopped";
}

// A scene blocks the girl the player carries: her strategy ends the drag and posts its end for
// the next mouse event, but she asked to go and leaves at her next tick. The posted end goes with
// her, and the carry ends when she leaves, so the level does not stay frozen in it.
TEST_F(LogicalManagerInputTest, ACarriedGirlThatLeavesBeforeHerDragEndRunsEndsTheCarry) {
    // Another girl still to come keeps the level going.
    Add("girl2", "girl", "GStudent");
    // The girl knows only wash, and no placed object is of a class that offers it, so the grab
    // succeeds with no drop target.
    Scenes(mGirl, {"wash"});
    ASSERT_EQ(Manager().OnGrab(mGirl), 1);
    ASSERT_EQ(Manager().GetGameState(), 3);
    EXPECT_FALSE(mOther->IsMouseEnabled()) << "no drop target";
    // The invoker is bound to the level and the girl and left as the pending mouse action, as if
    // her drag end had been posted.
    G_Invoke_OFD::Instance().Set(Level(), mGirl);
    MouseInteraction().mPending = &G_Invoke_OFD::Instance();
    mGirl->Block(str("wash"));
    mGirl->GetScript().DoLuaString("CPP_WantDestroy()");
    // She is blocked by wash and has asked to go, so this tick removes her. The level falls from
    // five objects (girl2 included) to four.
    mGirl->OnTimer();
    ASSERT_EQ(Level()->GetObjects().size(), 4u) << "she left";
    mGirl = nullptr;
    // Her removal clears the pending invoker, returns the game to state 2, clears the carried
    // object and restores the mouse on other objects. A later mouse move leaves the state at 2.
    EXPECT_EQ(MouseInteraction().mPending, nullptr);
    EXPECT_EQ(Manager().GetGameState(), 2);
    EXPECT_EQ(Manager().GetCarriedObject(), nullptr);
    EXPECT_TRUE(mOther->IsMouseEnabled()) << "the level takes the mouse again";
    Level()->OnMouseMove(TPoint{5, 5});
    EXPECT_EQ(Manager().GetGameState(), 2);
}

TEST_F(LogicalManagerInputTest, ALevelResetWithLiveScenesWhoseObjectsHoldTasks) {
    // Because the work scene has the girl begin its 'work' task, she holds a current task when the
    // level is destroyed. Destroying the level must still empty the live scenes and leave Level()
    // null.
    GBaseLogicalScene* scene = Manager().CreateScene("work", mGirl, nullptr, true, false);
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(mGirl->GetCurrentTask(), nullptr);
    mGameData.DestroyLevel();
    EXPECT_TRUE(Manager().GetLiveScenes().empty());
    EXPECT_EQ(Level(), nullptr);
}

} // namespace
