/*
 * A scene built around one girl: OnLink stores her object entry and keeps her only if she is a
 * student, Create listens for a keyed event on her, and Begin runs the begin hook and starts stage
 * 0. At stage 1, while the game state is 3 and she is the pressed object, the scene waits for a
 * broadcast and then tries the stage again. A keyed event takes her out and closes the scene; End
 * releases the objects, runs the end hook and hands the scene to the manager.
 */
#include "game/world/GTouchUpScene.h"

#include "game/world/GGameObject.h"
#include "game/world/GLogicalManager.h"
#include "game/world/GStratMousePikUp.h"

GTouchUpScene::~GTouchUpScene() {
    GLogicalManager::Instance().GetEventDispatcher().RemoveListenerEverywhere(this);
}

bool GTouchUpScene::OnLink(GGameObject* object, GGameObject* /*target*/) {
    if (object == nullptr) {
        return false;
    }
    // The entry is added even for a non-student, and false is returned then.
    mGirlEntry = AddObject(object);
    mGirl = object->IsStudent() ? object : nullptr;
    return mGirl != nullptr;
}

void GTouchUpScene::ForgetObject(const GGameObject* object) {
    GLogicalScene::ForgetObject(object);
    // Clearing mGirl makes stage 1 close the scene and CalcPath return 0 instead of using a
    // forgotten object.
    if (object != nullptr && object == mGirl) {
        mGirl = nullptr;
    }
}

int GTouchUpScene::Create() {
    GLogicalManager::Instance().GetEventDispatcher().AddKeyedListener(this, mGirl);
    return RunOnCreate();
}

int GTouchUpScene::Begin() {
    const int result = CallHook(mOnBegin);
    // With no stages, or a begin hook returning 0, the scene closes at once.
    if (!mStages.empty() && result != 0) {
        mStageIndex = 0;
        return BeginStage();
    }
    Close();
    return 0;
}

int GTouchUpScene::BeginStage() {
    if (mStageIndex == 1) {
        if (mGirl == nullptr) {
            Close();
            return 0;
        }
        GLogicalManager& manager = GLogicalManager::Instance();
        if (manager.GetGameState() == 3 && GetPressedObject() == static_cast<G_VoidLink*>(mGirl)) {
            manager.GetEventDispatcher().AddListener(this, GEventDispatcher::kBroadcast);
            return 1;
        }
    }
    return GLogicalScene::BeginStage();
}

int GTouchUpScene::CalcPath(GGameObject* object, int /*mode*/) {
    if (object == nullptr) {
        return 0;
    }
    if (GPathPoints* path = object->GetPathData()) {
        // The old path is cleared even when no walk follows.
        path->clear();
    }
    if (mGirl == nullptr) {
        return 0;
    }
    return GLogicalManager::Instance().WalkToEntry(object, mGirl->GetHolder(), GetWalkMode()) ? 1
                                                                                              : 0;
}

int GTouchUpScene::End() {
    // The heroine let go may start a power that takes this girl, destroying this scene with her
    // other scenes.
    if (!ReleaseObjects(mGirlEntry, mStarted)) {
        return 1;
    }
    GLogicalManager& manager = GLogicalManager::Instance();
    CallHook(mOnEnd);
    manager.GetEventDispatcher().RemoveListenerEverywhere(this);
    // The manager destroys the scene.
    manager.OnTouchUpSceneEnd(this, mGirl);
    return 1;
}

void GTouchUpScene::OnKeyedEvent() {
    if (mGirl != nullptr) {
        mGirl->ModifyCheck(-1);
        if (mGirlEntry >= 0 && static_cast<size_t>(mGirlEntry) < mObjects.size()) {
            mObjects[static_cast<size_t>(mGirlEntry)] = nullptr;
        }
        // ShowNumber(0) hides both of her digits.
        mGirl->ShowNumber(0);
        mGirl = nullptr;
    }
    StopAndClose();
}

void GTouchUpScene::OnBroadcastEvent() {
    GLogicalManager::Instance().GetEventDispatcher().RemoveListener(this,
                                                                    GEventDispatcher::kBroadcast);
    BeginStage();
}
