// SDL events as they arrive from the video driver, turned into messages.
#include "platform/win32/desktop.h"
#include "tests/platform/win32/wintest.h"

#include <SDL2/SDL.h>

namespace {

using wintest::Calls;
using wintest::TCall;

// Fixture whose helpers push synthetic SDL events into SDL's queue for a window made by the base
// fixture, then read the resulting window messages back out through Drain, so each test pushes
// events and reads messages on the same thread.
class SdlAdapter : public wintest::TWindowTest {
protected:
    // Builds one SDL key event addressed by the window's SDL id: down picks SDL_KEYDOWN and
    // SDL_PRESSED, up picks SDL_KEYUP and SDL_RELEASED, and repeat sets SDL's repeat flag. A push
    // that does not return 1 stops the test here.
    void PushKey(HWND window, SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod, bool down,
                 bool repeat = false) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = standin::SdlWindowId(window);
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat ? 1 : 0;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = sym;
        event.key.keysym.mod = mod;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    // Queues the text as typed input for the window; a false result fails the test at once.
    void PushText(HWND window, const char* text) {
        ASSERT_TRUE(standin::PushTypedText(window, text));
    }
    // Coordinates go in as given; the display-mode tests below pass real-screen pixels here and
    // expect them scaled on the way out.
    void PushButton(HWND window, Uint8 button, bool down, int x, int y) {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = standin::SdlWindowId(window);
        event.button.button = button;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = x;
        event.button.y = y;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    // Only the kind is set; the event's data fields stay zero from the value-initialised event.
    void PushWindowEvent(HWND window, Uint8 kind) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = standin::SdlWindowId(window);
        event.window.event = kind;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    // The key-down and key-up messages that come out of the queue (not the characters).
    std::vector<MSG> Keys() {
        // Drain empties the queue, so messages of other kinds, such as WM_CHAR, are gone for later
        // calls.
        std::vector<MSG> taken;
        for (const MSG& message : Drain()) {
            if (message.message == WM_KEYDOWN || message.message == WM_KEYUP ||
                message.message == WM_SYSKEYDOWN || message.message == WM_SYSKEYUP) {
                taken.push_back(message);
            }
        }
        return taken;
    }
    // The messages of these kinds that come out of the queue, dispatched on the way.
    std::vector<MSG> Taken(UINT low, UINT high) {
        std::vector<MSG> taken;
        for (const MSG& message : Drain()) {
            if (message.message >= low && message.message <= high) {
                taken.push_back(message);
            }
        }
        return taken;
    }
};

// Each case pushes a press and a release and checks both messages. The lParam follows the Windows
// layout: repeat count in the low word, scan code in bits 16 to 23, extended flag in bit 24; for
// "A", 0x001E0001 is scan code 0x1E with a repeat of 1.
TEST_F(SdlAdapter, KeysBecomeVirtualKeysWithScanCodeAndExtendedBit) {
    HWND window = MakeWindow();
    // Clears the messages left from creating the window, so Keys sees only the pushed keys.
    Drain();
    struct TCase {
        const char* name;
        SDL_Scancode scancode;
        SDL_Keycode sym;
        Uint16 mod;
        UINT message;
        WPARAM vk;
        DWORD lParam;
    };
    // The virtual key follows the symbol and the scan code follows the physical key: the French
    // case presses the Q position with sym a, so wParam is 'A' and the scan code 0x10. Keypad 0
    // gives VK_NUMPAD0 only with KMOD_NUM, otherwise VK_INSERT, yet stays unextended (0x52) unlike
    // the real Insert (0x0152).
    const TCase cases[] = {
        {"A", SDL_SCANCODE_A, SDLK_a, KMOD_NONE, WM_KEYDOWN, 'A', 0x001E0001},
        {"A on a French layout", SDL_SCANCODE_Q, SDLK_a, KMOD_NONE, WM_KEYDOWN, 'A', 0x00100001},
        {"digit 1", SDL_SCANCODE_1, SDLK_1, KMOD_NONE, WM_KEYDOWN, '1', 0x00020001},
        {"Insert", SDL_SCANCODE_INSERT, SDLK_INSERT, KMOD_NONE, WM_KEYDOWN, VK_INSERT, 0x01520001},
        {"keypad 0, Num Lock on", SDL_SCANCODE_KP_0, SDLK_KP_0, KMOD_NUM, WM_KEYDOWN, VK_NUMPAD0,
         0x00520001},
        {"keypad 0, Num Lock off", SDL_SCANCODE_KP_0, SDLK_KP_0, KMOD_NONE, WM_KEYDOWN, VK_INSERT,
         0x00520001},
        {"Delete", SDL_SCANCODE_DELETE, SDLK_DELETE, KMOD_NONE, WM_KEYDOWN, VK_DELETE, 0x01530001},
        {"right arrow", SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_NONE, WM_KEYDOWN, VK_RIGHT,
         0x014D0001},
        {"Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, WM_KEYDOWN, VK_RETURN, 0x001C0001},
        {"keypad Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NONE, WM_KEYDOWN, VK_RETURN,
         0x011C0001},
        {"keypad divide", SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, KMOD_NONE, WM_KEYDOWN, VK_DIVIDE,
         0x01350001},
        {"F10 is a system key", SDL_SCANCODE_F10, SDLK_F10, KMOD_NONE, WM_SYSKEYDOWN, VK_F10,
         0x00440001},
        {"Escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, WM_KEYDOWN, VK_ESCAPE, 0x00010001},
        {"semicolon", SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, KMOD_NONE, WM_KEYDOWN, VK_OEM_1,
         0x00270001},
    };
    for (const TCase& item : cases) {
        PushKey(window, item.scancode, item.sym, item.mod, true);
        PushKey(window, item.scancode, item.sym, item.mod, false);
        const auto keys = Keys();
        // ASSERT rather than EXPECT, because the lines below index both messages.
        ASSERT_EQ(keys.size(), 2u) << item.name;
        EXPECT_EQ(keys[0].message, item.message) << item.name;
        EXPECT_EQ(keys[0].wParam, item.vk) << item.name;
        EXPECT_EQ(static_cast<DWORD>(keys[0].lParam), item.lParam) << item.name;
        // Relies on each up message being its down message plus one, which holds for both
        // WM_KEYDOWN/WM_KEYUP and WM_SYSKEYDOWN/WM_SYSKEYUP.
        EXPECT_EQ(keys[1].message, item.message + 1) << item.name; // the matching key-up
        // Key-up: previous state and transition bits set.
        EXPECT_EQ(static_cast<DWORD>(keys[1].lParam), item.lParam | 0xC0000000u) << item.name;
    }
}

// None of the five presses is released before the first Keys, so the modifier state carries over
// into the second batch.
TEST_F(SdlAdapter, RepeatsRightControlAndAlt) {
    HWND window = MakeWindow();
    Drain();
    PushKey(window, SDL_SCANCODE_A, SDLK_a, KMOD_NONE, true);
    PushKey(window, SDL_SCANCODE_A, SDLK_a, KMOD_NONE, true, true);
    PushKey(window, SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_RCTRL, true);
    PushKey(window, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT, true);
    PushKey(window, SDL_SCANCODE_X, SDLK_x, KMOD_LALT, true);
    const auto keys = Keys();
    ASSERT_EQ(keys.size(), 5u);
    // The auto-repeated A keeps its scan code and adds bit 30, the previous-state bit: 0x401E0001.
    EXPECT_EQ(static_cast<DWORD>(keys[1].lParam), 0x401E0001u);
    // Right Ctrl arrives as the generic VK_CONTROL, told apart only by the extended bit in
    // 0x011D0001.
    EXPECT_EQ(keys[2].wParam, static_cast<WPARAM>(VK_CONTROL));
    EXPECT_EQ(static_cast<DWORD>(keys[2].lParam), 0x011D0001u);
    // With Ctrl held, Alt is AltGr-like and no system key.
    EXPECT_EQ(keys[3].message, static_cast<UINT>(WM_KEYDOWN));
    // Releasing Ctrl leaves Alt down, so X now counts as an Alt chord; the next batch holds the
    // Ctrl key-up and the X press.
    PushKey(window, SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_NONE, false);
    PushKey(window, SDL_SCANCODE_X, SDLK_x, KMOD_LALT, true);
    const auto alt = Keys();
    ASSERT_EQ(alt.size(), 2u);
    EXPECT_EQ(alt[1].message, static_cast<UINT>(WM_SYSKEYDOWN));
    EXPECT_EQ(alt[1].wParam, static_cast<WPARAM>('X'));
    // Bit 29, the context code set while Alt is held, is added to X's scan code 0x2D: 0x202D0001.
    EXPECT_EQ(static_cast<DWORD>(alt[1].lParam), 0x202D0001u);
    // After the modifiers, GetKeyState tells ctrl apart from alt.
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);
    EXPECT_LT(GetKeyState(VK_MENU), 0);
}

// Each case makes its own window, Unicode or ANSI as the case says, because the window's kind
// decides how the text is encoded in WM_CHAR.
TEST_F(SdlAdapter, TextBecomesCharactersOfTheWindowsKind) {
    struct TCase {
        const char* name;
        bool unicode;
        const char* text;
        std::vector<WPARAM> characters;
    };
    // A Unicode window gets UTF-16 units, with a character past U+FFFF split into a surrogate
    // pair. An ANSI window gets code-page bytes and '?' for each character the page lacks. A byte
    // that is not valid UTF-8 becomes U+FFFD, and decoding carries on with the next byte.
    const TCase cases[] = {
        {"Unicode window, surrogate pair",
         true,
         "a\xe2\x82\xac\xf0\x9f\x98\x80",
         {0x61, 0x20AC, 0xD83D, 0xDE00}},
        {"Unicode window, Latin-1", true, "\xc3\xa9", {0xE9}},
        {"ANSI window, Windows-1252", false, "a\xe2\x82\xac\xc3\xa9", {0x61, 0x80, 0xE9}},
        {"ANSI window, beyond the code page", false, "\xf0\x9f\x98\x80\xe4\xb8\xad", {'?', '?'}},
        {"malformed UTF-8",
         true,
         "\xff"
         "b",
         {0xFFFD, 'b'}},
    };
    for (const TCase& item : cases) {
        HWND window = MakeWindow(WS_POPUP | WS_VISIBLE, item.unicode);
        Drain();
        PushText(window, item.text);
        std::vector<WPARAM> got;
        // Only WM_CHAR is kept; any other message drained along with it is dropped.
        for (const MSG& message : Taken(WM_CHAR, WM_CHAR)) {
            EXPECT_EQ(message.hwnd, window) << item.name;
            got.push_back(message.wParam);
        }
        EXPECT_EQ(got, item.characters) << item.name;
        // Destroyed at the end of its case, so only one test window exists at a time.
        DestroyWindow(window);
    }
}

// Button state in wParam is cumulative: the held right button is still reported while the middle
// one goes down and up.
TEST_F(SdlAdapter, MouseButtonsWheelAndMoves) {
    HWND window = MakeWindow();
    Drain();
    struct TCase {
        const char* name;
        Uint8 button;
        bool down;
        UINT message;
        WPARAM wParam;
    };
    // For the extra buttons, the high word of wParam names the button (1 or 2). The low word holds
    // MK_XBUTTON1 (0x20) or MK_XBUTTON2 (0x40) only while that button is down, so after the up
    // only the high word remains.
    const TCase cases[] = {
        {"left down", SDL_BUTTON_LEFT, true, WM_LBUTTONDOWN, MK_LBUTTON},
        {"left up", SDL_BUTTON_LEFT, false, WM_LBUTTONUP, 0},
        {"right down", SDL_BUTTON_RIGHT, true, WM_RBUTTONDOWN, MK_RBUTTON},
        {"middle down, right held", SDL_BUTTON_MIDDLE, true, WM_MBUTTONDOWN,
         MK_RBUTTON | MK_MBUTTON},
        {"middle up", SDL_BUTTON_MIDDLE, false, WM_MBUTTONUP, MK_RBUTTON},
        {"right up", SDL_BUTTON_RIGHT, false, WM_RBUTTONUP, 0},
        {"first extra down", SDL_BUTTON_X1, true, WM_XBUTTONDOWN, 0x00010020},
        {"first extra up", SDL_BUTTON_X1, false, WM_XBUTTONUP, 0x00010000},
        {"second extra down", SDL_BUTTON_X2, true, WM_XBUTTONDOWN, 0x00020040},
        {"second extra up", SDL_BUTTON_X2, false, WM_XBUTTONUP, 0x00020000},
    };
    for (const TCase& item : cases) {
        // Every press lands at (10, -3), so one lParam fits all cases: 10 in the low word and -3
        // as 0xFFFD in the high word.
        PushButton(window, item.button, item.down, 10, -3);
        const auto taken = Taken(WM_MOUSEFIRST, WM_MOUSELAST);
        ASSERT_EQ(taken.size(), 1u) << item.name;
        EXPECT_EQ(taken[0].message, item.message) << item.name;
        EXPECT_EQ(taken[0].wParam, item.wParam) << item.name;
        // Client coordinates, the negative one as a 16-bit value.
        EXPECT_EQ(taken[0].lParam, 0xFFFD000A) << item.name;
    }
    // Shift is known only through keyboard state, since the button events carry no modifiers, yet
    // MK_SHIFT must appear in both messages.
    PushKey(window, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, true);
    PushButton(window, SDL_BUTTON_LEFT, true, 1, 2);
    PushButton(window, SDL_BUTTON_LEFT, false, 1, 2);
    auto taken = Taken(WM_MOUSEFIRST, WM_MOUSELAST);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].wParam, static_cast<WPARAM>(MK_LBUTTON | MK_SHIFT));
    EXPECT_EQ(taken[1].wParam, static_cast<WPARAM>(MK_SHIFT));
    // Releasing Shift keeps it out of the wheel checks below.
    PushKey(window, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_NONE, false);

