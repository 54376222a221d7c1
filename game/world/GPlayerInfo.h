// The bridge between the current player's saved progress and the scripts that own its content: the
// main window script's table "gGlobalPlayerInfo", kept in the player's preferences record as Lua
// text, loaded and saved here; the figures the game needs are asked of the scripts' functions, so
// every rule of progress lives in Lua. One instance for the process, made on first use; it keeps
// "CPP_LoadGO", "CPP_WriteGO", "CPP_GetLastLevelNum" and "CPP_ClearCurrentProfile" published in
// the window script. Every operation works on the user manager's preferences store of the moment;
// without a user manager, on the preferences file through a store of the call's own. Only the
// selected player's record is read or written: without one the progress starts from the defaults
// and nothing is saved. Main thread only.
#pragma once

#include "engine/core/str.h"

struct lua_State;

class GPlayerInfo {
public:
    // The instance; its Lua functions are in the window script once this returns.
    static GPlayerInfo* Instance();

    GPlayerInfo(const GPlayerInfo&) = delete;
    GPlayerInfo& operator=(const GPlayerInfo&) = delete;

    // The table from the current player's stored text, checked by "CheckVersionProfiles", then
    // the scripts' working globals from it. A player without a text, or with one that does not
    // evaluate as a Lua value or pass the check, both within bounded instructions and memory,
    // starts from "SetDefaultInfo"; a damaged text is logged, kept in the record under
    // "gGlobalPlayerInfo.bad" (a later one under "gGlobalPlayerInfo.bad2" and on, never over an
    // earlier one) and reported as set aside (ReportSetAside), and the defaults' text takes its
    // place there at once. When every one of those keys holds a text, the damaged one stays in
    // the record and no save replaces it this run; that is told as a save not kept
    // (ReportFailedSave under "gGlobalPlayerInfo").
    void Load();
    // "CPP_LoadGO".
    void CPP_LoadGO() { Load(); }
    // The scripts' working globals into the table ("SetUserVariable"), then the table's text into
    // the current player's record, and the preferences file is written. Without a table the
    // program is asked to quit (code 1) and nothing is written; a record that holds the damaged
    // text the load left in place is not written either, and that is told. "CPP_WriteGO".
    void Save();
    // "CPP_ClearCurrentProfile": the defaults, saved even when they equal what was stored.
    void CPP_ClearCurrentProfile();
    // "CPP_GetLastLevelNum": the scripts' "GetCountLevel" (0).
    int CPP_GetLastLevelNum();

    // The scripts book a won level; then the progress is saved. Answers 1.
    int LevelCompleted(int level, int score, bool expertReached);
    // The scripts book a bought upgrade and answer whether they did; nothing is saved.
    int UpgradeBuyed(const str& owner, int price, int level, int index);
    // The index of the upgrade bought for the object up to the level, 0 for none.
    int GetUpgradeIndex(const str& object, int level);
    int GetMoney();
    int GetTotalScore();

    // The integer under the key in the current player's record; the file is written at once.
    void SetUserValue(const str& key, int value);
    // The integer under the key in the current player's record, else the default.
    int GetUserValue(const str& key, int defaultValue);

private:
    GPlayerInfo() = default;
    // Withdraws the Lua functions from the window script they were published in, while it lives.
    ~GPlayerInfo();

    // Publishes the Lua functions again when the window script lacks them: one made after the
    // instance (by a platform made anew) starts without them.
    void PublishIfMissing();

    // The state the Lua functions were published in; null when there was no window script.
    lua_State* mScriptState = nullptr;
    // The damaged text the last load left in the player's record, for no key was free to keep it
    // aside; empty when none. Saves leave a record that holds it as it is.
    str mKeptInPlace;
};
