// The demo's first screens as the game runs them on the game harness: the main script opens the
// loading screen, which swaps to the first menu; the menu's buttons and keys, its quit question
// and the dialogs the game main opens over it.

#include "engine/core/filesave.h"
#include "engine/core/knownfiles.h"
#include "engine/core/savenotice.h"
#include "engine/media/texture.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "engine/ui/windowmanager.h"
#include "game/common/GUserManager.h"
#include "game/shell/GFlyText.h"
#include "game/shell/GGameWnd.h"
#include "game/shell/GHintPanel.h"
#include "game/shell/GPowerMeterSelector.h"
#include "game/shell/TCredits.h"
#include "game/world/GLevel.h"
#include "game/world/GLogicalManager.h"
#include "game/world/GMusicPlayer.h"
#include "tests/assets/demo_play_fixture.h"
#include "tests/fixtures/golden.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace assets_test {
namespace {

using game_harness::Text;
using testing::ElementsAre;

std::string RectText(const TRect& rect) {
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
           std::to_string(rect.right) + "," + std::to_string(rect.bottom);
}

// The game main's quit question, asked as the game main asks it.
constexpr char kQuitText[] =
    "result = DisplayDialog{ 'scripts/yesno.lua', body = 'quitconfirm', title = 'quittitle', "
    "name = 'quit_dialog' }; "
    "if result == 'yes' then PostMessage( CreateNamedMessage( kQuitNow, 'Quit' ) ) end";

class TDemoMenuTest : public TDemoPlayTest {
protected:
    static uint32_t PixelAt(const standin::TScreenImage& image, int x, int y) {
        return image.pixels[static_cast<size_t>(y * image.width + x)] & 0xFFFFFFu;
    }

    // The pixels of the rectangle dark enough to be the body's ink (its dark text), not the
    // panel's pale face.
    static int Ink(const standin::TScreenImage& image, int top, int bottom, int left, int right) {
        int count = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                const uint32_t pixel = PixelAt(image, x, y);
                count += (pixel >> 16) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF) < 300 ? 1 : 0;
            }
        }
        return count;
    }

    using TMenuBody = std::function<void()>;

    // The game starts on the demo; the loading screen's eight ticks bring the first menu, in
    // which the body runs.
    void RunMenu(const TMenuBody& body) {
        RunGame([&](TPlatform*, GGameMain&) {
            ASSERT_EQ(Top(), "loading");
            AddPlayer("Tester");
            ASSERT_TRUE(RunFor(800));
            ASSERT_EQ(Top(), "mainmenu");
            body();
        });
    }

    // "Play" and the first level's button of the level choice.
    static void PlayLevelOne() {
        Click("play");
        ASSERT_EQ(Top(), "levels");
        Click("level_1");
    }

    // Level 1 won with 10 coins, level 2 chosen and the dialog it opens with closed: its upgrade
    // phase.
    static void OpenLevelTwoUpgrades() {
        Script()->DoLuaString("LevelCompleted(1, 10, 1)");
        Click("play");
        ASSERT_EQ(Top(), "levels");
        Click("level_2");
        ASSERT_TRUE(RunFor(60, 30));
        Key(13);
        ASSERT_EQ(Top(), "game");
        ASSERT_EQ(GameState(), 1) << "the upgrade phase";
    }

    // Whether the loop ends within the next turns.
    static bool Quits() { return !RunFor(200); }

    static std::string GlobalText(const char* name) {
        lua_State* state = Script()->GetState();
        lua_pushstring(state, name);
        lua_gettable(state, LUA_GLOBALSINDEX);
        std::string text = lua_isnil(state, -1) ? "nil" : lua_typename(state, lua_type(state, -1));
        if (lua_type(state, -1) == LUA_TNUMBER) {
            text = lua_tostring(state, -1);
        }
        lua_pop(state, 1);
        return text;
    }
};

TEST_F(TDemoMenuTest, TheMainScriptSetsTheGameGlobalsAndTheLoaderOpensTheMenu) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_EQ(Top(), "loading");
        TWindow* bar = Find("LoadingProgressing");
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(RectText(bar->GetScreenRect()), "200,460,600,484") << "the background's size";
        EXPECT_NE(Find("grayimage"), nullptr);
        EXPECT_EQ(GMusicPlayer::Instance()->GetCurrentTrack(), 5) << "the menus' music";
        // The eighth tick of 100 ms swaps to the menu.
        ASSERT_TRUE(RunFor(700));
        EXPECT_EQ(Top(), "loading");
        ASSERT_TRUE(RunFor(100));
        ASSERT_EQ(Top(), "mainmenu");
        EXPECT_EQ(Stack().size(), 1u) << "the menu took the loader's place";

        const std::pair<const char*, const char*> globals[] = {{"gSendReport", "0"},
                                                               {"gCheatMode", "0"},
                                                               {"gGameVersionPostfix", "nil"},
                                                               {"gLevelNum", "1"},
                                                               {"gStageNum", "0"},
                                                               {"power_begin_x", "16"},
                                                               {"power_begin_y", "100"},
                                                               {"power_delta_x", "64"},
                                                               {"power_delta_y", "58"},
                                                               {"gGlobalPlayerInfo", "table"}};
        for (const auto& global : globals) {
            EXPECT_EQ(GlobalText(global.first), global.second) << global.first;
        }
        for (const char* function :
             {"SetDefaultInfo", "SetGlobalVariable", "SetUserVariable", "CheckVersionProfiles",
              "LevelCompleted", "UpgradeBuyed", "GetUpgradeIndex", "GetMoney", "GetTotalScore",
              "GetCountLevel", "LevelStatistic", "NewUser", "CheckBeforeCloseLoader",
              "CheatLevel"}) {
            EXPECT_EQ(GlobalText(function), "function") << function;
        }

        // The background fills the screen; the buttons sit centred under the title, labelled
        // from the string table.
        TWindow* background = Find("background");
        ASSERT_NE(background, nullptr);
        EXPECT_EQ(RectText(background->GetScreenRect()), "0,0,800,600");
        TWindow* play = Find("play");
        TWindow* quit = Find("quit");
        ASSERT_NE(play, nullptr);
        ASSERT_NE(quit, nullptr);
        EXPECT_EQ(RectText(play->GetScreenRect()), "280,252,520,316");
        EXPECT_EQ(RectText(quit->GetScreenRect()), "280,524,520,588");
        EXPECT_EQ(Text(play->GetLabelText()), "Play");
        EXPECT_EQ(Text(quit->GetLabelText()), "Quit");
    });
}

TEST_F(TDemoMenuTest, WithoutAnyPlayerTheMenuAsksForTheFirstOneAndWelcomesThem) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_TRUE(RunFor(800));
        ASSERT_EQ(Top(), "mainmenu");
        EXPECT_EQ(Find("welcome")->GetFlags() & TWindow::kEnabled, 0u);
        EXPECT_EQ(Find("changeplayer")->GetFlags() & TWindow::kEnabled, 0u);
        ASSERT_TRUE(RunFor(40));
        ASSERT_EQ(Top(), "newplayer");
        EXPECT_EQ(Shown("name_edit"), "Your name");
        EXPECT_EQ(Find("cancel"), nullptr) << "the first player cannot be refused";
        // The hint goes at the first key, which is typed into the empty edit.
        for (const char c : std::string("Ann")) {
            Key(c);
        }
        EXPECT_EQ(Shown("name_edit"), "Ann");
        Key(13);
        ASSERT_EQ(Top(), "mainmenu");
        GUserManager* users = GetUserManager();
        ASSERT_EQ(users->GetNumUsers(), 1);
        EXPECT_EQ(Text(users->GetUserName(0)), "Ann");
        EXPECT_EQ(users->GetCurrentUser(), 0);
        EXPECT_EQ(Shown("welcome"), "Welcome, Ann!") << "the menu is built anew";
        EXPECT_NE(Find("changeplayer")->GetFlags() & TWindow::kEnabled, 0u);
        ASSERT_TRUE(RunFor(100));
        EXPECT_EQ(Top(), "mainmenu") << "asked once";
    });
}

