// Levels built from fixture stage files: which placements become objects and how, the timer
// period, the goal and expert scores, the result and its dialogs, and the mouse.
#include "game/world/GLevel.h"

#include "engine/core/log.h"
#include "engine/script/lua/luastate.h"
#include "game/common/GLogManager.h"
#include "game/visual/GVFactory.h"
#include "game/world/GStratMousePikUp.h"
#include "game/world/G_Invoker.h"
#include "tests/fixtures/childprocess.h"
#include "tests/fixtures/tempdir.h"
#include "tests/game/world/level_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using world_test::TExtensionProbe;
using world_test::TFixtureGirl;
using world_test::TLevelTest;

// Booth and lamp are upgradable; the booth's group offers its first level from level 1, the
// shed's only from level 5.
const char kUpgradesForLevels[] = R"(
Upgrades = { objects = {
  { name = 'booth', { level = 1, upgrade_level = 0 }, { level = 1, upgrade_level = 1 } },
  { name = 'lamp', { level = 1 } },
  { name = 'shed', { level = 5, upgrade_level = 0 } },
} }
)";

// The hall section has six placements. "hidden" is not included. "sign" uses the probe type, whose
// extension table gives it "wide". "anna" takes base type girl from the data table. The timer
// period 250 and the goals 60 and 120 come from the top-level values. LevelTimerFunc only stores
// the tick in a global.
const char kHallStage[] = R"(
timer_delay = 250
LevelData = {
  LevelBaseTypes = { base_type_extension = true, probe = { extra = 'wide' } },
  level = { goal = 60, expert = 120 },
  hall = { BaseType = 'types', BaseData = 'data',
    booth = { included = true, base_type = 'plain', name = 'booth' },
    lamp = { included = true, base_type = 'plain', name = 'lamp' },
    shed = { included = true, base_type = 'plain', name = 'shed' },
    hidden = { included = false, base_type = 'plain', name = 'hidden' },
    sign = { included = true, base_type = 'probe', name = 'sign' },
    anna = { included = true, base_type = 'plain' },
  },
}
Objects = {
  types = { plain = { class_name = 'GGameObject' }, probe = { class_name = 'ExtensionProbe' },
            girl = { class_name = 'FixtureGirl', base_type = 'girl' } },
  data = { anna = { name = 'anna', base_type = 'girl' }, booth = { name = 'booth', base_type = 'plain' },
           lamp = { name = 'lamp', base_type = 'plain' }, shed = { name = 'shed', base_type = 'plain' } },
  level_types = { level = { background = 'hall.png' } },
}
function LevelTimerFunc(tick) ticks = tick end
)";

// Names follows the level's object order; the callers sort it before comparing.
std::vector<std::string> Names(const GLevel& level) {
    std::vector<std::string> names;
    for (const GGameObject* object : level.GetObjects()) {
        names.emplace_back(object->GetName().CStr());
    }
    return names;
}

// A level closed while the end of a drag is posted to it drops the call: the next level's first
// release ran it on the freed level. A call posted elsewhere stays.
TEST(Level, AClosedLevelDropsTheMouseCallPostedToIt) {
    // The level is destroyed while a G_Invoke_OFD call bound to it is pending. Its destructor
    // clears the pending pointer. A different level's destruction must leave a call bound to
    // another level in place, and the test resets the pointer itself so the next test starts with
    // nothing pending.
    auto level = std::make_unique<GLevel>();
    G_Invoke_OFD::Instance().Set(level.get(), nullptr);
    MouseInteraction().mPending = &G_Invoke_OFD::Instance();
    level.reset();
    EXPECT_EQ(MouseInteraction().mPending, nullptr);

    GLevel other;
    G_Invoke_OFD::Instance().Set(&other, nullptr);
    MouseInteraction().mPending = &G_Invoke_OFD::Instance();
    { GLevel another; }
    EXPECT_EQ(MouseInteraction().mPending, &G_Invoke_OFD::Instance());
    MouseInteraction().mPending = nullptr;
}

