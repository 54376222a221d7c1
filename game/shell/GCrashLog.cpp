/*
 * Writes crash lines to the game's log from inside a signal handler, using fixed buffers and
 * mostly plain system calls there. GLineText builds a line in place. GCrashLogFile appends one
 * stamped line per open, using the log path and local time offset it took ahead of time. GCrashLog
 * reads the program's function names into a sorted table when it is made. On a fault, WriteFault
 * writes the cause line, a frame count, then one line per frame, named from that table or from
 * what the loader knows. All heap and time-zone work happens beforehand, in the constructor and
 * Capture.
 */
#include "game/shell/GCrashLog.h"

#include "engine/core/log.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <memory>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

// The most frames a backtrace keeps; deeper ones are not logged.
constexpr int kMaxFrames = 64;

// The engine log's stamp, e.g. "Thu Jan  1 00:00:00 1970", worked out by hand: the C library's
// local-time calls take locks.
void AddTimeStamp(GLineText& line, long utcOffset) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The offset taken by Capture is added before splitting into days. Worked for day 0: shifted
    // 719468, era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306, monthFromMarch 10, giving 1
    // January 1970.
    const int64_t seconds = static_cast<int64_t>(time(nullptr)) + utcOffset;
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    // Floor division, so a time before 1970 still gives a second of day in 0..86399 and the day
    // before.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Days since 1970-01-01 to a civil date, in 400-year eras beginning on 1 March.
    const int64_t shifted = days + 719468;
    const int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const int64_t dayOfEra = shifted - era * 146097;
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    const int64_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    // The +11 keeps the result non-negative when days % 7 is negative: day 0 gives 4, "Thu"; day
    // -1 gives 3, "Wed".
    const int64_t weekday = ((days % 7) + 11) % 7; // 1970-01-01 was a Thursday
    line.Add(kDays[weekday]).Add(" ").Add(kMonths[month - 1]).Add(" ");
    line.AddNumber(static_cast<uint64_t>(day), 10, 2, ' ').Add(" ");
    line.AddNumber(static_cast<uint64_t>(rest / 3600), 10, 2).Add(":");
    line.AddNumber(static_cast<uint64_t>(rest / 60 % 60), 10, 2).Add(":");
    line.AddNumber(static_cast<uint64_t>(rest % 60), 10, 2).Add(" ");
    line.AddNumber(static_cast<uint64_t>(year));
}

const char* SignalName(int signal) {
    return signal == SIGSEGV ? "SIGSEGV" : "signal";
}

// The load bias of the program itself: the first object the loader lists.
int NoteProgramBias(dl_phdr_info* info, size_t /*size*/, void* data) {
    *static_cast<uintptr_t*>(data) = info->dlpi_addr;
    // Returning 1 stops the walk after the first object listed.
    return 1;
}

template <typename T>
bool ReadAt(int file, T* out, size_t count, off_t at) {
    // A short read counts as a failure, so callers never use a partly filled buffer.
    const size_t bytes = sizeof(T) * count;
    return pread(file, out, bytes, at) == static_cast<ssize_t>(bytes);
}

// Whether a byte at the address can be read, asked of the kernel: reading it here would fault.
bool IsReadable(uintptr_t address) {
    char byte = 0;
    iovec local{&byte, 1};
    iovec remote{reinterpret_cast<void*>(address), 1};
    // The call returns the count of bytes copied. Only EFAULT counts as unreadable; any other
    // failure of the call counts as readable.
    return syscall(SYS_process_vm_readv, getpid(), &local, 1, &remote, 1, 0) == 1 ||
           errno != EFAULT;
}

// The unwinder reads the code at each frame's address, looking for a signal frame: after a jump
// to an unreadable address (a call through a bad pointer) it would fault inside the handler and
// end the process at once. The walk then begins at the caller, whose return address the call left
// on top of the stack; the saved state is put back afterwards, for the dump.
int BacktraceFrom(void* context, void** frames) {
#if defined(__x86_64__)
    greg_t* registers = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
    const greg_t pc = registers[REG_RIP];
    const greg_t sp = registers[REG_RSP];
    // The return address is taken off the stack only when the faulting address cannot be read but
    // all eight bytes at the stack pointer can.
    const bool skip = !IsReadable(static_cast<uintptr_t>(pc)) &&
                      IsReadable(static_cast<uintptr_t>(sp)) &&
                      IsReadable(static_cast<uintptr_t>(sp) + sizeof(greg_t) - 1);
    if (skip) {
        registers[REG_RIP] = *reinterpret_cast<const greg_t*>(sp);
        registers[REG_RSP] = sp + static_cast<greg_t>(sizeof(greg_t));
    }
    const int count = backtrace(frames, kMaxFrames);
    if (skip) {
        registers[REG_RIP] = pc;
        registers[REG_RSP] = sp;
    }
    return count;
#else
    (void)context;
    return backtrace(frames, kMaxFrames);
#endif
}

} // namespace