// "Change player": a new player typed in becomes current, an earlier one chosen again; the menu
// welcomes each; a name in use is refused.
TEST_F(TDemoMenuTest, ChangePlayerMakesAndChoosesPlayersAndTheMenuWelcomesThem) {
    RunMenu([] {
        EXPECT_EQ(Shown("welcome"), "Welcome, Tester!");
        Click("changeplayer");
        ASSERT_EQ(Top(), "chooseplayer");
        Click("new");
        ASSERT_EQ(Top(), "newplayer");
        for (const char c : std::string("Tester")) {
            Key(c);
        }
        Key(13);
        ASSERT_EQ(Top(), "newplayer") << "a name in use";
        EXPECT_EQ(Shown("body"), "That name is taken; try another.");
        Key(8);
        Key('a');
        Key(13);
        ASSERT_EQ(Top(), "chooseplayer");
        EXPECT_EQ(Text(Find("button1")->GetLabelText()), "Testea");
        EXPECT_TRUE(static_cast<TButton*>(Find("button1"))->IsToggledOn());
        Click("ok");
        ASSERT_EQ(Top(), "mainmenu");
        EXPECT_EQ(Shown("welcome"), "Welcome, Testea!");

        Click("changeplayer");
        Click("button0");
        Click("ok");
        ASSERT_EQ(Top(), "mainmenu");
        EXPECT_EQ(Shown("welcome"), "Welcome, Tester!");
        EXPECT_EQ(GetUserManager()->GetCurrentUser(), 0);
        EXPECT_EQ(GetUserManager()->GetNumUsers(), 2);
    });
}

// The first player's name: "OK" stands greyed in the middle of the panel until there is a name,
// also once it is erased again, so the hint never becomes a name; the name has a box of its own;
// a press on the bare panel or on the greyed "OK" leaves the keyboard focus on the name, so
// what is typed next arrives.
TEST_F(TDemoMenuTest, TheNewPlayerDialogGreysOkWithoutANameAndKeepsTypingInTheName) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_TRUE(RunFor(840));
        ASSERT_EQ(Top(), "newplayer");
        TWindow* ok = Find("ok");
        TWindow* greyed = Find("ok_dis");
        TWindow* edit = Find("name_edit");
        TWindow* field = Find("name_field");
        TWindow* panel = Find("panel");
        ASSERT_NE(ok, nullptr);
        ASSERT_NE(greyed, nullptr);
        ASSERT_NE(edit, nullptr);
        ASSERT_NE(field, nullptr);
        const TRect okRect = ok->GetScreenRect();
        const TRect panelRect = panel->GetScreenRect();
        EXPECT_EQ(RectText(greyed->GetScreenRect()), RectText(okRect));
        EXPECT_EQ(okRect.left - panelRect.left, panelRect.right - okRect.right) << "centred";
        const TRect box = field->GetScreenRect();
        const TRect text = edit->GetScreenRect();
        EXPECT_TRUE(box.left < text.left && box.top < text.top && box.right > text.right &&
                    box.bottom > text.bottom)
            << RectText(box) << " around " << RectText(text);

        const auto okShown = [ok] { return (ok->GetFlags() & TWindow::kEnabled) != 0; };
        EXPECT_FALSE(okShown()) << "the hint is no name";
        EXPECT_NE(greyed->GetFlags() & TWindow::kEnabled, 0u);
        const auto press = [](int x, int y) {
            const std::string at = std::to_string(x) + " " + std::to_string(y);
            ASSERT_TRUE(Play("at 0: move " + at + "\nat 10: down " + at + "\nat 20: up " + at));
            Turn();
            Turn();
        };
        const auto type = [](const std::string& text) {
            for (const char c : text) {
                Key(c);
            }
        };
        TWindowManager* manager = GetWindowManager();
        // The bare panel beside the box, then where "OK" stands greyed.
        press(panelRect.left + 8, (text.top + text.bottom) / 2);
        EXPECT_EQ(manager->GetFocus(), edit);
        type("An");
        EXPECT_EQ(Shown("name_edit"), "An");
        EXPECT_TRUE(okShown());
        Key(8);
        Key(8);
        EXPECT_FALSE(okShown()) << "the name erased";
        press((okRect.left + okRect.right) / 2, (okRect.top + okRect.bottom) / 2);
        EXPECT_EQ(Top(), "newplayer");
        EXPECT_EQ(manager->GetFocus(), edit);
        Key(13);
        EXPECT_EQ(Top(), "newplayer") << "Enter without a name";
        type("Ann");
        EXPECT_TRUE(okShown());
        Click("ok");
        ASSERT_EQ(Top(), "mainmenu");
        EXPECT_EQ(Text(GetUserManager()->GetUserName(0)), "Ann");
    });
}

// A name is kept without the blanks at its ends: blanks alone leave "OK" greyed as an empty name
// does, "  Ann " becomes "Ann", and " Ann " beside her is a name in use.
TEST_F(TDemoMenuTest, BlanksAloneAreNoNameAndBlanksAroundOneAreDropped) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_TRUE(RunFor(840));
        ASSERT_EQ(Top(), "newplayer");
        const auto okShown = [] { return (Find("ok")->GetFlags() & TWindow::kEnabled) != 0; };
        const auto type = [](const std::string& text) {
            for (const char c : text) {
                Key(c);
            }
        };
        type("   ");
        EXPECT_EQ(Shown("name_edit"), "   ");
        EXPECT_FALSE(okShown()) << "blanks alone";
        Key(13);
        ASSERT_EQ(Top(), "newplayer") << "Enter with blanks alone";
        ASSERT_TRUE(RunFor(1000, 50));
        const standin::TScreenImage blanks = Frame();
        // The greyed OK alone in the middle (from 284, 350) 10 pixels in and 30 down: its
        // gradient from #b8a9b0 at y 2 to #7d6b74 at y 62, at (30.5 - 2) / 60 of the way: red
        // 155.98, green 139.55. The name's box is white all along: blanks draw nothing.
        EXPECT_EQ(PixelAt(blanks, 294, 380) >> 8, 0x9C8Cu);
        for (const int x : {200, 400, 600}) {
            EXPECT_EQ(PixelAt(blanks, x, 305), 0xFFFFFFu) << x;
        }
        testing_fixtures::ExpectGolden(blanks, "tests/assets/golden/newplayer_blanks.png");
        type("Ann ");
        EXPECT_TRUE(okShown());
        Key(13);
        ASSERT_EQ(Top(), "mainmenu");
        GUserManager* users = GetUserManager();
        ASSERT_EQ(users->GetNumUsers(), 1);
        EXPECT_EQ(Text(users->GetUserName(0)), "Ann");
        EXPECT_EQ(Shown("welcome"), "Welcome, Ann!");

        Click("changeplayer");
        Click("new");
        ASSERT_EQ(Top(), "newplayer");
        type(" Ann ");
        Key(13);
        ASSERT_EQ(Top(), "newplayer") << "the same name with blanks around it";
        EXPECT_EQ(Shown("body"), "That name is taken; try another.");
        ASSERT_TRUE(RunFor(1000, 50));
        const standin::TScreenImage inUse = Frame();
        // The name's box is white right of "Ann".
        EXPECT_EQ(PixelAt(inUse, 560, 320), 0xFFFFFFu);
        testing_fixtures::ExpectGolden(inUse, "tests/assets/golden/newplayer_name_in_use.png");
        Key(27);
        ASSERT_EQ(Top(), "chooseplayer");
        EXPECT_EQ(Find("button1")->GetFlags() & TWindow::kEnabled, 0u) << "one player";
        EXPECT_EQ(users->GetNumUsers(), 1);
    });
    // Kept so after a restart.
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_TRUE(RunFor(900));
        ASSERT_EQ(Top(), "mainmenu");
        EXPECT_EQ(Shown("welcome"), "Welcome, Ann!");
    });
}

