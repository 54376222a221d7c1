#include "engine/system/enginemain.h"

#include "engine/core/assetmanager.h"
#include "engine/core/log.h"
#include "engine/core/savenotice.h"
#include "engine/core/settings.h"
#include "engine/core/task.h"
#include "engine/system/gamestate.h"
#include "engine/system/medialink.h"
#include "engine/system/platform.h"
#include "engine/system/portal.h"
#include "engine/system/win32platform.h"
#include "engine/system/windowsystemlink.h"
#include "platform/win32/pathconv.h"
#include "platform/win32/standin.h"
#include "platform/win32/windows.h"
#include "tests/fixtures/fakehost.h"
#include "tests/fixtures/fifowatch.h"
#include "tests/fixtures/tempdir.h"
#include "tests/fixtures/testpaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// What happened during shutdown, in order.
std::vector<std::string>& Teardown() {
    // A function-local static is created on first use and shared by every recording object and
    // hook. Its lines keep the order in which the destructors and callbacks ran, and tests clear
    // it between runs.
    static std::vector<std::string> events;
    return events;
}

// Logs only its destruction; the other overrides give neutral answers (never suspended, never
// blocked, no root rectangle) so that start-up can go on.
struct TRecordingWindowManager final : TWindowManagerLink {
    ~TRecordingWindowManager() override { Teardown().emplace_back("window manager"); }
    bool IsDrawingSuspended() const override { return false; }
    bool IsInputBlocked() const override { return false; }
    void Invalidate() override {}
    void AbortMovie() override {}
    bool GetRootRect(TRect*) const override { return false; }
};

// Clearing and deletion are logged as separate lines, so the teardown shows that the table is
// emptied before it is deleted.
struct TRecordingStringTable final : TStringTableLink {
    ~TRecordingStringTable() override { Teardown().emplace_back("string table deleted"); }
    void Clear() override { Teardown().emplace_back("string table cleared"); }
};

// What happened during start-up, in order.
std::vector<std::string>& Startup() {
    // Filled only while the renderer test runs, to order the sound's Init against the renderer's
    // creation.
    static std::vector<std::string> events;
    return events;
}

// The renderer test's create hook hangs this on the platform record, so its destructor shows when
// the platform lets go of it relative to the renderer's destroy hook.
struct TRecordingGlyphRenderer final : TGlyphRendererLink {
    ~TRecordingGlyphRenderer() override { Teardown().emplace_back("glyph renderer"); }
};

// Init reports success and logs to Startup(), which lets the renderer test see that the sound came
// up before the renderer was made.
struct TRecordingSoundManager final : TSoundManagerLink {
    ~TRecordingSoundManager() override { Teardown().emplace_back("sound manager"); }
    bool Init() override {
        Startup().emplace_back("sound init");
        return true;
    }
    void Update() override {}
    void SetActive(bool) override {}
    float GetVolume(int) override { return 1; }
    void SetVolume(int, float) override {}
};

// mName keeps only the pointer, so it must outlive the task; the string literals passed in do. The
// destructor logs the name, which shows when the engine deletes its main and restore tasks.
struct TRecordingTask final : TTask {
    explicit TRecordingTask(const char* name) : mName(name) {}
    ~TRecordingTask() override { Teardown().emplace_back(mName); }
    bool DoTask() override { return true; }
    const char* mName;
};

// Only its destruction is recorded, as "game state", after the engine takes it through
// TGameState::AddHandler.
struct TRecordingHandler final : TGameStateHandler {
    ~TRecordingHandler() override { Teardown().emplace_back("game state"); }
    bool SetState(const char*, const char*) override { return false; }
};

// What the test's game main saw while the engine was up.
struct TSeen {
    // One per call of the game main, so a Run that reaches the game exactly once leaves 1.
    int calls = 0;
    bool platformIsTheInstance = false;
    std::string commandLine;
    std::map<std::string, std::string> settings;
    std::map<std::string, std::string> state;
    // Read so that the -wd switch's effect on the process's current folder can be checked.
    std::filesystem::path currentFolder;
    std::string userFolder;
    std::string commonFolder;
    std::string programFolder;
    // Filled from the Win32 platform record, so that embedded runs can compare the host window
    // with the engine's main window.
    bool embedded = false;
    HWND host = nullptr;
    HWND main = nullptr;
};

// Global because the game main is a plain function pointer and cannot carry state; SetUp resets it
// to defaults before each test.
TSeen gSeen;

// "-foo" checks that a bare switch is not stored as a setting, and "hooked" is set only by the
// harness's test hook.
const char* const kSettingKeys[] = {"a",       "b",    "cheatcode", "installkey", "startupdir",
                                    "activex", "-foo", "gamename",  "hooked"};

