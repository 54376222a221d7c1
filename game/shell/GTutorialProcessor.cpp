/*
 * Drives every loaded tutorial. Each set is a Lua script whose global "tutorials" table is read
 * into runs, and their initors are filed into three trigger maps that events, wishes and object
 * arrivals look up to start a run. Only one run is current: starts arriving meanwhile go to a
 * pending list that StopTutorial drains one at a time. While a run waits, its closing events are
 * counted, so a run that hears them all is finished unseen. A GTutorialTimer on the top modal
 * window polls the current step's closing condition.
 */
#include "game/shell/GTutorialProcessor.h"

#include "engine/core/file.h"
#include "engine/script/luawrapper.h"
#include "engine/script/script.h"
#include "engine/script/scriptcode.h"
#include "engine/system/platform.h"
#include "engine/ui/windowmanager.h"
#include "game/common/GLogManager.h"
#include "game/common/WindowScriptState.h"
#include "game/shell/GTutorialAction.h"
#include "game/shell/GTutorialCloseTriger.h"
#include "game/shell/GTutorialInitor.h"
#include "game/shell/GTutorialRun.h"
#include "game/shell/GTutorialWindowManager.h"
#include "game/world/GBaseSimpleTask.h"
#include "game/world/GGameObject.h"
#include "game/world/GLogicalManager.h"

#include <algorithm>

// Only while still attached: this stops the processor from detaching a task its list has already
// deleted.
GTutorialProcessor::GTutorialTimer::~GTutorialTimer() {
    if (mProcessor != nullptr) {
        mProcessor->mTimer = nullptr;
    }
}

bool GTutorialProcessor::GTutorialTimer::Animate() {
    if (mProcessor == nullptr) {
        return false;
    }
    // OnTimer can end in DetachTimer when nothing is current, which clears mProcessor; returning
    // false then lets the list drop this task.
    mProcessor->OnTimer();
    return mProcessor != nullptr;
}

GAdjournLuaCommand::GAdjournLuaCommand(const str& text, TScript* script)
    : mText(text), mScript(script) {
    // Callers create it with new and keep no pointer, so without a platform it frees itself at
    // once.
    if (TPlatform* platform = TPlatform::GetInstance()) {
        platform->AddTask(this);
    } else {
        delete this;
    }
}

bool GAdjournLuaCommand::DoTask() {
    // The first pass only arms the command, so the text runs at the earliest on the next pass.
    if (!mArmed) {
        mArmed = true;
        return true;
    }
    // If the window script has been replaced meanwhile, the text is dropped; either way false ends
    // the task.
    if (mScript != nullptr && mScript == WindowScript()) {
        mScript->DoLuaString(mText);
    }
    return false;
}

GTutorialProcessor::GTutorialProcessor() {
    GetLogManager()->SetModuleWriter("Tutorials", GLogManager::kDebugWriter);
}

GTutorialProcessor::~GTutorialProcessor() {
    // The main-script functions are withdrawn and the timer detached before anything they could
    // reach is destroyed.
    WithdrawFromWindowScript(this, mPublished);
    DetachTimer();
    // The shown window's buttons must not keep the step's listeners.
    if (mCurrent != nullptr) {
        GTutorialWindowManager::Instance().CloseWindow();
    }
    mPending.clear();
    mHeardWhileWaiting.clear();
    mCurrent = nullptr;
    mTutorials.clear();
    mSetScripts.clear();
}

std::unique_ptr<GTutorialHooks> GTutorialProcessor::Make() {
    return std::make_unique<GTutorialProcessor>();
}

bool GTutorialProcessor::Load(const str& file) {
    const bool read = LoadFile(file);
    // Marked loaded even when the file could not be read, so that RearmTriggers, a no-op until
    // now, arms whatever sets are present.
    mLoaded = true;
    RearmTriggers();
    PublishMainFunctions();
    GetLogManager()->SetModuleWriter("Tutorials", GLogManager::kDebugWriter);
    return read;
}

