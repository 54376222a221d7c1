/*
 * Fills the window's ten rows from the hiscore client's local table and shows or hides the
 * captions around them. The constructor saves the script's global "GetState" in the Lua registry
 * under this window's address, then publishes its own; the destructor puts the saved one back.
 * PostCreate publishes two more functions and finds the row children, so UpdateText and
 * MarkPlayerRow only reach rows after it has run. Each refresh first hides every row and caption
 * through HideAll, then shows what applies.
 */
#include "game/shell/THiscore.h"

#include "engine/core/qzhiscores.h"
#include "engine/core/settings.h"
#include "engine/ui/image.h"
#include "engine/ui/message.h"
#include "engine/ui/text.h"
#include "engine/ui/textsprite.h"
#include "game/common/GUserManager.h"
#include "game/common/WindowKind.h"
#include "game/common/WindowScriptState.h"

namespace {

// Animation period in ms; OnAnimate returns true, so the animation keeps running.
constexpr int kHiscoreTickMs = 20;
// Under "hiscorelocal", "leftpanel" moves this many pixels right and keeps its top.
constexpr int kLocalPanelShift = 130;
constexpr int kLargestTriedSize = 19;
constexpr int kNameSize = 64;

const char kGetState[] = "GetState";

// Every child that HideAll hides before a refresh; UpdateText shows again only those that apply.
const char* const kCaptions[] = {
    "eligible",
    "eligibleasterisk",
    "server",
    "error",
    "info",
    "category",
    "local",
    "global",
    "topplayers",
    "congratulations",
    "dnq",
    "yourrank",
    "yourrankglobalinfo",
    "rankvalue",
    "scrollup",
    "scrolldown",
};

bool HiscoreLocal() {
    return IsEnabled("hiscorelocal");
}

// The registry slot that keeps the "GetState" a hiscore window replaced, keyed by the window.
void PushSavedKey(lua_State* state, const THiscore* window) {
    // The window's address is the key, so each live window has its own registry slot.
    lua_pushlightuserdata(state, const_cast<THiscore*>(window));
}

} // namespace

TWindow* THiscore::Create() {
    return new THiscore;
}

bool THiscore::IsKindOf(TWindowClassId id) const {
    return id == ClassId() || TWindow::IsKindOf(id);
}

THiscore::THiscore() {
    if (GUserManager* users = GetUserManager()) {
        mHiscores = users->GetHiscores();
    }
    mPublished = WindowScriptState();
    if (mPublished == nullptr) {
        return;
    }
    // Stack: key, then "GetState", which gettable replaces with the current global; settable
    // stores it in the registry under the key and empties the stack. This must run before
    // LuaPublish overwrites the global.
    PushSavedKey(mPublished, this);
    lua_pushstring(mPublished, kGetState);
    lua_gettable(mPublished, LUA_GLOBALSINDEX);
    lua_settable(mPublished, LUA_REGISTRYINDEX);
    LuaPublish(mPublished, kGetState, this, &THiscore::GetState);
    LuaPublish(mPublished, "ScoreAvailable", this, &THiscore::ScoreAvailable);
    LuaPublish(mPublished, "UpdateText", this, &THiscore::UpdateText);
}

THiscore::~THiscore() {
    // Nothing is restored when the state this window published into is no longer the window
    // script's state.
    if (mPublished == nullptr || mPublished != WindowScriptState()) {
        return;
    }
    LuaWithdrawObject(mPublished, this);
    // The query this window stood in for answers again, unless a later window holds the name.
    if (!HasGlobal(mPublished, kGetState)) {
        lua_pushstring(mPublished, kGetState);
        PushSavedKey(mPublished, this);
        lua_gettable(mPublished, LUA_REGISTRYINDEX);
        lua_settable(mPublished, LUA_GLOBALSINDEX);
    }
    // Clears the registry slot so the saved function is not kept after the window is gone.
    PushSavedKey(mPublished, this);
    lua_pushnil(mPublished);
    lua_settable(mPublished, LUA_REGISTRYINDEX);
}

void THiscore::PostCreate(TWindowStyle& style) {
    if (mPublished != nullptr) {
        LuaPublish(mPublished, "CPP_Clear", this, &THiscore::CPP_Clear);
        LuaPublish(mPublished, "CPP_GetScoreCount", this, &THiscore::CPP_GetScoreCount);
    }
    TWindow::PostCreate(style);
    StartAnimation(kHiscoreTickMs, true, true, false);
    // Children are named "name1" to "name10", "score1"..., rank texts just "1" to "10", badges
    // "p1_1"...; a missing one stays null and is skipped.
    for (int i = 0; i < kRows; ++i) {
        GRow& row = mRows[i];
        row.name = FindKind<TText>(this, str::FromFormat("name%d", i + 1));
        row.score = FindKind<TText>(this, str::FromFormat("score%d", i + 1));
        row.rank = FindKind<TText>(this, str::FromFormat("%d", i + 1));
        row.badge = FindKind<TImage>(this, str::FromFormat("p1_%d", i + 1));
    }
    if (HiscoreLocal()) {
        if (TWindow* panel = FindChild("leftpanel", -1)) {
            const TRect& rect = panel->GetRect();
            panel->MoveTo(rect.left + kLocalPanelShift, rect.top);
        }
    }
    UpdateText();
    UpdateButtons();
}

bool THiscore::GetScreenBounds(TRect* out) {
    if (out == nullptr) {
        return false;
    }
    *out = TRect{0, 0, 800, 600};
    return true;
}

