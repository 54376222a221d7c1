#include "platform/dbghelp/minidumpwriter.h"

#include "platform/dbghelp/syscalls.h"

#include <cpuid.h>
#include <csignal>
#include <ctime>
#include <initializer_list>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace dumpwriter {

namespace {

constexpr uint64_t kPageSize = 4096;
// Below the stack pointer: the red zone, which the interrupted function may still use.
constexpr uint64_t kRedZone = 128;
// More of one stack than any thread here uses: a bound for a stack whose end is not known.
constexpr uint64_t kStackLimit = uint64_t{8} << 20;
// How long the other threads have to answer; waited for as a condition, not slept.
constexpr int64_t kThreadWait = int64_t{2} * 1000000000;

using namespace minidump;

uint64_t PageUp(uint64_t value) {
    return (value + kPageSize - 1) & ~(kPageSize - 1);
}

uint64_t Min(uint64_t a, uint64_t b) {
    return a < b ? a : b;
}

uint64_t Max(uint64_t a, uint64_t b) {
    return a > b ? a : b;
}

// The system's signal for a structured exception code: what a reader of a Linux dump expects.
uint32_t SignalOf(uint32_t code) {
    switch (code) {
    case 0xC0000005u: // access violation
        return SIGSEGV;
    case 0xC0000094u: // integer division by zero
    case 0xC000008Eu: // floating-point division by zero
        return SIGFPE;
    case 0xC000001Du: // illegal instruction
        return SIGILL;
    case 0x80000003u: // breakpoint
        return SIGTRAP;
    default:
        return code;
    }
}

// UTF-8 text to UTF-16 code units; a byte that starts no valid sequence stands for itself.
size_t ToUtf16(const char* text, size_t length, char16_t* out, size_t capacity) {
    size_t count = 0;
    for (size_t i = 0; i < length && count + 2 <= capacity;) {
        const auto byte = static_cast<unsigned char>(text[i]);
        uint32_t point = byte;
        size_t extra = 0;
        if (byte >= 0xF0 && byte < 0xF8) {
            point = byte & 0x07u;
            extra = 3;
        } else if (byte >= 0xE0) {
            point = byte & 0x0Fu;
            extra = 2;
        } else if (byte >= 0xC0) {
            point = byte & 0x1Fu;
            extra = 1;
        }
        bool valid = i + extra < length || extra == 0;
        for (size_t k = 1; valid && k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0u) == 0x80u;
            point = (point << 6) | (next & 0x3Fu);
        }
        if (!valid) {
            point = byte;
            extra = 0;
        }
        i += extra + 1;
        if (point >= 0x10000) {
            point -= 0x10000;
            out[count++] = static_cast<char16_t>(0xD800 + (point >> 10));
            out[count++] = static_cast<char16_t>(0xDC00 + (point & 0x3FF));
        } else {
            out[count++] = static_cast<char16_t>(point);
        }
    }
    return count;
}

uint32_t DecimalAt(const char* text, size_t* at) {
    uint32_t value = 0;
    while (text[*at] >= '0' && text[*at] <= '9') {
        value = value * 10 + static_cast<uint32_t>(text[*at] - '0');
        ++*at;
    }
    return value;
}

// Lets the stopped threads go and closes the process's memory, however the dump ends.
class TCleanUp {
public:
    TCleanUp(TThreadCapture& threads, TProcessMaps& maps) : mThreads(threads), mMaps(maps) {}
    ~TCleanUp() {
        mThreads.Release();
        mMaps.Close();
    }
    TCleanUp(const TCleanUp&) = delete;
    TCleanUp& operator=(const TCleanUp&) = delete;

private:
    TThreadCapture& mThreads;
    TProcessMaps& mMaps;
};

} // namespace