// Returns 7 as its exit value. The tasks and handler it hands over are deleted by the engine at
// shutdown, which gives the teardown its "main task", "restore task" and "game state" lines.
int RecordingGameMain(TPlatform* platform, const char* commandLine) {
    // Start-up work (the string table's load empties it first) is no part of the teardown.
    Teardown().clear();
    ++gSeen.calls;
    // Checks that the engine passes the same object it registers as the singleton.
    gSeen.platformIsTheInstance = platform != nullptr && platform == TPlatform::GetInstance();
    gSeen.commandLine = commandLine;
    for (const char* key : kSettingKeys) {
        // The "<absent>" default tells a missing key apart from one stored with an empty value,
        // such as "a=" in the options tests.
        const str value = GetSetting(key, "<absent>");
        gSeen.settings[key] = value.CStr();
    }
    // Get may give null, in which case gSeen.state stays empty.
    if (TGameState* state = TGameState::Get()) {
        for (const char* key : {"cmdline", "commondatadir", "userdatadir"}) {
            gSeen.state[key] = state->GetState(key).CStr();
        }
    }
    gSeen.currentFolder = std::filesystem::current_path();
    // Dereferenced without a check, so this game main works only on the Win32 platform.
    TWin32Platform& record = *platform->GetWin32();
    gSeen.userFolder = record.mUserFolder;
    gSeen.commonFolder = record.mCommonFolder;
    gSeen.programFolder = record.mProgramFolder;
    gSeen.embedded = record.mEmbedded;
    gSeen.host = record.mExternalWindowParent;
    gSeen.main = record.mMainWindow;

    // Added after gSeen is filled, so the tasks' destructors are the first lines they contribute
    // to Teardown().
    platform->AddTask(new TRecordingTask("main task"));
    platform->AddRestoreTask(new TRecordingTask("restore task"));
    TGameState::AddHandler(new TRecordingHandler);
    return 7;
}

// SetUp and TearDown bracket each test; tests that call Run more than once must undo per-run state
// themselves in between.
class TEngineMainTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin::SetRuntimeFolder(mRuntime.Path().string());
        // Saved because the -wd switch changes the process's current folder, and TearDown puts it
        // back.
        mOldFolder = std::filesystem::current_path();
        gSeen = TSeen{};
        Teardown().clear();
        // Each create function makes a new recording object per run, so every run's teardown logs
        // its own destruction lines.
        TWindowSystemFactory factory;
        factory.createWindowManager = []() -> TWindowManagerLink* {
            return new TRecordingWindowManager;
        };
        factory.createStringTable = []() -> TStringTableLink* { return new TRecordingStringTable; };
        // Font clearing has no object to destroy, so the callback itself logs "fonts".
        factory.clearFontList = [] { Teardown().emplace_back("fonts"); };
        SetWindowSystemFactory(factory);
        SetSoundManagerFactory([]() -> TSoundManagerLink* { return new TRecordingSoundManager; });
    }

    void TearDown() override {
        // An empty factory and a null sound factory remove the recording objects, so that later
        // suites do not use them.
        SetWindowSystemFactory(TWindowSystemFactory{});
        SetSoundManagerFactory(nullptr);
        // The main window class is unregistered so that the next EngineMain can register it again;
        // tests that loop over runs do this between iterations.
        UnregisterClassA(MainWindowClassName().CStr(), GetModuleHandleA(nullptr));
        // The engine's globals for the command line and the portal host are reset so that the next
        // test does not start from this run's values.
        gCommandLine = nullptr;
        gPortalHostWindow = nullptr;
        // Leaves the next run without a log until it sets its own folder.
        SetLogFolder(nullptr);
        ClearSettings();
        std::filesystem::current_path(mOldFolder);
    }

    // EngineMain takes a writable char*, so the line is copied with a terminating NUL into mLine.
    // mLine is a member, so the buffer lives until the fixture ends rather than until Run returns.
    void Run(const std::string& commandLine, bool multiInstance = true,
             TGameMainProc gameMain = &RecordingGameMain) {
        mLine.assign(commandLine.begin(), commandLine.end());
        mLine.push_back('\0');
        EngineMain(GetModuleHandleA(nullptr), nullptr, mLine.data(), SW_SHOWNORMAL, gameMain,
                   multiInstance);
    }

    // HOME points here, so the data folders and the log land inside.
    testing_fixtures::TempDir mHome{true};
    testing_fixtures::TempDir mRuntime;
    std::filesystem::path mOldFolder;
    std::vector<char> mLine;
};

TEST_F(TEngineMainTest, SmokeRunStoresTheCommandLineRunsTheGameOnceAndTearsDownInOrder) {
    // "options=a=1&b=2" stores a and b, "--cheat XYZ" stores cheatcode, and "-foo" is only a
    // switch. installkey and startupdir are expected whatever the line says.
    const std::string line = "options=a=1&b=2 --cheat XYZ -foo";
    Run(line);
    EXPECT_EQ(gSeen.calls, 1);
    EXPECT_TRUE(gSeen.platformIsTheInstance);
    EXPECT_EQ(gSeen.commandLine, line);
    EXPECT_EQ(gSeen.settings["a"], "1");
    EXPECT_EQ(gSeen.settings["b"], "2");
    EXPECT_EQ(gSeen.settings["cheatcode"], "XYZ");
    EXPECT_EQ(gSeen.settings["-foo"], "<absent>");
    EXPECT_EQ(gSeen.settings["activex"], "<absent>");
    EXPECT_NE(gSeen.settings["installkey"], "<absent>");
    EXPECT_NE(gSeen.settings["startupdir"], "<absent>");
    EXPECT_EQ(gSeen.state["cmdline"], line);
    EXPECT_EQ(gSeen.state["userdatadir"], gSeen.userFolder);
    EXPECT_EQ(gSeen.state["commondatadir"], gSeen.commonFolder);

    // The windows go first, then the main tasks, the sound, the game state, the string table
    // (cleared, then deleted), the fonts, and the restore task last.
    const std::vector<std::string> expected = {
        "window manager",       "main task", "sound manager", "game state", "string table cleared",
        "string table deleted", "fonts",     "restore task",
    };
    EXPECT_EQ(Teardown(), expected);
    // After EngineMain returns, the platform and game-state singletons are gone and the settings
    // are cleared, so "a" gives the default.
    EXPECT_EQ(TPlatform::GetInstance(), nullptr);
    EXPECT_EQ(TGameState::Peek(), nullptr);
    EXPECT_EQ(GetSetting("a", "<cleared>"), str("<cleared>"));
}

