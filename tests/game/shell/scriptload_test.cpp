// A script file that does not compile is named in the engine log with its line and the loader's
// message, whichever part of the game or the engine loads it, and only once a load.

#include "game/shell/GTutorialProcessor.h"
#include "game/visual/GParticleSystem.h"
#include "game/world/GGameData.h"
#include "game/world/GLevel.h"
#include "tests/game/game_harness.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace scriptload_test {

using namespace game_harness;

// The fault is on line 3.
const char kBroken[] = "-- broken on purpose\nlocal fine = 1\nbroken = = 'yes'\n";

// A stage of one object whose type runs the script "scripts/objects/broken.lua".
const char kObjectStage[] = R"(
LevelData = { level = { goal = 50, expert = 100 },
  hall = { BaseType = 'types', BaseData = 'data',
    booth = { included = true, base_type = 'plain', name = 'booth', pos_x = 100, pos_y = 200 } } }
Objects = {
  types = { plain = { class_name = 'GGameObject', script_name = 'scripts/objects/broken.lua' } },
  data = { booth = { name = 'booth', base_type = 'plain' } },
}
)";

std::string Fault(const std::string& file) {
    return file + ":3: unexpected symbol near `='";
}

class ScriptLoadTest : public TGameHarness {
protected:
    // The lines of the last run's log that name the fault, without their time.
    std::vector<std::string> FaultLines() const {
        std::vector<std::string> lines;
        std::istringstream log(LogText());
        for (std::string line; std::getline(log, line);) {
            if (line.find(":3: unexpected symbol near `='") == std::string::npos) {
                continue;
            }
            const size_t text = line.find(": ");
            lines.push_back(line.substr(text + 2, line.find('\r') - text - 2));
        }
        return lines;
    }
};

TEST_F(ScriptLoadTest, EveryLoaderNamesAFileThatDoesNotCompile) {
    struct TCase {
        const char* loader;
        // Under "assets/".
        const char* file;
        std::function<void()> load;
        std::vector<std::string> logged;
        const char* firstScreen = "scripts/menu.lua";
    };
    const TCase cases[] = {
        {"a tutorial set",
         "scripts/stages/tutorial_01.lua",
         [] { GTutorialProcessor().Load("scripts/stages/tutorial_01.lua"); },
         {"Lua error: " + Fault("scripts/stages/tutorial_01.lua")}},
        {"a window script",
         "scripts/selector.lua",
         [] { Manager()->RunWindowScript(Manager()->GetTopModal(), "scripts/selector.lua"); },
         {"Lua error: " + Fault("scripts/selector.lua")}},
        // Screens and dialogs are read by the window library inside the main script's coroutine;
        // the first one as the coroutine starts.
        {"a screen",
         "scripts/credits.lua",
         [] {},
         {"Lua error: " + Fault("assets/scripts/credits.lua")},
         "scripts/credits.lua"},
        {"a particle script",
         "particles/broken.lua",
         [] { GParticleSystem().Load("broken"); },
         {"Lua error: " + Fault("particles/broken.lua")}},
        {"the game data",
         "scripts/stages/game_datas.lua",
         [] { GGameData().Load(); },
         {"Lua error: " + Fault("scripts/stages/game_datas.lua")}},
        {"the scene list",
         "scripts/stages/scenes.lua",
         [] { LogicalManager().LoadScenes("scripts/stages/scenes.lua"); },
         {"Lua error: " + Fault("scripts/stages/scenes.lua")}},
        {"a stage file",
         "scripts/stages/stages.lua",
         [] { GLevel().Load(GLevel::kStageFile, 0, 1, str(), false); },
         {"Lua error: " + Fault("scripts/stages/stages.lua"),
          "GLevel: scripts/stages/stages.lua, level 1: the stage file does not run (" +
              Fault("scripts/stages/stages.lua") + "): no contestants will come"}},
        {"a game object's script",
         "scripts/objects/broken.lua",
         [] { GLevel().Load("scripts/stages/objects.lua", 0, 1, str(), false); },
         {"Lua error: " + Fault("scripts/objects/broken.lua")}},
    };
    mGame.Write("assets/scripts/stages/objects.lua", kObjectStage);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.loader);
        mGame.Write(std::string("assets/") + c.file, kBroken);
        RunGame([&](TPlatform*, GGameMain&) { c.load(); }, {{"firstscreen", c.firstScreen}});
        EXPECT_THAT(FaultLines(), testing::ElementsAreArray(c.logged)) << LogText();
        std::filesystem::remove(mGame.Path() / "assets" / c.file);
    }
}

} // namespace scriptload_test
