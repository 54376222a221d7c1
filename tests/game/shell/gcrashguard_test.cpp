// The crash guard, in child processes: each child faults inside the guard as its case says and
// ends through the stand-in's TerminateProcess, whose hook writes down the boxes it was shown
// first. The sanitizers' own handling of SIGSEGV and SIGFPE is off in the children. The dumps of
// the dump writer built beside the program ("dbghelp.dll") are read by lldb, a reader not ours.
#include "game/shell/GCrashGuard.h"

#include "engine/core/log.h"
#include "engine/media/media.h"
#include "engine/script/luabinding.h"
#include "engine/script/script.h"
#include "engine/system/enginemain.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowscript.h"
#include "engine/ui/windowsystem.h"
#include "game/shell/GameMain.h"
#include "platform/win32/standin.h"
#include "platform/win32/windows.h"
#include "tests/fixtures/childprocess.h"
#include "tests/fixtures/tempdir.h"
#include "tests/fixtures/testpaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <ucontext.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char kCrashText[] = "Error occured! Press \"Yes\" for create full dump( large size ),\"No\" "
                          "for create mini dump or \"Cancel\" not create dump;Please send "
                          "crash.mdp to developers! Thank you.... ";
constexpr UINT kBoxStyle = MB_ICONINFORMATION | MB_TASKMODAL | MB_SETFOREGROUND;
// Where the children fault: an address no mapping holds, not null, which the sanitizers would
// report before the fault.
constexpr uintptr_t kFaultAddress = 0x10;

// Bytes the crashing game writes on its heap before the fault; the full dump must hold them.
const char kHeapMark[] = "crash guard heap mark 7f3a";

// In the child.
HWND gPopup = nullptr;
bool gWriterLoaded = false;
const char* gHeapMark = nullptr;

void Fault() {
    volatile uintptr_t address = kFaultAddress;
    *reinterpret_cast<volatile int*>(address) = 1;
}

// A call through a pointer to nowhere: the fault is at an address that holds no code.
void JumpToNowhere(TPlatform* /*platform*/) {
    volatile uintptr_t address = kFaultAddress;
    reinterpret_cast<void (*)()>(address)();
}

void FaultInLua(TPlatform* /*platform*/) {
    TScript script;
    LuaPublish(script.GetState(), "Fault", &Fault);
    script.DoLuaString("Fault()");
}

void FaultOnAnotherThread(TPlatform* /*platform*/) {
    std::thread(&Fault).join();
}

void RaiseFpe(TPlatform* /*platform*/) {
    std::raise(SIGFPE);
}

void Nothing(TPlatform* /*platform*/) {}

// Tells the parent it is up, then waits for a signal.
void WaitForASignal(TPlatform* /*platform*/) {
    std::ofstream("ready").put('1');
    for (;;) {
        pause();
    }
}

// Another thread of the process sends the signal to itself, as a process-wide signal may land.
void SendFromAnotherThread(TPlatform* /*platform*/) {
    std::thread([] { syscall(SYS_tgkill, getpid(), syscall(SYS_gettid), SIGSEGV); }).join();
}

// The ids of the process's threads now, blank-separated.
std::string ThreadIds() {
    std::vector<long> ids;
    for (const auto& entry : fs::directory_iterator("/proc/self/task")) {
        ids.push_back(std::stol(entry.path().filename().string()));
    }
    std::sort(ids.begin(), ids.end());
    std::string text;
    for (long id : ids) {
        text += (text.empty() ? "" : " ") + std::to_string(id);
    }
    return text;
}

// The hook of TerminateProcess: what the child saw, for its parent.
void Report(UINT code) {
    std::ofstream report("report.txt");
    report << "writer|" << gWriterLoaded << "\n";
    for (const standin::TMessageBoxRecord& box : standin::TakeMessageBoxes()) {
        const char* owner = box.owner == nullptr ? "none" : box.owner == gPopup ? "popup" : "other";
        report << "box|" << box.caption << "|" << box.type << "|" << owner << "|" << box.text
               << "\n";
    }
    MSG quit{};
    if (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        report << "quit|" << quit.wParam << "\n";
    }
    if (gHeapMark != nullptr) {
        // Written after the dump, when the threads it listed still run.
        report << "mark|" << static_cast<const void*>(gHeapMark) << "\n";
        report << "threads|" << ThreadIds() << "\n";
    }
    report << "exit|" << code << "\n";
}

