// The logical manager's tutorials on the fixture game screen: the level's set loaded once per
// level and not at all once seen, the common set on every level, the engine made only when the
// common set loads, and the world's reports reaching the engine through the game window's hooks.

#include "engine/core/random.h"
#include "game/common/GUserManager.h"
#include "game/world/GPlayerInfo.h"
#include "tests/game/shell/tutorial_fixture.h"

#include <gtest/gtest.h>

namespace tutorial_test {
namespace {

using TutorialManagerTest = TTutorialTest;
using gamewnd_test::Text;

// The test needs a user because the level's seen mark is read and written as the user value
// tutorial_01 through GPlayerInfo, and the expectation reads it back after the first start.
TEST_F(TutorialManagerTest, ASeenLevelUnloadsThePreviousSetAndLoadsNothing) {
    TRandom random;
    CreateUserManager(random);
    GetUserManager()->CreateNewUser("Ann");
    Open(Tut("t", "action = 'go'", "window = 'tw', msg = 'hello'"));
    GLogicalManager& manager = GLogicalManager::Instance();
    EXPECT_EQ(Text(manager.GetTutorialFile()), kSetFile);
    ASSERT_NE(Tutorial("t"), nullptr);
    // Starting t through its 'go' action is what records level 1 as seen, so tutorial_01 reads 1
    // afterwards.
    Event("booth", "go");
    EXPECT_EQ(GPlayerInfo::Instance()->GetUserValue("tutorial_01", 0), 1) << "seen by Ann";

    AddFile("scripts/stages/tutorial_02.lua",
            gamewnd_test::Bytes("tutorials = { u = { message = { msg = 'x' } } }"));
    // Marking level 2 seen before the load makes LoadLevelTutorial(2) drop level 1's set and then
    // skip tutorial_02.lua, so the tutorial list, the set script and the tutorial file name all
    // come out empty.
    GPlayerInfo::Instance()->SetUserValue("tutorial_02", 1);
    manager.LoadLevelTutorial(2);
    EXPECT_TRUE(Processor().GetTutorials().empty()) << "level 1's set went, level 2's is seen";
    EXPECT_EQ(Processor().FindSetScript(kSetFile), nullptr);
    EXPECT_EQ(Text(manager.GetTutorialFile()), "");

    // With the mark cleared, the same call loads tutorial_02.lua and its only tutorial u; a second
    // call for level 2 still finds u.
    GPlayerInfo::Instance()->SetUserValue("tutorial_02", 0);
    manager.LoadLevelTutorial(2);
    EXPECT_NE(Tutorial("u"), nullptr);
    manager.LoadLevelTutorial(2);
    EXPECT_NE(Tutorial("u"), nullptr) << "the same level keeps its set";
    DestroyUserManager();
}

// tutorials.lua is registered as an empty memory file, so the common set cannot load and
// GetTutorialProcessor stays null; all four window hooks are then called with no engine, and no
// tutorial window becomes current.
TEST_F(TutorialManagerTest, WithoutTheCommonSetThereIsNoEngineAndReportsAreSkipped) {
    RegisterMemoryFile("scripts/stages/tutorials.lua", nullptr, 0);
    Open(Tut("t", "action = 'go'", "window = 'tw', msg = 'hello'"));
    GLogicalManager& manager = GLogicalManager::Instance();
    EXPECT_EQ(manager.GetTutorialProcessor(), nullptr);
    GGameObject* booth = Object("booth");
    mWnd->TutorialGameEvent(booth, "go");
    mWnd->TutorialClick(booth);
    mWnd->TutorialWish(booth, "wish");
    mWnd->TutorialAppeared(booth);
    EXPECT_EQ(Windows().GetCurrentWindow(), nullptr);
}

// There is one tutorial for each hook: ev starts on the game event and closes on touchup_end, wish
// needs the hair wish from the lamp, and came needs the lamp's report that it appeared.
TEST_F(TutorialManagerTest, TheGameWindowsHooksReachTheEngine) {
    Open(Tut("ev", "action = 'go'",
             "window = 'tw', msg = 'hello', close = { action = 'touchup_end' }") +
         Tut("wish", "wish = 'hair', id = 'lamp'", "window = 'tw', msg = 'hello'") +
         Tut("came", "wait_creating = 1, id = 'lamp'", "window = 'tw', msg = 'hello'"));
    GGameObject* booth = Object("booth");
    GGameObject* lamp = Object("lamp");
    mWnd->TutorialGameEvent(booth, "go");
    EXPECT_EQ(Current(), "ev");
    mWnd->TutorialTouchUpEnd(booth, lamp);
    EXPECT_EQ(Current(), "");
    // The booth's wish does not match wish's id = 'lamp', so the tutorial stays unfinished until
    // the lamp makes the same wish.
    mWnd->TutorialWish(booth, "hair");
    EXPECT_FALSE(Tutorial("wish")->IsFinished());
    mWnd->TutorialWish(lamp, "hair");
    EXPECT_TRUE(Tutorial("wish")->IsFinished());
    mWnd->TutorialAppeared(lamp);
    EXPECT_TRUE(Tutorial("came")->IsFinished());
}

// With t on screen, OnLevelEnd leaves no current step; ResetLevel then empties the engine's
// tutorials, and the tutorial file name afterwards reads "trunk".
TEST_F(TutorialManagerTest, TheLevelEndStopsTheStepAndAResetClearsTheEngine) {
    Open(Tut("t", "action = 'go'", "window = 'tw', msg = 'hello', close = { button = 'ok' }"));
    Event("booth", "go");
    ASSERT_EQ(Current(), "t");
    GLogicalManager& manager = GLogicalManager::Instance();
    manager.OnLevelEnd();
    EXPECT_EQ(Current(), "");
    manager.ResetLevel();
    EXPECT_TRUE(Processor().GetTutorials().empty());
    EXPECT_EQ(Text(manager.GetTutorialFile()), "trunk");
}

// The common set's tutorials on every level: a reset clears every set, and the next level loads the
// common one again before its own, its tutorials to be shown anew. (Only the first level played
// had them.)
TEST_F(TutorialManagerTest, EveryLevelAfterAResetHasTheCommonSetAgain) {
    AddFile("scripts/stages/tutorials.lua",
            gamewnd_test::Bytes("tutorials = { shared = { initor = { action = 's' }, "
                                "message = { window = 'tw', msg = 'hello' } } }\n"));
    Open(Tut("t", "action = 'go'", "window = 'tw', msg = 'hello'"));
    GLogicalManager& manager = GLogicalManager::Instance();
    // The 's' event starts shared, and shared has no closing condition, so it finishes at once.
    Event("booth", "s");
    ASSERT_NE(Tutorial("shared"), nullptr);
    EXPECT_TRUE(Tutorial("shared")->IsFinished());
    // After the reset the engine holds no tutorials, not even the common ones.
    manager.ResetLevel();
    EXPECT_TRUE(Processor().GetTutorials().empty());
    AddFile("scripts/stages/tutorial_02.lua",
            gamewnd_test::Bytes("tutorials = { u = { message = { msg = 'x' } } }"));
    // Loading level 2 brings back shared, unfinished, alongside u, while level 1's t stays gone.
    manager.LoadLevelTutorial(2);
    EXPECT_NE(Tutorial("u"), nullptr);
    EXPECT_EQ(Tutorial("t"), nullptr);
    ASSERT_NE(Tutorial("shared"), nullptr);
    EXPECT_FALSE(Tutorial("shared")->IsFinished());
    Event("booth", "s");
    EXPECT_TRUE(Tutorial("shared")->IsFinished()) << "shown on this level too";
    // A second load of the same level leaves exactly shared and u in the engine, and shared is not
    // loaded afresh, so it stays finished.
    manager.LoadLevelTutorial(2);
    EXPECT_EQ(Processor().GetTutorials().size(), 2u) << "loaded once a level";
    EXPECT_TRUE(Tutorial("shared")->IsFinished());
}

} // namespace
} // namespace tutorial_test
