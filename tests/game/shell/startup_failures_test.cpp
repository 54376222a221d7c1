// Start-ups that cannot reach their first screen, each run as the built program: each ends within
// seconds with the status it is documented to end with and says why in its own words on the error
// output (not the echo of its error box) and in the log. A loading screen that cannot be shown is
// told and the menu comes instead. A display that fails can only be made in the process, through
// the stand-in: that case runs the program's entry in a child of the test.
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
#include "tests/game/shell/started_game.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace startup_failures_test {

namespace fs = std::filesystem;
using started_game::kMenuThatQuits;
using started_game::LinesReading;

// The program's entry, with the error output kept in a file for the parent and the display made to
// fail when asked.
CHILD_ENTRY(ProgramStart) {
    // Opens the file named by STARTUP_ERRORS, truncating any earlier content, so the parent can
    // read what the entry writes on the error output. It must come before anything the entry
    // prints.
    const int errors = open(std::getenv("STARTUP_ERRORS"), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // dup2 makes descriptor 2 point at the file. The first descriptor can then be closed, because
    // 2 alone keeps the file open.
    dup2(errors, 2);
    close(errors);
    // The child is given the case's runtime folder through STARTUP_RUNTIME. The cases run as the
    // built program get the same kind of folder as XDG_RUNTIME_DIR in their environment instead.
    standin::SetRuntimeFolder(std::getenv("STARTUP_RUNTIME"));
    // Only the presence of STARTUP_FAIL_DISPLAY counts, not its value. The parent sets it only for
    // cases whose failDisplay is true.
    if (std::getenv("STARTUP_FAIL_DISPLAY") != nullptr) {
        // The fault is set before EngineMain runs, so the display's SetCooperativeLevel call meets
        // DDERR_GENERIC from its first attempt.
        standin::SetFault(nullptr, "IDirectDraw7::SetCooperativeLevel", DDERR_GENERIC, false);
    }
    RegisterMedia();
    RegisterWindowSystem();
    SetGameSettings();
    // The line is copied into a std::string because EngineMain takes a writable char pointer, and
    // data() on a non-const string gives one. It holds "-wd=<game folder>" from the parent.
    std::string line = std::getenv("STARTUP_LINE");
    // The child's status is what EngineMain returns, so the parent compares it with the case's
    // status just as it does a program's exit code.
    return EngineMain(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOWNORMAL,
                      &GuardedGameMain, false);
}

// Whether a line of `text` begins with `words`: the box stand-in echoes a box as "title: text" on
// a bare display, so only the program's own line begins with them.
bool HasLineStarting(const std::string& text, const std::string& words) {
    // A line that is shorter than `words` compares unequal, so it never matches. An empty `words`
    // would match every line.
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // For example, "Cannot run function: X (why); the game ends" begins with the told text. A
        // box echoed as "title: Cannot run function: X ..." does not.
        if (line.compare(0, words.size(), words) == 0) {
            return true;
        }
    }
    return false;
}

// A first menu that shows nothing and waits for good, unless something ends the start first.
const char kMainLoop[] = "return function() DoMainWindow('scripts/menu.lua') end\n";

void CopyDemoAssets(const fs::path& to) {
    // Copies the source tree's assets folder into the game folder. The test body has already
    // created the empty assets/scripts there.
    fs::copy(testing_fixtures::SourceDir() / "assets", to / "assets", fs::copy_options::recursive);
}

void CopyDemoAssetsWithQuittingMenu(const fs::path& to) {
    CopyDemoAssets(to);
    // Overwrites the copied first menu, so a start that gets past the loading screen ends with
    // status 0 once the menu is built.
    std::ofstream(to / "assets/scripts/mainmenu.lua") << kMenuThatQuits;
}

// With no player yet the menu opens the new-player dialog; without it no player can be made.
void WithNewPlayerDialog(const fs::path& game, const char* text) {
    CopyDemoAssets(game);
    // Replaces only the new-player dialog; the rest of the copied assets stay as they are.
    std::ofstream(game / "assets/scripts/newplayer.lua") << text;
}

void WithNoRegularNewPlayerDialog(const fs::path& game, bool fifo) {
    CopyDemoAssets(game);
    const fs::path dialog = game / "assets/scripts/newplayer.lua";
    // The regular file is removed first, so the FIFO or the folder can take its name.
    fs::remove(dialog);
    if (fifo) {
        // ASSERT_EQ inside this helper returns only from the helper. The failure is recorded and
        // the case still runs.
        ASSERT_EQ(mkfifo(dialog.c_str(), 0644), 0);
    } else {
        fs::create_directory(dialog);
    }
}