// "Delete" asks about the player chosen in the list, by name, and deletes that one: choosing a
// player turns the current one off.
TEST_F(TDemoMenuTest, DeleteNamesThePlayerItAsksAboutAndDeletesThatOne) {
    RunMenu([] {
        Script()->DoLuaString("CreateNewUser('Bea') SetCurrentUser(0)");
        Click("changeplayer");
        ASSERT_EQ(Top(), "chooseplayer");
        Click("button1");
        EXPECT_FALSE(static_cast<TButton*>(Find("button0"))->IsToggledOn());
        Click("delete");
        ASSERT_EQ(Top(), "delete_dialog");
        EXPECT_EQ(Shown("body"), "Delete Bea and all of their progress?");
        Key(27);
        ASSERT_EQ(Top(), "chooseplayer");
        EXPECT_EQ(GetUserManager()->GetNumUsers(), 2);
        Click("delete");
        Key(13);
        ASSERT_EQ(Top(), "chooseplayer");
        GUserManager* users = GetUserManager();
        ASSERT_EQ(users->GetNumUsers(), 1);
        EXPECT_EQ(Text(users->GetUserName(0)), "Tester");
    });
}

// The hiscores stand on their panel, clear of the stage's stars: an empty table says so where
// the rows would be and offers no "Clear"; the marker stands just before its caption.
TEST_F(TDemoMenuTest, TheHiscoreTableStandsOnItsPanelAndSaysWhenItIsEmpty) {
    RunMenu([] {
        const auto shown = [](const char* name) {
            return (Find(name)->GetFlags() & TWindow::kEnabled) != 0;
        };
        Click("hiscores");
        ASSERT_EQ(Top(), "hiscores");
        EXPECT_TRUE(shown("empty"));
        EXPECT_EQ(Shown("empty"),
                  "No scores yet: finish a show and come back to the menu to enter the table.");
        EXPECT_FALSE(shown("clear"));
        EXPECT_FALSE(shown("name1"));
        Key(27);

        Script()->DoLuaString("CPP_StatisticOnSessionEnd(80)");
        Click("hiscores");
        ASSERT_EQ(Top(), "hiscores");
        EXPECT_FALSE(shown("empty"));
        EXPECT_TRUE(shown("clear"));
        EXPECT_TRUE(shown("eligible"));
        EXPECT_TRUE(shown("eligibleasterisk"));
        const TRect panel = Find("panel")->GetScreenRect();
        for (const char* name : {"leftpanel", "local", "eligible", "info"}) {
            const TRect rect = Find(name)->GetScreenRect();
            EXPECT_TRUE(rect.left >= panel.left && rect.right <= panel.right &&
                        rect.top >= panel.top && rect.bottom <= panel.bottom)
                << name << " " << RectText(rect) << " outside " << RectText(panel);
        }
        const TRect marker = Find("eligibleasterisk")->GetScreenRect();
        const TRect caption = Find("eligible")->GetScreenRect();
        EXPECT_EQ(marker.top, caption.top);
        EXPECT_LE(caption.left - marker.right, 4);

        // Clearing empties the rows and brings the line back.
        Click("clear");
        ASSERT_EQ(Top(), "clear_dialog");
        Key(13);
        ASSERT_EQ(Top(), "hiscores");
        EXPECT_TRUE(shown("empty"));
        EXPECT_FALSE(shown("clear"));
    });
}

// The credits scroll on their panel; the pause between two rounds, while the text that left at
// the top comes in again at the bottom edge, is the window's height at the scrolling speed.
TEST_F(TDemoMenuTest, TheCreditsScrollOnTheirPanelWithAShortPauseBetweenRounds) {
    RunMenu([] {
        Click("credits");
        ASSERT_EQ(Top(), "credits");
        TWindow* window = Find("credits_text");
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(window->IsKindOf(TCredits::ClassId()));
        const auto* credits = static_cast<TCredits*>(window);
        const TRect text = window->GetScreenRect();
        const TRect panel = Find("panel")->GetScreenRect();
        EXPECT_TRUE(text.left >= panel.left && text.right <= panel.right && text.top >= panel.top &&
                    text.bottom <= panel.bottom)
            << RectText(text) << " outside " << RectText(panel);
        ASSERT_GT(credits->GetSpeed(), 0.0f);
        EXPECT_LE((text.bottom - text.top) / credits->GetSpeed(), 6.0f) << "seconds of pause";
        EXPECT_GT(credits->GetTotalHeight(), 2 * (text.bottom - text.top)) << "the whole file";
    });
}

// Each screen of the menu opens on its button and closes again with Esc.
TEST_F(TDemoMenuTest, EachScreenOfTheMenuOpensAndClosesWithEsc) {
    RunMenu([] {
        EXPECT_EQ(Find("moregames")->GetFlags() & TWindow::kEnabled, 0u)
            << "the demo has no cross-sell file";
        const char* const screens[][3] = {{"play", "levels", "levels_title"},
                                          {"options", "options", "options_title"},
                                          {"hiscores", "hiscores", "hiscores_title"},
                                          {"credits", "credits", "credits_title"},
                                          {"changeplayer", "chooseplayer", "chooseplayer_title"}};
        for (const auto& screen : screens) {
            Click(screen[0]);
            ASSERT_EQ(Top(), screen[1]);
            EXPECT_NE(Shown("title"), std::string("no text title")) << screen[1];
            Key(27);
            EXPECT_EQ(Top(), "mainmenu") << screen[1];
        }
        // The hiscore window gave the engine's game-state query back.
        EXPECT_EQ(GlobalText("GetState"), "function");
        EXPECT_EQ(GlobalText("CPP_Clear"), "nil");
    });
}

TEST_F(TDemoMenuTest, GoldenMenu) {
    RunMenu([] {
        const standin::TScreenImage image = Frame();
        ASSERT_EQ(image.width, 800);
        ASSERT_EQ(image.height, 600);
        auto at = [&image](int x, int y) { return image.pixels[y * image.width + x] & 0xFFFFFFu; };
        // The background's gradient runs from #2a1040 at the top edge to #8e2c5e at the bottom
        // edge, taken at each row's middle: row 0 at 0.5 / 600, row 300 at 300.5 / 600, row 390
        // at 390.5 / 600 of the way (red 42 + 100 t, green 16 + 28 t, blue 64 + 30 t, rounded).
        EXPECT_EQ(at(0, 0), 0x2A1040u);
        EXPECT_EQ(at(5, 300), 0x5C1E4Fu);
        // The quit button's top left corner lies outside its rounded shape: background, at
        // 524.5 / 600 of the way (red 129.4, green 40.5, blue 90.2), under the stage's light
        // (white at 0x12 / 255): red 129.4 + 125.6 x 0.0706 = 138.3, green 40.5 + 214.5 x
        // 0.0706 = 55.6, blue 90.2 + 164.8 x 0.0706 = 101.8.
        EXPECT_EQ(at(280, 524), 0x8A3866u);
        // 10 pixels into the play button and 50 down, inside its outline: its gradient from
        // #f06fa0 at y 2 to #b3154f at y 62, at (50.5 - 2) / 60 of the way.
        EXPECT_EQ(at(290, 302), 0xBF265Fu);
        // The labels are drawn in their colour in the middle of the buttons.
        for (const TRect& button : {TRect{280, 252, 520, 316}, TRect{280, 524, 520, 588}}) {
            const TRect middle{button.left + 60, button.top + 16, button.right - 60,
                               button.bottom - 16};
            EXPECT_GT(PixelsOfColour(image, 0xFFF3E6u, middle), 50) << RectText(button);
        }
        testing_fixtures::ExpectGolden(image, "tests/assets/golden/mainmenu.png");
    });
}

