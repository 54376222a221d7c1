// What an image file may make the decoders spend: scans of a progressive JPEG, what trails the
// rows of an image in its file, and the buffer an image of one long side is decoded into.
#include "engine/media/imageload.h"
#include "tests/engine/media/texture_fixture.h"

#include "engine/media/texturedata.h"
#include "tests/fixtures/pngtrail.h"
#include "tests/fixtures/readerfiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using texture_test::EncodeJpeg;
using texture_test::SolidJpeg;
using texture_test::SolidPng;
using texture_test::TBytes;

// A kB figure of /proc/self/status ("VmRSS", "VmHWM"); -1 when it cannot be read.
long StatusKb(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key + ":", 0) == 0) {
            return std::stol(line.substr(key.size() + 1));
        }
    }
    return -1;
}

// Starts the peak resident size again from the present one; false where Linux does not let it.
bool ResetPeakMemory() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

size_t CountScans(const TBytes& jpeg) {
    size_t scans = 0;
    for (size_t i = 0; i + 1 < jpeg.size(); ++i) {
        scans += jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA ? 1 : 0;
    }
    return scans;
}

// `jpeg` with its last scan repeated until it has `scans` of them.
TBytes WithScans(const TBytes& jpeg, size_t scans) {
    size_t last = 0;
    for (size_t i = 0; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {
            last = i;
        }
    }
    const TBytes scan(jpeg.begin() + static_cast<std::ptrdiff_t>(last), jpeg.end() - 2);
    TBytes out(jpeg.begin(), jpeg.end() - 2);
    for (size_t n = CountScans(jpeg); n < scans; ++n) {
        out.insert(out.end(), scan.begin(), scan.end());
    }
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

class ImageLoadBoundsTest : public texture_test::TTextureTest {};

TEST_F(ImageLoadBoundsTest, AProgressiveJpegOfTooManyScansIsRefused) {
    TBytes grey(64 * 64);
    for (size_t i = 0; i < grey.size(); ++i) {
        grey[i] = static_cast<uint8_t>(i * 7);
    }
    const TBytes honest = EncodeJpeg(64, 64, 1, grey, 90, true);
    ASSERT_GT(CountScans(honest), 2u);
    // Every scan walks each block of its components, and a scan can be a dozen bytes: the larger
    // the image, the fewer scans it may have, to at most 32 walks of 2^17 blocks (the most whose
    // coefficients the library's memory holds) in all.
    const TBytes large = EncodeJpeg(1024, 1024, 1, TBytes(1024 * 1024, 0x80), 90, true);
    const TBytes larger = EncodeJpeg(2048, 2048, 1, TBytes(2048 * 2048, 0x80), 90, true);
    struct TCase {
        const char* what;
        TBytes file;
        int side;
        bool loads;
    };
    const std::vector<TCase> cases = {
        {"as the encoder wrote it", honest, 64, true},
        {"500 scans", WithScans(honest, 500), 64, true},
        {"501 scans", WithScans(honest, 501), 64, false},
        {"20000 scans", WithScans(honest, 20000), 64, false},
        {"1024 x 1024, 256 scans", WithScans(large, 256), 1024, true},
        {"1024 x 1024, 257 scans", WithScans(large, 257), 1024, false},
        {"2048 x 2048, as the encoder wrote it", larger, 2048, true},
        {"2048 x 2048, 64 scans", WithScans(larger, 64), 2048, true},
        {"2048 x 2048, 65 scans", WithScans(larger, 65), 2048, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        AddFile("scans.jpg", c.file);
        uint32_t* pixels = nullptr;
        int width = 0;
        int height = 0;
        int side = 0;
        EXPECT_EQ(LoadJpegImage("scans.jpg", 8192, false, &pixels, &width, &height, &side),
                  c.loads);
        EXPECT_EQ(pixels != nullptr, c.loads);
        if (c.loads) {
            EXPECT_EQ(width, c.side);
            EXPECT_EQ(side, c.side);
        }
        FreeJpegPixels(pixels);
    }
}

// What a decode read from its file and made of it.
struct TDecoded {
    bool loaded = false;
    int width = 0;
    int height = 0;
    int side = 0;
    bool alpha = false;
    std::vector<uint32_t> pixels;
    // Bytes the process read from files while it decoded.
    long long read = 0;
    // What reached standard error meanwhile.
    std::string error;
};

using TDecode =
    std::function<bool(uint32_t** pixels, int* width, int* height, int* side, bool* alpha)>;

TDecoded Decode(const TDecode& decode) {
    TDecoded out;
    uint32_t* pixels = nullptr;
    testing::internal::CaptureStderr();
    const long long before = reader_files::BytesRead();
    out.loaded = decode(&pixels, &out.width, &out.height, &out.side, &out.alpha);
    out.read = reader_files::BytesRead() - before;
    out.error = testing::internal::GetCapturedStderr();
    if (out.loaded) {
        // Not square: as many rows as the image has, to a power of two.
        const size_t rows = static_cast<size_t>(ImageBufferRows(out.side, out.height, false));
        out.pixels.assign(pixels, pixels + static_cast<size_t>(out.side) * rows);
    }
    std::free(pixels);
    return out;
}

// What a 16 x 16 image costs to read: its file in the file layer's blocks of 4 kB, two at most.
constexpr long long kSmallImageRead = 8 << 10;

TEST_F(ImageLoadBoundsTest, WhatTrailsTheRowsOfAPngIsNotRead) {
    texture_test::TPngImage image;
    image.width = 16;
    image.height = 16;
    image.colorType = PNG_COLOR_TYPE_RGBA;
    for (int i = 0; i < 16 * 16 * 4; ++i) {
        image.rows.push_back(static_cast<uint8_t>(i * 13 + i / 64));
    }
    const TBytes encoded = texture_test::EncodePng(image);
    image.interlaced = true;
    const TBytes encodedInterlaced = texture_test::EncodePng(image);
    const std::string honest(encoded.begin(), encoded.end());
    const std::string interlaced(encodedInterlaced.begin(), encodedInterlaced.end());
    TDecoded expected;
    for (const png_trail::TTrailCase& c : png_trail::TrailCases(honest, interlaced)) {
        SCOPED_TRACE(c.what);
        mCommon.Write("trail.png", c.file);
        const TDecoded decoded =
            Decode([](uint32_t** pixels, int* width, int* height, int* side, bool* alpha) {
                return LoadPngImage("common:trail.png", 1024, false, pixels, width, height, side,
                                    alpha);
            });
        ASSERT_TRUE(decoded.loaded);
        if (expected.pixels.empty()) {
            expected = decoded;
            EXPECT_EQ(expected.width, 16);
            EXPECT_TRUE(expected.alpha);
        }
        EXPECT_EQ(decoded.width, expected.width);
        EXPECT_EQ(decoded.height, expected.height);
        EXPECT_EQ(decoded.side, expected.side);
        EXPECT_EQ(decoded.alpha, expected.alpha);
        EXPECT_EQ(decoded.pixels, expected.pixels);
        EXPECT_LE(decoded.read, kSmallImageRead) << "of a file of " << c.file.size() << " bytes";
        EXPECT_EQ(decoded.error, "") << "libpng's warnings are no lines of the program";
    }
}

TEST_F(ImageLoadBoundsTest, WhatTrailsTheScanlinesOfAJpegIsNotRead) {
    TBytes rgb(16 * 16 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) {
        rgb[i] = static_cast<uint8_t>(i * 5);
    }
    const TBytes encoded = EncodeJpeg(16, 16, 3, rgb, 90);
    const std::string honest(encoded.begin(), encoded.end());
    // The scan, then junk the library reads through looking for the end-of-image marker.
    const std::string junk = honest.substr(0, honest.size() - 2) +
                             std::string(std::size_t{8} << 20, '\x11') + "\xFF\xD9";
    struct TCase {
        const char* what;
        std::string file;
    };
    const TCase cases[] = {
        {"as the encoder wrote it", honest},
        {"8 MB of junk before the end-of-image marker", junk},
    };
    TDecoded expected;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        mCommon.Write("trail.jpg", c.file);
        const TDecoded decoded =
            Decode([](uint32_t** pixels, int* width, int* height, int* side, bool* /*alpha*/) {
                return LoadJpegImage("common:trail.jpg", 1024, false, pixels, width, height, side);
            });
        ASSERT_TRUE(decoded.loaded);
        if (expected.pixels.empty()) {
            expected = decoded;
            EXPECT_EQ(expected.width, 16);
        }
        EXPECT_EQ(decoded.pixels, expected.pixels);
        EXPECT_LE(decoded.read, kSmallImageRead) << "of a file of " << c.file.size() << " bytes";
    }
}

TEST_F(ImageLoadBoundsTest, ASlowImageOfOneLongSideTakesAsMuchAsItsSurface) {
    if (!ResetPeakMemory()) {
        GTEST_SKIP() << "the peak resident size cannot be reset here";
    }
    // A square buffer of the long side would be 256 MB; the image itself 32 kB.
    struct TCase {
        const char* name;
        TBytes file;
        bool squareDevice;
        int height;
    };
    const std::vector<TCase> cases = {
        {"wide.png", SolidPng(8192, 1, {1, 2, 3}), false, 1},
        {"wide.png", SolidPng(8192, 1, {1, 2, 3}), true, 1},
        {"wide.jpg", SolidJpeg(8192, 3, 1, 2, 3), true, 4},
    };
    OpenDisplay();
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << (c.squareDevice ? " square" : ""));
        Data().mSquareTextures = c.squareDevice;
        AddFile(c.name, c.file);
        auto data = NewData();
        ASSERT_TRUE(ResetPeakMemory());
        const long before = StatusKb("VmRSS");
        ASSERT_TRUE(data->LoadImage((std::string(c.name) + "?slow").c_str(), ""));
        const long peak = StatusKb("VmHWM");
        EXPECT_LT(peak - before, 32L << 10) << "kB over the start: " << peak - before;
        EXPECT_EQ(data->GetSurfaceWidth(), 8192);
        EXPECT_EQ(data->GetSurfaceHeight(), c.height);
        EXPECT_EQ(data->GetOffsetY(), (c.height - data->GetHeight()) / 2);
        const uint32_t last = SurfacePixel(*data, 8191, 0);
        EXPECT_EQ(last >> 24, 0xFFu);
        EXPECT_LE(last & 0xFFFFFF, 0x030405u) << std::hex << last;
    }
}

TEST_F(ImageLoadBoundsTest, AMaskOfFewerRowsLeavesTheRowsBelowItClear) {
    OpenDisplay();
    AddFile("m/img.png", SolidPng(4, 4, {10, 20, 30}));
    AddFile("m/line.png", SolidPng(4, 1, {0x90, 0, 0}));
    auto data = NewData(TTextureData::kAlpha);
    ASSERT_TRUE(data->LoadImage("m/img.png", "m/line.png"));
    EXPECT_EQ(SurfacePixel(*data, 3, 0), 0x900A141Eu);
    EXPECT_EQ(SurfacePixel(*data, 3, 1), 0x000A141Eu);
    EXPECT_EQ(SurfacePixel(*data, 0, 3), 0x000A141Eu);
}

} // namespace
