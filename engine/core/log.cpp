#include "engine/core/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

constexpr uint32_t kWrapThreshold = 102400;
constexpr uint32_t kWrapOffset = 51200;
const char kWrapBanner[] = "\n\n\n\n ****************** LOG WRAP AROUND ******************\n\n\n\n";
const char kMemoryMaxPrefix[] = "__MEMORYMAX__";
// "<process id>:<disk path>" of the log file while this process's log is on. A copy of this code
// loaded without a folder of its own (the local hiscore server library) writes there; a child
// process that inherits the variable does not.
const char kLogFileVariable[] = "STELLAGRIM_LOG_FILE";

// Lines come from the main thread, the sound thread and HTTP threads; every field is guarded by
// the mutex. Never destroyed, so a line written while the process exits finds it intact.
struct TLogState {
    std::mutex mutex;
    str path;
    int memoryLimit = 0;
    TLogClock clock = nullptr;
};

TLogState& State() {
    // In static storage rather than on the heap: a library that logs and is then unloaded leaves
    // no block behind that nothing points to.
    alignas(TLogState) static unsigned char storage[sizeof(TLogState)];
    static auto* state = new (storage) TLogState;
    return *state;
}

int gMemoryInUse = 0;
int gMemoryPeak = 0;

int64_t Now(TLogClock clock) {
    return clock ? clock() : static_cast<int64_t>(std::time(nullptr));
}

// The ctime layout without its line feed, e.g. "Thu Jan  1 00:00:00 1970".
std::string TimeStamp(int64_t seconds) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!localtime_r(&t, &local) || local.tm_wday < 0 || local.tm_wday > 6 || local.tm_mon < 0 ||
        local.tm_mon > 11)
        return "??? ??? ?? ??:??:?? ????";
    char text[64];
    std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", kDays[local.tm_wday],
                  kMonths[local.tm_mon], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  local.tm_year + 1900);
    return text;
}

std::string FormatMessage(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

std::string FormatMessage(const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    char small[1024];
    int needed = std::vsnprintf(small, sizeof small, format, args);
    std::string text;
    if (needed < 0) {
        text = "";
    } else if (static_cast<size_t>(needed) < sizeof small) {
        text.assign(small, static_cast<size_t>(needed));
    } else {
        text.resize(static_cast<size_t>(needed) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<size_t>(needed));
    }
    va_end(again);
    return text;
}

// The log is a text-mode file: every line feed is written as carriage return plus line feed.
std::string DiskText(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

bool WriteAt(int fd, const std::string& bytes, off_t at) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
        if (wrote <= 0)
            return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

// The disk path of the log this process's other copy of this code published; empty when none.
std::string PublishedPath() {
    const char* published = std::getenv(kLogFileVariable);
    if (published == nullptr)
        return std::string();
    char* rest = nullptr;
    const long owner = std::strtol(published, &rest, 10);
    if (rest == published || *rest != ':' || owner != static_cast<long>(::getpid()))
        return std::string();
    return std::string(rest + 1);
}

// Opens the log file locked against every other writer of it, in this process or another;
// -1 when it cannot be opened. A file deleted while the lock was awaited is opened anew.
int OpenLocked(const std::string& path) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            return -1;
        struct stat status {};
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &status) == 0 && status.st_nlink > 0 &&
            S_ISREG(status.st_mode))
            return fd;
        ::close(fd);
    }
    return -1;
}

// The engine passes Windows path forms; the disk wants POSIX separators.
std::string DiskPath(const char* path) {
    std::string disk(path);
    for (char& c : disk)
        if (c == '\\')
            c = '/';
    return disk;
}

} // namespace

void SetLogFolder(const char* folder) {
    TLogState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (folder && std::strncmp(folder, kMemoryMaxPrefix, sizeof kMemoryMaxPrefix - 1) == 0) {
        // "__MEMORYMAX__=%d": the number follows the fourteenth character.
        state.memoryLimit = std::strlen(folder) > 14 ? std::atoi(folder + 14) : 0;
        return;
    }
    // An empty folder would put the log at the file-system root and delete a file there.
    if (!folder || !*folder) {
        state.path = str();
        ::unsetenv(kLogFileVariable);
        return;
    }
    std::string diskFolder = DiskPath(folder);
    std::error_code error;
    if (!std::filesystem::exists(diskFolder, error))
        std::filesystem::create_directory(diskFolder, error);
    state.path = str(folder) + "/logfile.txt";
    const std::string diskPath = DiskPath(state.path.CStr());
    std::remove(diskPath.c_str());
    ::setenv(kLogFileVariable, (std::to_string(::getpid()) + ":" + diskPath).c_str(), 1);
}

str GetLogPath() {
    TLogState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // A private copy: the caller's thread must not share the buffer with ours.
    return str(state.path.CStr());
}

void Log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string message = FormatMessage(format, args);
    va_end(args);

    TLogState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    const std::string path =
        state.path.Length() != 0 ? DiskPath(state.path.CStr()) : PublishedPath();
    if (path.empty())
        return;
    const int fd = OpenLocked(path);
    if (fd < 0)
        return;
    // The end of the file is where the next line goes, whichever writer wrote the last one: past
    // the wrap threshold the line goes behind the banner and the file is cut after it, so that its
    // end stays the place for the next line.
    const std::string line = DiskText(TimeStamp(Now(state.clock)) + ": " + message + "\n");
    struct stat status {};
    if (::fstat(fd, &status) == 0) {
        if (status.st_size > static_cast<off_t>(kWrapThreshold)) {
            const std::string wrapped = DiskText(kWrapBanner) + line;
            if (WriteAt(fd, wrapped, kWrapOffset))
                static_cast<void>(
                    ::ftruncate(fd, static_cast<off_t>(kWrapOffset + wrapped.size())));
        } else {
            WriteAt(fd, line, status.st_size);
        }
    }
    ::close(fd);
}

int GetMemoryInUse() {
    return gMemoryInUse;
}

int GetMemoryPeak() {
    return gMemoryPeak;
}

void SetLogClock(TLogClock clock) {
    TLogState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.clock = clock;
}
