// The event source behind TPlatform::GetEvent: pending-event flags first, then one window message
// per call, otherwise the engine's idle work.
#include "engine/system/gamestate.h"
#include "engine/system/medialink.h"
#include "engine/system/platform.h"
#include "engine/system/portal.h"
#include "engine/system/win32platform.h"
#include "engine/system/windowsystemlink.h"

namespace {

// Mouse buttons within this many ms of an activating click are dropped.
constexpr DWORD kClickBlockMs = 400;

// Set by the first GetEvent call and never cleared, so "sessionready" goes to the game state at
// most once per process, and only if a game state exists at that moment.
bool gFirstCallDone = false;
// The high half of a character outside the basic plane, until its low half arrives.
unsigned gHighSurrogate = 0;

// Writes only type and param; x, y and modifiers keep what GetEvent's reset left in them.
void Set(TEvent* event, int32_t type, int32_t param = 0) {
    event->type = type;
    event->param = param;
}

// GetKeyState is negative while the key is down as of the message being handled; bit 24 of a key
// message's lParam marks an extended key such as right Ctrl or the arrow keys.
int32_t KeyModifiers(LPARAM lParam) {
    int32_t modifiers = 0;
    if (GetKeyState(VK_CONTROL) < 0) {
        modifiers |= kModCtrl;
    }
    if (GetKeyState(VK_SHIFT) < 0) {
        modifiers |= kModShift;
    }
    if ((static_cast<DWORD>(lParam) & (1u << 24)) != 0) {
        modifiers |= kModExtended;
    }
    return modifiers;
}

// Mouse messages carry Shift and Ctrl in wParam, so no key-state query is needed and no extended
// bit applies.
int32_t MouseKeyModifiers(WPARAM wParam) {
    int32_t modifiers = 0;
    if ((wParam & MK_SHIFT) != 0) {
        modifiers |= kModShift;
    }
    if ((wParam & MK_CONTROL) != 0) {
        modifiers |= kModCtrl;
    }
    return modifiers;
}

// A Unicode window gets UTF-16 units: a character outside the basic plane comes in two halves.
void UnicodeCharToEvent(unsigned unit, TEvent* event) {
    // A high half yields no event; a later high half overwrites it.
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        gHighSurrogate = unit;
        Set(event, kEventNothing);
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
        // A low half with no stored high half is dropped.
        if (gHighSurrogate == 0) {
            Set(event, kEventNothing);
            return;
        }
        // 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00)
        Set(event, kEventUnicodeChar,
            static_cast<int32_t>((gHighSurrogate << 10) + unit - 0x35FDC00u));
        // Worked pair: high 0xD83D, low 0xDE00 gives 0x360F400 + 0xDE00 - 0x35FDC00 = 0x1F600.
        gHighSurrogate = 0;
    } else {
        Set(event, kEventUnicodeChar, static_cast<int32_t>(unit));
    }
}

} // namespace

// Arms the block that ButtonCheck applies to buttons pressed within kClickBlockMs of this time.
void TWin32Platform::BlockClicks() {
    mClickBlock = true;
    mClickBlockTime = TPlatform::GetTime();
}

