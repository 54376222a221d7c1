/*
 * Implements a stdio-style FILE over a POSIX descriptor with its own 4096-byte read buffer. Reads
 * pull bytes with pread at the tracked position, and writes go out with pwrite at that position
 * and empty the buffer, so nothing is ever held back for flushing. The position is bufferStart
 * plus next, less one while an ungetc byte is pending. Text mode turns CR LF into LF when reading
 * and LF into CR LF when writing. Paths pass through ToPosixPath before any system call.
 */
#include "platform/win32/crtio.h"

#include "platform/win32/pathconv.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace crt {

// Position state is bufferStart, length and next; eof and error are sticky until fseek or ungetc
// clear eof.
struct FILE {
    int fd = -1;
    bool canRead = false;
    bool canWrite = false;
    bool append = false;
    bool text = true;
    bool eof = false;
    bool error = false;
    // Raw bytes of the file from offset bufferStart; `next` indexes the next unread one.
    unsigned char buffer[4096];
    long long bufferStart = 0;
    size_t length = 0;
    size_t next = 0;
    // One byte from ungetc, or -1 for none; it is returned before anything in the buffer.
    int pushback = -1;
};

namespace {

long long Position(const FILE* stream) {
    return stream->bufferStart + static_cast<long long>(stream->next);
}

// Next raw byte, refilling the buffer; -1 at the end or on error.
int RawByte(FILE* stream) {
    if (stream->next == stream->length) {
        const long long at = Position(stream);
        ssize_t got;
        do {
            got = pread(stream->fd, stream->buffer, sizeof stream->buffer, at);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            stream->error = true;
            return -1;
        }
        stream->bufferStart = at;
        stream->length = static_cast<size_t>(got);
        stream->next = 0;
        if (got == 0) {
            return -1;
        }
    }
    return stream->buffer[stream->next++];
}

int PeekRawByte(FILE* stream) {
    const int c = RawByte(stream);
    if (c >= 0) {
        --stream->next;
    }
    return c;
}

// Next byte as the program sees it, or -1 at the end.
int ReadByte(FILE* stream) {
    if (stream->pushback >= 0) {
        const int c = stream->pushback;
        stream->pushback = -1;
        return c;
    }
    int c = RawByte(stream);
    if (c == '\r' && stream->text && PeekRawByte(stream) == '\n') {
        c = RawByte(stream);
    }
    return c;
}

// In append mode every call re-reads the end of file, so writes by others are not overwritten; *at
// ends just past the last byte written.
bool WriteAll(int fd, const char* bytes, size_t count, long long* at, bool append) {
    if (append) {
        *at = lseek(fd, 0, SEEK_END);
        if (*at < 0) {
            return false;
        }
    }
    while (count > 0) {
        const ssize_t put = pwrite(fd, bytes, count, *at);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += put;
        count -= static_cast<size_t>(put);
        *at += put;
    }
    return true;
}

// Only the owner's write bit counts, not the group's or others'.
bool IsReadOnlyFile(const struct stat& info) {
    return (info.st_mode & S_IWUSR) == 0;
}

} // namespace

// The first mode letter picks the base; later letters are scanned in any order, and unknown ones
// are ignored. "rb+" gives O_RDWR without O_CREAT, binary; "a" gives O_WRONLY|O_CREAT, text.
FILE* fopen(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr || path[0] == '\0') {
        return nullptr;
    }
    int flags = 0;
    bool reading = false;
    bool writing = false;
    bool append = false;
    switch (mode[0]) {
    case 'r':
        reading = true;
        break;
    case 'w':
        writing = true;
        flags = O_CREAT | O_TRUNC;
        break;
    case 'a':
        writing = true;
        append = true;
        flags = O_CREAT;
        break;
    default:
        return nullptr;
    }
    bool text = true;
    for (const char* m = mode + 1; *m != '\0'; ++m) {
        if (*m == '+') {
            reading = writing = true;
        } else if (*m == 'b') {
            text = false;
        } else if (*m == 't') {
            text = true;
        }
    }
    flags |= reading && writing ? O_RDWR : (writing ? O_WRONLY : O_RDONLY);

    const std::string posix = standin::ToPosixPath(path);
    struct stat info {};
    // Directories are refused, and so are files without the owner write bit when writing is asked
    // for; a missing file falls through to open.
    if (stat(posix.c_str(), &info) == 0 &&
        (S_ISDIR(info.st_mode) || (writing && IsReadOnlyFile(info)))) {
        return nullptr;
    }
    // A FIFO would block the open until another process opened its other end.
    const int fd = open(posix.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) {
        return nullptr;
    }
    // Once open, O_NONBLOCK is dropped so reads and writes block as usual.
    const int fdFlags = fcntl(fd, F_GETFL);
    if (fdFlags != -1) {
        fcntl(fd, F_SETFL, fdFlags & ~O_NONBLOCK);
    }
    auto* stream = new FILE;
    stream->fd = fd;
    stream->canRead = reading;
    stream->canWrite = writing;
    stream->append = append;
    stream->text = text;
    // Appending starts the position at the current end, so ftell right after fopen reports the
    // file size.
    if (append) {
        const off_t end = lseek(fd, 0, SEEK_END);
        stream->bufferStart = end < 0 ? 0 : end;
    }
    return stream;
}

