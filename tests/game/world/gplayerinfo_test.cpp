// The player progress against a real "prefs.dat" with the demo's progress functions: the table
// through the stored text and back, where it is stored, damaged texts, and the figures asked of the
// scripts.
#include "game/world/GPlayerInfo.h"

#include "engine/core/filesave.h"
#include "engine/core/savenotice.h"
#include "engine/core/storedfile.h"
#include "engine/script/lua/lauxlib.h"
#include "engine/script/lua/luastate.h"
#include "platform/win32/winuser.h"
#include "tests/game/world/progress_fixture.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace world_test {
namespace {

// Deep equality of two Lua values, and the defaults the demo's SetDefaultInfo makes.
constexpr char kSame[] =
    "function Same(a, b)\n"
    "  if type(a) ~= 'table' or type(b) ~= 'table' then return a == b end\n"
    "  for k, v in pairs(a) do if not Same(v, b[k]) then return false end end\n"
    "  for k, v in pairs(b) do if a[k] == nil then return false end end\n"
    "  return true\n"
    "end\n"
    "function IsDefault(t)\n"
    "  local saved = gGlobalPlayerInfo\n"
    "  SetDefaultInfo()\n"
    "  local same = Same(t, gGlobalPlayerInfo)\n"
    "  gGlobalPlayerInfo = saved\n"
    "  return same\n"
    "end\n";

class PlayerProgress : public TProgressTest {
protected:
    void SetUp() override {
        TProgressTest::SetUp();
        Run(kSame);
    }

    // Players named in order, the last one selected.
    void MakePlayers(std::initializer_list<const char*> names) {
        CreateUserManager(mRandom);
        for (const char* name : names) {
            GetUserManager()->CreateNewUser(name);
        }
    }

    bool Check(const char* expression) {
        Run((std::string("checked = ") + expression).c_str());
        return Bool("checked");
    }

