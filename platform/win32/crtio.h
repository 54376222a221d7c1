// The C runtime's buffered file streams and file-system calls as a Windows program sees them:
// paths in Windows form, and text mode, the default, which reads a carriage return and line feed
// pair as one line feed and writes a line feed as the pair. Positions (ftell, fseek) are always
// byte offsets in the file, as on Windows. Mode letters: r, w, a, optional +, then b (binary) or
// t (text). This is the one place where text-mode translation happens. A stream belongs to one
// thread at a time.
#pragma once

#include <cstddef>

namespace crt {

struct FILE;

// Null when the file cannot be opened (missing, a folder, or read-only when opened for writing).
// The open never waits on what the path names: a FIFO opens at once for reading (and reads
// nothing) and fails for writing when nothing reads it.
FILE* fopen(const char* path, const char* mode);
int fclose(FILE* stream);
size_t fread(void* buffer, size_t size, size_t count, FILE* stream);
size_t fwrite(const void* buffer, size_t size, size_t count, FILE* stream);
// SEEK_SET, SEEK_CUR or SEEK_END; clears the end-of-file state and any pushed-back byte. A
// target before the start fails (-1) and leaves the position.
int fseek(FILE* stream, long offset, int origin);
long ftell(FILE* stream);
int feof(FILE* stream);
int ferror(FILE* stream);
int fgetc(FILE* stream);
// One byte of push-back; EOF is refused.
int ungetc(int c, FILE* stream);
int fflush(FILE* stream);
int _fileno(FILE* stream);
// The file's data to the disk (what survives a power cut); 0 on success, -1 otherwise.
int _commit(int fd);
// Not in the Windows runtime, whose file system journals its folders: the folder's entries (a
// file made or renamed in it) to the disk. 0 on success, -1 otherwise.
int _commitfolder(const char* path);

// The kind bits of a file's mode, as _stat64 gives them.
#define _S_IFMT 0xF000
#define _S_IFDIR 0x4000
#define _S_IFCHR 0x2000
#define _S_IFIFO 0x1000
#define _S_IFREG 0x8000

// What _stat64 and _fstat64 tell of a file: its kind (a FIFO or socket is _S_IFIFO, any device
// _S_IFCHR) and its size in bytes.
struct STAT64 {
    unsigned short st_mode;
    long long st_size;
};
// Of what `path` names, links followed; 0, or -1 when it names nothing (a link to nothing
// included) or cannot be looked at. Nothing is opened.
int _stat64(const char* path, STAT64* out);
// Of the file open as `fd`; 0 or -1.
int _fstat64(int fd, STAT64* out);

// _access modes: 0 exists, 2 writable, 4 readable, 6 both. A file without its owner's write
// permission is read-only, whoever asks. 0 when allowed, -1 otherwise.
int _access(const char* path, int mode);
// One level of folder; 0 on success, -1 otherwise.
int _mkdir(const char* path);

} // namespace crt
