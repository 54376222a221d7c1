// The main menu of the window type "MainMenu": its script builds the buttons and texts; the window
// adds the welcome line with the current player's name, hides what needs a player while there is
// none and then opens the new-player dialog once, and hides "moregames" without the cross-sell
// file; when the disk refused a save, the user folder took no writes, or a damaged file or
// progress was set aside, it has the script tell the player once. Publishes "SetWelcomeName" and
// "TakeSaveNotice" while it lives. Owned by its parent window. Main thread only.
#pragma once

#include "engine/ui/window.h"

struct lua_State;

class TMainMenu : public TWindow {
public:
    // The cross-sell file whose absence hides "moregames".
    static constexpr char kCrossSellFile[] = "xsell/xsell.xml";

    // Publishes "SetWelcomeName" and "TakeSaveNotice".
    TMainMenu();
    const char* GetClassName() const override { return "TMainMenu"; }
    bool IsKindOf(TWindowClassId id) const override;
    // Takes "SetWelcomeName" back while it is still this window's.
    ~TMainMenu() override;
    // The welcome line, the window's behaviour, the new-player dialog or the save notice 30 ms
    // later when there is no player or a notice to tell, and "moregames" hidden without the
    // cross-sell file.
    void PostCreate(TWindowStyle& style) override;
    // Opens the new-player dialog when there is still no player, else has the script tell the save
    // notice ("TellSaveNotice") when there is one; ends the animation. A new-player dialog that
    // cannot be built ends the game with status 1 and why: no player could be made.
    bool OnAnimate() override;

    // The factory function of the type name "MainMenu".
    static TWindow* Create();
    static TWindowClassId ClassId() { return &Create; }

    // The Lua function of the same name: "welcome" reads the string "welcome" with the current
    // player's name; without players "welcome" and "changeplayer" are hidden.
    void SetWelcomeName();
    // The Lua function of the same name: what the player has not been told yet about their saved
    // data, as a list of {title label, text label, argument 1, argument 2}: the folder written
    // instead, each damaged file or text set aside (with where it is kept), each save refused;
    // nil when nothing. Told once: a second call gives nil.
    int TakeSaveNotice(lua_State* state);

private:
    // The state the function was published in; null without a window script.
    lua_State* mPublished = nullptr;
};
