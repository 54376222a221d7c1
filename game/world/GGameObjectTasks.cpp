// The tasks of a game object: made by the object factory from the task data its type defines,
// kept in a list whose front is the current task, destroyed when they end.
#include "engine/script/lua/luanumber.h"
#include "game/world/GBaseLogicalScene.h"
#include "game/world/GBaseSimpleTask.h"
#include "game/world/GGameObject.h"
#include "game/world/GObjectFactory.h"

#include <algorithm>

// Looks the task data up by name and gives null when the object's type defines no such task. It
// stores this object in the data entry before the factory builds from it, so the task made belongs
// to the object that asked; the entry keeps that pointer afterwards.
GBaseSimpleTask* GGameObject::MakeTask(const str& name, GBaseLogicalScene* listener) {
    const auto found = mTaskData.find(name);
    if (found == mTaskData.end()) {
        return nullptr;
    }
    found->second.mObject = this;
    return GObjectFactory::Instance().CreateTask(found->second, listener);
}

// Checks every task in the list, not only the front one. Queued tasks and tasks in any other state
// do not count.
bool GGameObject::HasRunningTask() const {
    return std::any_of(mTasks.begin(), mTasks.end(), [](const GBaseSimpleTask* task) {
        return task->GetState() == GBaseSimpleTask::kRunning ||
               task->GetState() == GBaseSimpleTask::kResumed;
    });
}

// Returns 0 for an unknown name or when the factory makes nothing, -1 while any task runs (nothing
// is made then), and 1 when the new task becomes the current task at the front.
int GGameObject::AddTask(const str& name, GBaseLogicalScene* listener, bool startNow) {
    // This comes before the running test, so an unknown name answers 0 even while a task runs.
    if (mTaskData.count(name) == 0) {
        return 0;
    }
    if (HasRunningTask()) {
        return -1;
    }
    GBaseSimpleTask* task = MakeTask(name, listener);
    if (task == nullptr) {
        return 0;
    }
    // The previous current task moves back one place and is not stopped here.
    mTasks.insert(mTasks.begin(), task);
    if (listener != nullptr) {
        listener->AddTask(task);
    }
    OnTasksChanged();
    // The task starts only after the list, the listener and OnTasksChanged have it.
    if (startNow) {
        task->Start();
    }
    return 1;
}

// Unlike AddTask, this does not wait for a running task and never starts the task. The task is
// marked queued, then goes to the front or the end of the list.
int GGameObject::QueueTask(const str& name, GBaseLogicalScene* listener, bool atFront) {
    GBaseSimpleTask* task = MakeTask(name, listener);
    if (task == nullptr) {
        return 0;
    }
    task->MarkQueued();
    mTasks.insert(atFront ? mTasks.begin() : mTasks.end(), task);
    if (listener != nullptr) {
        listener->AddTask(task);
    }
    OnTasksChanged();
    return 1;
}

void GGameObject::OnTaskEnd(GBaseSimpleTask* task, int /*reason*/) {
    // The task that ended, wherever it stands: one queued at the front since it began stays.
    const auto found = std::find(mTasks.begin(), mTasks.end(), task);
    if (found == mTasks.end()) {
        return;
    }
    // Runs while the task is still in the list and not yet destroyed.
    OnTaskFinished(task);
    mTasks.erase(found);
    DestroyTask(task);
    OnTasksChanged();
}

void GGameObject::OnTaskBegin(bool /*resumed*/) {
    // The front task, which is null when the list is empty.
    OnTaskStarted(GetCurrentTask());
}

// Matches by mTaskId rather than by pointer and removes the first task with that id. It does not
// call OnTaskFinished, unlike OnTaskEnd.
int GGameObject::RemoveTask(GBaseSimpleTask* task) {
    if (task == nullptr) {
        return 0;
    }
    const int id = task->mTaskId;
    const auto found = std::find_if(mTasks.begin(), mTasks.end(),
                                    [id](const GBaseSimpleTask* t) { return t->mTaskId == id; });
    if (found == mTasks.end()) {
        return 0;
    }
    GBaseSimpleTask* removed = *found;
    mTasks.erase(found);
    DestroyTask(removed);
    OnTasksChanged();
    return 1;
}

void GGameObject::DestroyTasks() {
    std::vector<GBaseSimpleTask*> tasks;
    // The swap empties mTasks before any task is destroyed, so code reached from Destroy sees an
    // empty list. OnTasksChanged runs once, at the end.
    tasks.swap(mTasks);
    for (GBaseSimpleTask* task : tasks) {
        DestroyTask(task);
    }
    OnTasksChanged();
}

void GGameObject::DestroyTask(GBaseSimpleTask* task) const {
    task->Destroy(!mClosing);
}

GBaseSimpleTask* GGameObject::GetCurrentTask() const {
    return mTasks.empty() ? nullptr : mTasks.front();
}

int GGameObject::StartCurrentTask() {
    GBaseSimpleTask* task = GetCurrentTask();
    // 0 when there is no task, else the result of Start.
    return task != nullptr ? task->Start() : 0;
}

const GTaskData* GGameObject::FindTaskData(const str& task) const {
    const auto found = mTaskData.find(task);
    return found != mTaskData.end() ? &found->second : nullptr;
}

int GGameObject::SetTaskTime(const str& task, int total) {
    const auto found = mTaskData.find(task);
    if (found == mTaskData.end()) {
        return 0;
    }
    GTaskData& data = found->second;
    // The delay is the total divided by the tick count: a total of 1000 over 4 ticks gives 250.
    // With 0 ticks the delay is left as it was and returned.
    if (data.mTickCount != 0) {
        data.mDelay = LuaNumberToInt(static_cast<double>(total) / data.mTickCount);
    }
    return data.mDelay;
}

int GGameObject::ScaleTaskTime(const str& task, float factor) {
    const auto found = mTaskData.find(task);
    if (found == mTaskData.end() || found->second.mTickCount == 0) {
        return 0;
    }
    GTaskData& data = found->second;
    // The total time is scaled, then spread again over the ticks: 4 ticks of 250 with a factor of
    // 1.5 gives 1500, then 375 per tick.
    const int total = LuaNumberToInt(static_cast<double>(data.mTickCount) * data.mDelay * factor);
    data.mDelay = LuaNumberToInt(static_cast<double>(total) / data.mTickCount);
    return data.mDelay;
}

int GGameObject::GetTaskTime(const str& task) const {
    const GTaskData* data = FindTaskData(task);
    if (data == nullptr) {
        return 0;
    }
    // The delay times the tick count: 375 × 4 gives 1500.
    return LuaNumberToInt(static_cast<double>(data->mDelay) * data->mTickCount);
}