// The hiscore save of a finished game that the disk refuses: the table keeps the score for the
// run, and the menu, once back, says that it was not kept and where it was to go; once.
TEST_F(TDemoMenuTest, AHiscoreTheDiskRefusesIsToldWhenTheMenuShowsAgain) {
    RunMenu([this] {
        const std::string path = DiskPathOf("user:hiscore.dat");
        // The save's temporary name is taken: the save fails as on a full disk.
        std::filesystem::create_directories(path + ".new");
        PlayLevelOne();
        ASSERT_TRUE(RunFor(60, 30));
        Key(13);
        Key(13);
        ASSERT_EQ(Top(), "game");
        Script()->DoLuaString("LevelCompleted(1, 80, 1)");
        testing::internal::CaptureStderr();
        Script()->DoLuaString("DoModal('scripts/pause.lua')");
        Click("menu");
        ASSERT_EQ(Top(), "leave_dialog");
        Key(13);
        const std::string error = testing::internal::GetCapturedStderr();
        EXPECT_EQ(error, "HiScores: " + path +
                             " could not be written; the scores since it was last saved are not "
                             "kept\n");
        ASSERT_TRUE(RunFor(60, 30));
        ASSERT_EQ(Top(), "save_notice");
        EXPECT_EQ(Shown("title"), "Not saved");
        // The path on a line of its own.
        EXPECT_EQ(Shown("body"), "The new hiscores could not be saved to<br>" + path);
        Key(13);
        ASSERT_EQ(Top(), "mainmenu");
        EXPECT_FALSE(std::filesystem::exists(path));
        Click("hiscores");
        ASSERT_EQ(Top(), "hiscores");
        EXPECT_EQ(Shown("score1"), "80") << "kept for the run";
        Key(27);
        EXPECT_EQ(Top(), "mainmenu") << "told once";
    });
}

// The user folder took no writes at start-up and another folder keeps the player's data: the
// first menu says so over the welcome, once. Each line of the notice is a dialog of its own.
TEST_F(TDemoMenuTest, GoldenSaveNotice) {
    RunMenu([] {
        ReportUsedFolder("/home/player/.local/share/Vorlane/VorlaneMarivell", "/opt/marivell");
        testing::internal::CaptureStderr();
        ReportFailedSave("user:prefs.dat", "not kept");
        testing::internal::GetCapturedStderr();
        Script()->DoLuaString("PopModal('mainmenu')");
        ASSERT_TRUE(RunFor(60, 30));
        ASSERT_EQ(Top(), "save_notice");
        EXPECT_EQ(Shown("title"), "Saved elsewhere");
        EXPECT_EQ(Shown("body"), "/home/player/.local/share/Vorlane/VorlaneMarivell<br>takes no "
                                 "changes, so this time your progress is kept in<br>/opt/marivell");
        const standin::TScreenImage image = Frame();
        auto at = [&image](int x, int y) { return image.pixels[y * image.width + x] & 0xFFFFFFu; };
        // The panel (520 x 260, opaque) stands in the middle, its top left corner at 140, 170:
        // its pixels at (10, 80) and (500, 240) are #fce9f1 and #f7d1e2 in menu/panel.png. The OK
        // button's label is drawn in its colour in the middle of the button (280, 350).
        EXPECT_EQ(at(150, 250), 0xFCE9F1u);
        EXPECT_EQ(at(640, 410), 0xF7D1E2u);
        EXPECT_GT(PixelsOfColour(image, 0xFFF3E6u, TRect{340, 366, 460, 398}), 20);
        testing_fixtures::ExpectGolden(image, "tests/assets/golden/save_notice.png");
        Key(13);
        ASSERT_EQ(Top(), "save_notice");
        EXPECT_EQ(Shown("title"), "Not saved");
        Key(13);
        EXPECT_EQ(Top(), "mainmenu");
        EXPECT_EQ(Shown("welcome"), "Welcome, Tester!");
    });
}

// Without a home the program folder keeps the player's data: there is no other folder to name,
// and the first menu says where their progress is kept, once.
TEST_F(TDemoMenuTest, GoldenSaveNoticeWithoutAHome) {
    RunMenu([] {
        ReportUsedFolder("", "/opt/marivell");
        Script()->DoLuaString("PopModal('mainmenu')");
        ASSERT_TRUE(RunFor(60, 30));
        ASSERT_EQ(Top(), "save_notice");
        EXPECT_EQ(Shown("title"), "Saved elsewhere");
        EXPECT_EQ(
            Shown("body"),
            "There is no home folder, so this time your progress is kept in<br>/opt/marivell");
        const standin::TScreenImage image = Frame();
        // On the panel (#fce9f1 at its top left) the text takes one line and the path the next,
        // centred below it (x 355 to 445 from y 294); below them the panel is bare down to the
        // OK button at y 350. Ink is the body's dark text.
        EXPECT_EQ(PixelAt(image, 150, 250), 0xFCE9F1u);
        const auto ink = [&image](int top, int bottom, int left, int right) {
            return Ink(image, top, bottom, left, right);
        };
        EXPECT_GT(ink(276, 292, 180, 620), 300);
        EXPECT_GT(ink(293, 307, 355, 445), 100);
        EXPECT_EQ(ink(308, 345, 160, 640), 0);
        testing_fixtures::ExpectGolden(image, "tests/assets/golden/save_notice_nohome.png");
        Key(13);
        ASSERT_EQ(Top(), "mainmenu");
        Script()->DoLuaString("PopModal('mainmenu')");
        ASSERT_TRUE(RunFor(60, 30));
        EXPECT_EQ(Top(), "mainmenu") << "told once";
    });
}

// A damaged file or progress set aside: the first menu says what happened, what the player sees
// now and where the copy is kept, once, over the welcome.
TEST_F(TDemoMenuTest, GoldenSaveNoticeOfWhatWasSetAside) {
    struct TCase {
        const char* name;
        const char* copy;
        const char* body;
        const char* golden;
    };
    const TCase cases[] = {
        {"user:prefs.dat", "/home/player/.local/share/Vorlane/VorlaneMarivell/prefs.dat.bad",
         "The file of your players and settings was damaged, so some of your players may be "
         "missing now. The file as it was is kept in<br>"
         "/home/player/.local/share/Vorlane/VorlaneMarivell/prefs.dat.bad",
         "tests/assets/golden/save_notice_damaged_prefs.png"},
        {"gGlobalPlayerInfo", "/home/player/.local/share/Vorlane/VorlaneMarivell/prefs.dat",
         "Your progress could not be read, so you start again from the beginning. What was there "
         "is kept with your players in<br>/home/player/.local/share/Vorlane/VorlaneMarivell/"
         "prefs.dat",
         "tests/assets/golden/save_notice_progress.png"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        RunMenu([&c] {
            ReportSetAside(c.name, c.copy);
            Script()->DoLuaString("PopModal('mainmenu')");
            ASSERT_TRUE(RunFor(60, 30));
            ASSERT_EQ(Top(), "save_notice");
            EXPECT_EQ(Shown("title"), "Damaged save");
            EXPECT_EQ(Shown("body"), c.body);
            const standin::TScreenImage image = Frame();
            const auto ink = [&image](int top, int bottom, int left, int right) {
                return Ink(image, top, bottom, left, right);
            };
            // The panel's own colour at its top left, as in menu/panel.png. The body (460 x 100 at
            // 170, 242) centres its three lines of 16 around y 292: ink from y 268 to 316, bare
            // above and below down to the OK button. The path, the last line, is centred on x 400.
            EXPECT_EQ(PixelAt(image, 150, 250), 0xFCE9F1u);
            EXPECT_EQ(ink(242, 268, 160, 640) + ink(317, 345, 160, 640), 0);
            for (const int line : {268, 284, 300}) {
                EXPECT_GT(ink(line, line + 16, 170, 630), 100) << line;
            }
            int left = 800;
            int right = 0;
            for (int x = 160; x < 640; ++x) {
                if (ink(300, 316, x, x + 1) > 0) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
            EXPECT_LE(std::abs(left + right - 800), 2) << left << " to " << right;
            testing_fixtures::ExpectGolden(image, c.golden);
            Key(13);
            ASSERT_EQ(Top(), "mainmenu");
            EXPECT_EQ(Shown("welcome"), "Welcome, Tester!");
            Script()->DoLuaString("PopModal('mainmenu')");
            ASSERT_TRUE(RunFor(60, 30));
            EXPECT_EQ(Top(), "mainmenu") << "told once";
        });
    }
}

// A prefs.dat damaged after its players (junk behind them) is set aside at the start; the players
// read are still there, and the first menu tells the player once.
TEST_F(TDemoMenuTest, ADamagedPrefsFileAtTheStartIsToldInTheFirstMenu) {
    RunMenu([] {});
    const std::filesystem::path prefs = mHome.Path() / ".local/share/Vorlane/VorlaneMarivell";
    { std::ofstream(prefs / "prefs.dat", std::ios::app | std::ios::binary) << "junk behind"; }
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_TRUE(RunFor(800));
        ASSERT_EQ(Top(), "mainmenu");
        ASSERT_TRUE(RunFor(60, 30));
        ASSERT_EQ(Top(), "save_notice");
        EXPECT_EQ(Shown("title"), "Damaged save");
        EXPECT_THAT(Shown("body"),
                    testing::StartsWith("The file of your players and settings was damaged"));
        EXPECT_THAT(Shown("body"), testing::HasSubstr("<br>" + DiskPathOf("user:prefs.dat")));
        Key(13);
        ASSERT_EQ(Top(), "mainmenu");
        EXPECT_EQ(Shown("welcome"), "Welcome, Tester!");
    });
    // The copy is kept beside the file.
    bool kept = false;
    for (const auto& entry : std::filesystem::directory_iterator(prefs)) {
        const std::string name = entry.path().filename().string();
        kept = kept || (name != "prefs.dat" && name.rfind("prefs.dat", 0) == 0);
    }
    EXPECT_TRUE(kept);
}

