/*
 * Drives play on the current level as a process-wide singleton. Window requests are forwarded to
 * the registered hooks, or to a file-local default hooks object when none is registered. The
 * level's special objects are filed into registries by exact class name, and each registry is
 * cleared on unregister or reset. The game state moves through the level flow: OnLevelLoaded sets
 * 1, OnLevelBegin sets 2, carries move between 2 and 3, and OnLevelEnd sets 4. The buy dialog is a
 * two-step exchange: RunBuyDialog stores the pending upgrade and runs Lua, then CPP_EndBuyDialog
 * consumes it.
 */
#include "game/world/GLogicalManager.h"

#include "engine/media/texture.h"
#include "engine/system/platform.h"
#include "game/common/GLogManager.h"
#include "game/common/LuaValues.h"
#include "game/common/WindowScriptState.h"
#include "game/world/GBaseLogicalScene.h"
#include "game/world/GGameData.h"
#include "game/world/GGameObject.h"
#include "game/world/GJudgingQueue.h"
#include "game/world/GJudgingScene.h"
#include "game/world/GLevel.h"
#include "game/world/GLogicalManagerHooks.h"
#include "game/world/GMarivellPowerMeter.h"
#include "game/world/GPersonage.h"
#include "game/world/GPlayerInfo.h"
#include "game/world/GStatistics.h"
#include "game/world/GStudent.h"
#include "game/world/GUpgradeData.h"
#include "game/world/MainScript.h"

#include <algorithm>
#include <cstring>

namespace {

// Used whenever no game window is registered, so mHooks is never null and the forwarding methods
// dereference it without a check.
GLogicalManagerHooks gMissingWindows;

} // namespace

GLogicalManager& GLogicalManager::Instance() {
    static GLogicalManager manager;
    return manager;
}

// mHooks points at the default hooks from construction, so hook calls made before SetGameWnd are
// already valid.
GLogicalManager::GLogicalManager() : mHooks(&gMissingWindows) {
    GetLogManager()->SetModuleWriter("Logical", GLogManager::kNullWriter);
}

void GLogicalManager::SetGameData(GGameData* data) {
    mGameData = data;
    // The path grid is allocated again each time game data is set, not only on the first call.
    mPathGrid.Allocate();
}

void GLogicalManager::SetGameWnd(GLogicalManagerHooks* hooks) {
    mHooks = hooks != nullptr ? hooks : &gMissingWindows;
}

bool GLogicalManager::AddTimerTask(GGameObjectTimer* timer) {
    if (mGameScreen == nullptr || timer == nullptr) {
        return false;
    }
    return timer->PlaceIn(mGameScreen);
}

bool GLogicalManager::IsClosing() const {
    // Missing game data counts as closing, so callers stop their work rather than touch absent
    // data.
    return mGameData == nullptr || mGameData->IsClosing();
}

void GLogicalManager::AddScore(int points) {
    if (GLevel* level = GetLevel()) {
        level->AddScore(points);
    }
}

void GLogicalManager::OnObjectChanged(GGameObject* object) {
    // State 3 is a carry: change notices then leave the mouse alone, and ResumeAfterCarry applies
    // the same pending-task rule to every object once the carry ends. This only enables the mouse
    // and never disables it.
    if (object != nullptr && mGameState != 3 && object->HasPendingTask(false)) {
        object->SetMouseEnabled(true);
    }
}

GFlyEmitter* GLogicalManager::CreateParticleEffect(const str& script) {
    return mHooks->FindFlyEmitter(script);
}

G_ICanListenSwitch* GLogicalManager::GetSwitchListener() const {
    return GetLevel();
}

bool GLogicalManager::UpdateBuyButton() {
    GLevel* level = GetLevel();
    // No level counts as unaffordable. Example: with no level, affordable is false, so the guide
    // glow is switched on and the call returns false.
    const bool affordable =
        level != nullptr && level->CanAffordUpgrade(GPlayerInfo::Instance()->GetMoney());
    mHooks->SetGuideGlow(!affordable);
    return affordable;
}

GLevel* GLogicalManager::GetLevel() const {
    return mGameData != nullptr ? mGameData->GetLevel() : nullptr;
}