GLineText& GLineText::Add(const char* text) {
    // Text beyond the buffer is dropped, one byte is kept for the terminator, and the line is
    // always terminated, even when nothing is added.
    while (*text != '\0' && mLength + 1 < sizeof mText) {
        mText[mLength++] = *text++;
    }
    mText[mLength] = '\0';
    return *this;
}

GLineText& GLineText::AddNumber(uint64_t value, unsigned base, int width, char fill) {
    char digits[32];
    int count = 0;
    // The do-while writes "0" for zero. Digits are produced lowest first and added back in
    // reverse: 0x1a in base 16 gives "1a".
    do {
        digits[count++] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value != 0 && count < static_cast<int>(sizeof digits));
    // Padding comes before the digits and is '0' only for fill '0', a space for any other fill: 5
    // with width 2 and fill ' ' gives " 5".
    for (int i = count; i < width; ++i) {
        Add(fill == '0' ? "0" : " ");
    }
    char text[2] = {};
    while (count > 0) {
        text[0] = digits[--count];
        Add(text);
    }
    return *this;
}

void GCrashLogFile::Capture() {
    mPath[0] = '\0';
    const str path = GetLogPath();
    const size_t length = static_cast<size_t>(path.Length());
    // A path that does not fit leaves mPath empty, so Open answers -1 and nothing is logged.
    // Backslashes become slashes for open.
    if (length < sizeof mPath) {
        std::memcpy(mPath, path.CStr(), length + 1);
        for (char& c : mPath) {
            if (c == '\\') {
                c = '/';
            }
        }
    }
    const time_t now = time(nullptr);
    tm local{};
    // If localtime_r fails, mUtcOffset keeps the value it had.
    if (localtime_r(&now, &local) != nullptr) {
        mUtcOffset = local.tm_gmtoff;
    }
}

int GCrashLogFile::Open() const {
    if (mPath[0] == '\0') {
        return -1;
    }
    // Opened for appending on each write, created if missing, and not inherited across exec.
    return open(mPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}

GCrashLog::GCrashLog() {
    mFile.Capture();
    ReadFunctionNames();
    void* frames[1];
    // One throwaway backtrace now, so its first-call set-up happens here rather than inside the
    // signal handler.
    backtrace(frames, 1);
}

void GCrashLog::ReadFunctionNames() {
    char program[4096];
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0) {
        return;
    }
    // readlink does not terminate the path, so only the returned length is copied.
    mProgram.assign(program, static_cast<size_t>(length));
    const int file = open(mProgram.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return;
    }
    uintptr_t bias = 0;
    // Symbol values are addresses in the file; adding the program's load bias turns them into the
    // addresses a backtrace reports.
    dl_iterate_phdr(&NoteProgramBias, &bias);
    // The static symbol table of a program built with symbols: it names the functions the
    // dynamic one leaves out.
    Elf64_Ehdr header{};
    std::vector<Elf64_Shdr> sections;
    if (ReadAt(file, &header, 1, 0) && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
        header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_shentsize == sizeof(Elf64_Shdr)) {
        // Section headers are read only for a 64-bit ELF file whose header entry size matches;
        // otherwise sections stays empty and no names are found.
        sections.resize(header.e_shnum);
        if (!ReadAt(file, sections.data(), sections.size(), static_cast<off_t>(header.e_shoff))) {
            sections.clear();
        }
    }
    for (const Elf64_Shdr& table : sections) {
        if (table.sh_type != SHT_SYMTAB || table.sh_link >= sections.size() ||
            table.sh_entsize != sizeof(Elf64_Sym)) {
            continue;
        }
        const Elf64_Shdr& strings = sections[table.sh_link];
        std::vector<Elf64_Sym> symbols(table.sh_size / sizeof(Elf64_Sym));
        std::string text(strings.sh_size, '\0');
        // A table or its string table that cannot be read whole is skipped; the others are still
        // read.
        if (!ReadAt(file, symbols.data(), symbols.size(), static_cast<off_t>(table.sh_offset)) ||
            !ReadAt(file, text.data(), text.size(), static_cast<off_t>(strings.sh_offset))) {
            continue;
        }
        for (const Elf64_Sym& symbol : symbols) {
            // Only function symbols with a nonzero address and size are kept, and a name offset
            // past the string table skips the symbol.
            if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_value == 0 ||
                symbol.st_size == 0 || symbol.st_name >= text.size()) {
                continue;
            }
            const char* mangled = text.c_str() + symbol.st_name;
            int status = 0;
            std::unique_ptr<char, decltype(&std::free)> demangled(
                abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
            // Names are packed one after another, each ending in a 0 byte, into mNames; each
            // function keeps the offset of its name there, not a pointer, since mNames may move as
            // it grows.
            mFunctions.push_back(GFunction{bias + symbol.st_value,
                                           bias + symbol.st_value + symbol.st_size, mNames.size()});
            mNames += demangled != nullptr ? demangled.get() : mangled;
            mNames += '\0';
        }
    }
    close(file);
    // Sorted by start for the binary search in FunctionAt.
    std::sort(mFunctions.begin(), mFunctions.end(),
              [](const GFunction& a, const GFunction& b) { return a.start < b.start; });
}

