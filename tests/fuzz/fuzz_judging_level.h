// The level the judging targets play in: a row of one to six judging places, the judging scene,
// maybe the judging door and the heroine, and girls waiting for one of three judging kinds with a
// poise each, all from the bytes; the scene script answers every hook and question with the next
// of the values the bytes set. Shared by the targets that drive the row and that call the
// objects' script functions. Main thread only.
#pragma once

#include "engine/core/knownfiles.h"
#include "engine/media/media.h"
#include "engine/script/lua/lua.h"
#include "engine/script/luawrapper.h"
#include "engine/script/script.h"
#include "engine/system/platform.h"
#include "engine/system/win32platform.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowsystem.h"
#include "game/visual/GVFactory.h"
#include "game/world/GGameData.h"
#include "game/world/GJudgingScene.h"
#include "game/world/GJudgingSceneDoor.h"
#include "game/world/GLevel.h"
#include "game/world/GLogicalManager.h"
#include "game/world/GObjectFactory.h"
#include "game/world/GPlayerInfo.h"
#include "platform/win32/standin.h"
#include "platform/win32/windows.h"
#include "tests/fuzz/fuzz_bytes.h"
#include "tests/fuzz/fuzz_display.h"
#include "tests/fuzz/fuzz_lua.h"
#include "tests/fuzz/fuzz_platform.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace judging_level {

// Every hook and question answers the next value of "answers", cycling.
inline const char kSceneFile[] =
    "answers = {}\n"
    "count = 0\n"
    "at = 0\n"
    "function H()\n"
    "  if count == 0 then return nil end\n"
    "  at = math.mod(at, count) + 1\n"
    "  return answers[at]\n"
    "end\n"
    "CalcTussleDelayTime = H\n"
    "GetJudgesAnimationState = H\n"
    "GetJudgesAnimationScore = H\n"
    "GetStudentAnimationState = H\n"
    "GetMinChoiceIndex = H\n"
    "GetMaxChoiceIndex = H\n"
    "local function queue() return { class_name = 'GQueueLogicalScene', OnCreate = 'H', "
    "  OnBegin = 'H', OnEnd = 'H' } end\n"
    "scenes = {\n"
    "  judging_a = queue(), judging_b = queue(), judging_ = queue(),\n"
    "  judging_scene = { class_name = 'GLogicalScene', OnCreate = 'H', OnBegin = 'H',\n"
    "    objects = { { class_type = 'GStudent' }, { class_type = 'GJudgingScene' } },\n"
    "    stages = { { OnEnd = 'H', tasks = { 'work' } } } },\n"
    "  tussle = { class_name = 'GLogicalScene', OnCreate = 'H', OnBegin = 'H',\n"
    "    objects = { { class_type = 'GStudent' }, { class_type = 'GStudent' },\n"
    "                { class_type = 'GJudgingQueue' }, { class_type = 'GJudgingQueue' } },\n"
    "    stages = { { OnEnd = 'H', tasks = { 'work', 'work' } } } },\n"
    "  judging_scene_door = { class_name = 'GLogicalScene', OnCreate = 'H', OnBegin = 'H',\n"
    "    objects = { { class_type = 'GJudgingSceneDoor' }, { class_type = 'GMainHeroine' } },\n"
    "    stages = { { tasks = { '', 'work' } } } },\n"
    "}\n";

// What the girls' and the heroine's scripts are asked; in their type scripts, compiled once.
inline const char kWork[] = "function workBeginTask(r) return 1 end\n"
                            "function workTaskTimer(n) return 1 end\n"
                            "function workEndTask(r) return 0 end\n";
inline const char kGirlScript[] = "function OnStartGame() end\n"
                                  "function OnSceneEnd(scene) return 1 end\n"
                                  "function OnReturnToPreQueue() end\n"
                                  "function MakeCheckState(holder) return 'check_on' end\n"
                                  "function GetRealTaskName(task) return task end\n"
                                  "function GetTaskBaseTime(task) return 100 end\n"
                                  "function TakePacifier(n) end\n"
                                  "function AddPoise(n) end\n"
                                  "function ChangePoisePower(n) end\n";
// An object whose image does not load has no frames and no visual: every object would take the
// paths of a broken file, and each would read the file again.
inline const char kPlace[] =
    "<main id=\"place\"><images><img name=\"place.png\"/></images><framelist>"
    "<frame w=\"40\" h=\"40\"/></framelist><states><state id=\"normal\" "
    "framelist=\"0\"/></states></main>";

inline const char* const kKinds[] = {"judging_a", "judging_b", "judging_"};
// As many as the places at most: a row of fewer places still has more girls than places, and a
// girl, a script state running her scripts, is the heaviest object an input makes.
inline constexpr int kMaxGirls = 6;

