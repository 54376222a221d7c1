/*
 * Keeps a list of pacifier items it does not own and links each to itself: AddItem sets the item's
 * container, the destructor clears it, and an item's destructor calls RemoveItem. PlaceOccupant
 * moves the items by the container's shift since the last recorded position. SetItemState picks an
 * item's animation from its upgrade level, the item set (mSet) and a flag. Every visual state
 * change refreshes the items not pinned by a script through CPP_SetItem. Once every item is
 * hidden, CheckAllTaken schedules "reset", whose end shows them all again.
 */
#include "game/world/GPacifierContainer.h"

#include "game/visual/GStateKey.h"
#include "game/visual/GVObject.h"
#include "game/world/GBaseSimpleTask.h"
#include "game/world/GGameData.h"
#include "game/world/GLevel.h"
#include "game/world/GLogicalManager.h"
#include "game/world/GPacifierObject.h"

#include <algorithm>

namespace {

// The task that brings the taken items back.
const str kResetTask("reset");

} // namespace

GPacifierContainer::~GPacifierContainer() {
    // The level may delete the container before its items.
    for (GPacifierObject* item : mItems) {
        // Clearing the back link keeps an item's own destructor from calling RemoveItem on this
        // freed object.
        item->SetContainer(nullptr);
    }
}

GGameObject* GPacifierContainer::Clone() const {
    auto* copy = new GPacifierContainer;
    copy->CopyFrom(*this);
    return copy;
}

bool GPacifierContainer::InitInLevel(TLuaTable* objectTable, TLuaTable* typeExtension,
                                     const str& extraLua, GLevel* level) {
    // Phase 1 during set-up keeps SetItemState from playing "show_fx"; LeaveUpgradeMode clears it.
    mUpgradePhase = 1;
    PublishContainerFunctions();
    // Read before the base init and kept apart from the live level: EnterUpgradeMode sets the live
    // level to 0, and Upgrade restores this one.
    mSavedUpgradeLevel = GGameObject::GetUpgradeLevel();
    if (!GGameObject::InitInLevel(objectTable, typeExtension, extraLua, level)) {
        return false;
    }
    // Baseline for PlaceOccupant; without it the first shift would be measured from a default
    // vector.
    mLastPosition = GetPosition();
    return true;
}

void GPacifierContainer::OnTaskEnd(GBaseSimpleTask* task, int reason) {
    // Only the end of "reset" shows the items; any other task end only goes to the base handler.
    const bool reset = task != nullptr && task->GetName() == kResetTask;
    GGameObject::OnTaskEnd(task, reason);
    if (!reset) {
        return;
    }
    // A copy: showing an item may not change the list, but a script it runs might.
    const std::vector<GPacifierObject*> items = mItems;
    for (GPacifierObject* item : items) {
        // With a container linked, Show(true) also resets the item's state and puts it in front of
        // the container.
        item->Show(true);
        item->SetMouseEnabled(true);
    }
}

void GPacifierContainer::UpdateHolder() {
    const str command = GetUpgradeData().mStartCommand;
    if (command.Length() > 0) {
        GetScript().DoLuaString(command);
    }
    // A saved level of 0 or more means the container was bought and stays on the level.
    if (mSavedUpgradeLevel >= 0) {
        return;
    }
    GLogicalManager& manager = GLogicalManager::Instance();
    const GGameData* data = manager.GetGameData();
    GLevel* level = manager.GetLevel();
    const GUpgradeData* first = data != nullptr ? data->FindUpgrade(GetName(), 0) : nullptr;
    // If the first offer comes on a later level, the container leaves with its items: first offer
    // on level 5 with level number 3 goes; with level number 5 it stays.
    if (first == nullptr || level == nullptr || first->mLevel <= level->GetLevelNumber()) {
        return;
    }
    // Each removed item leaves the list as it goes: the walk is over a copy.
    const std::vector<GPacifierObject*> items = mItems;
    for (GPacifierObject* item : items) {
        level->RemoveObject(item, false);
    }
    CPP_WantDestroy();
}