// Media's renderer comes up right after the sound and goes right after the glyph renderer.
TEST_F(TEngineMainTest, RendererMadeAfterTheSoundAndDestroyedAfterTheGlyphRenderer) {
    Startup().clear();
    // The create hook runs while the platform exists and gives it a glyph renderer; the destroy
    // hook logs only, so its line is compared with the glyph renderer's destructor.
    SetRendererHooks(
        [] {
            Startup().emplace_back("renderer made");
            // Guarded because the hook cannot assume a platform is registered when it runs.
            if (TPlatform* platform = TPlatform::GetInstance()) {
                platform->GetWin32()->mGlyphRenderer = new TRecordingGlyphRenderer;
            }
        },
        [] { Teardown().emplace_back("renderer destroyed"); });
    Run("");
    // Cleared before the checks, so a failed expectation does not leave the hooks installed for
    // later tests.
    SetRendererHooks(nullptr, nullptr);
    EXPECT_EQ(Startup(), (std::vector<std::string>{"sound init", "renderer made"}));
    const std::vector<std::string> expected = {
        "window manager",
        "main task",
        "sound manager",
        "glyph renderer",
        "renderer destroyed",
        "game state",
        "string table cleared",
        "string table deleted",
        "fonts",
        "restore task",
    };
    EXPECT_EQ(Teardown(), expected);
}

// The game's shutdown work runs once the windows and the tasks are gone, while the platform, the
// sound manager, the renderer and the asset manager are still there; several hooks run in the
// order they were added, and one taken back runs no more.
TEST_F(TEngineMainTest, ShutdownHooksRunInOrderBeforeTheRendererAndTheAssetsGo) {
    // Only the destroy hook logs, so the hooks' lines can be placed against "renderer destroyed".
    SetRendererHooks([] {}, [] { Teardown().emplace_back("renderer destroyed"); });
    // Each hook checks at call time whether both the platform and the asset manager still exist
    // and logs its name with the result.
    const auto hook = [](const char* name) {
        return [name] {
            const bool whole = TPlatform::GetInstance() != nullptr && GetAssetManager() != nullptr;
            Teardown().push_back(std::string(name) + (whole ? ", assets there" : ", assets gone"));
        };
    };
    // The ids returned here are the handles RemoveShutdownHook takes later in the test.
    const int first = AddShutdownHook(hook("first"));
    const int second = AddShutdownHook(hook("second"));
    const int third = AddShutdownHook(hook("third"));
    Run("");
    const std::vector<std::string> expected = {
        "window manager",
        "main task",
        "first, assets there",
        "second, assets there",
        "third, assets there",
        "sound manager",
        "renderer destroyed",
        "game state",
        "string table cleared",
        "string table deleted",
        "fonts",
        "restore task",
    };
    EXPECT_EQ(Teardown(), expected);

    // With the second hook removed, the first and third are each expected exactly once; counting
    // ignores where they fall.
    Teardown().clear();
    RemoveShutdownHook(second);
    Run("");
    EXPECT_EQ(std::count(Teardown().begin(), Teardown().end(), "first, assets there"), 1);
    EXPECT_EQ(std::count(Teardown().begin(), Teardown().end(), "second, assets there"), 0);
    EXPECT_EQ(std::count(Teardown().begin(), Teardown().end(), "third, assets there"), 1);

    // With every hook removed and the renderer hooks cleared, no line may mention assets.
    Teardown().clear();
    RemoveShutdownHook(first);
    RemoveShutdownHook(third);
    SetRendererHooks(nullptr, nullptr);
    Run("");
    EXPECT_EQ(
        std::count_if(Teardown().begin(), Teardown().end(),
                      [](const std::string& line) { return line.find("assets") != line.npos; }),
        0);
}

TEST_F(TEngineMainTest, DataFoldersUnderTheUserProfileAndTheLogThere) {
    // Publisher and game name set the folder names, so the expected paths below are
    // <home>/.local/share/<publisher>/<game> and .../common/<publisher>/<game>.
    SetSetting("publisher", "Kelvane");
    SetSetting("gamename", "Smoke Game");
    Run("");
    // The engine reports Windows-style paths, so HOME is converted the same way before the
    // compare.
    const std::string home = standin::ToWindowsPath(mHome.Path().string());
    EXPECT_EQ(gSeen.userFolder, home + "\\.local\\share\\Kelvane\\Smoke Game");
    EXPECT_EQ(gSeen.commonFolder, home + "\\.local\\share\\common\\Kelvane\\Smoke Game");
    const std::string log = mHome.Read(".local/share/Kelvane/Smoke Game/logfile.txt");
    EXPECT_NE(log.find("Smoke Game, version"), std::string::npos) << log;
}

// Runs `body` in a child process with user and mount namespaces of its own, where it may mount
// file systems; the child's exit status, or -1 when the system gives no such namespaces.
int InMountNamespace(const std::function<int()>& body) {
    // Read before the fork: once the child is in its new user namespace, getuid gives the overflow
    // id until the map is written.
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    // Forking keeps the namespaces and mounts in the child only; the test process and its folders
    // are untouched.
    const pid_t child = fork();
    if (child == 0) {
        // Exit code 200 is reserved to mean "namespaces not available", so a body that itself
        // returned 200 would be read as -1.
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            _exit(200);
        }
        // An unprivileged process must deny setgroups before it may write gid_map.
        std::ofstream("/proc/self/setgroups") << "deny";
        // Maps root inside the namespace to the caller's real id, one id only, which gives the
        // child the right to mount.
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
        // Making every mount private keeps the child's later mounts from propagating back to the
        // parent's namespace.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            _exit(200);
        }
        // _exit skips atexit handlers and static destructors, so the child does not run gtest's
        // own end-of-process work.
        _exit(body());
    }
    int status = 0;
    // -2 covers a failed fork, a failed wait, and a child killed by a signal.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -2;
    }
    return WEXITSTATUS(status) == 200 ? -1 : WEXITSTATUS(status);
}