    // How many notices of the progress set aside, kept in prefs.dat, are waiting to be shown.
    static size_t SetAsideNotices() {
        size_t count = 0;
        for (const TSaveNotice::TSetAside& aside : TakeSaveNotice().mSetAside) {
            EXPECT_EQ(Text(aside.mName), "gGlobalPlayerInfo");
            EXPECT_EQ(aside.mCopy, DiskPathOf("user:prefs.dat"));
            ++count;
        }
        return count;
    }
};

// Stops Lua code that runs outside every bound of the load for longer or in more memory than a
// load may take, so that a load that would hang or take gigabytes fails its test instead.
class TUnboundedGuard {
public:
    explicit TUnboundedGuard(lua_State* state) : mState(state) {
        state->hook = &Stop;
        state->hookmask = LUA_MASKCOUNT;
        state->basehookcount = 20'000'000;
        state->hookcount = state->basehookcount;
        G(state)->memlimit = G(state)->nblocks + (size_t{96} << 20);
    }
    ~TUnboundedGuard() {
        mState->hook = nullptr;
        mState->hookmask = 0;
        G(mState)->memlimit = 0;
    }
    TUnboundedGuard(const TUnboundedGuard&) = delete;
    TUnboundedGuard& operator=(const TUnboundedGuard&) = delete;

private:
    static void Stop(lua_State* state, lua_Debug*) {
        luaL_error(state, "the test's guard stops it");
    }
    lua_State* mState;
};

TEST_F(PlayerProgress, TheStoredTextLoadsBackAsTheSameTable) {
    MakePlayers({"Ann"});
    // Only the text's round trip counts here, not the demo's repairs of what it reads.
    Run("CheckVersionProfiles = function() end\n"
        "expected = { money = 1234567, name = \"O'Neil\\nsecond line\", [1] = 'one', [2] = 2,"
        "  [5] = 'five', ['my key'] = 0.1, nested = { deep = { 1, 2, { x = -0.5 } }, e = {} } }\n"
        "gGlobalPlayerInfo = expected");
    mInfo->Save();
    Run("gGlobalPlayerInfo = { money = 1 }");
    mInfo->Load();
    EXPECT_TRUE(Check("gGlobalPlayerInfo ~= expected and Same(gGlobalPlayerInfo, expected)"));
    EXPECT_TRUE(Check("gGlobalPlayerInfo['my key'] == 0.1 and gGlobalPlayerInfo.money == 1234567"));
    EXPECT_TRUE(Check("gGlobalPlayerInfo.name == \"O'Neil\\nsecond line\""));
}

TEST_F(PlayerProgress, TheDemoFiguresSurviveTheProfile) {
    MakePlayers({"Ann"});
    mInfo->Load();
    Run("gGlobalPlayerInfo.money = 1234567");
    EXPECT_EQ(mInfo->UpgradeBuyed("it's\nmine", 1000, 2, 3), 1);
    EXPECT_EQ(mInfo->UpgradeBuyed("too dear", 5000000, 2, 1), 0);
    EXPECT_EQ(mInfo->LevelCompleted(1, 300, true), 1);
    // LevelCompleted saved; nothing of what follows is.
    EXPECT_EQ(mInfo->UpgradeBuyed("later", 1, 2, 1), 1);
    Run("SetDefaultInfo()");
    mInfo->Load();
    EXPECT_EQ(mInfo->GetMoney(), 1234567 - 1000 + 300);
    EXPECT_EQ(mInfo->GetTotalScore(), 300);
    EXPECT_EQ(mInfo->GetUpgradeIndex("it's\nmine", 5), 3);
    EXPECT_EQ(mInfo->GetUpgradeIndex("it's\nmine", 1), 0);
    EXPECT_EQ(mInfo->GetUpgradeIndex("later", 5), 0);
    EXPECT_TRUE(Check("gGlobalPlayerInfo.expert[1] == 1 and gGlobalPlayerInfo.lastLevel == 2"));
    Run("last = CPP_GetLastLevelNum()");
    EXPECT_EQ(Number("last"), 2);
}

TEST_F(PlayerProgress, TheLuaFunctionsLoadSaveAndClear) {
    MakePlayers({"Ann"});
    Run("CPP_LoadGO(); gGlobalPlayerInfo.money = 77; gLevelNum = 1; CPP_WriteGO()");
    EXPECT_NE(Stored("gGlobalPlayerInfo", 0).find("money=77"), std::string::npos);
    Run("gGlobalPlayerInfo = nil; CPP_LoadGO(); money = GetMoney()");
    EXPECT_EQ(Number("money"), 77);

    // Clearing saves even when the defaults are what is stored: the file comes back.
    Run("CPP_ClearCurrentProfile()");
    const std::string defaults = Stored("gGlobalPlayerInfo", 0);
    std::filesystem::remove(PrefsFile());
    Run("CPP_ClearCurrentProfile()");
    ASSERT_TRUE(std::filesystem::exists(PrefsFile()));
    EXPECT_EQ(Stored("gGlobalPlayerInfo", 0), defaults);
    Run("cleared = IsDefault(gGlobalPlayerInfo)");
    EXPECT_TRUE(Bool("cleared"));
}

// What belongs to a player is read from and written to a player's record alone: without a
// selected player the progress starts from the defaults, whatever another record holds (the
// global one holds the progress and a mark an earlier run left there), and saves and marks are
// not written anywhere.
TEST_F(PlayerProgress, WithoutASelectedPlayerNothingIsReadOrWritten) {
    struct TCase {
        const char* what;
        std::vector<const char*> players;
        int selected;
        bool manager;
    };
    const TCase cases[] = {
        {"no player", {}, -1, true},
        {"a selection past the last player, read without a user manager", {"Ann"}, 1, false},
        {"a selection below -1, read without a user manager", {"Ann"}, -5, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        DestroyUserManager();
        std::filesystem::remove(PrefsFile());
        {
            TPrefs prefs(true);
            for (size_t i = 0; i < c.players.size(); ++i) {
                prefs.SetString("name", c.players[i], static_cast<int>(i), false);
            }
            prefs.SetString("gGlobalPlayerInfo", "{money=4321}", -1, false);
            prefs.SetInt("tutorial_03", 1, -1, false);
            prefs.SetInt("curuser", c.selected, -1, true);
        }
        if (c.manager) {
            CreateUserManager(mRandom);
        }
        const std::string before = mFolder.Read("user/prefs.dat");
        Run("gGlobalPlayerInfo = { money = 77 }");
        mInfo->Load();
        EXPECT_TRUE(Check("IsDefault(gGlobalPlayerInfo)"));
        EXPECT_EQ(mInfo->GetUserValue("tutorial_03", 0), 0);
        Run("gGlobalPlayerInfo.money = 9");
        mInfo->Save();
        mInfo->SetUserValue("tutorial_01", 1);
        EXPECT_EQ(mFolder.Read("user/prefs.dat"), before) << "nothing written";
        EXPECT_NE(LogText().find("GPlayerInfo::Save: no player is selected; the progress is not "
                                 "saved"),
                  std::string::npos);
    }
}

TEST_F(PlayerProgress, UserValuesGoToTheCurrentPlayerAndAreWrittenAtOnce) {
    MakePlayers({"Ann", "Bob"});
    mInfo->SetUserValue("tutorial_01", 5);
    EXPECT_EQ(StoredInt("tutorial_01", 1), 5);
    EXPECT_EQ(StoredInt("tutorial_01", 0), INT_MIN);
    GetUserManager()->SetCurrentUser(0);
    EXPECT_EQ(mInfo->GetUserValue("tutorial_01", 0), 0);
}

TEST_F(PlayerProgress, WithoutAUserManagerSavesGoStraightToTheFile) {
    {
        TPrefs prefs(true);
        prefs.SetString("name", "Ann", 0, false);
        prefs.SetInt("curuser", 0, -1, true);
    }
    Run("SetDefaultInfo(); gGlobalPlayerInfo.money = 12");
    mInfo->Save();
    mInfo->SetUserValue("tutorial_02", 1);
    EXPECT_NE(Stored("gGlobalPlayerInfo", 0).find("money=12"), std::string::npos);
    EXPECT_EQ(StoredInt("tutorial_02", 0), 1);
    EXPECT_EQ(Stored("name", 0), "Ann");
}

TEST_F(PlayerProgress, SavingWithoutTheTableQuitsAndWritesNothing) {
    MakePlayers({"Ann"});
    Run("SetUserVariable = function() ran = 1 end");
    for (const char* missing : {"nil", "'not a table'"}) {
        SCOPED_TRACE(missing);
        std::filesystem::remove(PrefsFile());
        MSG stale;
        while (PeekMessageA(&stale, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0) {
        }
        Run((std::string("gGlobalPlayerInfo = ") + missing).c_str());
        mInfo->Save();
        MSG quit;
        ASSERT_NE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE), 0);
        EXPECT_EQ(quit.wParam, 1U);
        EXPECT_FALSE(std::filesystem::exists(PrefsFile()));
        EXPECT_TRUE(IsNil("ran"));
        EXPECT_NE(LogText().find("GPlayerInfo::Save: there is no gGlobalPlayerInfo table; the "
                                 "program quits"),
                  std::string::npos);
    }
}

TEST_F(PlayerProgress, ADamagedTextGivesTheDefaultsAndIsKeptAside) {
    struct TCase {
        const char* text;
        // How the logged reason starts; null for a text that reads back.
        const char* reason;
    };
    constexpr char kAt[] = "stored progress:";
    // Texts that do not read back as a value, whatever they would have run; and one that reads
    // back as no table, which the scripts' check repairs.
    const TCase cases[] = {
        {"{money=7,", kAt},
        {"{money=7}; gHacked = 1", kAt},
        {"{money=7} gHacked = 1", kAt},
        {"{money = 1 + {}}", kAt},
        {"{money = GetMoney()}", kAt},
        // Texts that would run on without end: each is stopped and taken for damaged.
        {"(function() while true do end end)()", kAt},
        {"{money = (function() local n = 0 repeat n = n + 1 until false end)()}", kAt},
        {"(function() local function f() return f() end return f() end)()", kAt},
        // Texts that would take all memory long before their instruction bound.
        {"{version=1;money=(function() local s=\"x\" while true do s=s..s end end)()}",
         "not enough memory"},
        {"{version=1;money=(function() local t, i = {}, 0 while true do i = i + 1 t[i] = i end "
         "end)()}",
         "not enough memory"},
        // Native functions are out of reach: a string's methods among them, whose searches and
        // repetitions could run for ever in one call.
        {"{name = ('x'):rep(3)}", kAt},
        {"{name = ('a'):rep(40):find('(.-)(.-)(.-)(.-)(.-)(.-)(.-)(.-)(.-)b')}", kAt},
        {"(function() gHacked = 1 end)()", nullptr},
        {"5", nullptr},
    };
    MakePlayers({"Ann", "Bob"});
    GetUserManager()->SetCurrentUser(0);
    mInfo->Load();
    Run("gGlobalPlayerInfo.money = 500; annTable = gGlobalPlayerInfo");
    mInfo->Save();
    const std::string ann = Stored("gGlobalPlayerInfo", 0);
    lua_State* state = State();
    size_t logged = LogText().size();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        const bool damaged = c.reason != nullptr;
        GetUserManager()->SetCurrentUser(0);
        mInfo->Load();
        GetUserManager()->GetPrefs()->SetString("gGlobalPlayerInfo", c.text, 1, true);
        GetUserManager()->GetPrefs()->SetString("gGlobalPlayerInfo.bad", "", 1, true);
        GetUserManager()->SetCurrentUser(1);
        lua_setgcthreshold(state, 0);
        const int kilobytes = lua_getgccount(state);
        ClearSaveNotices();
        mInfo->Load();
        // Whatever the text took is given back with the load.
        EXPECT_LE(lua_getgccount(state), kilobytes + 256);
        EXPECT_TRUE(Check("IsDefault(gGlobalPlayerInfo)"));
        EXPECT_TRUE(IsNil("gHacked"));
        EXPECT_EQ(Stored("gGlobalPlayerInfo.bad", 1), damaged ? c.text : "");
        EXPECT_EQ(SetAsideNotices(), damaged ? 1U : 0U);
        const std::string log = LogText();
        const size_t line = log.rfind("GPlayerInfo::Load: the progress of user 1 does not read "
                                      "back (" +
                                      std::string(damaged ? c.reason : ""));
        EXPECT_EQ(line != std::string::npos && line >= logged, damaged) << log;
        EXPECT_EQ(log.find("); kept under gGlobalPlayerInfo.bad, the player starts from the "
                           "defaults",
                           logged) != std::string::npos,
                  damaged);
        // The record holds the defaults at once: the next start reads them, not the damaged text,
        // which stays kept aside.
        const std::string record = Stored("gGlobalPlayerInfo", 1);
        EXPECT_TRUE(damaged ? record.find("money=0") != std::string::npos : record == c.text);
        logged = LogText().size();
        mInfo->Load();
        EXPECT_EQ(LogText().size(), logged) << LogText().substr(logged);
        EXPECT_EQ(Stored("gGlobalPlayerInfo.bad", 1), damaged ? c.text : "");
        mInfo->Save();
        EXPECT_TRUE(Check("IsDefault(gGlobalPlayerInfo)"));
        EXPECT_EQ(Stored("gGlobalPlayerInfo", 0), ann);
        EXPECT_NE(Stored("gGlobalPlayerInfo", 1).find("money=0"), std::string::npos);
    }
}