    struct TWheel {
        float y;
        SDL_MouseWheelDirection direction;
        WORD delta;
    };
    // The delta is 120 per notch scaled by preciseY, so 0.5 gives 60 and -2 gives -240, and
    // SDL_MOUSEWHEEL_FLIPPED negates it. Negative deltas are written as WORD because HIWORD yields
    // the unsigned high half.
    const TWheel wheels[] = {{1.0f, SDL_MOUSEWHEEL_NORMAL, 120},
                             {-2.0f, SDL_MOUSEWHEEL_NORMAL, static_cast<WORD>(-240)},
                             {1.0f, SDL_MOUSEWHEEL_FLIPPED, static_cast<WORD>(-120)},
                             {0.5f, SDL_MOUSEWHEEL_NORMAL, 60}};
    // The wheel reports the cursor in screen coordinates.
    SDL_Event move{};
    // A move comes first, to set the cursor position that the wheel messages report.
    move.type = SDL_MOUSEMOTION;
    move.motion.windowID = standin::SdlWindowId(window);
    move.motion.x = 7;
    move.motion.y = 8;
    SDL_PushEvent(&move);
    taken = Taken(WM_MOUSEFIRST, WM_MOUSELAST);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].message, static_cast<UINT>(WM_MOUSEMOVE));
    EXPECT_EQ(taken[0].lParam, MAKELPARAM(7, 8));
    for (const TWheel& wheel : wheels) {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.windowID = standin::SdlWindowId(window);
        // y gets the truncated whole notches, so 0.5 becomes 0 there; the expected 60 can only
        // come from preciseY.
        event.wheel.y = static_cast<Sint32>(wheel.y);
        event.wheel.preciseY = wheel.y;
        event.wheel.direction = wheel.direction;
        SDL_PushEvent(&event);
        taken = Taken(WM_MOUSEWHEEL, WM_MOUSEWHEEL);
        ASSERT_EQ(taken.size(), 1u) << wheel.y;
        EXPECT_EQ(HIWORD(taken[0].wParam), wheel.delta) << wheel.y;
        // The low word of wParam holds key and button flags, and none is held at this point.
        EXPECT_EQ(LOWORD(taken[0].wParam), 0) << wheel.y;
        // 107, 58 is the move's client point (7, 8) shifted by 100 and 50, the screen position of
        // the client origin that this expectation assumes.
        EXPECT_EQ(taken[0].lParam, MAKELPARAM(107, 58)) << wheel.y;
    }
}

