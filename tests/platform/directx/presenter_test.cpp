// The program's own pacing: WaitForVerticalBlank returns once the display's next refresh period
// has begun, counted on the steady clock. The picture put into a window's surface.
#include "platform/directx/presenter.h"
#include "platform/directx/presenterimpl.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

TEST(Presenter, WaitForVerticalBlankReturnsAtTheNextRefresh) {
    const auto presenter = standin::detail::MakePresenter();
    ASSERT_NE(presenter, nullptr);
    const struct {
        DWORD rate;
        int perSecond;
    } cases[] = {{0, 60}, {60, 60}, {75, 75}, {200, 200}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.rate);
        const std::chrono::nanoseconds period =
            std::chrono::nanoseconds(std::chrono::seconds(1)) / test.perSecond;
        // A few in a row: a wrong period could land on the right refresh once by chance.
        for (int i = 0; i < 3; ++i) {
            const auto before = std::chrono::steady_clock::now().time_since_epoch();
            presenter->WaitForVerticalBlank(test.rate);
            const auto after = std::chrono::steady_clock::now().time_since_epoch();
            const auto refresh = (before / period + 1) * period;
            EXPECT_GE(after, refresh);
            EXPECT_LT(after, refresh + std::chrono::seconds(1));
        }
    }
}

// Whatever way it takes, the window's surface gets what SDL's blit of the picture gives it (the
// picture's 0xFFRRGGBB words where it goes whole and unscaled), black around it.
TEST(Presenter, WindowSurfaceGetsTheBytesOfSdlsBlit) {
    constexpr int kWidth = 40, kHeight = 30;
    constexpr int kPitch = 44; // pixels; the picture is a part of a wider image
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kPitch) * kHeight);
    std::uint32_t state = 0x12345678u;
    for (std::uint32_t& pixel : pixels) {
        state = state * 1664525u + 1013904223u;
        pixel = 0xFF000000u | state >> 8;
    }
    const standin::detail::TPresentImage image{pixels.data(), kPitch, kWidth, kHeight};
    const struct {
        const char* name;
        int width, height;
        bool fullscreen;
        Uint32 format;
    } cases[] = {
        {"windowed", kWidth, kHeight, false, SDL_PIXELFORMAT_RGB888},
        {"windowed, window larger for the moment", kWidth + 7, kHeight + 3, false,
         SDL_PIXELFORMAT_RGB888},
        {"windowed, window smaller for the moment", kWidth - 5, kHeight - 2, false,
         SDL_PIXELFORMAT_RGB888},
        {"full screen of the picture's size", kWidth, kHeight, true, SDL_PIXELFORMAT_RGB888},
        {"full screen, wider", kWidth + 20, kHeight, true, SDL_PIXELFORMAT_RGB888},
        {"full screen, scaled", kWidth * 2, kHeight * 2, true, SDL_PIXELFORMAT_RGB888},
        {"windowed, 16 bits", kWidth, kHeight, false, SDL_PIXELFORMAT_RGB565},
        {"windowed, with alpha", kWidth, kHeight, false, SDL_PIXELFORMAT_ARGB8888},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, c.width, c.height, 32, c.format);
        SDL_Surface* expected = SDL_CreateRGBSurfaceWithFormat(0, c.width, c.height, 32, c.format);
        SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
            pixels.data(), kWidth, kHeight, 32, kPitch * 4, SDL_PIXELFORMAT_RGB888);
        ASSERT_TRUE(target != nullptr && expected != nullptr && source != nullptr);
        // What the window showed before.
        std::memset(target->pixels, 0x5A, static_cast<std::size_t>(target->pitch) * c.height);
        SDL_FillRect(expected, nullptr, SDL_MapRGB(expected->format, 0, 0, 0));
        SDL_Rect at{0, 0, kWidth, kHeight};
        if (c.fullscreen) {
            // The largest rectangle of the picture's shape, in the middle.
            const int scale = std::min(c.width / kWidth, c.height / kHeight);
            at = SDL_Rect{(c.width - kWidth * scale) / 2, (c.height - kHeight * scale) / 2,
                          kWidth * scale, kHeight * scale};
            ASSERT_EQ(SDL_BlitScaled(source, nullptr, expected, &at), 0);
        } else {
            ASSERT_EQ(SDL_BlitSurface(source, nullptr, expected, &at), 0);
        }
        standin::detail::PutIntoWindowSurface(target, c.fullscreen, image);
        for (int y = 0; y < c.height; ++y) {
            const auto* got = static_cast<const std::uint8_t*>(target->pixels) + y * target->pitch;
            const auto* want =
                static_cast<const std::uint8_t*>(expected->pixels) + y * expected->pitch;
            ASSERT_EQ(
                std::memcmp(got, want,
                            static_cast<std::size_t>(c.width) * target->format->BytesPerPixel),
                0)
                << "row " << y;
        }
        SDL_FreeSurface(source);
        SDL_FreeSurface(expected);
        SDL_FreeSurface(target);
    }
}

} // namespace
