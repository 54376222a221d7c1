// The girl's life on the level: her type data, her appearance through the entrance, the requests
// of her life cycle, the next scene on the same seat, clicks and check marks, and what the scenes
// and the manager ask of her.
#include "game/world/GStudent.h"

#include "engine/script/lua/luanumber.h"
#include "engine/script/luabinding.h"
#include "engine/script/luawrapper.h"
#include "game/common/LuaValues.h"
#include "game/visual/GVObject.h"
#include "game/world/GBaseLogicalScene.h"
#include "game/world/GBaseSimpleTask.h"
#include "game/world/GInDoor.h"
#include "game/world/GLogicalManager.h"
#include "game/world/GLogicalManagerHooks.h"
#include "game/world/GMStr_TargetDrag.h"
#include "game/world/LuaTableWalk.h"
#include "game/world/ScriptCall.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace {

// Every number read from a type or object table passes through here on its way to an int field.
int Truncate(double number) {
    return LuaNumberToInt(number);
}

// A "judging_..." scene: longer than the prefix itself.
bool IsJudgingScene(const str& name) {
    return name.Length() > 8 && name[0] == 'j' && name[7] == '_';
}

// A Lua string proper; numbers in a life cycle name no scene.
bool IsStringValue(const TLuaObjectWrapper& value) {
    value.Push();
    const bool text = lua_type(value.GetState(), -1) == LUA_TSTRING;
    lua_pop(value.GetState(), 1);
    return text;
}

// The type's base times and the tasks they time.
struct GBaseTime {
    const char* mKey;
    const char* mTask;
};
constexpr GBaseTime kBaseTimes[] = {
    {"base_hairstyle_time", "hairstyle"}, {"base_accessories_time", "accessories"},
    {"base_change_time", "change"},       {"base_judging_time", "podium"},
    {"base_makeup_time", "makeup"},       {"base_mask_time", "mask"},
    {"base_manicure_time", "manicure"},
};

} // namespace

GStudent::GStudent() = default;

