// More moments of the demo where a new player met something wrong, each played from its recorded
// input and checked where it happens: the lower power row's hints over everything they cover, the
// shop's Buy for an upgrade the money does not cover, the shared tips on a level played again,
// the screens' Esc keys and the cursor back in the menu.
#include "engine/ui/window.h"
#include "game/shell/GHintPanel.h"
#include "game/shell/GTutorialProcessor.h"
#include "game/shell/GTutorialRun.h"
#include "platform/win32/standin.h"
#include "tests/assets/playthrough_fixture.h"
#include "tests/fixtures/golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace assets_test {
namespace {

class TShellMomentsTest : public TDemoPlaythroughTest {
protected:
    static uint32_t Pixel(const standin::TScreenImage& frame, int x, int y) {
        return frame.pixels[y * frame.width + x] & 0xFFFFFFu;
    }

    // Within `tolerance` of the colour in each channel.
    static bool Near(uint32_t pixel, uint32_t colour, int tolerance) {
        for (int shift = 0; shift < 24; shift += 8) {
            const int a = static_cast<int>(pixel >> shift & 0xFF);
            const int b = static_cast<int>(colour >> shift & 0xFF);
            if (std::abs(a - b) > tolerance) {
                return false;
            }
        }
        return true;
    }

    static bool Intersect(const TRect& a, const TRect& b, TRect* both) {
        *both = TRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                      std::min(a.bottom, b.bottom)};
        return both->left < both->right && both->top < both->bottom;
    }
};

// Level 3's first tip is up beside the power buttons. The mouse resting on a button of the lower
// row shows its hint a hundred pixels up, across a button of the upper row ("soda", the left
// one) or the tip's panel ("tip", the right one): the hint is drawn over both, its light border
// unbroken where it crosses them. (It was drawn under the power buttons and the tip windows.)
TEST_F(TShellMomentsTest, TheLowerRowsPowerHintsShowOverTheButtonsAndTheTip) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartAsPlayerReaching(3, false));
        std::vector<std::string> marks;
        OnMark([&marks](const std::string& mark) {
            marks.push_back(mark + " " + Shown("small_hint_caption"));
            TWindow* hint = Find("small_hint_panel");
            ASSERT_NE(hint, nullptr);
            ASSERT_NE(hint->GetFlags() & TWindow::kEnabled, 0u) << mark << ": the hint shows";
            const TRect at = hint->GetScreenRect();
            // What it must cross: the upper row's left button, or the tip's panel.
            TWindow* under = mark == "left" ? Find("energy_boost") : Find("imgBG");
            ASSERT_NE(under, nullptr);
            TRect both{};
            ASSERT_TRUE(Intersect(at, under->GetScreenRect(), &both)) << mark;
            // The border's stroke (#ffe8a3, 2 px) one pixel inside the hint's left or right edge.
            const int x = mark == "left" ? at.left + 1 : at.right - 2;
            ASSERT_GE(x, both.left);
            ASSERT_LT(x, both.right);
            const standin::TScreenImage frame = Frame();
            int border = 0;
            for (int y = std::max(both.top, at.top + 16); y < std::min(both.bottom, at.bottom - 16);
                 ++y) {
                border += Near(Pixel(frame, x, y), 0xFFE8A3, 40) ? 1 : 0;
            }
            EXPECT_GE(border,
                      std::min(both.bottom, at.bottom - 16) - std::max(both.top, at.top + 16) - 2)
                << mark << ": the hint's border at x " << x;
            testing_fixtures::ExpectGolden(frame, "tests/assets/golden/level3_lower_hint_" + mark +
                                                      ".png");
        });
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("level3_lower_hints.txt", [] {
            ASSERT_NO_FATAL_FAILURE(ChooseLevel(3));
            const auto step = [] {
                const auto* processor =
                    static_cast<GTutorialProcessor*>(LogicalManager().GetTutorialProcessor());
                const GTutorialRun* run = processor->GetCurrent();
                return run != nullptr ? game_harness::Text(run->GetName()) : std::string();
            };
            ASSERT_TRUE(WaitFor([&] { return step() == "powers"; }, 5000));
            ASSERT_TRUE(DrawFor(300));
            // The lower row: the shown power buttons lowest on the screen, left to right.
            std::vector<TWindow*> lower;
            for (const char* name :
                 {"energy_boost", "makeup_power", "hairstyle_power", "poise_power"}) {
                TWindow* button = Find(name);
                ASSERT_NE(button, nullptr) << name;
                if ((button->GetFlags() & TWindow::kEnabled) == 0) {
                    continue;
                }
                if (!lower.empty() &&
                    button->GetScreenRect().top > lower.front()->GetScreenRect().top) {
                    lower.clear();
                }
                if (lower.empty() ||
                    button->GetScreenRect().top == lower.front()->GetScreenRect().top) {
                    lower.push_back(button);
                }
            }
            ASSERT_EQ(lower.size(), 2u);
            const char* const marks[] = {"left", "tip"};
            for (size_t i = 0; i < lower.size(); ++i) {
                const TRect rect = lower[i]->GetScreenRect();
                const std::string at = std::to_string((rect.left + rect.right) / 2) + " " +
                                       std::to_string((rect.top + rect.bottom) / 2);
                ASSERT_TRUE(Play("at 0: move " + at + "\nat 20: move " + at));
                ASSERT_TRUE(DrawFor(600));
                Mark(marks[i]);
            }
        }));
        EXPECT_EQ(marks, (std::vector<std::string>{"left Make-up rush", "tip Poise glow"}));
    });
}

