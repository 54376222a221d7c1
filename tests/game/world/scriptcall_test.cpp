// The script-call protocol: lookup by name, arguments, results read by Lua's conversions, and the
// fatal end of a call that cannot be made; and the random adaptor published to scripts.
#include "game/world/ScriptCall.h"

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/script/lua/lauxlib.h"
#include "engine/script/lua/luanumber.h"
#include "engine/script/script.h"
#include "platform/win32/standin.h"
#include "platform/win32/winuser.h"
#include "tests/fixtures/childprocess.h"
#include "tests/fixtures/tempdir.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Carries the exit code out of a fatal call, so the call unwinds back into the test instead of
// ending the test process.
struct TTerminated {
    unsigned code;
};

// Installed as the terminate hook in SetUp, it turns the end of the process into an exception that
// EndCode catches and reads.
void ThrowOnTerminate(UINT code) {
    throw TTerminated{code};
}

class ScriptCallTest : public ::testing::Test {
protected:
    // Boxes recorded by earlier tests are drained so each test sees only its own. The replaced
    // hook is kept so TearDown can restore it. The log goes to the temporary folder so LogText
    // reads only what these calls wrote.
    void SetUp() override {
        mScript.Init();
        standin::TakeMessageBoxes();
        mPreviousHook = standin::SetTerminateHook(&ThrowOnTerminate);
        SetLogFolder(mLogs.Path().c_str());
    }
    void TearDown() override {
        // The log folder is cleared before mLogs is destroyed, and the previous hook is put back
        // so later tests end as before.
        SetLogFolder("");
        standin::SetTerminateHook(mPreviousHook);
    }

    std::string LogText() const { return mLogs.Read("logfile.txt"); }

    void Run(const char* text) { mScript.DoLuaString(text); }

    // The exit code a fatal call ended with, -1 when it returned.
    template <typename F>
    int EndCode(F call) {
        try {
            call();
        } catch (const TTerminated& ended) {
            return static_cast<int>(ended.code);
        }
        return -1;
    }

    testing_fixtures::TempDir mLogs;
    TScript mScript;
    standin::TTerminateHook mPreviousHook = nullptr;
};

// Sum encodes argument order as digits: 1, 2, 3, 4 gives 1*1000 + 2*100 + 3*10 + 4 = 1234, so any
// swap shows up as a different number. The quote in "a'b" must pass through unchanged.
TEST_F(ScriptCallTest, ArgumentsArriveInOrderAndResultsAreReadAndPopped) {
    Run("function Sum(a, b, c, d) return a * 1000 + b * 100 + c * 10 + d end\n"
        "function Join(a, b) return a .. '|' .. b end\n"
        "function Note(n) noted = n end\n"
        "function Mark() marked = 1 end");
    lua_State* state = mScript.GetState();
    // Stack height before the calls; it must be the same afterwards.
    const int top = lua_gettop(state);
    EXPECT_EQ(ScriptCallInt4(&mScript, "Sum", 1, 2, 3, 4), 1234);
    EXPECT_EQ(std::string(ScriptCallStr(&mScript, "Join", "a'b", 7).CStr()), "a'b|7");
    EXPECT_EQ(ScriptCallWithInt(&mScript, "Note", -5), 0);
    EXPECT_EQ(mScript.GetGlobalNumber("noted"), -5);
    EXPECT_EQ(ScriptCallVoid(&mScript, "Mark"), 0);
    EXPECT_EQ(mScript.GetGlobalNumber("marked"), 1);
    // An equal height shows that each call popped its result and left nothing behind.
    EXPECT_EQ(lua_gettop(state), top);
    // No box means none of the four calls was treated as failing.
    EXPECT_TRUE(standin::TakeMessageBoxes().empty());
}

// A missing result and nil, booleans and tables read as 0 and "". The string '12' converts to 12.
// 2.9 and -2.9 truncate toward zero, to 2 and -2. For 1e300, which is far outside int range, the
// expected value comes from LuaNumberToInt itself rather than from a fixed number.
TEST_F(ScriptCallTest, ResultsConvertAsLuaDoes) {
    struct TCase {
        const char* body;
        int asInt;
        const char* asText;
    };
    const TCase cases[] = {
        {"", 0, ""},
        {"return nil", 0, ""},
        {"return true", 0, ""},
        {"return 'abc'", 0, "abc"},
        {"return '12'", 12, "12"},
        {"return 2.9", 2, "2.9"},
        {"return -2.9", -2, "-2.9"},
        {"return 1e300", LuaNumberToInt(1e300), "1e+300"},
        {"return {}", 0, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.body);
        // Each pass redefines the global Hook, replacing the previous case's body.
        Run((std::string("function Hook() ") + c.body + " end").c_str());
        EXPECT_EQ(ScriptCallInt(&mScript, "Hook"), c.asInt);
        EXPECT_EQ(std::string(ScriptCallStr(&mScript, "Hook").CStr()), c.asText);
    }
}

