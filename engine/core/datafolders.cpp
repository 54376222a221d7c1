#include "engine/core/folders.h"

#include "engine/core/filesave.h"
#include "engine/core/settings.h"
#include "platform/win32/fileapi.h"
#include "platform/win32/shlobj.h"

#include <cerrno>
#include <cstring>

namespace {

// The shell folder's full path with a trailing backslash, or "" on failure.
str ShellFolder(int csidl) {
    char folder[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathA(nullptr, folder, csidl, TRUE)) {
        return str();
    }
    str full = GetFullPath(folder);
    if (full.Length() != 0 && full[full.Length() - 1] != '\\') {
        full += '\\';
    }
    return full;
}

void CopyText(const str& text, char* out, int size) {
    if (size <= 0) {
        return;
    }
    if (text.Length() < size) {
        std::memcpy(out, text.CStr(), static_cast<size_t>(text.Length()) + 1);
    } else {
        out[0] = '\0';
    }
}

// Whether the folder (with its trailing backslash) is there to be listed: a file of that name,
// or nothing, is not.
bool FolderIsThere(const str& folder) {
    WIN32_FIND_DATAA found{};
    HANDLE listing = FindFirstFileA((folder + "*").CStr(), &found);
    if (listing == INVALID_HANDLE_VALUE) {
        return false;
    }
    FindClose(listing);
    return true;
}

// Makes the folder when it is not there; 0 when it is there in the end, else why not (an errno
// value, as the folder call left it).
int MakeFolder(const str& folder) {
    errno = 0;
    CreateDirectoryA(folder.CStr(), nullptr);
    const int error = errno;
    return FolderIsThere(folder) ? 0 : error != 0 && error != EEXIST ? error : ENOTDIR;
}

// Says in `failure` (when given) that `folder` could not be had, and why.
int Fail(TDataFolderFailure* failure, std::string folder, const std::string& why) {
    if (failure != nullptr) {
        while (folder.size() > 1 && folder.back() == '/') {
            folder.pop_back();
        }
        *failure = {folder, why};
    }
    return -1;
}

} // namespace

int GetDesktopFolder(char* out, int size) {
    if (out == nullptr) {
        return -1;
    }
    const str folder = ShellFolder(CSIDL_DESKTOP);
    if (folder.Length() == 0) {
        return -1;
    }
    if (folder.Length() >= size) {
        CopyText(str(), out, size);
        return folder.Length() + 1;
    }
    CopyText(folder, out, size);
    return 0;
}

int GetDataFolder(bool common, const char* game, char* out, int size, TDataFolderFailure* failure) {
    str publisher = GetSetting(str("publisher"), str());
    publisher = publisher.Length() != 0 ? publisher + "\\" : str("Kelvane\\");
    if (game == nullptr || out == nullptr) {
        return -1;
    }
    const str folder = ShellFolder(common ? CSIDL_COMMON_APPDATA : CSIDL_APPDATA);
    if (folder.Length() == 0) {
        std::string refused;
        const int error = standin::SpecialFolderRefusal(&refused);
        return Fail(failure, refused, error != 0 ? std::strerror(error) : standin::NoHomeReason());
    }
    const str publisherFolder = folder + publisher;
    const str gameFolder = publisherFolder + game + "\\";
    if (gameFolder.Length() >= size) {
        CopyText(folder, out, size);
        Fail(failure, DiskPathOf(gameFolder), std::strerror(ENAMETOOLONG));
        return gameFolder.Length() + 1;
    }
    // Either may fail for a reason other than an existing folder (a file in the way, no room, no
    // permission): the caller falls back only when it hears of it.
    for (const str& made : {publisherFolder, gameFolder}) {
        if (const int error = MakeFolder(made); error != 0) {
            return Fail(failure, DiskPathOf(made), std::strerror(error));
        }
    }
    CopyText(gameFolder, out, size);
    return 0;
}
