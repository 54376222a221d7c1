/*
 * Holds one tutorial step read from a Lua table: a message window with image and background,
 * arrows at target objects, objects left usable while the tutorial blocks play, an optional close
 * trigger and a skip button. Load fills the filters and settings. Show opens the window, enables
 * only the unblocked objects, and points one arrow per target. IsTarget then judges each object
 * the player acts on, following mOrderBlock, and Names tells whether an object is mentioned by the
 * step at all. Show resets the working list that IsTarget consumes, so each showing starts afresh.
 */
#include "game/shell/GTutorialAction.h"

#include "engine/script/lua/luanumber.h"
#include "engine/script/luawrapper.h"
#include "game/common/WindowScriptState.h"
#include "game/shell/GTutorialCloseTriger.h"
#include "game/shell/GTutorialProcessor.h"
#include "game/shell/GTutorialRun.h"
#include "game/shell/GTutorialWindow.h"
#include "game/shell/GTutorialWindowManager.h"
#include "game/visual/GVObject.h"
#include "game/world/GGameObject.h"
#include "game/world/GLogicalManager.h"
#include "game/world/GTutorialFilter.h"

#include <algorithm>
#include <cmath>

GTutorialAction::GTutorialAction() = default;
GTutorialAction::~GTutorialAction() = default;

// A filter that fails to load gives null. The start-object variant loads from the owning run, and
// every filter is bound to the run's start-object slot.
std::unique_ptr<GTutorialFilter> GTutorialAction::MakeFilter(TLuaTable* table, bool startObject) {
    auto filter = std::make_unique<GTutorialFilter>();
    const bool valid = startObject ? filter->LoadStartObject(mOwner) : filter->Load(table, mOwner);
    if (!valid) {
        return nullptr;
    }
    filter->BindStartObject(mOwner->StartObjectSlot());
    return filter;
}

std::unique_ptr<GTutorialFilter> GTutorialAction::ReadFilter(TLuaTable& list, double index) {
    if (std::unique_ptr<TLuaTable> table{list.GetTableAt(index)}) {
        return MakeFilter(table.get(), false);
    }
    // A list entry is either a filter table or -1 for the run's start object. Anything else yields
    // null, which is still stored, so target indices stay equal to arrow indices.
    return list.GetNumberAt(index) == -1 ? MakeFilter(nullptr, true) : nullptr;
}

bool GTutorialAction::Load(TLuaTable* table, GTutorialRun* owner) {
    if (!GTutorialComponent::Load(table, owner)) {
        return false;
    }
    mMsg = table->GetString("msg");
    mBg = table->GetString("bg");
    mImage = table->GetString("image");
    mWindow = table->GetString("window");
    mStop = table->GetNumber("stop") != 0;
    mTransferring = LuaNumberToInt(table->GetNumber("transferring"));
    if (std::unique_ptr<TLuaTable> notBlock{table->GetTable("not_block")}) {
        // Having a "not_block" table turns on the check in IsTarget even if no entry loads. In
        // that case no object passes. Entries that fail to load are dropped, which shifts the
        // order later entries are checked in.
        mHasNotBlock = true;
        const int count = notBlock->GetCount();
        for (int i = 1; i <= count; ++i) {
            std::unique_ptr<TLuaTable> entry(notBlock->GetTableAt(i));
            if (std::unique_ptr<GTutorialFilter> filter = MakeFilter(entry.get(), false)) {
                mDeclaredNotBlock.push_back(std::move(filter));
            }
        }
    }
    mOrderBlock = LuaNumberToInt(table->GetNumber("OrderBlock"));
    if (std::unique_ptr<TLuaTable> target{table->GetTable("target")}) {
        const int count = target->GetCount();
        // A "target" table with list entries gives one target per entry. A table without them is
        // read as a single filter. A plain -1 means the start object.
        if (count != 0) {
            for (int i = 1; i <= count; ++i) {
                mTargets.push_back(ReadFilter(*target, i));
            }
        } else if (std::unique_ptr<GTutorialFilter> filter = MakeFilter(target.get(), false)) {
            mTargets.push_back(std::move(filter));
        }
    } else if (table->GetNumber("target") == -1) {
        mTargets.push_back(MakeFilter(nullptr, true));
    }
    mHideArrows = LuaNumberToInt(table->GetNumber("HideArrows"));
    if (std::unique_ptr<TLuaTable> position{table->GetTable("position")}) {
        mPositionX = LuaNumberToInt(position->GetNumber("x"));
        mPositionY = LuaNumberToInt(position->GetNumber("y"));
        if (std::unique_ptr<TLuaTable> bits{position->GetTable("target")}) {
            const int count = bits->GetCount();
            for (int i = 1; i <= count; ++i) {
                // The listed numbers are OR'd together: {1, 4} gives 5.
                mPositionTargetBits |= LuaNumberToInt(bits->GetNumberAt(i));
            }
        }
    }
    mDelay = LuaNumberToInt(table->GetNumber("delay"));
    // Skipping is allowed unless the table sets "skipeable" to 0.
    mSkipeable = table->GetNumber("skipeable", 1) != 0;
    mSkipButtonId = table->GetString("SkipButtonId");
    mFixedSkipButton = table->GetBool("FixedSkipButton");
    if (std::unique_ptr<TLuaTable> close{table->GetTable("close")}) {
        mCloseTrigger = std::make_unique<GTutorialCloseTriger>();
        if (!mCloseTrigger->Load(close.get(), owner)) {
            // A close table that fails to load leaves the step without a close trigger.
            mCloseTrigger.reset();
        }
    }
    return true;
}

