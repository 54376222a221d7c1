// The window script library's dialogs and waits, run in the window script's coroutine and driven
// by messages, task-list runs and the fake clock.
#include "tests/engine/ui/windowlibrary_fixture.h"

#include "engine/core/knownfiles.h"
#include "engine/script/lua/lauxlib.h"
#include "tests/engine/media/texture_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace windowlibrary_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class TWaitTest : public TWindowLibraryTest {
protected:
    // Idle events until the coroutine has run to its end; false after ten.
    bool IdleUntilDone() {
        // Global runs no Lua, so checking gDone here cannot resume the coroutine; each pass sends
        // one idle event until the script has set gDone to true.
        for (int i = 0; i < 10 && Global("gDone") != "true"; ++i) {
            Idle();
        }
        return Global("gDone") == "true";
    }

    // A Lua function, for the script to get as a command.
    std::unique_ptr<TLuaFunction> Function(const std::string& source) {
        // The global is set before the dialog waits, because Lua text run while the coroutine
        // waits would itself be handled as a command.
        Lua("gFunction = " + source);
        lua_pushstring(L, "gFunction");
        lua_gettable(L, LUA_GLOBALSINDEX);
        // gFunction is left on top of the stack for the TLuaFunction constructor to take.
        return std::make_unique<TLuaFunction>(L);
    }

    // The message may be null, which hands the script a command with no message.
    void PassCommand(TMessage* message, TLuaFunction* command) {
        Manager()->PassToScript(message, command);
    }

    // "<messages>,<commands>" queued on the Lua side.
    std::string QueueSizes() {
        // For example, one queued message and no commands gives "1,0".
        return std::to_string(Size("gMessageQueue")) + "," + std::to_string(Size("gCommandQueue"));
    }

    int Size(const char* table) {
        lua_pushstring(L, table);
        lua_gettable(L, LUA_GLOBALSINDEX);
        // The value is -1 when the global is not a table, which tells a missing queue apart from
        // an empty one.
        const int size = lua_istable(L, -1) ? luaL_getn(L, -1) : -1;
        lua_pop(L, 1);
        return size;
    }
};

TEST_F(TWaitTest, DisplayDialogReturnsWhatTheDialogGaveCloseWindow) {
    Start("gResult = DisplayDialog{ 'fixture.lua', 'extra' } gDone = true");
    ASSERT_TRUE(Waiting());
    EXPECT_THAT(Stack(), ElementsAre("fixture.lua", "_screen_"));
    ASSERT_NE(Find("panel"), nullptr);
    EXPECT_EQ(Find("panel")->GetParent(), Manager()->GetTopModal());
    // Field treats "2" as a number and reads it with rawgeti; the test expects the second entry of
    // the table given to DisplayDialog.
    EXPECT_EQ(Field("gSeenTable", "2"), "extra");

    // A command of the dialog, as a button would run it.
    Lua("CloseWindow(42)");
    // CloseWindow only stores its value in gReturnValue, and the caller does not go on before the
    // idle events.
    EXPECT_EQ(Global("gDone"), "nil");
    EXPECT_EQ(Global("gReturnValue"), "42");
    ASSERT_TRUE(IdleUntilDone());
    EXPECT_EQ(Global("gResult"), "42");
    // Once DisplayDialog has returned the value, gReturnValue is cleared again.
    EXPECT_EQ(Global("gReturnValue"), "nil");
    EXPECT_THAT(Stack(), ElementsAre("_screen_"));
    EXPECT_FALSE(Waiting());
}

TEST_F(TWaitTest, DoModalFitsTheDialogAndDisplayDialogDoesNot) {
    struct Case {
        const char* call;
        const char* rect;
    };
    const Case cases[] = {
        {"DoModal('fixture.lua')", "0,0,910,720"},
        {"DisplayDialog{ 'fixture.lua' }", "0,0,800,600"},
    };
    for (const Case& c : cases) {
        // gDone is reset because both cases share one script state and IdleUntilDone tests it.
        Lua("gDone = nil");
        Start(std::string("gResult = ") + c.call + " gDone = true");
        ASSERT_TRUE(Waiting()) << c.call;
        // DoModal resizes the top layer to the dialog's own size, while DisplayDialog leaves the
        // layer at 0,0,800,600.
        EXPECT_EQ(manager_test::RectText(Manager()->GetTopModal()->GetRect()), c.rect) << c.call;
        Lua("CloseWindow('ok')");
        ASSERT_TRUE(IdleUntilDone()) << c.call;
        EXPECT_EQ(Global("gResult"), "ok") << c.call;
        EXPECT_EQ(Global("gReturnValue"), "nil") << c.call;
    }
}

