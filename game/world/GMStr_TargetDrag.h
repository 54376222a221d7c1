// The play strategy of an object the player drags and drops: a plain release clicks it, a drag
// carries it at the front and a release puts it on the drop target or back where it was pressed.
// While inactive it only shows the click cursor over objects of the class it serves, and posts
// the blocked click. Owned by its game object. Main thread only.
#pragma once

#include "game/world/GMStr_Main.h"

#include <cstdint>
#include <vector>

class GGameObject;

class GMStr_TargetDrag : public GMStr_Main {
public:
    // The depth of a dragged object: in front of everything on the level.
    static constexpr float kDragDepth = 10000.0f;
    // How far (squared, in pixels) the mouse goes from the press before a press is a drag.
    static constexpr int64_t kDragDistanceSquared = 900;

    // With mode 1, the inactive strategy shows the click cursor over a target that is a game
    // object of the served class.
    GMStr_TargetDrag(int mode, int servedClass) : mMode(mode), mServedClass(servedClass) {}

    bool OnMouseDown(TPoint point) override;
    bool OnMouseUp(TPoint point) override;
    bool OnMouseMove(TPoint point) override;
    void OnHoverBegin() override;
    // A carried target that can no longer be dropped (a tutorial step blocks it while the player
    // holds it) ends its drag as a release over nothing would: it goes back to where it was
    // pressed, and the level hears the drag end at its next flush.
    void Deactivate() override;

    // Run by the level after every object saw a press. A press that no carried object took, while
    // no button took it either, takes the frontmost active one under it: the hover lagged behind
    // a quick hand (the one move before the press went to the button just clicked, or the girl
    // just let go kept the hover until the objects before her had seen that move) or went to a
    // seat drawn over a girl, whose press then gives way. With none, the frontmost girl out of
    // reach under it is kept as the refused press.
    static void TakeUnclaimedPress(const std::vector<GGameObject*>& objects, TPoint point);
    // Run by the level after every object saw a move: the girl of the refused press once the
    // mouse went a drag's distance from it, then no more for that press; null otherwise.
    static GGameObject* TakeRefusedDrag(TPoint point);
    // The refused press ends with the release.
    static void EndRefusedPress();

private:
    // The target pressed as though it were hovered.
    void TakeUnhoveredPress(TPoint point);
    // The target back at its press place and depth.
    void MoveBack();

    int mMode;
    int mServedClass;
};