bool TMinidumpWriter::Write(int fd, uint32_t type, const TFault* fault) {
    mFd = fd;
    mEnd = 0;
    mType = type;
    mFaultContextRva = 0;
    mMemoryCount = 0;
    mFullCount = 0;
    ucontext_t own{};
    const ucontext_t* registers = fault != nullptr ? fault->context : nullptr;
    if (registers == nullptr && getcontext(&own) == 0) {
        registers = &own;
    }
    // The threads first, so that the stacks found in the maps are the ones they stand on.
    const int threads = mThreads.Stop(registers, kThreadWait);
    TCleanUp cleanUp(mThreads, mMaps);
    if (threads == 0 || !mMaps.Read()) {
        return false;
    }

    const bool full = (type & kWithFullMemory) != 0;
    const uint32_t streams = 6 + (fault != nullptr ? 1 : 0) + (full ? 1 : 0);
    const uint64_t headerRva = Reserve(sizeof(THeader));
    const uint64_t directoryRva = Reserve(sizeof(TDirectory) * streams);
    TDirectory directory[8] = {};
    TDirectory* entry = directory;
    bool written = PutSystemInfo(entry++) && PutMiscInfo(entry++) && PutThreads(entry++) &&
                   PutModules(entry++) && PutMaps(entry++);
    if (written && fault != nullptr) {
        written = PutException(entry++, *fault);
    }
    if (written && (type & kWithDataSegments) != 0) {
        AddDataSegments();
    }
    written = written && PutMemoryList(entry++);
    if (written && full) {
        written = PutFullMemory(entry++);
    }
    if (!written) {
        return false;
    }
    THeader header{};
    header.signature = kSignature;
    header.version = kVersion;
    header.numberOfStreams = streams;
    header.streamDirectoryRva = static_cast<uint32_t>(directoryRva);
    timespec now{};
    syscall(SYS_clock_gettime, CLOCK_REALTIME, &now);
    header.timeDateStamp = static_cast<uint32_t>(now.tv_sec);
    header.flags = type;
    return Put(directoryRva, directory, sizeof(TDirectory) * streams) &&
           Put(headerRva, &header, sizeof header);
}

uint64_t TMinidumpWriter::Reserve(uint64_t size) {
    const uint64_t rva = mEnd;
    mEnd += size;
    return rva;
}

