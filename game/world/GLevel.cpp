/*
 * Builds and runs one level. Load runs the stage file in the level's own script, places objects
 * from the "LevelData" and "Objects" tables through the object factory, reads the goals and starts
 * a level timer. Objects are owned in mObjects, and holders are also listed in mHolders; every
 * deletion unregisters the object from the logical manager. Girls who are added, served or lost
 * feed counters that CheckLevelEnd compares, and the score measured against the goal and expert
 * gives the result. Each mouse event goes to every object first, then FlushMouseStrategyState runs
 * the strategies' deferred calls, which come back through the On… handlers to the logical manager.
 */
#include "game/world/GLevel.h"

#include "engine/core/log.h"
#include "engine/script/lua/luanumber.h"
#include "engine/script/luawrapper.h"
#include "game/visual/GVFactory.h"
#include "game/world/GGameData.h"
#include "game/world/GGameObject.h"
#include "game/world/GLevelScript.h"
#include "game/world/GLogicalManager.h"
#include "game/world/GLogicalManagerHooks.h"
#include "game/world/GMStr_TargetDrag.h"
#include "game/world/GObjectFactory.h"
#include "game/world/GPlayerInfo.h"
#include "game/world/GStratMousePikUp.h"
#include "game/world/GStudent.h"
#include "game/world/LuaTableWalk.h"
#include "game/world/MainScript.h"
#include "game/world/ScriptCall.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace {

// Used when the script's "timer_delay" converts to less than 1.
constexpr int kDefaultTimerPeriod = 1000;

// The layer new visuals go to by default. Placement switches away from it for scene-controlled
// types and always comes back to it.
GVLayer* GameLayer() {
    return GLogicalManager::Instance().GetGameLayer();
}

GGameObject* AsObject(G_VoidLink* link) {
    // Null when the link is not a game object; every forwarding handler drops the call then.
    return dynamic_cast<GGameObject*>(link);
}

} // namespace

GLevel::GLevel() = default;

GLevel::~GLevel() {
    // A drag broken off by closing the level leaves its end posted to the level: the next
    // release, in the next level, would run it on this one.
    ForgetMouseListener(this);
    // Deleted in order of addition. mHolders owns nothing, so it is only cleared.
    for (GGameObject* object : mObjects) {
        delete object;
    }
    mObjects.clear();
    mHolders.clear();
    // The timer clears this pointer when its task list deletes it first, so it is safe to let go
    // of it while closing too; left attached it would tick a deleted level.
    if (mTimer != nullptr) {
        mTimer->ClearTarget();
    }
    // Withdraws the functions that Load published.
    WithdrawLevelFunctions(mScript.GetState(), this);
}