TEST_F(ScriptCallTest, ACallThatCannotBeMadeShowsTheBoxAndEndsWithCodeOne) {
    const char source[] = "function Broken() error('boom') end\n"
                          "function Faulty(t)\n"
                          "  return t.x + 1\n"
                          "end\n"
                          "NotAFunction = 3";
    lua_State* state = mScript.GetState();
    // The chunk name "=hooks.lua" makes runtime errors start with "hooks.lua:line:". sizeof - 1
    // leaves out the terminating NUL.
    ASSERT_EQ(luaL_loadbuffer(state, source, sizeof(source) - 1, "=hooks.lua"), 0);
    ASSERT_EQ(lua_pcall(state, 0, 0, 0), 0);
    struct TCase {
        const char* name;
        // What the box says after the function's name, and the log in brackets.
        const char* error;
        const char* text;
    };
    const TCase cases[] = {
        {"Missing", "attempt to call a nil value",
         "Cannot run function: Missing\nattempt to call a nil value"},
        {"Broken", "hooks.lua:1: boom", "Cannot run function: Broken\nhooks.lua:1: boom"},
        {"Faulty", "hooks.lua:3: attempt to index local `t' (a nil value)",
         "Cannot run function: Faulty\nhooks.lua:3: attempt to index local `t' (a nil value)"},
        {"NotAFunction", "attempt to call a number value",
         "Cannot run function: NotAFunction\nattempt to call a number value"},
        {"", "attempt to call a nil value", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Searching the log from the size it had before the call makes each case prove that it
        // added its own line.
        const size_t logged = LogText().size();
        EXPECT_EQ(EndCode([&] { ScriptCallVoid(&mScript, c.name); }), 1);
        const std::vector<standin::TMessageBoxRecord> boxes = standin::TakeMessageBoxes();
        ASSERT_EQ(boxes.size(), 1U);
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(boxes[0].caption, "Error");
        // Only the information-icon bits of the box type are checked; other flags may also be set.
        EXPECT_EQ(boxes[0].type & MB_ICONINFORMATION, static_cast<UINT>(MB_ICONINFORMATION));
        const std::string line =
            std::string("Cannot run function: ") + c.name + " (" + c.error + "); the game ends";
        EXPECT_NE(LogText().find(line, logged), std::string::npos) << LogText();
    }
}

// With a null script there is no error text, so the box text ends at the newline and the log line
// has no bracketed part.
TEST_F(ScriptCallTest, ACallWithoutAScriptIsFatal) {
    EXPECT_EQ(EndCode([&] { ScriptCallVoid(nullptr, "Anything"); }), 1);
    const std::vector<standin::TMessageBoxRecord> boxes = standin::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1U);
    // No script machine ran, so there is no error text to give.
    EXPECT_EQ(boxes[0].text, "Cannot run function: Anything\n");
    EXPECT_NE(LogText().find("Cannot run function: Anything; the game ends"), std::string::npos)
        << LogText();
}

// The real end of the process, without a hook in the way.
CHILD_ENTRY(ScriptCallMissing) {
    TScript script;
    script.Init();
    ScriptCallVoid(&script, "Missing");
    return 0;
}

TEST(ScriptCallProcess, AFailedCallEndsTheProcessWithCodeOne) {
    const pid_t child = testing_fixtures::SpawnChild("ScriptCallMissing", {});
    ASSERT_GT(child, 0);
    // The child's exit status must be 1, the same code the hook sees in the tests above.
    EXPECT_EQ(testing_fixtures::WaitForProcess(child, 60), 1);
}

// 2000 rolls of 1 to 6 must stay in range and hit all six faces. A range of one value must always
// give that value.
TEST(RandomInRange, CoversTheRangeAndShiftsNegativeResultsUp) {
    TRandom random;
    random.Seed(5489);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int roll = RandomInRange(random, 1, 6);
        ASSERT_GE(roll, 1);
        ASSERT_LE(roll, 6);
        seen.insert(roll);
        ASSERT_EQ(RandomInRange(random, 5, 5), 5);
    }
    EXPECT_EQ(seen.size(), 6U);

    // MT19937 seeded with 5489 gives 3499211612, 581869302, 3890346734, 3586334585, 545404204:
    // u = 0.8147, 0.1355, 0.9058, 0.8350, 0.1270. Truncation toward zero moves the negative
    // results up by one: -2.19 gives -2, and with b < 0 the results reach b + 1.
    struct TCase {
        int a;
        int b;
        std::vector<int> rolls;
    };
    const TCase cases[] = {
        {-3, 2, {1, -2, 2, 2, -2}},
        {-5, -2, {-1, -4, -1, -1, -4}},
        {0, 9, {8, 1, 9, 8, 1}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.a);
        // Each case reseeds a fresh generator, so all three cases read the same five draws. The
        // expected rolls fit a + u × (b − a + 1) truncated: for -5..-2, -5 + 0.8147 × 4 = -1.74
        // gives -1, and -5 + 0.1355 × 4 = -4.46 gives -4.
        TRandom seeded;
        seeded.Seed(5489);
        for (int expected : c.rolls) {
            EXPECT_EQ(RandomInRange(seeded, c.a, c.b), expected);
        }
    }
}

} // namespace