void GPacifierContainer::Upgrade() {
    // From here on AreItemsUnbought answers false.
    mUpgraded = 1;
    SetUpgradeLevel(mSavedUpgradeLevel);
    GGameObject::Upgrade();
    for (GPacifierObject* item : mItems) {
        // Pinned items keep the level a script gave them; the others go up one, for example 0 to
        // 1.
        if (!item->IsFixed()) {
            item->SetUpgradeLevel(item->GetUpgradeLevel() + 1);
        }
    }
    // Order matters: the view reset, then the saved level's record, then "normal", whose override
    // refreshes the unpinned items with flag 0.
    ResetUpgradeView();
    ApplyUpgradeToItems();
    SetVisualState(str("normal"));
}

void GPacifierContainer::LeaveUpgradeMode(int mode) {
    // With the phase at 0, a later show of a set-0, level-0 item plays "show_fx".
    mUpgradePhase = 0;
    if (GetStrategy() != nullptr) {
        SetStrategy(nullptr);
        ResetUpgradeView();
    }
    ApplyUpgradeToItems();
    // Walked over a copy, because an item's destructor erases its entry from mItems.
    const std::vector<GPacifierObject*> items = mItems;
    for (GPacifierObject* item : items) {
        if (!item->IsFixed()) {
            item->LeaveUpgradeMode(mode);
        }
    }
    SetVisualState(str("normal"));
}

bool GPacifierContainer::AreItemsUnbought() const {
    // After Upgrade, or with a saved level, the items count as bought.
    if (mUpgraded != 0 || mSavedUpgradeLevel >= 0) {
        return false;
    }
    const GGameData* data = GLogicalManager::Instance().GetGameData();
    return data != nullptr && data->HasUpgradeGroup(GetName());
}

void GPacifierContainer::EnterUpgradeMode(int /*mode*/) {
    SetUpgradeLevel(0);
    OfferUpgrade();
}

void GPacifierContainer::SetEditMode(bool on, int level) {
    GGameObject::SetEditMode(on, level);
    SetEditStrategy(on);
    if (on) {
        mLastPosition = GetPosition();
    }
}

void GPacifierContainer::PlaceOccupant() {
    // Example: the container moves from (100,50) to (130,40), giving a shift of (30,-10). An item
    // at (110,60) goes to (140,50).
    const TVec2 shift = GetPosition() + -mLastPosition;
    for (GPacifierObject* item : mItems) {
        const TVec2 place = item->GetPosition() + shift;
        // Depth is the item's offset plus its new y, so it sorts by screen height.
        item->SetPlace(place, item->GetDepthOffset() + place.y);
    }
    mLastPosition = GetPosition();
}

int GPacifierContainer::SetVisualState(const str& state) {
    const int duration = GGameObject::SetVisualState(state);
    RefreshForState(GStateKey::FromString(state));
    return duration;
}

void GPacifierContainer::SetVisualState(GStateKey key) {
    GGameObject::SetVisualState(key);
    RefreshForState(key);
}

void GPacifierContainer::RefreshForState(GStateKey key) {
    static const GStateKey kUpgrade2 = GStateKey::FromString("upgrade_2");
    RefreshItems(key == kUpgrade2 ? 1 : 0);
}

void GPacifierContainer::CheckAllTaken() {
    // An empty list never resets, and any visible item means not all were taken.
    if (mItems.empty() ||
        std::any_of(mItems.begin(), mItems.end(),
                    [](const GPacifierObject* item) { return item->IsVisible(); })) {
        return;
    }
    // The reset time comes from the first item only.
    SetTaskTime(kResetTask, mItems.front()->GetResetTime());
    AddTask(kResetTask, nullptr, true);
}

void GPacifierContainer::AddItem(GPacifierObject* item) {
    // Listed once: an item removes one entry when it goes.
    if (item == nullptr || std::find(mItems.begin(), mItems.end(), item) != mItems.end()) {
        return;
    }
    mItems.push_back(item);
    item->SetContainer(this);
}

void GPacifierContainer::RemoveItem(GPacifierObject* item) {
    // Only the first match is erased; AddItem keeps each item listed once.
    const auto found = std::find(mItems.begin(), mItems.end(), item);
    if (found != mItems.end()) {
        mItems.erase(found);
    }
}

float GPacifierContainer::GetDepth() {
    const GVObject* visual = GetVisual();
    return visual != nullptr ? visual->mDeltaZ : GetPosition().y + GetDepthOffset();
}

