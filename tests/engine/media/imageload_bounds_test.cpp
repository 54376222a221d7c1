// What an image file may make the decoders spend: scans of a progressive JPEG, and the buffer an
// image of one long side is decoded into.
#include "engine/media/imageload.h"
#include "tests/engine/media/texture_fixture.h"

#include "engine/media/texturedata.h"

#include <gtest/gtest.h>

#include <fstream>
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
    struct TCase {
        const char* what;
        TBytes file;
        bool loads;
    };
    const std::vector<TCase> cases = {
        {"as the encoder wrote it", honest, true},
        {"500 scans", WithScans(honest, 500), true},
        {"501 scans", WithScans(honest, 501), false},
        {"20000 scans", WithScans(honest, 20000), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        AddFile("scans.jpg", c.file);
        uint32_t* pixels = nullptr;
        int width = 0;
        int height = 0;
        int side = 0;
        EXPECT_EQ(LoadJpegImage("scans.jpg", 1024, true, &pixels, &width, &height, &side), c.loads);
        EXPECT_EQ(pixels != nullptr, c.loads);
        if (c.loads) {
            EXPECT_EQ(width, 64);
            EXPECT_EQ(side, 64);
        }
        FreeJpegPixels(pixels);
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
