// Lua clean-up the fuzz targets share between inputs.
#pragma once

#include "engine/script/lua/lua.h"

// Collects everything the input left unreachable. A userdata with a finaliser is only finalised by
// the collection that finds it dead and freed by the next, so one collection leaves the input's
// windows' userdata for the next input, which makes libFuzzer run a leak check after every input.
inline void FreeLuaGarbage(lua_State* state) {
    lua_setgcthreshold(state, 0);
    lua_setgcthreshold(state, 0);
}