bool TMinidumpWriter::Put(uint64_t rva, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const long written = WriteAt(mFd, bytes, size, rva);
        if (written <= 0) {
            return false;
        }
        bytes += written;
        rva += static_cast<uint64_t>(written);
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool TMinidumpWriter::PutMemory(uint64_t rva, uint64_t address, uint64_t size) {
    while (size > 0) {
        const size_t chunk = static_cast<size_t>(Min(size, kBufferSize));
        if (mMaps.CopyMemory(mBuffer, address, chunk) != static_cast<long>(chunk)) {
            // Page by page, with zeros where a page cannot be read (a file mapping past the end
            // of its file, a page the kernel keeps to itself).
            for (size_t at = 0; at < chunk; at += kPageSize) {
                const size_t piece = static_cast<size_t>(Min(kPageSize, chunk - at));
                if (mMaps.CopyMemory(mBuffer + at, address + at, piece) !=
                    static_cast<long>(piece)) {
                    __builtin_memset(mBuffer + at, 0, piece);
                }
            }
        }
        if (!Put(rva, mBuffer, chunk)) {
            return false;
        }
        rva += chunk;
        address += chunk;
        size -= chunk;
    }
    return true;
}

uint32_t TMinidumpWriter::PutString(const char* text, size_t length) {
    auto* units = reinterpret_cast<char16_t*>(mBuffer + 4);
    const size_t count = ToUtf16(text, length, units, (kBufferSize - 8) / 2);
    const auto bytes = static_cast<uint32_t>(count * 2);
    __builtin_memcpy(mBuffer, &bytes, 4);
    units[count] = u'\0';
    const uint64_t rva = Reserve(4 + bytes + 2);
    if (rva > UINT32_MAX || !Put(rva, mBuffer, 4 + bytes + 2)) {
        return 0;
    }
    return static_cast<uint32_t>(rva);
}

bool TMinidumpWriter::PutSystemInfo(TDirectory* entry) {
    TSystemInfo info{};
    info.processorArchitecture = kArchitectureAmd64;
    unsigned a = 0;
    unsigned b = 0;
    unsigned c = 0;
    unsigned d = 0;
    if (__get_cpuid(0, &a, &b, &c, &d) != 0) {
        info.vendorId[0] = b;
        info.vendorId[1] = d;
        info.vendorId[2] = c;
    }
    if (__get_cpuid(1, &a, &b, &c, &d) != 0) {
        info.versionInformation = a;
        info.featureInformation = d;
        info.processorLevel = static_cast<uint16_t>((a >> 8) & 0xF);
        info.processorRevision = static_cast<uint16_t>(a & 0xFFFF);
    }
    unsigned char cpus[128] = {};
    const long got = syscall(SYS_sched_getaffinity, 0, sizeof cpus, cpus);
    unsigned count = 0;
    for (long i = 0; i < got; ++i) {
        count += static_cast<unsigned>(__builtin_popcount(cpus[i]));
    }
    info.numberOfProcessors = static_cast<uint8_t>(count > 255 ? 255 : count);
    info.platformId = kPlatformLinux;
    // The kernel's release gives the version; the whole uname line is the service-pack text.
    utsname names{};
    char line[4 * sizeof names.release];
    size_t length = 0;
    if (syscall(SYS_uname, &names) == 0) {
        size_t at = 0;
        info.majorVersion = DecimalAt(names.release, &at);
        at += names.release[at] == '.' ? 1 : 0;
        info.minorVersion = DecimalAt(names.release, &at);
        at += names.release[at] == '.' ? 1 : 0;
        info.buildNumber = DecimalAt(names.release, &at);
        for (const char* part : {names.sysname, names.release, names.version, names.machine}) {
            for (size_t i = 0; part[i] != '\0' && length + 1 < sizeof line; ++i) {
                line[length++] = part[i];
            }
            if (length + 1 < sizeof line) {
                line[length++] = ' ';
            }
        }
        length -= length > 0 ? 1 : 0;
    }
    info.csdVersionRva = PutString(line, length);
    const uint64_t rva = Reserve(sizeof info);
    *entry = {kSystemInfoStream, {sizeof info, static_cast<uint32_t>(rva)}};
    return info.csdVersionRva != 0 && Put(rva, &info, sizeof info);
}

bool TMinidumpWriter::PutMiscInfo(TDirectory* entry) {
    TMiscInfo info{};
    info.sizeOfInfo = sizeof info;
    info.flags1 = kMiscProcessId;
    info.processId = static_cast<uint32_t>(ProcessId());
    const uint64_t rva = Reserve(sizeof info);
    *entry = {kMiscInfoStream, {sizeof info, static_cast<uint32_t>(rva)}};
    return Put(rva, &info, sizeof info);
}

void TMinidumpWriter::ToContext(const TThreadSlot& thread, bool known, TContextAmd64* context) {
    *context = TContextAmd64{};
    context->contextFlags =
        kContextControl | kContextInteger | kContextSegments | kContextFloatingPoint;
    if (!known) {
        return;
    }
    const uint64_t* r = thread.registers;
    context->rax = r[REG_RAX];
    context->rcx = r[REG_RCX];
    context->rdx = r[REG_RDX];
    context->rbx = r[REG_RBX];
    context->rsp = r[REG_RSP];
    context->rbp = r[REG_RBP];
    context->rsi = r[REG_RSI];
    context->rdi = r[REG_RDI];
    context->r8 = r[REG_R8];
    context->r9 = r[REG_R9];
    context->r10 = r[REG_R10];
    context->r11 = r[REG_R11];
    context->r12 = r[REG_R12];
    context->r13 = r[REG_R13];
    context->r14 = r[REG_R14];
    context->r15 = r[REG_R15];
    context->rip = r[REG_RIP];
    context->eFlags = static_cast<uint32_t>(r[REG_EFL]);
    // cs, gs, fs and ss, 16 bits each.
    const uint64_t segments = r[REG_CSGSFS];
    context->segCs = static_cast<uint16_t>(segments);
    context->segGs = static_cast<uint16_t>(segments >> 16);
    context->segFs = static_cast<uint16_t>(segments >> 32);
    context->segSs = static_cast<uint16_t>(segments >> 48);
    __builtin_memcpy(context->fltSave, thread.floatingPoint, sizeof context->fltSave);
    // MXCSR sits at byte 24 of the FXSAVE area.
    __builtin_memcpy(&context->mxCsr, thread.floatingPoint + 24, sizeof context->mxCsr);
}

TMinidumpWriter::TRange TMinidumpWriter::StackOf(const TThreadSlot& thread) const {
    const uint64_t pointer = thread.registers[REG_RSP];
    const TMapping* mapping = mMaps.Find(pointer);
    if (mapping == nullptr || !mapping->readable) {
        return {0, 0};
    }
    const uint64_t start = Max(pointer - kRedZone, mapping->start);
    uint64_t end = mapping->end;
    // A created thread's control block lies at the top of its stack: the stack ends there, even
    // when the kernel merged the stack's mapping with its neighbours.
    if (thread.threadPointer > pointer && thread.threadPointer < end) {
        end = Min(end, PageUp(thread.threadPointer + 1));
    }
    end = Min(end, start + kStackLimit);
    return {start, end - start};
}

void TMinidumpWriter::AddMemoryRange(uint64_t start, uint64_t size, uint64_t rva) {
    if (mMemoryCount < kRangeCapacity && size > 0) {
        mMemory[mMemoryCount++] = {start,
                                   {static_cast<uint32_t>(size), static_cast<uint32_t>(rva)}};
    }
}

bool TMinidumpWriter::PutThreads(TDirectory* entry) {
    const auto count = static_cast<uint32_t>(mThreads.Count());
    const uint64_t listRva = Reserve(4 + sizeof(TThread) * count);
    *entry = {kThreadListStream,
              {static_cast<uint32_t>(4 + sizeof(TThread) * count), static_cast<uint32_t>(listRva)}};
    if (!Put(listRva, &count, 4)) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const TThreadSlot& slot = mThreads.At(static_cast<int>(i));
        mKnown[i] = mThreads.IsCaptured(static_cast<int>(i));
        TContextAmd64 context{};
        ToContext(slot, mKnown[i], &context);
        const uint64_t contextRva = Reserve(sizeof context);
        TThread thread{};
        thread.threadId = static_cast<uint32_t>(slot.id);
        thread.threadContext = {sizeof context, static_cast<uint32_t>(contextRva)};
        if (!Put(contextRva, &context, sizeof context)) {
            return false;
        }
        if (i == 0) {
            mFaultContextRva = static_cast<uint32_t>(contextRva);
        }
        const TRange stack = mKnown[i] ? StackOf(slot) : TRange{0, 0};
        if (stack.size > 0) {
            const uint64_t stackRva = Reserve(stack.size);
            if (stackRva + stack.size > UINT32_MAX ||
                !PutMemory(stackRva, stack.start, stack.size)) {
                return false;
            }
            thread.stack = {stack.start,
                            {static_cast<uint32_t>(stack.size), static_cast<uint32_t>(stackRva)}};
            AddMemoryRange(stack.start, stack.size, stackRva);
        }
        if (!Put(listRva + 4 + sizeof(TThread) * i, &thread, sizeof thread)) {
            return false;
        }
    }
    return true;
}

