/*
 * Maps packs and serves their entries. MountPackFile checks the file, reads its "QZPK" header and
 * directory through TFile, maps the file into a registry slot (reusing the slot of an earlier
 * mount under the same path) and enters each sound entry into the known-file map as
 * "@slot:offset,size". TFlatFileMap::Open parses such a reference back, checks it against the
 * slot's mapping and holds a shared pointer to that mapping. TFileMapHandler::Open and Close
 * replace their pointer rather than closing the mapping, so an open entry keeps reading.
 */
#include "engine/core/flatfilemap.h"

#include "engine/core/diriterator.h"
#include "engine/core/folders.h"
#include "engine/core/log.h"
#include "engine/core/memoryfile.h"
#include "engine/core/wholefile.h"
#include "platform/win32/fileapi.h"
#include "platform/win32/memoryapi.h"

#include <cstdlib>
#include <cstring>

namespace {

// Little-endian: the bytes 01 02 00 00 give 513. Only a short read touches ok, so a caller's flag
// stays false after the first failure.
int32_t ReadInt32(TFile& file, bool* ok) {
    unsigned char bytes[4] = {};
    if (file.Read(bytes, 4) != 4) {
        *ok = false;
        return 0;
    }
    const uint32_t value =
        bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return static_cast<int32_t>(value);
}

// The most entries a pack may list. The packs of a game hold a few thousand files; each entry
// costs the known-file map about 150 bytes, so a directory past this is damage, not assets.
constexpr int32_t kMaxPackEntries = 65536;

struct TPackEntry {
    str mName;
    int32_t mOffset;
    int32_t mSize;
    bool mNamed; // a name without NULs that a caller could ask for
};

} // namespace

TFileMapData::~TFileMapData() {
    Close();
}

