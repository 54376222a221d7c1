// The display lost while the program runs: its X server went away (the session ended, a remote
// display was cut). Nothing can be shown any more, and Xlib's own answer, exit(), would tear the
// process's objects down while its threads still use them; the stand-in ends the process at once
// instead, with a status of its own, after telling the hook. Any thread may meet the loss. A fork
// copy of the process (a message box shown from one) ends with that status too, telling nothing:
// the program itself tells of the loss.
#pragma once

// The exit status of a program whose display was lost: the I/O error status of sysexits.h.
constexpr int kDisplayLostExitCode = 74;

// Called once, on the thread that met the loss, with the display's name, right before the process
// ends with kDisplayLostExitCode: no destructor, exit-time handler or save runs after it. Nothing
// is told until one is registered (the engine logs the loss). It must neither wait for another
// thread nor use the display. Null removes it; answers the hook it replaced.
using TDisplayLostHook = void (*)(const char* display);
TDisplayLostHook SetDisplayLostHook(TDisplayLostHook hook);
