/*
 * Runs the game screen. It publishes its Lua callbacks at construction. In PostCreate it finds its
 * controls, score labels and fly emitters by name, registers with the logical manager and starts
 * the level named by the main script's gLevelNum and gStageNum. A step counter advanced on each
 * animation tick sequences a level: step 1 opens the upgrade phase; finishing it sets -1, so the
 * next tick reaches 0, shows the goal dialog and jumps to 3; CPP_LoadLevel resets it to 0. The
 * other members are hooks that the manager and level call for power buttons, money, hints, flying
 * scores, the selector and tutorial events.
 */
#include "game/shell/GGameWnd.h"

#include "engine/core/log.h"
#include "engine/media/dxhelpers.h"
#include "engine/media/texture.h"
#include "engine/script/lua/luanumber.h"
#include "engine/system/platform.h"
#include "engine/system/windowsystemlink.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowstyle.h"
#include "game/common/StringTableText.h"
#include "game/common/WindowKind.h"
#include "game/common/WindowScriptState.h"
#include "game/shell/GFlyText.h"
#include "game/shell/GGameCtrl.h"
#include "game/shell/GHintPanel.h"
#include "game/shell/GSceneCtrl.h"
#include "game/shell/GTutorialWindow.h"
#include "game/shell/GTutorialWindowManager.h"
#include "game/shell/StyleTemplate.h"
#include "game/shell/WindowShown.h"
#include "game/visual/GFlyEmitter.h"
#include "game/visual/TPSimple.h"
#include "game/world/GGameData.h"
#include "game/world/GLevel.h"
#include "game/world/GLogicalManager.h"
#include "game/world/GPlayerInfo.h"
#include "game/world/GStudentUpgrade.h"
#include "game/world/GUpgradeData.h"

#include <algorithm>
#include <set>
#include <vector>

namespace {

// Fly emitters are found under this name with indices 0 to FlyEmittersNum - 1.
constexpr char kFlyEmitterTemplate[] = "FlyEmitter_%d";
// Lua run in the main script when the upgrade phase opens: the upgrade and buy panels come up and
// the level panel goes.
constexpr char kUpgradePanels[] =
    "EnableWindow('girl_upgrade_panel', true);EnableWindow('buy_panel', "
    "true);EnableWindow('level_panel', false);";
// Run when the upgrade phase ends: the reverse of kUpgradePanels, plus the judging counter image.
constexpr char kPlayPanels[] =
    "EnableWindow('buy_panel', false); EnableWindow('girl_upgrade_panel', false); "
    "EnableWindow('level_panel', true);EnableWindow('judging_counter_img', true);";
// The girl upgrade's label: its tag's tip meets the right side of the station (48 x 72 over its
// point) half way up, on floor that the benches and seats leave free.
constexpr int kGirlUpgradeLabelDx = 28;
constexpr int kGirlUpgradeLabelDy = -52;
// Shows the upgrade rules dialog once. The flag in gGlobalPlayerInfo is set before the dialog
// opens, so later runs skip it.
constexpr char kUpgradeIntro[] =
    "if (gGlobalPlayerInfo.gUpgradeIntroShow == 0)then gGlobalPlayerInfo.gUpgradeIntroShow = 1; "
    "DoModal('scripts/rule_upgrade.lua'); end;";

// Names past this many are not looked up: a count from a style (a modder's 1e9) must not keep
// the screen from opening.
constexpr int kMaxNumberedWindows = 10000;

// Counts descendants at every depth, not the window itself. Each child adds one if it is of the
// kind, plus its own subtree's count.
int CountKind(const TWindow& window, TWindowClassId classId) {
    int count = 0;
    for (const TWindow* child : window.GetChildren()) {
        count += (child->IsKindOf(classId) ? 1 : 0) + CountKind(*child, classId);
    }
    return count;
}

// The windows of kind T named by the template for 0 to count - 1, in that order, looked up in
// `root`'s subtree. The search ends once every window of that kind there has been found.
template <class T>
std::vector<T*> FindNumbered(TWindow& root, const char* nameTemplate, int count,
                             const char* style) {
    if (count > kMaxNumberedWindows) {
        Log("GGameWnd: %s %d is more than a screen holds; the first %d are looked up", style, count,
            kMaxNumberedWindows);
        count = kMaxNumberedWindows;
    }
    std::vector<T*> found;
    std::set<T*> distinct;
    // Example: with count 50 and three emitters in the subtree, the loop stops as soon as three
    // different ones have turned up, say at i = 2, instead of trying 47 more names.
    const size_t present = static_cast<size_t>(CountKind(root, T::ClassId()));
    for (int i = 0; i < count && distinct.size() < present; ++i) {
        // A missing name or a window of another kind is skipped, so the result can be shorter than
        // count and its positions need not match the indices.
        if (T* window = AsKind<T>(root.FindChild(FormatNameTemplate(nameTemplate, i), -1))) {
            found.push_back(window);
            distinct.insert(window);
        }
    }
    return found;
}

// A global number of the main script, as an int; 0 when there is no script.
int MainNumber(const char* name) {
    TScript* script = WindowScript();
    return script != nullptr ? LuaNumberToInt(script->GetGlobalNumber(name)) : 0;
}

// The selector's modal window: the manager keeps it unowned, so it lets go of it here when the
// window goes without the closing callback (popped with the whole stack on the way to the menu).
class GSelectorModalWindow final : public TModalWindow {
public:
    ~GSelectorModalWindow() override {
        GLogicalManager& manager = GLogicalManager::Instance();
        // Only a pointer that still names this window is cleared, so a newer selector modal stays
        // with the manager.
        if (manager.GetSelectorModal() == this) {
            manager.SetSelectorModal(nullptr);
        }
    }
};

} // namespace

