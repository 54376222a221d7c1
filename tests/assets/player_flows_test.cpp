// Whose progress a level's end saves. However the current player changes (the current one deleted,
// another one deleted, the last one deleted and a new one made, a stored current player that names
// nobody at the start), the progress in play is then the current player's own: the level's end
// adds to that player's record alone, every other record stays as it was, no record is left
// without a name, and the global record holds no progress or mark. The choice, which has ten
// toggles, makes no eleventh player, who could never be chosen again.
#include "engine/core/prefs.h"
#include "engine/ui/button.h"
#include "game/common/GUserManager.h"
#include "game/world/GPlayerInfo.h"
#include "tests/assets/demo_play_fixture.h"
#include "tests/fixtures/golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace assets_test {
namespace {

using game_harness::Text;

// Every key the game writes into a record.
const char* const kKeys[] = {"name",        "soundlevel",  "musiclevel",  "soundoff",
                             "uniq_id",     "curuser",     "fullscreen",  "gGlobalPlayerInfo",
                             "tutorial_01", "tutorial_02", "tutorial_03", "tutorial_04"};

// A record's keys that hold a value, with their values.
using TRecord = std::map<std::string, std::string>;
// The global record first, then the players'.
using TRecords = std::vector<TRecord>;

struct TPlayer {
    const char* name;
    // Lua run on the player's fresh progress before it is saved; null for a new player.
    const char* progress;
};

struct TFlow {
    const char* what;
    std::vector<TPlayer> players;
    // The stored "curuser"; none stored when empty.
    std::optional<int> current;
    // The player button deleted through "Change player" before playing; null for none.
    const char* deleted;
    // The name typed when the menu then asks for a new player; null when it must not ask.
    const char* typed;
    // The players left after it, and the one who is current.
    std::vector<std::string> left;
    std::string currentName;
    // The frame where the fault showed (tests/assets/golden/): the first menu, the new-player
    // dialog after the delete, or the level's opening dialog over the money panel.
    enum class TMoment { kMenu, kNewPlayer, kLevel } moment;
    const char* golden;
};

const TPlayer kTessa{"Tessa", "LevelCompleted(1, 300, 1) LevelCompleted(2, 350, 1) "
                              "LevelCompleted(3, 350, 0) LevelCompleted(4, 400, 1) "
                              "UpgradeBuyed('makeup_seat', 300, 2, 1) "
                              "UpgradeBuyed('hairstyle_seat', 300, 3, 1) "
                              "UpgradeBuyed('assistant', 200, 3, 2)"};
const TPlayer kOra{"Ora", nullptr};

void PrintTo(const TFlow& flow, std::ostream* out) {
    *out << flow.what;
}

// The players' records as the game keeps them, stored before a run and read back during it.
class TPlayerRecordsTest : public TDemoPlayTest {
protected:
    static TPrefs& Prefs() { return *GetUserManager()->GetPrefs(); }

    static TRecord ReadRecord(TPrefs& prefs, int user) {
        TRecord record;
        for (const char* key : kKeys) {
            const str value = prefs.GetString(key, "", user);
            if (value.Length() > 0) {
                record[key] = Text(value);
            }
        }
        return record;
    }

    static TRecords ReadRecords() {
        TRecords records;
        for (int user = -1; user < Prefs().GetUserCount(); ++user) {
            records.push_back(ReadRecord(Prefs(), user));
        }
        return records;
    }

    // A figure of a stored progress text, as the game reads it back.
    static double Figure(const std::string& text, const char* expression) {
        Script()->DoLuaString(("local info = " + text + "\ngProbe = " + expression).c_str());
        return Script()->GetGlobalNumber("gProbe");
    }

    // The players made through the game's own functions, each with its progress saved, then the
    // file written anew with the stored current player given (none stored when empty); the
    // records stored.
    TRecords StorePlayers(const std::vector<TPlayer>& players, std::optional<int> current) {
        TRecords stored;
        RunGame([&](TPlatform*, GGameMain&) {
            for (const TPlayer& player : players) {
                Script()->DoLuaString((std::string("CreateNewUser('") + player.name +
                                       "') SetDefaultInfo() SetGlobalVariable() " +
                                       (player.progress != nullptr ? player.progress : "") +
                                       " CPP_WriteGO()")
                                          .c_str());
                if (player.progress != nullptr) {
                    GPlayerInfo::Instance()->SetUserValue("tutorial_01", 1);
                }
            }
            stored = ReadRecords();
            // The manager is gone before the file is written, so that nothing mends it first.
            DestroyUserManager();
            std::filesystem::remove(UserFolder() / "prefs.dat");
            TPrefs prefs(true);
            for (size_t i = 0; i < stored.size(); ++i) {
                for (const auto& [key, value] : stored[i]) {
                    if (key != "curuser") {
                        prefs.SetString(key.c_str(), value.c_str(), static_cast<int>(i) - 1, false);
                    }
                }
            }
            stored[0].erase("curuser");
            if (current.has_value()) {
                prefs.SetInt("curuser", *current, -1, false);
                stored[0]["curuser"] = std::to_string(*current);
            }
            ASSERT_EQ(prefs.Save(), 0);
        });
        return stored;
    }

