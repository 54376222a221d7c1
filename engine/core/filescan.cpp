/*
 * Fills the known-file map: an asset list first, then the "assets" tree, then (unless the
 * "activex" setting is "1") the user and common data roots under the key prefixes "user:" and
 * "common:". ScanFolder mounts a folder's packs before listing it, so a disk file replaces a pack
 * entry of the same key, and it recurses into subfolders while the shared gScanDepth stays under
 * its limit.
 */
#include "engine/core/filescan.h"

#include "engine/core/diriterator.h"
#include "engine/core/flatfilemap.h"
#include "engine/core/knownfiles.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/wholefile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Chooses the asset list BuildKnownFiles reads: "firstpeek.txt" when set, else "final.txt".
bool gFirstPeek = false;

// Folder links can make a tree endless; nothing this deep is a real asset or save folder.
const int kMaxScanDepth = 32;
int gScanDepth = 0;

// Lists of a few hundred asset keys; one of this size or more is no list.
const std::size_t kMaxListSize = 100000;

void ReadAssetList(const char* fileName) {
    std::vector<std::uint8_t> text;
    // A list that is no regular file, or one too long, is passed over as a missing one.
    const TStoredFileRead read = ReadBoundedDiskFile(fileName, text, kMaxListSize - 1);
    if (read == TStoredFileRead::kWhole) {
        ParseAssetList(
            str(reinterpret_cast<const char*>(text.data()), static_cast<int>(text.size())), true);
    } else if (read != TStoredFileRead::kMissing && NoteRefusedFile(str("::") + fileName)) {
        Log("BuildKnownFiles: %s %s; it is not read", fileName,
            StoredFileFault(read, kMaxListSize - 1).CStr());
    }
}

} // namespace

void SetFirstPeek(bool on) {
    gFirstPeek = on;
}

bool IsFirstPeek() {
    return gFirstPeek;
}

void BuildKnownFiles() {
    ReadAssetList(gFirstPeek ? "firstpeek.txt" : "final.txt");
    ScanFolder(str("assets"), str());
    if (GetSetting(str("activex"), str()) == str("1")) {
        return;
    }
    str user;
    str common;
    GetFolderRoots(&user, &common, nullptr);
    if (user.Length() != 0) {
        ScanFolder(user, str("user:"));
    }
    if (common.Length() != 0) {
        ScanFolder(common, str("common:"));
    }
}

void ScanFolder(const str& folder, const str& prefix) {
    TKnownFileMap& map = KnownFiles();
    MountPacksInFolder(folder, map);

    const bool noPrefix = prefix.Length() == 0 || prefix == str(".");
    str rel;
    if (noPrefix) {
        str lowered = folder;
        lowered.ToLower();
        // Keys below "assets" drop that folder and its separator: "Assets/Gfx" gives "gfx/", so a
        // file "Btn.png" there has the key "gfx/btn.png".
        rel = lowered.Find(str("assets")) == 0 ? lowered.Substr(7) : lowered;
        if (rel.Length() != 0) {
            rel += '/';
        }
    }
    str keyPrefix = noPrefix ? str() : prefix;
    keyPrefix.ToLower();

    const std::set<str>& excluded = ExcludedNames();
    TDirIterator listing(folder.CStr());
    str name;
    bool isFolder = false;
    while (listing.Next(&name, &isFolder)) {
        str lowered = name;
        lowered.ToLower();
        const str key = keyPrefix + rel + lowered;
        // An excluded folder is skipped before AddKnownFolder and the descent, so nothing below it
        // is entered either.
        if (excluded.count(key) != 0) {
            continue;
        }
        const str path = folder + "/" + name;
        if (isFolder) {
            if (lowered == str(".svn")) {
                continue;
            }
            AddKnownFolder(key);
            // At the limit the folder itself is still known, but its contents are not scanned.
            if (gScanDepth < kMaxScanDepth) {
                ++gScanDepth;
                // Without a prefix, the child rebuilds its key part from its own path; with one,
                // the prefix grows: "user:" and a folder "Saves" give "user:saves/".
                ScanFolder(path, noPrefix ? str() : keyPrefix + lowered + "/");
                --gScanDepth;
            }
            continue;
        }
        map[key] = TKnownFile{path, TFileSource::kDisk};
    }
}