// A click that activates is expected to arrive as the usual Windows sequence: WM_MOUSEACTIVATE
// asks the procedure, WM_ACTIVATE follows with WA_CLICKACTIVE, then the button message.
TEST_F(SdlAdapter, ClickOnAnInactiveWindowActivatesItFirst) {
    HWND window = MakeWindow();
    Drain();
    // Deactivating first means the window has to be activated by the click.
    SetActiveWindow(nullptr);
    // Calls records the procedure calls; clearing it here leaves only this step's calls for Seen.
    Calls().clear();
    // As a window manager reports it: focus, then the click, in one batch.
    PushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_GAINED);
    PushButton(window, SDL_BUTTON_LEFT, true, 5, 5);
    Drain();
    const auto seen = Seen({WM_MOUSEACTIVATE, WM_ACTIVATE, WM_LBUTTONDOWN});
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].message, static_cast<UINT>(WM_MOUSEACTIVATE));
    // WM_MOUSEACTIVATE packs the hit-test code in the low word of lParam and the triggering mouse
    // message in the high word.
    EXPECT_EQ(seen[0].lParam, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
    EXPECT_EQ(LOWORD(seen[1].wParam), WA_CLICKACTIVE);
    EXPECT_EQ(seen[2].message, static_cast<UINT>(WM_LBUTTONDOWN));
    // Releasing the button means the next press starts with nothing held.
    PushButton(window, SDL_BUTTON_LEFT, false, 5, 5);
    Drain();

    // A procedure may swallow the activating click.
    SetActiveWindow(nullptr);
    // Intercepts only WM_MOUSEACTIVATE, answering MA_ACTIVATEANDEAT; for every other message it
    // returns false, which leaves them to the default handling even though result was written.
    wintest::SetAnswer([](HWND, UINT message, WPARAM, LPARAM, LRESULT& result) {
        result = MA_ACTIVATEANDEAT;
        return message == WM_MOUSEACTIVATE;
    });
    Calls().clear();
    // No focus event this time, so the press alone must activate the window.
    PushButton(window, SDL_BUTTON_LEFT, true, 5, 5);
    Drain();
    EXPECT_TRUE(Seen({WM_LBUTTONDOWN}).empty());
    // Eating the click still activates: the window is active although no WM_LBUTTONDOWN reached
    // it.
    EXPECT_EQ(GetActiveWindow(), window);
}

