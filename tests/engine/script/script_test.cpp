/*
 * Checks TScript: the globals Init defines, RunFunction's results and failures, and
 * RunBoundedCall's instruction and memory bounds. Also covered: coroutines started by a script or
 * text returning a function and resumed by TTaskList, and calls made while that coroutine is
 * suspended. The tests also cover RunScript and DoLuaString errors, global and Pop accessors,
 * wrappers handed to AutoRelease, and script owners. Before a step whose log lines are checked, a
 * test sets mLogStart, so Logged returns only the lines written after it. Most tests push a
 * "below" value first and check the stack depth afterwards, to show a call removes exactly what it
 * consumed.
 */
#include "tests/engine/script/script_fixture.h"

#include "engine/core/tasklist.h"
#include "engine/script/lua/luastate.h"
#include "engine/script/luawrapper.h"

#include <cmath>
#include <filesystem>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Stands for the window script: hands a call to the waiting coroutine, which runs it and yields
// again.
class TResumingScript : public TScript {
public:
    // Counts how often a call was handed to the coroutine.
    int offers = 0;

protected:
    // Puts nil under the call on top, so the pair (nil, call) reaches the coroutine's yield as its
    // message and command. Resume(2) hands over both, and the call counts as run only if the
    // resume returns 0.
    bool CallWhileSuspended() override {
        ++offers;
        lua_pushnil(GetState());
        lua_insert(GetState(), -2);
        return Resume(2) == 0;
    }
};

} // namespace

TEST_F(ScriptTest, InitDefinesTheEngineGlobalsAndLibraries) {
    // Each type() result is concatenated in order; the trailing "nil" shows math is not loaded
    // while the other libraries are.
    Run("kinds = type(_ALERT) .. type(DebugOut) .. type(DumpTable) .. type(_SCRIPT) ..\n"
        "  type(string.pack) .. type(table.insert) .. type(coroutine.yield) .. type(math)");
    EXPECT_EQ(GlobalText("kinds"), "functionfunctionfunctionuserdatafunctionfunctionfunctionnil");
    PushGlobal("_SCRIPT");
    EXPECT_TRUE(lua_islightuserdata(L, -1));
    // _SCRIPT holds the script object's own address as light userdata.
    EXPECT_EQ(lua_touserdata(L, -1), mScript.get());
    lua_pop(L, 1);
    // DebugOut with or without an argument leaves nothing on the stack.
    Run("DebugOut('ignored') DebugOut()");
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptTest, DumpTableWritesNestedEntriesThroughDebugOut) {
    // DebugOut is replaced so the dump's text lands in a global. With 12 as its second argument,
    // _Internal_DumpTable writes twelve spaces and "..." instead of the entries.
    Run("DebugOut = function(s) dumped = s end\n"
        "DumpTable({ x = { y = 'z' } })\n"
        "deep = _Internal_DumpTable({ a = 1 }, 12)\n"
        "flat = _Internal_DumpEntry('k', true, 0)");
    EXPECT_EQ(GlobalText("dumped"), "Dump Table: \n  x -> {\n    y -> z\n  }\n");
    EXPECT_EQ(GlobalText("deep"), "            ...\n");
    EXPECT_EQ(GlobalText("flat"), "k -> true\n");
}

TEST_F(ScriptTest, RunFunctionReturnsResultsAndRemovesTheHandler) {
    Run("function add(a, b) return a + b, a * b end");
    lua_pushstring(L, "below");
    PushGlobal("add");
    lua_pushnumber(L, 2);
    lua_pushnumber(L, 3);
    // Two arguments and two results: the function and its arguments are consumed, and 5 and 6 lie
    // above "below".
    ASSERT_EQ(mScript->RunFunction(2, 2), 0);
    ASSERT_EQ(lua_gettop(L), 3);
    EXPECT_STREQ(lua_tostring(L, 1), "below");
    EXPECT_EQ(lua_tonumber(L, 2), 5);
    EXPECT_EQ(lua_tonumber(L, 3), 6);
}