bool TMinidumpWriter::PutModules(TDirectory* entry) {
    const auto count = static_cast<uint32_t>(mMaps.ModuleCount());
    const uint64_t listRva = Reserve(4 + sizeof(TModule) * count);
    *entry = {kModuleListStream,
              {static_cast<uint32_t>(4 + sizeof(TModule) * count), static_cast<uint32_t>(listRva)}};
    if (!Put(listRva, &count, 4)) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const TModuleInfo& info = mMaps.ModuleAt(i);
        TModule module{};
        module.baseOfImage = info.base;
        module.sizeOfImage = static_cast<uint32_t>(Min(info.size, UINT32_MAX));
        module.moduleNameRva = PutString(mMaps.Text() + info.pathAt, info.pathLength);
        if (module.moduleNameRva == 0) {
            return false;
        }
        if (info.buildIdLength > 0) {
            uint8_t record[4 + sizeof info.buildId];
            __builtin_memcpy(record, &kCvSignatureElfBuildId, 4);
            __builtin_memcpy(record + 4, info.buildId, info.buildIdLength);
            const uint32_t size = 4 + info.buildIdLength;
            const uint64_t rva = Reserve(size);
            if (!Put(rva, record, size)) {
                return false;
            }
            module.cvRecord = {size, static_cast<uint32_t>(rva)};
        }
        if (!Put(listRva + 4 + sizeof(TModule) * i, &module, sizeof module)) {
            return false;
        }
    }
    return true;
}

