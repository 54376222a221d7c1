// The logical manager's scenes: the scene script and its file, the live scenes from creation to
// destruction, and what scenes ask of the manager while they run.
#include "engine/core/random.h"
#include "engine/script/lua/lualib.h"
#include "engine/script/luawrapper.h"
#include "engine/script/script.h"
#include "game/common/GLogManager.h"
#include "game/common/WindowScriptState.h"
#include "game/world/GBaseLogicalScene.h"
#include "game/world/GGameObject.h"
#include "game/world/GLogicalManager.h"
#include "game/world/GObjectFactory.h"
#include "game/world/GPersonage.h"
#include "game/world/GameRandom.h"
#include "game/world/ScriptCall.h"

#include <algorithm>

namespace {

// Builds one debug record for the "Logical" module. The format must hold exactly one %s, which
// receives the scene name. The source file and line stored in the record are fixed values that
// each caller passes in.
void LogScene(const char* format, const str& scene, int line) {
    GLogRecord record;
    record.level = GLogManager::kDebug;
    record.module = "Logical";
    record.message = str::FromFormat(format, scene.CStr());
    record.sourceFile = ".\\GLogicalManager.cpp";
    record.line = line;
    GetLogManager()->Write(record);
}

} // namespace

// All scenes are deleted before the scene script is reset. The scene hooks run in that script, so
// this order keeps any hook from reaching a freed state. The functions published to the window
// script are withdrawn before the manager goes away.
GLogicalManager::~GLogicalManager() {
    DeleteScenes();
    DeleteDroppedScenes();
    WithdrawFromWindowScript(this, mPublishedState);
    mSceneScript.reset();
    mTutorialProcessor.reset();
}

// The list is swapped out before anything is deleted. While the deletes run, mLiveScenes is empty
// and IsLiveScene answers false for every one of these scenes. Listeners are cleared in one call
// at the end, rather than one by one as DestroyScene does.
void GLogicalManager::DeleteScenes() {
    std::vector<GBaseLogicalScene*> scenes;
    scenes.swap(mLiveScenes);
    mCurrentScene = nullptr;
    for (GBaseLogicalScene* scene : scenes) {
        ForgetDialogScene(scene);
        delete scene;
    }
    mEventDispatcher.Clear();
}

// Replaces every scene and prototype with those defined by the script file. The functions are
// registered in the new scene script and also in the window script state. The window script state
// is kept in mPublishedState so the destructor can withdraw the functions from it.
void GLogicalManager::LoadScenes(const str& file) {
    DeleteScenes();
    // The prototypes run their hooks in the script that goes now: kept, they would call into a
    // freed state, and a name defined again would hand back a copy nobody owns.
    GObjectFactory::Instance().Clear(false, true);
    mSceneScript.reset();
    mSceneFile = file;
    mSceneScript = std::make_unique<TScript>();
    lua_State* state = mSceneScript->GetState();
    luaopen_math(state);
    // Empties the stack of whatever opening the math library left on it.
    lua_settop(state, 0);
    RegisterLuaFunctions(state);
    if (lua_State* mainState = WindowScriptState()) {
        RegisterLuaFunctions(mainState);
        mPublishedState = mainState;
    }
    mSceneScript->RunScript(file);
    // If the script defines no global "scenes" table, no prototypes are made.
    std::unique_ptr<TLuaTable> scenes(mSceneScript->GetGlobalTable("scenes"));
    if (scenes == nullptr) {
        return;
    }
    // The key starts null and is handed back to each Next call. The loop ends as soon as either
    // the value or the key comes back null.
    TLuaObjectWrapper* key = nullptr;
    while (true) {
        std::unique_ptr<TLuaObjectWrapper> value(scenes->Next(&key));
        if (value == nullptr || key == nullptr) {
            break;
        }
        // An entry that is not a table defines no scene, so it is skipped.
        if (!value->IsTable()) {
            continue;
        }
        // Pushing the value lets definition wrap the table that is now on that state's stack.
        value->Push();
        TLuaTable definition(value->GetState());
        // The factory keeps the prototype; what it answers here is that prototype.
        GObjectFactory::Instance().GetScene(key->ToString(), &definition);
    }
    delete key;
}