TEST_F(PlayerProgress, AProgressWhoseCheckRunsPastItsBoundsIsSetAsideAtOnce) {
    struct TCase {
        const char* name;
        // Run on an honest progress before it is saved: the text as the game stores it.
        const char* change;
        // Run before the load: the scripts' own functions as a mod may have them.
        const char* scripts;
        // How the logged reason goes on after the file and line.
        const char* reason;
    };
    const TCase cases[] = {
        {"upgrades", "gGlobalPlayerInfo.upgrades = { n = 2000000000 }", "",
         "upgrades claims 2000000000 entries, more than 19980"},
        {"statistics", "gGlobalPlayerInfo.statistics = { n = 200000000 }", "",
         "statistics claims 200000000 entries, more than 999"},
        {"bestScores", "gGlobalPlayerInfo.bestScores = { n = 2000000000 }", "",
         "bestScores claims 2000000000 entries, more than 999"},
        {"real entries past the last level",
         "for i = 1, 1000 do gGlobalPlayerInfo.expert[i] = 1 end", "",
         "expert holds more than 999 entries"},
        // The bounds hold whatever the scripts' check does with the player's data.
        {"a check that loops", "",
         "CheckVersionProfiles = function() local info = gGlobalPlayerInfo info.version = 99 "
         "for i = 1, info.money * 1e6 do end SavedCheck() end",
         "runs past 33554432 instructions"},
        {"a check that grows without end", "",
         "CheckVersionProfiles = function() local t = {} "
         "for i = 1, gGlobalPlayerInfo.money * 1e6 do t[i] = { i } end SavedCheck() end",
         "not enough memory"},
        {"working globals that loop on the player's money", "",
         "SetGlobalVariable = function() gLevelNum = gGlobalPlayerInfo.currentLevel "
         "for i = 1, gGlobalPlayerInfo.money * 1e6 do end end",
         "runs past 33554432 instructions"},
    };
    MakePlayers({"Ann"});
    Run("SetDefaultInfo(); honest = gGlobalPlayerInfo; SavedCheck = CheckVersionProfiles;"
        "SavedGlobals = SetGlobalVariable");
    mInfo->Load();
    lua_State* state = State();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TUnboundedGuard guard(state);
        // Each case's text is the first kept.
        GetUserManager()->GetPrefs()->SetString("gGlobalPlayerInfo.bad", "", 0, true);
        Run("CheckVersionProfiles = SavedCheck; SetGlobalVariable = SavedGlobals; "
            "SetDefaultInfo(); LevelCompleted(1, 500, 1); LevelCompleted(2, 300, 0); "
            "UpgradeBuyed('seat_hair', 100, 2, 1); LevelStatistic(2, 4, 1, 70); gLevelNum = 2");
        Run(c.change);
        mInfo->Save();
        const std::string text = Stored("gGlobalPlayerInfo", 0);
        Run(c.scripts);
        ClearSaveNotices();
        const size_t logged = LogText().size();
        const auto start = std::chrono::steady_clock::now();
        mInfo->Load();
        // The bounds stop it within a second or two even with sanitizers; the unbounded walk took
        // minutes.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
        // Nothing the check did is left: the defaults, and the working globals from them.
        EXPECT_TRUE(Check("IsDefault(gGlobalPlayerInfo) and gLevelNum == 1"));
        EXPECT_EQ(Stored("gGlobalPlayerInfo.bad", 0), text);
        EXPECT_NE(Stored("gGlobalPlayerInfo", 0).find("money=0"), std::string::npos);
        EXPECT_EQ(SetAsideNotices(), 1U);
        const std::string log = LogText().substr(logged);
        const size_t line =
            log.find("GPlayerInfo::Load: the progress of user 0 does not read back (");
        EXPECT_NE(line, std::string::npos) << log;
        EXPECT_NE(log.find(std::string(c.reason) +
                           "); kept under gGlobalPlayerInfo.bad, the player "
                           "starts from the defaults"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("Lua error"), std::string::npos) << log;
        // The next start reads the defaults, with nothing set aside again.
        const size_t again = LogText().size();
        mInfo->Load();
        EXPECT_EQ(LogText().size(), again) << LogText().substr(again);
        EXPECT_EQ(SetAsideNotices(), 0U);
        EXPECT_EQ(Stored("gGlobalPlayerInfo.bad", 0), text);
    }
}