bool TFileMapData::Open(const str& path) {
    Close();
    const char* plain = path.CStr();
    // The "::" of a file-layer name is dropped before the platform sees the path.
    if (std::strncmp(plain, "::", 2) == 0) {
        plain += 2;
    }
    const str full = GetFullPath(plain);
    if (full.Length() == 0) {
        return false;
    }
    mFile = CreateFileA(full.CStr(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (mFile == INVALID_HANDLE_VALUE) {
        mFile = nullptr;
        return false;
    }
    DWORD high = 0;
    const DWORD low = GetFileSize(mFile, &high);
    // Pack references cannot address beyond 2 GiB.
    if (low == INVALID_FILE_SIZE || high != 0 || low > 0x7FFFFFFFu) {
        // Each failure from here goes through Close, which releases whatever handles were opened
        // so far.
        Close();
        return false;
    }
    mMapping = CreateFileMappingA(mFile, nullptr, PAGE_READONLY | SEC_COMMIT, 0, 0, nullptr);
    if (mMapping == nullptr || mMapping == INVALID_HANDLE_VALUE) {
        mMapping = nullptr;
        Close();
        return false;
    }
    mView = static_cast<const unsigned char*>(MapViewOfFile(mMapping, FILE_MAP_READ, 0, 0, 0));
    if (mView == nullptr) {
        Close();
        return false;
    }
    // mSize is set only once the view exists, so a failed Open leaves size 0 and null data.
    mSize = low;
    return true;
}

void TFileMapData::Close() {
    if (mView != nullptr) {
        UnmapViewOfFile(mView);
        mView = nullptr;
    }
    if (mMapping != nullptr) {
        CloseHandle(mMapping);
        mMapping = nullptr;
    }
    if (mFile != nullptr) {
        CloseHandle(mFile);
        mFile = nullptr;
    }
    mSize = 0;
}

TFileMapHandler::TFileMapHandler() : mMap(std::make_shared<TFileMapData>()) {}

bool TFileMapHandler::Open(const str& path) {
    // The name is kept even when mapping fails, so a later mount of the same path finds this slot.
    mName = path;
    // A fresh mapping object: open entries still holding the old pointer keep the old view.
    mMap = std::make_shared<TFileMapData>();
    return mMap->Open(path);
}

void TFileMapHandler::Close() {
    mMap = std::make_shared<TFileMapData>();
}

std::vector<TFileMapHandler>& PackRegistry() {
    static std::vector<TFileMapHandler> registry;
    return registry;
}

bool TFlatFileMap::Open(const str& name, int mode) {
    Close();
    if (mode >= kModeWriteBinary || name[0] != '@') {
        return false;
    }
    const char* text = name.CStr();
    char* end = nullptr;
    // For "@2:128,64": slot 2, offset 128 and size 64, which needs a mapping of at least 192
    // bytes. With no digits after '@', end stays at text + 1.
    const unsigned long slot = std::strtoul(text + 1, &end, 10);
    std::vector<TFileMapHandler>& registry = PackRegistry();
    if (end == text + 1 || slot >= registry.size()) {
        return false;
    }
    const std::shared_ptr<TFileMapData>& mapping = registry[slot].GetMapping();
    // A slot whose pack failed to map, or was closed without a new mapping, has null data.
    if (mapping->GetData() == nullptr) {
        Log("error reading %s from flat file", text);
        return false;
    }
    // The first ':' and the first ',' anywhere in the name mark where the offset and the size
    // begin.
    const char* colon = std::strchr(text, ':');
    const char* comma = std::strchr(text, ',');
    if (colon == nullptr || comma == nullptr) {
        Close();
        return false;
    }
    const long long offset = std::strtoll(colon + 1, nullptr, 10);
    const long long size = std::strtoll(comma + 1, nullptr, 10);
    // Parsed as long long, so for the int32 values mounting writes, the sum cannot overflow.
    if (offset < 0 || size < 0 || offset + size > static_cast<long long>(mapping->GetSize())) {
        Log("error reading %s from flat file", text);
        return false;
    }
    mMode = mode;
    // Holding the shared mapping keeps mStart valid even if the slot is re-mounted or closed.
    mView = mapping;
    mStart = mapping->GetData() + offset;
    mSize = static_cast<uint32_t>(size);
    mPosition = 0;
    mEnd = false;
    return true;
}

void TFlatFileMap::Close() {
    mStart = nullptr;
    mSize = 0;
    mPosition = 0;
    mEnd = true;
    mView.reset();
}

void TFlatFileMap::UngetByte() {
    if (mPosition > 0) {
        Seek(-1, kSeekCurrent);
        // Stepping back clears the end flag so the byte can be read again.
        mEnd = false;
    }
}

void TFlatFileMap::Seek(int offset, int origin) {
    bool beyond = false;
    mPosition = SeekInBlock(mSize, mPosition, offset, origin, &beyond);
    if (!beyond) {
        mEnd = false;
    }
}

int TFlatFileMap::GetSize() {
    return static_cast<int>(mSize);
}

int TFlatFileMap::Tell() {
    return static_cast<int>(mPosition);
}

int TFlatFileMap::Read(void* buffer, int count) {
    bool pastEnd = false;
    const int got = ReadFromBlock(mStart, mSize, &mPosition, mMode, buffer, count, &pastEnd);
    // Once set, the flag stays until a Seek inside the entry or UngetByte clears it.
    if (pastEnd) {
        mEnd = true;
    }
    return got;
}

int TFlatFileMap::Write(const void* /*buffer*/, int /*count*/) {
    return 0;
}

bool TFlatFileMap::IsEof() {
    return mEnd;
}

void MountPacksInFolder(const str& folder, TKnownFileMap& map) {
    TDirIterator listing(folder.CStr());
    str name;
    while (listing.Next(&name, nullptr)) {
        if (name.Find(str(".qzp")) >= 0) {
            MountPackFile(str("::assets/") + name, map);
        }
    }
}

void MountPackFile(const str& path, TKnownFileMap& map) {
    std::vector<TFileMapHandler>& registry = PackRegistry();
    size_t slot = registry.size();
    // Re-mounting a path reuses its slot, so existing references keep their slot number. The old
    // mapping is let go here; if the pack is then not mounted, the slot keeps an empty mapping,
    // which TFlatFileMap::Open refuses.
    for (size_t i = 0; i < registry.size(); ++i) {
        if (registry[i].GetName() == path) {
            slot = i;
            registry[i].Close();
            break;
        }
    }

    // A pack is mapped whole: only a regular file that its 32-bit offsets can address.
    long long packSize = 0;
    const TStoredFileRead found = LookAtFile(path, &packSize);
    if (found == TStoredFileRead::kNotAFile || packSize > 0x7FFFFFFF) {
        Log("MountPackFile: %s %s; it is not mounted", path.CStr(),
            found == TStoredFileRead::kNotAFile ? "is not a regular file"
                                                : "is larger than the 2 GB a pack may be");
        return;
    }
    TFile file;
    if (found != TStoredFileRead::kWhole || !file.Open(path, kModeReadBinary)) {
        return;
    }
    // Preset so a short read cannot match the magic.
    char magic[4] = {'X', 'X', 'X', 'X'};
    file.Read(magic, 4);
    if (std::memcmp(magic, "QZPK", 4) != 0) {
        return;
    }
    bool ok = true;
    const int32_t count = ReadInt32(file, &ok);
    // A negative count passes this check, and the loop below then runs no times.
    if (count > kMaxPackEntries) {
        Log("MountPackFile: %s lists %d entries, more than the %d a pack may have; it is not "
            "mounted",
            path.CStr(), count, kMaxPackEntries);
        return;
    }
    std::vector<TPackEntry> entries;
    // The first short read ends the directory; entries read whole before it are kept, and a partly
    // read one is dropped.
    for (int32_t i = 0; ok && i < count; ++i) {
        unsigned char length = 0;
        char name[256];
        if (file.Read(&length, 1) != 1 || file.Read(name, length) != length) {
            break;
        }
        const int32_t offset = ReadInt32(file, &ok);
        const int32_t size = ReadInt32(file, &ok);
        if (ok) {
            const bool named = length > 0 && std::memchr(name, '\0', length) == nullptr;
            entries.push_back(TPackEntry{str(name, length), offset, size, named});
        }
    }
    const int64_t fileSize = file.GetSize();

    TFileMapHandler handler;
    if (!handler.Open(path)) {
        Log("Failed to open flat file %s", path.CStr());
    }
    if (slot == registry.size()) {
        registry.push_back(handler);
    } else {
        registry[slot] = handler;
    }

    // Damaged entries are told once for the pack: a line each would push the start out of the log.
    int skipped = 0;
    for (const TPackEntry& entry : entries) {
        // Summed in 64 bits: offset 2147483600 with size 100 would overflow int32, but here it
        // gives 2147483700, past any pack.
        const bool inside = entry.mOffset >= 0 && entry.mSize >= 0 &&
                            static_cast<int64_t>(entry.mOffset) + entry.mSize <= fileSize;
        if (!inside || !entry.mNamed) {
            ++skipped;
            continue;
        }
        str key = entry.mName;
        key.ToLower();
        // Keys are lower case and assigned, so a later entry or pack with the same key replaces an
        // earlier one.
        map[key] = TKnownFile{str::FromFormat("@%d:%ld,%ld", static_cast<int>(slot),
                                              static_cast<long>(entry.mOffset),
                                              static_cast<long>(entry.mSize)),
                              TFileSource::kPack};
    }
    if (skipped > 0) {
        Log("MountPackFile: entries of %s skipped, without a name or outside the file: %d",
            path.CStr(), skipped);
    }
}
