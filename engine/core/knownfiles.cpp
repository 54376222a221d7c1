/*
 * Resolves engine file names to disk paths or memory references through a process-wide map keyed
 * by lower-cased names, and keeps beside it the folder roots, the excluded-name set, and sets of
 * scanned folders and refused files. ResolveName tries the map first, then "::" names in the
 * current folder, then root-prefixed names (storing each resolved root path in the map), and
 * finally retries without a leading "assets/". RegisterMemoryFile adds "&address,size" entries,
 * FindNextKnownFile walks the sorted keys, and ClearKnownFiles empties the map together with the
 * folder and refused sets.
 */
#include "engine/core/knownfiles.h"

#include "platform/win32/crtio.h"

#include <cstring>

namespace {

struct TRoots {
    str mUser;
    str mCommon;
    str mDesktop;
};

TRoots& Roots() {
    static TRoots roots;
    return roots;
}

str Lower(const str& text) {
    str lowered = text;
    lowered.ToLower();
    return lowered;
}

bool StartsWith(const str& text, const char* prefix) {
    return std::strncmp(text.CStr(), prefix, std::strlen(prefix)) == 0;
}

// A path below a root must stay below it: no ".." component, nothing absolute, no drive.
bool StaysInside(const char* rest) {
    // Rejects a leading separator and a drive form such as "c:x"; the rest[0] test stops an empty
    // string from being read past its terminator.
    if (IsPathSeparator(rest[0]) || (rest[0] != '\0' && rest[1] == ':')) {
        return false;
    }
    const char* part = rest;
    for (const char* p = rest;; ++p) {
        if (*p == '\0' || IsPathSeparator(*p)) {
            // Each component is checked when its end is reached: for "a/../b", at the second
            // separator part points at "..", so the name is refused, while "..." or "..x" pass.
            if (p - part == 2 && part[0] == '.' && part[1] == '.') {
                return false;
            }
            if (*p == '\0') {
                return true;
            }
            part = p + 1;
        }
    }
}

const char* const kRootNames[] = {"user:", "common:", "desktop:"};

std::set<str>& KnownFolders() {
    static std::set<str> folders;
    return folders;
}

std::set<str>& RefusedFiles() {
    static std::set<str> names;
    return names;
}

// The key a name is looked up under in the map: lower case, without a leading "assets/".
str AssetKey(const str& name) {
    const str key = Lower(name);
    return StartsWith(key, "assets") && IsPathSeparator(key[6]) ? key.Substr(7) : key;
}

} // namespace

TKnownFileMap& KnownFiles() {
    static TKnownFileMap map;
    return map;
}

std::set<str>& ExcludedNames() {
    static std::set<str> names;
    return names;
}

void SetFolderRoots(const str& user, const str& common, const str& desktop) {
    Roots() = TRoots{user, common, desktop};
}

void GetFolderRoots(str* user, str* common, str* desktop) {
    if (user != nullptr) {
        *user = Roots().mUser;
    }
    if (common != nullptr) {
        *common = Roots().mCommon;
    }
    if (desktop != nullptr) {
        *desktop = Roots().mDesktop;
    }
}

str ResolveName(const str& name, bool mustExist, TFileSource* source) {
    TFileSource ignored;
    // Lets the code below write `from` whether or not the caller asked for the source.
    TFileSource& from = source != nullptr ? *source : ignored;
    from = TFileSource::kNone;
    const str key = Lower(name);

    TKnownFileMap& map = KnownFiles();
    const auto known = map.find(key);
    // An entry with an empty path does not answer; the name goes on to the rules below.
    if (known != map.end() && known->second.mPath.Length() != 0) {
        from = known->second.mSource;
        return known->second.mPath;
    }

    if (StartsWith(key, "::")) {
        const char* rest = name.CStr() + 2;
        // Mode 4 asks for read access; the result keeps the caller's case and is not stored in the
        // map.
        if (!StaysInside(rest) || crt::_access(rest, 4) != 0) {
            return str();
        }
        from = TFileSource::kDisk;
        return str(rest);
    }

    // The map lookup above runs first, so an excluded name already in the map still resolves.
    if (mustExist && ExcludedNames().count(key) != 0) {
        return str();
    }

    const str* roots[] = {&Roots().mUser, &Roots().mCommon, &Roots().mDesktop};
    for (int i = 0; i < 3; ++i) {
        if (!StartsWith(key, kRootNames[i])) {
            continue;
        }
        const char* rest = name.CStr() + std::strlen(kRootNames[i]);
        if (roots[i]->Length() == 0 || !StaysInside(rest)) {
            return str();
        }
        str path = *roots[i] + "/" + rest;
        // Mode 6 asks for read and write access; without mustExist the path is stored in the map
        // unchecked.
        if (mustExist && crt::_access(path.CStr(), 6) != 0) {
            return str();
        }
        map[key] = TKnownFile{path, TFileSource::kDisk};
        from = TFileSource::kDisk;
        return path;
    }

    if (StartsWith(key, "assets") && IsPathSeparator(key[6])) {
        // The stripped name keeps its original case and is lower-cased again inside the recursive
        // call.
        return ResolveName(str(name.CStr() + 7), mustExist, source);
    }
    return str();
}