// A prefs.dat that is no file (a link to a device that reads for ever) is set aside unread: no
// player is left, and the player hears why before being asked for a name.
TEST_F(TDemoMenuTest, APrefsFileThatIsNoFileIsToldBeforeTheNewPlayerDialog) {
    RunMenu([] {});
    const std::filesystem::path folder = mHome.Path() / ".local/share/Vorlane/VorlaneMarivell";
    std::filesystem::remove(folder / "prefs.dat");
    std::filesystem::create_symlink("/dev/zero", folder / "prefs.dat");
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_TRUE(RunFor(800));
        ASSERT_TRUE(RunFor(60, 30));
        ASSERT_EQ(Top(), "save_notice");
        EXPECT_EQ(Shown("title"), "Damaged save");
        EXPECT_THAT(Shown("body"), testing::HasSubstr("<br>" + DiskPathOf("user:prefs.dat.bad")));
        Key(13);
        ASSERT_TRUE(RunFor(60, 30));
        EXPECT_EQ(Top(), "newplayer");
    });
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "prefs.dat.bad"));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "prefs.dat"));
}

// The menu's screens as the player sees them, each opened from the menu with a second player
// and a score of each in the table: options (sound at 500 of 1000), hiscores, the player choice,
// the new-player dialog and the credits one second in (still in the intro pause).
TEST_F(TDemoMenuTest, GoldenScreens) {
    RunMenu([] {
        Script()->DoLuaString("CreateNewUser('Bea') CPP_StatisticOnSessionEnd(120) "
                              "SetCurrentUser(0) CPP_StatisticOnSessionEnd(80)");
        struct TScreen {
            const char* button;
            const char* top;
            const char* golden;
        };
        const TScreen screens[] = {
            {"options", "options", "tests/assets/golden/options.png"},
            {"hiscores", "hiscores", "tests/assets/golden/hiscores.png"},
            {"changeplayer", "chooseplayer", "tests/assets/golden/chooseplayer.png"},
            {"credits", "credits", "tests/assets/golden/credits.png"},
        };
        for (const TScreen& screen : screens) {
            Click(screen.button);
            ASSERT_EQ(Top(), screen.top);
            ASSERT_TRUE(RunFor(1000, 50));
            const standin::TScreenImage image = Frame();
            ASSERT_EQ(image.width, 800);
            auto at = [&image](int x, int y) {
                return image.pixels[y * image.width + x] & 0xFFFFFFu;
            };
            // The stage's top edge shows in every screen.
            EXPECT_EQ(at(0, 0), 0x2A1040u) << screen.top;
            testing_fixtures::ExpectGolden(image, screen.golden);
            if (std::string(screen.top) == "options") {
                // The sound slider's rail, 28 pixels thick from y 210, filled with #b3154f along
                // its middle piece, left of the thumb at the middle (x 500).
                EXPECT_EQ(at(420, 224), 0xB3154Fu);
            }
            if (std::string(screen.top) == "credits") {
                // The headers in the header colour #ffd54f: "Programming" in the left half of
                // the third block, 164 pixels below the window's top at 170.
                int header = 0;
                for (int y = 326; y < 346; ++y) {
                    for (int x = 190; x < 310; ++x) {
                        header += at(x, y) == 0xFFD54Fu ? 1 : 0;
                    }
                }
                EXPECT_GT(header, 50);
            }
            if (std::string(screen.top) == "hiscores") {
                // The panel (from y 84) where a star of the stage stood over the scores: its
                // gradient from #3d1656 at y 2 to #2b0e3e at y 408 of the panel, at
                // (166.5 - 2) / 406 of the way for screen row 250 (red 61 - 18 t, green 22 - 8 t,
                // blue 86 - 24 t, rounded).
                EXPECT_EQ(at(640, 250), 0x36134Cu);
                EXPECT_EQ(Shown("name1"), "Bea");
                EXPECT_EQ(Shown("score1"), "120");
                EXPECT_EQ(Shown("1"), "1.");
                EXPECT_EQ(Shown("name2"), "Tester");
                EXPECT_EQ(Find("name3")->GetFlags() & TWindow::kEnabled, 0u);
            }
            if (std::string(screen.top) == "chooseplayer") {
                EXPECT_EQ(Text(Find("button0")->GetLabelText()), "Tester");
                EXPECT_EQ(Text(Find("button1")->GetLabelText()), "Bea");
                EXPECT_EQ(Find("button2")->GetFlags() & TWindow::kEnabled, 0u);
                Click("new");
                ASSERT_EQ(Top(), "newplayer");
                const standin::TScreenImage dialog = Frame();
                const auto dialogAt = [&dialog](int x, int y) {
                    return dialog.pixels[y * dialog.width + x] & 0xFFFFFFu;
                };
                // The name's box is white right of the hint. The greyed OK (from 152, 350) 10
                // pixels in and 30 down: its gradient from #b8a9b0 at y 2 to #7d6b74 at y 62, at
                // (30.5 - 2) / 60 of the way: red 155.98, green 139.55 (blue falls on a half).
                EXPECT_EQ(dialogAt(560, 320), 0xFFFFFFu);
                EXPECT_EQ(dialogAt(162, 380) >> 8, 0x9C8Cu);
                testing_fixtures::ExpectGolden(dialog, "tests/assets/golden/newplayer.png");
                Key(27);
                ASSERT_EQ(Top(), "chooseplayer");
            }
            Key(27);
            ASSERT_EQ(Top(), "mainmenu") << screen.top;
        }
    });
}

