/*
 * Exercises the Win32 synchronisation calls the program links against: auto- and manual-reset
 * events; thread creation, priority and exit codes; recursive per-thread mutex ownership and
 * abandonment; named mutexes backed by lock files in a runtime folder; and waits on several
 * objects. Worker threads are captureless lambdas that receive their state through the LPVOID
 * parameter. Timing checks assert only lower bounds or generous upper ones. The named-mutex tests
 * point the runtime folder at a temporary directory first and clear it at the end.
 */
#include "platform/win32/standin.h"
#include "platform/win32/syncobjects.h"
#include "platform/win32/windows.h"
#include "tests/fixtures/tempdir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>

namespace {

// Milliseconds elapsed on the monotonic clock since start, truncated to whole milliseconds.
DWORD ElapsedSince(std::chrono::steady_clock::time_point start) {
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - start)
                                  .count());
}

// In each case two zero-timeout waits show whether a successful wait consumes the signal; after
// that, SetEvent and ResetEvent must behave the same for both kinds.
TEST(Events, AutoAndManualReset) {
    struct TCase {
        const char* name;
        BOOL manual;
        BOOL initial;
        DWORD firstWait;
        DWORD secondWait; // right after the first, with no SetEvent between
    };
    // An auto-reset event is reset by the wait that succeeds, so its second wait times out; a
    // manual-reset one stays signalled until ResetEvent.
    const TCase cases[] = {
        {"auto, unsignalled", FALSE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
        {"auto, signalled", FALSE, TRUE, WAIT_OBJECT_0, WAIT_TIMEOUT},
        {"manual, unsignalled", TRUE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
        {"manual, signalled", TRUE, TRUE, WAIT_OBJECT_0, WAIT_OBJECT_0},
    };
    for (const TCase& item : cases) {
        HANDLE event = CreateEventA(nullptr, item.manual, item.initial, nullptr);
        ASSERT_NE(event, nullptr) << item.name;
        EXPECT_EQ(WaitForSingleObject(event, 0), item.firstWait) << item.name;
        EXPECT_EQ(WaitForSingleObject(event, 0), item.secondWait) << item.name;
        EXPECT_TRUE(SetEvent(event));
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << item.name;
        EXPECT_TRUE(ResetEvent(event));
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << item.name;
        EXPECT_TRUE(CloseHandle(event));
    }
}

TEST(Events, WaitHonoursItsTimeoutAndWakesWhenSet) {
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(event, 60), WAIT_TIMEOUT);
    // Only a lower bound is checked: the wait may overrun but must not return early.
    EXPECT_GE(ElapsedSince(start), 60u);

    // The thread sets the event after about 30 ms; the 4000 ms bound below only proves the wait
    // woke on the event and not on its 5000 ms timeout.
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID parameter) -> DWORD {
            Sleep(30);
            SetEvent(static_cast<HANDLE>(parameter));
            return 0;
        },
        event, 0, nullptr);
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
    EXPECT_LT(ElapsedSince(start), 4000u);
    // Joins the thread so its handle is closed only after it has ended.
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    CloseHandle(thread);
    CloseHandle(event);
}

TEST(Events, BadHandlesFail) {
    // A null handle fails the wait and leaves ERROR_INVALID_HANDLE as the last error.
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(SetEvent(nullptr));
    EXPECT_FALSE(CloseHandle(nullptr));
    // A mutex is no event.
    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    // SetEvent checks the object's kind, so a valid mutex handle is refused.
    EXPECT_FALSE(SetEvent(mutex));
    CloseHandle(mutex);
}

TEST(Threads, ExitCodePriorityAndId) {
    // go is a manual-reset event created unsignalled; seenId is atomic because the worker writes
    // it while this thread reads it.
    struct TShared {
        HANDLE go;
        std::atomic<DWORD> seenId{0};
    } shared{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    DWORD id = 0;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID parameter) -> DWORD {
            auto* state = static_cast<TShared*>(parameter);
            state->seenId = GetCurrentThreadId();
            // The worker blocks here, so the exit-code and wait checks below see it still running.
            WaitForSingleObject(state->go, INFINITE);
            return 1234;
        },
        &shared, 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    // TIME_CRITICAL is accepted and read back, while 7 is not a priority level and is refused.
    EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL));
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_TIME_CRITICAL);
    EXPECT_FALSE(SetThreadPriority(thread, 7));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    // A 10 ms wait on the thread times out because the thread is still blocked on go.
    EXPECT_EQ(WaitForSingleObject(thread, 10), WAIT_TIMEOUT);
    SetEvent(shared.go);
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 1234u);
    // The id returned by CreateThread must match the id the thread saw for itself.
    EXPECT_EQ(shared.seenId.load(), id);
    CloseHandle(thread);
    CloseHandle(shared.go);
}

