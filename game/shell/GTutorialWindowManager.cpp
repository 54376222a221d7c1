/*
 * Keeps the tutorial windows by name and runs the one step on screen. For a stop step, OpenWindow
 * moves the named window out of its parent into a transfer window inside a new screen-sized modal
 * window, and borrows the screen's pause button into it. It records the siblings both windows were
 * drawn over, then gives the window its place and show time. The transfer window forwards the
 * mouse to the game control and Esc to the pause button. CloseWindow undoes this in reverse, and
 * the stop-step pointers are forgotten together when the step closes, its window is unregistered
 * or its transfer window is deleted.
 */
#include "game/shell/GTutorialWindowManager.h"

#include "engine/ui/button.h"
#include "engine/ui/windowmanager.h"
#include "game/shell/GTutorialWindow.h"
#include "game/world/GStratMousePikUp.h"

#include <algorithm>

namespace {

// Used both to name the modal window and to pop it by name in CloseWindow, so the two always
// match.
const char kModalName[] = "TutorialModalWindow";

// The sibling drawn just under the window (children are listed from the top one down), or null.
const TWindow* DrawnBelow(const TWindow* window) {
    // Example: children [A, W, B] give B for W, while [A, W] give null, meaning W was the lowest.
    const TWindow* parent = window->GetParent();
    if (parent == nullptr) {
        return nullptr;
    }
    const auto& siblings = parent->GetChildren();
    auto it = std::find(siblings.begin(), siblings.end(), window);
    return it != siblings.end() && ++it != siblings.end() ? *it : nullptr;
}

// Puts a window given back to its parent at its old depth: over the sibling it was drawn over,
// or at the bottom when it was the lowest. A sibling gone meanwhile leaves it on top.
void RestoreDepth(TWindow* window, const TWindow* below) {
    const TWindow* parent = window->GetParent();
    if (parent == nullptr) {
        return;
    }
    if (below == nullptr) {
        window->SetZOrder(0);
        return;
    }
    const auto& siblings = parent->GetChildren();
    const auto at = std::find(siblings.begin(), siblings.end(), below);
    if (at != siblings.end()) {
        window->PlaceBefore(*at);
    }
}

} // namespace

void MoveKeepingScreenPlace(TWindow* window, TWindow* newParent) {
    // The place is read while the old parent still positions the window.
    TPoint place{window->GetScreenRect().left, window->GetScreenRect().top};
    if (TWindow* parent = window->GetParent()) {
        parent->RemoveChild(window);
    }
    newParent->AddChild(window, false);
    newParent->ScreenToLocal(place);
    window->MoveTo(place.x, place.y);
}

TTransferWindow::~TTransferWindow() {
    mManager->ForgetTransferWindow(this);
}

// Invalidates the whole window manager on each 10 ms tick that OpenWindow starts.
bool TTransferWindow::OnAnimate() {
    if (TWindowManager* manager = GetWindowManager()) {
        manager->Invalidate();
    }
    return true;
}

// Answers only while this is the manager's current transfer window, so a forgotten transfer window
// passes nothing on. The point goes from this window's space to the screen and then to the game
// control's space.
TWindow* TTransferWindow::GameControlAt(const TPoint& point, TPoint& local) const {
    TWindow* control = mManager->GetGameControl();
    if (control == nullptr || mManager->GetTransferWindow() != this) {
        return nullptr;
    }
    local = point;
    LocalToScreen(local);
    control->ScreenToLocal(local);
    return control;
}

bool TTransferWindow::OnMouseDown(const TPoint& point) {
    TPoint local;
    TWindow* control = GameControlAt(point, local);
    if (control == nullptr) {
        return false;
    }
    // Without a game control, false is returned before this line, and the pressed object is left
    // as it was.
    MouseInteraction().mPressed = nullptr;
    return control->OnMouseDown(local);
}

bool TTransferWindow::OnMouseUp(const TPoint& point) {
    TPoint local;
    TWindow* control = GameControlAt(point, local);
    return control != nullptr && control->OnMouseUp(local);
}

bool TTransferWindow::OnMouseMove(const TPoint& point) {
    TPoint local;
    TWindow* control = GameControlAt(point, local);
    return control != nullptr && control->OnMouseMove(local);
}

bool TTransferWindow::OnKeyDown(uint8_t key, int /*modifiers*/) {
    if (key == GTutorialWindow::kEscapeKey) {
        mManager->PressPauseButton();
    }
    return true;
}

GTutorialWindowManager& GTutorialWindowManager::Instance() {
    static GTutorialWindowManager manager;
    return manager;
}

void GTutorialWindowManager::Register(GTutorialWindow* window) {
    mWindows[window->GetName()] = window;
}

void GTutorialWindowManager::Unregister(GTutorialWindow* window) {
    // Every entry pointing at the window is erased, including one kept under a second name.
    for (auto it = mWindows.begin(); it != mWindows.end();) {
        it = it->second == window ? mWindows.erase(it) : std::next(it);
    }
    if (mCurrentWindow == window) {
        mCurrentWindow = nullptr;
        ForgetStopWindows();
    }
}

