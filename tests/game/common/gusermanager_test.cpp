// The player profiles against a real "prefs.dat" in a temporary user folder, driven through the
// Lua functions the menus call.
#include "game/common/GUserManager.h"

#include "engine/core/prefs.h"
#include "engine/core/qzhiscores.h"
#include "engine/core/random.h"
#include "engine/core/savenotice.h"
#include "tests/game/shell/shell_fixture.h"

#include <climits>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using manager_test::Text;

class UserProfiles : public shell_test::TShellTest {
protected:
    void TearDown() override {
        DestroyUserManager();
        TShellTest::TearDown();
    }

    // The generator new players' ids are drawn from; the game hands over the statistics' one.
    TRandom mRandom;

    // Players stored before the manager is made; the global record's "curuser" is `selected`,
    // none when it has no value.
    static void StorePlayers(const std::vector<std::string>& names, std::optional<int> selected) {
        TPrefs prefs(true);
        for (size_t i = 0; i < names.size(); ++i) {
            prefs.SetString("name", names[i].c_str(), static_cast<int>(i), false);
        }
        if (selected.has_value()) {
            prefs.SetInt("curuser", *selected, -1, false);
        }
        prefs.Save();
    }

    size_t Count(const std::string& line) const {
        const std::string log = LogText();
        size_t count = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
            ++count;
        }
        return count;
    }

    static TPrefs& Prefs() { return *GetUserManager()->GetPrefs(); }
    static int Get(const char* key, int user) { return Prefs().GetInt(key, INT_MIN, user); }
    static std::string Name(int user) { return Text(Prefs().GetString("name", "<none>", user)); }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (int user = 0; user < Prefs().GetUserCount(); ++user) {
            names.push_back(Name(user));
        }
        return names;
    }
};

TEST_F(UserProfiles, TheFirstPlayerTakesTheDefaultsAndIsSelected) {
    CreateUserManager(mRandom);
    Run("before = GetNumUsers()");
    EXPECT_EQ(Number("before"), 0);
    EXPECT_EQ(GetUserManager()->GetCurrentUser(), -1);
    mSound->calls.clear();

    Run("CreateNewUser('Ann'); after = GetNumUsers()");
    EXPECT_EQ(Number("after"), 1);
    EXPECT_EQ(Name(0), "Ann");
    EXPECT_EQ(Get("soundlevel", 0), 500);
    EXPECT_EQ(Get("musiclevel", 0), 500);
    EXPECT_EQ(Get("soundoff", 0), 0);
    EXPECT_EQ(GetUserManager()->GetCurrentUser(), 0);
    EXPECT_EQ(Text(GetUserManager()->GetCurrentUserName()), "Ann");
    const std::vector<std::string> volumes = {"set 1000 0.5", "set 0 0.5", "set 1001 0.5",
                                              "set -1 1"};
    EXPECT_EQ(mSound->calls, volumes);
}

TEST_F(UserProfiles, ANewPlayerInheritsTheSelectedOnesVolumesAndMute) {
    StorePlayers({"Ann", "Bob"}, 0);
    CreateUserManager(mRandom);
    Prefs().SetInt("soundlevel", 200, 0, false);
    Prefs().SetInt("musiclevel", 300, 0, false);
    Prefs().SetInt("soundoff", 1, 0, false);
    Prefs().SetInt("soundlevel", 900, 1, false);
    mSound->calls.clear();

    Run("CreateNewUser('Cid')");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Ann", "Bob", "Cid"}));
    EXPECT_EQ(Get("soundlevel", 2), 200);
    EXPECT_EQ(Get("musiclevel", 2), 300);
    EXPECT_EQ(Get("soundoff", 2), 1);
    EXPECT_EQ(GetUserManager()->GetCurrentUser(), 2);
    const std::vector<std::string> volumes = {"set 1000 0.2", "set 0 0.2", "set 1001 0.3",
                                              "set -1 0"};
    EXPECT_EQ(mSound->calls, volumes);
}

