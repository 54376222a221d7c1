/*
 * Runs one game object from prototype to removal. A clone copies the prototype's definition, then
 * InitInLevel settles its upgrade record, builds its Lua state, starts its timer and places it.
 * Each timer tick then runs the Lua triggers. Scenes, blocking and the saved state decide whether
 * ticks do anything, and four mouse flags decide whether the mouse strategy is active. Removal
 * always goes through the logical manager, which may delete the object, so nothing of it is
 * touched after that call.
 */
#include "game/world/GGameObject.h"

#include "engine/script/lua/lualib.h"
#include "engine/script/luabinding.h"
#include "engine/script/luawrapper.h"
#include "game/common/GLogManager.h"
#include "game/common/LuaValues.h"
#include "game/visual/GFlyEmitter.h"
#include "game/visual/GVFactory.h"
#include "game/visual/GVObject.h"
#include "game/world/GBaseSimpleTask.h"
#include "game/world/GGameData.h"
#include "game/world/GLevel.h"
#include "game/world/GLogicalManager.h"
#include "game/world/GMStr_Edit.h"
#include "game/world/GMStr_UpgradeButton.h"
#include "game/world/GPlayerInfo.h"
#include "game/world/GStratMousePikUp.h"

#include <algorithm>

GGameObject::GGameObject() = default;

// Mouse tracking is dropped first and tasks before the timer. ClearTarget leaves the repeating
// timer, owned by the task list, with no object to call back into once this one is gone.
GGameObject::~GGameObject() {
    ForgetMouseObject(this);
    mTaskData.clear();
    mTriggers.clear();
    DestroyTasks();
    if (mTimer != nullptr) {
        mTimer->ClearTarget();
    }
    mVisual.reset();
    mStrategy.reset();
    if (mPublished) {
        LuaWithdrawObject(mScript.GetState(), this);
    }
}

GGameObject* GGameObject::Clone() const {
    auto* copy = new GGameObject;
    copy->CopyFrom(*this);
    return copy;
}

// The tick counter restarts and the clone starts inactive: nothing in it runs until StartGame or
// Unblock sets mActive.
void GGameObject::CopyFrom(const GGameObject& other) {
    mTaskData = other.mTaskData;
    mTriggerPeriod = other.mTriggerPeriod;
    mTriggers = other.mTriggers;
    mTickCounter = 0;
    mKnownScenes = other.mKnownScenes;
    mScenes = other.mScenes;
    mBaseType = other.mBaseType;
    mScriptName = other.mScriptName;
    mPrelude = other.mPrelude;
    mName = other.mName;
    mVisualPath = other.mVisualPath;
    mWalkWidth = other.mWalkWidth;
    mWalkHeight = other.mWalkHeight;
    mWalkCells = other.mWalkCells;
    mActive = false;
}