void MakeWindows() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = "CrashGuardTest";
    RegisterClassA(&windowClass);
    HWND owner = CreateWindowExA(0, "CrashGuardTest", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 100,
                                 100, nullptr, nullptr, nullptr, nullptr);
    gPopup = CreateWindowExA(0, "CrashGuardTest", "popup", WS_POPUP | WS_VISIBLE, 10, 10, 50, 50,
                             owner, nullptr, nullptr, nullptr);
}

// Faults as CRASH_FAULT says ("lua", "jump", "fpe", "thread", "after"), or is sent SIGSEGV ("wait":
// by the parent, "send": by another thread of its own), with the box answering CRASH_ANSWER (then
// OK; "none": nobody answers it), a quit of code CRASH_QUIT waiting when given, and an owner and
// its popup when CRASH_WINDOWS is set. Runs in CRASH_FOLDER, where the engine log goes too.
CHILD_ENTRY(CrashGuardChild) {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    const std::string folder = std::getenv("CRASH_FOLDER");
    fs::current_path(folder);
    SetLogFolder(folder.c_str());
    gWriterLoaded = LoadMiniDumpWriter();
    const std::string answer = std::getenv("CRASH_ANSWER");
    standin::SetMessageBoxAnswers(answer == "none" ? std::vector<int>{}
                                                   : std::vector<int>{std::stoi(answer), IDOK});
    if (std::getenv("CRASH_WINDOWS") != nullptr) {
        MakeWindows();
    }
    if (const char* quit = std::getenv("CRASH_QUIT")) {
        PostQuitMessage(std::atoi(quit));
    }
    standin::SetTerminateHook(&Report);
    const std::string fault = std::getenv("CRASH_FAULT");
    if (fault == "after") {
        RunGuarded(&Nothing, nullptr);
        Fault();
    } else if (fault == "thread") {
        RunGuarded(&FaultOnAnotherThread, nullptr);
    } else if (fault == "fpe") {
        RunGuarded(&RaiseFpe, nullptr);
    } else if (fault == "jump") {
        RunGuarded(&JumpToNowhere, nullptr);
    } else if (fault == "wait") {
        RunGuarded(&WaitForASignal, nullptr);
    } else if (fault == "send") {
        RunGuarded(&SendFromAnotherThread, nullptr);
    } else {
        RunGuarded(&FaultInLua, nullptr);
    }
    return 99;
}

// The game main of the crashing game: the guarded game main, with "Fault" for its scripts.
int CrashingGame(TPlatform* platform, const char* commandLine) {
    LuaPublish(GetWindowManager()->GetWindowScript()->GetState(), "Fault", &Fault);
    // Where the guarded game main looks for it, as it will.
    gWriterLoaded = LoadMiniDumpWriter();
    return GuardedGameMain(platform, commandLine);
}

// The whole game, its sound and cursor threads running, on the game folder CRASH_FOLDER, whose
// main script calls "Fault" from the event loop; the box answers CRASH_ANSWER. The heap mark is
// written before the engine starts.
CHILD_ENTRY(CrashGameChild) {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    auto* mark = new char[sizeof kHeapMark];
    std::memcpy(mark, kHeapMark, sizeof kHeapMark);
    gHeapMark = mark;
    standin::SetMessageBoxAnswers({std::atoi(std::getenv("CRASH_ANSWER")), IDOK});
    standin::SetTerminateHook(&Report);
    RegisterMedia();
    RegisterWindowSystem();
    SetGameSettings();
    std::string line = std::string("-wd=") + std::getenv("CRASH_FOLDER");
    EngineMain(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOWNORMAL, &CrashingGame, true);
    return 99;
}