// Uses a linear search. A null pointer is never reported as live.
bool GLogicalManager::IsLiveScene(const GBaseLogicalScene* scene) const {
    return scene != nullptr &&
           std::find(mLiveScenes.begin(), mLiveScenes.end(), scene) != mLiveScenes.end();
}

// Same as MakeScene, except the made flag is thrown away.
GBaseLogicalScene* GLogicalManager::CreateScene(const str& name, GGameObject* object,
                                                GGameObject* target, bool beginWhenFull,
                                                bool keepState) {
    bool made = false;
    return MakeScene(name, object, target, beginWhenFull, keepState, made);
}

// The made flag is true once the scene is in the live list, even when the call still returns null.
// For example, if Create returns 0, made is true and the result is null. If OnLink fails, the
// scene is deleted, made stays false and the result is null. When keepState is false, the game
// state is set to 2 even if no scene can be made.
GBaseLogicalScene* GLogicalManager::MakeScene(const str& name, GGameObject* object,
                                              GGameObject* target, bool beginWhenFull,
                                              bool keepState, bool& made) {
    made = false;
    if (!keepState) {
        SetGameState(2);
    }
    // Without a definition, the factory answers a scene for the name, or null if it has none. From
    // here on the manager owns that scene: it deletes it on a failed link, or later in
    // DestroyScene.
    GBaseLogicalScene* scene = GObjectFactory::Instance().GetScene(name, nullptr);
    if (scene == nullptr) {
        return nullptr;
    }
    LogScene("scene %s created!", scene->GetName(), 287);
    if (!scene->OnLink(object, target)) {
        delete scene;
        return nullptr;
    }
    // The scene enters the list before Create. If it closes itself during Create, DestroyScene can
    // then find and delete it; a scene not in the list would be ignored there.
    mLiveScenes.push_back(scene);
    made = true;
    // A scene that closes itself while it is created or begun is gone: nothing may reach it.
    if (scene->Create() == 0 || !IsLiveScene(scene)) {
        return nullptr;
    }
    if (beginWhenFull && scene->IsFull()) {
        scene->BeginIfFull();
        if (!IsLiveScene(scene)) {
            return nullptr;
        }
    }
    return scene;
}

// A pointer that is not in the live list is ignored. Every reference the manager holds to the
// scene is cleared before it is deleted.
void GLogicalManager::DestroyScene(GBaseLogicalScene* scene) {
    const auto found = std::find(mLiveScenes.begin(), mLiveScenes.end(), scene);
    if (found == mLiveScenes.end()) {
        return;
    }
    LogScene("scene %s destroyed!", scene->GetName(), 416);
    mLiveScenes.erase(found);
    if (mCurrentScene == scene) {
        mCurrentScene = nullptr;
    }
    ForgetDialogScene(scene);
    // Only scenes that are event listeners are registered with the dispatcher, so only those are
    // removed from it.
    if (auto* listener = dynamic_cast<GEventSceneListener*>(scene)) {
        mEventDispatcher.RemoveListenerEverywhere(listener);
    }
    delete scene;
}

// The scenes are collected first because StopAndClose can destroy scenes, which erases them from
// mLiveScenes. Iterating that list while it changes would not hold up. The result is true whenever
// the object was in any scene, even if every such scene had already ended.
bool GLogicalManager::StopScenesOf(GGameObject* object) {
    std::vector<GBaseLogicalScene*> scenes;
    for (GBaseLogicalScene* scene : mLiveScenes) {
        if (scene->IndexOfObject(object) >= 0) {
            scenes.push_back(scene);
        }
    }
    for (GBaseLogicalScene* scene : scenes) {
        // Stopping one scene may end another.
        if (IsLiveScene(scene)) {
            scene->StopAndClose();
        }
    }
    return !scenes.empty();
}

// Mouse input is turned back on only if it is asked for, the game state is not 3, and the object
// has a pending task.
void GLogicalManager::ReleaseFromScene(GBaseLogicalScene* scene, GGameObject* object,
                                       bool reenable) {
    if (object == nullptr) {
        return;
    }
    if (reenable && mGameState != 3 && object->HasPendingTask(false)) {
        object->SetMouseEnabled(true);
    }
    // A power that starts here may destroy the scene: its name is taken first.
    const str name = scene != nullptr ? scene->GetName() : str();
    if (scene != nullptr && object->IsKindOf(GPersonage::sClassId)) {
        OnPowerSceneEvent(object, scene->GetNumber());
    }
    object->OnSceneEnd(name);
}

