#include "platform/win32/forkwatch.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace standin::detail {

namespace {

// Never destroyed: a thread may fork or close a lock while the process exits.
std::mutex& UncopiedLock() {
    static auto* lock = new std::mutex();
    return *lock;
}
std::vector<int>& Uncopied() {
    static auto* descriptors = new std::vector<int>();
    return *descriptors;
}

std::atomic<pid_t> gForkingProcess{0};
volatile std::sig_atomic_t gForkCopy = 0;

// The list is held across the fork, so that the copy sees every descriptor opened before it and
// none half-closed.
void BeforeFork() {
    UncopiedLock().lock();
    gForkingProcess = getpid();
}

void AfterForkInParent() {
    UncopiedLock().unlock();
}

// Only async-signal-safe work: the copy has the forking thread alone, and what other threads
// held at the fork stays held for good. The lock was taken by this very thread before the fork.
void AfterForkInCopy() {
    gForkCopy = 1;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The program ended before the signal was asked for: it will never come.
    if (getppid() != gForkingProcess.load()) {
        kill(getpid(), SIGKILL);
    }
    std::vector<int>& descriptors = Uncopied();
    for (const int fd : descriptors) {
        close(fd);
    }
    descriptors.clear();
    UncopiedLock().unlock();
}

} // namespace

void WatchForks() {
    static const bool watching =
        pthread_atfork(&BeforeFork, &AfterForkInParent, &AfterForkInCopy) == 0;
    (void)watching;
}

int OpenUncopied(const char* path, int flags, mode_t mode) {
    WatchForks();
    const std::lock_guard<std::mutex> hold(UncopiedLock());
    const int fd = open(path, flags | O_CLOEXEC, mode);
    if (fd >= 0) {
        Uncopied().push_back(fd);
    }
    return fd;
}

void CloseUncopied(int fd) {
    const std::lock_guard<std::mutex> hold(UncopiedLock());
    std::vector<int>& descriptors = Uncopied();
    const auto found = std::find(descriptors.begin(), descriptors.end(), fd);
    // In a fork copy it was closed at the fork, and its number may name another file by now.
    if (found == descriptors.end()) {
        return;
    }
    descriptors.erase(found);
    close(fd);
}

bool IsForkCopy() {
    return gForkCopy != 0;
}

} // namespace standin::detail