// Produces exactly one event per call, taking the first that applies in this order: lost host
// window, busy pump, pending flags, one queued message, and otherwise idle work.
void TWin32Platform::GetEvent(TEvent* event) {
    *event = TEvent{};

    // When the host window that embeds the game is gone, the game quits without reading the queue.
    if ((IsZylomMode() || IsPqMode()) && mExternalWindowParent != nullptr &&
        !IsWindow(mExternalWindowParent)) {
        Set(event, kEventQuit);
        return;
    }
    if (!gFirstCallDone) {
        gFirstCallDone = true;
        if (TGameState* state = TGameState::Peek()) {
            state->SendCommand("sessionready", 0);
        }
    }
    // While a handler reports a pause, messages are dispatched but turned into no events; only
    // WM_QUIT ends the wait early.
    if (PumpWhileBusy(event)) {
        return;
    }
    if (mActivationEventPending) {
        mActivationEventPending = false;
        // Losing activation resets the display's working count.
        if (!mWindowActive) {
            Display().ResetWorkingCount();
        }
        Set(event, kEventActivation, mWindowActive ? 1 : 0);
        return;
    }
    MSG quit;
    // Takes a quit before the restore step below, which returns without reading the queue and
    // would otherwise keep the quit unread while the display stays unready.
    if (!Display().IsReady() && PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        mQuitCode = static_cast<int>(quit.wParam);
        Set(event, kEventQuit);
        return;
    }
    // Each call tries the restore again and returns Nothing until the display is ready.
    if (!mInactiveInFullScreen && mWindowActive && !mActivationEventPending &&
        !Display().IsReady()) {
        Display().Restore();
        Set(event, kEventNothing);
        return;
    }
    if (mAssetsReleased) {
        mAssetsReleased = false;
        Set(event, kEventAssetsReleased);
        return;
    }
    if (mRepaintPending) {
        mRepaintPending = false;
        Set(event, kEventRepaint);
        // A repaint also attempts a restore, unless the window is an inactive full screen one.
        if (!Display().IsReady() && !mInactiveInFullScreen) {
            Display().Restore();
        }
        return;
    }
    if (mAppActivationEventPending) {
        mAppActivationEventPending = false;
        Set(event, kEventActivation, mAppActive ? 1 : 0);
        return;
    }
    if (mClosePending) {
        mClosePending = false;
        // Any playing movie is aborted before the close event reaches the game.
        mWindowManager->AbortMovie();
        Set(event, kEventClose);
        return;
    }
    if (mMouseLeavePending) {
        mMouseLeavePending = false;
        SetMouseEvent(event, kEventMouseLeft, 0, 0);
        return;
    }
    // At most one message per call; idle work runs only when the queue is empty.
    if (TranslateOneMessage(event)) {
        return;
    }
    // Keeps an active full screen window above other windows.
    if (Display().IsFullscreen() && mWindowActive && !mActivationEventPending) {
        EnsureTopmost();
    }
    if (mSoundManager != nullptr) {
        mSoundManager->Update();
    }
    mTaskList.Run(0);
    Set(event, kEventIdle);
    // A plain 1 ms wait: input does not cut it short.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, 0);
}

// Re-reads the game state on each pass, so the loop ends as soon as no handler reports a pause or
// the game state is gone; it handles at most one message per 1 ms sleep.
bool TWin32Platform::PumpWhileBusy(TEvent* event) {
    for (TGameState* state = TGameState::Peek(); state != nullptr && state->IsBusy();
         state = TGameState::Peek()) {
        ::Sleep(1);
        MSG message;
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                mQuitCode = static_cast<int>(message.wParam);
                Set(event, kEventQuit);
                return true;
            }
            TranslateMessage(&message);
            if (mUtf8Mode) {
                DispatchMessageW(&message);
            } else {
                DispatchMessageA(&message);
            }
        }
    }
    return false;
}

// Reads with the W or A call to match the dispatch below; the event is built before the window
// procedure sees the message.
bool TWin32Platform::TranslateOneMessage(TEvent* event) {
    MSG message;
    const BOOL got = mUtf8Mode ? PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)
                               : PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);
    if (!got) {
        return false;
    }
    MessageToEvent(message, event);
    // An embedded window leaves right clicks to its host's context menu.
    const bool keepFromHost =
        mEmbedded && message.hwnd == mMainWindow &&
        (message.message == WM_RBUTTONDOWN || message.message == WM_RBUTTONUP);
    // Skipping dispatch still leaves the event built above in place.
    if (!keepFromHost) {
        TranslateMessage(&message);
        if (mUtf8Mode) {
            DispatchMessageW(&message);
        } else {
            DispatchMessageA(&message);
        }
    }
    return true;
}