TEST_F(UserProfiles, PlayerIdsAreDrawnFromTheGivenGeneratorBetweenOneAndTheLimit) {
    CreateUserManager(mRandom);
    TRandom& random = mRandom;
    random.Seed(20240611);
    TRandom same;
    same.Seed(20240611);
    Run("CreateNewUser('Ann')");
    EXPECT_EQ(Get("uniq_id", 0), 1 + static_cast<int>(RandomUnitReal(same) * 2147483646.0));
    for (int i = 1; i < 40; ++i) {
        Run("CreateNewUser('x')");
        const int id = Get("uniq_id", i);
        EXPECT_GE(id, 1);
        EXPECT_LE(id, 2147483646);
    }
}

TEST_F(UserProfiles, DeletingAPlayerSelectsTheOneBeforeItOrTheLast) {
    struct TCase {
        const char* name;
        std::vector<std::string> players;
        int selected;
        int deleted;
        std::vector<std::string> left;
        int selectedAfter;
    };
    const TCase cases[] = {
        {"first of three", {"Ann", "Bob", "Cid"}, 0, 0, {"Bob", "Cid"}, 1},
        {"middle of three", {"Ann", "Bob", "Cid"}, 2, 1, {"Ann", "Cid"}, 0},
        {"the only one", {"Ann"}, 0, 0, {}, -1},
        {"past the last", {"Ann", "Bob", "Cid"}, 2, 3, {"Ann", "Bob", "Cid"}, 2},
        {"far past the last", {"Ann", "Bob", "Cid"}, 1, 5, {"Ann", "Bob", "Cid"}, 1},
        {"negative", {"Ann", "Bob"}, 1, -1, {"Ann", "Bob"}, 1},
    };
    for (const TCase& item : cases) {
        DestroyUserManager();
        std::filesystem::remove(UserFolder() / "prefs.dat");
        StorePlayers(item.players, item.selected);
        CreateUserManager(mRandom);
        Run(("DeleteUser(" + std::to_string(item.deleted) + ")").c_str());
        EXPECT_EQ(Names(), item.left) << item.name;
        EXPECT_EQ(GetUserManager()->GetCurrentUser(), item.selectedAfter) << item.name;
        // Saved: the deletion is in the file, not only in the store.
        TPrefs file(false);
        EXPECT_EQ(file.GetUserCount(), static_cast<int>(item.left.size())) << item.name;
    }
}

