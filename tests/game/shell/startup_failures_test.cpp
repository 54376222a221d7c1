// Start-ups that cannot reach their first screen, each in a process of its own started as the
// program starts: each ends within seconds with a failure status and says why on the error output
// and in the log.
#include "engine/media/media.h"
#include "engine/system/enginemain.h"
#include "engine/ui/windowsystem.h"
#include "game/shell/GCrashGuard.h"
#include "game/shell/GameMain.h"
#include "platform/directx/standin_directx.h"
#include "platform/win32/standin.h"
#include "tests/fixtures/childprocess.h"
#include "tests/fixtures/tempdir.h"
#include "tests/fixtures/testpaths.h"
#include "tests/game/game_harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace startup_failures_test {

namespace fs = std::filesystem;

// The program's entry, with the error output kept in a file for the parent and the display made to
// fail when asked.
CHILD_ENTRY(ProgramStart) {
    const int errors = open(std::getenv("STARTUP_ERRORS"), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(errors, 2);
    close(errors);
    standin::SetRuntimeFolder(std::getenv("STARTUP_RUNTIME"));
    if (std::getenv("STARTUP_FAIL_DISPLAY") != nullptr) {
        standin::SetFault(nullptr, "IDirectDraw7::SetCooperativeLevel", DDERR_GENERIC, false);
    }
    RegisterMedia();
    RegisterWindowSystem();
    SetGameSettings();
    std::string line = std::getenv("STARTUP_LINE");
    return EngineMain(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOWNORMAL,
                      &GuardedGameMain, false);
}

// A first menu that shows nothing and waits for good, unless something ends the start first.
const char kMainLoop[] = "return function() DoMainWindow('scripts/menu.lua') end\n";

void CopyDemoAssets(const fs::path& to) {
    fs::copy(testing_fixtures::SourceDir() / "assets", to / "assets", fs::copy_options::recursive);
}

TEST(StartupFailuresTest, AStartThatCannotShowItsFirstScreenEndsWithAFailureAndSaysWhy) {
    struct TCase {
        const char* what;
        // Makes the game folder.
        void (*make)(const fs::path& game);
        const char* extraSwitch;
        bool failDisplay;
        // In the error output.
        std::vector<std::string> told;
        // In the log (a game inside a host window writes none).
        std::vector<std::string> logged;
    };
    const TCase cases[] = {
        {"every asset file empty",
         [](const fs::path& game) {
             CopyDemoAssets(game);
             for (const auto& entry : fs::recursive_directory_iterator(game / "assets")) {
                 if (entry.is_regular_file()) {
                     fs::resize_file(entry.path(), 0);
                 }
             }
         },
         "",
         false,
         {"script file 'scripts/mainloop.lua' is empty"},
         {"script file 'scripts/mainloop.lua' is empty"}},
        {"a first menu that does not compile",
         [](const fs::path& game) {
             CopyDemoAssets(game);
             std::ofstream(game / "assets/scripts/mainmenu.lua") << "MakeDialog{\n  name = = 1\n";
         },
         "",
         false,
         {"scripts/mainmenu.lua:2:"},
         {"Lua error: scripts/mainmenu.lua:2:", "scripts/mainmenu.lua"}},
        {"an empty first menu",
         [](const fs::path& game) {
             CopyDemoAssets(game);
             fs::resize_file(game / "assets/scripts/mainmenu.lua", 0);
         },
         "",
         false,
         {"script file 'scripts/mainmenu.lua' is empty"},
         {"script file 'scripts/mainmenu.lua' is empty"}},
        {"a first menu that fails while it is built",
         [](const fs::path& game) {
             CopyDemoAssets(game);
             std::ofstream(game / "assets/scripts/mainmenu.lua") << "\nerror('menu broken')\n";
         },
         "",
         false,
         {"scripts/mainmenu.lua:2: menu broken"},
         {"scripts/mainmenu.lua:2: menu broken", "the game ends"}},
        {"no first menu",
         [](const fs::path& game) {
             CopyDemoAssets(game);
             fs::remove(game / "assets/scripts/mainmenu.lua");
         },
         "",
         false,
         {"script file 'scripts/mainmenu.lua' not found"},
         {"script file 'scripts/mainmenu.lua' not found"}},
        {"a display whose fall-back fails too",
         [](const fs::path& game) {
             std::ofstream(game / "assets/strings.xml") << game_harness::kStrings;
             std::ofstream(game / "assets/scripts/mainloop.lua") << kMainLoop;
             std::ofstream(game / "assets/scripts/menu.lua") << "SetWindowName('menu')\n";
         },
         "",
         true,
         {"Failed to initialize window. Please try running the game again."},
         {"ERROR FALLBACK FAILED"}},
        {"a host window that is no window",
         [](const fs::path& game) {
             std::ofstream(game / "assets/strings.xml") << game_harness::kStrings;
             std::ofstream(game / "assets/scripts/mainloop.lua") << kMainLoop;
         },
         " -wnd=fffffff0",
         false,
         {"-wnd=fffffff0"},
         {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        testing_fixtures::TempDir home;
        testing_fixtures::TempDir runtime;
        testing_fixtures::TempDir game;
        fs::create_directories(game.Path() / "assets/scripts");
        c.make(game.Path());
        const std::string errors = (home.Path() / "errors.txt").string();
        std::vector<std::string> environment = {
            "HOME=" + home.Path().string(), "STARTUP_RUNTIME=" + runtime.Path().string(),
            "STARTUP_ERRORS=" + errors, "STARTUP_LINE=-wd=" + game.Path().string() + c.extraSwitch};
        if (c.failDisplay) {
            environment.emplace_back("STARTUP_FAIL_DISPLAY=1");
        }
        const pid_t child = testing_fixtures::SpawnChild("ProgramStart", environment);
        ASSERT_GT(child, 0);
        const int code = testing_fixtures::WaitForProcess(child, 30);
        std::stringstream told;
        told << std::ifstream(errors).rdbuf();
        const std::string log = home.Read(".local/share/Vorlane/VorlaneMarivell/logfile.txt");
        EXPECT_NE(code, -1) << "it did not end by itself within 30 seconds\n" << told.str();
        EXPECT_NE(code, 0) << told.str();
        for (const std::string& reason : c.told) {
            EXPECT_NE(told.str().find(reason), std::string::npos) << reason << "\n" << told.str();
        }
        for (const std::string& reason : c.logged) {
            EXPECT_NE(log.find(reason), std::string::npos) << reason << "\n" << log;
        }
    }
}

} // namespace startup_failures_test