bool TMinidumpWriter::PutException(TDirectory* entry, const TFault& fault) {
    TExceptionStream stream{};
    // The fault happened on the calling thread, the first of the list.
    stream.threadId = static_cast<uint32_t>(mThreads.At(0).id);
    stream.exceptionRecord.exceptionCode = SignalOf(fault.code);
    stream.exceptionRecord.exceptionFlags = fault.flags;
    stream.exceptionRecord.exceptionAddress = fault.address;
    stream.exceptionRecord.numberParameters = fault.parameterCount < 15 ? fault.parameterCount : 15;
    for (uint32_t i = 0; i < stream.exceptionRecord.numberParameters; ++i) {
        stream.exceptionRecord.exceptionInformation[i] = fault.parameters[i];
    }
    stream.threadContext = {sizeof(TContextAmd64), mFaultContextRva};
    const uint64_t rva = Reserve(sizeof stream);
    *entry = {kExceptionStream, {sizeof stream, static_cast<uint32_t>(rva)}};
    return Put(rva, &stream, sizeof stream);
}

bool TMinidumpWriter::PutMaps(TDirectory* entry) {
    const uint64_t rva = Reserve(mMaps.TextSize());
    *entry = {kLinuxMapsStream,
              {static_cast<uint32_t>(mMaps.TextSize()), static_cast<uint32_t>(rva)}};
    return Put(rva, mMaps.Text(), mMaps.TextSize());
}

// The writable mappings inside each module's image: its data and, after them, its zeroed data.
// The writer's own module is left out: its data is the room it writes the dump from.
void TMinidumpWriter::AddDataSegments() {
    const auto self = reinterpret_cast<uint64_t>(this);
    for (size_t m = 0; m < mMaps.ModuleCount(); ++m) {
        const TModuleInfo& module = mMaps.ModuleAt(m);
        if (self >= module.base && self < module.base + module.size) {
            continue;
        }
        for (size_t i = 0; i < mMaps.MappingCount(); ++i) {
            const TMapping& mapping = mMaps.MappingAt(i);
            if (mapping.start >= module.base && mapping.end <= module.base + module.size &&
                mapping.readable && mapping.writable) {
                // Its place in the file is given when the list is written.
                AddMemoryRange(mapping.start, mapping.end - mapping.start, 0);
            }
        }
    }
}