// The FILE is freed even when close fails.
int fclose(FILE* stream) {
    if (stream == nullptr) {
        return EOF;
    }
    const int result = close(stream->fd);
    delete stream;
    return result == 0 ? 0 : EOF;
}

// Returns whole elements only: size 4, count 3, with 10 bytes left, reads all 10 and returns 2,
// and the 2 bytes of the partial element are consumed.
size_t fread(void* buffer, size_t size, size_t count, FILE* stream) {
    if (stream == nullptr || buffer == nullptr || size == 0 || count == 0) {
        return 0;
    }
    // Rejects size times count overflow before multiplying.
    if (!stream->canRead || count > std::numeric_limits<size_t>::max() / size) {
        stream->error = true;
        return 0;
    }
    const size_t want = size * count;
    auto* out = static_cast<unsigned char*>(buffer);
    size_t got = 0;
    while (got < want) {
        // Binary reads copy straight out of the buffer.
        if (!stream->text && stream->pushback < 0 && stream->next < stream->length) {
            const size_t run = std::min(want - got, stream->length - stream->next);
            std::memcpy(out + got, stream->buffer + stream->next, run);
            stream->next += run;
            got += run;
            continue;
        }
        const int c = ReadByte(stream);
        if (c < 0) {
            if (!stream->error) {
                stream->eof = true;
            }
            break;
        }
        out[got++] = static_cast<unsigned char>(c);
    }
    return got / size;
}

size_t fwrite(const void* buffer, size_t size, size_t count, FILE* stream) {
    if (stream == nullptr || buffer == nullptr || size == 0 || count == 0) {
        return 0;
    }
    if (!stream->canWrite || count > std::numeric_limits<size_t>::max() / size) {
        stream->error = true;
        return 0;
    }
    const size_t total = size * count;
    const char* bytes = static_cast<const char*>(buffer);
    // A pending ungetc byte was never really read, so the write starts one byte back and the
    // pushback is dropped.
    long long at = Position(stream) - (stream->pushback >= 0 ? 1 : 0);
    stream->pushback = -1;
    bool ok = true;
    if (!stream->text) {
        ok = WriteAll(stream->fd, bytes, total, &at, stream->append);
    } else {
        std::string chunk;
        // Reserves room for one CR per eight bytes; more newlines just grow the string.
        chunk.reserve(total + total / 8 + 2);
        for (size_t i = 0; i < total; ++i) {
            if (bytes[i] == '\n') {
                chunk += '\r';
            }
            chunk += bytes[i];
        }
        ok = WriteAll(stream->fd, chunk.data(), chunk.size(), &at, stream->append);
    }
    // Whatever was buffered for reading is stale now.
    stream->bufferStart = at;
    stream->length = 0;
    stream->next = 0;
    if (!ok) {
        stream->error = true;
        return 0;
    }
    // Either every element counts as written or 0 does; a partial write still moves the file but
    // reports 0.
    return count;
}

// A target inside the buffered window just moves next; any other target empties the buffer so the
// next read refills from there. Seeking past the end is allowed.
int fseek(FILE* stream, long offset, int origin) {
    if (stream == nullptr) {
        return -1;
    }
    long long base;
    switch (origin) {
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = Position(stream) - (stream->pushback >= 0 ? 1 : 0);
        break;
    case SEEK_END: {
        struct stat info {};
        if (fstat(stream->fd, &info) != 0) {
            return -1;
        }
        // SEEK_END measures from the size fstat reports now, not from anything buffered.
        base = info.st_size;
        break;
    }
    default:
        return -1;
    }
    const long long target = base + offset;
    if (target < 0) {
        return -1;
    }
    stream->pushback = -1;
    stream->eof = false;
    if (target >= stream->bufferStart &&
        target <= stream->bufferStart + static_cast<long long>(stream->length)) {
        stream->next = static_cast<size_t>(target - stream->bufferStart);
    } else {
        stream->bufferStart = target;
        stream->length = 0;
        stream->next = 0;
    }
    return 0;
}

