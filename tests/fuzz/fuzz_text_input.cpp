// Feeds text from outside the program to a text edit that has the focus: typed text as the text
// events of the window system (UTF-8 or not, up to 31 bytes an event), through the platform's
// event source and the window manager, and pasted text, both as the clipboard of the desktop
// holds it (UTF-8 or not) and as the program itself put it there. The first byte chooses the
// UTF-8 mode of the event source, a password edit and the edit's length limit; then each step is
// a kind byte, a length byte and the text. The edit holds only what it may hold; text the program
// put on the clipboard comes back as it was, and printable ASCII is pasted as it is.
#include "engine/core/event.h"
#include "engine/media/dxdisplayhandler.h"
#include "engine/media/media.h"
#include "engine/media/renderer.h"
#include "engine/system/medialink.h"
#include "engine/system/platform.h"
#include "engine/system/win32platform.h"
#include "engine/ui/textedit.h"
#include "engine/ui/window.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowsystem.h"
#include "platform/win32/standin.h"
#include "platform/win32/windows.h"
#include "tests/fuzz/fuzz_bytes.h"
#include "tests/fuzz/fuzz_platform.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

TWin32Platform* gRecord = nullptr;
TPlatform* gPlatform = nullptr;

TWindowManager* Manager() {
    return static_cast<TWindowManager*>(gRecord->mWindowManager);
}

// The events the platform makes of what waits in its queue, handed to the window manager.
void Pump() {
    TEvent event;
    for (int i = 0; i < 2000; ++i) {
        gPlatform->GetEvent(&event);
        if (event.type == kEventIdle) {
            return;
        }
        Manager()->HandleEvent(event);
    }
}

bool Printable(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 32 && c < 127; });
}

void CheckHeld(const TTextEdit& edit) {
    const str text = edit.GetText();
    if (text.Length() > std::max(edit.GetLengthLimit(), 0)) {
        std::abort(); // longer than its limit
    }
    for (int i = 0; i < text.Length(); ++i) {
        const auto byte = static_cast<uint8_t>(text[i]);
        if (byte < 32 || (byte >= 128 && !edit.IsPassword())) {
            std::abort(); // a byte the edit never takes
        }
    }
}

void Paste(TTextEdit& edit, const std::string& clipboard) {
    const str before = edit.GetText();
    edit.OnKeyDown('V', kModCtrl);
    if (!clipboard.empty() && Printable(clipboard)) {
        const std::string expected =
            clipboard.substr(0, static_cast<size_t>(std::max(edit.GetLengthLimit(), 0)));
        if (!(edit.GetText() == str(expected.c_str()))) {
            std::abort(); // printable text was not pasted as it is
        }
    } else if (clipboard.empty() && !(edit.GetText() == before)) {
        std::abort(); // nothing to paste changed the text
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    standin::TDesktop desktop;
    desktop.width = 1024;
    desktop.height = 768;
    standin::SetDesktop(desktop);
    standin::SetFakeTime(1000);
    RegisterMedia();
    RegisterWindowSystem();
    gRecord = NewFuzzRecord();
    gPlatform = new TPlatform(gRecord);
    gPlatform->CreateMainWindow();
    CreateRenderer();
    gPlatform->SetDisplay(kWidth, kHeight, false);
    Pump();
    TRenderer* renderer = TRenderer::Existing();
    if (renderer == nullptr || !renderer->GetDisplayHandler().IsReady()) {
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzBytes input(data, size);
    const uint8_t flags = input.Byte();
    gRecord->mUtf8Mode = (flags & 1) != 0;

    delete gRecord->mWindowManager;
    gRecord->mWindowManager = new TWindowManager;
    Manager()->CreateRootScreen(kWidth, kHeight);
    auto* dialog = new TModalWindow;
    dialog->SetSize(kWidth, kHeight);
    Manager()->PushModal(dialog);
    auto* edit = new TTextEdit;
    edit->SetSize(kWidth, 20);
    dialog->AddChild(edit, true);
    edit->SetPassword((flags & 2) != 0);
    edit->SetLengthLimit(input.Byte());
    edit->Attach();
    Manager()->SetFocus(edit);

    bool typed = false;
    for (int step = 0; step < 64 && !input.Empty(); ++step) {
        const uint8_t kind = input.Byte() % 3;
        std::string text;
        for (int n = input.Byte(); n > 0 && !input.Empty(); --n) {
            text += static_cast<char>(input.Byte());
        }
        text.resize(std::strlen(text.c_str())); // a C string on every path
        if (kind == 0) {
            if (!standin::PushTypedText(gRecord->mMainWindow, text)) {
                std::abort();
            }
            typed = true;
            continue;
        }
        if (typed) {
            Pump();
            typed = false;
            CheckHeld(*edit);
        }
        if (kind == 1) {
            standin::SetDesktopClipboardText(text);
            Paste(*edit, text);
        } else {
            if (!gPlatform->SetClipboardText(str(text.c_str()))) {
                std::abort();
            }
            if (!(gPlatform->GetClipboardText() == str(text.c_str()))) {
                std::abort(); // the program's own text came back otherwise
            }
            Paste(*edit, text);
        }
        CheckHeld(*edit);
    }
    if (typed) {
        Pump();
        CheckHeld(*edit);
    }
    return 0;
}