TEST_F(TWaitTest, ADialogFileThatIsEmptyOrDoesNotCompileIsToldAndItsCallerGoesOn) {
    // TearDown then skips its check for "rror" in the log, because each case here must log an
    // error.
    mErrorsExpected = true;
    struct TCase {
        const char* file;
        const char* told;
    };
    // An empty one would leave a window with nothing in it that nothing closes.
    const TCase cases[] = {
        {"broken.lua", "Lua error: assets/broken.lua:2: unexpected symbol near `='"},
        {"empty.lua", "Lua error: script file 'empty.lua' is empty"},
    };
    // Every call form is tried with both files, and each form must log the failure once and let
    // the code after it run.
    const char* const calls[] = {
        "gResult = DoModal('%s')",
        "gResult = DisplayDialog{ '%s' }",
        "DoMainWindow('%s')",
        "gResult = ReadFile('%s')",
    };
    for (const TCase& c : cases) {
        for (const char* pattern : calls) {
            const std::string call = str::FromFormat(pattern, c.file).CStr();
            SCOPED_TRACE(call);
            Lua("gDone = nil gResult = 'unset'");
            Start(call + " gDone = true");
            EXPECT_EQ(Global("gDone"), "true");
            EXPECT_FALSE(Waiting());
            // The forms that start with 'g' assign gResult and must leave it nil, while
            // DoMainWindow leaves the 'unset' marker alone.
            EXPECT_EQ(Global("gResult"), call[0] == 'g' ? "nil" : "unset");
            EXPECT_THAT(Stack(), ElementsAre("_screen_"));
        }
        const std::string log = LogText();
        size_t count = 0;
        // Each search starts one character past the last hit, so every logged message is counted
        // once.
        for (size_t at = log.find(c.told); at != std::string::npos; at = log.find(c.told, at + 1)) {
            ++count;
        }
        EXPECT_EQ(count, std::size(calls)) << log;
        // No "lua_resume" text means the failure did not end the coroutine itself.
        EXPECT_EQ(log.find("lua_resume"), std::string::npos) << log;
    }
}

TEST_F(TWaitTest, DoMainWindowRunsUntilItsLayerIsPopped) {
    Start("DoMainWindow('main.lua') gDone = true");
    ASSERT_TRUE(Waiting());
    EXPECT_THAT(Stack(), ElementsAre("main.lua", "_screen_"));
    // Like DoModal, DoMainWindow fits the layer to the size the file gives.
    EXPECT_EQ(manager_test::RectText(Manager()->GetTopModal()->GetRect()), "0,0,1000,650");

    // A dialog over it and back: the depth never dropped below the main window's.
    Lua("PushModal('over')");
    // Each Tick gives the waiting script a task-list run after the push and the pop of the 'over'
    // layer.
    Tick();
    Lua("PopModal('over')");
    Tick();
    Idle();
    EXPECT_EQ(Global("gDone"), "nil");
    EXPECT_TRUE(Waiting());

    // Popping the main window's own layer ends its wait at once, with no idle event.
    Lua("PopModal('main.lua')");
    EXPECT_EQ(Global("gDone"), "true");
    EXPECT_FALSE(Waiting());
}

TEST_F(TWaitTest, SwapToModalBuildsAnotherFileInTheTopLayer) {
    Start("gResult = DisplayDialog{ 'fixture.lua' } gDone = true");
    ASSERT_TRUE(Waiting());
    TWindow* dialog = Manager()->GetTopModal();
    Lua("SwapToModal('other.lua')");
    // SwapToModal keeps the same top-layer window and only replaces its children and rect.
    EXPECT_EQ(Manager()->GetTopModal(), dialog);
    ASSERT_EQ(dialog->GetChildren().size(), 1u);
    EXPECT_EQ(Text(dialog->GetChildren().front()->GetName()), "swapped");
    EXPECT_EQ(manager_test::RectText(dialog->GetRect()), "0,0,50,60");
    // The old panel is only queued for deletion and is gone after the idle event.
    Idle();
    EXPECT_EQ(Find("panel"), nullptr);

    Lua("CloseWindow(1)");
    ASSERT_TRUE(IdleUntilDone());
    EXPECT_EQ(Global("gResult"), "1");
}

