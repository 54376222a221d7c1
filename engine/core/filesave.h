// Whole-file writes of user data through the file layer: the bytes go to a temporary file beside
// the target, reach the disk, and are renamed over it, and the folder's new entry reaches the disk
// too; so a failed or interrupted write, or a power cut, keeps the old file or the new one whole.
// Main thread only (names are resolved through the known-file map).
#pragma once

#include "engine/core/str.h"

#include <string>

// The disk calls of a save, made in this order: Open, Write, Commit, Close, Rename, CommitFolder
// (Remove after a failure). Paths are in the engine's Windows form. Tests stand in their own to
// see the order and to make a step fail.
class TSaveDisk {
public:
    virtual ~TSaveDisk() = default;
    // An opaque handle, null when the file cannot be made.
    virtual void* Open(const str& path) = 0;
    virtual bool Write(void* file, const void* data, int size) = 0;
    // The file's bytes to the disk.
    virtual bool Commit(void* file) = 0;
    virtual bool Close(void* file) = 0;
    virtual bool Rename(const str& from, const str& to) = 0;
    // The folder's entries to the disk.
    virtual bool CommitFolder(const str& folder) = 0;
    virtual void Remove(const str& path) = 0;
};

// The one that calls the C runtime.
TSaveDisk& RealSaveDisk();

// Writes size bytes as the whole of the engine file `name`. A name that does not lead to a disk
// file (a pack or memory entry) is written in place. False when the bytes did not reach the disk
// under the name; the old file is then untouched unless only the last step, the folder's flush,
// failed.
bool SaveWholeFile(const str& name, const void* data, int size);
bool SaveWholeFile(const str& name, const void* data, int size, TSaveDisk& disk);

// The same for a file named by its path in the engine's Windows form, outside the file layer (its
// folder must exist).
bool SaveDiskFile(const str& path, const void* data, int size, TSaveDisk& disk = RealSaveDisk());

// The path a person reads for a file or folder, wherever it is shown (a box, standard error, the
// log): an engine name that leads to the disk ("user:prefs.dat") or a path in the engine's Windows
// form, as the real path with '/'. A name that leads elsewhere (a pack entry) stays as given.
std::string DiskPathOf(const str& name);
