/*
 * Stack-level steps behind the call templates in ScriptCall.h: pushing ints and texts, reading the
 * top value back, looking a global up, running it protected and popping results, plus the fatal
 * end of a failed call and a random integer in a range.
 */
#include "game/world/ScriptCall.h"

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/script/lua/luanumber.h"
#include "engine/script/script.h"
#include "game/world/ErrorBox.h"
#include "platform/win32/processthreadsapi.h"

#include <cstdio>
#include <exception>

void ScriptPushInt(TScript* script, int value) {
    lua_pushnumber(script->GetState(), value);
}

void ScriptPushStr(TScript* script, const str& text) {
    // The length is passed, so a zero byte inside the text is pushed too.
    lua_pushlstring(script->GetState(), text.CStr(), static_cast<size_t>(text.Length()));
}

int ScriptResultInt(TScript* script) {
    return LuaNumberToInt(lua_tonumber(script->GetState(), -1));
}

str ScriptResultStr(TScript* script) {
    lua_State* state = script->GetState();
    const int type = lua_type(state, -1);
    // Only strings and numbers convert; a nil result or a table gives an empty text.
    if (type != LUA_TSTRING && type != LUA_TNUMBER) {
        return str();
    }
    // Converts a number in place, as Lua's string conversion does.
    const char* text = lua_tostring(state, -1);
    return str(text, static_cast<int>(lua_strlen(state, -1)));
}

void ScriptCallFailed(const str& name, const str& error) {
    str message;
    // With an empty name the box gets an empty message, though the log and error output still name
    // the call.
    if (name.Length() > 0) {
        message = str::FromFormat("Cannot run function: %s\n", name.CStr()) + error;
    }
    // A modder finds the line at fault in the log and on the error output as well as in the box.
    const str told = error.Length() > 0
                         ? str::FromFormat("Cannot run function: %s (%s); the game ends",
                                           name.CStr(), error.CStr())
                         : str::FromFormat("Cannot run function: %s; the game ends", name.CStr());
    Log("%s", told.CStr());
    std::fprintf(stderr, "%s\n", told.CStr());
    ShowErrorBox(message.CStr());
    TerminateProcess(GetCurrentProcess(), 1);
    // Ending the process cannot fail for the calling process; this only keeps the promise.
    std::terminate();
}

bool ScriptCallBegin(TScript* script, const str& name) {
    // Nothing is pushed when there is no state, and ScriptCall treats false as a failure.
    if (script == nullptr || script->GetState() == nullptr) {
        return false;
    }
    lua_State* state = script->GetState();
    lua_pushlstring(state, name.CStr(), static_cast<size_t>(name.Length()));
    lua_gettable(state, LUA_GLOBALSINDEX);
    return true;
}

bool ScriptCallRun(TScript* script, int nargs, int nresults, str* error) {
    // RunFunction returns 0 on success.
    if (script->RunFunction(nargs, nresults) == 0) {
        return true;
    }
    *error = script->LastError();
    return false;
}

void ScriptPop(TScript* script, int n) {
    lua_pop(script->GetState(), n);
}

int RandomInRange(TRandom& random, int a, int b) {
    const float u = RandomUnitFloat(random);
    // With a 1 and b 6, u 0.5 gives 0.5*6+1 = 4; with a -3 and b -1, u 0.1 gives -2.7, truncated
    // to -2.
    return LuaNumberToInt(static_cast<double>(u) * (static_cast<double>(b) - a + 1) + a);
}