// The level choice of a player who won level 1: levels 1 and 2 open, 3 and 4 greyed with a
// padlock and deaf to the mouse; "Back" on the panel, clear of the menu's buttons under it.
TEST_F(TDemoMenuTest, GoldenLevelChoice) {
    RunMenu([] {
        std::vector<TRect> menuButtons;
        for (const char* name :
             {"play", "options", "hiscores", "credits", "changeplayer", "quit"}) {
            menuButtons.push_back(Find(name)->GetScreenRect());
        }
        Script()->DoLuaString("LevelCompleted(1, 100, 1)");
        Click("play");
        ASSERT_EQ(Top(), "levels");
        for (const auto& [name, enabled] : {std::pair{"level_1", true},
                                            {"level_2", true},
                                            {"level_3", false},
                                            {"level_4", false}}) {
            EXPECT_EQ(static_cast<GLevelJumpButton*>(Find(name))->IsEnabled(), enabled) << name;
        }
        const TRect back = Find("back")->GetScreenRect();
        const TRect panel = Find("panel")->GetScreenRect();
        EXPECT_TRUE(back.left >= panel.left && back.right <= panel.right && back.top >= panel.top &&
                    back.bottom <= panel.bottom)
            << RectText(back) << " on " << RectText(panel);
        // A menu button the panel leaves partly in view stays clear of "Back".
        for (const TRect& button : menuButtons) {
            if (button.left >= panel.left && button.right <= panel.right &&
                button.top >= panel.top && button.bottom <= panel.bottom) {
                continue;
            }
            EXPECT_TRUE(back.right <= button.left || back.left >= button.right ||
                        back.bottom <= button.top || back.top >= button.bottom)
                << RectText(back) << " over " << RectText(button);
        }
        const standin::TScreenImage image = Frame();
        ASSERT_EQ(image.width, 800);
        auto at = [&image](int x, int y) { return image.pixels[y * image.width + x] & 0xFFFFFFu; };
        // The panel (520 x 350) at (140, 170), centred across and down to the menu's "Credits";
        // the buttons 12 from its left, the second row at y 152 in it: level 3 at (152, 322),
        // level 2 at (408, 242).
        // 10 pixels into each and 40 down, under the highlight and the label: level 3's grey
        // gradient from #b8a9b0 at y 2 to #7d6b74 at y 62, at (40.5 - 2) / 60 of the way (red
        // 184 - 59 x 0.642 = 146.1, green 169 - 62 x 0.642 = 129.2, blue 176 - 60 x 0.642 =
        // 137.5, rounded up); level 2's pink one from #f06fa0 to #b3154f (red 240 - 61 x 0.642 =
        // 200.9, green 111 - 90 x 0.642 = 53.2, blue 160 - 81 x 0.642 = 108.0).
        EXPECT_EQ(at(162, 362), 0x92818Au);
        EXPECT_EQ(at(418, 282), 0xC9356Cu);
        testing_fixtures::ExpectGolden(image, "tests/assets/golden/levels.png");
        Click("level_3");
        EXPECT_EQ(Top(), "levels") << "a locked level takes no press";
        Click("back");
        EXPECT_EQ(Top(), "mainmenu");
    });
}

// The loading screen after five ticks: the bar at 31 of 100, the gray veil at 1 - 0.31.
TEST_F(TDemoMenuTest, GoldenLoader) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_TRUE(RunFor(500));
        ASSERT_EQ(Top(), "loading");
        const standin::TScreenImage image = Frame();
        ASSERT_EQ(image.width, 800);
        ASSERT_EQ(image.height, 600);
        auto at = [&image](int x, int y) { return image.pixels[y * image.width + x] & 0xFFFFFFu; };
        // The veil's #202020 at 0.69 over the stage's #2a1040 at the top edge: red 42 x 0.31 +
        // 32 x 0.69 = 35.1, green 16 x 0.31 + 22.08 = 27.0, blue 64 x 0.31 + 22.08 = 41.9.
        EXPECT_EQ(at(0, 0), 0x231B2Au);
        // The filling shows over the bar's first trunc (0.31 x 400) = 124 pixels from its offset
        // (204, 464): lit at x 264, and not at x 334, where the empty bar's #3a1030 shows
        // (under the veil: red 58 x 0.31 + 22.08 = 40.06, green 16 x 0.31 + 22.08 = 27.04,
        // blue 48 x 0.31 + 22.08 = 36.96).
        EXPECT_GT(at(264, 472) >> 16, 0x50u) << std::hex << at(264, 472);
        EXPECT_EQ(at(334, 472), 0x281B25u);
        testing_fixtures::ExpectGolden(image, "tests/assets/golden/loader.png");
    });
}

TEST_F(TDemoMenuTest, QuitAsksFirstAndQuitsOnYes) {
    struct TWay {
        const char* name;
        std::function<void()> ask;
    };
    const TWay ways[] = {
        {"the quit button", [] { Click("quit"); }},
        {"Esc in the menu", [] { Key(27); }},
        {"the game main's close request", [] { Script()->DoLuaString(kQuitText); }},
    };
    for (const TWay& way : ways) {
        SCOPED_TRACE(way.name);
        RunMenu([&way] {
            way.ask();
            ASSERT_EQ(Top(), "quit_dialog");
            EXPECT_EQ(Shown("title"), "Leaving already?");
            EXPECT_EQ(Shown("body"), "Do you really want to quit the game?");
            EXPECT_EQ(Text(Find("yes")->GetLabelText()), "Yes");
            EXPECT_EQ(Text(Find("no")->GetLabelText()), "No");
            Click("no");
            EXPECT_EQ(Top(), "mainmenu");
            EXPECT_EQ(GlobalText("result"), "string");
            EXPECT_FALSE(Quits()) << "no answer but yes quits";

            way.ask();
            ASSERT_EQ(Top(), "quit_dialog");
            Key(13);
            EXPECT_TRUE(Quits()) << "Enter answers yes";
        });
    }
}

TEST_F(TDemoMenuTest, PlayOpensTheGameScreenOnTheFirstLevel) {
    RunMenu([] {
        PlayLevelOne();
        ASSERT_EQ(Top(), "game") << "the game main pauses only over this name";
        for (const char* name :
             {"game_wnd",         "game_ctrl",     "scene_ctrl",          "background",
              "score_panel",      "money_account", "judging_count_value", "judging_counter_img",
              "name_level1",      "buy_panel",     "girl_upgrade_panel",  "level_panel",
              "guide_glow",       "energy_boost",  "energy_boost_dis",    "podium_power",
              "podium_power_dis", "pause",         "hint_panel",          "small_hint_panel",
              "score_label_0",    "score_label_3", "white_score_text"}) {
            EXPECT_NE(Find(name), nullptr) << name;
        }
        EXPECT_EQ(Shown("name_level1"), "Level 1");
        ASSERT_NE(Level(), nullptr);
        EXPECT_EQ(Level()->GetObjectCount(), 12)
            << "entrance, two waiting places, the hair seat, the heroine, the stand, two judging "
               "places, the judges' door and three girls";
        TWindow* panel = Find("level_panel");
        ASSERT_NE(panel, nullptr);
        // No offers: the first tick starts the show, the next opens the level-goal dialog and the
        // rules after it.
        ASSERT_TRUE(RunFor(60, 30));
        EXPECT_EQ(GameState(), 2);
        EXPECT_EQ(Top(), "levelgoal");
        EXPECT_EQ(Shown("title"), "The contest hall");
        EXPECT_EQ(Shown("body"),
                  "The hall is ready for the first show. Goal: 50 points. Expert: 100 points.");
        // "The show is on" waits behind the dialogs until the show starts.
        const auto showPanel = [panel] { return (panel->GetFlags() & TWindow::kEnabled) != 0; };
        EXPECT_FALSE(showPanel()) << "behind the level-goal dialog";
        Key(13);
        EXPECT_EQ(Top(), "rule_window");
        // The aim only: the level's walkthrough shows how.
        EXPECT_EQ(Shown("title"), "Your first show");
        EXPECT_FALSE(showPanel()) << "behind the rules";
        Key(13);
        EXPECT_EQ(Top(), "game");
        EXPECT_TRUE(showPanel());
        Click("pause");
        EXPECT_EQ(Top(), "pause") << "as Esc does";
        Key(13);
        EXPECT_EQ(Top(), "game");
        ASSERT_TRUE(Play("at 0: key 27"));
        Turn();
        EXPECT_EQ(Top(), "pause") << "Esc during play";
        Key(13);
        EXPECT_EQ(Top(), "game");
    });
}

// The judgings left and the two bars of the score panel are named where they stand: the count's
// name on its tag right of the number, each bar's on its left at its height.
TEST_F(TDemoMenuTest, TheJudgingCountAndTheScorePanelsBarsAreNamed) {
    RunMenu([] {
        PlayLevelOne();
        ASSERT_TRUE(RunFor(60, 30));
        Key(13);
        Key(13);
        ASSERT_EQ(Top(), "game");
        ASSERT_NE(Find("judging_counter_img")->GetFlags() & TWindow::kEnabled, 0U);
        const auto beside = [](const char* label, const char* named, bool onTheLeft) {
            SCOPED_TRACE(label);
            ASSERT_NE(Find(label), nullptr);
            ASSERT_NE(Find(named), nullptr);
            const TRect text = Find(label)->GetScreenRect();
            const TRect widget = Find(named)->GetScreenRect();
            EXPECT_TRUE(onTheLeft ? text.right <= widget.left : widget.right <= text.left);
            const int middle = (widget.top + widget.bottom) / 2;
            EXPECT_TRUE(text.top <= middle && middle <= text.bottom);
        };
        EXPECT_EQ(Shown("judging_count_label"), "judgings left");
        EXPECT_EQ(Shown("judging_count_value"), "3");
        beside("judging_count_label", "judging_count_value", false);
        EXPECT_EQ(Shown("score_bar_label"), "Score");
        beside("score_bar_label", "score_progress", true);
        EXPECT_EQ(Shown("goal_bar_label"), "Goal");
        beside("goal_bar_label", "goal_progress", true);
    });
}