TEST_F(ScriptTest, RunFunctionFailureLogsOnceAndLeavesTheStackAsFound) {
    Run("function boom() error('boom') end\n"
        "function nothing() error(nil) end\n"
        "function tbl() error({}) end");
    struct Case {
        const char* function;
        int nresults;
        std::vector<std::string> log;
        // What the caller is told made the call fail.
        const char* lastError;
    };
    // A second requested result adds a second log line naming the count 2. A nil or table error
    // object is described by its type, and a missing global fails as a call on nil. LastError
    // carries the message without the "Lua error: " prefix.
    const Case cases[] = {
        {"boom", 1, {"Lua error: [string \"test\"]:1: boom"}, "[string \"test\"]:1: boom"},
        {"boom",
         2,
         {"Lua error: [string \"test\"]:1: boom",
          "TScript::RunFunction failure. Too many return results? (2, FAILURE CODE 1)"},
         "[string \"test\"]:1: boom"},
        {"nothing",
         0,
         {"Lua error: (error object is a nil value)"},
         "(error object is a nil value)"},
        {"tbl",
         0,
         {"Lua error: (error object is a table value)"},
         "(error object is a table value)"},
        {"missing", 0, {"Lua error: attempt to call a nil value"}, "attempt to call a nil value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        mLogStart = mDir.Read("logs/logfile.txt").size();
        lua_pushstring(L, "below");
        PushGlobal(c.function);
        EXPECT_EQ(mScript->RunFunction(0, c.nresults), LUA_ERRRUN);
        // Whatever failed, only "below" is left.
        EXPECT_EQ(lua_gettop(L), 1);
        EXPECT_EQ(Logged(), c.log);
        EXPECT_EQ(std::string(mScript->LastError().CStr()), c.lastError);
        lua_settop(L, 0);
    }
}

TEST_F(ScriptTest, ABoundedCallStopsWhereItsCountIsSpent) {
    // "return 1" runs two instructions: the constant and the return.
    struct Case {
        const char* text;
        int bound;
        int status;
        const char* result;
    };
    // Each case runs with its own instruction bound; a failure leaves "chunk:line: runs past N
    // instructions" or, for a native call, "calls a native function". A loop, a recursion, an
    // iterator or a metamethod's loop is stopped the same way. The concatenation and addition in
    // the last case are not natives, so it gives "x" .. 3 .. "b".
    const Case cases[] = {
        {"return 1", 2, 0, "1"},
        {"return 1", 1, LUA_ERRRUN, "t:1: runs past 1 instructions"},
        {"local n = 0 for i = 1, 10 do n = n + i end return n", 1000, 0, "55"},
        {"while true do end", 1000, LUA_ERRRUN, "t:1: runs past 1000 instructions"},
        {"\nrepeat local x = 1 until false", 1000, LUA_ERRRUN, "t:2: runs past 1000 instructions"},
        {"for i = 1, 1e300 do end", 1000, LUA_ERRRUN, "t:1: runs past 1000 instructions"},
        {"for k in function() return 1 end do end", 1000, LUA_ERRRUN,
         "t:1: runs past 1000 instructions"},
        {"local function f() return f() end return f()", 1000, LUA_ERRRUN,
         "t:1: runs past 1000 instructions"},
        // Calls that each run a little but are made an exponential number of times.
        {"local function a() end "
         "local function b() a() a() a() a() a() a() a() a() end "
         "local function c() b() b() b() b() b() b() b() b() end "
         "local function d() c() c() c() c() c() c() c() c() end "
         "d() d() d() d() d() d() d() d()",
         1000, LUA_ERRRUN, "t:1: runs past 1000 instructions"},
        // A metamethod's loop runs in a loop of its own.
        {"return Looping.x", 1000, LUA_ERRRUN, "looping:1: runs past 1000 instructions"},
        // A native function would run uncounted, however long.
        {"return string.rep('x', 3)", 1000, LUA_ERRRUN, "t:1: calls a native function"},
        {"local s = 'x'\nreturn s:rep(3)", 1000, LUA_ERRRUN, "t:2: calls a native function"},
        // The operators on values are the machine's own.
        {"local t = {1, 'b'} return 'x' .. t[1] + 2 .. t[2]", 1000, 0, "x3b"},
    };
    const char looping[] =
        "Looping = setmetatable({}, { __index = function() while true do end end })";
    // The chunk name "=looping" makes the metamethod's errors read "looping:1:". The chunk is run
    // without a bound so the global exists for the cases.
    ASSERT_EQ(luaL_loadbuffer(L, looping, sizeof(looping) - 1, "=looping"), 0);
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
    // A hook the caller already had; each case sets it with its mask and counts, and the bounded
    // call must put all four back as found.
    lua_Hook hook = [](lua_State*, lua_Debug*) {};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        L->hook = hook;
        L->hookmask = LUA_MASKCALL;
        L->basehookcount = 7;
        L->hookcount = 3;
        lua_pushstring(L, "below");
        ASSERT_EQ(luaL_loadbuffer(L, c.text, std::strlen(c.text), "=t"), 0);
        // A memory bound of 1 MiB, which none of these cases reaches.
        EXPECT_EQ(RunBoundedCall(L, 0, 1, c.bound, size_t{1} << 20), c.status);
        ASSERT_EQ(lua_gettop(L), 2);
        EXPECT_EQ(std::string(lua_tostring(L, -1)), c.result);
        EXPECT_EQ(L->hook, hook);
        EXPECT_EQ(L->hookmask, LUA_MASKCALL);
        EXPECT_EQ(L->basehookcount, 7);
        EXPECT_EQ(L->hookcount, 3);
        lua_settop(L, 0);
    }
    // Clears the hook so the unbounded run below starts with none.
    L->hookmask = 0;
    L->hook = nullptr;
    // Unbounded code runs on as before.
    Run("n = 0 for i = 1, 100000 do n = n + 1 end");
    EXPECT_EQ(mScript->GetGlobalNumber("n"), 100000);
}

