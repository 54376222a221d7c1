/*
 * Drag-and-drop handling for one object, built on the shared press and hover state. A press takes
 * the target and marks it grabbing; the first move posts G_Invoke_OSD and clears the grab, and
 * once the mouse is a drag's distance away the target follows it at kDragDepth. The release hands
 * it to the drop target or, with mReleaseArmed still set, posts a click or a drag end and puts it
 * back. The static helpers, run by the level after each event, give an unclaimed press to the
 * frontmost active drag strategy or keep it as a refused press.
 */
#include "game/world/GMStr_TargetDrag.h"

#include "game/visual/GVObject.h"
#include "game/world/GGameObject.h"
#include "game/world/GLogicalManager.h"
#include "game/world/GMStr_Button.h"
#include "game/world/GMStr_Chair.h"
#include "game/world/G_Invoker.h"

namespace {

// Null for a link that is not a game object, or one without a strategy.
GStratMousePikUp* StrategyOf(G_VoidLink* link) {
    auto* object = dynamic_cast<GGameObject*>(link);
    return object != nullptr ? object->GetStrategy() : nullptr;
}

} // namespace

bool GMStr_TargetDrag::OnMouseDown(TPoint point) {
    if (mInactive) {
        PostBlockedClick(point);
        return false;
    }
    mDragged = false;
    mMoved = false;
    if (TakePress(point, true)) {
        MouseInteraction().mGrabbing = mTarget;
    }
    return true;
}

bool GMStr_TargetDrag::OnMouseMove(TPoint point) {
    GMouseInteraction& shared = MouseInteraction();
    GLogicalManager& manager = GLogicalManager::Instance();
    // Inactive, only mode 1 does anything, and only for a game object of the served class: it
    // claims or gives back the drag cursor holder as the point enters or leaves the target.
    if (mInactive) {
        auto* object = dynamic_cast<GGameObject*>(mTarget);
        const bool served = mMode == 1 && object != nullptr && object->IsKindOf(mServedClass);
        if (served) {
            InactiveCursor(HitsTarget(point), shared.mDragCursorHolder);
        }
        return false;
    }
    // Drop targets are tracked before hover, and hover is left as it stands while anything is
    // pressed.
    if (shared.mPressed == nullptr && HitsTarget(point)) {
        manager.SetCursor(2);
    }
    TrackDropTarget(point);
    if (shared.mPressed == nullptr) {
        TrackHover(point);
    }
    if (mTarget != nullptr && shared.mPressed == mTarget) {
        if (!mMoved) {
            mMoved = true;
            Post(G_Invoke_OSD::Instance(), mTarget);
            shared.mGrabbing = nullptr;
        }
        // mDragged latches: once the mouse has passed the drag distance, the target follows every
        // move, even back inside that distance; before that it stays put.
        if (mDragged || IsBeyond(point, kDragDistanceSquared)) {
            mTarget->MoveTo(TPoint{point.x - mPressOffset.x, point.y - mPressOffset.y}, kDragDepth);
            mDragged = true;
            manager.SetCursor(3);
        } else {
            manager.SetCursor(2);
        }
    }
    return true;
}

bool GMStr_TargetDrag::OnMouseUp(TPoint point) {
    if (mInactive) {
        return false;
    }
    GMouseInteraction& shared = MouseInteraction();
    const bool pressed = mTarget != nullptr && shared.mPressed == mTarget;
    // A release without a drag over a visible "hotplace" child posts G_Invoke_OTU and drops the
    // highlight.
    if (pressed && !mDragged) {
        GVObject* visual = mTarget->GetVisual();
        GVObject* hotplace = visual != nullptr ? visual->GetChild("hotplace") : nullptr;
        if (hotplace != nullptr && hotplace->mVisible != 0 &&
            hotplace->HitTestPoint(
                TVec2(static_cast<float>(point.x), static_cast<float>(point.y)))) {
            Post(G_Invoke_OTU::Instance(), shared.mPressed);
            SetHighlight(false);
        }
    }
    if (pressed) {
        if (mListener != nullptr) {
            // This object saw the release first and drops on the target; with no drop target and
            // still armed, it clicks or ends the drag and goes back; disarmed, the drop target
            // already posted.
            if (shared.mDropTarget != nullptr) {
                Post(G_Invoke_OODTA::Instance(), shared.mPressed, shared.mDropTarget);
                // The drop target may see the release after the press has ended.
                ResetLook(shared.mDropTarget);
                shared.mDropTarget = nullptr;
            } else if (shared.mReleaseArmed) {
                if (mDragged) {
                    Post(G_Invoke_OFD::Instance(), shared.mPressed);
                } else {
                    Post(G_Invoke_Click::Instance(), shared.mPressed);
                }
                MoveBack();
            } else {
                // The drop target's strategy took this release.
                shared.mReleaseArmed = true;
            }
        }
        EndPress();
    }
    // Runs on every release, so each drag object also acts as a drop target.
    ReleaseOnDropTarget();
    return true;
}

