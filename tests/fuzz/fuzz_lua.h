// Lua state the fuzz targets share between inputs.
#pragma once

#include "engine/script/lua/lua.h"
#include "engine/script/script.h"
#include "engine/script/scriptcode.h"

#include <cstdlib>
#include <vector>

// Collects everything the input left unreachable. A userdata with a finaliser is only finalised by
// the collection that finds it dead and freed by the next, so one collection leaves the input's
// windows' userdata for the next input, which makes libFuzzer run a leak check after every input.
inline void FreeLuaGarbage(lua_State* state) {
    lua_setgcthreshold(state, 0);
    lua_setgcthreshold(state, 0);
}

// Compiles the served script file once and keeps its chunk in the asset cache for the whole run,
// so that the inputs that run it do not parse it again. Only for a file never served anew.
inline void KeepCompiled(const char* name) {
    static std::vector<TScriptCodePtr> kept;
    if (TScriptCodePtr code = TScriptCode::Get(name, gScriptSearchPath, nullptr)) {
        kept.push_back(code);
    } else {
        std::abort();
    }
}
