// The user's stored data files ("user:prefs.dat", "user:hiscore.dat"), read as any file is read
// whole (wholefile.h), and a damaged one set aside under a name that replaces no earlier copy.
// Main thread only (names resolve through the known-file map).
#pragma once

#include "engine/core/str.h"
#include "engine/core/wholefile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The most of a stored file that is read. An honest prefs.dat holds a few players whose progress
// is at most a few MB each, and an honest hiscore.dat a few tables of at most 500 rows: both stay
// far below 64 MB. What lies past the bound is damage; it is never held in memory.
constexpr std::size_t kStoredFileBound = std::size_t{64} << 20;

// Copies a damaged file may have beside it: name.bad, then name.bad2 up to this number.
constexpr int kMaxSetAsideCopies = 99;

// Reads the stored file `name` into `bytes` (emptied first), at most `bound` bytes. Resolved as
// for a write, so that a file without write permission is still read: taken for missing, it would
// be replaced by the next save.
TStoredFileRead ReadStoredFile(const str& name, std::vector<std::uint8_t>& bytes,
                               std::size_t bound = kStoredFileBound);

// Keeps the disk file `name` (an engine name, e.g. "user:prefs.dat"), whatever it is, under the
// first free name of name.bad, name.bad2 ... name.bad<kMaxSetAsideCopies>: as a second name of
// the same file, so that it stays under its own until a sound file replaces it; only what cannot
// take a second name (a folder) is moved, and then `*moved` (when given) is set. Nothing is
// opened, copied or replaced. The player is told where the copy is (ReportSetAside). The engine
// name of the copy, or "" when none could be made (every name taken, the folder takes no writes,
// or the name leads to no disk file): the file is then where it was.
str SetAsideStoredFile(const str& name, bool* moved = nullptr);
// Moves a copy that SetAsideStoredFile moved back under `name`, when nothing took its place (the
// sound file could not be written). False when it could not be moved.
bool PutBackStoredFile(const str& name, const str& copy);
