// The instruction loop runs a translation of each prototype's code; the state's test switch runs
// the instruction words instead. Each script here runs both ways, from source and from its
// precompiled chunk, and everything observable must agree: the results, the error and its message,
// and every call and return event a hook sees with its function and line. The scripts also check
// their own results, worked out by hand, so that a fault shared by both loops shows too.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/script/lua/lauxlib.h"
#include "engine/script/lua/lua.h"
#include "engine/script/lua/lualib.h"
#include "engine/script/lua/luastate.h"
#include "tests/engine/script/lua/luatestsupport.h"

namespace {

// Each script case goes through Transcript, which does four things: it loads the source into a
// fresh state, it can round-trip the compiled function through lua_dump and a reload, it runs the
// result under lua_pcall with or without a call-and-return hook, and it renders the status, every
// value left on the stack and every hook event as one text. The parameterised test takes the
// instruction-word run from source without a hook as the reference. Every other combination of
// loop, source or chunk, and hook must reproduce that text, or, when hooked, the hooked reference.
// The hook reaches its event list only through gEvents, which Transcript points at a local vector
// for the protected call alone.
struct TScriptCase {
    // Used as the test instance's name suffix, so it must be unique among kScripts and made only
    // of letters, digits or underscores.
    const char* name;
    // Lua text loaded under the chunk name "=case", so a runtime error in it reads "case:LINE:
    // ..." and the hook reports its source as case.
    const char* source;
    // How the reference run starts: its status line, and for an error the start of the message.
    const char* expected = "status 0\n";
};

// Every source asserts its own hand-worked results and returns its observable output as strings or
// values, so a difference between the loops shows both in the assertions and in the compared
// transcripts; the last case alone sets expected, pinning status 1 and the start of the message as
// ToText renders it, the type name "string" followed by the message.
const TScriptCase kScripts[] = {
    {"arithmetic",
     "local inf, nan = 1/0, 0/0\n"
     "local r = {}\n"
     "local function add(x) r[table.getn(r) + 1] = tostring(x) end\n"
     "local a, b, z = 7, -2.5, 0\n"
     "add(a + b) add(a - b) add(a * b) add(a / b) add(b / z) add(-b / z) add(z / z == z / z)\n"
     "add(1 / -z) add(inf - inf == inf - inf) add(a + 1e308 * 10) add(-a) add(- -z)\n"
     "add(a < b) add(b < a) add(a <= 7) add(7 <= a) add(nan < nan) add(nan <= nan)\n"
     "add(nan == nan) add(a < inf) add(-inf < b) add(a == 7) add(a ~= 7)\n"
     "add('10' + 1) add(a * '2') add(L\"3\" - 1) add(' 0x10 ' + 0) add(2 - a)\n"
     "assert(a + b == 4.5 and a - b == 9.5 and a * b == -17.5 and a / b == -2.8)\n"
     "assert(b / z == -inf and 1 / -z == -inf and not (nan == nan))\n"
     "local cnt = 0\n"
     "if nan < a then cnt = cnt + 1 end if nan <= a then cnt = cnt + 1 end\n"
     "if not (nan < a) then cnt = cnt + 10 end if not (a <= nan) then cnt = cnt + 10 end\n"
     "if a < 8 then cnt = cnt + 100 end if not (8 <= a) then cnt = cnt + 1000 end\n"
     "if 6 < a then cnt = cnt + 10000 end if not (a <= 6) then cnt = cnt + 100000 end\n"
     "if a < 7 then cnt = 0 end if 7 < a then cnt = 0 end if not (a <= 7) then cnt = 0 end\n"
     "assert(cnt == 111120)\n"
     "assert('10' + 1 == 11 and L\"3\" - 1 == 2 and 2 - a == -5)\n"
     "for i = 1, 3 do a = a + i * 0.5 end assert(a == 10)\n"
     "for i = 3, 1, -1 do a = a - i end assert(a == 4)\n"
     "for i = 1, '3' do a = a + i end assert(a == 10)\n"
     "for i = 0, 1, 0.25 do a = a + i end assert(a == 12.5)\n"
     "for i = 1, 0 do error('never') end\n"
     "local acc, d = 2, 3\n"
     "acc = acc + 3 acc = acc - 1 acc = acc * 4 acc = acc / 8\n"
     "assert(acc == 2)\n"
     "acc = acc + d acc = acc - d acc = acc * d acc = acc / d acc = acc + acc\n"
     "assert(acc == 4)\n"
     "local s = '6' s = s + 1 add(s) s = '6' s = s * d add(s) s = L\"8\" s = s / 2 add(s)\n"
     "local amt = {__add = function() return 'm+' end, __div = function() return 'm/' end}\n"
     "local o = setmetatable({}, amt) o = o + 1 add(o)\n"
     "o = setmetatable({}, amt) o = o / d add(o)\n"
     "local ok, msg = pcall(function() local z = {} z = z - 1 end) add(msg)\n"
     "ok, msg = pcall(function() local z z = z * d end) add(msg)\n"
     "local t = {}\n"
     "for i = -1, 2 do t[i] = i * i end t[1.5] = 'half'\n"
     "assert(t[-1] == 1 and t[0] == 0 and t[2] == 4 and t[1.5] == 'half' and t[3] == nil)\n"
     "return table.concat(r, ' ')\n"},
    {"bitwise",
     "local r = {}\n"
     "local x, y = 6, 3\n"
     "assert((x & y) == 2 and (5 | 8) == 13 and (1 << 31) == 2147483648 and (1 << 32) == 1)\n"
     "assert((1 << 33) == 2 and ((-1) >> 28) == 15 and ((-1) & (-1)) == 4294967295)\n"
     "assert(((-2.5) | 0) == 4294967294 and (2.9 & 3) == 2 and (4294967296 | 0) == 0)\n"
     "assert((2 ^ 3) == 1 and (5 ^ 5) == 0 and (2 ^ 0.5) == 2 and ((-1) ^ 0) == 4294967295)\n"
     "assert(('2' ^ '3') == 8)\n"
     "for i = 0, 40, 7 do r[table.getn(r) + 1] = (x << i) .. ':' .. (x >> i) end\n"
     "local ok, msg = pcall(function() return '3' & 1 end)\n"
     "r[table.getn(r) + 1] = msg\n"
     "return table.concat(r, ',')\n"},
    {"strings",
     "local w = L\"a\" .. 1\n"
     "assert(type(w) == 'wstring' and w == L\"a1\" and 1 .. L\"a\" == L\"1a\" and 1 .. 2 == '12')\n"
     "assert(not pcall(function() return 'a' .. L\"b\" end))\n"
     "local ok, msg = pcall(function() local v = 'a' .. 1 .. L\"b\" return v end)\n"
     "assert(not ok)\n"
     "local s, n = '', 0\n"
     "for i = 1, 20 do s = s .. i n = n + string.len(i .. '') end\n"
     "assert(string.len(s) == n and n == 31)\n"
     "assert(('a' < 'b') and not (L\"a\" == 'a'))\n"
     "local t = {x = 1, y = 'two', [L\"w\"] = 3}\n"
     "t.x = t.x + 1 t.y = t.y .. '!' t[L\"w\"] = t[L\"w\"] * 2\n"
     "assert(t.x == 2 and t.y == 'two!' and t[L\"w\"] == 6)\n"
     "return msg, s, w\n"},
    {"metamethods",
     "local mt = {}\n"
     "mt.__add = function(a, b) return 'add' end\n"
     "mt.__sub = function(a, b) return 'sub' end\n"
     "mt.__lt = function(a, b) return true end\n"
     "mt.__le = function(a, b) return false end\n"
     "mt.__concat = function(a, b) return 'cat' end\n"
     "mt.__unm = function(a) return 'unm' end\n"
     "mt.__call = function(self, x) return x * 2 end\n"
     "mt.__eq = function(a, b) return true end\n"
     "local log = {}\n"
     "mt.__index = function(t, k) log[table.getn(log) + 1] = 'get' .. tostring(k) return k end\n"
     "mt.__newindex = function(t, k, v) log[table.getn(log) + 1] = 'set' .. tostring(k) "
     "rawset(t, k, v) end\n"
     "local a, b = setmetatable({}, mt), setmetatable({}, mt)\n"
     "assert(a + 1 == 'add' and a + a == 'add' and a - 1 == 'sub' and a - 'x' == 'sub')\n"
     "assert(a < b and not (a <= b) and a .. 'x' == 'cat' and -a == 'unm' and a(21) == 42)\n"
     "assert(a == b and a.f == 'f' and a[1] == 1 and a[2.5] == 2.5)\n"
     "a.q = 5 a.q = 6 a[7] = 1\n"
     "assert(a.q == 6 and rawget(a, 7) == 1)\n"
     "local chain = setmetatable({}, {__index = setmetatable({}, {__index = {deep = 9}})})\n"
     "assert(chain.deep == 9)\n"
     "for i = 1, 3 do local v = a[i] end\n"
     "local loop = setmetatable({}, {})\n"
     "getmetatable(loop).__index = loop\n"
     "local ok, msg = pcall(function() return loop.x end)\n"
     "log[table.getn(log) + 1] = msg\n"
     "return table.concat(log, ' ')\n"},
    {"coroutines",
     "local co = coroutine.create(function(n)\n"
     "  local sum = 0\n"
     "  for i = 1, n do sum = sum + i coroutine.yield(i, sum) end\n"
     "  local t = {10, 20, 30}\n"
     "  for k, v in ipairs(t) do coroutine.yield(k * v) end\n"
     "  local function iter(s, i) if i < s then coroutine.yield('it' .. i) return i + 1 end end\n"
     "  for i in iter, 3, 0 do sum = sum + i end\n"
     "  return 'done', sum\n"
     "end)\n"
     "local r = {}\n"
     "local ok, a, b = coroutine.resume(co, 4)\n"
     "while coroutine.status(co) ~= 'dead' do\n"
     "  r[table.getn(r) + 1] = tostring(a) .. '/' .. tostring(b)\n"
     "  ok, a, b = coroutine.resume(co)\n"
     "end\n"
     "assert(ok and a == 'done' and b == 16)\n"
     "local gen = coroutine.wrap(function() for i = 1, 3 do coroutine.yield(i) end end)\n"
     "assert(gen() == 1 and gen() == 2 and gen() == 3)\n"
     "local function inner(x) local y = coroutine.yield(x + 1) if y == 'boom' then error(y) end\n"
     "  return y * 2 end\n"
     "local function outer(x) local a = inner(x) local b = inner(a) return a + b end\n"
     "local c2 = coroutine.create(outer)\n"
     "local _, y1 = coroutine.resume(c2, 1)\n"
     "local _, y2 = coroutine.resume(c2, 10)\n"
     "local _, y3 = coroutine.resume(c2, 100)\n"
     "assert(y1 == 2 and y2 == 21 and y3 == 220)\n"
     "local c3 = coroutine.create(outer)\n"
     "coroutine.resume(c3, 1)\n"
     "local ok3, msg3 = coroutine.resume(c3, 'boom')\n"
     "r[table.getn(r) + 1] = msg3\n"
     "return table.concat(r, ' ')\n"},
    {"recursion",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
     "assert(fib(20) == 6765)\n"
     "local function count(n) if n == 0 then return 0 end return 1 + count(n - 1) end\n"
     "assert(count(1000) == 1000)\n"
     "local function tail(n, acc) if n == 0 then return acc end return tail(n - 1, acc + n) end\n"
     "assert(tail(10000, 0) == 50005000)\n"
     "local function deep(n) return deep(n + 1) + 1 end\n"
     "local ok, msg = pcall(deep, 1)\n"
     "local function native(n) return pcall(native, n + 1) end\n"
     "local depth = 0\n"
     "local mt = {}\n"
     "mt.__index = function(t, k) depth = depth + 1 return t[k + 1] end\n"
     "local ok2, msg2 = pcall(function() return setmetatable({}, mt)[1] end)\n"
     "local function varargs(...) return arg.n, arg[1], arg[arg.n] end\n"
     "local n, first, last = varargs(1, 2, 3)\n"
     "assert(n == 3 and first == 1 and last == 3)\n"
     "local function many() return 1, 2, 3 end\n"
     "local x, y, z, w = many()\n"
     "assert(x == 1 and z == 3 and w == nil)\n"
     "local t = {many(), many()}\n"
     "assert(table.getn(t) == 4)\n"
     "return msg, msg2, depth\n"},
    {"calls",
     "local function none() end\n"
     "local function one(a) return a end\n"
     "local function three(a, b, c) return c, b, a end\n"
     "local function pack(...) return arg.n, arg[1], arg[arg.n] end\n"
     "local r = {}\n"
     "local function add(...) for i = 1, arg.n do r[table.getn(r) + 1] = tostring(arg[i]) end end\n"
     "add(none()) add(one()) add(one(1, 2, 3)) add(three(1)) add(three(1, 2, 3, 4))\n"
     "add(three(one(5), three(6, 7, 8))) add(pack(three(1, 2, 3))) add((three(1, 2, 3)))\n"
     "local x, y, z, w = three(1, 2, 3)\n"
     "assert(x == 3 and y == 2 and z == 1 and w == nil)\n"
     "local a, b = none()\n"
     "assert(a == nil and b == nil)\n"
     "one(0)\n"
     "local p0 = one(1)\n"
     "local p1, p2 = 7, 8\n"
     "p1, p2 = one(2)\n"
     "local ps = {one(3), one(4)}\n"
     "assert(p0 == 1 and p1 == 2 and p2 == nil and ps[1] == 3 and ps[2] == 4 and ps[3] == nil)\n"
     "local function counter() local c = 0 return function() c = c + 1 return c end end\n"
     "local c1, c2 = counter(), counter()\n"
     "assert(c1() == 1 and c1() == 2 and c2() == 1)\n"
     "local fs = {}\n"
     "for i = 1, 3 do local j = i * 10 fs[i] = function(d) return j + (d or 0) end end\n"
     "assert(fs[1]() == 10 and fs[3](1) == 31)\n"
     "local obj = {n = 1}\n"
     "function obj:get(k) return self.n + k, self end\n"
     "local v, s = obj:get(2)\n"
     "assert(v == 3 and s == obj)\n"
     "local function tail(n) if n == 0 then return 'end', n end return tail(n - 1) end\n"
     "add(tail(3)) add(select and 1 or 2)\n"
     "local t = {three(1, 2, 3), three(4, 5, 6)}\n"
     "assert(table.getn(t) == 4 and t[1] == 3 and t[2] == 6 and t[4] == 4)\n"
     "return table.concat(r, ' '), three(7, 8, 9)\n"},
    {"fieldcaches",
     // The same records meet tables of other shapes, tables that grow, keys removed and added
     // again, metatables set after the first reads, and globals replaced under them.
     "local function getx(t) return t.x end\n"
     "local function setx(t, v) t.x = v end\n"
     "local t = {x = 1}\n"
     "local sum = 0\n"
     "for i = 1, 40 do t['k' .. i] = i sum = sum + getx(t) setx(t, getx(t) + 1) end\n"
     "assert(sum == 820 and t.x == 41)\n"
     "for i = 1, 40 do t['k' .. i] = nil end\n"
     "t.x = nil\n"
     "assert(getx(t) == nil)\n"
     "setmetatable(t, {__index = function(_, k) return 'idx:' .. k end})\n"
     "assert(getx(t) == 'idx:x')\n"
     "local log = {}\n"
     "getmetatable(t).__newindex = function(tt, k, v)\n"
     "  log[table.getn(log) + 1] = k .. '=' .. tostring(v) rawset(tt, k, v) end\n"
     "setx(t, 7)\n"
     "assert(getx(t) == 7 and log[1] == 'x=7')\n"
     "setx(t, 8)\n"
     "assert(getx(t) == 8 and table.getn(log) == 1)\n"
     "local proxy = setmetatable({}, {__index = t, __newindex = t})\n"
     "setx(proxy, 9)\n"
     "assert(getx(proxy) == 9 and rawget(proxy, 'x') == nil and table.getn(log) == 1)\n"
     "local shapes = {{x = 'a'}, {y = 1, x = 'b'}, {}, {x = false}, {y = 2, z = 3},\n"
     "  setmetatable({}, {__index = {x = 'c'}}), {[1] = 1, x = 'd'}}\n"
     "local seen = {}\n"
     "for round = 1, 2 do\n"
     "  for i = 1, table.getn(shapes) do seen[table.getn(seen) + 1] = tostring(getx(shapes[i])) "
     "end\n"
     "end\n"
     "assert(table.concat(seen, ',') == 'a,b,nil,false,nil,c,d,a,b,nil,false,nil,c,d')\n"
     "for i = 1, table.getn(shapes) do setx(shapes[i], i) end\n"
     "assert(shapes[3].x == 3 and shapes[6].x == 6 and getmetatable(shapes[6]).__index.x == 'c')\n"
     "local ok1, msg1 = pcall(getx, nil)\n"
     "local ok2, msg2 = pcall(setx, nil, 1)\n"
     "local ok3 = pcall(setx, {}, nil)\n"
     "assert(not ok1 and not ok2 and ok3 and getx(5) == nil)\n"
     "local key = {}\n"
     "t.tmp = key t.tmp = nil key = nil collectgarbage()\n"
     "t.tmp = 'again'\n"
     "assert(t.tmp == 'again')\n"
     "function gf() return 1 end\n"
     "local function callg() return gf() end\n"
     "local s = 0\n"
     "for i = 1, 3 do s = s + callg() end\n"
     "function gf() return 10 end\n"
     "s = s + callg()\n"
     "gf = nil\n"
     "local ok4, msg4 = pcall(callg)\n"
     "setmetatable(_G, {__index = function(_, k) if k == 'gf' then return function() return 100 "
     "end end end})\n"
     "s = s + callg()\n"
     "gf = function() return 1000 end\n"
     "s = s + callg()\n"
     "setmetatable(_G, nil)\n"
     "for i = 1, 100 do _G['g' .. i] = i end\n"
     "s = s + callg()\n"
     "for i = 1, 100 do _G['g' .. i] = nil end\n"
     "assert(s == 2113)\n"
     "setfenv(callg, {gf = function() return 5 end})\n"
     "assert(callg() == 5)\n"
     "return msg1, msg2, msg4\n"},
    {"errorlines",
     "local r = {}\n"
     "local function try(f) local ok, msg = pcall(f) r[table.getn(r) + 1] = msg end\n"
     "try(function() local x; return x + 1 end)\n"
     "try(function() return undefinedglobal.field end)\n"
     "try(function() local t = {} return t.a.b end)\n"
     "try(function() undefinedfunction() end)\n"
     "try(function() return {} < {} end)\n"
     "try(function() return 1 < 'x' end)\n"
     "try(function() return {} .. 'x' end)\n"
     "try(function() for i = 'a', 2 do end end)\n"
     "try(function() for i = 1, {} do end end)\n"
     "try(function() for i = 1, 2, nil do end end)\n"
     "try(function() local t = {} t[nil] = 1 end)\n"
     "try(function() local t = {} t[0/0] = 1 end)\n"
     "try(function() error('plain', 1) end)\n"
     "try(function() error('two', 2) end)\n"
     "try(function() local s = 'x' return s.y.z end)\n"
     "try(function() return -{} end)\n"
     "try(function() local a = {} return a.b + 1 end)\n"
     "try(function() return 2 ^ {} end)\n"
     "local function up(n) if n > 0 then return up(n - 1) + 1 end error('up', 2) end\n"
     "try(function()\n local v = 1\n return up(2) + v end)\n"
     "return table.concat(r, '\\n')\n"},
    {"uncaught",
     "local t = {}\n"
     "for i = 1, 10 do t[i] = i end\n"
     "local function f(n) local v = t[n] return v.x.y end\n"
     "return f(3)\n",
     "status 1\nstring case:3: attempt to index field `x' (a nil value)\n"},
};

// Renders one stack value as its type name, then, for numbers, strings and booleans, what the
// global tostring makes of it, and for wide strings " L" and each element as a decimal code ended
// by ';'; so 2.5 gives "number 2.5" and L"a1" ends in " L97;49;". Tables, functions and other
// types show only their type name, so nothing that differs between two states enters the
// comparison. The index must be absolute, since the pushes below would shift a negative one.
std::string ToText(lua_State* L, int index) {
    const int type = lua_type(L, index);
    std::string text = lua_typename(L, type);
    if (type == LUA_TNUMBER || type == LUA_TSTRING || type == LUA_TBOOLEAN) {
        // Looks tostring up in the globals and calls it unprotected on a copy of the value; its
        // one result is appended and then popped, leaving the stack as it was.
        lua_pushstring(L, "tostring");
        lua_gettable(L, LUA_GLOBALSINDEX);
        lua_pushvalue(L, index);
        lua_call(L, 1, 1);
        text += std::string(" ") + lua_tostring(L, -1);
        lua_pop(L, 1);
    } else if (type == LUA_TWSTRING) {
        text += " L";
        const lua_WChar* w = lua_towstring(L, index);
        // The loop walks the lua_strlen elements of the wide string, writing each as its numeric
        // value.
        for (size_t i = 0; i < lua_strlen(L, index); i++) {
            text += std::to_string(w[i]) + ";";
        }
    }
    return text;
}

// The list RecordHook appends to; it is non-null only while Transcript's lua_pcall runs, and then
// it points at that call's local vector, so the hook must not fire outside that call.
std::vector<std::string>* gEvents = nullptr;

// Records one line per hook event: the event number, then, where lua_getinfo succeeds, the
// function kind, short source, current line, line defined and name, or '?' when none is known, in
// the form "<event> Lua case:3 def 3 f".
void RecordHook(lua_State* L, lua_Debug* ar) {
    const int event = ar->event;
    std::string line = std::to_string(event);
    // Tail-return events are recorded by their number alone, with no lua_getinfo call for them.
    if (event != LUA_HOOKTAILRET && lua_getinfo(L, "nSl", ar) != 0) {
        line += std::string(" ") + ar->what + " " + ar->short_src + ":" +
                std::to_string(ar->currentline) + " def " + std::to_string(ar->linedefined) + " " +
                (ar->name != nullptr ? ar->name : "?");
    }
    // Lines are appended in firing order, so the comparison also checks the order of calls and
    // returns.
    gEvents->push_back(line);
}

// Chunk writer for lua_dump: each block it is handed is appended to the std::string passed as ud,
// so the whole chunk builds up in order.
int Writer(lua_State*, const void* p, size_t size, void* ud) {
    static_cast<std::string*>(ud)->append(static_cast<const char*>(p), size);
    return 0;
}

// What a run shows: the load and run status, the results or the error, and the hook events.
std::string Transcript(const char* source, bool words, bool binary, bool hooked) {
    // A fresh state per run, so no globals or hook settings from an earlier run can carry into
    // this one.
    lua_State* L = lua_open();
    luaopen_base(L);
    luaopen_table(L);
    luaopen_string(L);
    luaopen_math(L);
    // Drops whatever the library openers left on the stack, so that after the run the stack holds
    // only the chunk's results or its error message.
    lua_settop(L, 0);
    // Nonzero makes the instruction loop run the instruction words; zero makes it run the
    // translation.
    G(L)->runwords = words ? 1 : 0;
    std::string out;
    // With the leading '=' the name is used as the source text itself, so messages and short_src
    // read "case" in both the source and the chunk runs.
    int status = luaL_loadbuffer(L, source, std::strlen(source), "=case");
    // For a binary run, the compiled function is dumped, popped and reloaded from its bytes under
    // the same name; if the first load failed, this step is skipped and the error stays on the
    // stack.
    if (status == 0 && binary) {
        std::string chunk;
        lua_dump(L, Writer, &chunk);
        lua_pop(L, 1);
        status = luaL_loadbuffer(L, chunk.data(), chunk.size(), "=case");
    }
    // Stays empty on a load failure or an unhooked run, so those transcripts end after the stack
    // values.
    std::vector<std::string> events;
    if (status == 0) {
        gEvents = &events;
        // The hook and its mask are set on the state's fields directly; with a zero mask the hook
        // is installed but never called.
        L->hook = RecordHook;
        L->hookmask = hooked ? LUA_MASKCALL | LUA_MASKRET : 0;
        // LUA_MULTRET keeps every result on the stack; on an error, the message is the only value
        // left.
        status = lua_pcall(L, 0, LUA_MULTRET, 0);
        // The hook is cleared before gEvents is reset, so no event can reach a null list.
        L->hookmask = 0;
        L->hook = nullptr;
        gEvents = nullptr;
    }
    // The status comes first and the events last, after every stack value, which is what lets the
    // expected-prefix and hooked-prefix checks compare the starts of transcripts.
    out += "status " + std::to_string(status) + "\n";
    for (int i = 1; i <= lua_gettop(L); i++) {
        out += ToText(L, i) + "\n";
    }
    for (const std::string& e : events) {
        out += e + "\n";
    }
    lua_close(L);
    return out;
}

// Parameterised over kScripts; each instance gets one TScriptCase through GetParam.
class LuaTranslation : public ::testing::TestWithParam<TScriptCase> {};

TEST_P(LuaTranslation, RunsAsTheInstructionWords) {
    // The reference run uses the instruction words from source with no hook; every unhooked run
    // below must reproduce its transcript exactly.
    const char* source = GetParam().source;
    // Hooks on return take the general paths, so every run is made with and without them.
    const std::string reference = Transcript(source, true, false, false);
    // The reference must begin with the case's expected status line and message start; rfind at
    // position 0 is a prefix test.
    EXPECT_EQ(reference.rfind(GetParam().expected, 0), 0u) << reference;
    // First translation from source, then translation from the dumped chunk, then the instruction
    // words from the chunk, so the loop and the loading path are each varied against the
    // reference.
    EXPECT_EQ(Transcript(source, false, false, false), reference);
    EXPECT_EQ(Transcript(source, false, true, false), reference);
    EXPECT_EQ(Transcript(source, true, true, false), reference);
    // Transcript appends events after the stack values, so the hooked transcript must start with
    // the plain reference; any difference there means the hook changed what the script computed.
    const std::string hooked = Transcript(source, true, false, true);
    EXPECT_EQ(hooked.rfind(reference, 0), 0u) << "the hook changed the results";
    // The translated loop, from source and from the chunk, must show the same events, with the
    // same functions and lines, in the same order.
    EXPECT_EQ(Transcript(source, false, false, true), hooked);
    EXPECT_EQ(Transcript(source, false, true, true), hooked);
}

// Names each instance after its case, as in
// Scripts/LuaTranslation.RunsAsTheInstructionWords/arithmetic.
INSTANTIATE_TEST_SUITE_P(Scripts, LuaTranslation, ::testing::ValuesIn(kScripts),
                         [](const ::testing::TestParamInfo<TScriptCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
