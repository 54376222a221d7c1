// The few system calls the dump writer makes, called directly: a crashed process's C library may
// be what is damaged, and the sanitizers' wrappers of read and write would check the memory the
// kernel copies. Each answers what the system call does, a negative errno on failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace dumpwriter {

long OpenForReading(const char* path);
long CloseFile(int fd);
long ReadAt(int fd, void* buffer, size_t size, uint64_t offset);
long WriteAt(int fd, const void* buffer, size_t size, uint64_t offset);
long Read(int fd, void* buffer, size_t size);
// The entries of an open folder, as getdents64 gives them.
long ReadFolder(int fd, void* buffer, size_t size);
pid_t ProcessId();
pid_t ThreadId();
long SendSignal(pid_t thread, int signal);
// Waits while *word holds `expected`, at most `nanoseconds` (negative: no limit).
long FutexWait(const int* word, int expected, int64_t nanoseconds);
long FutexWakeAll(const int* word);
// Which pages of [start, start + length) are in memory: bit 0 of one byte of `map` each.
long PagesInMemory(uint64_t start, size_t length, unsigned char* map);
// Monotonic time in nanoseconds.
int64_t Now();

} // namespace dumpwriter