bool THiscore::OnMessage(TMessage* message) {
    if (message == nullptr || message->GetKind() != TMessage::kButtonPress) {
        return false;
    }
    const str& name = message->GetName();
    // View state 0 is the only one UpdateText fills, and GetState reports it to the script.
    if (name == str("viewlocal")) {
        mViewState = 0;
        UpdateText();
        UpdateButtons();
    } else if (name == str("scrollup")) {
        mScrollOffset -= kRows;
        UpdateText();
    } else if (name == str("scrolldown")) {
        mScrollOffset += kRows;
        UpdateText();
    }
    return false;
}

bool THiscore::ScoreAvailable() {
    int score = 0;
    return mHiscores != nullptr && mHiscores->FindPlayerScore(0, &score, nullptr, nullptr, 0);
}

void THiscore::UpdateText() {
    HideAll();
    if (mViewState == 0) {
        ShowLocalTable();
        if (ScoreAvailable()) {
            ShowChild("eligible", true);
            ShowChild("eligibleasterisk", true);
            MarkPlayerRow();
        }
        ShowChild("info", true);
    }
    // Runs after the local table is drawn, so it hides the captions and badges shown just above.
    if (HiscoreLocal()) {
        ShowChild("info", false);
        ShowChild("eligible", false);
        ShowChild("eligibleasterisk", false);
        for (const GRow& row : mRows) {
            SetWindowShown(row.badge, false);
        }
    }
}

void THiscore::MarkPlayerRow() {
    int score = 0;
    int rank = 0;
    if (mHiscores == nullptr || !mHiscores->FindPlayerScore(0, &score, &rank, nullptr, 0)) {
        return;
    }
    GUserManager* users = GetUserManager();
    const str player = users != nullptr ? users->GetCurrentUserName() : str();
    const int count = CPP_GetScoreCount();
    // Bounded by both the row count and the table size: with 4 entries only rows 0 to 3 are
    // checked.
    for (int i = 0; i < kRows && mScrollOffset + i < count; ++i) {
        int rowRank = 0;
        int rowScore = 0;
        char name[kNameSize] = {};
        // Rank and score alone may be another player's equal entry.
        if (mHiscores->GetScore(true, mScrollOffset + i, &rowRank, name, kNameSize, nullptr,
                                &rowScore, nullptr, 0) &&
            rowRank == rank && rowScore == score && player == str(name)) {
            // The first matching row wins, so at most one badge is shown.
            SetWindowShown(mRows[i].badge, true);
            return;
        }
    }
}

int THiscore::CPP_Clear() {
    if (mHiscores != nullptr) {
        mHiscores->ClearLocalScores();
    }
    UpdateText();
    return 1;
}

int THiscore::CPP_GetScoreCount() {
    return mHiscores != nullptr ? mHiscores->GetScoreCount(true) : 0;
}

void THiscore::HideAll() {
    for (const GRow& row : mRows) {
        SetWindowShown(row.name, false);
        SetWindowShown(row.score, false);
        SetWindowShown(row.rank, false);
        SetWindowShown(row.badge, false);
    }
    for (const char* caption : kCaptions) {
        ShowChild(caption, false);
    }
}

void THiscore::ShowLocalTable() {
    const int count = CPP_GetScoreCount();
    const bool local = HiscoreLocal();
    ShowChild(local ? "topplayers" : "local", true);
    ShowChild("scrollup", false);
    ShowChild("scrolldown", false);
    // The table shows its first ten entries only.
    mScrollOffset = 0;
    // With 25 entries rows 0 to 9 show entries 0 to 9; with 3 entries rows 3 to 9 stay hidden from
    // HideAll.
    for (int i = 0; i < kRows && mScrollOffset + i < count; ++i) {
        int rank = 0;
        int score = 0;
        char name[kNameSize] = {};
        if (mHiscores == nullptr || !mHiscores->GetScore(true, mScrollOffset + i, &rank, name,
                                                         kNameSize, nullptr, &score, nullptr, 0)) {
            // A row whose entry cannot be read stays hidden.
            continue;
        }
        const GRow& row = mRows[i];
        if (row.name != nullptr) {
            SetWindowShown(row.name, true);
            row.name->SetText(name);
            FitName(*row.name);
        }
        if (row.score != nullptr) {
            row.score->SetText(str::FromFormat("%d", score));
            SetWindowShown(row.score, true);
        }
        if (row.rank != nullptr) {
            SetWindowShown(row.rank, true);
            // Rank is shown as a number with a dot, e.g. "3.".
            row.rank->SetText(str::FromFormat("%d.", rank));
        }
    }
}

void THiscore::FitName(TText& text) {
    TTextSprite* sprite = text.GetSprite();
    if (sprite == nullptr) {
        return;
    }
    // The text fits when its extent does not start above the window and ends within its width and
    // height.
    const auto fits = [&text]() {
        const TRect extent = text.GetTextExtent();
        return extent.top >= 0 && extent.right <= text.GetWidth() &&
               extent.bottom <= text.GetHeight();
    };
    // The current size is tested first; if it does not fit, sizes 19, 18 and down are set, each
    // tested before the next. A name that first fits at 15 stops there; at worst size 1 is left.
    for (int size = kLargestTriedSize; size >= 1 && !fits(); --size) {
        sprite->SetFontSize(size);
    }
}

void THiscore::UpdateButtons() {
    if (TScript* script = WindowScript()) {
        // Runs the script's global UpdateButtons in the window script.
        script->DoLuaString("UpdateButtons();");
    }
}

void THiscore::ShowChild(const char* name, bool show) {
    // A child the script did not build is ignored.
    if (TWindow* child = FindChild(name, -1)) {
        SetWindowShown(child, show);
    }
}
