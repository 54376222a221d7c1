// A game that ends while its error box is up takes the box with it. SDL shows the box from a fork
// of the game; that process outlived the game, its box and the dead game's window stayed on
// screen, and it held the single-instance lock, so that the next start ended at once with status
// 0. Each case runs the built program on a private X server with a first menu that does not
// compile, waits until the box is on screen, ends the game, and starts it again with the menu
// mended.
#include "platform/win32/displaylost.h"
#include "tests/fixtures/childprocess.h"
#include "tests/fixtures/tempdir.h"
#include "tests/fixtures/testpaths.h"
#include "tests/fixtures/xpixels.h"
#include "tests/fixtures/xserver.h"
#include "tests/game/shell/started_game.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace error_box_end_test {

namespace fs = std::filesystem;
using started_game::kLogFile;
using started_game::kMenuThatQuits;
using started_game::LeakOptions;
using started_game::LinesReading;

const char kBrokenMenu[] = "MakeDialog{\n  name = = 1\n";

std::string Ended(int status) {
    return WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                               : "status " + std::to_string(WEXITSTATUS(status));
}

class ErrorBoxEnd : public ::testing::Test {
protected:
    void SetUp() override {
        mProgram = testing_fixtures::GameProgram();
        ASSERT_FALSE(mProgram.empty()) << "the build has no game program";
        fs::copy(testing_fixtures::SourceDir() / "assets", mGame.Path() / "assets",
                 fs::copy_options::recursive);
        // A runtime folder of its own, so that no other test's game holds the instance lock.
        fs::create_directories(mFolder.Path() / "runtime");
        mLeakOptions = LeakOptions(mFolder.Path() / "leaks.supp");
    }

    void WriteMenu(const char* text) const {
        std::ofstream(mGame.Path() / "assets/scripts/mainmenu.lua") << text;
    }

    // The program on the server's display, its error output in errors.txt.
    pid_t Start(const testing_fixtures::TXvfb& server) const {
        const pid_t game = testing_fixtures::SpawnProcess(
            {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$BOX_ERRORS\"", mProgram.string(),
             "-wd=" + mGame.Path().string()},
            {"HOME=" + mFolder.Path().string(),
             "XDG_RUNTIME_DIR=" + (mFolder.Path() / "runtime").string(),
             "BOX_ERRORS=" + (mFolder.Path() / "errors.txt").string(),
             "DISPLAY=" + server.Display(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
             mLeakOptions},
            1);
        EXPECT_GT(game, 0);
        return game;
    }

    // The box's processes, once the box is on the server's screen; none when it never came.
    std::vector<pid_t> WaitForBox(pid_t game, const testing_fixtures::TXvfb& server) const {
        std::vector<pid_t> box;
        testing_fixtures::WaitFor([&] {
            if (testing_fixtures::HasEnded(game)) {
                return true;
            }
            if (testing_fixtures::ShowsWindowTitled(server.Display(), "Error")) {
                box = testing_fixtures::RunningChildrenOf(game);
            }
            return !box.empty();
        });
        return box;
    }

    std::string Errors() const { return mFolder.Read("errors.txt"); }

    fs::path mProgram;
    testing_fixtures::TempDir mGame;
    // The player's home, the runtime folder with the instance lock, and the error output.
    testing_fixtures::TempDir mFolder;
    // LSAN_OPTIONS for every start, its suppression file written once.
    std::string mLeakOptions;
};

TEST_F(ErrorBoxEnd, TheBoxEndsWithTheGameAndTheNextStartShowsTheMenu) {
    struct TCase {
        const char* what;
        // Ends the game on `server`; the server may go with it.
        void (*end)(pid_t game, testing_fixtures::TXvfb& server);
        // The signal that ends the game, or 0 for the exit status kDisplayLostExitCode.
        int signal;
    };
    const TCase cases[] = {
        {"SIGTERM, as a desktop's close or the session's end does",
         [](pid_t game, testing_fixtures::TXvfb&) { kill(game, SIGTERM); }, SIGTERM},
        {"SIGKILL", [](pid_t game, testing_fixtures::TXvfb&) { kill(game, SIGKILL); }, SIGKILL},
        {"the display lost", [](pid_t, testing_fixtures::TXvfb& server) { server.Stop(); }, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        testing_fixtures::TXvfb server;
        if (!server.Start()) {
            GTEST_SKIP() << server.Why();
        }
        WriteMenu(kBrokenMenu);
        const pid_t game = Start(server);
        ASSERT_GT(game, 0);
        const std::vector<pid_t> box = WaitForBox(game, server);
        ASSERT_FALSE(box.empty()) << "the box never came up\n" << Errors();

        c.end(game, server);
        const std::optional<int> status = testing_fixtures::WaitForStatus(game, 60);
        ASSERT_TRUE(status.has_value()) << "the game did not end\n" << Errors();
        if (c.signal != 0) {
            EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.signal) << Ended(*status);
        } else {
            EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == kDisplayLostExitCode)
                << Ended(*status) << "\n"
                << Errors();
            // The game tells of the loss; the box's process, which met it too, tells nothing.
            const std::string line =
                "Error: the display " + server.Display() + " is lost, exiting!";
            EXPECT_EQ(LinesReading(Errors(), line, false), 1) << Errors();
            const std::string log = mFolder.Read(kLogFile);
            EXPECT_EQ(LinesReading(log, line, true), 1) << log;
        }
        for (const pid_t process : box) {
            EXPECT_TRUE(testing_fixtures::WaitFor([process] {
                return testing_fixtures::HasEnded(process);
            })) << "the box's process "
                << process << " is left";
        }

        // The next start, with the menu mended, on a display that is there.
        if (c.signal == 0 && !server.Start()) {
            GTEST_SKIP() << server.Why();
        }
        WriteMenu(kMenuThatQuits);
        const std::optional<int> next = testing_fixtures::WaitForStatus(Start(server), 60);
        ASSERT_TRUE(next.has_value()) << "the next start did not end\n" << Errors();
        EXPECT_TRUE(WIFEXITED(*next) && WEXITSTATUS(*next) == 0) << Ended(*next) << "\n"
                                                                 << Errors();
        // A start turned away by the lock writes no log: this one is the next start's own.
        const std::string log = mFolder.Read(kLogFile);
        EXPECT_EQ(LinesReading(log, "Created screen at 32 bpp.", true), 1) << log;
        EXPECT_EQ(log.find("Cannot run function"), std::string::npos) << log;
    }
}

} // namespace error_box_end_test
