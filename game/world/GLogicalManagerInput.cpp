// The logical manager's play input: clicks, grabs, drops and drag ends that the level forwards
// from the mouse strategies, and the scene requests they turn into.
#include "game/visual/GVObject.h"
#include "game/world/GBaseLogicalScene.h"
#include "game/world/GBaseSimpleTask.h"
#include "game/world/GGameObject.h"
#include "game/world/GLevel.h"
#include "game/world/GLogicalManager.h"
#include "game/world/GLogicalManagerHooks.h"
#include "game/world/GObjectFactory.h"
#include "game/world/GPacifierObject.h"
#include "game/world/GPersonage.h"
#include "game/world/GSoundEffects.h"
#include "game/world/GStudent.h"

#include <algorithm>

namespace {

void PlaySound(const char* name) {
    GSoundEffects::Instance()->Play(str(name));
}

} // namespace

// A null object never matches, so callers can pass a holder or target that may be null. The test
// is an exact name comparison, unlike the IsKindOf checks in the judging code.
bool GLogicalManager::HasClass(const GGameObject* object, const char* className) {
    return object != nullptr && str(object->GetClassName()) == str(className);
}

// With no level this gives an empty vector, so callers can loop without their own check.
std::vector<GGameObject*> GLogicalManager::LevelObjects() const {
    GLevel* level = GetLevel();
    return level != nullptr ? level->GetObjects() : std::vector<GGameObject*>();
}

// The flag is cleared even when the preview was already off. The except object is the one whose
// place ClearQueuePreview leaves as it is, normally the girl being carried.
void GLogicalManager::EndQueuePreview(GGameObject* except) {
    if (mQueuePreviewOn) {
        ClearQueuePreview(except);
    }
    mQueuePreviewOn = false;
}

// Used when a drop makes no scene. A girl is dispatched only when target is not her holder, so
// letting her go back onto her own place posts nothing for her. The broadcast goes out in every
// case.
void GLogicalManager::EndCarry(GGameObject* object, GGameObject* target, bool dispatchGirl) {
    SetGameState(2);
    if (dispatchGirl && HasClass(object, "GStudent") && object->GetHolder() != target) {
        mEventDispatcher.Dispatch(object);
    }
    mEventDispatcher.Broadcast(GEventDispatcher::kBroadcast);
}

// Returns 1 only when the click led somewhere. Only then does the tutorial hook see it. Game
// states 0 and 4 ignore clicks and play no sound. With keepState the current state stays. In state
// 3 that makes GoToScene refuse the touch-up.
int GLogicalManager::OnObjectClick(GGameObject* object, bool keepState) {
    if (object == nullptr || mGameState == 0 || mGameState == 4) {
        return 0;
    }
    if (!keepState) {
        SetGameState(2);
    }
    bool accepted = false;
    if (HasClass(object, "GMarivellPowerMeter")) {
        // The meter is taken only while mPowerInUse is 0 and its own CheckClick agrees.
        if (mPowerInUse == 0 && object->CheckClick() > 0) {
            GoToScene("take_power", object, nullptr, false);
            accepted = true;
        }
    } else if (HasClass(object, "GJudgingSceneDoor")) {
        if (mHeroine != nullptr && object->CheckClick() > 0) {
            GoToScene("judging_scene_door", object, nullptr, false);
            JoinHeroineToSceneOf(object);
            accepted = true;
        }
    } else if (HasClass(object, "GStudent")) {
        auto* girl = dynamic_cast<GStudent*>(object);
        // CheckClick runs once and its value picks the case. Above 0 starts a touch-up with the
        // heroine. 0 sends the heroine to a scene the girl is already in and lifts her cry lock. A
        // negative value falls through to the empty click.
        const int check = object->CheckClick();
        if (check > 0) {
            if (GBaseLogicalScene* scene = GoToScene("make_touchup", object, nullptr, false)) {
                scene->AddObject(mHeroine);
                // The scene begins only once the heroine fills it. A scene that needs more members
                // waits.
                if (scene->IsFull()) {
                    scene->BeginIfFull();
                }
                PlaySound("click");
                accepted = true;
            } else if (girl != nullptr) {
                // No touch-up came of it: she must not keep a check mark nobody will clear.
                girl->UndoClick();
            }
        } else if (check == 0) {
            JoinHeroineToSceneOf(object);
            if (girl != nullptr) {
                girl->SetCryLock(0);
            }
            PlaySound("click");
            accepted = true;
        }
    }
    // A refused click plays the empty sound, returns 0 and skips the tutorial hook.
    if (!accepted) {
        PlaySound("click_empty");
        return 0;
    }
    mHooks->TutorialClick(object);
    return 1;
}