// The three callbacks go to the window script state as it is now, and the same state is kept for
// the destructor to withdraw them. CPP_LoadLevel is published later, in PostCreate.
GGameWnd::GGameWnd() {
    mPublished = WindowScriptState();
    if (mPublished != nullptr) {
        LuaPublish(mPublished, "CPP_OnUpgradeModeFinished", this,
                   &GGameWnd::CPP_OnUpgradeModeFinished);
        LuaPublish(mPublished, "CPP_OnGameWndInitComplete", this,
                   &GGameWnd::CPP_OnGameWndInitComplete);
        LuaPublish(mPublished, "CPP_PressPowerButton", this, &GGameWnd::CPP_PressPowerButton);
    }
}

GGameWnd::~GGameWnd() {
    WithdrawFromWindowScript(this, mPublished);
    GLogicalManager& manager = GLogicalManager::Instance();
    // The level is closed through the control's game data while the control is still known.
    if (mGameCtrl != nullptr && mGameCtrl->GetGameData() != nullptr) {
        mGameCtrl->GetGameData()->CloseLevel();
    }
    // The manager must not reach this window, or the control about to go with it, again.
    if (&manager.GetHooks() == this) {
        manager.SetGameWnd(nullptr);
    }
    mGameCtrl = nullptr;
    mSceneCtrl = nullptr;
    // A hand or drag cursor set over the level's objects must not stay over the menus.
    manager.SetCursor(0);
}

bool GGameWnd::IsKindOf(TWindowClassId id) const {
    return id == ClassId() || TWindow::IsKindOf(id);
}

TWindow* GGameWnd::Create() {
    return new GGameWnd;
}

void GGameWnd::Init(TWindowStyle& style) {
    TWindow::Init(style);
    // The power button grid: the origin, the step between rows (y) and the step between the two
    // columns (x). Each is read once, and is 0 for any name the main script lacks.
    mPowerDeltaY = MainNumber("power_delta_y");
    mPowerBeginY = MainNumber("power_begin_y");
    mPowerBeginX = MainNumber("power_begin_x");
    mPowerDeltaX = MainNumber("power_delta_x");
}

TWindow& GGameWnd::ScreenRoot() {
    // Screen-wide lookups start at the modal parent, or at this window when there is none.
    TWindow* root = GetModalParent();
    return root != nullptr ? *root : *this;
}

TWindow* GGameWnd::FindInScreen(const str& name) {
    return ScreenRoot().FindChild(name, -1);
}