// Level 2's shop with 124 to spend: the make-up seat bought (24 left), the singers' training
// (120) clicked. Its dialog greys "Buy" and says what is missing; Enter closes it as Esc does and
// nothing is bought; the training still shows its hint on hover and opens its dialog again.
// (Buy was offered, closed the dialog with nothing said, and the item answered nothing after.)
TEST_F(TShellMomentsTest, TheShopRefusesWhatTheMoneyDoesNotCoverAndKeepsTheItem) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartWithLevelOneWon(124));
        std::vector<std::string> marks;
        OnMark([&marks](const std::string& mark) {
            marks.push_back(mark + " " + Top());
            if (mark == "short") {
                EXPECT_EQ(Shown("price"), "Price: 120");
                EXPECT_EQ(Shown("short"), "You have 24: 96 more to earn first.");
                TWindow* buy = Find("buy_ok");
                ASSERT_NE(buy, nullptr);
                EXPECT_EQ(buy->GetFlags() & TWindow::kEnabled, 0u) << "Buy greyed";
                TWindow* greyed = Find("buy_dis");
                ASSERT_NE(greyed, nullptr);
                EXPECT_NE(greyed->GetFlags() & TWindow::kEnabled, 0u);
                const standin::TScreenImage frame = Frame();
                // The greyed button's face (menu/button_disabled.png) where Buy stood.
                const TRect at = greyed->GetScreenRect();
                EXPECT_TRUE(Near(Pixel(frame, at.left + 20, at.top + 32), 0x9A8A92, 24))
                    << std::hex << Pixel(frame, at.left + 20, at.top + 32);
                testing_fixtures::ExpectGolden(frame, "tests/assets/golden/level2_buy_short.png");
            } else if (mark == "hover") {
                auto* hint = static_cast<GHintPanel*>(Find("hint_panel"));
                ASSERT_NE(hint, nullptr);
                EXPECT_TRUE(hint->IsShown());
                EXPECT_EQ(Shown("hint_caption"), "Singing lessons");
            }
        });
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("level2_buy_short.txt", [] {
            ASSERT_NO_FATAL_FAILURE(OpenLevelTwo());
            ASSERT_NO_FATAL_FAILURE(Buy("makeup_seat"));
            ASSERT_EQ(Top(), "game");
            ClickAt("girl_upgrade_1", -30);
            ASSERT_TRUE(RunFor(60));
            ASSERT_TRUE(DrawFor(100));
            Mark("short");
            Key(13);
            ASSERT_TRUE(RunFor(200));
            const std::string at = At("girl_upgrade_1", -30);
            ASSERT_TRUE(Play("at 0: move 400 300\nat 40: move " + at + "\nat 60: move " + at));
            ASSERT_TRUE(DrawFor(200));
            Mark("hover");
            ClickAt("girl_upgrade_1", -30);
            ASSERT_TRUE(RunFor(60));
            Mark("again");
            Key(27);
        }));
        EXPECT_EQ(marks, (std::vector<std::string>{"short buy", "hover game", "again buy"}));
        EXPECT_EQ(Top(), "game");
        EXPECT_EQ(GPlayerInfo::Instance()->GetMoney(), 24);
        ASSERT_NE(Object("girl_upgrade_1"), nullptr);
        EXPECT_NE(Object("girl_upgrade_1")->GetStrategy(), nullptr) << "still for sale";
        EXPECT_EQ(Object("girl_upgrade_1")->GetUpgradeLevel(), -1) << "not bought";
    });
}