// The cases run in order on one window and each starts from the state the previous one left.
// "Minimised again" therefore relies on the window already being iconic.
TEST_F(SdlAdapter, FocusMinimiseRestoreAndClose) {
    HWND window = MakeWindow(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE);
    Drain();
    ASSERT_EQ(GetForegroundWindow(), window);
    // The procedure keeps the window on WM_CLOSE, as the engine's does.
    wintest::SetAnswer([](HWND, UINT message, WPARAM, LPARAM, LRESULT& result) {
        result = 0;
        return message == WM_CLOSE;
    });

    struct TCase {
        const char* name;
        Uint8 event;
        std::vector<UINT> messages; // of the kinds below, in order
        std::vector<WPARAM> wParams;
        bool iconic;
        bool foreground;
    };
    // On focus loss WM_ACTIVATE comes before WM_ACTIVATEAPP; on focus gain the order is reversed.
    // Minimising sends WM_ACTIVATE with a nonzero high word, the minimised flag, and a second
    // minimise sends nothing. The close case leaves the window in the foreground because the
    // answer handles WM_CLOSE.
    const TCase cases[] = {
        {"focus lost",
         SDL_WINDOWEVENT_FOCUS_LOST,
         {WM_ACTIVATE, WM_ACTIVATEAPP, WM_KILLFOCUS},
         {WA_INACTIVE, FALSE, 0},
         false,
         false},
        {"focus gained",
         SDL_WINDOWEVENT_FOCUS_GAINED,
         {WM_ACTIVATEAPP, WM_ACTIVATE, WM_SETFOCUS},
         {TRUE, WA_ACTIVE, 0},
         false,
         true},
        {"minimised",
         SDL_WINDOWEVENT_MINIMIZED,
         {WM_SYSCOMMAND, WM_SIZE, WM_ACTIVATE, WM_ACTIVATEAPP, WM_KILLFOCUS},
         {SC_MINIMIZE, SIZE_MINIMIZED, MAKEWPARAM(WA_INACTIVE, 1), FALSE, 0},
         true,
         false},
        {"minimised again: no change", SDL_WINDOWEVENT_MINIMIZED, {}, {}, true, false},
        {"restored",
         SDL_WINDOWEVENT_RESTORED,
         {WM_SYSCOMMAND, WM_SIZE, WM_ACTIVATEAPP, WM_ACTIVATE, WM_SETFOCUS},
         {SC_RESTORE, SIZE_RESTORED, TRUE, WA_ACTIVE, 0},
         false,
         true},
        {"close button",
         SDL_WINDOWEVENT_CLOSE,
         {WM_SYSCOMMAND, WM_CLOSE},
         {SC_CLOSE, 0},
         false,
         true},
    };
    for (const TCase& item : cases) {
        // Clearing before each push limits Seen to the messages caused by that one event.
        Calls().clear();
        PushWindowEvent(window, item.event);
        Drain();
        std::vector<UINT> messages;
        std::vector<WPARAM> wParams;
        for (const TCall& call : Seen({WM_SYSCOMMAND, WM_SIZE, WM_ACTIVATE, WM_ACTIVATEAPP,
                                       WM_SETFOCUS, WM_KILLFOCUS, WM_CLOSE})) {
            messages.push_back(call.message);
            // WM_SETFOCUS and WM_KILLFOCUS carry a window handle in wParam, which varies from run
            // to run, so 0 is recorded in its place.
            wParams.push_back(
                call.message == WM_SETFOCUS || call.message == WM_KILLFOCUS ? 0 : call.wParam);
        }
        EXPECT_EQ(messages, item.messages) << item.name;
        EXPECT_EQ(wParams, item.wParams) << item.name;
        EXPECT_EQ(IsIconic(window) != FALSE, item.iconic) << item.name;
        EXPECT_EQ(GetForegroundWindow() == window, item.foreground) << item.name;
    }
    // The window survives the close case because WM_CLOSE was answered without destroying it.
    EXPECT_TRUE(IsWindow(window));
}