TEST_F(TLevelTest, PlacementsBecomeObjectsAsTheStageAndTheProgressSay) {
    WriteGameData(kUpgradesForLevels);
    WriteStage(kHallStage);
    // The progress table says booth was bought at index 2. That index shows up as booth's upgrade
    // level 1.
    Main("gUpgradeIndex = { booth = 2 }");
    ASSERT_TRUE(Start(1));
    GLevel* level = Level();
    ASSERT_NE(level, nullptr);

    // The shed offers nothing on level 1 and nothing was bought: it is not kept. "hidden" is not
    // included. Table order of a hash part is Lua's business, so the names are compared as a set.
    std::vector<std::string> names = Names(*level);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"anna", "booth", "lamp", "sign"}));

    // Only objects whose group starts at an upgrade level of 0 or more ask the progress.
    const std::string asked = MainText("gAsked");
    EXPECT_NE(asked.find("booth@1;"), std::string::npos) << asked;
    EXPECT_NE(asked.find("shed@1;"), std::string::npos) << asked;
    EXPECT_EQ(asked.find("lamp@"), std::string::npos) << asked;
    EXPECT_EQ(asked.find("sign@"), std::string::npos) << asked;
    for (const GGameObject* object : level->GetObjects()) {
        if (object->GetName() == str("booth")) {
            EXPECT_EQ(object->GetUpgradeLevel(), 1) << "bought index 2";
        }
        if (object->GetName() == str("anna")) {
            // The instance data's base type wins over the placement's.
            EXPECT_STREQ(object->GetClassName(), "GStudent");
        }
    }
    // Only the placed probe gets its extension, and it receives "wide" from LevelBaseTypes.
    EXPECT_EQ(TExtensionProbe::sExtensions, std::vector<std::string>{"wide"});
    // One girl is added, anna, whose data base type makes her a student. The manager's girls are
    // keyed by the base type "girl".
    EXPECT_EQ(level->GetGirlsAdded(), 1);
    EXPECT_EQ(level->GetTimerPeriod(), 250);
    EXPECT_EQ(level->GetGoal(), 60);
    EXPECT_EQ(level->GetExpert(), 120);
    // A freshly started level is in state 1 and in its upgrade phase, and the manager's game state
    // is 1 too.
    EXPECT_EQ(level->GetLevelState(), 1);
    EXPECT_TRUE(level->IsUpgradePhase());
    EXPECT_EQ(GLogicalManager::Instance().GetGirls().count("girl"), 1U);
    EXPECT_EQ(GLogicalManager::Instance().GetGameState(), 1);
    // The goal indicator hears the goals, then score 0 and the distance reset.
    const std::vector<std::string> expected = {"goals 60 120", "score 0", "distance -1",
                                               "judging count"};
    EXPECT_EQ(mHooks.calls, expected);
    // Starting the level runs "hide;" once in the main script.
    EXPECT_EQ(MainText("gRan"), "hide;");
}

// GetPreloadingXml is called for each name in PreloadObjectsSection until it returns an empty
// string. "girls" gives two paths and then '', so three calls. 7 is passed as the name "7", gives
// one path and then '', so two calls. Every call passes 0 as its second argument.
TEST_F(TLevelTest, PreloadMakesEveryPlacementAndPreloadsThePathsInOrder) {
    WriteStage(std::string(kHallStage) + R"(
PreloadObjectsSection = { 'girls', 7 }
local lists = { girls = { 'g/a', 'g/b' }, ['7'] = { 'n/c' } }
local at = {}
gPreloadCalls = ''
function GetPreloadingXml(name, zero)
  gPreloadCalls = gPreloadCalls .. name .. ':' .. zero .. ';'
  at[name] = (at[name] or 0) + 1
  return lists[name][at[name]] or ''
end
)");
    // A 4 by 4 image and a single-state visual file let each preloaded path build and be cached.
    ServeImage("dot.png", 4);
    for (const char* path : {"g/a", "g/b", "n/c"}) {
        ServeXml(path, "<main><images><img name=\"dot.png\"/></images><framelist><frame w=\"4\" "
                       "h=\"4\"/></framelist><states><state id=\"normal\" "
                       "framelist=\"0\"/></states></main>");
    }
    mGameData.Load();
    // CreateLevel(3, 1, true) only preloads. It makes all six placements as objects without
    // visuals, calls no extension and sends no goals. It still reads the timer period and sets the
    // background from level_types.
    std::unique_ptr<GLevel> level(GObjectFactory::Instance().CreateLevel(3, 1, true));
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->GetObjectCount(), 6) << "every placement, included or not";
    for (GGameObject* object : level->GetObjects()) {
        EXPECT_EQ(object->GetVisual(), nullptr) << "not placed";
    }
    EXPECT_STREQ(level->GetScript().GetGlobalString("gPreloadCalls").CStr(),
                 "girls:0;girls:0;girls:0;7:0;7:0;");
    for (const char* key : {"xml/g/a.xml", "xml/g/b.xml", "xml/n/c.xml"}) {
        // Each returned path is cached under "xml/<path>.xml".
        EXPECT_TRUE(GVFactory::Instance().IsCached(key)) << key;
    }
    EXPECT_EQ(MainText("STAGE_BACKGROUND"), "hall.png");
    EXPECT_TRUE(TExtensionProbe::sExtensions.empty()) << "nothing is placed";
    EXPECT_EQ(std::count(mHooks.calls.begin(), mHooks.calls.end(), "goals 60 120"), 0);
    EXPECT_EQ(level->GetTimerPeriod(), 250);
    // ResetLevel drops the manager's view of this level before the fixture tears down.
    GLogicalManager::Instance().ResetLevel();
}