// A text damaged again (a hand edit, a second fault) is kept beside the first, never over it: the
// first may hold the only remains of the player's progress.
TEST_F(PlayerProgress, EachDamagedTextIsKeptUnderAKeyOfItsOwn) {
    MakePlayers({"Ann"});
    const char* const texts[] = {"{version=1;money=", "{version=1;money=(nil)..1}",
                                 "{version=1;money=#}"};
    const char* const keys[] = {"gGlobalPlayerInfo.bad", "gGlobalPlayerInfo.bad2",
                                "gGlobalPlayerInfo.bad3"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(texts[i]);
        GetUserManager()->GetPrefs()->SetString("gGlobalPlayerInfo", texts[i], 0, true);
        ClearSaveNotices();
        const size_t logged = LogText().size();
        mInfo->Load();
        EXPECT_EQ(SetAsideNotices(), 1U);
        EXPECT_NE(LogText().find(std::string("; kept under ") + keys[i] +
                                     ", the player starts from the defaults",
                                 logged),
                  std::string::npos)
            << LogText().substr(logged);
        for (int kept = 0; kept <= i; ++kept) {
            EXPECT_EQ(Stored(keys[kept], 0), texts[kept]);
        }
    }
    // A key a player emptied is free again, the first one first.
    GetUserManager()->GetPrefs()->SetString("gGlobalPlayerInfo.bad", "", 0, true);
    GetUserManager()->GetPrefs()->SetString("gGlobalPlayerInfo", "{", 0, true);
    mInfo->Load();
    EXPECT_EQ(Stored("gGlobalPlayerInfo.bad", 0), "{");
    EXPECT_EQ(Stored("gGlobalPlayerInfo.bad2", 0), texts[1]);
}

