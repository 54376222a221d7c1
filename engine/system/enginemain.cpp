#include "engine/system/enginemain.h"

#include "engine/core/crtrand.h"
#include "engine/core/filesave.h"
#include "engine/core/folders.h"
#include "engine/core/knownfiles.h"
#include "engine/core/log.h"
#include "engine/core/savenotice.h"
#include "engine/core/settings.h"
#include "engine/core/storedfile.h"
#include "engine/system/gamestate.h"
#include "engine/system/medialink.h"
#include "engine/system/platform.h"
#include "engine/system/portal.h"
#include "engine/system/win32platform.h"
#include "platform/win32/crtio.h"
#include "platform/win32/displaylost.h"
#include "platform/win32/displayopen.h"
#include "platform/win32/windows.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

const char kNothingSavedText[] =
    "Neither %s nor %s can be written: settings, players' progress and hiscores will not be saved.";
const char kNoHomeNothingSavedText[] =
    "There is no user folder (%s) and %s cannot be written: settings, players' progress and "
    "hiscores will not be saved.";

const char kNoHostWindowText[] =
    "The host window given as %.*s is no window: the game cannot run inside it.";

// The files of the user folder that hold what the player made: players, progress and scores.
const char* const kPlayerFiles[] = {"prefs.dat", "hiscore.dat"};

str InFolder(const char* folder, const char* name) {
    const size_t length = std::strlen(folder);
    const bool separated = length > 0 && (folder[length - 1] == '\\' || folder[length - 1] == '/');
    return str(folder) + str(separated ? "" : "\\") + str(name);
}

// The player's files that `from` holds and `to` lacks are copied into `to`, so that the player
// finds their players and scores where the program now writes; the names copied. They are read as
// the stores read them: what is not a regular file is not copied, and a copy goes no further than
// the stores would read (the file itself stays whole where it is).
std::vector<std::string> CopyPlayerFiles(const char* from, const char* to) {
    std::vector<std::string> copied;
    for (const char* name : kPlayerFiles) {
        const str source = InFolder(from, name);
        const str target = InFolder(to, name);
        std::vector<std::uint8_t> bytes;
        if (crt::_access(target.CStr(), 0) == 0) {
            continue;
        }
        const TStoredFileRead read = ReadBoundedDiskFile(source, bytes, kStoredFileBound);
        if (read != TStoredFileRead::kWhole && read != TStoredFileRead::kCut) {
            continue;
        }
        if (SaveDiskFile(target, bytes.data(), static_cast<int>(bytes.size()))) {
            copied.emplace_back(name);
        }
    }
    return copied;
}

// The switches are searched anywhere in the command line, case-sensitively.
bool Has(const char* commandLine, const char* what) {
    return std::strstr(commandLine, what) != nullptr;
}

void DropTrailingBackslash(char* path) {
    const size_t length = std::strlen(path);
    if (length > 0 && path[length - 1] == '\\') {
        path[length - 1] = '\0';
    }
}

// "--cheat" and the text 8 characters after its start up to the next blank; nothing when the
// command line ends before that.
void StoreCheatCode(const char* cheat) {
    if (std::strlen(cheat) <= 8) {
        return;
    }
    const char* text = cheat + 8;
    SetSetting("cheatcode", str(text, static_cast<int>(std::strcspn(text, " "))));
}

// Libraries refused by the loader: each path is named once for the run; those refused before the
// log opens wait for it.
std::mutex gRefusedLibrariesLock;
std::set<std::string> gRefusedLibraries;
// The path and the fault of each refusal that waits for the log.
std::vector<std::pair<std::string, std::string>> gHeldRefusals;

const char kRefusedLibraryText[] = "LoadLibraryA: %s %s; it is not loaded";

void LogRefusedLibrary(const char* path, const char* fault) {
    const std::lock_guard<std::mutex> lock(gRefusedLibrariesLock);
    if (!gRefusedLibraries.insert(path).second) {
        return;
    }
    if (GetLogPath().Length() == 0) {
        gHeldRefusals.emplace_back(path, fault);
        return;
    }
    Log(kRefusedLibraryText, path, fault);
}

const char kDisplayLostText[] = "Error: the display %s is lost, exiting!";

