// A start that finds no display to show the game on (DISPLAY naming no server, as from a remote
// shell, or none set, as from a launcher run too early) ends at once with status 1 and says which
// display it could not open, on the error output and in the log, where it ran unseen holding the
// single-instance lock that turned every later start away. Running headless is the caller's to
// ask for. A video driver asked for that does not start, where the display works, is named with
// SDL's reason instead of the display. Each case runs the built program, with the variables of the
// case alone.
#include "tests/fixtures/childprocess.h"
#include "tests/fixtures/tempdir.h"
#include "tests/fixtures/testpaths.h"
#include "tests/fixtures/xserver.h"
#include "tests/game/shell/started_game.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace no_display_test {

namespace fs = std::filesystem;
using started_game::kLogFile;
using started_game::kMenuThatQuits;
using started_game::LeakOptions;
using started_game::LinesReading;

// Shown once the display is there, before the first menu.
const char kScreenLine[] = "Created screen at 32 bpp.";

// An X display that no server of this machine serves.
std::string DisplayWithoutServer() {
    int number = 700 + static_cast<int>(getpid() % 200);
    while (access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0 ||
           access(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), F_OK) == 0) {
        ++number;
    }
    return ":" + std::to_string(number);
}

TEST(NoDisplayStart, EndsWithStatusOneNamingTheDisplayOrTheDriverUnlessHeadlessIsAskedFor) {
    struct TCase {
        std::string what;
        std::vector<std::string> variables;
        int status;
        // The line told on the error output and in the log; empty for a game that runs.
        std::string told;
    };
    const std::string display = DisplayWithoutServer();
    const std::string wayland = "stellagrim-none-" + std::to_string(getpid());
    const std::string cannotOpen = "Error: the display " + display + " cannot be opened, exiting!";
    const std::string noneSet =
        "Error: no display is set (DISPLAY and WAYLAND_DISPLAY are empty), exiting!";
    std::vector<TCase> cases = {
        {"DISPLAY names no server", {"DISPLAY=" + display}, 1, cannotOpen},
        {"DISPLAY names no server, X11 asked for",
         {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11"},
         1,
         cannotOpen},
        {"no display set", {}, 1, noneSet},
        {"both set empty", {"DISPLAY=", "WAYLAND_DISPLAY="}, 1, noneSet},
        {"only WAYLAND_DISPLAY set, naming no server",
         {"WAYLAND_DISPLAY=" + wayland},
         1,
         "Error: the display " + wayland + " cannot be opened, exiting!"},
        // After the starts above, in the same runtime folder: none of them kept the lock.
        {"headless asked for: dummy", {"SDL_VIDEODRIVER=dummy"}, 0, ""},
        {"headless asked for: offscreen", {"SDL_VIDEODRIVER=offscreen"}, 0, ""},
    };
    testing_fixtures::TXvfb server;
    const bool serverStarted = server.Start();
    if (serverStarted) {
        const std::string working = "DISPLAY=" + server.Display();
        cases.push_back({"a working display", {working}, 0, ""});
        for (const std::string driver : {"nosuchdriver", "wayland,nosuchdriver"}) {
            cases.push_back({"a working display, " + driver + " asked for",
                             {working, "SDL_VIDEODRIVER=" + driver},
                             1,
                             "Error: the video driver " + driver + " cannot be started (" + driver +
                                 " not available), exiting!"});
        }
    }
    const fs::path program = testing_fixtures::GameProgram();
    ASSERT_FALSE(program.empty()) << "the build has no game program";
    testing_fixtures::TempDir game;
    fs::copy(testing_fixtures::SourceDir() / "assets", game.Path() / "assets",
             fs::copy_options::recursive);
    std::ofstream(game.Path() / "assets/scripts/mainmenu.lua") << kMenuThatQuits;
    testing_fixtures::TempDir runtime;
    const testing_fixtures::TempDir leaks;
    const std::string leakOptions = LeakOptions(leaks.Path() / "leaks.supp");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        testing_fixtures::TempDir home;
        const std::string errors = (home.Path() / "errors.txt").string();
        std::vector<std::string> arguments = {"/usr/bin/env",    "-u", "DISPLAY",        "-u",
                                              "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER"};
        arguments.insert(arguments.end(), c.variables.begin(), c.variables.end());
        arguments.insert(arguments.end(),
                         {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$START_ERRORS\"",
                          program.string(), "-wd=" + game.Path().string()});
        const pid_t child = testing_fixtures::SpawnProcess(
            arguments,
            {"HOME=" + home.Path().string(), "XDG_RUNTIME_DIR=" + runtime.Path().string(),
             "START_ERRORS=" + errors, "SDL_AUDIODRIVER=dummy", leakOptions},
            1);
        ASSERT_GT(child, 0);
        const int code = testing_fixtures::WaitForProcess(child, 60);
        const std::string told = home.Read("errors.txt");
        const std::string log = home.Read(kLogFile);
        EXPECT_EQ(code, c.status) << told;
        if (c.told.empty()) {
            EXPECT_EQ(LinesReading(log, kScreenLine, true), 1) << log;
            continue;
        }
        EXPECT_EQ(LinesReading(told, c.told, false), 1) << told;
        EXPECT_EQ(LinesReading(log, c.told, true), 1) << log;
        EXPECT_EQ(LinesReading(log, kScreenLine, true), 0) << "nothing is made to show\n" << log;
    }
    if (!serverStarted) {
        GTEST_SKIP() << "the rows with a working display: " << server.Why();
    }
}

} // namespace no_display_test
