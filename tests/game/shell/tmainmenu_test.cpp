// The main menu and the options window over the user profiles: the welcome line, the new-player
// dialog when there is no player, "moregames" by the cross-sell file, the controls filled from the
// preferences, the live volumes and the click of the sound slider, and "SaveVolumes".

#include "engine/core/assetmap.h"
#include "engine/core/filesave.h"
#include "engine/core/savenotice.h"
#include "engine/media/media.h"
#include "engine/system/medialink.h"
#include "engine/ui/button.h"
#include "engine/ui/message.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "game/shell/TMainMenu.h"
#include "game/shell/TOptions.h"
#include "platform/win32/standin.h"
#include "tests/engine/system/platform_fixture.h"
#include "tests/fixtures/testpaths.h"
#include "tests/game/shell/screen_fixture.h"

#include <gmock/gmock.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace mainmenu_test {

using screen_test::Text;
using testing::ElementsAre;
using testing::HasSubstr;
using widget_test::MakeEvent;
using widget_test::TBytes;

const char kMenu[] = "MainMenu{ name = 'menu', x = 0, y = 0, w = 160, h = 120, "
                     "Text{ name = 'welcome', x = 0, y = 0, w = 160, h = 20, label = '' }, "
                     "Button{ name = 'changeplayer', x = 0, y = 30, w = 20, h = 20 }, "
                     "Button{ name = 'moregames', x = 30, y = 30, w = 20, h = 20 } }";

class TMainMenuTest : public screen_test::TScreenTest {
protected:
    void SetUp() override {
        TScreenTest::SetUp();
        standin::SetFakeTime(5000);
        Script()->RegisterWindowType("MainMenu", &TMainMenu::Create);
        // The %1% in the welcome string is replaced by the current player's name, which gives
        // "Welcome, Bob!" below.
        AddStrings({{"welcome", "Welcome, %1%!"}});
        Run("gNewUsers = 0 function NewUser() gNewUsers = gNewUsers + 1 end "
            "gNotices = 0 function TellSaveNotice() gNotices = gNotices + 1 end");
        // Save notices are cleared here and again in TearDown, so a notice reported in another
        // test is never counted in this one.
        ClearSaveNotices();
        // Windows made by Build go into this modal. Tests empty it through GetTopModal() between
        // cases.
        PushDialog("mainmenu_screen", TRect{0, 0, 160, 120});
    }

    // Find<TMainMenu> can give null, so every caller asserts on the result before using it.
    TMainMenu* Open() {
        Build(kMenu);
        return Find<TMainMenu>("menu");
    }

    // Idle turns of `ms` each, running the menu's timers.
    void Wait(int turns, DWORD ms) {
        for (int i = 0; i < turns; ++i) {
            standin::AdvanceTime(ms);
            Send(MakeEvent(kEventIdle));
        }
    }
    // The Lua counters come back as doubles, and the tests compare them with whole numbers.
    static double NewUsers() { return Script()->GetGlobalNumber("gNewUsers"); }
    static double Notices() { return Script()->GetGlobalNumber("gNotices"); }
    void TearDown() override {
        ClearSaveNotices();
        TScreenTest::TearDown();
    }
};

// An empty profile list with current index -1 means there is no player. Both the welcome line and
// the change-player button stay hidden, and NewUser is called exactly once at 30 ms, not again
// over 300 ms more of idle turns.
TEST_F(TMainMenuTest, WithoutPlayersItHidesThePlayerButtonsAndAsksForOneOnce) {
    MakeProfiles({}, -1);
    ASSERT_NE(Open(), nullptr);
    EXPECT_FALSE(Shown(Find("welcome")));
    EXPECT_FALSE(Shown(Find("changeplayer")));
    EXPECT_EQ(NewUsers(), 0);
    Wait(2, 10);
    EXPECT_EQ(NewUsers(), 0) << "not before 30 ms";
    Wait(1, 10);
    EXPECT_EQ(NewUsers(), 1);
    Wait(10, 30);
    EXPECT_EQ(NewUsers(), 1) << "once";
    // A player made meanwhile does not show them again.
    Run("SetWelcomeName()");
    EXPECT_FALSE(Shown(Find("welcome")));
}

