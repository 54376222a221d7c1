#include "engine/core/storedfile.h"

#include <algorithm>

#include "engine/core/file.h"
#include "engine/core/filesave.h"
#include "engine/core/knownfiles.h"
#include "engine/core/savenotice.h"
#include "platform/win32/crtio.h"
#include "platform/win32/errhandlingapi.h"
#include "platform/win32/fileapi.h"

namespace {

constexpr std::size_t kBlock = 64 * 1024;

bool IsRegular(const crt::STAT64& info) {
    return (info.st_mode & _S_IFMT) == _S_IFREG;
}

// Reads up to `bound` bytes through `read`, then one more to learn whether the file goes on.
template <typename TRead>
TStoredFileRead ReadBounded(TRead read, std::vector<std::uint8_t>& bytes, std::size_t bound) {
    while (bytes.size() < bound) {
        const std::size_t want = std::min(kBlock, bound - bytes.size());
        const std::size_t at = bytes.size();
        bytes.resize(at + want);
        const std::size_t got = read(bytes.data() + at, want);
        bytes.resize(at + got);
        if (got == 0) {
            return TStoredFileRead::kWhole;
        }
    }
    std::uint8_t more = 0;
    return read(&more, 1) == 0 ? TStoredFileRead::kWhole : TStoredFileRead::kCut;
}

} // namespace

str StoredFileFault(TStoredFileRead read) {
    switch (read) {
    case TStoredFileRead::kNotAFile:
        return "is not a regular file";
    case TStoredFileRead::kUnreadable:
        return "cannot be read";
    case TStoredFileRead::kCut:
        return str::FromFormat("goes on past the %d MB that are read",
                               static_cast<int>(kStoredFileBound >> 20));
    default:
        return str();
    }
}

TStoredFileRead ReadStoredDiskFile(const str& path, std::vector<std::uint8_t>& bytes,
                                   std::size_t bound) {
    bytes.clear();
    crt::STAT64 info{};
    if (crt::_stat64(path.CStr(), &info) != 0) {
        return TStoredFileRead::kMissing;
    }
    // Opening a device may do something of its own; what is not a regular file is not opened.
    if (!IsRegular(info)) {
        return TStoredFileRead::kNotAFile;
    }
    crt::FILE* file = crt::fopen(path.CStr(), "rb");
    if (file == nullptr) {
        return TStoredFileRead::kUnreadable;
    }
    // What the path names may have changed since it was looked at: what opened decides.
    if (crt::_fstat64(crt::_fileno(file), &info) != 0 || !IsRegular(info)) {
        crt::fclose(file);
        return TStoredFileRead::kNotAFile;
    }
    bytes.reserve(static_cast<std::size_t>(
        std::clamp<long long>(info.st_size, 0, static_cast<long long>(bound))));
    TStoredFileRead read = ReadBounded(
        [file](std::uint8_t* out, std::size_t count) { return crt::fread(out, 1, count, file); },
        bytes, bound);
    // A read the disk failed leaves the rest of the file out, as the bound does.
    if (crt::ferror(file) != 0) {
        read = TStoredFileRead::kCut;
    }
    crt::fclose(file);
    return read;
}

TStoredFileRead ReadStoredFile(const str& name, std::vector<std::uint8_t>& bytes,
                               std::size_t bound) {
    bytes.clear();
    // Resolved as for a write, so that a file without write permission is still read: taken for
    // missing, it would be replaced by the next save.
    TFileSource source = TFileSource::kNone;
    const str path = ResolveName(name, false, &source);
    if (source == TFileSource::kDisk) {
        return ReadStoredDiskFile(path, bytes, bound);
    }
    TFile file;
    if (source == TFileSource::kNone || !file.Open(name, kModeReadBinary)) {
        return TStoredFileRead::kMissing;
    }
    return ReadBounded(
        [&file](std::uint8_t* out, std::size_t count) {
            const int got = file.Read(out, static_cast<int>(count));
            return static_cast<std::size_t>(std::max(got, 0));
        },
        bytes, bound);
}

str SetAsideStoredFile(const str& name, bool* moved) {
    if (moved != nullptr) {
        *moved = false;
    }
    TFileSource source = TFileSource::kNone;
    const str path = ResolveName(name, false, &source);
    if (source != TFileSource::kDisk) {
        return str();
    }
    for (int copy = 1; copy <= kMaxSetAsideCopies; ++copy) {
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
    return source == TFileSource::kDisk && copySource == TFileSource::kDisk &&
           MoveFileA(copyPath.CStr(), path.CStr()) != FALSE;
}
