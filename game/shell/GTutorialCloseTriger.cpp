/*
 * Reads the closing condition of a tutorial step from its Lua table and tracks how far it has got.
 * Start stamps the platform time and resets both sequence positions. OnObjectClick then advances
 * through the click steps and OnEvent through the action names, and the owning tutorial finishes
 * without keeping once either sequence is complete. IsTimeUp is polled by the caller with the
 * current time, while the OK button only schedules StopTutorial(false) in the window script
 * instead of finishing here.
 */
#include "game/shell/GTutorialCloseTriger.h"

#include "engine/script/lua/luanumber.h"
#include "engine/script/luawrapper.h"
#include "engine/system/platform.h"
#include "game/common/WindowScriptState.h"
#include "game/shell/GTutorialProcessor.h"
#include "game/shell/GTutorialRun.h"
#include "game/world/GGameObject.h"

#include <memory>

namespace {

// The names of a string or of an array of strings, in array order.
std::set<str> ReadNames(TLuaTable& list, double index) {
    std::set<str> names;
    // A non-table entry is read as a single name, so "click" steps may mix plain strings and
    // arrays of alternatives.
    std::unique_ptr<TLuaTable> inner(list.GetTableAt(index));
    if (inner == nullptr) {
        names.insert(list.GetStringAt(index));
        return names;
    }
    const int count = inner->GetCount();
    for (int i = 1; i <= count; ++i) {
        names.insert(inner->GetStringAt(i));
    }
    return names;
}

} // namespace

bool GTutorialCloseTriger::Load(TLuaTable* table, GTutorialRun* owner) {
    if (!GTutorialComponent::Load(table, owner)) {
        return false;
    }
    // The base Load must succeed first; a missing "timer" gives 0, which IsTimeUp treats as no
    // timer.
    mTimer = LuaNumberToInt(table->GetNumber("timer"));
    mButton = table->GetString("button");
    if (std::unique_ptr<TLuaTable> actions{table->GetTable("action")}) {
        // Expected from the last element to the first.
        for (int i = actions->GetCount(); i >= 1; --i) {
            mActionNames.push_back(actions->GetStringAt(i));
        }
    } else if (table->PushField("action")) {
        // The pop balances the value PushField left on the stack, before GetString reads the field
        // again as a single action.
        lua_pop(table->GetState(), 1);
        mActionNames.push_back(table->GetString("action"));
    }
    if (std::unique_ptr<TLuaTable> clicks{table->GetTable("click")}) {
        const int count = clicks->GetCount();
        for (int i = 1; i <= count; ++i) {
            mClickSteps.push_back(ReadNames(*clicks, i));
        }
    } else if (table->PushField("click")) {
        lua_pop(table->GetState(), 1);
        // A plain string becomes one click step holding one name.
        mClickSteps.push_back({table->GetString("click")});
    }
    return mTimer != 0 || HasButton() || !mActionNames.empty() || !mClickSteps.empty();
}

void GTutorialCloseTriger::OnClick() {
    new GAdjournLuaCommand("StopTutorial(false);", WindowScript());
}

void GTutorialCloseTriger::Start() {
    mStartTime = TPlatform::GetTime();
    mClickIndex = 0;
    mActionIndex = 0;
}

void GTutorialCloseTriger::FinishTutorial() {
    if (mOwner != nullptr) {
        mOwner->Finish(false);
    }
}

// Each step is a set of alternatives. With steps {{"a","b"},{"c"}}, a click on "b" moves the index
// to 1 and a click on "c" makes it 2, the size, so the tutorial finishes. Clicks on other names
// neither advance nor reset the index.
void GTutorialCloseTriger::OnObjectClick(GGameObject* object) {
    if (object == nullptr || mClickSteps.empty() ||
        mClickIndex >= static_cast<int>(mClickSteps.size())) {
        return;
    }
    if (mClickSteps[static_cast<size_t>(mClickIndex)].count(object->GetName()) == 0) {
        return;
    }
    if (++mClickIndex == static_cast<int>(mClickSteps.size())) {
        FinishTutorial();
    }
}

// A null object is never counted, even when the name matches. A wrong event leaves the position
// where it was, and after the last match further events return false.
bool GTutorialCloseTriger::OnEvent(GGameObject* object, const str& name) {
    if (object == nullptr || mActionNames.empty() ||
        mActionIndex >= static_cast<int>(mActionNames.size())) {
        return false;
    }
    if (!(mActionNames[static_cast<size_t>(mActionIndex)] == name)) {
        return false;
    }
    if (++mActionIndex == static_cast<int>(mActionNames.size())) {
        FinishTutorial();
    }
    return true;
}

// Unsigned wrap-around keeps this right across the clock's overflow. With start 0xFFFFFF00 and
// timer 0x200 the deadline wraps to 0x100. At now 0x100 the difference is 0, so the time is up; at
// now 0xFFFFFFF0 it reads as a negative int32, so it is not.
bool GTutorialCloseTriger::IsTimeUp(uint32_t now) const {
    return mTimer != 0 &&
           static_cast<int32_t>(now - (mStartTime + static_cast<uint32_t>(mTimer))) >= 0;
}
