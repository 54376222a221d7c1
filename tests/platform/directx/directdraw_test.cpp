#include "tests/platform/directx/ddtest.h"

#include "platform/directx/pixelformat.h"
#include "platform/win32/wingdi.h"

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define STELLAGRIM_ASAN_COUNTS
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STELLAGRIM_ASAN_COUNTS
#endif
#endif
#ifdef STELLAGRIM_ASAN_COUNTS
// The sanitizer's own count of the bytes in use (its interface header is not always installed).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using ddtest::EmptyDesc;
using ddtest::FillFx;
using ddtest::Format;
using ddtest::PixelAt;
using ddtest::TRef;
using ddtest::WritePixels;

// Adds nothing to TDirectDrawTest; it only gives the tests below the DirectDraw fixture name.
class DirectDraw : public ddtest::TDirectDrawTest {};

// Channels keep their top bits, and decoding widens them by repeating those bits. For example,
// green 0x80 in 6 bits is 32, and 32<<2 | 32>>4 = 0x82. A layout without alpha drops the input
// alpha (0x12 here) and decodes as opaque 0xFF.
TEST(PixelLayouts, ChannelsKeepTheirTopBitsAndWidenByRepeating) {
    using standin::detail::DecodePixel;
    using standin::detail::EncodePixel;
    using standin::detail::LayoutFromDD;
    using standin::detail::TPixelLayout;
    // argb is the input colour, raw is the expected encoding, and back is what decoding raw must
    // give.
    struct TCase {
        const char* name;
        DDPIXELFORMAT format;
        std::uint32_t argb;
        DWORD raw;
        std::uint32_t back;
    };
    // X1R5G5B5 gives green 5 bits: 0x80 -> 16 -> 16<<3 | 16>>2 = 0x84. A 1-bit alpha keeps only
    // the top bit, so 0x80 sets 0x8000 and 0x7F decodes as alpha 0. A4R4G4B4 keeps nibbles, so
    // 0x80 -> 8 -> 0x88.
    const TCase cases[] = {
        // 0xFF -> 31 -> 0xFF; 0x80 -> 32 -> 0x82; 0x40 -> 8 -> 0x42.
        {"R5G6B5", Format(16, 0xF800, 0x07E0, 0x001F, 0), 0x12FF8040, 0xFC08, 0xFFFF8242},
        {"X1R5G5B5", Format(16, 0x7C00, 0x03E0, 0x001F, 0), 0xFFFF8040, 0x7E08, 0xFFFF8442},
        {"A1R5G5B5", Format(16, 0x7C00, 0x03E0, 0x001F, 0x8000), 0x80FF8040, 0xFE08, 0xFFFF8442},
        {"A1R5G5B5 clear", Format(16, 0x7C00, 0x03E0, 0x001F, 0x8000), 0x7FFF8040, 0x7E08,
         0x00FF8442},
        {"A4R4G4B4", Format(16, 0x0F00, 0x00F0, 0x000F, 0xF000), 0x80FF8040, 0x8F84, 0x88FF8844},
        {"R8G8B8", Format(24, 0xFF0000, 0xFF00, 0xFF, 0), 0x12345678, 0x345678, 0xFF345678},
        {"X8R8G8B8", Format(32, 0xFF0000, 0xFF00, 0xFF, 0), 0x12345678, 0x345678, 0xFF345678},
        {"A8R8G8B8", Format(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), 0x12345678, 0x12345678,
         0x12345678},
    };
    for (const TCase& c : cases) {
        TPixelLayout layout;
        ASSERT_TRUE(LayoutFromDD(c.format, &layout)) << c.name;
        EXPECT_EQ(EncodePixel(c.argb, layout), c.raw) << c.name;
        EXPECT_EQ(DecodePixel(c.raw, layout), c.back) << c.name;
        // The layout must rebuild the exact bytes that Format produced, because the memcmp covers
        // the whole struct and not just the masks.
        const DDPIXELFORMAT again = layout.ToDD();
        EXPECT_EQ(std::memcmp(&again, &c.format, sizeof again), 0) << c.name;
    }
    TPixelLayout layout;
    // This alpha mask 0x8000 overlaps the red mask 0xF800, and the test expects such a layout to
    // be refused.
    EXPECT_FALSE(LayoutFromDD(Format(16, 0xF800, 0x07E0, 0x001F, 0x8000), &layout));
    // An 8-bit layout with these masks is also refused.
    EXPECT_FALSE(LayoutFromDD(Format(8, 0xE0, 0x1C, 0x03, 0), &layout));
}

// Whole rows convert as single pixels do, in every layout, over a length that leaves the vector
// loops a remainder; a z-buffer reads as opaque black.
TEST(PixelLayouts, RowsConvertAsSinglePixelsDo) {
    using standin::detail::DecodePixel;
    using standin::detail::EncodePixel;
    using standin::detail::LayoutFromDD;
    using standin::detail::ReadRaw;
    using standin::detail::TPixelDecoder;
    using standin::detail::TPixelEncoder;
    using standin::detail::TPixelLayout;
    using standin::detail::WriteRaw;
    // The same seven layouts as the table above, so row conversion is checked against every
    // single-pixel case.
    const DDPIXELFORMAT formats[] = {
        Format(16, 0xF800, 0x07E0, 0x001F, 0),         Format(16, 0x7C00, 0x03E0, 0x001F, 0),
        Format(16, 0x7C00, 0x03E0, 0x001F, 0x8000),    Format(16, 0x0F00, 0x00F0, 0x000F, 0xF000),
        Format(24, 0xFF0000, 0xFF00, 0xFF, 0),         Format(32, 0xFF0000, 0xFF00, 0xFF, 0),
        Format(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)};
    // 37 leaves a remainder for a vector width of 2, 4, 8 or 16 (37 mod 16 = 5), so the scalar
    // tail of each row loop runs too.
    constexpr std::size_t kCount = 37;
    // Four bytes for each source pixel, written with WriteRaw so that the byte order matches what
    // ReadRaw reads back below.
    std::vector<std::uint8_t> argb(kCount * 4);
    std::uint32_t seed = 0x12345678u;
    for (std::size_t x = 0; x < kCount; ++x) {
        // A fixed linear congruential sequence, so any failure repeats with the same pixels.
        seed = seed * 1664525u + 1013904223u;
        // Pixel 0 is all ones and pixel 1 all zeros, so the extremes of every channel are always
        // covered.
        WriteRaw(argb.data() + x * 4, 4, x == 0 ? 0xFFFFFFFFu : x == 1 ? 0u : seed);
    }
    for (const DDPIXELFORMAT& format : formats) {
        TPixelLayout layout;
        ASSERT_TRUE(LayoutFromDD(format, &layout));
        SCOPED_TRACE(layout.bits);
        // The buffer is sized by bytes per pixel, for example 37 * 3 = 111 for the 24-bit layout.
        std::vector<std::uint8_t> raw(kCount * layout.bytes);
        TPixelEncoder(layout).Row(argb.data(), raw.data(), kCount, layout.bytes);
        std::vector<std::uint8_t> back(kCount * 4);
        TPixelDecoder(layout).Row(raw.data(), back.data(), kCount, layout.bytes);
        for (std::size_t x = 0; x < kCount; ++x) {
            // The single-pixel EncodePixel is the reference, so the row encoder must agree with it
            // bit for bit, and the row decoder must agree with DecodePixel.
            const DWORD expected = EncodePixel(ReadRaw(argb.data() + x * 4, 4), layout);
            ASSERT_EQ(ReadRaw(raw.data() + x * layout.bytes, layout.bytes), expected) << x;
            ASSERT_EQ(ReadRaw(back.data() + x * 4, 4), DecodePixel(expected, layout)) << x;
        }
    }
    // A depth layout is taken from the 16-bit display layout and marked as depth; even a raw value
    // of all ones decodes as opaque black.
    TPixelLayout depth;
    ASSERT_TRUE(standin::detail::LayoutForDisplayBits(16, &depth));
    depth.depth = true;
    EXPECT_EQ(DecodePixel(0xFFFF, depth), 0xFF000000u);
}

