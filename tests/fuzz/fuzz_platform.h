// What the game's fuzz targets run on: the platform record and the player profiles. Main thread
// only.
#pragma once

#include "engine/core/random.h"
#include "engine/system/win32platform.h"
#include "game/common/GUserManager.h"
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

// The player profiles, which the game has from start-up on: without them each read of a player's
// value (every level start reads some) loads and decrypts the preference file again.
inline void StartUserManager() {
    static TRandom random;
    CreateUserManager(random);
}
