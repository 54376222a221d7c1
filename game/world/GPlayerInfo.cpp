#include "game/world/GPlayerInfo.h"

#include "engine/core/filesave.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/core/savenotice.h"
#include "engine/core/storedfile.h"
#include "engine/script/lua/lauxlib.h"
#include "engine/script/luawrapper.h"
#include "engine/script/script.h"
#include "engine/system/platform.h"
#include "game/common/GUserManager.h"
#include "game/common/LuaValues.h"
#include "game/common/WindowScriptState.h"
#include "game/world/GPlayerInfoScript.h"
#include "game/world/ScriptCall.h"

#include <memory>

namespace {

constexpr char kProgressKey[] = "gGlobalPlayerInfo";
constexpr char kDamagedKey[] = "gGlobalPlayerInfo.bad";
constexpr int kNoPlayer = -1;

// The preferences store of the user manager, or, without one, a store of the call's own that
// reads the file and is written explicitly (a store never saves on its own).
class GPrefsAccess {
public:
    GPrefsAccess() {
        GUserManager* users = GetUserManager();
        mPrefs = users != nullptr ? users->GetPrefs() : nullptr;
        if (mPrefs == nullptr) {
            mOwn = std::make_unique<TPrefs>(true);
            mPrefs = mOwn.get();
        }
        mUser = CurrentPlayerOf(*mPrefs);
    }

    // The current player's index; -1 when none is selected. Without a player nothing is read
    // (what is in play is a first start's) and nothing is written: no other record is a player's.
    int User() const { return mUser; }
    bool HasPlayer() const { return mUser != kNoPlayer; }
    str GetString(const char* key) const {
        return HasPlayer() ? mPrefs->GetString(key, str(), mUser) : str();
    }
    int GetInt(const str& key, int defaultValue) const {
        return HasPlayer() ? mPrefs->GetInt(key, defaultValue, mUser) : defaultValue;
    }
    void SetString(const char* key, const str& value, bool save) {
        if (HasPlayer()) {
            mPrefs->SetString(key, value, mUser, save);
        }
    }
    void SetInt(const str& key, int value) {
        if (HasPlayer()) {
            mPrefs->SetInt(key, value, mUser, true);
        }
    }

private:
    TPrefs* mPrefs;
    std::unique_ptr<TPrefs> mOwn;
    int mUser;
};

// Takes the error of a failed call off the stack (back to `top`) into *error.
void TakeError(lua_State* state, int top, str* error) {
    const char* message = lua_tostring(state, -1);
    *error = message != nullptr ? str(message) : str("no error text");
    lua_settop(state, top);
}

// The stored text evaluated on its own, as an expression in an empty environment: it can build a
// value but reach no global, nothing is assigned before it is known to read back, and a text that
// runs on without end or grows without end is stopped. True with the value on the top of the stack;
// false with the error in *error and the stack as it was.
bool EvaluateStoredText(lua_State* state, const str& text, str* error) {
    const int top = lua_gettop(state);
    // The line break ends a comment the text may close with.
    const str chunk = str("return ") + text + str("\n");
    int status = luaL_loadbuffer(state, chunk.CStr(), static_cast<size_t>(chunk.Length()),
                                 "=stored progress");
    if (status == 0) {
        lua_newtable(state);
        lua_setfenv(state, -2);
        status = RunBoundedCall(state, 0, 1, kStoredTextMaxInstructions, kStoredTextMaxBytes);
    }
    if (status == 0) {
        return true;
    }
    TakeError(state, top, error);
    return false;
}

// The scripts' check of the table read back ("CheckVersionProfiles", which keeps what is sound of
// it), then the working globals from it ("SetGlobalVariable"), within the bounds of the text's
// evaluation: they walk what the text holds, whose lists may claim any length. A function the
// scripts lack is their fault, not the text's: its call is logged as before and the load goes on.
// False with the error in *error.
bool CheckStoredTable(TScript* script, str* error) {
    lua_State* state = script->GetState();
    const int top = lua_gettop(state);
    for (const char* name : {"CheckVersionProfiles", "SetGlobalVariable"}) {
        lua_pushstring(state, name);
        lua_gettable(state, LUA_GLOBALSINDEX);
        if (!lua_isfunction(state, -1)) {
            lua_settop(state, top);
            script->DoLuaString(str(name) + str("();"));
            continue;
        }
        if (RunBoundedCall(state, 0, 0, kStoredTextMaxInstructions, kStoredTextMaxBytes,
                           TBoundedNatives::Allowed) != 0) {
            TakeError(state, top, error);
            return false;
        }
    }
    return true;
}

// The first key of the player's record free for a damaged text: "gGlobalPlayerInfo.bad", then
// "gGlobalPlayerInfo.bad2" and on, so that a text damaged again never replaces the one kept
// before; empty when every one holds a text.
str FreeDamagedKey(const GPrefsAccess& prefs) {
    for (int copy = 1; copy <= kMaxSetAsideCopies; ++copy) {
        const str key = copy == 1 ? str(kDamagedKey) : str::FromFormat("%s%d", kDamagedKey, copy);
        if (prefs.GetString(key.CStr()).Length() == 0) {
            return key;
        }
    }
    return str();
}

// Told once a run when a damaged progress stays in its record.
str NotKeptMessage(int user) {
    return str::FromFormat("GPlayerInfo: the progress of user %d in %s is damaged and could not "
                           "be kept aside, so it is not rewritten; the progress of this run is "
                           "not kept",
                           user, DiskPathOf("user:prefs.dat").c_str());
}

} // namespace

