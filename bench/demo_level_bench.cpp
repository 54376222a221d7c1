// Demo level 3 with its six girls in play, in the whole game as the program runs it (game main,
// game hooks, the demo's asset folder) on SDL's dummy drivers, the fake clock and the null sound
// device, with a user folder of its own:
// - one world step: the clock moves on by the level timer's period, the longest of the show's, so
//   that every timer of the game screen's task list (the level's, each object's, each running
//   task's) is due once; the screen's tasks run, and the level offers one mouse move to every
//   object, over the first girl and over the empty wall in turn;
// - one frame: the game control's draw (every visual object of the level in depth order) on the
//   headless rasteriser, with the present;
// - one frame of the whole game screen as the player gets it, on level 3 and on level 1 (its
//   three girls in play): the clock moves on by the frame limiter's interval, the window manager
//   draws every layer (the hall's background, the panels, labels and buttons, the level's objects,
//   with the frame's tasks: animations and particles), and the present converts the picture into
//   a window's surface as on a display;
// - before the level, one idle pass of the main menu.
// Left alone, the girls lose poise with every step, so each run of the world step starts the level
// afresh and waits, on the fake clock, until every girl has appeared; a fixed number of steps
// keeps every girl in play to the run's end.
//
// The game runs once; Google Benchmark runs inside its game main, once the main menu is up. Each
// run starts a level, so the figures to compare are the medians of --benchmark_repetitions=10
// from a Release build without sanitizers.
#include "bench/benchscreen.h"
#include "engine/media/media.h"
#include "engine/media/renderer.h"
#include "engine/system/enginemain.h"
#include "engine/ui/window.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowscript.h"
#include "engine/ui/windowsystem.h"
#include "game/shell/GGameHooks.h"
#include "game/shell/GameMain.h"
#include "game/world/GLevel.h"
#include "game/world/GLogicalManager.h"
#include "game/world/GPlayerInfo.h"
#include "game/world/GStudent.h"
#include "platform/directx/standin_directx.h"
#include "platform/dsound/standin_dsound.h"
#include "platform/win32/standin.h"
#include "platform/win32/windows.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace {

// The level of the world step and the game control's frame.
constexpr int kLevel = 3;
constexpr int kGirls = 6;
// The girls that come in on level 1.
constexpr int kFirstLevelGirls = 3;
// The frame limiter's interval while the game is in the foreground.
constexpr DWORD kFrameMs = 12;
constexpr DWORD kTurnMs = 10;
// The level starts in the upgrade phase and opens its goal dialog before play.
constexpr DWORD kStartMs = 5000;
// Two ticks of the game window.
constexpr DWORD kTicksMs = 60;
// The last girl comes in 10 s after the start.
constexpr DWORD kArrivalsMs = 30000;
// Poise falls by at most 3 every 10 steps; every girl keeps some through these.
constexpr int kStepsPerRun = 100;
constexpr int kFramesPerRun = 200;
constexpr int kIdlePasses = 1000;

// A folder of its own under the system's temporary folder, removed with everything in it.
class TTempFolder {
public:
    TTempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "stellagrim-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("no temporary folder");
        }
        mPath = pattern;
    }
    ~TTempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::filesystem::path& Path() const { return mPath; }

private:
    std::filesystem::path mPath;
};

// The demo game on the fake clock. Its player, preferences and log live in a temporary home,
// its system-wide names in a temporary namespace. One runs at a time: the engine calls back into
// the running one.
class TDemoGame {
public:
    TDemoGame() {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        if (const char* home = std::getenv("HOME")) {
            mOldHome = home;
        }
        setenv("HOME", mHome.Path().c_str(), 1);
        standin::SetRuntimeFolder(mRuntime.Path().string());
        standin::SetFakeTime(100000);
        standin::UseNullSoundDevice(true);
        RegisterMedia();
        RegisterWindowSystem();
        SetGameSettings();
    }

    ~TDemoGame() {
        standin::UseNullSoundDevice(false);
        standin::UseRealTime();
        standin::SetRuntimeFolder("");
        if (mOldHome.empty()) {
            unsetenv("HOME");
        } else {
            setenv("HOME", mOldHome.c_str(), 1);
        }
    }

