#include "engine/media/oggfilesource.h"

#include "engine/core/file.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// "OggS", the version, the flags, the granule position, the serial and sequence numbers, the
// checksum and the segment count; as many segment lengths follow.
constexpr long kPageHeaderBytes = 27;
// A header with all 255 segment lengths and the largest body they allow.
constexpr long kMaxPageBytes = kPageHeaderBytes + 255 + 255 * 255;

// Reads the file forward through a window, so that walking pages smaller than the window reads
// the file once; a page that leaves the window is stepped over by a seek.
class TPageReader {
public:
    TPageReader(TFile* file, long size) : mFile(file), mSize(size), mWindow(kWindowBytes) {}

    // The `count` bytes at `at` (at most a header with its segment lengths), or null when the
    // file ends before them.
    const uint8_t* Bytes(long at, long count) {
        if (at < mStart || at + count > mStart + mHeld) {
            if (at + count > mSize) {
                return nullptr;
            }
            FileSeek(mFile, at, kSeekStart);
            const long wanted = std::min(kWindowBytes, mSize - at);
            mStart = at;
            mHeld = std::max(FileRead(mFile, mWindow.data(), static_cast<int>(wanted)), 0);
            if (at + count > mStart + mHeld) {
                return nullptr;
            }
        }
        return mWindow.data() + (at - mStart);
    }

    // The length of the page whose header starts at `at`, 0 when there is none or the file ends
    // within it.
    long PageAt(long at) {
        const uint8_t* header = Bytes(at, kPageHeaderBytes);
        if (header == nullptr || std::memcmp(header, "OggS", 4) != 0 || header[4] != 0 ||
            (header[5] & ~7) != 0) {
            return 0;
        }
        const long segments = header[26];
        header = Bytes(at, kPageHeaderBytes + segments);
        if (header == nullptr) {
            return 0;
        }
        long length = kPageHeaderBytes + segments;
        for (long i = 0; i < segments; ++i) {
            length += header[kPageHeaderBytes + i];
        }
        return length <= mSize - at ? length : 0;
    }

    // The first page starting in [from, limit), or -1.
    long NextPage(long from, long limit) {
        limit = std::min(limit, mSize);
        for (long at = from; at < limit;) {
            const uint8_t* here = Bytes(at, 1);
            if (here == nullptr) {
                return -1;
            }
            const long held = std::min(limit, mStart + mHeld) - at;
            const void* capture = std::memchr(here, 'O', static_cast<std::size_t>(held));
            if (capture == nullptr) {
                at += held;
                continue;
            }
            at += static_cast<const uint8_t*>(capture) - here;
            if (PageAt(at) > 0) {
                return at;
            }
            ++at;
        }
        return -1;
    }

private:
    static constexpr long kWindowBytes = 128L << 10;

    TFile* mFile;
    long mSize;
    std::vector<uint8_t> mWindow;
    long mStart = 0;
    long mHeld = 0;
};

} // namespace

ov_callbacks TOggFileSource::Callbacks() {
    ov_callbacks callbacks{};
    callbacks.read_func = &OggFileRead;
    callbacks.seek_func = &OggFileSeek;
    callbacks.close_func = &OggFileClose;
    callbacks.tell_func = &OggFileTell;
    return callbacks;
}

long TOggFileSource::EndOfPages(TFile* file) {
    FileSeek(file, 0, kSeekEnd);
    TPageReader reader(file, std::max(FileTell(file), 0L));
    long end = 0;
    long at = 0;
    while (at >= 0) {
        if (const long length = reader.PageAt(at); length > 0) {
            at += length;
            end = at;
            continue;
        }
        at = reader.NextPage(at + 1, end + kMaxPageBytes);
    }
    FileSeek(file, 0, kSeekStart);
    return end;
}

size_t OggFileRead(void* ptr, size_t size, size_t count, void* source) {
    auto* view = static_cast<TOggFileSource*>(source);
    if (size == 0 || count == 0 || view->mFile == nullptr) {
        return 0;
    }
    const long at = FileTell(view->mFile);
    if (at < 0 || at >= view->mEnd) {
        return 0;
    }
    // vorbisfile asks for a few kilobytes at a time; a larger request is cut to whole items.
    const auto left = static_cast<size_t>(std::min<long>(view->mEnd - at, INT_MAX));
    const size_t items = std::min(count, left / size);
    if (items == 0) {
        return 0;
    }
    const int got = FileRead(view->mFile, ptr, static_cast<int>(items * size));
    if (got <= 0) {
        return 0;
    }
    const int partial = got % static_cast<int>(size);
    if (partial != 0) {
        FileSeek(view->mFile, -partial, kSeekCurrent);
    }
    return static_cast<size_t>(got) / size;
}

int OggFileSeek(void* source, ogg_int64_t offset, int whence) {
    auto* view = static_cast<TOggFileSource*>(source);
    if (view->mFile == nullptr) {
        return -1;
    }
    ogg_int64_t target = offset;
    if (whence == SEEK_CUR) {
        target += FileTell(view->mFile);
    } else if (whence == SEEK_END) {
        target += view->mEnd;
    }
    FileSeek(view->mFile, static_cast<long>(std::clamp<ogg_int64_t>(target, 0, view->mEnd)),
             kSeekStart);
    return 0;
}

int OggFileClose(void* source) {
    auto* view = static_cast<TOggFileSource*>(source);
    FileClose(view->mFile);
    delete view;
    return 0;
}

long OggFileTell(void* source) {
    auto* view = static_cast<TOggFileSource*>(source);
    return view->mFile != nullptr ? FileTell(view->mFile) : -1;
}
