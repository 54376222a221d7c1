// Reading a file whole as a hostile text would be read: without waiting on what the name leads
// to, only when it is a regular file, and never more than a bound set for its kind of file. What
// the program reads whole (stored data, XML, scripts, fonts, packs, texts) comes through here, so
// that a link to a device, a FIFO or a file far past any honest one costs nothing but a log line.
// Main thread only (names resolve through the known-file map).
#pragma once

#include "engine/core/file.h"
#include "engine/core/str.h"

#include <cstddef>
#include <cstdint>
#include <vector>

enum class TStoredFileRead {
    kMissing,    // nothing under the name: nothing to read and nothing to keep
    kWhole,      // the whole file was read
    kCut,        // the file goes on past the bound: only the bytes before it were read
    kNotAFile,   // a folder, a FIFO, a device or a link to one: nothing was opened or read
    kUnreadable, // a file that does not open for reading: nothing was read
};

// What a read found wrong with the file, in words for the log after its name ("is not a regular
// file", "cannot be read", "goes on past the 64 MB that are read"); empty for a missing or whole
// file, whose damage, if any, only its reader can tell. `bound` is the one the read was given.
str StoredFileFault(TStoredFileRead read, std::size_t bound);

// Reads the engine file `name` into `bytes` (emptied first), at most `bound` bytes, in `mode`
// (kModeReadBinary or kModeReadText). `forWrite` resolves the name as for a write, so that a
// file without read permission is found (and told as unreadable) rather than taken for missing.
TStoredFileRead ReadBoundedFile(const str& name, std::vector<std::uint8_t>& bytes,
                                std::size_t bound, int mode = kModeReadBinary,
                                bool forWrite = false);
// The same for a path in the engine's Windows form, outside the file layer.
TStoredFileRead ReadBoundedDiskFile(const str& path, std::vector<std::uint8_t>& bytes,
                                    std::size_t bound, int mode = kModeReadBinary);

// For a reader that opens the file itself (a pack is mapped, not read): kWhole when `name` leads
// to a regular file or to an entry the program holds, with its size in `*size`; kMissing or
// kNotAFile otherwise. Nothing is opened.
TStoredFileRead LookAtFile(const str& name, long long* size);

// Opens the disk file at `path` (the engine's Windows form) for reading in `mode` when it is a
// regular file: kWhole with the stream in `*stream` (closed with crt::fclose) and its size in
// `*size`; otherwise kMissing, kNotAFile or kUnreadable, with nothing left open.
TStoredFileRead OpenRegularDiskFile(const str& path, int mode, crt::FILE** stream, long long* size);

// Names the file `name` that `reader` refused (`read`, with its `bound`) in the log in one line,
// "<reader>: <name> <fault>; it is not read", the first time it is refused in the run
// (NoteRefusedFile); nothing for a missing or whole file.
void TellRefusedFile(const char* reader, const str& name, TStoredFileRead read, std::size_t bound);

// For a reader that takes a refused file for a missing one: true only when the whole file was
// read. A file that is there but refused (one whose size is past the bound is not read at all) is
// named in the log in one line, "<reader>: <name> <fault>; it is not read", the first time it is
// refused in the run (NoteRefusedFile); a missing one is not.
// `result`, when given, receives what the read found.
bool ReadWholeFile(const char* reader, const str& name, std::vector<std::uint8_t>& bytes,
                   std::size_t bound, int mode = kModeReadBinary,
                   TStoredFileRead* result = nullptr);
