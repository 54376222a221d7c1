#include "platform/win32/shlobj.h"

#include "platform/win32/pathconv.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// Why this thread's last call was refused below HOME, as errno is kept: the folder and the error.
struct TRefusal {
    std::string folder;
    int error = 0;
};
thread_local TRefusal tRefusal;

// 0 when `path` is a folder; else ENOTDIR for something else there, or why stat could not tell.
int NotAFolder(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return errno;
    }
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

// Makes every missing folder of `path`. 0 when it is a folder in the end; else why not (an errno
// value), with the first folder of the path that is none and could not be made in `failed`.
int MakeFolders(const std::string& path, std::string* failed) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        int error = NotAFolder(part);
        if (error == ENOENT) {
            error = mkdir(part.c_str(), 0777) == 0 || errno == EEXIST ? NotAFolder(part) : errno;
        }
        if (error != 0) {
            *failed = part;
            return error;
        }
        if (slash == std::string::npos) {
            return 0;
        }
    }
}

BOOL Refuse(const std::string& folder, int error) {
    tRefusal = {folder, error};
    return FALSE;
}

} // namespace

std::string standin::NoHomeReason() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        return "HOME not set";
    }
    // A relative one would move with the current folder.
    return home[0] == '/' ? std::string() : "HOME is not an absolute path";
}

int standin::SpecialFolderRefusal(std::string* folder) {
    if (folder != nullptr) {
        *folder = tRefusal.folder;
    }
    return tRefusal.error;
}

BOOL SHGetSpecialFolderPathA(HWND /*owner*/, LPSTR path, int csidl, BOOL create) {
    if (path == nullptr || !standin::NoHomeReason().empty()) {
        return Refuse(std::string(), 0);
    }
    const char* home = std::getenv("HOME");
    std::string folder = home;
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    switch (csidl) {
    case CSIDL_DESKTOP:
        folder += "/Desktop";
        break;
    case CSIDL_APPDATA:
        folder += "/.local/share";
        break;
    case CSIDL_COMMON_APPDATA:
        folder += "/.local/share/common";
        break;
    default:
        return Refuse(std::string(), 0);
    }
    if (create) {
        std::string failed;
        if (const int error = MakeFolders(folder, &failed); error != 0) {
            return Refuse(failed, error);
        }
    } else if (const int error = NotAFolder(folder); error != 0) {
        return Refuse(folder, error);
    }
    const std::string windowsForm = standin::ToWindowsPath(folder);
    if (windowsForm.size() >= MAX_PATH) {
        return Refuse(folder, ENAMETOOLONG);
    }
    std::memcpy(path, windowsForm.c_str(), windowsForm.size() + 1);
    tRefusal = TRefusal();
    return TRUE;
}