TEST_F(TMainMenuTest, WithPlayersTheWelcomeLineNamesTheCurrentOne) {
    // The current index 1 selects the second profile, so the welcome line names Bob.
    MakeProfiles({"Ann", "Bob"}, 1);
    ASSERT_NE(Open(), nullptr);
    EXPECT_TRUE(Shown(Find("welcome")));
    EXPECT_TRUE(Shown(Find("changeplayer")));
    EXPECT_EQ(Text(Find<TText>("welcome")->GetText()), "Welcome, Bob!");
    // Changing the current user alone does not change the line. It changes only when
    // SetWelcomeName runs.
    GetUserManager()->SetCurrentUser(0);
    Run("SetWelcomeName()");
    EXPECT_EQ(Text(Find<TText>("welcome")->GetText()), "Welcome, Ann!");
    // With a player present, 150 ms of idle turns never asks for a new one.
    Wait(5, 30);
    EXPECT_EQ(NewUsers(), 0);
}

TEST_F(TMainMenuTest, MoreGamesShowsOnlyWithTheCrossSellFile) {
    MakeProfiles({"Ann"}, 0);
    ASSERT_NE(Open(), nullptr);
    EXPECT_FALSE(Shown(Find("moregames")));
    // The first menu is deleted and its pending windows freed before the second is built, so the
    // name 'menu' then refers only to the new window.
    Manager()->GetTopModal()->DeleteChildren();
    Manager()->DeletePendingWindows();
    // Only the file's presence is tested here; a four-byte "<x/>" is enough to show the button.
    AddFile("xsell/xsell.xml", TBytes{'<', 'x', '/', '>'});
    ASSERT_NE(Open(), nullptr);
    EXPECT_TRUE(Shown(Find("moregames")));
}