bool GTutorialProcessor::LoadFile(const str& file) {
    // An empty name, a missing file or a failed compile returns false with nothing changed.
    if (file.Length() == 0 || !EngineFileExists(file)) {
        return false;
    }
    str error;
    // Held while the set runs, so that running it reads this chunk instead of compiling it again.
    const TScriptCodePtr code = TScriptCode::Get(file, gScriptSearchPath, &error);
    if (!code) {
        return false;
    }
    // A set loaded again replaces the old one: its tutorials go before the script their functions
    // live in.
    if (mSetScripts.count(file) != 0) {
        UnloadSet(file);
    }
    auto script = std::make_unique<TScript>();
    script->RunScript(file);
    PublishSetFunctions(script->GetState());
    std::unique_ptr<TLuaTable> tutorials(script->GetGlobalTable("tutorials"));
    // A script without a global "tutorials" table still counts as read, but it is not kept; a set
    // of the same file loaded earlier is already gone.
    if (tutorials == nullptr) {
        return true;
    }
    // Stored before reading, so FindSetScript finds this set while its tutorials load.
    mSetScripts[file] = std::move(script);
    ReadSet(*tutorials, file);
    return true;
}

void GTutorialProcessor::ReadSet(TLuaTable& tutorials, const str& setName) {
    // While reading, link resolution waits until the whole table has been read, so a tutorial can
    // link to one that comes later in Lua's unordered traversal.
    mReading = true;
    TLuaObjectWrapper* key = nullptr;
    while (true) {
        std::unique_ptr<TLuaObjectWrapper> value(tutorials.Next(&key));
        if (value == nullptr || key == nullptr) {
            break;
        }
        if (!value->IsTable()) {
            continue;
        }
        value->Push();
        TLuaTable definition(value->GetState());
        AddTutorial(key->ToString(), definition, setName);
    }
    // The key from the last round is freed here.
    delete key;
    mReading = false;
    ResolveLinks();
    RearmTriggers();
}

TScript* GTutorialProcessor::FindSetScript(const str& set) const {
    const auto found = mSetScripts.find(set);
    return found != mSetScripts.end() ? found->second.get() : nullptr;
}

GTutorialRun* GTutorialProcessor::FindTutorial(const str& name) const {
    const auto found = mTutorials.find(name);
    return found != mTutorials.end() ? found->second.get() : nullptr;
}

// Removes every raw pointer to the run: pending entries, heard counts, link requests it made, and
// each trigger whose initor it owns.
void GTutorialProcessor::DropPending(const GTutorialRun* run) {
    mPending.remove_if([run](const auto& entry) { return entry.first == run; });
    mHeardWhileWaiting.erase(run);
    mLinkRequests.erase(std::remove_if(mLinkRequests.begin(), mLinkRequests.end(),
                                       [run](const auto& entry) { return entry.second == run; }),
                        mLinkRequests.end());
    auto dropFrom = [run](GTriggers& triggers) {
        for (auto it = triggers.begin(); it != triggers.end();) {
            it = it->second->GetOwner() == run ? triggers.erase(it) : std::next(it);
        }
    };
    dropFrom(mWishTriggers);
    dropFrom(mActionTriggers);
    dropFrom(mCreationTriggers);
}

void GTutorialProcessor::DestroyTutorial(
    std::map<str, std::unique_ptr<GTutorialRun>>::iterator it) {
    GTutorialRun* run = it->second.get();
    if (run == mCurrent) {
        // StopTutorial returns at once when a stop is already under way, hence the second check
        // below.
        StopTutorial(true);
        // Still current when the stop was already under way: it must not stay behind.
        if (run == mCurrent) {
            run->Finish(true);
            mCurrent = nullptr;
        }
    }
    DropPending(run);
    mTutorials.erase(it);
}

bool GTutorialProcessor::AddTutorial(const str& name, TLuaTable& definition, const str& setName) {
    const auto existing = mTutorials.find(name);
    if (existing != mTutorials.end()) {
        // The old run goes first, and the triggers are rebuilt without its initors.
        DestroyTutorial(existing);
        RearmTriggers();
    }
    auto run = std::make_unique<GTutorialRun>(this, name, setName);
    if (!run->Load(definition)) {
        // A run that failed to load may already have asked for links, and these must not outlive
        // it.
        DropPending(run.get());
        return false;
    }
    mTutorials[name] = std::move(run);
    if (!mReading) {
        ResolveLinks();
    }
    return true;
}

void GTutorialProcessor::RequestLink(const str& name, GTutorialRun* requester) {
    mLinkRequests.emplace_back(name, requester);
}

