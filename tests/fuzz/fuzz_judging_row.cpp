// A level with a row of one to six judging places, the judging scene, maybe the judging door and
// the heroine, and girls waiting for one of three judging kinds with a poise each, all from the
// bytes. The bytes then drive the row: drops on places, on girls and on the door, drags over the
// row and their ends, tussles, girls let in to the judges and their judgings ended, podium
// requests during and outside carries, the door's clicks and tussle checks, tasks ended, girls
// leaving, and the scene script's answers to every hook and question. After every step each place
// holds at most one girl, who is alive and whose holder is that place, and every girl held by a
// place is that place's occupant. ASan watches every step.
#include "engine/script/lua/lua.h"
#include "game/world/GBaseLogicalScene.h"
#include "game/world/GBaseSimpleTask.h"
#include "game/world/GJudgingQueue.h"
#include "game/world/GJudgingScene.h"
#include "game/world/GJudgingSceneDoor.h"
#include "game/world/GLevel.h"
#include "game/world/GLogicalManager.h"
#include "tests/fuzz/fuzz_bytes.h"
#include "tests/fuzz/fuzz_judging_level.h"
#include "tests/fuzz/fuzz_lua.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace judging_level;

// Each place holds at most one girl, alive and held by it; a girl held by a place is its occupant.
void CheckRow(GLevel& level) {
    const std::vector<GGameObject*>& places = GLogicalManager::Instance().GetJudgingPlaces();
    std::vector<GGameObject*> seen;
    for (GGameObject* place : places) {
        GGameObject* girl = place->GetOccupant();
        if (girl == nullptr) {
            continue;
        }
        if (!IsAlive(level, girl) || girl->GetHolder() != place ||
            std::find(seen.begin(), seen.end(), girl) != seen.end()) {
            std::abort();
        }
        seen.push_back(girl);
    }
    for (GGameObject* object : level.GetObjects()) {
        GGameObject* holder = object->GetHolder();
        if (std::find(places.begin(), places.end(), holder) != places.end() &&
            holder->GetOccupant() != object) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GLogicalManager& manager = GLogicalManager::Instance();
    TScript* scenes = manager.GetSceneScript();
    if (scenes == nullptr) {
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
        GJudgingScene* scene = BuildRow(level, tables, bytes);
        level.EndUpgradePhase();
        level.Begin();
        const std::vector<GGameObject*> places = manager.GetJudgingPlaces();
        auto place = [&places, &bytes]() { return places[bytes.Byte() % places.size()]; };
        auto girl = [&level, &bytes]() -> GGameObject* {
            const std::vector<GGameObject*> girls = Girls(level);
            return girls.empty() ? nullptr : girls[bytes.Byte() % girls.size()];
        };
        CheckRow(level);

        for (int step = 0; step < 64 && !bytes.Empty(); ++step) {
            // Looked up at every step: a step may let the level delete the door.
            GJudgingSceneDoor* door = Door(level);
            switch (bytes.Byte() % 15) {
            case 0:
            case 1:
            case 2:
                if (GGameObject* carried = girl()) {
                    const uint8_t how = bytes.Byte() % 3;
                    GGameObject* target =
                        how == 0 ? place() : (how == 1 ? girl() : static_cast<GGameObject*>(door));
                    manager.OnGrab(carried);
                    manager.OnDrop(carried, target);
                }
                break;
            case 3:
                if (GGameObject* carried = girl()) {
                    manager.OnGrab(carried);
                    manager.OnDragOver(carried, place());
                    if ((bytes.Byte() & 1) != 0) {
                        manager.OnDragLeave(carried, place());
                    }
                    if ((bytes.Byte() & 1) != 0) {
                        manager.OnDragEnd(carried);
                    }
                }
                break;
            case 4:
                manager.StartTussle(bytes.Byte() % 8 - 1);
                break;
            case 5:
                if (scene != nullptr) {
                    scene->SetEnterRequests(bytes.Byte() % 4);
                    scene->CPP_EnterDelayRequest();
                }
                break;
            case 6: {
                const std::vector<GBaseLogicalScene*>& live = manager.GetLiveScenes();
                if (!live.empty()) {
                    manager.SetCurrentScene(live[bytes.Byte() % live.size()]);
                    manager.CPP_OnEndJudging();
                }
                break;
            }
            case 7:
                manager.CPP_OnEnterPodium(bytes.Byte() & 1);
                break;
            case 8:
                if (door != nullptr) {
                    switch (bytes.Byte() % 3) {
                    case 0:
                        manager.OnObjectClick(door, false);
                        break;
                    case 1:
                        door->CPP_CheckTussle(0);
                        break;
                    default:
                        door->OnQueueCount(bytes.Byte() % 8);
                        break;
                    }
                }
                break;
            case 9:
                if (GGameObject* owner = girl()) {
                    if (GBaseSimpleTask* task = owner->GetCurrentTask()) {
                        task->End(bytes.Byte() % 2);
                    }
                }
                break;
            case 10:
                manager.SetGameState(2 + bytes.Byte() % 2);
                break;
            case 11:
                if (GGameObject* leaving = girl()) {
                    manager.RemoveObject(leaving, true);
                }
                break;
            case 12:
                switch (bytes.Byte() % 4) {
                case 0:
                    manager.MakeRoomAt(place());
                    break;
                case 1:
                    manager.CompactQueue();
                    break;
                case 2:
                    manager.ClearQueuePreview(girl());
                    break;
                default:
                    manager.RefreshComboNumbers((bytes.Byte() & 1) != 0);
                    break;
                }
                break;
            case 13:
                if (GGameObject* judged = girl()) {
                    manager.ShowJudgesScore(judged, static_cast<int8_t>(bytes.Byte()));
                }
                break;
            default:
                if (GGameObject* stopped = girl()) {
                    manager.StopScenesOf(stopped);
                }
                break;
            }
            CheckRow(level);
        }
    }
    manager.DeleteLiveScenes();
    gameData.DestroyLevel();
    manager.SetGameData(nullptr);
    manager.SetGameState(0);
    lua_settop(scenes->GetState(), 0);
    FreeLuaGarbage(scenes->GetState());
    // What it holds is kept; it makes garbage only when it makes a new table.
    lua_settop(tables.GetState(), 0);
    FreeLuaGarbage(GetWindowManager()->GetScript()->GetState());
    return 0;
}
