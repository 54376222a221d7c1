// The game's script functions ("CPP_" names) as stage, object and scene scripts call them, with
// arguments of any type and count, as a modder's script can: the logical manager's, the player
// profile's and the statistics' in the main script, the level's in its own state, and each
// object's in its own (places, judging scene and door, heroine, girls, a power meter and a pacifier
// container). The level is the judging level, built from the bytes; the bytes then pick, for each
// call, the scene that is current, a state, one of its functions and the arguments. Every call is
// protected: a script error is a result, a fault is a finding. ASan watches every call.
#include "engine/script/lua/lua.h"
#include "engine/script/script.h"
#include "engine/ui/windowmanager.h"
#include "game/world/GBaseLogicalScene.h"
#include "game/world/GGameObject.h"
#include "game/world/GLevel.h"
#include "game/world/GLogicalManager.h"
#include "platform/win32/standin.h"
#include "tests/fuzz/fuzz_bytes.h"
#include "tests/fuzz/fuzz_judging_level.h"
#include "tests/fuzz/fuzz_lua.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace judging_level;

// Names and values a call may get: the game's own state, task, scene and sound names among them.
const char* const kTexts[] = {"",         "normal", "work",  "judging_a", "judging_scene",
                              "check_on", "happy",  "click", "girl_sad",  "place",
                              "12",       "-3.5",   "0x10",  "1e999",     "g0",
                              "heroine",  "door",   "reset"};

// What the power meter's and the container's scripts are asked.
const char kMeterScript[] = "function powerSetProgress(p, m, s) end\n"
                            "function resetBeginTask(r) return 1 end\n"
                            "function resetTaskTimer(n) return 1 end\n"
                            "function resetEndTask(r) end\n";

void PushArgument(lua_State* L, TFuzzBytes& bytes) {
    switch (bytes.Byte() % 10) {
    case 0:
        lua_pushnil(L);
        break;
    case 1:
        lua_pushboolean(L, bytes.Byte() & 1);
        break;
    case 2:
        lua_pushnumber(L, bytes.Double());
        break;
    case 3:
    case 4:
        lua_pushnumber(L, static_cast<int8_t>(bytes.Byte()));
        break;
    case 5: {
        const uint8_t pick = bytes.Byte();
        lua_pushstring(L, kTexts[pick % (sizeof kTexts / sizeof kTexts[0])]);
        break;
    }
    case 6: {
        std::string text;
        for (int n = bytes.Byte() % 12; n > 0; --n) {
            text += static_cast<char>(bytes.Byte());
        }
        lua_pushlstring(L, text.data(), text.size());
        break;
    }
    case 7: {
        const char16_t wide[] = u"w\u263A";
        lua_pushlwstring(L, reinterpret_cast<const lua_WChar*>(wide), 2);
        break;
    }
    case 8:
        lua_newtable(L);
        break;
    default:
        // A native function of the state itself.
        lua_pushstring(L, "print");
        lua_gettable(L, LUA_GLOBALSINDEX);
        break;
    }
}

// The "CPP_" functions among the state's globals, sorted so that a byte picks the same one in
// every run.
std::vector<std::string> Functions(lua_State* L) {
    std::vector<std::string> names;
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_isfunction(L, -1) &&
            std::strncmp(lua_tostring(L, -2), "CPP_", 4) == 0) {
            names.emplace_back(lua_tostring(L, -2));
        }
        lua_pop(L, 1);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// One call of one of the state's functions with arguments from the bytes.
void Call(TScript& script, TFuzzBytes& bytes) {
    lua_State* L = script.GetState();
    const std::vector<std::string> names = Functions(L);
    if (names.empty()) {
        return;
    }
    const int top = lua_gettop(L);
    lua_pushstring(L, names[bytes.Byte() % names.size()].c_str());
    lua_gettable(L, LUA_GLOBALSINDEX);
    const int count = bytes.Byte() % 7;
    for (int i = 0; i < count; ++i) {
        PushArgument(L, bytes);
    }
    lua_pcall(L, count, LUA_MULTRET, 0);
    lua_settop(L, top);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    // A call the game cannot make ends the process at once; an input that gets there is kept.
    standin::SetTerminateHook([](UINT) { std::abort(); });
    Start();
    Serve("scripts/meter.lua", kMeterScript);
    KeepCompiled("scripts/meter.lua");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GLogicalManager& manager = GLogicalManager::Instance();
    TScript* scenes = manager.GetSceneScript();
    TScript* main = GetWindowManager()->GetScript();
    if (scenes == nullptr || main == nullptr) {
        return 0;
    }
    static TScript tables;
    TFuzzBytes bytes(data, size);
    SetAnswers(scenes->GetState(), bytes);

    GGameData gameData;
    manager.SetGameData(&gameData);
    gameData.Load();
    if (gameData.StartLevel(1, 1)) {
        GLevel& level = *gameData.GetLevel();
        BuildRow(level, tables, bytes);
        const uint8_t more = bytes.Byte();
        if ((more & 1) != 0) {
            Add(level, tables, "meter",
                "{ class_name = 'GMarivellPowerMeter', xml_anim = 'place', script_name = "
                "'scripts/meter.lua', power_max_score = 100, power_segments_num = 4, "
                "power_to_add = 30, reset_time = 0 }",
                "{ name = 'meter', pos_x = 200, pos_y = 20 }", "");
        }
        if ((more & 2) != 0) {
            Add(level, tables, "box",
                "{ class_name = 'GPacifierContainer', xml_anim = 'place', script_name = "
                "'scripts/meter.lua', tasks = { reset = { tick_count = 2, delay = 1 } } }",
                "{ name = 'box', pos_x = 300, pos_y = 20 }", "");
        }
        level.EndUpgradePhase();
        level.Begin();
        for (int step = 0; step < 48 && !bytes.Empty(); ++step) {
            const uint8_t what = bytes.Byte();
            if ((what & 0x80) != 0) {
                // The main script's functions act on the scene whose hook is running.
                const std::vector<GBaseLogicalScene*>& live = manager.GetLiveScenes();
                manager.SetCurrentScene(live.empty() ? nullptr : live[bytes.Byte() % live.size()]);
            }
            // Looked up at every step: a call may end an object.
            const std::vector<GGameObject*>& objects = level.GetObjects();
            const size_t pick = (what & 0x7F) % (objects.size() + 3);
            if (pick == 0) {
                Call(*main, bytes);
            } else if (pick == 1) {
                Call(*scenes, bytes);
            } else if (pick == 2) {
                Call(level.GetScript(), bytes);
            } else {
                Call(objects[pick - 3]->GetScript(), bytes);
            }
        }
    }
    manager.SetCurrentScene(nullptr);
    manager.DeleteLiveScenes();
    gameData.DestroyLevel();
    manager.SetGameData(nullptr);
    manager.SetGameState(0);
    lua_settop(scenes->GetState(), 0);
    FreeLuaGarbage(scenes->GetState());
    lua_settop(tables.GetState(), 0);
    FreeLuaGarbage(main->GetState());
    return 0;
}