// Level 2 left and played again: the tips every level shares are there on the second try too.
// Hanna, styled and wanting her make-up, let go on the make-up seat Dora sits on goes back to her
// hair seat, and the tip says why. (A level's reset dropped the shared tips with the level's own,
// and nothing loaded them again: no drag tip, refusal or lost-girl tip showed after the first
// level played since the start.)
TEST_F(TShellMomentsTest, ALevelPlayedAgainStillExplainsADropOnATakenSeat) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartWithLevelOneWon(150));
        std::vector<std::string> marks;
        OnMark([&marks](const std::string& mark) {
            marks.push_back(mark);
            if (mark == "again") {
                EXPECT_EQ(Level()->GetScore(), 0) << "played again from the start";
            } else if (mark == "refused") {
                EXPECT_EQ(Object("hanna")->GetHolder(), Object("hair_seat"));
                EXPECT_EQ(Object("dora")->GetHolder(), Object("makeup_seat"));
                EXPECT_EQ(Current(), "refused_seat_taken");
                EXPECT_EQ(TipShown(), "That seat is taken. Take her to a free seat of the same "
                                      "kind, or move the girl there on first.");
                testing_fixtures::ExpectGolden(Frame(),
                                               "tests/assets/golden/level2_again_seat_taken.png");
            }
        });
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("level2_again_seat_taken.txt", [] {
            ASSERT_NO_FATAL_FAILURE(OpenLevelTwo());
            ASSERT_NO_FATAL_FAILURE(Buy("makeup_seat"));
            ASSERT_NO_FATAL_FAILURE(StartShow());
            ASSERT_TRUE(RunFor(1000));
            // Left through the pause's "Menu" and chosen again from the level choice.
            ASSERT_TRUE(Play("at 0: key 27"));
            Turn();
            Turn();
            ASSERT_EQ(Top(), "pause");
            Click("menu");
            Key(13);
            ASSERT_EQ(Top(), "mainmenu");
            Click("play");
            Click("level_2");
            ASSERT_TRUE(RunFor(60));
            ASSERT_EQ(Top(), "game");
            ASSERT_EQ(GameState(), 1) << "the upgrade phase again";
            Mark("again");
            ASSERT_NO_FATAL_FAILURE(StartShow());
            ASSERT_NO_FATAL_FAILURE(ServeOn("dora", "makeup_seat", "makeup"));
            ASSERT_NO_FATAL_FAILURE(ServeOn("hanna", "hair_seat", "hairstyle"));
            ASSERT_TRUE(
                WaitFor([] { return Wish("hanna") == "makeup" && Current().empty(); }, 20000));
            Drag("hanna", "dora", -40);
            ASSERT_TRUE(DrawFor(600));
            Mark("refused");
        }));
        EXPECT_EQ(marks, (std::vector<std::string>{"again", "refused"}));
    });
}

// The mouse resting on a girl shows the hand (kind 2); the level left through the pause's "Menu"
// with the mouse still there, the main menu shows the arrow again. (The hand stayed over the menu.)
TEST_F(TShellMomentsTest, TheMenuAfterALevelShowsTheArrow) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartAsPlayerReaching(2));
        std::vector<std::string> marks;
        OnMark([&marks](const std::string& mark) {
            // The frames do not hold the cursor: the kind the game last set is what shows.
            marks.push_back(mark + " " + Top() + " " +
                            std::to_string(LogicalManager().GetCursorKind()));
        });
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("menu_after_level.txt", [] {
            ASSERT_NO_FATAL_FAILURE(ChooseLevel(2));
            ASSERT_TRUE(WaitFor([] { return Wish("dora") == "makeup"; }, 20000));
            const std::string at = At("dora", -50);
            ASSERT_TRUE(Play("at 0: move " + at + "\nat 20: move " + at));
            ASSERT_TRUE(RunFor(100));
            Mark("hover");
            ASSERT_TRUE(Play("at 0: key 27"));
            Turn();
            Turn();
            Click("menu");
            Key(13);
            ASSERT_TRUE(Play("at 0: move 280 390\nat 20: move 280 390"));
            ASSERT_TRUE(RunFor(100));
            Mark("menu");
        }));
        EXPECT_EQ(marks, (std::vector<std::string>{"hover game 2", "menu mainmenu 0"}));
    });
}

} // namespace
} // namespace assets_test
