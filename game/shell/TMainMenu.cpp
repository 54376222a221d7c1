#include "game/shell/TMainMenu.h"

#include "engine/core/file.h"
#include "engine/core/filesave.h"
#include "engine/core/log.h"
#include "engine/core/savenotice.h"
#include "engine/script/lua/lua.h"
#include "engine/ui/text.h"
#include "game/common/GUserManager.h"
#include "game/common/StringTableText.h"
#include "game/common/WindowKind.h"
#include "game/common/WindowScriptState.h"
#include "game/world/ScriptCall.h"

#include <span>
#include <string>

namespace {

constexpr int kNewUserDelayMs = 30;

// The string-table label of a notice line's text, by the file (or stored text) it is about.
struct GNoticeLabel {
    const char* file;
    const char* text;
};
constexpr GNoticeLabel kFailedSaveLabels[] = {
    {"user:prefs.dat", "savenotice_prefs"},
    {"user:hiscore.dat", "savenotice_hiscores"},
    {"gGlobalPlayerInfo", "savenotice_progress"},
};
// What the player sees instead of what was set aside differs by file.
constexpr GNoticeLabel kSetAsideLabels[] = {
    {"user:prefs.dat", "savenotice_setaside_prefs"},
    {"user:hiscore.dat", "savenotice_setaside_hiscores"},
    {"gGlobalPlayerInfo", "savenotice_setaside_progress"},
};

// The label of `name` in `labels`, or `otherwise` for a file the game has no words of its own for.
const char* LabelOf(std::span<const GNoticeLabel> labels, const str& name, const char* otherwise) {
    for (const GNoticeLabel& known : labels) {
        if (name.Compare(known.file) == 0) {
            return known.text;
        }
    }
    return otherwise;
}

// Pushes {title, text, a1, a2} as the next entry of the table on the stack top.
void PushNoticeLine(lua_State* state, int index, const char* title, const char* text,
                    const std::string& a1, const std::string& a2 = std::string()) {
    lua_newtable(state);
    const char* const fields[] = {title, text, a1.c_str(), a2.c_str()};
    for (int i = 0; i < 4; ++i) {
        lua_pushstring(state, fields[i]);
        lua_rawseti(state, -2, i + 1);
    }
    lua_rawseti(state, -2, index);
}

// Where the file not kept is; a stored text is told by the file that holds it.
std::string FailedSavePath(const TSaveNotice::TFailedSave& failed) {
    return failed.mName.Compare("gGlobalPlayerInfo") == 0 ? DiskPathOf("user:prefs.dat")
                                                          : failed.mPath;
}

int PlayerCount() {
    GUserManager* users = GetUserManager();
    return users != nullptr ? users->GetNumUsers() : 0;
}

} // namespace

TWindow* TMainMenu::Create() {
    return new TMainMenu;
}

bool TMainMenu::IsKindOf(TWindowClassId id) const {
    return id == ClassId() || TWindow::IsKindOf(id);
}

TMainMenu::TMainMenu() {
    mPublished = WindowScriptState();
    if (mPublished != nullptr) {
        LuaPublish(mPublished, "SetWelcomeName", this, &TMainMenu::SetWelcomeName);
        LuaPublish(mPublished, "TakeSaveNotice", this, &TMainMenu::TakeSaveNotice);
    }
}

TMainMenu::~TMainMenu() {
    WithdrawFromWindowScript(this, mPublished);
}

void TMainMenu::SetWelcomeName() {
    if (PlayerCount() == 0) {
        // Once hidden they stay hidden until the menu is built anew.
        SetWindowShown(FindChild("welcome", -1), false);
        SetWindowShown(FindChild("changeplayer", -1), false);
        return;
    }
    if (TText* welcome = FindKind<TText>(this, "welcome")) {
        welcome->SetText(StringTableText("welcome", GetUserManager()->GetCurrentUserName()));
    }
}

void TMainMenu::PostCreate(TWindowStyle& style) {
    SetWelcomeName();
    TWindow::PostCreate(style);
    if (PlayerCount() == 0 || HasSaveNotice()) {
        StartAnimation(kNewUserDelayMs, true, true, false);
    }
    if (!EngineFileExists(kCrossSellFile)) {
        SetWindowShown(FindChild("moregames", -1), false);
    }
}

bool TMainMenu::OnAnimate() {
    TScript* script = WindowScript();
    if (script == nullptr) {
        return false;
    }
    // A damaged file set aside may be why there is no player: the player hears of it before being
    // asked for a name, as if for the first time. The new-player dialog builds the menu anew.
    if (PlayerCount() == 0) {
        // Without the dialog no player can be made: NewUser answers why the dialog cannot be built,
        // and a dialog that fails while it is built ends the run that waits on this menu, which
        // then can neither be played nor left. Either way the game ends saying why, as a start
        // that cannot show its first screen does.
        const bool waiting = script->IsYielded();
        lua_State* state = script->GetState();
        const int top = lua_gettop(state);
        script->DoLuaString(
            HasSaveNotice() ? "TellSaveNotice(); return NewUser();" : "return NewUser();", -1, 1);
        // A failed text leaves no result.
        const str fault = lua_gettop(state) > top && lua_type(state, -1) == LUA_TSTRING
                              ? str(lua_tostring(state, -1))
                              : str();
        lua_settop(state, top);
        if (fault.Length() > 0 || (waiting && !script->IsYielded())) {
            Log("TMainMenu: the new-player dialog cannot be shown");
            ScriptCallFailed("NewUser", fault.Length() > 0 ? fault : script->LastError());
        }
    } else if (HasSaveNotice()) {
        script->DoLuaString("TellSaveNotice();");
    }
    return false;
}

int TMainMenu::TakeSaveNotice(lua_State* state) {
    const TSaveNotice notice = ::TakeSaveNotice();
    if (notice.IsEmpty()) {
        lua_pushnil(state);
        return 1;
    }
    lua_newtable(state);
    int index = 0;
    if (!notice.mUsedFolder.empty() && notice.mRefusedFolder.empty()) {
        PushNoticeLine(state, ++index, "savenotice_folder_title", "savenotice_nohome",
                       notice.mUsedFolder);
    } else if (!notice.mUsedFolder.empty()) {
        PushNoticeLine(state, ++index, "savenotice_folder_title", "savenotice_folder",
                       notice.mRefusedFolder, notice.mUsedFolder);
    }
    for (const TSaveNotice::TSetAside& setAside : notice.mSetAside) {
        PushNoticeLine(state, ++index, "savenotice_setaside_title",
                       LabelOf(kSetAsideLabels, setAside.mName, "savenotice_setaside_file"),
                       setAside.mCopy);
    }
    for (const TSaveNotice::TFailedSave& failed : notice.mFailed) {
        PushNoticeLine(state, ++index, "savenotice_title",
                       LabelOf(kFailedSaveLabels, failed.mName, "savenotice_file"),
                       FailedSavePath(failed));
    }
    return 1;
}
