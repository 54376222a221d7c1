// An exception that nothing catches, in the guarded game main, before the guard or on another
// thread, ends the game as the crash guard's other ends do: exit code 1, the reason on the error
// output and (once the guard is up) in the log, the box on the main thread only, no dump even with
// the dump writer at hand, and the player's files as they were last saved. Each case is a whole
// program start in a child process, through the program's own start.
#include "engine/core/prefs.h"
#include "engine/core/random.h"
#include "engine/system/enginemain.h"
#include "game/common/GUserManager.h"
#include "game/shell/GCrashGuard.h"
#include "game/shell/GameMain.h"
#include "game/shell/ProgramMain.h"
#include "platform/win32/standin.h"
#include "platform/win32/windows.h"
#include "tests/fixtures/childprocess.h"
#include "tests/fixtures/tempdir.h"
#include "tests/fixtures/testpaths.h"
#include "tests/game/game_harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace uncaught_exception_test {

namespace fs = std::filesystem;

const char kPrefs[] = "home/.local/share/Vorlane/VorlaneMarivell/prefs.dat";
const char kLog[] = "home/.local/share/Vorlane/VorlaneMarivell/logfile.txt";

struct TNotAnException {
    int code;
};

[[noreturn]] void RunOutOfMemory() {
    throw std::bad_alloc();
}

// Telling this one throws again, where nothing may throw.
struct TBrokenWhat : std::exception {
    const char* what() const noexcept override { RunOutOfMemory(); }
};

// In the child: THROW_FOLDER, where it reports.
std::string Folder() {
    return std::getenv("THROW_FOLDER");
}

void ThrowAsAsked() {
    const std::string kind = std::getenv("THROW_KIND");
    if (kind == "bad_alloc") {
        throw std::bad_alloc();
    }
    if (kind == "runtime_error") {
        throw std::runtime_error("the disk caught fire");
    }
    if (kind == "other") {
        throw TNotAnException{7};
    }
    if (kind == "broken") {
        throw TBrokenWhat();
    }
    if (kind == "thread") {
        std::thread([] { throw std::runtime_error("lost on the sound thread"); }).join();
    }
}

// The player's files loaded as the game main loads them; "save" saves a player and returns, the
// other kinds change the store without saving and throw.
void LoadThenThrow(TPlatform* /*platform*/) {
    static TRandom random;
    CreateUserManager(random);
    if (std::string(std::getenv("THROW_KIND")) == "save") {
        GetUserManager()->CreateNewUser("Ann");
        DestroyUserManager();
        return;
    }
    GetUserManager()->GetPrefs()->SetInt("unsaved", 7, -1, false);
    ThrowAsAsked();
}

// "unguarded" throws in the engine's start, before the guard is up: only the program's start has
// made that an end.
int ThrowingGame(TPlatform* platform, const char* /*commandLine*/) {
    if (std::string(std::getenv("THROW_KIND")) == "unguarded") {
        throw std::runtime_error("the start caught fire");
    }
    LoadMiniDumpWriter();
    RunGuarded(&LoadThenThrow, platform);
    return 0;
}

// The program's WinMain with the game main above.
int ThrowingWinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand) {
    SetGameSettings();
    return EngineMain(instance, previous, commandLine, showCommand, &ThrowingGame, false);
}

// The hook of TerminateProcess: the boxes shown and the exit code, for the parent.
void Report(UINT code) {
    std::ofstream report(Folder() + "/report.txt");
    for (const standin::TMessageBoxRecord& box : standin::TakeMessageBoxes()) {
        report << "box|" << box.caption << "|" << box.text << "\n";
    }
    report << "exit|" << code << "\n";
}

