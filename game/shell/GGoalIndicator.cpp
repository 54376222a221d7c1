/*
 * Follows a score against a goal and an expert target on a panel of named child windows. Attach
 * finds the children once and resets everything; SetGoals starts a new level's goals; SetScore
 * updates the numbers and the bar, and starts a celebration the first time the goal and the expert
 * target are passed. A celebration runs on mBlinkCountdown, so Tick must be called every frame to
 * blink the raised score and later hide the captions and glow. AddDistance keeps a separate
 * running distance. Every child may be missing, and each use checks for null.
 */
#include "game/shell/GGoalIndicator.h"

#include "engine/script/lua/luanumber.h"
#include "engine/ui/text.h"
#include "engine/ui/window.h"
#include "game/common/StringTableText.h"
#include "game/shell/TProgressBar.h"
#include "game/visual/TPSimple.h"
#include "game/world/GSoundEffects.h"

#include <algorithm>

namespace {

template <class TKind>
TKind* FindKind(TWindow* parent, const char* name, TWindowClassId id) {
    // A missing parent or a child of another kind both give null.
    TWindow* found = parent != nullptr ? parent->FindChild(name, -1) : nullptr;
    return found != nullptr && found->IsKindOf(id) ? static_cast<TKind*>(found) : nullptr;
}

TText* FindText(TWindow* parent, const char* name) {
    return FindKind<TText>(parent, name, TText::ClassId());
}

void Show(TWindow* window, bool show) {
    if (window != nullptr) {
        const uint32_t flags = window->GetFlags();
        // Hiding sets the flags to 0, which clears every flag and not just kEnabled.
        window->SetFlags(show ? flags | TWindow::kEnabled : 0);
    }
}

void ShowNumber(TText* text, int number) {
    if (text != nullptr) {
        text->SetText(str::FromFormat("%d", number));
    }
}

void PlaySound(const char* name) {
    if (GSoundEffects* effects = GSoundEffects::Instance()) {
        effects->Play(name);
    }
}

} // namespace

void GGoalIndicator::Attach(TWindow* panel, GGoalListener* listener) {
    mBlinkCountdown = 0;
    mListener = listener;
    // Only a progress bar made by name can be one here.
    mScoreBar = FindKind<TCustomProgressBar>(panel, "score_progress", TProgressBar::ClassId());
    mGoalBar = FindKind<TCustomProgressBar>(panel, "goal_progress", TProgressBar::ClassId());
    mScoreText = FindText(panel, "score_number");
    mScoreUpText = FindText(panel, "score_number_up");
    mGoalCaption = FindKind<TWindow>(panel, "goal_reach_txt", TWindow::ClassId());
    mExpertCaption = FindKind<TWindow>(panel, "expert_reach_txt", TWindow::ClassId());
    // The glow is looked up in the panel's modal parent rather than in the panel itself.
    TWindow* modal = panel != nullptr ? panel->GetModalParent() : nullptr;
    mGlow = FindKind<TPSimple>(modal, "score_glow", TPSimple::ClassId());
    mGoalText = FindText(panel, "goal_number");
    mDistanceText = FindText(panel, "bess_distance_number");
    mModeText = FindText(panel, "goal_mode_name");
    Show(mScoreUpText, false);
    Show(mGoalCaption, false);
    Show(mExpertCaption, false);
    // Defaults until the level sets its own goals: the bar covers 0 to 100 with its goal mark at
    // 50.
    SetGoals(50, 100);
    SetScore(0);
    mDistance = 0.0f;
    AddDistance(0.0f);
}

void GGoalIndicator::SetGoals(int goal, int expert) {
    // New goals are a new level: a celebration of the last one still running (its level ended
    // within the blink) would go on over them.
    mBlinkCountdown = 0;
    Show(mScoreUpText, false);
    EndBlink();
    mExpert = expert;
    mGoalReached = 0;
    mExpertReached = 0;
    ShowNumber(mGoalText, goal);
    if (mModeText != nullptr) {
        mModeText->SetText(StringTableText("goal_txt"));
    }
    if (mScoreBar != nullptr) {
        // Both bars span 0 to the expert score, so the goal bar's value marks where the goal sits
        // on the score bar.
        mScoreBar->SetRange(0.0f, static_cast<float>(expert));
    }
    if (mGoalBar != nullptr) {
        mGoalBar->SetRange(0.0f, static_cast<float>(expert));
        mGoalBar->SetValue(static_cast<float>(goal));
    }
    mGoal = goal;
}