TEST_F(TWaitTest, QueuedMessagesComeBackNewestFirst) {
    Pass(TMessage::kGeneric, "first");
    Pass(TMessage::kButtonPress, "second");
    // Both messages are queued before the coroutine starts, so each WaitForMessage takes one from
    // the queue, newest first.
    Start("gA = WaitForMessage() gB = WaitForMessage() gKind = gA.type gDone = true");
    EXPECT_EQ(Global("gDone"), "true") << "queued messages need no wait";
    // This Lua text runs only after the coroutine has ended, so it resumes nothing; the global
    // message holds the last message returned.
    Lua("gA = gA.name gB = gB.name gLast = message.name");
    EXPECT_EQ(Global("gA"), "second");
    EXPECT_EQ(Global("gKind"), "3");
    EXPECT_EQ(Global("gB"), "first");
    EXPECT_EQ(Global("gLast"), "first");
    EXPECT_EQ(QueueSizes(), "0,0");
}

TEST_F(TWaitTest, WaitForMessageSkipsTheQueueWhenAsked) {
    Pass(TMessage::kGeneric, "queued");
    // The second argument true makes the wait ignore the queued message, which stays queued, so
    // the sizes read "1,0".
    Start("gM = WaitForMessage(nil, true) gDone = true");
    ASSERT_TRUE(Waiting());
    Pass(TMessage::kGeneric, "fresh");
    EXPECT_EQ(Global("gDone"), "true");
    Lua("gM = gM.name");
    EXPECT_EQ(Global("gM"), "fresh");
    EXPECT_EQ(QueueSizes(), "1,0");
}

TEST_F(TWaitTest, PauseEndsAtAKeyPressOnlyWhenAbortable) {
    Start("Pause(100, true) gDone = true");
    ASSERT_TRUE(Waiting());
    // While an abortable pause waits, a button press does not end it and is queued instead.
    Pass(TMessage::kButtonPress, "kept");
    EXPECT_TRUE(Waiting()) << "other messages wait for later";
    Pass(TMessage::kPressAnyKey, "raw:x");
    EXPECT_EQ(Global("gDone"), "true");
    Lua("gKept = gMessageQueue[1].name");
    EXPECT_EQ(Global("gKept"), "kept");
    EXPECT_EQ(QueueSizes(), "1,0") << "the key press is not queued again";
    Lua("gMessageQueue = {} gDone = nil");

    // Without the abort flag the key press is queued, and after the pause the following
    // WaitForMessage returns it.
    Start("Pause(100) gM = WaitForMessage() gDone = true");
    ASSERT_TRUE(Waiting());
    Pass(TMessage::kPressAnyKey, "raw:y");
    EXPECT_TRUE(Waiting());
    // 99 ms in, the 100 ms pause still waits; one more millisecond and the next Tick ends it.
    Advance(99);
    Tick();
    EXPECT_TRUE(Waiting());
    Advance(1);
    Tick();
    EXPECT_EQ(Global("gDone"), "true");
    Lua("gKind = gM.type gName = gM.name");
    EXPECT_EQ(Global("gKind"), "4");
    EXPECT_EQ(Global("gName"), "raw:y");
}

TEST_F(TWaitTest, ACloseForAnotherWindowIsKeptForItsOwnWait) {
    Start("WaitForCloseMessage('outer') gFirst = true\n"
          "WaitForCloseMessage('inner') gDone = true");
    // The close for 'inner' does not end the wait for 'outer'; it is recorded in gClosedWindows
    // instead.
    Pass(TMessage::kModalClosed, "inner");
    EXPECT_EQ(Global("gFirst"), "nil");
    EXPECT_EQ(Field("gClosedWindows", "inner"), "true");
    Pass(TMessage::kGeneric, "unrelated");
    // Any message that reaches the waiting script becomes gLastMessage, even when it ends no wait.
    EXPECT_EQ(MessageText("gLastMessage"), "0 unrelated");
    Pass(TMessage::kModalClosed, "outer");
    EXPECT_EQ(Global("gFirst"), "true");
    EXPECT_EQ(MessageText("gLastMessage"), "6 outer");
    // The second wait ends after its first WaitForMessage, a tick of the task list.
    EXPECT_EQ(Global("gDone"), "nil");
    Tick();
    EXPECT_EQ(Global("gDone"), "true");
    // The second wait finds 'inner' already recorded and removes the entry when it uses it.
    EXPECT_EQ(Field("gClosedWindows", "inner"), "nil");
}