inline void Serve(const char* name, const char* text) {
    RegisterMemoryFile(name, text, static_cast<unsigned>(std::strlen(text)));
}

// The table the text makes, kept for the whole run: the texts come from a few hundred, and the
// objects only read them.
inline TLuaTable* Table(TScript& tables, const std::string& text) {
    static std::map<std::string, std::unique_ptr<TLuaTable>> kept;
    std::unique_ptr<TLuaTable>& table = kept[text];
    if (table == nullptr) {
        tables.DoLuaString(("return " + text).c_str(), -1, 1);
        table = std::make_unique<TLuaTable>(tables.GetState());
    }
    return table.get();
}

// The factory keeps a prototype per name for the whole run: named after its two tables, an object
// made again from the same ones is cloned from the prototype they made, as the game clones every
// object after the first of its name, instead of building a prototype (a script state of its
// own) for every object of every input.
inline GGameObject* Add(GLevel& level, TScript& tables, const std::string& name,
                        const std::string& type, const std::string& object,
                        const std::string& extra) {
    TLuaTable* typeTable = Table(tables, type);
    TLuaTable* objectTable = Table(tables, object);
    static std::map<std::string, size_t> prototypes;
    const size_t prototype =
        prototypes.emplace(type + '\n' + object, prototypes.size()).first->second;
    const std::string factoryName = name + "#" + std::to_string(prototype);
    std::unique_ptr<GGameObject> made(
        GObjectFactory::Instance().CreateObject(factoryName.c_str(), typeTable, objectTable));
    if (made == nullptr || !made->InitInLevel(objectTable, nullptr, extra.c_str(), &level)) {
        return nullptr;
    }
    GGameObject* placed = made.release();
    level.AddObject(placed);
    return placed;
}

inline void SetAnswers(lua_State* L, TFuzzBytes& bytes) {
    lua_newtable(L);
    const int count = bytes.Byte() % 10;
    for (int i = 1; i <= count; ++i) {
        lua_pushnumber(L, i);
        switch (bytes.Byte() % 5) {
        case 0:
            lua_pushnil(L);
            break;
        case 1:
            lua_pushstring(L, (bytes.Byte() & 1) != 0 ? "happy" : "x");
            break;
        case 2:
            lua_pushnumber(L, bytes.Double());
            break;
        default:
            lua_pushnumber(L, static_cast<int8_t>(bytes.Byte()) % 5);
            break;
        }
        lua_rawset(L, -3);
    }
    lua_pushstring(L, "answers");
    lua_insert(L, -2);
    lua_settable(L, LUA_GLOBALSINDEX);
    lua_pushstring(L, "count");
    lua_pushnumber(L, count);
    lua_settable(L, LUA_GLOBALSINDEX);
    lua_pushstring(L, "at");
    lua_pushnumber(L, 0);
    lua_settable(L, LUA_GLOBALSINDEX);
}
inline bool IsAlive(GLevel& level, const GGameObject* object) {
    const std::vector<GGameObject*>& objects = level.GetObjects();
    return std::find(objects.begin(), objects.end(), object) != objects.end();
}
inline GJudgingSceneDoor* Door(GLevel& level) {
    for (GGameObject* object : level.GetObjects()) {
        if (auto* door = dynamic_cast<GJudgingSceneDoor*>(object)) {
            return door;
        }
    }
    return nullptr;
}

