// What another process of the user can send the game over the local sockets: raw bytes and
// well-formed requests to the main window's published socket (as FindWindowA of a second instance
// reaches it), and messages a portal host posts to a window of ours it holds. After each step the
// game reads what arrived as it does while playing: one event at a time from the platform's event
// source, each handed to the window manager, until the source is idle. The game runs in the MSN
// portal mode, so that the host's WM_USER events reach the portal handler. ASan watches it all.
//
// The sockets live in a runtime folder of this process's own. The bytes are a series of steps;
// the first byte of each picks what it sends.
#include "engine/media/media.h"
#include "engine/system/gamestate.h"
#include "engine/system/platform.h"
#include "engine/system/portal.h"
#include "engine/system/win32platform.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowscript.h"
#include "engine/ui/windowsystem.h"
#include "platform/win32/remotewire.h"
#include "platform/win32/runtimefolder.h"
#include "platform/win32/standin.h"
#include "platform/win32/userstate.h"
#include "platform/win32/windows.h"
#include "tests/fuzz/fuzz_bytes.h"
#include "tests/fuzz/fuzz_display.h"
#include "tests/fuzz/fuzz_lua.h"
#include "tests/fuzz/fuzz_platform.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Expect(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// The messages the game's window procedure and event source read, the stand-in's own remote
// requests, and the portal host's.
const UINT kMessages[] = {
    WM_USER,
    WM_USER + 2,
    WM_USER + 100,
    WM_CLOSE,
    WM_DESTROY,
    WM_QUIT,
    WM_SIZE,
    WM_PAINT,
    WM_ERASEBKGND,
    WM_ACTIVATEAPP,
    WM_ACTIVATE,
    WM_SETCURSOR,
    WM_MOUSEACTIVATE,
    WM_WINDOWPOSCHANGING,
    WM_WINDOWPOSCHANGED,
    WM_DISPLAYCHANGE,
    WM_NCHITTEST,
    WM_TIMER,
    WM_INITMENUPOPUP,
    WM_MOUSEMOVE,
    WM_MOUSELEAVE,
    WM_MOUSEHOVER,
    WM_MOUSEWHEEL,
    WM_LBUTTONDOWN,
    WM_LBUTTONUP,
    WM_RBUTTONDOWN,
    WM_RBUTTONUP,
    WM_MBUTTONDOWN,
    WM_MBUTTONUP,
    WM_XBUTTONDOWN,
    WM_XBUTTONUP,
    WM_CAPTURECHANGED,
    WM_KEYDOWN,
    WM_KEYUP,
    WM_CHAR,
    WM_SYSKEYDOWN,
    WM_SYSCOMMAND,
    WM_SETTEXT,
    WM_GETTEXT,
    WM_NCCREATE,
    WM_CREATE,
    WM_NCACTIVATE,
    WM_SHOWWINDOW,
    STANDIN_REMOTE_FOREGROUND,
    STANDIN_REMOTE_SHOW,
};
constexpr size_t kMessageCount = sizeof kMessages / sizeof kMessages[0];

constexpr std::uintptr_t kHostHandle = 0x5A0001;

std::string gWindowSocket;
standin::THostWindow* gHost = nullptr;

UINT Message(TFuzzBytes& bytes) {
    const uint8_t pick = bytes.Byte();
    if (pick < kMessageCount * 3) {
        return kMessages[pick % kMessageCount];
    }
    const unsigned low = bytes.Byte();
    return low | static_cast<unsigned>(bytes.Byte()) << 8;
}

// A parameter: small values most of the time, any 64 bits else.
std::uint64_t Parameter(TFuzzBytes& bytes) {
    const uint8_t kind = bytes.Byte();
    if ((kind & 3) != 0) {
        const unsigned low = bytes.Byte();
        return low | static_cast<unsigned>(bytes.Byte()) << 8 |
               static_cast<std::uint64_t>(kind >> 2) << 16;
    }
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) {
        bits |= static_cast<std::uint64_t>(bytes.Byte()) << (8 * i);
    }
    return bits;
}

// One connection to the published socket: the bytes out, our end closed for writing, the answer
// read. The listener reads a whole request or stops at the end of what came.
void SendToWindow(const std::string& bytes) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    Expect(gWindowSocket.size() < sizeof address.sun_path);
    std::memcpy(address.sun_path, gWindowSocket.c_str(), gWindowSocket.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    Expect(fd >= 0);
    Expect(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t sent = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (sent <= 0) {
            break;
        }
        at += static_cast<size_t>(sent);
    }
    shutdown(fd, SHUT_WR);
    unsigned char answer = 0;
    while (recv(fd, &answer, 1, 0) > 0) {
    }
    close(fd);
}