    TDemoGame(const TDemoGame&) = delete;
    TDemoGame& operator=(const TDemoGame&) = delete;

    // Runs the game; the benchmarks run once its main menu is up. False when it never came.
    bool Run() {
        sRunning = this;
        std::string line = "-wd=" + std::string(STELLAGRIM_SOURCE_DIR);
        EngineMain(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOWNORMAL, &GameMain, true);
        sRunning = nullptr;
        return mMenuCame;
    }

    static TDemoGame& Running() { return *sRunning; }

    // One pass of the game main's loop in the main menu, the clock moved on by the event source's
    // 1 ms wait; false when the menu is not on top.
    bool IdlePass() { return Top() == "mainmenu" && Turn(1); }

    // Level 3 or 1 from its start until every girl has appeared: the first time through the menu
    // and the level choice, then by the game window's reload; the start-up dialogs closed, and
    // the girls served as a player does it, since one comes in only when a bench of the level's
    // is free. Null when that failed, with the reason.
    GLevel* StartShow(int levelNumber, const char** failure) {
        if (!mLevelChosen) {
            mLevelChosen = true;
            if (!Press("play") || !Until([] { return Top() == "levels"; }, 1000) ||
                !Press(("level_" + std::to_string(levelNumber)).c_str()) ||
                !Until([] { return Top() == "game"; }, 1000)) {
                *failure = "the level choice did not open the game screen";
                return nullptr;
            }
        } else {
            Script()->DoLuaString(
                str::FromFormat("gLevelNum = %d CPP_LoadLevel(gLevelNum, gStageNum)", levelNumber)
                    .CStr());
        }
        if (!BeginPlay(levelNumber)) {
            *failure = "the level did not start";
            return nullptr;
        }
        if (levelNumber == kLevel ? !ServeUntilEveryGirlCame() : !ServeFirstLevel()) {
            *failure = "not every girl of the level came in";
            return nullptr;
        }
        // The objects' places that the hit tests use are settled by a frame.
        Frame();
        return GLogicalManager::Instance().GetLevel();
    }

    // The girls that have appeared and are still on the level, when none was lost.
    static int GirlsInPlay(const GLevel& level) {
        if (level.GetGirlsLost() != 0) {
            return 0;
        }
        int girls = 0;
        for (GGameObject* object : level.GetObjects()) {
            const auto* girl = dynamic_cast<const GStudent*>(object);
            girls += girl != nullptr && girl->HasAppeared() ? 1 : 0;
        }
        return girls;
    }

    static void Step(GLevel& level, TPoint mouse) {
        standin::AdvanceTime(static_cast<DWORD>(level.GetTimerPeriod()));
        GLogicalManager::Instance().GetGameScreen()->RunTasks(0);
        level.OnMouseMove(mouse);
    }

    // False when the renderer refused the frame. The turns draw no frames of their own, but this
    // one is presented.
    static bool Frame() {
        TWindowManager& manager = *GetWindowManager();
        TWindow* control = manager.GetTopModal()->FindChild("game_ctrl", -1);
        TRenderer* renderer = TRenderer::Existing();
        if (control == nullptr || renderer == nullptr || !renderer->BeginDraw(0)) {
            return false;
        }
        control->DrawTree();
        manager.SetDrawingSuspended(false);
        renderer->EndDraw(1);
        manager.SetDrawingSuspended(true);
        bench_screen::Pump();
        return true;
    }

    // One frame of the whole screen as the game main's loop draws it once the frame limiter
    // allows: the window manager's draw, then the present. False when no frame was drawn.
    static bool ScreenFrame() {
        standin::AdvanceTime(kFrameMs);
        TWindowManager& manager = *GetWindowManager();
        manager.SetDrawingSuspended(false);
        manager.Invalidate();
        manager.Draw();
        manager.SetDrawingSuspended(true);
        bench_screen::Pump();
        return !manager.IsInvalidated();
    }

private:
    static TWindowScript* Script() { return GetWindowManager()->GetWindowScript(); }

    static std::string Top() {
        TModalWindow* top = GetWindowManager()->GetTopModal();
        const str name = top != nullptr ? top->GetName() : str();
        return name.CStr() != nullptr ? std::string(name.CStr(), name.Length()) : std::string();
    }