// The game window hands the manager the screen's hint panels, its four score labels and the white
// score text; the upgrade hint shows the labels' texts with its notes, the small hints fly.
TEST_F(TDemoMenuTest, TheGameScreensHintsAndScoreLabelsReachTheManager) {
    RunMenu([] {
        PlayLevelOne();
        // The show starts; the level-goal dialog and the rules go.
        ASSERT_TRUE(RunFor(60, 30));
        Key(13);
        Key(13);
        ASSERT_EQ(Top(), "game");
        GLogicalManager& manager = GLogicalManager::Instance();
        EXPECT_EQ(manager.GetHintPanel(), Find("hint_panel"));
        EXPECT_EQ(manager.GetSmallHintPanel(), Find("small_hint_panel"));
        EXPECT_EQ(manager.GetWhiteScoreText(), Find("white_score_text"));
        auto* labels = static_cast<GGameWnd*>(Find("game_wnd"));
        ASSERT_EQ(labels->GetScoreLabels().size(), 4U);
        EXPECT_EQ(manager.GetIdleScoreLabel("5"), Find("score_label_0"));

        manager.GetHooks().ShowHint("marivell_power_2", "marivell_power_2_hint", 100000, true);
        EXPECT_EQ(Shown("hint_caption"), "Make-up rush");
        EXPECT_EQ(Shown("hint_descript"), "Every girl waiting for make-up is made up at once.");
        EXPECT_EQ(Shown("item_cost"), "100000");
        for (const char* name :
             {"hint_panel", "hint_top", "recomend_text", "hint_bottom", "coment_text"}) {
            EXPECT_NE(Find(name)->GetFlags() & TWindow::kEnabled, 0U) << name;
        }
        EXPECT_EQ(Shown("coment_text"), "Not enough money yet");
        EXPECT_EQ(Shown("recomend_text"), "Recommended");

        auto* label = static_cast<GSmallHintPanel*>(Find("score_label_0"));
        label->SetPosition(300.0f, 300.0f);
        label->SetDescription("+25");
        label->SetBackground(1);
        label->Fly(1, 20, true);
        EXPECT_EQ(manager.GetIdleScoreLabel("5"), Find("score_label_1"));
        auto* white = static_cast<GFlyText*>(Find("white_score_text"));
        white->SetText("x 2");
        white->GetMobile().SetPosition(420.0f, 300.0f);
        white->Fly(1, 30);
        auto* hover = static_cast<GSmallHintPanel*>(Find("small_hint_panel"));
        hover->SetPosition(100.0f, 380.0f);
        hover->SetCaption("Bonus");
        hover->SetDescription("Click me");
        hover->SetBackground(2);
        hover->Fly(0, 5000, false);
        ASSERT_TRUE(RunFor(150, 30));
        EXPECT_FALSE(label->IsIdle());
        EXPECT_LT(label->GetRect().top, 270) << "rising past its first step";
    });
}

// The developer cheats on the demo, switched on by the test: PgUp and PgDn move within the four
// demo levels, L opens the jump screen, whose buttons start their level.
TEST_F(TDemoMenuTest, TheCheatsJumpBetweenTheDemoLevels) {
    RunMenu([] {
        Script()->DoLuaString("gCheatMode = 1");
        PlayLevelOne();
        ASSERT_EQ(Top(), "game");
        ASSERT_TRUE(RunFor(60, 30));
        Key(13);
        Key(13);
        ASSERT_EQ(Top(), "game");
        const struct {
            int key;
            const char* level;
        } steps[] = {{34, "1"}, {33, "2"}, {33, "3"}, {33, "4"}, {33, "4"}, {34, "3"}};
        for (const auto& step : steps) {
            ASSERT_TRUE(Play("at 0: key " + std::to_string(step.key)));
            EXPECT_EQ(GlobalText("gLevelNum"), step.level) << step.key;
            ASSERT_NE(Level(), nullptr);
            EXPECT_EQ(std::to_string(Level()->GetLevelNumber()), step.level);
            EXPECT_EQ(Shown("name_level1"), std::string("Level ") + step.level);
            // Each load walks the start-up again; its dialogs are closed.
            ASSERT_TRUE(RunFor(60, 30));
            for (int dialogs = 0; dialogs < 2 && Top() != "game"; ++dialogs) {
                Key(13);
            }
            ASSERT_EQ(Top(), "game");
        }

        ASSERT_TRUE(Play("at 0: key 76"));
        ASSERT_EQ(Top(), "jump_level");
        EXPECT_EQ(Shown("title"), "Jump to a level");
        for (int level = 1; level <= 4; ++level) {
            const std::string name = "level_" + std::to_string(level);
            TWindow* button = Find(name.c_str());
            ASSERT_NE(button, nullptr) << name;
            EXPECT_TRUE(button->IsKindOf(GLevelJumpButton::ClassId())) << name;
            EXPECT_EQ(Text(button->GetLabelText()), "Level " + std::to_string(level));
        }
        Click("level_2");
        EXPECT_EQ(Top(), "game");
        EXPECT_EQ(GlobalText("gLevelNum"), "2");
        ASSERT_NE(Level(), nullptr);
        EXPECT_EQ(Level()->GetLevelNumber(), 2);
        EXPECT_EQ(Shown("name_level1"), "Level 2");
    });
}

TEST_F(TDemoMenuTest, PauseAndStopDialogsOpenAndCloseAsTheGameMainDrivesThem) {
    RunMenu([this] {
        Script()->DoLuaString("local real = CPP_StatisticOnPause\n"
                              "function CPP_StatisticOnPause(paused)\n"
                              "  Note('CPP_StatisticOnPause ' .. tostring(paused)); real(paused)\n"
                              "end");
        Take();
        Script()->DoLuaString("DoModal('scripts/pause.lua')");
        ASSERT_EQ(Top(), "pause");
        EXPECT_EQ(Shown("title"), "Paused");
        EXPECT_EQ(Text(Find("continue")->GetLabelText()), "Continue");
        Click("continue");
        EXPECT_EQ(Top(), "mainmenu");
        EXPECT_THAT(Take(), ElementsAre("CPP_StatisticOnPause false")) << "the pause ends";

        Script()->DoLuaString("DoModal('scripts/stop_game.lua')");
        ASSERT_EQ(Top(), "stop_game");
        EXPECT_EQ(Shown("title"), "Game stopped");
        EXPECT_EQ(Find("continue"), nullptr) << "only the window's return closes it";
        Script()->DoLuaString("PopModal('stop_game');");
        Turn();
        Turn();
        EXPECT_EQ(Top(), "mainmenu");
    });
}

// A level started in the open game screen takes away the last event judged on the level before;
// the pause's "Menu", once the player has said yes, ends the pause and leaves the level for the
// main menu.
TEST_F(TDemoMenuTest, ANewLevelHidesTheLastEventAndThePauseLeadsToTheMenu) {
    RunMenu([this] {
        PlayLevelOne();
        ASSERT_TRUE(RunFor(60, 30));
        Key(13);
        Key(13);
        ASSERT_EQ(Top(), "game");
        Script()->DoLuaString("ShowLastEvent('judging_a')");
        EXPECT_EQ(Shown("last_event"), "The talent round was judged");
        EXPECT_NE(Find("last_event")->GetFlags() & TWindow::kEnabled, 0u);
        Script()->DoLuaString("LoadDemoLevel(2)");
        ASSERT_NE(Level(), nullptr);
        EXPECT_EQ(Level()->GetLevelNumber(), 2);
        EXPECT_EQ(Find("last_event")->GetFlags() & TWindow::kEnabled, 0u);

        Script()->DoLuaString("local real = CPP_StatisticOnPause\n"
                              "function CPP_StatisticOnPause(paused)\n"
                              "  Note('CPP_StatisticOnPause ' .. tostring(paused)); real(paused)\n"
                              "end");
        Take();
        Script()->DoLuaString("DoModal('scripts/pause.lua')");
        ASSERT_EQ(Top(), "pause");
        EXPECT_EQ(Text(Find("menu")->GetLabelText()), "Menu");
        Click("menu");
        ASSERT_EQ(Top(), "leave_dialog") << "asked first";
        Key(13);
        EXPECT_EQ(Top(), "mainmenu");
        EXPECT_THAT(Take(), ElementsAre("CPP_StatisticOnPause false"));
    });
}

