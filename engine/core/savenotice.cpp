#include "engine/core/savenotice.h"

#include "engine/core/filesave.h"
#include "engine/core/log.h"

#include <algorithm>
#include <cstdio>

namespace {

struct TSaveNotices {
    std::vector<str> mTold;  // names whose failure went to standard error and the log
    std::vector<str> mShown; // names whose failure was shown on screen
    std::vector<str> mRefusalsTold;
    // Names whose pending failure is a refused write, which a good save does not undo.
    std::vector<str> mRefused;
    // Every setting aside reported this run, shown or not.
    std::vector<TSaveNotice::TSetAside> mSetAside;
    TSaveNotice mPending;
    bool mFolderShown = false;
};

TSaveNotices& Notices() {
    static TSaveNotices notices;
    return notices;
}

bool Holds(const std::vector<str>& names, const str& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Adds the failed save of `name` to what the menu has yet to show, once.
void PendFailed(TSaveNotices& notices, const str& name) {
    std::vector<TSaveNotice::TFailedSave>& failed = notices.mPending.mFailed;
    const bool pending =
        std::any_of(failed.begin(), failed.end(),
                    [&](const TSaveNotice::TFailedSave& f) { return f.mName == name; });
    if (!pending) {
        failed.push_back({name, DiskPathOf(name)});
    }
}

} // namespace

void ReportFailedSave(const str& name, const str& message) {
    TSaveNotices& notices = Notices();
    if (!Holds(notices.mTold, name)) {
        notices.mTold.push_back(name);
        // Standard error too: the log may lie on the disk that refused the save.
        Log("%s", message.CStr());
        std::fprintf(stderr, "%s\n", message.CStr());
    }
    if (!Holds(notices.mShown, name)) {
        PendFailed(notices, name);
    }
}

void ReportRefusedSave(const str& name, const str& message) {
    TSaveNotices& notices = Notices();
    if (Holds(notices.mRefusalsTold, message)) {
        return;
    }
    notices.mRefusalsTold.push_back(message);
    Log("%s", message.CStr());
    std::fprintf(stderr, "%s\n", message.CStr());
    PendFailed(notices, name);
    if (!Holds(notices.mRefused, name)) {
        notices.mRefused.push_back(name);
    }
}

void ReportSucceededSave(const str& name) {
    if (Holds(Notices().mRefused, name)) {
        return;
    }
    std::vector<TSaveNotice::TFailedSave>& failed = Notices().mPending.mFailed;
    failed.erase(std::remove_if(failed.begin(), failed.end(),
                                [&](const TSaveNotice::TFailedSave& f) { return f.mName == name; }),
                 failed.end());
}

void ReportUsedFolder(const std::string& refused, const std::string& used) {
    TSaveNotices& notices = Notices();
    if (!notices.mFolderShown) {
        notices.mPending.mRefusedFolder = refused;
        notices.mPending.mUsedFolder = used;
    }
}

void ReportSetAside(const str& name, const std::string& copy) {
    TSaveNotices& notices = Notices();
    const bool reported = std::any_of(
        notices.mSetAside.begin(), notices.mSetAside.end(),
        [&](const TSaveNotice::TSetAside& s) { return s.mName == name && s.mCopy == copy; });
    if (!reported) {
        notices.mSetAside.push_back({name, copy});
        notices.mPending.mSetAside.push_back({name, copy});
    }
}

TSaveNotice TakeSaveNotice() {
    TSaveNotices& notices = Notices();
    TSaveNotice notice = std::move(notices.mPending);
    notices.mPending = TSaveNotice();
    notices.mRefused.clear();
    for (const TSaveNotice::TFailedSave& failed : notice.mFailed) {
        notices.mShown.push_back(failed.mName);
    }
    notices.mFolderShown = notices.mFolderShown || !notice.mUsedFolder.empty();
    return notice;
}

bool HasSaveNotice() {
    return !Notices().mPending.IsEmpty();
}

void ClearSaveNotices() {
    Notices() = TSaveNotices();
}
