// What the crash guard writes to the engine log about a fault: the signal, the fault address (or
// the process that sent the signal) and a backtrace with function names, then the box's answer and
// what became of the dump; written from inside the signal handler with async-signal-safe calls
// only. Lines go to the end of the log file, time-stamped as the engine's own are. Made by the
// crash guard on the thread it guards, before any fault.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

// A line built in place: nothing here may allocate or lock.
class GLineText {
public:
    GLineText& Add(const char* text);
    // At least `width` digits, zeros or blanks in front.
    GLineText& AddNumber(uint64_t value, unsigned base = 10, int width = 1, char fill = '0');
    const char* Text() const { return mText; }

private:
    char mText[1024] = {};
    size_t mLength = 0;
};

// Writes all `length` bytes of `text` to the open file, as far as it takes them. Async-signal-safe.
void WriteAllBytes(int file, const char* text, size_t length);

// The log file as crash lines reach it: its disk path and the local time offset, both taken
// ahead of time, so that writing a line takes no heap and no lock.
class GCrashLogFile {
public:
    // Takes the log file's path as it is now (none while the engine logs nowhere) and the local
    // time offset. Not async-signal-safe.
    void Capture();

    // Async-signal-safe, as is everything below. The file opened for appending; -1 without a log.
    int Open() const;
    // One time-stamped line into the open file.
    void WriteStamped(int file, const char* text) const;
    // One time-stamped line; nothing without a log.
    void WriteLine(const char* text) const;

private:
    // The disk path of "logfile.txt"; empty while logging is off.
    char mPath[4096] = {};
    // Seconds east of UTC when the path was taken.
    long mUtcOffset = 0;
};

class GCrashLog {
public:
    // Takes the log file's path and the local time offset now, reads the program's function names
    // and makes the first backtrace (which loads the unwinder, something a signal handler must not
    // do).
    GCrashLog();

    // Async-signal-safe, as is everything below. Nothing is written while the engine logs
    // nowhere.
    // `context` is the handler's processor state, as the kernel saved it.
    void WriteFault(int signal, const siginfo_t& info, pid_t thread, void* context) const;
    // One time-stamped line.
    void WriteLine(const char* text) const { mFile.WriteLine(text); }

private:
    struct GFunction {
        uintptr_t start;
        uintptr_t end;
        size_t name; // into mNames
    };

    void WriteFrame(int file, int index, const void* address) const;
    // The program's function holding the address, or null.
    const GFunction* FunctionAt(uintptr_t address) const;
    void ReadFunctionNames();

    GCrashLogFile mFile;
    // The program file's functions (demangled), by start address in memory; read at start, since
    // naming them takes the heap.
    std::vector<GFunction> mFunctions;
    std::string mNames;
    std::string mProgram;
};