// Clamps to 0: after ungetc at offset 0 the position is -1, which reports as 0.
long ftell(FILE* stream) {
    if (stream == nullptr) {
        return -1;
    }
    const long long at = Position(stream) - (stream->pushback >= 0 ? 1 : 0);
    return static_cast<long>(at < 0 ? 0 : at);
}

int feof(FILE* stream) {
    return stream != nullptr && stream->eof ? 1 : 0;
}

int ferror(FILE* stream) {
    return stream != nullptr && stream->error ? 1 : 0;
}

// Goes through fread, so text-mode CR LF collapsing applies.
int fgetc(FILE* stream) {
    unsigned char c = 0;
    return fread(&c, 1, 1, stream) == 1 ? c : EOF;
}

// Holds a single byte; a second ungetc replaces the first.
int ungetc(int c, FILE* stream) {
    if (stream == nullptr || c == EOF) {
        return EOF;
    }
    stream->pushback = static_cast<unsigned char>(c);
    stream->eof = false;
    return stream->pushback;
}

int fflush(FILE* stream) {
    // Writes go straight to the file; nothing is held back.
    return stream == nullptr ? EOF : 0;
}

int _fileno(FILE* stream) {
    return stream == nullptr ? -1 : stream->fd;
}

// Retries fsync while it is interrupted and maps any other failure to -1.
int _commit(int fd) {
    int result;
    do {
        result = fsync(fd);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : -1;
}

// Opens the directory read-only only to fsync it, then closes it whatever the result.
int _commitfolder(const char* path) {
    if (path == nullptr || path[0] == '\0') {
        return -1;
    }
    const int fd = open(standin::ToPosixPath(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    const int result = _commit(fd);
    close(fd);
    return result;
}

namespace {

// Regular files, directories and FIFOs or sockets get their own kind; everything else reports as a
// character device.
unsigned short KindBits(mode_t mode) {
    if (S_ISREG(mode)) {
        return _S_IFREG;
    }
    if (S_ISDIR(mode)) {
        return _S_IFDIR;
    }
    if (S_ISFIFO(mode) || S_ISSOCK(mode)) {
        return _S_IFIFO;
    }
    return _S_IFCHR;
}

// Only st_mode and st_size are filled; other fields of out are left as they were.
int FillStat(const struct stat& info, STAT64* out) {
    if (out != nullptr) {
        out->st_mode = KindBits(info.st_mode);
        out->st_size = static_cast<long long>(info.st_size);
    }
    return 0;
}

} // namespace

int _stat64(const char* path, STAT64* out) {
    struct stat info {};
    if (path == nullptr || path[0] == '\0' ||
        stat(standin::ToPosixPath(path).c_str(), &info) != 0) {
        return -1;
    }
    return FillStat(info, out);
}

int _fstat64(int fd, STAT64* out) {
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        return -1;
    }
    return FillStat(info, out);
}

// Bit 2 asks for write, bit 4 for read; mode 0 only checks that the path exists. Write also fails
// when the owner write bit is clear, matching fopen.
int _access(const char* path, int mode) {
    if (path == nullptr) {
        return -1;
    }
    const std::string posix = standin::ToPosixPath(path);
    struct stat info {};
    if (stat(posix.c_str(), &info) != 0) {
        return -1;
    }
    if ((mode & 2) != 0 && (IsReadOnlyFile(info) || access(posix.c_str(), W_OK) != 0)) {
        return -1;
    }
    if ((mode & 4) != 0 && access(posix.c_str(), R_OK) != 0) {
        return -1;
    }
    return 0;
}

// The new directory asks for 0777, trimmed by the process umask.
int _mkdir(const char* path) {
    if (path == nullptr || path[0] == '\0') {
        return -1;
    }
    return mkdir(standin::ToPosixPath(path).c_str(), 0777) == 0 ? 0 : -1;
}

} // namespace crt
