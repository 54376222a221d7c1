#include "platform/win32/displayopen.h"

#include "platform/win32/userstate.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <string>
#include <strings.h>
#include <vector>

namespace {

bool IsHeadlessDriver(const std::string& driver) {
    return strcasecmp(driver.c_str(), "dummy") == 0 || strcasecmp(driver.c_str(), "offscreen") == 0;
}

// The drivers the caller asked SDL for, in the order SDL tries them (a comma-separated list).
std::vector<std::string> AskedDrivers() {
    std::vector<std::string> drivers;
    const char* hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    std::string rest = hint != nullptr ? hint : "";
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        drivers.push_back(rest.substr(0, comma));
        rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
    }
    return drivers;
}

bool Asked(const char* driver) {
    for (const std::string& asked : AskedDrivers()) {
        if (strcasecmp(asked.c_str(), driver) == 0) {
            return true;
        }
    }
    return false;
}

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Whether SDL's own choice of driver, which ignores SDL_VIDEODRIVER, reaches a display; the video
// is left stopped again.
bool DisplayOpensUnasked() {
    if (SDL_VideoInit("") != 0) {
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool opens = driver != nullptr && !IsHeadlessDriver(driver);
    SDL_VideoQuit();
    return opens;
}

} // namespace

namespace standin::detail {

bool HeadlessVideo() {
    if (const char* driver = SDL_GetCurrentVideoDriver()) {
        return IsHeadlessDriver(driver);
    }
    // Not started yet: SDL takes the first driver asked for that starts, and these always do.
    const std::vector<std::string> asked = AskedDrivers();
    return !asked.empty() && IsHeadlessDriver(asked.front());
}

} // namespace standin::detail

bool OpenDisplay(TDisplayFault* fault) {
    using namespace standin::detail;
    // Headless as asked: the video starts when it is first needed.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && HeadlessVideo()) {
        return true;
    }
    const bool started = EnsureSdlVideo();
    const std::string reason = started ? "" : SDL_GetError();
    const char* driver = SDL_WasInit(SDL_INIT_VIDEO) != 0 ? SDL_GetCurrentVideoDriver() : nullptr;
    // Where no display opens, SDL falls back to its offscreen driver by itself.
    if (driver != nullptr && (!IsHeadlessDriver(driver) || Asked(driver))) {
        return true;
    }
    if (fault == nullptr) {
        return false;
    }
    *fault = TDisplayFault{};
    // Drivers asked for that do not start are to blame only where the display works without them.
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (driver == nullptr && asked != nullptr && asked[0] != '\0' && DisplayOpensUnasked()) {
        fault->driver = asked;
        fault->reason = reason;
        return false;
    }
    fault->display = Variable("DISPLAY");
    if (fault->display.empty()) {
        fault->display = Variable("WAYLAND_DISPLAY");
    }
    return false;
}