// Uses the display's cursor position, not the message's coordinates. Only the low 16 bits are
// kept, read as signed: -5 stays -5, while 70000 becomes 4464.
void TWin32Platform::SetMouseEvent(TEvent* event, int32_t type, int32_t param, int32_t modifiers) {
    const TPoint position = Display().GetCursorPosition();
    event->type = type;
    event->param = param;
    event->x = static_cast<int16_t>(static_cast<uint16_t>(position.x & 0xFFFF));
    event->y = static_cast<int16_t>(static_cast<uint16_t>(position.y & 0xFFFF));
    event->modifiers = modifiers;
}

void TWin32Platform::SetKeyEvent(TEvent* event, int32_t type, WPARAM key, LPARAM lParam,
                                 int32_t extra) {
    event->type = type;
    // For key messages, param is the virtual key code; in the ANSI char case it is the character.
    event->param = static_cast<int32_t>(static_cast<DWORD>(key));
    event->modifiers = extra | KeyModifiers(lParam);
}

// While blocked and drawing is not suspended, buttons within 400 ms of BlockClicks are dropped;
// the first release clears the block however late it comes. Example: a block at t=1000 drops a
// press at 1200 and a release at 1300, then lets a press at 1350 through. Input the window manager
// blocks is always dropped.
bool TWin32Platform::ButtonCheck(bool up) {
    if (mClickBlock && !mWindowManager->IsDrawingSuspended()) {
        if (up) {
            mClickBlock = false;
        }
        if (TPlatform::GetTime() - mClickBlockTime < kClickBlockMs) {
            return false;
        }
    }
    return !mWindowManager->IsInputBlocked();
}

// Capture makes the matching button-up arrive even when it happens outside the window; focus is
// taken only under an external parent.
void TWin32Platform::FocusAndCapture() {
    if (mExternalWindowParent != nullptr) {
        SetFocus(mMainWindow);
    }
    SetCapture(mMainWindow);
}