// Makes the folder read-only in this mount namespace. The flags the namespace may not drop are
// kept.
bool BindReadOnly(const std::string& folder) {
    // The current mount flags are read first, because the remount below must repeat those that the
    // namespace has locked.
    struct statvfs status = {};
    // Binding the folder onto itself makes it a mount point of its own, which can then be
    // remounted without touching the file system it lives on.
    if (statvfs(folder.c_str(), &status) != 0 ||
        mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        return false;
    }
    unsigned long flags = MS_REMOUNT | MS_BIND | MS_RDONLY;
    // Example: if the folder's file system is mounted nosuid,nodev, statvfs reports
    // ST_NOSUID|ST_NODEV, and flags becomes MS_REMOUNT|MS_BIND|MS_RDONLY|MS_NOSUID|MS_NODEV.
    // Without them the kernel refuses the remount.
    const std::pair<unsigned long, unsigned long> kept[] = {
        {ST_NOSUID, MS_NOSUID},   {ST_NODEV, MS_NODEV},           {ST_NOEXEC, MS_NOEXEC},
        {ST_NOATIME, MS_NOATIME}, {ST_NODIRATIME, MS_NODIRATIME}, {ST_RELATIME, MS_RELATIME}};
    for (const auto& [has, keep] : kept) {
        if ((status.f_flag & has) != 0) {
            flags |= keep;
        }
    }
    return mount(nullptr, folder.c_str(), nullptr, flags, nullptr) == 0;
}

