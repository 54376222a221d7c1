// What a fork() copy of the program keeps of it. SDL shows its message boxes from such a copy, and
// the programs the game starts as its own are forked too: each ends when the program ends,
// whatever ends it (the kernel sends it SIGKILL), and a copy lets go at once of the descriptors
// that must stay the program's alone (a name lock held by a box would refuse every later start).
// Not part of the Win32 surface; the engine never includes this. Any thread may call these.
#pragma once

#include <sys/types.h>

namespace standin::detail {

// Makes every later fork() of the process such a copy. Any number of calls; the first sets it up.
void WatchForks();

// Opens `path` as open(2) does, close-on-exec, as a descriptor that no fork copy keeps; -1 with
// errno set when it cannot.
int OpenUncopied(const char* path, int flags, mode_t mode);
// Closes a descriptor that OpenUncopied gave.
void CloseUncopied(int fd);

// Whether this process is a fork copy of the program (that has not started another program).
bool IsForkCopy();

} // namespace standin::detail