// Names that match no tutorial are dropped silently; the list is emptied either way.
void GTutorialProcessor::ResolveLinks() {
    for (const auto& [name, requester] : mLinkRequests) {
        if (GTutorialRun* named = FindTutorial(name)) {
            requester->Link(named);
        }
    }
    mLinkRequests.clear();
}

// Rebuilt from scratch each time. Finished runs and runs without an initor get no trigger, and one
// initor may sit under several maps.
void GTutorialProcessor::RearmTriggers() {
    if (!mLoaded) {
        return;
    }
    mWishTriggers.clear();
    mActionTriggers.clear();
    mCreationTriggers.clear();
    for (const auto& [name, run] : mTutorials) {
        GTutorialInitor* initor = run->GetInitor();
        if (initor == nullptr || run->IsFinished()) {
            continue;
        }
        if (initor->HasAction()) {
            mActionTriggers.emplace(initor->GetAction(), initor);
        }
        if (initor->HasWish()) {
            mWishTriggers.emplace(initor->GetWish(), initor);
        }
        if (initor->WaitsCreating()) {
            mCreationTriggers.emplace(initor->GetId(), initor);
        }
    }
}

void GTutorialProcessor::UnloadSet(const str& file) {
    for (auto it = mTutorials.begin(); it != mTutorials.end();) {
        if (it->second->GetSetName() == file) {
            // The next iterator is taken before the erase invalidates this one.
            auto next = std::next(it);
            DestroyTutorial(it);
            it = next;
        } else {
            ++it;
        }
    }
    mSetScripts.erase(file);
    RearmTriggers();
}

void GTutorialProcessor::Reset() {
    // Running tutorials are closed and stopped with keep, which starts nothing from the waiting
    // list.
    for (const auto& [name, run] : mTutorials) {
        if (run->IsRunning()) {
            run->SetRunning(false);
            run->SetFinished(true);
            GTutorialWindowManager::Instance().CloseWindow();
            StopTutorial(true);
        }
    }
    // Every tutorial becomes startable again, with its initor's counter restored.
    for (const auto& [name, run] : mTutorials) {
        if (GTutorialInitor* initor = run->GetInitor()) {
            initor->RestoreCounter();
        }
        run->SetFinished(false);
    }
    mLevelBlocked = false;
    mSkipAll = false;
    mPending.clear();
    mHeardWhileWaiting.clear();
    // Also covers a current run that was not flagged as running.
    StopTutorial(true);
}

void GTutorialProcessor::Clear() {
    StopTutorial(true);
    while (!mTutorials.empty()) {
        DestroyTutorial(mTutorials.begin());
    }
    mLevelBlocked = false;
    mSetScripts.clear();
    // A cleared count lets the next first start mark the level's tutorial as seen again.
    mStartCount = 0;
    RearmTriggers();
}

void GTutorialProcessor::DetachTimer() {
    if (mTimer != nullptr) {
        mTimer->Detach();
        mTimer = nullptr;
    }
}

// A run whose wait tutorial is still unfinished cannot be shown yet.
bool GTutorialProcessor::IsWaiting(const GTutorialRun* run) {
    const GTutorialInitor* initor = run->GetInitor();
    const GTutorialRun* wait = initor != nullptr ? initor->GetWaitTutorial() : nullptr;
    return wait != nullptr && !wait->IsFinished();
}

