// Whose the display's video is: the main thread's, whichever thread asks something of it first.
// The engine's cursor and sound threads run before the main window exists; had one of them started
// the video, the main thread's frames would be drawn and never shown. Each case runs in a process
// of its own, whose video nobody has started yet.
#include "platform/directx/ddraw.h"
#include "platform/directx/standin_directx.h"
#include "platform/win32/standin.h"
#include "platform/win32/windows.h"
#include "tests/fixtures/childprocess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

enum : int {
    kNoWindow = 70,
    kNoPrimary = 71,
    kNotShown = 72,
    kWrongPicture = 73,
};

LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeWindow() {
    return CreateWindowExA(0, "VideoThreadTest", "video", WS_POPUP | WS_VISIBLE, 10, 10, 8, 8,
                           nullptr, nullptr, nullptr, nullptr);
}

// What another thread does first, as FIRST_CALL names it.
void AskFirst(const std::string& call) {
    if (call == "desktop") {
        GetSystemMetrics(SM_CXSCREEN);
    } else if (call == "box") {
        MessageBoxA(nullptr, "first", "Box", MB_OK);
    } else if (call == "clipboard") {
        IsClipboardFormatAvailable(CF_TEXT);
    } else if (call == "window") {
        // Gone with its thread, as a window is.
        DestroyWindow(MakeWindow());
    }
}

// Another thread asks first; then the main thread opens its window and a primary, fills it and
// pumps: the picture must be shown.
CHILD_ENTRY(VideoAskedFirstElsewhere) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = &PlainProc;
    windowClass.lpszClassName = "VideoThreadTest";
    RegisterClassA(&windowClass);
    const std::string call = std::getenv("FIRST_CALL");
    std::thread([&call] { AskFirst(call); }).join();

    HWND window = MakeWindow();
    if (window == nullptr) {
        return kNoWindow;
    }
    void* object = nullptr;
    if (DirectDrawCreateEx(nullptr, &object, IID_IDirectDraw7, nullptr) != DD_OK) {
        return kNoPrimary;
    }
    auto* directDraw = static_cast<IDirectDraw7*>(object);
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface7* primary = nullptr;
    int result = kNoPrimary;
    if (directDraw->SetCooperativeLevel(window, DDSCL_NORMAL) == DD_OK &&
        directDraw->CreateSurface(&desc, &primary, nullptr) == DD_OK) {
        DDBLTFX fill{};
        fill.dwSize = sizeof fill;
        fill.dwFillColor = 0x336699;
        primary->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fill);
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
        const standin::TScreenImage shown = standin::ShownScreen();
        result = standin::TakePresentCount() == 0 || shown.pixels.empty() ? kNotShown
                 : shown.width != 8 || shown.height != 8 || shown.pixels[0] != 0xFF336699u
                     ? kWrongPicture
                     : 0;
        primary->Release();
    }
    directDraw->Release();
    DestroyWindow(window);
    return result;
}

TEST(VideoThread, TheMainThreadShowsItsFramesWhoeverAskedFirst) {
    for (const char* call : {"desktop", "box", "clipboard", "window"}) {
        const pid_t child = testing_fixtures::SpawnChild(
            "VideoAskedFirstElsewhere",
            {std::string("FIRST_CALL=") + call, "SDL_VIDEODRIVER=dummy"});
        ASSERT_GT(child, 0);
        EXPECT_EQ(testing_fixtures::WaitForProcess(child, 120), 0) << call;
    }
}

} // namespace