const GCrashLog::GFunction* GCrashLog::FunctionAt(uintptr_t address) const {
    // upper_bound finds the first function starting after the address; up to 8 earlier ones are
    // tried for one whose end lies beyond it. With [0x100, 0x180) and [0x140, 0x150), address
    // 0x160 passes the second and lands in the first.
    auto after = std::upper_bound(
        mFunctions.begin(), mFunctions.end(), address,
        [](uintptr_t value, const GFunction& function) { return value < function.start; });
    // Symbols may overlap (aliases, pieces split off a function): a few starts before are asked.
    for (int looked = 0; looked < 8 && after != mFunctions.begin(); ++looked) {
        --after;
        if (address < after->end) {
            return &*after;
        }
    }
    return nullptr;
}

void GCrashLogFile::WriteStamped(int file, const char* text) const {
    GLineText line;
    AddTimeStamp(line, mUtcOffset);
    // Lines end in "\r\n" and are limited to the GLineText buffer, so a long text is cut.
    line.Add(": ").Add(text).Add("\r\n");
    WriteAllBytes(file, line.Text(), std::strlen(line.Text()));
}

void WriteAllBytes(int file, const char* text, size_t length) {
    // Repeats write until all bytes are out; a failing or zero write ends it silently, leaving the
    // rest unwritten.
    while (length > 0) {
        const ssize_t written = write(file, text, length);
        if (written <= 0) {
            return;
        }
        text += written;
        length -= static_cast<size_t>(written);
    }
}

void GCrashLogFile::WriteLine(const char* text) const {
    // Opens and closes the file for each line, so no descriptor stays open between crash lines.
    const int file = Open();
    if (file < 0) {
        return;
    }
    WriteStamped(file, text);
    close(file);
}

// "#3 0x0000000000401234 Fault()+0x12 (/path/of/program)": the function, or the exported symbol
// the loader knows, or the place in its file.
void GCrashLog::WriteFrame(int file, int index, const void* address) const {
    const auto at = reinterpret_cast<uintptr_t>(address);
    GLineText line;
    line.Add("#").AddNumber(static_cast<uint64_t>(index)).Add(" 0x").AddNumber(at, 16, 16);
    // A return address may lie just past its call's function.
    const uintptr_t inside = at > 0 ? at - 1 : at;
    Dl_info loaded{};
    const bool known = dladdr(reinterpret_cast<const void*>(inside), &loaded) != 0;
    const char* module = known && loaded.dli_fname != nullptr ? loaded.dli_fname : "";
    // The program's own symbol table is tried first and names the file as the program; otherwise
    // the loader's nearest exported symbol is used, then the offset from the module's base. The
    // offset is always measured from the address itself, not from the one a byte before.
    if (const GFunction* function = FunctionAt(inside)) {
        line.Add(" ").Add(mNames.c_str() + function->name).Add("+0x");
        line.AddNumber(at - function->start, 16);
        module = mProgram.c_str();
    } else if (known && loaded.dli_sname != nullptr && loaded.dli_saddr != nullptr) {
        line.Add(" ").Add(loaded.dli_sname).Add("+0x");
        line.AddNumber(at - reinterpret_cast<uintptr_t>(loaded.dli_saddr), 16);
    } else if (known && loaded.dli_fbase != nullptr) {
        line.Add(" +0x").AddNumber(at - reinterpret_cast<uintptr_t>(loaded.dli_fbase), 16);
    }
    if (module[0] != '\0') {
        line.Add(" (").Add(module).Add(")");
    }
    mFile.WriteStamped(file, line.Text());
}

void GCrashLog::WriteFault(int signal, const siginfo_t& info, pid_t thread, void* context) const {
    const int file = mFile.Open();
    if (file < 0) {
        return;
    }
    GLineText fault;
    fault.Add("Crash: ").Add(SignalName(signal)).Add(" (signal ");
    fault.AddNumber(static_cast<uint64_t>(signal)).Add(")");
    // Sent by kill, sigqueue or tgkill: the address fields hold the sender instead.
    if (info.si_code <= 0) {
        fault.Add(" sent by process ").AddNumber(static_cast<uint64_t>(info.si_pid));
    } else {
        fault.Add(" at address 0x").AddNumber(reinterpret_cast<uintptr_t>(info.si_addr), 16);
    }
    fault.Add(" on thread ").AddNumber(static_cast<uint64_t>(thread));
    mFile.WriteStamped(file, fault.Text());
    void* frames[kMaxFrames];
    // Count may be 0, in which case only the header line follows the cause.
    const int count = BacktraceFrom(context, frames);
    GLineText header;
    header.Add("Backtrace, ").AddNumber(static_cast<uint64_t>(count)).Add(" frames:");
    mFile.WriteStamped(file, header.Text());
    for (int i = 0; i < count; ++i) {
        WriteFrame(file, i, frames[i]);
    }
    close(file);
}