// The crashing game's folder: a main script that waits a little in the event loop and then
// calls "Fault".
const char* const kCrashGame[][2] = {
    {"assets/scripts/mainloop.lua", "return function() Pause(50) Fault() end\n"},
    {"assets/strings.xml",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Workbook><Worksheet Name=\"strings\"><Table>\n"
     "<Row><Cell><Data>windowtitle</Data></Cell><Cell><Data>Crash</Data></Cell></Row>\n"
     "</Table></Worksheet></Workbook>\n"},
};

// The lldb command line's output, or none when lldb cannot be run.
std::optional<std::string> Lldb(const fs::path& dump, const std::vector<std::string>& commands) {
    // lldb is a program of its own: it runs bounded, so that a hung reader fails the test.
    std::string line = "timeout 300 lldb --no-lldbinit --batch -c '" + dump.string() + "' '" +
                       fs::read_symlink("/proc/self/exe").string() + "'";
    for (const std::string& command : commands) {
        line += " -o '" + command + "'";
    }
    line += " 2>&1";
    FILE* pipe = popen(line.c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    std::string output;
    char buffer[4096];
    for (size_t got = 0; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, got);
    }
    const int status = pclose(pipe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 124 || WEXITSTATUS(status) == 127) {
        return std::nullopt;
    }
    return output;
}

bool HasLldb() {
    return std::system("lldb --version >/dev/null 2>&1") == 0;
}

// Written at run time into zeroed data, so that only the process's memory holds the text.
char gDataMark[sizeof kHeapMark];

// Heap blocks taken while the dump is written: a crashed process's heap may be what is broken.
// The sanitizer's allocator tells of each (a build without it counts none).
std::atomic<int> gWriterAllocations{0};
std::atomic<bool> gCountAllocations{false};
#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
void CountAllocation(const volatile void* /*block*/, size_t /*size*/) {
    if (gCountAllocations) {
        ++gWriterAllocations;
    }
}
void IgnoreFree(const volatile void* /*block*/) {}
#endif

