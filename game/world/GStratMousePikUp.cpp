#include "game/world/GStratMousePikUp.h"

#include "game/visual/GStateKey.h"
#include "game/visual/GVObject.h"
#include "game/world/G_Invoker.h"
#include "game/world/G_VoidLink.h"

GMouseInteraction& MouseInteraction() {
    static GMouseInteraction interaction;
    return interaction;
}

G_VoidLink* GetPressedObject() {
    return MouseInteraction().mPressed;
}

void FlushMouseStrategyState() {
    GMouseInteraction& shared = MouseInteraction();
    if (shared.mDropTarget != nullptr && shared.mQueueHover != nullptr) {
        if (auto* listener = dynamic_cast<G_ICanListenMouse*>(shared.mDropTarget)) {
            listener->OnMouseMove(TPoint{-1, -1});
        }
    }
    shared.mQueueHover = nullptr;
    // Cleared first: the call may lead to another event being offered.
    G_Invoker* pending = shared.mPending;
    shared.mPending = nullptr;
    if (pending != nullptr) {
        pending->Invoke();
    }
}

void ForgetMouseListener(const G_ICanListenSwitch* listener) {
    GMouseInteraction& shared = MouseInteraction();
    if (shared.mPending != nullptr && shared.mPending->GetListener() == listener) {
        shared.mPending = nullptr;
    }
}

namespace {

// Forgets the target wherever the shared state names it.
void ForgetTarget(const G_VoidLink* target) {
    if (target == nullptr) {
        return;
    }
    GMouseInteraction& shared = MouseInteraction();
    for (G_VoidLink** entry :
         {&shared.mPressed, &shared.mHovered, &shared.mDropTarget, &shared.mGrabbing}) {
        if (*entry == target) {
            *entry = nullptr;
        }
    }
}

// Forgets the object in every shared entry, the queue hover and a refused press included (an
// inactive target keeps its refused press: it is inactive all along).
void ForgetEntriesOf(const G_VoidLink* object) {
    ForgetTarget(object);
    GMouseInteraction& shared = MouseInteraction();
    if (object == nullptr) {
        return;
    }
    for (G_VoidLink** entry : {&shared.mQueueHover, &shared.mRefused}) {
        if (*entry == object) {
            *entry = nullptr;
        }
    }
}

} // namespace

void ForgetMouseObject(const G_VoidLink* object) {
    if (object == nullptr) {
        return;
    }
    ForgetEntriesOf(object);
    GMouseInteraction& shared = MouseInteraction();
    if (shared.mPending != nullptr &&
        (shared.mPending->mArg1 == object || shared.mPending->mArg2 == object)) {
        shared.mPending = nullptr;
    }
}

GStratMousePikUp::~GStratMousePikUp() {
    ForgetEntriesOf(mTarget);
    GMouseInteraction& shared = MouseInteraction();
    // A holder that went would block every other strategy's cursor through a freed pointer.
    for (GStratMousePikUp** holder : {&shared.mDoorCursorHolder, &shared.mDragCursorHolder}) {
        if (*holder == this) {
            *holder = nullptr;
        }
    }
}

bool GStratMousePikUp::OnMouseDown(TPoint /*point*/) {
    return true;
}

bool GStratMousePikUp::OnMouseUp(TPoint /*point*/) {
    return true;
}

bool GStratMousePikUp::OnMouseMove(TPoint /*point*/) {
    return true;
}

void GStratMousePikUp::SetTarget(G_VoidLink* target, G_ICanListenSwitch* listener) {
    mTarget = target;
    mListener = listener;
    OnHoverEnd();
    GVObject* visual = mTarget != nullptr ? mTarget->GetVisual() : nullptr;
    if (visual != nullptr) {
        visual->mAlpha = 1.0f;
        visual->MarkChanged();
    }
    SetTargetState("hidehotplace");
}

void GStratMousePikUp::SetBlocked(bool /*flag*/) {}

void GStratMousePikUp::Deactivate() {
    mInactive = true;
    ForgetTarget(mTarget);
    OnHoverEnd();
    SetHighlight(mHighlight);
}

void GStratMousePikUp::Activate() {
    mInactive = false;
    // Only the inactive move gives the holder back: active, it would keep it from the others.
    GMouseInteraction& shared = MouseInteraction();
    for (GStratMousePikUp** holder : {&shared.mDoorCursorHolder, &shared.mDragCursorHolder}) {
        if (*holder == this) {
            *holder = nullptr;
        }
    }
}

bool GStratMousePikUp::IsInactive() const {
    return mInactive;
}

void GStratMousePikUp::SetHighlight(bool flag) {
    mHighlight = flag;
    SetTargetState(flag ? "showhotplace" : "hidehotplace");
}

void GStratMousePikUp::SetTargetState(const char* state) {
    GVObject* visual = mTarget != nullptr ? mTarget->GetVisual() : nullptr;
    if (visual != nullptr) {
        visual->SetState(GStateKey::FromString(state), true);
    }
}