// The process ends right after this, on the thread that met the loss: nothing here may wait for
// another thread or need what the end leaves behind.
void LogLostDisplay(const char* display) {
    std::fprintf(stderr, kDisplayLostText, display);
    std::fputc('\n', stderr);
    Log(kDisplayLostText, display);
}

const char kNoDisplayText[] = "Error: the display %s cannot be opened, exiting!";
const char kNoDisplaySetText[] =
    "Error: no display is set (DISPLAY and WAYLAND_DISPLAY are empty), exiting!";
const char kNoVideoDriverText[] = "Error: the video driver %s cannot be started (%s), exiting!";

// Without a display the game would run unseen, holding the single-instance lock that turns every
// later start away. There is no display to show a box on: the error output and the log say why.
bool HasDisplay() {
    TDisplayFault fault;
    if (OpenDisplay(&fault)) {
        return true;
    }
    str text;
    if (!fault.driver.empty()) {
        text = str::FromFormat(kNoVideoDriverText, fault.driver.c_str(), fault.reason.c_str());
    } else if (fault.display.empty()) {
        text = kNoDisplaySetText;
    } else {
        text = str::FromFormat(kNoDisplayText, fault.display.c_str());
    }
    std::fprintf(stderr, "%s\n", text.CStr());
    Log("%s", text.CStr());
    return false;
}

} // namespace

void RegisterLibraryRefusalLog() {
    SetRefusedLibraryHook(&LogRefusedLibrary);
}

void LogHeldLibraryRefusals() {
    const std::lock_guard<std::mutex> lock(gRefusedLibrariesLock);
    if (GetLogPath().Length() == 0) {
        return;
    }
    for (const auto& [path, fault] : gHeldRefusals) {
        Log(kRefusedLibraryText, path.c_str(), fault.c_str());
    }
    gHeldRefusals.clear();
}

HWND LoadTestHook(char** commandLine) {
    using TTestHookProc = HWND (*)(char**);
    HMODULE library = LoadLibraryA("qzHarness.dll");
    if (library == nullptr) {
        return nullptr;
    }
    // The library stays loaded: the window it returned lives on until the engine is done.
    auto hook = reinterpret_cast<TTestHookProc>(GetProcAddress(library, "TestHook"));
    if (hook == nullptr) {
        return nullptr;
    }
    gTestHookWindow = hook(commandLine);
    return gTestHookWindow;
}

TWin32Platform* CreatePlatform(HINSTANCE instance, HINSTANCE previous, char* commandLine,
                               int showCommand, bool multiInstance) {
    CrtSrand((timeGetTime() * 8627u) % 104729u);
    return new TWin32Platform(instance, previous, commandLine, showCommand, multiInstance);
}