bool GLevel::Load(const str& stageFile, int stage, int level, const str& extraLua,
                  bool preloadOnly) {
    GVFactory& factory = GVFactory::Instance();
    factory.SetCurrentLayer(GameLayer());
    mStageNumber = stage;
    mLevelNumber = level;
    mTickCounter = 0;
    // Published before the stage file runs, so the file can call them while it loads.
    PublishLevelFunctions(mScript.GetState(), this);
    mStageFile = stageFile;
    // Why a level that comes out empty is empty, for the modder who broke its file.
    str fault;
    // A failing file only records the reason. The tables are still looked for, and their absence
    // is what stops the load.
    if (!mScript.RunScript(stageFile)) {
        fault = str::FromFormat("the stage file does not run (%s)", mScript.LastError().CStr());
    }
    // Runs after the stage file, so it can override the file's globals, "timer_delay" among them,
    // which is read next.
    if (extraLua.Length() > 0) {
        mScript.DoLuaString(extraLua);
    }
    mTimerPeriod = LuaNumberToInt(mScript.GetGlobalNumber("timer_delay"));
    if (mTimerPeriod < 1) {
        mTimerPeriod = kDefaultTimerPeriod;
    }

    std::unique_ptr<TLuaTable> levelData(mScript.GetGlobalTable("LevelData"));
    std::unique_ptr<TLuaTable> objects(mScript.GetGlobalTable("Objects"));
    if (levelData == nullptr || objects == nullptr) {
        // A preload fails without logging.
        if (!preloadOnly) {
            if (fault.Length() == 0) {
                fault = "the stage file has no \"LevelData\" or no \"Objects\" table";
            }
            Log("GLevel: %s, level %d: %s: no contestants will come", mStageFile.CStr(), level,
                fault.CStr());
        }
        return false;
    }
    if (preloadOnly) {
        PreloadVisuals();
    }
    PlaceSections(*levelData, *objects, preloadOnly);
    if (!preloadOnly && mObjects.empty()) {
        // Without sections (the hall, its doors) no contestant ever comes and the level never
        // ends; it can still be left through the pause.
        if (fault.Length() == 0) {
            fault = "\"LevelData\" places no objects (no section such as \"hall\")";
        }
        Log("GLevel: %s, level %d: %s: no contestants will come", mStageFile.CStr(), level,
            fault.CStr());
    }

    if (!preloadOnly) {
        // The timer gets the address of mTimer so that it can clear the pointer when it goes.
        auto* timer = new GGameObjectTimer(this, &GBaseTimerObj::RunTimer, &mTimer);
        timer->Start(mTimerPeriod, true, true, false);
        if (!GLogicalManager::Instance().AddTimerTask(timer)) {
            // No task list took it: it is still ours, and the level runs without ticks.
            delete timer;
        }
    }
    // Goals are read after placement, and the layer is reset again afterwards.
    ReadGoals(*levelData, *objects, preloadOnly);
    factory.SetCurrentLayer(GameLayer());
    if (!preloadOnly) {
        GLogicalManagerHooks& hooks = GLogicalManager::Instance().GetHooks();
        hooks.SetScore(0);
        hooks.AddDistance(-1);
        SettleHoldersAndRecommendations();
    }
    // Set for a preload as well as a full load.
    mLevelState = 1;
    mUpgradePhase = true;
    return true;
}

void GLevel::PreloadVisuals() {
    std::unique_ptr<TLuaTable> section(mScript.GetGlobalTable("PreloadObjectsSection"));
    if (section == nullptr) {
        return;
    }
    std::vector<str> names;
    // Only string values are kept; the names are collected before any script call runs.
    ForEachEntry(*section,
                 [&names](const TLuaObjectWrapper& /*key*/, const TLuaObjectWrapper& value) {
                     if (value.IsString()) {
                         names.push_back(value.ToString());
                     }
                 });
    for (const str& name : names) {
        // The function keeps its own place in the list and ends it with an empty text.
        for (str path = ScriptCallStr(&mScript, "GetPreloadingXml", name, 0); path.Length() > 0;
             path = ScriptCallStr(&mScript, "GetPreloadingXml", name, 0)) {
            GVFactory::Instance().Preload(path);
        }
    }
}

// Each table in "LevelData" that is not flagged "base_type_extension" is a section. Its "BaseData"
// names the table of per-instance data, which may be missing, and its "BaseType" names the type
// table, without which the section is skipped. Each table entry of a section is a placement keyed
// by the object's name; entries that are not tables are skipped.
void GLevel::PlaceSections(TLuaTable& levelData, TLuaTable& objects, bool preloadOnly) {
    std::unique_ptr<TLuaTable> extensions(levelData.GetTable("LevelBaseTypes"));
    ForEachEntry(levelData, [&](const TLuaObjectWrapper& /*key*/, const TLuaObjectWrapper& value) {
        std::unique_ptr<TLuaTable> section = AsTable(value);
        if (section == nullptr || section->GetBool("base_type_extension")) {
            return;
        }
        std::unique_ptr<TLuaTable> instances(
            objects.GetTable(section->GetString("BaseData").CStr()));
        std::unique_ptr<TLuaTable> types(objects.GetTable(section->GetString("BaseType").CStr()));
        if (types == nullptr) {
            return;
        }
        ForEachEntry(*section, [&](const TLuaObjectWrapper& name, const TLuaObjectWrapper& entry) {
            if (std::unique_ptr<TLuaTable> placement = AsTable(entry)) {
                PlaceObject(name.ToString(), *placement, instances.get(), *types, extensions.get(),
                            preloadOnly);
            }
        });
    });
}

