// Opening a media file that its reader streams rather than holds: only a regular file is opened,
// so that a FIFO is never waited on and a device never read, and one past the reader's bound for
// its kind is not opened at all. Main thread only (names resolve through the known-file map).
#pragma once

#include "engine/core/file.h"
#include "engine/core/str.h"

#include <cstddef>

// The open file (closed with FileClose), or null when it is missing or refused. A refused one is
// named in the log once for the run, "<reader>: <name> <fault>; it is not read"; a missing one is
// not.
// `bound` 0 sets no bound on the size.
TFile* OpenRegularFile(const char* reader, const str& name, int mode, std::size_t bound = 0);