TEST_F(ScriptTest, ABoundedCallThatMayCallNativesIsBoundedAllTheSame) {
    struct Case {
        const char* text;
        int status;
        const char* result;
    };
    const Case cases[] = {
        {"return string.rep('x', 3) .. table.getn({1, 2})", 0, "xxx2"},
        {"while true do string.len('x') end", LUA_ERRRUN, "t:1: runs past 100000 instructions"},
        // Lua code that a native calls back is counted too.
        {"table.foreach({1}, function() while true do end end)", LUA_ERRRUN,
         "t:1: runs past 100000 instructions"},
        {"local s = 'x' while true do s = string.rep(s, 2) end", LUA_ERRMEM, "not enough memory"},
        {"local t = {} while true do table.insert(t, {}) end", LUA_ERRMEM, "not enough memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(luaL_loadbuffer(L, c.text, std::strlen(c.text), "=t"), 0);
        // With natives allowed, the instruction count still runs across native calls and through
        // Lua code they call back. Growth made by natives stops at the memory bound with
        // LUA_ERRMEM.
        EXPECT_EQ(RunBoundedCall(L, 0, 1, 100'000, size_t{1} << 20, TBoundedNatives::Allowed),
                  c.status);
        ASSERT_EQ(lua_gettop(L), 1);
        EXPECT_EQ(std::string(lua_tostring(L, -1)), c.result);
        EXPECT_EQ(L->hookmask, 0);
        lua_settop(L, 0);
    }
}

TEST_F(ScriptTest, ABoundedCallStopsAtItsMemoryBoundAndGivesTheMemoryBack) {
    // 4 MiB; the instruction bound of 100 million lies far beyond every case.
    constexpr size_t kBound = size_t{4} << 20;
    struct Case {
        const char* text;
        int status;
        const char* result;
    };
    // The instruction bound lies far beyond: only memory stops these.
    const Case cases[] = {
        {"local t = {} for i = 1, 1000 do t[i] = { i } end return t[1000][1]", 0, "1000"},
        {"local s = 'x' while true do s = s .. s end", LUA_ERRMEM, "not enough memory"},
        {"local t, i = {}, 0 while true do i = i + 1 t[i] = i end", LUA_ERRMEM,
         "not enough memory"},
        {"local t, k = {}, 'k' while true do k = k .. 'k' t[k] = k end", LUA_ERRMEM,
         "not enough memory"},
        {"local f = function() end while true do local g = f f = function() return g end end",
         LUA_ERRMEM, "not enough memory"},
    };
    global_State* g = G(L);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Collects first, so before is the live size without garbage.
        lua_setgcthreshold(L, 0);
        const int before = lua_getgccount(L);
        const size_t scratch = g->buff.size;
        // A bound of the state's own, looser than the call's, stays.
        const lu_mem outer = g->nblocks + (size_t{1} << 30);
        g->memlimit = outer;
        ASSERT_EQ(luaL_loadbuffer(L, c.text, std::strlen(c.text), "=t"), 0);
        EXPECT_EQ(RunBoundedCall(L, 0, 1, 100'000'000, kBound), c.status);
        ASSERT_EQ(lua_gettop(L), 1);
        EXPECT_EQ(std::string(lua_tostring(L, -1)), c.result);
        EXPECT_EQ(g->memlimit, outer);
        // What the call took is back already (in kilobytes), its scratch text with it.
        EXPECT_LE(lua_getgccount(L), before + 64);
        // The state's scratch buffer is back at the size it had before the call.
        EXPECT_EQ(g->buff.size, scratch);
        // Resets the state's own bound before the next case and the closing run.
        g->memlimit = 0;
        lua_settop(L, 0);
    }
    // The state goes on, past the bound the call had.
    Run("big = string.rep('x', 8 * 1024 * 1024) .. 'y'");
    EXPECT_EQ(GlobalText("big").size(), (size_t{8} << 20) + 1);
}

TEST_F(ScriptTest, AFileReturningAFunctionRunsAsTheScriptsCoroutine) {
    WriteScript("co.lua", "step = 0\n"
                          "return function()\n"
                          "  step = 1; coroutine.yield()\n"
                          "  step = 2; coroutine.yield()\n"
                          "  step = 3\n"
                          "end\n");
    // Before any coroutine runs, the elapsed time reads -1.
    EXPECT_FALSE(mScript->IsYielded());
    EXPECT_EQ(mScript->GetElapsed(), -1);
    // Running the file starts the returned function as a coroutine and runs it to its first yield,
    // so step is 1.
    ASSERT_TRUE(mScript->RunScript("co.lua"));
    EXPECT_TRUE(mScript->IsYielded());
    EXPECT_EQ(mScript->GetGlobalNumber("step"), 1);
    EXPECT_NE(mScript->GetElapsed(), -1);

    TTaskList tasks;
    tasks.Add(mScript.get());
    // Each run of the task list resumes the coroutine once: step 2, then 3 as it returns.
    tasks.Run(0);
    EXPECT_EQ(mScript->GetGlobalNumber("step"), 2);
    EXPECT_TRUE(mScript->IsYielded());
    tasks.Run(0);
    EXPECT_EQ(mScript->GetGlobalNumber("step"), 3);
    EXPECT_FALSE(mScript->IsYielded());
    EXPECT_EQ(mScript->GetElapsed(), -1);
    // A finished coroutine is not resumed again, so step stays 3.
    tasks.Run(0);
    EXPECT_EQ(mScript->GetGlobalNumber("step"), 3);
    // Removed before the task list goes out of scope.
    tasks.Remove(mScript.get());
    EXPECT_THAT(Logged(), IsEmpty());
}

TEST_F(ScriptTest, ACoroutineErrorStopsItsTask) {
    // The error comes only on the second resume, after the file loaded fine.
    WriteScript("bad.lua", "return function() coroutine.yield() error('late') end");
    ASSERT_TRUE(mScript->RunScript("bad.lua"));
    TTaskList tasks;
    tasks.Add(mScript.get());
    tasks.Run(0);
    tasks.Remove(mScript.get());
    EXPECT_FALSE(mScript->IsYielded());
    EXPECT_EQ(mScript->GetElapsed(), -1);
    EXPECT_THAT(Logged(), ElementsAre("lua_resume ERROR: bad.lua:1: late"));
}

TEST_F(ScriptTest, RunScriptReportsMissingBrokenAndFailingFiles) {
    WriteScript("syntax.lua", "x = = 1");
    WriteScript("fails.lua", "error('at load')");
    WriteScript("fine.lua", "loaded = 'yes'");
    lua_pushstring(L, "below");
    EXPECT_FALSE(mScript->RunScript("missing.lua"));
    EXPECT_EQ(std::string(mScript->LastError().CStr()), "script file 'missing.lua' not found");
    // An empty name fails without setting any LastError text.
    EXPECT_FALSE(mScript->RunScript(""));
    EXPECT_EQ(std::string(mScript->LastError().CStr()), "");
    // A file that is not there is named with the folder it was looked for from, as its real path.
    const std::string folder = std::filesystem::current_path().string();
    EXPECT_THAT(Logged(), ElementsAre("TScript::RunScript: script file 'missing.lua' not found "
                                      "(looked for from " +
                                      folder + ")"));

    mLogStart = mDir.Read("logs/logfile.txt").size();
    // A syntax error is logged once with the prefix; LastError has the message alone.
    EXPECT_FALSE(mScript->RunScript("syntax.lua"));
    EXPECT_THAT(Logged(), ElementsAre("Lua error: syntax.lua:1: unexpected symbol near `='"));
    EXPECT_EQ(std::string(mScript->LastError().CStr()), "syntax.lua:1: unexpected symbol near `='");

    mLogStart = mDir.Read("logs/logfile.txt").size();
    // An error while running logs the message and then a line with the failure status.
    EXPECT_FALSE(mScript->RunScript("fails.lua"));
    EXPECT_THAT(Logged(), ElementsAre("Lua error: fails.lua:1: at load",
                                      "Failed to run script fails.lua: 1"));
    EXPECT_EQ(std::string(mScript->LastError().CStr()), "fails.lua:1: at load");

    EXPECT_TRUE(mScript->RunScript("fine.lua"));
    EXPECT_EQ(GlobalText("loaded"), "yes");
    // Only "below" is left after the successful run.
    EXPECT_EQ(lua_gettop(L), 1);
}

TEST_F(ScriptTest, CallsIntoASuspendedScript) {
    // The coroutine yields on every resume, so it stays suspended through all the calls below.
    WriteScript("wait.lua", "return function() while true do coroutine.yield('junk') end end");
    ASSERT_TRUE(mScript->RunScript("wait.lua"));
    ASSERT_TRUE(mScript->IsYielded());
    Run("function seven(a, b, c, d, e, f, g) return g end\n"
        "function pair(a, b) return a + b, a * b end\n"
        "function count(...) return arg.n end");

    // Two results: called directly, every argument arrives.
    PushGlobal("pair");
    lua_pushnumber(L, 2);
    lua_pushnumber(L, 3);
    // The index under the function and its two arguments.
    const int below = lua_gettop(L) - 3;
    ASSERT_EQ(mScript->RunFunction(2, 2), 0);
    EXPECT_EQ(lua_gettop(L), below + 2);
    EXPECT_EQ(lua_tonumber(L, -2), 5);
    EXPECT_EQ(lua_tonumber(L, -1), 6);
    lua_settop(L, below);

    // One result: wrapped, so at most six arguments reach the function.
    PushGlobal("seven");
    for (int i = 1; i <= 7; ++i) {
        lua_pushnumber(L, i);
    }
    // The wrapped call passes at most six arguments, so seven's g is nil.
    ASSERT_EQ(mScript->RunFunction(7, 1), 0);
    EXPECT_EQ(lua_gettop(L), below + 1);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_settop(L, below);

    PushGlobal("count");
    lua_pushnumber(L, 1);
    // count gets one argument yet reports arg.n as 6: the wrapper always passes six values.
    ASSERT_EQ(mScript->RunFunction(1, 1), 0);
    EXPECT_EQ(lua_tonumber(L, -1), 6);
    lua_settop(L, below);
    // The calls did not end the coroutine.
    EXPECT_TRUE(mScript->IsYielded());
}

TEST_F(ScriptTest, ACallTakenOverBySuspendedCoroutineReturnsTheFunctionsResult) {
    TResumingScript script;
    lua_State* s = script.GetState();
    // The waiting loop runs each command it is handed and yields something else.
    script.DoLuaString("gRan = 0\n"
                       "function Loop()\n"
                       "  while true do\n"
                       "    local message, command = coroutine.yield('junk', 'more')\n"
                       "    if command then gRan = gRan + 1; command() end\n"
                       "  end\n"
                       "end\n"
                       "function GetLoop() return Loop end\n"
                       "function answer(a, b) return a * b end");
    // A function result starts the coroutine.
    lua_pushstring(s, "GetLoop");
    lua_gettable(s, LUA_GLOBALSINDEX);
    // GetLoop returns Loop, which becomes the script's coroutine and yields.
    ASSERT_EQ(script.RunFunction(0, 1), 0);
    ASSERT_TRUE(script.IsYielded());

    lua_pushstring(s, "answer");
    lua_gettable(s, LUA_GLOBALSINDEX);
    lua_pushnumber(s, 6);
    lua_pushnumber(s, 7);
    // answer is handed over once to the suspended Loop, which runs it; 6 * 7 = 42 comes back on
    // top.
    ASSERT_EQ(script.RunFunction(2, 1), 0);
    EXPECT_EQ(script.offers, 1);
    EXPECT_EQ(lua_tonumber(s, -1), 42);
    lua_pop(s, 1);
    EXPECT_EQ(script.GetGlobalNumber("gRan"), 1);
    EXPECT_TRUE(script.IsYielded());
}

TEST_F(ScriptTest, DoLuaStringErrors) {
    Run("function LuaErrorMessage(m) got = m end");
    lua_pushstring(L, "below");

    // The error value does not stay: the stack is left as it was found.
    mScript->DoLuaString("x = = 1");
    EXPECT_THAT(Logged(), ElementsAre("DoLuaString Lua Error: [string \"x = = 1\"]:1: unexpected "
                                      "symbol near `='",
                                      "\twhen parsing x = = 1"));
    EXPECT_EQ(GlobalText("got"),
              "Lua Error: [string \"x = = 1\"]:1: unexpected symbol near `='\n\twhen parsing");
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_STREQ(lua_tostring(L, 1), "below");

    // Clears got, so an empty GlobalText below shows the handler was not called for a runtime
    // error.
    Run("got = nil");
    mLogStart = mDir.Read("logs/logfile.txt").size();
    mScript->DoLuaString("error('run')");
    EXPECT_THAT(Logged(), ElementsAre("Lua error: [string \"error('run')\"]:1: run"));
    EXPECT_EQ(GlobalText("got"), "");
    EXPECT_EQ(lua_gettop(L), 1);

    // A handler that is no function is not called; one that fails does not end anything.
    for (const char* handler : {"LuaErrorMessage = 'text'", "LuaErrorMessage = function() "
                                                            "error('again') end"}) {
        Run(handler);
        // Whichever handler is set, the failed parse still leaves only "below".
        mScript->DoLuaString("x = = 2");
        EXPECT_EQ(lua_gettop(L), 1);
    }
}

// Whatever a text did (started a coroutine that yielded, returned or failed at once, or failed
// itself), the stack ends where it began and the next text runs.
TEST_F(ScriptTest, DoLuaStringLeavesTheStackReadyForTheNextText) {
    struct Case {
        // A text that makes the script's coroutine wait before the case runs.
        const char* before; // run first, may be null
        const char* text;
        bool yielded;
        double step;
    };
    const char* const waits = "return function() coroutine.yield() end";
    const Case cases[] = {
        {nullptr, "step = 1", false, 1},
        {nullptr, "return function() step = 1; coroutine.yield() end", true, 1},
        {nullptr, "return function() step = 1; coroutine.yield('a', 'b') end", true, 1},
        {nullptr, "return function() step = 1 end", false, 1},
        {nullptr, "return function() step = 1; return 1, 2 end", false, 1},
        {nullptr, "return function() step = 1; error('early') end", false, 1},
        {nullptr, "x = = 1", false, 0},
        {nullptr, "step = 1; error('run')", false, 1},
        {waits, "step = 1", true, 1},
        {waits, "x = = 1", true, 0},
        {waits, "step = 1; error('run')", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new script per case, so no coroutine or global carries over.
        TScript script;
        lua_State* s = script.GetState();
        if (c.before != nullptr) {
            script.DoLuaString(c.before);
        }
        ASSERT_EQ(lua_gettop(s), 0);
        script.DoLuaString(c.text);
        EXPECT_EQ(lua_gettop(s), 0);
        EXPECT_EQ(script.IsYielded(), c.yielded);
        EXPECT_EQ(script.GetGlobalNumber("step"), c.step);

        // The next text must run and log nothing, whatever the case left.
        mLogStart = mDir.Read("logs/logfile.txt").size();
        script.DoLuaString("y = 5");
        EXPECT_EQ(script.GetGlobalNumber("y"), 5);
        EXPECT_EQ(lua_gettop(s), 0);
        EXPECT_THAT(Logged(), IsEmpty());
    }
}

TEST_F(ScriptTest, DoLuaStringResults) {
    // Length -1 runs the whole text; asking for two results leaves both on the stack.
    mScript->DoLuaString("return 1, 2", -1, 2);
    ASSERT_EQ(lua_gettop(L), 2);
    EXPECT_EQ(lua_tonumber(L, 1), 1);
    EXPECT_EQ(lua_tonumber(L, 2), 2);
    lua_settop(L, 0);
    // A length of 5 runs only "v = 5", so the comment in the text never reaches Lua.
    mScript->DoLuaString("v = 5 -- the rest is cut off", 5);
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(mScript->GetGlobalNumber("v"), 5);
}

TEST_F(ScriptTest, GlobalsReadAndWrittenByName) {
    Run("n = 12; s = '12'; t = {}; b = true");
    lua_pushstring(L, "below");
    // Numbers read as text ("12"); tables, booleans and missing globals read as "".
    EXPECT_EQ(GlobalText("n"), "12");
    EXPECT_EQ(GlobalText("t"), "");
    EXPECT_EQ(GlobalText("none"), "");
    EXPECT_EQ(GlobalText("b"), "");
    // The text '12' reads as the number 12, and a missing global as 0.
    EXPECT_EQ(mScript->GetGlobalNumber("s"), 12);
    EXPECT_EQ(mScript->GetGlobalNumber("none"), 0);
    // A global that is no table gives null.
    EXPECT_EQ(mScript->GetGlobalTable("s"), nullptr);
    std::unique_ptr<TLuaTable> table(mScript->GetGlobalTable("t"));
    EXPECT_NE(table, nullptr);
    mScript->SetGlobalString("gs", "text");
    mScript->SetGlobalNumber("gn", 2.5);
    Run("same = gs == 'text' and gn == 2.5");
    PushGlobal("same");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 1);
    EXPECT_EQ(lua_gettop(L), 1);
}

TEST_F(ScriptTest, PopBoolByType) {
    struct Case {
        const char* value;
        bool expected;
        const char* log;
    };
    // Numbers give true unless they are 0; NaN from 0/0 is not 0, so it gives true. Strings give
    // false and log their text. Any other type gives false and logs Lua's type code: 5 for a
    // table, 8 for a thread.
    const Case cases[] = {
        {"nil", false, nullptr},
        {"false", false, nullptr},
        {"true", true, nullptr},
        {"0", false, nullptr},
        {"-2", true, nullptr},
        {"0/0", true, nullptr},
        {"'yes'", false, "PopBool used on lua string yes"},
        {"{}", false, "PopBool used on a type that isn't a number, a boolean, or nil. (type: 5)"},
        {"coroutine.create(function() end)", false,
         "PopBool used on a type that isn't a number, a boolean, or nil. (type: 8)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        mLogStart = mDir.Read("logs/logfile.txt").size();
        lua_pushstring(L, "below");
        mScript->DoLuaString(str("return ") + c.value, -1, 1);
        EXPECT_EQ(mScript->PopBool(), c.expected);
        // Every case pops the value, leaving only "below".
        EXPECT_EQ(lua_gettop(L), 1);
        if (c.log != nullptr) {
            EXPECT_THAT(Logged(), ElementsAre(c.log));
        } else {
            EXPECT_THAT(Logged(), IsEmpty());
        }
        lua_settop(L, 0);
    }
}

TEST_F(ScriptTest, PopNumberStringAndColor) {
    // Four results: the pops below take them from the top down, 'nope' first.
    mScript->DoLuaString("return '7', 8, {1, 0.5, 'x'}, 'nope'", -1, 4);
    // A value that is no table gives a zero color.
    const TColor none = mScript->PopColor();
    EXPECT_EQ(none.r + none.g + none.b + none.a, 0);
    // Entries 1 and 2 give r and g; the text 'x' and the missing fourth entry give 0, as there is
    // no fallback here.
    const TColor color = mScript->PopColor();
    EXPECT_EQ(color.r, 1);
    EXPECT_EQ(color.g, 0.5f);
    EXPECT_EQ(color.b, 0);
    EXPECT_EQ(color.a, 0);
    // The number 8 reads as text "8" and the text '7' as the number 7.
    EXPECT_STREQ(mScript->PopString().CStr(), "8");
    EXPECT_EQ(mScript->PopNumber(), 7);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptTest, AdoptedWrappersGoBeforeTheNextRun) {
    struct TCounted : TLuaObjectWrapper {
        int* deaths;
        TCounted(lua_State* s, int* d) : TLuaObjectWrapper(s), deaths(d) {}
        ~TCounted() override { ++*deaths; }
    };
    int deaths = 0;
    lua_newtable(L);
    // AutoRelease takes the wrapper, so nothing here deletes it.
    TLuaTable::AutoRelease(new TCounted(L, &deaths));
    lua_newtable(L);
    TLuaTable::AutoRelease(new TCounted(L, &deaths));
    EXPECT_EQ(deaths, 0);
    Run("function f() end");
    PushGlobal("f");
    // The next RunFunction deletes both wrappers before it returns.
    ASSERT_EQ(mScript->RunFunction(0, 0), 0);
    EXPECT_EQ(deaths, 2);

    lua_newtable(L);
    TLuaTable::AutoRelease(new TCounted(L, &deaths));
    // Destroying the script deletes a wrapper still waiting.
    mScript.reset();
    EXPECT_EQ(deaths, 3);
}

TEST_F(ScriptTest, AnOwnerReplacesClosingTheState) {
    struct TStateOwner : TScriptOwner {
        lua_State* state;
        bool* closed;
        TStateOwner(lua_State* s, bool* c) : state(s), closed(c) {}
        ~TStateOwner() override {
            lua_close(state);
            *closed = true;
        }
    };
    bool closed = false;
    auto* script = new TScript(lua_open());
    script->SetOwner(new TStateOwner(script->GetState(), &closed));
    // Deleting the script runs the owner's destructor, which here closes the state.
    delete script;
    EXPECT_TRUE(closed);
}

TEST_F(ScriptTest, AutoReleaseWithoutAScriptKeepsTheWrapperForItsOwner) {
    lua_State* bare = lua_open();
    lua_pushnumber(bare, 3);
    auto* wrapper = new TLuaObjectWrapper(bare);
    // No TScript owns this state: AutoRelease logs that and keeps the wrapper, so the test still
    // reads and deletes it.
    TLuaTable::AutoRelease(wrapper);
    EXPECT_THAT(
        Logged(),
        ElementsAre("TLuaTable::AutoRelease: no script owns this state; the wrapper is kept"));
    EXPECT_EQ(wrapper->ToNumber(), 3);
    delete wrapper;
    // The state is closed after the wrapper, which still holds a value in it.
    lua_close(bare);
}