int GLogicalManager::OnGrab(GGameObject* object) {
    // This is set before the null check, so a null grab also clears the carried object.
    // RemoveObject reads it to end a carry whose object leaves the level.
    mCarriedObject = object;
    if (object == nullptr) {
        return 0;
    }
    if (IsPacifier(object)) {
        return StartCarryPacifier(object);
    }
    if (HasClass(object, "GStudent")) {
        PlaySound("grab");
    }
    object->SetActive(false);
    // An object with no scenes returns here, before state 3 and before any mouse changes.
    if (object->GetScenes().empty()) {
        return 0;
    }
    mQueuePreviewOn = false;
    bool full = false;
    // The preview runs only when her first scene is one the first judging place offers. A row
    // counts as full when every place has an occupant. Grabbed from a judging place, she frees her
    // own place, so the row is never full for her.
    if (!mJudgingPlaces.empty() && mJudgingPlaces.front()->HasScene(object->GetSceneName(0))) {
        full = std::all_of(mJudgingPlaces.begin(), mJudgingPlaces.end(),
                           [](GGameObject* place) { return place->GetOccupant() != nullptr; });
        if (HasClass(object->GetHolder(), "GJudgingQueue")) {
            full = false;
        }
        mQueuePreviewOn = !full;
    }
    const std::vector<GGameObject*> objects = LevelObjects();
    // Every other object is first made deaf to the mouse. The loop below turns back on only those
    // that some scene of hers could take.
    for (GGameObject* other : objects) {
        if (other != nullptr && other != object) {
            other->SetMouseEnabled(false);
        }
    }
    GObjectFactory& factory = GObjectFactory::Instance();
    const std::vector<str> scenes = object->GetScenes();
    for (const str& name : scenes) {
        // Each scene name is tried on its factory prototype. The grabbed object is offered first
        // and the result is unused. Then each object with a pending task is tested. ClearObjects
        // empties the prototype before the next name. While the row is full, an accepted object
        // that can hold stays off, so nothing can be dropped into the full row.
        GBaseLogicalScene* prototype = factory.FindScenePrototype(name);
        if (prototype == nullptr) {
            continue;
        }
        prototype->CanAccept(object, false);
        for (GGameObject* other : objects) {
            if (other != nullptr && other->HasPendingTask(true) &&
                prototype->CanAccept(other, true) != 0) {
                other->SetMouseEnabled(!(full && other->CanHold()));
            }
        }
        prototype->ClearObjects();
    }
    // State 3 marks a carry. GoToScene refuses unforced scenes in it, and CPP_OnEnterPodium only
    // records its request.
    SetGameState(3);
    return 1;
}

int GLogicalManager::StartCarryPacifier(GGameObject* object) {
    if (!IsPacifier(object)) {
        return 0;
    }
    // The pacifier leaves its holder at once, so a drop anywhere cannot leave it linked there.
    object->SetHolder(nullptr);
    if (auto* item = dynamic_cast<GPacifierObject*>(object)) {
        item->OnCarryStart();
    }
    object->SetActive(false);
    mQueuePreviewOn = false;
    for (GGameObject* other : LevelObjects()) {
        if (other != nullptr && other != object) {
            // Only students stay clickable, since OnPacifierDrop hands a pacifier only to a girl.
            other->SetMouseEnabled(HasClass(other, "GStudent"));
        }
    }
    SetGameState(3);
    return 1;
}

int GLogicalManager::OnDrop(GGameObject* object, GGameObject* target) {
    if (object == nullptr) {
        return 0;
    }
    // Her touch-up mark and drag end are cleared before DropOnto, whatever the drop does.
    auto* girl = dynamic_cast<GStudent*>(object);
    if (girl != nullptr) {
        girl->ClearTouchUp();
        girl->NotifyDragEnd();
    }
    // The holder is saved to tell afterwards whether the drop moved her.
    GGameObject* holder = object->GetHolder();
    const int result = DropOnto(object, target);
    // What came of the drop is told after it: where she went, or why she went back.
    if (girl != nullptr && result == 0 && object->GetHolder() == holder) {
        // Let go over a place that would not take her, she stood there while her place was
        // still hers: she goes back to it.
        if (holder != nullptr && holder->GetOccupant() == object) {
            holder->PlaceOccupant();
        }
        ExplainRefusal(object, target);
    }
    return result;
}