void GGameWnd::PostCreate(TWindowStyle& style) {
    if (mPublished != nullptr) {
        LuaPublish(mPublished, "CPP_LoadLevel", this, &GGameWnd::CPP_LoadLevel);
    }
    TWindow::PostCreate(style);
    // Either control may be missing; every later use checks for null.
    mGameCtrl = AsKind<GGameCtrl>(FindChild("game_ctrl", -1));
    mSceneCtrl = AsKind<GSceneCtrl>(FindChild("scene_ctrl", -1));
    if (TWindow* panel = FindChild("score_panel", -1)) {
        mGoalIndicator.Attach(panel, nullptr);
    }
    GLogicalManager& manager = GLogicalManager::Instance();
    manager.SetGameWnd(this);

    mScoreLabels.clear();
    mWhiteScoreText = nullptr;
    const str labels = style.GetString("ScoreLabelsTemplateName", str());
    const int labelCount = LuaNumberToInt(style.GetNumber("ScoreLabelsNum", 0.0));
    // Labels are looked up only when the style gives both a template and a positive count. A
    // template without one integer conversion is logged and yields no labels. The white score text
    // is found only together with the labels, so without them FlyWhiteScoreText does nothing.
    if (labels.Length() > 0 && labelCount > 0 && !IsNameTemplate(labels.CStr())) {
        Log("GGameWnd: ScoreLabelsTemplateName %s does not hold one integer conversion; no score "
            "labels",
            labels.CStr());
    } else if (labels.Length() > 0 && labelCount > 0) {
        mScoreLabels = FindNumbered<GSmallHintPanel>(ScreenRoot(), labels.CStr(), labelCount,
                                                     "ScoreLabelsNum");
        mWhiteScoreText = AsKind<GFlyText>(FindInScreen("white_score_text"));
    }
    // A FlyEmittersNum of 0 or less yields no emitters, since the loop never runs.
    mFlyEmitters = FindNumbered<GFlyEmitter>(ScreenRoot(), kFlyEmitterTemplate,
                                             LuaNumberToInt(style.GetNumber("FlyEmittersNum", 0.0)),
                                             "FlyEmittersNum");
    mHintPanel = AsKind<GHintPanel>(FindInScreen("hint_panel"));
    mSmallHintPanel = AsKind<GSmallHintPanel>(FindInScreen("small_hint_panel"));
    mMoneyText = AsKind<TText>(FindInScreen("money_account"));
    // Unlike the other texts, this one is searched under this window only, not the whole screen.
    mJudgingCountText = AsKind<TText>(FindChild("judging_count_value", -1));

    const int level = MainNumber("gLevelNum");
    const int stage = MainNumber("gStageNum");
    // The first level starts here; CPP_LoadLevel starts the later ones.
    if (GGameData* data = manager.GetGameData()) {
        data->StartLevel(level, stage);
    }
    ShowLevelCaption(level);
    StartAnimation(kAnimationMs, true, true, false);

    // The state tracks what the glow's script last received. With a glow, it starts off and the
    // glow is told so; without one, it stays true, and SetGuideGlow does nothing anyway.
    mGuideGlowState = true;
    mGuideGlow = AsKind<TPSimple>(FindInScreen("guide_glow"));
    if (mGuideGlow != nullptr) {
        mGuideGlow->DoLuaString("gActive = false;");
        mGuideGlowState = false;
    }
}

void GGameWnd::RunMain(const str& text) {
    if (TScript* script = WindowScript()) {
        script->DoLuaString(text);
    }
}

int GGameWnd::CPP_LoadLevel(int level, int stage) {
    // Reset to 0, so the next tick reaches step 1 and the new level opens with its upgrade phase.
    // Returns 1 only when game data exists and started the level.
    mStepCounter = 0;
    ShowLevelCaption(level);
    GGameData* data = GLogicalManager::Instance().GetGameData();
    return data != nullptr && data->StartLevel(level, stage) ? 1 : 0;
}

