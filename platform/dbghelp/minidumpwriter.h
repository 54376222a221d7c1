// Writes a minidump of its own process into an open file, from whatever state the process is in:
// it reads the mappings and threads from /proc, stops the other threads while it writes, and
// keeps everything it needs in its own fixed room, so that a process whose heap is damaged is
// still dumped. One dump at a time; the dump writer's export owns the one instance.
#pragma once

#include "platform/dbghelp/minidumpformat.h"
#include "platform/dbghelp/processmaps.h"
#include "platform/dbghelp/threadcapture.h"

#include <cstddef>
#include <cstdint>
#include <ucontext.h>

namespace dumpwriter {

// What to dump besides the system, the threads with their stacks and the modules.
enum : uint32_t {
    kWithDataSegments = 0x1,
    kWithFullMemory = 0x2,
};

// The fault the dump is about, which happened on the calling thread.
struct TFault {
    uint32_t code;
    uint32_t flags;
    uint64_t address;
    uint32_t parameterCount;
    uint64_t parameters[15];
    // The registers at the fault: the signal handler's context.
    const ucontext_t* context;
};

class TMinidumpWriter {
public:
    // The dump goes to the file from its start; `type` is the dump type's bits as the caller
    // gave them (kept in the header). False when the file cannot be written or the process not
    // read; the file then holds no usable dump.
    bool Write(int fd, uint32_t type, const TFault* fault);

private:
    struct TRange {
        uint64_t start;
        uint64_t size;
    };

    static constexpr size_t kRangeCapacity = 8192;
    static constexpr size_t kFullCapacity = 65536;
    static constexpr size_t kBufferSize = 65536;

    // Room in the file: the place of the next piece, which advances by its size.
    uint64_t Reserve(uint64_t size);
    bool Put(uint64_t rva, const void* data, size_t size);
    // The bytes of [address, address + size) of this process; pages that cannot be read are
    // written as zeros.
    bool PutMemory(uint64_t rva, uint64_t address, uint64_t size);
    // A length-prefixed UTF-16 string from UTF-8 text; its place, 0 when it could not be written.
    uint32_t PutString(const char* text, size_t length);

    bool PutSystemInfo(minidump::TDirectory* entry);
    bool PutMiscInfo(minidump::TDirectory* entry);
    bool PutThreads(minidump::TDirectory* entry);
    bool PutModules(minidump::TDirectory* entry);
    bool PutException(minidump::TDirectory* entry, const TFault& fault);
    bool PutMaps(minidump::TDirectory* entry);
    bool PutMemoryList(minidump::TDirectory* entry);
    bool PutFullMemory(minidump::TDirectory* entry);

    // The range of a thread's stack worth dumping, from its stack pointer up; empty when unknown.
    TRange StackOf(const TThreadSlot& thread) const;
    void AddDataSegments();
    void AddMemoryRange(uint64_t start, uint64_t size, uint64_t rva);
    void CollectFullMemory();
    void AddFullRange(uint64_t start, uint64_t size);
    static void ToContext(const TThreadSlot& thread, bool known, minidump::TContextAmd64* context);

    int mFd = -1;
    uint64_t mEnd = 0;
    uint32_t mType = 0;
    TProcessMaps mMaps;
    TThreadCapture mThreads;
    // Which threads answered, as the dump saw them.
    bool mKnown[TThreadCapture::kCapacity];
    // The exception's context, written once with the thread list.
    uint32_t mFaultContextRva = 0;
    // The memory list: stacks and data segments, with their places in the file.
    minidump::TMemoryDescriptor mMemory[kRangeCapacity];
    size_t mMemoryCount = 0;
    TRange mFull[kFullCapacity];
    size_t mFullCount = 0;
    alignas(16) uint8_t mBuffer[kBufferSize];
};

} // namespace dumpwriter