int GPacifierContainer::SetItemState(GPacifierObject* item, int flag) {
    // By upgrade level from 0 to 2, flag and item set; level 2 with flag 1 keeps its look.
    static const char* const kStates[3][2][3] = {
        {{"upgrade_1", "upgrade_2", "upgrade_3"}, {"upgrade_2", "upgrade_3", "upgrade_3"}},
        {{"upgrade_2", "upgrade_2", "upgrade_2"}, {"upgrade_3", "upgrade_3", "upgrade_3"}},
        {{"upgrade_3", "upgrade_3", "upgrade_3"}, {nullptr, nullptr, nullptr}},
    };
    static const char* const kUnbought[3] = {"upgrade_0", "upgrade_2_0", "upgrade_3_0"};
    // A null item gets -2, which fails the range check, so the call returns 0.
    int level = item != nullptr ? item->GetUpgradeLevel() : -2;
    if (level < -1 || level > 2 || mSet < 0 || mSet > 2 || (flag != 0 && flag != 1)) {
        return 0;
    }
    if (level == -1) {
        if (flag == 0) {
            return item->CPP_SetAnimState(kUnbought[mSet]);
        }
        // Marked, an unbought item looks like a bought one.
        level = 0;
        flag = 0;
    }
    // Example: level 1, flag 0, set 2 gives "upgrade_2"; level 0, flag 1, set 0 gives "upgrade_2"
    // too.
    const char* state = kStates[level][flag][mSet];
    if (state == nullptr) {
        return 0;
    }
    const int duration = item->CPP_SetAnimState(state);
    // Shown once play runs, the first set's first level comes in with its effect.
    if (level == 0 && flag == 0 && mSet == 0 && mUpgradePhase == 0) {
        item->CPP_SetAnimState("show_fx");
    }
    return duration;
}

int GPacifierContainer::CPP_SetItem(int index, int kind, int value) {
    // The index counts from 1. An index past the end returns the count, so with 3 items, index 5
    // returns 3.
    if (index < 1) {
        return 0;
    }
    const int count = static_cast<int>(mItems.size());
    if (index > count) {
        return count;
    }
    GPacifierObject* item = mItems[static_cast<size_t>(index - 1)];
    switch (kind) {
    // Kind 0 takes the item off the level and returns what RemoveObject gives, or 0 without a
    // level.
    case 0: {
        GLevel* level = GLogicalManager::Instance().GetLevel();
        return level != nullptr ? level->RemoveObject(item, false) : 0;
    }
    // Pinned: RefreshItems, Upgrade, ApplyUpgradeToItems and LeaveUpgradeMode skip it.
    case 1:
        item->SetUpgradeLevel(value);
        item->SetFixed(true);
        return PinItem(item);
    case 2:
        // Unpinned; without a strategy the level is value plus one, with one it is the value.
        item->SetUpgradeLevel(GetStrategy() == nullptr ? value + 1 : value);
        item->SetFixed(false);
        return PinItem(item);
    default:
        // Any other kind returns kind minus 2, so kind 5 returns 3.
        return kind - 2;
    }
}

int GPacifierContainer::PinItem(GPacifierObject* item) {
    if (GVObject* visual = item->GetVisual()) {
        // One unit in front of the container.
        visual->mDeltaZ = GetDepth() + 1.0f;
        visual->MarkChanged();
    }
    return SetItemState(item, 0);
}

int GPacifierContainer::RefreshItems(int flag) {
    for (GPacifierObject* item : mItems) {
        if (!item->IsFixed()) {
            SetItemState(item, flag);
        }
    }
    // The count includes pinned items.
    return static_cast<int>(mItems.size());
}

void GPacifierContainer::ApplyUpgradeToItems() {
    const GGameData* data = GLogicalManager::Instance().GetGameData();
    // Looked up by the saved level, and only while the live level is 0 or more; otherwise null,
    // and then items skip a start command but still reread BaseType.
    const GUpgradeData* record = GGameObject::GetUpgradeLevel() >= 0 && data != nullptr
                                     ? data->FindUpgradeByLevel(GetName(), mSavedUpgradeLevel)
                                     : nullptr;
    for (GPacifierObject* item : mItems) {
        if (!item->IsFixed()) {
            item->ApplyUpgrade(record);
        }
    }
    RefreshItems(0);
}
