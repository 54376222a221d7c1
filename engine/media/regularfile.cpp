/*
 * Opens a media file only when LookAtFile reports it whole and within the reader's bound. An
 * oversized file becomes kCut and a failed open becomes kUnreadable, and every null result is
 * handed to TellRefusedFile.
 */
#include "engine/media/regularfile.h"

#include "engine/core/wholefile.h"

TFile* OpenRegularFile(const char* reader, const str& name, int mode, std::size_t bound) {
    long long size = 0;
    TStoredFileRead read = LookAtFile(name, &size);
    TFile* file = nullptr;
    if (read == TStoredFileRead::kWhole) {
        if (bound != 0 && static_cast<unsigned long long>(size) > bound) {
            read = TStoredFileRead::kCut;
        } else if ((file = FileOpen(name.CStr(), mode)) == nullptr) {
            read = TStoredFileRead::kUnreadable;
        }
    }
    if (file == nullptr) {
        TellRefusedFile(reader, name, read, bound);
    }
    return file;
}