void SetWorkingDirectory(TWin32Platform* record, const str& applicationName) {
    // Why there is no user folder at all (no home, or none to be made under it); empty when
    // there is one, or none is looked for. The folder that could not be made, when there is one,
    // is what the player hears of.
    std::string noHome;
    std::string unmade;
    if (!record->mEmbedded || IsPqMode()) {
        char folder[MAX_PATH] = {};
        TDataFolderFailure failure;
        // A user folder that cannot be had stays the program folder.
        if (GetDataFolder(false, applicationName.CStr(), folder, MAX_PATH, &failure) == 0) {
            CopyPath(record->mUserFolder, folder);
        } else {
            unmade = failure.mFolder;
            noHome = unmade.empty() ? failure.mWhy : unmade + ": " + failure.mWhy;
        }
        if (GetDataFolder(true, applicationName.CStr(), folder, MAX_PATH) == 0) {
            CopyPath(record->mCommonFolder, folder);
        } else {
            CopyPath(record->mCommonFolder, record->mUserFolder);
        }
        if (GetDesktopFolder(folder, MAX_PATH) == 0) {
            CopyPath(record->mDesktopFolder, folder);
        } else {
            CopyPath(record->mDesktopFolder, record->mUserFolder);
        }
    }
    DropTrailingBackslash(record->mUserFolder);
    DropTrailingBackslash(record->mCommonFolder);
    // A user folder that takes no writes (read-only, full) would keep nothing the player does: the
    // program folder serves, as when the user folder cannot be made, starting from copies of the
    // player's files. Without a home the program folder serves too, and the player must hear of
    // it as well: their progress is not where it was last time. When the program folder takes no
    // writes either, the player is told once that nothing will be kept, and plays on.
    std::string reason = noHome;
    if (!noHome.empty() || !FolderTakesWrites(record->mUserFolder, &reason)) {
        if (FolderTakesWrites(record->mProgramFolder)) {
            TWin32Platform::TUserFolderFallback& fallback = record->mUserFolderFallback;
            fallback.mReason = reason;
            if (noHome.empty()) {
                fallback.mRefusedFolder = DiskPathOf(record->mUserFolder);
                fallback.mCopied = CopyPlayerFiles(record->mUserFolder, record->mProgramFolder);
            }
            CopyPath(record->mUserFolder, record->mProgramFolder);
            DropTrailingBackslash(record->mUserFolder);
            ReportUsedFolder(noHome.empty() ? fallback.mRefusedFolder : unmade,
                             DiskPathOf(record->mUserFolder));
        } else {
            const str text =
                noHome.empty()
                    ? str::FromFormat(kNothingSavedText, DiskPathOf(record->mUserFolder).c_str(),
                                      DiskPathOf(record->mProgramFolder).c_str())
                    : str::FromFormat(kNoHomeNothingSavedText, noHome.c_str(),
                                      DiskPathOf(record->mProgramFolder).c_str());
            std::fprintf(stderr, "%s\n", text.CStr());
            MessageBoxA(nullptr, text.CStr(), "Error", MB_ICONEXCLAMATION);
        }
    }

    const char* commandLine = gCommandLine != nullptr ? gCommandLine : "";
    const char* switchText = std::strstr(commandLine, "-wd=");
    if (switchText == nullptr) {
        return;
    }
    const char* text = switchText + 4;
    str folder;
    if (*text == '"') {
        ++text;
        folder = str(text, static_cast<int>(std::strcspn(text, "\"")));
    } else {
        folder = str(text, static_cast<int>(std::strcspn(text, " ")));
    }
    Log("Switching current directory to: %s", DiskPathOf(folder).c_str());
    SetCurrentDirectoryA(folder.CStr());
}

void LogUserFolderFallback(const TWin32Platform& record) {
    const TWin32Platform::TUserFolderFallback& fallback = record.mUserFolderFallback;
    if (fallback.mReason.empty()) {
        return;
    }
    const std::string used = DiskPathOf(record.mUserFolder);
    if (fallback.mRefusedFolder.empty()) {
        Log("There is no user folder (%s): settings, players and hiscores are kept in %s this run",
            fallback.mReason.c_str(), used.c_str());
        return;
    }
    Log("The user folder %s takes no writes (%s): settings, players and hiscores are kept in %s "
        "this run",
        fallback.mRefusedFolder.c_str(), fallback.mReason.c_str(), used.c_str());
    for (const std::string& name : fallback.mCopied) {
        Log("%s/%s copied to %s/%s to start from", fallback.mRefusedFolder.c_str(), name.c_str(),
            used.c_str(), name.c_str());
    }
}

int CallGameMain(TGameMainProc gameMain, TPlatform* platform, const char* commandLine) {
    return gameMain != nullptr ? gameMain(platform, commandLine) : 0;
}

void PostTestHookQuit() {
    // Without a hook there is nobody to tell; a quit message to no window would land in this
    // thread's own queue.
    if (gTestHookWindow != nullptr) {
        PostMessageA(gTestHookWindow, WM_QUIT, 0, 0);
    }
}

void StoreOptions(const char* commandLine) {
    const char* start = commandLine != nullptr ? std::strstr(commandLine, "options=") : nullptr;
    if (start == nullptr) {
        return;
    }
    const char* rest = start + 8;
    while (*rest != '\0' && *rest != ' ') {
        const char* equals = std::strchr(rest, '=');
        if (equals == nullptr) {
            return;
        }
        const size_t keyLength = static_cast<size_t>(equals - rest);
        // A word without '=' ends the pairs; its blank must not end up inside a key.
        if (std::memchr(rest, ' ', keyLength) != nullptr) {
            return;
        }
        const str key(rest, static_cast<int>(keyLength));
        const char* value = equals + 1;
        const size_t valueLength = std::strcspn(value, "& ");
        SetSetting(key, str(value, static_cast<int>(valueLength)));
        const char end = value[valueLength];
        if (end == '\0') {
            return;
        }
        rest = value + valueLength + 1;
        // After a blank the next word may be a switch of its own, whose '=' and '&' are not ours.
        if (end == ' ' && *rest == '-') {
            return;
        }
    }
}

