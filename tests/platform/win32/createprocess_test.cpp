// Child processes: the Windows splitting of a command line, CreateProcessA starting this test
// program as one of its child entries, the exit code read while it runs and after, and a handle
// closed while the child still runs. A program the game starts as its own ends with the game; one
// handed to the desktop (ShellExecuteA) is the player's and outlives it; neither holds a
// descriptor of the game's.
#include "platform/win32/spawn.h"
#include "platform/win32/windows.h"
#include "tests/fixtures/childprocess.h"
#include "tests/fixtures/tempdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

using TArgs = std::vector<std::string>;

TEST(SplitCommandLine, FollowsTheWindowsRules) {
    struct TCase {
        const char* line;
        TArgs arguments;
    };
    const TCase cases[] = {
        {"", {}},
        {" \t ", {}},
        {"ostrevan.exe assets/scripts/stages/stages.lua 0 1",
         {"ostrevan.exe", "assets/scripts/stages/stages.lua", "0", "1"}},
        {"  a\t b  ", {"a", "b"}},
        // The program name: quotes group and go, backslashes are plain.
        {"\"C:\\Program Files\\a.exe\" x", {"C:\\Program Files\\a.exe", "x"}},
        {"a\"b c\"d e", {"ab cd", "e"}},
        {"a\\\"b c", {"a\\b c"}},
        {"\"\" x", {"", "x"}},
        // The arguments.
        {"p \"a b\" c", {"p", "a b", "c"}},
        {"p \"\" \"\"", {"p", "", ""}},
        {"p a\\\\b", {"p", "a\\\\b"}},
        {"p a\\\"b", {"p", "a\"b"}},
        {"p a\\\\\"b c\"", {"p", "a\\b c"}},
        {"p a\\\\\\\"b", {"p", "a\\\"b"}},
        {"p \"a\\\\\" b", {"p", "a\\", "b"}},
        {"p \"a\"\"b\" c", {"p", "a\"b", "c"}},
        {"p \"open", {"p", "open"}},
        {"p x\"y z\"w", {"p", "xy zw"}},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(standin::SplitCommandLine(c.line), c.arguments) << c.line;
    }
    EXPECT_EQ(standin::SplitCommandLine(nullptr), TArgs{});
}

// Notes its arguments in CREATEPROCESS_FOLDER/args, one a line, waits until the file "release"
// appears there and ends with CREATEPROCESS_CODE.
CHILD_ENTRY(CreateProcessChild) {
    const fs::path folder = std::getenv("CREATEPROCESS_FOLDER");
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::string arguments((std::istreambuf_iterator<char>(cmdline)), {});
    for (char& c : arguments) {
        c = c == '\0' ? '\n' : c;
    }
    std::ofstream(folder / "args.tmp") << arguments;
    fs::rename(folder / "args.tmp", folder / "args");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(folder / "release")) {
        if (std::chrono::steady_clock::now() > end) {
            return 99;
        }
        usleep(2000);
    }
    return std::atoi(std::getenv("CREATEPROCESS_CODE"));
}

class CreateProcess : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("CREATEPROCESS_FOLDER", mFolder.Path().c_str(), 1);
        setenv("CREATEPROCESS_CODE", "7", 1);
    }
    void TearDown() override {
        unsetenv("CREATEPROCESS_FOLDER");
        unsetenv("CREATEPROCESS_CODE");
    }

    bool Start(std::string line, PROCESS_INFORMATION& info) {
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.wShowWindow = 1;
        return CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE,
                              CREATE_DEFAULT_ERROR_MODE | NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                              &startup, &info) == TRUE;
    }

    static DWORD ExitCode(HANDLE process) {
        DWORD code = 0;
        EXPECT_EQ(GetExitCodeProcess(process, &code), TRUE);
        return code;
    }

    void Release() const { mFolder.Write("release", ""); }

    testing_fixtures::TempDir mFolder;
};