    // The player chosen in the player choice is deleted with "Yes"; "Back" leaves the choice.
    static void DeleteFromChoice(const char* button) {
        Click("changeplayer");
        ASSERT_EQ(Top(), "chooseplayer");
        Click(button);
        Click("delete");
        ASSERT_EQ(Top(), "delete_dialog");
        Key(13);
        ASSERT_EQ(Top(), "chooseplayer");
        Click("back");
    }

    std::filesystem::path UserFolder() const {
        return mHome.Path() / ".local/share/Vorlane/VorlaneMarivell";
    }
};

class TPlayerFlowsTest : public TPlayerRecordsTest, public testing::WithParamInterface<TFlow> {
protected:
    static void ExpectMoment(const TFlow& flow) {
        const standin::TScreenImage image = Frame();
        const auto at = [&image](int x, int y) {
            return image.pixels[static_cast<size_t>(y * image.width + x)] & 0xFFFFFFu;
        };
        if (flow.moment == TFlow::TMoment::kLevel) {
            // The game screen's money panel, under the opening dialog, shows the current
            // player's money.
            TWindow* money = nullptr;
            for (TWindow* w = Manager()->GetTopModal(); w != nullptr && money == nullptr;
                 w = w->GetParent()) {
                money = w->FindChild("money_account", -1);
            }
            ASSERT_TRUE(money != nullptr && money->IsKindOf(TText::ClassId()));
            EXPECT_EQ(Text(static_cast<TText*>(money)->GetText()),
                      std::to_string(static_cast<int>(Progress("GetMoney()"))));
        } else {
            // The menu's background gradient from #2a1040 at the top edge to #8e2c5e at the
            // bottom, at 0.5 / 600 and 300.5 / 600 of the way (red 42 + 100 t, green 16 + 28 t,
            // blue 64 + 30 t): the dialog over it dims nothing.
            EXPECT_EQ(at(0, 0), 0x2A1040u);
            EXPECT_EQ(at(5, 300), 0x5C1E4Fu);
        }
        if (flow.moment == TFlow::TMoment::kNewPlayer) {
            // The name's box, white right of the hint.
            EXPECT_EQ(at(500, 305), 0xFFFFFFu);
        }
        if (flow.moment == TFlow::TMoment::kMenu) {
            // The welcome line is drawn in the labels' colour.
            EXPECT_GT(PixelsOfColour(image, 0xFFF3E6u, TRect{250, 20, 550, 64}), 50);
        }
        testing_fixtures::ExpectGolden(image, flow.golden);
    }
};

TEST_P(TPlayerFlowsTest, ALevelsEndSavesToTheCurrentPlayerAlone) {
    const TFlow& flow = GetParam();
    const TRecords before = StorePlayers(flow.players, flow.current);
    ASSERT_FALSE(HasFatalFailure());
    RunGame([&](TPlatform*, GGameMain&) {
        ASSERT_TRUE(RunFor(800));
        ASSERT_EQ(Top(), "mainmenu");
        if (flow.deleted != nullptr) {
            ASSERT_NO_FATAL_FAILURE(DeleteFromChoice(flow.deleted));
        }
        if (flow.moment == TFlow::TMoment::kMenu) {
            ExpectMoment(flow);
        }
        if (flow.typed != nullptr) {
            // The menu built anew asks for a player, as at the first start: no progress of the
            // deleted one is in play, and the dialog cannot be refused.
            EXPECT_EQ(Progress("gGlobalPlayerInfo.money"), 0.0);
            ASSERT_TRUE(RunFor(100));
            ASSERT_EQ(Top(), "newplayer");
            EXPECT_EQ(Find("cancel"), nullptr);
            if (flow.moment == TFlow::TMoment::kNewPlayer) {
                ExpectMoment(flow);
            }
            for (const char* c = flow.typed; *c != '\0'; ++c) {
                Key(*c);
            }
            Key(13);
        }
        ASSERT_EQ(Top(), "mainmenu");
        EXPECT_EQ(Shown("welcome"), "Welcome, " + flow.currentName + "!");
        std::vector<std::string> names;
        for (int user = 0; user < Prefs().GetUserCount(); ++user) {
            names.push_back(Text(GetUserManager()->GetUserName(user)));
        }
        ASSERT_EQ(names, flow.left);
        const int current = GetUserManager()->GetCurrentUser();
        ASSERT_GE(current, 0);
        ASSERT_EQ(Text(GetUserManager()->GetUserName(current)), flow.currentName);

        // What the current player had before, from the records the flow started with.
        const auto had = std::find_if(before.begin() + 1, before.end(), [&](const TRecord& r) {
            return r.at("name") == flow.currentName;
        });
        const std::string own = had != before.end() && had->count("gGlobalPlayerInfo") != 0
                                    ? had->at("gGlobalPlayerInfo")
                                    : std::string("{}");
        EXPECT_EQ(Progress("gGlobalPlayerInfo.money"), Figure(own, "info.money or 0"))
            << "the progress in play is the current player's own";

        Click("play");
        ASSERT_EQ(Top(), "levels");
        Click("level_1");
        ASSERT_EQ(Top(), "game");
        if (flow.moment == TFlow::TMoment::kLevel) {
            ASSERT_TRUE(RunFor(60, 30));
            ExpectMoment(flow);
        }
        ASSERT_NO_FATAL_FAILURE(OnToTheShow());
        ASSERT_NE(Level(), nullptr);
        // Long enough for the first tip of the walkthrough, which marks it seen.
        ASSERT_TRUE(RunFor(3000, 30));
        Level()->AddScore(70);
        Level()->SetResult(2);
        ASSERT_EQ(Top(), "level_stats");

        const TRecords after = ReadRecords();
        ASSERT_EQ(after.size(), flow.left.size() + 1) << "no record past the players";
        EXPECT_EQ(after[0].count("gGlobalPlayerInfo"), 0u) << "no progress in the global record";
        for (const char* mark : {"tutorial_01", "tutorial_02", "tutorial_03", "tutorial_04"}) {
            EXPECT_EQ(after[0].count(mark), 0u) << mark << " in the global record";
        }
        for (size_t i = 1; i < after.size(); ++i) {
            const TRecord& record = after[i];
            ASSERT_NE(record.count("name"), 0u) << "record " << i - 1 << " has a name";
            if (record.at("name") != flow.currentName) {
                const auto same = std::find_if(before.begin() + 1, before.end(),
                                               [&](const TRecord& r) { return r == record; });
                EXPECT_NE(same, before.end()) << record.at("name") << "'s record changed";
                continue;
            }
            const std::string saved = record.at("gGlobalPlayerInfo");
            EXPECT_EQ(Figure(saved, "info.money"), Figure(own, "info.money or 0") + 70);
            EXPECT_EQ(Figure(saved, "info.bestScores[1]"),
                      std::max(70.0, Figure(own, "(info.bestScores or {})[1] or 0")));
            EXPECT_EQ(Figure(saved, "info.lastLevel"),
                      std::max(2.0, Figure(own, "info.lastLevel or 1")));
            EXPECT_EQ(Figure(saved, "table.getn(info.upgrades)"),
                      Figure(own, "table.getn(info.upgrades or {})"));
            EXPECT_EQ(record.count("tutorial_01"), 1u) << "the walkthrough's mark is the player's";
        }
    });
}

const TFlow kFlows[] = {
    {"CurrentDeletedOthersLeft",
     {kTessa, kOra},
     1,
     "button1",
     nullptr,
     {"Tessa"},
     "Tessa",
     TFlow::TMoment::kLevel,
     "tests/assets/golden/player_deleted_level.png"},
    {"AnotherThanTheCurrentDeleted",
     {{"Ann", "LevelCompleted(1, 2222, 1)"},
      {"Bea", "LevelCompleted(1, 1111, 1)"},
      {"Cal", nullptr}},
     0,
     "button2",
     nullptr,
     {"Ann", "Bea"},
     "Bea",
     TFlow::TMoment::kLevel,
     "tests/assets/golden/player_other_deleted_level.png"},
    {"LastDeletedAndANewOneMade",
     {{"Solo", "LevelCompleted(1, 500, 1) UpgradeBuyed('assistant', 200, 2, 1)"}},
     0,
     "button0",
     "Neo",
     {"Neo"},
     "Neo",
     TFlow::TMoment::kNewPlayer,
     "tests/assets/golden/player_last_deleted.png"},
    // The stored current player that names nobody welcomes the first player, whatever it was.
    {"StoredCurrentPastTheLast",
     {kTessa, kOra},
     2,
     nullptr,
     nullptr,
     {"Tessa", "Ora"},
     "Tessa",
     TFlow::TMoment::kMenu,
     "tests/assets/golden/player_stored_nobody.png"},
    {"StoredCurrentBelowMinusOne",
     {kTessa, kOra},
     -5,
     nullptr,
     nullptr,
     {"Tessa", "Ora"},
     "Tessa",
     TFlow::TMoment::kMenu,
     "tests/assets/golden/player_stored_nobody.png"},
    {"StoredCurrentMissing",
     {kTessa, kOra},
     std::nullopt,
     nullptr,
     nullptr,
     {"Tessa", "Ora"},
     "Tessa",
     TFlow::TMoment::kMenu,
     "tests/assets/golden/player_stored_nobody.png"},
};

INSTANTIATE_TEST_SUITE_P(Flows, TPlayerFlowsTest, testing::ValuesIn(kFlows),
                         [](const testing::TestParamInfo<TFlow>& info) {
                             return std::string(info.param.what);
                         });

// The choice has a toggle for each of ten players: with ten, "New player" stands greyed with a
// line that says why and makes no eleventh, who could never be chosen again; with one deleted, a
// new player takes the tenth place.
TEST_F(TPlayerRecordsTest, TenPlayersLeaveNoRoomForAnEleventhUntilOneIsDeleted) {
    const std::vector<TPlayer> ten = {
        kTessa,           {"Bea", nullptr}, {"Cal", nullptr}, {"Dee", nullptr}, {"Eve", nullptr},
        {"Fay", nullptr}, {"Gus", nullptr}, {"Hal", nullptr}, {"Ivy", nullptr}, {"Jon", nullptr}};
    const TRecords before = StorePlayers(ten, 9);
    ASSERT_FALSE(HasFatalFailure());
    RunGame([&](TPlatform*, GGameMain&) {
        ASSERT_TRUE(RunFor(800));
        ASSERT_EQ(Top(), "mainmenu");
        Click("changeplayer");
        ASSERT_EQ(Top(), "chooseplayer");
        const auto enabled = [](const char* name) {
            TWindow* window = Find(name);
            return window != nullptr && (window->GetFlags() & TWindow::kEnabled) != 0;
        };
        const auto toggledOn = [](const char* name) {
            TWindow* window = Find(name);
            return window != nullptr && window->IsKindOf(TButton::ClassId()) &&
                   static_cast<TButton*>(window)->IsToggledOn();
        };
        EXPECT_TRUE(toggledOn("button9"));
        EXPECT_FALSE(enabled("new"));
        EXPECT_TRUE(enabled("players_full"));
        ASSERT_TRUE(RunFor(1000, 50));
        const standin::TScreenImage full = Frame();
        const auto at = [&full](int x, int y) {
            return full.pixels[static_cast<size_t>(y * full.width + x)] & 0xFFFFFFu;
        };
        // The greyed "New player" (from 280, 454) 10 pixels in and 30 down: its gradient from
        // #b8a9b0 at y 2 to #7d6b74 at y 62, at (30.5 - 2) / 60 of the way: red 155.98, green
        // 139.55.
        EXPECT_EQ(at(290, 484) >> 8, 0x9C8Cu);
        // The line under it is drawn in the labels' colour.
        EXPECT_GT(PixelsOfColour(full, 0xFFF3E6u, TRect{280, 524, 520, 596}), 50);
        testing_fixtures::ExpectGolden(full, "tests/assets/golden/chooseplayer_full.png");

        Click("new");
        EXPECT_EQ(Top(), "chooseplayer") << "no name is asked for an eleventh";
        ASSERT_EQ(GetUserManager()->GetNumUsers(), 10);
        EXPECT_EQ(ReadRecords(), before);

        // Dee deleted, a new player takes the tenth toggle and is current.
        Click("button3");
        Click("delete");
        ASSERT_EQ(Top(), "delete_dialog");
        Key(13);
        ASSERT_EQ(Top(), "chooseplayer");
        ASSERT_EQ(GetUserManager()->GetNumUsers(), 9);
        EXPECT_TRUE(enabled("new"));
        EXPECT_FALSE(enabled("players_full"));
        Click("new");
        ASSERT_EQ(Top(), "newplayer");
        for (const char c : std::string("Kai")) {
            Key(c);
        }
        Key(13);
        ASSERT_EQ(Top(), "chooseplayer");
        ASSERT_EQ(GetUserManager()->GetNumUsers(), 10);
        EXPECT_EQ(Text(Find("button9")->GetLabelText()), "Kai");
        EXPECT_TRUE(toggledOn("button9"));
        EXPECT_FALSE(enabled("new"));
        const TRecords after = ReadRecords();
        for (size_t i = 1; i < after.size() - 1; ++i) {
            // Dee was record 4 (the global record is 0): those after her moved down by one.
            const size_t was = i < 4 ? i : i + 1;
            EXPECT_EQ(after[i], before[was]) << after[i].at("name") << "'s record changed";
        }
    });
}

} // namespace
} // namespace assets_test
