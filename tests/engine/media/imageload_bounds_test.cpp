// What an image file may make the decoders spend: scans of a progressive JPEG, and the buffer an
// image of one long side is decoded into.
#include "engine/media/imageload.h"
#include "tests/engine/media/texture_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using texture_test::EncodeJpeg;
using texture_test::TBytes;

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
        EXPECT_EQ(LoadJpegImage("scans.jpg", 1024, &pixels, &width, &height, &side), c.loads);
        EXPECT_EQ(pixels != nullptr, c.loads);
        if (c.loads) {
            EXPECT_EQ(width, 64);
            EXPECT_EQ(side, 64);
        }
        FreeJpegPixels(pixels);
    }
}

} // namespace
