// The mouse cursor: the images the manager sets by kind on the demo assets, and the kinds the
// strategies ask for while hovering, dragging and pointing at objects of inactive strategies.
#include "engine/media/texture.h"
#include "game/world/GJudgingSceneDoor.h"
#include "game/world/GLogicalManager.h"
#include "game/world/GMStr_Door.h"
#include "game/world/GMStr_TargetDrag.h"
#include "game/world/G_ICanAcceptGirl.h"
#include "tests/assets/assets_fixture.h"
#include "tests/game/world/mousestrategy_fixture.h"

#include <gtest/gtest.h>

namespace {

using world_test::TMouseStrategyTest;

// Fixture on the demo assets; it checks what the manager writes to the platform's cursor, not what
// the strategies ask for.
class SetCursorTest : public assets_test::TDemoAssetsTest {
protected:
    // The Win32 record is where SetCursor leaves the image and its tip; tests read it and also
    // reset it to see whether a later call writes anything.
    TWin32Platform& Record() const { return *mPlatform->GetWin32(); }
};

TEST_F(SetCursorTest, KindsSetTheirImagesWithTheTipAtOneOne) {
    OpenDisplay(64, 64);
    GLogicalManager manager;
    // A fresh manager reports kind 5, which the first SetCursor(0) differs from, so that call must
    // take effect.
    EXPECT_EQ(manager.GetCursorKind(), 5);
    // The first call sets the arrow, whatever was shown.
    EXPECT_EQ(manager.SetCursor(0), 0);
    ASSERT_TRUE(Record().mCursorTexture);
    EXPECT_EQ(Record().mCursorTexture, TTexture::GetSimple("cursor/cursor_def"));
    EXPECT_EQ(Record().mCursorHotX, 1);
    EXPECT_EQ(Record().mCursorHotY, 1);
    // The kind shown already sets nothing.
    Record().mCursorTexture.reset();
    EXPECT_EQ(manager.SetCursor(0), 0);
    EXPECT_FALSE(Record().mCursorTexture);

    // Each case pairs a kind with the image it must set. Kind 4 shows the same image as kind 0,
    // and the last case sets 2 again after 4, so returning to an earlier kind writes its image
    // again.
    struct TCase {
        int kind;
        const char* image;
    };
    for (const TCase& c : {TCase{1, "cursor/cursor_def_click"}, TCase{2, "cursor/cursor_def_want"},
                           TCase{3, "cursor/cursor_def_drag"}, TCase{4, "cursor/cursor_def"},
                           TCase{2, "cursor/cursor_def_want"}}) {
        SCOPED_TRACE(c.kind);
        // SetCursor returns the kind it was given, and GetCursorKind then reports it.
        EXPECT_EQ(manager.SetCursor(c.kind), c.kind);
        EXPECT_EQ(manager.GetCursorKind(), c.kind);
        ASSERT_TRUE(Record().mCursorTexture);
        EXPECT_EQ(Record().mCursorTexture, TTexture::GetSimple(c.image));
    }
}

using CursorFeedbackTest = TMouseStrategyTest;

// A door that takes girls.
class TOpenDoor final : public GGameObject, public G_ICanAcceptGirl {
public:
    bool CanAcceptGirl() override { return true; }
};

// The strategies set the kind on the shared manager instance, so the tests read it from there.
int Cursor() {
    return GLogicalManager::Instance().GetCursorKind();
}

// Traced: hovering the girl gives 2. After the press, a 5-pixel move keeps 2, while a 40-pixel
// move from the press point gives 3. After the release, moving off the girl gives 0.
TEST_F(CursorFeedbackTest, HoverWantsAndDragCarries) {
    GGameObject* girl = PlaceSquare("girl", 100, 100);
    Give(girl, new GMStr_TargetDrag(0, GGameObject::sClassId));
    Move(120, 120);
    EXPECT_EQ(Cursor(), 2);
    Down(120, 120);
    Move(125, 120);
    EXPECT_EQ(Cursor(), 2);
    Move(160, 120);
    EXPECT_EQ(Cursor(), 3);
    Up(160, 120);
    Move(300, 300);
    EXPECT_EQ(Cursor(), 0);
}

TEST_F(CursorFeedbackTest, InactiveStrategyShowsTheClickCursorOverItsServedClassOnly) {
    struct TCase {
        int mode;
        int servedClass;
        int over;
    };
    // The strategies are given inactive. Mode 1 over its served class gives 1, mode 0 gives 0, and
    // a served class 1000 ids away matches nothing, which also gives 0.
    const TCase cases[] = {{1, GGameObject::sClassId, 1},
                           {0, GGameObject::sClassId, 0},
                           {1, GGameObject::sClassId + 1000, 0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mode);
        // Resetting the cursor on each pass keeps a case from inheriting the kind the previous one
        // left.
        GLogicalManager::Instance().SetCursor(0);
        GGameObject* girl = PlaceSquare("girl", 100, 100);
        Give(girl, new GMStr_TargetDrag(c.mode, c.servedClass), false);
        Move(120, 120);
        EXPECT_EQ(Cursor(), c.over);
        Move(300, 120);
        EXPECT_EQ(Cursor(), 0);
        // Moving off the object leaves no drag cursor holder behind for the next case.
        EXPECT_EQ(MouseInteraction().mDragCursorHolder, nullptr);
        // Clearing mObjects removes this pass's girl before the next one is placed.
        mObjects.clear();
    }
}

TEST_F(CursorFeedbackTest, HolderBlocksOthersUntilItGoes) {
    GGameObject* first = PlaceSquare("first", 100, 100);
    GGameObject* second = PlaceSquare("second", 300, 100);
    auto* holder = Give(first, new GMStr_TargetDrag(1, GGameObject::sClassId), false);
    Give(second, new GMStr_TargetDrag(1, GGameObject::sClassId), false);
    mOrder = {first};
    Move(120, 120);
    EXPECT_EQ(MouseInteraction().mDragCursorHolder, holder);
    // The reset means that a 0 after the next move shows the second object set nothing.
    GLogicalManager::Instance().SetCursor(0);
    mOrder = {second};
    Move(320, 120);
    EXPECT_EQ(Cursor(), 0) << "blocked by the holder";
    // The holder goes with its object's strategy; the other is free again.
    first->SetStrategy(nullptr);
    EXPECT_EQ(MouseInteraction().mDragCursorHolder, nullptr);
    // A one-pixel move gives the second object a fresh move now that the holder is gone.
    Move(321, 120);
    EXPECT_EQ(Cursor(), 1);
    mOrder.clear();
}

// Switched on while the mouse rests on it, the holder's own inactive move never comes again.
TEST_F(CursorFeedbackTest, AHolderSwitchedOnLetsTheOthersShowTheClickCursor) {
    GGameObject* first = PlaceSquare("first", 100, 100);
    GGameObject* second = PlaceSquare("second", 300, 100);
    auto* holder = Give(first, new GMStr_TargetDrag(1, GGameObject::sClassId), false);
    Give(second, new GMStr_TargetDrag(1, GGameObject::sClassId), false);
    mOrder = {first};
    Move(120, 120);
    ASSERT_EQ(MouseInteraction().mDragCursorHolder, holder);
    // Enabling the mouse on the holder's object clears the holder by itself, with no move needed.
    first->SetMouseEnabled(true);
    EXPECT_EQ(MouseInteraction().mDragCursorHolder, nullptr);
    GLogicalManager::Instance().SetCursor(0);
    mOrder = {second};
    Move(320, 120);
    EXPECT_EQ(Cursor(), 1);
    mOrder.clear();
}

TEST_F(CursorFeedbackTest, DoorShowsTheClickCursorOnlyWhenItCanBeUsed) {
    // The judging door accepts girls, while the entrance is a plain object, so only the judging
    // door can be used.
    auto* judging = PlaceAs<TOpenDoor>("judging", 100, 100);
    GGameObject* entrance = PlaceSquare("entrance", 300, 100);
    ASSERT_NE(judging, nullptr);
    auto* door = Give(judging, new GMStr_Door, false);
    Give(entrance, new GMStr_Door, false);
    Move(120, 120);
    EXPECT_EQ(Cursor(), 1);
    EXPECT_EQ(MouseInteraction().mDoorCursorHolder, door);
    Move(200, 120);
    EXPECT_EQ(Cursor(), 0);
    Move(320, 120);
    EXPECT_EQ(Cursor(), 0) << "the entrance door cannot be used";
    // While blocked, the usable door shows 0 as well.
    judging->SetMouseBlocked(true);
    Move(120, 120);
    EXPECT_EQ(Cursor(), 0) << "blocked";
    // Active: over it while nothing is pressed, and on hover.
    judging->SetMouseBlocked(false);
    judging->SetMouseEnabled(true);
    // Moving away and back makes the active door's hover start afresh.
    Move(200, 120);
    Move(121, 120);
    EXPECT_EQ(Cursor(), 1);
    EXPECT_EQ(MouseInteraction().mHovered, judging);
}

TEST_F(CursorFeedbackTest, TheJudgingDoorShowsTheClickCursorOnlyWhileItCanTakeGirls) {
    auto* door = PlaceAs<GJudgingSceneDoor>("judging", 100, 100);
    ASSERT_NE(door, nullptr);
    Give(door, new GMStr_Door, false);
    GLogicalManager::Instance().SetCursor(0);
    Move(120, 120);
    EXPECT_EQ(Cursor(), 0) << "closed";
    Move(300, 120);
    // A queue count of 1 opens the door; EnterQueue then returns that count and closes it again.
    door->OnQueueCount(1);
    Move(120, 120);
    EXPECT_EQ(Cursor(), 1) << "open";
    Move(300, 120);
    EXPECT_EQ(Cursor(), 0);
    ASSERT_EQ(door->EnterQueue(), 1);
    Move(120, 120);
    EXPECT_EQ(Cursor(), 0) << "its group went in";
}

} // namespace