    static bool Press(const char* button) {
        TModalWindow* top = GetWindowManager()->GetTopModal();
        if (top == nullptr || top->FindChild(button, -1) == nullptr) {
            return false;
        }
        top->PressButton(button);
        return true;
    }

    // One turn of the game main's loop: the clock moves on, then the events up to and with the
    // first idle one (which runs the top screen's tasks). False once the game quit.
    bool Turn(DWORD ms = kTurnMs) {
        standin::AdvanceTime(ms);
        for (int i = 0; i < 500 && !mQuit; ++i) {
            TEvent event;
            mPlatform->GetEvent(&event);
            mQuit = !mGame->HandleEvent(event);
            if (event.type == kEventIdle) {
                break;
            }
        }
        return !mQuit;
    }

    // Once the level's first tick has begun its upgrade phase, "Start the show" ends it (level 1
    // has none); the level's goal dialog follows, and Enter closes it and any dialog after it.
    bool BeginPlay(int levelNumber) {
        const auto upgrading = [] {
            GLevel* level = GLogicalManager::Instance().GetLevel();
            return Top() == "game" && level != nullptr && level->IsUpgradePhase();
        };
        const auto enter = [this] {
            if (Top() == "game") {
                return true;
            }
            Inject(WM_CHAR, 13, 1);
            return false;
        };
        const bool upgrades = levelNumber != 1;
        GLevel* level = nullptr;
        return (!upgrades ||
                (Until(upgrading, kStartMs) && Run(kTicksMs) && Press("start_show"))) &&
               Until([] { return Top() != "game"; }, kStartMs) && Until(enter, kStartMs) &&
               (level = GLogicalManager::Instance().GetLevel()) != nullptr &&
               level->GetLevelNumber() == levelNumber &&
               GLogicalManager::Instance().GetGameState() == 2;
    }

    // Amber and Bianca to their stations as they ask, Amber styled and sent to the judges' row,
    // Hanna to the freed hair seat: the benches hold the other three.
    bool ServeUntilEveryGirlCame() {
        GLevel& level = *GLogicalManager::Instance().GetLevel();
        return Drag("amber", "hairstyle", "hair_seat", -10) &&
               Drag("bianca", "makeup", "makeup_seat", -10) && Style("amber") &&
               Drag("amber", "judging_a", "judging_place_1", 0) &&
               Drag("hanna", "hairstyle", "hair_seat", -10) &&
               Until([&level] { return GirlsInPlay(level) == kGirls; }, kArrivalsMs);
    }

    // Level 1: Amber to the hair seat; the two queue places hold the other two.
    bool ServeFirstLevel() {
        GLevel& level = *GLogicalManager::Instance().GetLevel();
        return Drag("amber", "hairstyle", "hair_seat", -10) &&
               Until([&level] { return GirlsInPlay(level) == kFirstLevelGirls; }, kArrivalsMs);
    }

    static GGameObject* Object(const char* name) {
        GLevel* level = GLogicalManager::Instance().GetLevel();
        if (level != nullptr) {
            for (GGameObject* object : level->GetObjects()) {
                if (object->GetName() == str(name)) {
                    return object;
                }
            }
        }
        return nullptr;
    }

    // The scene the girl asks for; empty when she asks for none.
    static str Wish(const char* girl) {
        GGameObject* object = Object(girl);
        return object != nullptr ? object->GetSceneName(0) : str();
    }

    // A point `dy` above or below the object's foot.
    static TPoint At(const char* name, int dy) {
        GGameObject* object = Object(name);
        const TVec2 foot = object != nullptr ? object->GetPosition() : TVec2{};
        return {static_cast<int>(foot.x), static_cast<int>(foot.y) + dy};
    }

    // Mouse input in the main window after `settleMs`, 20 ms apart, with frames drawn: the hit
    // tests see the objects' places of the last frame.
    bool Act(std::initializer_list<std::pair<UINT, TPoint>> inputs, DWORD settleMs = 100) {
        GetWindowManager()->SetDrawingSuspended(false);
        bool done = Run(settleMs);
        for (const auto& [message, at] : inputs) {
            Inject(message, message == WM_LBUTTONDOWN ? MK_LBUTTON : 0, MAKELPARAM(at.x, at.y));
            done = done && Run(20);
        }
        GetWindowManager()->SetDrawingSuspended(true);
        return done;
    }