void GTutorialAction::OnClick() {
    // SkipTutorial() is queued in the window script rather than run from inside the click.
    new GAdjournLuaCommand("SkipTutorial();", WindowScript());
}

void GTutorialAction::Show() {
    mOrderIndex = 0;
    // mNotBlock is the working copy that IsTarget may shrink; refilling it here restores every
    // declared filter.
    mNotBlock.clear();
    for (const auto& filter : mDeclaredNotBlock) {
        mNotBlock.push_back(filter.get());
    }
    GTutorialWindowManager& windows = GTutorialWindowManager::Instance();
    if (!windows.OpenWindow(mWindow, mStop, mPositionX, mPositionY, mPositionTargetBits, mDelay)) {
        // If the window cannot open, the run is finished with false and nothing else is set up.
        mOwner->Finish(false);
        return;
    }
    GLogicalManager& manager = GLogicalManager::Instance();
    windows.SetTransferring(mTransferring);
    if (mTransferring == 0) {
        // Only when transferring is 0 are the unblocked objects passed to the logical manager.
        manager.SetObjectsEnabled(1, mNotBlock);
    }
    GTutorialWindow* window = windows.GetCurrentWindow();
    if (window == nullptr) {
        // Without a current window, the close trigger is not started either.
        return;
    }
    window->SetImage(mImage);
    window->SetBackground(mBg);
    // The buttons and arrows are set up only for a step with a message.
    if (mMsg.Length() != 0) {
        window->SetMessage(mMsg);
        if (mCloseTrigger != nullptr) {
            window->SetupOkButton(mCloseTrigger->HasButton(), mCloseTrigger->GetButton(),
                                  mCloseTrigger.get());
        }
        window->SetupSkipButton(mSkipeable, mSkipButtonId, this, mFixedSkipButton);
        window->ShowArrow(-1, false);
        for (size_t i = 0; i < mTargets.size(); ++i) {
            GGameObject* object =
                mTargets[i] != nullptr ? manager.FindObjectByFilter(mTargets[i].get()) : nullptr;
            GVObject* visual = object != nullptr ? object->GetVisual() : nullptr;
            // A target that matches no object, or one without a visual, gets no arrow. Its index
            // is still used up.
            if (visual == nullptr) {
                continue;
            }
            // An object that moved since the last frame (a girl just come in) is drawn where it
            // is now only after its update: the arrow points there.
            if (visual->IsDirty()) {
                visual->Update();
            }
            const GVRect bounds = visual->GetBounds(nullptr);
            // The visual's float bounds are converted to integers for the arrow's rectangle.
            window->PointArrow(static_cast<int>(i),
                               TRect{LuaNumberToInt(bounds.x0), LuaNumberToInt(bounds.y0),
                                     LuaNumberToInt(bounds.x1), LuaNumberToInt(bounds.y1)});
        }
    }
    if (mCloseTrigger != nullptr) {
        mCloseTrigger->Start();
    }
}

bool GTutorialAction::Names(const GGameObject* object) const {
    // Null filters, which keep target indices aligned, never match.
    const auto matches = [object](const std::unique_ptr<GTutorialFilter>& filter) {
        return filter != nullptr && filter->Matches(object);
    };
    // The declared list is used, so filters already consumed by IsTarget still count.
    return std::any_of(mTargets.begin(), mTargets.end(), matches) ||
           std::any_of(mDeclaredNotBlock.begin(), mDeclaredNotBlock.end(), matches);
}

bool GTutorialAction::IsTarget(GGameObject* object) {
    size_t matched = 0;
    // Without a "not_block" table, every object is accepted.
    if (mHasNotBlock) {
        if (mOrderBlock == 1) {
            const size_t index = static_cast<size_t>(std::max(mOrderIndex, 0));
            // With mOrderBlock 1, only the filter at mOrderIndex may match. Example: with filters
            // A then B, the first action must match A and the next B. After both, the index is 2,
            // past the end, and nothing more passes.
            if (index >= mNotBlock.size() || !mNotBlock[index]->Matches(object)) {
                return false;
            }
            matched = index;
        } else {
            const auto found =
                std::find_if(mNotBlock.begin(), mNotBlock.end(),
                             [object](const GTutorialFilter* f) { return f->Matches(object); });
            if (found == mNotBlock.end()) {
                return false;
            }
            matched = static_cast<size_t>(found - mNotBlock.begin());
            // In any other mode, the first matching filter wins and its index is recorded.
            mOrderIndex = static_cast<int32_t>(matched);
        }
    }
    if (mHideArrows != 0) {
        for (size_t i = 0; i < mTargets.size(); ++i) {
            // Only the first target this object matches has its arrow hidden.
            if (mTargets[i] != nullptr && mTargets[i]->Matches(object)) {
                if (GTutorialWindow* window =
                        GTutorialWindowManager::Instance().GetCurrentWindow()) {
                    window->ShowArrow(static_cast<int>(i), false);
                }
                break;
            }
        }
    }
    if (mHasNotBlock) {
        if (mOrderBlock == 1) {
            ++mOrderIndex;
        } else if (mOrderBlock == 2) {
            // With mOrderBlock 2, the matched filter is removed, so each filter accepts one
            // action. Example: [A, B] after a match on B becomes [A].
            mNotBlock.erase(mNotBlock.begin() + static_cast<std::ptrdiff_t>(matched));
        }
    }
    return true;
}