TEST_F(CreateProcess, StartsTheProgramWithTheSplitArgumentsAndReadsItsExitCode) {
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(Start("/proc/self/exe --child=CreateProcessChild \"a b\" c\\\"d \"\"", info));
    EXPECT_NE(info.dwProcessId, 0u);
    EXPECT_EQ(WaitForInputIdle(info.hProcess, INFINITE), 0u);
    EXPECT_EQ(CloseHandle(info.hThread), TRUE);
    ASSERT_TRUE(testing_fixtures::WaitFor([this] { return fs::exists(mFolder.Path() / "args"); }));
    EXPECT_EQ(mFolder.Read("args"), "/proc/self/exe\n--child=CreateProcessChild\na b\nc\"d\n\n");
    EXPECT_EQ(ExitCode(info.hProcess), STILL_ACTIVE) << "waiting for its release";

    Release();
    ASSERT_TRUE(testing_fixtures::WaitFor([&] { return ExitCode(info.hProcess) != STILL_ACTIVE; }));
    EXPECT_EQ(ExitCode(info.hProcess), 7u);
    EXPECT_EQ(ExitCode(info.hProcess), 7u) << "read again";
    EXPECT_EQ(CloseHandle(info.hProcess), TRUE);
}

TEST_F(CreateProcess, AProgramThatCannotStartFails) {
    for (const char* line : {"ostrevan.exe assets/scripts/stages/stages.lua 0 1",
                             "/no/such/folder/program x", "", "   "}) {
        PROCESS_INFORMATION info{};
        SetLastError(0);
        EXPECT_FALSE(Start(line, info)) << line;
        EXPECT_EQ(info.hProcess, nullptr) << line;
    }
}

TEST_F(CreateProcess, OnlyAChildsHandleIsAnswered) {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    for (HANDLE other : {static_cast<HANDLE>(nullptr), GetCurrentProcess(), event}) {
        DWORD code = 0;
        SetLastError(0);
        EXPECT_EQ(GetExitCodeProcess(other, &code), FALSE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_EQ(WaitForInputIdle(other, 0), WAIT_FAILED);
    }
    CloseHandle(event);
}

// Closing the handle forgets the child but does not end it: it runs to its own end.
TEST_F(CreateProcess, AChildWhoseHandleIsClosedRunsOn) {
    setenv("CREATEPROCESS_CODE", "0", 1);
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(Start("/proc/self/exe --child=CreateProcessChild", info));
    const auto child = static_cast<pid_t>(info.dwProcessId);
    EXPECT_EQ(CloseHandle(info.hThread), TRUE);
    EXPECT_EQ(CloseHandle(info.hProcess), TRUE);
    ASSERT_TRUE(testing_fixtures::WaitFor([this] { return fs::exists(mFolder.Path() / "args"); }));
    EXPECT_EQ(kill(child, 0), 0) << "still running";
    Release();
    // The stand-in's own waiter collects it: no zombie stays behind.
    EXPECT_TRUE(testing_fixtures::WaitFor([child] { return kill(child, 0) != 0; }));
}

// Notes its process id in CREATEPROCESS_FOLDER/<name>.pid, then waits for the file "release"
// there, two minutes at most.
int NoteAndWait(const char* name) {
    const fs::path folder = std::getenv("CREATEPROCESS_FOLDER");
    const std::string file = std::string(name) + ".pid";
    std::ofstream(folder / (file + ".tmp")) << getpid();
    fs::rename(folder / (file + ".tmp"), folder / file);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!fs::exists(folder / "release") && std::chrono::steady_clock::now() < end) {
        usleep(2000);
    }
    return 0;
}

CHILD_ENTRY(GamesOwnProgram) {
    return NoteAndWait("own");
}

CHILD_ENTRY(PlayersProgram) {
    return NoteAndWait("players");
}