// timer_delay 0 falls back to 1000, and 3.9 truncates to 3. A level table without goal or expert
// gives 50 and 100 and logs one line for each. No level table gives goals 0 and 0 with its own
// line. Only the last stage places an object, so it alone logs nothing.
TEST_F(TLevelTest, TimerPeriodGoalsAndMissingTables) {
    struct TCase {
        const char* stage;
        int period;
        int goal;
        int expert;
        // What the log says of the stage, line by line; each starts "GLevel: stage<n>.lua, level
        // 2: ".
        std::vector<std::string> logged;
    };
    const std::string none = "\"LevelData\" places no objects (no section such as \"hall\"): "
                             "no contestants will come";
    const TCase cases[] = {
        {"timer_delay = 0 LevelData = { level = { goal = 50, expert = 100 } } Objects = {}",
         1000,
         50,
         100,
         {none}},
        {"timer_delay = 3.9 LevelData = { level = {} } Objects = {}",
         3,
         50,
         100,
         {none, "\"level\" has no number \"goal\": 50 is used",
          "\"level\" has no number \"expert\": 100 is used"}},
        {"LevelData = {} Objects = {}",
         1000,
         0,
         0,
         {none, "\"LevelData\" has no \"level\" table: no goal"}},
        {"LevelData = { level = { goal = 7, expert = 9 }, hall = { BaseType = 't', "
         "desk = { included = true, base_type = 'plain' } } } "
         "Objects = { t = { plain = { class_name = 'GGameObject' } } }",
         1000,
         7,
         9,
         {}},
    };
    for (const TCase& c : cases) {
        testing_fixtures::TempDir logs;
        SetLogFolder(logs.Path().c_str());
        GLevel level;
        // Subtracting the array start from the case address gives its index, so the files are
        // stage0.lua to stage3.lua.
        const std::string name = "stage" + std::to_string(&c - cases) + ".lua";
        WriteFile(name, c.stage);
        // The arguments after the file are the stage 1 and the level 2, which is why every log
        // line carries "level 2".
        ASSERT_TRUE(level.Load(name.c_str(), 1, 2, str(), false)) << c.stage;
        SetLogFolder("");
        EXPECT_EQ(level.GetTimerPeriod(), c.period) << c.stage;
        EXPECT_EQ(level.GetGoal(), c.goal) << c.stage;
        EXPECT_EQ(level.GetExpert(), c.expert) << c.stage;
        std::vector<std::string> logged;
        std::istringstream lines(logs.Read("logfile.txt"));
        const std::string prefix = "GLevel: " + name + ", level 2: ";
        // Only lines holding "GLevel: " count, and each must continue with this file's prefix. The
        // text ends before a '\r'. Without one, find returns npos, the length wraps to a large
        // value, and substr takes the rest of the line.
        for (std::string line; std::getline(lines, line);) {
            const size_t at = line.find("GLevel: ");
            if (at != std::string::npos) {
                ASSERT_EQ(line.compare(at, prefix.size(), prefix), 0) << line;
                logged.push_back(
                    line.substr(at + prefix.size(), line.find('\r') - at - prefix.size()));
            }
        }
        EXPECT_EQ(logged, c.logged) << c.stage;
    }
}