void TWin32Platform::MessageToEvent(const MSG& message, TEvent* event) {
    const WPARAM wParam = message.wParam;
    const LPARAM lParam = message.lParam;
    const auto keyDown = [&]() {
        SetKeyEvent(event, kEventKeyDown, wParam, lParam, 0);
        // Insert counts only with shift alone: the other combinations are clipboard keys.
        if (wParam == VK_INSERT && (event->modifiers & ~kModExtended) != kModShift) {
            *event = TEvent{};
            Set(event, kEventNothing);
        }
    };
    const auto buttonDown = [&](int32_t type, int32_t param, int32_t modifiers) {
        if (!ButtonCheck(false)) {
            Set(event, kEventNothing);
            return;
        }
        FocusAndCapture();
        SetMouseEvent(event, type, param, modifiers);
    };
    const auto buttonUp = [&](int32_t type, int32_t param) {
        if (!ButtonCheck(true)) {
            Set(event, kEventNothing);
            return;
        }
        ReleaseCapture();
        SetMouseEvent(event, type, param, 0);
    };

    switch (message.message) {
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        // BeginPaint and EndPaint validate the region so WM_PAINT stops repeating; clearing the
        // hover flag lets the next move re-arm hover tracking.
        BeginPaint(mMainWindow, &paint);
        EndPaint(mMainWindow, &paint);
        mHoverTracking = false;
        Set(event, kEventRepaint);
        break;
    }
    case WM_QUIT:
        mQuitCode = static_cast<int>(wParam);
        Set(event, kEventQuit);
        break;
    case WM_KEYDOWN:
        keyDown();
        break;
    case WM_KEYUP:
        SetKeyEvent(event, kEventKeyUp, wParam, lParam, 0);
        break;
    case WM_CHAR:
        if (mUtf8Mode) {
            UnicodeCharToEvent(static_cast<unsigned>(wParam & 0xFFFF), event);
        } else {
            SetKeyEvent(event, kEventChar, wParam, lParam, 0);
        }
        break;
    case WM_SYSKEYDOWN:
        // Bit 29 is set while Alt is held; a system key without Alt, such as F10, is treated as an
        // ordinary key down.
        if ((static_cast<DWORD>(lParam) & (1u << 29)) == 0) {
            keyDown();
        } else if (wParam == VK_RETURN) {
            // Alt+Enter toggles full screen (through the platform in "-pq=" mode), and the event
            // reports the display's state afterwards; an embedded window outside that mode ignores
            // it.
            if (!mEmbedded || IsPqMode()) {
                TPlatform* platform = TPlatform::GetInstance();
                if (IsPqMode() && platform != nullptr) {
                    platform->SetFullScreen(!platform->IsFullScreen());
                } else {
                    Display().SetFullscreen(!Display().IsFullscreen());
                }
                Set(event, kEventFullScreenToggled, Display().IsFullscreen() ? 1 : 0);
            } else {
                Set(event, kEventNothing);
            }
        } else if (wParam == VK_F1) {
            // Alt+F1 toggles the renderer's stats and gives the game no event.
            Renderer().ToggleStats();
            Set(event, kEventNothing);
        } else {
            SetKeyEvent(event, kEventKeyDown, wParam, lParam, kModAlt);
        }
        break;
    case WM_MOUSEMOVE:
        SetMouseEvent(event, kEventMouseMove, 0, 0);
        // Each TrackMouseEvent request fires once, so these flags record which requests are armed;
        // hover is re-armed on WM_MOUSEHOVER.
        if (!mHoverTracking) {
            TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_HOVER, mMainWindow, HOVER_DEFAULT};
            mHoverTracking = TrackMouseEvent(&track) != 0;
        }
        if (!mLeaveTracking) {
            TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, mMainWindow, HOVER_DEFAULT};
            mLeaveTracking = TrackMouseEvent(&track) != 0;
        }
        break;
    case WM_LBUTTONDOWN:
        buttonDown(kEventLeftDown, 0, MouseKeyModifiers(wParam));
        break;
    case WM_LBUTTONUP:
        buttonUp(kEventLeftUp, 0);
        break;
    case WM_RBUTTONDOWN:
        buttonDown(kEventMouseButton, kRightDown, MouseKeyModifiers(wParam));
        break;
    case WM_RBUTTONUP:
        buttonUp(kEventMouseButton, kRightUp);
        break;
    case WM_MBUTTONDOWN:
        buttonDown(kEventMouseButton, kMiddleDown, MouseKeyModifiers(wParam));
        break;
    case WM_MBUTTONUP:
        buttonUp(kEventMouseButton, kMiddleUp);
        break;
    // Only the direction of the wheel is kept. Passing false means a wheel turn never clears a
    // click block.
    case WM_MOUSEWHEEL:
        if (!ButtonCheck(false)) {
            Set(event, kEventNothing);
        } else {
            SetMouseEvent(event, kEventMouseButton,
                          GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? kWheelForward : kWheelBack,
                          MouseKeyModifiers(wParam));
        }
        break;
    case WM_XBUTTONDOWN:
        // The button that went down, not the buttons held.
        buttonDown(kEventMouseButton,
                   GET_XBUTTON_WPARAM(wParam) == XBUTTON1 ? kExtraButton1Down : kExtraButton2Down,
                   0);
        break;
    case WM_XBUTTONUP:
        // No event of its own, but it ends the capture its down took.
        if (ButtonCheck(true)) {
            ReleaseCapture();
        }
        Set(event, kEventNothing);
        break;
    case WM_CAPTURECHANGED:
        // lParam names the window that takes the capture; losing it to another window counts as
        // the mouse leaving.
        if (reinterpret_cast<HWND>(lParam) != mMainWindow) {
            Set(event, kEventMouseLeft);
        } else {
            Set(event, kEventNothing);
        }
        break;
    case WM_MOUSEHOVER: {
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_HOVER, mMainWindow, HOVER_DEFAULT};
        mHoverTracking = TrackMouseEvent(&track) != 0;
        SetMouseEvent(event, kEventMouseHover, 0, 0);
        break;
    }
    default:
        Set(event, kEventNothing);
        break;
    }
}