float GGoalIndicator::Minimum() const {
    return mScoreBar != nullptr ? mScoreBar->GetMinimum() : 0.0f;
}

float GGoalIndicator::Maximum() const {
    return mScoreBar != nullptr ? mScoreBar->GetMaximum() : static_cast<float>(mExpert);
}

void GGoalIndicator::SetScore(int score) {
    if (mScoreText != nullptr) {
        // Negative scores are shown as 0. The raised text is only written when the main score text
        // exists.
        ShowNumber(mScoreText, std::max(score, 0));
        ShowNumber(mScoreUpText, std::max(score, 0));
    }
    const auto value = static_cast<float>(score);
    // With the bar's minimum at 0, a negative score updates only the texts.
    if (value < Minimum()) {
        return;
    }
    // Example with goal 50 and expert 100: a score of 60 moves the bar to 60 and reaches the goal
    // once. A score of 120 pins the bar at 100 and reaches the expert target once. If it jumps
    // there directly, both events fire in order, and the expert caption replaces the goal caption.
    if (value >= Maximum()) {
        if (mGoalReached == 0) {
            mGoalReached = 1;
            OnGoalReached();
        }
        if (mExpertReached == 0) {
            if (mScoreBar != nullptr) {
                mScoreBar->SetValue(mScoreBar->GetMaximum());
            }
            OnExpertReached();
            mExpertReached = 1;
        }
        return;
    }
    if (mScoreBar != nullptr) {
        mScoreBar->SetValue(value);
    }
    if (score >= mGoal && mGoalReached == 0) {
        mGoalReached = 1;
        OnGoalReached();
    }
}

void GGoalIndicator::AddDistance(float amount) {
    // A negative amount resets the distance to 0 without rewriting the text.
    if (amount < 0.0f) {
        mDistance = 0.0f;
        return;
    }
    mDistance += amount;
    ShowNumber(mDistanceText, LuaNumberToInt(mDistance));
}

void GGoalIndicator::OnGoalReached() {
    mBlinkCountdown = kBlinkTicks;
    if (mListener != nullptr) {
        mListener->OnGoalReached();
    }
    // After the goal, the panel shows the expert number and mode text as the next target.
    ShowNumber(mGoalText, mExpert);
    if (mModeText != nullptr) {
        mModeText->SetText(StringTableText("expert_goal"));
    }
    Show(mExpertCaption, false);
    Show(mGoalCaption, true);
    SetGlow(true);
    PlaySound("goal_r");
}

void GGoalIndicator::OnExpertReached() {
    mBlinkCountdown = kBlinkTicks;
    if (mListener != nullptr) {
        mListener->OnExpertReached();
    }
    Show(mGoalCaption, false);
    Show(mExpertCaption, true);
    SetGlow(true);
    PlaySound("expert_r");
}

void GGoalIndicator::Tick() {
    if (mBlinkCountdown <= 0) {
        // Once the countdown is used up, every later tick hides the captions and glow again.
        EndBlink();
        return;
    }
    // The raised text toggles every fifth tick. At countdown 10, 10/5 = 2 is even, so it is shown;
    // at 5 it is hidden. The last toggle therefore always hides it.
    if (mScoreUpText != nullptr && mBlinkCountdown % 5 == 0) {
        Show(mScoreUpText, (mBlinkCountdown / 5) % 2 == 0);
    }
    --mBlinkCountdown;
}

void GGoalIndicator::EndBlink() {
    Show(mGoalCaption, false);
    Show(mExpertCaption, false);
    SetGlow(false);
}

void GGoalIndicator::SetGlow(bool on) {
    if (mGlow != nullptr) {
        mGlow->DoLuaString(on ? "gActive = true;" : "gActive = false;");
    }
}
