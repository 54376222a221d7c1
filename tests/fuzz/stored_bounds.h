// What a load of a stored file may build. An honest file is held in a few times its size (a map
// node or a row costs some tens of bytes for a few bytes of file) and written back in a few times
// its size (attributes written out in full); a reader that builds by a count, an index or a length
// the file claims goes past both by orders of magnitude, and is then a finding, not a slow run.
#pragma once

#include <sanitizer/allocator_interface.h>

#include <cstddef>
#include <cstdlib>

namespace stored_bounds {

// Bytes held a byte of file, and bytes written back a byte of file.
inline constexpr size_t kHeldFactor = 64;
inline constexpr size_t kWrittenFactor = 8;
// What a store holds and writes with next to nothing read (its empty records, its defaults).
inline constexpr size_t kHeldConstant = 1u << 20;
inline constexpr size_t kWrittenConstant = 64u << 10;

// The heap in use now, as the address sanitizer counts it (what was asked for).
inline size_t Allocated() {
    return __sanitizer_get_current_allocated_bytes();
}

// Aborts when what stayed allocated since `before` is more than `input` bytes may hold.
inline void CheckHeld(size_t before, size_t input) {
    const size_t now = Allocated();
    if (now > before && now - before > kHeldFactor * input + kHeldConstant) {
        std::abort(); // the load holds far more than the file it read
    }
}

// Aborts when `written` bytes are more than `input` bytes may be written back as.
inline void CheckWritten(size_t written, size_t input) {
    if (written > kWrittenFactor * input + kWrittenConstant) {
        std::abort(); // what would be written back is far more than the file that was read
    }
}

} // namespace stored_bounds
