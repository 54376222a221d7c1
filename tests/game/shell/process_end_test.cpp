// How the running game ends when it cannot go on: its display lost (the X server gone), and the
// ends that go through exit() after start-up (a host that vanished, a Lua error nothing protects,
// any later exit). Each case is a whole engine in a child process, with the game's music and
// sound effects playing and their threads running; each ends with its own status, says what it
// must, leaves the player's files as last saved, and (in the sanitizer build) reports nothing.
#include "engine/core/prefs.h"
#include "engine/core/qzhiscores.h"
#include "engine/core/random.h"
#include "engine/media/media.h"
#include "engine/script/lua/lua.h"
#include "engine/system/enginemain.h"
#include "engine/system/platform.h"
#include "engine/ui/windowsystem.h"
#include "game/common/GUserManager.h"
#include "game/shell/GCrashGuard.h"
#include "game/shell/GameMain.h"
#include "game/world/GMusicPlayer.h"
#include "game/world/GSoundEffects.h"
#include "platform/win32/displaylost.h"
#include "platform/win32/standin.h"
#include "platform/win32/windows.h"
#include "tests/fixtures/childprocess.h"
#include "tests/fixtures/fakehost.h"
#include "tests/fixtures/tempdir.h"
#include "tests/fixtures/testpaths.h"
#include "tests/fixtures/xserver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace process_end_test {

namespace fs = std::filesystem;

const char kUserFolder[] = "home/.local/share/Vorlane/VorlaneMarivell/";

// In the child: END_FOLDER, where it reports, and END_KIND, how it ends.
std::string Folder() {
    return std::getenv("END_FOLDER");
}
std::string Kind() {
    return std::getenv("END_KIND");
}

// Tells the parent that the game's event loop runs, from the first pass of its idle work.
class TReadyTask final : public TTask {
public:
    bool DoTask() override {
        std::ofstream(Folder() + "/ready") << "ready\n";
        return false;
    }
};

// Music and a sound effect playing, as in the menu, so that their sounds are live at the end.
void StartSounds() {
    GMusicPlayer::Instance()->Play(GMusicPlayer::kTrackCount - 1, false, true);
    GSoundEffects::Instance()->Play("", "click", false);
}

// The host the game runs inside, for the case that takes it away.
testing_fixtures::TFakeHost* gHost = nullptr;

int EndingGame(TPlatform* platform, const char* commandLine) {
    const std::string kind = Kind();
    if (kind == "display") {
        platform->AddTask(new TReadyTask);
        return GuardedGameMain(platform, commandLine);
    }
    static TRandom random;
    CreateUserManager(random);
    if (kind == "save") {
        GetUserManager()->CreateNewUser("Ann");
        GetUserManager()->GetHiscores()->AddLocalScore(1234, false, nullptr, nullptr);
        DestroyUserManager();
        return 0;
    }
    // Changed, not saved: an end that saved would show.
    GetUserManager()->GetPrefs()->SetInt("unsaved", 7, -1, false);
    StartSounds();
    if (kind == "exit") {
        std::exit(3);
    }
    if (kind == "lua_panic") {
        lua_State* state = lua_open();
        lua_pushnil(state);
        lua_error(state);
    }
    if (kind == "lost_host") {
        gHost->Close();
        platform->SetDisplay(800, 600, false);
    }
    return 0;
}

