/*
 * Thin wrappers over raw Linux system calls made through syscall(). Each returns the call's
 * result, or a negative errno on failure, and leaves the caller's errno as it was. Nothing here
 * buffers or allocates.
 */
#include "platform/dbghelp/syscalls.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace dumpwriter {

namespace {

// syscall () reports failure through errno; the callers want it in the result, and the
// interrupted code's errno kept.
long Call(long result) {
    if (result == -1) {
        const long error = errno;
        return -error;
    }
    return result;
}

template <typename... TArguments>
long System(long number, TArguments... arguments) {
    // Saved before and restored after, because syscall() sets errno on failure and Call reads it
    // in between.
    const int saved = errno;
    const long result = Call(syscall(number, arguments...));
    errno = saved;
    return result;
}

} // namespace

long OpenForReading(const char* path) {
    return System(SYS_openat, AT_FDCWD, path, O_RDONLY | O_CLOEXEC);
}

long CloseFile(int fd) {
    return System(SYS_close, fd);
}

long ReadAt(int fd, void* buffer, size_t size, uint64_t offset) {
    // pread and pwrite leave the descriptor's file offset alone, so ReadAt and WriteAt calls on
    // one descriptor do not move each other's position.
    return System(SYS_pread64, fd, buffer, size, static_cast<off_t>(offset));
}

long WriteAt(int fd, const void* buffer, size_t size, uint64_t offset) {
    return System(SYS_pwrite64, fd, buffer, size, static_cast<off_t>(offset));
}

long Read(int fd, void* buffer, size_t size) {
    return System(SYS_read, fd, buffer, size);
}

long ReadFolder(int fd, void* buffer, size_t size) {
    return System(SYS_getdents64, fd, buffer, size);
}

pid_t ProcessId() {
    return static_cast<pid_t>(System(SYS_getpid));
}

pid_t ThreadId() {
    return static_cast<pid_t>(System(SYS_gettid));
}

long SendSignal(pid_t thread, int signal) {
    return System(SYS_tgkill, ProcessId(), thread, signal);
}

long FutexWait(const int* word, int expected, int64_t nanoseconds) {
    timespec timeout{};
    timespec* limit = nullptr;
    // A negative count waits with no timeout. Otherwise it splits into a relative limit, e.g.
    // 1500000000 gives 1 s and 500000000 ns. The wait returns at once when *word no longer equals
    // expected.
    if (nanoseconds >= 0) {
        timeout.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
        timeout.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
        limit = &timeout;
    }
    return System(SYS_futex, word, FUTEX_WAIT_PRIVATE, expected, limit, nullptr, 0);
}

long FutexWakeAll(const int* word) {
    // INT_MAX as the count wakes every waiter on the word within this process.
    return System(SYS_futex, word, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

long PagesInMemory(uint64_t start, size_t length, unsigned char* map) {
    return System(SYS_mincore, start, length, map);
}

int64_t Now() {
    timespec now{};
    // The result is not checked; if the call fails, now stays zeroed and 0 is returned.
    System(SYS_clock_gettime, CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace dumpwriter