// Values the game never writes, built by a stored text: a name longer than any the game books, a
// figure past the 32-bit range. Kept, the first would have the store refuse every later save of
// the player, and the second would read back as a wrong figure.
TEST_F(PlayerProgress, AProgressTheGameNeverWritesIsSetAsideAtLoad) {
    struct TCase {
        const char* name;
        const char* text;
        // How the logged reason goes on after the file and line.
        const char* reason;
    };
    const TCase cases[] = {
        {"a 4 MB upgrade name",
         "(function() local s=\"x\" for i=1,22 do s=s..s end return {version=1;money=5;"
         "upgrades={{name=s;level=1;index=1}}} end)()",
         "upgrades holds a name of 4194304 bytes, longer than 32"},
        {"money past the range", "{version=1;money=1e10}",
         "money holds 1e+10, past what the game holds"},
        {"a statistic past the range", "{version=1;statistics={{seconds=-3e9}}}",
         "statistics holds -3e+09, past what the game holds"},
    };
    MakePlayers({"Ann"});
    mInfo->Load();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        GetUserManager()->GetPrefs()->SetString("gGlobalPlayerInfo.bad", "", 0, false);
        GetUserManager()->GetPrefs()->SetString("gGlobalPlayerInfo", c.text, 0, true);
        ClearSaveNotices();
        const size_t logged = LogText().size();
        mInfo->Load();
        EXPECT_TRUE(Check("IsDefault(gGlobalPlayerInfo)"));
        EXPECT_EQ(Stored("gGlobalPlayerInfo.bad", 0), c.text);
        EXPECT_EQ(SetAsideNotices(), 1U);
        EXPECT_NE(
            LogText().find(std::string(c.reason) + "); kept under gGlobalPlayerInfo.bad", logged),
            std::string::npos)
            << LogText().substr(logged);
        // What is played from now on is saved.
        EXPECT_EQ(mInfo->LevelCompleted(1, 40, false), 1);
        EXPECT_NE(Stored("gGlobalPlayerInfo", 0).find("money=40"), std::string::npos);
        EXPECT_EQ(LogText().find("not stored", logged), std::string::npos)
            << LogText().substr(logged);
    }
}

