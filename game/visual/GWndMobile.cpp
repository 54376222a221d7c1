/*
 * Drives a GFlyEmitter window through a GSMoveType motion, tick by tick, until the last tick
 * releases it.
 */
#include "game/visual/GWndMobile.h"

#include "game/visual/GFinishMobileLstnr.h"
#include "game/visual/GFlyEmitter.h"

// A count of one makes this tick the final step, so a flight still under way is ended and its
// listener told.
GWndMobile::~GWndMobile() {
    mCount = 1.0f;
    Tick();
}

// Clearing the flags here leaves a freshly bound window without the moving mark.
void GWndMobile::SetWindow(GFlyEmitter* window, GFinishMobileLstnr* listener) {
    mWindow = window;
    mListener = listener;
    if (mWindow != nullptr) {
        mWindow->SetFlags(0);
    }
}

void GWndMobile::Start(GSMoveType* mover, float steps) {
    if (mWindow != nullptr) {
        mWindow->SetFlags(mWindow->GetFlags() | kMoving);
    }
    mCount = steps;
    mMover = mover;
    Tick();
}

int GWndMobile::Release() {
    // The listener is asked first, while the window still has its flags and the mover is still
    // set.
    const int result = mListener != nullptr ? mListener->OnMobileFinished() : 0;
    if (mWindow != nullptr) {
        mWindow->SetFlags(0);
    }
    mMover = nullptr;
    return result;
}

void GWndMobile::Forget() {
    mWindow = nullptr;
    mListener = nullptr;
    mMover = nullptr;
}

void GWndMobile::SetPosition(float x, float y) {
    GSCanMove::SetPosition(x, y);
    if (mWindow != nullptr) {
        mWindow->MoveBy(x, y);
    }
}
