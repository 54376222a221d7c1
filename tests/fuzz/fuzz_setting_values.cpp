// Reads a settings.xml and a display.xml made from the input as the program reads them at
// start-up, on a platform with its display open: each setting set runs its hook ("cheatcode" is
// deciphered, "viewportscale", "memorymax" and "vsync" reach the window record, the log and the
// display), and the display state reads display.xml. With an even first byte the rest is
// settings.xml itself; otherwise it gives, each as a length byte and that many bytes, the
// viewport scale, the memory limit, the vsync switch and the display file's LowMemoryVideo value;
// then a kind byte and a cheat text. The cheat code is, by the kind, this computer's id enciphered,
// the text enciphered, or the text as it is. A cheat code that deciphers to this computer's id
// turns cheat mode on, and any other code leaves it off.
#include "engine/core/cipher.h"
#include "engine/core/settings.h"
#include "engine/media/dxdisplayhandler.h"
#include "engine/media/media.h"
#include "engine/media/renderer.h"
#include "engine/system/medialink.h"
#include "engine/system/platform.h"
#include "engine/system/win32platform.h"
#include "engine/ui/windowsystem.h"
#include "platform/win32/standin.h"
#include "platform/win32/windows.h"
#include "tests/fuzz/fuzz_bytes.h"
#include "tests/fuzz/fuzz_platform.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kKey[] = "Jm5sD3fKq8Vb";

std::string Field(TFuzzBytes& input) {
    std::string field;
    for (int n = input.Byte(); n > 0 && !input.Empty(); --n) {
        field += static_cast<char>(input.Byte());
    }
    return field;
}

bool Printable(const std::string& text) {
    for (const char c : text) {
        if (c < 32 || c > 126) {
            return false;
        }
    }
    return true;
}

std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string Enciphered(const std::string& text) {
    TCipher cipher{str(kKey)};
    const int n = static_cast<int>(text.size());
    std::string out(static_cast<size_t>(cipher.Encrypt(text.data(), n, nullptr, 0, true)), '\0');
    cipher.Encrypt(text.data(), n, out.data(), static_cast<int>(out.size()), true);
    out.resize(out.size() - 1); // its zero byte
    return out;
}

void WriteFile(const std::string& name, const std::string& bytes) {
    std::FILE* out = std::fopen(name.c_str(), "wb");
    if (out == nullptr) {
        std::abort();
    }
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
}

TWin32Platform* gRecord = nullptr;

// The settings file as the platform reads it at start-up, with its hooks running, then the display
// file as the display reads it when it is made.
void Load(bool expectCheats, bool cheatsKnown) {
    // Only what the platform set at start, before and after: nothing an input set stays.
    static const str id = GetSetting("computerid");
    ClearSettings();
    SetSetting("computerid", id);
    LoadSettingsFile("::assets/settings.xml");
    // Set again where the program has it set later: the code must be checked against it.
    SetSetting("encryptionkey", kKey);
    if (cheatsKnown && IsEnabled("cheatmode") != expectCheats) {
        std::abort(); // the cheat code was judged wrongly
    }
    TPlatformData display;
    ClearSettings();
    SetSetting("computerid", id);
}

} // namespace

// A private working folder holds assets/settings.xml and display.xml; nothing else is there.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    char pattern[] = "/tmp/stellagrim-fuzz-settings-XXXXXX";
    if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0 || mkdir("assets", 0777) != 0) {
        std::abort();
    }
    standin::TDesktop desktop;
    desktop.width = 1024;
    desktop.height = 768;
    standin::SetDesktop(desktop);
    standin::SetFakeTime(1000);
    RegisterMedia();
    RegisterWindowSystem();
    gRecord = NewFuzzRecord();
    // The record moves to the program's folder; "-wd=" would bring it to the private one.
    if (chdir(pattern) != 0) {
        std::abort();
    }
    CopyPath(gRecord->mUserFolder, pattern);
    CopyPath(gRecord->mCommonFolder, pattern);
    auto* platform = new TPlatform(gRecord);
    platform->CreateMainWindow();
    CreateRenderer();
    platform->SetDisplay(64, 48, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 1 << 16) {
        return 0;
    }
    TFuzzBytes input(data + 1, size - 1);
    std::remove("display.xml");
    if (data[0] % 2 == 0) {
        WriteFile("assets/settings.xml", std::string(input.Rest()));
        Load(false, false);
        return 0;
    }
    const std::string scale = Field(input);
    const std::string memory = Field(input);
    const std::string vsync = Field(input);
    const std::string lowMemory = Field(input);
    const uint8_t cheatKind = input.Byte();
    const std::string cheat = Field(input);
    const bool ownId = cheatKind % 3 == 0;
    std::string code = cheatKind % 3 == 1 ? Enciphered(cheat) : cheat;
    WriteFile("display.xml", "<Settings LowMemoryVideo=\"" + Escaped(lowMemory) + "\"/>");
    std::string settings = "<?xml version=\"1.0\"?>\n<settings><viewportscale>" + Escaped(scale) +
                           "</viewportscale><memorymax>" + Escaped(memory) + "</memorymax><vsync>" +
                           Escaped(vsync) + "</vsync>";
    if (ownId) {
        code = Enciphered(GetSetting("computerid").CStr());
    }
    settings += "<cheatcode>" + Escaped(code) + "</cheatcode></settings>";
    WriteFile("assets/settings.xml", settings);
    // An enciphered text deciphers to itself up to its first zero byte.
    const bool expected =
        ownId || cheat.substr(0, cheat.find('\0')) == GetSetting("computerid").CStr();
    // The reader takes a byte of 192 or more with the bytes after it as one character: a value
    // with one may swallow the markup after it. Printable ASCII values leave the document whole.
    const bool whole = Printable(scale) && Printable(memory) && Printable(vsync);
    Load(expected, whole && cheatKind % 3 != 2);
    return 0;
}
