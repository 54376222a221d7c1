// The window manager's state: the modal stack, focus, tracking, the message queue, deferred
// deletion and the window script. Events and frames are in windowmanagerevents.cpp.

#include "engine/ui/windowmanager.h"

#include "engine/core/log.h"
#include "engine/media/renderer.h"
#include "engine/script/luabinding.h"
#include "engine/system/platform.h"
#include "engine/ui/message.h"
#include "engine/ui/window.h"
#include "engine/ui/windowscript.h"
#include "engine/ui/xsellwindow.h"

#include <algorithm>

namespace {

// Keeps a null CStr from reaching a %s in Log.
const char* LogName(const str& name) {
    return name.CStr() != nullptr ? name.CStr() : "";
}

// A layer matches by either its name or its id text.
bool NamedBy(const TWindow* window, const str& text) {
    return window->GetName() == text || window->GetIdText() == text;
}

} // namespace

// Tracking is dropped without OnMouseLeave calls. Each pop queues its layer, and
// DeletePendingWindows then frees them all before focus and root are cleared.
TWindowManager::~TWindowManager() {
    // The script outlives the manager in the main task list: nothing of it may reach us then.
    if (TScript* script = GetScript()) {
        // This withdraws the manager from the script state it was published into by SetScript, for
        // example as SetTopModalOnly.
        LuaWithdrawObject(script->GetState(), this);
    }
    mTracking.clear();
    while (!mModalStack.empty()) {
        PopModal();
    }
    DeletePendingWindows();
    mFocus = nullptr;
    mRoot = nullptr;
    // Last: the destructors of modal windows post kModalClosed.
    while (!mMessages.empty()) {
        TMessage* message = mMessages.front();
        mMessages.pop_front();
        delete message;
    }
}

void TWindowManager::AbortMovie() {
    if (TWindowScript* script = GetWindowScript()) {
        script->AbortMovie();
    }
}

// A null rect only asks whether a root exists.
bool TWindowManager::GetRootRect(TRect* rect) const {
    if (mRoot == nullptr) {
        return false;
    }
    if (rect != nullptr) {
        *rect = mRoot->GetRect();
    }
    return true;
}

bool TWindowManager::GetRootBackground(TColor* color) const {
    // Only a root that is a TScreen has a background to report.
    if (mRoot == nullptr || !mRoot->IsKindOf(TScreen::ClassId())) {
        return false;
    }
    if (color != nullptr) {
        *color = static_cast<const TScreen*>(mRoot)->GetBackground();
    }
    return true;
}

void TWindowManager::SetScript(TScript* script) {
    TWindowManagerLink::SetScript(script);
    // SetTopModalOnly is published with this manager bound to it.
    if (script != nullptr) {
        LuaPublish(script->GetState(), "SetTopModalOnly", this, &TWindowManager::SetTopModalOnly);
    }
    TWindowScript* windowScript = GetWindowScript();
    if (windowScript != nullptr) {
        windowScript->RegisterWindowType("XSellWindow", &TXSellWindow::Create);
    }
    // A layer already on the stack becomes the script's creation parent, so windows the script
    // makes go into it.
    if (windowScript != nullptr && GetTopModal() != nullptr) {
        windowScript->PushWindow(GetTopModal());
    }
}

TWindowScript* TWindowManager::GetWindowScript() const {
    return dynamic_cast<TWindowScript*>(GetScript());
}

// The window script keeps the flag when there is one. Both paths return what the call yields,
// which for the window script is the previous setting.
bool TWindowManager::SetTranslateLabels(bool on) {
    if (TWindowScript* script = GetWindowScript()) {
        return script->SetTranslateLabels(on);
    }
    return TWindowManagerLink::SetTranslateLabels(on);
}

void TWindowManager::CreateRootScreen(int width, int height) {
    auto* screen = new TScreen;
    SetRootWindow(screen);
    // SetRootWindow leaves mRoot unchanged when PushModal refuses the screen. The refused screen
    // belongs to nobody, so it is deleted here.
    if (mRoot != screen) {
        delete screen;
        return;
    }
    // This is set after SetRootWindow, so the requested size overrides any viewport size applied
    // there.
    screen->SetSize(width, height);
}

