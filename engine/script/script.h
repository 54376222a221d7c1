// The engine's script runner: one Lua state with the libraries every engine script gets, running
// Lua text, files and global functions, and resuming a function returned by a script as a
// coroutine from its own timer task. Every script user (window script, levels, game objects,
// scene list, tutorials, particle systems) holds one. Main thread only.
#pragma once

#include "engine/core/animtask.h"
#include "engine/core/color.h"
#include "engine/core/str.h"
#include "engine/script/lua/lua.h"

#include <vector>

class TLuaObjectWrapper;
class TLuaTable;

// Where RunScript looks for script files.
extern const char* const gScriptSearchPath;

class TScript : public TAnimTask {
public:
    // Opens a new state when none is given. The task stays stopped until a coroutine starts.
    explicit TScript(lua_State* state = nullptr);
    // Deletes the adopted wrappers, then the owner when one is set, else closes the state.
    ~TScript() override;
    TScript(const TScript&) = delete;
    TScript& operator=(const TScript&) = delete;

    lua_State* GetState() const { return mState; }
    // Destroying the script deletes the owner instead of closing the state.
    void SetOwner(class TScriptOwner* owner) { mOwner = owner; }

    // Opens the libraries and defines "_ALERT", "DebugOut", "DumpTable" and "_SCRIPT".
    void Init();

    // Protected call of the function below nargs arguments on the top, "_ALERT" handling errors.
    // 0 with nresults results on the stack, else the Lua error code with the stack as it was below
    // the function. While the coroutine is suspended, calls with at most one result are offered
    // to CallWhileSuspended wrapped in a closure. A function returned as the one result starts as
    // the script's coroutine.
    int RunFunction(int nargs, int nresults);
    // Runs Lua text (length -1: the whole text). With nresults > 0 the results stay on the stack,
    // else the stack ends as it was found. Errors are logged and handed to "LuaErrorMessage"; the
    // stack is then left as it was found.
    void DoLuaString(const str& text, int length = -1, int nresults = 0);
    // Loads the file through the compiled-chunk cache and runs it; false when it is missing or
    // fails. A file that does not compile is logged by the cache, one that fails by "_ALERT".
    bool RunScript(const str& file);
    // Why the script file cannot be run as the first thing a program shows: "script file '%s' not
    // found", "script file '%s' is empty" (nothing but blanks), or the loader's message for a file
    // that does not compile (logged by the cache); empty when it can.
    static str CheckScriptFile(const str& file);
    // "script file '%s' is empty" for a file of nothing but blanks; empty otherwise, and for a
    // file that cannot be read.
    static str EmptyScriptFault(const str& file);
    // Resumes the coroutine with the nargs values on the top.
    int Resume(int nargs);
    // What made the last failed RunFunction, RunScript or Resume fail (the first run of a coroutine
    // they start included), as the error handler saw it (with the chunk and line where the script
    // machine knows them), or the loader's message for a script that does not compile; empty when
    // it left no text.
    const str& LastError() const { return mLastError; }
    bool IsYielded() const;

    str GetGlobalString(const str& name);
    double GetGlobalNumber(const str& name);
    // A new wrapper owned by the caller, or null when the global is no table.
    TLuaTable* GetGlobalTable(const str& name);
    void SetGlobalString(const str& name, const str& value);
    void SetGlobalNumber(const str& name, double value);

    double PopNumber();
    str PopString();
    bool PopBool();
    TColor PopColor();

    // The wrapper is deleted before the next RunFunction or Resume, or with the script.
    void Adopt(TLuaObjectWrapper* wrapper);

protected:
    // Resumes the coroutine once per task run; stops the task when it ends or fails.
    bool Animate() override;
    // Called with a closure on the top while the coroutine is suspended; must remove it. True when
    // it took the call over; false makes RunFunction call the closure at once.
    virtual bool CallWhileSuspended();

private:
    void DeleteAdopted();
    // RunFunction; with keepError the error value stays on the top after a failure.
    int Call(int nargs, int nresults, bool keepError);
    // Keeps the text of the error that ended a call with the status as the last error.
    void KeepLastError(int status);

    lua_State* mState;
    class TScriptOwner* mOwner = nullptr;
    std::vector<TLuaObjectWrapper*> mAdopted;
    str mLastError;
};

// Whether a bounded call may call native functions. Their work is not counted, so only trusted
// code whose natives end soon whatever the data (a check of stored data written in Lua) may have
// them; the memory they take is bounded all the same.
enum class TBoundedNatives { Refused, Allowed };

// A protected call (lua_pcall without an error handler) of the function below nargs arguments on
// the top that runs not for long and in bounded memory: it ends with a run-time error
// "<chunk>:<line>: runs past <n> instructions" once it has run maxInstructions instructions (at
// least 1), with "<chunk>:<line>: calls a native function" as it calls one unless natives are
// allowed, and with the memory error (LUA_ERRMEM, "not enough memory") as it would hold more than
// maxBytes bytes past what the state held before. Stored data is evaluated and checked this way, so
// that a hand-edited or damaged file can neither hang the program nor take its memory. The state's
// hooks and memory bound are as before afterwards, and what the call took and dropped is
// collected.
int RunBoundedCall(lua_State* state, int nargs, int nresults, int maxInstructions, size_t maxBytes,
                   TBoundedNatives natives = TBoundedNatives::Refused);

// An object a script may own in place of its state (the state then belongs to it).
class TScriptOwner {
public:
    virtual ~TScriptOwner() = default;
};