GPlayerInfo* GPlayerInfo::Instance() {
    static GPlayerInfo info;
    info.PublishIfMissing();
    return &info;
}

GPlayerInfo::~GPlayerInfo() {
    WithdrawFromWindowScript(this, mScriptState);
}

void GPlayerInfo::PublishIfMissing() {
    mScriptState = PublishIfMissingIn(mScriptState, kPlayerInfoProbe,
                                      [this](lua_State* state) { PublishPlayerInfo(state, this); });
}

void GPlayerInfo::Load() {
    TScript* script = WindowScript();
    if (script == nullptr) {
        Log("GPlayerInfo::Load: no window script to load the progress into");
        return;
    }
    GPrefsAccess prefs;
    const str text = prefs.GetString(kProgressKey);
    mKeptInPlace = str();
    bool damaged = false;
    if (text.Length() > 0) {
        lua_State* state = script->GetState();
        str error;
        if (EvaluateStoredText(state, text, &error)) {
            lua_pushstring(state, kProgressKey);
            lua_insert(state, -2);
            lua_settable(state, LUA_GLOBALSINDEX);
            if (CheckStoredTable(script, &error)) {
                return;
            }
        }
        // Left in place, the previous player's table (or what a failed check left of this one)
        // would be saved into this player's record.
        const str key = FreeDamagedKey(prefs);
        if (key.Length() > 0) {
            Log("GPlayerInfo::Load: the progress of user %d does not read back (%s); kept under "
                "%s, the player starts from the defaults",
                prefs.User(), error.CStr(), key.CStr());
            prefs.SetString(key.CStr(), text, false);
            ReportSetAside(kProgressKey, DiskPathOf("user:prefs.dat"));
        } else {
            // Replaced by the defaults, the text would be lost: it is the player's only copy.
            Log("GPlayerInfo::Load: the progress of user %d does not read back (%s); the record "
                "holds %d damaged texts already, so it is left as it is, the player starts from "
                "the defaults and no progress is saved",
                prefs.User(), error.CStr(), kMaxSetAsideCopies);
            mKeptInPlace = text;
            ReportFailedSave(kProgressKey, NotKeptMessage(prefs.User()));
        }
        damaged = true;
    }
    script->DoLuaString("SetDefaultInfo();");
    script->DoLuaString("SetGlobalVariable();");
    if (damaged && mKeptInPlace.Length() == 0) {
        // Left in the record, the damaged text would be evaluated again at every start until the
        // next save.
        std::unique_ptr<TLuaTable> defaults(script->GetGlobalTable(kProgressKey));
        prefs.SetString(kProgressKey,
                        defaults != nullptr ? LuaValueToText(defaults.get(), false) : str(), true);
    }
}

void GPlayerInfo::Save() {
    TScript* script = WindowScript();
    std::unique_ptr<TLuaTable> table(script != nullptr ? script->GetGlobalTable(kProgressKey)
                                                       : nullptr);
    if (table == nullptr) {
        Log("GPlayerInfo::Save: there is no %s table; the program quits", kProgressKey);
        if (TPlatform* platform = TPlatform::GetInstance()) {
            platform->PostQuit(1);
        }
        return;
    }
    script->DoLuaString("SetUserVariable();");
    GPrefsAccess prefs;
    if (!prefs.HasPlayer()) {
        Log("GPlayerInfo::Save: no player is selected; the progress is not saved");
        return;
    }
    if (mKeptInPlace.Length() > 0 && prefs.GetString(kProgressKey).Compare(mKeptInPlace) == 0) {
        ReportFailedSave(kProgressKey, NotKeptMessage(prefs.User()));
        return;
    }
    prefs.SetString(kProgressKey, LuaValueToText(table.get(), false), true);
}

void GPlayerInfo::CPP_ClearCurrentProfile() {
    if (TScript* script = WindowScript()) {
        script->DoLuaString("SetDefaultInfo();");
    }
    Save();
}

int GPlayerInfo::CPP_GetLastLevelNum() {
    return ScriptCallInt(WindowScript(), "GetCountLevel", 0);
}

int GPlayerInfo::LevelCompleted(int level, int score, bool expertReached) {
    ScriptCall(WindowScript(), "LevelCompleted", 0, level, score, expertReached ? 1 : 0);
    Save();
    return 1;
}

int GPlayerInfo::UpgradeBuyed(const str& owner, int price, int level, int index) {
    return ScriptCallInt(WindowScript(), "UpgradeBuyed", owner, price, level, index);
}

int GPlayerInfo::GetUpgradeIndex(const str& object, int level) {
    return ScriptCallInt(WindowScript(), "GetUpgradeIndex", object, level);
}

int GPlayerInfo::GetMoney() {
    return ScriptCallInt(WindowScript(), "GetMoney");
}

int GPlayerInfo::GetTotalScore() {
    return ScriptCallInt(WindowScript(), "GetTotalScore");
}

void GPlayerInfo::SetUserValue(const str& key, int value) {
    GPrefsAccess prefs;
    prefs.SetInt(key, value);
}

int GPlayerInfo::GetUserValue(const str& key, int defaultValue) {
    const GPrefsAccess prefs;
    return prefs.GetInt(key, defaultValue);
}
