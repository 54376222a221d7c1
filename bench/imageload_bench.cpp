// Loading a 1024 x 1024 PNG and JPEG into texture data, as a texture file is loaded: read from an
// engine file, decoded and uploaded to a surface of a headless display; and the decode alone. The
// images are a smooth gradient under noise, so both compress as photographs do. Also a 16 x 16 PNG
// whose image data inflates 256 MB past its rows, loaded the same way.
#include "bench/benchpng.h"
#include "engine/core/knownfiles.h"
#include "engine/media/directx.h"
#include "engine/media/dxdisplayhandler.h"
#include "engine/media/dxtexturedata.h"
#include "engine/media/imageload.h"
#include "engine/media/renderer.h"
#include "platform/win32/windows.h"
#include "tests/fixtures/pngtrail.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <png.h>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 1024;

// Builds an interleaved RGB image, 3 bytes per pixel, row by row. Red follows x, green follows y
// and blue follows their sum, each with the same noise added. For example, at x = 400 and y = 200,
// before noise, red is 100, green is 50 and blue is 75.
std::vector<uint8_t> MakeRgb() {
    std::vector<uint8_t> rgb(static_cast<size_t>(kSide) * kSide * 3);
    uint32_t seed = 12345;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // A linear congruential step from a fixed seed, so every call yields the same bytes
            // and runs stay comparable.
            seed = seed * 1664525u + 1013904223u;
            // Takes the top 4 bits of the state, 0 to 15, and shifts them to -8 to 7.
            const int noise = static_cast<int>((seed >> 24) & 15) - 8;
            uint8_t* p = &rgb[(static_cast<size_t>(y) * kSide + static_cast<size_t>(x)) * 3];
            // The clamp stops the noise from wrapping: at x = 0 with noise -8 the sum -8 becomes
            // 0, not 248.
            p[0] = static_cast<uint8_t>(std::clamp(x / 4 + noise, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(y / 4 + noise, 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp((x + y) / 8 + noise, 0, 255));
        }
    }
    return rgb;
}