// The window is 488 x 368 with a sizing frame; the client size expected below, 480 x 360, leaves 4
// pixels of frame on each side.
TEST_F(SdlAdapter, WindowManagerResizeGoesThroughWindowPosChanging) {
    HWND window = MakeWindow(WS_POPUP | WS_THICKFRAME | WS_VISIBLE, false, 488, 368);
    Drain();
    // Pins every WM_WINDOWPOSCHANGING to the original outer size, overriding the size the SDL
    // event proposes.
    wintest::SetAnswer([](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT& result) {
        if (message != WM_WINDOWPOSCHANGING) {
            return false;
        }
        auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
        pos->cx = 488;
        pos->cy = 368;
        result = 0;
        return true;
    });
    // The user drags the border: SDL reports the new size; the procedure keeps its own.
    SDL_Window* sdl = SDL_GetWindowFromID(standin::SdlWindowId(window));
    ASSERT_NE(sdl, nullptr);
    // Resizing through SDL imitates the window manager changing the window before the event
    // arrives.
    SDL_SetWindowSize(sdl, 600, 500);
    PushWindowEvent(window, SDL_WINDOWEVENT_SIZE_CHANGED);
    Drain();
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 480);
    EXPECT_EQ(client.bottom, 360);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(sdl, &width, &height);
    // SDL's window is pushed back to the client size the procedure kept, not left at 600 x 500.
    EXPECT_EQ(width, 480);
    EXPECT_EQ(height, 360);
}

