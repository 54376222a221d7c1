/*
 * Reads the user's stored files and sets damaged ones aside on disk. ReadStoredFile resolves the
 * name as for a write and keeps whatever lies before the bound. SetAsideStoredFile tries name.bad,
 * then name.bad2 and onward, giving the file a second name through a hard link. It moves the file
 * only when the link fails for a reason other than a taken name, and it reports the copy.
 * PutBackStoredFile moves a moved copy back under its own name.
 */
#include "engine/core/storedfile.h"

#include "engine/core/file.h"
#include "engine/core/filesave.h"
#include "engine/core/knownfiles.h"
#include "engine/core/savenotice.h"
#include "platform/win32/errhandlingapi.h"
#include "platform/win32/fileapi.h"

TStoredFileRead ReadStoredFile(const str& name, std::vector<std::uint8_t>& bytes,
                               std::size_t bound) {
    // The final true is forWrite, and keepCut is on inside ReadBoundedFile, so a file past the
    // bound still yields its first bytes.
    return ReadBoundedFile(name, bytes, bound, kModeReadBinary, true);
}

str SetAsideStoredFile(const str& name, bool* moved) {
    if (moved != nullptr) {
        *moved = false;
    }
    TFileSource source = TFileSource::kNone;
    const str path = ResolveName(name, false, &source);
    // A name that resolves into a pack or a memory block has no disk file to keep, so nothing is
    // set aside.
    if (source != TFileSource::kDisk) {
        return str();
    }
    for (int copy = 1; copy <= kMaxSetAsideCopies; ++copy) {
        // For "user:prefs.dat", copy 1 is "user:prefs.dat.bad" and copy 2 is
        // "user:prefs.dat.bad2".
        const str copyName =
            copy == 1 ? name + str(".bad") : name + str::FromFormat(".bad%d", copy);
        TFileSource copySource = TFileSource::kNone;
        const str copyPath = ResolveName(copyName, false, &copySource);
        if (copySource != TFileSource::kDisk) {
            return str();
        }
        // A second name keeps the file under its own until a sound one replaces it; only what
        // takes none (a folder) is moved.
        bool kept = CreateHardLinkA(copyPath.CStr(), path.CStr(), nullptr) != FALSE;
        // A taken name is skipped without any move, so an earlier copy is never replaced.
        if (!kept && GetLastError() != ERROR_ALREADY_EXISTS) {
            kept = MoveFileA(path.CStr(), copyPath.CStr()) != FALSE;
            if (kept && moved != nullptr) {
                *moved = true;
            }
        }
        if (kept) {
            ReportSetAside(name, DiskPathOf(copyName));
            return copyName;
        }
        // The error is the one left by the link or the move; any failure other than a taken name
        // ends the search with "".
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            return str();
        }
    }
    return str();
}

bool PutBackStoredFile(const str& name, const str& copy) {
    TFileSource source = TFileSource::kNone;
    const str path = ResolveName(name, false, &source);
    TFileSource copySource = TFileSource::kNone;
    const str copyPath = ResolveName(copy, false, &copySource);
    // Both names must lead to disk files; when either does not, nothing is moved.
    return source == TFileSource::kDisk && copySource == TFileSource::kDisk &&
           MoveFileA(copyPath.CStr(), path.CStr()) != FALSE;
}