void GLevel::PlaceObject(const str& name, TLuaTable& placement, TLuaTable* instanceTable,
                         TLuaTable& typeTable, TLuaTable* extensions, bool preloadOnly) {
    std::unique_ptr<TLuaTable> instance(
        instanceTable != nullptr ? instanceTable->GetTable(name.CStr()) : nullptr);
    const str baseType =
        instance != nullptr ? instance->GetString("base_type") : placement.GetString("base_type");
    // Objects without data of their own share one prototype per base type.
    const str requested = instance != nullptr ? name : baseType;
    std::unique_ptr<TLuaTable> type(typeTable.GetTable(baseType.CStr()));
    GLogicalManager& manager = GLogicalManager::Instance();
    if (type != nullptr && type->GetNumber("use_scene_control") > 0) {
        GVFactory::Instance().SetCurrentLayer(manager.GetSceneLayer());
    }
    // A preload creates every placement, "included" or not, and never calls InitInLevel. A full
    // load creates only included placements and keeps one only when InitInLevel succeeds;
    // otherwise the unique_ptr deletes it.
    if (preloadOnly) {
        AddObject(GObjectFactory::Instance().CreateObject(requested, type.get(), instance.get()));
    } else if (placement.GetBool("included")) {
        std::unique_ptr<GGameObject> object(
            GObjectFactory::Instance().CreateObject(requested, type.get(), instance.get()));
        if (object != nullptr) {
            GGameData* data = manager.GetGameData();
            const bool upgradable = data != nullptr && data->GetFirstUpgradeLevel(name) >= 0;
            object->SetUpgradeLevel(
                upgradable ? GPlayerInfo::Instance()->GetUpgradeIndex(name, mLevelNumber) - 1 : -1);
            std::unique_ptr<TLuaTable> extension(
                extensions != nullptr ? extensions->GetTable(baseType.CStr()) : nullptr);
            if (object->InitInLevel(&placement, extension.get(), str(), this)) {
                AddObject(object.release());
            }
        }
    }
    // Restored after every placement, whichever path it took.
    GVFactory::Instance().SetCurrentLayer(GameLayer());
}

void GLevel::ReadGoals(TLuaTable& levelData, TLuaTable& objects, bool preloadOnly) {
    std::unique_ptr<TLuaTable> level(levelData.GetTable("level"));
    if (level == nullptr) {
        if (!preloadOnly) {
            Log("GLevel: %s, level %d: \"LevelData\" has no \"level\" table: no goal",
                mStageFile.CStr(), mLevelNumber);
        }
        // With both at 0, CheckLevelEnd gives result 3 for any score, since the score never goes
        // below 0.
        mGoal = 0;
        mExpert = 0;
        return;
    }
    if (!preloadOnly) {
        for (const char* key : {"goal", "expert"}) {
            // NaN as the default tells a missing key apart from any number, so only the log
            // depends on it.
            if (std::isnan(level->GetNumber(key, std::nan("")))) {
                Log("GLevel: %s, level %d: \"level\" has no number \"%s\": %s is used",
                    mStageFile.CStr(), mLevelNumber, key, key[0] == 'g' ? "50" : "100");
            }
        }
    }
    std::unique_ptr<TLuaTable> types(
        objects.GetTable(level->GetString("BaseType", "level_types").CStr()));
    std::unique_ptr<TLuaTable> levelType(types != nullptr ? types->GetTable("level") : nullptr);
    mBackground = levelType != nullptr ? levelType->GetString("background") : str();
    // Missing keys fall back to 50 and 100.
    mGoal = LuaNumberToInt(level->GetNumber("goal", 50.0));
    mExpert = LuaNumberToInt(level->GetNumber("expert", 100.0));
    GLogicalManagerHooks& hooks = GLogicalManager::Instance().GetHooks();
    // A preload hands the background to the main script and the window; a full load shows the
    // goals instead.
    if (preloadOnly) {
        RunMainScript(str::FromFormat("STAGE_BACKGROUND='%s';", mBackground.CStr()));
        if (hooks.HasGameWindow()) {
            hooks.SetBackground(mBackground);
        }
    } else {
        hooks.SetGoals(mGoal, mExpert);
    }
}

