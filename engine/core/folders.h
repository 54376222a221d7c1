// The folders the platform set-up gives the file layer: full paths, the desktop and the per-user
// and all-users data folders ("<application data>\<publisher>\<game>\"). Main thread.
#pragma once

#include "engine/core/str.h"

#include <string>

// The platform's full path of a name; "" on failure.
str GetFullPath(const char* name);
// The desktop folder with a trailing backslash. 0 on success; -1 when out is null or the shell
// call fails; the size needed (with the NUL) when it does not fit, and out is then "".
int GetDesktopFolder(char* out, int size);
// Why there is no data folder, in words for the log: the folder on the way to it that is none and
// could not be made (a real path; empty when there is no home to make it under) and why ("No
// such file or directory", "HOME not set").
struct TDataFolderFailure {
    std::string mFolder;
    std::string mWhy;
};
// Makes and returns the data folder of `game` below the publisher's folder (the setting
// "publisher", or "Kelvane"), with a trailing backslash. 0 on success; -1 when game or out is
// null, the shell call fails or the folder cannot be made; the size needed (with the NUL) when it
// does not fit, and out then holds the bare application-data folder when that fits, else "".
// With `failure`, a folder that cannot be had (a failed shell call, a folder not made, a path too
// long) is said there.
int GetDataFolder(bool common, const char* game, char* out, int size,
                  TDataFolderFailure* failure = nullptr);
// A file can be made and written in the folder (Windows form, with or without a trailing
// backslash): false for a read-only or full file system, a folder without write permission or a
// missing one. Leaves nothing behind. With `reason`, a refusal is said there in words ("Read-only
// file system").
bool FolderTakesWrites(const char* folder, std::string* reason = nullptr);
