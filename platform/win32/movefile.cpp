// Kept apart from files.cpp, whose code the hiscore server library carries a copy of without the
// last-error state.
#include "platform/win32/errhandlingapi.h"
#include "platform/win32/fileapi.h"

#include "platform/win32/pathconv.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

BOOL Failed(int error) {
    SetLastError(error == EEXIST || error == ENOTEMPTY ? ERROR_ALREADY_EXISTS
                 : error == ENOENT                     ? ERROR_FILE_NOT_FOUND
                                                       : ERROR_ACCESS_DENIED);
    return FALSE;
}

// Both names given and not empty; otherwise the call fails with ERROR_INVALID_PARAMETER.
bool NamesGiven(LPCSTR existingName, LPCSTR newName) {
    if (existingName == nullptr || newName == nullptr || existingName[0] == '\0' ||
        newName[0] == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

} // namespace

BOOL MoveFileA(LPCSTR existingName, LPCSTR newName) {
    if (!NamesGiven(existingName, newName)) {
        return FALSE;
    }
    const std::string from = standin::ToPosixPath(existingName);
    const std::string to = standin::ToPosixPath(newName);
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return TRUE;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return Failed(errno);
    }
    // A file system that cannot rename without replacing: a second name, which link() refuses to
    // put over an existing one, then the old name goes.
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return TRUE;
    }
    struct stat info {};
    if (errno == EEXIST || lstat(to.c_str(), &info) == 0) {
        return Failed(EEXIST);
    }
    return rename(from.c_str(), to.c_str()) == 0 ? TRUE : Failed(errno);
}

BOOL CreateHardLinkA(LPCSTR newName, LPCSTR existingName, LPSECURITY_ATTRIBUTES) {
    if (!NamesGiven(existingName, newName)) {
        return FALSE;
    }
    const std::string from = standin::ToPosixPath(existingName);
    const std::string to = standin::ToPosixPath(newName);
    return link(from.c_str(), to.c_str()) == 0 ? TRUE : Failed(errno);
}