void GTutorialProcessor::StartTutorial(GTutorialRun* run, GGameObject* object, bool atFront) {
    if (run == nullptr) {
        return;
    }
    // Counts every call, queued ones too, so only the very first marks the level.
    if (++mStartCount == 1) {
        GLogicalManager::Instance().MarkLevelTutorialSeen();
    }
    if (mCurrent != nullptr || IsWaiting(run)) {
        if (!run->IsFinished() && run != mCurrent) {
            // A tutorial waits once, with the object of its first start: the list stays as short
            // as the sets are, however often its event comes meanwhile.
            const auto waiting =
                std::find_if(mPending.begin(), mPending.end(),
                             [run](const auto& entry) { return entry.first == run; });
            // An entry already waiting is left alone for a start at the back. A start at the front
            // moves it forward with its original object: with pending [A(x), B(y)], starting B at
            // the front with z gives [B(y), A(x)].
            if (waiting != mPending.end()) {
                if (!atFront) {
                    return;
                }
                object = waiting->second;
                mPending.erase(waiting);
            } else {
                // A fresh entry starts counting its heard events from zero.
                mHeardWhileWaiting.erase(run);
            }
            if (atFront) {
                mPending.emplace_front(run, object);
            } else {
                mPending.emplace_back(run, object);
            }
        }
        return;
    }
    GTutorialAction* action = run->GetAction();
    const GTutorialInitor* initor = run->GetInitor();
    // Skipped only when skip-all is set, the step is skipeable and no initor marks it not
    // disabled.
    const bool skipped =
        mSkipAll && (initor == nullptr || !initor->IsNotDisabled()) && action->IsSkipeable();
    mLevelBlocked = false;
    mHeardWhileWaiting.erase(run);
    mCurrent = run;
    run->SetStartObject(object);
    // Running first: a window that cannot open finishes the tutorial from inside Show.
    run->SetRunning(true);
    run->SetFinished(false);
    if (!skipped) {
        action->Show();
    }
    // Show may have finished this run and left another current or none; that outcome stands.
    if (mCurrent != run) {
        return;
    }
    GLogicalManager& manager = GLogicalManager::Instance();
    if (action->IsStop()) {
        manager.OnTutorialActionHook(true);
    }
    // With no closing condition, or when skipped, the step ends at once and the next waiting
    // tutorial gets its turn.
    if (skipped || action->GetCloseTrigger() == nullptr) {
        StopTutorial(false);
        return;
    }
    DetachTimer();
    TWindowManager* windows = GetWindowManager();
    TModalWindow* top = windows != nullptr ? windows->GetTopModal() : nullptr;
    // Without a top modal window no timer watches the step, so only clicks, events or the buttons
    // close it.
    if (top != nullptr) {
        mTimer = new GTutorialTimer(this);
        top->AddTask(mTimer);
    }
}

void GTutorialProcessor::StartTutorialByName(const str& name) {
    if (name.Length() == 0) {
        return;
    }
    StartTutorial(FindTutorial(name), nullptr, true);
}

void GTutorialProcessor::StopTutorial(bool keep) {
    // The mStopping flag stops a Finish that calls back into StopTutorial from finishing twice.
    if (mCurrent == nullptr || mStopping) {
        return;
    }
    mStopping = true;
    DetachTimer();
    mCurrent->Finish(keep);
    GLogicalManager::Instance().OnTutorialActionHook(false);
    mCurrent = nullptr;
    mStopping = false;
    // With keep, nothing waiting is started.
    if (keep) {
        return;
    }
    // Finished entries are dropped and still-blocked ones skipped. The first startable one is
    // started and becomes current, which ends the drain.
    for (auto it = mPending.begin(); it != mPending.end();) {
        if (it->first->IsFinished()) {
            it = mPending.erase(it);
            continue;
        }
        if (IsWaiting(it->first)) {
            ++it;
            continue;
        }
        const auto [run, object] = *it;
        mPending.erase(it);
        StartTutorial(run, object, false);
        return;
    }
}

void GTutorialProcessor::SkipTutorial() {
    const bool wasSet = mSkipAll;
    mSkipAll = true;
    // Only the first call finishes the current run; objects are re-enabled on every call.
    if (!wasSet && mCurrent != nullptr) {
        mCurrent->Finish(false);
    }
    GLogicalManager::Instance().SetObjectsEnabled(0, {});
}

void GTutorialProcessor::OnTimer() {
    if (mCurrent == nullptr) {
        DetachTimer();
        return;
    }
    const GTutorialCloseTriger* close = mCurrent->GetAction()->GetCloseTrigger();
    if (close == nullptr || close->IsTimeUp(TPlatform::GetTime())) {
        mCurrent->Finish(false);
    }
}

bool GTutorialProcessor::OnClick(GGameObject* object) {
    // Without a tutorial every click proceeds, unless the level is blocked.
    if (mCurrent == nullptr) {
        return !mLevelBlocked;
    }
    GTutorialRun* run = mCurrent;
    // Only targets pass, and only they count toward a click closing condition.
    if (!run->GetAction()->IsTarget(object)) {
        return false;
    }
    if (GTutorialCloseTriger* close = run->GetAction()->GetCloseTrigger()) {
        close->OnObjectClick(object);
    }
    return true;
}

