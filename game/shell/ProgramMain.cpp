#include "game/shell/ProgramMain.h"

#include "engine/media/media.h"
#include "engine/ui/windowsystem.h"
#include "game/shell/GCrashGuard.h"

#include <string>

namespace {

// The arguments after the program name, blank-separated. A value with blanks is quoted after its
// switch's '=' ("-wd=\"my folder\""), as the engine reads such switches; a plain argument whole.
std::string JoinArguments(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!line.empty()) {
            line += ' ';
        }
        if (argument.find(' ') == std::string::npos) {
            line += argument;
            continue;
        }
        const size_t equals = argument.find('=');
        const size_t split = equals == std::string::npos ? 0 : equals + 1;
        line += argument.substr(0, split) + '"' + argument.substr(split) + '"';
    }
    return line;
}

} // namespace

int ProgramMain(int argc, char** argv, TWinMainProc winMain) {
    // Before anything may throw: start-up and shut-down run outside the guard, and so do the
    // engine's other threads.
    EndUncaughtExceptionsAsCrashes();
    // The layers above the platform register what it creates of them before anything starts.
    RegisterMedia();
    RegisterWindowSystem();
    std::string commandLine = JoinArguments(argc, argv);
    return winMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWNORMAL);
}