// A stage that gives no level says in the log why no contestant will come: the tables it lacks, or
// where and how its file fails.
TEST_F(TLevelTest, AStageThatGivesNoLevelSaysWhy) {
    struct TCase {
        const char* name;
        const char* stage;
        bool loads;
        // The line after "GLevel: <name>, level 2: ", "" for none.
        const char* logged;
    };
    const std::string noTables = "the stage file has no \"LevelData\" or no \"Objects\" table: no "
                                 "contestants will come";
    // Lacking either table, or a non-table LevelData, fails the load. So do a syntax error and an
    // absent file. A runtime error after both tables exist still loads an empty level. An error
    // after the objects were placed loads and logs no such line.
    const TCase cases[] = {
        {"broken0.lua", "Objects = {}", false, noTables.c_str()},
        {"broken1.lua", "LevelData = {}", false, noTables.c_str()},
        {"broken2.lua", "LevelData = 1 Objects = {}", false, noTables.c_str()},
        {"broken3.lua", "LevelData = {}\nObjects = {\n  hall = { BaseType = = 't' },\n}", false,
         "the stage file does not run (broken3.lua:3: unexpected symbol near `='): no contestants "
         "will come"},
        // Its tables made before the fault: a level, but an empty one.
        {"broken4.lua", "LevelData = {} Objects = {}\nlocal t = nil\nt.x = 1", true,
         "the stage file does not run (broken4.lua:3: attempt to index local `t' (a nil value)): "
         "no contestants will come"},
        {"missing.lua", nullptr, false,
         "the stage file does not run (script file 'missing.lua' not found): no contestants will "
         "come"},
        // Its objects made before the fault, the level is played; only the script machine's
        // lines tell of the fault.
        {"late.lua",
         "LevelData = { hall = { BaseType = 't', desk = { included = true, base_type = 'plain' } } "
         "} Objects = { t = { plain = { class_name = 'GGameObject' } } } error('late')",
         true, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stage != nullptr) {
            WriteFile(c.name, c.stage);
        }
        testing_fixtures::TempDir logs;
        SetLogFolder(logs.Path().c_str());
        {
            GLevel level;
            // Each stage is loaded twice, played and preload-only, and both loads must agree on
            // success.
            EXPECT_EQ(level.Load(c.name, 1, 2, str(), false), c.loads);
            GLevel preloaded;
            EXPECT_EQ(preloaded.Load(c.name, 1, 2, str(), true), c.loads);
        }
        SetLogFolder("");
        // Once, and not for preloading.
        std::vector<std::string> logged;
        std::istringstream lines(logs.Read("logfile.txt"));
        const std::string prefix = std::string("GLevel: ") + c.name + ", level 2: ";
        // Only lines with both the prefix and "no contestants will come" count, so the script
        // machine's own error lines are ignored.
        for (std::string line; std::getline(lines, line);) {
            const size_t at = line.find(prefix);
            if (at != std::string::npos &&
                line.find("no contestants will come") != std::string::npos) {
                logged.push_back(
                    line.substr(at + prefix.size(), line.find('\r') - at - prefix.size()));
            }
        }
        // An empty expected string means no line at all.
        EXPECT_EQ(logged, *c.logged == '\0' ? std::vector<std::string>{}
                                            : std::vector<std::string>{c.logged});
    }
}

// A fault in the level's timer function ends the game with the box naming the function, and the
// box and the log name the file, the line and the error.
TEST_F(TLevelTest, AFailingTimerFunctionIsNamedWithItsFileLineAndError) {
    const std::string stage =
        "LevelData = { hall = { BaseType = 't', desk = { included = true, base_type = 'plain' } } "
        "}\n"
        "Objects = { t = { plain = { class_name = 'GGameObject' } } }\n";
    struct TCase {
        const char* function;
        const char* error;
    };
    const TCase cases[] = {
        {"function LevelTimerFunc(tick)\n"
         "  if tick == 2 then\n"
         "    local missing\n"
         "    return missing.field\n"
         "  end\n"
         "end\n",
         "scripts/stages/stages.lua:6: attempt to index local `missing' (a nil value)"},
        {"function LevelTimerFunc(tick)\n"
         "  if tick == 2 then error('no more ticks') end\n"
         "end\n",
         "scripts/stages/stages.lua:4: no more ticks"},
        {"function LevelTimerFunc(tick)\n"
         "  LevelTimerFunc = nil\n"
         "end\n",
         "attempt to call a nil value"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.function);
        WriteStage(stage + c.function);
        testing_fixtures::TempDir logs;
        SetLogFolder(logs.Path().c_str());
        GLevel level;
        ASSERT_TRUE(level.Load(GLevel::kStageFile, 1, 2, str(), false));
        // The first OnTimer, tick 1, runs without ending the game and gives -1. The second, tick
        // 2, fails and ends with code 1. In the third case the first call sets LevelTimerFunc to
        // nil, so the second call fails with no file or line in the error.
        EXPECT_EQ(EndCode([&level] { level.OnTimer(); }), -1);
        EXPECT_EQ(EndCode([&level] { level.OnTimer(); }), 1);
        SetLogFolder("");
        // Exactly one box shows, captioned "Error". The log gets the same text in parentheses,
        // followed by "; the game ends".
        const std::vector<standin::TMessageBoxRecord> boxes = standin::TakeMessageBoxes();
        ASSERT_EQ(boxes.size(), 1U);
        EXPECT_EQ(boxes[0].text, std::string("Cannot run function: LevelTimerFunc\n") + c.error);
        EXPECT_EQ(boxes[0].caption, "Error");
        const std::string line =
            std::string("Cannot run function: LevelTimerFunc (") + c.error + "); the game ends";
        EXPECT_NE(logs.Read("logfile.txt").find(line), std::string::npos)
            << logs.Read("logfile.txt");
        // Each case ends the manager's hold on its level before the next stage is written.
        GLogicalManager::Instance().ResetLevel();
    }
}