bool TMinidumpWriter::PutMemoryList(TDirectory* entry) {
    const auto count = static_cast<uint32_t>(mMemoryCount);
    const uint64_t listRva = Reserve(4 + sizeof(TMemoryDescriptor) * count);
    *entry = {kMemoryListStream,
              {static_cast<uint32_t>(4 + sizeof(TMemoryDescriptor) * count),
               static_cast<uint32_t>(listRva)}};
    for (size_t i = 0; i < mMemoryCount; ++i) {
        TMemoryDescriptor& range = mMemory[i];
        if (range.memory.rva != 0) {
            continue; // a stack, written with its thread
        }
        const uint64_t rva = Reserve(range.memory.dataSize);
        if (rva + range.memory.dataSize > UINT32_MAX ||
            !PutMemory(rva, range.startOfMemoryRange, range.memory.dataSize)) {
            return false;
        }
        range.memory.rva = static_cast<uint32_t>(rva);
    }
    return Put(listRva, &count, 4) &&
           Put(listRva + 4, mMemory, sizeof(TMemoryDescriptor) * mMemoryCount);
}

void TMinidumpWriter::AddFullRange(uint64_t start, uint64_t size) {
    if (mFullCount > 0 && mFull[mFullCount - 1].start + mFull[mFullCount - 1].size == start) {
        mFull[mFullCount - 1].size += size;
    } else if (mFullCount < kFullCapacity) {
        mFull[mFullCount++] = {start, size};
    }
}

// Every readable mapping but the kernel's own pages and devices. Of anonymous memory only the
// pages in memory: the rest reads as zeros, and touching it would make the kernel back it (the
// sanitizers reserve terabytes so).
void TMinidumpWriter::CollectFullMemory() {
    auto* map = reinterpret_cast<unsigned char*>(mBuffer);
    for (size_t i = 0; i < mMaps.MappingCount(); ++i) {
        const TMapping& mapping = mMaps.MappingAt(i);
        if (!mapping.readable || mMaps.PathStartsWith(mapping, "[v") ||
            (mMaps.PathStartsWith(mapping, "/dev/") &&
             !mMaps.PathStartsWith(mapping, "/dev/shm/") &&
             !mMaps.PathStartsWith(mapping, "/dev/zero"))) {
            continue;
        }
        if (mapping.inode != 0) {
            AddFullRange(mapping.start, mapping.end - mapping.start);
            continue;
        }
        for (uint64_t at = mapping.start; at < mapping.end;) {
            const uint64_t length = Min(mapping.end - at, kBufferSize * kPageSize);
            if (PagesInMemory(at, static_cast<size_t>(length), map) == 0) {
                const uint64_t pages = length / kPageSize;
                for (uint64_t page = 0; page < pages;) {
                    // Eight pages at a time through stretches that are not in memory.
                    uint64_t eight = 0;
                    if (page + 8 <= pages) {
                        __builtin_memcpy(&eight, map + page, 8);
                        if ((eight & 0x0101010101010101u) == 0) {
                            page += 8;
                            continue;
                        }
                    }
                    if ((map[page] & 1) != 0) {
                        AddFullRange(at + page * kPageSize, kPageSize);
                    }
                    ++page;
                }
            }
            at += length;
        }
    }
}

bool TMinidumpWriter::PutFullMemory(TDirectory* entry) {
    CollectFullMemory();
    const uint64_t listSize = 16 + sizeof(TMemoryDescriptor64) * mFullCount;
    const uint64_t listRva = Reserve(listSize);
    *entry = {kMemory64ListStream,
              {static_cast<uint32_t>(listSize), static_cast<uint32_t>(listRva)}};
    const uint64_t count = mFullCount;
    const uint64_t baseRva = mEnd;
    if (listRva + listSize > UINT32_MAX || !Put(listRva, &count, 8) ||
        !Put(listRva + 8, &baseRva, 8)) {
        return false;
    }
    for (size_t i = 0; i < mFullCount; ++i) {
        const TMemoryDescriptor64 descriptor{mFull[i].start, mFull[i].size};
        if (!Put(listRva + 16 + sizeof descriptor * i, &descriptor, sizeof descriptor)) {
            return false;
        }
    }
    for (size_t i = 0; i < mFullCount; ++i) {
        if (!PutMemory(Reserve(mFull[i].size), mFull[i].start, mFull[i].size)) {
            return false;
        }
    }
    return true;
}

} // namespace dumpwriter