bool GGameObject::InitInLevel(TLuaTable* objectTable, TLuaTable* /*typeExtension*/,
                              const str& extraLua, GLevel* /*level*/) {
    // Only offers 0 and 1 change the level. With a negative level the record's level minus one is
    // taken; for example, a record at level 2 gives 1. With offer 0 the record's level is also
    // zeroed, and a record at 0 gives -1, so the object is not placed.
    mUpgradeData.Reset();
    GGameData* data = GLogicalManager::Instance().GetGameData();
    const int offer =
        data != nullptr ? data->GetObjectUpgrade(this, mUpgradeLevel, mUpgradeData) : -1;
    if (offer == 0 || offer == 1) {
        if (mUpgradeLevel < 0) {
            mUpgradeLevel = mUpgradeData.mUpgradeLevel - 1;
            if (offer == 0) {
                mUpgradeData.mUpgradeLevel = 0;
                if (mUpgradeLevel < 0) {
                    return false;
                }
            }
        } else {
            const GUpgradeData* record =
                data != nullptr ? data->FindUpgrade(mName, mUpgradeLevel) : nullptr;
            if (record != nullptr) {
                mUpgradeLevel = record->mUpgradeLevel;
            }
            if (offer == 0 && mUpgradeLevel < 0) {
                return false;
            }
        }
    }

    // The functions go into the state before the type script runs, so that script and the prelude
    // can call them.
    PublishLuaFunctions();
    RunTypeScript();
    lua_State* state = mScript.GetState();
    luaopen_math(state);
    lua_settop(state, 0);

    if (mName.Length() == 0 && objectTable != nullptr) {
        mName = objectTable->GetString("name");
    }
    mScript.DoLuaString(mPrelude);
    // ObjectData holds the object's own table as Lua text, set after the prelude and before the
    // extra Lua, which may read it.
    mScript.DoLuaString(str("ObjectData = ") + LuaValueToText(objectTable, false) + ";");
    if (extraLua.Length() > 0) {
        mScript.DoLuaString(extraLua);
    }

    // The timer starts only once the scripts have run, so the first tick finds the trigger
    // functions defined.
    StartTimer();

    if (objectTable != nullptr) {
        mPosition = TVec2(static_cast<float>(objectTable->GetNumber("pos_x")),
                          static_cast<float>(objectTable->GetNumber("pos_y")));
        mDepthOffset = static_cast<float>(objectTable->GetNumber("deltaZ"));
    }
    // The start position is what the table gave, taken before SetPlace may snap the object to its
    // grid cell.
    mStartPosition = mPosition;
    if (mVisualPath.Length() > 0 && mVisual == nullptr) {
        mVisual.reset(GVFactory::Instance().CreateByPath(mVisualPath, true));
    }
    // Called after the visual exists so that the visual takes the position and depth; for example,
    // y 300 with deltaZ 5 gives depth 305.
    SetPlace(mPosition, mPosition.y + mDepthOffset);

    // Offer 1 opens the upgrade mode. Otherwise a bought level above 0 is shown; level 0 shows
    // nothing here.
    if (offer == 1) {
        EnterUpgradeMode(data != nullptr ? data->GetCurrentLevelNumber() : 0);
    } else if (mUpgradeLevel > 0) {
        ShowUpgradeLevel();
    }
    return true;
}

void GGameObject::StartTimer() {
    auto* timer = new GGameObjectTimer(this, &GBaseTimerObj::RunTimer, &mTimer);
    timer->Start(mTriggerPeriod, true, true, false);
    if (!GLogicalManager::Instance().AddTimerTask(timer)) {
        // No task list took it: it is still ours, and never ticks.
        delete timer;
    }
}

