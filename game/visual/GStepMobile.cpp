/*
 * Spends one count per tick, even with nothing bound, then either ends the motion or asks the
 * mover for a step with the count that remains.
 */
#include "game/visual/GStepMobile.h"

#include "game/visual/GSMoveType.h"

void GStepMobile::Tick() {
    // A count that is zero, negative or NaN makes the tick do nothing.
    if (!(mCount > 0.0f)) {
        return;
    }
    mCount -= 1.0f;
    if (!IsBound()) {
        return;
    }
    if (mCount <= 0.0f) {
        OnLastStep();
    } else if (mMover != nullptr) {
        mMover->Step(this, mCount);
    }
}
