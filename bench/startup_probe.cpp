// Preloaded into the game by bench/startup_time.sh: notes when the first frame shows in a shown
// window and when the first frame after "mainmenu.lua" was opened shows, then ends the process.
// Times are seconds since STARTUP_PROBE_T0 (nanoseconds of the real-time clock, taken just before
// the program started); the line goes to STARTUP_PROBE_OUT.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

long long Now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

std::atomic<bool> gMenuOpened{false};
long long gFirstShown = -1;

template <typename TFunction>
TFunction Next(const char* name) {
    return reinterpret_cast<TFunction>(dlsym(RTLD_NEXT, name));
}

void Seen(const char* path) {
    if (path != nullptr && std::strstr(path, "mainmenu.lua") != nullptr) {
        gMenuOpened = true;
    }
}

} // namespace

extern "C" {

int SDL_UpdateWindowSurface(void* window) {
    static const auto update = Next<int (*)(void*)>("SDL_UpdateWindowSurface");
    static const auto flags = Next<unsigned (*)(void*)>("SDL_GetWindowFlags");
    const int result = update(window);
    const long long now = Now();
    constexpr unsigned kShown = 0x4; // SDL_WINDOW_SHOWN
    if (gFirstShown < 0 && (flags(window) & kShown) != 0) {
        gFirstShown = now;
    }
    if (gMenuOpened && gFirstShown >= 0) {
        const char* start = std::getenv("STARTUP_PROBE_T0");
        const double t0 = start != nullptr ? std::atof(start) : 0;
        char line[128];
        const int length = std::snprintf(line, sizeof line, "%.3f %.3f\n", (gFirstShown - t0) / 1e9,
                                         (now - t0) / 1e9);
        const char* out = std::getenv("STARTUP_PROBE_OUT");
        const int fd = out != nullptr ? open(out, O_WRONLY | O_CREAT | O_APPEND, 0644) : 2;
        if (write(fd, line, static_cast<std::size_t>(length)) != length) {
            _exit(3);
        }
        _exit(0);
    }
    return result;
}

int open(const char* path, int flags, ...) {
    static const auto next = Next<int (*)(const char*, int, ...)>("open");
    Seen(path);
    va_list rest;
    va_start(rest, flags);
    const int mode = va_arg(rest, int);
    va_end(rest);
    return next(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
    static const auto next = Next<int (*)(int, const char*, int, ...)>("openat");
    Seen(path);
    va_list rest;
    va_start(rest, flags);
    const int mode = va_arg(rest, int);
    va_end(rest);
    return next(folder, path, flags, mode);
}

FILE* fopen(const char* path, const char* mode) {
    static const auto next = Next<FILE* (*)(const char*, const char*)>("fopen");
    Seen(path);
    return next(path, mode);
}

} // extern "C"