// The user folder takes no writes (a read-only or full file system) or there is none (HOME not set
// or relative, or naming a folder that can hold none, or a file). The program folder serves
// instead, starting from copies of the player's files that it lacks, and the log says why, naming
// both folders; the notice for the screen names them too. Without a user folder there is nothing
// to copy, and nothing to name but the folder used and the one that could not be made. When the
// program folder takes no writes either, the player is told on standard error and in a box, once,
// with the real paths, and the game still runs.
TEST_F(TEngineMainTest, AUserFolderThatTakesNoWritesFallsBackOrIsToldOfOnce) {
    SetSetting("publisher", "Kelvane");
    SetSetting("gamename", "Smoke Game");
    // The child mounts a tmpfs on this folder, so the player's files exist only in the child.
    const std::filesystem::path home = mHome.Path() / "home";
    // The child cannot report gtest failures to the parent, so it writes what it saw to this file
    // and the parent makes the checks.
    const std::filesystem::path seen = mHome.Path() / "seen.txt";
    // Bound over the program folder in the child, so whatever the program writes there can be read
    // by the parent afterwards.
    const std::filesystem::path scratch = mHome.Path() / "program";
    std::filesystem::create_directories(home);
    // The running executable's folder, which the engine uses as its program folder.
    const std::string program =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    const std::string userFolder = home.string() + "/.local/share/Kelvane/Smoke Game";
    // A regular file used as HOME in the kFile case.
    const std::string homeFile = (mHome.Path() / "home file").string();
    std::ofstream(homeFile) << "not a folder";
    enum class TDisk { kReadOnly, kFull, kNothingWritable, kWritable };
    enum class THome { kFolder, kUnset, kRelative, kProc, kFile };
    struct TCase {
        const char* what;
        TDisk disk;
        THome home;
        std::string reason;
        // A file of the player's that the program folder already holds is its own.
        const char* programHas;
        // The folder that could not be made, which the notice names.
        std::string unmade;
        // What the player's prefs.dat is when it is no regular file (a FIFO, or a link to a
        // device that reads for ever): nothing to copy, and nothing to wait for.
        const char* prefsIs = nullptr;
    };
    // reason is the text the log and the message give for the refusal; the HOME /proc and
    // HOME-a-file cases also name the folder that could not be made.
    const TCase cases[] = {
        {"read-only", TDisk::kReadOnly, THome::kFolder, "Read-only file system", nullptr, ""},
        {"full", TDisk::kFull, THome::kFolder, "No space left on device", "hiscore.dat", ""},
        {"nothing writable", TDisk::kNothingWritable, THome::kFolder, "", nullptr, ""},
        {"HOME unset", TDisk::kWritable, THome::kUnset, "HOME not set", nullptr, ""},
        {"HOME relative", TDisk::kWritable, THome::kRelative, "HOME is not an absolute path",
         "prefs.dat", ""},
        {"HOME unset, nothing writable", TDisk::kNothingWritable, THome::kUnset, "HOME not set",
         nullptr, ""},
        {"HOME /proc", TDisk::kWritable, THome::kProc, "/proc/.local: No such file or directory",
         nullptr, "/proc/.local"},
        {"HOME a file", TDisk::kWritable, THome::kFile, homeFile + ": Not a directory", nullptr,
         homeFile},
        {"HOME /proc, nothing writable", TDisk::kNothingWritable, THome::kProc,
         "/proc/.local: No such file or directory", nullptr, "/proc/.local"},
        {"read-only, prefs.dat a FIFO", TDisk::kReadOnly, THome::kFolder, "Read-only file system",
         nullptr, "", "fifo"},
        {"read-only, prefs.dat a link to /dev/zero", TDisk::kReadOnly, THome::kFolder,
         "Read-only file system", nullptr, "", "/dev/zero"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with no report and an empty scratch folder, into which programHas is
        // written before the child starts.
        std::filesystem::remove(seen);
        std::filesystem::remove_all(scratch);
        std::filesystem::create_directories(scratch);
        if (c.programHas != nullptr) {
            std::ofstream(scratch / c.programHas) << "the program folder's own";
        }
        const int status = InMountNamespace([&] {
            const std::filesystem::path user = userFolder;
            // Only 64 KiB in size: the kFull case writes up to 64 blocks of 4096 bytes (256 KiB)
            // and stops as soon as a write fails, which leaves the file system full.
            if (mount("tmpfs", home.c_str(), "tmpfs", 0, "size=64k") != 0) {
                return 1;
            }
            // The player's files are written before the folder is made read-only or filled, so
            // they can be copied from later.
            std::filesystem::create_directories(user);
            if (c.prefsIs == nullptr) {
                std::ofstream(user / "prefs.dat") << "the player's players";
            } else if (std::string(c.prefsIs) == "fifo") {
                // A FIFO would block a reader with no writer; the case checks that the engine
                // neither copies nor waits on it.
                mkfifo((user / "prefs.dat").c_str(), 0600);
            } else {
                std::filesystem::create_symlink(c.prefsIs, user / "prefs.dat");
            }
            std::ofstream(user / "hiscore.dat") << "the player's scores";
            // kWritable leaves home writable, because those cases fail through HOME rather than
            // through the disk.
            if (c.disk == TDisk::kFull) {
                std::ofstream fill(user / "fill", std::ios::binary);
                const std::string block(4096, 'x');
                for (int i = 0; i < 64 && fill.good(); ++i) {
                    fill << block << std::flush;
                }
            } else if (c.disk != TDisk::kWritable && mount(nullptr, home.c_str(), nullptr,
                                                           MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
                return 2;
            }
            // The program folder is the test's own; what the program writes there goes to a
            // scratch folder put in its place.
            if (c.disk == TDisk::kNothingWritable
                    ? !BindReadOnly(program)
                    : mount(scratch.c_str(), program.c_str(), nullptr, MS_BIND, nullptr) != 0) {
                return 3;
            }
            // The child's environment is its own: the other tests keep their HOME.
            // Relative, it would name the user folder from the program folder, where the program
            // starts.
            const std::map<THome, std::string> homes = {{THome::kFolder, home.string()},
                                                        {THome::kRelative, "home"},
                                                        {THome::kProc, "/proc"},
                                                        {THome::kFile, homeFile}};
            // These changes are made in the child only, so they do not reach the other tests.
            if (c.home == THome::kUnset) {
                unsetenv("HOME");
            } else {
                setenv("HOME", homes.at(c.home).c_str(), 1);
            }
            // Called first to drop any records left from before, so the later call returns only
            // this run's boxes.
            standin::TakeMessageBoxes();
            testing::internal::CaptureStderr();
            // Runs the whole engine inside the namespace, with the mounts and HOME set above.
            Run("");
            const std::string error = testing::internal::GetCapturedStderr();
            std::ofstream out(seen);
            out << "calls " << gSeen.calls << "\n"
                << "user " << gSeen.userFolder << "\n";
            for (const standin::TMessageBoxRecord& box : standin::TakeMessageBoxes()) {
                out << "box " << box.caption << ": " << box.text << "\n";
            }
            out << "stderr " << error;
            // The notice is written only when a folder was used in place of another, so cases
            // without a fallback leave no "notice" line.
            const TSaveNotice notice = TakeSaveNotice();
            if (!notice.mUsedFolder.empty()) {
                out << "notice " << notice.mRefusedFolder << " -> " << notice.mUsedFolder << "\n";
            }
            return 0;
        });
        // Skipped rather than failed when the system has no user or mount namespaces.
        if (status == -1) {
            GTEST_SKIP() << "no user and mount namespaces here";
        }
        // 1, 2 and 3 mean a mount in the child's set-up failed; -2 means the child did not exit
        // normally.
        ASSERT_EQ(status, 0);
        std::ifstream in(seen);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        // gSeen's folder is in Windows form; the trailing backslash is dropped to match what the
        // engine reports.
        std::string programFolder = standin::ToWindowsPath(program);
        if (programFolder.back() == '\\') {
            programFolder.pop_back();
        }
        const bool homed = c.home == THome::kFolder;
        if (c.disk == TDisk::kNothingWritable) {
            const std::string message =
                (homed ? "Neither " + userFolder + " nor " + program + "/ can be written"
                       : "There is no user folder (" + c.reason + ") and " + program +
                             "/ cannot be written") +
                ": settings, players' progress and hiscores will not be saved.";
            // Headless, the stand-in shows the box on standard error too.
            EXPECT_EQ(text, "calls 1\nuser " +
                                (homed ? standin::ToWindowsPath(userFolder) : programFolder) +
                                "\nbox Error: " + message + "\nstderr " + message +
                                "\nError: " + message + "\n");
            // Nothing could be written, so there is no log and there are no copies to check.
            continue;
        }
        // The program folder is used, stderr stays empty, and the notice names the folder refused
        // (or the one that could not be made) and the folder used.
        EXPECT_EQ(text, "calls 1\nuser " + programFolder + "\nstderr notice " +
                            (homed ? userFolder : c.unmade) + " -> " + program + "\n");
        std::ifstream logFile(scratch / "logfile.txt");
        const std::string log((std::istreambuf_iterator<char>(logFile)),
                              std::istreambuf_iterator<char>());
        // The log's lines end in CR LF, so the expected text carries them too.
        const std::string kept =
            ": settings, players and hiscores are kept in " + program + " this run\r\n";
        EXPECT_NE(log.find(homed ? "The user folder " + userFolder + " takes no writes (" +
                                       c.reason + ")" + kept
                                 : "There is no user folder (" + c.reason + ")" + kept),
                  std::string::npos)
            << log;
        for (const auto& [name, from] : {std::pair{"prefs.dat", "the player's players"},
                                         std::pair{"hiscore.dat", "the player's scores"}}) {
            std::ifstream file(scratch / name);
            const std::string bytes((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());
            const bool own = c.programHas != nullptr && std::string(c.programHas) == name;
            // A file is copied only with a real user folder, when the program folder lacks it, and
            // (for prefs.dat) when it is a regular file. Example: in the "full" case prefs.dat is
            // copied, while hiscore.dat keeps "the program folder's own" and has no copy line in
            // the log.
            const bool copied =
                homed && !own && !(c.prefsIs != nullptr && name == std::string("prefs.dat"));
            // Without a home the program folder keeps what it has, and starts with nothing else.
            EXPECT_EQ(bytes, own ? "the program folder's own" : copied ? from : "") << name;
            // The copy line must appear in the log exactly when the file was copied.
            EXPECT_EQ(log.find(userFolder + "/" + name + " copied to " + program + "/" + name +
                               " to start from\r\n") != std::string::npos,
                      copied)
                << name << "\n"
                << log;
        }
    }
}

TEST_F(TEngineMainTest, WorkingDirectorySwitch) {
    // The space in the name checks that a quoted -wd value may hold blanks.
    const std::filesystem::path blank = mHome.Path() / "work dir";
    const std::filesystem::path plain = mHome.Path() / "plain";
    std::filesystem::create_directories(blank);
    std::filesystem::create_directories(plain);
    struct TCase {
        std::string line;
        std::filesystem::path folder;
    };
    // Cases in order: a quoted value between switches, a quote never closed (taking the rest of
    // the line), and an unquoted value that ends at a blank.
    const TCase cases[] = {
        {"-foo -wd=\"" + blank.string() + "\" -bar", blank},
        {"-wd=\"" + blank.string(), blank},
        {"-wd=" + plain.string() + " -bar", plain},
    };
    for (const TCase& c : cases) {
        Run(c.line);
        EXPECT_EQ(gSeen.currentFolder, c.folder) << c.line;
        // Unregistered between runs, because TearDown runs only once per test.
        UnregisterClassA(MainWindowClassName().CStr(), GetModuleHandleA(nullptr));
    }
}

TEST_F(TEngineMainTest, CheatSwitchAtTheEndStoresNothing) {
    // "--cheat" at the end, or followed only by a blank, has no value, so cheatcode stays absent.
    for (const char* line : {"-x --cheat", "-x --cheat "}) {
        Run(line);
        EXPECT_EQ(gSeen.settings["cheatcode"], "<absent>") << line;
        UnregisterClassA(MainWindowClassName().CStr(), GetModuleHandleA(nullptr));
    }
}

TEST_F(TEngineMainTest, AxTestEmbedsTheWindowInItselfAndKeepsTheProgramFolder) {
    Run("--axtest");
    EXPECT_TRUE(gSeen.embedded);
    // With --axtest the engine's own main window is its host, so both handles are equal.
    EXPECT_EQ(gSeen.host, gSeen.main);
    EXPECT_EQ(gSeen.settings["activex"], "1");
    // The program folder ends in a backslash that the user and common folders do not have.
    std::string program = gSeen.programFolder;
    program.pop_back();
    EXPECT_EQ(gSeen.userFolder, program) << "one trailing backslash dropped";
    EXPECT_EQ(gSeen.commonFolder, program);
}

TEST_F(TEngineMainTest, EmbeddedInAHostKeepsTheProgramFolderAndWritesNoLog) {
    // The fake host provides a real window, and WndSwitch gives the switch that names it.
    testing_fixtures::TFakeHost host;
    SetLogFolder(nullptr);
    Run(host.WndSwitch() + " -foo");
    EXPECT_TRUE(gSeen.embedded);
    EXPECT_EQ(gSeen.host, host.Handle());
    EXPECT_EQ(gSeen.settings["activex"], "1");
    std::string program = gSeen.programFolder;
    program.pop_back();
    EXPECT_EQ(gSeen.userFolder, program);
    EXPECT_EQ(GetLogPath(), str(""));
    // No .local folder means the data folders under HOME were never made.
    EXPECT_FALSE(std::filesystem::exists(mHome.Path() / ".local"));
}

TEST_F(TEngineMainTest, HostedModeWithMsnStartsTheMsnHandler) {
    testing_fixtures::TFakeHost host;
    // Hosted mode is chosen by the switches after the window switch.
    Run(host.WndSwitch() + " -msn -pq=1");
    EXPECT_TRUE(IsMsnMode());
    // Hosted mode takes the data folders and the log even when embedded.
    EXPECT_TRUE(std::filesystem::exists(mHome.Path() / ".local"));
    // Reset so that later tests do not start in the mode IsMsnMode reports.
    ResetPortalStateForTests();
}

TEST(TEngineMainDeathTest, AHostThatHasGoneEndsTheProcess) {
    // The threadsafe style runs the death test in a freshly started copy of the test binary.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing_fixtures::TempDir home(true);
    testing_fixtures::TFakeHost host;
    // Static and writable because EngineMain takes char*; the host is closed first, so the switch
    // names a window that no longer exists.
    static char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%s", host.WndSwitch().c_str());
    host.Close();
    EXPECT_EXIT(EngineMain(GetModuleHandleA(nullptr), nullptr, buffer, SW_SHOWNORMAL,
                           &RecordingGameMain, false),
                ::testing::ExitedWithCode(255), "");
}

// Plug-ins are the ".qzmod" files of the assets tree; this one is a copy of the test plug-in
// under a name of its own, removed again after the test.
TEST_F(TEngineMainTest, PluginsLoadBeforeTheGameStateValuesAndLeaveAtShutdown) {
    const std::filesystem::path program =
        std::filesystem::read_symlink("/proc/self/exe").parent_path();
    // A name of its own keeps this copy apart from any other plug-in in the assets folder.
    const std::filesystem::path plugin = program / "assets" / "enginemain_test.qzmod";
    std::filesystem::create_directories(plugin.parent_path());
    std::filesystem::copy_file(program / "testhandler.qzmod", plugin,
                               std::filesystem::copy_options::overwrite_existing);
    const std::filesystem::path log = mHome.Path() / "plugin.log";
    // The test plug-in writes its calls to the file this variable names; it is unset again right
    // after the run.
    setenv("STELLAGRIM_TESTPLUGIN_LOG", log.c_str(), 1);
    Run("-x");
    unsetenv("STELLAGRIM_TESTPLUGIN_LOG");
    std::filesystem::remove(plugin);
    std::error_code notEmpty;
    // The error_code form leaves the assets folder in place without throwing when other files are
    // still in it.
    std::filesystem::remove(plugin.parent_path(), notEmpty);
    const std::string calls = mHome.Read("plugin.log");
    const size_t created = calls.find("create");
    const size_t told = calls.find("SetState cmdline=-x");
    const size_t destroyed = calls.find("destroy");
    ASSERT_NE(created, std::string::npos) << calls;
    ASSERT_NE(told, std::string::npos) << calls;
    ASSERT_NE(destroyed, std::string::npos) << calls;
    // Creation must come before the command line reaches the plug-in, and destruction after it.
    EXPECT_LT(created, told);
    EXPECT_LT(told, destroyed);
    EXPECT_NE(calls.find("SetState userdatadir="), std::string::npos) << calls;
}

TEST_F(TEngineMainTest, TestHookMayReplaceTheCommandLineAndHearsTheEnd) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = "EngineMainHarness";
    RegisterClassA(&windowClass);
    // A plain popup window of a class registered here, whose handle the test hook is told to use.
    HWND window = CreateWindowExA(0, "EngineMainHarness", "harness", WS_POPUP, 0, 0, 10, 10,
                                  nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // The handle is passed in hexadecimal through the environment.
    const std::string handle =
        str::FromFormat("%llx",
                        static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window)))
            .CStr();
    setenv("STELLAGRIM_HARNESS_WINDOW", handle.c_str(), 1);
    standin::SetLibraryFolder(testing_fixtures::HarnessFolder().string());
    Run("-x");
    standin::SetLibraryFolder("");
    unsetenv("STELLAGRIM_HARNESS_WINDOW");
    // The hook puts "options=hooked=1 " in front of the line, so the game and the game state both
    // see the new line, and "hooked" is stored.
    EXPECT_EQ(gSeen.commandLine, "options=hooked=1 -x");
    EXPECT_EQ(gSeen.state["cmdline"], "options=hooked=1 -x");
    EXPECT_EQ(gSeen.settings["hooked"], "1");
    MSG message{};
    bool quitPosted = false;
    // The whole queue is drained, and any WM_QUIT posted to the harness window counts as the hook
    // having heard the end.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        quitPosted = quitPosted || (message.message == WM_QUIT && message.hwnd == window);
    }
    EXPECT_TRUE(quitPosted);
    // Cleared so that later runs do not use a window about to be destroyed.
    gTestHookWindow = nullptr;
    DestroyWindow(window);
    UnregisterClassA("EngineMainHarness", nullptr);
}

