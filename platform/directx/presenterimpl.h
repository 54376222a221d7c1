// The presenter's implementations, for MakePresenter to choose from, and the refresh pacing they
// share. Not part of the DirectDraw surface.
#pragma once

#include "platform/directx/presenter.h"

struct SDL_Surface;

namespace standin::detail {

// Shows images in the SDL windows of top-level windows; acts only on the thread that runs SDL's
// video.
std::unique_ptr<TPresenter> MakeSdlPresenter();
// Shows nothing: there is no display.
std::unique_ptr<TPresenter> MakeHeadlessPresenter();
// Puts the image into a window's surface as the screen shows it: windowed pixel for pixel from the
// top left, full screen scaled into the largest rectangle of its shape; black around it.
void PutIntoWindowSurface(SDL_Surface* target, bool fullscreen, const TPresentImage& image);
// Whether the headless presenter converts into a window's surface all the same.
bool HeadlessWindowSurfaceWanted();
// Sleeps until the next multiple of 1000/refreshRate ms of the steady clock (60 per second for 0).
void WaitForNextRefresh(DWORD refreshRate);

} // namespace standin::detail
