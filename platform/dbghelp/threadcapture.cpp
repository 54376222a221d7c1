/*
 * Freezes the process's other threads by signal and records their registers. Stop resets the
 * shared counters, fills slot 0 with the calling thread, lists the rest from /proc/self/task,
 * publishes itself through gCapture, installs OnSignal and signals each listed thread, then waits
 * for mArrived. Each signalled thread's handler fills its own slot, bumps mArrived and blocks on
 * mReleased until Release sets it, then bumps mLeft. Release must follow every Stop: it withdraws
 * gCapture before waking the threads, then waits for mLeft.
 */
#include "platform/dbghelp/threadcapture.h"

#include "platform/dbghelp/syscalls.h"

#include <atomic>
#include <csignal>
#include <cstddef>
#include <fcntl.h>

namespace dumpwriter {

namespace {

// The capture in progress, for the handler; null between captures.
std::atomic<TThreadCapture*> gCapture{nullptr};

// Reads the word at offset 0 of the FS segment, which on x86-64 Linux is the thread control
// block's own address; other targets record 0.
uint64_t ThreadPointer() {
#if defined(__x86_64__)
    uint64_t self = 0;
    asm volatile("mov %%fs:0, %0" : "=r"(self));
    return self;
#else
    return 0;
#endif
}

// The counters and flags stay plain ints so their addresses can go to the futex calls; every
// access from more than one thread goes through this wrapper.
template <typename T>
std::atomic_ref<T> Shared(T& value) {
    return std::atomic_ref<T>(value);
}

} // namespace

int TThreadCapture::Signal() {
    return SIGRTMAX - 2;
}

void TThreadCapture::Copy(const ucontext_t* context, TThreadSlot* slot) {
    for (int i = 0; i < NGREG; ++i) {
        slot->registers[i] = static_cast<uint64_t>(context->uc_mcontext.gregs[i]);
    }
    if (context->uc_mcontext.fpregs != nullptr) {
        __builtin_memcpy(slot->floatingPoint, context->uc_mcontext.fpregs,
                         sizeof slot->floatingPoint);
    }
}

void TThreadCapture::OnSignal(int /*signal*/, siginfo_t* info, void* context) {
    TThreadCapture* capture = gCapture.load(std::memory_order_acquire);
    // Only the writer's own signal, sent by this process.
    if (capture == nullptr || info->si_code != SI_TKILL || info->si_pid != ProcessId()) {
        return;
    }
    const pid_t self = ThreadId();
    for (int i = 0; i < capture->mCount; ++i) {
        TThreadSlot& slot = capture->mSlots[i];
        // A slot already captured is passed over, so a second delivery to the same thread returns
        // without waiting again.
        if (slot.id != self || Shared(slot.captured).load() != 0) {
            continue;
        }
        Copy(static_cast<const ucontext_t*>(context), &slot);
        slot.threadPointer = ThreadPointer();
        // The release store makes the copied registers visible to IsCaptured's acquire load before
        // the flag itself.
        Shared(slot.captured).store(1, std::memory_order_release);
        Shared(capture->mArrived).fetch_add(1);
        FutexWakeAll(&capture->mArrived);
        // The loop absorbs spurious futex returns; the thread stays here, its stack unchanged,
        // until Release.
        while (Shared(capture->mReleased).load(std::memory_order_acquire) == 0) {
            FutexWait(&capture->mReleased, 0, -1);
        }
        // Counted only after the last read of mReleased, so Release knows when no handler still
        // uses this object.
        Shared(capture->mLeft).fetch_add(1, std::memory_order_release);
        FutexWakeAll(&capture->mLeft);
        return;
    }
}

int TThreadCapture::Stop(const ucontext_t* own, int64_t nanoseconds) {
    mCount = 0;
    mSignalled = 0;
    mArrived = 0;
    mReleased = 0;
    mLeft = 0;
    mAllArrived = false;
    const pid_t self = ThreadId();
    TThreadSlot& caller = mSlots[mCount++];
    caller = TThreadSlot{};
    caller.id = self;
    caller.threadPointer = ThreadPointer();
    if (own != nullptr) {
        Copy(own, &caller);
        caller.captured = 1;
    }

    // Besides one numeric folder per thread, the listing has . and .., whose names parse to 0 and
    // are dropped below.
    const long folder = OpenForReading("/proc/self/task");
    if (folder < 0) {
        return 0;
    }
    alignas(8) char entries[4096];
    for (;;) {
        const long got = ReadFolder(static_cast<int>(folder), entries, sizeof entries);
        if (got <= 0) {
            break;
        }
        for (long at = 0; at < got;) {
            // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
            unsigned short length = 0;
            __builtin_memcpy(&length, entries + at + 16, sizeof length);
            const char* name = entries + at + 19;
            pid_t id = 0;
            for (; *name >= '0' && *name <= '9'; ++name) {
                id = id * 10 + (*name - '0');
            }
            // The caller already holds slot 0; threads past kCapacity are not listed.
            if (id > 0 && id != self && mCount < kCapacity) {
                TThreadSlot& slot = mSlots[mCount++];
                slot = TThreadSlot{};
                slot.id = id;
            }
            at += length;
        }
    }
    CloseFile(static_cast<int>(folder));

    struct sigaction action {};
    action.sa_sigaction = &TThreadCapture::OnSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    // Published before the handler is installed, so every delivery finds the capture.
    gCapture.store(this, std::memory_order_release);
    sigaction(Signal(), &action, &mOldAction);
    for (int i = 1; i < mCount; ++i) {
        // Only successful sends are counted, so a thread that ended after the listing is not
        // waited for.
        if (SendSignal(mSlots[i].id, Signal()) == 0) {
            ++mSignalled;
        }
    }
    mAllArrived = WaitFor(&mArrived, mSignalled, nanoseconds);
    mWait = nanoseconds;
    return mCount;
}

bool TThreadCapture::WaitFor(int* counter, int count, int64_t nanoseconds) {
    // A zero or negative `nanoseconds` checks the counter once and gives up.
    const int64_t deadline = Now() + nanoseconds;
    for (;;) {
        const int now = Shared(*counter).load(std::memory_order_acquire);
        if (now >= count) {
            return true;
        }
        const int64_t left = deadline - Now();
        if (left <= 0) {
            return false;
        }
        // The wait returns at once if the counter moved past `now` after the load, so no increment
        // is missed.
        FutexWait(counter, now, left);
    }
}

bool TThreadCapture::IsCaptured(int index) {
    return Shared(mSlots[index].captured).load(std::memory_order_acquire) != 0;
}

void TThreadCapture::Release() {
    gCapture.store(nullptr, std::memory_order_release);
    Shared(mReleased).store(1, std::memory_order_release);
    FutexWakeAll(&mReleased);
    WaitFor(&mLeft, Shared(mArrived).load(std::memory_order_acquire), mWait);
    // A thread that has not answered may still take the signal later; the writer's handler then
    // ignores it, where the handling before could end the process.
    if (mAllArrived) {
        sigaction(Signal(), &mOldAction, nullptr);
    }
}

} // namespace dumpwriter
