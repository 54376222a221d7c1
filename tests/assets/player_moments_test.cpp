// Moments where a new player playing the demo met something wrong, each played from its recorded
// input and checked where it happens: the keys of the level choice and of the pause, full screen
// on a small desktop, the hiscores' mark of the player's row, the power hints while level 3's
// tips are up, the wish bubble beside the heroine, the combo's label, the power buttons while one
// runs, the shop's hint beside the pause button, the drag tip beside the seats, the selector's
// fly-out.
#include "engine/media/dxtexturedata.h"
#include "engine/system/platform.h"
#include "engine/ui/button.h"
#include "game/common/WindowKind.h"
#include "game/shell/GGameWnd.h"
#include "game/shell/GHintPanel.h"
#include "game/shell/GSelectMenu.h"
#include "game/shell/GSelectMenuChild.h"
#include "game/shell/GSelectPopupper.h"
#include "game/shell/GTutorialProcessor.h"
#include "game/shell/GTutorialRun.h"
#include "platform/win32/standin.h"
#include "tests/assets/playthrough_fixture.h"
#include "tests/fixtures/golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace assets_test {
namespace {

class TPlayerMomentsTest : public TDemoPlaythroughTest {};

// Enter on the level choice starts the last level the player reached, as "Play (Enter)" leads a
// keyboard player to expect.
TEST_F(TPlayerMomentsTest, EnterOnTheLevelChoiceStartsTheNextLevel) {
    RunGame([](TPlatform*, GGameMain&) {
        AddPlayer("Tester");
        Script()->DoLuaString("LevelCompleted(1, 300, 1) CPP_WriteGO()");
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("levels_enter.txt", [] {
            ASSERT_TRUE(RunFor(800));
            ASSERT_EQ(Top(), "mainmenu");
            Key(13);
            ASSERT_EQ(Top(), "levels");
            Key(13);
        }));
        EXPECT_NE(Top(), "levels");
        ASSERT_NE(Level(), nullptr);
        EXPECT_EQ(Level()->GetLevelNumber(), 2);
    });
}

// Esc during play pauses the show and Esc again resumes it; "Menu" asks before it leaves the
// level: "No" (Esc) keeps the pause, "Yes" goes to the main menu.
TEST_F(TPlayerMomentsTest, EscPausesAndResumesAndMenuAsksBeforeLeaving) {
    RunGame([this](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartAsPlayerReaching(2));
        Script()->DoLuaString("local real = CPP_StatisticOnPause\n"
                              "function CPP_StatisticOnPause(paused)\n"
                              "  Note('CPP_StatisticOnPause ' .. tostring(paused)); real(paused)\n"
                              "end");
        std::vector<std::string> marks;
        OnMark([&marks](const std::string& mark) {
            marks.push_back(mark + " " + Top());
            if (mark == "leave") {
                EXPECT_EQ(Shown("title"), "Leave the show?");
                EXPECT_EQ(Shown("body"), "The show ends here and you go back to the menu.");
                testing_fixtures::ExpectGolden(Frame(), "tests/assets/golden/pause_leave.png");
            }
        });
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("pause_keys.txt", [] {
            ASSERT_NO_FATAL_FAILURE(ChooseLevel(2));
            ASSERT_TRUE(Play("at 0: key 27"));
            Turn();
            Turn();
            Mark("esc");
            ASSERT_TRUE(Play("at 0: key 27"));
            Turn();
            Turn();
            Mark("esc_again");
            ASSERT_TRUE(RunFor(500));
            ASSERT_TRUE(Play("at 0: key 27"));
            Turn();
            Turn();
            Click("menu");
            ASSERT_TRUE(DrawFor(100));
            Mark("leave");
            ASSERT_TRUE(Play("at 0: key 27"));
            Turn();
            Turn();
            Mark("stay");
            Click("menu");
            Key(13);
            Mark("left");
        }));
        EXPECT_EQ(marks,
                  (std::vector<std::string>{"esc pause", "esc_again game", "leave leave_dialog",
                                            "stay pause", "left mainmenu"}));
        std::vector<std::string> pauses;
        for (const std::string& note : Take()) {
            if (note.rfind("CPP_StatisticOnPause", 0) == 0) {
                pauses.push_back(note);
            }
        }
        // The game main counts the pause from Esc on; Esc and "Yes" end it.
        EXPECT_EQ(pauses, (std::vector<std::string>{"CPP_StatisticOnPause false",
                                                    "CPP_StatisticOnPause false"}));
    });
}

