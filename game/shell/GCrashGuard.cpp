#include "game/shell/GCrashGuard.h"

#include "game/shell/GCrashLog.h"
#include "game/shell/GameMain.h"
#include "game/world/ErrorBox.h"
#include "platform/win32/fileapi.h"
#include "platform/win32/libloader.h"
#include "platform/win32/processthreadsapi.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <typeinfo>
#include <ucontext.h>
#include <unistd.h>

namespace {

const char kCrashText[] = "Error occured! Press \"Yes\" for create full dump( large size ),\"No\" "
                          "for create mini dump or \"Cancel\" not create dump;Please send "
                          "crash.mdp to developers! Thank you.... ";

const char kDumpName[] = "crash.mdmp";

// Room for the box and the dump on the signal stack, sanitizers included.
constexpr size_t kSignalStackSize = size_t{1} << 20;

// Set once, before any guard goes up, and never freed.
MINIDUMPWRITEDUMP gDumpWriter = nullptr;

pid_t CurrentThread() {
    return static_cast<pid_t>(syscall(SYS_gettid));
}

// Where the faulting instruction was, and whether it wrote; what the processor state tells.
LPVOID InstructionAddress(const void* context) {
#if defined(__x86_64__)
    return reinterpret_cast<LPVOID>(
        static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return reinterpret_cast<LPVOID>(static_cast<const ucontext_t*>(context)->uc_mcontext.pc);
#else
    (void)context;
    return nullptr;
#endif
}

bool WasWrite(const void* context) {
#if defined(__x86_64__)
    // Bit 1 of the page-fault error code.
    return (static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#else
    (void)context;
    return false;
#endif
}

// The guard while it is up: the SIGSEGV handler on a signal stack of its own for the thread that
// raised it. Made and removed on that thread.
class GCrashGuard {
public:
    GCrashGuard();
    ~GCrashGuard();
    GCrashGuard(const GCrashGuard&) = delete;
    GCrashGuard& operator=(const GCrashGuard&) = delete;

    // The log of the innermost guard up, or null.
    static const GCrashLog* ActiveLog();

private:
    static void OnSegv(int signal, siginfo_t* info, void* context);

    pid_t mThread;
    GCrashLog mLog;
    void* mStack = nullptr;
    stack_t mOldStack{};
    struct sigaction mOldAction {};
    GCrashGuard* mOuter;

    // The innermost guard up; read by the handler.
    static std::atomic<GCrashGuard*> sActive;
};

std::atomic<GCrashGuard*> GCrashGuard::sActive{nullptr};

const GCrashLog* GCrashGuard::ActiveLog() {
    const GCrashGuard* guard = sActive.load();
    return guard != nullptr ? &guard->mLog : nullptr;
}

GCrashGuard::GCrashGuard() : mThread(CurrentThread()), mOuter(sActive.load()) {
    mStack =
        mmap(nullptr, kSignalStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mStack == MAP_FAILED) {
        mStack = nullptr;
    }
    stack_t stack{};
    stack.ss_sp = mStack;
    stack.ss_size = kSignalStackSize;
    // Without it the handler runs on the thread's own stack, which serves unless it overflowed.
    if (mStack != nullptr && sigaltstack(&stack, &mOldStack) != 0) {
        munmap(mStack, kSignalStackSize);
        mStack = nullptr;
    }
    struct sigaction action {};
    action.sa_sigaction = &GCrashGuard::OnSegv;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sActive = this;
    sigaction(SIGSEGV, &action, &mOldAction);
}

GCrashGuard::~GCrashGuard() {
    sigaction(SIGSEGV, &mOldAction, nullptr);
    sActive = mOuter;
    if (mStack != nullptr) {
        sigaltstack(&mOldStack, nullptr);
        munmap(mStack, kSignalStackSize);
    }
}

void GCrashGuard::OnSegv(int signal, siginfo_t* info, void* context) {
    GCrashGuard* guard = sActive.load();
    // Sent by kill, sigqueue or tgkill rather than raised by a fault.
    const bool sent = info->si_code <= 0;
    if (guard != nullptr && sent && CurrentThread() != guard->mThread) {
        // A signal sent to the process lands on any thread: the guarded one takes it, still from
        // the sender. Between threads the kernel takes only a queued signal's code.
        siginfo_t forwarded = *info;
        forwarded.si_code = SI_QUEUE;
        if (syscall(SYS_rt_tgsigqueueinfo, getpid(), guard->mThread, signal, &forwarded) == 0) {
            return;
        }
    }
    if (guard == nullptr || CurrentThread() != guard->mThread) {
        // Not the guarded thread: the fault happens again on return, under the handling the
        // guard replaced.
        if (guard != nullptr) {
            sigaction(SIGSEGV, &guard->mOldAction, nullptr);
        } else {
            std::signal(SIGSEGV, SIG_DFL);
        }
        if (sent) {
            // Nothing happens again for a sent one.
            raise(signal);
        }
        return;
    }
    guard->mLog.WriteFault(signal, *info, guard->mThread, context);
    EXCEPTION_RECORD record{};
    record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    record.ExceptionAddress = InstructionAddress(context);
    record.NumberParameters = 2;
    record.ExceptionInformation[0] = !sent && WasWrite(context) ? 1 : 0;
    record.ExceptionInformation[1] = sent ? 0 : reinterpret_cast<ULONG_PTR>(info->si_addr);
    EXCEPTION_POINTERS pointers{&record, context};
    CrashFilter(record.ExceptionCode, &pointers);
}

// "Crash: box answered Yes: full dump", and so on; a box nobody could answer says so.
GLineText AnswerLine(int answer) {
    GLineText line;
    line.Add("Crash: box ");
    switch (answer) {
    case IDYES:
        line.Add("answered Yes: full dump");
        break;
    case IDNO:
        line.Add("answered No: small dump");
        break;
    case IDCANCEL:
        line.Add("answered Cancel: no dump");
        break;
    case 0:
        line.Add("could not be shown: no dump");
        break;
    default:
        line.Add("answered ").AddNumber(static_cast<uint64_t>(answer)).Add(": no dump");
        break;
    }
    return line;
}

// The dump's real path: the current folder's.
void AddDumpPath(GLineText& line) {
    char folder[2048];
    if (getcwd(folder, sizeof folder) != nullptr) {
        line.Add(folder).Add(folder[1] != '\0' ? "/" : "");
    }
    line.Add(kDumpName);
}

MINIDUMP_TYPE DumpTypeOf(int choice) {
    switch (choice) {
    case kCrashDumpFull:
        return MiniDumpWithFullMemory;
    case kCrashDumpDataSegments:
        return MiniDumpWithDataSegs;
    default:
        return MiniDumpNormal;
    }
}

// What an uncaught exception's end writes to the log: taken whenever a guard goes up, since the
// engine's own Log takes the heap and a lock that the throwing thread may still hold.
GCrashLogFile gEndLog;
std::atomic<bool> gEndLogTaken{false};
// The thread whose end may show the box: the one that installed the handler.
std::atomic<pid_t> gBoxThread{0};
// The thread ending the process for an uncaught exception; 0 before.
std::atomic<pid_t> gEndingThread{0};
// The reason, built in static storage: the heap may be exhausted.
GLineText gEndReason;
// Whether the reason went to the error output and the log.
bool gEndTold = false;

// "Crash: out of memory (std::bad_alloc); the game ends", and so on, into gEndReason.
void DescribeUncaughtException() {
    gEndReason.Add("Crash: ");
    if (std::current_exception() == nullptr) {
        gEndReason.Add("terminate called without an exception; the game ends");
        return;
    }
    const std::type_info* type = abi::__cxa_current_exception_type();
    const char* mangled = type != nullptr ? type->name() : "unknown";
    int status = 0;
    // Without the heap the mangled name serves.
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const char* name = demangled != nullptr ? demangled : mangled;
    try {
        throw;
    } catch (const std::bad_alloc&) {
        gEndReason.Add("out of memory (").Add(name).Add(")");
    } catch (const std::exception& error) {
        gEndReason.Add("uncaught exception ").Add(name).Add(": ").Add(error.what());
    } catch (...) {
        gEndReason.Add("uncaught exception of type ").Add(name);
    }
    std::free(demangled);
    gEndReason.Add("; the game ends");
}

// The reason to the error output and the log, once.
void TellEndReason() {
    if (gEndTold) {
        return;
    }
    gEndTold = true;
    WriteAllBytes(STDERR_FILENO, gEndReason.Text(), std::strlen(gEndReason.Text()));
    WriteAllBytes(STDERR_FILENO, "\n", 1);
    if (gEndLogTaken.load(std::memory_order_acquire)) {
        gEndLog.WriteLine(gEndReason.Text());
    }
}

// The terminate handler: runs before anything is unwound when nothing catches an exception.
[[noreturn]] void EndOnUncaughtException() {
    const pid_t self = CurrentThread();
    pid_t first = 0;
    if (!gEndingThread.compare_exchange_strong(first, self)) {
        if (first == self) {
            // Describing the exception or showing the box threw where nothing may: what was
            // gathered is told, and the process ends without another try.
            if (!gEndTold) {
                gEndReason.Add("(no more could be told); the game ends");
                TellEndReason();
            }
            _exit(1);
        }
        // Another thread is ending the process; its end takes this thread too.
        for (;;) {
            pause();
        }
    }
    DescribeUncaughtException();
    TellEndReason();
    // A box belongs to the thread that owns the windows; one that cannot be made is skipped.
    if (self == gBoxThread.load()) {
        try {
            ShowErrorBox(gEndReason.Text());
        } catch (...) {
            // The box needs memory too; the reason is out already.
        }
    }
    TerminateProcess(GetCurrentProcess(), 1);
    _exit(1);
}

} // namespace

void EndUncaughtExceptionsAsCrashes() {
    gBoxThread = CurrentThread();
    std::set_terminate(&EndOnUncaughtException);
}

int GuardedGameMain(TPlatform* platform, const char* /*commandLine*/) {
    LoadMiniDumpWriter();
    RunGuarded(&GameMain, platform);
    return 0;
}

void RunGuarded(void (*body)(TPlatform*), TPlatform* platform) {
    gEndLogTaken.store(false, std::memory_order_release);
    gEndLog.Capture();
    gEndLogTaken.store(true, std::memory_order_release);
    // No try block here: catching would unwind the game main's frames, and their destructors
    // would run on a half-changed state.
    EndUncaughtExceptionsAsCrashes();
    GCrashGuard guard;
    body(platform);
}

bool LoadMiniDumpWriter() {
    HMODULE library = LoadLibraryA("dbghelp.dll");
    if (library == nullptr) {
        return false;
    }
    gDumpWriter = reinterpret_cast<MINIDUMPWRITEDUMP>(GetProcAddress(library, "MiniDumpWriteDump"));
    return gDumpWriter != nullptr;
}

LONG CrashFilter(DWORD code, EXCEPTION_POINTERS* pointers) {
    if (code != EXCEPTION_ACCESS_VIOLATION) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    MINIDUMP_EXCEPTION_INFORMATION information{GetCurrentThreadId(), pointers, TRUE};
    const int answer = ShowErrorBox(kCrashText, MB_YESNOCANCEL);
    // A box that could not be shown (0) was answered by nobody: no dump.
    const int choice = answer == IDYES  ? kCrashDumpFull
                       : answer == IDNO ? kCrashDumpSmall
                                        : kCrashDumpNone;
    const GCrashLog* log = GCrashGuard::ActiveLog();
    if (log != nullptr) {
        log->WriteLine(AnswerLine(answer).Text());
    }
    if (choice != kCrashDumpNone) {
        GLineText outcome;
        GLineText path;
        AddDumpPath(path);
        // Without a dump writer no file is made: an empty one would pass for a dump.
        if (gDumpWriter == nullptr) {
            outcome.Add("Crash: no dump written: dbghelp.dll or its MiniDumpWriteDump is missing");
        } else {
            // Truncated, so that no tail of an older, larger dump stays behind.
            HANDLE file = CreateFileA(kDumpName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE) {
                outcome.Add("Crash: no dump written: ").Add(path.Text()).Add(" cannot be opened");
            } else {
                const bool written = WriteCrashDump(file, choice, &information);
                CloseHandle(file);
                outcome.Add(written ? "Crash: dump written to "
                                    : "Crash: the dump writer failed on ");
                outcome.Add(path.Text()).Add(" (");
                struct stat made {};
                outcome.AddNumber(stat(kDumpName, &made) == 0 ? static_cast<uint64_t>(made.st_size)
                                                              : 0);
                outcome.Add(" bytes)");
            }
        }
        if (log != nullptr) {
            log->WriteLine(outcome.Text());
        }
    }
    TerminateProcess(GetCurrentProcess(), 1);
    return EXCEPTION_EXECUTE_HANDLER;
}

bool WriteCrashDump(HANDLE file, int choice, MINIDUMP_EXCEPTION_INFORMATION* information) {
    if (gDumpWriter == nullptr) {
        return false;
    }
    if (gDumpWriter(GetCurrentProcess(), GetCurrentProcessId(), file, DumpTypeOf(choice),
                    information, nullptr, nullptr) == FALSE) {
        ShowErrorBox("Lose");
        return false;
    }
    return true;
}