// A damaged file may leave a record without its name ("Welcome, !"): it is no player. It is left
// out of the players and of the rewritten file, and a selection of it falls back to the first
// player left. The record is otherwise sound (money, progress): the file as it was is kept first,
// under a name that replaces no earlier copy, and the player is told where.
TEST_F(UserProfiles, RecordsWithoutANameAreNoPlayersAndTheFileIsKeptFirst) {
    struct TCase {
        const char* what;
        std::vector<std::string> players; // "" a record with a sound level only
        int selected;
        std::vector<std::string> left;
        int selectedAfter;
    };
    const TCase cases[] = {
        {"the selected one", {"Ann", "", "Cid"}, 1, {"Ann", "Cid"}, 0},
        {"one before the selected one", {"Ann", "", "Cid"}, 2, {"Ann", "Cid"}, 1},
        {"one after the selected one", {"Ann", "Bob", ""}, 1, {"Ann", "Bob"}, 1},
        {"the only one", {""}, 0, {}, -1},
        {"the first two", {"", "", "Cid"}, 0, {"Cid"}, 0},
    };
    const std::string copy = (UserFolder() / "prefs.dat.bad").string();
    const std::string second = (UserFolder() / "prefs.dat.bad2").string();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        DestroyUserManager();
        ClearSaveNotices();
        std::filesystem::remove(UserFolder() / "prefs.dat");
        std::filesystem::remove(copy);
        {
            TPrefs prefs(true);
            for (size_t i = 0; i < c.players.size(); ++i) {
                if (!c.players[i].empty()) {
                    prefs.SetString("name", c.players[i].c_str(), static_cast<int>(i), false);
                }
                prefs.SetInt("soundlevel", 10, static_cast<int>(i), false);
            }
            prefs.SetInt("curuser", c.selected, -1, true);
        }
        const std::string before = mFolder.Read("user/prefs.dat");
        CreateUserManager(mRandom);
        EXPECT_EQ(Names(), c.left);
        EXPECT_EQ(GetUserManager()->GetCurrentUser(), c.selectedAfter);
        TPrefs file(false);
        EXPECT_EQ(file.GetUserCount(), static_cast<int>(c.left.size()));
        EXPECT_EQ(mFolder.Read("user/prefs.dat.bad"), before);
        const TSaveNotice notice = TakeSaveNotice();
        ASSERT_EQ(notice.mSetAside.size(), 1u);
        EXPECT_STREQ(notice.mSetAside[0].mName.CStr(), "user:prefs.dat");
        EXPECT_EQ(notice.mSetAside[0].mCopy, copy);
    }
    // An earlier copy is not replaced.
    EXPECT_FALSE(std::filesystem::exists(second));
    DestroyUserManager();
    StorePlayers({"Ann", ""}, 0);
    const std::string again = mFolder.Read("user/prefs.dat");
    const std::string earlier = mFolder.Read("user/prefs.dat.bad");
    CreateUserManager(mRandom);
    EXPECT_EQ(Names(), std::vector<std::string>{"Ann"});
    EXPECT_EQ(mFolder.Read("user/prefs.dat.bad"), earlier);
    EXPECT_EQ(mFolder.Read("user/prefs.dat.bad2"), again);

    // The same from a file cut inside the last player's name, as a full disk or a crash leaves it:
    // the store keeps the file as it was, and that one copy serves.
    DestroyUserManager();
    ClearSaveNotices();
    std::filesystem::remove(UserFolder() / "prefs.dat");
    std::filesystem::remove(copy);
    std::filesystem::remove(second);
    {
        TPrefs prefs(true);
        prefs.SetString("name", "Ann", 0, false);
        prefs.SetInt("musiclevel", 10, 1, false);
        prefs.SetString("name", "Bob", 1, false);
        prefs.SetInt("curuser", 1, -1, true);
    }
    const std::string whole = mFolder.Read("user/prefs.dat");
    mFolder.Write("user/prefs.dat", whole.substr(0, whole.size() - 3));
    CreateUserManager(mRandom);
    EXPECT_EQ(Names(), std::vector<std::string>{"Ann"});
    EXPECT_EQ(Text(GetUserManager()->GetCurrentUserName()), "Ann");
    EXPECT_EQ(mFolder.Read("user/prefs.dat.bad"), whole.substr(0, whole.size() - 3));
    EXPECT_FALSE(std::filesystem::exists(second));
    EXPECT_EQ(TakeSaveNotice().mSetAside.size(), 1u);
}

// Without a copy of the file as it was, nothing is left out.
TEST_F(UserProfiles, ANamelessRecordStaysWhenTheFileCannotBeKept) {
    StorePlayers({"Ann", ""}, 0);
    const std::string stored = mFolder.Read("user/prefs.dat");
    // Every name a copy could take is taken.
    for (int copy = 1; copy <= 99; ++copy) {
        mFolder.Write("user/prefs.dat.bad" + (copy == 1 ? std::string() : std::to_string(copy)),
                      "earlier");
    }
    CreateUserManager(mRandom);
    EXPECT_EQ(GetUserManager()->GetNumUsers(), 2);
    DestroyUserManager();
    EXPECT_EQ(mFolder.Read("user/prefs.dat.bad"), "earlier");
    EXPECT_EQ(mFolder.Read("user/prefs.dat.bad99"), "earlier");
    TPrefs file(false);
    EXPECT_EQ(file.GetUserCount(), 2);
}