// Back from a run that entered the table below another player's, the hiscores mark the current
// player's row with the asterisk of the caption that says the player is among them.
TEST_F(TPlayerMomentsTest, TheHiscoresMarkThePlayersRow) {
    RunGame([](TPlatform*, GGameMain&) {
        AddPlayer("Ann");
        Script()->DoLuaString("CPP_StatisticOnSessionEnd(120) CreateNewUser('Tester') "
                              "SetDefaultInfo() SetGlobalVariable() CPP_WriteGO() "
                              "CPP_StatisticOnSessionEnd(80)");
        OnMark([](const std::string&) {
            ASSERT_EQ(Top(), "hiscores");
            EXPECT_EQ(Shown("name1"), "Ann");
            EXPECT_EQ(Shown("name2"), "Tester");
            const auto shown = [](const char* name) {
                TWindow* window = Find(name);
                return window != nullptr && (window->GetFlags() & TWindow::kEnabled) != 0;
            };
            EXPECT_TRUE(shown("eligibleasterisk"));
            EXPECT_FALSE(shown("p1_1"));
            EXPECT_TRUE(shown("p1_2")) << "the player's row";
            EXPECT_FALSE(shown("p1_3"));
            // The mark stands between the rank and the name, on the row.
            ASSERT_NE(Find("p1_2"), nullptr);
            const TRect mark = Find("p1_2")->GetScreenRect();
            const TRect rank = Find("2")->GetScreenRect();
            const TRect name = Find("name2")->GetScreenRect();
            EXPECT_EQ(mark.top, name.top);
            EXPECT_GE(mark.left, rank.right);
            EXPECT_LE(mark.right, name.left);
            // Drawn there in the table's light #fff3e6 over the panel's dark purple (green
            // 0x0e to 0x16): its thin strokes leave a few pixels brighter than half the light.
            const standin::TScreenImage frame = Frame();
            int light = 0;
            for (int y = mark.top; y < mark.bottom; ++y) {
                for (int x = mark.left; x < mark.right; ++x) {
                    light += (frame.pixels[y * frame.width + x] >> 8 & 0xFF) > 0x80 ? 1 : 0;
                }
            }
            EXPECT_GE(light, 6);
            testing_fixtures::ExpectGolden(frame, "tests/assets/golden/hiscores_player.png");
        });
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("hiscores_player.txt", [] {
            ASSERT_TRUE(RunFor(800));
            ASSERT_EQ(Top(), "mainmenu");
            Click("hiscores");
            ASSERT_TRUE(DrawFor(100));
            Mark("table");
        }));
    });
}

// Level 3's first tip says to rest the mouse on a power button to read what it does: while that
// step and the next are up, the mouse resting on a button shows its power's hint.
TEST_F(TPlayerMomentsTest, ThePowerTipsLetTheMouseReadThePowers) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartAsPlayerReaching(3, false));
        std::vector<std::string> marks;
        OnMark([&marks](const std::string& mark) {
            const auto* processor =
                static_cast<GTutorialProcessor*>(LogicalManager().GetTutorialProcessor());
            const GTutorialRun* run = processor != nullptr ? processor->GetCurrent() : nullptr;
            marks.push_back(mark + " " +
                            (run != nullptr ? game_harness::Text(run->GetName()) : "none"));
            TWindow* hint = Find("small_hint_panel");
            ASSERT_NE(hint, nullptr);
            EXPECT_NE(hint->GetFlags() & TWindow::kEnabled, 0u) << mark << ": the hint shows";
            if (mark == "soda") {
                EXPECT_EQ(Shown("small_hint_caption"), "Energy soda");
                EXPECT_EQ(Shown("txtMessage"), "New here: the power buttons, left under your "
                                               "money. Rest the mouse on one to read what it "
                                               "does.");
                testing_fixtures::ExpectGolden(Frame(),
                                               "tests/assets/golden/tutorial_power_hint.png");
            } else {
                EXPECT_EQ(Shown("small_hint_caption"), "Poise glow");
            }
        });
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("level3_power_tips.txt", [] {
            ASSERT_NO_FATAL_FAILURE(ChooseLevel(3));
            const auto processor = [] {
                return static_cast<GTutorialProcessor*>(LogicalManager().GetTutorialProcessor());
            };
            const auto step = [processor] {
                const GTutorialRun* run = processor()->GetCurrent();
                return run != nullptr ? game_harness::Text(run->GetName()) : std::string();
            };
            ASSERT_TRUE(WaitFor([&] { return step() == "powers"; }, 5000));
            ASSERT_TRUE(DrawFor(300));
            const auto rest = [](const char* button) {
                const TRect rect = Find(button)->GetScreenRect();
                const std::string at = std::to_string((rect.left + rect.right) / 2) + " " +
                                       std::to_string((rect.top + rect.bottom) / 2);
                ASSERT_TRUE(Play("at 0: move " + at + "\nat 20: move " + at));
                ASSERT_TRUE(DrawFor(600));
            };
            rest("energy_boost");
            Mark("soda");
            Click("btnOK");
            ASSERT_TRUE(WaitFor([&] { return step() == "power_once"; }, 2000, 20));
            rest("poise_power");
            Mark("calm");
        }));
        EXPECT_EQ(marks, (std::vector<std::string>{"soda powers", "calm power_once"}));
    });
}