// The game: it holds a descriptor that a library opened without close-on-exec and a named mutex,
// starts a program of its own and hands one to the desktop, then runs until it is ended, or, with
// CREATEPROCESS_EXIT set, exits once the file "end" appears.
CHILD_ENTRY(LaunchingGame) {
    const fs::path folder = std::getenv("CREATEPROCESS_FOLDER");
    if (open((folder / "library.dat").c_str(), O_RDWR | O_CREAT, 0600) < 0 ||
        CreateMutexA(nullptr, TRUE, "createprocess_test_game") == nullptr) {
        return 2;
    }
    std::string line = "/proc/self/exe --child=GamesOwnProgram";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                       nullptr, nullptr, &startup, &info) == FALSE) {
        return 3;
    }
    const HINSTANCE shown = ShellExecuteA(nullptr, "open", "/proc/self/exe",
                                          "--child=PlayersProgram", nullptr, SW_SHOWNORMAL);
    if (reinterpret_cast<std::intptr_t>(shown) <= 32) {
        return 4;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < end) {
        if (std::getenv("CREATEPROCESS_EXIT") != nullptr && fs::exists(folder / "end")) {
            testing_fixtures::FinishChild(0);
        }
        usleep(2000);
    }
    return 5;
}

TEST_F(CreateProcess, TheGamesOwnProgramEndsWithItAndNeitherStartedProgramHoldsItsDescriptors) {
    struct TCase {
        const char* what;
        // The signal the test ends the game with; 0: the game exits by itself.
        int signal;
    };
    const TCase cases[] = {
        {"SIGTERM", SIGTERM},
        {"SIGKILL", SIGKILL},
        {"an exit", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        testing_fixtures::TempDir folder;
        testing_fixtures::TempDir runtime;
        // SDL's video is not asked to run headless: ShellExecuteA starts what it is handed.
        std::vector<std::string> variables = {"CREATEPROCESS_FOLDER=" + folder.Path().string(),
                                              "XDG_RUNTIME_DIR=" + runtime.Path().string(),
                                              "SDL_VIDEODRIVER=x11"};
        if (c.signal == 0) {
            variables.emplace_back("CREATEPROCESS_EXIT=1");
        }
        const pid_t game = testing_fixtures::SpawnChild("LaunchingGame", variables);
        ASSERT_GT(game, 0);
        ASSERT_TRUE(testing_fixtures::WaitFor([&] {
            return (fs::exists(folder.Path() / "own.pid") &&
                    fs::exists(folder.Path() / "players.pid")) ||
                   waitpid(game, nullptr, WNOHANG) != 0;
        }));
        ASSERT_TRUE(fs::exists(folder.Path() / "own.pid") &&
                    fs::exists(folder.Path() / "players.pid"))
            << "the game ended before it started both";
        const auto own = static_cast<pid_t>(std::stol(folder.Read("own.pid")));
        const auto players = static_cast<pid_t>(std::stol(folder.Read("players.pid")));
        EXPECT_EQ(testing_fixtures::DescriptorsPastStandard(own), std::vector<std::string>{});
        EXPECT_EQ(testing_fixtures::DescriptorsPastStandard(players), std::vector<std::string>{});

        if (c.signal != 0) {
            kill(game, c.signal);
        } else {
            folder.Write("end", "");
        }
        EXPECT_NE(testing_fixtures::WaitForStatus(game, 60), std::nullopt);
        EXPECT_TRUE(testing_fixtures::WaitFor([own] { return testing_fixtures::HasEnded(own); }))
            << "the game's own program outlived it";
        EXPECT_FALSE(testing_fixtures::HasEnded(players)) << "the player's program ended with it";
        folder.Write("release", "");
        EXPECT_TRUE(
            testing_fixtures::WaitFor([players] { return testing_fixtures::HasEnded(players); }));
        for (const pid_t left : {own, players}) {
            if (!testing_fixtures::HasEnded(left)) {
                kill(left, SIGKILL);
            }
        }
    }
}

} // namespace
