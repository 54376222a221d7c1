// What the hall's shop offers from level to level: what the player bought stays in the later
// levels' halls, what was not bought is still on offer there, and a level with nothing left to
// sell starts without its upgrade phase.
#include "tests/assets/playthrough_fixture.h"
#include "tests/fixtures/golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace assets_test {
namespace {

// Everything the demo sells up to level 4, bought on level 2 and improved on level 3.
constexpr const char* kAllBought =
    "UpgradeBuyed('makeup_seat', 0, 2, 1) UpgradeBuyed('assistant', 0, 2, 1) "
    "UpgradeBuyed('pacifier_container', 0, 2, 1) UpgradeBuyed('makeup_seat', 0, 3, 2) "
    "UpgradeBuyed('assistant', 0, 3, 2) UpgradeBuyed('pacifier_container', 0, 3, 2) ";

class TDemoShopTest : public TDemoPlaythroughTest {
protected:
    // A player with the levels before `level` won (450 to spend) and the purchases made before;
    // the level chosen from the level choice: the upgrade phase on top, or the level-goal dialog
    // when nothing is for sale.
    static void OpenLevel(int level, const std::string& bought) {
        AddPlayer("Tester");
        ASSERT_TRUE(RunFor(800));
        ASSERT_EQ(Top(), "mainmenu");
        std::string progress;
        for (int won = 1; won < level; ++won) {
            progress += "LevelCompleted(" + std::to_string(won) + ", 150, 1) ";
        }
        Script()->DoLuaString((progress + bought + "CPP_WriteGO()").c_str());
        GPlayerInfo::Instance()->SetUserValue(str::FromFormat("tutorial_%02d", level), 1);
        Click("play");
        ASSERT_EQ(Top(), "levels");
        Click(("level_" + std::to_string(level)).c_str());
        ASSERT_TRUE(RunFor(60));
    }

    static std::vector<std::string> OnSale() {
        std::vector<std::string> names;
        for (GGameObject* object : Level()->GetObjects()) {
            if (object != nullptr && object->GetStrategy() != nullptr) {
                names.push_back(game_harness::Text(object->GetName()));
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The make-up seat and the assistant bought on level 2: level 3 opens its shop with the assistant
// in the hall and her training, the seat's lighted mirror and the pacifiers for sale; she stays for
// the show. (Level 3's hall had no assistant and nothing the shop sold but the mirror, which looks
// no different from the seat bought.)
TEST_F(TDemoShopTest, WhatWasBoughtOnLevelTwoStaysInLevelThreesHallBesideWhatIsForSale) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(OpenLevel(
            3, "UpgradeBuyed('makeup_seat', 100, 2, 1) UpgradeBuyed('assistant', 150, 2, 1) "));
        ASSERT_EQ(Top(), "game");
        ASSERT_EQ(GameState(), 1) << "the upgrade phase";
        EXPECT_EQ(OnSale(),
                  (std::vector<std::string>{"assistant", "makeup_seat", "pacifier_container"}));
        ASSERT_NE(Object("assistant"), nullptr) << "bought on level 2";
        EXPECT_EQ(Object("assistant")->GetUpgradeLevel(), 0);
        std::vector<std::string> marks;
        OnMark([&marks](const std::string& mark) {
            marks.push_back(mark);
            const standin::TScreenImage frame = Frame();
            // The assistant stands drawn over the floor by the pacifiers' basket.
            standin::TScreenImage background;
            ASSERT_TRUE(standin::ReadPng(
                (testing_fixtures::SourceDir() / "assets/backgrounds/level_03.png").string(),
                &background));
            const int at = 478 * 800 + 720;
            EXPECT_NE(frame.pixels[at] & 0xFFFFFFu, background.pixels[at] & 0xFFFFFFu);
            testing_fixtures::ExpectGolden(frame, "tests/assets/golden/level3_shop.png");
        });
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("level3_shop.txt", [] {
            ASSERT_TRUE(DrawFor(600));
            Mark("shop");
            Click("start_show");
            ASSERT_TRUE(RunFor(60));
            ASSERT_EQ(Top(), "levelgoal");
            Key(13);
        }));
        EXPECT_EQ(marks, std::vector<std::string>{"shop"});
        ASSERT_EQ(GameState(), 2);
        EXPECT_NE(Object("assistant"), nullptr) << "she stays for the show";
        EXPECT_NE(Object("makeup_seat"), nullptr);
        for (const char* pacifier : {"pacifier_1", "pacifier_2", "pacifier_3"}) {
            EXPECT_EQ(Object(pacifier), nullptr) << pacifier << " not bought";
        }
    });
}

// Levels 3 and 4 keep what was bought and offer what was not; with everything bought, level 4
// has nothing to sell and opens on its goal, the purchases in the hall.
TEST_F(TDemoShopTest, ALevelOffersWhatIsLeftToBuyAndSkipsItsShopWhenNothingIs) {
    struct TCase {
        int level;
        std::string bought;
        std::vector<std::string> onSale;
    };
    const TCase cases[] = {
        {3, "", {"assistant", "makeup_seat", "pacifier_container"}},
        {4,
         "UpgradeBuyed('makeup_seat', 100, 2, 1) ",
         {"assistant", "makeup_seat", "pacifier_container"}},
        {4, kAllBought, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " after " + c.bought);
        RunGame([&c](TPlatform*, GGameMain&) {
            ASSERT_NO_FATAL_FAILURE(OpenLevel(c.level, c.bought));
            if (c.onSale.empty()) {
                EXPECT_EQ(Top(), "levelgoal") << "no upgrade phase";
                Key(13);
            } else {
                ASSERT_EQ(Top(), "game");
                ASSERT_EQ(GameState(), 1) << "the upgrade phase";
                EXPECT_EQ(OnSale(), c.onSale);
                Click("start_show");
                ASSERT_TRUE(RunFor(60));
                Key(13);
            }
            ASSERT_EQ(Top(), "game");
            ASSERT_EQ(GameState(), 2);
            const bool all = c.onSale.empty();
            EXPECT_EQ(Object("assistant") != nullptr, all);
            EXPECT_EQ(Object("pacifier_1") != nullptr, all);
            if (all && Object("assistant") != nullptr) {
                EXPECT_EQ(Object("makeup_seat")->GetUpgradeLevel(), 1);
                EXPECT_EQ(Object("assistant")->GetUpgradeLevel(), 1);
            }
        });
    }
}

} // namespace
} // namespace assets_test