// The game log keeps its file open from its first record on: the case runs in a process of its
// own. 0 when the level started without objects, ran and closed, and the log names the stage file
// and level; 1 when no level started or it had objects; 2 when the log line is missing.
class TChildLevel : public TLevelTest {
public:
    // The child builds this object outside the test runner, so Run calls the fixture's SetUp and
    // TearDown itself.
    int Run() {
        SetUp();
        // Routing the Logical module to the CSV writer puts the level's error record in
        // debug_log.csv. The writer is switched back to the null writer before the file is read.
        GetLogManager()->SetModuleWriter("Logical", GLogManager::kCsvWriter);
        WriteStage("Objects = {}");
        const bool started = Start(4, 2);
        const bool empty = Level() != nullptr && Level()->GetObjects().empty();
        if (started && empty) {
            // It plays as a level whose sections place nothing: no contestant ever comes.
            Level()->EndUpgradePhase();
            Level()->Begin();
            Level()->OnMouseDown(TPoint{10, 10});
            Level()->OnMouseUp(TPoint{10, 10});
            mGameData.CloseLevel();
        }
        GetLogManager()->SetModuleWriter("Logical", GLogManager::kNullWriter);
        const std::string log = mFolder.Read("debug_log.csv");
        TearDown();
        if (!started || !empty) {
            return 1;
        }
        // The record's fields are separated by ';', with the level Error and the module Logical
        // ahead of the message.
        return log.find(";Error;Logical;Level 4 of stage 2 not loaded from "
                        "scripts/stages/stages.lua;") != std::string::npos
                   ? 0
                   : 2;
    }

private:
    // gtest declares TestBody pure virtual, so this empty body is needed before the class can be
    // constructed.
    void TestBody() override {}
};

// The value returned here is what the parent test expects to be 0.
CHILD_ENTRY(StageWithoutTables) {
    auto* test = new TChildLevel;
    const int code = test->Run();
    delete test;
    return code;
}

TEST(Level, AStageWithoutItsTablesStartsALevelWithoutObjectsAndSaysSo) {
    const pid_t child = testing_fixtures::SpawnChild("StageWithoutTables", {});
    EXPECT_EQ(testing_fixtures::WaitForProcess(child, 60), 0);
}

// The caller keeps the level whether or not it loaded.
TEST_F(TLevelTest, TheFactoryGivesTheLevelOfAStageWithoutItsTablesWithoutObjects) {
    // Two stages, each lacking one table, are each built played and preload-only. All four levels
    // come back with level number 3 and no objects.
    mGameData.Load();
    for (const char* stage : {"Objects = {}", "LevelData = {}"}) {
        WriteStage(stage);
        for (const bool preloadOnly : {false, true}) {
            SCOPED_TRACE(std::string(stage) + (preloadOnly ? ", preloaded" : ""));
            const std::unique_ptr<GLevel> level(
                GObjectFactory::Instance().CreateLevel(3, 1, preloadOnly));
            ASSERT_NE(level, nullptr);
            EXPECT_TRUE(level->GetObjects().empty());
            EXPECT_EQ(level->GetLevelNumber(), 3);
        }
    }
}

// The level's script machine has its libraries once, as any new one has.
TEST_F(TLevelTest, TheLevelsScriptMachineIsSetUpOnce) {
    // nblocks is compared between the level's script state and a fresh script's state. A second
    // setup of the libraries would make the level's count larger.
    const TScript fresh;
    GLevel level;
    EXPECT_EQ(G(level.GetScript().GetState())->nblocks, G(fresh.GetState())->nblocks);
}