TEST_F(TWaitTest, FlushMessagesDropsEverything) {
    auto queued = Function("function() gRan = 'queued' end");
    auto late = Function("function() gRan = 'late' end");
    Pass(TMessage::kGeneric, "old");
    // The command is queued before FlushMessages runs and must be dropped unrun, like the message.
    PassCommand(nullptr, queued.get());
    EXPECT_EQ(QueueSizes(), "1,1");

    Start("FlushMessages() gDone = true");
    ASSERT_TRUE(Waiting());
    // Whatever arrives during the flush is dropped too, and the flush keeps waiting until a Tick
    // brings nothing.
    PassCommand(new TMessage(TMessage::kGeneric, "late", nullptr), late.get());
    PassCommand(nullptr, late.get());
    EXPECT_TRUE(Waiting()) << "a wait that brought something waits again";
    Advance(1);
    Tick();
    EXPECT_EQ(Global("gDone"), "true");
    // gRan stays nil, so no dropped command ever ran.
    EXPECT_EQ(Global("gRan"), "nil");
    EXPECT_EQ(QueueSizes(), "0,0");
}

TEST_F(TWaitTest, CommandsRunWhileWaitingAndLeaveTheirResult) {
    // Made before the dialog waits: Lua text run while it waits would be a command itself.
    auto first = Function("function() Note('first') return 1 end");
    auto second = Function("function() Note('second') return 2 end");
    auto third = Function("function() Note('third') return 3 end");
    Lua("function Answer() return 'forty-two' end");
    PassCommand(nullptr, first.get());
    PassCommand(nullptr, second.get());
    // The endless loop keeps the coroutine waiting, so every command is run from within a wait.
    Start("while true do WaitForMessage() end");
    ASSERT_TRUE(Waiting());
    EXPECT_THAT(mJournal, IsEmpty());

    // A tick brings no command: the newest queued one runs.
    Tick();
    EXPECT_THAT(mJournal, ElementsAre("second"));
    // The command's return value is left in gYieldResult.
    EXPECT_EQ(Global("gYieldResult"), "2");
    Tick();
    EXPECT_EQ(Global("gYieldResult"), "1");

    // A command that comes with a message runs at once.
    PassCommand(new TMessage(TMessage::kButtonPress, "ok", nullptr), third.get());
    EXPECT_THAT(mJournal, ElementsAre("second", "first", "third"));
    EXPECT_EQ(Global("gYieldResult"), "3");

    // A native call of a Lua function while the dialog waits gets its result back.
    lua_pushstring(L, "Answer");
    lua_gettable(L, LUA_GLOBALSINDEX);
    const int below = lua_gettop(L) - 1;
    // RunFunction is given no arguments and one result, returns 0, and leaves exactly one value
    // above the stack position saved before the call.
    ASSERT_EQ(mScript->RunFunction(0, 1), 0);
    ASSERT_EQ(lua_gettop(L), below + 1);
    EXPECT_STREQ(lua_tostring(L, -1), "forty-two");
    // Restoring the stack top drops the result and leaves the stack as it was before the call.
    lua_settop(L, below);
    EXPECT_EQ(Global("gYieldResult"), "forty-two");
    EXPECT_TRUE(Waiting());
}

TEST_F(TWaitTest, YieldHandsBackWhatTheResumerPassed) {
    Start("gGot = Yield() gDone = true");
    ASSERT_TRUE(Waiting());
    lua_pushstring(L, "value");
    // The pushed string becomes the return value of Yield inside the coroutine.
    mScript->Resume(1);
    EXPECT_EQ(Global("gGot"), "value");
    EXPECT_EQ(Global("gDone"), "true");
}

class TSplashTest : public TWaitTest {
protected:
    void SetUp() override {
        TWaitTest::SetUp();
        // The image window loads its texture on a headless display.
        TPlatformData& data = TRenderer::Instance()->GetDisplayHandler().GetData();
        // A display context on a 64 by 64 window, with its targets set to match, lets the image
        // window load its texture without a screen.
        ASSERT_TRUE(
            data.mContext->Create(MakeWindow(64, 64), false, 64, 64, 32, TDXContext::kAlways));
        data.mDirectDraw = data.mContext->GetDirectDraw();
        data.mDirect3D = data.mContext->GetDirect3D();
        data.mDevice = data.mContext->GetDevice();
        data.mScreenTarget = data.mContext->GetBackBuffer();
        data.mRenderTarget = data.mScreenTarget;
        data.mTargetRect = TRect{0, 0, 64, 64};
        data.mViewport = data.mTargetRect;
        data.mClipRect = data.mTargetRect;
        // The 4 by 4 red PNG is served from memory under the bare name that DisplaySplash asks
        // for.
        mImage = texture_test::SolidPng(4, 4, {255, 0, 0});
        RegisterMemoryFile("splash.png", mImage.data(), static_cast<unsigned>(mImage.size()));
    }
    void TearDown() override {
        // The memory file is unregistered before the base TearDown, and the renderer is destroyed
        // last.
        RegisterMemoryFile("splash.png", nullptr, 0);
        TWaitTest::TearDown();
        TRenderer::Destroy();
    }