// Full screen on a scripted adapter: a flip chain in the mode's format, drawn with every kind
// of blit and shown by Flip.
TEST_F(DirectDraw, FullScreenFlipChainDrawsAndFlipsInEachDepth) {
    // red, white and rgb are raw values in the mode's format that are written into surfaces;
    // rgbShown is the ARGB that the screen reads back for rgb.
    struct TCase {
        DWORD bits;
        DWORD red;   // raw pure red
        DWORD white; // raw white
        DWORD rgb;   // raw of 0x336699
        // In 32 bits the shown value is rgb with alpha 0xFF; in 16 bits it carries the widening
        // worked out above.
        std::uint32_t rgbShown;
    };
    // 0x33 -> 6 (5 bits) -> 0x31; 0x66 -> 25 (6 bits) -> 0x65; 0x99 -> 19 -> 0x9C.
    const TCase cases[] = {{32, 0xFF0000, 0xFFFFFF, 0x336699, 0xFF336699},
                           {16, 0xF800, 0xFFFF, 0x3333, 0xFF31659C}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.bits);
        TRef<IDirectDrawSurface7> front;
        TRef<IDirectDrawSurface7> back;
        // Sets the 800x600 mode at c.bits and fills front with the primary and back with its back
        // buffer.
        OpenFullScreen(800, 600, c.bits, front, back);
        // An ASSERT inside the helper only returns from the helper, so the test checks for it and
        // stops here.
        if (HasFatalFailure()) {
            return;
        }
        // The mode change is seen through the GDI and user32 calls, not only through DirectDraw.
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
        EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
        HDC screen = GetDC(nullptr);
        EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), static_cast<int>(c.bits));
        ReleaseDC(nullptr, screen);

        DDSURFACEDESC2 desc = EmptyDesc();
        ASSERT_EQ(back->GetSurfaceDesc(&desc), DD_OK);
        EXPECT_EQ(desc.dwWidth, 800u);
        EXPECT_EQ(desc.dwHeight, 600u);
        EXPECT_EQ(desc.ddpfPixelFormat.dwRGBBitCount, c.bits);
        EXPECT_NE(desc.ddsCaps.dwCaps & DDSCAPS_BACKBUFFER, 0u);

        // FillFx takes a raw value in the target's format, so red is 0xF800 in 16 bits and
        // 0xFF0000 in 32.
        DDBLTFX fx = FillFx(c.red);
        ASSERT_EQ(back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
        // A 2x2 pattern copied at (10, 10) and stretched to 4x4 at (100, 100).
        TRef<IDirectDrawSurface7> pattern(MakeSurface(2, 2, nullptr));
        // Row-major: (0,0) white, (1,0) rgb, (0,1) rgb, (1,1) white.
        WritePixels(pattern.Get(), 2, 2, {c.white, c.rgb, c.rgb, c.white});
        // Unscaled copy, so (11,10) holds pattern (1,0) and (12,10) lies past the 2x2 area and
        // stays red.
        ASSERT_EQ(back->BltFast(10, 10, pattern.Get(), nullptr, DDBLTFAST_WAIT), DD_OK);
        RECT stretched{100, 100, 104, 104};
        // Stretched 2x2 to 4x4, each source pixel covers a 2x2 block. (102,100) is therefore rgb,
        // (103,103) is white, and the right and bottom edges are exclusive, so (104,104) stays
        // red.
        ASSERT_EQ(back->Blt(&stretched, pattern.Get(), nullptr, DDBLT_WAIT, nullptr), DD_OK);
        EXPECT_EQ(PixelAt(back.Get(), 11, 10), c.rgb);
        EXPECT_EQ(PixelAt(back.Get(), 12, 10), c.red);

        // Flip is called on the front surface; the front then shows the back buffer's drawing.
        ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
        // With a null window, ReadScreen returns the whole screen as 800x600 ARGB pixels.
        const standin::TScreenImage shown = standin::ReadScreen(nullptr);
        ASSERT_EQ(shown.width, 800);
        ASSERT_EQ(shown.height, 600);
        auto at = [&shown](int x, int y) { return shown.pixels[y * 800 + x]; };
        EXPECT_EQ(at(0, 0), 0xFFFF0000u);
        EXPECT_EQ(at(10, 10), 0xFFFFFFFFu);
        EXPECT_EQ(at(11, 10), c.rgbShown);
        EXPECT_EQ(at(10, 11), c.rgbShown);
        EXPECT_EQ(at(100, 100), 0xFFFFFFFFu);
        EXPECT_EQ(at(101, 101), 0xFFFFFFFFu);
        EXPECT_EQ(at(102, 100), c.rgbShown);
        EXPECT_EQ(at(103, 103), 0xFFFFFFFFu);
        EXPECT_EQ(at(104, 104), 0xFFFF0000u);
        // What the front showed is now the back buffer's.
        EXPECT_EQ(PixelAt(back.Get(), 11, 10), 0u);

        // Once both surfaces and the DirectDraw object are released, the screen reports the
        // 1024-wide desktop again, so the next case starts from the desktop mode.
        back.Reset();
        front.Reset();
        mDirectDraw.Reset();
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    }
}

