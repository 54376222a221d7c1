// The logical manager's rules for the row of judging places: placing girls into it and moving the
// others along, the drag preview, the combo numbers of girls waiting for the same judging kind,
// the tussles among waiting girls, the end of a judging and the judges' score display.
#include "engine/core/str.h"
#include "engine/script/luawrapper.h"
#include "game/common/StringTableText.h"
#include "game/world/GBaseLogicalScene.h"
#include "game/world/GEventDispatcher.h"
#include "game/world/GGirlLook.h"
#include "game/world/GJudgingQueue.h"
#include "game/world/GJudgingScene.h"
#include "game/world/GJudgingSceneDoor.h"
#include "game/world/GLevel.h"
#include "game/world/GLogicalManager.h"
#include "game/world/GLogicalManagerHooks.h"
#include "game/world/GMainHeroine.h"
#include "game/world/GSoundEffects.h"
#include "game/world/GStudent.h"
#include "game/world/ScriptCall.h"

#include <algorithm>

namespace {

// A first scene name's judging kind is its character at this index; shorter names have none.
constexpr int kKindIndex = 8;
// The search for the lowest poise starts here.
constexpr int kPoiseCeiling = 100000;

// Example: two names that share their character at kKindIndex are the same kind. A name of
// kKindIndex characters or fewer matches nothing, so such a girl always starts a new run in
// RefreshComboNumbers.
bool SameJudgingKind(const str& a, const str& b) {
    constexpr auto at = static_cast<unsigned>(kKindIndex);
    return a.Length() > kKindIndex && b.Length() > kKindIndex && a[at] == b[at];
}

// Null for any place that is not a judging queue; callers skip those.
GJudgingQueue* AsPlace(GGameObject* object) {
    return dynamic_cast<GJudgingQueue*>(object);
}

bool IsGirl(const GGameObject* object) {
    return object != nullptr && object->IsStudent();
}

} // namespace

bool GLogicalManager::IsJudgingSceneHeld() const {
    const auto* scene = dynamic_cast<const GJudgingScene*>(mJudgingScene);
    return scene != nullptr && scene->IsHeld();
}

void GLogicalManager::HoldJudgingScene(bool hold) {
    if (auto* scene = dynamic_cast<GJudgingScene*>(mJudgingScene)) {
        scene->SetHold(hold);
    }
}

GGameObject* GLogicalManager::GetFirstQueuePlace() const {
    return mJudgingPlaces.empty() ? nullptr : mJudgingPlaces.front();
}

// Counts occupied places, whatever they hold.
int GLogicalManager::CountQueuedGirls() const {
    return static_cast<int>(
        std::count_if(mJudgingPlaces.begin(), mJudgingPlaces.end(),
                      [](GGameObject* place) { return place->GetOccupant() != nullptr; }));
}

// True only when every judging place has an occupant.
bool GLogicalManager::AllPlacesOccupied() const {
    return CountQueuedGirls() == GetQueuePlaceCount();
}

GGameObject* GLogicalManager::FirstFreePlace() const {
    for (GGameObject* place : mJudgingPlaces) {
        if (place->GetOccupant() == nullptr) {
            return place;
        }
    }
    return nullptr;
}

// -1 for an object that is not in the row.
int GLogicalManager::PlaceIndex(const GGameObject* place) const {
    const auto found = std::find(mJudgingPlaces.begin(), mJudgingPlaces.end(), place);
    return found != mJudgingPlaces.end() ? static_cast<int>(found - mJudgingPlaces.begin()) : -1;
}

// An empty source place counts as moved. Otherwise the move stands or falls with TakeObject.
bool GLogicalManager::ShiftOccupant(size_t from, size_t to) {
    GGameObject* girl = mJudgingPlaces[from]->GetOccupant();
    return girl == nullptr || mJudgingPlaces[to]->TakeObject(girl) != 0;
}

