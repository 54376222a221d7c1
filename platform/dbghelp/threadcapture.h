// Stops every other thread of the process where it is and keeps its registers, for a dump.
//
// A process cannot trace its own threads (ptrace refuses a tracer inside the traced process), and
// a forked child that traced them would need the system's leave to trace its parent, which
// hardened systems deny. So each thread is sent a real-time signal: its handler copies the
// interrupted registers and the thread's pointer into the thread's slot, says so, and waits
// until the dump is written, so that its stack holds still meanwhile. A thread that does not
// answer within the time allowed (the signal blocked, the thread gone) is kept without registers.
// Async-signal-safe, no allocation; one capture at a time.
#pragma once

#include <csignal>
#include <cstdint>
#include <sys/types.h>
#include <ucontext.h>

namespace dumpwriter {

struct TThreadSlot {
    pid_t id;
    // Set by the thread's handler once the registers below are copied.
    int captured;
    uint64_t registers[NGREG];
    // The FXSAVE area of the interrupted code.
    uint8_t floatingPoint[512];
    // The thread pointer: on this system the thread's control block, at the top of a created
    // thread's stack.
    uint64_t threadPointer;
};

class TThreadCapture {
public:
    static constexpr int kCapacity = 1024;
    // The signal asked of each thread: one of the real-time ones, which nothing else in the
    // program uses, so that a thread blocking ordinary signals still answers.
    static int Signal();

    // Lists the threads of the process (the calling one first, registers from `own` when given)
    // and stops all but the caller; answers how many were listed, 0 when the list cannot be
    // read. Waits for the stopped ones at most `nanoseconds`.
    int Stop(const ucontext_t* own, int64_t nanoseconds);
    // Lets the stopped threads go on, and waits (as long as Stop did at most) until they have left
    // the handler, so that the next capture starts afresh.
    void Release();

    int Count() const { return mCount; }
    const TThreadSlot& At(int index) const { return mSlots[index]; }
    // Whether the thread's registers were copied; a late thread may copy them meanwhile.
    bool IsCaptured(int index);

    // Copies the registers of an interrupted thread into a slot.
    static void Copy(const ucontext_t* context, TThreadSlot* slot);

private:
    static void OnSignal(int signal, siginfo_t* info, void* context);
    // Waits until *counter reaches `count`, at most `nanoseconds`; whether it did.
    static bool WaitFor(int* counter, int count, int64_t nanoseconds);

    TThreadSlot mSlots[kCapacity];
    int mCount = 0;
    int mSignalled = 0;
    // Threads that answered; the dumping thread waits on it.
    int mArrived = 0;
    // Set once the dump is written; the stopped threads wait on it.
    int mReleased = 0;
    // Threads that answered and have left the handler again.
    int mLeft = 0;
    bool mAllArrived = false;
    int64_t mWait = 0;
    struct sigaction mOldAction {};
};

} // namespace dumpwriter
