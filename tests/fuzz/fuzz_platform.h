// The platform record the game's fuzz targets run on. Main thread only.
#pragma once

#include "engine/system/win32platform.h"
#include "platform/win32/windows.h"

// A record of this process without its cursor thread. The thread redraws the cursor on the real
// clock while inputs run; what it allocates and frees in the middle of an input makes libFuzzer
// search for leaks after that input, which costs several times the input itself.
inline TWin32Platform* NewFuzzRecord() {
    static char commandLine[1] = "";
    auto* record =
        new TWin32Platform(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWNORMAL, true);
    record->StopCursorThread();
    return record;
}