bool GGameObject::OnTimer() {
    if (!mActive) {
        // A scene that blocks an object waits for it, so an object that asked to go while blocked
        // would hold its scene, and its seat, for ever: it leaves, and its scenes stop. One being
        // carried waits to be put down.
        if (mWantDestroy && mBlocked) {
            GLogicalManager::Instance().RemoveObject(this, true);
        }
        return true;
    }
    ++mTickCounter;
    // A trigger stays while it is disabled or its function returns non-zero; a 0 result removes
    // it. The index moves only when a trigger is kept, because erase shifts the next one into slot
    // i. With A then B, if A returns 0, B moves to slot 0 and still runs in this tick.
    for (size_t i = 0; i < mTriggers.size();) {
        if (mTriggers[i].mDisabled || CallScript(mTriggers[i].mFunction, mTickCounter) != 0) {
            ++i;
        } else {
            mTriggers.erase(mTriggers.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    if (mWantDestroy) {
        // The level may delete the object: nothing of it is touched afterwards.
        GLogicalManager::Instance().RemoveObject(this, true);
    }
    return true;
}

void GGameObject::Block(const str& scene) {
    // The blocking scene leaves the list and the manager is told. The mouse is switched off
    // through mMouseEnabled, so Unblock does not bring it back; only SetMouseEnabled(true) does.
    RemoveScene(scene, true);
    if (mStrategy != nullptr) {
        mMouseEnabled = false;
        mStrategy->Deactivate();
    }
    mBlocked = true;
    mActive = false;
    LogLogical("object %s blocked! scene %s", scene);
}

void GGameObject::Unblock(const str& scene) {
    mBlocked = false;
    mLocked = false;
    mActive = true;
    LogLogical("object %s UNblocked! scene %s", scene);
}

void GGameObject::LogLogical(const char* format, const str& scene) const {
    GLogRecord record;
    record.level = GLogManager::kDebug;
    record.module = "Logical";
    record.message = str::FromFormat(format, mName.CStr(), scene.CStr());
    record.sourceFile = ".\\GGameObject.cpp";
    record.line = __LINE__;
    GetLogManager()->Write(record);
}

// A single snapshot of three flags: a second SaveState overwrites it. RestoreState uses it up, so
// a second restore returns false and changes nothing.
int GGameObject::SaveState() {
    mSavedBlocked = mBlocked;
    mSavedLocked = mLocked;
    mSavedStateActive = mActive;
    mSavedValid = true;
    return 1;
}

bool GGameObject::RestoreState() {
    if (!mSavedValid) {
        return false;
    }
    mBlocked = mSavedBlocked;
    mLocked = mSavedLocked;
    mActive = mSavedStateActive;
    mSavedValid = false;
    return true;
}

void GGameObject::Upgrade() {
    mStrategy.reset();
    ++mUpgradeLevel;
    GGameData* data = GLogicalManager::Instance().GetGameData();
    GPlayerInfo::Instance()->UpgradeBuyed(mUpgradeData.mOwnerName, mUpgradeData.mPrice,
                                          data != nullptr ? data->GetCurrentLevelNumber() : 0,
                                          mUpgradeData.mIndex);
    static const char* const kUpgradeStates[] = {"upgrade_1", "upgrade_2", "upgrade_3"};
    // Uses the level after the increment: level 0 shows "upgrade_1" and level 2 shows "upgrade_3".
    // "normal" is set first so the upgrade state is laid over the plain look.
    if (mUpgradeLevel >= 0 && mUpgradeLevel <= 2) {
        SetVisualState("normal");
        SetVisualState(kUpgradeStates[mUpgradeLevel]);
    }
    GLogicalManager::Instance().UpdateBuyButton();
}

void GGameObject::LeaveUpgradeMode(int /*level*/) {
    // Does nothing without a strategy, so an object never offered an upgrade is kept even at a
    // negative level.
    if (mStrategy == nullptr) {
        return;
    }
    mStrategy.reset();
    ResetUpgradeView();
    if (mUpgradeLevel < 0) {
        // The level may delete the object.
        GLogicalManager::Instance().RemoveObject(this, true);
    }
}

int GGameObject::GetUpgradePrice() const {
    return mStrategy != nullptr ? mUpgradeData.mPrice : 0;
}

int GGameObject::GetRecommendedLevel() const {
    return mStrategy != nullptr && mUpgradeData.mRecommended ? mUpgradeData.mLevel : 0;
}

void GGameObject::HideRecommended() {
    mUpgradeData.mRecommended = false;
    SetVisualState("hiderecomended");
}

void GGameObject::EnterUpgradeMode(int /*level*/) {
    mStrategy.reset();
}

void GGameObject::ShowUpgradeLevel() {
    static const char* const kStates[] = {"upgrade_0", "upgrade_1", "upgrade_2"};
    // Levels -1 to 1 map to "upgrade_0" to "upgrade_2"; other levels leave the look as it is.
    if (mUpgradeLevel >= -1 && mUpgradeLevel <= 1) {
        SetVisualState(kStates[mUpgradeLevel + 1]);
    }
}

void GGameObject::ResetUpgradeView() {
    if (mUpgradeLevel < -1 || mUpgradeLevel > 1) {
        return;
    }
    SetVisualState("normal");
    if (mUpgradeLevel >= 0) {
        SetVisualState(mUpgradeLevel == 0 ? "upgrade_1" : "upgrade_2");
    }
}

void GGameObject::SetPosition(int x, int y) {
    SetPlace(TVec2(static_cast<float>(x), static_cast<float>(y)),
             static_cast<float>(y) + mDepthOffset);
}

void GGameObject::SetStrategyMode(bool flag) {
    mMouseSuspended = flag;
    ApplyStrategyRule();
}

int GGameObject::AddScene(const str& scene, bool notify) {
    // -1 for a scene the type does not know, 0 when it is already in the list (so the list never
    // holds one twice), 1 when added.
    if (!IsKnownScene(scene)) {
        return -1;
    }
    if (HasScene(scene)) {
        return 0;
    }
    mScenes.push_back(scene);
    if (notify) {
        NotifyManager();
    }
    return 1;
}

int GGameObject::RemoveScene(const str& scene, bool notify) {
    // An empty name returns 0 before the known-scene check, so Block with no scene name changes
    // nothing here.
    if (scene.Length() == 0) {
        return 0;
    }
    if (!IsKnownScene(scene)) {
        return -1;
    }
    const auto found = std::find(mScenes.begin(), mScenes.end(), scene);
    if (found == mScenes.end()) {
        return 0;
    }
    mScenes.erase(found);
    if (notify) {
        NotifyManager();
    }
    return 1;
}

bool GGameObject::HasScene(const str& scene) const {
    return std::find(mScenes.begin(), mScenes.end(), scene) != mScenes.end();
}

bool GGameObject::IsKnownScene(const str& scene) const {
    return mKnownScenes.count(scene) != 0;
}

void GGameObject::EnterKnownScenes() {
    // The set gives its scenes in sorted order, and AddScene skips any already in the list.
    for (const str& scene : mKnownScenes) {
        AddScene(scene, false);
    }
}

str GGameObject::GetSceneName(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= mScenes.size()) {
        return str();
    }
    return mScenes[static_cast<size_t>(index)];
}

void GGameObject::SetEditMode(bool on, int /*level*/) {
    if (on) {
        // The active flag is kept while editing and given back when editing ends.
        mSavedActive = mActive;
        mActive = false;
    } else {
        mActive = mSavedActive;
    }
}

int GGameObject::SetLookState(const str& state) {
    // Not the virtual one: a class whose look sets plain states through it would never return.
    return GGameObject::SetVisualState(state);
}

int GGameObject::SetVisualState(const str& state) {
    if (mVisual == nullptr) {
        return 0;
    }
    return mVisual->SetState(GStateKey::FromString(state), true);
}

void GGameObject::SetVisualState(GStateKey key) {
    if (mVisual != nullptr) {
        mVisual->SetState(key, true);
    }
}

void GGameObject::NotifyManager() {
    GLogicalManager::Instance().OnObjectChanged(this);
}

bool GGameObject::OnMouseDown(TPoint point) {
    if (mStrategy != nullptr) {
        mStrategy->OnMouseDown(point);
    }
    return true;
}

bool GGameObject::OnMouseUp(TPoint point) {
    if (mStrategy != nullptr) {
        mStrategy->OnMouseUp(point);
    }
    return true;
}

bool GGameObject::OnMouseMove(TPoint point) {
    if (mVisual != nullptr && mStrategy != nullptr) {
        mStrategy->OnMouseMove(point);
    }
    return true;
}

void GGameObject::MoveTo(TPoint point, float depth) {
    SetPlace(TVec2(static_cast<float>(point.x), static_cast<float>(point.y)), depth);
}

void GGameObject::SetPlace(TVec2 point, float depth) {
    // Only an object with a walk mask is snapped. The snapped point is stored as well as shown, so
    // GetPosition reports the cell centre.
    if (!mWalkCells.empty()) {
        point = GLogicalManager::Instance().GetPathGrid().SnapToCell(point);
    }
    mPosition = point;
    if (mVisual != nullptr) {
        mVisual->mDeltaZ = depth;
        mVisual->mDeltaX = point.x;
        mVisual->mDeltaY = point.y;
        mVisual->MarkChanged();
    }
}

void GGameObject::MoveToPoint(float x, float y) {
    SetPlace(TVec2(x, y), y + mDepthOffset);
    // The effect follows the snapped position, not the raw x and y.
    if (mEffect != nullptr) {
        mEffect->SetPosition(mPosition.x, mPosition.y);
    }
}

void GGameObject::SetMouseEnabled(bool flag) {
    // Without a strategy the flag is not even stored, unlike SetMouseLocked, which stores it
    // whatever the strategy.
    if (mStrategy == nullptr) {
        return;
    }
    mMouseEnabled = flag;
    ApplyStrategyRule();
}

void GGameObject::SetMouseLocked(bool flag) {
    mMouseLocked = flag;
    ApplyStrategyRule();
}

void GGameObject::SetMouseBlocked(bool flag) {
    if (mStrategy != nullptr) {
        mStrategy->SetBlocked(flag);
    }
}

void GGameObject::InstallStrategy(GStratMousePikUp* strategy, bool mouseOn) {
    // Resetting the unique pointer deletes the previous strategy before the new one is bound.
    SetStrategy(strategy);
    if (strategy == nullptr) {
        return;
    }
    strategy->SetTarget(this, GLogicalManager::Instance().GetSwitchListener());
    if (mouseOn) {
        SetMouseEnabled(true);
    }
}

void GGameObject::OfferUpgrade() {
    // The old strategy goes before the level is shown, so none is active while the view changes.
    SetStrategy(nullptr);
    ShowUpgradeLevel();
    InstallStrategy(new GMStr_UpgradeButton, true);
}

void GGameObject::SetEditStrategy(bool on) {
    InstallStrategy(on ? new GMStr_Edit : nullptr, true);
}

int GGameObject::TakeAt(GGameObject* girl, TVec2 offset, float z) {
    if (girl == nullptr || mVisual == nullptr) {
        return 0;
    }
    // The girl leaves her previous holder first, so no two holders list her as occupant.
    if (GGameObject* old = girl->GetHolder()) {
        old->SetOccupant(nullptr);
    }
    SetOccupant(girl);
    girl->SetHolder(this);
    // For example, a holder at (100, 200) with offset (10, -5) puts her at (110, 195), in front of
    // its visual by z. She is snapped to a cell if she has a walk mask.
    girl->SetPlace(mPosition + offset, mVisual->mDeltaZ + z);
    return 1;
}

void GGameObject::MoveOccupantTo(TVec2 offset) {
    if (GGameObject* occupant = GetOccupant()) {
        const TVec2 place = mPosition + offset;
        occupant->MoveToPoint(place.x, place.y);
    }
}

void GGameObject::RunStartCommand(str command) {
    if (command.Length() == 0) {
        return;
    }
    // A "@" command goes to the level first and is then also run as Lua. Without a level it stops
    // and is not run at all.
    if (command.CStr()[0] == '@') {
        GLevel* level = GLogicalManager::Instance().GetLevel();
        if (level == nullptr) {
            return;
        }
        level->EvalUpgradeCommand(command);
    }
    mScript.DoLuaString(command);
}

bool GGameObject::IsUnbought() const {
    const GGameData* data = GLogicalManager::Instance().GetGameData();
    return mUpgradeLevel < 0 && data != nullptr && data->HasUpgradeGroup(mName);
}

void GGameObject::SetStrategy(GStratMousePikUp* strategy) {
    mStrategy.reset(strategy);
    ApplyStrategyRule();
}

void GGameObject::WithdrawMouse() {
    mMouseWithdrawn = true;
    ApplyStrategyRule();
}

void GGameObject::ApplyStrategyRule() {
    if (mStrategy == nullptr) {
        return;
    }
    // All four flags must allow it; any one of them switches the strategy off, and WithdrawMouse
    // can never be undone.
    if (mMouseEnabled && !mMouseLocked && !mMouseSuspended && !mMouseWithdrawn) {
        mStrategy->Activate();
    } else {
        mStrategy->Deactivate();
    }
}

void GGameObject::SetTriggerEnabled(const str& function, bool enabled) {
    for (GTrigger& trigger : mTriggers) {
        // Only the first trigger with that function name is changed; an unknown name changes
        // nothing.
        if (trigger.mFunction == function) {
            trigger.mDisabled = !enabled;
            return;
        }
    }
}

int8_t GGameObject::GetWalkMaskCell(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= mWalkCells.size()) {
        return 0;
    }
    return mWalkCells[static_cast<size_t>(index)];
}

bool GGameObject::ReadPoint(TLuaTable* table, const char* key, TVec2& point, float& z) {
    if (table == nullptr) {
        return false;
    }
    // The sub-table is owned here and freed on every return.
    std::unique_ptr<TLuaTable> sub(table->GetTable(key));
    if (sub == nullptr) {
        return false;
    }
    point = TVec2(static_cast<float>(sub->GetNumber("x")), static_cast<float>(sub->GetNumber("y")));
    z = static_cast<float>(sub->GetNumber("z"));
    return true;
}

void GGameObject::Shutdown() {
    // The closing flag is set before the tasks are destroyed, which DestroyTask reads. The timer
    // is then unhooked, as in the destructor.
    mClosing = true;
    DestroyTasks();
    if (mTimer != nullptr) {
        mTimer->ClearTarget();
    }
}