// What the player's data could not keep is told when the menu shows: its tick has the script tell
// it, before the new-player dialog when there is no player (a damaged file set aside may be why).
TEST_F(TMainMenuTest, ASaveNoticeIsToldWhenTheMenuShows) {
    struct TCase {
        const char* what;
        std::vector<std::string> players;
        bool notice;
        int newUsers;
        // This is the expected number of TellSaveNotice calls: one when anything was reported,
        // zero otherwise.
        int notices;
        bool setAside = false; // a damaged file set aside before the menu, rather than a save
    };
    const TCase cases[] = {
        {"no player yet", {}, true, 1, 1},
        {"no player left of a damaged file", {}, true, 1, 1, true},
        {"no player yet, nothing to tell", {}, false, 1, 0},
        {"a notice", {"Ann"}, true, 0, 1},
        {"a damaged file set aside", {"Ann"}, true, 0, 1, true},
        {"nothing to tell", {"Ann"}, false, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        ClearSaveNotices();
        Run("gNewUsers = 0 gNotices = 0");
        // The last case's profiles are saved as they go, before this case's are stored.
        DestroyUserManager();
        // The current index is -1 only when the list is empty, matching the no-player setup above.
        MakeProfiles(c.players, c.players.empty() ? -1 : 0);
        if (c.setAside) {
            ReportSetAside("user:prefs.dat", "/home/a/prefs.dat.bad");
        } else if (c.notice) {
            // The failed save also prints to stderr. That output is captured and thrown away to
            // keep the test output quiet.
            testing::internal::CaptureStderr();
            ReportFailedSave("user:hiscore.dat", "not kept");
            testing::internal::GetCapturedStderr();
        }
        ASSERT_NE(Open(), nullptr);
        // 150 ms is well past the 30 ms mark, so both the notice call and any new-player call have
        // happened by the time the counts are read.
        Wait(5, 30);
        EXPECT_EQ(NewUsers(), c.newUsers);
        EXPECT_EQ(Notices(), c.notices);
        Manager()->GetTopModal()->DeleteChildren();
        Manager()->DeletePendingWindows();
    }
}

// "TakeSaveNotice" gives each line as {title label, text label, argument 1, argument 2}: the
// folder written instead first, then each file not kept; once.
TEST_F(TMainMenuTest, TakeSaveNoticeListsWhatWasNotKeptOnce) {
    MakeProfiles({"Ann"}, 0);
    ASSERT_NE(Open(), nullptr);
    // Before anything is reported, TakeSaveNotice gives nil rather than an empty table.
    Run("gTaken = TakeSaveNotice()");
    EXPECT_TRUE(IsNil("gTaken")) << "nothing to tell";
    testing::internal::CaptureStderr();
    ReportFailedSave("user:prefs.dat", "not kept");
    ReportFailedSave("user:hiscore.dat", "not kept");
    ReportFailedSave("user:other.dat", "not kept");
    ReportFailedSave("gGlobalPlayerInfo", "not kept");
    testing::internal::GetCapturedStderr();
    // The folder line is reported after the failed saves but still comes first in the result.
    ReportUsedFolder("/home/a/user", "/opt/game");
    // Each line is joined with "|" and ended with ";". A line whose second argument is empty
    // therefore ends in "|;".
    Run("local lines = TakeSaveNotice() gNoticeText = '' "
        "for i = 1, table.getn(lines) do "
        "  gNoticeText = gNoticeText .. table.concat(lines[i], '|') .. ';' end");
    const std::string path = Script()->GetGlobalString("gNoticeText").CStr();
    // After the folder line, each failed file follows in the order it was reported. prefs gives
    // savenotice_prefs, hiscore gives savenotice_hiscores, and any other file gives
    // savenotice_file.
    EXPECT_THAT(path, testing::StartsWith("savenotice_folder_title|savenotice_folder|/home/a/user|"
                                          "/opt/game;savenotice_title|savenotice_prefs|"));
    EXPECT_THAT(path, HasSubstr("prefs.dat|;savenotice_title|savenotice_hiscores|"));
    EXPECT_THAT(path, HasSubstr("hiscore.dat|;savenotice_title|savenotice_file|"));
    // The progress is a text kept with the players: told by their file.
    EXPECT_THAT(path, HasSubstr("other.dat|;savenotice_title|savenotice_progress|" +
                                DiskPathOf("user:prefs.dat") + "|;"));
    // Taking the notice empties it, so a second call gives nil.
    Run("gTaken = TakeSaveNotice()");
    EXPECT_TRUE(IsNil("gTaken")) << "told once";
}

// Each damaged file or progress set aside is a line of its own, with the words for what the
// player now sees and where the copy is kept: after the folder written instead, before the saves
// refused; once, and the same copy reported again is no news.
TEST_F(TMainMenuTest, EachSettingAsideIsToldOnceWithItsCopy) {
    MakeProfiles({"Ann"}, 0);
    ASSERT_NE(Open(), nullptr);
    // The "lines or {}" guard keeps table.getn from failing when TakeSaveNotice gives nil, so an
    // empty notice yields an empty string.
    const char kLines[] = "local lines = TakeSaveNotice() gNoticeText = '' "
                          "for i = 1, table.getn(lines or {}) do "
                          "  gNoticeText = gNoticeText .. table.concat(lines[i], '|') .. ';' end";
    ReportSetAside("user:prefs.dat", "/home/a/prefs.dat.bad");
    ReportSetAside("user:hiscore.dat", "/home/a/hiscore.dat.bad");
    ReportSetAside("gGlobalPlayerInfo", "/home/a/prefs.dat");
    ReportSetAside("user:other.dat", "/home/a/other.dat.bad");
    // An empty first folder gives savenotice_nohome, and that line carries only the folder used
    // instead.
    ReportUsedFolder("", "/opt/game");
    testing::internal::CaptureStderr();
    // The failed save is reported after the set-asides and still ends the list. Set-aside lines
    // keep their reporting order.
    ReportFailedSave("user:hiscore.dat", "not kept");
    testing::internal::GetCapturedStderr();
    Run(kLines);
    EXPECT_EQ(std::string(Script()->GetGlobalString("gNoticeText").CStr()),
              "savenotice_folder_title|savenotice_nohome|/opt/game|;"
              "savenotice_setaside_title|savenotice_setaside_prefs|/home/a/prefs.dat.bad|;"
              "savenotice_setaside_title|savenotice_setaside_hiscores|/home/a/hiscore.dat.bad|;"
              "savenotice_setaside_title|savenotice_setaside_progress|/home/a/prefs.dat|;"
              "savenotice_setaside_title|savenotice_setaside_file|/home/a/other.dat.bad|;"
              "savenotice_title|savenotice_hiscores|" +
                  DiskPathOf("user:hiscore.dat") + "|;");
    // Reporting the same copy again does not create a new notice.
    ReportSetAside("user:prefs.dat", "/home/a/prefs.dat.bad");
    Run(kLines);
    EXPECT_EQ(std::string(Script()->GetGlobalString("gNoticeText").CStr()), "") << "told once";
}

// Closing the menu removes both Lua functions it registered.
TEST_F(TMainMenuTest, ClosedItTakesSetWelcomeNameBack) {
    MakeProfiles({"Ann"}, 0);
    TMainMenu* menu = Open();
    ASSERT_NE(menu, nullptr);
    Close(menu);
    EXPECT_TRUE(IsNil("SetWelcomeName"));
    EXPECT_TRUE(IsNil("TakeSaveNotice"));
}

// The options window: a full-screen and a mute toggle, the two sliders; the platform's sound
// manager records the volumes set and the click's file is served.
class TOptionsTest : public screen_test::TScreenTest {
protected:
    // The click sound is read from the source tree and served as audio/sfx/click.ogg. The
    // platform's sound manager is replaced by a fake that records each call as text. kToggle is
    // defined because the Button definitions below use type = kToggle.
    void SetUp() override {
        TScreenTest::SetUp();
        RegisterMedia();
        SetRendererHooks(nullptr, nullptr);
        SetSoundManagerFactory(nullptr);
        std::ifstream file(testing_fixtures::SourceDir() / "tests/engine/ui/sounds/click.ogg",
                           std::ios::binary);
        AddFile("audio/sfx/click.ogg", TBytes(std::istreambuf_iterator<char>(file), {}));
        mSound = new platform_test::TFakeSound;
        mPlatform->GetWin32()->mSoundManager = mSound;
        Run("kToggle = 1");
        Script()->RegisterWindowType("OptionsWindow", &TOptions::Create);
        Script()->RegisterWindowType("Slider", &TSlider::Create);
        PushDialog("options_screen", TRect{0, 0, 160, 120});
    }

    void TearDown() override {
        TScreenTest::TearDown();
        SetAssetLoaderLink(nullptr);
    }

    TOptions* Open() {
        Build("OptionsWindow{ name = 'options', x = 0, y = 0, w = 160, h = 120, "
              "Button{ name = 'fullscreen', x = 0, y = 0, w = 20, h = 20, type = kToggle }, "
              "Button{ name = 'mutebox', x = 30, y = 0, w = 20, h = 20, type = kToggle }, "
              "Slider{ name = 'sfxlevelslider', x = 0, y = 40, w = 100, h = 10, "
              "horizontal = true }, "
              "Slider{ name = 'musiclevelslider', x = 0, y = 60, w = 100, h = 10, "
              "horizontal = true } }");
        return Find<TOptions>("options");
    }

    static TSlider* Slider(const char* name) { return Find<TSlider>(name); }

    // The volumes set since the last call, "set <category> <volume>".
    std::vector<std::string> Volumes() {
        std::vector<std::string> sets;
        for (const std::string& call : mSound->calls) {
            if (call.rfind("set ", 0) == 0) {
                sets.push_back(call);
            }
        }
        mSound->calls.clear();
        return sets;
    }

    // How often the log says a sound was asked to play: the test platform has no sound manager.
    int Plays() const {
        const std::string log = LogText();
        int count = 0;
        for (size_t at = log.find("No Sound Manager"); at != std::string::npos;
             at = log.find("No Sound Manager", at + 1)) {
            ++count;
        }
        return count;
    }

    // Owned by the platform.
    platform_test::TFakeSound* mSound = nullptr;
};

TEST_F(TOptionsTest, TheControlsShowTheStoredLevelsAndOpeningPlaysNoClick) {
    MakeProfiles({"Ann"}, 0);
    // Stored levels are in thousandths: 250 opens the slider at 0.25 and 750 at 0.75.
    Prefs().SetInt("soundlevel", 250, 0, true);
    Prefs().SetInt("musiclevel", 750, 0, true);
    mSound->calls.clear();
    TOptions* options = Open();
    ASSERT_NE(options, nullptr);
    EXPECT_FLOAT_EQ(Slider("sfxlevelslider")->GetValue(), 0.25f);
    EXPECT_FLOAT_EQ(Slider("musiclevelslider")->GetValue(), 0.75f);
    EXPECT_EQ(Plays(), 0);
    EXPECT_FALSE(options->IsClickPlaying());
    // The sliders' first reports set the heard volumes to what is stored.
    EXPECT_THAT(Volumes(), ElementsAre("set 1000 0.25", "set 0 0.25", "set 1001 0.75"));
    // The full-screen toggle mirrors the user manager's setting.
    EXPECT_EQ(Find<TButton>("fullscreen")->IsToggledOn(), GetUserManager()->IsFullScreen());
}

TEST_F(TOptionsTest, TheMuteBoxIsOnOnlyForAStoredOne) {
    // Only a stored 1 turns the mute box on; 0, 2 and -1 leave it off. Each round deletes the
    // window and the user manager so the next profile starts fresh.
    for (const auto& [stored, on] :
         {std::pair{0, false}, std::pair{1, true}, std::pair{2, false}, std::pair{-1, false}}) {
        MakeProfiles({"Ann"}, 0);
        Prefs().SetInt("soundoff", stored, 0, true);
        ASSERT_NE(Open(), nullptr);
        EXPECT_EQ(Find<TButton>("mutebox")->IsToggledOn(), on) << stored;
        Manager()->GetTopModal()->DeleteChildren();
        Manager()->DeletePendingWindows();
        DestroyUserManager();
    }
}

TEST_F(TOptionsTest, DraggingTheSoundSliderClicksOnceUntilTheMouseIsReleased) {
    MakeProfiles({"Ann"}, 0);
    TOptions* options = Open();
    ASSERT_NE(options, nullptr);
    TSlider* sound = Slider("sfxlevelslider");
    Volumes();
    // Three moves in a row play the click only once, because the click is still playing from the
    // first move.
    for (const float value : {0.6f, 0.7f, 0.8f}) {
        sound->SetValue(value, false);
    }
    EXPECT_EQ(Plays(), 1);
    EXPECT_TRUE(options->IsClickPlaying());
    EXPECT_THAT(Volumes(), ElementsAre("set 1000 0.6", "set 0 0.6", "set 1000 0.7", "set 0 0.7",
                                       "set 1000 0.8", "set 0 0.8"))
        << "the heard volume follows at once";
    // The release stops the click and is passed on to the script, which records it as "10
    // sfxlevelslider".
    TWindow::SendMessage(sound, new TMessage(TMessage::kSliderMouseUp, "sfxlevelslider", nullptr));
    EXPECT_FALSE(options->IsClickPlaying()) << "the release stops the effects";
    EXPECT_THAT(ScriptMessages(), ElementsAre("10 sfxlevelslider")) << "and goes on";
    // After the release, the next move clicks again, so the play count rises to two.
    sound->SetValue(0.5f, false);
    EXPECT_EQ(Plays(), 2);

    Slider("musiclevelslider")->SetValue(0.3f, false);
    EXPECT_THAT(Volumes(), ElementsAre("set 1000 0.5", "set 0 0.5", "set 1001 0.3"));
    EXPECT_EQ(Plays(), 2) << "the music slider does not click";
}

TEST_F(TOptionsTest, SaveVolumesStoresThousandthsTruncatedAndLeavingWithoutItStoresNothing) {
    MakeProfiles({"Ann", "Bob"}, 1);
    ASSERT_NE(Open(), nullptr);
    // Moving the sliders with false stores nothing. The -7 default shows that no value is stored
    // for Bob, who is at index 1.
    Slider("sfxlevelslider")->SetValue(0.9f, false);
    Slider("musiclevelslider")->SetValue(0.1f, false);
    EXPECT_EQ(Prefs().GetInt("soundlevel", -7, 1), -7) << "moving stores nothing";
    struct TCase {
        float sound;
        float music;
        int soundLevel;
        int musicLevel;
    };
    // Levels are truncated to thousandths, not rounded: 0.9999 is stored as 999, and 0.123 as 123.
    for (const TCase& c : {TCase{0.5f, 0.5f, 500, 500}, TCase{0.9999f, 0.0f, 999, 0},
                           TCase{1.0f, 0.123f, 1000, 123}}) {
        Slider("sfxlevelslider")->SetValue(c.sound, true);
        Slider("musiclevelslider")->SetValue(c.music, true);
        Run("SaveVolumes()");
        // Rebuilding the profiles after SaveVolumes means the values read back are the ones that
        // were saved, not ones still held in memory.
        DestroyUserManager();
        MakeProfiles({"Ann", "Bob"}, 1);
        EXPECT_EQ(Prefs().GetInt("soundlevel", -7, 1), c.soundLevel) << c.sound;
        EXPECT_EQ(Prefs().GetInt("musiclevel", -7, 1), c.musicLevel) << c.music;
        // Ann, at index 0, keeps no level, because only the selected player's values are written.
        EXPECT_EQ(Prefs().GetInt("soundlevel", -7, 0), -7) << "only the selected player's";
    }
}

TEST_F(TOptionsTest, AfterTheWindowClosedSaveVolumesIsALoggedLuaError) {
    MakeProfiles({"Ann"}, 0);
    TOptions* options = Open();
    ASSERT_NE(options, nullptr);
    // held keeps a reference to the function so it can still be called after the global is
    // removed.
    Run("held = SaveVolumes");
    Close(options);
    EXPECT_TRUE(IsNil("SaveVolumes"));
    // Calling it by name once the window is closed logs Lua's nil-call error.
    Run("SaveVolumes()");
    EXPECT_THAT(LogText(), HasSubstr("attempt to call global `SaveVolumes' (a nil value)"));
    // The kept reference fails under pcall too, so the function does not work once its window is
    // gone.
    Run("ok = pcall(held)");
    EXPECT_FALSE(BoolGlobal("ok"));
}

} // namespace mainmenu_test
