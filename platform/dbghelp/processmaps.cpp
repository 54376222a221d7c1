/*
 * Fills TProcessMaps from /proc/self/maps in one pass. Read loads the whole text into fixed room
 * and opens /proc/self/mem. Parse then splits the text into mappings, and FindModules picks the
 * ELF images out of them. Mappings and modules keep only offsets into the text for their paths, so
 * the text must stay as read while they are used. Find and FindModules both rely on the kernel
 * listing mappings in ascending address order. Headers are read through the open /proc/self/mem
 * descriptor, never by dereferencing, and Close releases that descriptor.
 */
#include "platform/dbghelp/processmaps.h"

#include "platform/dbghelp/syscalls.h"

#include <elf.h>

namespace dumpwriter {

namespace {

constexpr uint64_t kPageSize = 4096;

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

uint64_t HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<uint64_t>(c - '0');
    }
    // Only called after IsHex, so a letter here is one of a-f or A-F; OR-ing 0x20 folds upper case
    // to lower, e.g. 'C' becomes 'c' and gives 12.
    return static_cast<uint64_t>((c | 0x20) - 'a' + 10);
}

// Reads a hexadecimal number at *at and moves past it.
uint64_t TakeHex(const char* text, size_t end, size_t* at) {
    // Stops at the first non-hex character or at end and leaves *at there; with no digits it gives
    // 0 and does not move.
    uint64_t value = 0;
    while (*at < end && IsHex(text[*at])) {
        value = (value << 4) | HexDigit(text[*at]);
        ++*at;
    }
    return value;
}

uint64_t TakeDecimal(const char* text, size_t end, size_t* at) {
    uint64_t value = 0;
    while (*at < end && text[*at] >= '0' && text[*at] <= '9') {
        value = value * 10 + static_cast<uint64_t>(text[*at] - '0');
        ++*at;
    }
    return value;
}

void SkipBlanks(const char* text, size_t end, size_t* at) {
    while (*at < end && text[*at] == ' ') {
        ++*at;
    }
}

void SkipWord(const char* text, size_t end, size_t* at) {
    while (*at < end && text[*at] != ' ') {
        ++*at;
    }
}

uint64_t PageUp(uint64_t value) {
    return (value + kPageSize - 1) & ~(kPageSize - 1);
}

} // namespace

bool TProcessMaps::Read() {
    // Closes a descriptor left from an earlier Read and clears the earlier results before anything
    // can fail, so a failed Read leaves the lists empty.
    Close();
    mTextSize = 0;
    mMappingCount = 0;
    mModuleCount = 0;
    const long fd = OpenForReading("/proc/self/maps");
    if (fd < 0) {
        return false;
    }
    for (;;) {
        // Reads in a loop because one read of a proc file can return less than is there; it stops
        // at end of file, on error, or when the room is full.
        const long got =
            dumpwriter::Read(static_cast<int>(fd), mText + mTextSize, kTextCapacity - mTextSize);
        if (got <= 0) {
            break;
        }
        mTextSize += static_cast<size_t>(got);
        if (mTextSize == kTextCapacity) {
            break;
        }
    }
    CloseFile(static_cast<int>(fd));
    // A line cut by the end of the room is left out.
    while (mTextSize > 0 && mText[mTextSize - 1] != '\n') {
        --mTextSize;
    }
    // Must be open before FindModules, which reads ELF headers through CopyMemory; if this fails,
    // the text is kept but nothing is parsed and the counts stay 0.
    const long memory = OpenForReading("/proc/self/mem");
    if (memory < 0) {
        return false;
    }
    mMemory = static_cast<int>(memory);
    Parse();
    FindModules();
    return true;
}

void TProcessMaps::Close() {
    if (mMemory >= 0) {
        CloseFile(mMemory);
        mMemory = -1;
    }
}

