#include "engine/media/imageload.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

int ImageBufferSide(int width, int height) {
    const int larger = width > height ? width : height;
    int side = 1;
    while (side < larger && side < (1 << 30)) {
        side *= 2;
    }
    return side;
}

int ImageBufferRows(int side, int height, bool square) {
    return square ? side : ImageBufferSide(1, height);
}

uint32_t* AllocateImageBuffer(int side, int rows, int width, int height) {
    if (side <= 0 || rows > side || width < 0 || height < 0 || width > side || height > rows) {
        return nullptr;
    }
    // 64-bit arithmetic: a side read from a file header must not wrap the byte count.
    const uint64_t count = static_cast<uint64_t>(side) * static_cast<uint64_t>(rows);
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(uint32_t)) {
        return nullptr;
    }
    auto* pixels = static_cast<uint32_t*>(std::malloc(static_cast<std::size_t>(count) * 4));
    if (pixels == nullptr) {
        return nullptr;
    }
    // Only what the image leaves uncovered is cleared: the decoder writes the rest, and start-up
    // loads every image of the menu.
    const auto rowPixels = static_cast<std::size_t>(side);
    const auto margin = static_cast<std::size_t>(side - width) * sizeof(uint32_t);
    if (margin != 0) {
        for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
            std::memset(pixels + y * rowPixels + width, 0, margin);
        }
    }
    const std::size_t below = static_cast<std::size_t>(rows - height) * rowPixels;
    std::memset(pixels + static_cast<std::size_t>(height) * rowPixels, 0, below * sizeof(uint32_t));
    return pixels;
}