// A stage without its "hall" opens a level that no contestant comes to and that can never end;
// the pause still leads out of it to the main menu.
TEST_F(TDemoMenuTest, ALevelWithoutContestantsIsLeftThroughThePause) {
    std::ifstream in(testing_fixtures::SourceDir() / "assets" / GLevel::kStageFile,
                     std::ios::binary);
    ASSERT_TRUE(in.is_open());
    std::ostringstream text;
    text << in.rdbuf() << "\nLevelData.hall = nil\n";
    const std::string stage = text.str();
    RunMenu([&] {
        RegisterMemoryFile(GLevel::kStageFile, stage.data(), static_cast<unsigned>(stage.size()));
        PlayLevelOne();
        ASSERT_EQ(Top(), "game");
        ASSERT_TRUE(RunFor(60, 30));
        for (int step = 0; step < 4 && Top() != "game"; ++step) {
            Key(13);
        }
        ASSERT_EQ(Top(), "game");
        ASSERT_NE(Level(), nullptr);
        EXPECT_EQ(Level()->GetObjectCount(), 0);
        ASSERT_TRUE(RunFor(600, 30));
        EXPECT_EQ(Top(), "game") << "nothing ends the level";
        Click("pause");
        ASSERT_EQ(Top(), "pause");
        Click("menu");
        ASSERT_EQ(Top(), "leave_dialog");
        Key(13);
        EXPECT_EQ(Top(), "mainmenu");
        RegisterMemoryFile(GLevel::kStageFile, nullptr, 0);
    });
}

// The guide glow over "Start the show" (on while nothing on offer is affordable) belongs to the
// upgrade phase: it is not drawn once the show runs.
TEST_F(TDemoMenuTest, TheGuideGlowGoesWithTheUpgradePhase) {
    RunMenu([] {
        ASSERT_NO_FATAL_FAILURE(OpenLevelTwoUpgrades());
        TWindow* glow = Find("guide_glow");
        ASSERT_NE(glow, nullptr);
        EXPECT_TRUE(glow->IsEnabledToModalRoot());
        Click("start_show");
        ASSERT_TRUE(RunFor(60, 30));
        Key(13);
        ASSERT_EQ(GameState(), 2);
        EXPECT_FALSE(glow->IsEnabledToModalRoot());
    });
}

// "Upgrades for the contestants" labels the singers' training of level 2, its tag beside it; level
// 3 has an upgrade phase too but sells nothing for the contestants, and shows no label.
TEST_F(TDemoMenuTest, TheContestantsUpgradeLabelStandsByTheUpgradeWhereOneIsForSale) {
    RunMenu([] {
        ASSERT_NO_FATAL_FAILURE(OpenLevelTwoUpgrades());
        TWindow* label = Find("girl_upgrade_panel");
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->IsEnabledToModalRoot());
        // The training stands at (190, 520), 48 wide about its point: the tag's tip meets its
        // right side half way up.
        EXPECT_EQ(label->GetRect().left, 218);
        EXPECT_EQ(label->GetRect().top, 468);
        testing_fixtures::ExpectGolden(Frame(), "tests/assets/golden/level2_upgrades.png");

        Script()->DoLuaString("LoadDemoLevel(3)");
        ASSERT_TRUE(RunFor(60, 30));
        ASSERT_EQ(Level()->GetLevelNumber(), 3);
        ASSERT_EQ(GameState(), 1) << "the upgrade phase";
        EXPECT_FALSE(label->IsEnabledToModalRoot());
    });
}

TEST_F(TDemoMenuTest, PowersDialogOffersTheSodaAndAnswersTheChosenKind) {
    RunMenu([this] {
        Script()->DoLuaString("function CPP_EndPowerMeterDialog(id, kind, value)\n"
                              "  Note('power ' .. id .. ' ' .. kind .. ' ' .. value)\n"
                              "end");
        Take();
        struct TChoice {
            const char* button;
            const char* answer;
        };
        // Before level 3 only the soda is open; a locked power takes no click.
        for (const TChoice& choice :
             {TChoice{"power_button_0", "power 7 1 0"}, TChoice{"cancel", "power 7 0 0"}}) {
            SCOPED_TRACE(choice.button);
            Script()->DoLuaString("PowerIDS=7; PowerIndObj=1; DoModal('scripts/powers.lua');");
            ASSERT_EQ(Top(), "powers");
            EXPECT_EQ(Shown("title"), "Choose a power");
            for (int i = 0; i < 5; ++i) {
                const std::string name = "power_button_" + std::to_string(i);
                TWindow* button = Find(name.c_str());
                ASSERT_NE(button, nullptr);
                ASSERT_TRUE(button->IsKindOf(GPowerMeterButton::ClassId()));
                EXPECT_EQ(static_cast<GPowerMeterButton*>(button)->IsEnabled(), i == 0);
                TWindow* icon = Find((name + "_icon").c_str());
                ASSERT_TRUE(icon != nullptr && icon->IsKindOf(TImage::ClassId()));
                EXPECT_EQ(static_cast<TImage*>(icon)->GetTexture(),
                          TTexture::Get(
                              i == 0 ? "buttons/powers/soda.png" : "buttons/powers/locked.png", 0));
            }
            EXPECT_EQ(static_cast<GPowerMeterButton*>(Find("power_button_0"))->GetCaption(),
                      str("Energy soda"));
            Click("power_button_2");
            EXPECT_EQ(Top(), "powers");
            Click(choice.button);
            EXPECT_EQ(Top(), "mainmenu");
            EXPECT_THAT(Take(), ElementsAre(choice.answer));
        }
    });
}

TEST_F(TDemoMenuTest, BuyDialogShowsTheOfferAndAnswersBuyOrCancel) {
    RunMenu([this] {
        Script()->DoLuaString("function CPP_EndBuyDialog(ok) Note('buy ' .. tostring(ok)) end "
                              "function GetMoney() return 120 end");
        Take();
        for (const char* button : {"buy_ok", "buy_cancel"}) {
            SCOPED_TRACE(button);
            Script()->DoLuaString(GLogicalManager::BuyDialogText(120, "makeup_seat_0"));
            ASSERT_EQ(Top(), "buy");
            EXPECT_EQ(Shown("price"), "Price: 120");
            TWindow* image = Find("buy_image");
            ASSERT_TRUE(image != nullptr && image->IsKindOf(TImage::ClassId()));
            EXPECT_EQ(static_cast<TImage*>(image)->GetTexture(),
                      TTexture::Get("selector/buy_preview/buy_makeup_seat_0.png", 0));
            Click(button);
            EXPECT_EQ(Top(), "mainmenu");
            EXPECT_THAT(Take(), ElementsAre(std::string("buy ") +
                                            (button == std::string("buy_ok") ? "true" : "false")));
        }
    });
}

TEST_F(TDemoMenuTest, SelectorCountAndPowerIconsComeFromTheMainScript) {
    RunMenu([] {
        Script()->DoLuaString("n1 = GetSelectorCount(1, 1, 'makeup', 'cheerleader') "
                              "n2 = GetSelectorCount(1, 1, 'hairstyle', 'singer') "
                              "n3 = GetSelectorCount(1, 1, 'dress', 'singer')");
        EXPECT_EQ(GlobalText("n1"), "3");
        EXPECT_EQ(GlobalText("n2"), "3");
        EXPECT_EQ(GlobalText("n3"), "0");
    });
}

} // namespace
} // namespace assets_test