// "start-end perms offset major:minor inode   path"
void TProcessMaps::Parse() {
    size_t at = 0;
    // After the trim in Read every line ends in '\n', so at = lineEnd + 1 lands on the next line's
    // start; lines beyond kMappingCapacity are dropped.
    while (at < mTextSize && mMappingCount < kMappingCapacity) {
        size_t lineEnd = at;
        while (lineEnd < mTextSize && mText[lineEnd] != '\n') {
            ++lineEnd;
        }
        // For a line "7f00-7f10 r-xp 00001000 08:01 1234 /lib/x.so" this gives start 0x7f00, end
        // 0x7f10, readable and executable, offset 0x1000, inode 1234, and the path from "/lib" to
        // the line end.
        TMapping mapping{};
        mapping.start = TakeHex(mText, lineEnd, &at);
        ++at; // '-'
        mapping.end = TakeHex(mText, lineEnd, &at);
        SkipBlanks(mText, lineEnd, &at);
        // The permission letters are read only when at least four characters remain before the
        // line end; otherwise the flags stay false.
        if (at + 3 < lineEnd) {
            mapping.readable = mText[at] == 'r';
            mapping.writable = mText[at + 1] == 'w';
            mapping.executable = mText[at + 2] == 'x';
        }
        SkipWord(mText, lineEnd, &at);
        SkipBlanks(mText, lineEnd, &at);
        mapping.offset = TakeHex(mText, lineEnd, &at);
        SkipBlanks(mText, lineEnd, &at);
        SkipWord(mText, lineEnd, &at); // device
        SkipBlanks(mText, lineEnd, &at);
        mapping.inode = TakeDecimal(mText, lineEnd, &at);
        SkipBlanks(mText, lineEnd, &at);
        // The blanks after the inode are already skipped, so an anonymous mapping has its path
        // start at the line end and gets length 0.
        mapping.pathAt = static_cast<uint32_t>(at);
        mapping.pathLength = static_cast<uint32_t>(lineEnd - at);
        // A line that does not parse to a non-empty range, such as a blank one, is not kept.
        if (mapping.end > mapping.start) {
            mMappings[mMappingCount++] = mapping;
        }
        at = lineEnd + 1;
    }
}

const TMapping* TProcessMaps::Find(uint64_t address) const {
    // Binary search for the first mapping whose end lies above address, which needs the mappings
    // in ascending order. That mapping holds the address only if it starts at or below it. E.g.
    // with [0x1000,0x2000) and [0x3000,0x4000), 0x2800 lands on the second, which starts above it,
    // so null.
    size_t low = 0;
    size_t high = mMappingCount;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (mMappings[middle].end <= address) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low < mMappingCount && mMappings[low].start <= address) {
        return &mMappings[low];
    }
    return nullptr;
}

bool TProcessMaps::PathStartsWith(const TMapping& mapping, const char* prefix) const {
    size_t i = 0;
    // A path shorter than the prefix fails; an empty prefix matches any mapping.
    for (; prefix[i] != '\0'; ++i) {
        if (i >= mapping.pathLength || mText[mapping.pathAt + i] != prefix[i]) {
            return false;
        }
    }
    return true;
}

long TProcessMaps::CopyMemory(void* to, uint64_t from, size_t size) const {
    if (mMemory < 0) {
        return -9; // EBADF
    }
    // The file offset into /proc/self/mem is the virtual address, so a pread at `from` reads that
    // address.
    return ReadAt(mMemory, to, size, from);
}

// A module begins with the mapping of a file's first page that holds an ELF header, and some
// mapping of the same file inside its image is executable: a data file mapped for reading (the
// program's own file, read for its version block) is no module.
void TProcessMaps::FindModules() {
    // Only a readable file mapping at offset 0 can hold the ELF header; mappings under /dev/ are
    // never probed.
    for (size_t i = 0; i < mMappingCount && mModuleCount < kModuleCapacity; ++i) {
        const TMapping& first = mMappings[i];
        if (first.offset != 0 || first.inode == 0 || !first.readable || first.pathLength == 0 ||
            PathStartsWith(first, "/dev/")) {
            continue;
        }
        TModuleInfo module{};
        if (!ReadModule(first, &module)) {
            continue;
        }
        bool executable = false;
        // Looks at the candidate and the mappings after it that start inside the image's extent. A
        // match needs the same inode and path length; the path text itself is not compared.
        for (size_t j = i; j < mMappingCount && mMappings[j].start < module.base + module.size;
             ++j) {
            const TMapping& part = mMappings[j];
            if (part.executable && part.inode == first.inode &&
                part.pathLength == first.pathLength) {
                executable = true;
            }
        }
        if (executable) {
            mModules[mModuleCount++] = module;
        }
    }
}

