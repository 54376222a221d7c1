/*
 * A timed task on a game object: it runs a timer and notifies its object and listener scene. Init
 * copies the task data and is ready only with an object. Start begins the task, then makes a timer
 * that fills mTimer through the holder pointer and ticks OnTimer. Pause, Resume and Finish act
 * only in the states they check. End notifies the object, which destroys the task.
 */
#include "game/world/GBaseSimpleTask.h"

#include "game/world/GBaseLogicalScene.h"
#include "game/world/GGameObject.h"
#include "game/world/GLogicalManager.h"

bool GBaseSimpleTask::OnTimer() {
    // The count is raised before OnTick, so the first tick passes 1.
    ++mTicksDone;
    if (OnTick(mTicksDone) == 0) {
        // Deletes the task.
        End(0);
    }
    return true;
}

bool GBaseSimpleTask::Init(const GTaskData& data, GBaseLogicalScene* listener) {
    GTaskData::operator=(data);
    mListener = listener;
    // Without an object the task stays kNew, and Start then refuses it.
    mState = mObject != nullptr ? kReady : kNew;
    return mObject != nullptr;
}

bool GBaseSimpleTask::NameLuaFunctions() {
    mTimerFunction = mName + "TaskTimer";
    mBeginFunction = mName + "BeginTask";
    mEndFunction = mName + "EndTask";
    return mName.Length() > 0;
}

int GBaseSimpleTask::Start() {
    // Start works once from kReady; Begin moves the state on, so a second call returns 0.
    if (mState != kReady) {
        return 0;
    }
    if (Begin(false) == 0) {
        End(0);
        return 0;
    }
    // Passing &mTimer lets the timer record itself in mTimer, which StartTimer below needs.
    auto* timer = new GGameObjectTimer(this, &GBaseTimerObj::RunTimer, &mTimer);
    StartTimer();
    if (!GLogicalManager::Instance().AddTimerTask(timer)) {
        // No task list took it: it is still ours, and never ticks.
        delete timer;
    }
    return 1;
}

int GBaseSimpleTask::Pause() {
    if ((mState != kRunning && mState != kResumed) || mPaused || mTimer == nullptr) {
        return 0;
    }
    mPaused = true;
    mTimer->Stop();
    mState = kPaused;
    return 1;
}

int GBaseSimpleTask::Resume() {
    if (mState != kPaused || !mPaused || mTimer == nullptr) {
        return 0;
    }
    mPaused = false;
    StartTimer();
    Begin(true);
    return 1;
}

int GBaseSimpleTask::Finish(bool detach) {
    // The detach choice is stored even when the state refuses the finish.
    mDetach = detach;
    if ((mState != kRunning && mState != kResumed) || mTimer == nullptr) {
        return 0;
    }
    // Reason 1 is a requested finish; a tick that returns 0 or a failed start passes 0.
    End(1);
    return 1;
}

int GBaseSimpleTask::Destroy(bool detach) {
    mDetach = detach;
    delete this;
    return 1;
}

GBaseSimpleTask::~GBaseSimpleTask() {
    // Clearing the target makes the timer answer false on its next run, so its task list removes
    // it rather than calling a deleted task.
    if (mTimer != nullptr) {
        mTimer->ClearTarget();
    }
    if (mListener != nullptr) {
        mListener->RemoveTask(this);
    }
}

int GBaseSimpleTask::Begin(bool resumed) {
    // Both a first start and a resume notify the object, with `resumed` telling them apart.
    mState = resumed ? kResumed : kRunning;
    if (mObject != nullptr) {
        mObject->OnTaskBegin(resumed);
    }
    return 1;
}

int GBaseSimpleTask::End(int reason) {
    mState = kEnded;
    // The object destroys the task: what is needed afterwards is read first.
    GBaseLogicalScene* listener = mListener;
    GGameObject* object = mObject;
    if (object == nullptr) {
        return 0;
    }
    object->OnTaskEnd(this, reason);
    if (listener != nullptr) {
        // The answer is the listener's; 0 when no listener is set.
        return listener->OnTaskEnd(object, reason);
    }
    return 0;
}

int GBaseSimpleTask::RemoveFromObject() {
    if (mObject == nullptr) {
        return 0;
    }
    mObject->RemoveTask(this);
    return 1;
}

void GBaseSimpleTask::StartTimer() {
    if (mTimer != nullptr) {
        mTimer->Start(mDelay, true, true, false);
    }
}