// Writes a dump of choice DUMP_CHOICE of itself through the crash guard's writer call, outside
// any fault, into "crash.mdmp" of CRASH_FOLDER; reports whether it was written, where the data
// mark is and how many heap blocks the writer took.
CHILD_ENTRY(DataSegmentsChild) {
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_install_malloc_and_free_hooks(&CountAllocation, &IgnoreFree);
#endif
    fs::current_path(std::getenv("CRASH_FOLDER"));
    std::memcpy(gDataMark, kHeapMark, sizeof kHeapMark);
    std::ofstream report("report.txt");
    ucontext_t context{};
    getcontext(&context);
    EXCEPTION_RECORD record{};
    record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    EXCEPTION_POINTERS pointers{&record, &context};
    MINIDUMP_EXCEPTION_INFORMATION information{GetCurrentThreadId(), &pointers, TRUE};
    HANDLE file = CreateFileA("crash.mdmp", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    const int choice = std::atoi(std::getenv("DUMP_CHOICE"));
    bool written = LoadMiniDumpWriter();
    gCountAllocations = true;
    written = written && WriteCrashDump(file, choice, &information);
    gCountAllocations = false;
    CloseHandle(file);
    report << "written|" << written << "\n";
    report << "mark|" << static_cast<const void*>(gDataMark) << "\n";
    report << "allocations|" << gWriterAllocations << "\n";
    return 0;
}

// The lldb command that shows the mark's bytes at `address` as text.
std::string ReadMark(const std::string& address) {
    return "memory read --format c --count " + std::to_string(std::strlen(kHeapMark)) + " " +
           address;
}

struct TEnding {
    int exitCode = -1; // -1 when ended by a signal
    int signal = 0;
    std::vector<std::string> report;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string Box(const char* text, UINT buttons, const char* owner = "none") {
    return "box|Error|" + std::to_string(buttons | kBoxStyle) + "|" + owner + "|" + text;
}

class CrashGuard : public ::testing::Test {
protected:
    TEnding Crash(const std::string& fault, int answer, std::vector<std::string> extra = {}) {
        std::string asan =
            std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
        extra.push_back("ASAN_OPTIONS=" + asan + ":handle_segv=0:handle_sigfpe=0");
        extra.push_back("TSAN_OPTIONS=handle_segv=0:handle_sigfpe=0:report_signal_unsafe=0");
        extra.push_back("SDL_VIDEODRIVER=dummy");
        extra.push_back("SDL_AUDIODRIVER=dummy");
        extra.push_back("HOME=" + (mFolder.Path() / "home").string());
        extra.push_back("CRASH_FOLDER=" + mFolder.Path().string());
        // The dump writer placed there is found on the library path, as a system's would be.
        extra.push_back("LD_LIBRARY_PATH=" + mFolder.Path().string());
        extra.push_back("CRASH_FAULT=" + fault);
        extra.push_back("CRASH_ANSWER=" + (answer == kNoAnswer ? "none" : std::to_string(answer)));
        mStarted = std::time(nullptr);
        const pid_t child = testing_fixtures::SpawnChild(mChild, extra);
        mChildId = child;
        TEnding ending;
        // Generous: the children run under the sanitizers on a loaded machine.
        const std::optional<int> status =
            testing_fixtures::WaitForStatus(child, 120, [this, child] {
                if (mMeanwhile) {
                    mMeanwhile(child);
                }
            });
        mEnded = std::time(nullptr);
        EXPECT_TRUE(status.has_value()) << fault << ": the child did not end";
        if (status && WIFEXITED(*status)) {
            ending.exitCode = WEXITSTATUS(*status);
        } else if (status && WIFSIGNALED(*status)) {
            ending.signal = WTERMSIG(*status);
        }
        ending.report = Lines(mFolder.Read("report.txt"));
        fs::remove(mFolder.Path() / "report.txt");
        return ending;
    }

    // The crashing game instead of the plain child.
    void UseGame() {
        mChild = "CrashGameChild";
        for (const auto& file : kCrashGame) {
            mFolder.Write(file[0], file[1]);
        }
    }

    void AddDumpWriter() const {
        fs::copy_file(testing_fixtures::DumpWriterLibrary(), mFolder.Path() / "dbghelp.dll");
    }
    bool HasDump() const { return fs::exists(mFolder.Path() / "crash.mdmp"); }
    std::string Dump() const { return mFolder.Read("crash.mdmp"); }

    // What the crash log says after the fault and its backtrace, without the stamps.
    std::vector<std::string> Outcome(const std::string& log = "logfile.txt") const {
        std::vector<std::string> lines;
        for (const std::string& line : Lines(mFolder.Read(log))) {
            const size_t at = line.find(": Crash: ");
            if (at != std::string::npos && line.find(": Crash: SIGSEGV") == std::string::npos) {
                lines.push_back(line.substr(at + 2, line.size() - at - 3));
            }
        }
        return lines;
    }

    static constexpr int kNoAnswer = -1;

    testing_fixtures::TempDir mFolder;
    std::string mChild = "CrashGuardChild";
    // Called again and again while the child runs.
    std::function<void(pid_t)> mMeanwhile;
    pid_t mChildId = 0;
    std::time_t mStarted = 0;
    std::time_t mEnded = 0;
};

// The whole game crashing: a suite of its own, for its time.
class CrashedGame : public CrashGuard {};

TEST_F(CrashGuard, AFaultShowsTheBoxAndEndsWithOneWhateverTheAnswer) {
    struct TCase {
        const char* name;
        int answer;
    };
    const TCase cases[] = {{"yes", IDYES}, {"no", IDNO}, {"cancel", IDCANCEL}, {"closed", 0}};
    for (const TCase& item : cases) {
        const TEnding ending = Crash("lua", item.answer);
        EXPECT_EQ(ending.exitCode, 1) << item.name;
        const std::vector<std::string> report = {"writer|0", Box(kCrashText, MB_YESNOCANCEL),
                                                 "exit|1"};
        EXPECT_EQ(ending.report, report) << item.name;
        EXPECT_FALSE(HasDump()) << item.name << ": no dump writer, no file";
    }
}

TEST_F(CrashGuard, TheFaultIsLoggedWithABacktraceBeforeTheBox) {
    Crash("lua", IDCANCEL);
    const std::vector<std::string> log = Lines(mFolder.Read("logfile.txt"));
    const std::regex faultLine(R"(^(\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}): Crash: SIGSEGV )"
                               R"(\(signal 11\) at address 0x10 on thread \d+\r$)");
    size_t at = 0;
    std::smatch match;
    while (at < log.size() && !std::regex_match(log[at], match, faultLine)) {
        ++at;
    }
    ASSERT_LT(at, log.size()) << mFolder.Read("logfile.txt");
    // The stamp is the local time of the fault.
    std::tm stamp{};
    ASSERT_NE(strptime(match[1].str().c_str(), "%a %b %d %H:%M:%S %Y", &stamp), nullptr);
    stamp.tm_isdst = -1;
    const std::time_t logged = std::mktime(&stamp);
    EXPECT_GE(logged, mStarted);
    EXPECT_LE(logged, mEnded);

    ASSERT_LT(at + 1, log.size());
    std::smatch frames;
    ASSERT_TRUE(
        std::regex_match(log[at + 1], frames, std::regex(R"(^.*: Backtrace, (\d+) frames:\r$)")));
    const size_t count = std::stoul(frames[1].str());
    EXPECT_GE(count, 3u) << "the handler, the faulting function and its callers";
    ASSERT_GE(log.size(), at + 2 + count);
    // "#3 0x0000000000401234 Fault()+0x12 (/path/of/program)": numbered, each with its address, and
    // the program's own functions by name.
    const std::regex frameLine(R"(^.*: #(\d+) 0x[0-9a-f]{16}( (.*)\+0x[0-9a-f]+)?( \(.+\))?\r$)");
    std::vector<std::string> functions;
    for (size_t i = at + 2; i < at + 2 + count; ++i) {
        std::smatch frame;
        ASSERT_TRUE(std::regex_match(log[i], frame, frameLine)) << log[i];
        EXPECT_EQ(frame[1].str(), std::to_string(i - at - 2));
        functions.push_back(frame[3].str());
    }
    const auto named = [&functions](const std::string& name) {
        return std::find(functions.begin(), functions.end(), name) != functions.end();
    };
    EXPECT_TRUE(named("(anonymous namespace)::Fault()")) << mFolder.Read("logfile.txt");
    EXPECT_TRUE(named("RunGuarded(void (*)(TPlatform*), TPlatform*)"))
        << mFolder.Read("logfile.txt");
}

// A signal sent with kill is no fault at an address: the log names the sender. One sent to the
// process lands on whichever thread, and the guarded thread takes it.
TEST_F(CrashGuard, ASentSignalNamesItsSender) {
    struct TCase {
        const char* name;
        const char* fault;
        bool fromParent;
    };
    const TCase cases[] = {{"from another process", "wait", true},
                           {"to another thread", "send", false}};
    for (const TCase& item : cases) {
        bool sent = false;
        mMeanwhile = [&](pid_t child) {
            if (item.fromParent && !sent && fs::exists(mFolder.Path() / "ready")) {
                sent = kill(child, SIGSEGV) == 0;
            }
        };
        const TEnding ending = Crash(item.fault, IDCANCEL);
        fs::remove(mFolder.Path() / "ready");
        EXPECT_EQ(ending.exitCode, 1) << item.name;
        const std::string sender = std::to_string(item.fromParent ? getpid() : mChildId);
        const std::regex line(R"(^.*: Crash: SIGSEGV \(signal 11\) sent by process )" + sender +
                              " on thread " + std::to_string(mChildId) + "\r$");
        const std::vector<std::string> log = Lines(mFolder.Read("logfile.txt"));
        EXPECT_EQ(std::count_if(
                      log.begin(), log.end(),
                      [&line](const std::string& text) { return std::regex_match(text, line); }),
                  1)
            << item.name << ":\n"
            << mFolder.Read("logfile.txt");
        fs::remove(mFolder.Path() / "logfile.txt");
    }
}

// After the box the log tells the answer, and whether and where a dump was written and its size,
// or why none was. A box nobody can answer (no display to show it on) writes none.
TEST_F(CrashGuard, TheLogTellsTheAnswerAndWhatBecameOfTheDump) {
    const std::string dump = (mFolder.Path() / "crash.mdmp").string();
    struct TCase {
        const char* name;
        int answer;
        bool writer;
        bool blocked; // crash.mdmp is a folder
        std::vector<std::string> outcome;
    };
    const TCase cases[] = {
        {"no",
         IDNO,
         true,
         false,
         {"Crash: box answered No: small dump", "Crash: dump written to " + dump}},
        {"cancel", IDCANCEL, true, false, {"Crash: box answered Cancel: no dump"}},
        {"nobody", kNoAnswer, true, false, {"Crash: box could not be shown: no dump"}},
        {"no writer",
         IDYES,
         false,
         false,
         {"Crash: box answered Yes: full dump",
          "Crash: no dump written: dbghelp.dll or its MiniDumpWriteDump is missing"}},
        {"blocked",
         IDNO,
         true,
         true,
         {"Crash: box answered No: small dump",
          "Crash: no dump written: " + dump + " cannot be opened"}},
    };
    for (const TCase& item : cases) {
        fs::remove_all(mFolder.Path() / "crash.mdmp");
        fs::remove(mFolder.Path() / "dbghelp.dll");
        fs::remove(mFolder.Path() / "logfile.txt");
        if (item.writer) {
            AddDumpWriter();
        }
        if (item.blocked) {
            fs::create_directory(mFolder.Path() / "crash.mdmp");
        }
        const TEnding ending = Crash("lua", item.answer);
        EXPECT_EQ(ending.exitCode, 1) << item.name;
        std::vector<std::string> outcome = Outcome();
        // The size follows the path: the file's own.
        if (outcome.size() == 2 && outcome[1].rfind("Crash: dump written to ", 0) == 0) {
            const std::string size = std::to_string(fs::file_size(dump));
            EXPECT_EQ(outcome[1], "Crash: dump written to " + dump + " (" + size + " bytes)")
                << item.name;
            outcome[1] = "Crash: dump written to " + dump;
        }
        EXPECT_EQ(outcome, item.outcome) << item.name << ":\n" << mFolder.Read("logfile.txt");
        const bool dumped = item.outcome.back().rfind("Crash: dump written", 0) == 0;
        EXPECT_EQ(fs::is_regular_file(dump), dumped) << item.name;
    }
}

// Writing where nothing is mapped, and jumping there: the unwinder reads the code at the faulting
// address, which a jump leaves unreadable; the backtrace then begins at the caller.
TEST_F(CrashGuard, EveryFaultOnTheGuardedThreadIsLoggedAndShowsTheBox) {
    struct TCase {
        const char* fault;
        const char* function;
    };
    const TCase cases[] = {{"lua", "(anonymous namespace)::Fault()"},
                           {"jump", "(anonymous namespace)::JumpToNowhere(TPlatform*)"}};
    for (const TCase& item : cases) {
        const TEnding ending = Crash(item.fault, IDCANCEL);
        EXPECT_EQ(ending.exitCode, 1) << item.fault;
        const std::vector<std::string> report = {"writer|0", Box(kCrashText, MB_YESNOCANCEL),
                                                 "exit|1"};
        EXPECT_EQ(ending.report, report) << item.fault;
        const std::string log = mFolder.Read("logfile.txt");
        EXPECT_NE(log.find("Crash: SIGSEGV (signal 11) at address 0x10 on thread "),
                  std::string::npos)
            << item.fault << ":\n"
            << log;
        EXPECT_NE(log.find(" " + std::string(item.function) + "+0x"), std::string::npos)
            << item.fault << ":\n"
            << log;
        EXPECT_NE(log.find("Crash: box answered Cancel: no dump"), std::string::npos)
            << item.fault << ":\n"
            << log;
        fs::remove(mFolder.Path() / "logfile.txt");
    }
}

TEST_F(CrashGuard, AWaitingQuitSurvivesTheBoxAndTheBoxBelongsToTheActivePopup) {
    const TEnding ending = Crash("lua", IDNO, {"CRASH_QUIT=7", "CRASH_WINDOWS=1"});
    EXPECT_EQ(ending.exitCode, 1);
    const std::vector<std::string> report = {"writer|0", Box(kCrashText, MB_YESNOCANCEL, "popup"),
                                             "quit|7", "exit|1"};
    EXPECT_EQ(ending.report, report);
}

TEST_F(CrashGuard, OtherSignalsAndOtherThreadsPassTheGuard) {
    struct TCase {
        const char* fault;
        int signal;
    };
    const TCase cases[] = {{"fpe", SIGFPE}, {"thread", SIGSEGV}, {"after", SIGSEGV}};
    for (const TCase& item : cases) {
        const TEnding ending = Crash(item.fault, IDYES);
        EXPECT_EQ(ending.signal, item.signal) << item.fault;
        EXPECT_TRUE(ending.report.empty()) << item.fault << ": no box, no end through the guard";
    }
}

// The game crashes in the event loop and the box answers each way in turn: "Yes" and "No" replace
// an older file with the dump of that kind, "Cancel" leaves it. lldb reads the dumps: each names
// the faulting function and lists every thread of the game; only the full one holds the heap.
TEST_F(CrashedGame, TheAnswerChoosesItsDump) {
    ASSERT_TRUE(HasLldb()) << "lldb reads the dumps; tools/install-deps.sh installs it";
    AddDumpWriter();
    UseGame();
    const std::string older(4000, 'X');
    struct TCase {
        const char* name;
        int answer;
        bool dumped;
        bool holdsHeap;
        const char* told;
    };
    const TCase cases[] = {
        {"yes", IDYES, true, true, "Crash: box answered Yes: full dump"},
        {"no", IDNO, true, false, "Crash: box answered No: small dump"},
        {"cancel", IDCANCEL, false, false, "Crash: box answered Cancel: no dump"}};
    for (const TCase& item : cases) {
        mFolder.Write("crash.mdmp", older);
        const TEnding ending = Crash("game", item.answer);
        EXPECT_EQ(ending.exitCode, 1) << item.name;
        ASSERT_EQ(ending.report.size(), 5u) << item.name;
        EXPECT_EQ(ending.report[0], "writer|1") << item.name;
        // The game's main window is the active one.
        EXPECT_EQ(ending.report[1], Box(kCrashText, MB_YESNOCANCEL, "other")) << item.name;
        EXPECT_EQ(ending.report[4], "exit|1") << item.name;
        // The game logs into its user folder.
        const std::string log = "home/.local/share/Vorlane/VorlaneMarivell/logfile.txt";
        const std::vector<std::string> outcome = Outcome(log);
        fs::remove(mFolder.Path() / log);
        if (!item.dumped) {
            EXPECT_EQ(Dump(), older) << item.name << ": left alone";
            EXPECT_EQ(outcome, std::vector<std::string>{item.told}) << item.name;
            continue;
        }
        const std::string written = "Crash: dump written to " +
                                    (mFolder.Path() / "crash.mdmp").string() + " (" +
                                    std::to_string(Dump().size()) + " bytes)";
        EXPECT_EQ(outcome, (std::vector<std::string>{item.told, written})) << item.name;
        EXPECT_EQ(Dump().substr(0, 4), "MDMP") << item.name;
        const std::string mark = ending.report[2].substr(std::strlen("mark|"));
        const std::optional<std::string> read =
            Lldb(mFolder.Path() / "crash.mdmp", {"bt", "thread list", ReadMark(mark)});
        ASSERT_TRUE(read.has_value()) << item.name;

        // The faulting thread's backtrace names the function that faulted.
        EXPECT_TRUE(std::regex_search(*read, std::regex("stop reason = signal SIGSEGV")))
            << item.name << ":\n"
            << *read;
        EXPECT_TRUE(std::regex_search(*read, std::regex(R"(frame #[0-2]: .*Fault\(\))")))
            << item.name << ":\n"
            << *read;
        // Every thread of the game: those still running when the child ended after the dump.
        std::set<std::string> listed;
        const std::regex threadLine(R"(thread #\d+: tid = (\d+))");
        for (auto it = std::sregex_iterator(read->begin(), read->end(), threadLine);
             it != std::sregex_iterator(); ++it) {
            listed.insert((*it)[1].str());
        }
        std::set<std::string> running;
        std::istringstream ids(ending.report[3].substr(std::strlen("threads|")));
        for (std::string id; ids >> id;) {
            running.insert(id);
        }
        EXPECT_GE(running.size(), 3u) << "the main, sound and cursor threads";
        EXPECT_EQ(listed, running) << item.name << ":\n" << *read;

        EXPECT_EQ(read->find(kHeapMark) != std::string::npos, item.holdsHeap) << item.name << ":\n"
                                                                              << *read;
    }
}

// The bytes the dump holds of [address, address + size) in its memory list, or none.
std::optional<std::string> DumpedMemory(const std::string& dump, uint64_t address, size_t size) {
    const auto read32 = [&dump](size_t at) {
        uint32_t value = 0;
        std::memcpy(&value, dump.data() + at, 4);
        return value;
    };
    if (dump.size() < 32 || dump.compare(0, 4, "MDMP") != 0) {
        return std::nullopt;
    }
    const uint32_t streams = read32(8);
    const uint32_t directory = read32(12);
    for (uint32_t i = 0; i < streams && directory + 12 * (i + 1) <= dump.size(); ++i) {
        // The memory list: a count, then {start (8), size (4), place (4)} each.
        if (read32(directory + 12 * i) != 5) {
            continue;
        }
        const uint32_t list = read32(directory + 12 * i + 8);
        for (uint32_t k = 0; k < read32(list); ++k) {
            const size_t at = list + 4 + 16 * k;
            uint64_t start = 0;
            std::memcpy(&start, dump.data() + at, 8);
            if (address >= start && address + size <= start + read32(at + 8)) {
                return dump.substr(read32(at + 12) + (address - start), size);
            }
        }
    }
    return std::nullopt;
}

// The dump kind that the box does not offer: with the data segments, the bytes a program wrote
// into its zeroed data are in the dump, which the small dump leaves out. Neither takes a heap
// block.
TEST_F(CrashGuard, TheDataSegmentsDumpHoldsTheProgramsData) {
    AddDumpWriter();
    mChild = "DataSegmentsChild";
    for (const auto& [choice, holdsData] :
         {std::pair{kCrashDumpDataSegments, true}, std::pair{kCrashDumpSmall, false}}) {
        const TEnding ending = Crash("none", 0, {"DUMP_CHOICE=" + std::to_string(choice)});
        ASSERT_EQ(ending.report.size(), 3u) << choice;
        EXPECT_EQ(ending.report[0], "written|1") << choice;
        EXPECT_EQ(ending.report[2], "allocations|0") << choice << ": the writer used the heap";
        const uint64_t mark =
            std::stoull(ending.report[1].substr(std::strlen("mark|")), nullptr, 16);
        const std::optional<std::string> bytes = DumpedMemory(Dump(), mark, std::strlen(kHeapMark));
        EXPECT_EQ(bytes.has_value(), holdsData) << choice;
        if (bytes) {
            EXPECT_EQ(*bytes, kHeapMark);
        }
    }
}

// The dump writer fails when the file takes no bytes: the box "Lose" follows the crash box.
TEST_F(CrashGuard, AFailingDumpWriterShowsLose) {
    AddDumpWriter();
    fs::create_symlink("/dev/full", mFolder.Path() / "crash.mdmp");
    const TEnding ending = Crash("lua", IDYES);
    EXPECT_EQ(ending.exitCode, 1);
    const std::vector<std::string> report = {"writer|1", Box(kCrashText, MB_YESNOCANCEL),
                                             Box("Lose", MB_OK), "exit|1"};
    EXPECT_EQ(ending.report, report);
    const std::vector<std::string> outcome = {"Crash: box answered Yes: full dump",
                                              "Crash: the dump writer failed on " +
                                                  (mFolder.Path() / "crash.mdmp").string() +
                                                  " (0 bytes)"};
    EXPECT_EQ(Outcome(), outcome);
}

TEST(CrashFilter, PassesEveryCodeButAnAccessViolation) {
    for (DWORD code : {0xC0000094u, 0xC000001Du, 0x80000003u, 0u}) {
        EXPECT_EQ(CrashFilter(code, nullptr), EXCEPTION_CONTINUE_SEARCH) << std::hex << code;
    }
}

} // namespace