bool TWindowManager::RunWindowScript(TWindow* parent, const str& file) {
    // An empty file would make no window and say nothing: it is told as a missing one is.
    const str empty = TScript::EmptyScriptFault(file);
    // The emptiness check comes first, so no script runs and no window is pushed for an empty
    // file.
    if (empty.Length() > 0) {
        Log("TWindowManager::RunWindowScript: %s", empty.CStr());
        return false;
    }
    TWindowScript* script = GetWindowScript();
    if (script == nullptr) {
        TScript* plain = GetScript();
        return plain != nullptr && plain->RunScript(file);
    }
    // Windows the script creates are added under parent. The push and pop bracket the run so the
    // creation stack returns to its previous depth.
    script->PushWindow(parent);
    const bool ran = script->RunScript(file);
    script->PopWindow();
    return ran;
}

void TWindowManager::RunWindowString(TWindow* parent, const str& text) {
    TWindowScript* script = GetWindowScript();
    if (script == nullptr) {
        if (TScript* plain = GetScript()) {
            plain->DoLuaString(text);
        }
        return;
    }
    script->PushWindow(parent);
    script->DoLuaString(text);
    script->PopWindow();
}

void TWindowManager::RegisterWindowType(const str& name, TCreateFunction create) {
    if (TWindowScript* script = GetWindowScript()) {
        script->RegisterWindowType(name, create);
    } else {
        Log("TWindowManager::RegisterWindowType: no window script for the type '%s'",
            LogName(name));
    }
}

void TWindowManager::SetRootWindow(TWindow* window) {
    // The window becomes root only if PushModal accepted it. When a layer was already on the
    // stack, the new root is also added as that layer's child.
    PushModal(window);
    if (window == nullptr || GetTopModal() != window) {
        return;
    }
    mRoot = window;
    // Without a renderer the window keeps its own size. Otherwise it is sized to the viewport
    // before OnAttach.
    if (const TRenderer* renderer = TRenderer::Existing()) {
        TRect viewport;
        renderer->GetViewport(&viewport.left, &viewport.top, &viewport.right, &viewport.bottom);
        window->SetSize(viewport.right - viewport.left, viewport.bottom - viewport.top);
    }
    window->OnAttach();
}

TModalWindow* TWindowManager::GetTopModal() const {
    // The front of the list is the top layer.
    return mModalStack.empty() ? nullptr : static_cast<TModalWindow*>(mModalStack.front());
}

void TWindowManager::PushModal(TWindow* window) {
    // Non-modal windows and windows already on the stack are refused with a log, and nothing
    // changes.
    if (window == nullptr || !window->IsKindOf(TModalWindow::ClassId())) {
        Log("TWindowManager::PushModal: window '%s' is no modal window",
            window != nullptr ? LogName(window->GetName()) : "");
        return;
    }
    if (std::find(mModalStack.begin(), mModalStack.end(), window) != mModalStack.end()) {
        Log("TWindowManager::PushModal: window '%s' is on the modal stack already",
            LogName(window->GetName()));
        return;
    }
    auto* modal = static_cast<TModalWindow*>(window);
    // A button held down in the layer below is let go.
    std::list<TWindow*> tracked;
    // The list is swapped out before the OnMouseLeave calls, so a handler that starts or stops
    // tracking works on the new, empty list.
    tracked.swap(mTracking);
    for (TWindow* w : tracked) {
        w->OnMouseLeave();
    }
    TModalWindow* previous = GetTopModal();
    // The new layer becomes a child of the current top. If the top refuses it, the stack is left
    // as it was.
    if (previous != nullptr && !previous->AddChild(modal, false)) {
        Log("TWindowManager::PushModal: window '%s' cannot go over the top modal window",
            LogName(window->GetName()));
        return;
    }
    mModalStack.push_front(modal);
    if (previous != nullptr) {
        // The covered layer's clock stops here. DoPopModal resumes whichever layer ends up on top.
        previous->GetClock().Pause();
    }
    SetFocus(modal);
    if (TWindowScript* script = GetWindowScript()) {
        // Script-created windows now go into the new layer.
        script->ResetCreationStack(modal);
    }
    modal->OnAttach();
    // A layer still zero wide after OnAttach is stretched to its parent's size.
    if (modal->GetWidth() == 0) {
        if (const TWindow* parent = modal->GetParent()) {
            modal->SetSize(parent->GetWidth(), parent->GetHeight());
        }
    }
    Invalidate();
}