// With every key for a damaged text taken, the one in the record may be the only remains of the
// player's progress: it stays, no save of this run replaces it, and the player hears that nothing
// is saved. Another player's progress is saved as ever.
TEST_F(PlayerProgress, ADamagedTextWithNoKeyFreeStaysInItsRecordAndIsTold) {
    MakePlayers({"Ann", "Bob"});
    TPrefs* prefs = GetUserManager()->GetPrefs();
    for (int copy = 1; copy <= kMaxSetAsideCopies; ++copy) {
        const std::string key =
            "gGlobalPlayerInfo.bad" + (copy == 1 ? std::string() : std::to_string(copy));
        prefs->SetString(key.c_str(), "{older", 0, false);
    }
    constexpr char kDamaged[] = "{version=1;money=1e10}";
    prefs->SetString("gGlobalPlayerInfo", kDamaged, 0, true);
    GetUserManager()->SetCurrentUser(0);
    ClearSaveNotices();
    const size_t logged = LogText().size();
    testing::internal::CaptureStderr();
    mInfo->Load();
    EXPECT_TRUE(Check("IsDefault(gGlobalPlayerInfo)"));
    mInfo->LevelCompleted(1, 40, false);
    Run("CPP_WriteGO(); CPP_ClearCurrentProfile()");
    // The tutorial marks are no part of the progress: they are still kept.
    mInfo->SetUserValue("tutorial_01", 1);
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Stored("gGlobalPlayerInfo", 0), kDamaged);
    EXPECT_EQ(Stored("gGlobalPlayerInfo.bad", 0), "{older");
    EXPECT_EQ(Stored("gGlobalPlayerInfo.bad99", 0), "{older");
    EXPECT_EQ(StoredInt("tutorial_01", 0), 1);
    const std::string message = "GPlayerInfo: the progress of user 0 in " +
                                DiskPathOf("user:prefs.dat") +
                                " is damaged and could not be kept aside, so it is not rewritten; "
                                "the progress of this run is not kept\n";
    EXPECT_EQ(told, message);
    const std::string log = LogText().substr(logged);
    EXPECT_NE(log.find("GPlayerInfo::Load: the progress of user 0 does not read back ("),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("); the record holds 99 damaged texts already, so it is left as it is, the "
                       "player starts from the defaults and no progress is saved"),
              std::string::npos)
        << log;
    const TSaveNotice notice = TakeSaveNotice();
    ASSERT_EQ(notice.mFailed.size(), 1U);
    EXPECT_EQ(Text(notice.mFailed[0].mName), "gGlobalPlayerInfo");
    EXPECT_TRUE(notice.mSetAside.empty());

    GetUserManager()->SetCurrentUser(1);
    mInfo->Load();
    mInfo->LevelCompleted(1, 70, false);
    EXPECT_NE(Stored("gGlobalPlayerInfo", 1).find("money=70"), std::string::npos);
    EXPECT_EQ(Stored("gGlobalPlayerInfo", 0), kDamaged);
}