// A window on a 1024x768 desktop: the primary is the whole desktop, a clipper keeps blits in
// the window, and the back buffer is shown with a Blt to the client area on screen.
TEST_F(DirectDraw, WindowedPresentShowsTheBackBufferInTheClientArea) {
    // The client area lands at (100,80) with size 96x64, which is the same rectangle used as
    // onScreen below.
    HWND window = MakeWindow(100, 80, 96, 64);
    TRef<IDirectDrawSurface7> primary;
    OpenWindowed(window, primary);
    ASSERT_FALSE(HasFatalFailure());
    DDSURFACEDESC2 desc = EmptyDesc();
    ASSERT_EQ(primary->GetSurfaceDesc(&desc), DD_OK);
    // A windowed primary covers the whole 1024x768 desktop, not just the window.
    EXPECT_EQ(desc.dwWidth, 1024u);
    EXPECT_EQ(desc.dwHeight, 768u);
    TRef<IDirectDrawClipper> clipper;
    ASSERT_EQ(mDirectDraw->CreateClipper(0, clipper.Out(), nullptr), DD_OK);
    // The clipper follows the window, and setting it on the primary limits every Blt to the client
    // area.
    ASSERT_EQ(clipper->SetHWnd(0, window), DD_OK);
    ASSERT_EQ(primary->SetClipper(clipper.Get()), DD_OK);

    // No pixel format is given, so the back buffer uses the default 32-bit format and the fills
    // below are raw 32-bit colours.
    TRef<IDirectDrawSurface7> back(
        MakeSurface(96, 64, nullptr, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE));
    DDBLTFX fx = FillFx(0x203040);
    ASSERT_EQ(back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    // Rows 20 to 27 across the full width; at(95,24) falls inside this band.
    RECT band{0, 20, 96, 28};
    fx = FillFx(0xE0C000);
    ASSERT_EQ(back->Blt(&band, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    // A 4x4 checker of 16-bit pixels, stretched three times onto the 32-bit back buffer.
    const DDPIXELFORMAT r5g6b5 = Format(16, 0xF800, 0x07E0, 0x001F, 0);
    TRef<IDirectDrawSurface7> checker(MakeSurface(4, 4, &r5g6b5));
    std::vector<DWORD> cells(16);
    for (int i = 0; i < 16; ++i) {
        // (i + i/4) % 2 equals (row + column) % 2, so the cells alternate white 0xFFFF and blue
        // 0x001F, starting with white at (0,0).
        cells[i] = ((i + i / 4) % 2 == 0) ? 0xFFFF : 0x001F;
    }
    WritePixels(checker.Get(), 4, 4, cells);
    // 4x4 onto 12x12 is a scale of 3. (43,32) is cell (1,0), which is blue, and (44,35) is cell
    // (1,1), which is white.
    RECT big{40, 32, 52, 44};
    ASSERT_EQ(back->Blt(&big, checker.Get(), nullptr, DDBLT_WAIT, nullptr), DD_OK);
    // Unscaled at (80,4), so (81,4) is cell (1,0), which is blue.
    ASSERT_EQ(back->BltFast(80, 4, checker.Get(), nullptr, DDBLTFAST_WAIT), DD_OK);

    // Reads and clears the present count, so only the Blt below is counted.
    standin::TakePresentCount();
    RECT onScreen{100, 80, 196, 144};
    // DDBLTFX_NOTEARING only takes effect through DDBLT_DDFX, which the Blt below passes.
    DDBLTFX noTearing{};
    noTearing.dwSize = sizeof noTearing;
    noTearing.dwDDFX = DDBLTFX_NOTEARING;
    ASSERT_EQ(primary->Blt(&onScreen, back.Get(), nullptr, DDBLT_WAIT | DDBLT_DDFX, &noTearing),
              DD_OK);
    // The Blt to the primary presents exactly one picture.
    EXPECT_EQ(standin::TakePresentCount(), 1);

    // With a window, ReadScreen returns just its client area, 96x64.
    const standin::TScreenImage shown = standin::ReadScreen(window);
    ASSERT_EQ(shown.width, 96);
    ASSERT_EQ(shown.height, 64);
    auto at = [&shown](int x, int y) { return shown.pixels[y * 96 + x]; };
    EXPECT_EQ(at(0, 0), 0xFF203040u);
    EXPECT_EQ(at(95, 24), 0xFFE0C000u);
    EXPECT_EQ(at(40, 32), 0xFFFFFFFFu);
    EXPECT_EQ(at(43, 32), 0xFF0000FFu);
    EXPECT_EQ(at(44, 35), 0xFFFFFFFFu);
    EXPECT_EQ(at(81, 4), 0xFF0000FFu);
    // The whole client area is also compared with a stored reference image.
    ddtest::ExpectGolden(shown, "windowed_present.png");
}

// Client area at (200,100), size 50x40, so the covered pixels are 200..249 and 100..139.
TEST_F(DirectDraw, ClipperKeepsBlitsInsideTheWindowsClientArea) {
    HWND window = MakeWindow(200, 100, 50, 40);
    TRef<IDirectDrawSurface7> primary;
    OpenWindowed(window, primary);
    ASSERT_FALSE(HasFatalFailure());
    DDBLTFX fx = FillFx(0x111111);
    // This fill comes before the clipper is set, so it covers the whole desktop; anything left at
    // 0x111111 afterwards was clipped away.
    ASSERT_EQ(primary->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    TRef<IDirectDrawClipper> clipper;
    ASSERT_EQ(mDirectDraw->CreateClipper(0, clipper.Out(), nullptr), DD_OK);
    ASSERT_EQ(clipper->SetHWnd(0, window), DD_OK);
    ASSERT_EQ(primary->SetClipper(clipper.Get()), DD_OK);

    TRef<IDirectDrawSurface7> source(MakeSurface(100, 100, nullptr));
    fx = FillFx(0xABCDEF);
    ASSERT_EQ(source->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    // Larger than the client area on every side.
    RECT around{180, 80, 280, 180};
    ASSERT_EQ(primary->Blt(&around, source.Get(), nullptr, DDBLT_WAIT, nullptr), DD_OK);
    // A colour fill with no rectangle is clipped to the client area as well.
    ASSERT_EQ(primary->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);

    EXPECT_EQ(PixelAt(primary.Get(), 200, 100), 0xABCDEFu);
    EXPECT_EQ(PixelAt(primary.Get(), 249, 139), 0xABCDEFu);
    // These are points one pixel outside each edge and the two desktop corners.
    for (const POINT outside : {POINT{199, 100}, POINT{200, 99}, POINT{250, 120}, POINT{220, 140},
                                POINT{0, 0}, POINT{1023, 767}}) {
        EXPECT_EQ(PixelAt(primary.Get(), outside.x, outside.y), 0x111111u)
            << outside.x << "," << outside.y;
    }
    // BltFast cannot clip.
    EXPECT_EQ(primary->BltFast(200, 100, source.Get(), nullptr, DDBLTFAST_WAIT),
              DDERR_BLTFASTCANTCLIP);
}

TEST_F(DirectDraw, LostSurfacesRefuseWorkUntilRestored) {
    TRef<IDirectDrawSurface7> front;
    TRef<IDirectDrawSurface7> back;
    OpenFullScreen(800, 600, 32, front, back);
    ASSERT_FALSE(HasFatalFailure());
    TRef<IDirectDrawSurface7> plain(MakeSurface(16, 16, nullptr, DDSCAPS_OFFSCREENPLAIN));
    // The description is saved so the test can check that restoring rebuilds the surface exactly
    // as it was.
    DDSURFACEDESC2 before = EmptyDesc();
    ASSERT_EQ(plain->GetSurfaceDesc(&before), DD_OK);

    // Marks every surface lost at once. Each call below must then report DDERR_SURFACELOST, even
    // IsLost.
    standin::LoseAllSurfaces();
    DDBLTFX fx = FillFx(0);
    DDSURFACEDESC2 locked = EmptyDesc();
    EXPECT_EQ(back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx),
              DDERR_SURFACELOST);
    EXPECT_EQ(back->BltFast(0, 0, plain.Get(), nullptr, DDBLTFAST_WAIT), DDERR_SURFACELOST);
    EXPECT_EQ(plain->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
    EXPECT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DDERR_SURFACELOST);
    EXPECT_EQ(front->GetFlipStatus(DDGFS_ISFLIPDONE), DDERR_SURFACELOST);
    EXPECT_EQ(plain->IsLost(), DDERR_SURFACELOST);
    // The cooperative level is still fine, so a program that sees lost surfaces can restore them
    // straight away.
    EXPECT_EQ(mDirectDraw->TestCooperativeLevel(), DD_OK);

    ASSERT_EQ(mDirectDraw->RestoreAllSurfaces(), DD_OK);
    EXPECT_EQ(plain->IsLost(), DD_OK);
    EXPECT_EQ(back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    EXPECT_EQ(back->BltFast(0, 0, plain.Get(), nullptr, DDBLTFAST_WAIT), DD_OK);
    EXPECT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    ASSERT_EQ(plain->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(plain->Unlock(nullptr), DD_OK);
    DDSURFACEDESC2 after = EmptyDesc();
    ASSERT_EQ(plain->GetSurfaceDesc(&after), DD_OK);
    // The restored surface keeps every byte of its description.
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);

    // Restore on one surface: the front brings its back buffer with it.
    standin::LoseAllSurfaces();
    // Restoring the front also restores its attached back buffer, but not any unrelated surface.
    EXPECT_EQ(front->Restore(), DD_OK);
    EXPECT_EQ(back->IsLost(), DD_OK);
    EXPECT_EQ(plain->IsLost(), DDERR_SURFACELOST);
}

// Opens full screen at 800x600x16. Both simulated events below go through TestCooperativeLevel.
TEST_F(DirectDraw, FocusLossAndModeChangeAnswerTestCooperativeLevel) {
    TRef<IDirectDrawSurface7> front;
    TRef<IDirectDrawSurface7> back;
    OpenFullScreen(800, 600, 16, front, back);
    ASSERT_FALSE(HasFatalFailure());

    // Losing focus in exclusive mode gives up exclusive mode and loses the surfaces. Restoring is
    // refused until focus returns.
    standin::SimulateFocusChange(false);
    EXPECT_EQ(mDirectDraw->TestCooperativeLevel(), DDERR_NOEXCLUSIVEMODE);
    EXPECT_EQ(front->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(mDirectDraw->RestoreAllSurfaces(), DDERR_NOEXCLUSIVEMODE);
    standin::SimulateFocusChange(true);
    EXPECT_EQ(mDirectDraw->TestCooperativeLevel(), DD_OK);
    EXPECT_EQ(mDirectDraw->RestoreAllSurfaces(), DD_OK);
    EXPECT_EQ(front->IsLost(), DD_OK);

    // A mode change made from outside leaves the program in the wrong mode. Restore is refused,
    // and the screen metrics already show the new 1024 width.
    standin::SimulateDisplayModeChange(standin::TDisplayMode{1024, 768, 32, 60});
    EXPECT_EQ(mDirectDraw->TestCooperativeLevel(), DDERR_WRONGMODE);
    EXPECT_EQ(front->Restore(), DDERR_WRONGMODE);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
}

TEST_F(DirectDraw, FocusLossOfAWindowedProgramLosesNothing) {
    HWND window = MakeWindow(0, 0, 32, 32);
    *mDirectDraw.Out() = Create();
    // A normal-level program holds no exclusive mode, so focus loss leaves both the level and the
    // surfaces intact.
    ASSERT_EQ(mDirectDraw->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
    TRef<IDirectDrawSurface7> plain(MakeSurface(8, 8, nullptr));
    standin::SimulateFocusChange(false);
    EXPECT_EQ(mDirectDraw->TestCooperativeLevel(), DD_OK);
    EXPECT_EQ(plain->IsLost(), DD_OK);
}

// SetFault names an object (or null) and a method, and the matching call returns the given HRESULT
// instead of running.
TEST_F(DirectDraw, FaultTableFailsTheChosenCall) {
    TRef<IDirectDrawSurface7> front;
    TRef<IDirectDrawSurface7> back;
    OpenFullScreen(800, 600, 32, front, back);
    ASSERT_FALSE(HasFatalFailure());

    standin::SetFault(front.Get(), "IDirectDrawSurface7::Flip", DDERR_WASSTILLDRAWING);
    // The fault is keyed to the front surface, so the back buffer's Flip runs normally and returns
    // its usual refusal.
    EXPECT_EQ(back->Flip(nullptr, DDFLIP_WAIT), DDERR_NOTFLIPPABLE); // another object
    EXPECT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DDERR_WASSTILLDRAWING);
    // By default the fault fires once; the following call succeeds.
    EXPECT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK); // once

    // With a null object and a false fourth argument, the fault here fails the call on both
    // surfaces and stays until ClearFaults.
    standin::SetFault(nullptr, "IDirectDrawSurface7::GetFlipStatus", DDERR_WASSTILLDRAWING, false);
    EXPECT_EQ(front->GetFlipStatus(DDGFS_ISFLIPDONE), DDERR_WASSTILLDRAWING);
    EXPECT_EQ(back->GetFlipStatus(DDGFS_ISFLIPDONE), DDERR_WASSTILLDRAWING);
    standin::ClearFaults();
    EXPECT_EQ(front->GetFlipStatus(DDGFS_ISFLIPDONE), DD_OK);

    standin::SetFault(mDirectDraw.Get(), "IDirectDraw7::TestCooperativeLevel",
                      DDERR_EXCLUSIVEMODEALREADYSET);
    EXPECT_EQ(mDirectDraw->TestCooperativeLevel(), DDERR_EXCLUSIVEMODEALREADYSET);
    EXPECT_EQ(mDirectDraw->TestCooperativeLevel(), DD_OK);

    // Free functions are matched by name too. On the injected failure the out pointer stays null.
    standin::SetFault(nullptr, "DirectDrawCreateEx", E_FAIL);
    void* object = nullptr;
    EXPECT_EQ(DirectDrawCreateEx(nullptr, &object, IID_IDirectDraw7, nullptr), E_FAIL);
    EXPECT_EQ(object, nullptr);
}

TEST_F(DirectDraw, VideoMemoryBudgetRefusesWhatDoesNotFit) {
    // The adapter's video memory budget is 1 MiB, that is 1048576 bytes.
    standin::SetAdapters({ddtest::ScriptedAdapter(1u << 20)});
    HWND window = MakeWindow(0, 0, 32, 32);
    *mDirectDraw.Out() = Create();
    ASSERT_EQ(mDirectDraw->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
    DDSCAPS2 caps{};
    caps.dwCaps = DDSCAPS_VIDEOMEMORY;
    DWORD total = 0;
    DWORD free = 0;
    ASSERT_EQ(mDirectDraw->GetAvailableVidMem(&caps, &total, &free), DD_OK);
    EXPECT_EQ(total, 1u << 20);
    EXPECT_EQ(free, 1u << 20);

    // 256 x 256 x 4 bytes: a quarter of the budget each.
    std::vector<TRef<IDirectDrawSurface7>> held(4);
    for (auto& surface : held) {
        *surface.Out() =
            MakeSurface(256, 256, nullptr, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY);
    }
    ASSERT_EQ(mDirectDraw->GetAvailableVidMem(&caps, &total, &free), DD_OK);
    EXPECT_EQ(free, 0u);
    EXPECT_EQ(standin::UsedVideoMemory(), 1u << 20);

    DDSURFACEDESC2 desc = EmptyDesc();
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = 16;
    desc.dwHeight = 16;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
    IDirectDrawSurface7* refused = nullptr;
    // Even a 16x16 surface no longer fits. The call fails and leaves the out pointer null.
    EXPECT_EQ(mDirectDraw->CreateSurface(&desc, &refused, nullptr), DDERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(refused, nullptr);
    // Without a memory asked for, it goes to system memory; in system memory it is not charged.
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    TRef<IDirectDrawSurface7> texture;
    ASSERT_EQ(mDirectDraw->CreateSurface(&desc, texture.Out(), nullptr), DD_OK);
    DDSCAPS2 got{};
    texture->GetCaps(&got);
    EXPECT_NE(got.dwCaps & DDSCAPS_SYSTEMMEMORY, 0u);

    // Releasing one surface gives back exactly its 262144 bytes.
    held[0].Reset();
    ASSERT_EQ(mDirectDraw->GetAvailableVidMem(&caps, &total, &free), DD_OK);
    EXPECT_EQ(free, 256u * 256u * 4u);
    DDCAPS driverCaps{};
    driverCaps.dwSize = sizeof driverCaps;
    // GetCaps reports the same total and free amounts as GetAvailableVidMem.
    ASSERT_EQ(mDirectDraw->GetCaps(&driverCaps, nullptr), DD_OK);
    EXPECT_EQ(driverCaps.dwVidMemTotal, 1u << 20);
    EXPECT_EQ(driverCaps.dwVidMemFree, 256u * 256u * 4u);

    // Letting go of the DirectDraw object gives back what its surfaces held.
    mDirectDraw.Reset();
    EXPECT_EQ(standin::UsedVideoMemory(), 0u);
    EXPECT_EQ(held[1]->IsLost(), DDERR_INVALIDOBJECT);
}

// A released surface leaves nothing behind in the books the stand-in keeps of surfaces: a program
// that makes and drops images as it goes holds no more after a thousand than after a few.
TEST_F(DirectDraw, ReleasedSurfacesLeaveNoMemoryBehind) {
#ifdef STELLAGRIM_ASAN_COUNTS
    HWND window = MakeWindow(0, 0, 32, 32);
    *mDirectDraw.Out() = Create();
    ASSERT_EQ(mDirectDraw->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
    // Each TRef releases its surface at the end of its loop iteration, so at most one surface is
    // alive at a time.
    const auto makeAndDrop = [this](int count) {
        for (int i = 0; i < count; ++i) {
            TRef<IDirectDrawSurface7> surface(MakeSurface(8, 8, nullptr));
            // ASSERT_TRUE inside the lambda only returns from the lambda, so after a failure the
            // test still takes its measurements.
            ASSERT_TRUE(surface);
        }
    };
    // A warm-up of 16 surfaces, so one-time allocations happen before the first count is taken.
    makeAndDrop(16);
    const auto before = static_cast<long long>(__sanitizer_get_current_allocated_bytes());
    makeAndDrop(1000);
    const auto after = static_cast<long long>(__sanitizer_get_current_allocated_bytes());
    // 16 KiB over 1000 surfaces allows about 16 bytes of growth per surface.
    EXPECT_LT(after - before, 16 * 1024);
#else
    GTEST_SKIP() << "measured with the address sanitizer's count of bytes in use";
#endif
}

TEST_F(DirectDraw, EnumeratesTheScriptedModesAndAdapters) {
    standin::TAdapter second = ddtest::ScriptedAdapter();
    // A different Data1 gives the second adapter its own GUID, so DirectDrawCreateEx can pick it.
    second.guid.Data1 = 0x99;
    second.description = "Second Adapter";
    second.modes = {{1280, 1024, 32, 60}};
    standin::SetAdapters({ddtest::ScriptedAdapter(), second});

    struct TSeen {
        std::vector<std::string> names;
        std::vector<GUID> guids;
    } seen;
    // A null GUID is stored as a value-initialized GUID, which keeps guids in step with names.
    auto collect = [](GUID* guid, char* description, char*, void* context, HMONITOR) -> BOOL {
        auto* into = static_cast<TSeen*>(context);
        into->names.emplace_back(description);
        into->guids.push_back(guid != nullptr ? *guid : GUID{});
        return TRUE;
    };
    // Without flags only the primary display driver is listed; DDENUM_ATTACHEDSECONDARYDEVICES
    // adds the scripted adapters, so guids[2] is the second adapter.
    ASSERT_EQ(DirectDrawEnumerateExA(collect, &seen, 0), DD_OK);
    EXPECT_EQ(seen.names, (std::vector<std::string>{"Primary Display Driver"}));
    seen = TSeen{};
    ASSERT_EQ(DirectDrawEnumerateExA(collect, &seen, DDENUM_ATTACHEDSECONDARYDEVICES), DD_OK);
    EXPECT_EQ(seen.names, (std::vector<std::string>{"Primary Display Driver", "Scripted Adapter",
                                                    "Second Adapter"}));

    void* object = nullptr;
    ASSERT_EQ(DirectDrawCreateEx(&seen.guids[2], &object, IID_IDirectDraw7, nullptr), DD_OK);
    TRef<IDirectDraw7> onSecond(static_cast<IDirectDraw7*>(object));
    DDDEVICEIDENTIFIER2 identifier{};
    ASSERT_EQ(onSecond->GetDeviceIdentifier(&identifier, 0), DD_OK);
    EXPECT_STREQ(identifier.szDescription, "Second Adapter");
    // A GUID that matches no adapter is refused with DDERR_INVALIDDIRECTDRAWGUID.
    GUID unknown{0xDEAD, 0, 0, {}};
    EXPECT_EQ(DirectDrawCreateEx(&unknown, &object, IID_IDirectDraw7, nullptr),
              DDERR_INVALIDDIRECTDRAWGUID);

    *mDirectDraw.Out() = Create();
    std::vector<std::string> modes;
    auto listMode = [](DDSURFACEDESC2* desc, void* context) -> HRESULT {
        static_cast<std::vector<std::string>*>(context)->push_back(
            std::to_string(desc->dwWidth) + "x" + std::to_string(desc->dwHeight) + "x" +
            std::to_string(desc->ddpfPixelFormat.dwRGBBitCount) + "@" +
            std::to_string(desc->dwRefreshRate));
        return DDENUMRET_OK;
    };
    // Without DDEDM_REFRESHRATES each size and depth is listed once, with a refresh rate of 0.
    ASSERT_EQ(mDirectDraw->EnumDisplayModes(0, nullptr, &modes, listMode), DD_OK);
    EXPECT_EQ(modes, (std::vector<std::string>{"640x480x16@0", "800x600x16@0", "800x600x32@0",
                                               "1024x768x32@0"}));
    modes.clear();
    DDSURFACEDESC2 filter = EmptyDesc();
    // Only the width filters. With DDEDM_REFRESHRATES, 800x600x32 appears once for each rate, at
    // 60 and at 75.
    filter.dwFlags = DDSD_WIDTH;
    filter.dwWidth = 800;
    ASSERT_EQ(mDirectDraw->EnumDisplayModes(DDEDM_REFRESHRATES, &filter, &modes, listMode), DD_OK);
    EXPECT_EQ(modes, (std::vector<std::string>{"800x600x16@60", "800x600x32@60", "800x600x32@75"}));
}

TEST_F(DirectDraw, SystemMetricsAndDeviceCapsFollowTheDisplayMode) {
    HWND window = MakeWindow(0, 0, 32, 32);
    *mDirectDraw.Out() = Create();
    DDSURFACEDESC2 mode = EmptyDesc();
    ASSERT_EQ(mDirectDraw->GetDisplayMode(&mode), DD_OK);
    EXPECT_EQ(mode.dwWidth, 1024u);
    EXPECT_EQ(mode.ddpfPixelFormat.dwRGBBitCount, 32u);
    // Changing the mode needs exclusive full-screen mode first.
    EXPECT_EQ(mDirectDraw->SetDisplayMode(640, 480, 16, 0, 0), DDERR_NOEXCLUSIVEMODE);
    ASSERT_EQ(mDirectDraw->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    // Only the adapter's listed modes are accepted; 640x480x32 and 15 bits at 1024x768 are not
    // among them.
    EXPECT_EQ(mDirectDraw->SetDisplayMode(640, 480, 32, 0, 0), DDERR_INVALIDMODE);
    EXPECT_EQ(mDirectDraw->SetDisplayMode(1024, 768, 15, 0, 0), DDERR_INVALIDMODE);
    ASSERT_EQ(mDirectDraw->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
    MSG changed{};
    // Setting the mode posts WM_DISPLAYCHANGE to the window, with the depth in wParam and
    // MAKELPARAM(width, height) in lParam.
    ASSERT_TRUE(PeekMessageA(&changed, window, WM_DISPLAYCHANGE, WM_DISPLAYCHANGE, PM_REMOVE));
    EXPECT_EQ(changed.wParam, 16u);
    EXPECT_EQ(changed.lParam, MAKELPARAM(640, 480));
    ASSERT_EQ(mDirectDraw->GetDisplayMode(&mode), DD_OK);
    EXPECT_EQ(mode.dwWidth, 640u);
    EXPECT_EQ(mode.ddpfPixelFormat.dwRGBBitCount, 16u);
    // The 16-bit mode reports R5G6B5, with a 6-bit green mask of 0x07E0.
    EXPECT_EQ(mode.ddpfPixelFormat.dwGBitMask, 0x07E0u);
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 480);
    EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 640);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 16);
    EXPECT_EQ(mDirectDraw->TestCooperativeLevel(), DD_OK);
    // Restoring the desktop mode posts a second WM_DISPLAYCHANGE, and the metrics return to
    // 1024x768x32.
    ASSERT_EQ(mDirectDraw->RestoreDisplayMode(), DD_OK);
    ASSERT_TRUE(PeekMessageA(&changed, window, WM_DISPLAYCHANGE, WM_DISPLAYCHANGE, PM_REMOVE));
    EXPECT_EQ(changed.lParam, MAKELPARAM(1024, 768));
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetDeviceCaps(screen, VERTRES), 768);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);
    ReleaseDC(nullptr, screen);
}

TEST_F(DirectDraw, FifteenBitModesAreSetAndReportedAsSixteenWithFiveBitGreen) {
    standin::TAdapter adapter = ddtest::ScriptedAdapter();
    // The only scripted mode has 15 bits.
    adapter.modes = {{320, 240, 15, 60}};
    standin::SetAdapters({adapter});
    HWND window = MakeWindow(0, 0, 32, 32);
    *mDirectDraw.Out() = Create();
    ASSERT_EQ(mDirectDraw->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    // A request for 16 bits is matched to the 15-bit mode, which is reported as 16 bits with 5-bit
    // masks 0x7C00 and 0x03E0.
    ASSERT_EQ(mDirectDraw->SetDisplayMode(320, 240, 16, 0, 0), DD_OK);
    DDSURFACEDESC2 mode = EmptyDesc();
    ASSERT_EQ(mDirectDraw->GetDisplayMode(&mode), DD_OK);
    EXPECT_EQ(mode.ddpfPixelFormat.dwRGBBitCount, 16u);
    EXPECT_EQ(mode.ddpfPixelFormat.dwRBitMask, 0x7C00u);
    EXPECT_EQ(mode.ddpfPixelFormat.dwGBitMask, 0x03E0u);
}

TEST_F(DirectDraw, RefusesWhatItCannotDo) {
    HWND window = MakeWindow(0, 0, 32, 32);
    *mDirectDraw.Out() = Create();
    DDSURFACEDESC2 desc = EmptyDesc();
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface7* surface = nullptr;
    // A primary cannot be made before any cooperative level is set.
    EXPECT_EQ(mDirectDraw->CreateSurface(&desc, &surface, nullptr), DDERR_NOCOOPERATIVELEVELSET);
    // DDSCL_EXCLUSIVE is refused without DDSCL_FULLSCREEN.
    EXPECT_EQ(mDirectDraw->SetCooperativeLevel(window, DDSCL_EXCLUSIVE), DDERR_INVALIDPARAMS);
    // Full screen needs a window.
    EXPECT_EQ(mDirectDraw->SetCooperativeLevel(nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN),
              DDERR_NOHWND);
    ASSERT_EQ(mDirectDraw->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);

    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.dwBackBufferCount = 1;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    // A flip chain needs exclusive mode, so at the normal level it is refused.
    EXPECT_EQ(mDirectDraw->CreateSurface(&desc, &surface, nullptr), DDERR_NOEXCLUSIVEMODE);
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    TRef<IDirectDrawSurface7> primary;
    ASSERT_EQ(mDirectDraw->CreateSurface(&desc, primary.Out(), nullptr), DD_OK);
    // Only one primary may exist at a time.
    EXPECT_EQ(mDirectDraw->CreateSurface(&desc, &surface, nullptr),
              DDERR_PRIMARYSURFACEALREADYEXISTS);

    // An 8-bit format with no colour masks is refused for an offscreen surface.
    const DDPIXELFORMAT paletted = Format(8, 0, 0, 0, 0);
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = 8;
    desc.dwHeight = 8;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    desc.ddpfPixelFormat = paletted;
    EXPECT_EQ(mDirectDraw->CreateSurface(&desc, &surface, nullptr), DDERR_INVALIDPIXELFORMAT);
    // A width of zero is refused as a bad parameter.
    desc.dwWidth = 0;
    EXPECT_EQ(mDirectDraw->CreateSurface(&desc, &surface, nullptr), DDERR_INVALIDPARAMS);

    // A second program cannot take the screen while this one has it.
    HWND other = MakeWindow(0, 0, 32, 32);
    // Exclusive mode is held by this object, so a second DirectDraw object is refused.
    ASSERT_EQ(mDirectDraw->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    TRef<IDirectDraw7> second(Create());
    EXPECT_EQ(second->SetCooperativeLevel(other, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN),
              DDERR_EXCLUSIVEMODEALREADYSET);

    TRef<IDirectDrawSurface7> plain(MakeSurface(8, 8, nullptr));
    TRef<IDirectDrawSurface7> small(MakeSurface(4, 4, nullptr));
    // 6..10 runs past the 8x8 target, so the rectangle is invalid.
    RECT outside{6, 6, 10, 10};
    EXPECT_EQ(plain->Blt(&outside, small.Get(), nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
    // A 4x4 source at (6,6) would also run past the target's edge.
    EXPECT_EQ(plain->BltFast(6, 6, small.Get(), nullptr, DDBLTFAST_WAIT), DDERR_INVALIDRECT);
    // A rectangle of zero width counts as invalid.
    RECT empty{2, 2, 2, 4};
    EXPECT_EQ(plain->Blt(&empty, small.Get(), nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
    // A colour fill without a DDBLTFX has no colour to use.
    EXPECT_EQ(plain->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(plain->Unlock(nullptr), DDERR_NOTLOCKED);
    HDC dc = nullptr;
    // Getting a DC fails on this surface, and Flip fails because it is not part of a flip chain.
    EXPECT_EQ(plain->GetDC(&dc), DDERR_CANTCREATEDC);
    EXPECT_EQ(plain->Flip(nullptr, DDFLIP_WAIT), DDERR_NOTFLIPPABLE);

    // A surface this thread has locked is busy for the blitter.
    DDSURFACEDESC2 locked = EmptyDesc();
    // While this thread holds the lock, both blits into the surface and a second lock are refused
    // as busy, not waited on.
    ASSERT_EQ(plain->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(plain->BltFast(0, 0, small.Get(), nullptr, DDBLTFAST_WAIT), DDERR_SURFACEBUSY);
    EXPECT_EQ(plain->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
    EXPECT_EQ(plain->Unlock(nullptr), DD_OK);
}

TEST_F(DirectDraw, DepthBufferAttachesToTheBackBuffer) {
    TRef<IDirectDrawSurface7> front;
    TRef<IDirectDrawSurface7> back;
    OpenFullScreen(800, 600, 32, front, back);
    ASSERT_FALSE(HasFatalFailure());
    for (DWORD depth : {16u, 24u, 32u}) {
        DDPIXELFORMAT format{};
        format.dwSize = sizeof format;
        format.dwFlags = DDPF_ZBUFFER;
        // A z-buffer format gives only DDPF_ZBUFFER and the bit depth.
        format.dwZBufferBitDepth = depth;
        TRef<IDirectDrawSurface7> z(
            MakeSurface(800, 600, &format, DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY));
        ASSERT_TRUE(z);
        DDPIXELFORMAT got{};
        got.dwSize = sizeof got;
        ASSERT_EQ(z->GetPixelFormat(&got), DD_OK);
        EXPECT_EQ(got.dwZBufferBitDepth, depth);
        // A second attach of the same surface is refused.
        ASSERT_EQ(back->AddAttachedSurface(z.Get()), DD_OK);
        EXPECT_EQ(back->AddAttachedSurface(z.Get()), DDERR_SURFACEALREADYATTACHED);
        DDSCAPS2 caps{};
        caps.dwCaps = DDSCAPS_ZBUFFER;
        TRef<IDirectDrawSurface7> found;
        // The found surface comes back through TRef.Out, so it holds its own reference, and it
        // must be the same object.
        ASSERT_EQ(back->GetAttachedSurface(&caps, found.Out()), DD_OK);
        EXPECT_EQ(found.Get(), z.Get());
        // A new chain for the next depth.
        back.Reset();
        front.Reset();
        DDSURFACEDESC2 desc = EmptyDesc();
        desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        desc.dwBackBufferCount = 1;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
        ASSERT_EQ(mDirectDraw->CreateSurface(&desc, front.Out(), nullptr), DD_OK);
        caps.dwCaps = DDSCAPS_BACKBUFFER;
        ASSERT_EQ(front->GetAttachedSurface(&caps, back.Out()), DD_OK);
    }
    TRef<IDirectDrawSurface7> plain(MakeSurface(8, 8, nullptr));
    // A plain surface cannot attach to the back buffer.
    EXPECT_EQ(back->AddAttachedSurface(plain.Get()), DDERR_CANNOTATTACHSURFACE);
}

// The cursor thread draws on its own surfaces and the front buffer while the main thread fills
// and flips: each surface guards its own pixels.
TEST_F(DirectDraw, TwoThreadsBlitAndLockDifferentSurfacesAtOnce) {
    TRef<IDirectDrawSurface7> front;
    TRef<IDirectDrawSurface7> back;
    OpenFullScreen(800, 600, 32, front, back);
    ASSERT_FALSE(HasFatalFailure());
    TRef<IDirectDrawSurface7> saved(MakeSurface(32, 32, nullptr));
    TRef<IDirectDrawSurface7> composite(MakeSurface(32, 32, nullptr));
    TRef<IDirectDrawSurface7> frame(MakeSurface(64, 64, nullptr));

    std::atomic<bool> failed{false};
    // Each pass saves the 32x32 area under the cursor from the front, copies it into composite,
    // writes one pixel through a lock, and blits the result back onto the front.
    std::thread cursor([&] {
        for (int i = 0; i < 100; ++i) {
            RECT under{i % 700, 100, i % 700 + 32, 132};
            DDSURFACEDESC2 desc = EmptyDesc();
            bool ok = saved->BltFast(0, 0, front.Get(), &under, DDBLTFAST_WAIT) == DD_OK &&
                      composite->BltFast(0, 0, saved.Get(), nullptr, DDBLTFAST_WAIT) == DD_OK &&
                      composite->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) == DD_OK;
            if (ok) {
                // The surface uses the default 32-bit format, so the first pixel is one uint32.
                static_cast<std::uint32_t*>(desc.lpSurface)[0] = 0x00FF00FF;
                ok = composite->Unlock(nullptr) == DD_OK &&
                     front->BltFast(under.left, under.top, composite.Get(), nullptr,
                                    DDBLTFAST_WAIT) == DD_OK;
            }
            if (!ok) {
                // Failures are gathered in an atomic flag and checked on the main thread after
                // join.
                failed = true;
            }
        }
    });
    // Meanwhile the main thread fills frame, copies it to the back buffer and flips, so both
    // threads use front at the same time.
    for (int i = 0; i < 100; ++i) {
        DDBLTFX fx = FillFx(static_cast<DWORD>(i));
        EXPECT_EQ(frame->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
        EXPECT_EQ(back->BltFast(0, 0, frame.Get(), nullptr, DDBLTFAST_WAIT), DD_OK);
        EXPECT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    }
    // join comes before the check, so the flag holds every pass.
    cursor.join();
    EXPECT_FALSE(failed);
}

TEST_F(DirectDraw, BlitWaitsForALockHeldByAnotherThread) {
    HWND window = MakeWindow(0, 0, 32, 32);
    *mDirectDraw.Out() = Create();
    ASSERT_EQ(mDirectDraw->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
    TRef<IDirectDrawSurface7> target(MakeSurface(8, 8, nullptr));
    TRef<IDirectDrawSurface7> source(MakeSurface(8, 8, nullptr));
    DDBLTFX fx = FillFx(0x123456);
    ASSERT_EQ(source->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);

    std::mutex mutex;
    std::condition_variable changed;
    // stage 1 means the holder has locked the target; stage 2 means the main thread lets it
    // unlock.
    int stage = 0;
    std::thread holder([&] {
        DDSURFACEDESC2 desc = EmptyDesc();
        EXPECT_EQ(target->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        std::unique_lock<std::mutex> hold(mutex);
        stage = 1;
        changed.notify_all();
        // The lock is held until the main thread has seen both refusals.
        changed.wait(hold, [&] { return stage == 2; });
        EXPECT_EQ(target->Unlock(nullptr), DD_OK);
    });
    {
        std::unique_lock<std::mutex> hold(mutex);
        changed.wait(hold, [&] { return stage == 1; });
    }
    // With DDBLT_DONOTWAIT, a lock held by another thread gives DDERR_WASSTILLDRAWING instead of
    // blocking.
    EXPECT_EQ(target->Blt(nullptr, source.Get(), nullptr, DDBLT_DONOTWAIT, nullptr),
              DDERR_WASSTILLDRAWING);
    DDSURFACEDESC2 desc = EmptyDesc();
    // Lock without DDLOCK_WAIT (flags 0) also returns instead of waiting.
    EXPECT_EQ(target->Lock(nullptr, &desc, 0, nullptr), DDERR_WASSTILLDRAWING);
    {
        std::lock_guard<std::mutex> hold(mutex);
        stage = 2;
        changed.notify_all();
    }
    // Waits, however the threads are scheduled, until the holder lets go.
    EXPECT_EQ(target->Blt(nullptr, source.Get(), nullptr, DDBLT_WAIT, nullptr), DD_OK);
    holder.join();
    // The pixel shows the blit landed after the holder unlocked.
    EXPECT_EQ(PixelAt(target.Get(), 7, 7), 0x123456u);
}

// What another thread writes to the primary shows once the main thread pumps its messages.
TEST_F(DirectDraw, PrimaryWrittenFromAnotherThreadShowsAtTheNextPump) {
    HWND window = MakeWindow(10, 10, 16, 16);
    TRef<IDirectDrawSurface7> primary;
    OpenWindowed(window, primary);
    ASSERT_FALSE(HasFatalFailure());
    TRef<IDirectDrawSurface7> dot(MakeSurface(1, 1, nullptr));
    DDBLTFX fx = FillFx(0xFF8000);
    ASSERT_EQ(dot->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    // Any pump shows what changed; this one takes the new primary's first picture.
    MSG message;
    // This first pump presents the new primary's first picture, and TakePresentCount clears that
    // count.
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
    standin::TakePresentCount();

    std::thread drawer(
        [&] { EXPECT_EQ(primary->BltFast(12, 12, dot.Get(), nullptr, DDBLTFAST_WAIT), DD_OK); });
    drawer.join();
    // Drawing from another thread presents nothing by itself.
    EXPECT_EQ(standin::TakePresentCount(), 0);
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
    EXPECT_EQ(standin::TakePresentCount(), 1);
    // Screen (12,12) minus the client origin (10,10) is window (2,2), which is index 2*16+2.
    EXPECT_EQ(standin::ReadScreen(window).pixels[2 * 16 + 2], 0xFFFF8000u);
    // Nothing changed since: the next pump shows nothing new.
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
    EXPECT_EQ(standin::TakePresentCount(), 0);
}

// Each picture shown is the primary as it stands, however little changed since the one before
// and however it changed: an upload converts only what changed, and all of it when the window
// moved.
TEST_F(DirectDraw, EachPictureShownIsThePrimaryAsItStands) {
    // Client area at (10,10), size 24x16.
    HWND window = MakeWindow(10, 10, 24, 16);
    TRef<IDirectDrawSurface7> primary;
    OpenWindowed(window, primary);
    ASSERT_FALSE(HasFatalFailure());
    TRef<IDirectDrawSurface7> dot(MakeSurface(2, 2, nullptr));
    DDBLTFX orange = FillFx(0xFF8000);
    ASSERT_EQ(dot->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &orange), DD_OK);
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
    standin::TakePresentCount();

    DDBLTFX blue = FillFx(0x2040C0);
    DDBLTFX grey = FillFx(0x808080);
    // Screen rows 14..16 from column 12 to 29. Part of this band lies outside the window after the
    // move.
    RECT band{12, 14, 30, 17};
    const struct {
        const char* change;
        std::function<HRESULT()> make;
    } steps[] = {
        {"whole primary filled",
         [&] {
             return primary->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &blue);
         }},
        {"a dot blitted", [&] { return primary->BltFast(12, 12, dot.Get(), nullptr, 0); }},
        {"a band filled across the window's edge",
         [&] {
             return primary->Blt(&band, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &grey);
         }},
        {"pixels written through a lock",
         [&] {
             // Two pixels at screen (20,20) and (21,20). The lock points at the first of them, so
             // the second is 4 bytes further on.
             RECT area{20, 20, 22, 21};
             DDSURFACEDESC2 desc{};
             desc.dwSize = sizeof desc;
             HRESULT hr = primary->Lock(&area, &desc, DDLOCK_WAIT, nullptr);
             if (SUCCEEDED(hr)) {
                 const DWORD white = 0xFFFFFF;
                 std::memcpy(desc.lpSurface, &white, 4);
                 std::memcpy(static_cast<std::uint8_t*>(desc.lpSurface) + 4, &white, 4);
                 hr = primary->Unlock(&area);
             }
             return hr;
         }},
        {"the window moved",
         [&] {
             // Moves the client area to (16,12) without repainting. The dot at (30,20) is then
             // window (14,8).
             MoveWindow(window, 16, 12, 24, 16, FALSE);
             return primary->BltFast(30, 20, dot.Get(), nullptr, 0);
         }},
        {"a dot where the window is now",
         [&] { return primary->BltFast(17, 13, dot.Get(), nullptr, 0); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.change);
        ASSERT_EQ(step.make(), DD_OK);
        // The pump presents once, and the picture shown must equal the primary read through the
        // window right now.
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
        EXPECT_EQ(standin::TakePresentCount(), 1);
        const standin::TScreenImage screen = standin::ReadScreen(window);
        const standin::TScreenImage shown = standin::ShownScreen();
        ASSERT_EQ(shown.width, 24);
        ASSERT_EQ(shown.height, 16);
        EXPECT_EQ(shown.pixels, screen.pixels);
    }
    // Spot checks worked out by hand: the dot at (17, 13) is the window's (1, 1); the band's
    // last row (16) is the window's row 4, from its column 0 on.
    const standin::TScreenImage shown = standin::ShownScreen();
    // The band's row 16 minus 12 is window row 4, from column 16 on, that is window column 0. Row
    // 5 is screen row 17, below the band, so it keeps the blue fill.
    EXPECT_EQ(shown.pixels[1 * 24 + 1], 0xFFFF8000u);
    EXPECT_EQ(shown.pixels[4 * 24 + 0], 0xFF808080u);
    EXPECT_EQ(shown.pixels[5 * 24 + 0], 0xFF2040C0u);
}

} // namespace
