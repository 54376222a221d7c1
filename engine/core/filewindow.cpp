/*
 * Serves stored-file bytes a window at a time. Open resolves the name, then either reads a pack or
 * memory entry whole into mHeld, with the window widened to its size, or keeps a disk stream. At
 * answers from mHeld when the span lies in it, and otherwise refills mHeld from the requested
 * offset.
 */
#include "engine/core/filewindow.h"

#include "engine/core/knownfiles.h"
#include "platform/win32/crtio.h"

#include <algorithm>
#include <climits>

TFileWindow::~TFileWindow() {
    Close();
}

void TFileWindow::Close() {
    if (mStream != nullptr) {
        crt::fclose(mStream);
        mStream = nullptr;
    }
    mHeld.clear();
    mStart = 0;
    mSize = 0;
    mFailed = false;
}

TStoredFileRead TFileWindow::Open(const str& name, std::size_t bound, std::size_t window) {
    Close();
    mWindow = std::max<std::size_t>(window, 1);
    TFileSource source = TFileSource::kNone;
    const str path = ResolveName(name, false, &source);
    if (source != TFileSource::kDisk) {
        // A pack entry or a memory block is held by the program already: read whole.
        const TStoredFileRead read = ReadBoundedFile(name, mHeld, bound, kModeReadBinary, true);
        mSize = mHeld.size();
        mWindow = std::max(mWindow, mSize);
        return read;
    }
    long long found = 0;
    const TStoredFileRead opened = OpenRegularDiskFile(path, kModeReadBinary, &mStream, &found);
    if (opened != TStoredFileRead::kWhole) {
        return opened;
    }
    const auto size = static_cast<std::size_t>(found);
    // Only the first bound bytes count as the file; kCut tells the caller there were more.
    mSize = std::min(size, bound);
    return size > bound ? TStoredFileRead::kCut : TStoredFileRead::kWhole;
}

const std::uint8_t* TFileWindow::At(std::size_t at, std::size_t count) {
    // count is compared with mSize - at only after at <= mSize is known, so the subtraction never
    // wraps.
    if (at > mSize || count > mSize - at || count > mWindow) {
        return nullptr;
    }
    if (at >= mStart && at - mStart + count <= mHeld.size()) {
        return mHeld.data() + (at - mStart);
    }
    if (mStream == nullptr || at > static_cast<std::size_t>(LONG_MAX)) {
        return nullptr;
    }
    // A refill starts at `at`: with mSize 10000 and a window of 4096, At(9000, 200) reads 1000
    // bytes.
    const std::size_t want = std::min(mWindow, mSize - at);
    mHeld.resize(want);
    mStart = at;
    std::size_t got = 0;
    if (crt::fseek(mStream, static_cast<long>(at), SEEK_SET) == 0) {
        got = crt::fread(mHeld.data(), 1, want, mStream);
    }
    mHeld.resize(got);
    // A short read that still covers count is served, and mHeld keeps only the bytes that came, so
    // later hit checks use them.
    if (got < count) {
        mFailed = true;
        return nullptr;
    }
    return mHeld.data();
}