// Frees the place by moving girls toward the nearest free place. The right side is tried first.
// Example: [A, B, _, C] with room made at 0 moves B to 2, then A to 1. The left side is used only
// when nothing to the right is free: [A, _, B, C] at 3 moves B to 1, then C to 2. It returns false
// when a move fails partway, with the girls moved so far staying moved.
bool GLogicalManager::MakeRoomAt(GGameObject* place) {
    const int index = PlaceIndex(place);
    if (index < 0) {
        return false;
    }
    const auto i = static_cast<size_t>(index);
    if (place->GetOccupant() == nullptr) {
        return true;
    }
    // From the free place back to i, so that every girl moves onto an empty place.
    for (size_t free = i + 1; free < mJudgingPlaces.size(); ++free) {
        if (mJudgingPlaces[free]->GetOccupant() == nullptr) {
            for (size_t k = free; k > i; --k) {
                if (!ShiftOccupant(k - 1, k)) {
                    return false;
                }
            }
            return true;
        }
    }
    for (size_t free = i; free-- > 0;) {
        if (mJudgingPlaces[free]->GetOccupant() == nullptr) {
            for (size_t k = free; k < i; ++k) {
                if (!ShiftOccupant(k + 1, k)) {
                    return false;
                }
            }
            return true;
        }
    }
    // A full row: nobody moves.
    return false;
}

// Her old place is emptied on both sides first, so MakeRoomAt sees it as free.
bool GLogicalManager::MoveIntoPlace(GGameObject* from, GGameObject* to) {
    if (from != nullptr) {
        if (GGameObject* girl = from->GetOccupant()) {
            girl->SetHolder(nullptr);
        }
        from->SetOccupant(nullptr);
    }
    return MakeRoomAt(to);
}

// The count CloseUp returns is the number moved, which CPP_OnEnterPodium passes to the blessing.
int GLogicalManager::CompactQueue() {
    return CloseUp(mJudgingPlaces);
}

int GLogicalManager::OnDragOver(GGameObject* girl, GGameObject* place) {
    if (!mQueuePreviewOn || place == nullptr || !place->IsKindOf(GJudgingQueue::sClassId)) {
        return 0;
    }
    // The last preview is taken down before the new one is shown.
    ClearQueuePreview(girl);
    GGameObject* holder = girl != nullptr ? girl->GetHolder() : nullptr;
    if (!HasClass(holder, "GJudgingQueue")) {
        return ShowPreview(girl, place);
    }
    // She leaves her place for the moment, so the row sees it free.
    holder->SetOccupant(nullptr);
    girl->SetHolder(nullptr);
    const int result = ShowPreview(girl, place);
    holder->SetOccupant(girl);
    girl->SetHolder(holder);
    return result;
}

void GLogicalManager::OnDragLeave(GGameObject* girl, GGameObject* place) {
    if (mQueuePreviewOn && place != nullptr && place->IsKindOf(GJudgingQueue::sClassId)) {
        ClearQueuePreview(girl);
        ShowRowNumbers(girl);
    }
}

void GLogicalManager::ShowRowNumbers(GGameObject* dragged) {
    RefreshComboNumbers(false);
    // Out of the row the dragged girl has no number, whatever the preview showed on her.
    auto* girl = dynamic_cast<GStudent*>(dragged);
    GGameObject* holder = girl != nullptr ? girl->GetHolder() : nullptr;
    if (girl != nullptr && (holder == nullptr || !holder->IsKindOf(GJudgingQueue::sClassId))) {
        girl->ShowCountNumber(0);
    }
}