// Example: a countdown of 100 minus a period of 250 gives -150 in int64, kept as -150; callers
// then raise it to 0 where a countdown may not go negative.
int GStudent::Clamped(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

GStudent::~GStudent() = default;

// Only the type data read in InitFromTable is copied besides the base; the copy starts with no cry
// lock, and its life cycle, counters and visuals are set by LoadType.
GGameObject* GStudent::Clone() const {
    auto* copy = new GStudent;
    copy->CopyFrom(*this);
    copy->mBaseRequestTime = mBaseRequestTime;
    copy->mDeltaScoreX = mDeltaScoreX;
    copy->mDeltaScoreY = mDeltaScoreY;
    copy->mPoiseMaximum = mPoiseMaximum;
    copy->mStartPoise = mStartPoise;
    copy->mLook = mLook;
    copy->mCryLock = 0;
    return copy;
}

// A failed base init stops here before any type field is read; the look bases are read before the
// reset so the current look starts at them.
bool GStudent::InitFromTable(TLuaTable* typeTable, TLuaTable* objectTable) {
    if (!GGameObject::InitFromTable(typeTable, objectTable)) {
        return false;
    }
    mBaseRequestTime = Truncate(typeTable->GetNumber("base_request_time"));
    mDeltaScoreX = Truncate(typeTable->GetNumber("delta_score_x"));
    mDeltaScoreY = Truncate(typeTable->GetNumber("delta_score_y"));
    mLook.mHead = Truncate(typeTable->GetNumber("head"));
    mLook.mBody = Truncate(typeTable->GetNumber("body"));
    mLook.mDressBase = Truncate(typeTable->GetNumber("dress", 100));
    mLook.mHairBase = Truncate(typeTable->GetNumber("hair", 100));
    mLook.mMakeupBase = Truncate(typeTable->GetNumber("makeup", 100));
    mLook.mManicureBase = Truncate(typeTable->GetNumber("manicure", 100));
    mLook.mMaskBase = Truncate(typeTable->GetNumber("mask", 100));
    CPP_ResetToBaseStyle();
    return true;
}

// The functions are published before the base init so that they already exist in her script while
// it runs; the type data is loaded only after a successful base init.
bool GStudent::InitInLevel(TLuaTable* objectTable, TLuaTable* typeExtension, const str& extraLua,
                           GLevel* level) {
    PublishFunctions();
    if (!GGameObject::InitInLevel(objectTable, typeExtension, extraLua, level)) {
        return false;
    }
    LoadType(objectTable, typeExtension);
    return true;
}

void GStudent::PublishFunctions() {
    lua_State* state = GetScript().GetState();
    LuaPublish(state, "CPP_CheckTimeRequest", this, &GStudent::CPP_CheckTimeRequest);
    LuaPublish(state, "CPP_CheckTimeAppearence", this, &GStudent::CPP_CheckTimeAppearence);
    LuaPublish(state, "CPP_PoiseChange", this, &GStudent::CPP_PoiseChange);
    LuaPublish(state, "CPP_AddFlyScore", this, &GStudent::CPP_AddFlyScore);
    LuaPublish(state, "CPP_ResetToBaseStyle", this, &GStudent::CPP_ResetToBaseStyle);
    LuaPublish(state, "CPP_ApplyDress", this, &GStudent::CPP_ApplyDress);
    LuaPublish(state, "CPP_ApplyHair", this, &GStudent::CPP_ApplyHair);
    LuaPublish(state, "CPP_ApplyMakeup", this, &GStudent::CPP_ApplyMakeup);
    LuaPublish(state, "CPP_SetCanTouchUp", this, &GStudent::CPP_SetCanTouchUp);
    LuaPublish(state, "CPP_ApplyMask", this, &GStudent::CPP_ApplyMask);
    LuaPublish(state, "CPP_ApplyManicure", this, &GStudent::CPP_ApplyManicure);
    LuaPublish(state, "CPP_CheckNextSceneOnThisSeat", this,
               &GStudent::CPP_CheckNextSceneOnThisSeat);
    LuaPublish(state, "CPP_IsNextSceneSeat", this, &GStudent::CPP_IsNextSceneSeat);
    LuaPublish(state, "CPP_SetPoiseOn", this, &GStudent::CPP_SetPoiseOn);
    LuaPublish(state, "CPP_DeathOn", this, &GStudent::CPP_DeathOn);
}

// Every counter the life cycle feeds is reset first, so loading again does not add a second life
// cycle to the first.
void GStudent::LoadType(TLuaTable* objectTable, TLuaTable* typeTable) {
    mLifeCycle.clear();
    mJudgingSceneCount = 0;
    mJudgingsDone = 0;
    std::unique_ptr<TLuaTable> lifeCycle(
        objectTable != nullptr ? objectTable->GetTable("life_cycle") : nullptr);
    if (lifeCycle != nullptr) {
        // Non-string entries are skipped and do not take an index in mLifeCycle; each judging
        // scene adds to the count GetJudgingsLeft uses.
        ForEachEntry(*lifeCycle, [this](const TLuaObjectWrapper&, const TLuaObjectWrapper& value) {
            if (!IsStringValue(value)) {
                return;
            }
            const str name = value.ToString();
            mLifeCycle.push_back(name);
            if (IsJudgingScene(name)) {
                ++mJudgingSceneCount;
            }
        });
    }
    mCname = objectTable != nullptr ? objectTable->GetString("cname") : str();

    if (typeTable != nullptr) {
        mBaseRequestTime = Truncate(typeTable->GetNumber("base_request_time"));
        // A zero or missing time leaves that task's time untouched, yet still goes to the script
        // as 0 in BaseType.
        int times[std::size(kBaseTimes)] = {};
        for (size_t i = 0; i < std::size(kBaseTimes); ++i) {
            times[i] = Truncate(typeTable->GetNumber(kBaseTimes[i].mKey));
            if (times[i] > 0) {
                SetTaskTime(kBaseTimes[i].mTask, times[i]);
            }
        }
        const int statPoise = Truncate(typeTable->GetNumber("base_stat_poise"));
        mPoiseMaximum = Truncate(typeTable->GetNumber("base_poise"));
        // The start poise never exceeds the maximum: a start of 12 with a maximum of 10 gives 10.
        mStartPoise = std::min(Truncate(typeTable->GetNumber("base_start_poise")), mPoiseMaximum);
        const int restorePoise = Truncate(typeTable->GetNumber("base_restore_poise"));
        GetScript().DoLuaString(str::FromFormat(
            "BaseType.base_request_time=%d;BaseType.base_hairstyle_time=%d;"
            "BaseType.base_accessories_time=%d;BaseType.base_change_time=%d;"
            "BaseType.base_judging_time=%d;BaseType.base_makeup_time=%d;"
            "BaseType.base_mask_time=%d;BaseType.base_manicure_time=%d;"
            "BaseType.base_stat_poise=%d;BaseType.base_poise=%d;"
            "BaseType.base_restore_poise=%d;BaseType.base_start_poise=%d;",
            mBaseRequestTime, times[0], times[1], times[2], times[3], times[4], times[5], times[6],
            statPoise, mPoiseMaximum, restorePoise, mStartPoise));
        // The table is owned here; OnAfterLoad runs only when the type has scene scores.
        std::unique_ptr<TLuaTable> sceneScores(typeTable->GetTable("scene_scores"));
        if (sceneScores != nullptr) {
            GetScript().DoLuaString(str("BaseType.scene_scores = ") +
                                    LuaValueToText(sceneScores.get(), false) + "; OnAfterLoad();");
        }
    }

    // A negative base time becomes 0, which StartRequestCountdown treats as shorter than a tick,
    // so the request is raised at once.
    mRequestTime = std::max(mBaseRequestTime, 0);
    mFirstAppearance = true;
    mFirstAppearanceCountdown =
        objectTable != nullptr
            ? std::max(Truncate(objectTable->GetNumber("first_appearance_time")), 0)
            : 0;
    mAppearanceCountdown = objectTable != nullptr
                               ? std::max(Truncate(objectTable->GetNumber("appearance_time")), 0)
                               : 0;

    // The check mark is three levels deep; if any link is missing, mCheckVisual stays null.
    if (GVObject* visual = GetVisual()) {
        GVObject* checkObject = visual->GetChild("check_obj");
        GVObject* check = checkObject != nullptr ? checkObject->GetChild("check") : nullptr;
        mCheckVisual = check != nullptr ? check->GetChild("check1") : nullptr;
        mNumber1Visual = visual->GetChild("number1");
        mNumber2Visual = visual->GetChild("number2");
    }

    mScoreTotal = 0;
    TScript& script = GetScript();
    // Read after the BaseType assignments above have run in her script.
    mOffsetX = Truncate(script.GetGlobalNumber("offset_X"));
    mOffsetY = Truncate(script.GetGlobalNumber("offset_Y"));
    mOffsetSceneX = Truncate(script.GetGlobalNumber("offsetScene_X"));
    mOffsetSceneY = Truncate(script.GetGlobalNumber("offsetScene_Y"));
}

// The counters are reset before the base start and her script's OnStartGame, so both see a fresh
// life cycle.
void GStudent::StartGame() {
    mLifeIndex = 0;
    mJudgingsDone = 0;
    GGameObject::StartGame();
    ScriptCallVoid(&GetScript(), "OnStartGame");
}

void GStudent::SetScriptNumber(const char* name, double value) {
    GetScript().SetGlobalNumber(name, value);
}

// Returns 2 once she has appeared, 0 while waiting, 1 on the tick she enters. The countdown is a
// reference, so the first or the later appearance timer is the one decremented: 300 with a period
// of 250 gives 50 and 0, then 0 next tick. With no free queue she stays at 0 and is retried every
// call.
int GStudent::CPP_CheckTimeAppearence() {
    if (mAppeared) {
        return 2;
    }
    int& countdown = mFirstAppearance ? mFirstAppearanceCountdown : mAppearanceCountdown;
    countdown = std::max(Clamped(int64_t{countdown} - GetTriggerPeriod()), 0);
    if (countdown > 0) {
        return 0;
    }
    GLogicalManager& manager = GLogicalManager::Instance();
    GGameObject* queue = manager.FirstFreePreparationQueue();
    if (queue == nullptr) {
        return 0;
    }
    queue->TakeObject(this);
    SetScriptNumber("check_request", 1.0);
    // Only the first entrance reaches the tutorial and opens the entrance door.
    if (mFirstAppearance) {
        manager.GetHooks().TutorialAppeared(this);
        if (auto* door = dynamic_cast<GInDoor*>(manager.GetEntranceDoor())) {
            door->Open();
        }
    }
    mAppeared = true;
    mFirstAppearance = false;
    return 1;
}

// Returns 0 once she wants to be destroyed, else AddScene's result. With a next-scene trigger
// pending, a newly added scene is gone to at once on her holder if the trigger has ended, or kept
// as the target until it does.
int GStudent::RequestScene(const str& scene, bool notify) {
    if (WantsDestroy()) {
        return 0;
    }
    const int result = AddScene(scene, notify);
    ShowDesire(true);
    GLogicalManager& manager = GLogicalManager::Instance();
    manager.GetHooks().TutorialWish(this, scene);
    if (result == 1 && mNextSceneTrigger.Length() > 0) {
        if (mTriggerEnded != 0) {
            ClearNextScene();
            manager.GoToScene(scene, this, GetHolder(), true);
        } else {
            mNextSceneTarget = scene;
        }
    }
    return result;
}

// Returns 1 while counting down, 0 once the time is up; an index past her life cycle raises no
// request but still returns 0.
int GStudent::CPP_CheckTimeRequest() {
    mRequestCountdown = Clamped(int64_t{mRequestCountdown} - GetTriggerPeriod());
    if (mRequestCountdown > 0) {
        return 1;
    }
    mRequestCountdown = 0;
    if (mLifeIndex >= 0 && static_cast<size_t>(mLifeIndex) < mLifeCycle.size()) {
        RequestScene(mLifeCycle[static_cast<size_t>(mLifeIndex)], true);
    }
    return 0;
}

// Callers check mLifeIndex is within the life cycle before calling. Example: a request time of 100
// with a period of 250 raises the request now and leaves the countdown at 0.
bool GStudent::StartRequestCountdown() {
    mRequestCountdown = mRequestTime;
    if (mRequestTime >= GetTriggerPeriod()) {
        return false;
    }
    // Shorter than a tick: the request cannot wait for the next one.
    RequestScene(mLifeCycle[static_cast<size_t>(mLifeIndex)], true);
    mRequestCountdown = 0;
    return true;
}

// Only a non-empty scene she knows advances her life cycle; the base unblock runs in every case.
void GStudent::Unblock(const str& scene) {
    GGameObject::Unblock(scene);
    if (scene.Length() == 0 || !IsKnownScene(scene)) {
        return;
    }
    ++mLifeIndex;
    // check_request is raised only when the countdown is really running, since an immediate
    // request has already been made.
    if (mLifeIndex >= 0 && static_cast<size_t>(mLifeIndex) < mLifeCycle.size() &&
        !StartRequestCountdown()) {
        SetScriptNumber("check_request", 1.0);
    }
}

// Advancing the index and clearing mAppeared lets CPP_CheckTimeAppearence run again, now on the
// later appearance timer; past the end of the life cycle check_appearence is set to 0 and she does
// not come back.
int GStudent::ReturnToPreQueue() {
    GLogicalManager::Instance().GetHooks().ForgetGirl(this);
    ScriptCallVoid(&GetScript(), "OnReturnToPreQueue");
    ++mLifeIndex;
    mAppeared = false;
    if (mLifeIndex >= 0 && static_cast<size_t>(mLifeIndex) < mLifeCycle.size()) {
        StartRequestCountdown();
        SetScriptNumber("check_appearence", 1.0);
        return 1;
    }
    SetScriptNumber("check_appearence", 0.0);
    return 0;
}

// The icon is named after her first scene, "<scene>_icon"; with no scene it is hidden. Turning
// desire off leaves the state alone while the cry lock is 1.
void GStudent::ShowDesire(bool on) {
    SetScriptNumber("poise_on", on ? 1.0 : 0.0);
    if (on) {
        const str first = GetSceneName(0);
        SetVisualState(first.Length() > 0 ? first + "_icon" : str("desire_hide"));
    } else if (mCryLock != 1) {
        SetVisualState("desire_hide");
    }
}

// Clears every field of the next-scene trigger, including the index taken from mLifeIndex.
void GStudent::ClearNextScene() {
    mNextSceneTrigger = str();
    mNextSceneTarget = str();
    mTriggerEnded = 0;
    mTriggerIndex = 0;
}

str GStudent::FrontTaskScene() const {
    GBaseSimpleTask* task = GetCurrentTask();
    GBaseLogicalScene* scene = task != nullptr ? task->GetListener() : nullptr;
    return scene != nullptr ? scene->GetName() : str();
}

// Returns 0 with no holder or no station after the current one, else 1. The trigger is set only
// when the holder also knows the next station: life cycle {a, b}, index 0, holder knows b, gives
// the front task's scene as trigger, or a when she has no front task.
int GStudent::CPP_CheckNextSceneOnThisSeat() {
    ClearNextScene();
    GGameObject* holder = GetHolder();
    if (mLifeIndex < 0 || static_cast<size_t>(mLifeIndex) + 1 >= mLifeCycle.size() ||
        holder == nullptr) {
        return 0;
    }
    if (!holder->IsKnownScene(mLifeCycle[static_cast<size_t>(mLifeIndex) + 1])) {
        return 1;
    }
    mTriggerIndex = mLifeIndex;
    mNextSceneTrigger = FrontTaskScene();
    if (mNextSceneTrigger.Length() == 0) {
        mNextSceneTrigger = mLifeCycle[static_cast<size_t>(mLifeIndex)];
    }
    return 1;
}

// A positive value is dropped to 0 while a next-scene trigger is pending.
void GStudent::CPP_SetCanTouchUp(int value) {
    if (value > 0 && mNextSceneTrigger.Length() > 0) {
        value = 0;
    }
    mTouchUpAllowed = value;
    // Index 1 up to the life cycle's size is needed so that index - 1 names the station just
    // finished; a personage taken for it cancels the permission.
    if (value == 0 || mLifeIndex < 1 || static_cast<size_t>(mLifeIndex) > mLifeCycle.size()) {
        return;
    }
    GLogicalManager& manager = GLogicalManager::Instance();
    GGameObject* personage =
        manager.RequestPersonage(this, mLifeCycle[static_cast<size_t>(mLifeIndex) - 1]);
    if (personage != nullptr) {
        mTouchUpAllowed = 0;
    }
    manager.GetHooks().TutorialTouchUp(personage != nullptr ? personage : manager.GetHeroine());
}

void GStudent::CPP_ResetToBaseStyle() {
    mLook.mDress = mLook.mDressBase;
    mLook.mHair = mLook.mHairBase;
    mLook.mMakeup = mLook.mMakeupBase;
    mLook.mMask = mLook.mMaskBase;
    mLook.mManicure = mLook.mManicureBase;
    mLook.mAccessories = 0;
}

void GStudent::CPP_ApplyDress(int /*ignored*/) {
    // A choice below 1 still gives dress 1.
    const int choice = GLogicalManager::Instance().GetChoiceIndex(GetBaseType(), FrontTaskScene());
    mLook.mDress = std::max(choice, 1);
}

// Resetting the stored level to -1, its starting value, lets the script's current_poise be applied
// afresh.
void GStudent::CPP_SetPoiseOn(int flag) {
    ShowDesire(flag != 0);
    if (flag != 0) {
        mPoiseLevel = -1;
        CPP_PoiseChange(Truncate(GetScript().GetGlobalNumber("current_poise")));
    }
}

// Returns -1 while a task runs, else AddTask's result; the tutorial hears of her loss only when
// the task started.
int GStudent::CPP_DeathOn() {
    // Busy with a task she cannot go now; her script asks again.
    if (HasRunningTask()) {
        return -1;
    }
    GLogicalManager& manager = GLogicalManager::Instance();
    // She walks back to where she stood as she came in, by the entrance, seen by the player and
    // out of the player's reach: one in the player's hand slips out of it first, back to where
    // she was taken, so that her walk starts there.
    WithdrawMouse();
    // The old path is emptied so the planned walk is the only one in mPath, which GetPathData
    // exposes.
    mPath.clear();
    manager.PlanWalk(this, GetStartPosition());
    const int started = AddTask("death", nullptr, true);
    if (started == 1) {
        manager.GetHooks().TutorialGameEvent(this, str("girl_lost"));
    }
    return started;
}

str GStudent::CheckState() {
    GGameObject* holder = GetHolder();
    if (holder == nullptr) {
        return "check_on";
    }
    return ScriptCallStr(&GetScript(), "MakeCheckState", holder->GetBaseType());
}

// Returns -1 while a check is already shown or she is leaving. Only the cry lock or an allowed
// touch-up that the manager permits lets a click through; the previous active flag and permission
// are saved so that UndoClick can restore them.
int GStudent::CheckClick() {
    // Leaving, she takes no click: it would stop her timer, and she would never be gone.
    if (mCheckCounter > 0 || IsMouseWithdrawn()) {
        return -1;
    }
    const bool touchable = mTouchUpAllowed > 0 && GLogicalManager::Instance().CanTouchUp();
    if (mCryLock != 1 && !touchable) {
        return -1;
    }
    mSavedClick = {IsActive(), mTouchUpAllowed};
    SetActive(false);
    // The check state is computed before the counter changes, and the permission is spent whatever
    // the return value.
    const str state = CheckState();
    ++mCheckCounter;
    SetVisualState(state);
    mTouchUpAllowed = 0;
    if (mCryLock == 1) {
        return touchable ? 2 : 0;
    }
    return 1;
}

// ModifyCheck(-1) takes the counter from 1 to 0, which hides the check mark.
void GStudent::UndoClick() {
    ModifyCheck(-1);
    SetActive(mSavedClick.mActive);
    mTouchUpAllowed = mSavedClick.mTouchUpAllowed;
}

// Never below 0: counter 0 with delta -1 stays 0 and shows "check_hide".
int GStudent::ModifyCheck(int delta) {
    mCheckCounter = std::max(Clamped(int64_t{mCheckCounter} + delta), 0);
    SetVisualState(mCheckCounter > 0 ? CheckState() : str("check_hide"));
    return mCheckCounter;
}

// A true flag, a lock, or a running or resumed front task all answer false; otherwise she has a
// pending task when she has scenes and is not blocked.
bool GStudent::HasPendingTask(bool flag) {
    if (flag || IsLocked()) {
        return false;
    }
    if (const GBaseSimpleTask* task = GetCurrentTask()) {
        if (task->GetState() == GBaseSimpleTask::kRunning ||
            task->GetState() == GBaseSimpleTask::kResumed) {
            return false;
        }
    }
    return !GetScenes().empty() && !IsBlocked();
}

// The scene is removed without notification and her mouse input is turned off; keep preserves the
// shown number.
void GStudent::LeaveScene(const str& scene, bool keep) {
    RemoveScene(scene, false);
    SetMouseEnabled(false);
    if (!keep) {
        ShowNumber(0);
    }
}

// Her desire icon follows the scenes left after the removal.
int GStudent::RemoveScene(const str& scene, bool notify) {
    const int result = GGameObject::RemoveScene(scene, notify);
    ShowDesire(!GetScenes().empty());
    return result;
}

// The old strategy is removed before the view reset. A non-zero mode gives her a drag strategy,
// owned by her as game object, whose target is set after it is installed.
void GStudent::LeaveUpgradeMode(int mode) {
    SetStrategy(nullptr);
    ResetUpgradeView();
    if (mode != 0) {
        auto* strategy = new GMStr_TargetDrag(1, sClassId);
        SetStrategy(strategy);
        strategy->SetTarget(this, GLogicalManager::Instance().GetSwitchListener());
    }
}

// Her poise trigger runs only while strategy mode is off.
void GStudent::SetStrategyMode(bool on) {
    GGameObject::SetStrategyMode(on);
    SetTriggerEnabled("PoiseTrigger", !on);
}

void GStudent::SetCombo(int count, const str& name) {
    mComboCount = count;
    mComboName = name;
}

// Her script sees 1 only for the value 1; every other value is passed as 0.
void GStudent::SetCryLock(int value) {
    mCryLock = value;
    SetScriptNumber("cry_lock", value == 1 ? 1.0 : 0.0);
}

void GStudent::SetPacifierPoise(const str& /*pacifier*/, int number) {
    SetScriptNumber("pacifier_poise", number);
}

void GStudent::BlockForPacifier(const str& scene) {
    Block(scene);
}

void GStudent::TakePacifier(const str& /*pacifier*/, int number) {
    ScriptCallWithInt(&GetScript(), "TakePacifier", number);
}

int GStudent::AddPoise(int value) {
    ScriptCallWithInt(&GetScript(), "AddPoise", value);
    return 1;
}

// Returns 0 until she has entered once and while she is out of the level.
int GStudent::ChangePoisePower(int value) {
    if (mFirstAppearance || !mAppeared) {
        return 0;
    }
    ScriptCallWithInt(&GetScript(), "ChangePoisePower", value);
    return 1;
}

void GStudent::NotifyDragEnd() {
    GLogicalManager::Instance().GetHooks().TutorialDragEnd(this);
}

// The entrance opens only for a finished "death" task while her mouse is withdrawn; the tutorial
// hook hears of every task end.
void GStudent::OnTaskFinished(GBaseSimpleTask* task) {
    GLogicalManager& manager = GLogicalManager::Instance();
    // Her way out ends at the entrance, which opens to let her go.
    if (task != nullptr && task->GetName() == str("death") && IsMouseWithdrawn()) {
        if (auto* door = dynamic_cast<GInDoor*>(manager.GetEntranceDoor())) {
            door->Open();
        }
    }
    manager.GetHooks().TutorialTaskEnd(task);
}

void GStudent::OnTaskStarted(GBaseSimpleTask* task) {
    GLogicalManager::Instance().GetHooks().TutorialTaskStart(task);
}

// Only her look numbers are written into look.
void GStudent::GetLook(GGirlLook& look) const {
    look.mNumbers = mLook;
}