// The program's entry with the game main above, on the game folder END_FOLDER/game, its error
// output into END_FOLDER/errors.txt.
CHILD_ENTRY(EndingGameChild) {
    const int errors = open((Folder() + "/errors.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(errors, 2);
    close(errors);
    RegisterMedia();
    RegisterWindowSystem();
    SetGameSettings();
    std::string line = "-wd=" + Folder() + "/game";
    if (Kind() == "lost_host") {
        // "-pq=" keeps the log of a game inside a host.
        gHost = new testing_fixtures::TFakeHost(0, 800, 600);
        line += " " + gHost->WndSwitch() + " -pq=1";
    }
    return EngineMain(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOWNORMAL, &EndingGame,
                      false);
}

// What a sanitizer says when it finds a fault.
bool HasSanitizerReport(const std::string& errors) {
    for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                             "runtime error:", "WARNING: ThreadSanitizer"}) {
        if (errors.find(mark) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::string Ended(int status) {
    return WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                               : "status " + std::to_string(WEXITSTATUS(status));
}

class ProcessEnd : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(mFolder.Path() / "game");
        fs::copy(testing_fixtures::SourceDir() / "assets", mFolder.Path() / "game/assets",
                 fs::copy_options::recursive);
        // A player and a score saved, so that the files have something to lose.
        const std::optional<int> saved = Wait(Start("save", {"SDL_VIDEODRIVER=dummy"}));
        ASSERT_TRUE(saved && WIFEXITED(*saved) && WEXITSTATUS(*saved) == 0) << Errors();
        mPrefs = Read("prefs.dat");
        mHiscores = Read("hiscore.dat");
        ASSERT_FALSE(mPrefs.empty());
        ASSERT_FALSE(mHiscores.empty());
        fs::remove(mFolder.Path() / "errors.txt");
    }

    pid_t Start(const std::string& kind, std::vector<std::string> extra) {
        extra.push_back("HOME=" + (mFolder.Path() / "home").string());
        extra.push_back("END_FOLDER=" + mFolder.Path().string());
        extra.push_back("END_KIND=" + kind);
        extra.push_back("SDL_AUDIODRIVER=dummy");
        // A runtime folder of its own, so that no other test's engine holds the instance mutex.
        fs::create_directories(mFolder.Path() / "runtime");
        extra.push_back("XDG_RUNTIME_DIR=" + (mFolder.Path() / "runtime").string());
        // The end leaves the game's threads running, as the program does: no leak to report.
        std::string tsan = "TSAN_OPTIONS=";
        if (const char* options = std::getenv("TSAN_OPTIONS")) {
            tsan += std::string(options) + ":";
        }
        extra.push_back(tsan + "report_thread_leaks=0");
        const pid_t child = testing_fixtures::SpawnChild("EndingGameChild", extra);
        EXPECT_GT(child, 0);
        return child;
    }
    static std::optional<int> Wait(pid_t child) {
        return child > 0 ? testing_fixtures::WaitForStatus(child, 120) : std::nullopt;
    }

    std::string Read(const std::string& name) { return mFolder.Read(kUserFolder + name); }
    std::string Errors() { return mFolder.Read("errors.txt"); }

    // The status, the player's files as saved, and no sanitizer report.
    void ExpectEnd(const std::optional<int>& status, int code) {
        ASSERT_TRUE(status.has_value()) << "it did not end\n" << Errors();
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == code) << Ended(*status) << "\n"
                                                                        << Errors();
        EXPECT_FALSE(HasSanitizerReport(Errors())) << Errors();
        EXPECT_EQ(Read("prefs.dat"), mPrefs) << "what was saved stays";
        EXPECT_EQ(Read("hiscore.dat"), mHiscores) << "what was saved stays";
    }

    testing_fixtures::TempDir mFolder;
    std::string mPrefs;
    std::string mHiscores;
};

TEST_F(ProcessEnd, ALostDisplayIsLoggedAndEndsWithItsOwnStatus) {
    testing_fixtures::TXvfb server;
    if (!server.Start()) {
        GTEST_SKIP() << server.Why();
    }
    const pid_t child = Start("display", {"DISPLAY=" + server.Display(), "SDL_VIDEODRIVER=x11"});
    ASSERT_GT(child, 0);
    // The menu is up and the event loop runs; then the session ends.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(mFolder.Path() / "ready") && std::chrono::steady_clock::now() < deadline &&
           waitpid(child, nullptr, WNOHANG) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(fs::exists(mFolder.Path() / "ready")) << Errors();
    server.Stop();
    ExpectEnd(Wait(child), kDisplayLostExitCode);
    const std::string line = "Error: the display " + server.Display() + " is lost, exiting!";
    EXPECT_NE(Errors().find(line + "\n"), std::string::npos) << Errors();
    const std::string log = Read("logfile.txt");
    EXPECT_NE(log.find(": " + line + "\r\n"), std::string::npos) << log;
}

TEST_F(ProcessEnd, EveryExitAfterStartUpIsSound) {
    struct TCase {
        const char* kind;
        int status;
        const char* logged; // null: nothing of its own
    };
    const TCase cases[] = {
        // Any exit() while the game runs: the process's objects torn down under running threads.
        {"exit", 3, nullptr},
        {"lua_panic", EXIT_FAILURE, nullptr},
        {"lost_host", 255, "Error: mExternalWindowParent is lost, exiting!"},
    };
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.kind);
        ExpectEnd(Wait(Start(item.kind, {"SDL_VIDEODRIVER=dummy"})), item.status);
        if (item.logged != nullptr) {
            const std::string log = Read("logfile.txt");
            EXPECT_NE(log.find(std::string(": ") + item.logged + "\r\n"), std::string::npos) << log;
        }
    }
}

} // namespace process_end_test
