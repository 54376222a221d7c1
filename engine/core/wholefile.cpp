#include "engine/core/wholefile.h"

#include <algorithm>

#include "engine/core/knownfiles.h"
#include "engine/core/log.h"
#include "platform/win32/crtio.h"

namespace {

constexpr std::size_t kBlock = 64 * 1024;

bool IsRegular(const crt::STAT64& info) {
    return (info.st_mode & _S_IFMT) == _S_IFREG;
}

// Reads up to `bound` bytes through `read`, then one more to learn whether the file goes on. It
// reads into the room reserved for the file's size, and learns whether more comes before growing
// past it: a file of that size costs its size, not the next doubling.
template <typename TRead>
TStoredFileRead ReadBounded(TRead read, std::vector<std::uint8_t>& bytes, std::size_t bound) {
    while (bytes.size() < bound) {
        if (bytes.capacity() == bytes.size()) {
            if (!bytes.empty()) {
                std::uint8_t next = 0;
                if (read(&next, 1) == 0) {
                    return TStoredFileRead::kWhole;
                }
                bytes.push_back(next);
                continue;
            }
            bytes.reserve(std::min(kBlock, bound));
        }
        const std::size_t want =
            std::min({kBlock, bound - bytes.size(), bytes.capacity() - bytes.size()});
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

str BoundText(std::size_t bound) {
    if (bound >= (std::size_t{1} << 20) && bound % (std::size_t{1} << 20) == 0) {
        return str::FromFormat("%zu MB", bound >> 20);
    }
    if (bound >= 1024 && bound % 1024 == 0) {
        return str::FromFormat("%zu KB", bound >> 10);
    }
    return str::FromFormat("%zu bytes", bound);
}

// `keepCut`: a file past the bound is still read up to it, for a reader that keeps what comes
// before the damage; otherwise one whose size is past the bound is refused unread.
TStoredFileRead ReadDisk(const str& path, std::vector<std::uint8_t>& bytes, std::size_t bound,
                         int mode, bool keepCut) {
    bytes.clear();
    crt::FILE* file = nullptr;
    long long size = 0;
    const TStoredFileRead opened = OpenRegularDiskFile(path, mode, &file, &size);
    if (opened != TStoredFileRead::kWhole) {
        return opened;
    }
    if (!keepCut && size > static_cast<long long>(bound)) {
        crt::fclose(file);
        return TStoredFileRead::kCut;
    }
    bytes.reserve(
        static_cast<std::size_t>(std::clamp<long long>(size, 0, static_cast<long long>(bound))));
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

TStoredFileRead ReadFile(const str& name, std::vector<std::uint8_t>& bytes, std::size_t bound,
                         int mode, bool forWrite, bool keepCut) {
    bytes.clear();
    TFileSource source = TFileSource::kNone;
    const str path = ResolveName(name, !forWrite, &source);
    if (path.Length() == 0 || source == TFileSource::kNone) {
        return IsKnownFolder(name) ? TStoredFileRead::kNotAFile : TStoredFileRead::kMissing;
    }
    if (source == TFileSource::kDisk) {
        return ReadDisk(path, bytes, bound, mode, keepCut);
    }
    // A pack entry or a memory block: bounded by what the program mapped or holds.
    TFile file;
    if (!file.Open(TFileTarget{path, source}, mode)) {
        return TStoredFileRead::kMissing;
    }
    const std::size_t size = static_cast<std::size_t>(std::max(file.GetSize(), 0));
    if (!keepCut && size > bound) {
        return TStoredFileRead::kCut;
    }
    bytes.reserve(std::min(size, bound));
    return ReadBounded(
        [&file](std::uint8_t* out, std::size_t count) {
            const int got = file.Read(out, static_cast<int>(count));
            return static_cast<std::size_t>(std::max(got, 0));
        },
        bytes, bound);
}

} // namespace

TStoredFileRead OpenRegularDiskFile(const str& path, int mode, crt::FILE** stream,
                                    long long* size) {
    *stream = nullptr;
    *size = 0;
    crt::STAT64 info{};
    if (crt::_stat64(path.CStr(), &info) != 0) {
        return TStoredFileRead::kMissing;
    }
    // Opening a device may do something of its own; what is not a regular file is not opened.
    if (!IsRegular(info)) {
        return TStoredFileRead::kNotAFile;
    }
    crt::FILE* file = crt::fopen(path.CStr(), mode == kModeReadText ? "rt" : "rb");
    if (file == nullptr) {
        return TStoredFileRead::kUnreadable;
    }
    // What the path names may have changed since it was looked at: what opened decides.
    if (crt::_fstat64(crt::_fileno(file), &info) != 0 || !IsRegular(info)) {
        crt::fclose(file);
        return TStoredFileRead::kNotAFile;
    }
    *stream = file;
    *size = std::max<long long>(info.st_size, 0);
    return TStoredFileRead::kWhole;
}

str StoredFileFault(TStoredFileRead read, std::size_t bound) {
    switch (read) {
    case TStoredFileRead::kNotAFile:
        return "is not a regular file";
    case TStoredFileRead::kUnreadable:
        return "cannot be read";
    case TStoredFileRead::kCut:
        return str("goes on past the ") + BoundText(bound) + " that are read";
    default:
        return str();
    }
}

TStoredFileRead ReadBoundedDiskFile(const str& path, std::vector<std::uint8_t>& bytes,
                                    std::size_t bound, int mode) {
    return ReadDisk(path, bytes, bound, mode, true);
}

TStoredFileRead ReadBoundedFile(const str& name, std::vector<std::uint8_t>& bytes,
                                std::size_t bound, int mode, bool forWrite) {
    return ReadFile(name, bytes, bound, mode, forWrite, true);
}

TStoredFileRead LookAtFile(const str& name, long long* size) {
    *size = 0;
    TFileSource source = TFileSource::kNone;
    const str path = ResolveName(name, true, &source);
    if (path.Length() == 0 || source == TFileSource::kNone) {
        return IsKnownFolder(name) ? TStoredFileRead::kNotAFile : TStoredFileRead::kMissing;
    }
    if (source != TFileSource::kDisk) {
        TFile file;
        if (!file.Open(TFileTarget{path, source}, kModeReadBinary)) {
            return TStoredFileRead::kMissing;
        }
        *size = file.GetSize();
        return TStoredFileRead::kWhole;
    }
    crt::STAT64 info{};
    if (crt::_stat64(path.CStr(), &info) != 0) {
        return TStoredFileRead::kMissing;
    }
    if (!IsRegular(info)) {
        return TStoredFileRead::kNotAFile;
    }
    *size = info.st_size;
    return TStoredFileRead::kWhole;
}

void TellRefusedFile(const char* reader, const str& name, TStoredFileRead read, std::size_t bound) {
    if (read != TStoredFileRead::kMissing && read != TStoredFileRead::kWhole &&
        NoteRefusedFile(name)) {
        Log("%s: %s %s; it is not read", reader, name.CStr(), StoredFileFault(read, bound).CStr());
    }
}

bool ReadWholeFile(const char* reader, const str& name, std::vector<std::uint8_t>& bytes,
                   std::size_t bound, int mode, TStoredFileRead* result) {
    const TStoredFileRead read = ReadFile(name, bytes, bound, mode, false, false);
    if (result != nullptr) {
        *result = read;
    }
    if (read == TStoredFileRead::kWhole) {
        return true;
    }
    TellRefusedFile(reader, name, read, bound);
    bytes.clear();
    bytes.shrink_to_fit();
    return false;
}