void GGameWnd::ShowLevelCaption(int level) {
    if (auto* caption = AsKind<TText>(FindChild("name_level1", -1))) {
        TPlatform* platform = TPlatform::GetInstance();
        TStringTableLink* strings = platform != nullptr ? platform->GetStringTable() : nullptr;
        if (strings != nullptr) {
            // The caption is the string table entry level_caption_N. It stays unchanged without a
            // platform or a string table.
            caption->SetText(strings->GetString(str::FromFormat("level_caption_%d", level)));
        }
    }
    if (TWindow* counter = FindChild("judging_counter_img", -1)) {
        counter->SetFlags(0);
    }
}

bool GGameWnd::OnAnimate() {
    // Trace from 0, as CPP_LoadLevel sets it: the next tick makes 1 and opens the upgrade phase.
    // CPP_OnUpgradeModeFinished sets -1; the next tick makes 0, shows the goal dialog and sets 3.
    // After that the counter only grows, and neither branch fires again until it is reset.
    ++mStepCounter;
    mGoalIndicator.Tick();
    if (mStepCounter == 1) {
        BeginUpgradePhase();
    } else if (mStepCounter == 0) {
        if (GGameData* data = GLogicalManager::Instance().GetGameData()) {
            data->ShowLevelGoalDialog();
        }
        mStepCounter = 3;
    }
    // A selector requested through RequestSelector waits here until the game state is not 3, then
    // opens once.
    if (mSelectorPending && GLogicalManager::Instance().GetGameState() != 3) {
        mSelectorPending = false;
        OpenSelector();
    }
    return true;
}

void GGameWnd::BeginUpgradePhase() {
    GLogicalManager& manager = GLogicalManager::Instance();
    GGameData* data = manager.GetGameData();
    // Every level shows the player's money from its start, also one with nothing on offer: the
    // panel would go on showing 0 on a new game screen, or the money before the last level's win.
    SetMoney(GPlayerInfo::Instance()->GetMoney());
    // With no game data or nothing on offer, the upgrade phase ends at once and play begins on
    // this same tick.
    if (data == nullptr || data->GetOfferCount() == 0) {
        CPP_OnUpgradeModeFinished();
        return;
    }
    RunMain(kUpgradePanels);
    PlaceGirlUpgradeLabel();
    GLevel* level = manager.GetLevel();
    // The upgrade intro can only come on level number 2.
    if (level != nullptr && level->GetLevelNumber() == 2) {
        RunMain(kUpgradeIntro);
    }
    manager.UpdateBuyButton();
}

void GGameWnd::PlaceGirlUpgradeLabel() {
    TWindow* panel = FindChild("girl_upgrade_panel", -1);
    if (panel == nullptr) {
        return;
    }
    // A girl upgrade on sale is one in its buying mode: it has the buy button's strategy.
    const GGameObject* offered = nullptr;
    // The first such object in the level's list is chosen. The panel is shown only when one exists
    // and is hidden otherwise.
    if (const GLevel* level = GLogicalManager::Instance().GetLevel()) {
        for (const GGameObject* object : level->GetObjects()) {
            if (object != nullptr && object->IsKindOf(GStudentUpgrade::sClassId) &&
                object->GetStrategy() != nullptr) {
                offered = object;
                break;
            }
        }
    }
    SetShownFlag(panel, offered != nullptr);
    if (offered != nullptr) {
        const TVec2 at = offered->GetPosition();
        // The offsets are added in 64 bits and held to the int range, so a far-off object cannot
        // overflow the position.
        panel->MoveTo(SaturateToInt(int64_t{TruncateScaled(at.x)} + kGirlUpgradeLabelDx),
                      SaturateToInt(int64_t{TruncateScaled(at.y)} + kGirlUpgradeLabelDy));
    }
}

void GGameWnd::CPP_OnUpgradeModeFinished() {
    // Called from Lua, and from BeginUpgradePhase when there is nothing to buy.
    GLevel* level = GLogicalManager::Instance().GetLevel();
    if (level != nullptr) {
        level->EndUpgradePhase();
    }
    RunMain(kPlayPanels);
    // The list of placed power buttons starts empty for the play phase.
    mPowerButtons.clear();
    // Ending the upgrade phase may have run Lua that replaced the level.
    level = GLogicalManager::Instance().GetLevel();
    if (level != nullptr) {
        level->Begin();
    }
    // Set to -1, so the next tick reaches step 0 and shows the level goal dialog.
    mStepCounter = -1;
}