TEST(Threads, PollingTheExitCodeSeesTheEnd) {
    // The engine stops its threads by setting a flag and polling the exit code.
    static std::atomic<bool> stop{false};
    // The flag is static so the captureless lambda can reach it, and it is reset here because a
    // static keeps its value between runs of the test in one process.
    stop = false;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
            while (!stop) {
                Sleep(1);
            }
            return 0;
        },
        nullptr, 0, nullptr);
    // Set at once, so the thread may see it on its first check or after a few sleeps.
    stop = true;
    DWORD code = STILL_ACTIVE;
    const auto start = std::chrono::steady_clock::now();
    // Busy-polls until the exit code leaves STILL_ACTIVE, giving up after 5000 ms so a hung thread
    // fails the expectation below instead of hanging the test.
    while (GetExitCodeThread(thread, &code) && code == STILL_ACTIVE && ElapsedSince(start) < 5000) {
    }
    EXPECT_EQ(code, 0u);
    CloseHandle(thread);
    // A null start routine makes CreateThread return null.
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
}

TEST(Mutexes, OwnershipIsRecursiveAndPerThread) {
    // The mutex is created owned by this thread and the name is null, so the last error stays 0;
    // the wait below raises the ownership count to two.
    HANDLE mutex = CreateMutexA(nullptr, TRUE, nullptr);
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); // owned twice now
    // Runs one wait on a fresh thread and returns its result. When that thread gets the mutex it
    // releases it again, so it never ends owning it and nothing is abandoned.
    const auto otherWaits = [mutex](DWORD milliseconds) {
        struct TArgs {
            HANDLE mutex;
            DWORD milliseconds;
            DWORD result;
        } args{mutex, milliseconds, 0};
        HANDLE thread = CreateThread(
            nullptr, 0,
            [](LPVOID parameter) -> DWORD {
                auto* a = static_cast<TArgs*>(parameter);
                a->result = WaitForSingleObject(a->mutex, a->milliseconds);
                if (a->result == WAIT_OBJECT_0) {
                    ReleaseMutex(a->mutex);
                }
                return 0;
            },
            &args, 0, nullptr);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        return args.result;
    };
    EXPECT_EQ(otherWaits(5), WAIT_TIMEOUT);
    // After one of the two releases this thread still owns the mutex, so the other thread times
    // out again.
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(otherWaits(5), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(otherWaits(1000), WAIT_OBJECT_0);
    // With the count back at zero, a further release fails with ERROR_NOT_OWNER.
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    CloseHandle(mutex);
}

TEST(Mutexes, AThreadThatEndsOwningOneAbandonsIt) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID parameter) -> DWORD {
            // Takes the free mutex and returns without releasing it.
            WaitForSingleObject(static_cast<HANDLE>(parameter), INFINITE);
            return 0;
        },
        mutex, 0, nullptr);
    // Abandoned by the time the thread's handle is signalled, as a waiter on the thread expects.
    WaitForSingleObject(thread, INFINITE);
    // The next wait reports WAIT_ABANDONED and gets ownership along with it, so the release
    // succeeds; after that the mutex behaves normally.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
    CloseHandle(thread);
    CloseHandle(mutex);
}

// A thread keeps a record of each mutex it owns, to abandon it when the thread ends; a mutex
// released for the last time leaves no record behind, however often it was taken (the sound and
// cursor threads take theirs many times a second for as long as the game runs).
TEST(Mutexes, ARecordOfOwnershipLastsOnlyWhileOwned) {
    // Record counts are compared with this starting value, not with zero.
    const size_t before = standin::detail::OwnedMutexRecords();
    HANDLE first = CreateMutexA(nullptr, FALSE, nullptr);
    // Only second is created owned, which adds one record; first, created free, adds none.
    HANDLE second = CreateMutexA(nullptr, TRUE, nullptr);
    EXPECT_EQ(standin::detail::OwnedMutexRecords(), before + 1);
    // Each round takes first twice and releases it twice, which must add one record and then drop
    // it, so after 1000 rounds the count is unchanged.
    for (int round = 0; round < 1000; ++round) {
        ASSERT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
        ASSERT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
        ASSERT_TRUE(ReleaseMutex(first));
        ASSERT_TRUE(ReleaseMutex(first));
    }
    EXPECT_EQ(standin::detail::OwnedMutexRecords(), before + 1);
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
    EXPECT_EQ(standin::detail::OwnedMutexRecords(), before + 2);
    // Releasing second drops its record while first's remains.
    EXPECT_TRUE(ReleaseMutex(second));
    EXPECT_EQ(standin::detail::OwnedMutexRecords(), before + 1) << "the first is still owned";
    // Still recorded while owned: a thread that ends holding it abandons it.
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID parameter) -> DWORD {
            auto* mutex = static_cast<HANDLE>(parameter);
            for (int round = 0; round < 100; ++round) {
                WaitForSingleObject(mutex, INFINITE);
                ReleaseMutex(mutex);
            }
            WaitForSingleObject(mutex, INFINITE);
            // Exit code 0 means this thread holds exactly one record as it ends. That is expected
            // while the main thread still owns first, so the count is per thread.
            return standin::detail::OwnedMutexRecords() == 1 ? 0 : 1;
        },
        second, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    // Starting at 2 means a failed GetExitCodeThread cannot pass for 0.
    DWORD code = 2;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 0u) << "one record on the other thread";
    // The thread ended owning second, so this wait reports abandonment and takes ownership.
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(second));
    EXPECT_TRUE(ReleaseMutex(first));
    // With both mutexes released, the count is back where it started.
    EXPECT_EQ(standin::detail::OwnedMutexRecords(), before);
    CloseHandle(thread);
    CloseHandle(first);
    CloseHandle(second);
}