// Amber styled on level 1: the star in her bubble shows while the heroine still stands beside
// her, drawn over the heroine.
TEST_F(TPlayerMomentsTest, TheWishBubbleShowsOverTheHeroine) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartAsPlayerReaching(1));
        OnMark([](const std::string&) {
            EXPECT_EQ(Wish("amber"), "judging_a");
            GVObject* girl = Object("amber")->GetVisual();
            GVObject* marks = girl != nullptr ? girl->GetChild("marks") : nullptr;
            GVObject* shared = marks != nullptr ? marks->GetChild("girl_marks") : nullptr;
            GVObject* bubble = shared != nullptr ? shared->GetChild("desire") : nullptr;
            ASSERT_NE(bubble, nullptr);
            GVObject* heroine = Object("heroine")->GetVisual();
            ASSERT_NE(heroine, nullptr);
            const GVData& star = bubble->GetWorldData();
            const GVData& her = heroine->GetWorldData();
            EXPECT_NE(star.mVisible, 0);
            // She stands where the bubble is: 48 pixels wide, her feet below it.
            EXPECT_LT(std::abs(her.mDeltaX - star.mDeltaX), 24.0f);
            EXPECT_GT(her.mDeltaY, star.mDeltaY);
            EXPECT_GT(star.mDeltaZ, her.mDeltaZ) << "the bubble drawn after her";
            testing_fixtures::ExpectGolden(Frame(), "tests/assets/golden/level1_star_bubble.png");
        });
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("level1_star_bubble.txt", [] {
            ASSERT_NO_FATAL_FAILURE(ChooseLevel(1));
            ASSERT_NO_FATAL_FAILURE(Style("amber"));
            ASSERT_TRUE(DrawFor(100));
            Mark("star");
        }));
    });
}

// A station's combo flies its score label with the combo's name and count over its points, as
// the game writes them: the longest, "Make-up combo x 3", stays inside its pill, as does a plain
// gain in its smaller one.
TEST_F(TPlayerMomentsTest, TheComboLabelFitsItsPill) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartAsPlayerReaching(2));
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("level2_combo.txt", [] {
            ASSERT_NO_FATAL_FAILURE(ChooseLevel(2));
            ASSERT_TRUE(RunFor(600));
        }));
        auto* game = static_cast<GGameWnd*>(Find("game_wnd"));
        ASSERT_NE(game, nullptr);
        game->FlyScoreLabel("<font size= \"20\"><b>Make-up combo x 3</b></font><br>90", 2, 420, 300,
                            90);
        game->FlyScoreLabel("30", 1, 180, 300, 30);
        ASSERT_TRUE(DrawFor(60));
        int checked = 0;
        for (int i = 0; i < 4; ++i) {
            TWindow* label = Find(("score_label_" + std::to_string(i)).c_str());
            ASSERT_NE(label, nullptr);
            if ((label->GetFlags() & TWindow::kEnabled) == 0) {
                continue;
            }
            ++checked;
            auto* text = static_cast<TText*>(label->FindChild("small_hint_descript", -1));
            ASSERT_NE(text, nullptr);
            SCOPED_TRACE(game_harness::Text(text->GetText()));
            const TRect pill = label->FindChild("hint_bg", -1)->GetScreenRect();
            const TRect box = text->GetScreenRect();
            const TRect extent = text->GetTextExtent();
            EXPECT_GE(box.left + extent.left, pill.left + 4);
            EXPECT_LE(box.left + extent.right, pill.right - 4);
            EXPECT_GE(box.top + extent.top, pill.top);
            EXPECT_LE(box.top + extent.bottom, pill.bottom);
        }
        EXPECT_EQ(checked, 2);
        testing_fixtures::ExpectGolden(Frame(), "tests/assets/golden/level2_combo.png");
    });
}

