// A fork copy of the program (SDL shows its message boxes from one) holds none of the program's
// name locks and ends with the program. A copy shares the program's lock files, and so their
// locks, for as long as it lives: a box left up kept the single-instance name taken after the game
// had ended.
#include "platform/win32/windows.h"
#include "tests/fixtures/childprocess.h"
#include "tests/fixtures/tempdir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace forkwatch_test {

namespace fs = std::filesystem;

const char kName[] = "forkwatch_test_instance";

fs::path Folder() {
    return std::getenv("FORKWATCH_FOLDER");
}

// The program: takes the name, forks a copy that only waits, notes the copy's id in copy.pid and
// waits to be ended, two minutes at most; the copy, which the test outwaits before it ends it,
// ten.
CHILD_ENTRY(ForkingProgram) {
    HANDLE mutex = CreateMutexA(nullptr, TRUE, kName);
    if (mutex == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
        return 2;
    }
    const pid_t copy = fork();
    if (copy == 0) {
        testing_fixtures::WaitFor([] { return false; }, 600);
        _exit(0);
    }
    std::ofstream(Folder() / "copy.tmp") << copy;
    fs::rename(Folder() / "copy.tmp", Folder() / "copy.pid");
    testing_fixtures::WaitFor([] { return false; }, 120);
    return 0;
}

// Another start: 1 when the name is taken, 0 when it is free.
CHILD_ENTRY(TakesName) {
    HANDLE mutex = CreateMutexA(nullptr, TRUE, kName);
    return mutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS ? 1 : 0;
}

TEST(ForkCopy, HoldsNoNameLockAndEndsWithTheProgram) {
    testing_fixtures::TempDir folder;
    testing_fixtures::TempDir runtime;
    const std::vector<std::string> variables = {"FORKWATCH_FOLDER=" + folder.Path().string(),
                                                "XDG_RUNTIME_DIR=" + runtime.Path().string()};
    const pid_t program = testing_fixtures::SpawnChild("ForkingProgram", variables);
    ASSERT_GT(program, 0);
    ASSERT_TRUE(testing_fixtures::WaitFor(
        [&] {
            return fs::exists(folder.Path() / "copy.pid") ||
                   waitpid(program, nullptr, WNOHANG) != 0;
        },
        120));
    ASSERT_TRUE(fs::exists(folder.Path() / "copy.pid")) << "the program ended early";
    const auto copy = static_cast<pid_t>(std::stol(folder.Read("copy.pid")));
    const auto takesName = [&variables] {
        return testing_fixtures::WaitForProcess(
            testing_fixtures::SpawnChild("TakesName", variables), 60);
    };
    EXPECT_EQ(takesName(), 1) << "the program holds the name";
    // The lock files live in the runtime folder.
    for (const std::string& held : testing_fixtures::DescriptorsPastStandard(copy)) {
        EXPECT_EQ(held.find(runtime.Path().string()), std::string::npos) << held;
    }

    kill(program, SIGKILL);
    EXPECT_NE(testing_fixtures::WaitForStatus(program, 60), std::nullopt);
    EXPECT_TRUE(testing_fixtures::WaitFor([copy] { return testing_fixtures::HasEnded(copy); }, 120))
        << "the copy outlived the program";
    if (!testing_fixtures::HasEnded(copy)) {
        kill(copy, SIGKILL);
    }
    // Ended without a word, the program left its lock file behind: nobody holds it now.
    EXPECT_EQ(takesName(), 0);
}

} // namespace forkwatch_test