// A level of `girls` fixture girls and one plain object, goals 50 and 100, running.
const char kGirlsStage[] = R"(
LevelData = {
  level = { goal = 50, expert = 100 },
  hall = { BaseType = 'types', BaseData = 'data',
    amy = { included = true }, bea = { included = true },
    desk = { included = true, base_type = 'plain', name = 'desk' } },
}
Objects = {
  types = { plain = { class_name = 'GGameObject' }, girl = { class_name = 'FixtureGirl' } },
  data = { amy = { name = 'amy', base_type = 'girl' }, bea = { name = 'bea', base_type = 'girl' } },
}
function LevelTimerFunc(tick) end
)";

// Find returns the first object with the name, or nullptr when none matches.
GGameObject* Find(GLevel& level, const char* name) {
    for (GGameObject* object : level.GetObjects()) {
        if (object->GetName() == str(name)) {
            return object;
        }
    }
    return nullptr;
}

TEST_F(TLevelTest, ResultsFollowTheScoreOnceEveryGirlLeft) {
    struct TCase {
        int score;
        int result;
    };
    // Goal 50 and expert 100 split the score: 49 gives result 1, 50 and 99 give 2, and 100 gives
    // 3.
    for (const TCase c : {TCase{49, 1}, TCase{50, 2}, TCase{99, 2}, TCase{100, 3}}) {
        WriteStage(kGirlsStage);
        ASSERT_TRUE(mGameData.StartLevel(9, 1));
        GLevel& level = *Level();
        level.Begin();
        level.AddScore(c.score);
        // Removing the desk and amy, and not yet bea, leaves the result at 0 and the level running
        // in state 2.
        EXPECT_EQ(level.RemoveObject(Find(level, "desk"), true), 1);
        EXPECT_EQ(level.RemoveObject(Find(level, "amy"), true), 1);
        EXPECT_EQ(level.GetResult(), 0) << "a girl is still out";
        EXPECT_EQ(level.GetLevelState(), 2);
        // Removing the last girl ends the level in state 3. amy, removed with true, counts as
        // served, and bea, removed with false, as lost. The desk counts as neither.
        level.RemoveObject(Find(level, "bea"), false);
        EXPECT_EQ(level.GetResult(), c.result) << c.score;
        EXPECT_EQ(level.GetLevelState(), 3);
        EXPECT_EQ(level.GetGirlsServed(), 1);
        EXPECT_EQ(level.GetGirlsLost(), 1);
        EXPECT_EQ(GLogicalManager::Instance().GetGameState(), 4);
        EXPECT_EQ(level.IsExpertReached(), c.result == 3);
    }
    // Won levels are booked, lost ones not.
    EXPECT_EQ(MainText("gCompleted"), "9,50,0;9,99,0;9,100,1;");
}

// With no level table both goals are 0. The score is held at 0 after AddScore(-10), so losing the
// only girl still reaches expert: 0 is not below 0. The stats script runs, and LevelResult is
// "expert".
TEST_F(TLevelTest, NoLevelTableEndsWonAtScoreZero) {
    WriteStage("LevelData = { hall = { BaseType = 'types', BaseData = 'data', amy = { included = "
               "true } } } Objects = { types = { girl = { class_name = 'FixtureGirl' } }, data = "
               "{ amy = { name = 'amy', base_type = 'girl' } } } function LevelTimerFunc() end");
    ASSERT_TRUE(mGameData.StartLevel(2, 1));
    GLevel& level = *Level();
    level.AddScore(-10);
    EXPECT_EQ(level.GetScore(), 0);
    level.RemoveObject(Find(level, "amy"), false);
    EXPECT_EQ(level.GetResult(), 3);
    EXPECT_EQ(MainText("gRan"), "hide;hide;scripts/level_stats.lua;");
    EXPECT_EQ(MainText("LevelResult"), "expert");
}

TEST_F(TLevelTest, ScoreNeverGoesBelowZero) {
    GLevel level;
    level.AddScore(4);
    level.AddScore(-10);
    EXPECT_EQ(level.GetScore(), 0);
    // The score hook hears each change after clamping: 4, and then 0 rather than -6.
    EXPECT_EQ(mHooks.calls, (std::vector<std::string>{"score 4", "score 0"}));
}