int EngineMain(HINSTANCE instance, HINSTANCE previous, char* commandLine, int showCommand,
               TGameMainProc gameMain, bool multiInstance) {
    static char emptyLine[] = "";
    if (commandLine == nullptr) {
        commandLine = emptyLine;
    }
    RegisterLibraryRefusalLog();
    SetDisplayLostHook(&LogLostDisplay);
    LoadTestHook(&commandLine);
    if (commandLine == nullptr) {
        commandLine = emptyLine;
    }

    const char* window = std::strstr(commandLine, "-wnd=");
    const char* cheat = std::strstr(commandLine, "--cheat");
    if (window != nullptr || Has(commandLine, "--multiple")) {
        multiInstance = true;
    }

    TWin32Platform* record =
        CreatePlatform(instance, previous, commandLine, showCommand, multiInstance);

    if (window != nullptr) {
        // Read at full pointer width: a handle is no 32-bit number here.
        const unsigned long long handle = std::strtoull(window + 5, nullptr, 16);
        record->mExternalWindowParent = reinterpret_cast<HWND>(static_cast<uintptr_t>(handle));
        record->mEmbedded = true;
        SetSetting("activex", "1");
        if (handle == 0 || !IsWindow(record->mExternalWindowParent)) {
            // There is no log yet, and a game inside a host writes none: the error output and
            // the box say why.
            const char* end = window + 5 + std::strcspn(window + 5, " ");
            const str text =
                str::FromFormat(kNoHostWindowText, static_cast<int>(end - window), window);
            std::fprintf(stderr, "%s\n", text.CStr());
            MessageBoxA(nullptr, text.CStr(), "Error", MB_ICONSTOP);
            // Nothing may run on while the process tears its objects down.
            record->StopCursorThread();
            std::exit(-1);
        }
    }

    // "-pq=" asks for the same handler; it must come once only.
    bool msnHandler = false;
    if (Has(commandLine, "-msn")) {
        EnableMsnMode();
        msnHandler = true;
    }
    if (Has(commandLine, "-zylom")) {
        EnableZylomMode();
    }
    if (Has(commandLine, "--axtest")) {
        record->mAxTest = true;
        record->mEmbedded = true;
    }

    SetWorkingDirectory(record, record->mGameName);
    if (!record->mEmbedded || IsPqMode()) {
        SetLogFolder(record->mUserFolder);
    }
    LogUserFolderFallback(*record);
    LogHeldLibraryRefusals();
    if (!HasDisplay()) {
        // At once, as at a lost display: nothing was shown, and the single-instance lock goes
        // with the process.
        TerminateProcess(GetCurrentProcess(), 1);
    }

    auto* platform = new TPlatform(record);
    platform->CreateMainWindow();
    if (record->mAxTest) {
        record->mExternalWindowParent = record->mMainWindow;
        SetSetting("activex", "1");
    }
    platform->InitSound();
    CreateRenderer();

    char installKey[MAX_PATH] = {};
    if (GetShortPathNameA(record->mProgramFolder, installKey, MAX_PATH) >= MAX_PATH) {
        installKey[0] = '\0';
    }
    SetSetting("installkey", installKey);
    SetSetting("startupdir", record->mStartupDir);
    if (cheat != nullptr) {
        StoreCheatCode(cheat);
    }
    StoreOptions(commandLine);
    if (IsPqMode() && !msnHandler) {
        EnableMsnMode();
    }

    str name;
    while (FindNextKnownFile(str(), &name, false)) {
        if (name.Find(".qzmod") < 0) {
            continue;
        }
        auto* plugin = new TDllGameState;
        if (plugin->Load(name)) {
            TGameState::AddHandler(plugin);
        } else {
            delete plugin;
        }
    }

    if (TGameState* state = TGameState::Get()) {
        state->SetState("cmdline", commandLine);
        state->SetState("commondatadir", record->mCommonFolder);
        state->SetState("userdatadir", record->mUserFolder);
    }

    CallGameMain(gameMain, platform, commandLine);
    const int quitCode = record->mQuitCode;
    PostTestHookQuit();
    delete platform;
    return quitCode;
}
