// What the player sees of the part selector and of a girl at moments that the recorded runs of
// the levels pass without looking at them: demo level 3 played from the first menu, the selector
// opened at a second station, a girl back from her first judging for another round.
#include "game/visual/GVObject.h"
#include "platform/win32/mmsystem.h"
#include "tests/assets/playthrough_fixture.h"
#include "tests/fixtures/golden.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace assets_test {
namespace {

class TDemoLooksTest : public TDemoPlaythroughTest {
protected:
    static bool Enabled(const char* name) {
        TWindow* window = Find(name);
        return window != nullptr && (window->GetFlags() & TWindow::kEnabled) != 0;
    }

    // The girl's visual child at the path of child ids, or null.
    static GVObject* VisualPart(const std::string& girl, std::initializer_list<const char*> path) {
        GGameObject* object = Object(girl);
        GVObject* visual = object != nullptr ? object->GetVisual() : nullptr;
        for (const char* id : path) {
            visual = visual != nullptr ? visual->GetChild(id) : nullptr;
        }
        return visual;
    }

    // Whether the part is drawn, as the last frame put it: its own state combined with its
    // parents'.
    static bool Drawn(const std::string& girl, std::initializer_list<const char*> path) {
        GVObject* part = VisualPart(girl, path);
        EXPECT_NE(part, nullptr) << girl;
        return part != nullptr && part->GetWorldData().mVisible != 0;
    }
};

// Amber styled through the selector leaves its preview and mood line at a hair style; Bianca's
// make-up selector then opens with neither, and shows its own once one of its parts is hovered.
// Amber, judged once, comes back for her second round in her own look: her figure with her hair
// at her own size, the face of her verdict (twice her size) gone.
TEST_F(TDemoLooksTest, LevelThreeSecondStationAndSecondRoundShowTheirOwn) {
    RunGame([](TPlatform*, GGameMain&) {
        ASSERT_NO_FATAL_FAILURE(StartAsPlayerReaching(3));
        std::vector<std::string> marks;
        OnMark([&marks](const std::string& mark) {
            if (mark.rfind("judges_", 0) != 0) {
                marks.push_back(mark);
            }
            if (mark == "makeup_selector") {
                EXPECT_FALSE(Enabled("current_part")) << "the hair style hovered before";
                EXPECT_FALSE(Enabled("mood_panel"));
                EXPECT_EQ(Shown("selector_mood"), "");
                testing_fixtures::ExpectGolden(Frame(),
                                               "tests/assets/golden/level3_makeup_selector.png");
            } else if (mark == "makeup_hovered") {
                EXPECT_TRUE(Enabled("current_part"));
                // The white line stands on its panel: it reads on the cream floor.
                EXPECT_TRUE(Enabled("mood_panel"));
                const std::string mood = Shown("selector_mood");
                EXPECT_TRUE(mood == "I love it!" || mood == "Hmm..." || mood == "Oh no...") << mood;
                testing_fixtures::ExpectGolden(Frame(), "tests/assets/golden/level3_mood.png");
            } else if (mark == "back") {
                EXPECT_EQ(Wish("amber"), "judging_b");
                EXPECT_TRUE(Drawn("amber", {"girl"}));
                EXPECT_TRUE(Drawn("amber", {"girl", "hair"}));
                EXPECT_FALSE(Drawn("amber", {"zoom"})) << "the verdict's face";
                testing_fixtures::ExpectGolden(Frame(),
                                               "tests/assets/golden/level3_judged_once.png");
            }
        });
        ASSERT_NO_FATAL_FAILURE(PlayInputFile("level3_second_round.txt", [] {
            ASSERT_NO_FATAL_FAILURE(ChooseLevel(3));
            ASSERT_NO_FATAL_FAILURE(Style("amber"));
            ASSERT_NO_FATAL_FAILURE(ToJudges("amber"));
            ClickAt("judging_door", -50);
            ASSERT_TRUE(WaitFor([] { return Wish("bianca") == "makeup"; }, 20000));
            Drag("bianca", "makeup_seat", -10);
            ClickAt("bianca", -50);
            ASSERT_TRUE(WaitFor([] { return Top() == "SelectorModalWindow"; }, 20000));
            ASSERT_TRUE(DrawFor(600));
            Mark("makeup_selector");
            TWindow* part = Find("select_part_0");
            ASSERT_NE(part, nullptr);
            const TRect rect = part->GetScreenRect();
            const std::string at = std::to_string((rect.left + rect.right) / 2) + " " +
                                   std::to_string((rect.top + rect.bottom) / 2);
            ASSERT_TRUE(Play("at 0: move " + at));
            ASSERT_TRUE(DrawFor(100));
            Mark("makeup_hovered");
            Click("select_part_0");
            ASSERT_EQ(Top(), "game");
            // Judged, she goes out and comes in again once the others have freed a place on the
            // benches, and asks for the judges' second round.
            const std::vector<std::string> others = {"bianca", "hanna", "dora", "iris", "erin"};
            sSelectorMarked = true;
            const DWORD begun = timeGetTime();
            while (Wish("amber") != "judging_b" && timeGetTime() - begun < 60000) {
                if (!ServeNext(others)) {
                    ASSERT_TRUE(RunFor(100));
                }
                ASSERT_FALSE(HasFatalFailure());
            }
            ASSERT_EQ(Wish("amber"), "judging_b");
            ASSERT_TRUE(DrawFor(300));
            Mark("back");
        }));
        EXPECT_EQ(marks, (std::vector<std::string>{"makeup_selector", "makeup_hovered", "back"}));
    });
}

} // namespace
} // namespace assets_test