// The lines of the log that name a refused library, without their stamps and line ends.
std::vector<std::string> LibraryRefusals(const std::string& log) {
    std::vector<std::string> lines;
    std::istringstream text(log);
    for (std::string line; std::getline(text, line);) {
        // Text before the marker (the log's stamp) is dropped.
        const size_t at = line.find("LoadLibraryA: ");
        if (at != std::string::npos) {
            // Example: "[stamp] LoadLibraryA: x.dll is not a regular file; it is not loaded\r"
            // gives "LoadLibraryA: x.dll is not a regular file; it is not loaded", the length
            // reaching the last character that is not a CR.
            lines.push_back(line.substr(at, line.find_last_not_of('\r') + 1 - at));
        }
    }
    return lines;
}

// A FIFO where the start-up and the game look for their libraries: each is refused without
// being opened, named once in the log (the test hook's before the log was open), and the game
// goes on without it.
// A file at a library's name that cannot be loaded (a FIFO, never opened; an empty file; a text)
// is named once, with why, and the start goes on without it.
TEST_F(TEngineMainTest, ALibraryThatCannotBeLoadedIsNamedOnceAndTheStartGoesOn) {
    SetSetting("publisher", "Kelvane");
    struct TCase {
        // fifo picks FIFOs over written files; the fault texts are what the log must give for each
        // library.
        const char* what;
        bool fifo;
        const char* hookText;  // qzHarness.dll's bytes
        const char* saverText; // Trellane.dll's bytes
        const char* hookFault;
        const char* saverFault;
    };
    const TCase cases[] = {
        {"an empty file and a text", false, "",
         "These are the notes of the level-data saver, not the library itself.\n",
         "is not a library (file too short)", "is not a library (invalid ELF header)"},
        {"FIFOs", true, nullptr, nullptr, "is not a regular file", "is not a regular file"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const testing_fixtures::TempDir folder;
        // Made only in the FIFO cases; WasOpened tells whether anything opened the FIFO.
        std::optional<testing_fixtures::TFifoWatch> hook;
        std::optional<testing_fixtures::TFifoWatch> saver;
        if (c.fifo) {
            hook.emplace(folder.Path() / "qzHarness.dll");
            saver.emplace(folder.Path() / "Trellane.dll");
        } else {
            folder.Write("qzHarness.dll", c.hookText);
            folder.Write("Trellane.dll", c.saverText);
        }
        // A log of the case's own.
        SetSetting("gamename", c.what);
        standin::SetLibraryFolder(folder.Path().string());
        // The game asks for the hook again and for the saver twice.
        static bool anyLoaded;
        anyLoaded = false;
        gSeen = {};
        Run("-x", true, [](TPlatform* platform, const char* commandLine) {
            std::string line = commandLine;
            char* replaced = line.data();
            // LoadTestHook takes a writable char**, so the line is copied first; a null result
            // means the hook was refused.
            anyLoaded = LoadTestHook(&replaced) != nullptr;
            // Asked twice so the test can check that the refusal is logged once all the same.
            for (int i = 0; i < 2; ++i) {
                anyLoaded = anyLoaded || LoadLibraryA("Trellane.dll") != nullptr;
            }
            return RecordingGameMain(platform, commandLine);
        });
        standin::SetLibraryFolder("");
        // The next run starts as a process does, without a log until it sets its folder.
        SetLogFolder(nullptr);
        EXPECT_EQ(gSeen.calls, 1);
        EXPECT_EQ(gSeen.commandLine, "-x");
        EXPECT_FALSE(anyLoaded);
        if (c.fifo) {
            EXPECT_FALSE(hook->WasOpened());
            EXPECT_FALSE(saver->WasOpened());
        }
        const std::vector<std::string> refusals = {
            "LoadLibraryA: " + (folder.Path() / "qzHarness.dll").string() + " " + c.hookFault +
                "; it is not loaded",
            "LoadLibraryA: " + (folder.Path() / "Trellane.dll").string() + " " + c.saverFault +
                "; it is not loaded",
        };
        // Exactly these two lines: no repeats, and the hook's refusal is there even though it
        // happened before the log was opened.
        EXPECT_EQ(LibraryRefusals(
                      mHome.Read(std::string(".local/share/Kelvane/") + c.what + "/logfile.txt")),
                  refusals);
    }
}

TEST(TEngineMainDeathTest, AHostWindowThatIsNoWindowEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing_fixtures::TempDir home(true);
    // Zero, a handle that names no window, and text that is not hexadecimal each make the engine
    // exit with 255.
    for (const char* line : {"-wnd=0", "-wnd=fffffff0 -x", "-wnd=zz"}) {
        // Static and writable for EngineMain, and overwritten on each pass of the loop.
        static char buffer[64];
        std::snprintf(buffer, sizeof(buffer), "%s", line);
        EXPECT_EXIT(EngineMain(GetModuleHandleA(nullptr), nullptr, buffer, SW_SHOWNORMAL,
                               &RecordingGameMain, false),
                    ::testing::ExitedWithCode(255), "")
            << line;
    }
}

TEST(TEngineMainOptions, PairsUpToTheFirstSwitch) {
    struct TCase {
        const char* line;
        std::map<std::string, std::string> stored;
    };
    // The value after "options=" ends at the first blank, and blank-separated pairs are taken
    // until a word has no '=' or begins a switch. An empty value after '=' is stored, and a key
    // with no '=' is ignored.
    const TCase cases[] = {
        {"options=a=1&b=2 -x", {{"a", "1"}, {"b", "2"}}},
        {"options=a=1 b=2", {{"a", "1"}, {"b", "2"}}},
        {"options= a=1", {}},
        // A blank ends the value: the next switch's '=' and '&' are its own.
        {"options=a=1 -host=x&y", {{"a", "1"}}},
        {"-f options=k=v", {{"k", "v"}}},
        {"options=a=&b=2", {{"a", ""}, {"b", "2"}}},
        {"options=a=1&b", {{"a", "1"}}},
        {"options=a=1 plain b=2", {{"a", "1"}}},
        {"options=a=1&", {{"a", "1"}}},
        {"options=noequals", {}},
        {"options=", {}},
        {"--cheat x", {}},
    };
    for (const TCase& c : cases) {
        ClearSettings();
        StoreOptions(c.line);
        for (const auto& [key, value] : c.stored) {
            EXPECT_EQ(GetSetting(key.c_str(), "<absent>"), str(value.c_str()))
                << c.line << " key " << key;
        }
        // Every listed key that a case does not expect must stay absent, which catches keys taken
        // from past where the options end.
        for (const char* other : {"a", "b", "k", "-host", "y", "plain b", "b", " a", "noequals"}) {
            if (c.stored.count(other) == 0) {
                EXPECT_EQ(GetSetting(other, "<absent>"), str("<absent>"))
                    << c.line << " key " << other;
            }
        }
    }
    // Cleared so that the last case's settings do not reach later tests.
    ClearSettings();
}

} // namespace