// Shows where girls would stand if the dragged girl were dropped at place, without changing any
// occupant. Only their shown spot and preview occupant follow the same shifts as MakeRoomAt.
// Example: [A, B, _] at 0 shows B at 2, A at 1 and the dragged girl at 0. In a full row nobody is
// shown moving.
int GLogicalManager::ShowPreview(GGameObject* girl, GGameObject* place) {
    for (GGameObject* each : mJudgingPlaces) {
        if (GJudgingQueue* queue = AsPlace(each)) {
            queue->SetPreviewOccupant(each->GetOccupant());
        }
    }
    const int index = PlaceIndex(place);
    if (index < 0) {
        return 0;
    }
    const auto i = static_cast<size_t>(index);
    // The girl of place k shown at place to; the preview follows so the combo numbers do.
    const auto showAt = [this](size_t k, size_t to) {
        GGameObject* shown = mJudgingPlaces[k]->GetOccupant();
        if (GJudgingQueue* queue = AsPlace(mJudgingPlaces[to])) {
            queue->PlaceGirl(shown);
            queue->SetPreviewOccupant(shown);
        }
    };
    if (place->GetOccupant() != nullptr) {
        size_t free = i + 1;
        while (free < mJudgingPlaces.size() && mJudgingPlaces[free]->GetOccupant() != nullptr) {
            ++free;
        }
        if (free < mJudgingPlaces.size()) {
            for (size_t k = free; k > i; --k) {
                showAt(k - 1, k);
            }
        } else {
            size_t before = i;
            while (before > 0 && mJudgingPlaces[before - 1]->GetOccupant() != nullptr) {
                --before;
            }
            if (before > 0) {
                for (size_t k = before - 1; k < i; ++k) {
                    showAt(k + 1, k);
                }
            }
        }
    }
    if (GJudgingQueue* queue = AsPlace(place)) {
        queue->SetPreviewOccupant(girl);
    }
    // In a row that is fully occupied the numbers stay as they were.
    if (!AllPlacesOccupied()) {
        RefreshComboNumbers(true);
    }
    return 1;
}

void GLogicalManager::ForgetInRow(const GGameObject* object) {
    for (GGameObject* place : mJudgingPlaces) {
        if (GJudgingQueue* queue = AsPlace(place)) {
            queue->ForgetGirl(object);
        }
    }
}

// Each occupant is drawn back at her own place, except the one given. Returns the place count, not
// how many were moved.
int GLogicalManager::ClearQueuePreview(GGameObject* except) {
    for (GGameObject* place : mJudgingPlaces) {
        GGameObject* girl = place->GetOccupant();
        GJudgingQueue* queue = AsPlace(place);
        if (girl != nullptr && girl != except && queue != nullptr) {
            queue->PlaceGirl(girl);
        }
    }
    return GetQueuePlaceCount();
}

// The numbering continues the scene's running combo. Example: combo count 2 with a last event
// gives count 3, so the next girls of that kind show 4, then 5. A girl of another kind shows 0 and
// starts a new run with count 1, so the next of her kind shows 2. Empty places do not break a run.
void GLogicalManager::RefreshComboNumbers(bool usePreview) {
    const auto* scene = dynamic_cast<const GJudgingScene*>(mJudgingScene);
    int count = scene != nullptr ? scene->GetComboCount() : 0;
    str key = scene != nullptr ? scene->GetLastEvent() : str();
    if (key.Length() > 0) {
        ++count;
    }
    for (GGameObject* place : mJudgingPlaces) {
        const GJudgingQueue* queue = AsPlace(place);
        GGameObject* object =
            usePreview && queue != nullptr ? queue->GetPreviewOccupant() : place->GetOccupant();
        auto* girl = dynamic_cast<GStudent*>(object);
        if (girl == nullptr) {
            continue;
        }
        const str scene = girl->GetSceneName(0);
        if (count != 0 && SameJudgingKind(scene, key)) {
            girl->ShowCountNumber(++count);
            continue;
        }
        key = scene;
        girl->ShowCountNumber(0);
        count = 1;
    }
}

void GLogicalManager::OnQueueChanged() {
    RefreshComboNumbers(false);
    const int waiting = CountQueuedGirls();
    // When there is a door, only the door gets the count. The scene gets it only when no door is
    // present.
    if (auto* door = dynamic_cast<GJudgingSceneDoor*>(mJudgingDoor)) {
        door->OnQueueCount(waiting);
    } else if (auto* scene = dynamic_cast<GJudgingScene*>(mJudgingScene)) {
        scene->SetEnterRequests(waiting);
    }
}