int GGameWnd::CPP_PressPowerButton(str name) {
    GLogicalManager& manager = GLogicalManager::Instance();
    GLevel* level = manager.GetLevel();
    // Powers work only while the level is in state 2, or when there is no level at all; otherwise
    // the answer is 0.
    if (level != nullptr && level->GetLevelState() != 2) {
        return 0;
    }
    GGameData* data = manager.GetGameData();
    const GUpgradeData* record = data != nullptr ? data->FindUpgrade(name, 0) : nullptr;
    if (record == nullptr) {
        return 0;
    }
    // Copied: using the power may change the game data.
    const int kind = record->mIndex;
    const int answer = manager.CanUsePower(kind);
    // Any CanUsePower answer other than 1 goes back to Lua unchanged, and nothing is hidden.
    if (answer != 1) {
        return answer;
    }
    // Only the first entry with this name is removed. A name not on the list is still hidden, and
    // its power is still used.
    const auto found = std::find(mPowerButtons.begin(), mPowerButtons.end(), name);
    if (found != mPowerButtons.end()) {
        mPowerButtons.erase(found);
    }
    // Off the list, the pressed button would stay shown and could use its power again once the
    // others come back. Its disabled look goes with it: the others show theirs while the power
    // runs, and a spent power that looked the same would make every power seem spent.
    SetShownFlag(FindChild(name, -1), false);
    SetShownFlag(FindChild(name + str("_dis"), -1), false);
    ShowPowerButtons(false);
    return manager.UsePower(kind);
}

int GGameWnd::PlacePowerButton(const str& name, int index) {
    TWindow* button = FindChild(name, -1);
    if (button == nullptr) {
        return 0;
    }
    // The grid comes from the main script: held to the int range rather than overflowing.
    const bool firstColumn = index < 2;
    // Indices 0 and 1 fill the first column, and 2 and up fill the second, each starting again at
    // the top. Example: begin (10, 100), deltas (60, 50) and index 3 put the button at (70, 150).
    const int x = SaturateToInt(int64_t{mPowerBeginX} + (firstColumn ? 0 : int64_t{mPowerDeltaX}));
    const int y = SaturateToInt(int64_t{mPowerBeginY} +
                                int64_t{firstColumn ? index : index - 2} * int64_t{mPowerDeltaY});
    button->MoveTo(x, y);
    SetShownFlag(button, true);
    // Listed before its disabled twin is looked up, so a button without one is still shown and
    // listed, although 0 is returned.
    mPowerButtons.push_back(name);
    TWindow* disabled = FindChild(name + str("_dis"), -1);
    if (disabled == nullptr) {
        return 0;
    }
    disabled->MoveTo(x, y);
    SetShownFlag(disabled, true);
    return 1;
}

void GGameWnd::ShowPowerButtons(bool show) {
    for (const str& name : mPowerButtons) {
        SetShownFlag(FindChild(name, -1), show);
    }
}

void GGameWnd::SetMoney(int money) {
    if (mMoneyText != nullptr) {
        // A negative balance is shown as 0.
        mMoneyText->SetText(str::FromFormat("%d", std::max(money, 0)));
    }
}

void GGameWnd::UpdateJudgingCount() {
    GLevel* level = GLogicalManager::Instance().GetLevel();
    if (mJudgingCountText != nullptr && level != nullptr) {
        mJudgingCountText->SetText(str::FromFormat("%d", level->GetJudgingsPending()));
    }
}

void GGameWnd::SetBackground(const str& background) {
    auto* image = AsKind<TImage>(FindChild("background", -1));
    // An empty name or a missing background image leaves the current picture.
    if (image != nullptr && background.Length() > 0) {
        image->SetImageFile(background, 0, 1.0f);
    }
}

void GGameWnd::SetGuideGlow(bool on) {
    // The glow's script runs only when the state changes.
    if (mGuideGlow != nullptr && on != mGuideGlowState) {
        mGuideGlow->DoLuaString(on ? "gActive = true;" : "gActive = false;");
        mGuideGlowState = on;
    }
}

void GGameWnd::RequestSelector(const str& text) {
    // Opening is left to the next OnAnimate tick; a second request before then replaces the text,
    // and the selector still opens once.
    mSelectorText = text;
    mSelectorPending = true;
}

