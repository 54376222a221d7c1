// The display the program shows itself on, opened at its start. Without one (no X or Wayland
// server where DISPLAY or WAYLAND_DISPLAY points, or neither set) SDL would fall back to a driver
// that shows nothing, and the game would run where nobody sees it. Running without a display is
// for the caller to ask for: SDL_VIDEODRIVER=dummy or offscreen.
#pragma once

#include <string>

// Starts the video on the calling thread, the main one, unless headless running was asked for.
// True when the program can show its windows, or runs headless as asked. False when there is no
// display: `display` is then the name of the one that could not be opened (WAYLAND_DISPLAY's
// when DISPLAY is empty), or empty when neither is set.
bool OpenDisplay(std::string* display);