// Level 3: the soda drunk. While it runs the other powers wait, each showing its own icon greyed;
// the soda's place empties, spent.
TEST_F(TPlayerMomentsTest, APowerRunningGreysTheOthersAndEmptiesItsOwnPlace) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartAsPlayerReaching(3));
        OnMark([](const std::string&) {
            auto* game = static_cast<GGameWnd*>(Find("game_wnd"));
            ASSERT_NE(game, nullptr);
            const std::vector<str> waiting = game->GetPowerButtons();
            ASSERT_FALSE(waiting.empty());
            for (const str& name : waiting) {
                const std::string button = game_harness::Text(name);
                EXPECT_EQ(Find(button.c_str())->GetFlags() & TWindow::kEnabled, 0u) << button;
                EXPECT_NE(Find((button + "_dis").c_str())->GetFlags() & TWindow::kEnabled, 0u)
                    << button;
            }
            for (const char* spent : {"energy_boost", "energy_boost_dis"}) {
                EXPECT_EQ(Find(spent)->GetFlags() & TWindow::kEnabled, 0u) << spent;
            }
            testing_fixtures::ExpectGolden(Frame(), "tests/assets/golden/level3_power_runs.png");
        });
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("level3_power_runs.txt", [] {
            ASSERT_NO_FATAL_FAILURE(ChooseLevel(3));
            ASSERT_TRUE(RunFor(1000));
            Click("energy_boost");
            ASSERT_TRUE(DrawFor(100));
            Mark("soda");
        }));
    });
}

// Level 2's shop: the hint of the recommended make-up seat shows its ribbon below the pause
// button, which covers none of the hint.
TEST_F(TPlayerMomentsTest, TheShopsHintStandsClearOfThePauseButton) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartWithLevelOneWon(300));
        OnMark([](const std::string&) {
            auto* hint = static_cast<GHintPanel*>(Find("hint_panel"));
            ASSERT_NE(hint, nullptr);
            EXPECT_TRUE(hint->IsShown());
            TWindow* ribbon = Find("hint_top");
            ASSERT_NE(ribbon, nullptr);
            EXPECT_NE(ribbon->GetFlags() & TWindow::kEnabled, 0u) << "recommended";
            EXPECT_EQ(Shown("recomend_text"), "Recommended");
            const TRect pause = Find("pause")->GetScreenRect();
            const TRect panel = hint->GetScreenRect();
            EXPECT_TRUE(pause.bottom <= panel.top || pause.right <= panel.left)
                << "the pause button over the hint";
            testing_fixtures::ExpectGolden(Frame(), "tests/assets/golden/level2_shop_hint.png");
        });
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("level2_shop_hint.txt", [] {
            ASSERT_NO_FATAL_FAILURE(OpenLevelTwo());
            const std::string at = At("makeup_seat", -30);
            ASSERT_TRUE(Play("at 0: move " + at + "\nat 20: move " + at));
            ASSERT_TRUE(DrawFor(200));
            Mark("hint");
        }));
    });
}

