#include "engine/media/regularfile.h"

#include "engine/core/log.h"
#include "engine/core/wholefile.h"

#include <cstdint>
#include <vector>

TFile* OpenRegularFile(const char* reader, const str& name, int mode, std::size_t bound) {
    // A read of no bytes looks at what the name leads to, and opens it only when it is a file.
    std::vector<std::uint8_t> probe;
    TStoredFileRead read = ReadBoundedFile(name, probe, 0, mode);
    TFile* file = nullptr;
    if (read == TStoredFileRead::kWhole || read == TStoredFileRead::kCut) {
        read = TStoredFileRead::kMissing;
        file = FileOpen(name.CStr(), mode);
        if (file != nullptr && bound != 0 && static_cast<std::size_t>(file->GetSize()) > bound) {
            FileClose(file);
            file = nullptr;
            read = TStoredFileRead::kCut;
        }
    }
    if (read != TStoredFileRead::kMissing) {
        Log("%s: %s %s; it is not read", reader, name.CStr(), StoredFileFault(read, bound).CStr());
    }
    return file;
}
