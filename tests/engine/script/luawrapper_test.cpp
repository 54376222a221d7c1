/*
 * Checks the wrappers that hold a Lua value outside the stack: constructing a TLuaObjectWrapper or
 * TLuaTable pops the value on top, and deleting it lets the collector take that value. TLuaTable's
 * typed getters, nested getters, colors and Next are read through a table built by the Table
 * helper. TLuaFunction::CallWithAlert, the string helpers and IsLuaIdentifier come last. Most
 * tests end on lua_gettop to show a read leaves the stack as it found it.
 */
#include "tests/engine/script/script_fixture.h"

#include "engine/script/luawrapper.h"

#include <map>
#include <memory>

using ::testing::ElementsAre;

namespace {

// Counts runs of the __gc metamethod; the test that reads it resets it to 0 first.
int gCollected = 0;

int CountCollection(lua_State*) {
    ++gCollected;
    return 0;
}

} // namespace

class LuaWrapperTest : public ScriptTest {
protected:
    // Runs "return <expression>" for one result and wraps it; the wrapper pops it, so the stack is
    // back to its earlier depth.
    std::unique_ptr<TLuaTable> Table(const char* expression) {
        mScript->DoLuaString(str("return ") + expression, -1, 1);
        return std::make_unique<TLuaTable>(L);
    }
};

// The userdata is only reachable through the wrapper, so it can be collected only after the
// wrapper is deleted.
TEST_F(LuaWrapperTest, AWrapperPopsItsValueAndReleasesItOnDestruction) {
    gCollected = 0;
    lua_newuserdata(L, 8);
    lua_newtable(L);
    lua_pushstring(L, "__gc");
    lua_pushcclosure(L, &CountCollection, 0);
    // The metatable sits at -3 under the key and the closure; rawset pops both.
    lua_rawset(L, -3);
    // Pops the metatable, leaving the userdata alone on the stack for the wrapper to take.
    lua_setmetatable(L, -2);
    auto* wrapper = new TLuaObjectWrapper(L);
    EXPECT_EQ(lua_gettop(L), 0);
    // A threshold of 0 forces a full collection; the count stays 0 because the wrapper still holds
    // the userdata.
    lua_setgcthreshold(L, 0);
    EXPECT_EQ(gCollected, 0);
    delete wrapper;
    lua_setgcthreshold(L, 0);
    EXPECT_EQ(gCollected, 1);
}

TEST_F(LuaWrapperTest, TwoWrappersOfOneTableAreIndependent) {
    Run("shared = { v = 3 }");
    PushGlobal("shared");
    auto* first = new TLuaTable(L);
    PushGlobal("shared");
    TLuaTable second(L);
    // With the global gone, the two wrappers are the only holders; deleting one must not free the
    // table the other reads.
    Run("shared = nil");
    delete first;
    lua_setgcthreshold(L, 0);
    EXPECT_EQ(second.GetNumber("v", 0), 3);
}

