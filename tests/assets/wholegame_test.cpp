// The whole demo played on the game harness as a player meets it, from an empty user folder: the
// loading screen, the first player named, the level choice, the levels from their recorded
// inputs, the hiscores and the credits after the last one, the options, a second player, quit;
// then a second start. The sound is taken from the null device all the way.
#include "engine/core/prefs.h"
#include "engine/media/soundmanager.h"
#include "engine/ui/slider.h"
#include "game/shell/GFlyText.h"
#include "game/shell/GTutorialProcessor.h"
#include "game/world/GMusicPlayer.h"
#include "game/world/GPlayerInfo.h"
#include "tests/assets/demo_play_fixture.h"
#include "tests/fixtures/golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace assets_test {
namespace {

using game_harness::Text;

// The menus' music track ("interface").
constexpr int kInterfaceTrack = 5;

// A demo level played from the level choice by the input its own playthrough recorded: the
// result, score and end screen that run ends with, and the level's music track. Where the level
// has a tutorial, the recorded player has seen it (it pauses the show; it has tests of its own).
struct TLevelRun {
    int level;
    const char* input;
    int result;
    int score;
    const char* endScreen;
    int track;
    const char* tutorialSeen;
};

constexpr TLevelRun kLevelRuns[] = {
    {1, "level1_every_girl.txt", 3, 316, "level_stats", 0, nullptr},
    {2, "level2_paths.txt", 2, 252, "level_stats", 1, nullptr},
    {3, "level3_served.txt", 3, 546, "level_stats", 2, "tutorial_03"},
    {4, "level4_award.txt", 2, 174, "level_award", 3, nullptr},
};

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

    // The top screen a second after it opened, as the menu's golden frame of it shows it.
    static void ExpectGolden(const std::string& screen) {
        ASSERT_TRUE(RunFor(1000, 50));
        testing_fixtures::ExpectGolden(Frame(), "tests/assets/golden/" + screen + ".png");
    }

    // The level choice on top offers the levels up to `reached`.
    static void ExpectOffered(int reached) {
        ASSERT_EQ(Top(), "levels");
        for (int level = 1; level <= 4; ++level) {
            const std::string name = "level_" + std::to_string(level);
            auto* button = static_cast<GLevelJumpButton*>(Find(name.c_str()));
            ASSERT_NE(button, nullptr) << name;
            EXPECT_EQ(button->IsEnabled(), level <= reached) << name;
        }
    }

    // The level's recorded input from the level choice to its end screen.
    static void PlayLevelRun(const TLevelRun& run) {
        SCOPED_TRACE(run.input);
        ASSERT_NO_FATAL_FAILURE(ReplayInputFile(run.input));
        GLevel* level = Level();
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level->GetLevelNumber(), run.level);
        EXPECT_EQ(level->GetResult(), run.result);
        EXPECT_EQ(level->GetScore(), run.score) << "as the level's own run scores";
        EXPECT_EQ(Top(), run.endScreen);
        EXPECT_EQ(GMusicPlayer::Instance()->GetCurrentTrack(), run.track);
        EXPECT_TRUE(Heard()) << "the game";
        // The tips the levels share are there on every level of the session, not on the first
        // one alone.
        auto* tutorials = static_cast<GTutorialProcessor*>(LogicalManager().GetTutorialProcessor());
        ASSERT_NE(tutorials, nullptr);
        EXPECT_NE(tutorials->FindTutorial(str("girl_lost")), nullptr) << "level " << run.level;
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
        ASSERT_NO_FATAL_FAILURE(TypeName("Tester"));
        ASSERT_EQ(Top(), "mainmenu");
        EXPECT_EQ(Shown("welcome"), "Welcome, Tester!");
        ExpectGolden("mainmenu");
        EXPECT_TRUE(Heard()) << "the interface music in the menu";

        // The recorded inputs mark where their runs open the selector.
        int selectors = 0;
        OnMark([&selectors](const std::string& mark) {
            if (mark == "selector") {
                EXPECT_EQ(Top(), "SelectorModalWindow");
                ++selectors;
            }
        });

        // Enter plays. Each level but the last goes back to the menu from its end screen, which
        // plays the interface music again; the next Play offers the level won.
        Key(13);
        ASSERT_NO_FATAL_FAILURE(ExpectOffered(1));
        int total = 0;
        for (const TLevelRun& run : kLevelRuns) {
            if (run.tutorialSeen != nullptr) {
                GPlayerInfo::Instance()->SetUserValue(str(run.tutorialSeen), 1);
            }
            ASSERT_NO_FATAL_FAILURE(PlayLevelRun(run));
            total += run.score;
            if (&run == std::end(kLevelRuns) - 1) {
                break;
            }
            Click("menu");
            ASSERT_EQ(Top(), "mainmenu");
            EXPECT_EQ(GMusicPlayer::Instance()->GetCurrentTrack(), kInterfaceTrack);
            EXPECT_TRUE(Heard()) << "the menu after level " << run.level;
            Key(13);
            ASSERT_NO_FATAL_FAILURE(ExpectOffered(run.level + 1));
        }