// Writes an 8-bit, non-interlaced RGB PNG of kSide x kSide into memory, one row per call.
std::vector<uint8_t> EncodePng(const std::vector<uint8_t>& rgb) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> out;
    // The write callback appends each block that libpng emits to `out`, reached through the io
    // pointer. No flush function is given.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t length) {
            auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < kSide; ++y) {
        png_write_row(png, rgb.data() + static_cast<size_t>(y) * kSide * 3);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Encodes the same pixels as a JPEG at quality 90 into a buffer that libjpeg allocates.
std::vector<uint8_t> EncodeJpeg(const std::vector<uint8_t>& rgb) {
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows `buffer` and sets `size`. After finishing, the bytes are copied
    // into the vector and the buffer is released with free.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = kSide;
    info.image_height = kSide;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    // next_scanline advances by one with each written row, which ends the loop after the last row.
    while (info.next_scanline < info.image_height) {
        auto* row =
            const_cast<JSAMPROW>(rgb.data() + static_cast<size_t>(info.next_scanline) * kSide * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// A menu background of 3 MB whose image data inflated to 3 GB kept the loading screen up for 10 s:
// a small image, and image data that inflates far past its rows.
std::vector<uint8_t> InflatingPng() {
    std::vector<uint8_t> rgb(16 * 16 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) {
        // A ramp whose values wrap modulo 256 once i * 7 passes 255.
        rgb[i] = static_cast<uint8_t>(i * 7);
    }
    // The four-argument EncodePng, given the size and pixel format, makes a valid 16 x 16 PNG.
    const std::vector<uint8_t> honest = ::EncodePng(16, 16, PNG_FORMAT_RGB, rgb);
    // The valid file gets image data that inflates 256 MB, that is 256 << 20 bytes, past its rows.
    const std::string file = png_trail::WithInflatingData(std::string(honest.begin(), honest.end()),
                                                          std::size_t{256} << 20);
    return {file.begin(), file.end()};
}

// The files and a display, made once for all benchmarks.
struct TFixture {
    // MakeRgb is deterministic, so both encoders see identical pixels even though each call builds
    // them afresh.
    TFixture() : png(EncodePng(MakeRgb())), jpeg(EncodeJpeg(MakeRgb())), inflating(InflatingPng()) {
        // The bytes are registered under engine paths so that the loads read them as engine files.
        // The vectors stay in the fixture for the program's life.
        RegisterMemoryFile("bench/image.png", png.data(), static_cast<unsigned>(png.size()));
        RegisterMemoryFile("bench/image.jpg", jpeg.data(), static_cast<unsigned>(jpeg.size()));
        RegisterMemoryFile("bench/inflating.png", inflating.data(),
                           static_cast<unsigned>(inflating.size()));
        // The 0 keeps any video driver already chosen in the environment.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = "ImageBench";
        RegisterClassA(&windowClass);
        // A 64 x 64 popup window that gives the display context a target.
        HWND window = CreateWindowExA(0, "ImageBench", "bench", WS_POPUP | WS_VISIBLE, 0, 0, 64, 64,
                                      nullptr, nullptr, nullptr, nullptr);
        TPlatformData& data = TRenderer::Instance()->GetDisplayHandler().GetData();
        // Records whether the context came up; the texture benchmarks skip their runs when it did
        // not.
        displayReady = data.mContext->Create(window, false, 64, 64, 32, TDXContext::kAlways);
        // Copies the context's objects into the renderer's display data, where the texture upload
        // finds them.
        data.mDirectDraw = data.mContext->GetDirectDraw();
        data.mDirect3D = data.mContext->GetDirect3D();
        data.mDevice = data.mContext->GetDevice();
    }

    std::vector<uint8_t> png;
    std::vector<uint8_t> jpeg;
    std::vector<uint8_t> inflating;
    bool displayReady = false;
};

// Built on first use, then shared by every benchmark after that.
TFixture& Fixture() {
    static TFixture fixture;
    return fixture;
}

// Each iteration loads into a fresh texture data that is destroyed at the iteration's end. The
// bytes processed are the encoded file's size per iteration.
void LoadTexture(benchmark::State& state, const char* path, size_t fileBytes) {
    if (!Fixture().displayReady) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        TDxTextureData texture;
        if (!texture.LoadImage(path, "")) {
            state.SkipWithError("load failed");
            return;
        }
        benchmark::DoNotOptimize(texture.GetSurface());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(fileBytes));
}

void LoadPngTexture(benchmark::State& state) {
    LoadTexture(state, "bench/image.png", Fixture().png.size());
}
BENCHMARK(LoadPngTexture)->Unit(benchmark::kMillisecond);

void LoadJpegTexture(benchmark::State& state) {
    LoadTexture(state, "bench/image.jpg", Fixture().jpeg.size());
}
BENCHMARK(LoadJpegTexture)->Unit(benchmark::kMillisecond);

void LoadInflatingPngTexture(benchmark::State& state) {
    LoadTexture(state, "bench/inflating.png", Fixture().inflating.size());
}
BENCHMARK(LoadInflatingPngTexture)->Unit(benchmark::kMillisecond);

void DecodePngOnly(benchmark::State& state) {
    // Called only so that the files are registered before the first decode.
    Fixture();
    for (auto _ : state) {
        uint32_t* pixels = nullptr;
        int width = 0;
        int height = 0;
        int side = 0;
        bool alpha = false;
        if (!LoadPngImage("bench/image.png", kSide, true, &pixels, &width, &height, &side,
                          &alpha)) {
            state.SkipWithError("decode failed");
            return;
        }
        // Reading a pixel keeps the decode from being optimised away.
        benchmark::DoNotOptimize(pixels[side * side - 1]);
        FreePngPixels(pixels);
    }
}
BENCHMARK(DecodePngOnly)->Unit(benchmark::kMillisecond);

void DecodeJpegOnly(benchmark::State& state) {
    Fixture();
    for (auto _ : state) {
        uint32_t* pixels = nullptr;
        int width = 0;
        int height = 0;
        int side = 0;
        if (!LoadJpegImage("bench/image.jpg", kSide, true, &pixels, &width, &height, &side)) {
            state.SkipWithError("decode failed");
            return;
        }
        benchmark::DoNotOptimize(pixels[side * side - 1]);
        FreeJpegPixels(pixels);
    }
}
BENCHMARK(DecodeJpegOnly)->Unit(benchmark::kMillisecond);

} // namespace