// The image's extent from its loadable segments, and its build id from its notes.
bool TProcessMaps::ReadModule(const TMapping& first, TModuleInfo* module) const {
    Elf64_Ehdr header{};
    // Accepts only a 64-bit ELF header whose program header entries have the 64-bit size, since
    // the segments are read as Elf64_Phdr.
    if (CopyMemory(&header, first.start, sizeof header) != static_cast<long>(sizeof header) ||
        header.e_ident[EI_MAG0] != ELFMAG0 || header.e_ident[EI_MAG1] != ELFMAG1 ||
        header.e_ident[EI_MAG2] != ELFMAG2 || header.e_ident[EI_MAG3] != ELFMAG3 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_phentsize != sizeof(Elf64_Phdr)) {
        return false;
    }
    Elf64_Phdr segments[64];
    // At most 64 program headers are read; later ones count neither for the extent nor for the
    // notes.
    const size_t count = header.e_phnum < 64 ? header.e_phnum : 64;
    const long wanted = static_cast<long>(count * sizeof(Elf64_Phdr));
    if (CopyMemory(segments, first.start + header.e_phoff, count * sizeof(Elf64_Phdr)) != wanted) {
        return false;
    }
    // low becomes the lowest page-aligned start and high the highest end among the PT_LOAD
    // segments; with none, high stays 0 and the module is rejected.
    uint64_t low = ~uint64_t{0};
    uint64_t high = 0;
    for (size_t i = 0; i < count; ++i) {
        if (segments[i].p_type != PT_LOAD) {
            continue;
        }
        const uint64_t start = segments[i].p_vaddr & ~(kPageSize - 1);
        low = start < low ? start : low;
        const uint64_t end = segments[i].p_vaddr + segments[i].p_memsz;
        high = end > high ? end : high;
    }
    if (high <= low) {
        return false;
    }
    // The first loadable segment lies at the file's first page.
    const uint64_t bias = first.start - low;
    module->base = first.start;
    // E.g. low 0 and high 0x2345 give size 0x3000, whole pages from the image's start.
    module->size = PageUp(high) - low;
    module->pathAt = first.pathAt;
    module->pathLength = first.pathLength;
    // Stops at the first segment that yields a build id; without one, buildIdLength stays 0 and
    // the module is still accepted.
    for (size_t i = 0; i < count && module->buildIdLength == 0; ++i) {
        if (segments[i].p_type != PT_NOTE) {
            continue;
        }
        uint8_t notes[1024];
        // Only the first 1024 bytes of each note segment are searched.
        const size_t size =
            segments[i].p_filesz < sizeof notes ? segments[i].p_filesz : sizeof notes;
        const long got = CopyMemory(notes, bias + segments[i].p_vaddr, size);
        if (got <= 0) {
            continue;
        }
        size_t at = 0;
        while (at + sizeof(Elf64_Nhdr) <= static_cast<size_t>(got)) {
            Elf64_Nhdr note{};
            __builtin_memcpy(&note, notes + at, sizeof note);
            const size_t name = at + sizeof note;
            // Name and description are each padded to a multiple of 4 bytes. E.g. n_namesz 4 and
            // n_descsz 20 put the description 4 bytes after the name, and the next note 20 bytes
            // after that.
            const size_t description = name + ((note.n_namesz + 3u) & ~3u);
            const size_t next = description + ((note.n_descsz + 3u) & ~3u);
            // A note that runs past the bytes read ends the search of this segment.
            if (next > static_cast<size_t>(got)) {
                break;
            }
            // The build id is the note named "GNU" plus its terminator, 4 bytes; one longer than
            // the 32-byte buildId is skipped and the search goes on.
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
                __builtin_memcmp(notes + name, "GNU", 4) == 0 &&
                note.n_descsz <= sizeof module->buildId) {
                __builtin_memcpy(module->buildId, notes + description, note.n_descsz);
                module->buildIdLength = note.n_descsz;
                break;
            }
            at = next;
        }
    }
    return true;
}

} // namespace dumpwriter
