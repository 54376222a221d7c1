// The display the program shows itself on, opened at its start. Without one (no X or Wayland
// server where DISPLAY or WAYLAND_DISPLAY points, or neither set) SDL would fall back to a driver
// that shows nothing, and the game would run where nobody sees it. Running without a display is
// for the caller to ask for: SDL_VIDEODRIVER=dummy or offscreen. A driver asked for that does not
// start is told as such, where the display itself works.
#pragma once

#include <string>

// Why no display opened.
struct TDisplayFault {
    // The display that could not be opened (WAYLAND_DISPLAY's when DISPLAY is empty), or empty
    // when neither is set.
    std::string display;
    // The video drivers SDL_VIDEODRIVER asks for, when none of them starts although a display
    // opens without them, and SDL's reason; both empty when the display is at fault.
    std::string driver;
    std::string reason;
};

// Starts the video on the calling thread, the main one, unless headless running was asked for.
// True when the program can show its windows, or runs headless as asked. False when it cannot:
// `fault` then says whether the display or the driver asked for is to blame.
bool OpenDisplay(TDisplayFault* fault);