    texture_test::TBytes mImage;
};

TEST_F(TSplashTest, WithoutAnImageTheLayerGoesAtOnce) {
    for (const char* movie : {"nil", "'intro.swf'"}) {
        Lua("gDone = nil");
        // The loop tries the call both with no movie and with a movie name.
        Start(std::string("DisplaySplash(") + movie + ", nil, 1000) gDone = true");
        EXPECT_EQ(Global("gDone"), "true") << movie;
        EXPECT_EQ(Global("inMovie"), "false") << "movies never play here";
        // The splash layer is removed by the idle event.
        Idle();
        EXPECT_THAT(Stack(), ElementsAre("_screen_"));
    }
    EXPECT_THAT(mJournal, IsEmpty());
}

TEST_F(TSplashTest, AnImageStaysUntilTimeKeyOrClose) {
    struct Case {
        const char* name;
        bool disableAbort;
        // The message that reaches the script once the image shows; none below 0.
        int32_t kind;
        const char* message;
        // Milliseconds after the two 50 ms pauses at which the splash has gone; 0: at once.
        DWORD endsAfter;
    };
    const Case cases[] = {
        {"time", false, -1, "", 1000},
        {"close", false, TMessage::kCloseWindow, "", 0},
        {"key", false, TMessage::kPressAnyKey, "mouse:up", 0},
        {"key while abort is off", true, TMessage::kPressAnyKey, "mouse:up", 1000},
        {"another layer's close", false, TMessage::kModalClosed, "elsewhere", 1000},
        {"its own layer's close", false, TMessage::kModalClosed, "own", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mJournal.clear();
        // gClosedWindows is reset so an entry left by an earlier case cannot end or outlast this
        // one; the style sets the abort flag and puts a Probe overlay in the splash.
        Lua(std::string("gDone = nil gClosedWindows = {} gCurrentDefaultStyle = {\n"
                        "  disableAbort = ") +
            (c.disableAbort ? "true" : "false") +
            ",\n  splashoverlay = Group{ Probe{ name = 'overlay' } } }");
        Start("DisplaySplash('intro.swf', 'splash.png', 1000) gDone = true");
        ASSERT_TRUE(Waiting());
        EXPECT_THAT(Stack(), ElementsAre("DisplaySplash", "_screen_"));
        TWindow* image = Find("splashimage");
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetParent(), Manager()->GetTopModal());
        EXPECT_STREQ(image->GetClassName(), "TImage");
        // The Probe's journal line shows the overlay is built inside the image window, with no
        // font and group 0.
        EXPECT_THAT(mJournal, ElementsAre("overlay in splashimage: font=- group=0"));
        Advance(50);
        Tick();
        Advance(50);
        Tick();
        ASSERT_TRUE(Waiting()) << "the image loaded";

        if (c.kind >= 0) {
            // "own" stands for the splash layer's id text.
            const std::string name = c.message == std::string("own")
                                         ? Text(Manager()->GetTopModal()->GetIdText())
                                         : c.message;
            Pass(c.kind, name.c_str());
        }
        if (c.endsAfter > 0) {
            EXPECT_TRUE(Waiting());
            // With endsAfter at 1000 the clock moves 900 ms and the splash still waits, then 101
            // ms more and it is gone.
            Advance(c.endsAfter - 100);
            Tick();
            EXPECT_TRUE(Waiting()) << "the time is not yet past";
            Advance(101);
            Tick();
        }
        EXPECT_EQ(Global("gDone"), "true");
        Idle();
        EXPECT_THAT(Stack(), ElementsAre("_screen_"));
        // A close for another layer must stay recorded in gClosedWindows after the splash ends.
        const bool kept = c.kind == TMessage::kModalClosed && c.message == std::string("elsewhere");
        EXPECT_EQ(Field("gClosedWindows", "elsewhere"), kept ? "true" : "nil");
    }
}

} // namespace
} // namespace windowlibrary_test