void RegisterMemoryFile(const str& name, const void* data, unsigned size) {
    const str key = Lower(name);
    if (data == nullptr) {
        KnownFiles().erase(key);
        return;
    }
    // Only the address and size are stored, so the block must stay valid while the name is in the
    // map.
    const str reference =
        str::FromFormat("&%lu,%lu", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(data)),
                        static_cast<unsigned long>(size));
    KnownFiles()[key] = TKnownFile{reference, TFileSource::kMemory};
}

bool FindNextKnownFile(const str& prefix, str* name, bool recurse) {
    if (name == nullptr) {
        return false;
    }
    const str lowered = Lower(prefix);
    const int prefixLength = lowered.Length();
    // upper_bound continues strictly after the last name, so on the first call a key equal to the
    // prefix itself is passed over.
    const str& searchKey = name->Length() != 0 ? *name : lowered;

    const TKnownFileMap& map = KnownFiles();
    for (auto it = map.upper_bound(searchKey); it != map.end(); ++it) {
        const str& key = it->first;
        if (prefixLength == 0) {
            bool underRoot = false;
            for (const char* root : kRootNames) {
                underRoot = underRoot || StartsWith(key, root);
            }
            if (underRoot) {
                continue;
            }
        }
        // With prefix "ui", "ui/a" is taken and "ui/a/b" skipped, because "a/b" holds a '/'.
        if (!recurse && key.Length() > prefixLength + 1 &&
            std::strchr(key.CStr() + prefixLength + 1, '/') != nullptr) {
            continue;
        }
        // Keys are sorted, so the first kept key outside the prefix ends the walk.
        if (std::strncmp(key.CStr(), lowered.CStr(), static_cast<size_t>(prefixLength)) != 0) {
            return false;
        }
        *name = key;
        return true;
    }
    return false;
}

void ClearKnownFiles() {
    KnownFiles().clear();
    KnownFolders().clear();
    RefusedFiles().clear();
}

void AddKnownFolder(const str& key) {
    KnownFolders().insert(Lower(key));
}

bool IsKnownFolder(const str& name) {
    const str key = AssetKey(name);
    // A name that is both a scanned folder and a file in the map counts as a file.
    return KnownFolders().count(key) != 0 && KnownFiles().count(key) == 0;
}

bool NoteRefusedFile(const str& name) {
    return RefusedFiles().insert(AssetKey(name)).second;
}

bool IsRefusedFile(const str& name) {
    return RefusedFiles().count(AssetKey(name)) != 0;
}

void ParseAssetList(const str& text, bool add) {
    std::set<str>& names = ExcludedNames();
    const char* p = text.CStr();
    while (*p != '\0') {
        const size_t skip = std::strspn(p, " \t\n\r");
        p += skip;
        const size_t length = std::strcspn(p, " \t\n\r");
        if (length == 0) {
            break;
        }
        str token(p, static_cast<int>(length));
        p += length;
        token.ToLower();
        // "-*" empties the set whether add is true or false, and tokens after it still apply: with
        // add true, "-* a" leaves only "a".
        if (token == str("-*")) {
            names.clear();
        } else if (add) {
            names.insert(token);
        } else {
            names.erase(token);
        }
    }
}
