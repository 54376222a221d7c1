// The shell's special folders. On this host they are the XDG locations below $HOME (the
// environment's XDG overrides are not read, so that a process's folders follow HOME alone), given
// in Windows form: "\home\ann\.local\share". Any thread may call this.
#pragma once

#include "platform/win32/wintypes.h"

#include <string>

#define CSIDL_DESKTOP 0x0000
#define CSIDL_APPDATA 0x001a
#define CSIDL_COMMON_APPDATA 0x0023

// Desktop: $HOME/Desktop. Application data: $HOME/.local/share. All users' application data:
// $HOME/.local/share/common (no folder on this host is both shared and writable). With `create`
// the folder is made when missing. FALSE without a home (see NoHomeReason), for other CSIDL
// values, or when the folder is missing and cannot be made. `path` must hold MAX_PATH bytes.
BOOL SHGetSpecialFolderPathA(HWND owner, LPSTR path, int csidl, BOOL create);

namespace standin {

// Why this host has no home for the special folders, in words for the log: "HOME not set" or
// "HOME is not an absolute path"; empty when HOME names a folder by its absolute path. Not part
// of the Win32 surface: there a user profile always exists.
std::string NoHomeReason();
// Why this thread's last SHGetSpecialFolderPathA was refused when HOME named where the folder
// should be: the error (an errno value, ENOTDIR for a file in the way, ENAMETOOLONG for a path too
// long), with the folder of that path that is none and could not be made in `folder`
// ("/proc/.local" for HOME=/proc). 0 and "" when it was not refused so (no home, an unknown folder,
// a success).
int SpecialFolderRefusal(std::string* folder);

} // namespace standin
