#include "platform/win32/spawn.h"

#include "platform/win32/forkwatch.h"
#include "platform/win32/pathconv.h"

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace standin {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

std::vector<std::string> SplitCommandLine(const char* commandLine) {
    std::vector<std::string> arguments;
    if (commandLine == nullptr) {
        return arguments;
    }
    const char* at = commandLine;
    while (IsBlank(*at)) {
        ++at;
    }
    if (*at == '\0') {
        return arguments;
    }
    std::string program;
    bool quoted = false;
    for (; *at != '\0' && (quoted || !IsBlank(*at)); ++at) {
        if (*at == '"') {
            quoted = !quoted;
        } else {
            program += *at;
        }
    }
    arguments.push_back(std::move(program));

    std::string argument;
    // An argument has begun (it may be empty: a pair of quotes).
    bool open = false;
    quoted = false;
    while (*at != '\0') {
        if (!quoted && IsBlank(*at)) {
            if (open) {
                arguments.push_back(std::move(argument));
                argument.clear();
                open = false;
            }
            ++at;
            continue;
        }
        open = true;
        if (*at == '\\') {
            size_t slashes = 0;
            while (*at == '\\') {
                ++slashes;
                ++at;
            }
            if (*at == '"') {
                argument.append(slashes / 2, '\\');
                if (slashes % 2 == 1) {
                    argument += '"';
                    ++at;
                }
            } else {
                argument.append(slashes, '\\');
            }
            continue;
        }
        if (*at == '"') {
            if (quoted && at[1] == '"') {
                argument += '"';
                at += 2;
            } else {
                quoted = !quoted;
                ++at;
            }
            continue;
        }
        argument += *at++;
    }
    if (open) {
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

namespace detail {

namespace {

std::vector<char*> ArgumentVector(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

// The file a program name without '/' stands for, looked for on PATH as posix_spawnp looks: the
// first executable regular file. Empty when there is none.
std::string FindProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) {
        return name;
    }
    const char* path = std::getenv("PATH");
    const std::string folders = path != nullptr && path[0] != '\0' ? path : "/bin:/usr/bin";
    size_t start = 0;
    for (;;) {
        const size_t end = folders.find(':', start);
        const std::string folder = folders.substr(start, end - start);
        const std::string file = (folder.empty() ? "." : folder) + "/" + name;
        struct stat status {};
        if (stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            access(file.c_str(), X_OK) == 0) {
            return file;
        }
        if (end == std::string::npos) {
            return {};
        }
        start = end + 1;
    }
}

// What the forked child needs, all made before the fork: up to the program's start the child may
// make only async-signal-safe calls.
struct TLaunch {
    std::string program;
    std::vector<char*> argv;
    std::string directory;
};

pid_t ForkAndExec(const TLaunch& launch) {
    // The child writes why the program did not start; the start closes the pipe.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        int error = 0;
        if (!launch.directory.empty() && chdir(launch.directory.c_str()) != 0) {
            error = errno;
        } else {
            if (report[1] > 3) {
                close_range(3, static_cast<unsigned>(report[1]) - 1, 0);
            }
            close_range(static_cast<unsigned>(report[1]) + 1, ~0U, 0);
            execve(launch.program.c_str(), launch.argv.data(), environ);
            error = errno;
        }
        (void)!write(report[1], &error, sizeof error);
        _exit(127);
    }
    close(report[1]);
    if (child < 0) {
        close(report[0]);
        return -1;
    }
    int error = 0;
    ssize_t got = 0;
    do {
        got = read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got != 0) {
        waitpid(child, nullptr, 0);
        return -1;
    }
    return child;
}

// Programs that end with the game are forked on a thread that lives as long as the process: the
// kernel sends a child its death signal when the thread that forked it ends, not the process.
class TForker {
public:
    // Never destroyed: its thread waits for work until the process ends.
    static TForker& Instance() {
        static auto* forker = new TForker();
        return *forker;
    }

    pid_t Start(const TLaunch& launch) {
        if (!mRunning) {
            return -1;
        }
        std::unique_lock<std::mutex> hold(mLock);
        mChanged.wait(hold, [this] { return mLaunch == nullptr; });
        mLaunch = &launch;
        mDone = false;
        mChanged.notify_all();
        mChanged.wait(hold, [this] { return mDone; });
        const pid_t child = mChild;
        mLaunch = nullptr;
        mDone = false;
        mChanged.notify_all();
        return child;
    }

private:
    TForker() {
        try {
            std::thread([this] { Run(); }).detach();
            mRunning = true;
        } catch (const std::system_error&) {
            mRunning = false;
        }
    }

    void Run() {
        std::unique_lock<std::mutex> hold(mLock);
        for (;;) {
            mChanged.wait(hold, [this] { return mLaunch != nullptr && !mDone; });
            mChild = ForkAndExec(*mLaunch);
            mDone = true;
            mChanged.notify_all();
        }
    }

    std::mutex mLock;
    std::condition_variable mChanged;
    bool mRunning = false;
    // The start asked for, owned by the caller of Start, which waits until it is done.
    const TLaunch* mLaunch = nullptr;
    bool mDone = false;
    pid_t mChild = -1;
};

} // namespace

pid_t Spawn(const std::vector<std::string>& arguments, const char* directory) {
    if (arguments.empty() || arguments[0].empty()) {
        return -1;
    }
    std::vector<char*> argv = ArgumentVector(arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (directory != nullptr && directory[0] != '\0') {
        posix_spawn_file_actions_addchdir_np(&actions, ToPosixPath(directory).c_str());
    }
    // Descriptors that a library opened without close-on-exec are the game's too.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t child = 0;
    const int started = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return started == 0 ? child : -1;
}

pid_t SpawnOwned(const std::vector<std::string>& arguments, const char* directory) {
    if (arguments.empty() || arguments[0].empty()) {
        return -1;
    }
    TLaunch launch;
    launch.program = FindProgram(arguments[0]);
    if (launch.program.empty()) {
        return -1;
    }
    launch.argv = ArgumentVector(arguments);
    if (directory != nullptr && directory[0] != '\0') {
        launch.directory = ToPosixPath(directory);
    }
    WatchForks();
    return TForker::Instance().Start(launch);
}

void ReapLater(pid_t child) {
    std::thread([child] { waitpid(child, nullptr, 0); }).detach();
}

} // namespace detail
} // namespace standin
