#include "engine/core/filewindow.h"

#include "engine/core/knownfiles.h"
#include "platform/win32/crtio.h"

#include <algorithm>
#include <climits>

namespace {

bool IsRegular(const crt::STAT64& info) {
    return (info.st_mode & _S_IFMT) == _S_IFREG;
}

} // namespace

TFileWindow::~TFileWindow() {
    Close();
}

void TFileWindow::Close() {
    if (mStream != nullptr) {
        crt::fclose(static_cast<crt::FILE*>(mStream));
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
    mStream = file;
    const auto size = static_cast<std::size_t>(std::max<long long>(info.st_size, 0));
    mSize = std::min(size, bound);
    return size > bound ? TStoredFileRead::kCut : TStoredFileRead::kWhole;
}

const std::uint8_t* TFileWindow::At(std::size_t at, std::size_t count) {
    if (at > mSize || count > mSize - at || count > mWindow) {
        return nullptr;
    }
    if (at >= mStart && at - mStart + count <= mHeld.size()) {
        return mHeld.data() + (at - mStart);
    }
    auto* file = static_cast<crt::FILE*>(mStream);
    if (file == nullptr || at > static_cast<std::size_t>(LONG_MAX)) {
        return nullptr;
    }
    const std::size_t want = std::min(mWindow, mSize - at);
    mHeld.resize(want);
    mStart = at;
    std::size_t got = 0;
    if (crt::fseek(file, static_cast<long>(at), SEEK_SET) == 0) {
        got = crt::fread(mHeld.data(), 1, want, file);
    }
    mHeld.resize(got);
    if (got < count) {
        mFailed = true;
        return nullptr;
    }
    return mHeld.data();
}