TEST(StartupFailuresTest, AStartThatCannotShowItsFirstScreenEndsWithAFailureAndSaysWhy) {
    struct TCase {
        const char* what;
        // Makes the game folder.
        void (*make)(const fs::path& game);
        // The first character is skipped when the switch is added. So " -wnd=fffffff0" becomes the
        // argument "-wnd=fffffff0", and an empty string adds nothing.
        const char* extraSwitch;
        // Only the stand-in inside the process can make the display fail.
        bool failDisplay;
        // The exit status the process must end with: 0 when the quitting menu is reached, 1 for
        // the failures, and 255 for the host window.
        int status;
        // Beginnings of the program's own lines on the error output.
        std::vector<std::string> told;
        // In the log (a game inside a host window writes none).
        std::vector<std::string> logged;
        // Whole lines of the log found exactly once: a screen that cannot be built and would be
        // opened again by itself is told once, not again and again.
        std::vector<std::string> loggedOnce = {};
    };
    // These Lua loader texts are shared by the told lines and the loggedOnce lines, so both must
    // match them character for character.
    const std::string missingDialog =
        "cannot read assets/scripts/newplayer.lua: No such file or directory";
    const std::string damagedDialog = "assets/scripts/newplayer.lua:2: unexpected symbol near `='";
    // The FIFO case and the folder case both expect this same text.
    const std::string refusedDialog = "cannot read assets/scripts/newplayer.lua: Invalid argument";
    const std::string brokenDialog = "assets/scripts/newplayer.lua:2: dialog broken";
    const std::string missingMenu =
        "cannot read assets/scripts/mainmenu.lua: No such file or directory";
    // For example, endsWith("NewUser", missingDialog) gives "Cannot run function: NewUser (cannot
    // read assets/scripts/newplayer.lua: No such file or directory); the game ends".
    const auto endsWith = [](const std::string& function, const std::string& why) {
        return "Cannot run function: " + function + " (" + why + "); the game ends";
    };
    const TCase cases[] = {
        {"every asset file empty",
         [](const fs::path& game) {
             CopyDemoAssets(game);
             // Only regular files are truncated to 0 bytes; the folders stay. The first script the
             // start reads, scripts/mainloop.lua, is then the one reported empty.
             for (const auto& entry : fs::recursive_directory_iterator(game / "assets")) {
                 if (entry.is_regular_file()) {
                     fs::resize_file(entry.path(), 0);
                 }
             }
         },
         "",
         false,
         1,
         {"Cannot run function: scripts/mainloop.lua (script file 'scripts/mainloop.lua' is "
          "empty); the game ends"},
         {"script file 'scripts/mainloop.lua' is empty"}},
        {"a first menu that does not compile",
         [](const fs::path& game) {
             CopyDemoAssets(game);
             std::ofstream(game / "assets/scripts/mainmenu.lua") << "MakeDialog{\n  name = = 1\n";
         },
         "",
         false,
         1,
         {"Cannot run function: scripts/mainmenu.lua (scripts/mainmenu.lua:2:"},
         {"Lua error: scripts/mainmenu.lua:2:", "scripts/mainmenu.lua"}},
        {"an empty first menu",
         [](const fs::path& game) {
             CopyDemoAssets(game);
             fs::resize_file(game / "assets/scripts/mainmenu.lua", 0);
         },
         "",
         false,
         1,
         {"Cannot run function: scripts/mainmenu.lua (script file 'scripts/mainmenu.lua' is "
          "empty); the game ends"},
         {"script file 'scripts/mainmenu.lua' is empty"}},
        {"a first menu that fails while it is built",
         [](const fs::path& game) {
             CopyDemoAssets(game);
             std::ofstream(game / "assets/scripts/mainmenu.lua") << "\nerror('menu broken')\n";
         },
         "",
         false,
         1,
         {"Cannot run function: scripts/mainmenu.lua (assets/scripts/mainmenu.lua:2: menu broken"},
         {"scripts/mainmenu.lua:2: menu broken", "the game ends"}},
        {"no first menu",
         [](const fs::path& game) {
             CopyDemoAssets(game);
             fs::remove(game / "assets/scripts/mainmenu.lua");
         },
         "",
         false,
         1,
         {"Cannot run function: scripts/mainmenu.lua (script file 'scripts/mainmenu.lua' not "
          "found"},
         {"script file 'scripts/mainmenu.lua' not found"}},
        {"an empty loading screen: the menu comes",
         [](const fs::path& game) {
             CopyDemoAssetsWithQuittingMenu(game);
             // The loading screen fails, but the quitting menu still comes, which is why this case
             // expects status 0 and an empty told list.
             fs::resize_file(game / "assets/scripts/loader.lua", 0);
         },
         "",
         false,
         0,
         {},
         {"Lua error: script file 'scripts/loader.lua' is empty"}},
        {"no loading screen: the menu comes",
         [](const fs::path& game) {
             CopyDemoAssetsWithQuittingMenu(game);
             fs::remove(game / "assets/scripts/loader.lua");
         },
         "",
         false,
         0,
         {},
         {"Lua error: cannot read assets/scripts/loader.lua"}},
        {"a loading screen that does not compile: the menu comes",
         [](const fs::path& game) {
             CopyDemoAssetsWithQuittingMenu(game);
             std::ofstream(game / "assets/scripts/loader.lua") << "MakeDialog{\n  name = = 1\n";
         },
         "",
         false,
         0,
         {},
         {"Lua error: assets/scripts/loader.lua:2:"}},
        {"no player yet, and no new-player dialog",
         [](const fs::path& game) {
             CopyDemoAssets(game);
             fs::remove(game / "assets/scripts/newplayer.lua");
         },
         "",
         false,
         1,
         {endsWith("NewUser", missingDialog)},
         {"TMainMenu: the new-player dialog cannot be shown"},
         {"Lua error: " + missingDialog, endsWith("NewUser", missingDialog)}},
        {"no player yet, and a new-player dialog that does not compile",
         [](const fs::path& game) { WithNewPlayerDialog(game, "MakeDialog{\n  name = = 1\n"); },
         "",
         false,
         1,
         {endsWith("NewUser", damagedDialog)},
         {},
         {"Lua error: " + damagedDialog, endsWith("NewUser", damagedDialog)}},
        {"no player yet, and a FIFO at the new-player dialog's name",
         [](const fs::path& game) { WithNoRegularNewPlayerDialog(game, true); },
         "",
         false,
         1,
         {endsWith("NewUser", refusedDialog)},
         {},
         {"luaL_loadfile: assets/scripts/newplayer.lua is not a regular file; it is not read",
          "Lua error: " + refusedDialog, endsWith("NewUser", refusedDialog)}},
        {"no player yet, and a folder at the new-player dialog's name",
         [](const fs::path& game) { WithNoRegularNewPlayerDialog(game, false); },
         "",
         false,
         1,
         {endsWith("NewUser", refusedDialog)},
         {},
         {"Lua error: " + refusedDialog, endsWith("NewUser", refusedDialog)}},
        {"no player yet, and a new-player dialog that fails while it is built",
         [](const fs::path& game) { WithNewPlayerDialog(game, "\nerror('dialog broken')\n"); },
         "",
         false,
         1,
         {endsWith("NewUser", brokenDialog)},
         {},
         {endsWith("NewUser", brokenDialog)}},
        {"no loading screen and no first menu",
         [](const fs::path& game) {
             CopyDemoAssets(game);
             fs::remove(game / "assets/scripts/loader.lua");
             fs::remove(game / "assets/scripts/mainmenu.lua");
         },
         "",
         false,
         1,
         {endsWith("scripts/mainloop.lua", missingMenu)},
         {"GameMain: the main script scripts/mainloop.lua failed before it showed anything"},
         {"Lua error: " + missingMenu, endsWith("scripts/mainloop.lua", missingMenu)}},
        {"a quit with a failure code, which the program's entry returns",
         [](const fs::path& game) {
             CopyDemoAssets(game);
             // A save without a progress table asks the program to quit with 1.
             std::ofstream(game / "assets/scripts/mainmenu.lua")
                 << "MakeDialog{ name = 'menu' }\ngGlobalPlayerInfo = nil\nCPP_WriteGO()\n";
         },
         "",
         false,
         1,
         {},
         {"GPlayerInfo::Save: there is no gGlobalPlayerInfo table; the program quits"}},
        {"a display whose fall-back fails too",
         [](const fs::path& game) {
             // Nothing is copied here. The folder holds only the strings, a main loop that opens
             // menu.lua and waits, and a menu that names its window. So the start can end only
             // through the display failing.
             std::ofstream(game / "assets/strings.xml") << game_harness::kStrings;
             std::ofstream(game / "assets/scripts/mainloop.lua") << kMainLoop;
             std::ofstream(game / "assets/scripts/menu.lua") << "SetWindowName('menu')\n";
         },
         "",
         true,
         1,
         {"Failed to initialize window. Please try running the game again."},
         {"ERROR FALLBACK FAILED"}},
        {"a host window that is no window",
         [](const fs::path& game) {
             // No menu script is written. The start has to end on the -wnd switch before any
             // screen is needed.
             std::ofstream(game / "assets/strings.xml") << game_harness::kStrings;
             std::ofstream(game / "assets/scripts/mainloop.lua") << kMainLoop;
         },
         " -wnd=fffffff0",
         false,
         255,
         {"The host window given as -wnd=fffffff0 is no window"},
         {}},
    };
    const fs::path program = testing_fixtures::GameProgram();
    // ASSERT stops the whole test, because no case can run without the program.
    ASSERT_FALSE(program.empty()) << "the build has no game program";
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The folders are declared inside the loop, so each case gets new ones, and one case's log
        // and errors never reach the next.
        testing_fixtures::TempDir home;
        testing_fixtures::TempDir runtime;
        testing_fixtures::TempDir game;
        // Created before make, because the cases that write files directly rather than copying
        // assets expect assets/scripts to exist.
        fs::create_directories(game.Path() / "assets/scripts");
        c.make(game.Path());
        const std::string errors = (home.Path() / "errors.txt").string();
        const std::string gameSwitch = "-wd=" + game.Path().string();
        pid_t child = -1;
        if (c.failDisplay) {
            // Only a child of the test can carry the fault, so this branch passes the home,
            // runtime folder, errors path and -wd switch through the environment that ProgramStart
            // reads.
            child = testing_fixtures::SpawnChild(
                "ProgramStart",
                {"HOME=" + home.Path().string(), "STARTUP_RUNTIME=" + runtime.Path().string(),
                 "STARTUP_ERRORS=" + errors, "STARTUP_LINE=" + gameSwitch,
                 "STARTUP_FAIL_DISPLAY=1"});
        } else {
            // sh sets $0 to the program and "$@" to the switches, and redirects the error output
            // to STARTUP_ERRORS. exec replaces the shell, so the waited process is the program
            // itself and its exit status comes through unchanged.
            std::vector<std::string> arguments = {"/bin/sh", "-c",
                                                  "exec \"$0\" \"$@\" 2>\"$STARTUP_ERRORS\"",
                                                  program.string(), gameSwitch};
            if (*c.extraSwitch != '\0') {
                arguments.emplace_back(c.extraSwitch + 1);
            }
            child = testing_fixtures::SpawnProcess(arguments,
                                                   {"HOME=" + home.Path().string(),
                                                    "XDG_RUNTIME_DIR=" + runtime.Path().string(),
                                                    "STARTUP_ERRORS=" + errors},
                                                   1);
        }
        ASSERT_GT(child, 0);
        // A result of -1 means the process did not end within 30 seconds. The error output is
        // still read afterwards, so the failure messages can show it.
        const int code = testing_fixtures::WaitForProcess(child, 30);
        std::stringstream told;
        told << std::ifstream(errors).rdbuf();
        // The log is read from under the case's home. For a game inside a host window it can be
        // empty.
        const std::string log = home.Read(".local/share/Vorlane/VorlaneMarivell/logfile.txt");
        EXPECT_NE(code, -1) << "it did not end by itself within 30 seconds\n" << told.str();
        // EXPECT rather than ASSERT, so a wrong status still lets the remaining checks of the case
        // report.
        EXPECT_EQ(code, c.status) << told.str();
        for (const std::string& reason : c.told) {
            // A prefix match, so a told text counts only when it appears as the program's own line
            // and not as the box's echo.
            EXPECT_TRUE(HasLineStarting(told.str(), reason)) << reason << "\n" << told.str();
        }
        for (const std::string& reason : c.logged) {
            // A plain substring search: the text may appear anywhere, even inside a longer line.
            EXPECT_NE(log.find(reason), std::string::npos) << reason << "\n" << log;
        }
        for (const std::string& line : c.loggedOnce) {
            // With stamped set, only the part of the line after its first ": " must equal the
            // text. The count must be exactly 1, so a screen that is reported again and again
            // fails the check.
            EXPECT_EQ(LinesReading(log, line, true), 1) << line << "\n" << log;
        }
    }
}

} // namespace startup_failures_test