inline std::vector<GGameObject*> Girls(GLevel& level) {
    std::vector<GGameObject*> girls;
    for (GGameObject* object : level.GetObjects()) {
        if (object->IsStudent()) {
            girls.push_back(object);
        }
    }
    return girls;
}
// The platform, a display, the main script's functions the level calls, the player profiles and
// the files the level reads, served from memory; the scene file loaded. Once a run.
inline void Start() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    standin::SetFakeTime(1000);
    RegisterMedia();
    RegisterWindowSystem();
    TWin32Platform* record = NewFuzzRecord();
    auto* platform = new TPlatform(record);
    // The objects' images load, so that each object has its visual, as in the game.
    fuzz_display::Start(*platform, 64, 64);
    TScript* script = GetWindowManager() != nullptr ? GetWindowManager()->GetScript() : nullptr;
    if (script == nullptr) {
        std::abort();
    }
    script->DoLuaString("function HidePowerButtons() end\n"
                        "function ShowLastEvent(e) end\n"
                        "function HideLastEvent() end\n"
                        "function GetUpgradeIndex() return 0 end\n"
                        "function UpgradeBuyed() return 1 end\n"
                        "function LevelCompleted() end\n"
                        "function GetMoney() return 0 end\n"
                        "function GetTotalScore() return 0 end\n"
                        "function SetUserVariable() end\n"
                        "function DoModal() end\n"
                        "function GetCountLevel() return 3 end\n"
                        "function LevelStatistic(level, kind, flag, add) return 0 end\n");
    GPlayerInfo::Instance();
    StartUserManager();
    GVFactory& visuals = GVFactory::Instance();
    visuals.SetObjectFolder("xml/");
    visuals.SetTextureFolder("anim/");
    Serve("xml/place.xml", kPlace);
    fuzz_display::ServeImage("anim/place.png", 40, 40, 0xFF806040u);
    static const std::string girl = std::string(kWork) + kGirlScript;
    Serve("scripts/girl.lua", girl.c_str());
    static const std::string heroine =
        std::string(kWork) + "function LoadTouchupAction(name, level) end\n";
    Serve("scripts/heroine.lua", heroine.c_str());
    Serve(GGameData::kScriptFile, "function IsInComboList(name) return '' end Upgrades = {} "
                                  "function GetPowerData(power, parameter) return 1 end "
                                  "function GetUpgradeDataParam(a, b, c) return 0 end");
    Serve(GLevel::kStageFile, "LevelData = {} Objects = {} function LevelTimerFunc() end");
    Serve("scripts/stages/scenes.lua", kSceneFile);
    KeepCompiled("scripts/girl.lua");
    KeepCompiled("scripts/heroine.lua");
    KeepCompiled(GGameData::kScriptFile);
    KeepCompiled(GLevel::kStageFile);
    GLogicalManager::Instance().LoadScenes("scripts/stages/scenes.lua");
}

// The row's objects, from the bytes, in a level just started; the judging scene, when it was made.
inline GJudgingScene* BuildRow(GLevel& level, TScript& tables, TFuzzBytes& bytes) {
    const int placeCount = 1 + bytes.Byte() % 6;
    for (int i = 0; i < placeCount; ++i) {
        const std::string name = "p" + std::to_string(i);
        Add(level, tables, name,
            "{ class_name = 'GJudgingQueue', xml_anim = 'place', scenes = { 'judging_a', "
            "'judging_b', 'judging_' }, point_landing = { x = 1, y = 2, z = 1 } }",
            "{ name = '" + name + "', pos_x = " + std::to_string(bytes.Byte() % 8 * 50) +
                ", pos_y = 300 }",
            "");
    }
    GJudgingScene* scene = dynamic_cast<GJudgingScene*>(
        Add(level, tables, "stand",
            "{ class_name = 'GJudgingScene', xml_anim = 'place', enter_scene_delay = " +
                std::to_string(bytes.Byte() * 20) + ", score_combo = { 5, 10, 20 } }",
            "{ name = 'stand', pos_x = 400, pos_y = 100 }", ""));
    const uint8_t extras = bytes.Byte();
    if ((extras & 1) != 0) {
        Add(level, tables, "door",
            std::string("{ class_name = 'GJudgingSceneDoor', xml_anim = 'place', scenes = { "
                        "'judging_scene_door', 'judging_a', 'judging_b', 'judging_' }") +
                ((extras & 2) != 0 ? ", triggers = { delay = 100 }" : "") + " }",
            "{ name = 'door', pos_x = 50, pos_y = 300 }",
            "function OnFirstGirlInQueue() end function OnBeginSceneQueue() end "
            "function OnEndSceneQueue() end function SetPossibilityTussle() end "
            "function SetTickTussle() end");
    }
    if ((extras & 4) != 0) {
        Add(level, tables, "heroine",
            "{ class_name = 'GMainHeroine', base_type = 'heroine', xml_anim = 'place', "
            "script_name = 'scripts/heroine.lua', tasks = { work = { tick_count = 5, delay = "
            "10 } } }",
            "{ name = 'heroine', pos_x = 10, pos_y = 10 }", "");
    }
    const int girlCount = bytes.Byte() % (kMaxGirls + 1);
    for (int i = 0; i < girlCount; ++i) {
        const std::string name = "g" + std::to_string(i);
        const char* kind = kKinds[bytes.Byte() % 3];
        const char* second = kKinds[bytes.Byte() % 3];
        GGameObject* girl = Add(
            level, tables, name,
            std::string("{ class_name = 'GStudent', base_type = 'singer', xml_anim = "
                        "'place', script_name = 'scripts/girl.lua', scenes = { '") +
                kind + "', '" + second + "' }, tasks = { work = { tick_count = 5, delay = 10 } } }",
            "{ name = '" + name + "', life_cycle = { '" + kind + "', '" + second + "' } }",
            "current_poise = " + std::to_string(bytes.Byte() * 4));
        if (girl != nullptr) {
            girl->AddScene(kind, false);
        }
    }
    return scene;
}

} // namespace judging_level
