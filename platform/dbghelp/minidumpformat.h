// The minidump file format as the writer produces it: the header, the stream directory and the
// streams it writes, in their public little-endian layout (4-byte packing, as readers expect it).
// Only the fields this writer fills are given names; the rest stay zero.
#pragma once

#include <cstdint>

namespace minidump {

constexpr uint32_t kSignature = 0x504D444D; // "MDMP"
constexpr uint32_t kVersion = 0xA793;

// Stream types.
enum : uint32_t {
    kThreadListStream = 3,
    kModuleListStream = 4,
    kMemoryListStream = 5,
    kExceptionStream = 6,
    kSystemInfoStream = 7,
    kMemory64ListStream = 9,
    kMiscInfoStream = 15,
    // The Linux streams debuggers read beside the standard ones: the text of /proc/self/maps.
    kLinuxMapsStream = 0x47670009,
};

// SystemInfo: the processor and the system.
constexpr uint16_t kArchitectureAmd64 = 9;
constexpr uint32_t kPlatformLinux = 0x8201;

// The CodeView record of an ELF module: this signature ("BpEL"), then the module's build id.
constexpr uint32_t kCvSignatureElfBuildId = 0x4270454C;

// The CONTEXT of an AMD64 thread: flags for the parts filled in.
constexpr uint32_t kContextAmd64 = 0x00100000;
constexpr uint32_t kContextControl = kContextAmd64 | 0x1;
constexpr uint32_t kContextInteger = kContextAmd64 | 0x2;
constexpr uint32_t kContextSegments = kContextAmd64 | 0x4;
constexpr uint32_t kContextFloatingPoint = kContextAmd64 | 0x8;

constexpr uint32_t kMiscProcessId = 0x1;

#pragma pack(push, 4)

struct TLocation {
    uint32_t dataSize;
    uint32_t rva;
};

struct THeader {
    uint32_t signature;
    uint32_t version;
    uint32_t numberOfStreams;
    uint32_t streamDirectoryRva;
    uint32_t checkSum;
    uint32_t timeDateStamp;
    uint64_t flags;
};

struct TDirectory {
    uint32_t streamType;
    TLocation location;
};

struct TMemoryDescriptor {
    uint64_t startOfMemoryRange;
    TLocation memory;
};

struct TMemoryDescriptor64 {
    uint64_t startOfMemoryRange;
    uint64_t dataSize;
};

struct TThread {
    uint32_t threadId;
    uint32_t suspendCount;
    uint32_t priorityClass;
    uint32_t priority;
    uint64_t teb;
    TMemoryDescriptor stack;
    TLocation threadContext;
};

struct TFixedFileInfo {
    uint32_t fields[13];
};

struct TModule {
    uint64_t baseOfImage;
    uint32_t sizeOfImage;
    uint32_t checkSum;
    uint32_t timeDateStamp;
    uint32_t moduleNameRva;
    TFixedFileInfo versionInfo;
    TLocation cvRecord;
    TLocation miscRecord;
    uint64_t reserved0;
    uint64_t reserved1;
};

struct TException {
    uint32_t exceptionCode;
    uint32_t exceptionFlags;
    uint64_t exceptionRecord;
    uint64_t exceptionAddress;
    uint32_t numberParameters;
    uint32_t unusedAlignment;
    uint64_t exceptionInformation[15];
};

struct TExceptionStream {
    uint32_t threadId;
    uint32_t alignment;
    TException exceptionRecord;
    TLocation threadContext;
};

struct TSystemInfo {
    uint16_t processorArchitecture;
    uint16_t processorLevel;
    uint16_t processorRevision;
    uint8_t numberOfProcessors;
    uint8_t productType;
    uint32_t majorVersion;
    uint32_t minorVersion;
    uint32_t buildNumber;
    uint32_t platformId;
    uint32_t csdVersionRva;
    uint16_t suiteMask;
    uint16_t reserved2;
    uint32_t vendorId[3];
    uint32_t versionInformation;
    uint32_t featureInformation;
    uint32_t amdExtendedCpuFeatures;
};

struct TMiscInfo {
    uint32_t sizeOfInfo;
    uint32_t flags1;
    uint32_t processId;
    uint32_t processCreateTime;
    uint32_t processUserTime;
    uint32_t processKernelTime;
};

struct TUint128 {
    uint64_t low;
    uint64_t high;
};

// The AMD64 CONTEXT record.
struct TContextAmd64 {
    uint64_t home[6];
    uint32_t contextFlags;
    uint32_t mxCsr;
    uint16_t segCs, segDs, segEs, segFs, segGs, segSs;
    uint32_t eFlags;
    uint64_t dr0, dr1, dr2, dr3, dr6, dr7;
    uint64_t rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi;
    uint64_t r8, r9, r10, r11, r12, r13, r14, r15;
    uint64_t rip;
    // The FXSAVE area: x87, MXCSR and the sixteen XMM registers.
    uint8_t fltSave[512];
    TUint128 vectorRegister[26];
    uint64_t vectorControl;
    uint64_t debugControl;
    uint64_t lastBranchToRip;
    uint64_t lastBranchFromRip;
    uint64_t lastExceptionToRip;
    uint64_t lastExceptionFromRip;
};

#pragma pack(pop)

static_assert(sizeof(THeader) == 32);
static_assert(sizeof(TDirectory) == 12);
static_assert(sizeof(TMemoryDescriptor) == 16);
static_assert(sizeof(TThread) == 48);
static_assert(sizeof(TModule) == 108);
static_assert(sizeof(TExceptionStream) == 168);
static_assert(sizeof(TSystemInfo) == 56);
static_assert(sizeof(TMiscInfo) == 24);
static_assert(sizeof(TContextAmd64) == 1232);

} // namespace minidump