void GGameWnd::OpenSelector() {
    GLogicalManager& manager = GLogicalManager::Instance();
    TWindowManager* windows = GetWindowManager();
    if (windows == nullptr) {
        return;
    }
    if (GLevel* level = manager.GetLevel()) {
        // The level first gets a mouse release at the control's last mouse point, or at (0, 0)
        // without a control.
        level->OnMouseUp(mGameCtrl != nullptr ? mGameCtrl->GetLastMousePoint() : TPoint{0, 0});
    }
    manager.SetCursor(0);
    // The manager is given the new modal before it goes onto the window stack; the modal clears
    // that pointer itself when destroyed.
    auto* modal = new GSelectorModalWindow;
    manager.SetSelectorModal(modal);
    modal->MoveTo(0, 0);
    modal->SetSize(800, 600);
    modal->SetName("SelectorModalWindow");
    // The selector control is built once, from the requested text and selector.lua, and kept by
    // the manager. Later openings move that same control into the new modal and run the new text
    // on it.
    if (manager.GetSelectorWindow() == nullptr) {
        windows->RunWindowString(modal, mSelectorText);
        windows->RunWindowScript(modal, "scripts/selector.lua");
        manager.SetSelectorWindow(modal->FindChild("select_control", -1));
    } else {
        modal->AddChild(manager.GetSelectorWindow(), true);
        windows->RunWindowString(manager.GetSelectorWindow(), mSelectorText);
    }
    // The step that the selector's opening started shows over it, whichever of the two timers
    // came first: under the selector the game's clock stands still.
    if (GTutorialWindow* step = GTutorialWindowManager::Instance().GetCurrentWindow()) {
        step->ShowIfDue();
    }
    windows->PushModal(modal);
    TWindow* selector = manager.GetSelectorWindow();
    // The init call goes to the kept selector, or to the modal when selector.lua made no
    // select_control.
    windows->RunWindowString(selector != nullptr ? selector : modal, "OnSelectorInitComplete();");
}

GFlyEmitter* GGameWnd::FindFlyEmitter(const str& script) {
    for (GFlyEmitter* emitter : mFlyEmitters) {
        // The first idle emitter with the same script path; null when all are busy or none match.
        if (emitter->IsIdle() && emitter->GetScriptPath() == script) {
            return emitter;
        }
    }
    return nullptr;
}

void GGameWnd::ForgetControl(const TWindow* control) {
    if (control == mGameCtrl) {
        mGameCtrl = nullptr;
    }
    if (control == mSceneCtrl) {
        mSceneCtrl = nullptr;
    }
}

// The game window the logical manager knows, which may still point at the control; null while the
// window goes (it has left the manager by then).
void ForgetControlInGameWnd(const TWindow* control) {
    // dynamic_cast yields null when the manager's hooks are not a game window, and then nothing is
    // done.
    if (auto* window = dynamic_cast<GGameWnd*>(&GLogicalManager::Instance().GetHooks())) {
        window->ForgetControl(control);
    }
}

GVLayer* GGameWnd::GetGameLayer() {
    return mGameCtrl != nullptr ? mGameCtrl->GetLayer() : nullptr;
}

GVLayer* GGameWnd::GetSceneLayer() {
    return mSceneCtrl != nullptr ? mSceneCtrl->GetLayer() : nullptr;
}

void GGameWnd::AddToSceneControl(GGameObject* girl) {
    if (mSceneCtrl != nullptr) {
        mSceneCtrl->AddObject(girl);
    }
}

void GGameWnd::QueueLuaText(const str& text) {
    if (mGameCtrl != nullptr) {
        mGameCtrl->QueueLuaText(text);
    }
}

TWindow* GGameWnd::GetHintPanel() {
    return mHintPanel;
}

TWindow* GGameWnd::GetSmallHintPanel() {
    return mSmallHintPanel;
}

// The text is not used; the first idle score label is returned.
TWindow* GGameWnd::GetIdleScoreLabel(const str& /*text*/) {
    return FindIdleScoreLabel();
}

