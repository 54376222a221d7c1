/*
 * Keeps an object's states, each appended under its key. Load fills the list from the children
 * named by GetItemName, dropping states that fail to load or have no key, and counts the states
 * whose frame ranges were cut so that one log line covers them all. The frame count has to be set
 * before Load, because each state checks its frame list against it; Save passes the same count
 * down. AddNormal supplies a "normal" state that shows every frame in order when none exists.
 */
#include "game/visual/GVStates.h"

#include "engine/core/log.h"
#include "engine/core/xml.h"
#include "game/visual/GStateNameTable.h"
#include "game/visual/GVObject.h"
#include "game/visual/GVXmlValues.h"

#include <utility>
#include <vector>

GStateKey GVStates::NormalKey() {
    // Encoded once, on the first call, and reused after that.
    static const GStateKey key = GStateNameTable::Instance().Encode("normal", false);
    return key;
}

GStateKey GVStates::AnyKey() {
    static const GStateKey key = GStateNameTable::Instance().Encode("any", false);
    return key;
}

GVBase* GVStates::GetOwner() {
    return mOwner;
}

const GVBase* GVStates::GetOwnerConst() const {
    return mOwner;
}

GVBase* GVStates::CopyTo(GVBase* target) {
    auto* states = dynamic_cast<GVStates*>(target);
    if (states == nullptr || GVConteiner::CopyTo(target) == nullptr) {
        return nullptr;
    }
    states->mFrameCount = mFrameCount;
    return target;
}

GVState* GVStates::CloneItem(GVState* item) {
    // The caller owns the new state, which is filled by the item's CopyTo.
    auto* state = new GVState;
    item->CopyTo(state);
    return state;
}

// Takes ownership: a keyless state is deleted here, so the caller must not use it after a false
// return.
bool GVStates::AppendState(GVState* state) {
    if (state == nullptr) {
        return false;
    }
    if (state->mKey.IsEmpty()) {
        delete state;
        return false;
    }
    Append(state, state->mKey);
    return true;
}

void GVStates::AddNormal(int frameCount) {
    // Does nothing when "normal" already exists; a frameCount of 3 gives frames 0, 1, 2, and a
    // frameCount of 0 gives an empty list.
    if (IndexOf(NormalKey()) >= 0) {
        return;
    }
    auto* normal = new GVState;
    normal->mKey = NormalKey();
    std::vector<int> frames;
    for (int i = 0; i < frameCount; ++i) {
        frames.push_back(i);
    }
    normal->SetFrames(std::move(frames));
    // Marked unchanged like a loaded state, so adding it does not mark the object.
    normal->ClearChanged();
    AppendState(normal);
}

bool GVStates::Load(TXmlNode* element, GVBase* /*owner*/) {
    if (element == nullptr) {
        return false;
    }
    int kept = 0;
    // Cut tracking starts fresh here because each GVState::Load in the loop below may call
    // NoteCutRange.
    mFirstCut = str();
    mCutCount = 0;
    str name;
    TXmlNode* child = nullptr;
    element->ResetChildren();
    while (element->NextChild(name, child)) {
        if (!(name == GetItemName()) || child == nullptr) {
            continue;
        }
        auto* state = new GVState;
        // Passing this list as owner lets the state read mFrameCount and report a cut range.
        if (!state->Load(child, this)) {
            delete state;
            continue;
        }
        if (AppendState(state)) {
            ++kept;
        }
    }
    if (mCutCount > 0) {
        // One line for the file: a damaged one may hold thousands of such states.
        Log("GVFactory: %s state '%s' has a frame range past the object's %d frames: cut to them"
            "%s",
            mOwner != nullptr ? gvxml::Chars(mOwner->GetPathKey()) : "", gvxml::Chars(mFirstCut),
            mFrameCount,
            mCutCount > 1 ? str::FromFormat(" (and %d more states)", mCutCount - 1).CStr() : "");
    }
    // Cleared again so that the counts never carry over to the next load.
    mFirstCut = str();
    mCutCount = 0;
    // True only when this element added at least one state.
    return kept > 0;
}

void GVStates::NoteCutRange(const str& id) {
    // Only the first cut state's id is kept for the log line; the others are only counted.
    if (mCutCount == 0) {
        mFirstCut = id;
    }
    ++mCutCount;
}

bool GVStates::Save(TXmlNode* element) {
    if (element == nullptr) {
        return false;
    }
    for (int i = 0; i < Count(); ++i) {
        // Each state is written into a new "state" child, folded against the list's frame count
        // rather than its own list length.
        At(i)->SaveWithFrameCount(element->AddChild("state"), mFrameCount);
    }
    return true;
}
