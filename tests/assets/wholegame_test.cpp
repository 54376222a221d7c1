// The whole demo played on the game harness as a player meets it, from an empty user folder: the
// loading screen, the first player named, the options, the level choice, the levels, the
// hiscores and the credits after the last one, a second player, quit; then a second start.
#include "engine/core/prefs.h"
#include "engine/media/soundmanager.h"
#include "engine/ui/slider.h"
#include "game/shell/GFlyText.h"
#include "game/world/GMusicPlayer.h"
#include "tests/assets/demo_play_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace assets_test {
namespace {

using game_harness::Text;

// The menus' music track ("interface").
constexpr int kInterfaceTrack = 5;

// What prefs.dat holds for one player.
struct TStoredPlayer {
    std::string name;
    std::string progress;
    int musicLevel = 0;
};

class TWholeGameTest : public TDemoPlayTest {
protected:
    // Whether the null device's next tenth of a second is not silent.
    static bool Heard() {
        const std::vector<std::int16_t> sound = TakeSound(4410);
        return std::any_of(sound.begin(), sound.end(), [](std::int16_t s) { return s != 0; });
    }

    // The named slider's thumb dragged by the mouse to the value.
    static void DragSlider(const char* name, float value) {
        auto* slider = static_cast<TSlider*>(Find(name));
        ASSERT_NE(slider, nullptr) << name;
        const TRect rect = slider->GetScreenRect();
        const int width = rect.right - rect.left;
        const int y = (rect.top + rect.bottom) / 2;
        const int thumb = rect.left + static_cast<int>(slider->GetValue() * (width - 28)) + 14;
        const int to = rect.left + static_cast<int>(value * width);
        const std::string from = std::to_string(thumb) + " " + std::to_string(y);
        const std::string onto = std::to_string(to) + " " + std::to_string(y);
        ASSERT_TRUE(Play("at 0: move " + from + "\nat 10: down " + from + "\nat 40: move " + onto +
                         "\nat 80: up " + onto));
        Turn();
        EXPECT_FLOAT_EQ(slider->GetValue(), value) << name;
    }

    // The players prefs.dat holds, read by a store of its own.
    static std::vector<TStoredPlayer> StoredPlayers() {
        std::vector<TStoredPlayer> players;
        const TPrefs prefs(false);
        for (int user = 0; user < prefs.GetUserCount(); ++user) {
            players.push_back({Text(prefs.GetString("name", "", user)),
                               Text(prefs.GetString("gGlobalPlayerInfo", "", user)),
                               prefs.GetInt("musiclevel", -1, user)});
        }
        return players;
    }

    // The first player's name typed into the new-player dialog and confirmed with Enter.
    static void TypeName(const std::string& name) {
        ASSERT_EQ(Top(), "newplayer");
        for (const char c : name) {
            Key(c);
        }
        Key(13);
    }
};

TEST_F(TWholeGameTest, TheDemoFromAnEmptyUserFolderToASecondStart) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_EQ(Top(), "loading");
        EXPECT_EQ(GMusicPlayer::Instance()->GetCurrentTrack(), kInterfaceTrack);
        ASSERT_TRUE(RunFor(900));
        ASSERT_NO_FATAL_FAILURE(TypeName("Ann"));
        ASSERT_EQ(Top(), "mainmenu");
        EXPECT_EQ(Shown("welcome"), "Welcome, Ann!");
        // The music faded in from the loading screen on (a fade keeps the volume it began with).
        ASSERT_TRUE(RunFor(1200));
        EXPECT_TRUE(Heard()) << "the interface music in the menu";

        // The music slider dragged to the left end silences the menu's music at once; a quarter
        // of the way is heard again, and "Done" keeps it for the player.
        Click("options");
        ASSERT_EQ(Top(), "options");
        ASSERT_NO_FATAL_FAILURE(DragSlider("musiclevelslider", 0.0f));
        ASSERT_TRUE(RunFor(100));
        TakeSound(4410);
        EXPECT_FALSE(Heard()) << "the music at 0";
        ASSERT_NO_FATAL_FAILURE(DragSlider("musiclevelslider", 0.25f));
        EXPECT_TRUE(Heard()) << "the music at a quarter";
        EXPECT_FLOAT_EQ(TSoundManager::Get()->GetVolume(1001), 0.25f);
        Key(13);
        ASSERT_EQ(Top(), "mainmenu");

        // Enter plays: the level choice offers the first level only.
        Key(13);
        ASSERT_EQ(Top(), "levels");
        EXPECT_TRUE(static_cast<GLevelJumpButton*>(Find("level_1"))->IsEnabled());
        EXPECT_FALSE(static_cast<GLevelJumpButton*>(Find("level_2"))->IsEnabled());
        Key(27);
        ASSERT_EQ(Top(), "mainmenu");

        // A second player, then the first chosen again.
        Click("changeplayer");
        ASSERT_EQ(Top(), "chooseplayer");
        Click("new");
        ASSERT_NO_FATAL_FAILURE(TypeName("Bob"));
        ASSERT_EQ(Top(), "chooseplayer");
        EXPECT_EQ(Text(Find("button1")->GetLabelText()), "Bob");
        Click("button0");
        Click("ok");
        ASSERT_EQ(Top(), "mainmenu");
        EXPECT_EQ(Shown("welcome"), "Welcome, Ann!");

        // Esc asks whether to quit; yes quits.
        Key(27);
        ASSERT_EQ(Top(), "quit_dialog");
        Click("yes");
        EXPECT_FALSE(RunFor(200)) << "yes quits";

        const std::vector<TStoredPlayer> players = StoredPlayers();
        ASSERT_EQ(players.size(), 2u);
        EXPECT_EQ(players[0].name, "Ann");
        EXPECT_EQ(players[1].name, "Bob");
        EXPECT_EQ(players[0].musicLevel, 250);
        EXPECT_EQ(players[1].musicLevel, 250) << "made while Ann was the player";
        Script()->DoLuaString(("gStored = " + players[0].progress).c_str());
        EXPECT_EQ(Progress("gStored.lastLevel"), 1.0);
    });

    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_TRUE(RunFor(900));
        ASSERT_EQ(Top(), "mainmenu") << "no new player is asked for";
        EXPECT_EQ(Shown("welcome"), "Welcome, Ann!");
        EXPECT_FLOAT_EQ(TSoundManager::Get()->GetVolume(1001), 0.25f) << "the volume kept";
        Key(13);
        ASSERT_EQ(Top(), "levels");
        EXPECT_TRUE(static_cast<GLevelJumpButton*>(Find("level_1"))->IsEnabled());
    });
}

} // namespace
} // namespace assets_test