void TWindowManager::PopModal() {
    if (mModalStack.empty()) {
        Log("TWindowManager::PopModal: the modal stack is empty");
        return;
    }
    // The popped layer is only queued for deletion, so it stays valid until DeletePendingWindows
    // runs.
    TModalWindow* popped = GetTopModal();
    // The root has no parent.
    if (TWindow* parent = popped->GetParent()) {
        parent->RemoveChild(popped);
    }
    // Queueing first clears queued messages aimed at the layer or its children, its tracking, and
    // its creation-stack entries while it is still attached.
    DeleteWindowLater(popped);
    mModalStack.pop_front();
    popped->ClearTasks();
    // Popping the root leaves the manager with no root.
    if (popped == mRoot) {
        mRoot = nullptr;
    }
    TModalWindow* top = GetTopModal();
    if (TWindowScript* script = GetWindowScript()) {
        script->ResetCreationStack(top);
    }
    if (top != nullptr) {
        SetFocus(top);
    }
    TModalPoppedSpider spider;
    popped->VisitChildren(spider, false);
    Invalidate();
    // Drawing stops for the rest of this frame, since the window tree has just changed.
    mStopDrawing = true;
}

void TWindowManager::DoPopModal(const str& text) {
    // The stack is searched from the top down. With the stack [C, B, A], DoPopModal("B") pops C
    // and then B, while DoPopModal("A") pops C and B but keeps A because it is the bottom layer.
    const auto found = std::find_if(mModalStack.begin(), mModalStack.end(),
                                    [&text](const TWindow* layer) { return NamedBy(layer, text); });
    if (found != mModalStack.end()) {
        const TWindow* target = *found;
        const bool bottom = std::next(found) == mModalStack.end();
        // The bottom layer stays: without it every later event would be dropped. A handler run
        // by a pop may change the stack, so each step checks the target is still on it.
        while (!mModalStack.empty() &&
               std::find(mModalStack.begin(), mModalStack.end(), target) != mModalStack.end()) {
            if (bottom && mModalStack.front() == target) {
                break;
            }
            const TWindow* popped = mModalStack.front();
            PopModal();
            if (popped == target) {
                break;
            }
        }
    }
    // The top clock is resumed even when no layer matched text.
    if (TModalWindow* top = GetTopModal()) {
        top->GetClock().Resume();
    }
}

void TWindowManager::SetFocus(TWindow* window) {
    // The window focused until now is passed on as the previous one.
    SetFocus(window, mFocus);
}

void TWindowManager::SetFocus(TWindow* window, TWindow* previous) {
    // Focus changes before OnSetFocus runs, so the handler already sees the new focus. The window
    // losing focus gets no call here.
    mFocus = window;
    if (window != nullptr) {
        window->OnSetFocus(previous);
    }
}

void TWindowManager::StartTracking(TWindow* window) {
    // Null and duplicate entries are ignored.
    if (window != nullptr && !IsTracking(window)) {
        mTracking.push_front(window);
    }
}

void TWindowManager::StopTracking(TWindow* window) {
    const auto it = std::find(mTracking.begin(), mTracking.end(), window);
    if (it != mTracking.end()) {
        mTracking.erase(it);
    }
}

bool TWindowManager::IsTracking(const TWindow* window) const {
    return std::find(mTracking.begin(), mTracking.end(), window) != mTracking.end();
}

void TWindowManager::PostMessage(TMessage* message) {
    // The queue takes ownership of the message. Null is ignored.
    if (message != nullptr) {
        mMessages.push_back(message);
    }
}

void TWindowManager::ProcessMessages() {
    // Each message leaves the queue before dispatch, so messages posted by a handler are handled
    // in the same call.
    while (!mMessages.empty()) {
        TMessage* message = mMessages.front();
        mMessages.pop_front();
        DispatchMessage(message);
    }
}