// A display mode set over the real screen is shown stretched over it: the pointer's places on the
// real screen come to the program in the mode's pixels, and stop being scaled once the mode is
// restored.
TEST_F(SdlAdapter, PointerOverAStretchedDisplayModeComesInTheModesPixels) {
    // The window and the mode are each half the real screen in both directions, so every native
    // coordinate is halved.
    const standin::TDesktop screen = standin::CurrentDesktop();
    const int width = screen.width / 2;
    const int height = screen.height / 2;
    HWND window = MakeWindow(WS_POPUP | WS_VISIBLE, false, width, height);
    ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOZORDER));
    Drain();
    // From here on GetSystemMetrics reports the mode's width, as the next line checks.
    standin::detail::SetDesktopMode(width, height, 32, 0);
    ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), width);

    struct TCase {
        const char* name;
        int nativeX, nativeY;
        int x, y; // in the mode, worked out by hand from the halved size
    };
    // Native points are divided by two: the screen's middle maps to the mode's middle, and
    // screen.width - 2 becomes width - 1 when the screen's width is even.
    const TCase cases[] = {
        {"the middle of the screen", screen.width / 2, screen.height / 2, width / 2, height / 2},
        {"the top left corner", 0, 0, 0, 0},
        {"a pixel from the bottom right", screen.width - 2, screen.height - 2, width - 1,
         height - 1},
    };
    for (const TCase& c : cases) {
        SDL_Event move{};
        move.type = SDL_MOUSEMOTION;
        move.motion.windowID = standin::SdlWindowId(window);
        move.motion.x = c.nativeX;
        move.motion.y = c.nativeY;
        ASSERT_EQ(SDL_PushEvent(&move), 1);
        // The button events also carry native coordinates and must come out scaled like the move.
        PushButton(window, SDL_BUTTON_LEFT, true, c.nativeX, c.nativeY);
        PushButton(window, SDL_BUTTON_LEFT, false, c.nativeX, c.nativeY);
        const std::vector<MSG> taken = Taken(WM_MOUSEFIRST, WM_MOUSELAST);
        // Three messages are expected, the move, the press and the release, all at the same point
        // in the mode.
        ASSERT_EQ(taken.size(), 3u) << c.name;
        for (const MSG& message : taken) {
            EXPECT_EQ(message.lParam, MAKELPARAM(c.x, c.y)) << c.name << " " << message.message;
        }
        POINT cursor{};
        // GetCursorPos also reports in the mode's pixels while the mode is set.
        ASSERT_TRUE(GetCursorPos(&cursor));
        EXPECT_EQ(cursor.x, c.x) << c.name;
        EXPECT_EQ(cursor.y, c.y) << c.name;
    }

    // Once the mode is restored, the same kind of move at (7, 8) must come through unscaled.
    standin::detail::RestoreDesktopMode();
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.windowID = standin::SdlWindowId(window);
    move.motion.x = 7;
    move.motion.y = 8;
    ASSERT_EQ(SDL_PushEvent(&move), 1);
    const std::vector<MSG> taken = Taken(WM_MOUSEMOVE, WM_MOUSEMOVE);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].lParam, MAKELPARAM(7, 8));
}