int GLogicalManager::DropOnto(GGameObject* object, GGameObject* target) {
    // A girl dropped on the door goes to the leftmost free judging place, through the same path as
    // a direct drop there.
    if (HasClass(target, "GJudgingSceneDoor") && object->IsStudent()) {
        const auto place =
            std::find_if(mJudgingPlaces.begin(), mJudgingPlaces.end(), [](GGameObject* candidate) {
                return candidate->GetOccupant() == nullptr;
            });
        if (place != mJudgingPlaces.end()) {
            const int result = DropOnto(object, *place);
            if (result != 0) {
                return result;
            }
        }
        if (GGameObject* holder = object->GetHolder()) {
            // TakeObject on her old holder puts her back where she was taken from.
            holder->TakeObject(object);
        }
        // Every place is taken: she goes back, and the carry still ends.
        EndQueuePreview(object);
        object->SetActive(true);
        SetGameState(2);
        mEventDispatcher.Broadcast(GEventDispatcher::kBroadcast);
        return 0;
    }
    EndQueuePreview(object);
    // A drop onto a judging place drops a podium request made during the carry.
    if (mPodiumRequest && HasClass(target, "GJudgingQueue")) {
        mPodiumRequest = false;
    }
    if (IsPacifier(object)) {
        return OnPacifierDrop(object, target);
    }
    object->SetActive(true);
    // She was let go over nothing. A girl who still has a holder is dispatched, so her holder sees
    // her back.
    if (target == nullptr) {
        SetGameState(2);
        if (HasClass(object, "GStudent") && object->GetHolder() != nullptr) {
            mEventDispatcher.Dispatch(object);
        }
        mEventDispatcher.Broadcast(GEventDispatcher::kBroadcast);
        return 0;
    }
    str name;
    // The scene name comes from the side that has exactly one scene: the object first, else the
    // target. For example, object scenes {a, b} with target scenes {c} give c. With two names on
    // each side no scene can be chosen and the carry just ends.
    if (object->GetScenes().size() == 1) {
        name = object->GetScenes().front();
    } else if (target->GetScenes().size() == 1) {
        name = target->GetScenes().front();
    } else {
        EndCarry(object, target, true);
        return 0;
    }
    if (name.Length() > 0 && target->HasScene(name)) {
        // The holder before MakeScene tells whether she ended on a new place. Only then is she
        // dispatched.
        GGameObject* oldHolder = object->GetHolder();
        bool made = false;
        MakeScene(name, object, target, true, false, made);
        if (made && HasClass(object, "GStudent")) {
            // A tutorial step may wait for a girl seated or sent to the judges.
            mHooks->TutorialGameEvent(object, str("drop_") + name);
        }
        if (made && HasClass(object, "GStudent") && oldHolder != target) {
            mEventDispatcher.Dispatch(object);
        }
        mEventDispatcher.Broadcast(GEventDispatcher::kBroadcast);
        // Returns 1 only when MakeScene reported a scene made. The broadcast goes out either way.
        return made ? 1 : 0;
    }
    EndCarry(object, target, true);
    return 0;
}

// Ends a drag that had no drop. It also takes a null object, as RemoveObject passes. It always
// returns 1.
int GLogicalManager::OnDragEnd(GGameObject* object) {
    EndQueuePreview(object);
    if (object != nullptr) {
        object->SetActive(true);
    }
    SetGameState(2);
    mEventDispatcher.Broadcast(GEventDispatcher::kBroadcast);
    // The numbers the preview showed give way to the row's own, judging door or not.
    ShowRowNumbers(object);
    return 1;
}

void GLogicalManager::ExplainRefusedDrop(GGameObject* girl, TPoint at) {
    if (!HasClass(girl, "GStudent")) {
        return;
    }
    // The first object under the point, other than the girl, that gives a reason ends the search.
    // The point is made float for the visual's hit test.
    for (GGameObject* object : LevelObjects()) {
        GVObject* visual = object != nullptr && object != girl ? object->GetVisual() : nullptr;
        if (visual != nullptr &&
            visual->FindObjectAt(static_cast<float>(at.x), static_cast<float>(at.y), -1) !=
                nullptr &&
            ExplainRefusal(girl, object)) {
            return;
        }
    }
}

