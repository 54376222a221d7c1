// jpegseeds: writes the seed inputs of the JPEG image fuzz target.
//
//   jpegseeds output-folder
//
// The target's input is one selector byte (the load options) and then the file, so each seed is
// the selector followed by a JPEG this program encodes with libjpeg: baseline, progressive, grey,
// with restart markers, odd sizes, a long comment, a file too wide to load, and one cut short.
// libjpeg is not instrumented, so the fuzzer cannot find the format's structure on its own: without
// these its inputs never get past the first marker. The same libjpeg always gives the same bytes.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

namespace {

using TBytes = std::vector<unsigned char>;

struct TSeed {
    const char* name;
    // Bits 0-3 the options "slow", "simple", "alpha", "mipmap"; 0x20 square textures, 0x40 the
    // file's alpha, 0x80 a mask (the same file).
    unsigned char selector;
    int width;
    int height;
    int components; // 1 grey or 3 RGB
    bool progressive;
    int restartInterval; // in MCUs, 0 for none
    int quality;
    int keepPercent;  // of the encoded file, 100 for all
    int commentBytes; // a comment marker the decoder skips, 0 for none
};

// Gradients with a checker over them, so that the blocks hold more than their DC term.
TBytes Picture(int width, int height, int components) {
    TBytes samples;
    samples.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) *
                    static_cast<size_t>(components));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int checker = ((x / 3 + y / 3) % 2) * 64;
            const int values[3] = {(x * 255) / width ^ checker, (y * 255) / height,
                                   ((x + y) * 97 + checker) & 0xFF};
            for (int c = 0; c < components; ++c) {
                samples.push_back(static_cast<unsigned char>(values[c] & 0xFF));
            }
        }
    }
    return samples;
}

TBytes Encode(const TSeed& seed) {
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(seed.width);
    info.image_height = static_cast<JDIMENSION>(seed.height);
    info.input_components = seed.components;
    info.in_color_space = seed.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, seed.quality, TRUE);
    info.restart_interval = static_cast<unsigned>(seed.restartInterval);
    if (seed.progressive) {
        jpeg_simple_progression(&info);
    }
    jpeg_start_compress(&info, TRUE);
    if (seed.commentBytes > 0) {
        // Longer than the decoder's read buffer, so that skipping it reads on.
        const TBytes comment(static_cast<size_t>(seed.commentBytes), 'c');
        jpeg_write_marker(&info, JPEG_COM, comment.data(), static_cast<unsigned>(comment.size()));
    }
    TBytes samples = Picture(seed.width, seed.height, seed.components);
    const size_t stride = static_cast<size_t>(seed.width) * static_cast<size_t>(seed.components);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = samples.data() + static_cast<size_t>(info.next_scanline) * stride;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    TBytes file(buffer, buffer + size);
    std::free(buffer);
    file.resize(file.size() * static_cast<size_t>(seed.keepPercent) / 100);
    return file;
}

const TSeed kSeeds[] = {
    // name, selector, width, height, components, progressive, restart, quality, keep, comment
    {"baseline_16x16.jpg", 0x00, 16, 16, 3, false, 0, 75, 100, 0},
    {"baseline_mask_square_17x9.jpg", 0xA0, 17, 9, 3, false, 0, 90, 100, 0},
    {"progressive_33x65.jpg", 0x01, 33, 65, 3, true, 0, 75, 100, 0},
    {"grey_17x9.jpg", 0x40, 17, 9, 1, false, 0, 75, 100, 0},
    {"grey_progressive_33x17.jpg", 0x08, 33, 17, 1, true, 0, 50, 100, 0},
    {"restart_24x24.jpg", 0x02, 24, 24, 3, false, 1, 75, 100, 0},
    {"restart_progressive_40x24.jpg", 0x04, 40, 24, 3, true, 2, 60, 100, 0},
    {"pixel_1x1.jpg", 0x00, 1, 1, 3, false, 0, 75, 100, 0},
    {"odd_33x65.jpg", 0x20, 33, 65, 3, false, 0, 100, 100, 0},
    {"too_wide_1100x8.jpg", 0x00, 1100, 8, 1, false, 0, 10, 100, 0},
    {"truncated_32x32.jpg", 0x00, 32, 32, 3, false, 0, 75, 60, 0},
    {"comment_8x8.jpg", 0x10, 8, 8, 3, false, 0, 75, 100, 6000},
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: jpegseeds output-folder\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    for (const TSeed& seed : kSeeds) {
        const TBytes file = Encode(seed);
        std::ofstream out(folder / seed.name, std::ios::binary | std::ios::trunc);
        out.put(static_cast<char>(seed.selector));
        out.write(reinterpret_cast<const char*>(file.data()),
                  static_cast<std::streamsize>(file.size()));
        if (!out) {
            std::fprintf(stderr, "jpegseeds: cannot write %s\n", (folder / seed.name).c_str());
            return 1;
        }
    }
    return 0;
}
