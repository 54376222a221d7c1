// The program's start around its WinMain, for main and for the tests that start the program as
// main does with a WinMain of their own. Main thread only, once.
#pragma once

#include "platform/win32/windows.h"

using TWinMainProc = int (*)(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine,
                             int showCommand);

// Makes uncaught exceptions end the program as crashes before anything may throw, registers the
// layers above the platform, then runs winMain on the arguments after the program name, joined
// into the command line the engine parses. What winMain answers.
int ProgramMain(int argc, char** argv, TWinMainProc winMain);
