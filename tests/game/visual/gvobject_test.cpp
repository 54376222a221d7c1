// Visual objects in trees: how the link modes pass a parent's changes on, which objects one update
// touches, the draw descriptor and bounds of a frame, copies and the children list.

#include "engine/media/drawdesc.h"
#include "game/visual/GVFrame.h"
#include "tests/game/visual/visual_fixture.h"

#include <cmath>
#include <numbers>

namespace gvobject_test {
namespace {

using visual_test::Move;
using GVObjectTreeTest = visual_test::TVisualTest;

// Counts its updates: each ends by building the draw descriptor.
class TCountingObject : public GVObject {
public:
    // Counting comes before the base call, so a build is counted even when the base method builds
    // nothing for a null frame.
    void BuildDrawSpec(const GVFrame* frame) override {
        ++mBuilds;
        GVObject::BuildDrawSpec(frame);
    }
    // Tests set this to zero after building the tree, so only the updates under test are counted.
    int mBuilds = 0;
};

TEST_F(GVObjectTreeTest, AParentsMoveReachesEachChildAsItsLinkSays) {
    GVObject* parent = Root("parent");
    GVObject* children[4];
    // The loop index is passed as the link mode, so children[i] has link i and the expected arrays
    // below are indexed the same way.
    for (int link = 0; link < 4; ++link) {
        children[link] = Child(parent, "child", link);
    }
    Move(parent, 10);
    // Draw alone must bring the tree up to date: the checks read world data and dirtiness with no
    // UpdateObjects call.
    mLayer.Draw();

    EXPECT_FLOAT_EQ(parent->GetWorldData().mDeltaX, 10.0f);
    // Link 3 adds the parent's world position to its own base, which followed the move too.
    const float expected[4] = {0.0f, 10.0f, 10.0f, 20.0f};
    for (int link = 0; link < 4; ++link) {
        EXPECT_FLOAT_EQ(children[link]->GetWorldData().mDeltaX, expected[link]) << "link " << link;
        // Every link but 0 copies the parent's move into the child's own position, so link 3
        // counts the 10 twice: once in its base and once from the parent's world position.
        EXPECT_FLOAT_EQ(children[link]->mDeltaX, link == 0 ? 0.0f : 10.0f) << "link " << link;
        EXPECT_FALSE(children[link]->IsDirty()) << "link " << link;
    }
}

TEST_F(GVObjectTreeTest, InheritedAndWorldDataByLinkMode) {
    GVObject* parent = Root("parent");
    GVObject* children[4];
    for (int link = 0; link < 4; ++link) {
        children[link] = Child(parent, "child", link);
    }
    // Local data is a layer apart from the base fields that Move sets, edited through its own
    // reference and marked changed on its own; world data combines the two.
    GVData& parentLocal = parent->GetLocalData();
    parentLocal.mDeltaX = 5;
    parentLocal.mAlpha = 0.5f;
    parentLocal.mScaling = 2;
    parentLocal.MarkChanged();
    Move(parent, 100);
    // Every child gets the same local values, so the differences in the table come from the link
    // mode alone.
    for (GVObject* child : children) {
        child->GetLocalData().mDeltaX = 3;
        child->GetLocalData().mAlpha = 0.5f;
        child->GetLocalData().MarkChanged();
    }
    mLayer.UpdateObjects();

    // Parent: world = base 100 (+) inherited (its local: 5, alpha 0.5, scaling 2).
    EXPECT_FLOAT_EQ(parent->GetWorldData().mDeltaX, 105.0f);
    EXPECT_FLOAT_EQ(parent->GetWorldData().mAlpha, 0.5f);
    EXPECT_FLOAT_EQ(parent->GetWorldData().mScaling, 2.0f);
    struct TExpected {
        float inheritedX, inheritedAlpha, worldX, worldAlpha, worldScaling;
    };
    const TExpected expected[4] = {
        // Link 0: no base change; inherited is the local data alone.
        {3, 0.5f, 3, 0.5f, 1},
        // Link 1: base 100 (+) local.
        {3, 0.5f, 103, 0.5f, 1},
        // Link 2: inherited = local (+) parent's inherited = 8, 0.25, 2; world = 100 (+) that.
        {8, 0.25f, 108, 0.25f, 2},
        // Link 3: base 100 (+) local 3 (+) parent's world 105 (alpha 0.5, scaling 2).
        {8, 0.25f, 208, 0.25f, 2},
    };
    for (int link = 0; link < 4; ++link) {
        const GVObject* child = children[link];
        const TExpected& e = expected[link];
        EXPECT_FLOAT_EQ(child->GetInheritedData().mDeltaX, e.inheritedX) << "link " << link;
        EXPECT_FLOAT_EQ(child->GetInheritedData().mAlpha, e.inheritedAlpha) << "link " << link;
        EXPECT_FLOAT_EQ(child->GetWorldData().mDeltaX, e.worldX) << "link " << link;
        EXPECT_FLOAT_EQ(child->GetWorldData().mAlpha, e.worldAlpha) << "link " << link;
        EXPECT_FLOAT_EQ(child->GetWorldData().mScaling, e.worldScaling) << "link " << link;
        EXPECT_FALSE(child->IsDirty()) << "link " << link;
    }
}

TEST_F(GVObjectTreeTest, HidingAParentHidesALinkedChildAndShowingItShowsItAgain) {
    GVObject* parent = Root("parent");
    GVObject* child = Child(parent, "child", GVObject::kLinkBase);
    parent->mVisible = 0;
    parent->MarkChanged();
    mLayer.UpdateObjects();
    // The child's own base flag is overwritten, not only its world value, so showing the parent
    // has to set it back; the second half checks that it does.
    EXPECT_EQ(child->mVisible, 0);
    EXPECT_EQ(child->GetWorldData().mVisible, 0);

    parent->mVisible = 1;
    parent->MarkChanged();
    mLayer.UpdateObjects();
    EXPECT_EQ(child->mVisible, 1);
    EXPECT_EQ(child->GetWorldData().mVisible, 1);
}

TEST_F(GVObjectTreeTest, AMirroredParentThatMovesLeavesItsChildsFlipAlone) {
    GVObject* parent = Root("parent");
    GVObject* child = Child(parent, "child", GVObject::kLinkBase);
    parent->mFlip = GVData::kFlipH;
    parent->MarkChanged();
    mLayer.UpdateObjects();
    EXPECT_EQ(child->GetWorldData().mFlip, GVData::kFlipH) << "the child follows the flip once";

    // Five moves of 1 each must carry the position on without toggling or reapplying the flip,
    // which leaves the child at x = 5.
    for (int step = 0; step < 5; ++step) {
        Move(parent, 1);
        mLayer.UpdateObjects();
        EXPECT_EQ(child->GetWorldData().mFlip, GVData::kFlipH) << "move " << step;
    }
    EXPECT_FLOAT_EQ(child->GetWorldData().mDeltaX, 5.0f);

    parent->mFlip = 0;
    parent->MarkChanged();
    mLayer.UpdateObjects();
    EXPECT_EQ(child->GetWorldData().mFlip, 0u) << "unmirrored once";
}

TEST_F(GVObjectTreeTest, ABlendOfTheObjectsOwnShowsOverANormalInheritedOne) {
    GVObject* parent = Root("parent");
    GVObject* plain = Child(parent, "plain", GVObject::kLinkInherited);
    GVObject* coded = Child(parent, "coded", GVObject::kLinkInherited);
    parent->GetLocalData().mBlend = GVData::kBlendAdd;
    parent->GetLocalData().MarkChanged();
    // The parent's add blend sits in its local data, while the child's multiply sits in its base
    // fields; the world result shows that the inherited add wins.
    coded->mBlend = GVData::kBlendMul;
    coded->MarkChanged();
    mLayer.UpdateObjects();
    EXPECT_EQ(parent->GetWorldData().mBlend, GVData::kBlendAdd) << "from its element";
    EXPECT_EQ(plain->GetWorldData().mBlend, GVData::kBlendAdd) << "inherited";
    EXPECT_EQ(coded->GetWorldData().mBlend, GVData::kBlendAdd)
        << "an inherited blend other than normal is combined last";

    GVObject* alone = Root("alone");
    alone->mBlend = GVData::kBlendSub;
    alone->MarkChanged();
    mLayer.UpdateObjects();
    EXPECT_EQ(alone->GetWorldData().mBlend, GVData::kBlendSub) << "set by code";
    // Moving the parent passes no blend on to its children.
    Move(parent, 3);
    mLayer.UpdateObjects();
    // The child's base field keeps its own multiply even though its world blend shows add.
    EXPECT_EQ(coded->mBlend, GVData::kBlendMul);
}

TEST_F(GVObjectTreeTest, OneUpdateCoversTheDirtySubtreeAndLeavesCleanObjectsAlone) {
    auto* root = Root<TCountingObject>("root");
    auto* linked = Child<TCountingObject>(root, "linked", GVObject::kLinkBase);
    auto* grandchild = Child<TCountingObject>(linked, "grandchild", GVObject::kLinkBase);
    auto* unlinked = Child<TCountingObject>(root, "unlinked", GVObject::kLinkNone);
    auto* other = Root<TCountingObject>("other");
    TCountingObject* all[] = {root, linked, grandchild, unlinked, other};
    for (TCountingObject* object : all) {
        object->mBuilds = 0;
    }

    // From the grandchild, the update climbs to the root and comes down the changed branch.
    Move(root, 4);
    EXPECT_FALSE(grandchild->IsDirty()) << "only its parent's base counts";
    EXPECT_TRUE(unlinked->IsDirty());
    linked->Update();
    // Root, linked and grandchild are rebuilt once each. The unlinked child loses its dirty flag
    // without a rebuild, and its world x stays 0. The other root is never touched.
    const int builds[] = {1, 1, 1, 0, 0};
    for (size_t i = 0; i < std::size(all); ++i) {
        EXPECT_EQ(all[i]->mBuilds, builds[i]) << all[i]->GetId().CStr();
        EXPECT_FALSE(all[i]->IsDirty()) << all[i]->GetId().CStr();
    }
    EXPECT_FLOAT_EQ(grandchild->GetWorldData().mDeltaX, 4.0f);
    EXPECT_FLOAT_EQ(unlinked->GetWorldData().mDeltaX, 0.0f);

    // A child whose own description changed is updated with its parent's pass.
    unlinked->GetLocalData().mDeltaY = 2;
    unlinked->GetLocalData().MarkChanged();
    // Moving the root again starts the pass from the root, and the unlinked child's own local
    // change makes it rebuilt in that pass.
    Move(root, 1);
    unlinked->Update();
    // The counters were not reset, so 1 means the unlinked child was rebuilt exactly once, in this
    // second pass.
    EXPECT_EQ(unlinked->mBuilds, 1);
    EXPECT_FLOAT_EQ(unlinked->GetWorldData().mDeltaY, 2.0f);
    EXPECT_FALSE(unlinked->IsDirty());
    EXPECT_EQ(other->mBuilds, 0);
}

// In the table, flip 1 mirrors horizontally, 2 vertically and 3 both ways, and the expected flags
// are 12 plus the flip value.
struct TSpecCase {
    const char* name;
    float x, y, scaling, rotate;
    uint32_t flip;
    uint32_t flags;
    // Expected registration point and transform's upper 2 x 2 part.
    float originX, originY;
    // The matrix maps row vectors, with the translation in row 2; for scale 2 and a quarter turn,
    // (1, 0) times the matrix is (m00, m01) = (0, 2).
    float m00, m01, m10, m11;
};

TEST(GVObjectTest, TheDrawDescriptorOfAFrame) {
    GVFrame frame;
    frame.mRect = {10, 20, 50, 40};
    frame.mRegistration = TVec2(6.9f, -2.5f);
    frame.mMirroredRegistration = TVec2(33.1f, 22.5f);
    const float quarter = std::numbers::pi_v<float> / 2;
    const TSpecCase cases[] = {
        {"plain", 100, 200, 1, 0, 0, 12, 6, -2, 1, 0, 0, 1},
        {"scaled", 100, 200, 2, 0, 0, 12, 6, -2, 2, 0, 0, 2},
        {"mirrored horizontally", 100, 200, 1, 0, 1, 13, 33, -2, 1, 0, 0, 1},
        {"mirrored vertically", 100, 200, 1, 0, 2, 14, 6, 22, 1, 0, 0, 1},
        {"mirrored both ways", 100, 200, 1, 0, 3, 15, 33, 22, 1, 0, 0, 1},
        // Scale, then a quarter turn: (1, 0) goes to (0, 2).
        {"scaled and turned", -5, 7, 2, quarter, 0, 12, 6, -2, 0, 2, -2, 0},
    };
    for (const TSpecCase& c : cases) {
        GVObject object;
        object.mDeltaX = c.x;
        object.mDeltaY = c.y;
        object.mScaling = c.scaling;
        object.mRotate = c.rotate;
        object.mFlip = c.flip;
        object.mAlpha = 0.75f;
        object.mBlend = GVData::kBlendSub;
        object.MarkChanged();
        // With no current frame, Update leaves the descriptor null; the frame is then handed to
        // BuildDrawSpec directly.
        object.Update();
        EXPECT_EQ(object.GetDrawSpec(), nullptr) << c.name << ": no current frame, nothing built";
        object.BuildDrawSpec(&frame);
        const TDrawSpec* params = object.GetDrawSpec();
        ASSERT_NE(params, nullptr) << c.name;
        EXPECT_EQ(params->mFlags, c.flags) << c.name;
        EXPECT_FLOAT_EQ(params->mOrigin.x, c.originX) << c.name;
        EXPECT_FLOAT_EQ(params->mOrigin.y, c.originY) << c.name;
        EXPECT_FLOAT_EQ(params->mAlpha, 0.75f) << c.name;
        EXPECT_EQ(params->mBlendMode, GVData::kBlendSub) << c.name;
        // The source rectangle is taken from the frame: left and bottom are the first and last
        // values of mRect.
        EXPECT_EQ(params->mSrcRect.left, 10) << c.name;
        EXPECT_EQ(params->mSrcRect.bottom, 40) << c.name;
        const TMat3& m = params->mTransform;
        EXPECT_NEAR(m.m[0][0], c.m00, 1e-6f) << c.name;
        EXPECT_NEAR(m.m[0][1], c.m01, 1e-6f) << c.name;
        EXPECT_NEAR(m.m[1][0], c.m10, 1e-6f) << c.name;
        EXPECT_NEAR(m.m[1][1], c.m11, 1e-6f) << c.name;
        EXPECT_FLOAT_EQ(m.m[2][0], c.x) << c.name;
        EXPECT_FLOAT_EQ(m.m[2][1], c.y) << c.name;
        EXPECT_FLOAT_EQ(m.m[2][2], 1.0f) << c.name;
    }
}

struct TBoundsCase {
    const char* name;
    float regX, regY, scaling;
    uint32_t flip;
    GVRect bounds;
};

TEST(GVObjectTest, BoundsAreTheDrawnQuad) {
    const TBoundsCase cases[] = {
        // The registration point (0, 0) is the top-left: the translation itself.
        {"top-left registration", 0, 0, 1, 0, {100, 200, 140, 220}},
        {"centred registration", 20, 10, 1, 0, {80, 190, 120, 210}},
        {"centred and scaled", 20, 10, 2, 0, {60, 180, 140, 220}},
        // Mirrored, the mirrored point (40 - 30, 20 - 5) is used.
        {"mirrored both ways", 30, 5, 1, 3, {90, 185, 130, 205}},
    };
    for (const TBoundsCase& c : cases) {
        GVFrame frame;
        frame.mRect = {10, 20, 50, 40};
        frame.mRegistration = TVec2(c.regX, c.regY);
        // The frame is 40 x 20 (50 - 10 by 40 - 20), so the mirrored point is the plain one
        // measured from the opposite corner: (30, 5) becomes (10, 15), and bounds run from 100 -
        // 10 = 90 to 130 and from 200 - 15 = 185 to 205.
        frame.mMirroredRegistration = TVec2(40 - c.regX, 20 - c.regY);
        GVObject object;
        object.mDeltaX = 100;
        object.mDeltaY = 200;
        object.mScaling = c.scaling;
        object.mFlip = c.flip;
        object.MarkChanged();
        object.Update();
        const GVRect bounds = object.GetBounds(&frame);
        EXPECT_FLOAT_EQ(bounds.x0, c.bounds.x0) << c.name;
        EXPECT_FLOAT_EQ(bounds.y0, c.bounds.y0) << c.name;
        // For the scaled case, the registration (20, 10) doubles to (40, 20), so x runs from 100 -
        // 40 = 60 over 80 to 140.
        EXPECT_FLOAT_EQ(bounds.x1, c.bounds.x1) << c.name;
        EXPECT_FLOAT_EQ(bounds.y1, c.bounds.y1) << c.name;
    }

    GVObject frameless;
    frameless.mDeltaX = 5;
    frameless.MarkChanged();
    frameless.Update();
    // A null frame is accepted, and it yields bounds whose coordinates sum to zero even though the
    // object was moved to x = 5.
    const GVRect none = frameless.GetBounds(nullptr);
    EXPECT_EQ(none.x0 + none.y0 + none.x1 + none.y1, 0.0f);
}

TEST(GVObjectTest, CopyToTakesDataLinkAndIdButNoPlace) {
    GVLayer layer;
    GVObject parent;
    GVObject source;
    source.SetId("source");
    source.SetLink(GVObject::kLinkWorld);
    source.mDeltaX = 7;
    source.mAlpha = 0.5f;
    source.GetLocalData().mDeltaY = 3;
    // Attaching to a layer and parent and setting frame 4 give the source a place that the copy
    // must not take.
    source.AttachTo(&layer, &parent, false);
    source.SetFrame(4);

    GVObject copy;
    EXPECT_EQ(source.CopyTo(&copy), &copy);
    EXPECT_EQ(copy.GetId(), str("source"));
    EXPECT_EQ(copy.GetLink(), GVObject::kLinkWorld);
    EXPECT_FLOAT_EQ(copy.mDeltaX, 7.0f);
    EXPECT_FLOAT_EQ(copy.mAlpha, 0.5f);
    EXPECT_FLOAT_EQ(copy.GetLocalData().mDeltaY, 3.0f);
    EXPECT_EQ(copy.GetParent(), nullptr);
    EXPECT_TRUE(copy.GetLayers().empty());
    EXPECT_FALSE(layer.Contains(&copy));
    // -1 is the frame position of an object whose frame was never set.
    EXPECT_EQ(copy.GetFramePosition(), -1);

    GVData data;
    // CopyTo returns its target only when that target is an object; plain data and null both give
    // null.
    EXPECT_EQ(source.CopyTo(&data), nullptr) << "not an object";
    EXPECT_EQ(source.CopyTo(nullptr), nullptr);
}

// Counts its deletions.
class TCountedObject : public GVObject {
public:
    explicit TCountedObject(int& deletions) : mDeletions(deletions) {}
    ~TCountedObject() override { ++mDeletions; }

private:
    // This is a reference, so the counter must outlive every instance, including instances deleted
    // by an owning list.
    int& mDeletions;
};

TEST(GVObjectTest, TheChildrenListDeletesItsChildrenOnlyOnceOwning) {
    int deletions = 0;
    TCountedObject first(deletions);
    TCountedObject second(deletions);
    {
        GVObject parent;
        // The list is created with new and handed to the parent with SetChilds; the test never
        // deletes it itself.
        auto* childs = new GVChilds(&parent);
        parent.SetChilds(childs);
        childs->Append(&first, "a");
        childs->Append(&second, "b");
        // A null child is not kept: Count stays 2, and looking up "c" gives null.
        childs->Append(nullptr, "c");
        // The second child is both appended and marked as imported; Clear below must empty both
        // records.
        childs->AddImported(&second);
        // Attaching the first child sets its owner and parent; when the parent is destroyed, this
        // link must be cut, which the check after the block confirms.
        first.AttachTo(nullptr, &parent, false);
        EXPECT_EQ(childs->GetOwner(), &parent);
        EXPECT_EQ(childs->GetType(), GVBase::kChilds);
        EXPECT_EQ(childs->GetItemName(), str("obj"));
        EXPECT_EQ(childs->Count(), 2);
        EXPECT_EQ(parent.GetChild("b"), &second);
        EXPECT_EQ(parent.GetChild("c"), nullptr);
        EXPECT_TRUE(childs->IsImported(&second));
        EXPECT_FALSE(childs->IsImported(&first));
        EXPECT_EQ(first.GetOwner(), &parent);
        childs->Clear();
        EXPECT_EQ(childs->Count(), 0);
        EXPECT_TRUE(childs->GetImported().empty());
        childs->Append(&first, "a");
        // The same key is appended twice on purpose; lookup by name and IndexOf both resolve to
        // the earlier entry.
        childs->Append(&second, "a");
        EXPECT_EQ(parent.GetChild("a"), &first) << "equal keys: the first";
        EXPECT_EQ(childs->IndexOf("a"), 0);
    }
    EXPECT_EQ(deletions, 0) << "a list that does not own its children only forgets them";
    EXPECT_EQ(first.GetParent(), nullptr) << "a parent that is gone is forgotten";

    int owned = 0;
    {
        GVObject parent;
        auto* childs = new GVChilds(&parent);
        parent.SetChilds(childs);
        childs->Append(new TCountedObject(owned), "a");
        childs->Append(new TCountedObject(owned), "b");
        // Owning is switched on after the appends and still applies to the children already in the
        // list, so Clear deletes both.
        childs->SetOwning(true);
        childs->Clear();
        EXPECT_EQ(owned, 2);
        childs->Append(new TCountedObject(owned), "c");
    }
    EXPECT_EQ(owned, 3) << "deleted with the parent";
}

// An owner that counts the calls of its timer.
struct TTicker {
    void Tick() { ++mTicks; }
    int mTicks = 0;
    // The timer writes itself into this holder when constructed, and clears it when detached or
    // when its target is cleared.
    TOnTimerCaller<TTicker, TModalWindow>* mTimer = nullptr;
};
using TTickerTimer = TOnTimerCaller<TTicker, TModalWindow>;

TEST(TOnTimerCallerTest, RunsOnlyOnceStartedAndEndsOnceDetached) {
    TTicker ticker;
    TTaskList tasks;
    auto* timer = new TTickerTimer(&ticker, &TTicker::Tick, &ticker.mTimer);
    EXPECT_EQ(ticker.mTimer, timer);
    // An elapsed time of -1 marks a timer that has not been started; the list runs it without
    // calling Tick.
    EXPECT_EQ(timer->GetElapsed(), -1) << "made stopped";
    tasks.Add(timer);
    tasks.Run(0);
    tasks.Run(0);
    EXPECT_EQ(ticker.mTicks, 0) << "not before Start";

    // With 0 as its first argument the timer has no period, so every Run calls Tick again: two
    // runs give two ticks.
    timer->Start(0, false, true, false);
    tasks.Run(0);
    tasks.Run(0);
    EXPECT_EQ(ticker.mTicks, 2) << "without a period a started task stays due";

    // Detach clears both the holder and the owner; the list deletes the timer at its next Run, so
    // the pointer must not be used after that.
    timer->Detach();
    EXPECT_EQ(ticker.mTimer, nullptr);
    EXPECT_EQ(timer->GetOwner(), nullptr);
    tasks.Run(0);
    EXPECT_EQ(ticker.mTicks, 2);
    EXPECT_FALSE(tasks.Remove(timer)) << "its list deleted it at its next run";
}

TEST(TOnTimerCallerTest, ATargetSetLaterRunsAndClearingItEndsTheTimer) {
    TTicker ticker;
    TTaskList tasks;
    auto* timer = new TTickerTimer(nullptr, &TTicker::Tick, &ticker.mTimer);
    tasks.Add(timer);
    // A null target is refused with false, while a real target is accepted even after the timer is
    // already in the list.
    EXPECT_FALSE(timer->SetTarget(nullptr));
    EXPECT_TRUE(timer->SetTarget(&ticker));
    timer->Start(0, false, true, false);
    tasks.Run(0);
    EXPECT_EQ(ticker.mTicks, 1);

    // Clearing the target ends the timer the same way Detach does: the holder is cleared now, and
    // the list deletes the timer at its next Run.
    timer->ClearTarget();
    EXPECT_EQ(ticker.mTimer, nullptr) << "the owner's pointer is cleared";
    tasks.Run(0);
    EXPECT_EQ(ticker.mTicks, 1);
    EXPECT_FALSE(tasks.Remove(timer)) << "its list deleted it at its next run";
}

TEST(TOnTimerCallerTest, ALaterTimerReplacesTheHoldersAndADeletedOneLetsGo) {
    TTicker ticker;
    {
        TTaskList tasks;
        auto* first = new TTickerTimer(&ticker, &TTicker::Tick, &ticker.mTimer);
        tasks.Add(first);
        // A second timer on the same holder takes it over and detaches the first, whose owner
        // becomes null.
        auto* second = new TTickerTimer(&ticker, &TTicker::Tick, &ticker.mTimer);
        tasks.Add(second);
        EXPECT_EQ(ticker.mTimer, second);
        EXPECT_EQ(first->GetOwner(), nullptr) << "the earlier one is detached";
        // Starting the detached timer shows that it no longer calls Tick; its deletion at this Run
        // must not clear the holder that now points to the second timer.
        first->Start(0, false, true, false);
        tasks.Run(0);
        EXPECT_EQ(ticker.mTicks, 0);
        EXPECT_EQ(ticker.mTimer, second) << "the detached one's end leaves the new one alone";
    }
    // Destroying the task list deletes the second timer, which clears the holder; the ticker is
    // declared outside the block, so it outlives the list.
    EXPECT_EQ(ticker.mTimer, nullptr) << "deleted with its list";
}

} // namespace
} // namespace gvobject_test