TEST(Mutexes, NamedMutexesAreSharedByName) {
    testing_fixtures::TempDir runtime;
    standin::SetRuntimeFolder(runtime.Path().string());
    // The process id in the name keeps test processes running at the same time from sharing the
    // mutex.
    const std::string name = "StandinTestMutex" + std::to_string(GetCurrentProcessId());
    HANDLE first = CreateMutexA(nullptr, TRUE, name.c_str());
    EXPECT_EQ(GetLastError(), 0u);
    // Opening an existing name gives a distinct handle to the same mutex and sets
    // ERROR_ALREADY_EXISTS even though the call succeeds.
    HANDLE second = CreateMutexA(nullptr, FALSE, name.c_str());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_NE(first, second);
    // The same mutex behind both handles: this thread owns it through either.
    EXPECT_TRUE(ReleaseMutex(second));
    // Ownership was one level deep, so the release through second used it up and the release
    // through first fails.
    EXPECT_FALSE(ReleaseMutex(first));
    // A different name makes a new mutex, so the last error is 0.
    HANDLE other = CreateMutexA(nullptr, FALSE, (name + "b").c_str());
    EXPECT_EQ(GetLastError(), 0u);
    CloseHandle(first);
    CloseHandle(second);
    CloseHandle(other);
    // Once every handle is closed the name is free again.
    HANDLE again = CreateMutexA(nullptr, FALSE, name.c_str());
    EXPECT_EQ(GetLastError(), 0u);
    CloseHandle(again);
    standin::SetRuntimeFolder("");
}

TEST(Mutexes, ANameLeavesNoFileOnceItsLastHandleCloses) {
    testing_fixtures::TempDir runtime;
    standin::SetRuntimeFolder(runtime.Path().string());
    // Counts the files with the .lock extension in the runtime folder; there is one per name while
    // any handle to that name is open.
    const auto lockFiles = [&runtime] {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(runtime.Path())) {
            count += entry.path().extension() == ".lock" ? 1 : 0;
        }
        return count;
    };
    HANDLE first = CreateMutexA(nullptr, FALSE, "StandinNameA");
    HANDLE second = CreateMutexA(nullptr, FALSE, "StandinNameA");
    HANDLE other = CreateMutexA(nullptr, FALSE, "StandinNameB");
    EXPECT_EQ(lockFiles(), 2);
    CloseHandle(first);
    EXPECT_EQ(lockFiles(), 2); // still held through the second handle
    CloseHandle(second);
    CloseHandle(other);
    EXPECT_EQ(lockFiles(), 0);
    // Names made and dropped one after another leave nothing either.
    for (int i = 0; i < 5; ++i) {
        // Each mutex is closed straight away while still owned, and its lock file must still be
        // removed.
        CloseHandle(CreateMutexA(nullptr, TRUE, ("StandinNameC" + std::to_string(i)).c_str()));
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(runtime.Path()),
                            std::filesystem::directory_iterator()),
              1); // the one guard file
    standin::SetRuntimeFolder("");
}

TEST(Waits, AnyAndAll) {
    HANDLE events[2] = {CreateEventA(nullptr, TRUE, FALSE, nullptr),
                        CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    // With neither event set, a zero-timeout wait for any of them times out.
    EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), WAIT_TIMEOUT);
    SetEvent(events[1]);
    // Wait-any returns WAIT_OBJECT_0 plus the index of the signalled handle.
    EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 0), WAIT_TIMEOUT);
    SetEvent(events[0]);
    // Wait-all succeeds only once both are set and then returns WAIT_OBJECT_0; manual reset keeps
    // both set between these waits.
    EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 0), WAIT_OBJECT_0);
    // A count of zero is rejected with WAIT_FAILED.
    EXPECT_EQ(WaitForMultipleObjects(0, events, TRUE, 0), WAIT_FAILED);
    CloseHandle(events[0]);
    CloseHandle(events[1]);
}

TEST(Waits, SleepWaitsAtLeastItsTime) {
    const auto start = std::chrono::steady_clock::now();
    // Checked only as a lower bound, because Sleep may overrun.
    Sleep(25);
    EXPECT_GE(ElapsedSince(start), 25u);
    // Sleep(0) is only required to return.
    Sleep(0);
}

} // namespace