TEST_F(LuaWrapperTest, TypedReadsConvertOrGiveTheDefault) {
    auto table = Table("{ n = 12, s = '12', t = {}, b = false, w = towstring('5'), [2] = 'two' }");
    // A value below the table; the final depth of 1 shows no read leaves anything above it.
    lua_pushstring(L, "below");
    struct Case {
        const char* field;
        double number;
        const char* text;
        bool flag;
    };
    // A field of the wrong type gives 0 or an empty text rather than the default ("t": 0 and "").
    // Only a missing key gives -1 and "def". The number 12 reads as text "12" and the text '12' as
    // number 12.
    const Case cases[] = {
        {"n", 12, "12", true}, {"s", 12, "12", true}, {"t", 0, "", true},
        {"b", 0, "", false},   {"w", 5, "", true},    {"missing", -1, "def", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(table->GetNumber(c.field, -1), c.number);
        EXPECT_STREQ(table->GetString(c.field, "def").CStr(), c.text);
        EXPECT_EQ(table->GetBool(c.field, true), c.flag);
    }
    // Integer keys: key 2 holds 'two'; key 3 is absent, so the default 9 comes back.
    EXPECT_STREQ(table->GetStringAt(2, "def").CStr(), "two");
    EXPECT_EQ(table->GetNumberAt(3, 9), 9);
    EXPECT_EQ(lua_gettop(L), 1);
}

TEST_F(LuaWrapperTest, ReadsOfAWrapperHoldingNoTableGiveDefaults) {
    // A number, not a table: the wrapper pops it, and every read below falls back to its default.
    lua_pushnumber(L, 4);
    TLuaTable notTable(L);
    EXPECT_EQ(notTable.GetNumber("x", 7), 7);
    EXPECT_STREQ(notTable.GetString("x", "d").CStr(), "d");
    EXPECT_EQ(notTable.GetTable("x"), nullptr);
    EXPECT_EQ(notTable.GetCount(), 0);
    // Without a table the whole fallback is returned; b = 3 comes from it.
    const TColor color = notTable.GetColorAt(1, TColor{1, 2, 3, 4});
    EXPECT_EQ(color.b, 3);
    TLuaObjectWrapper* key = nullptr;
    EXPECT_EQ(notTable.Next(&key), nullptr);
    EXPECT_EQ(lua_gettop(L), 0);
    // PopColor on an empty stack gives a zero color.
    const TColor popped = mScript->PopColor();
    EXPECT_EQ(popped.r, 0);
}

TEST_F(LuaWrapperTest, NestedGettersAndColors) {
    auto table = Table("{ sub = { 1, 2, n = 5 }, f = print, colors = { { 1, 0.5 }, 'x' } }");
    std::unique_ptr<TLuaTable> sub(table->GetTable("sub"));
    ASSERT_NE(sub, nullptr);
    // The count follows the n field (5), not the two array entries.
    EXPECT_EQ(sub->GetCount(), 5);
    EXPECT_EQ(table->GetTable("f"), nullptr);
    std::unique_ptr<TLuaFunction> function(table->GetFunction("f"));
    EXPECT_NE(function, nullptr);
    EXPECT_EQ(table->GetFunction("sub"), nullptr);
    std::unique_ptr<TLuaTable> colors(table->GetTable("colors"));
    const TColor fallback{0.1f, 0.2f, 0.3f, 0.4f};
    // Entry 1 gives r = 1 and g = 0.5; b and a are missing and come from the fallback. The text
    // 'x' at entry 2 gives the fallback whole.
    const TColor color = colors->GetColorAt(1, fallback);
    EXPECT_EQ(color.r, 1);
    EXPECT_EQ(color.g, 0.5f);
    EXPECT_EQ(color.b, 0.3f);
    EXPECT_EQ(color.a, 0.4f);
    EXPECT_EQ(colors->GetColorAt(2, fallback).r, 0.1f);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaWrapperTest, NextVisitsEveryEntryOnce) {
    auto empty = Table("{}");
    // Next starts from a null key; on an empty table it returns null and leaves the key null.
    TLuaObjectWrapper* key = nullptr;
    EXPECT_EQ(empty->Next(&key), nullptr);
    EXPECT_EQ(key, nullptr);

    auto table = Table("{ a = 1, b = 2, 30 }");
    std::map<std::string, double> seen;
    // Each call returns a new value wrapper, which the caller deletes, and moves key to the
    // entry's key. When the entries run out, it returns null and sets key back to null.
    TLuaObjectWrapper* value = table->Next(&key);
    while (value != nullptr) {
        seen[key->ToString().CStr()] = value->ToNumber();
        delete value;
        value = table->Next(&key);
    }
    EXPECT_EQ(key, nullptr);
    // The array entry's key 1 reads back as the text "1".
    EXPECT_EQ(seen, (std::map<std::string, double>{{"1", 30}, {"a", 1}, {"b", 2}}));
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaWrapperTest, ValueKindsOfAPlainWrapper) {
    struct Case {
        const char* value;
        bool isString;
        bool isNumber;
        const char* text;
        double number;
    };
    // Numbers count as strings and numeric strings as numbers; 'x' is a string whose number is 0.
    // A towstring value is a string whose ToString is "" but whose number is 7. Tables and nil are
    // neither.
    const Case cases[] = {
        {"'12'", true, true, "12", 12}, {"'x'", true, false, "x", 0},
        {"3", true, true, "3", 3},      {"towstring('7')", true, true, "", 7},
        {"{}", false, false, "", 0},    {"nil", false, false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        mScript->DoLuaString(str("return ") + c.value, -1, 1);
        TLuaObjectWrapper wrapper(L);
        EXPECT_EQ(wrapper.IsString(), c.isString);
        EXPECT_EQ(wrapper.IsNumber(), c.isNumber);
        EXPECT_STREQ(wrapper.ToString().CStr(), c.text);
        EXPECT_EQ(wrapper.ToNumber(), c.number);
        EXPECT_EQ(lua_gettop(L), 0);
    }
}

TEST_F(LuaWrapperTest, CallWithAlert) {
    lua_pushstring(L, "below");
    // A function returned to DoLuaString would start as the script's coroutine: take it from a
    // global instead.
    Run("good = function() return 'result' end\n"
        "bad = function() error('bad') end");
    PushGlobal("good");
    TLuaFunction good(L);
    // A successful call returns 0 and leaves its result above what was below.
    EXPECT_EQ(good.CallWithAlert(), 0);
    ASSERT_EQ(lua_gettop(L), 2);
    EXPECT_STREQ(lua_tostring(L, 2), "result");
    EXPECT_STREQ(lua_tostring(L, 1), "below");
    lua_settop(L, 1);

    PushGlobal("bad");
    TLuaFunction bad(L);
    EXPECT_EQ(bad.CallWithAlert(), LUA_ERRRUN);
    EXPECT_EQ(lua_gettop(L), 2);
    EXPECT_STREQ(lua_tostring(L, 1), "below");
    lua_settop(L, 1);
    EXPECT_THAT(Logged(), ElementsAre("Lua error: [string \"test\"]:2: bad"));

    lua_pushnumber(L, 1);
    // A number in place of a function: CallWithAlert returns 0 and pops it, leaving only "below".
    TLuaFunction notFunction(L);
    EXPECT_EQ(notFunction.CallWithAlert(), 0);
    EXPECT_EQ(lua_gettop(L), 1);
}

TEST_F(LuaWrapperTest, StringHelpers) {
    // An empty str still pushes a string, of length 0, not nil.
    LuaPushStr(L, str());
    EXPECT_EQ(lua_type(L, -1), LUA_TSTRING);
    EXPECT_EQ(lua_strlen(L, -1), 0u);
    LuaPushStr(L, "abc");
    EXPECT_STREQ(LuaGetString(L, -1).CStr(), "abc");
    lua_pushnumber(L, 1.5);
    EXPECT_STREQ(LuaGetString(L, -1).CStr(), "1.5");
    lua_pushnil(L);
    EXPECT_STREQ(LuaGetString(L, -1).CStr(), "");
    // An index with no value gives an empty text, just as nil does.
    EXPECT_STREQ(LuaGetString(L, 10).CStr(), "");
}

TEST(LuaIdentifierTest, NamesThatNeedNoQuotesAreIdentifiersButNotReservedWords) {
    const struct {
        const char* name;
        bool identifier;
    } cases[] = {
        {"x", true},    {"name2", true},  {"andy", true},      {"functions", true}, {"En", true},
        {"and", false}, {"while", false}, {"continue", false}, {"end", false},      {"", false},
        {"2x", false},  {"a b", false},   {"a-b", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsLuaIdentifier(str(c.name)), c.identifier) << c.name;
    }
}