// Level 2: Dora dragged onto the make-up seat, Erin onto the hair-style seat. The drag tip that the
// first drop brings stands on the floor below the seats, clear of both girls' hearts.
TEST_F(TPlayerMomentsTest, TheDragTipLeavesTheHeartsAtTheSeatsInView) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartAsPlayerReaching(2));
        OnMark([](const std::string&) {
            TWindow* tip = Find("tip");
            ASSERT_NE(tip, nullptr);
            ASSERT_NE(tip->GetFlags() & TWindow::kEnabled, 0u) << "the tip shows";
            const TRect panel = tip->FindChild("imgBG", -1)->GetScreenRect();
            EXPECT_EQ(game_harness::Text(
                          static_cast<TText*>(tip->FindChild("txtMessage", -1))->GetText()),
                      "Drag a girl onto a free place to move her along.");
            for (const char* girl : {"dora", "erin"}) {
                GGameObject* object = Object(girl);
                ASSERT_NE(object, nullptr) << girl;
                // Her hearts: five 12-pixel hearts 8 below her feet.
                const int x = static_cast<int>(object->GetPosition().x);
                const int y = static_cast<int>(object->GetPosition().y) + 8;
                EXPECT_TRUE(panel.top > y + 6 || panel.right <= x - 30 || panel.left >= x + 30)
                    << girl << "'s hearts under the tip";
            }
            testing_fixtures::ExpectGolden(Frame(), "tests/assets/golden/level2_drag_tip.png");
        });
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("level2_drag_tip.txt", [] {
            ASSERT_NO_FATAL_FAILURE(ChooseLevel(2));
            ASSERT_TRUE(WaitFor([] { return Wish("dora") == "makeup"; }, 10000));
            Drag("dora", "makeup_seat", -10);
            ASSERT_TRUE(WaitFor([] { return Wish("erin") == "hairstyle"; }, 10000));
            Drag("erin", "hair_seat", -10);
            ASSERT_EQ(Object("erin")->GetHolder(), Object("hair_seat"));
            ASSERT_TRUE(DrawFor(100));
            Mark("tip");
        }));
    });
}

// Level 1: Amber seated and clicked, the heroine opens the selector, whose menu flies out of her
// over ten frames, growing. The picture that flies holds the choices alone: the menu's veil, kept
// see-through while the picture is taken, covers nothing of it, so the game shows around the
// choices as the picture grows, not a shrunken copy of the whole screen over it.
TEST_F(TPlayerMomentsTest, TheSelectorFliesOutAsItsChoicesAlone) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartAsPlayerReaching(1));
        OnMark([](const std::string&) {
            auto* popupper = AsKind<GSelectPopupper>(Find("select_menu_popupper"));
            auto* menu = AsKind<GSelectMenu>(Find("select_control"));
            ASSERT_NE(popupper, nullptr);
            ASSERT_NE(menu, nullptr);
            ASSERT_TRUE(popupper->IsOpening());
            ASSERT_TRUE(popupper->GetPicture());
            const auto* data =
                static_cast<const TDxTextureData*>(popupper->GetPicture()->GetData());
            const standin::TScreenImage picture = standin::ReadSurface(data->GetSurface());
            ASSERT_GE(picture.width, 800);
            ASSERT_GE(picture.height, 600);
            std::vector<TRect> choices;
            for (const GSelectMenuChild* choice : menu->GetChoices()) {
                choices.push_back(choice->GetScreenRect());
            }
            ASSERT_EQ(choices.size(), 3u);
            const auto alpha = [&picture](int x, int y) {
                return picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(picture.width) +
                                      static_cast<size_t>(x)] >>
                       24;
            };
            int covered = 0;
            for (int y = 0; y < 600; ++y) {
                for (int x = 0; x < 800; ++x) {
                    const bool onChoice = std::any_of(choices.begin(), choices.end(), [&](auto& r) {
                        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                    });
                    if (!onChoice && alpha(x, y) != 0) {
                        ++covered;
                    }
                }
            }
            EXPECT_EQ(covered, 0) << "pixels of the picture covered outside the choices";
            for (const TRect& r : choices) {
                EXPECT_EQ(alpha((r.left + r.right) / 2, (r.top + r.bottom) / 2), 0xFFu)
                    << "the choice at " << r.left << ", " << r.top;
            }
            // As the player sees it: the picture is drawn at 0.1 around a point a tenth of the
            // way from the heroine to the centre, then at 0.4 four tenths of the way; inside the
            // 320 x 240 rectangle of the latter the game shows as in the first frame, except
            // where the choices are drawn in either.
            std::vector<TRect> drawn;
            const auto addDrawnChoices = [&](float scale) {
                const float cx = popupper->GetDrawnX();
                const float cy = popupper->GetDrawnY();
                const auto at = [scale](int v, float centre, float c) {
                    return static_cast<int>(
                        std::lround(c + (static_cast<float>(v) - centre) * scale));
                };
                for (const TRect& r : choices) {
                    drawn.push_back(TRect{at(r.left, 400.0f, cx) - 2, at(r.top, 300.0f, cy) - 2,
                                          at(r.right, 400.0f, cx) + 2,
                                          at(r.bottom, 300.0f, cy) + 2});
                }
            };
            const standin::TScreenImage first = Frame();
            addDrawnChoices(0.1f);
            Frame();
            Frame();
            const standin::TScreenImage fourth = Frame();
            ASSERT_FLOAT_EQ(popupper->GetScale(), 0.4f);
            addDrawnChoices(0.4f);
            const int cx = static_cast<int>(popupper->GetDrawnX());
            const int cy = static_cast<int>(popupper->GetDrawnY());
            int changed = 0;
            for (int y = std::max(cy - 120, 0); y < std::min(cy + 120, fourth.height); ++y) {
                for (int x = std::max(cx - 160, 0); x < std::min(cx + 160, fourth.width); ++x) {
                    const bool onChoice = std::any_of(drawn.begin(), drawn.end(), [&](auto& r) {
                        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                    });
                    const size_t i = static_cast<size_t>(y) * static_cast<size_t>(fourth.width) +
                                     static_cast<size_t>(x);
                    if (!onChoice && fourth.pixels[i] != first.pixels[i]) {
                        ++changed;
                    }
                }
            }
            testing_fixtures::ExpectGolden(fourth,
                                           "tests/assets/golden/level1_selector_flight.png");
            EXPECT_EQ(changed, 0) << "pixels around the choices that the picture changed, at ("
                                  << cx << ", " << cy << ")";
        });
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("level1_selector_flight.txt", [] {
            ASSERT_NO_FATAL_FAILURE(ChooseLevel(1));
            ASSERT_TRUE(WaitFor([] { return Wish("amber") == "hairstyle"; }, 40000));
            Drag("amber", "hair_seat", -10);
            ClickAt("amber", -50);
            ASSERT_TRUE(WaitFor([] { return Top() == "SelectorModalWindow"; }, 20000));
            Mark("opened");
            ASSERT_TRUE(DrawFor(600));
            Click("select_part_1");
        }));
    });
}

