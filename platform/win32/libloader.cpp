#include "platform/win32/libloader.h"

#include "platform/win32/modulefile.h"
#include "platform/win32/pathconv.h"
#include "platform/win32/standin.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex gModulesLock;
// dlopen handles this stand-in gave out, with the references still held on each, so that
// FreeLibrary of a stray handle is refused instead of reaching dlclose.
std::map<void*, int> gModules;

// Bare names are looked for here instead of the program's folder when set (tests only).
std::mutex gLibraryFolderLock;
std::string gLibraryFolder;

std::atomic<TRefusedLibraryHook> gRefusedHook{nullptr};

// `fault` in words for the log after the path.
void TellRefused(const std::string& path, const std::string& fault) {
    if (const TRefusedLibraryHook hook = gRefusedHook.load()) {
        hook(path.c_str(), fault.c_str());
    }
}

std::string ProgramFolder() {
    std::vector<char> name(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameA(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) {
            return {};
        }
        if (length < name.size()) {
            break;
        }
        name.resize(name.size() * 2);
    }
    const std::string exe = standin::ToPosixPath(name.data());
    const std::size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

std::string LibraryFolder() {
    {
        const std::lock_guard<std::mutex> lock(gLibraryFolderLock);
        if (!gLibraryFolder.empty()) {
            return gLibraryFolder;
        }
    }
    return ProgramFolder();
}

// What a name leads to, looked at without opening it: open() of a FIFO waits for a writer and a
// device answers whatever it likes, so only a regular file reaches dlopen. A file swapped in
// between this look and dlopen's own open is beyond what this guards.
enum class TLookup { kMissing, kFile, kRefused };

TLookup LookAt(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return TLookup::kMissing;
    }
    return S_ISREG(info.st_mode) ? TLookup::kFile : TLookup::kRefused;
}

void* Open(const std::string& path) {
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

// The dynamic loader's reason for the failure of the last Open on this thread, without the path it
// begins with.
std::string LoaderReason(const std::string& path) {
    const char* error = dlerror();
    std::string reason = error != nullptr ? error : "no reason given";
    if (reason.compare(0, path.size() + 2, path + ": ") == 0) {
        reason.erase(0, path.size() + 2);
    }
    return reason;
}

void* OpenFile(const std::string& path) {
    switch (LookAt(path)) {
    case TLookup::kMissing:
        return nullptr;
    case TLookup::kRefused:
        TellRefused(path, "is not a regular file");
        return nullptr;
    case TLookup::kFile:
        break;
    }
    void* handle = Open(path);
    if (handle == nullptr) {
        // An empty file, or one that is no library, is there all the same: a missing library is
        // the only failure left unsaid.
        TellRefused(path, "is not a library (" + LoaderReason(path) + ")");
    }
    return handle;
}

// LD_LIBRARY_PATH's folders (glibc splits it at ':' and ';'), those that are absolute in
// `absolute`, the others (an empty one is the current folder) in `relative`.
void LibraryPathFolders(std::vector<std::string>& absolute, std::vector<std::string>& relative) {
    const char* variable = std::getenv("LD_LIBRARY_PATH");
    if (variable == nullptr) {
        return;
    }
    const std::string path(variable);
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = path.find_first_of(":;", begin);
        std::string folder = path.substr(begin, end == std::string::npos ? end : end - begin);
        if (folder.empty() || folder[0] != '/') {
            relative.push_back(folder.empty() ? "." : std::move(folder));
        } else {
            absolute.push_back(std::move(folder));
        }
        if (end == std::string::npos) {
            return;
        }
        begin = end + 1;
    }
}

void* Search(const std::string& name) {
    if (name.find('/') != std::string::npos) {
        return OpenFile(name);
    }
    std::vector<std::string> folders{LibraryFolder()};
    std::vector<std::string> relative;
    LibraryPathFolders(folders, relative);
    for (std::string folder : folders) {
        if (folder.empty()) {
            continue;
        }
        if (folder.back() != '/') {
            folder += '/';
        }
        const std::string path = folder + name;
        // The first folder holding the name decides, as on Windows; a file there that is refused
        // or will not load is a failure, not a reason to look further.
        if (LookAt(path) != TLookup::kMissing) {
            return OpenFile(path);
        }
    }
    // dlopen would look in a relative folder of LD_LIBRARY_PATH before its cache: a name found
    // there is one from beneath the current folder, and is not loaded.
    for (const std::string& folder : relative) {
        if (LookAt(folder + '/' + name) != TLookup::kMissing) {
            return nullptr;
        }
    }
    // The loader's cache and the system folders; a FIFO there needs the system's own rights.
    return Open(name);
}

// Libraries that only exist as hosts of Windows components (ActiveX controls): a file of that name
// here cannot be what the caller means, so it is never looked for.
bool IsWindowsOnly(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    for (char& c : base) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return base == "atl.dll";
}

// The plain name under a stdcall decoration ("_Name@8" is "Name"), or empty for another name.
std::string Undecorated(const std::string& name) {
    const std::size_t at = name.rfind('@');
    if (name.size() < 4 || name[0] != '_' || at == std::string::npos || at < 2 ||
        at + 1 == name.size()) {
        return {};
    }
    for (std::size_t i = at + 1; i < name.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(name[i])) == 0) {
            return {};
        }
    }
    return name.substr(1, at - 1);
}

} // namespace

HMODULE LoadLibraryA(LPCSTR fileName) {
    if (fileName == nullptr || *fileName == '\0') {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    std::string name(fileName);
    for (char& c : name) {
        if (c == '\\') {
            c = '/';
        }
    }
    if (IsWindowsOnly(name)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void* handle = Search(name);
    if (handle == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    const std::lock_guard<std::mutex> lock(gModulesLock);
    ++gModules[handle];
    return reinterpret_cast<HMODULE>(handle);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    // Names below 0x10000 are export ordinals on Windows; nothing here exports by ordinal.
    if (module == nullptr || reinterpret_cast<UINT_PTR>(procName) < 0x10000) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    {
        const std::lock_guard<std::mutex> lock(gModulesLock);
        if (gModules.find(module) == gModules.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
    }
    void* symbol = dlsym(module, procName);
    if (symbol == nullptr) {
        const std::string plain = Undecorated(procName);
        if (!plain.empty()) {
            symbol = dlsym(module, plain.c_str());
        }
    }
    if (symbol == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) {
    void* handle = module;
    {
        const std::lock_guard<std::mutex> lock(gModulesLock);
        const auto found = gModules.find(handle);
        if (handle == nullptr || found == gModules.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (--found->second == 0) {
            gModules.erase(found);
        }
    }
    return dlclose(handle) == 0 ? TRUE : FALSE;
}

TRefusedLibraryHook SetRefusedLibraryHook(TRefusedLibraryHook hook) {
    return gRefusedHook.exchange(hook);
}

namespace standin {

void SetLibraryFolder(const std::string& folder) {
    const std::lock_guard<std::mutex> lock(gLibraryFolderLock);
    gLibraryFolder = folder;
}

} // namespace standin
