// Feeds a command line (the bytes up to the first zero) to the readers of its switches as the
// program has them: "-wd=" moves the working folder at start-up, "options=" stores settings,
// "-host=" names the program that opens an address for an embedded game, and "-pq=" turns on the
// hosted mode that the window and the address opening ask about. An address is always opened by
// one program, whose name holds no blank and fits a path, with the address as its parameter.
#include "engine/core/settings.h"
#include "engine/media/media.h"
#include "engine/system/enginemain.h"
#include "engine/system/medialink.h"
#include "engine/system/platform.h"
#include "engine/system/win32platform.h"
#include "engine/ui/windowsystem.h"
#include "platform/win32/standin.h"
#include "platform/win32/windows.h"
#include "tests/fuzz/fuzz_platform.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

const char kAddress[] = "http://127.0.0.1/fuzz";

std::string gHome;
TWin32Platform* gRecord = nullptr;
TPlatform* gPlatform = nullptr;

} // namespace

// The user folder lies below a private home folder, which is also the working folder again after
// each input; nothing is started for an address.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    char pattern[] = "/tmp/stellagrim-fuzz-switches-XXXXXX";
    if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) {
        std::abort();
    }
    gHome = pattern;
    setenv("HOME", pattern, 1);
    standin::RecordShellExecute(true);
    standin::SetFakeTime(1000);
    RegisterMedia();
    RegisterWindowSystem();
    gRecord = NewFuzzRecord();
    gPlatform = new TPlatform(gRecord);
    gPlatform->CreateMainWindow();
    // The record moved to the program's folder.
    return chdir(pattern);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const std::string line(text, strnlen(text, size));
    gCommandLine = line.c_str();

    gRecord->mEmbedded = false;
    SetWorkingDirectory(gRecord, gRecord->mGameName);
    StoreOptions(line.c_str());
    gPlatform->IsForeground();
    gPlatform->IsFullScreen();

    standin::TakeShellExecutes();
    for (const bool embedded : {false, true}) {
        gRecord->mEmbedded = embedded;
        gPlatform->LaunchUrl(kAddress);
        const std::vector<standin::TShellExecuteRecord> launched = standin::TakeShellExecutes();
        if (launched.size() != 1) {
            std::abort(); // an address opened by no program or by several
        }
        const standin::TShellExecuteRecord& program = launched.front();
        if (embedded &&
            (program.file.empty() || program.file.size() >= MAX_PATH ||
             program.file.find(' ') != std::string::npos || program.parameters != kAddress)) {
            std::abort(); // the host program's name is cut wrongly
        }
    }
    gRecord->mEmbedded = false;
    gCommandLine = "";
    // Settings the options made would pile up from input to input.
    ClearSettings();
    if (chdir(gHome.c_str()) != 0) {
        std::abort();
    }
    return 0;
}
