/*
 * Path helpers over the Windows file API. GetFullPath returns "" when the full path does not fit
 * in MAX_PATH. FolderTakesWrites probes a folder by making, writing, flushing, closing and
 * removing a temporary file.
 */
#include "engine/core/folders.h"

#include "platform/win32/fileapi.h"
#include "platform/win32/pathconv.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

str GetFullPath(const char* name) {
    char buffer[MAX_PATH];
    const DWORD length = GetFullPathNameA(name, MAX_PATH, buffer, nullptr);
    // A length of MAX_PATH or more is the buffer size the call needs, so the path did not fit.
    if (length == 0 || length >= MAX_PATH) {
        return str();
    }
    return str(buffer);
}

bool FolderTakesWrites(const char* folder, std::string* reason) {
    const auto refuse = [reason](const char* why) {
        if (reason != nullptr) {
            *reason = why;
        }
        return false;
    };
    if (folder == nullptr || folder[0] == '\0') {
        return refuse("no folder");
    }
    std::string path = standin::ToPosixPath(folder);
    if (path.empty()) {
        return refuse("no folder");
    }
    if (path.back() != '/') {
        path += '/';
    }
    // The process id in the name keeps two processes probing one folder from using the same file.
    path += "~write-probe-" + std::to_string(getpid()) + ".tmp";
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return refuse(std::strerror(errno));
    }
    // A full file system takes the name but not the byte, which fails at the latest on the flush.
    bool written = std::fputc('x', file) != EOF;
    written = std::fflush(file) == 0 && written;
    // errno is taken after the flush, before fclose can change it.
    const int error = errno;
    written = std::fclose(file) == 0 && written;
    std::remove(path.c_str());
    // The reason prefers the error from the write or flush, and falls back to whatever fclose
    // left.
    return written || refuse(std::strerror(error != 0 ? error : errno));
}