GVLayer* GLogicalManager::GetGameLayer() const {
    return mHooks->GetGameLayer();
}

GVLayer* GLogicalManager::GetSceneLayer() const {
    return mHooks->GetSceneLayer();
}

TWindow* GLogicalManager::GetHintPanel() const {
    return mHooks->GetHintPanel();
}

TWindow* GLogicalManager::GetSmallHintPanel() const {
    return mHooks->GetSmallHintPanel();
}

TWindow* GLogicalManager::GetWhiteScoreText() const {
    return mHooks->GetWhiteScoreText();
}

TWindow* GLogicalManager::GetIdleScoreLabel(const str& text) const {
    return mHooks->GetIdleScoreLabel(text);
}

void GLogicalManager::AddPowerScore(int points) {
    // The power-meter slot is filled only for class name "GMarivellPowerMeter", so the cast fails
    // only when no meter is registered.
    if (auto* meter = dynamic_cast<GMarivellPowerMeter*>(mPowerMeter)) {
        meter->AddScore(points);
    }
}

bool GLogicalManager::CanTouchUp() {
    // The heroine is checked before the game data, so a level without a heroine never asks whether
    // touch-ups are available.
    const auto* heroine = dynamic_cast<const GPersonage*>(mHeroine);
    return heroine != nullptr && heroine->GetTouchUpTime() > 0 && mGameData != nullptr &&
           mGameData->IsTouchupAvailable(0);
}

void GLogicalManager::SetPowerInUse(int kind) {
    mPowerInUse = kind;
    // Only kind 0 shows the buttons again; other kinds store the value and leave the buttons as
    // they are.
    if (kind == 0) {
        mHooks->ShowPowerButtons(true);
    }
}

namespace {

// The single-object registries and the lists, by exact class name.
enum class TRegistry { kNone, kJudgingPlace, kPreparationQueue, kPersonage, kGirl, kSingle };

// Matching is on the exact class name, not on inheritance, so a subclass reporting its own name
// falls to kNone. The four list classes are checked before the five single-object classes.
TRegistry RegistryOf(const GGameObject* object) {
    const char* name = object->GetClassName();
    if (std::strcmp(name, "GJudgingQueue") == 0) {
        return TRegistry::kJudgingPlace;
    }
    if (std::strcmp(name, "GPreparationQueue") == 0) {
        return TRegistry::kPreparationQueue;
    }
    if (std::strcmp(name, "GPersonage") == 0) {
        return TRegistry::kPersonage;
    }
    if (std::strcmp(name, "GStudent") == 0) {
        return TRegistry::kGirl;
    }
    static const char* const kSingles[] = {"GMainHeroine", "GJudgingScene", "GJudgingSceneDoor",
                                           "GInDoor", "GMarivellPowerMeter"};
    for (const char* single : kSingles) {
        if (std::strcmp(name, single) == 0) {
            return TRegistry::kSingle;
        }
    }
    return TRegistry::kNone;
}

// Removes only the first match; an object pushed twice keeps one entry.
void EraseFirst(std::vector<GGameObject*>& list, const GGameObject* object) {
    const auto found = std::find(list.begin(), list.end(), object);
    if (found != list.end()) {
        list.erase(found);
    }
}

} // namespace

void GLogicalManager::RegisterObject(GGameObject* object) {
    if (object == nullptr) {
        return;
    }
    switch (RegistryOf(object)) {
    case TRegistry::kJudgingPlace:
        mJudgingPlaces.push_back(object);
        break;
    case TRegistry::kPreparationQueue:
        mPreparationQueues.push_back(object);
        break;
    case TRegistry::kPersonage:
        // std::map::emplace keeps an existing key, so a second personage with the same name is not
        // filed. UnregisterObject checks the stored pointer, so removing that second personage
        // leaves the first one filed.
        mPersonages.emplace(object->GetName(), object);
        break;
    case TRegistry::kGirl:
        // The multimap keeps every girl of a base type, in insertion order within that type.
        mGirls.emplace(object->GetBaseType(), object);
        break;
    case TRegistry::kSingle: {
        // RegistryOf already proved the name is one of the five singles, so the final else can
        // only be "GMarivellPowerMeter". A later object of the same class replaces the stored
        // pointer.
        const str name = object->GetClassName();
        if (name == str("GMainHeroine")) {
            mHeroine = object;
        } else if (name == str("GJudgingScene")) {
            mJudgingScene = object;
        } else if (name == str("GJudgingSceneDoor")) {
            mJudgingDoor = object;
        } else if (name == str("GInDoor")) {
            mEntranceDoor = object;
        } else {
            mPowerMeter = object;
        }
        break;
    }
    case TRegistry::kNone:
        break;
    }
}