GSmallHintPanel* GGameWnd::FindIdleScoreLabel() const {
    // Labels are tried in the order they were found; null when all are in flight.
    for (GSmallHintPanel* label : mScoreLabels) {
        if (label->IsIdle()) {
            return label;
        }
    }
    return nullptr;
}

TWindow* GGameWnd::GetWhiteScoreText() {
    return mWhiteScoreText;
}

void GGameWnd::StopScoreText() {
    // Detached only when the mover has a target.
    if (mWhiteScoreText != nullptr && mWhiteScoreText->GetMobile().GetTarget() != nullptr) {
        mWhiteScoreText->GetMobile().Detach();
    }
}

void GGameWnd::FlyWhiteScoreText(const str& text, int x, int y, int direction) {
    if (mWhiteScoreText == nullptr) {
        return;
    }
    if (GSmallHintPanel* label = FindIdleScoreLabel()) {
        // The first idle label gets a fully transparent description colour before the white text
        // flies.
        label->SetDescriptionColor(TColor{0.0f, 0.0f, 0.0f, 0.0f});
    }
    mWhiteScoreText->SetText(text);
    mWhiteScoreText->GetMobile().SetPosition(static_cast<float>(x), static_cast<float>(y));
    // Direction as in GFlyText::Fly: below 0 down, 0 in place, above 0 up.
    mWhiteScoreText->Fly(direction, kScoreFlightSteps);
}

void GGameWnd::FlyScoreLabel(const str& description, int background, int x, int y, int points) {
    GSmallHintPanel* label = FindIdleScoreLabel();
    // With every label in flight, the score is not shown.
    if (label == nullptr) {
        return;
    }
    label->SetDescription(description);
    label->SetBackground(background);
    // The flight starts from the label's own position, which moves the window with it.
    label->SetPosition(static_cast<float>(x), static_cast<float>(y));
    label->Fly(points, kScoreFlightSteps, true);
}

void GGameWnd::ShowHint(const str& nameLabel, const str& descriptionLabel, int cost,
                        bool recommended) {
    if (mHintPanel == nullptr) {
        return;
    }
    // Name and description are string table keys; the panel is refreshed after all four values are
    // set.
    mHintPanel->SetCaption(StringTableText(nameLabel));
    mHintPanel->SetDescription(StringTableText(descriptionLabel));
    mHintPanel->SetCost(cost);
    mHintPanel->SetRecommended(recommended);
    mHintPanel->Refresh();
}

void GGameWnd::HideHint() {
    if (mHintPanel != nullptr) {
        mHintPanel->Hide();
    }
}

namespace {

GTutorialHooks& Tutorials() {
    // Without a tutorial processor, the calls go to a default GTutorialHooks object that lives for
    // the rest of the program.
    static GTutorialHooks none;
    GTutorialHooks* processor = GLogicalManager::Instance().GetTutorialProcessor();
    return processor != nullptr ? *processor : none;
}

} // namespace

void GGameWnd::TutorialClick(GGameObject* object) {
    Tutorials().OnClick(object);
}

void GGameWnd::TutorialDragEnd(GGameObject* object) {
    Tutorials().OnDragEnd(object);
}

void GGameWnd::TutorialTouchUpEnd(GGameObject* /*heroine*/, GGameObject* girl) {
    // The heroine is not passed on; only the girl reaches the tutorial.
    Tutorials().OnTouchUpEnd(girl);
}

void GGameWnd::TutorialTaskStart(GBaseSimpleTask* task) {
    Tutorials().OnTaskStart(task);
}

void GGameWnd::TutorialTaskEnd(GBaseSimpleTask* task) {
    Tutorials().OnTaskEnd(task);
}

void GGameWnd::TutorialGameEvent(GGameObject* object, const str& event) {
    Tutorials().OnGameEvent(object, event);
}

void GGameWnd::TutorialTouchUp(GGameObject* personage) {
    Tutorials().OnTouchUp(personage);
}

void GGameWnd::TutorialWish(GGameObject* girl, const str& scene) {
    Tutorials().QueueNamedEvent(girl, scene);
}

void GGameWnd::TutorialAppeared(GGameObject* girl) {
    Tutorials().QueueObjectEvent(girl);
}