// A mode of another shape than the screen is shown in the largest centred rectangle of its shape,
// black bars beside it: the pointer goes through the same rectangle, and a click on a bar reaches
// no window.
TEST_F(SdlAdapter, PointerOverAModeOfAnotherShapeGoesThroughItsPicture) {
    // The expected values below are worked out for a 1024 x 768 screen, so the test stops on any
    // other size.
    const standin::TDesktop screen = standin::CurrentDesktop();
    ASSERT_EQ(screen.width, 1024);
    ASSERT_EQ(screen.height, 768);
    struct TCase {
        const char* name;
        int nativeX, nativeY;
        bool reached;
        int x, y; // in the mode
    };
    struct TMode {
        int width, height;
        std::vector<TCase> cases;
    };
    // 512 x 512 shows at 768 x 768 from x = 128; 800 x 300 at 1024 x 384 from y = 192.
    const TMode modes[] = {
        {512,
         512,
         {{"the picture's top left", 128, 0, true, 0, 0},
          {"the middle", 512, 384, true, 256, 256},
          {"the picture's bottom right", 895, 767, true, 511, 511},
          {"the left bar's last pixel", 127, 300, false, 0, 0},
          {"the right bar's first pixel", 896, 300, false, 0, 0}}},
        {800,
         300,
         {{"the picture's top left", 0, 192, true, 0, 0},
          {"the picture's bottom right", 1023, 575, true, 799, 299},
          {"the top bar", 500, 191, false, 0, 0},
          {"the bottom bar", 500, 576, false, 0, 0}}},
    };
    // Each mode gets its own window, moved to its size after the mode is set, and is torn down
    // with the mode restored before the next mode starts.
    for (const TMode& mode : modes) {
        HWND window = MakeWindow(WS_POPUP | WS_VISIBLE, false, mode.width, mode.height);
        standin::detail::SetDesktopMode(mode.width, mode.height, 32, 0);
        ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, mode.width, mode.height, SWP_NOZORDER));
        Drain();
        // The mode point is (native minus offset) divided by the scale, truncated. For 512 x 512
        // the scale is 1.5, so x = 895 gives (895 - 128) / 1.5 = 511.3, hence 511. For 800 x 300
        // it is 1.28, so y = 575 gives (575 - 192) / 1.28 = 299.2, hence 299.
        for (const TCase& c : mode.cases) {
            SDL_Event move{};
            move.type = SDL_MOUSEMOTION;
            move.motion.windowID = standin::SdlWindowId(window);
            move.motion.x = c.nativeX;
            move.motion.y = c.nativeY;
            ASSERT_EQ(SDL_PushEvent(&move), 1);
            PushButton(window, SDL_BUTTON_LEFT, true, c.nativeX, c.nativeY);
            PushButton(window, SDL_BUTTON_LEFT, false, c.nativeX, c.nativeY);
            const std::vector<MSG> taken = Taken(WM_MOUSEFIRST, WM_MOUSELAST);
            // A point on a bar produces no messages at all, neither the move nor the buttons.
            ASSERT_EQ(taken.size(), c.reached ? 3u : 0u) << c.name;
            for (const MSG& message : taken) {
                EXPECT_EQ(message.lParam, MAKELPARAM(c.x, c.y)) << c.name << " " << message.message;
            }
        }
        standin::detail::RestoreDesktopMode();
        DestroyWindow(window);
        Drain();
    }
}

} // namespace