// A lost level runs level_try_again.lua only when the tick counter reaches kTryAgainTicks, and
// only once, even after more ticks.
TEST_F(TLevelTest, ALostLevelOffersTryingAgainSevenTicksLaterAWonOneAtOnce) {
    WriteStage(kGirlsStage);
    ASSERT_TRUE(mGameData.StartLevel(9, 1));
    GLevel& level = *Level();
    level.RemoveObject(Find(level, "amy"), false);
    level.RemoveObject(Find(level, "bea"), false);
    ASSERT_EQ(level.GetResult(), 1);
    for (int tick = 1; tick < GLevel::kTryAgainTicks; ++tick) {
        visual_test::Tick(1000);
    }
    EXPECT_EQ(MainText("gRan").find("try_again"), std::string::npos);
    visual_test::Tick(1000);
    EXPECT_EQ(level.GetTickCounter(), GLevel::kTryAgainTicks);
    EXPECT_EQ(MainText("gRan"), "hide;hide;scripts/level_try_again.lua;");
    visual_test::Tick(5000);
    EXPECT_EQ(MainText("gRan"), "hide;hide;scripts/level_try_again.lua;") << "once";

    WriteStage(kGirlsStage);
    ASSERT_TRUE(mGameData.StartLevel(7, 1));
    // gRan is cleared so the second level's calls are compared on their own.
    Main("gRan = ''");
    // A score of 60 reaches goal 50 but not expert 100, so the award script runs at once and
    // LevelResult is "win".
    Level()->AddScore(60);
    Level()->RemoveObject(Find(*Level(), "amy"), true);
    Level()->RemoveObject(Find(*Level(), "bea"), true);
    EXPECT_EQ(MainText("gRan"), "hide;scripts/level_award.lua;");
    EXPECT_EQ(MainText("LevelResult"), "win");
}

// Notes the clicks the strategies post.
class TClickSwitch final : public G_ICanListenSwitch {
public:
    // Only OnClick writes to the journal; every other switch call is ignored.
    explicit TClickSwitch(std::string* journal) : mJournal(journal) {}
    void OnOOOA(G_VoidLink* /*object*/, G_VoidLink* /*place*/) override {}
    void OnOODTA(G_VoidLink* /*object*/, G_VoidLink* /*target*/) override {}
    void OnOTL(G_VoidLink* /*object*/, G_VoidLink* /*queue*/) override {}
    void OnOFD(G_VoidLink* /*object*/) override {}
    void OnOTU(G_VoidLink* /*object*/) override {}
    void OnOSD(G_VoidLink* /*object*/) override {}
    void OnOCOn(G_VoidLink* /*object*/) override {}
    void OnOCOff(G_VoidLink* /*object*/) override {}
    void OnClick(G_VoidLink* /*object*/) override { *mJournal += "click;"; }
    void OnBMC(G_VoidLink* /*object*/) override {}

private:
    std::string* mJournal;
};

// Notes each mouse call it hears, by object name; a release posts a click.
class TNotingStrategy : public GStratMousePikUp {
public:
    TNotingStrategy(std::string* journal, std::string name, G_ICanListenSwitch* listener)
        : mJournal(journal), mName(std::move(name)), mClicks(listener) {}
    bool OnMouseDown(TPoint /*point*/) override {
        *mJournal += mName + " down;";
        return true;
    }
    // Each release binds G_Invoke_Click to the switch and sets it as the pending call. A later
    // release replaces an earlier one instead of adding a second.
    bool OnMouseUp(TPoint /*point*/) override {
        *mJournal += mName + " up;";
        G_Invoke_Click::Instance().Set(mClicks, nullptr);
        MouseInteraction().mPending = &G_Invoke_Click::Instance();
        return true;
    }

private:
    std::string* mJournal;
    std::string mName;
    G_ICanListenSwitch* mClicks;
};

// The level passes the press to every object in order, then the release to every object. The two
// releases leave one pending click, which is run once and cleared.
TEST_F(TLevelTest, MousePressAndReleaseReachEveryObjectInOrder) {
    std::string journal;
    TClickSwitch clicks(&journal);
    GLevel level;
    for (const char* name : {"one", "two"}) {
        auto* object = new GGameObject;
        object->SetStrategy(new TNotingStrategy(&journal, name, &clicks));
        object->SetMouseEnabled(true);
        level.AddObject(object);
    }
    EXPECT_TRUE(level.OnMouseDown(TPoint{5, 5}));
    EXPECT_TRUE(level.OnMouseUp(TPoint{5, 5}));
    EXPECT_EQ(journal, "one down;two down;one up;two up;click;") << "one pending call, flushed";
    EXPECT_EQ(MouseInteraction().mPending, nullptr);
    // These strategies write nothing on a move, so the journal stays the same. Escape down and up
    // are not handled and return false.
    level.OnMouseMove(TPoint{6, 6});
    EXPECT_EQ(journal, "one down;two down;one up;two up;click;");
    EXPECT_FALSE(level.OnKeyDown(27, 0));
    EXPECT_FALSE(level.OnKeyUp(27));
}

