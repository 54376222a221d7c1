// The mappings of the dump writer's own process, read from /proc/self/maps into fixed room, and
// the loaded ELF modules found among them. Nothing here allocates: a process whose heap is
// damaged can still be read. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dumpwriter {

struct TMapping {
    uint64_t start;
    uint64_t end;
    uint64_t offset;
    uint64_t inode;
    bool readable;
    bool writable;
    bool executable;
    // Where the path is in the maps text, and its length; 0 for an anonymous mapping.
    uint32_t pathAt;
    uint32_t pathLength;
};

struct TModuleInfo {
    uint64_t base;
    uint64_t size;
    // The path, as the maps text has it.
    uint32_t pathAt;
    uint32_t pathLength;
    uint32_t buildIdLength;
    uint8_t buildId[32];
};

class TProcessMaps {
public:
    static constexpr size_t kTextCapacity = size_t{4} << 20;
    static constexpr size_t kMappingCapacity = 32768;
    static constexpr size_t kModuleCapacity = 2048;

    // Reads the maps anew and opens the process's memory for CopyMemory; false when /proc/self
    // cannot be read. A process with more mappings than there is room for is read as far as
    // there is room.
    bool Read();
    // Closes the process's memory again.
    void Close();

    const char* Text() const { return mText; }
    size_t TextSize() const { return mTextSize; }
    size_t MappingCount() const { return mMappingCount; }
    const TMapping& MappingAt(size_t index) const { return mMappings[index]; }
    // The mapping holding `address`, or null.
    const TMapping* Find(uint64_t address) const;
    // Whether the path of the mapping starts with `prefix`.
    bool PathStartsWith(const TMapping& mapping, const char* prefix) const;

    size_t ModuleCount() const { return mModuleCount; }
    const TModuleInfo& ModuleAt(size_t index) const { return mModules[index]; }

    // Copies memory of this process without touching it from user space: a page that cannot be
    // read gives an error instead of a fault. Bytes copied, or a negative errno.
    long CopyMemory(void* to, uint64_t from, size_t size) const;

private:
    void Parse();
    void FindModules();
    bool ReadModule(const TMapping& first, TModuleInfo* module) const;

    char mText[kTextCapacity];
    size_t mTextSize = 0;
    TMapping mMappings[kMappingCapacity];
    size_t mMappingCount = 0;
    TModuleInfo mModules[kModuleCapacity];
    size_t mModuleCount = 0;
    // /proc/self/mem while the maps are in use; -1 when closed.
    int mMemory = -1;
};

} // namespace dumpwriter
