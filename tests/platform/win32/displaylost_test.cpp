// Once the program watches its display connection, a write that meets a connection closed at the
// other end fails, as the platform's calls fail: SIGPIPE would otherwise end the game unsaid
// before Xlib could tell of the lost display. A program the game starts still has SIGPIPE's
// default, as pipelines in it expect.
#include "platform/win32/windowbackend.h"
#include "platform/win32/windows.h"
#include "tests/fixtures/childprocess.h"
#include "tests/fixtures/tempdir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace displaylost_test {

enum : int { kWriteFailed = 0, kWriteWent = 1, kNotStarted = 2, kStartedFailed = 3, kNoXlib = 77 };

// The watch as the display's start sets it up, in a process that starts with SIGPIPE's default;
// then a write into a pipe nobody reads, and a program started that notes the signals it ignores.
// Ends killed by SIGPIPE, or with how the write went once that program has ended.
CHILD_ENTRY(WriteToAClosedConnection) {
    signal(SIGPIPE, SIG_DFL);
    if (dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL) == nullptr) {
        return kNoXlib;
    }
    standin::detail::WatchDisplayConnection();
    int ends[2];
    if (pipe(ends) != 0) {
        return kWriteWent;
    }
    close(ends[0]);
    const bool failed = write(ends[1], "x", 1) == -1 && errno == EPIPE;
    // A program started now, which writes the signals it ignores where the parent reads them.
    const std::string line = "/bin/sh -c \"grep ^SigIgn: /proc/self/status > " +
                             std::string(std::getenv("SIGNALS_FILE")) + "\"";
    std::string command = line;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &process) == FALSE) {
        return kNotStarted;
    }
    // Polled as the game polls its own programs: the program dies with this process, so ending
    // before it would leave the file unwritten.
    DWORD code = STILL_ACTIVE;
    const bool ended = testing_fixtures::WaitFor([&] {
        return GetExitCodeProcess(process.hProcess, &code) == FALSE || code != STILL_ACTIVE;
    });
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    if (!ended || code != 0) {
        return kStartedFailed;
    }
    return failed ? kWriteFailed : kWriteWent;
}

TEST(DisplayLost, AWriteToAClosedConnectionFailsAndStartedProgramsKeepSigpipesDefault) {
    const testing_fixtures::TempDir folder;
    const std::string signals = (folder.Path() / "signals.txt").string();
    const pid_t child =
        testing_fixtures::SpawnChild("WriteToAClosedConnection", {"SIGNALS_FILE=" + signals});
    ASSERT_GT(child, 0);
    const std::optional<int> status = testing_fixtures::WaitForStatus(child, 120);
    ASSERT_TRUE(status.has_value());
    ASSERT_FALSE(WIFSIGNALED(*status)) << "ended by signal " << WTERMSIG(*status);
    if (WEXITSTATUS(*status) == kNoXlib) {
        GTEST_SKIP() << "no Xlib";
    }
    ASSERT_NE(WEXITSTATUS(*status), kNotStarted) << "the program could not be started";
    ASSERT_NE(WEXITSTATUS(*status), kStartedFailed) << "the started program failed";
    EXPECT_EQ(WEXITSTATUS(*status), kWriteFailed);
    // "SigIgn:\t<hexadecimal mask>", bit 13 - 1 for SIGPIPE.
    std::istringstream line(folder.Read("signals.txt"));
    std::string label;
    unsigned long long ignored = ~0ULL;
    line >> label >> std::hex >> ignored;
    EXPECT_EQ(label, "SigIgn:");
    EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0ULL);
}

} // namespace displaylost_test
