#include "platform/win32/displaylost.h"

#include "platform/win32/forkwatch.h"
#include "platform/win32/processthreadsapi.h"
#include "platform/win32/windowbackend.h"

#include <atomic>
#include <csignal>
#include <dlfcn.h>
#include <unistd.h>

namespace {

// Xlib, bound at run time from the copy SDL loaded: its headers would bring their macros (None,
// Bool, Status) into every source batched with this one.
struct TXDisplay;
using TIOErrorHandler = int (*)(TXDisplay*);
using TSetIOErrorHandler = TIOErrorHandler (*)(TIOErrorHandler);
using TDisplayString = char* (*)(TXDisplay*);
std::atomic<TDisplayString> gDisplayString{nullptr};

std::atomic<TDisplayLostHook> gDisplayLostHook{nullptr};
std::atomic<bool> gDisplayLost{false};

// Xlib calls this on the thread whose request or read found the connection broken, and ends the
// process itself when it returns: it never does.
int OnDisplayLost(TXDisplay* display) {
    // A message box's copy of the process, on a connection of its own: the program itself tells
    // of the loss, once.
    if (standin::detail::IsForkCopy()) {
        _exit(kDisplayLostExitCode);
    }
    if (gDisplayLost.exchange(true)) {
        // Another thread met the loss first and is ending the process.
        for (;;) {
            pause();
        }
    }
    const TDisplayString displayString = gDisplayString.load();
    const char* name =
        display != nullptr && displayString != nullptr ? displayString(display) : nullptr;
    if (const TDisplayLostHook hook = gDisplayLostHook.load()) {
        hook(name != nullptr && name[0] != '\0' ? name : "(unnamed)");
    }
    TerminateProcess(GetCurrentProcess(), kDisplayLostExitCode);
    _exit(kDisplayLostExitCode);
}

// The write that met the closed connection fails with EPIPE instead.
void IgnoreBrokenPipe(int /*signal*/) {}

} // namespace

TDisplayLostHook SetDisplayLostHook(TDisplayLostHook hook) {
    return gDisplayLostHook.exchange(hook);
}

namespace standin::detail {

void WatchDisplayConnection() {
    // SDL loads Xlib itself when its X11 driver starts; without it there is no connection to lose.
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (xlib == nullptr) {
        return;
    }
    // A write to a display that went away would end the process by SIGPIPE, unsaid, before Xlib
    // could call the handler below. Caught rather than ignored, the signal is the default again
    // in every program the game starts.
    struct sigaction pipe {};
    if (sigaction(SIGPIPE, nullptr, &pipe) == 0 && pipe.sa_handler == SIG_DFL) {
        pipe.sa_handler = &IgnoreBrokenPipe;
        sigemptyset(&pipe.sa_mask);
        pipe.sa_flags = SA_RESTART;
        sigaction(SIGPIPE, &pipe, nullptr);
    }
    gDisplayString = reinterpret_cast<TDisplayString>(dlsym(xlib, "XDisplayString"));
    if (auto set = reinterpret_cast<TSetIOErrorHandler>(dlsym(xlib, "XSetIOErrorHandler"))) {
        set(&OnDisplayLost);
    }
}

} // namespace standin::detail
