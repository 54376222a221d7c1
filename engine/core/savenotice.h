// What the player must hear about their saved data this run: the files whose save the disk
// refused, the folder the program writes to when the user folder takes no writes, and the damaged
// files or texts set aside (what the player had is no longer in view, but kept). A refused
// save is told once a run on standard error and in the log when it happens; the game shows what
// it has not shown yet on screen when it next can (TakeSaveNotice). Process-wide, as the log and
// the folder roots are: a run has one user folder and one of each file. Main thread only.
#pragma once

#include "engine/core/str.h"

#include <string>
#include <vector>

struct TSaveNotice {
    struct TFailedSave {
        str mName;         // the engine name, e.g. "user:prefs.dat"
        std::string mPath; // where it was to be written
    };
    std::vector<TFailedSave> mFailed;
    struct TSetAside {
        str mName;         // the engine name of the damaged file, or the key of a damaged text
        std::string mCopy; // where what was there is kept (a file's path)
    };
    std::vector<TSetAside> mSetAside;
    // The user folder that took no writes (empty when there was none) and the folder written to
    // instead (empty when the user folder served).
    std::string mRefusedFolder;
    std::string mUsedFolder;

    bool IsEmpty() const { return mFailed.empty() && mUsedFolder.empty() && mSetAside.empty(); }
};

// The save of the engine file `name` failed; `message` (which names the file by its path) goes to
// standard error and the log the first time this run.
void ReportFailedSave(const str& name, const str& message);
// A write to the engine file `name` was refused before it reached the disk (what it would keep
// does not fit the file): `message` goes to standard error and the log the first time this run,
// and the failure waits to be shown even when a later save of the file succeeds, since that save
// does not hold what was refused either.
void ReportRefusedSave(const str& name, const str& message);
// The save of `name` succeeded: a failure not shown yet is no longer true (the file now holds what
// the failed save missed).
void ReportSucceededSave(const str& name);
// The user folder `refused` took no writes, or there was none (`refused` empty), and `used` is
// written to instead (paths as shown).
void ReportUsedFolder(const std::string& refused, const std::string& used);
// Something damaged was set aside: the file `name` (an engine name, e.g. "user:prefs.dat") was
// copied to `copy`, or the stored text under the key `name` is kept in the file `copy`. Each
// setting aside is shown once; the same name and copy reported again in a run is not.
void ReportSetAside(const str& name, const std::string& copy);
// What has not been shown yet; it then counts as shown.
TSaveNotice TakeSaveNotice();
bool HasSaveNotice();
// Forgets everything told (a new run, for tests).
void ClearSaveNotices();