void GMStr_TargetDrag::Deactivate() {
    GMouseInteraction& shared = MouseInteraction();
    // mMoved, not mDragged, decides, so a carried target that stayed inside the drag distance also
    // posts the drag end and goes back.
    if (!mInactive && mTarget != nullptr && shared.mPressed == mTarget && mMoved) {
        if (shared.mDropTarget != nullptr) {
            ResetLook(shared.mDropTarget);
            shared.mDropTarget = nullptr;
        }
        if (mListener != nullptr) {
            Post(G_Invoke_OFD::Instance(), mTarget);
        }
        MoveBack();
        EndPress();
        mDragged = false;
        mMoved = false;
    }
    GMStr_Main::Deactivate();
}

void GMStr_TargetDrag::MoveBack() {
    mTarget->MoveTo(TPoint{mPressPoint.x - mPressOffset.x, mPressPoint.y - mPressOffset.y},
                    mPressDepth);
}

void GMStr_TargetDrag::OnHoverBegin() {
    GMStr_Main::OnHoverBegin();
    MouseInteraction().mHandFlag = true;
}

// A pressed object whose strategy is not a chair's means a drag strategy already took the press;
// with nothing pressed, a hovered button took it. Among drag strategies under the point, the
// greatest z wins and the first found keeps a tie; inactive ones count only in mode 1.
void GMStr_TargetDrag::TakeUnclaimedPress(const std::vector<GGameObject*>& objects, TPoint point) {
    GMouseInteraction& shared = MouseInteraction();
    shared.mRefused = nullptr;
    // Only a seat's, a door's or a queue's press does nothing in play; a hovered button acts on
    // the press as it comes.
    if (shared.mPressed != nullptr
            ? dynamic_cast<GMStr_Chair*>(StrategyOf(shared.mPressed)) == nullptr
            : dynamic_cast<GMStr_Button*>(StrategyOf(shared.mHovered)) != nullptr) {
        return;
    }
    GMStr_TargetDrag* active = nullptr;
    GMStr_TargetDrag* refused = nullptr;
    float activeDepth = 0.0f;
    float refusedDepth = 0.0f;
    for (GGameObject* object : objects) {
        auto* drag =
            object != nullptr ? dynamic_cast<GMStr_TargetDrag*>(object->GetStrategy()) : nullptr;
        float depth = 0.0f;
        if (drag == nullptr || !DepthOf(object, depth) || !drag->HitsTarget(point)) {
            continue;
        }
        if (!drag->IsInactive()) {
            if (active == nullptr || depth > activeDepth) {
                active = drag;
                activeDepth = depth;
            }
        } else if (drag->mMode == 1 && (refused == nullptr || depth > refusedDepth)) {
            refused = drag;
            refusedDepth = depth;
        }
    }
    if (active != nullptr) {
        active->TakeUnhoveredPress(point);
    } else if (refused != nullptr) {
        shared.mRefused = refused->mTarget;
        shared.mRefusedAt = point;
    }
}

// Refused at (0, 0): a move to (30, 0) gives 900 and keeps waiting; (31, 0) gives 961, hands the
// girl over and clears the refused press.
GGameObject* GMStr_TargetDrag::TakeRefusedDrag(TPoint point) {
    GMouseInteraction& shared = MouseInteraction();
    if (shared.mRefused == nullptr) {
        return nullptr;
    }
    const int64_t dx = int64_t{point.x} - shared.mRefusedAt.x;
    const int64_t dy = int64_t{point.y} - shared.mRefusedAt.y;
    if (dx * dx + dy * dy <= kDragDistanceSquared) {
        return nullptr;
    }
    auto* girl = dynamic_cast<GGameObject*>(shared.mRefused);
    shared.mRefused = nullptr;
    return girl;
}

void GMStr_TargetDrag::EndRefusedPress() {
    MouseInteraction().mRefused = nullptr;
}

// The hover is set and OnHoverBegin run before OnMouseDown, since TakePress refuses a target that
// is not hovered.
void GMStr_TargetDrag::TakeUnhoveredPress(TPoint point) {
    GMouseInteraction& shared = MouseInteraction();
    // A seat's press gives way, and its call with it.
    if (shared.mPressed != nullptr) {
        ForgetMouseObject(shared.mPressed);
    }
    shared.mHovered = mTarget;
    OnHoverBegin();
    OnMouseDown(point);
}