void GLevel::SettleHoldersAndRecommendations() {
    GGameObject* chosen = nullptr;
    int chosenLevel = 0;
    // Every object picks a holder. Among objects with a positive recommended level the lowest
    // wins, and ties keep the earlier object. Only an object that was chosen and then beaten is
    // hidden: with levels 3, 2, 5, the 3 is hidden when 2 is chosen, and the 5 is left as it was.
    for (GGameObject* object : mObjects) {
        object->PickHolder(mHolders);
        const int level = object->GetRecommendedLevel();
        if (level <= 0) {
            continue;
        }
        if (chosen == nullptr || level < chosenLevel) {
            if (chosen != nullptr) {
                chosen->HideRecommended();
            }
            chosen = object;
            chosenLevel = level;
        }
    }
}

int GLevel::AddObject(GGameObject* object) {
    if (object == nullptr) {
        return 0;
    }
    mObjects.push_back(object);
    GLogicalManager::Instance().RegisterObject(object);
    // Every student counts toward mGirlsAdded, which CheckLevelEnd compares. The look is keyed by
    // name, so a repeated name shares one entry but still adds to the count.
    if (object->IsStudent()) {
        ++mGirlsAdded;
        GGirlLook& look = mGirls[object->GetName()];
        look.mName = object->GetName();
        look.mType = object->GetBaseType();
        if (const auto* girl = dynamic_cast<const GStudent*>(object)) {
            mJudgingsPending += girl->GetJudgingSceneCount();
            girl->GetLook(look);
        }
        mGirlTypes.insert(object->GetBaseType());
    }
    if (object->IsHolder()) {
        mHolders.push_back(object);
    }
    return 1;
}

int GLevel::RemoveObject(GGameObject* object, bool served) {
    if (object == nullptr) {
        return 0;
    }
    // The counting and the holder removal happen before the membership test, so they apply even
    // when 0 is returned.
    if (object->IsStudent()) {
        ++(served ? mGirlsServed : mGirlsLost);
        // A girl who left will not be judged: "judgings left" counts only the judgings to come.
        const auto* girl = dynamic_cast<const GStudent*>(object);
        if (!served && girl != nullptr && girl->GetJudgingsLeft() > 0) {
            mJudgingsPending = std::max(0, mJudgingsPending - girl->GetJudgingsLeft());
            GLogicalManager::Instance().GetHooks().UpdateJudgingCount();
        }
        // A lost result (1) waits for the try-again countdown in OnTimer; any other result is
        // shown at once.
        if (CheckLevelEnd() != 0) {
            if (mResult == 1) {
                mTryAgainCountdown = kTryAgainTicks;
            } else {
                GLogicalManager::Instance().ShowLevelResult(mResult);
            }
        }
    }
    LeaveHolders(object);
    const auto found = std::find(mObjects.begin(), mObjects.end(), object);
    if (found == mObjects.end()) {
        return 0;
    }
    DeleteObject(object);
    return 1;
}

void GLevel::LeaveHolders(GGameObject* object) {
    const auto holder = std::find(mHolders.begin(), mHolders.end(), object);
    if (holder != mHolders.end()) {
        mHolders.erase(holder);
    }
}

void GLevel::DeleteObject(GGameObject* object) {
    GLogicalManager::Instance().UnregisterObject(object);
    // Requires the object to be in mObjects. It is unregistered before it is deleted.
    mObjects.erase(std::find(mObjects.begin(), mObjects.end(), object));
    delete object;
}

void GLevel::Begin() {
    // State 2; each object starts before the manager hears of it.
    mLevelState = 2;
    for (GGameObject* object : mObjects) {
        object->StartGame();
    }
    GLogicalManager::Instance().OnLevelBegin();
}

void GLevel::EndUpgradePhase() {
    // A copy: an object of which nothing was bought removes itself from the list.
    const std::vector<GGameObject*> objects = mObjects;
    for (GGameObject* object : objects) {
        // Skips an object that an earlier LeaveUpgradeMode already removed and deleted.
        if (std::find(mObjects.begin(), mObjects.end(), object) != mObjects.end()) {
            object->LeaveUpgradeMode(mLevelNumber);
        }
    }
    // The index advances only when nothing was erased, because an erase shifts the next object
    // into place i.
    for (size_t i = 0; i < mObjects.size();) {
        GGameObject* object = mObjects[i];
        if (object->WantsDestroy()) {
            LeaveHolders(object);
            DeleteObject(object);
        } else {
            ++i;
        }
    }
    mUpgradePhase = false;
    GLogicalManager::Instance().OnUpgradePhaseEnd();
}

