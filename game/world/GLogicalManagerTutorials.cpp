// The logical manager's tutorials: the level's tutorial set, the mark that the player has seen
// it, and the level objects the tutorial steps name.
#include "game/world/GGameObject.h"
#include "game/world/GLevel.h"
#include "game/world/GLogicalManager.h"
#include "game/world/GPlayerInfo.h"
#include "game/world/GTutorialFilter.h"

#include <algorithm>

namespace {

// The set shared by every level. Each processor loads it once, tracked by mCommonTutorialsLoaded.
const char kCommonTutorials[] = "scripts/stages/tutorials.lua";

// Builds the key of the seen mark. For example, level 3 gives "tutorial_03", the same two-digit
// number that appears in the level's file name.
str TutorialMark(int level) {
    return str::FromFormat("tutorial_%02d", level);
}

} // namespace

// Drops the current processor and its state. The next LoadLevelTutorial then builds a processor
// with the new maker and loads the common set into it.
void GLogicalManager::SetTutorialMaker(GTutorialMaker maker) {
    mTutorialProcessor.reset();
    mTutorialFile = str();
    mCommonTutorialsLoaded = false;
    mTutorialMaker = maker;
}

void GLogicalManager::LoadLevelTutorial(int level) {
    str file = str::FromFormat("scripts/stages/tutorial_%02d.lua", level);
    // A mark of 1, as written by MarkLevelTutorialSeen, means this level's tutorial has been seen,
    // so no level file is loaded.
    if (GPlayerInfo::Instance()->GetUserValue(TutorialMark(level), 0) == 1) {
        file = str();
    }
    // The previous level's set is unloaded only when there was one and it is not the file wanted
    // now.
    if (mTutorialProcessor != nullptr && mTutorialFile.Length() != 0 && !(mTutorialFile == file)) {
        mTutorialProcessor->UnloadSet(mTutorialFile);
    }
    if (mTutorialProcessor == nullptr) {
        if (mTutorialMaker == nullptr) {
            return;
        }
        mTutorialProcessor = mTutorialMaker();
        // A processor that cannot be made, or that fails to load the common set, is dropped. In
        // that case the level gets no tutorials.
        if (mTutorialProcessor == nullptr || !mTutorialProcessor->Load(kCommonTutorials)) {
            mTutorialProcessor.reset();
            return;
        }
    } else if (!mCommonTutorialsLoaded) {
        // Every level has the tutorials the levels share, not only the first one played.
        mTutorialProcessor->LoadFile(kCommonTutorials);
    }
    mCommonTutorialsLoaded = true;
    // When the file is unchanged, nothing is reloaded. A failed load leaves the name empty, so a
    // later call tries that file again.
    if (!(file == mTutorialFile)) {
        // An empty name reads nothing, so a seen tutorial leaves no set behind.
        mTutorialFile = mTutorialProcessor->LoadFile(file) ? file : str();
    }
}

// With no level loaded, the mark for level 0 is set instead.
void GLogicalManager::MarkLevelTutorialSeen() {
    const GLevel* level = GetLevel();
    GPlayerInfo::Instance()->SetUserValue(
        TutorialMark(level != nullptr ? level->GetLevelNumber() : 0), 1);
}

// Returns the first match in the order LevelObjects lists the objects, or null if none matches.
GGameObject* GLogicalManager::FindObjectByFilter(const GTutorialFilter* filter) const {
    if (filter == nullptr) {
        return nullptr;
    }
    const std::vector<GGameObject*> objects = LevelObjects();
    const auto found =
        std::find_if(objects.begin(), objects.end(),
                     [filter](const GGameObject* object) { return filter->Matches(object); });
    return found != objects.end() ? *found : nullptr;
}

// With lock not zero, every object is locked except those matched by an exception, which are
// unlocked. Lock 0 does the reverse. The count returned includes null entries, even though they
// are skipped.
int GLogicalManager::SetObjectsEnabled(int lock,
                                       const std::vector<const GTutorialFilter*>& exceptions) {
    const std::vector<GGameObject*> objects = LevelObjects();
    if (objects.empty()) {
        return 0;
    }
    for (GGameObject* object : objects) {
        if (object == nullptr) {
            continue;
        }
        const bool excepted =
            std::any_of(exceptions.begin(), exceptions.end(), [object](const GTutorialFilter* f) {
                return f != nullptr && f->Matches(object);
            });
        const bool value = excepted ? lock == 0 : lock != 0;
        object->SetMouseLocked(value);
        object->SetMouseBlocked(value);
    }
    return static_cast<int>(objects.size());
}

void GLogicalManager::ResetTutorials() {
    if (mTutorialProcessor == nullptr) {
        return;
    }
    // Clearing the common flag makes the next LoadLevelTutorial load the common set again. The
    // file name is set to one that differs from any level file, so the level's set is loaded again
    // as well.
    mTutorialFile = "trunk";
    mCommonTutorialsLoaded = false;
    mTutorialProcessor->Clear();
    mTutorialProcessor->Reset();
}