void GTutorialProcessor::Trigger(const GTriggers& triggers, const str& key, GGameObject* object) {
    // A copy: starting a tutorial may re-arm the triggers.
    std::vector<GTutorialInitor*> initors;
    const auto range = triggers.equal_range(key);
    // A multimap keeps equal keys in insertion order, so the first initor under the key whose
    // Accepts holds wins; at most one tutorial starts per call.
    for (auto it = range.first; it != range.second; ++it) {
        initors.push_back(it->second);
    }
    for (GTutorialInitor* initor : initors) {
        if (initor->Accepts(object)) {
            StartTutorial(initor->GetOwner(), object, false);
            return;
        }
    }
}

void GTutorialProcessor::HearWhileWaiting(GGameObject* object, const str& event) {
    // As a closing condition hears events: with an object, in its order.
    if (object == nullptr) {
        return;
    }
    std::vector<GTutorialRun*> done;
    for (auto it = mPending.begin(); it != mPending.end();) {
        GTutorialRun* run = it->first;
        const GTutorialCloseTriger* close = run->GetAction()->GetCloseTrigger();
        const std::vector<str>* names = close != nullptr ? &close->GetActionNames() : nullptr;
        // Creates a zero count for a pending run not yet heard. The increment only happens after a
        // match, so with names ["b","a"] an event "b" makes it 1 and an event "a" makes it 2, the
        // size, which finishes the run.
        size_t& heard = mHeardWhileWaiting[run];
        if (names == nullptr || heard >= names->size() || !((*names)[heard] == event) ||
            ++heard < names->size()) {
            ++it;
            continue;
        }
        mHeardWhileWaiting.erase(run);
        it = mPending.erase(it);
        done.push_back(run);
    }
    // Handled after the loop because starting the next tutorial edits mPending.
    for (GTutorialRun* run : done) {
        run->SetFinished(true);
        StartTutorialByName(run->GetNextTutorial());
    }
}

void GTutorialProcessor::OnAction(GGameObject* object, const str& event) {
    // Waiting runs hear the event first, whatever the current step does with it.
    HearWhileWaiting(object, event);
    if (mCurrent != nullptr) {
        GTutorialAction* action = mCurrent->GetAction();
        GTutorialCloseTriger* close = action->GetCloseTrigger();
        // The event the step waits for, or an act on what the step shows the player, belongs to
        // the step. Anything else would be lost while the step is up: a tutorial it starts waits
        // until the step closes.
        if ((close != nullptr && close->OnEvent(object, event)) || action->Names(object)) {
            return;
        }
    }
    Trigger(mActionTriggers, event, object);
}

void GTutorialProcessor::OnGameEvent(GGameObject* object, const str& event) {
    OnAction(object, event);
}

void GTutorialProcessor::OnTouchUp(GGameObject* personage) {
    OnAction(personage, "touchup");
}

void GTutorialProcessor::OnTouchUpEnd(GGameObject* girl) {
    OnAction(girl, "touchup_end");
}

void GTutorialProcessor::OnDragEnd(GGameObject* object) {
    OnAction(object, "drag_end");
}

void GTutorialProcessor::OnTaskStart(GBaseSimpleTask* task) {
    if (task != nullptr) {
        OnAction(task->mObject, task->mName);
    }
}

void GTutorialProcessor::OnTaskEnd(GBaseSimpleTask* task) {
    if (task != nullptr) {
        // A task named "feed" ends as the event "feed_end".
        OnAction(task->mObject, task->mName + str("_end"));
    }
}

void GTutorialProcessor::QueueNamedEvent(GGameObject* girl, const str& wish) {
    Trigger(mWishTriggers, wish, girl);
}

void GTutorialProcessor::QueueObjectEvent(GGameObject* girl) {
    if (girl != nullptr) {
        // Creation triggers are keyed by the object's name.
        Trigger(mCreationTriggers, girl->GetName(), girl);
    }
}

void GTutorialProcessor::ForgetObject(GGameObject* object) {
    if (object == nullptr) {
        return;
    }
    // Cleared pointers keep no reference to the object; its pending entries stay and will start
    // with a null object.
    for (const auto& [name, run] : mTutorials) {
        if (run->GetStartObject() == object) {
            run->SetStartObject(nullptr);
        }
    }
    for (auto& entry : mPending) {
        if (entry.second == object) {
            entry.second = nullptr;
        }
    }
}