// The program's start with the WinMain above, on the game folder THROW_FOLDER/game, its error
// output into THROW_FOLDER/errors.txt.
CHILD_ENTRY(UncaughtExceptionChild) {
    const int errors = open((Folder() + "/errors.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(errors, 2);
    close(errors);
    standin::SetMessageBoxAnswers({IDOK});
    standin::SetTerminateHook(&Report);
    std::string program = "marivell";
    std::string folder = "-wd=" + Folder() + "/game";
    char* arguments[] = {program.data(), folder.data(), nullptr};
    return ProgramMain(2, arguments, &ThrowingWinMain);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& wanted) {
    for (const std::string& line : lines) {
        if (line == wanted) {
            return true;
        }
    }
    return false;
}

// Log lines end with the text after the stamp and ": ".
bool HasLogLine(const std::vector<std::string>& lines, const std::string& wanted) {
    for (const std::string& line : lines) {
        if (line.size() > wanted.size() + 2 &&
            line.compare(line.size() - wanted.size() - 2, std::string::npos, ": " + wanted) == 0) {
            return true;
        }
    }
    return false;
}

class UncaughtException : public ::testing::Test {
protected:
    void SetUp() override {
        mFolder.Write("game/assets/strings.xml", game_harness::kStrings);
        fs::copy_file(testing_fixtures::DumpWriterLibrary(), mFolder.Path() / "game/dbghelp.dll");
    }

    // The child's wait status, or none when it did not end in time.
    std::optional<int> Run(const std::string& kind) {
        const pid_t child = testing_fixtures::SpawnChild(
            "UncaughtExceptionChild",
            {"HOME=" + (mFolder.Path() / "home").string(),
             "THROW_FOLDER=" + mFolder.Path().string(), "THROW_KIND=" + kind,
             "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
             // A runtime folder of its own, so that no other test's engine holds the instance
             // mutex.
             "XDG_RUNTIME_DIR=" + Runtime(),
             // The dump writer in the game folder is found on the library path.
             "LD_LIBRARY_PATH=" + (mFolder.Path() / "game").string()});
        EXPECT_GT(child, 0);
        return testing_fixtures::WaitForStatus(child, 60);
    }

    std::string Runtime() const {
        fs::create_directories(mFolder.Path() / "runtime");
        return (mFolder.Path() / "runtime").string();
    }

    testing_fixtures::TempDir mFolder;
};

TEST_F(UncaughtException, EndsWithOneAndSaysWhyLeavingThePlayersFilesAlone) {
    // A saved player first, so that the store has something to lose.
    const std::optional<int> saved = Run("save");
    ASSERT_TRUE(saved && WIFEXITED(*saved) && WEXITSTATUS(*saved) == 0)
        << mFolder.Read("errors.txt");
    const std::string prefs = mFolder.Read(kPrefs);
    ASSERT_FALSE(prefs.empty());

    // What the end says, and what the hook of TerminateProcess saw: the box shown and the code.
    struct TCase {
        const char* kind;
        std::string reason;
        std::vector<std::string> report;
        bool logged = true;
    };
    const auto boxAndExit = [](const std::string& reason) {
        return std::vector<std::string>{"box|Error|" + reason, "exit|1"};
    };
    const std::string outOfMemory = "Crash: out of memory (std::bad_alloc); the game ends";
    const std::string failed =
        "Crash: uncaught exception std::runtime_error: the disk caught fire; the game ends";
    const std::string other = "Crash: uncaught exception of type "
                              "uncaught_exception_test::TNotAnException; the game ends";
    const std::string unguarded =
        "Crash: uncaught exception std::runtime_error: the start caught fire; the game ends";
    const TCase cases[] = {
        {"bad_alloc", outOfMemory, boxAndExit(outOfMemory)},
        {"runtime_error", failed, boxAndExit(failed)},
        {"other", other, boxAndExit(other)},
        // No log yet: the guard takes it.
        {"unguarded", unguarded, boxAndExit(unguarded), false},
        // Off the main thread no box: the windows are the main thread's.
        {"thread",
         "Crash: uncaught exception std::runtime_error: lost on the sound thread; the game ends",
         {"exit|1"}},
        // A second failure while telling ends at once with what was gathered: no loop, no box,
        // no hook.
        {"broken",
         "Crash: uncaught exception uncaught_exception_test::TBrokenWhat: (no more could be "
         "told); the game ends",
         {}},
    };
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.kind);
        const std::optional<int> status = Run(item.kind);
        const std::string errors = mFolder.Read("errors.txt");
        ASSERT_TRUE(status.has_value()) << "it did not end\n" << errors;
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1)
            << (WIFSIGNALED(*status) ? "signal " + std::to_string(WTERMSIG(*status)) : "exit")
            << "\n"
            << errors;
        EXPECT_TRUE(HasLine(Lines(errors), item.reason)) << errors;
        EXPECT_EQ(HasLogLine(Lines(mFolder.Read(kLog)), item.reason), item.logged)
            << mFolder.Read(kLog);
        EXPECT_EQ(Lines(mFolder.Read("report.txt")), item.report);
        EXPECT_FALSE(fs::exists(mFolder.Path() / "game/crash.mdmp"));
        EXPECT_EQ(mFolder.Read(kPrefs), prefs) << "what was saved stays";
        fs::remove(mFolder.Path() / "report.txt");
    }
}

} // namespace uncaught_exception_test