// The most the game writes: every level won, 20 upgrades bought on each under names of the longest
// it books, each byte of them escaped as widely as the writer escapes, and every figure at the
// most it holds. The store keeps the text and it reads back whole, within the load's bounds.
TEST_F(PlayerProgress, TheLargestProgressTheGameWritesReadsBackWhole) {
    MakePlayers({"Ann"});
    mInfo->Load();
    Run("local info = gGlobalPlayerInfo\n"
        "info.money = kMostNumber; info.lastLevel = kMostLevels + 1; info.currentLevel = 500\n"
        "info.gUpgradeIntroShow = 1\n"
        "local expert = 0\n"
        "for level = 1, kMostLevels do\n"
        "  info.bestScores[level] = kMostNumber - level; info.totalScore = kMostNumber\n"
        "  expert = 1 - expert; info.expert[level] = expert\n"
        "  info.statistics[level] = { starts = kMostNumber, lost = kMostNumber - 1,\n"
        "                             won = kMostNumber - 2, seconds = kMostNumber - 3 }\n"
        "  for u = 1, 20 do\n"
        "    local name = string.rep(string.char(1), kMostNameLength - 1) .. string.char(u + 1)\n"
        "    table.insert(info.upgrades, { name = name, level = level, index = kMostNumber - u })\n"
        "  end\n"
        "end\n"
        "gLevelNum = 500\n"
        "written = info");
    ASSERT_TRUE(Check("table.getn(written.upgrades) == kMostUpgrades"));
    mInfo->Save();
    ASSERT_GT(Stored("gGlobalPlayerInfo", 0).size(), size_t{3} << 20);
    ClearSaveNotices();
    const size_t logged = LogText().size();
    Run("SetDefaultInfo(); gLevelNum = nil");
    {
        const TUnboundedGuard guard(State());
        mInfo->Load();
    }
    EXPECT_TRUE(Check("gGlobalPlayerInfo ~= written and Same(gGlobalPlayerInfo, written)"));
    EXPECT_TRUE(Check("gLevelNum == 500"));
    Run("expected = written.upgrades[(kMostLevels - 1) * 20 + 7]; expectedName = expected.name");
    ASSERT_TRUE(Check("expected.level == kMostLevels and expected.index == kMostNumber - 7"));
    EXPECT_EQ(mInfo->GetUpgradeIndex(Script()->GetGlobalString("expectedName"), 999), INT_MAX - 7);
    EXPECT_EQ(mInfo->GetMoney(), INT_MAX);
    EXPECT_EQ(Stored("gGlobalPlayerInfo.bad", 0), "<none>");
    EXPECT_EQ(SetAsideNotices(), 0U);
    EXPECT_EQ(LogText().size(), logged) << LogText().substr(logged);
}

} // namespace
} // namespace world_test
