/*
 * A pacifier item: its type table gives an approach point, a poise boost, a reset time and the
 * name of its container. Level init records its home position and depth. PickHolder links it to
 * the first object bearing that name. Show hides it, starting the countdown from the reset time,
 * or shows it with the state and depth its container gives. ReturnHome puts it back and, once it
 * is taken, asks the container whether all items are gone.
 */
#include "game/world/GPacifierObject.h"

#include "engine/script/lua/luanumber.h"
#include "engine/script/luawrapper.h"
#include "game/visual/GVObject.h"
#include "game/world/GMStr_TargetDrag.h"
#include "game/world/GPacifierContainer.h"

#include <memory>

GPacifierObject::~GPacifierObject() {
    if (mContainer != nullptr) {
        // Leaves the container's list free of a pointer to this freed item.
        mContainer->RemoveItem(this);
    }
}

GGameObject* GPacifierObject::Clone() const {
    auto* copy = new GPacifierObject;
    copy->CopyFrom(*this);
    // These fields are copied one by one. Home and pinning are set again by InitInLevel.
    copy->mApproach = mApproach;
    copy->mApproachZ = mApproachZ;
    copy->mPoiseBoost = mPoiseBoost;
    copy->mResetTime = mResetTime;
    copy->mLoaded = mLoaded;
    copy->mContainerName = mContainerName;
    return copy;
}

bool GPacifierObject::InitFromTable(TLuaTable* typeTable, TLuaTable* objectTable) {
    if (!GGameObject::InitFromTable(typeTable, objectTable)) {
        return false;
    }
    ReadPoint(typeTable, "point_approach", mApproach, mApproachZ);
    mHiddenCountdown = 0;
    mSpare = 0;
    mContainerName = typeTable->GetString("container");
    mPoiseBoost = LuaNumberToInt(typeTable->GetNumber("poise_boost"));
    mResetTime = LuaNumberToInt(typeTable->GetNumber("reset_time"));
    mLoaded = 1;
    return true;
}

bool GPacifierObject::InitInLevel(TLuaTable* objectTable, TLuaTable* typeExtension,
                                  const str& extraLua, GLevel* level) {
    if (!GGameObject::InitInLevel(objectTable, typeExtension, extraLua, level)) {
        return false;
    }
    // Level init unpins the item; its depth follows the same rule as the container's GetDepth.
    mFixed = 0;
    mHome = GetPosition();
    mHomeDepth = GetVisual() != nullptr ? GetVisual()->mDeltaZ : mHome.y + GetDepthOffset();
    return true;
}

void GPacifierObject::StartGame() {
    GGameObject::StartGame();
    // An item marked for destruction stays hidden.
    if (!WantsDestroy()) {
        Show(true);
    }
}

int GPacifierObject::PickHolder(std::vector<GGameObject*>& objects) {
    for (GGameObject* object : objects) {
        // Matched by name; the first match answers 1 even when it is not a container, and then no
        // link is made.
        if (object == nullptr || object->GetName() != mContainerName) {
            continue;
        }
        if (object->IsKindOf(GPacifierContainer::sClassId)) {
            static_cast<GPacifierContainer*>(object)->AddItem(this);
            if (GVObject* visual = object->GetVisual()) {
                // Each item linked raises the container's visual depth by one.
                visual->mDeltaZ += 1.0f;
                visual->MarkChanged();
            }
        }
        return 1;
    }
    return 0;
}

void GPacifierObject::LeaveUpgradeMode(int mode) {
    SetStrategy(nullptr);
    // Items have no offer of their own: they are bought with their container.
    const auto* container = dynamic_cast<const GPacifierContainer*>(mContainer);
    // The item goes if it is unbought itself, or if it has no level and its container's items were
    // never bought.
    if (IsUnbought() ||
        (GetUpgradeLevel() < 0 && container != nullptr && container->AreItemsUnbought())) {
        SetLookState("invisible");
        CPP_WantDestroy();
        return;
    }
    // A drag strategy is installed only with a visual and a nonzero mode.
    if (GetVisual() != nullptr && mode != 0) {
        InstallStrategy(new GMStr_TargetDrag(0, sClassId), false);
    }
}

TVec2 GPacifierObject::GetApproachPoint(GGameObject* /*asking*/) {
    return GetPosition() + mApproach;
}

void GPacifierObject::SetEditMode(bool on, int /*level*/) {
    SetEditStrategy(on);
}

void GPacifierObject::Show(bool flag) {
    mVisible = flag ? 1 : 0;
    if (!flag) {
        mHiddenCountdown = mResetTime;
        SetLookState("invisible");
        SetVisualState("hide_fx");
        return;
    }
    // Without a container, showing only sets the flag.
    if (mContainer == nullptr) {
        return;
    }
    mContainer->SetItemState(this, 0);
    if (GVObject* visual = GetVisual()) {
        visual->mDeltaZ = mContainer->GetDepth() + 1.0f;
        visual->MarkChanged();
    }
}

void GPacifierObject::ReturnHome(bool taken) {
    SetPlace(mHome, mHomeDepth);
    // A taken item stays hidden, and the container may then start "reset".
    Show(!taken);
    if (taken && mContainer != nullptr) {
        mContainer->CheckAllTaken();
    }
}

void GPacifierObject::ApplyUpgrade(const GUpgradeData* record) {
    if (record != nullptr) {
        RunStartCommand(record->mStartCommand);
    }
    // Read after the start command, so changes the command makes to BaseType take effect; the
    // table is deleted on return.
    std::unique_ptr<TLuaTable> base(GetScript().GetGlobalTable("BaseType"));
    if (base != nullptr) {
        mPoiseBoost = LuaNumberToInt(base->GetNumber("poise_boost"));
        mResetTime = LuaNumberToInt(base->GetNumber("reset_time"));
    }
}
