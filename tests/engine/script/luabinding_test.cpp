/*
 * Publishes C++ member and free functions into the fixture's script state with LuaPublish, drives
 * them from script text through Run, and reads results back from globals or the stack. The
 * recorder types log their calls, so a test can compare both what the script got back and what the
 * C++ side was handed. Later tests withdraw published functions by name or by object, check that
 * replaced closures are collected, and check that thrown C++ exceptions become script errors,
 * caught by pcall or written to the log.
 */
#include "tests/engine/script/script_fixture.h"

#include "engine/script/luabinding.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct TRecorder {
    std::vector<std::string> calls;

    // Logs its converted arguments on one line, so the test sees, for example, the string '7.9'
    // arrive as the int 7 and the number 0 arrive as true.
    str Describe(double d, int i, str s, bool b) {
        calls.push_back(std::string(str::FromFormat("%g %d [%s] %d", d, i, s.CStr(), b).CStr()));
        return "described";
    }
    void Nothing() { calls.emplace_back("nothing"); }
    float Half(unsigned value) { return static_cast<float>(value) / 2; }
    bool Not(bool value) { return !value; }
    double Field(TLuaTable& table) { return table.GetNumber("v", -1); }
    // Receives the raw state: its first result is the number of arguments the script passed, and
    // the returned 2 is the count of values it pushed.
    int Raw(lua_State* state) {
        lua_pushnumber(state, lua_gettop(state));
        lua_pushstring(state, "second");
        return 2;
    }
};

// A class with two bases with data: a member of the second base needs the right sub-object.
struct TFirstBase {
    virtual ~TFirstBase() = default;
    int first = 1;
};
struct TSecondBase {
    virtual ~TSecondBase() = default;
    int second = 2;
    int GetSecond() { return second; }
};
// GetBoth reads both bases, 1 * 10 + 2 = 12; GetSecond, published with a TBoth object, returns 2
// only when it runs on the TSecondBase sub-object.
struct TBoth : TFirstBase, TSecondBase {
    int GetBoth() { return first * 10 + second; }
};

int gPlainCalls = 0;
void Plain(str text) {
    if (text == str("go")) {
        ++gPlainCalls;
    }
}
int RawPlain(lua_State* state) {
    lua_pushstring(state, "raw");
    return 1;
}

// Published functions that fail with C++ exceptions.
struct TFailing {
    int calls = 0;
    double Explode(str what) {
        ++calls;
        throw std::runtime_error(what.CStr());
    }
    int RawExplode(lua_State*) {
        ++calls;
        throw std::logic_error("raw");
    }
};
// Throws a value that is not a std::exception, which the binding reports as an unknown error.
void Refuse(int) {
    throw 7;
}

} // namespace

class LuaBindingTest : public ScriptTest {};

TEST_F(LuaBindingTest, ArgumentsAndResultsConvertAsLuaConvertsThem) {
    TRecorder recorder;
    LuaPublish(L, "Describe", &recorder, &TRecorder::Describe);
    LuaPublish(L, "Nothing", &recorder, &TRecorder::Nothing);
    LuaPublish(L, "Half", &recorder, &TRecorder::Half);
    LuaPublish(L, "Not", &recorder, &TRecorder::Not);
    Run("r1 = Describe(1.5, '7.9', 42, 0)\n"
        "r2 = Describe()\n"
        "r3 = Describe(-2, -3.7, 'x', nil)\n"
        "r4 = Nothing(1, 2, 3)\n"
        "r5 = Half(5)\n"
        "r6 = Not(false)\n");
    // Missing arguments arrive as 0, empty text and false; -3.7 becomes -3 and nil becomes false;
    // Nothing ignores its three extra arguments.
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"1.5 7 [42] 1", "0 0 [] 0", "-2 -3 [x] 0", "nothing"}));
    EXPECT_EQ(GlobalText("r1"), "described");
    EXPECT_EQ(GlobalText("r4"), "");
    // Half(5) returns a float that reaches the script as 2.5, with no rounding.
    EXPECT_EQ(mScript->GetGlobalNumber("r5"), 2.5);
    PushGlobal("r6");
    EXPECT_EQ(lua_type(L, -1), LUA_TBOOLEAN);
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 1);
}

TEST_F(LuaBindingTest, TablesRawMembersAndPlainFunctions) {
    TRecorder recorder;
    LuaPublish(L, "Field", &recorder, &TRecorder::Field);
    LuaPublish(L, "Raw", &recorder, &TRecorder::Raw);
    LuaPublish(L, "Plain", &Plain);
    LuaPublish(L, "RawPlain", &RawPlain);
    gPlainCalls = 0;
    Run("f1 = Field({ v = 4 })\n"
        "f2 = Field(3)\n"
        "a, b = Raw(1, 2, 3)\n"
        "Plain('go') Plain('stop')\n"
        "p = RawPlain()\n");
    EXPECT_EQ(mScript->GetGlobalNumber("f1"), 4);
    // A number passed where a table is wanted gives -1, the default of the lookup of v.
    EXPECT_EQ(mScript->GetGlobalNumber("f2"), -1);
    // Raw saw three values on its stack: the script's arguments 1, 2 and 3.
    EXPECT_EQ(mScript->GetGlobalNumber("a"), 3);
    EXPECT_EQ(GlobalText("b"), "second");
    EXPECT_EQ(gPlainCalls, 1);
    EXPECT_EQ(GlobalText("p"), "raw");
}