        EXPECT_GT(selectors, 0);
        OnMark(nullptr);

        // The award's "Ok" after the demo's last level shows the hiscores, which list the run's
        // total (the sum of the levels' scores), then the credits, then the menu.
        EXPECT_EQ(Progress("GetTotalScore()"), total);
        Click("aw_btn");
        ASSERT_EQ(Top(), "hiscores");
        EXPECT_EQ(GMusicPlayer::Instance()->GetCurrentTrack(), kInterfaceTrack);
        EXPECT_EQ(Shown("name1"), "Tester");
        EXPECT_EQ(Shown("score1"), std::to_string(total));
        EXPECT_EQ(Find("name2")->GetFlags() & TWindow::kEnabled, 0u) << "one entry";
        Click("back");
        ASSERT_EQ(Top(), "credits");
        ExpectGolden("credits");
        Key(27);
        ASSERT_EQ(Top(), "mainmenu");
        EXPECT_TRUE(Heard()) << "the menu after the credits";

        // The menu's music has faded in since the award's "Ok" (a fade ends at the volume it
        // began with, whatever the slider says meanwhile).
        ASSERT_TRUE(RunFor(1200));
        // The music slider dragged to the left end silences the menu's music at once; a quarter
        // of the way is heard again, and "Done" keeps it for the player.
        Click("options");
        ASSERT_EQ(Top(), "options");
        ExpectGolden("options");
        ASSERT_NO_FATAL_FAILURE(DragSlider("musiclevelslider", 0.0f));
        ASSERT_TRUE(RunFor(100));
        TakeSound(4410);
        EXPECT_FALSE(Heard()) << "the music at 0";
        ASSERT_NO_FATAL_FAILURE(DragSlider("musiclevelslider", 0.25f));
        EXPECT_TRUE(Heard()) << "the music at a quarter";
        EXPECT_FLOAT_EQ(TSoundManager::Get()->GetVolume(1001), 0.25f);
        Key(13);
        ASSERT_EQ(Top(), "mainmenu");

        // A second player, then the first chosen again.
        Click("changeplayer");
        ASSERT_EQ(Top(), "chooseplayer");
        Click("new");
        ExpectGolden("newplayer");
        ASSERT_NO_FATAL_FAILURE(TypeName("Bea"));
        ASSERT_EQ(Top(), "chooseplayer");
        EXPECT_EQ(Text(Find("button1")->GetLabelText()), "Bea");
        Click("button0");
        Click("ok");
        ASSERT_EQ(Top(), "mainmenu");
        EXPECT_EQ(Shown("welcome"), "Welcome, Tester!");
        // The choice shows both, the first on.
        Click("changeplayer");
        ExpectGolden("chooseplayer");
        Key(27);

        // Esc asks whether to quit; yes quits.
        Key(27);
        ASSERT_EQ(Top(), "quit_dialog");
        Click("yes");
        EXPECT_FALSE(RunFor(200)) << "yes quits";

        const std::vector<TStoredPlayer> players = StoredPlayers();
        ASSERT_EQ(players.size(), 2u);
        EXPECT_EQ(players[0].name, "Tester");
        EXPECT_EQ(players[1].name, "Bea");
        EXPECT_EQ(players[0].musicLevel, 250);
        EXPECT_EQ(players[1].musicLevel, 250) << "made while Tester was the player";
        Script()->DoLuaString(("gStored = " + players[0].progress).c_str());
        const TLevelRun& last = kLevelRuns[std::size(kLevelRuns) - 1];
        EXPECT_EQ(Progress("gStored.lastLevel"), last.level + 1);
        EXPECT_EQ(Progress("gStored.totalScore"), total);
        for (const TLevelRun& run : kLevelRuns) {
            EXPECT_EQ(Progress(("gStored.bestScores[" + std::to_string(run.level) + "]").c_str()),
                      run.score);
        }
        Script()->DoLuaString(("gStored = " + players[1].progress).c_str());
        EXPECT_EQ(Progress("gStored.lastLevel"), 1.0);
    });

    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_TRUE(RunFor(900));
        ASSERT_EQ(Top(), "mainmenu") << "no new player is asked for";
        EXPECT_EQ(Shown("welcome"), "Welcome, Tester!");
        EXPECT_FLOAT_EQ(TSoundManager::Get()->GetVolume(1001), 0.25f) << "the volume kept";
        Key(13);
        ASSERT_NO_FATAL_FAILURE(ExpectOffered(kLevelRuns[std::size(kLevelRuns) - 1].level + 1));
    });
}

} // namespace
} // namespace assets_test
