// Loads arbitrary bytes as a PNG texture file through TTextureData::LoadImage, with and without
// "slow", a mask, square textures and the file's alpha, onto a headless display.
//
// Every whole chunk of the file gets its checksum again before the load, so that mutations reach
// the decoder instead of being dropped as damaged chunks: a chunk is a 4-byte big-endian length,
// a 4-byte type, the data and a CRC-32 of type and data. The walk starts after the 8-byte
// signature, whatever those bytes are, and stops at the first chunk that runs past the end.
#include "tests/fuzz/imageload_fuzz.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

uint32_t BigEndian(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | static_cast<uint32_t>(bytes[3]);
}

void SealChunks(uint8_t* file, size_t size) {
    size_t at = 8;
    while (at + 12 <= size) {
        const size_t length = BigEndian(file + at);
        if (length > size - at - 12) {
            return;
        }
        const uint32_t crc = static_cast<uint32_t>(
            crc32(crc32(0, nullptr, 0), file + at + 4, static_cast<uInt>(length + 4)));
        uint8_t* sum = file + at + 8 + length;
        sum[0] = static_cast<uint8_t>(crc >> 24);
        sum[1] = static_cast<uint8_t>(crc >> 16);
        sum[2] = static_cast<uint8_t>(crc >> 8);
        sum[3] = static_cast<uint8_t>(crc);
        at += 12 + length;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    image_fuzz::OpenDisplay();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> input(data, data + size);
    if (size > 1) {
        // The first byte picks the options; the file follows.
        SealChunks(input.data() + 1, size - 1);
    }
    image_fuzz::LoadOne(".png", input.data(), input.size());
    return 0;
}
