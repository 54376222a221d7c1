/*
 * Builds a statistics window around one girl. PostCreate draws a girl type from the current level,
 * falling back to one of eight built-in types. It then creates her visual on the "girls_layer"
 * child at the style's girl offset, dresses her through GAwardWnd::ApplyLook, and fills
 * "girl_say_text" with a random line for that type, using a count from the window script.
 */
#include "game/shell/GStatWnd.h"

#include "engine/core/random.h"
#include "engine/script/lua/luanumber.h"
#include "engine/ui/text.h"
#include "engine/ui/windowstyle.h"
#include "game/common/StringTableText.h"
#include "game/common/WindowKind.h"
#include "game/common/WindowScriptState.h"
#include "game/shell/GAwardWnd.h"
#include "game/visual/GVFactory.h"
#include "game/visual/GVObject.h"
#include "game/world/GGirlLook.h"
#include "game/world/GLevel.h"
#include "game/world/GLogicalManager.h"
#include "game/world/GSeparateLayer.h"
#include "game/world/GameRandom.h"
#include "game/world/ScriptCall.h"

#include <iterator>

GStatWnd::GStatWnd() = default;

GStatWnd::~GStatWnd() {
    // The girl's visual is released first, before the window's own teardown.
    mGirl.reset();
}

bool GStatWnd::IsKindOf(TWindowClassId id) const {
    return id == ClassId() || TWindow::IsKindOf(id);
}

TWindow* GStatWnd::Create() {
    return new GStatWnd;
}

str GStatWnd::DrawLevelType() {
    GLevel* level = GLogicalManager::Instance().GetLevel();
    if (level == nullptr || level->GetGirlTypes().empty()) {
        return str();
    }
    const std::set<str>& types = level->GetGirlTypes();
    // The set is ordered, so the index picks by sorted position. With 3 types, the index falls in
    // 0..2, each equally likely.
    const int index = RandomIntInRange(GameRandom(), 0, static_cast<int>(types.size()) - 1);
    return *std::next(types.begin(), index);
}

void GStatWnd::PostCreate(TWindowStyle& style) {
    TWindow::PostCreate(style);
    const auto girlX = static_cast<float>(style.GetNumber("girl_x", 0.0));
    const auto girlY = static_cast<float>(style.GetNumber("girl_y", 0.0));
    mTypeName = DrawLevelType();
    if (mTypeName.Length() == 0) {
        const int pick = LuaNumberToInt(RandomUnitReal(GameRandom()) * 8.0);
        // The random unit value times 8 gives 0..8. The min clamps a pick of 8 to the last
        // built-in entry.
        mTypeName = kBuiltInTypes[std::min(pick, 7)];
    }

    mGirlsLayer = FindKind<GSeparateLayer>(this, "girls_layer");
    if (mGirlsLayer != nullptr) {
        // The layer is set before CreateByPath so the factory's current layer is the girls layer
        // while the visual is made.
        GVFactory::Instance().SetCurrentLayer(mGirlsLayer->GetLayer());
        mGirl.reset(GVFactory::Instance().CreateByPath(mTypeName, true));
        if (mGirl != nullptr) {
            mGirl->mDeltaX = girlX;
            mGirl->mDeltaY = girlY;
            mGirl->MarkChanged();
        }
        GGirlLook look;
        look.Clear();
        // Hair, body and makeup are all set to 100 for the look applied below.
        look.mNumbers.mHair = 100;
        look.mNumbers.mBody = 100;
        look.mNumbers.mMakeup = 100;
        for (const char* state : {"stay_right", "lips_happy_01", "girl_invisible", "poise_hide"}) {
            GAwardWnd::ApplyLook(mGirl.get(), state, &look);
        }
    }

    if (auto* say = FindKind<TText>(this, "girl_say_text")) {
        const int count = ScriptCallInt(WindowScript(), "GetSayMaxIndex", mTypeName);
        const int line = RandomIntInRange(GameRandom(), 1, count);
        say->SetText(StringTableText(str::FromFormat("%s_say_text_%d", mTypeName.CStr(), line)));
    }
}