void GLogicalManager::UnregisterObject(GGameObject* object) {
    if (object == nullptr) {
        return;
    }
    // Runs for every non-null object, including classes that no registry files.
    ForgetObject(object);
    switch (RegistryOf(object)) {
    case TRegistry::kJudgingPlace:
        EraseFirst(mJudgingPlaces, object);
        break;
    case TRegistry::kPreparationQueue:
        EraseFirst(mPreparationQueues, object);
        break;
    case TRegistry::kPersonage: {
        const auto found = mPersonages.find(object->GetName());
        // The name key alone is not enough: the entry is erased only when it holds this very
        // object.
        if (found != mPersonages.end() && found->second == object) {
            mPersonages.erase(found);
        }
        break;
    }
    case TRegistry::kGirl: {
        // The search is by pointer across all girls, because the key is the base type and several
        // girls share it.
        const auto found = std::find_if(mGirls.begin(), mGirls.end(), [object](const auto& entry) {
            return entry.second == object;
        });
        if (found != mGirls.end()) {
            mGirls.erase(found);
        }
        mHooks->ForgetGirl(object);
        break;
    }
    case TRegistry::kSingle:
        // Each single field is cleared only when it points at this object. A field holding another
        // object of the same class stays set.
        for (GGameObject** field :
             {&mHeroine, &mJudgingScene, &mJudgingDoor, &mEntranceDoor, &mPowerMeter}) {
            if (*field == object) {
                *field = nullptr;
            }
        }
        break;
    case TRegistry::kNone:
        break;
    }
}

// The order is the one OnLevelBegin sorts into, largest y first.
GGameObject* GLogicalManager::FirstFreePreparationQueue() const {
    for (GGameObject* queue : mPreparationQueues) {
        if (queue->GetOccupant() == nullptr) {
            return queue;
        }
    }
    return nullptr;
}

void GLogicalManager::SetGameState(int state) {
    if (mGameState == 3 && state == 2) {
        // Moved out first: a queued text may defer another.
        std::vector<str> texts;
        texts.swap(mDeferredLuaTexts);
        for (const str& text : texts) {
            mHooks->QueueLuaText(text);
        }
    }
    if (state == 2) {
        ResumeAfterCarry();
    } else if (state == 3) {
        // The carry state is taken without holding the judging scene when the carried object's
        // scene 0 has a non-empty name the door does not know. An empty name falls through and
        // holds the scene.
        if (mJudgingDoor != nullptr && mCarriedObject != nullptr) {
            const str scene = mCarriedObject->GetSceneName(0);
            if (scene.Length() > 0 && !mJudgingDoor->IsKnownScene(scene)) {
                mGameState = 3;
                return;
            }
        }
        HoldJudgingScene(true);
    } else if (state == 4) {
        // State 4 takes the mouse from every level object before the state is stored.
        SetObjectsMouse(false);
    }
    mGameState = state;
}

// The podium request compacts the queue at most once per resume, and only after the preview is
// switched off. Each object then takes the mouse only if it has a pending task.
void GLogicalManager::ResumeAfterCarry() {
    mCarriedObject = nullptr;
    HoldJudgingScene(false);
    mQueuePreviewOn = false;
    if (mPodiumRequest) {
        CompactQueue();
    }
    mPodiumRequest = false;
    for (GGameObject* place : mJudgingPlaces) {
        if (auto* queue = dynamic_cast<GJudgingQueue*>(place)) {
            queue->SetPreviewOccupant(nullptr);
        }
    }
    if (GLevel* level = GetLevel()) {
        for (GGameObject* object : level->GetObjects()) {
            object->SetMouseEnabled(object->HasPendingTask(false));
        }
    }
}