// Fills count, label and key from the judging scene and returns its bonus. Count is raised by one
// only when it is positive. RefreshComboNumbers instead raises it when there is a last event.
// Returns 0 with the outputs untouched when there is no judging scene.
int GLogicalManager::GetJudgingComboBonus(int& count, str& label, str& key) {
    auto* scene = dynamic_cast<GJudgingScene*>(mJudgingScene);
    if (scene == nullptr) {
        return 0;
    }
    key = scene->GetLastEvent();
    label = StringTableText(key);
    count = scene->GetComboCount();
    if (count > 0) {
        ++count;
    }
    return scene->GetComboBonus();
}

// Only the first occupied place counts. If that girl has a task or wants destroying, nobody is
// taken, even when a later girl is free.
GGameObject* GLogicalManager::TakeFirstWaitingGirl() {
    for (GGameObject* place : mJudgingPlaces) {
        GGameObject* girl = place->GetOccupant();
        if (girl == nullptr) {
            continue;
        }
        // A girl out of heart waits for her next tick to leave once her leaving ended: let in
        // then, she would be judged and still leave as lost.
        if (girl->GetCurrentTask() != nullptr || girl->WantsDestroy()) {
            return nullptr;
        }
        place->SetOccupant(nullptr);
        girl->SetHolder(nullptr);
        return girl;
    }
    return nullptr;
}

void GLogicalManager::OnEndJudging(GGameObject* girl) {
    // A script may end the judging in a scene led by the door or the heroine: they stay.
    if (girl == nullptr || !girl->IsStudent()) {
        return;
    }
    // The pending judging count is lowered only while above 0, so it never goes negative.
    if (GLevel* level = GetLevel(); level != nullptr && level->GetJudgingsPending() > 0) {
        level->AddJudgingsPending(-1);
        mHooks->UpdateJudgingCount();
    }
    auto* student = dynamic_cast<GStudent*>(girl);
    if (student != nullptr) {
        student->OnJudgingDone();
    }
    // A girl who does not go back to the pre-queue is dispatched before the level removes her.
    if (student == nullptr || student->ReturnToPreQueue() == 0) {
        mEventDispatcher.Dispatch(girl);
        if (GLevel* level = GetLevel()) {
            // She is deleted: no live scene, holder or registry keeps her.
            level->RemoveObject(girl, true);
        }
    }
    // The door and scene learn the waiting count after she is gone.
    const int waiting = CountQueuedGirls();
    if (auto* scene = dynamic_cast<GJudgingScene*>(mJudgingScene)) {
        scene->OnJudgingDone(waiting);
    }
    if (auto* door = dynamic_cast<GJudgingSceneDoor*>(mJudgingDoor)) {
        door->OnQueueEmptied(waiting);
    }
}

void GLogicalManager::CPP_OnEndJudging() {
    OnEndJudging(Participant(0));
}

void GLogicalManager::CPP_OnEnterPodium(int flag) {
    // During a carry the row must not be closed up under the dragged girl, so the request is only
    // recorded. A drop on a judging place clears it.
    if (mGameState == 3) {
        mPodiumRequest = true;
        return;
    }
    const int moved = CompactQueue();
    if (flag != 0 && moved > 0) {
        if (auto* heroine = dynamic_cast<GMainHeroine*>(mHeroine)) {
            heroine->DoBlessing(moved);
        }
    }
    mPodiumRequest = false;
}

void GLogicalManager::CPP_CheckComboNumbers() {
    RefreshComboNumbers(false);
}

// Picks the place of the girl with the lowest current_poise; ties keep the leftmost. Example:
// limit 30 with poises 40, 25 gives index 1 and poise 25. No girl, or a lowest above limit, gives
// -1 and poise 0.
int GLogicalManager::FindTussleCandidate(int limit, int& poise) {
    int lowest = kPoiseCeiling;
    int found = -1;
    for (size_t i = 0; i < mJudgingPlaces.size(); ++i) {
        GGameObject* girl = mJudgingPlaces[i]->GetOccupant();
        if (!IsGirl(girl)) {
            continue;
        }
        const int value = LuaNumberToInt(girl->GetScript().GetGlobalNumber(str("current_poise")));
        if (value < lowest) {
            lowest = value;
            found = static_cast<int>(i);
        }
    }
    if (found < 0 || lowest > limit) {
        poise = 0;
        return -1;
    }
    poise = lowest;
    return found;
}

