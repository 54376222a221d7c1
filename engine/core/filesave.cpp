#include "engine/core/filesave.h"

#include <cstdio>
#include <string>

#include "engine/core/file.h"
#include "engine/core/knownfiles.h"
#include "platform/win32/crtio.h"
#include "platform/win32/pathconv.h"

namespace {

class TCrtSaveDisk final : public TSaveDisk {
public:
    void* Open(const str& path) override { return crt::fopen(path.CStr(), "wb"); }
    bool Write(void* file, const void* data, int size) override {
        return size == 0 || crt::fwrite(data, 1, static_cast<size_t>(size),
                                        static_cast<crt::FILE*>(file)) == static_cast<size_t>(size);
    }
    bool Commit(void* file) override {
        return crt::_commit(crt::_fileno(static_cast<crt::FILE*>(file))) == 0;
    }
    bool Close(void* file) override { return crt::fclose(static_cast<crt::FILE*>(file)) == 0; }
    bool Rename(const str& from, const str& to) override {
        return std::rename(standin::ToPosixPath(from.CStr()).c_str(),
                           standin::ToPosixPath(to.CStr()).c_str()) == 0;
    }
    bool CommitFolder(const str& folder) override { return crt::_commitfolder(folder.CStr()) == 0; }
    void Remove(const str& path) override {
        std::remove(standin::ToPosixPath(path.CStr()).c_str());
    }
};

// The path of a name that leads to the disk, in the engine's form; empty otherwise.
str DiskTarget(const str& name) {
    TFileSource source = TFileSource::kNone;
    const str path = ResolveName(name, false, &source);
    return source == TFileSource::kDisk ? path : str();
}

// The folder part of a path, without its last separator.
str FolderOf(const str& path) {
    int at = path.Length() - 1;
    while (at >= 0 && !IsPathSeparator(path[at])) {
        --at;
    }
    return at > 0 ? str(path.CStr(), at) : str(at == 0 ? "/" : ".");
}

// Writes in place, for names that do not lead to the disk.
bool WriteInPlace(const str& name, const void* data, int size) {
    TFile* file = FileOpen(name.CStr(), kModeWriteBinary);
    if (file == nullptr) {
        return false;
    }
    const bool written = FileWrite(file, data, size) == size;
    FileClose(file);
    return written;
}

} // namespace

TSaveDisk& RealSaveDisk() {
    static TCrtSaveDisk disk;
    return disk;
}

bool SaveWholeFile(const str& name, const void* data, int size) {
    return SaveWholeFile(name, data, size, RealSaveDisk());
}

bool SaveWholeFile(const str& name, const void* data, int size, TSaveDisk& disk) {
    if (size < 0 || (data == nullptr && size > 0)) {
        return false;
    }
    const str finalPath = DiskTarget(name);
    // Resolving for a write also makes the folders the file goes in.
    const TFileTarget temp = ResolveFileTarget(name + str(".new"), kModeWriteBinary);
    if (finalPath.Length() == 0 || temp.mSource != TFileSource::kDisk) {
        return WriteInPlace(name, data, size);
    }
    return SaveDiskFile(finalPath, data, size, disk);
}

bool SaveDiskFile(const str& path, const void* data, int size, TSaveDisk& disk) {
    if (size < 0 || (data == nullptr && size > 0) || path.Length() == 0) {
        return false;
    }
    const str tempPath = path + str(".new");
    void* file = disk.Open(tempPath);
    if (file == nullptr) {
        return false;
    }
    // Renamed before its bytes are on the disk, the new name could point at an empty file after
    // a power cut.
    bool written = disk.Write(file, data, size);
    written = written && disk.Commit(file);
    written = disk.Close(file) && written;
    if (!written || !disk.Rename(tempPath, path)) {
        disk.Remove(tempPath);
        return false;
    }
    return disk.CommitFolder(FolderOf(path));
}

std::string DiskPathOf(const str& name) {
    const str path = DiskTarget(name);
    if (path.Length() > 0) {
        return standin::ToPosixPath(path.CStr());
    }
    // Not an engine name that leads to the disk: a path of the engine's own, or a name that is
    // no path at all, which passes as given.
    if (name.Find("\\") >= 0 || name.Find("/") >= 0) {
        return standin::ToPosixPath(name.CStr());
    }
    return std::string(name.CStr());
}
