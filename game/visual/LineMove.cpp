/*
 * Moves a movable by velocity times amount; a null mover is ignored.
 */
#include "game/visual/LineMove.h"

#include "game/visual/GSCanMove.h"

void LineMove::Step(GSCanMove* mover, float amount) {
    if (mover == nullptr) {
        return;
    }
    const TVec2 position = mover->GetPosition();
    mover->SetPosition(position.x + mVelocity.x * amount, position.y + mVelocity.y * amount);
}
