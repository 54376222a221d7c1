/*
 * An upgrade button: hovering shows the "showupgrade" view and the upgrade hint, and leaving puts
 * back the resting view. The hint is hidden on hover end, press, any queued action and
 * destruction, and mHintShown lets each shown hint reach the hooks' HideHint only once.
 */
#include "game/world/GMStr_UpgradeButton.h"

#include "game/visual/GVObject.h"
#include "game/world/GGameObject.h"
#include "game/world/GLogicalManager.h"
#include "game/world/GLogicalManagerHooks.h"
#include "game/world/G_VoidLink.h"

GMStr_UpgradeButton::~GMStr_UpgradeButton() {
    HideHint();
}

void GMStr_UpgradeButton::SetPendingAction(G_Invoker* invoker) {
    GMStr_Button::SetPendingAction(invoker);
    HideHint();
}

void GMStr_UpgradeButton::OnHoverBegin() {
    GMStr_Button::OnHoverBegin();
    SetMainView("showupgrade");
    mShowingUpgrade = true;
    if (auto* object = dynamic_cast<GGameObject*>(mTarget)) {
        const str name = GLogicalManager::UpgradeName(*object);
        GLogicalManager::Instance().GetHooks().ShowHint(
            name + str("_name"), name + str("_descript"), object->GetUpgradePrice(),
            object->GetRecommendedLevel() > 0);
        mHintShown = true;
    }
}

// mShowingUpgrade restores the resting view only when the hover set the upgrade view.
void GMStr_UpgradeButton::OnHoverEnd() {
    GMStr_Button::OnHoverEnd();
    HideHint();
    if (mShowingUpgrade) {
        mShowingUpgrade = false;
        SetMainView(RestingView());
    }
}

void GMStr_UpgradeButton::OnPressed() {
    // The hint would stand behind the Buy dialog, telling the same thing.
    HideHint();
    // Only one button is hovered, so one dialog opens.
    GLogicalManager::Instance().RunBuyDialog(mTarget);
}

// No target gives "normal", a recommended upgrade "showrecomended", and otherwise the level, as
// "upgrade_2" for level 2.
str GMStr_UpgradeButton::RestingView() const {
    if (mTarget == nullptr) {
        return "normal";
    }
    const GUpgradeData& data = mTarget->GetUpgradeData();
    return data.mRecommended ? str("showrecomended")
                             : str::FromFormat("upgrade_%d", data.mUpgradeLevel);
}

// Nothing happens without a target, a visual or a "main_view" child.
void GMStr_UpgradeButton::SetMainView(const str& state) const {
    GVObject* visual = mTarget != nullptr ? mTarget->GetVisual() : nullptr;
    GVObject* view = visual != nullptr ? visual->GetChild("main_view") : nullptr;
    if (view != nullptr) {
        view->SetState(GStateKey::FromString(state), true);
    }
}

void GMStr_UpgradeButton::HideHint() {
    if (mHintShown) {
        mHintShown = false;
        GLogicalManager::Instance().GetHooks().HideHint();
    }
}
