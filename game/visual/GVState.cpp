/*
 * Loads, saves and copies one animation state. Load reads the shared data attributes first, then
 * the delay, the frame list checked against the frame count its GVStates owner holds (a cut range
 * is reported back to that owner), the keys and finally the effects. Copies share the unchanging
 * frame list and take their own copies of the effects. Save goes through SaveWithFrameCount, so
 * the states list can fold each frame list against its own count.
 */
#include "game/visual/GVState.h"

#include "engine/core/xml.h"
#include "game/visual/GStateNameTable.h"
#include "game/visual/GVStates.h"
#include "game/visual/GVXmlValues.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

// A target that is not a state, or a failed data copy, yields null before any state field is
// touched.
GVBase* GVState::CopyTo(GVBase* target) {
    auto* state = dynamic_cast<GVState*>(target);
    if (state == nullptr || GVData::CopyTo(target) == nullptr) {
        return nullptr;
    }
    state->mDelay = mDelay;
    state->mFrames = mFrames;
    state->mKey = mKey;
    state->mNextKey = mNextKey;
    // The copied effects are owned by the target state; when the copy fails, the new list is
    // dropped and the target keeps the effects it had.
    if (mEffects != nullptr) {
        auto effects = std::make_unique<GVCustomEffects>(state);
        if (mEffects->CopyTo(effects.get()) != nullptr) {
            state->SetEffects(effects.release());
        }
    }
    return target;
}

void GVState::SetEffects(GVCustomEffects* effects) {
    mEffects.reset(effects);
    if (mEffects != nullptr) {
        mEffects->SetOwner(this);
    }
}

const std::vector<int>& GVState::GetFrames() const {
    // A function-local empty vector lets callers take a reference even when no list is held.
    static const std::vector<int> kNone;
    return mFrames != nullptr ? *mFrames : kNone;
}

void GVState::SetFrames(std::vector<int> frames) {
    // An empty list is stored as null, so GetFrames falls back to the static empty vector.
    mFrames =
        frames.empty() ? nullptr : std::make_shared<const std::vector<int>>(std::move(frames));
}

int GVState::FrameAt(int position) const {
    return position >= 0 && position < GetFrameCount() ? GetFrames()[static_cast<size_t>(position)]
                                                       : -1;
}

int GVState::GetDuration() const {
    // A delay from a file times a long list must not overflow.
    const int64_t duration = int64_t{mDelay} * GetFrameCount();
    if (duration > std::numeric_limits<int>::max()) {
        return std::numeric_limits<int>::max();
    }
    return duration < std::numeric_limits<int>::min() ? std::numeric_limits<int>::min()
                                                      : static_cast<int>(duration);
}

bool GVState::Load(TXmlNode* element, GVBase* owner) {
    if (!GVData::Load(element, owner)) {
        return false;
    }
    auto* states = dynamic_cast<GVStates*>(owner);
    // A state loaded without a GVStates owner parses its frame list against a count of 0.
    const int frameCount = states != nullptr ? states->mFrameCount : 0;
    mDelay = gvxml::ReadInt(element, "defdelay", kDefaultDelay);
    bool cut = false;
    SetFrames(
        gvxml::ParseFrameList(gvxml::Chars(gvxml::Text(element, "framelist")), frameCount, &cut));
    const str id = gvxml::Text(element, "id");
    mKey = GStateKey::FromString(id);
    // Only a keyed state in a list reports its cut range, so the list can log once for all of
    // them.
    if (cut && states != nullptr && !mKey.IsEmpty()) {
        states->NoteCutRange(id);
    }
    mNextKey = GStateKey::FromString(gvxml::Text(element, "nextstate"));
    if (!mKey.IsEmpty()) {
        // After the delay and the frame list: an interpolator's default pass is made of them.
        auto effects = std::make_unique<GVCustomEffects>(this);
        if (effects->Load(element, this)) {
            SetEffects(effects.release());
        }
    }
    // The state's data starts unchanged: only switching to it marks the object.
    ClearChanged();
    // A state without an id is refused, and its effects are never loaded.
    return !mKey.IsEmpty();
}

bool GVState::Save(TXmlNode* element) {
    return SaveWithFrameCount(element, GetFrameCount());
}

bool GVState::SaveWithFrameCount(TXmlNode* element, int frameCount) {
    if (!GVData::Save(element)) {
        return false;
    }
    const GStateNameTable& names = GStateNameTable::Instance();
    // The default delay is written as empty text, so a file carries the delay only when it
    // differs.
    gvxml::SetText(element, "defdelay",
                   mDelay == kDefaultDelay ? str() : str::FromFormat("%d", mDelay));
    gvxml::SetText(element, "id", names.Decode(mKey));
    gvxml::SetText(element, "framelist", gvxml::FormatFrameList(GetFrames(), frameCount));
    gvxml::SetText(element, "nextstate", names.Decode(mNextKey));
    return true;
}