void GLogicalManager::SetObjectsMouse(bool enabled) {
    if (GLevel* level = GetLevel()) {
        for (GGameObject* object : level->GetObjects()) {
            object->SetMouseEnabled(enabled);
        }
    }
}

void GLogicalManager::HidePowerButtons() {
    RunMainScript("HidePowerButtons();");
}

// The state is set to 1 directly, not through SetGameState, so nothing is resumed and deferred
// texts are not flushed. The path grid is filled from the level's objects first.
void GLogicalManager::OnLevelLoaded(GLevel* level) {
    mCarriedObject = nullptr;
    if (level != nullptr) {
        mPathGrid.Fill(level->GetObjects());
    }
    mGameState = 1;
    mHooks->UpdateJudgingCount();
    if (auto* scene = dynamic_cast<GJudgingScene*>(mJudgingScene)) {
        scene->SetEnterRequests(0);
    }
    mPowerInUse = 0;
    if (level != nullptr) {
        LoadLevelTutorial(level->GetLevelNumber());
    }
    HidePowerButtons();
}

void GLogicalManager::OnLevelBegin() {
    SetGameState(2);
    // Largest x first. stable_sort keeps registration order among equal x values: x values 300,
    // 100, 300 give first, third, second.
    std::stable_sort(mJudgingPlaces.begin(), mJudgingPlaces.end(),
                     [](const GGameObject* a, const GGameObject* b) {
                         return a->GetPosition().x > b->GetPosition().x;
                     });
    std::stable_sort(mPreparationQueues.begin(), mPreparationQueues.end(),
                     [](const GGameObject* a, const GGameObject* b) {
                         return a->GetPosition().y > b->GetPosition().y;
                     });
    if (mGameData == nullptr) {
        return;
    }
    const int levelNumber = mGameData->GetCurrentLevelNumber();
    int count = 0;
    // There are five power slots. A power is placed when its name is non-empty and its upgrade's
    // level is at most the current level. Positions count only placed powers: if slots 0 and 3
    // qualify, they get positions 0 and 1.
    for (int i = 0; i < 5; ++i) {
        const str name = mGameData->GetPowerName(i);
        const GUpgradeData* record = name.Length() > 0 ? mGameData->FindUpgrade(name, 0) : nullptr;
        if (record != nullptr && record->mLevel <= levelNumber) {
            mHooks->PlacePowerButton(name, count++);
        }
    }
}

void GLogicalManager::OnUpgradePhaseEnd() {
    if (mGameData == nullptr) {
        return;
    }
    const int levelNumber = mGameData->GetCurrentLevelNumber();
    // Covers girl types 1 to 8; a type with no girl on the level is skipped before any name is
    // built.
    for (int i = 1; i <= 8; ++i) {
        if (mGirls.count(mGameData->GetGirlBaseType(i)) == 0) {
            continue;
        }
        const str names[] = {str::FromFormat("upgr_student_%d", i),
                             str::FromFormat("upgr_student_%d_%d", i, 1),
                             str::FromFormat("upgr_student_%d_%d", i, 2)};
        const GUpgradeData* records[3] = {};
        for (int k = 0; k < 3; ++k) {
            // The player's index is one-based here: 2 looks up FindUpgrade(name, 1), and anything
            // below 1 leaves that record null.
            const int index = GPlayerInfo::Instance()->GetUpgradeIndex(names[k], levelNumber) - 1;
            if (index >= 0) {
                records[k] = mGameData->FindUpgrade(names[k], index);
            }
        }
        // A type is skipped only when all three records are null. Otherwise every girl of the type
        // gets all three, including any that are null.
        if (records[0] == nullptr && records[1] == nullptr && records[2] == nullptr) {
            continue;
        }
        const auto girls = mGirls.equal_range(mGameData->GetGirlBaseType(i));
        for (auto it = girls.first; it != girls.second; ++it) {
            if (auto* girl = dynamic_cast<GStudent*>(it->second)) {
                girl->ApplyUpgrades(records[0], records[1], records[2]);
            }
        }
    }
}

