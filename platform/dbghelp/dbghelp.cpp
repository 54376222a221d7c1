// "dbghelp.dll": the system's debug-help library as the crash guard uses it, its one export
// "MiniDumpWriteDump". It writes a dump in the standard minidump format, which debuggers on this
// system read (lldb -c crash.mdmp <program>). Loaded into the program by name; it binds to
// nothing of the program's but the layout of the stand-in's file handle.
#include "platform/win32/dbghelp.h"
#include "platform/dbghelp/minidumpwriter.h"
#include "platform/dbghelp/syscalls.h"
#include "platform/win32/standin_files.h"

#include <atomic>

namespace {

// The writer and all the room it works in: static, since a crashed process's heap may be what
// is broken, and its stack may be a small signal stack.
dumpwriter::TMinidumpWriter gWriter;
// Taken while a dump is written: a second caller meanwhile fails.
std::atomic<bool> gBusy{false};

} // namespace

// The process's own dump only; the exception, when given, happened on the calling thread, whose
// registers are its context record (the signal handler's ucontext_t). Dump types other than the
// data segments and full memory are written as a normal dump.
extern "C" __attribute__((visibility("default"))) BOOL
MiniDumpWriteDump(HANDLE process, DWORD processId, HANDLE file, MINIDUMP_TYPE dumpType,
                  PMINIDUMP_EXCEPTION_INFORMATION exception,
                  const MINIDUMP_USER_STREAM_INFORMATION* /*userStreams*/,
                  const MINIDUMP_CALLBACK_INFORMATION* /*callback*/) {
    const auto* object = standin::FromHandle(file);
    if (process != reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)) ||
        processId != static_cast<DWORD>(dumpwriter::ProcessId()) || object == nullptr) {
        return FALSE;
    }
    // The stand-in's file handles are its file objects; no other kind is handed to a writer.
    const int fd = static_cast<const standin::TFileHandle*>(object)->Fd();
    dumpwriter::TFault fault{};
    const dumpwriter::TFault* given = nullptr;
    if (exception != nullptr && exception->ExceptionPointers != nullptr) {
        const EXCEPTION_POINTERS& pointers = *exception->ExceptionPointers;
        if (const EXCEPTION_RECORD* record = pointers.ExceptionRecord) {
            fault.code = record->ExceptionCode;
            fault.flags = record->ExceptionFlags;
            fault.address = reinterpret_cast<uint64_t>(record->ExceptionAddress);
            fault.parameterCount = record->NumberParameters;
            for (DWORD i = 0; i < record->NumberParameters && i < EXCEPTION_MAXIMUM_PARAMETERS;
                 ++i) {
                fault.parameters[i] = record->ExceptionInformation[i];
            }
        }
        fault.context = static_cast<const ucontext_t*>(pointers.ContextRecord);
        given = &fault;
    }
    if (gBusy.exchange(true)) {
        return FALSE;
    }
    const bool written = gWriter.Write(fd, static_cast<uint32_t>(dumpType), given);
    gBusy.store(false);
    return written ? TRUE : FALSE;
}
