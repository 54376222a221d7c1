/*
 * Hosts the game's play field inside a modal screen. Init makes the drawing layer and sets it as
 * the visual factory's current one, starts the animation timer and builds the cheat manager.
 * PostCreate registers the modal parent with the logical manager and takes the game data, which
 * then receives every mouse and key event. Each animation tick runs at most one queued Lua text
 * and invalidates the window manager. The destructor undoes the registration only while the
 * manager still holds this screen.
 */
#include "game/shell/GGameCtrl.h"

#include "engine/media/renderer.h"
#include "engine/ui/textsprite.h"
#include "engine/ui/windowmanager.h"
#include "game/common/WindowScriptState.h"
#include "game/shell/GCheats.h"
#include "game/shell/GGameWnd.h"
#include "game/visual/GVFactory.h"
#include "game/visual/GVLayer.h"
#include "game/world/GGameData.h"
#include "game/world/GLevel.h"
#include "game/world/GLogicalManager.h"
#include "game/world/GObjectFactory.h"

// The hint sprite starts empty and is released through the text sprite's own Delete.
GGameCtrl::GGameCtrl() : mHintSprite(nullptr, &TTextSprite::Delete) {}

GGameCtrl::~GGameCtrl() {
    mGameData = nullptr;
    // The game window drops its pointer to this control, so that pointer does not outlive it.
    ForgetControlInGameWnd(this);
    GLogicalManager& manager = GLogicalManager::Instance();
    // Another screen may have registered since; its registration is left alone.
    if (mScreen != nullptr && manager.GetGameScreen() == mScreen) {
        manager.SetGameCtrl(nullptr);
    }
}

bool GGameCtrl::IsKindOf(TWindowClassId id) const {
    return id == ClassId() || TWindow::IsKindOf(id);
}

TWindow* GGameCtrl::Create() {
    return new GGameCtrl;
}

void GGameCtrl::Init(TWindowStyle& style) {
    TWindow::Init(style);
    mLayer = std::make_unique<GVLayer>();
    mLayer->SetWindow(this);
    GVFactory::Instance().SetCurrentLayer(mLayer.get());
    StartAnimation(kAnimationMs, true, true, false);
    mCheats = std::make_unique<GCheatManager>();
    TScript* script = WindowScript();
    // Developer cheats are added only when the main script sets gCheatMode to exactly 1; the cheat
    // manager exists either way.
    if (script != nullptr && script->GetGlobalNumber("gCheatMode") == 1) {
        AddDeveloperCheats(*mCheats, *this);
    }
    if (TModalWindow* modal = GetModalParent()) {
        modal->SetDefaultFocus(this);
    }
}

void GGameCtrl::PostCreate(TWindowStyle& style) {
    TWindow::PostCreate(style);
    // The screen is the modal parent, null outside one. It is what the manager is told of and what
    // the destructor compares against.
    mScreen = GetModalParent();
    GLogicalManager::Instance().SetGameCtrl(mScreen);
    mGameData = GObjectFactory::Instance().GetGameData();
}

void GGameCtrl::Draw() {
    TWindow::Draw();
    if (mLayer != nullptr) {
        mLayer->Draw();
    }
    // The hint is drawn only when cheats are registered and the manager asks for it.
    if (mCheats != nullptr && mCheats->GetCheatCount() > 0 && mCheats->IsHintShown()) {
        DrawCheatHint();
    }
}

void GGameCtrl::DrawCheatHint() {
    TRenderer* renderer = TRenderer::Existing();
    if (renderer == nullptr) {
        return;
    }
    const TRect area = GetClientRect();
    // Made on first use and sized to the client area at that moment. Later size changes do not
    // remake it; only its text is refreshed on every draw.
    if (mHintSprite == nullptr) {
        mHintSprite.reset(TTextSprite::Create(mCheats->GetHintText(), area.right - area.left,
                                              area.bottom - area.top, 0, "", kHintFontSize,
                                              TColor{1.0f, 1.0f, 1.0f, 1.0f}));
    }
    mHintSprite->SetText(mCheats->GetHintText());
    TRenderer2dScope pass;
    pass.mActive = renderer->Begin2d();
    mHintSprite->DrawInRect(area, 1.0f, 0, 1.0f, TTexturePtr());
}

bool GGameCtrl::OnAnimate() {
    GLogicalManager& manager = GLogicalManager::Instance();
    // Queued texts wait while the game state is 3. Before each one, the level gets a mouse release
    // at (-1, -1), a point off the field.
    if (!mLuaTexts.empty() && manager.GetGameState() != 3) {
        if (GLevel* level = manager.GetLevel()) {
            level->OnMouseUp(TPoint{-1, -1});
        }
        // Taken out first: the text may queue another.
        const str text = mLuaTexts.front();
        mLuaTexts.erase(mLuaTexts.begin());
        if (TScript* script = WindowScript()) {
            script->DoLuaString(text);
        }
    }
    // Invalidated on every tick, with or without a text.
    if (TWindowManager* windows = GetWindowManager()) {
        windows->Invalidate();
    }
    return true;
}

bool GGameCtrl::OnMouseDown(const TPoint& point) {
    return mGameData != nullptr && mGameData->OnMouseDown(point);
}

bool GGameCtrl::OnMouseUp(const TPoint& point) {
    return mGameData != nullptr && mGameData->OnMouseUp(point);
}

bool GGameCtrl::OnMouseMove(const TPoint& point) {
    // Tracking is requested once per entry; OnMouseLeave clears the flag, so the next move
    // requests it again.
    if (!mTracking) {
        if (TWindowManager* windows = GetWindowManager()) {
            windows->StartTracking(this);
        }
        mTracking = true;
    }
    // Recorded before the game data check, so the position stays current even without game data.
    mLastMouseX = point.x;
    mLastMouseY = point.y;
    return mGameData != nullptr && mGameData->OnMouseMove(point);
}

bool GGameCtrl::OnMouseLeave() {
    if (TWindowManager* windows = GetWindowManager()) {
        windows->StopTracking(this);
    }
    mTracking = false;
    return true;
}

bool GGameCtrl::OnKeyDown(uint8_t key, int modifiers) {
    // Cheats see each key first, and a key they take never reaches the game data. Otherwise the
    // answer is false, even after the game data got the key.
    if (mCheats != nullptr && mCheats->OnKey(key)) {
        return true;
    }
    if (mGameData != nullptr) {
        mGameData->OnKeyDown(key, modifiers);
    }
    return false;
}

bool GGameCtrl::OnKeyUp(uint8_t key) {
    if (mGameData != nullptr) {
        mGameData->OnKeyUp(key);
    }
    return false;
}

void GGameCtrl::SendOutsideRelease() {
    if (mGameData != nullptr) {
        // (-10, -10) lies outside the client area, so the game data gets a release at a point off
        // the field.
        mGameData->OnMouseUp(TPoint{-10, -10});
    }
}