void GLogicalManager::OnLevelEnd() {
    if (GLevel* level = GetLevel()) {
        // The statistics get 1 for any result other than 1, and 0 for result 1. ResetLevel ends a
        // still-active level with 2.
        GStatistics::Instance()->OnLevelEnd(level->GetResult() != 1 ? 1 : 0);
    }
    if (mTutorialProcessor != nullptr) {
        mTutorialProcessor->StopTutorial(true);
    }
    SetObjectsMouse(false);
    // The state is written directly after the mouse is taken; this is the same effect
    // SetGameState(4) would have.
    mGameState = 4;
    HidePowerButtons();
}

void GLogicalManager::ShowLevelResult(int result) {
    // Any result other than 2 or 3 opens try-again. Result 2 sets "win" and result 3 sets
    // "expert". A missing level counts as an award level.
    if (result != 2 && result != 3) {
        RunMainScript("DoModal('scripts/level_try_again.lua');");
        return;
    }
    GLevel* level = GetLevel();
    const bool award = level == nullptr || IsAwardLevel(level->GetLevelNumber());
    RunMainScript(str::FromFormat("LevelResult = '%s'; DoModal('scripts/%s.lua');",
                                  result == 2 ? "win" : "expert",
                                  award ? "level_award" : "level_stats"));
}

bool GLogicalManager::IsAwardLevel(int level) {
    // Levels 4, 7, 10, up to 46 are award levels, and so is any level from 50 up. Levels 1 to 3,
    // 47 to 49, and the levels in between the steps of three are not.
    if (level > 49) {
        return true;
    }
    return level >= 4 && level <= 46 && (level - 4) % 3 == 0;
}

void GLogicalManager::ClearLevelObjects() {
    mPersonages.clear();
    mGirls.clear();
    mJudgingPlaces.clear();
    mPreparationQueues.clear();
    mHeroine = nullptr;
    mJudgingScene = nullptr;
    mJudgingDoor = nullptr;
    mEntranceDoor = nullptr;
    mPowerMeter = nullptr;
}

void GLogicalManager::ResetLevel() {
    // The position editor is stopped without saving before the registries it works on are cleared.
    if (IsPositionEditorOn()) {
        StopPositionEditor(false);
    }
    ClearLevelObjects();
    mPendingUpgrade = nullptr;
    mPodiumRequest = false;
    mQueuePreviewOn = false;
    mPowerInUse = 0;
    mPowerRecords.clear();
    mCarriedObject = nullptr;
    DeleteDialogCallers();
    mEventDispatcher.Clear();
    // The scenes outlive the level's objects for a moment: no task reaches them meanwhile.
    for (GBaseLogicalScene* scene : mLiveScenes) {
        scene->DetachTasks();
        // The scenes are kept in the dropped list rather than deleted; DeleteDroppedScenes has to
        // run once the level's objects are gone.
        mDroppedScenes.push_back(scene);
    }
    mLiveScenes.clear();
    ResetTutorials();
    // Nothing of the old level may reach the next one: a text deferred during a carry, the scene
    // the "CPP_" functions act on, the poise glow.
    mDeferredLuaTexts.clear();
    mCurrentScene = nullptr;
    mPoiseEffect = nullptr;
    GStatistics* statistics = GStatistics::Instance();
    // A level whose statistics are still open is closed here with result 2.
    if (statistics->IsLevelActive()) {
        statistics->OnLevelEnd(2);
    }
}

void GLogicalManager::DeleteDroppedScenes() {
    // The member is emptied before deletion, so it is already empty while the destructors run.
    std::vector<GBaseLogicalScene*> scenes;
    scenes.swap(mDroppedScenes);
    for (GBaseLogicalScene* scene : scenes) {
        delete scene;
    }
}

void GLogicalManager::DeleteLiveScenes() {
    DeleteScenes();
    mGameScreen = nullptr;
    mSeparateLayer = nullptr;
}