// Returns true only when a tutorial refusal event was posted. The caller then stops looking.
bool GLogicalManager::ExplainRefusal(GGameObject* girl, GGameObject* onto) {
    if (!HasClass(girl, "GStudent") || onto == nullptr || onto == girl) {
        return false;
    }
    const str wish = girl->GetSceneName(0);
    // At any judging object she is refused only when her first scene is not one the judging row
    // offers. A girl meant for the judges gets no explanation there.
    if (HasClass(onto, "GJudgingQueue") || HasClass(onto, "GJudgingScene") ||
        HasClass(onto, "GJudgingSceneDoor")) {
        const bool forJudges =
            wish.Length() > 0 && !mJudgingPlaces.empty() && mJudgingPlaces.front()->HasScene(wish);
        if (forJudges) {
            return false;
        }
        mHooks->TutorialGameEvent(girl, str("refused_judges"));
        return true;
    }
    // A girl sitting on a seat covers it.
    GGameObject* seat = HasClass(onto, "GSeat") ? onto : nullptr;
    if (seat == nullptr && onto->IsStudent() && HasClass(onto->GetHolder(), "GSeat")) {
        seat = onto->GetHolder();
    }
    // Over her own seat there is nothing to explain.
    if (seat == nullptr || seat == girl->GetHolder()) {
        return false;
    }
    if (seat->GetOccupant() != nullptr) {
        mHooks->TutorialGameEvent(girl, str("refused_seat_taken"));
        return true;
    }
    // A free seat that offers her first scene is no refusal. Any other free seat gets the station
    // event.
    if (wish.Length() > 0 && seat->HasScene(wish)) {
        return false;
    }
    mHooks->TutorialGameEvent(girl, str("refused_station"));
    return true;
}

void GLogicalManager::ExplainRefusedTake(GGameObject* girl) {
    if (!HasClass(girl, "GStudent")) {
        return;
    }
    // A girl whose mouse is withdrawn is told she is leaving. This goes before any scene test.
    if (girl->IsMouseWithdrawn()) {
        mHooks->TutorialGameEvent(girl, str("refused_leaving"));
        return;
    }
    const auto serves = [](const GBaseLogicalScene* scene, const GGameObject* personage) {
        return personage != nullptr && scene->IndexOfObject(personage) >= 0;
    };
    // Only a live scene she is in that also holds the heroine or a personage counts as served.
    // Otherwise nothing is posted.
    for (const GBaseLogicalScene* scene : mLiveScenes) {
        if (scene->IndexOfObject(girl) < 0) {
            continue;
        }
        const bool served =
            serves(scene, mHeroine) ||
            std::any_of(mPersonages.begin(), mPersonages.end(),
                        [&](const auto& entry) { return serves(scene, entry.second); });
        if (served) {
            mHooks->TutorialGameEvent(girl, str("refused_served"));
            return;
        }
    }
}

int GLogicalManager::OnPacifierDrop(GGameObject* pacifier, GGameObject* target) {
    EndQueuePreview(pacifier);
    if (HasClass(target, "GJudgingQueue")) {
        mPodiumRequest = false;
    }
    const GBaseSimpleTask* task = target != nullptr ? target->GetCurrentTask() : nullptr;
    // A target whose current task is running or resumed will not take a pacifier now.
    const bool busy = task != nullptr && (task->GetState() == GBaseSimpleTask::kRunning ||
                                          task->GetState() == GBaseSimpleTask::kResumed);
    // The carry ends and the broadcast goes out before the outcome, so both paths leave state 2.
    SetGameState(2);
    mEventDispatcher.Broadcast(GEventDispatcher::kBroadcast);
    auto* item = dynamic_cast<GPacifierObject*>(pacifier);
    if (target != nullptr && target->IsStudent() && !busy) {
        if (auto* girl = dynamic_cast<GStudent*>(target); girl != nullptr && item != nullptr) {
            girl->TakePacifier(item->GetBaseType(), item->GetPoiseBoost());
        }
        mHooks->TutorialDragEnd(pacifier);
        if (item != nullptr) {
            // ReturnHome gets true when the pacifier was used and false when it was refused.
            item->ReturnHome(true);
        }
        return 1;
    }
    if (item != nullptr) {
        item->ReturnHome(false);
    }
    return 0;
}

