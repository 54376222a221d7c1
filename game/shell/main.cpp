// The program. Its entry starts the program around WinMain, which stores the game's settings and
// runs the engine with the crash-guarded game main.
#include "engine/system/enginemain.h"
#include "game/shell/GCrashGuard.h"
#include "game/shell/GameMain.h"
#include "game/shell/ProgramMain.h"
#include "platform/win32/windows.h"

// The exit status is the code of the quit that ended the game: a start that failed ends as one.
int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand) {
    SetGameSettings();
    return EngineMain(instance, previous, commandLine, showCommand, &GuardedGameMain, false);
}

int main(int argc, char** argv) {
    return ProgramMain(argc, argv, &WinMain);
}