bool GLogicalManager::WalkToEntry(GGameObject* object, GGameObject* target, bool landing) {
    if (object == nullptr || target == nullptr) {
        return false;
    }
    // In landing mode the target's landing point is used. Otherwise the approach point is used,
    // which the target works out for this object.
    return PlanWalk(object, landing ? target->GetLandingPoint() : target->GetApproachPoint(object));
}

// Fills the object's own path data. Success means the planned path is not empty.
bool GLogicalManager::PlanWalk(GGameObject* object, TVec2 goal) {
    GPathPoints* path = object != nullptr ? object->GetPathData() : nullptr;
    if (path == nullptr) {
        return false;
    }
    mPathGrid.PlanPath(object->GetPosition(), goal, *path);
    return !path->empty();
}

void GLogicalManager::ForgetObject(GGameObject* object) {
    if (object == nullptr) {
        return;
    }
    // The holder's occupant is cleared only if it still points at this object.
    if (GGameObject* holder = object->GetHolder()) {
        if (holder->GetOccupant() == object) {
            holder->SetOccupant(nullptr);
        }
        object->SetHolder(nullptr);
    }
    for (GBaseLogicalScene* scene : mLiveScenes) {
        scene->ForgetObject(object);
    }
    ForgetInRow(object);
    if (mCarriedObject == object) {
        mCarriedObject = nullptr;
    }
    // A buy dialog still open for it must buy nothing when it ends.
    if (mPendingUpgrade == object) {
        mPendingUpgrade = nullptr;
    }
    ForgetPowerObject(object);
    if (mTutorialProcessor != nullptr) {
        mTutorialProcessor->ForgetObject(object);
    }
}

// Compares by class name. This matches only that exact class, not classes derived from it.
bool GLogicalManager::IsPreparationQueue(const GGameObject* object) {
    return object != nullptr && str(object->GetClassName()) == str("GPreparationQueue");
}

bool GLogicalManager::IsPacifier(const GGameObject* object) {
    return object != nullptr && str(object->GetClassName()) == str("GPacifierObject");
}

void GLogicalManager::CompactPreparationQueues() {
    CloseUp(mPreparationQueues);
}

// Moves occupants toward the front of the list and returns how many moved. free is the first index
// a moved occupant may take. For example, with holders [A, empty, B]: A stays put, so free becomes
// 1; B moves into holder 1, moved becomes 1, and free becomes 2. If TakeObject answers 0, the
// occupant stays where it is.
int GLogicalManager::CloseUp(const std::vector<GGameObject*>& holders) {
    int moved = 0;
    size_t free = 0;
    for (size_t k = 0; k < holders.size(); ++k) {
        GGameObject* occupant = holders[k]->GetOccupant();
        if (occupant == nullptr) {
            continue;
        }
        if (free < k && holders[free]->TakeObject(occupant) != 0) {
            ++moved;
            ++free;
        } else {
            // Kept where it is: the next free holder can only come after it.
            free = k + 1;
        }
    }
    return moved;
}

// The scene script supplies the lowest and highest index for the girl type and scene. When both
// are positive, a random index in that range is returned. Otherwise the result is 1 if high is not
// zero, and 0 if it is. For example, low 0 and high 4 give 1.
int GLogicalManager::GetChoiceIndex(const str& girlType, const str& scene) {
    TScript* script = mSceneScript.get();
    const int low = ScriptCallInt(script, "GetMinChoiceIndex", girlType, scene);
    const int high = ScriptCallInt(script, "GetMaxChoiceIndex", girlType, scene);
    if (low > 0 && high > 0) {
        // span counts the indices from low to high inclusive. For example, low 3 and high 5 give
        // 3. The scaled random number, converted to int, is added to low.
        const double span = static_cast<double>(high) - low + 1.0;
        return low + LuaNumberToInt(RandomUnitReal(GameRandom()) * span);
    }
    return high != 0 ? 1 : 0;
}
