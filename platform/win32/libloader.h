// Run-time loading of shared libraries over dlopen. A bare file name is looked for in the
// program's folder, then along the system's library path (the absolute folders of
// LD_LIBRARY_PATH, then the loader's cache and system folders); never in the current folder,
// which holds whatever the player started the game from. Only a regular file (or a link to one)
// is loaded: a folder, FIFO or device at the name is refused without being opened, told to the
// refusal hook and taken for a missing library; so is a file there that the dynamic loader will
// not load. File names are used as given (no "lib" prefix, no extension added); symbols are
// undecorated, so a name in the stdcall decoration ("_Name@8") is found under its plain one
// ("Name"). Any thread may call these.
#pragma once

#include "platform/win32/errhandlingapi.h"
#include "platform/win32/wintypes.h"

#define ERROR_PROC_NOT_FOUND 127L

// A function pointer of no particular type; callers cast it to the export's real type. It takes
// and returns nothing so that such casts are accepted without a cast-function-type warning.
using FARPROC = void (*)();

// Null when the library is not found, is refused or cannot be loaded (last error
// ERROR_MOD_NOT_FOUND); nothing is shown. The first folder holding the name decides: a file there
// that is refused or does not load ends the search. A name with a '/' or '\\' is that path alone.
// "ATL.DLL" (in any case, with any folder) hosts ActiveX controls, which this host has none of:
// it answers null without looking on disk.
HMODULE LoadLibraryA(LPCSTR fileName);
// The export of that name, else, for a decorated name "_Name@<digits>", the export "Name". Null
// for a null module or a missing export (last error ERROR_PROC_NOT_FOUND).
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
// Drops one reference taken by LoadLibraryA; FALSE for a null or unknown module (last error
// ERROR_INVALID_HANDLE).
BOOL FreeLibrary(HMODULE module);

// Called for each library refused, on the thread that asked for it, every time it is refused, with
// its path and what is wrong with it in words for the log after the path: "is not a regular file"
// (a folder, FIFO or device, never opened) or "is not a library (<the dynamic loader's reason>)"
// (a file the loader would not load: empty, not a shared object, or one whose dependencies or
// symbols are missing). Nothing happens until one is registered (the engine logs them). Null
// removes it; answers the hook it replaced.
using TRefusedLibraryHook = void (*)(const char* path, const char* fault);
TRefusedLibraryHook SetRefusedLibraryHook(TRefusedLibraryHook hook);