void GLevel::PrepareClose() {
    // Set before the shutdowns, so IsClosing reports true while they run.
    mClosing = true;
    for (GGameObject* object : mObjects) {
        object->Shutdown();
    }
}

void GLevel::UpdateHolders() {
    for (GGameObject* holder : mHolders) {
        holder->UpdateHolder();
        if (holder->WantsDestroy()) {
            // RemoveObject changes mHolders, so the loop stops here; the holders after this one
            // wait for the next call.
            RemoveObject(holder, false);
            return;
        }
    }
}

void GLevel::AddComboBonus(int points) {
    // Clamped both ways, so INT32_MAX plus 5 stays at INT32_MAX.
    mComboBonus = static_cast<int32_t>(
        std::clamp<int64_t>(int64_t{mComboBonus} + points, INT32_MIN, INT32_MAX));
}

void GLevel::AddScore(int points) {
    // Points come from scripts: the sum stays within int instead of wrapping.
    mScore = static_cast<int32_t>(std::clamp<int64_t>(int64_t{mScore} + points, 0, INT32_MAX));
    GLogicalManager::Instance().GetHooks().SetScore(mScore);
}

int GLevel::CheckLevelEnd() {
    if (mGirlsServed + mGirlsLost < mGirlsAdded) {
        return 0;
    }
    // Below the goal gives 1, below the expert gives 2, otherwise 3: with goal 50, expert 100 and
    // score 70 the result is 2. Only 2 and 3 are recorded as completed.
    mResult = mScore < mGoal ? 1 : (mScore < mExpert ? 2 : 3);
    if (mResult != 1) {
        GPlayerInfo::Instance()->LevelCompleted(mLevelNumber, mScore, mResult == 3);
    }
    mLevelState = 3;
    GLogicalManager::Instance().OnLevelEnd();
    return 1;
}

void GLevel::SetResult(int result) {
    mResult = result;
    // Takes any value; only 2 and 3 are recorded as completed.
    if (result == 2 || result == 3) {
        GPlayerInfo::Instance()->LevelCompleted(mLevelNumber, mScore, result == 3);
    }
    mLevelState = 3;
    GLogicalManager& manager = GLogicalManager::Instance();
    manager.OnLevelEnd();
    // Cleared so that a pending try-again does not show the result a second time.
    mTryAgainCountdown = 0;
    manager.ShowLevelResult(result);
}

bool GLevel::OnTimer() {
    // Counted before the Lua call, so the first tick passes 1.
    ++mTickCounter;
    ScriptCallWithInt(&mScript, "LevelTimerFunc", mTickCounter);
    if (mLevelState == 3 && mResult == 1 && mTryAgainCountdown > 0) {
        // With kTryAgainTicks at 7, the dialog appears on the seventh tick after the last girl
        // leaves.
        if (--mTryAgainCountdown == 0) {
            GLogicalManager::Instance().ShowLevelResult(1);
        }
    }
    return true;
}

bool GLevel::OnMouseDown(TPoint point) {
    mPointer = point;
    mReleased = false;
    for (GGameObject* object : mObjects) {
        object->OnMouseDown(point);
    }
    // Runs after every object has seen the press and before the deferred calls are flushed.
    GMStr_TargetDrag::TakeUnclaimedPress(mObjects, point);
    FlushMouseStrategyState();
    return true;
}

bool GLevel::OnMouseUp(TPoint point) {
    // A negative coordinate leaves the last pointer as it was.
    if (point.x >= 0 && point.y >= 0) {
        mPointer = point;
    }
    mReleased = true;
    GMStr_TargetDrag::EndRefusedPress();
    for (GGameObject* object : mObjects) {
        object->OnMouseUp(point);
    }
    FlushMouseStrategyState();
    return true;
}

bool GLevel::OnMouseMove(TPoint point) {
    mPointer = point;
    for (GGameObject* object : mObjects) {
        object->OnMouseMove(point);
    }
    FlushMouseStrategyState();
    // Checked after the flush, once the strategies have run their deferred calls.
    if (GGameObject* girl = GMStr_TargetDrag::TakeRefusedDrag(point)) {
        GLogicalManager::Instance().ExplainRefusedTake(girl);
    }
    return true;
}

void GLevel::OnOOOA(G_VoidLink* object, G_VoidLink* place) {
    GGameObject* dragged = AsObject(object);
    GGameObject* target = AsObject(place);
    if (dragged != nullptr && target != nullptr) {
        GLogicalManager::Instance().OnDragOver(dragged, target);
    }
}

