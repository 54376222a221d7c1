// The presenter without a display: nothing to show, but the program still keeps its pace. On
// request it converts each picture into a window's surface of its own all the same, so that the
// present costs what it costs on a display.
#include "platform/directx/presenterimpl.h"

#include "platform/win32/standin.h"

#include <SDL2/SDL.h>

namespace standin::detail {

namespace {

class THeadlessPresenter final : public TPresenter {
public:
    ~THeadlessPresenter() override { SDL_FreeSurface(mSurface); }

    void Show(HWND, bool fullscreen, const TPresentImage& image) override {
        if (!HeadlessWindowSurfaceWanted() || image.pixels == nullptr || image.width <= 0 ||
            image.height <= 0 || image.pitch < image.width) {
            return;
        }
        // Full screen the window covers the primary monitor; windowed its client area is the
        // picture's size.
        int width = image.width;
        int height = image.height;
        if (fullscreen) {
            const TDesktop desktop = CurrentDesktop();
            width = desktop.width;
            height = desktop.height;
        }
        if (mSurface == nullptr || mSurface->w != width || mSurface->h != height) {
            SDL_FreeSurface(mSurface);
            // The format of a window on a 24-bit X display.
            mSurface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
        }
        if (mSurface != nullptr) {
            PutIntoWindowSurface(mSurface, fullscreen, image);
        }
    }
    void SetFullscreen(HWND, bool) override {}
    void WaitForVerticalBlank(DWORD refreshRate) override { WaitForNextRefresh(refreshRate); }

private:
    SDL_Surface* mSurface = nullptr; // owned; the stand-in for the window's surface
};

} // namespace

std::unique_ptr<TPresenter> MakeHeadlessPresenter() {
    return std::make_unique<THeadlessPresenter>();
}

} // namespace standin::detail