GTutorialWindow* GTutorialWindowManager::FindWindow(const str& name) const {
    const auto found = mWindows.find(name);
    return found != mWindows.end() ? found->second : nullptr;
}

void GTutorialWindowManager::ForgetStopWindows() {
    mTutorialModal = nullptr;
    mGameControl = nullptr;
    mTransferWindow = nullptr;
    mPreviousParent = nullptr;
    mPauseButton = nullptr;
    mPauseParent = nullptr;
    mWindowBelow = nullptr;
    mPauseBelow = nullptr;
}

void GTutorialWindowManager::ForgetTransferWindow(const TTransferWindow* window) {
    // A transfer window other than the current one leaves the current step's pointers alone.
    if (mTransferWindow == window) {
        ForgetStopWindows();
    }
}

void GTutorialWindowManager::PressPauseButton() {
    if (mPauseButton != nullptr) {
        mPauseButton->RunCommand();
    }
}

bool GTutorialWindowManager::OpenWindow(const str& name, bool stop, int x, int y, int targetBits,
                                        int delay) {
    GTutorialWindow* window = FindWindow(name);
    if (window == nullptr) {
        return false;
    }
    mCurrentWindow = window;
    TWindowManager* windows = GetWindowManager();
    // Without a parent or a window manager, the step shows where it is, with no modal window and
    // no borrowed pause button.
    if (stop && window->GetParent() != nullptr && windows != nullptr) {
        TModalWindow* screen = window->GetModalParent();
        mGameControl = screen != nullptr ? screen->FindChild("game_ctrl", -1) : nullptr;
        auto* modal = new TModalWindow;
        modal->SetName(kModalName);
        if (screen != nullptr) {
            modal->MoveTo(screen->GetRect().left, screen->GetRect().top);
            modal->SetSize(screen->GetWidth(), screen->GetHeight());
        }
        mPreviousParent = window->GetParent();
        mWindowBelow = DrawnBelow(window);
        mPreviousParent->RemoveChild(window);
        auto* transfer = new TTransferWindow(this);
        transfer->SetName("TutorialTransferWindow");
        transfer->SetSize(GTutorialWindow::kScreenWidth, GTutorialWindow::kScreenHeight);
        modal->AddChild(transfer, false);
        transfer->AddChild(window, false);
        mTutorialModal = modal;
        mTransferWindow = transfer;
        windows->PushModal(modal);
        transfer->StartAnimation(TTransferWindow::kAnimationMs, true, true, false);
        modal->SetDefaultFocus(transfer);
        // Borrowed once the modal window is in the tree, so its screen place can be kept.
        TWindow* pause = screen != nullptr ? screen->FindChild("pause", -1) : nullptr;
        if (pause != nullptr && pause->IsKindOf(TButton::ClassId())) {
            mPauseButton = static_cast<TButton*>(pause);
            mPauseParent = pause->GetParent();
            mPauseBelow = DrawnBelow(pause);
            MoveKeepingScreenPlace(pause, transfer);
        }
    }
    // The clock is read from the window's modal parent after any move, so a stop step counts on
    // the tutorial modal window's clock. The +1 keeps the show time nonzero: with clock 0 and
    // delay 0 it is 1, while 0 would mean nothing is pending and the window would never show.
    TModalWindow* modalParent = window->GetModalParent();
    const uint32_t now =
        modalParent != nullptr ? static_cast<uint32_t>(modalParent->GetClock().GetTime()) : 0;
    window->Place(x, y, targetBits, now + static_cast<uint32_t>(delay) + 1);
    window->StartAnimation(GTutorialWindow::kAnimationMs, true, true, false);
    return true;
}

void GTutorialWindowManager::CloseWindow() {
    GTutorialWindow* window = mCurrentWindow;
    if (window == nullptr) {
        return;
    }
    // The animation is detached first so no tick shows the window again, and the step's children
    // are put back while the window still sits in the transfer window.
    window->DetachAnimation();
    window->SetVisible(false);
    window->RestoreSkipButton();
    window->RemoveExtraArrows();
    window->RestoreLayout();
    TWindowManager* windows = GetWindowManager();
    if (mTutorialModal != nullptr) {
        if (mPreviousParent != nullptr) {
            if (TWindow* parent = window->GetParent()) {
                parent->RemoveChild(window);
            }
            mPreviousParent->AddChild(window, false);
        }
        if (mPauseButton != nullptr && mPauseParent != nullptr) {
            MoveKeepingScreenPlace(mPauseButton, mPauseParent);
            RestoreDepth(mPauseButton, mPauseBelow);
        }
        // After the pause button, which may be the sibling it was drawn over.
        if (mPreviousParent != nullptr && window->GetParent() == mPreviousParent) {
            RestoreDepth(window, mWindowBelow);
        }
        // Forgotten first: popping deletes the transfer window later, which must find nothing.
        ForgetStopWindows();
        if (windows != nullptr) {
            windows->DoPopModal(kModalName);
        }
    }
    if (windows != nullptr) {
        windows->Invalidate();
    }
    mCurrentWindow = nullptr;
}