void GLogicalManager::CloseGame() {
    // The cached cursor images are released. mCursorKind is unchanged, so a later SetCursor with
    // that same kind returns early and reloads nothing.
    for (TTexturePtr& image : mCursorImages) {
        image.reset();
    }
    // The selector is detached from its parent, and its deletion is left to the window manager.
    // The pointer is cleared even when there is no window manager.
    if (mSelectorWindow != nullptr) {
        if (TWindow* parent = mSelectorWindow->GetParent()) {
            parent->RemoveChild(mSelectorWindow);
        }
        if (TWindowManager* windows = GetWindowManager()) {
            windows->DeleteWindowLater(mSelectorWindow);
        }
        mSelectorWindow = nullptr;
    }
    GStatistics* statistics = GStatistics::Instance();
    if (statistics->IsSessionActive()) {
        statistics->CPP_StatisticOnSessionEnd(GPlayerInfo::Instance()->GetTotalScore());
    }
}

int GLogicalManager::SetCursor(int kind) {
    if (kind == mCursorKind) {
        return kind;
    }
    mCursorKind = kind;
    static constexpr const char* kImages[] = {"cursor/cursor_def", "cursor/cursor_def_click",
                                              "cursor/cursor_def_want", "cursor/cursor_def_drag"};
    // Kinds outside 1 to 3 show image 0 but are stored as given. Example: SetCursor(7) shows the
    // arrow; a later SetCursor(0) still runs, because 0 differs from 7.
    const std::size_t image = kind >= 1 && kind <= 3 ? static_cast<std::size_t>(kind) : 0;
    if (TPlatform* platform = TPlatform::GetInstance()) {
        // Each image is loaded only while a platform exists, then stays cached in its slot.
        TTexturePtr& texture = mCursorImages[image];
        if (!texture) {
            texture = TTexture::GetSimple(kImages[image]);
        }
        platform->SetMouseCursor(texture, 1, 1, false);
    }
    return kind;
}

str GLogicalManager::UpgradeName(GGameObject& object) {
    // Example: base type "chair" at upgrade level 2 gives "chair_2".
    return object.GetBaseType() + str::FromFormat("_%d", object.GetUpgradeData().mUpgradeLevel);
}

str GLogicalManager::BuyDialogText(int price, const str& name) {
    // The names go in as literals: a quote in a base type must not end the string.
    str text = str::FromFormat("price = { cost = %d };", price);
    text += str("upgrade_description = ") + LuaStringLiteral(name + str("_descript"));
    text += str(";upgrade_name = ") + LuaStringLiteral(name + str("_name"));
    text += str(";buy_image = ") +
            LuaStringLiteral(str("selector/buy_preview/buy_") + name + str(".png"));
    text += str("DoModal('scripts/buy.lua');");
    return text;
}

void GLogicalManager::RunBuyDialog(G_VoidLink* upgrade) {
    auto* object = dynamic_cast<GGameObject*>(upgrade);
    if (object == nullptr) {
        return;
    }
    // The pending upgrade is set even when no window script exists to open the dialog.
    mPendingUpgrade = object;
    const str text = BuyDialogText(object->GetUpgradeData().mPrice, UpgradeName(*object));
    if (TScript* script = WindowScript()) {
        script->DoLuaString(text);
    }
}

void GLogicalManager::CPP_EndBuyDialog(bool ok) {
    // The pending upgrade is taken before any check, so every answer consumes it and a repeated
    // answer finds null.
    GGameObject* object = mPendingUpgrade;
    mPendingUpgrade = nullptr;
    if (!ok || object == nullptr) {
        return;
    }
    GPlayerInfo* player = GPlayerInfo::Instance();
    // The progress books no purchase the money does not cover: the item was upgraded unpaid and
    // left the shop. The dialog greys its Buy then; an answer that comes anyway buys nothing.
    if (player->GetMoney() < object->GetUpgradeData().mPrice) {
        return;
    }
    // The money is read again after Upgrade, so the shown amount and the saved progress include
    // whatever Upgrade changed.
    object->Upgrade();
    mHooks->SetMoney(player->GetMoney());
    player->Save();
}