int GLogicalManager::GetTussleDelay(int mode) {
    int poise = 0;
    // The ceiling as the limit lets any girl below it qualify.
    if (FindTussleCandidate(kPoiseCeiling, poise) < 0) {
        return 0;
    }
    return ScriptCallInt(mSceneScript.get(), str("CalcTussleDelayTime"), poise, mode);
}

int GLogicalManager::StartTussle(int index) {
    if (index < 0 || index >= GetQueuePlaceCount()) {
        return 0;
    }
    const auto i = static_cast<size_t>(index);
    GGameObject* place = mJudgingPlaces[i];
    GGameObject* girl = IsGirl(place->GetOccupant()) ? place->GetOccupant() : nullptr;
    GGameObject* rivalPlace = nullptr;
    // The right neighbour is the preferred rival; the left one is used only when the right holds
    // no girl.
    if (i + 1 < mJudgingPlaces.size() && IsGirl(mJudgingPlaces[i + 1]->GetOccupant())) {
        rivalPlace = mJudgingPlaces[i + 1];
    } else if (i > 0 && IsGirl(mJudgingPlaces[i - 1]->GetOccupant())) {
        rivalPlace = mJudgingPlaces[i - 1];
    }
    GGameObject* rival = rivalPlace != nullptr ? rivalPlace->GetOccupant() : nullptr;
    if (girl == nullptr || rival == nullptr || girl->GetCurrentTask() != nullptr ||
        rival->GetCurrentTask() != nullptr) {
        return 0;
    }
    // Forced, so a tussle can start during a carry.
    GBaseLogicalScene* scene = GoToScene(str("tussle"), girl, rival, true);
    if (scene == nullptr) {
        return 0;
    }
    // The places, not the girls, join the scene, the one further left first.
    const bool rivalFirst = rivalPlace->GetPosition().x < place->GetPosition().x;
    scene->AddObject(rivalFirst ? rivalPlace : place);
    scene->AddObject(rivalFirst ? place : rivalPlace);
    scene->BeginIfFull();
    return 1;
}

void GLogicalManager::ShowJudgesScore(GGameObject* girl, int points) {
    TScript* script = mSceneScript.get();
    const str judges = ScriptCallStr(script, str("GetJudgesAnimationState"), points);
    GSoundEffects::Instance()->Play(judges);
    int scores[3] = {};
    // The same call is made once for each of the three judges.
    for (int& score : scores) {
        score = ScriptCallInt(script, str("GetJudgesAnimationScore"), points);
    }
    const str girlState = ScriptCallStr(script, str("GetStudentAnimationState"), points);
    if (auto* student = dynamic_cast<GStudent*>(girl)) {
        GGirlLook look;
        student->GetLook(look);
        const int makeup = look.mNumbers.mMakeup;
        // A makeup number outside 1 to 8 falls back to 1. For example, 0 or 9 gives
        // lips_<state>_01.
        const int lips = makeup >= 1 && makeup <= 8 ? makeup : 1;
        TScript& own = student->GetScript();
        own.SetGlobalString(str("judging_lips_state"),
                            str::FromFormat("lips_%s_%02d", girlState.CStr(), lips));
        own.SetGlobalString(str("judging_particles_state"),
                            str::FromFormat("particles_%s", girlState.CStr()));
    }
    if (auto* scene = dynamic_cast<GJudgingScene*>(mJudgingScene)) {
        scene->SetJudgesState(str::FromFormat("judges_%s", judges.CStr()));
        // The whole-panel judges state is set first, then each judge's score as
        // judges_<n>_score_<score>.
        for (int judge = 1; judge <= 3; ++judge) {
            scene->SetJudgesState(str::FromFormat("judges_%d_score_%d", judge, scores[judge - 1]));
        }
    }
}
