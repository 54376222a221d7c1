// An open Ogg Vorbis file as the decoder reads it through the file callbacks below: only its
// bytes up to the end of its last whole Ogg page. The seekable decoder looks for the last page
// backwards from the end and reads on to the end when it plays out, both at a cost that grows
// with whatever follows the pages (a download cut short leaves gigabytes of zeros), faster than
// linearly for the backward search; seen through this view, they cost what the pages cost. Once
// the decoder is open over it, the decoder owns it: its close callback closes the file and frees
// the view. Used by whichever thread uses the decoder, under the sound mutex.
#pragma once

#include <vorbis/vorbisfile.h>

class TFile;

class TOggFileSource {
public:
    // The file is read up to `end`, which EndOfPages gives.
    TOggFileSource(TFile* file, long end) : mFile(file), mEnd(end) {}

    // OggFileRead, OggFileSeek, OggFileClose and OggFileTell.
    static ov_callbacks Callbacks();

    // The offset just past the last whole Ogg page of `file` (0 when it holds none), found by
    // walking the pages from the start: each page header gives the page's length. The walk
    // steps over up to one largest page of bytes that are no page, as the decoder does, and
    // stops where more follow: what comes after a longer hole is never read. Its cost is about
    // a read of the pages. The file is left at its start.
    static long EndOfPages(TFile* file);

    // Closed by OggFileClose; null once the file is left to whoever opened it.
    TFile* mFile;
    long mEnd;
};

// fread's contract over the file, cut at the view's end: whole items.
size_t OggFileRead(void* ptr, size_t size, size_t count, void* source);
// From the current position (SEEK_CUR), the view's end (SEEK_END) or else the start; the position
// is kept within the view. 0, or -1 once the file is no longer the view's.
int OggFileSeek(void* source, ogg_int64_t offset, int whence);
// Closes the file, if it is still the view's, and frees the view.
int OggFileClose(void* source);
long OggFileTell(void* source);
