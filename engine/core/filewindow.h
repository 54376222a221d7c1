// A stored file read through a window that moves along it: what is held is the window, however
// large the file within its bound. For readers that walk a file once or twice from its start, as
// the preferences store walks its chunks. Main thread only.
#pragma once

#include "engine/core/str.h"
#include "engine/core/wholefile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class TFileWindow {
public:
    TFileWindow() = default;
    ~TFileWindow();
    TFileWindow(const TFileWindow&) = delete;
    TFileWindow& operator=(const TFileWindow&) = delete;

    // Opens the stored file `name` as ReadStoredFile reads it (a regular file only, resolved as
    // for a write); only its first `bound` bytes are ever read (kCut when there are more). A view
    // of up to `window` bytes at a time.
    TStoredFileRead Open(const str& name, std::size_t bound, std::size_t window);
    // The bytes within the bound.
    std::size_t Size() const { return mSize; }
    // The `count` bytes at `at` (at most the window's size), or null when they are not all there:
    // past the end, or the disk failed (then Failed()). Valid until the next call.
    const std::uint8_t* At(std::size_t at, std::size_t count);
    // Whether a read of the disk failed or came short of the size the file had.
    bool Failed() const { return mFailed; }

private:
    void Close();

    crt::FILE* mStream = nullptr; // the open disk file, when the file is on disk
    std::vector<std::uint8_t> mHeld;
    std::size_t mStart = 0; // where mHeld begins in the file
    std::size_t mSize = 0;
    std::size_t mWindow = 0;
    bool mFailed = false;
};