TEST_F(TLevelTest, PlayStartingDropsWhatWasNotBoughtAndWhatWantsToGo) {
    // The manager removes an object through the game data's level.
    WriteStage("LevelData = {} Objects = {} function LevelTimerFunc() end");
    ASSERT_TRUE(mGameData.StartLevel(1, 1));
    GLevel& level = *Level();
    auto* unbought = new GGameObject;
    unbought->SetUpgradeLevel(-1);
    unbought->SetStrategy(new GStratMousePikUp);
    auto* leaving = new GGameObject;
    leaving->CPP_WantDestroy();
    auto* bought = new GGameObject;
    bought->SetUpgradeLevel(0);
    bought->SetStrategy(new GStratMousePikUp);
    auto* plain = new GGameObject;
    for (GGameObject* object : {unbought, leaving, bought, plain}) {
        level.AddObject(object);
    }
    // EndUpgradePhase drops the object at upgrade level -1 and the one wanting to go. It keeps
    // bought and plain in order, and takes away bought's strategy.
    level.EndUpgradePhase();
    EXPECT_EQ(level.GetObjects(), (std::vector<GGameObject*>{bought, plain}));
    EXPECT_FALSE(level.IsUpgradePhase());
    EXPECT_EQ(bought->GetStrategy(), nullptr) << "the upgrade view went";
}

TEST_F(TLevelTest, AClosedLevelsTimerTicksNoMore) {
    WriteStage("LevelData = {} Objects = {} function LevelTimerFunc(tick) gTicks = tick end");
    ASSERT_TRUE(mGameData.StartLevel(1, 1));
    visual_test::Tick(1000);
    EXPECT_EQ(Level()->GetTickCounter(), 1);
    // CloseLevel returns 1, leaves the game data closing and clears the current level.
    EXPECT_EQ(mGameData.CloseLevel(), 1);
    EXPECT_TRUE(mGameData.IsClosing());
    EXPECT_EQ(Level(), nullptr);
    // These two ticks carry no expectation; the test needs them to run without reaching the closed
    // level.
    visual_test::Tick(1000);
    visual_test::Tick(1000);
}

TEST_F(TLevelTest, BestGirlAndCombos) {
    GLevel level;
    // NextCombo counts repeats of the same key from 0: "a" gives 0, 1, 2. Any other key starts
    // again at 0, and so does "a" after "b".
    EXPECT_EQ(level.NextCombo("a"), 0);
    EXPECT_EQ(level.NextCombo("a"), 1);
    EXPECT_EQ(level.NextCombo("a"), 2);
    EXPECT_EQ(level.NextCombo("b"), 0);
    EXPECT_EQ(level.NextCombo("a"), 0);
}

TEST_F(TLevelTest, TheLevelsLuaFunctions) {
    WriteFile("stage.lua", "LevelData = {} Objects = {} n = CPP_GetLevelNum() s = "
                           "CPP_GetStageNum() r = required('x') e = CPP_UnderEditor() "
                           "retUpgradeStr = 'none'");
    GLevel level;
    // Load with stage 3 and level 12 gives CPP_GetLevelNum 12 and CPP_GetStageNum 3. The extra
    // chunk "extra = 5" also runs in the level's script.
    ASSERT_TRUE(level.Load("stage.lua", 3, 12, "extra = 5", false));
    TScript& script = level.GetScript();
    EXPECT_EQ(script.GetGlobalNumber("n"), 12);
    EXPECT_EQ(script.GetGlobalNumber("s"), 3);
    EXPECT_EQ(script.GetGlobalNumber("r"), 0);
    EXPECT_EQ(script.GetGlobalNumber("e"), 0);
    EXPECT_EQ(script.GetGlobalNumber("extra"), 5);
    str command = "@retUpgradeStr = 'bought'";
    // A command starting with '@' is run as script, and the command is replaced by the
    // retUpgradeStr it leaves.
    level.EvalUpgradeCommand(command);
    EXPECT_STREQ(command.CStr(), "bought");
    // With no LevelTimerFunc defined, the timer ends the game with code 1.
    EXPECT_EQ(EndCode([&] { level.OnTimer(); }), 1) << "no LevelTimerFunc";

    WriteFile("preload.lua", "LevelData = {} Objects = {} PreloadObjectsSection = { 'x' }");
    GLevel preloading;
    // Preloading a stage that names a section but defines no GetPreloadingXml also ends with code
    // 1.
    EXPECT_EQ(EndCode([&] { preloading.Load("preload.lua", 1, 1, str(), true); }), 1)
        << "no GetPreloadingXml";
}

} // namespace