TEST_F(LuaBindingTest, AMemberOfASecondBaseRunsOnItsSubObject) {
    TBoth both;
    LuaPublish(L, "GetSecond", &both, &TSecondBase::GetSecond);
    LuaPublish(L, "GetBoth", &both, &TBoth::GetBoth);
    Run("s = GetSecond(); b = GetBoth()");
    EXPECT_EQ(mScript->GetGlobalNumber("s"), 2);
    EXPECT_EQ(mScript->GetGlobalNumber("b"), 12);
}

TEST_F(LuaBindingTest, WithdrawnFunctionsRaiseAScriptErrorFromEveryCopy) {
    auto* gone = new TRecorder;
    TRecorder kept;
    LuaPublish(L, "Nothing", gone, &TRecorder::Nothing);
    LuaPublish(L, "Half", gone, &TRecorder::Half);
    LuaPublish(L, "KeptHalf", &kept, &TRecorder::Half);
    Run("local copy = Nothing\n"
        "saved = { Nothing, Half }\n"
        "function CallCopy() return pcall(copy) end");
    // Withdrawal by name clears the global, yet the local copy captured earlier still exists and,
    // when called, raises the error instead of running.
    LuaWithdraw(L, "Nothing");
    PushGlobal("Nothing");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    Run("ok, message = CallCopy()");
    EXPECT_EQ(GlobalText("ok"), "");
    EXPECT_EQ(GlobalText("message"), "attempt to call a native function whose object is gone");

    // The object is withdrawn before it is deleted, so the copy of Half kept in saved raises the
    // error instead of reaching the deleted object, while KeptHalf, bound to another object, still
    // runs.
    LuaWithdrawObject(L, gone);
    delete gone;
    Run("ok2, message2 = pcall(saved[2], 4)\n"
        "globalGone = Half == nil\n"
        "k = KeptHalf(3)");
    EXPECT_EQ(GlobalText("message2"), "attempt to call a native function whose object is gone");
    PushGlobal("globalGone");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 1);
    EXPECT_EQ(mScript->GetGlobalNumber("k"), 1.5);
    EXPECT_TRUE(kept.calls.empty());
}

TEST_F(LuaBindingTest, ClosuresOfWithdrawnFunctionsAreCollected) {
    // Replaced closures leave the record table: its size stays bounded however often a global
    // is published again. The table's node array is as large as the collector last let it grow,
    // which swings by tens of kilobytes with the state's other contents; the 18000 closures and
    // records kept by a table that never let go would be well over a megabyte.
    TRecorder recorder;
    const auto publish = [&](int times) {
        for (int i = 0; i < times; ++i) {
            LuaPublish(L, "Nothing", &recorder, &TRecorder::Nothing);
        }
        // A threshold of 0 makes the collector run at once, so the count read next reflects what
        // is still reachable; lua_getgccount reports kilobytes.
        lua_setgcthreshold(L, 0);
        return lua_getgccount(L);
    };
    const int after2000 = publish(2000);
    // Ten times as many republications may grow the heap by at most 48 KB over the count after
    // 2000.
    EXPECT_LE(publish(20000), after2000 + 48);
}

TEST_F(LuaBindingTest, CppExceptionsBecomeScriptErrorsNamingThePublishedFunction) {
    TFailing failing;
    LuaPublish(L, "Explode", &failing, &TFailing::Explode);
    LuaPublish(L, "RawExplode", &failing, &TFailing::RawExplode);
    LuaPublish(L, "Refuse", &Refuse);
    const struct {
        const char* call;
        const char* message;
    } cases[] = {
        {"Explode('boom')", "[string \"test\"]:1: error in `Explode': boom"},
        {"RawExplode()", "[string \"test\"]:1: error in `RawExplode': raw"},
        {"Refuse(1)", "[string \"test\"]:1: unknown error in `Refuse'"},
    };
    // Each call runs inside pcall; the message carries the chunk name and line of the call, then
    // the published name and the exception's text, or "unknown error" for the thrown int.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        Run(("ok, message = pcall(function() " + std::string(c.call) + " end)").c_str());
        PushGlobal("ok");
        EXPECT_TRUE(lua_isboolean(L, -1) && !lua_toboolean(L, -1));
        lua_pop(L, 1);
        EXPECT_EQ(GlobalText("message"), c.message);
    }
    // Explode and RawExplode each ran once; Refuse is a free function and does not count.
    EXPECT_EQ(failing.calls, 2);

    // Uncaught, the error reaches the log like any script error.
    Run("function Go()\n"
        "  Explode('logged')\n"
        "end");
    // Sets mLogStart to the log's current size, so the expected list holds only the line this run
    // adds.
    mLogStart = mDir.Read("logs/logfile.txt").size();
    PushGlobal("Go");
    EXPECT_EQ(mScript->RunFunction(0, 0), LUA_ERRRUN);
    EXPECT_THAT(Logged(),
                testing::ElementsAre("Lua error: [string \"test\"]:2: error in `Explode': logged"));
}