void TWindowManager::DispatchMessage(TMessage* message) {
    if (message == nullptr) {
        return;
    }
    // A quit message is consumed here and never reaches a window.
    if (message->GetKind() == TMessage::kQuitNow) {
        delete message;
        if (TPlatform* platform = TPlatform::GetInstance()) {
            platform->PostQuit(0);
        }
        return;
    }
    if (TWindow* target = message->GetTarget()) {
        TWindow::SendMessage(target, message);
        return;
    }
    // An untargeted message goes to the focused window, or else to the top layer. With neither, it
    // is deleted.
    TWindow* window = mFocus != nullptr ? mFocus : GetTopModal();
    if (window == nullptr) {
        delete message;
        return;
    }
    TWindow::SendMessage(window, message);
}

void TWindowManager::PassToScript(TMessage* message, TLuaFunction* command) {
    if (TWindowScript* script = GetWindowScript()) {
        // The script takes the message whatever becomes of it.
        script->QueueMessage(message, command);
    } else {
        delete message;
    }
}

void TWindowManager::DeleteWindowLater(TWindow* window) {
    if (window == nullptr) {
        return;
    }
    // Queueing the same window twice is harmless.
    if (std::find(mDeletionQueue.begin(), mDeletionQueue.end(), window) == mDeletionQueue.end()) {
        mDeletionQueue.push_back(window);
    }
    for (TMessage* message : mMessages) {
        // A message aimed at the window or at any window inside it loses its target and falls back
        // to focus or the top layer.
        for (const TWindow* w = message->GetTarget(); w != nullptr; w = w->GetParent()) {
            if (w == window) {
                message->SetTarget(nullptr);
                break;
            }
        }
    }
    mTracking.remove(window);
    if (TWindowScript* script = GetWindowScript()) {
        // True makes the script also forget entries for windows inside this one.
        script->ForgetWindow(window, true);
    }
}

void TWindowManager::DeletePendingWindows() {
    // Invalidate runs only when something was actually deleted.
    if (mDeletionQueue.empty()) {
        return;
    }
    // One at a time: a destructor may queue more, and a queued window deleted with its parent
    // leaves the queue through ClearWindowRefs.
    while (!mDeletionQueue.empty()) {
        TWindow* window = mDeletionQueue.front();
        mDeletionQueue.pop_front();
        delete window;
    }
    Invalidate();
}

void TWindowManager::ClearWindowRefs(TWindow* window) {
    // First: a layer deleted while still on the stack (a caller error) must not be looked at as
    // a modal window below.
    if (std::find(mModalStack.begin(), mModalStack.end(), window) != mModalStack.end()) {
        mModalStack.remove(window);
    }
    if (mRoot == window) {
        mRoot = nullptr;
    }
    if (mFocus == window) {
        mFocus = nullptr;
    }
    StopTracking(window);
    // The walk climbs the parent chain while each layer is modal, clearing any default focus that
    // points at the window.
    for (TWindow* layer = GetTopModal();
         layer != nullptr && layer->IsKindOf(TModalWindow::ClassId()); layer = layer->GetParent()) {
        auto* modal = static_cast<TModalWindow*>(layer);
        if (modal->GetDefaultFocus() == window) {
            modal->SetDefaultFocus(nullptr);
        }
    }
    // A window freed some other way must not be deleted a second time from the queue.
    mDeletionQueue.remove(window);
    for (TMessage* message : mMessages) {
        if (message->GetTarget() == window) {
            message->SetTarget(nullptr);
        }
    }
    // A window deleted without being queued (with its parent, or by hand).
    if (TWindowScript* script = GetWindowScript()) {
        script->ForgetWindow(window, false);
    }
}

TWindowManager* GetWindowManager() {
    TPlatform* platform = TPlatform::GetInstance();
    // Null when there is no platform or when its manager is not a TWindowManager.
    return platform != nullptr ? dynamic_cast<TWindowManager*>(platform->GetWindowManager())
                               : nullptr;
}
