// Loads arbitrary bytes as the stored progress text of the current player, with the demo's progress
// functions in the window script and another player's table in place: the load must leave a table,
// never that other player's, and lists no longer than the game makes (table.getn believes a field
// "n", which the game's functions must not walk to).
//
// Every run is bounded by the load itself, which evaluates the text with an instruction bound and
// no native calls and runs the scripts' check of what it read within the same bounds, so texts that
// loop, or whose lists claim any length, are loaded as any other. Memory goes through a counting
// allocator with a budget; an input that reaches it is not checked further, since the scripts' own
// code may then fail to allocate as well. What the load holds in the script machine and the text
// it would write back stay within the bounds of a text of that size.
#include "engine/core/knownfiles.h"
#include "engine/core/prefs.h"
#include "engine/core/random.h"
#include "engine/core/settings.h"
#include "engine/script/lua/lauxlib.h"
#include "engine/script/lua/lua.h"
#include "engine/script/luawrapper.h"
#include "engine/script/script.h"
#include "engine/system/platform.h"
#include "engine/system/win32platform.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowsystem.h"
#include "game/common/GUserManager.h"
#include "game/common/LuaValues.h"
#include "game/world/GPlayerInfo.h"
#include "platform/win32/standin.h"
#include "platform/win32/windows.h"
#include "tests/fuzz/fuzz_platform.h"
#include "tests/fuzz/lua_budget.h"
#include "tests/fuzz/stored_bounds.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

TRandom sRandom;
lua_State* sState = nullptr;

bool GlobalIsTable(const char* name) {
    lua_pushstring(sState, name);
    lua_gettable(sState, LUA_GLOBALSINDEX);
    const bool table = lua_istable(sState, -1);
    lua_pop(sState, 1);
    return table;
}

bool SameGlobals(const char* a, const char* b) {
    lua_pushstring(sState, a);
    lua_gettable(sState, LUA_GLOBALSINDEX);
    lua_pushstring(sState, b);
    lua_gettable(sState, LUA_GLOBALSINDEX);
    const bool same = lua_rawequal(sState, -1, -2) != 0;
    lua_pop(sState, 2);
    return same;
}

double GlobalNumber(const char* name) {
    lua_pushstring(sState, name);
    lua_gettable(sState, LUA_GLOBALSINDEX);
    const double number = lua_tonumber(sState, -1);
    lua_pop(sState, 1);
    return number;
}

// Whether the progress table's list under `name` is a table of at most `most` entries by
// table.getn's count.
bool ListWithin(const char* name, double most) {
    lua_pushstring(sState, "gGlobalPlayerInfo");
    lua_gettable(sState, LUA_GLOBALSINDEX);
    lua_pushstring(sState, name);
    lua_gettable(sState, -2);
    const bool within = lua_istable(sState, -1) && luaL_getn(sState, -1) <= most;
    lua_pop(sState, 2);
    return within;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    standin::SetFakeTime(1000);
    char folder[] = "/tmp/fuzz_progress_XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::abort();
    }
    SetFolderRoots(str(folder), str(), str());
    SetSetting("encryptionkey", "Rw5uLk9cTbXe");
    gLuaAlloc = &lua_budget::CountingAlloc;
    RegisterWindowSystem();
    TWin32Platform* record = NewFuzzRecord();
    new TPlatform(record);
    TScript* script = GetWindowManager() != nullptr ? GetWindowManager()->GetScript() : nullptr;
    if (script == nullptr) {
        std::abort();
    }
    sState = script->GetState();
    std::ifstream in(std::filesystem::path(STELLAGRIM_SOURCE_DIR) / "assets/scripts/progress.lua");
    const std::string progress{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
    script->DoLuaString(progress.c_str());
    lua_pushstring(sState, "SetDefaultInfo");
    lua_gettable(sState, LUA_GLOBALSINDEX);
    const bool loaded = lua_isfunction(sState, -1);
    lua_pop(sState, 1);
    if (!loaded) {
        std::abort();
    }
    CreateUserManager(sRandom);
    GetUserManager()->CreateNewUser("A");
    GetUserManager()->CreateNewUser("B");
    GPlayerInfo::Instance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The store keeps a text up to its first zero byte: check exactly that.
    std::string text(reinterpret_cast<const char*>(data), size);
    text.resize(text.find('\0') != std::string::npos ? text.find('\0') : text.size());
    TPrefs* prefs = GetUserManager()->GetPrefs();
    prefs->SetString("gGlobalPlayerInfo", text.c_str(), 1, false);
    if (std::string(prefs->GetString("gGlobalPlayerInfo", "", 1).CStr()) != text) {
        return 0;
    }
    // Player A's table is in place when B is selected.
    TScript* script = GetWindowManager()->GetScript();
    script->DoLuaString(
        "SetDefaultInfo(); gGlobalPlayerInfo.money = 4242; gFuzzPrevious = gGlobalPlayerInfo");
    prefs->SetInt("curuser", 1, -1, false);

    lua_setgcthreshold(sState, 0);
    const size_t before = lua_budget::sMemoryInUse;
    lua_budget::sMemoryRefused = false;
    GPlayerInfo::Instance()->Load();
    lua_setgcthreshold(sState, 0);
    if (!lua_budget::sMemoryRefused) {
        if (lua_budget::sMemoryInUse > before &&
            lua_budget::sMemoryInUse - before >
                stored_bounds::kHeldFactor * text.size() + stored_bounds::kHeldConstant) {
            std::abort(); // the load holds far more than the text it read
        }
        const std::unique_ptr<TLuaTable> table(script->GetGlobalTable("gGlobalPlayerInfo"));
        if (table != nullptr) {
            stored_bounds::CheckWritten(
                static_cast<size_t>(LuaValueToText(table.get(), false).Length()), text.size());
        }
    }

    if (!lua_budget::sMemoryRefused && (!GlobalIsTable("gGlobalPlayerInfo") ||
                                        SameGlobals("gGlobalPlayerInfo", "gFuzzPrevious"))) {
        std::abort();
    }
    if (!lua_budget::sMemoryRefused) {
        const double levels = GlobalNumber("kMostLevels");
        if (!ListWithin("bestScores", levels) || !ListWithin("expert", levels) ||
            !ListWithin("statistics", levels) ||
            !ListWithin("upgrades", GlobalNumber("kMostUpgrades"))) {
            std::abort();
        }
    }
    script->DoLuaString("gFuzzPrevious = nil; gGlobalPlayerInfo = nil");
    prefs->SetInt("curuser", 0, -1, false);
    lua_setgcthreshold(sState, 0);
    return 0;
}