void GLevel::OnOODTA(G_VoidLink* object, G_VoidLink* target) {
    GGameObject* dragged = AsObject(object);
    GGameObject* onto = AsObject(target);
    if (dragged != nullptr && onto != nullptr) {
        GLogicalManager::Instance().OnDrop(dragged, onto);
    }
}

void GLevel::OnOTL(G_VoidLink* object, G_VoidLink* queue) {
    GGameObject* dragged = AsObject(object);
    GGameObject* left = AsObject(queue);
    if (dragged != nullptr && left != nullptr) {
        GLogicalManager::Instance().OnDragLeave(dragged, left);
    }
}

void GLevel::OnOFD(G_VoidLink* object) {
    if (GGameObject* dragged = AsObject(object)) {
        GLogicalManager::Instance().OnDragEnd(dragged);
        // Cleared so that one release gives at most one explanation.
        if (mReleased) {
            mReleased = false;
            GLogicalManager::Instance().ExplainRefusedDrop(dragged, mPointer);
        }
    }
}

void GLevel::OnOSD(G_VoidLink* object) {
    if (GGameObject* grabbed = AsObject(object)) {
        GLogicalManager::Instance().OnGrab(grabbed);
    }
}

void GLevel::OnClick(G_VoidLink* object) {
    if (GGameObject* clicked = AsObject(object)) {
        GLogicalManager::Instance().OnObjectClick(clicked, false);
    }
}

void GLevel::OnBMC(G_VoidLink* object) {
    if (GGameObject* clicked = AsObject(object)) {
        GLogicalManager::Instance().OnObjectClick(clicked, true);
    }
}

void GLevel::SetEditMode(bool on) {
    GLogicalManager& manager = GLogicalManager::Instance();
    for (GGameObject* object : mObjects) {
        // On disables the mouse for every object, not only the editable ones. Off saves positions
        // as ints and does not enable the mouse again.
        if (on) {
            object->SetMouseEnabled(false);
            if (object->IsEditable()) {
                object->SetEditMode(true, mLevelNumber);
            }
        } else if (object->IsEditable()) {
            const TVec2 position = object->GetPosition();
            manager.SaveObjectPosition(object->GetName(), LuaNumberToInt(position.x),
                                       LuaNumberToInt(position.y));
            object->SetEditMode(false, mLevelNumber);
        }
    }
}

bool GLevel::CanAffordUpgrade(int money) const {
    if (!mUpgradePhase || money <= 0) {
        return false;
    }
    // A price must be positive: with 100 money and prices 0, 150 and 80, the answer is true
    // because of 80.
    return std::any_of(mObjects.begin(), mObjects.end(), [money](const GGameObject* object) {
        const int price = object->GetUpgradePrice();
        return price > 0 && price <= money;
    });
}

void GLevel::EvalUpgradeCommand(str& text) {
    // Empty text runs nothing, but the global is still read back.
    if (text.Length() > 0) {
        mScript.DoLuaString(str(text.CStr() + 1));
    }
    text = mScript.GetGlobalString("retUpgradeStr");
}

void GLevel::UpdateGirlScore(int score, const GStudent& girl) {
    const auto found = mGirls.find(girl.GetName());
    // Girls that AddObject never saw are ignored.
    if (found != mGirls.end()) {
        girl.GetLook(found->second);
        found->second.mScore = score;
    }
}

str GLevel::GetBestGirlName() {
    // Computed while the name is empty. Map order is by name, so >= lets the later name win a tie;
    // with no girls it stays empty and is searched again on every call.
    if (mBestGirlName.Length() == 0) {
        int32_t best = 0;
        bool any = false;
        for (const auto& [name, look] : mGirls) {
            if (!any || look.mScore >= best) {
                best = look.mScore;
                mBestGirlName = name;
                mBestGirl = look;
                any = true;
            }
        }
    }
    return mBestGirlName;
}

int GLevel::NextCombo(const str& group) {
    // The same group returns 1, 2, … on each repeat; another group resets the count to 0.
    if (group == mComboGroup) {
        return ++mComboCount;
    }
    mComboGroup = group;
    mComboCount = 0;
    return 0;
}