TEST_F(UserProfiles, SelectingAPlayerThatDoesNotExistChangesNothing) {
    StorePlayers({"Ann", "Bob", "Cid"}, 1);
    CreateUserManager(mRandom);
    const std::string stored = mFolder.Read("user/prefs.dat");
    for (const char* call :
         {"SetCurrentUser(3)", "SetCurrentUser(5)", "SetCurrentUser(-2)", "SetCurrentUser(-5)"}) {
        mSound->calls.clear();
        Run(call);
        EXPECT_EQ(GetUserManager()->GetCurrentUser(), 1) << call;
        EXPECT_TRUE(mSound->calls.empty()) << call;
        EXPECT_EQ(mFolder.Read("user/prefs.dat"), stored) << call;
    }
    // -1 selects nobody: only "curuser" changes, the volumes stay.
    mSound->calls.clear();
    Run("SetCurrentUser(-1)");
    EXPECT_EQ(GetUserManager()->GetCurrentUser(), -1);
    EXPECT_TRUE(mSound->calls.empty());
    Run("SetCurrentUser(2)");
    EXPECT_EQ(GetUserManager()->GetCurrentUser(), 2);
    EXPECT_EQ(mSound->calls.size(), 4u);
}

// A stored selection that names none of the players (a damaged file keeps the players read
// before the damage but not their "curuser") would file the run's progress and marks under no
// player: the first player is selected, applied, stored and logged, once. Without players a
// selection of nobody becomes -1.
TEST_F(UserProfiles, AStoredSelectionOfNobodySelectsTheFirstPlayer) {
    const std::string kLogged = "GUserManager: the stored current player";
    struct TCase {
        const char* what;
        std::vector<std::string> players;
        std::optional<int> stored;
        int selected;
        const char* logged; // null: nothing
    };
    const TCase cases[] = {
        {"past the last",
         {"Ann", "Bob"},
         2,
         0,
         "GUserManager: the stored current player (2) names none of the 2 players; the first "
         "one, Ann, is current"},
        {"below -1",
         {"Ann", "Bob"},
         -5,
         0,
         "GUserManager: the stored current player (-5) names none of the 2 players; the first "
         "one, Ann, is current"},
        {"nobody while there are players",
         {"Ann", "Bob"},
         -1,
         0,
         "GUserManager: the stored current player (-1) names none of the 2 players; the first "
         "one, Ann, is current"},
        {"missing",
         {"Ann", "Bob"},
         std::nullopt,
         0,
         "GUserManager: the stored current player (none) names none of the 2 players; the first "
         "one, Ann, is current"},
        {"past the last without players",
         {},
         4,
         -1,
         "GUserManager: the stored current player (4) names no player; none is current"},
        {"a player", {"Ann", "Bob"}, 1, 1, nullptr},
        {"nobody without players", {}, -1, -1, nullptr},
        {"missing without players", {}, std::nullopt, -1, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        DestroyUserManager();
        std::filesystem::remove(UserFolder() / "prefs.dat");
        StorePlayers(c.players, c.stored);
        const size_t before = Count(kLogged);
        const size_t loggedBefore = c.logged != nullptr ? Count(c.logged) : 0;
        mSound->calls.clear();
        CreateUserManager(mRandom);
        EXPECT_EQ(GetUserManager()->GetCurrentUser(), c.selected);
        EXPECT_EQ(TPrefs(false).GetInt("curuser", -9, -1), c.selected) << "stored";
        if (c.logged != nullptr) {
            EXPECT_EQ(Count(c.logged), loggedBefore + 1);
        }
        EXPECT_EQ(Count(kLogged), before + (c.logged != nullptr ? 1 : 0));
        EXPECT_EQ(mSound->calls.empty(), c.selected < 0) << "the volumes are the player's";
        // Told once: the next start finds the selection stored.
        DestroyUserManager();
        CreateUserManager(mRandom);
        EXPECT_EQ(Count(kLogged), before + (c.logged != nullptr ? 1 : 0));
    }
    // Without a player a name goes nowhere: the global record is no player's.
    Run("ChangeCurrentUserName('Zed')");
    EXPECT_EQ(Text(TPrefs(false).GetString("name", "<none>", -1)), "<none>");
    // Scores are filed under the player selected.
    DestroyUserManager();
    StorePlayers({"Ann"}, 4);
    CreateUserManager(mRandom);
    GetUserManager()->GetHiscores()->AddLocalScore(10, true, nullptr, nullptr);
    char name[32] = "unchanged";
    ASSERT_TRUE(GetUserManager()->GetHiscores()->GetScore(
        true, 0, nullptr, name, static_cast<int>(sizeof name), nullptr, nullptr, nullptr, 0));
    EXPECT_STREQ(name, "Ann");
}

// The game makes what is in play the selected player's own whenever the selection changes: the
// hook hears every selection accepted, made, or left by a delete, once "curuser" is stored.
TEST_F(UserProfiles, TheHookHearsEverySelectionOnceItIsStored) {
    StorePlayers({"Ann", "Bob"}, 0);
    CreateUserManager(mRandom);
    std::vector<int> heard;
    GetUserManager()->SetCurrentUserHook(
        [&heard] { heard.push_back(TPrefs(false).GetInt("curuser", -9, -1)); });
    Run("SetCurrentUser(1)");
    Run("SetCurrentUser(5)");
    Run("CreateNewUser('Cid')");
    Run("DeleteUser(0)");
    Run("DeleteUser(7)");
    Run("SetCurrentUser(-1)");
    // Deleting Ann, the first of three, selected the last one left, Cid.
    EXPECT_EQ(heard, (std::vector<int>{1, 2, 1, -1}));
}

TEST_F(UserProfiles, ToggleSoundMuteFlipsBetweenZeroAndOne) {
    StorePlayers({"Ann"}, 0);
    CreateUserManager(mRandom);
    struct TCase {
        int stored;
        int after;
        const char* master;
    };
    // The remainder keeps the dividend's sign: -2 + 1 gives -1, which is not 0, so muted.
    const TCase cases[] = {{3, 0, "set -1 1"},
                           {0, 1, "set -1 0"},
                           {1, 0, "set -1 1"},
                           {-2, -1, "set -1 0"},
                           {INT_MAX, 0, "set -1 1"}};
    for (const TCase& item : cases) {
        Prefs().SetInt("soundoff", item.stored, 0, false);
        mSound->calls.clear();
        Run("ToggleSoundMute()");
        EXPECT_EQ(Get("soundoff", 0), item.after) << item.stored;
        EXPECT_EQ(mSound->calls, std::vector<std::string>{item.master}) << item.stored;
    }
}

TEST_F(UserProfiles, OnlyAStoredOneStartsFullScreen) {
    struct TCase {
        const char* stored;
        bool fullScreen;
    };
    const TCase cases[] = {{nullptr, true}, {"1", true}, {"2", false}, {"0", false}, {"x", false}};
    for (const TCase& item : cases) {
        DestroyUserManager();
        std::filesystem::remove(UserFolder() / "prefs.dat");
        if (item.stored != nullptr) {
            TPrefs prefs(true);
            prefs.SetString("fullscreen", item.stored, -1, true);
        }
        CreateUserManager(mRandom);
        mDisplay.setDisplays.clear();
        mSound->calls.clear();
        GetUserManager()->ApplyVideoMode();
        const std::string name = item.stored != nullptr ? item.stored : "absent";
        ASSERT_EQ(mDisplay.setDisplays.size(), 1u) << name;
        EXPECT_EQ(mDisplay.setDisplays[0].width, 800) << name;
        EXPECT_EQ(mDisplay.setDisplays[0].height, 600) << name;
        EXPECT_EQ(mDisplay.setDisplays[0].fullScreen, item.fullScreen) << name;
        EXPECT_EQ(mSound->calls.size(), 4u) << name << ": the volumes follow";
    }
}

// A display that refuses to change its mode.
struct TStubbornDisplay : platform_test::TFakeDisplay {
    bool SetFullscreen(bool /*full*/) override { return false; }
};

TEST_F(UserProfiles, ToggleFullScreenStoresOnlyAModeTheDisplayTook) {
    CreateUserManager(mRandom);
    Run("switched = ToggleFullScreen()");
    EXPECT_TRUE(Bool("switched"));
    EXPECT_TRUE(mDisplay.fullScreen);
    EXPECT_EQ(Get("fullscreen", -1), 1);
    Run("switched = ToggleFullScreen()");
    EXPECT_TRUE(Bool("switched"));
    EXPECT_EQ(Get("fullscreen", -1), 0);

    TStubbornDisplay stubborn;
    SetDisplayLink(&stubborn);
    Run("switched = ToggleFullScreen()");
    EXPECT_FALSE(Bool("switched"));
    EXPECT_EQ(Get("fullscreen", -1), 0);
    SetDisplayLink(&mDisplay);

    // Alt+Enter switched the display behind the game's back: the preference follows.
    mDisplay.fullScreen = true;
    GetUserManager()->StoreFullScreen();
    EXPECT_EQ(TPrefs(false).GetInt("fullscreen", -1, -1), 1);
}

TEST_F(UserProfiles, ScoresAreFiledUnderTheSelectedPlayerAndTheGameMode) {
    StorePlayers({"Ann", "Bob"}, 1);
    CreateUserManager(mRandom);
    TQzHiscores& hiscores = *GetUserManager()->GetHiscores();
    const auto rows = [&hiscores] { return hiscores.GetScoreCount(true); };
    hiscores.AddLocalScore(100, true, nullptr, nullptr);
    char name[32] = {};
    ASSERT_TRUE(hiscores.GetScore(true, 0, nullptr, name, static_cast<int>(sizeof name), nullptr,
                                  nullptr, nullptr, 0));
    EXPECT_STREQ(name, "Bob");

    Run("SetCurrentGameMode(1)");
    EXPECT_EQ(GetUserManager()->GetGameMode(), 1);
    EXPECT_EQ(rows(), 0) << "the empty mode's table";
    hiscores.AddLocalScore(50, true, nullptr, nullptr);
    EXPECT_EQ(rows(), 1);
    for (const char* ignored : {"SetCurrentGameMode(2)", "SetCurrentGameMode(-1)"}) {
        Run(ignored);
        EXPECT_EQ(GetUserManager()->GetGameMode(), 1) << ignored;
    }
    Run("SetCurrentGameMode(0)");
    ASSERT_EQ(rows(), 1);
    int score = 0;
    ASSERT_TRUE(hiscores.GetScore(true, 0, nullptr, nullptr, 0, nullptr, &score, nullptr, 0));
    EXPECT_EQ(score, 100) << "the story mode's table";
}

// Names are compared byte for byte, case included, but for blanks at either end, which the
// player's button and the menu's welcome do not show: " Bea  " was stored before such names
// were refused.
TEST_F(UserProfiles, NamesAreComparedWithoutTheirOuterBlanksAndRenamed) {
    StorePlayers({"Ann", " Bea  ", "Bob"}, 2);
    CreateUserManager(mRandom);
    const std::pair<const char*, bool> cases[] = {
        {"Ann", true},    {"ann", false},  {"An", false},     {"", false},      {"   ", false},
        {" Ann", true},   {"Ann  ", true}, {"\tAnn\t", true}, {"A nn", false},  {"Bea", true},
        {"  Bea ", true}, {"Be a", false}, {"Bob ", true},    {"Bobby", false},
    };
    for (const auto& [name, inUse] : cases) {
        Run(("used = IsNameInUse('" + std::string(name) + "')").c_str());
        EXPECT_EQ(Bool("used"), inUse) << "'" << name << "'";
    }
    Run("ChangeCurrentUserName('Rob')");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Ann", " Bea  ", "Rob"}));
    EXPECT_EQ(Text(GetUserManager()->GetUserName(2)), "Rob");
}

// Players stored with names of blanks, or with blanks around them, are players still: they load
// as they were stored and can be chosen and deleted.
TEST_F(UserProfiles, StoredNamesWithBlanksStillLoad) {
    StorePlayers({"   ", "Ann  "}, 1);
    CreateUserManager(mRandom);
    EXPECT_EQ(Names(), (std::vector<std::string>{"   ", "Ann  "}));
    EXPECT_EQ(Text(GetUserManager()->GetCurrentUserName()), "Ann  ");
    Run("used = IsNameInUse('Ann')");
    EXPECT_TRUE(Bool("used"));
    Run("SetCurrentUser(0)");
    EXPECT_EQ(Text(GetUserManager()->GetCurrentUserName()), "   ");
    Run("DeleteUser(0)");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Ann  "}));
}

TEST_F(UserProfiles, QuitToMainMenuPopsDownToTheBottomWindow) {
    CreateUserManager(mRandom);
    Run("QuitToMainMenu()");
    EXPECT_EQ(Stack(), std::vector<std::string>{Text(mScreen->GetName())}) << "nothing to pop";
    Push("menu");
    Push("game");
    Push("pause");
    Run("QuitToMainMenu()");
    EXPECT_EQ(Stack(), std::vector<std::string>{Text(mScreen->GetName())});
}

TEST_F(UserProfiles, TheFileReadBackAfterDestructionHoldsEveryChange) {
    CreateUserManager(mRandom);
    Run("CreateNewUser('Ann'); CreateNewUser('Bob'); CreateNewUser('Cid')");
    Run("DeleteUser(0); ChangeCurrentUserName('Rob'); ToggleSoundMute(); ToggleFullScreen()");
    // Written without saving, as the player progress does between its own saves.
    Prefs().SetString("gGlobalPlayerInfo", "{level=3}", 0, false);
    const int firstId = Get("uniq_id", 0);
    DestroyUserManager();
    EXPECT_EQ(GetUserManager(), nullptr);

    // Deleting Ann selected the last player, Cid, who was then renamed and muted.
    TPrefs file(false);
    ASSERT_EQ(file.GetUserCount(), 2);
    EXPECT_EQ(Text(file.GetString("name", "", 0)), "Bob");
    EXPECT_EQ(Text(file.GetString("name", "", 1)), "Rob");
    EXPECT_EQ(file.GetInt("curuser", -9, -1), 1);
    EXPECT_EQ(file.GetInt("soundoff", -9, 0), 0);
    EXPECT_EQ(file.GetInt("soundoff", -9, 1), 1);
    EXPECT_EQ(file.GetInt("fullscreen", -9, -1), 1);
    EXPECT_EQ(file.GetInt("uniq_id", -9, 0), firstId);
    EXPECT_EQ(Text(file.GetString("gGlobalPlayerInfo", "", 0)), "{level=3}");
}

TEST_F(UserProfiles, TheLuaFunctionsLeaveWithTheManager) {
    CreateUserManager(mRandom);
    Run("ok = pcall(GetNumUsers)");
    EXPECT_TRUE(Bool("ok"));
    DestroyUserManager();
    Run("ok = pcall(GetNumUsers); gone = GetNumUsers == nil");
    EXPECT_FALSE(Bool("ok"));
    EXPECT_TRUE(Bool("gone"));
    DestroyUserManager();
}

} // namespace