// On a desktop no larger than the game the display cannot show a window: "Full screen" in the
// options stays on after a click and a notice says why; Alt+Enter says the same and the game
// stays full screen.
TEST_F(TPlayerMomentsTest, FullScreenThatCannotBeLeftSaysWhy) {
    standin::TDesktop desktop;
    desktop.width = 800;
    desktop.height = 600;
    standin::SetDesktop(desktop);
    RunGame([](TPlatform* platform, GGameMain&) {
        AddPlayer("Tester");
        ASSERT_TRUE(platform->IsFullScreen());
        std::vector<std::string> marks;
        OnMark([&marks](const std::string& mark) {
            marks.push_back(mark + " " + Top());
            if (mark == "options") {
                EXPECT_EQ(Shown("title"), "Full screen");
                EXPECT_EQ(Shown("body"),
                          "The game cannot show in a window on this screen: it stays full "
                          "screen.");
                testing_fixtures::ExpectGolden(Frame(),
                                               "tests/assets/golden/options_full_screen.png");
            } else if (mark == "shown") {
                auto* button = static_cast<TButton*>(Find("fullscreen"));
                ASSERT_NE(button, nullptr);
                EXPECT_TRUE(button->IsToggledOn()) << "the toggle shows full screen";
            }
        });
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("full_screen_kept.txt", [] {
            ASSERT_TRUE(RunFor(800));
            ASSERT_EQ(Top(), "mainmenu");
            Click("options");
            ASSERT_EQ(Top(), "options");
            Click("fullscreen");
            ASSERT_TRUE(DrawFor(60));
            Mark("options");
            Key(13);
            Mark("shown");
            Key(27);
            Mark("menu");
        }));
        EXPECT_TRUE(platform->IsFullScreen());
        // Alt+Enter.
        HWND main = platform->GetWin32()->mMainWindow;
        standin::InjectMessage(main, WM_SYSKEYDOWN, VK_RETURN, LPARAM{1} << 29 | 1);
        Turn();
        Turn();
        EXPECT_EQ(Top(), "fullscreen_dialog");
        EXPECT_TRUE(platform->IsFullScreen());
        Key(13);
        EXPECT_EQ(Top(), "mainmenu");
        EXPECT_EQ(marks, (std::vector<std::string>{"options fullscreen_dialog", "shown options",
                                                   "menu mainmenu"}));
    });
    standin::UseSystemDesktop();
}

} // namespace
} // namespace assets_test