    // Once the girl asks for the scene, she is taken by her legs and dropped on the object; true
    // when she is on it.
    bool Drag(const char* girl, const char* scene, const char* onto, int dy) {
        if (!Until([&] { return Wish(girl) == str(scene); }, kArrivalsMs)) {
            return false;
        }
        const TPoint from = At(girl, -30);
        const TPoint to = At(onto, dy);
        return Act({{WM_MOUSEMOVE, from},
                    {WM_MOUSEMOVE, from},
                    {WM_LBUTTONDOWN, from},
                    {WM_MOUSEMOVE, to},
                    {WM_MOUSEMOVE, to},
                    {WM_LBUTTONUP, to}}) &&
               Object(girl)->GetHolder() == Object(onto);
    }

    // The girl on the hair seat clicked: the heroine comes and opens the selector, the first
    // part is chosen; done when the girl asks for the judges.
    bool Style(const char* girl) {
        const TPoint at = At(girl, -50);
        if (!Act({{WM_MOUSEMOVE, at},
                  {WM_MOUSEMOVE, at},
                  {WM_LBUTTONDOWN, at},
                  {WM_LBUTTONUP, at}}) ||
            !Until([] { return Top() == "SelectorModalWindow"; }, kStartMs)) {
            return false;
        }
        TModalWindow* selector = GetWindowManager()->GetTopModal();
        // The selector's parts come up on its own clock.
        if (!Act({}, 600)) {
            return false;
        }
        TWindow* part = selector->FindChild("select_part_1", -1);
        if (part == nullptr) {
            return false;
        }
        const TRect rect = part->GetScreenRect();
        const TPoint middle{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        return Act({{WM_MOUSEMOVE, middle}, {WM_LBUTTONDOWN, middle}, {WM_LBUTTONUP, middle}}) &&
               Until([girl] { return Wish(girl) == str("judging_a"); }, kStartMs);
    }

    void Inject(UINT message, WPARAM wParam, LPARAM lParam) {
        standin::InjectMessage(mPlatform->GetWin32()->mMainWindow, message, wParam, lParam);
    }

    // Turns for `ms` of game time; false when the game quit.
    bool Run(DWORD ms) {
        for (DWORD passed = 0; passed < ms; passed += kTurnMs) {
            if (!Turn()) {
                return false;
            }
        }
        return true;
    }

    // Turns until the condition holds, for at most `ms` of game time.
    template <class Condition>
    bool Until(Condition condition, DWORD ms) {
        for (DWORD passed = 0; passed <= ms; passed += kTurnMs) {
            if (condition()) {
                return true;
            }
            if (!Turn()) {
                return false;
            }
        }
        return false;
    }

    // Frames are drawn only when a benchmark or the player's input asks for one. A player is made
    // before the menu asks for one; the progress reaches the level, with what a player buys on
    // the way, and the level's tutorial has been seen.
    static int GameMain(TPlatform* platform, const char* /*commandLine*/) {
        TDemoGame& demo = Running();
        GGameHooks hooks;
        GGameMain game(platform, hooks);
        demo.mPlatform = platform;
        demo.mGame = &game;
        game.Start();
        GetWindowManager()->SetDrawingSuspended(true);
        Script()->DoLuaString("if GetNumUsers() == 0 then CreateNewUser('Bench') end");
        demo.mMenuCame = demo.Until([] { return Top() == "mainmenu"; }, 5000);
        if (demo.mMenuCame) {
            GPlayerInfo& player = *GPlayerInfo::Instance();
            for (int level = 1; level < kLevel; ++level) {
                player.LevelCompleted(level, 1000, true);
            }
            // The make-up seat is bought on level 2.
            player.UpgradeBuyed("makeup_seat", 100, 2, 1);
            player.SetUserValue(str::FromFormat("tutorial_%02d", kLevel), 1);
            player.SetUserValue("tutorial_01", 1);
            benchmark::RunSpecifiedBenchmarks();
        }
        game.Finish();
        demo.mGame = nullptr;
        demo.mPlatform = nullptr;
        return 0;
    }

    static inline TDemoGame* sRunning = nullptr;

    TTempFolder mHome;
    TTempFolder mRuntime;
    std::string mOldHome;
    TPlatform* mPlatform = nullptr;
    GGameMain* mGame = nullptr;
    bool mQuit = false;
    bool mMenuCame = false;
    bool mLevelChosen = false;
};

// The level from its start with every girl in play; null, with the run skipped, when that failed.
GLevel* StartShow(benchmark::State& state, int levelNumber = kLevel) {
    const char* failure = nullptr;
    GLevel* level = TDemoGame::Running().StartShow(levelNumber, &failure);
    if (level == nullptr) {
        state.SkipWithError(failure);
    }
    return level;
}

// The main menu before any level: one pass of the game main's loop, which ends with the idle
// event (the engine's tasks, the sound manager's update, the 1 ms wait).
void BM_MainMenuIdlePass(benchmark::State& state) {
    for (auto _ : state) {
        if (!TDemoGame::Running().IdlePass()) {
            state.SkipWithError("the main menu is not on top");
            break;
        }
    }
}
// First, while the menu is still on top.
BENCHMARK(BM_MainMenuIdlePass)->Unit(benchmark::kMicrosecond)->Iterations(kIdlePasses);

void BM_DemoLevelWorldStep(benchmark::State& state) {
    GLevel* level = StartShow(state);
    if (level == nullptr) {
        return;
    }
    const GGameObject* girl = nullptr;
    for (GGameObject* object : level->GetObjects()) {
        if (girl == nullptr && dynamic_cast<GStudent*>(object) != nullptr) {
            girl = object;
        }
    }
    const TVec2 at = girl->GetPosition();
    const TPoint moves[2] = {{static_cast<int>(at.x), static_cast<int>(at.y) - 50}, {700, 150}};
    const int firstTick = level->GetTickCounter();
    int turn = 0;
    for (auto _ : state) {
        TDemoGame::Step(*level, moves[turn]);
        turn ^= 1;
    }
    if (TDemoGame::GirlsInPlay(*level) != kGirls) {
        state.SkipWithError("a girl left the level during the run");
    }
    state.counters["objects"] = level->GetObjectCount();
    // 1 when the level timer, the slowest, ran once a step.
    state.counters["level_ticks"] =
        static_cast<double>(level->GetTickCounter() - firstTick) / kStepsPerRun;
}
BENCHMARK(BM_DemoLevelWorldStep)->Unit(benchmark::kMillisecond)->Iterations(kStepsPerRun);

void BM_DemoLevelFrame(benchmark::State& state) {
    GLevel* level = StartShow(state);
    if (level == nullptr) {
        return;
    }
    standin::TakePresentCount();
    for (auto _ : state) {
        if (!TDemoGame::Frame()) {
            state.SkipWithError("the renderer refused the frame");
            break;
        }
    }
    bench_screen::ReportPresents(state);
    state.counters["objects"] = level->GetObjectCount();
}
BENCHMARK(BM_DemoLevelFrame)->Unit(benchmark::kMillisecond)->Iterations(kFramesPerRun);

// The argument is the level.
void BM_GameScreenFrame(benchmark::State& state) {
    const int levelNumber = static_cast<int>(state.range(0));
    GLevel* level = StartShow(state, levelNumber);
    if (level == nullptr) {
        return;
    }
    const int girls = TDemoGame::GirlsInPlay(*level);
    // Only here: the other figures stay comparable with those before the present was counted.
    standin::SetHeadlessWindowSurface(true);
    standin::TakePresentCount();
    for (auto _ : state) {
        if (!TDemoGame::ScreenFrame()) {
            state.SkipWithError("the window manager drew no frame");
            break;
        }
    }
    bench_screen::ReportPresents(state);
    standin::SetHeadlessWindowSurface(false);
    if (TDemoGame::GirlsInPlay(*level) != girls) {
        state.SkipWithError("a girl left the level during the run");
    }
    state.counters["objects"] = level->GetObjectCount();
    state.counters["girls"] = girls;
}
BENCHMARK(BM_GameScreenFrame)
    ->Arg(kLevel)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kFramesPerRun);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    TDemoGame demo;
    if (!demo.Run()) {
        std::fprintf(stderr, "the demo game did not reach its main menu\n");
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
