// The goal indicator over a fixture score panel on the game harness: what the panel shows as the
// score moves, the two celebrations and their blinking, and the same without a score bar.

#include "engine/ui/text.h"
#include "game/shell/GGoalIndicator.h"
#include "game/shell/TProgressBar.h"
#include "game/visual/TPSimple.h"
#include "tests/game/game_harness.h"

#include <gmock/gmock.h>

namespace goalindicator_test {

using namespace game_harness;
using testing::ElementsAre;

// `bar` is the score bar's definition, or empty.
std::string PanelScreen(const std::string& bar) {
    // Builds the Lua screen script for the fixture: a 'game' window whose 'score_panel' holds the
    // bar text, the goal bar, and the texts and captions the indicator drives, plus a 'score_glow'
    // particle window. The bar text is pasted just before 'goal_progress', so a non-empty one must
    // end in ", " as kScoreBar does. An empty one gives a panel with no 'score_progress'.
    return "SetWindowName('game')\nMakeDialog({ Window({ name = 'score_panel', w = 300, h = 100, " +
           bar +
           "ProgressBar({ name = 'goal_progress', w = 200, h = 4 }), "
           "Text({ name = 'score_number', w = 50, h = 20 }), "
           "Text({ name = 'score_number_up', w = 50, h = 20 }), "
           "Text({ name = 'goal_reach_txt', w = 50, h = 20 }), "
           "Window({ name = 'expert_reach_txt', w = 50, h = 20 }), "
           "Text({ name = 'goal_number', w = 50, h = 20 }), "
           "Text({ name = 'bess_distance_number', w = 50, h = 20 }), "
           "Text({ name = 'goal_mode_name', w = 50, h = 20 }) }), "
           "TPSimple({ name = 'score_glow', w = 10, h = 10 }) })\n";
}

// Ends in ", " so PanelScreen can splice it in front of the next entry.
const char kScoreBar[] = "ProgressBar({ name = 'score_progress', w = 200, h = 4 }), ";

// The string table the game reads: 'goal_txt' and 'expert_goal' give "Goal" and "Expert", the
// captions the tests expect in 'goal_mode_name' before and after the expert score.
const char kStrings[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Workbook><Worksheet Name=\"strings\"><Table>\n"
    "<Row><Cell><Data>windowtitle</Data></Cell><Cell><Data>Fixture Title</Data></Cell></Row>\n"
    "<Row><Cell><Data>goal_txt</Data></Cell><Cell><Data>Goal</Data></Cell></Row>\n"
    "<Row><Cell><Data>expert_goal</Data></Cell><Cell><Data>Expert</Data></Cell></Row>\n"
    "</Table></Worksheet></Workbook>\n";

// Records callbacks in call order, so a test can check that "goal" comes before "expert" when one
// score passes both.
struct TListener final : GGoalListener {
    std::vector<std::string> events;
    void OnGoalReached() override { events.emplace_back("goal"); }
    void OnExpertReached() override { events.emplace_back("expert"); }
};

class TGoalIndicatorTest : public TGameHarness {
protected:
    // Returns the text of a TText window. Any other window, or none, gives "no text <name>", so a
    // wrong name fails the comparison with that name in the message instead of dereferencing null.
    static std::string Shown(const char* name) {
        TWindow* window = Find(name);
        return window != nullptr && window->IsKindOf(TText::ClassId())
                   ? Text(static_cast<TText*>(window)->GetText())
                   : "no text " + std::string(name);
    }

    // Visibility here is the kEnabled flag, and a window that is not found counts as hidden.
    static bool Visible(const char* name) {
        TWindow* window = Find(name);
        return window != nullptr && (window->GetFlags() & TWindow::kEnabled) != 0;
    }

    // The glow's particle script's "gActive", as 1, 0 or -1 for nil.
    static int Glow() {
        // The cast relies on 'score_glow' being a TPSimple, which PanelScreen always defines.
        auto* glow = static_cast<TPSimple*>(Find("score_glow"));
        TScript* script = glow->GetParticles().GetScript();
        // -2 marks particles with no script, apart from the three values the Lua probe can give.
        if (script == nullptr) {
            return -2;
        }
        // The probe maps nil to -1, a truthy gActive to 1 and false to 0. It stores the result in
        // a global because the result is read back through GetGlobalNumber.
        script->DoLuaString("gActiveSeen = gActive == nil and -1 or (gActive and 1 or 0)");
        return static_cast<int>(script->GetGlobalNumber("gActiveSeen"));
    }

    // The strings are written before any game runs, so every RunPanel call starts with the
    // captions available.
    void SetUp() override {
        TGameHarness::SetUp();
        mGame.Write("assets/strings.xml", kStrings);
    }

    // Writes the panel as the first screen and runs body inside the game callback. The ASSERT_EQ
    // there returns only from that lambda, so body is skipped when the top window is not 'game'.
    void RunPanel(const std::string& bar, const std::function<void()>& body) {
        mGame.Write("assets/scripts/panel.lua", PanelScreen(bar));
        RunGame(
            [&](TPlatform*, GGameMain&) {
                ASSERT_EQ(Top(), "game");
                body();
            },
            {{"firstscreen", "scripts/panel.lua"}});
    }
};

TEST_F(TGoalIndicatorTest, AttachingShowsTheStartingGoalsAndHidesTheCaptions) {
    RunPanel(kScoreBar, [] {
        GGoalIndicator indicator;
        TListener listener;
        indicator.Attach(Find("score_panel"), &listener);
        // Before any SetGoals the indicator holds goal 50 and expert 100.
        EXPECT_EQ(indicator.GetGoal(), 50);
        EXPECT_EQ(indicator.GetExpert(), 100);
        EXPECT_EQ(Shown("goal_number"), "50");
        EXPECT_EQ(Shown("score_number"), "0");
        EXPECT_EQ(Shown("goal_mode_name"), "Goal");
        EXPECT_EQ(Shown("bess_distance_number"), "0");
        // The score-up text and both captions stay hidden until a celebration shows them.
        for (const char* hidden : {"score_number_up", "goal_reach_txt", "expert_reach_txt"}) {
            EXPECT_FALSE(Visible(hidden)) << hidden;
        }
        // The goal bar's maximum is the expert score and its value the goal: 100 and 50 here, then
        // 60 and 30 after SetGoals(30, 60).
        auto* goalBar = static_cast<TProgressBar*>(Find("goal_progress"));
        EXPECT_EQ(goalBar->GetMaximum(), 100.0f);
        EXPECT_EQ(goalBar->GetValue(), 50.0f);

        indicator.SetGoals(30, 60);
        EXPECT_EQ(Shown("goal_number"), "30");
        // The score bar takes the expert score as its maximum.
        EXPECT_EQ(static_cast<TProgressBar*>(Find("score_progress"))->GetMaximum(), 60.0f);
        EXPECT_EQ(goalBar->GetValue(), 30.0f);
        // A negative score is shown clamped to 0 and fires no celebration.
        indicator.SetScore(-7);
        EXPECT_EQ(Shown("score_number"), "0") << "a negative score shows as 0";
        EXPECT_TRUE(listener.events.empty());
    });
}

// With and without the score bar the celebrations happen the same way: the score is compared
// with 0 and the expert score directly when the panel has no bar.
TEST_F(TGoalIndicatorTest, AJumpPastTheExpertScoreCelebratesBothInOrder) {
    // Runs the same checks twice; the empty string gives a panel with no 'score_progress'.
    for (const std::string& bar : {std::string(kScoreBar), std::string()}) {
        SCOPED_TRACE(bar.empty() ? "without a score bar" : "with a score bar");
        // bar is captured by reference, and the loop variable lives until RunPanel returns.
        RunPanel(bar, [&bar] {
            GGoalIndicator indicator;
            TListener listener;
            indicator.Attach(Find("score_panel"), &listener);
            indicator.SetGoals(50, 100);
            // 30 is under the goal 50, so nothing fires, and the score-up text mirrors the score.
            indicator.SetScore(30);
            EXPECT_TRUE(listener.events.empty());
            EXPECT_EQ(Shown("score_number"), "30");
            EXPECT_EQ(Shown("score_number_up"), "30");
            if (!bar.empty()) {
                EXPECT_EQ(static_cast<TProgressBar*>(Find("score_progress"))->GetValue(), 30.0f);
            }

            // 130 passes both 50 and 100 in one call, and both callbacks fire in that order.
            indicator.SetScore(130);
            EXPECT_THAT(listener.events, ElementsAre("goal", "expert"));
            EXPECT_TRUE(indicator.IsGoalReached());
            EXPECT_TRUE(indicator.IsExpertReached());
            EXPECT_EQ(Shown("goal_number"), "100") << "the goal text names the expert score";
            EXPECT_EQ(Shown("goal_mode_name"), "Expert");
            EXPECT_FALSE(Visible("goal_reach_txt")) << "the expert caption replaces it";
            EXPECT_TRUE(Visible("expert_reach_txt"));
            EXPECT_EQ(Glow(), 1);
            if (!bar.empty()) {
                // The bar's value stops at its maximum of 100, though the score is 130.
                EXPECT_EQ(static_cast<TProgressBar*>(Find("score_progress"))->GetValue(), 100.0f);
            }

            // The same score again changes nothing.
            indicator.SetScore(130);
            EXPECT_EQ(listener.events.size(), 2u);
            // No tick has run yet, so the countdown is still at its full kBlinkTicks.
            EXPECT_EQ(indicator.GetBlinkCountdown(), GGoalIndicator::kBlinkTicks);

            // The score-up text blinks for 100 ticks: hidden while countdown / 5 is odd.
            int changes = 0;
            // Each tick compares visibility with the previous tick. The quotient countdown / 5
            // steps down once every five ticks, so 100 ticks give 20 flips.
            bool shown = Visible("score_number_up");
            for (int tick = 0; tick < GGoalIndicator::kBlinkTicks; ++tick) {
                indicator.Tick();
                changes += Visible("score_number_up") != shown ? 1 : 0;
                shown = Visible("score_number_up");
            }
            EXPECT_EQ(changes, 20);
            EXPECT_TRUE(Visible("expert_reach_txt")) << "until the countdown has run out";
            // One tick past kBlinkTicks ends the celebration: the caption is hidden and the glow's
            // gActive goes false.
            indicator.Tick();
            EXPECT_FALSE(Visible("expert_reach_txt"));
            EXPECT_EQ(Glow(), 0);
        });
    }
}

TEST_F(TGoalIndicatorTest, TheGoalAloneAndTheDistance) {
    RunPanel(kScoreBar, [] {
        GGoalIndicator indicator;
        // A null listener is allowed: the reached flags and captions still change, with no
        // callbacks.
        indicator.Attach(Find("score_panel"), nullptr);
        // 60 passes the starting goal 50 but not the expert 100, so only the goal caption shows.
        indicator.SetScore(60);
        EXPECT_TRUE(indicator.IsGoalReached());
        EXPECT_FALSE(indicator.IsExpertReached());
        EXPECT_TRUE(Visible("goal_reach_txt"));
        EXPECT_FALSE(Visible("expert_reach_txt"));
        // New goals let both celebrations happen again, and end the one still running, which
        // went on over the next level when its level ended within the blink.
        indicator.Tick();
        // Checked so that the SetGoals below has a running blink to end.
        EXPECT_TRUE(Visible("score_number_up"));
        // Raising the goals to 80 and 200 clears the reached flags, zeroes the countdown, hides
        // the score-up text and captions, and turns the glow off, while the score stays 60.
        indicator.SetGoals(80, 200);
        EXPECT_FALSE(indicator.IsGoalReached());
        EXPECT_EQ(Shown("goal_mode_name"), "Goal");
        EXPECT_EQ(indicator.GetBlinkCountdown(), 0);
        for (const char* hidden : {"score_number_up", "goal_reach_txt", "expert_reach_txt"}) {
            EXPECT_FALSE(Visible(hidden)) << hidden;
        }
        EXPECT_EQ(Glow(), 0);

        // Distances accumulate: 2.5 + 1.75 = 4.25, shown as "4".
        indicator.AddDistance(2.5f);
        indicator.AddDistance(1.75f);
        EXPECT_EQ(Shown("bess_distance_number"), "4");
        // A negative amount resets the distance to 0 but leaves the last shown text.
        indicator.AddDistance(-1.0f);
        EXPECT_EQ(indicator.GetDistance(), 0.0f);
        EXPECT_EQ(Shown("bess_distance_number"), "4") << "the reset leaves the text";
        // After the reset, 1.0 counts from 0 and shows "1".
        indicator.AddDistance(1.0f);
        EXPECT_EQ(Shown("bess_distance_number"), "1");
    });
}

} // namespace goalindicator_test