GBaseLogicalScene* GLogicalManager::GoToScene(const str& name, GGameObject* object,
                                              GGameObject* target, bool forced) {
    // A forced scene skips both the carry refusal and the preview end. StartTussle and personage
    // scenes use this.
    if (!forced) {
        if (mGameState == 3) {
            return nullptr;
        }
        EndQueuePreview(object);
    }
    // A null object or an empty name makes no scene, forced or not.
    if (object == nullptr || name.Length() == 0) {
        return nullptr;
    }
    return CreateScene(name, object, target, true, forced);
}

bool GLogicalManager::JoinHeroineToSceneOf(GGameObject* object) {
    // By index: beginning a scene may create or end others.
    for (size_t i = 0; i < mLiveScenes.size(); ++i) {
        GBaseLogicalScene* scene = mLiveScenes[i];
        // The heroine joins the first scene that has the object and still has room. Returns false
        // when there is none.
        if (scene->IsFull() || scene->IndexOfObject(object) < 0) {
            continue;
        }
        scene->AddObject(mHeroine);
        if (scene->IsFull()) {
            scene->BeginIfFull();
        }
        return true;
    }
    return false;
}

GBaseLogicalScene* GLogicalManager::GoToSceneWithPersonage(const str& name, GGameObject* object,
                                                           GGameObject* personage) {
    // Passing a personage makes the scene forced, so a personage can be sent even in the middle of
    // a carry.
    GBaseLogicalScene* scene = GoToScene(name, object, nullptr, personage != nullptr);
    if (scene == nullptr) {
        return nullptr;
    }
    if (personage != nullptr) {
        GBaseSimpleTask* task = personage->GetCurrentTask();
        // The personage's current task is removed only when it is of type 1 and not queued. Any
        // other task stays.
        if (task != nullptr && task->GetType() == 1 && !task->IsQueued()) {
            personage->RemoveTask(task);
        }
    } else {
        personage = mHeroine;
    }
    scene->AddObject(personage);
    if (scene->IsFull()) {
        scene->BeginIfFull();
    }
    // A scene that began and is no longer live gives null, so callers do not keep a pointer to it.
    return IsLiveScene(scene) ? scene : nullptr;
}

GGameObject* GLogicalManager::RequestPersonage(GGameObject* object, const str& action) {
    // The map key is used as the scene name. The first personage with the action decides the
    // result, even when its scene cannot be made.
    for (const auto& [name, candidate] : mPersonages) {
        auto* personage = dynamic_cast<GPersonage*>(candidate);
        if (personage != nullptr && personage->HasAction(action)) {
            return GoToSceneWithPersonage(name, object, personage) != nullptr ? personage : nullptr;
        }
    }
    return nullptr;
}

void GLogicalManager::OnTouchUpSceneEnd(GBaseLogicalScene* scene, GGameObject* girl) {
    // The touch-up scene goes first, so the join below cannot pick it again.
    DestroyScene(scene);
    auto* student = dynamic_cast<GStudent*>(girl);
    // A cry lock of 1 is what sends the heroine on to the girl's other scene; the lock is then
    // lifted.
    if (student != nullptr && student->GetCryLock() == 1) {
        JoinHeroineToSceneOf(student);
        student->SetCryLock(0);
    }
}

int GLogicalManager::RemoveObject(GGameObject* object, bool stopScenes) {
    GLevel* level = GetLevel();
    if (level == nullptr || object == nullptr) {
        return 0;
    }
    if (GGameObject* holder = object->GetHolder()) {
        // The link is cut on both sides before the level removes the object.
        holder->SetOccupant(nullptr);
        object->SetHolder(nullptr);
        if (HasClass(holder, "GJudgingQueue")) {
            // Leaving a judging place changes the row, so combo numbers and the door's or scene's
            // count are refreshed.
            OnQueueChanged();
        }
    }
    if (stopScenes) {
        StopScenesOf(object);
    }
    if (HasClass(object, "GStudent")) {
        mEventDispatcher.Dispatch(object);
    }
    // Its drag end, when one was posted, goes with it: the carry ends here instead, unless
    // the level ended with it.
    const bool carried = mGameState == 3 && mCarriedObject == object;
    const int removed = level->RemoveObject(object, false);
    if (carried && mGameState == 3) {
        OnDragEnd(nullptr);
    }
    return removed;
}