void SendRequest(TFuzzBytes& bytes) {
    standin::detail::TRemoteWire wire{};
    const uint8_t op = bytes.Byte();
    // Mostly requests; some queries and some of any operation.
    wire.op = op % 8 == 0 ? standin::detail::kRemoteQuery
                          : (op % 8 == 1 ? op >> 3 : standin::detail::kRemoteRequest);
    wire.message = Message(bytes);
    wire.wParam = Parameter(bytes);
    wire.lParam = static_cast<std::int64_t>(Parameter(bytes));
    std::string title;
    if (wire.op == standin::detail::kRemoteQuery) {
        for (int n = bytes.Byte() % 16; n > 0; --n) {
            title += static_cast<char>(bytes.Byte());
        }
        wire.hasTitle = 1;
        wire.titleLength = static_cast<std::uint32_t>(title.size());
    }
    std::string out(reinterpret_cast<const char*>(&wire), sizeof wire);
    SendToWindow(out + title);
}

// Every event the source has, each to the window manager, until it is idle. While the portal
// holds the game paused the source only pumps messages until a resume comes; here the messages
// are dispatched directly then, as it would.
void ReadEvents(TPlatform& platform) {
    for (int n = 0; n < 256; ++n) {
        TGameState* state = TGameState::Peek();
        if (state != nullptr && state->IsBusy()) {
            MSG message;
            if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
                return;
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
            continue;
        }
        TEvent event;
        platform.GetEvent(&event);
        if (event.type == kEventIdle) {
            return;
        }
        if (TWindowManager* manager = GetWindowManager()) {
            manager->HandleEvent(event);
        }
    }
}

TPlatform* gPlatform = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // What ends the process at once (a call the game cannot make) keeps its input.
    standin::SetTerminateHook([](UINT) { std::abort(); });
    char folder[] = "/tmp/fuzz_remote_XXXXXX";
    Expect(mkdtemp(folder) != nullptr);
    standin::SetRuntimeFolder(folder);
    standin::SetFakeTime(1000);
    RegisterMedia();
    RegisterWindowSystem();
    TWin32Platform* record = NewFuzzRecord();
    MainWindowClassName() = "FuzzRemote_WNDCLASS";
    gPlatform = new TPlatform(record);
    fuzz_display::Start(*gPlatform, 64, 64);
    if (GetWindowManager() != nullptr && GetWindowManager()->GetRootWindow() == nullptr) {
        GetWindowManager()->CreateRootScreen(64, 64);
    }
    EnableMsnMode();
    // The game state owns the portal handler; the program deletes it at its end, and so do we.
    std::atexit([] { delete TGameState::Peek(); });
    std::string className = "fuzzremote_wndclass";
    gWindowSocket = standin::detail::RuntimeFileName("window", className, ".sock");
    Expect(access(gWindowSocket.c_str(), F_OK) == 0);
    // A window of ours held by a portal host: the host's messages arrive in it.
    gHost = new standin::THostWindow;
    Expect(gHost->Open(kHostHandle, 64, 64));
    HWND held = CreateWindowExA(0, MainWindowClassName().CStr(), "held", WS_CHILD | WS_VISIBLE, 0,
                                0, 64, 64, reinterpret_cast<HWND>(kHostHandle), nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    Expect(held != nullptr);
    SetWindowLongPtrA(held, 0, reinterpret_cast<LONG_PTR>(gPlatform));
    Expect(gHost->AttachedCount() == 1);
    // The portal's commands go to the host, as when the host started the game.
    gPortalHostWindow = reinterpret_cast<HWND>(kHostHandle);
    // The event source's first call announces the session, after which the host pauses the game
    // until it resumes it; the host here resumes at once.
    TGameState::Get()->SendCommand("sessionready", 0);
    TGameState::Get()->SendCommand("windowmessage", 5);
    ReadEvents(*gPlatform);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzBytes bytes(data, size);
    for (int step = 0; step < 32 && !bytes.Empty(); ++step) {
        switch (bytes.Byte() % 4) {
        case 0: {
            std::string raw;
            for (int n = bytes.Byte() % 48; n > 0; --n) {
                raw += static_cast<char>(bytes.Byte());
            }
            SendToWindow(raw);
            break;
        }
        case 1:
            SendRequest(bytes);
            break;
        case 2: {
            const UINT message = Message(bytes);
            const auto wParam = static_cast<WPARAM>(Parameter(bytes));
            gHost->Post(message, wParam, static_cast<LPARAM>(Parameter(bytes)));
            break;
        }
        default:
            standin::AdvanceTime(bytes.Byte() * 40u);
            break;
        }
        ReadEvents(*gPlatform);
    }
    // What the host heard from the game is dropped.
    gHost->TakeMessages();
    // No script waits here, so the messages queued for its next wait are dropped as a script's
    // FlushMessages drops them, and the input's garbage is freed within the input: else both
    // stay to the next input, and libFuzzer takes that for a leak and stops looking for leaks.
    if (TWindowScript* script = GetWindowManager()->GetWindowScript()) {
        script->DoLuaString("gCommandQueue = {} gMessageQueue = {}");
        FreeLuaGarbage(script->GetState());
    }
    return 0;
}
