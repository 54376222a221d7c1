// The auxiliary library over the native interface.
#include "engine/script/lua/lauxlib.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/file.h"
#include "engine/core/wholefile.h"
#include "engine/script/lua/luanumber.h"

namespace {

// Registry slot of the weak-keyed table of explicit table sizes.
constexpr int kArraySizeRef = 2;
// Pieces kept on the stack before they are merged regardless of their lengths.
constexpr int kBufferPieceLimit = LUA_MINSTACK / 2;

// Turns a negative stack-relative index into an absolute one, so it stays valid after more values
// are pushed. Positive indices and pseudo-indices at or below LUA_REGISTRYINDEX pass unchanged.
// Example: with 5 values on the stack, -1 becomes 5 and -3 becomes 3.
int AbsIndex(lua_State* L, int i) {
    return (i > 0 || i <= LUA_REGISTRYINDEX) ? i : lua_gettop(L) + i + 1;
}

// luaL_typerror raises through lua_error and never comes back, so the unreachable marker lets this
// helper be declared noreturn.
[[noreturn]] void TagError(lua_State* L, int narg, int tag) {
    luaL_typerror(L, narg, lua_typename(L, tag));
    __builtin_unreachable();
}

} // namespace

// Builds a "bad argument" message that names the called function, taken from level 0 of the debug
// stack. In a method call, argument 1 is the self, so the number is shifted down to match what the
// script wrote: obj:f(x) with a bad x arrives as narg 2 and is reported as #1. A bad self gets its
// own message. The function always raises; it returns int only so that callers can write return
// luaL_argerror(...).
int luaL_argerror(lua_State* L, int narg, const char* extramsg) {
    lua_Debug ar;
    const char* name = nullptr;
    // When no function is active at level 0, name stays null and is reported as "?".
    if (lua_getstack(L, 0, &ar) != 0) {
        lua_getinfo(L, "n", &ar);
        name = ar.name;
        if (ar.namewhat != nullptr && std::strcmp(ar.namewhat, "method") == 0) {
            narg--;
            if (narg == 0) {
                return luaL_error(L, "calling `%s' on bad self (%s)", name != nullptr ? name : "?",
                                  extramsg);
            }
        }
    }
    if (name == nullptr) {
        name = "?";
    }
    return luaL_error(L, "bad argument #%d to `%s' (%s)", narg, name, extramsg);
}

// The message is pushed as a Lua string, which keeps its pointer valid until luaL_argerror raises.
int luaL_typerror(lua_State* L, int narg, const char* tname) {
    const char* msg =
        lua_pushfstring(L, "%s expected, got %s", tname, lua_typename(L, lua_type(L, narg)));
    return luaL_argerror(L, narg, msg);
}

// Level 1 is the caller of the running native function. If that level has no current line, as for
// a native function, or does not exist, an empty string is pushed instead. Either way exactly one
// value is pushed, which luaL_error relies on.
void luaL_where(lua_State* L, int level) {
    lua_Debug ar;
    if (lua_getstack(L, level, &ar) != 0) {
        lua_getinfo(L, "Sl", &ar);
        if (ar.currentline > 0) {
            lua_pushfstring(L, "%s:%d: ", ar.short_src, ar.currentline);
            return;
        }
    }
    lua_pushliteral(L, "");
}

int luaL_error(lua_State* L, const char* fmt, ...) {
    va_list argp;
    va_start(argp, fmt);
    luaL_where(L, 1);
    lua_pushvfstring(L, fmt, argp);
    va_end(argp);
    // The position prefix and the formatted text are joined into a single error value before
    // raising.
    lua_concat(L, 2);
    return lua_error(L);
}

// mes names the need that wanted the extra room; it appears in the overflow message.
void luaL_checkstack(lua_State* L, int space, const char* mes) {
    if (lua_checkstack(L, space) == 0) {
        luaL_error(L, "stack overflow (%s)", mes);
    }
}

void luaL_checktype(lua_State* L, int narg, int t) {
    if (lua_type(L, narg) != t) {
        TagError(L, narg, t);
    }
}

void luaL_checkany(lua_State* L, int narg) {
    // Only an index past the top gives LUA_TNONE, so an explicit nil counts as a value.
    if (lua_type(L, narg) == LUA_TNONE) {
        luaL_argerror(L, narg, "value expected");
    }
}

const char* luaL_checklstring(lua_State* L, int narg, size_t* len) {
    // lua_tostring converts a number argument into a string in place, so numbers pass; every other
    // non-string type fails.
    const char* s = lua_tostring(L, narg);
    if (s == nullptr) {
        TagError(L, narg, LUA_TSTRING);
    }
    if (len != nullptr) {
        *len = lua_strlen(L, narg);
    }
    return s;
}

const char* luaL_optlstring(lua_State* L, int narg, const char* def, size_t* len) {
    // An absent or nil argument yields def, and *len gets its length, or 0 when def is null.
    if (lua_isnoneornil(L, narg)) {
        if (len != nullptr) {
            *len = (def != nullptr) ? std::strlen(def) : 0;
        }
        return def;
    }
    return luaL_checklstring(L, narg, len);
}

lua_Number luaL_checknumber(lua_State* L, int narg) {
    const lua_Number d = lua_tonumber(L, narg);
    // lua_tonumber gives 0 for a value that is not a number. A zero result is therefore checked
    // again, to tell a real 0 (or "0") apart from a wrong type.
    if (d == 0 && lua_isnumber(L, narg) == 0) {
        TagError(L, narg, LUA_TNUMBER);
    }
    return d;
}

lua_Number luaL_optnumber(lua_State* L, int narg, lua_Number def) {
    if (lua_isnoneornil(L, narg)) {
        return def;
    }
    return luaL_checknumber(L, narg);
}

int luaL_checkint(lua_State* L, int narg) {
    return LuaNumberToInt(luaL_checknumber(L, narg));
}

int luaL_optint(lua_State* L, int narg, int def) {
    return LuaNumberToInt(luaL_optnumber(L, narg, def));
}

const lua_WChar* luaL_checkwstring(lua_State* L, int narg, size_t* len) {
    const lua_WChar* s = lua_towstring(L, narg);
    if (s == nullptr) {
        luaL_typerror(L, narg, "wstring");
    }
    if (len != nullptr) {
        *len = lua_strlen(L, narg);
    }
    return s;
}

// The lookup is raw, so the metatable's own __index is never consulted, and a field holding nil
// counts as absent. On success only the field is left on the stack (the metatable is removed) and
// 1 is returned; otherwise the stack is as before and 0 is returned.
int luaL_getmetafield(lua_State* L, int obj, const char* event) {
    if (lua_getmetatable(L, obj) == 0) {
        return 0;
    }
    lua_pushstring(L, event);
    lua_rawget(L, -2);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 2);
        return 0;
    }
    lua_remove(L, -2);
    return 1;
}

int luaL_callmeta(lua_State* L, int obj, const char* event) {
    // The index is made absolute first, because luaL_getmetafield pushes a value that would shift
    // a negative index.
    obj = AbsIndex(L, obj);
    if (luaL_getmetafield(L, obj, event) == 0) {
        return 0;
    }
    lua_pushvalue(L, obj);
    // The metafield is called with the object as its only argument, and its one result is left on
    // the stack.
    lua_call(L, 1, 1);
    return 1;
}

// Registers every function of the array l, which ends at a null name. Each closure gets copies of
// the nup upvalues the caller pushed. With a libname, the target is the global table of that name,
// created when missing; without one, the target table must already sit just below the upvalues.
// The upvalues are popped at the end, and the table stays on the stack.
void luaL_openlib(lua_State* L, const char* libname, const luaL_reg* l, int nup) {
    if (libname != nullptr) {
        lua_pushstring(L, libname);
        lua_gettable(L, LUA_GLOBALSINDEX);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushstring(L, libname);
            lua_pushvalue(L, -2);
            lua_settable(L, LUA_GLOBALSINDEX);
        }
        // The library table moves below the upvalues, so the stack reads table, u1..un.
        lua_insert(L, -(nup + 1));
    }
    for (; l->name != nullptr; l++) {
        lua_pushstring(L, l->name);
        for (int i = 0; i < nup; i++) {
            // Index -(nup+1) moves one slot up with each push, so the upvalues are copied in
            // order. Example with nup 2 and stack T,u1,u2,name: -3 is u1; after that push, -3 is
            // u2.
            lua_pushvalue(L, -(nup + 1));
        }
        lua_pushcclosure(L, l->func, nup);
        // After lua_pushcclosure has consumed the copies, the stack is T, u1..un, name, closure,
        // which puts the table at -(nup+3), or -3 when nup is 0.
        lua_settable(L, -(nup + 3));
    }
    lua_pop(L, nup);
}

// Table sizes.

namespace {

// The number on the top as a size, or -1 when it is no number; pops `topop` values.
int CheckInt(lua_State* L, int topop) {
    int n = LuaNumberToInt(lua_tonumber(L, -1));
    // A non-number becomes -1, so callers test >= 0 for "size known". A stored negative number is
    // treated the same way.
    if (n == 0 && lua_isnumber(L, -1) == 0) {
        n = -1;
    }
    lua_pop(L, topop);
    return n;
}

// Pushes the sizes table kept in registry slot kArraySizeRef, creating it on first use. The table
// is its own metatable with __mode "k", so its keys are weak and an entry disappears once its
// table is collected. Exactly one value is left on the stack on either path.
void GetSizes(lua_State* L) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, kArraySizeRef);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setmetatable(L, -2);
        lua_pushliteral(L, "__mode");
        lua_pushliteral(L, "k");
        lua_rawset(L, -3);
        // The copy goes to the registry, so the original stays on the stack for the caller.
        lua_pushvalue(L, -1);
        lua_rawseti(L, LUA_REGISTRYINDEX, kArraySizeRef);
    }
}

} // namespace

void luaL_setn(lua_State* L, int t, int n) {
    t = AbsIndex(L, t);
    lua_pushliteral(L, "n");
    lua_rawget(L, t);
    // A table whose raw field "n" already holds a non-negative number keeps its size there. Any
    // other table gets an entry in the sizes table, keyed by the table itself, and its own fields
    // are left untouched.
    if (CheckInt(L, 1) >= 0) {
        lua_pushliteral(L, "n");
        lua_pushnumber(L, static_cast<lua_Number>(n));
        lua_rawset(L, t);
    } else {
        GetSizes(L);
        lua_pushvalue(L, t);
        lua_pushnumber(L, static_cast<lua_Number>(n));
        lua_rawset(L, -3);
        lua_pop(L, 1);
    }
}

// The size is looked up in order: the raw field "n", then the sizes table, then a count of
// consecutive non-nil integer keys from 1. Example: {10,20,30} with neither of the first two stops
// the loop at n 4 and returns 3. The stack is unchanged on every path.
int luaL_getn(lua_State* L, int t) {
    t = AbsIndex(L, t);
    lua_pushliteral(L, "n");
    lua_rawget(L, t);
    int n = CheckInt(L, 1);
    if (n >= 0) {
        return n;
    }
    GetSizes(L);
    lua_pushvalue(L, t);
    lua_rawget(L, -2);
    // This pop removes both the looked-up entry and the sizes table.
    n = CheckInt(L, 2);
    if (n >= 0) {
        return n;
    }
    for (n = 1;; n++) {
        lua_rawgeti(L, t, n);
        if (lua_isnil(L, -1)) {
            break;
        }
        lua_pop(L, 1);
    }
    // This pops the nil that ended the count.
    lua_pop(L, 1);
    return n - 1;
}

// The string buffer.

namespace {

size_t BuffLen(const luaL_Buffer* B) {
    // In a wide buffer each unit takes 2 bytes of this count.
    return static_cast<size_t>(B->p - B->buffer);
}

size_t BuffFree(const luaL_Buffer* B) {
    return LUAL_BUFFERSIZE - BuffLen(B);
}

// Pushes the bytes held in the fixed area as a new piece on the stack and resets the area. When
// the area is empty it pushes nothing and returns false. A wide buffer halves the byte count into
// units, so 6 bytes push 3 units.
bool EmptyBuffer(luaL_Buffer* B) {
    const size_t l = BuffLen(B);
    if (l == 0) {
        return false;
    }
    if (B->wide != 0) {
        lua_pushlwstring(B->L, reinterpret_cast<const lua_WChar*>(B->buffer), l / 2);
    } else {
        lua_pushlstring(B->L, B->buffer, l);
    }
    B->p = B->buffer;
    B->lvl++;
    return true;
}

// Merges pieces so that the stack holds few of them, each shorter than the one below.
void AdjustStack(luaL_Buffer* B) {
    // Starting from the top piece, the piece below is folded in while the run being built is
    // longer than it, or while too many pieces would remain. Example: pieces of lengths 100, 40,
    // 60 (top last): 60 > 40 takes two pieces and makes toplen 100; 100 > 100 fails, so two pieces
    // are joined, leaving 100, 100 and lvl 2.
    if (B->lvl > 1) {
        lua_State* L = B->L;
        int toget = 1;
        size_t toplen = lua_strlen(L, -1);
        do {
            const size_t l = lua_strlen(L, -(toget + 1));
            if (B->lvl - toget + 1 >= kBufferPieceLimit || toplen > l) {
                toplen += l;
                toget++;
            } else {
                break;
            }
        } while (toget < B->lvl);
        lua_concat(L, toget);
        B->lvl = B->lvl - toget + 1;
    }
}

} // namespace

// The fixed area is flushed only when it holds something, and the pieces are then merged. The
// returned pointer has LUAL_BUFFERSIZE bytes free; callers may write up to that many and then
// advance with luaL_addsize.
char* luaL_prepbuffer(luaL_Buffer* B) {
    if (EmptyBuffer(B)) {
        AdjustStack(B);
    }
    return B->buffer;
}

void luaL_addlstring(luaL_Buffer* B, const char* s, size_t l) {
    // Bytes are added one at a time through luaL_putchar, which flushes whenever the area is full.
    while (l-- != 0) {
        luaL_putchar(B, *s++);
    }
}

void luaL_addstring(luaL_Buffer* B, const char* s) {
    luaL_addlstring(B, s, std::strlen(s));
}

void luaL_addlwstring(luaL_Buffer* B, const lua_WChar* s, size_t l) {
    // Each unit is copied as 2 bytes, with a flush first when fewer than 2 bytes are free. The
    // buffer's lua_WChar alignment lets those bytes be pushed back as units.
    for (size_t i = 0; i < l; i++) {
        if (BuffFree(B) < 2) {
            luaL_prepbuffer(B);
        }
        std::memcpy(B->p, &s[i], 2);
        B->p += 2;
    }
}

void luaL_pushresult(luaL_Buffer* B) {
    // After the last flush, all pieces are joined into one string where the buffer began. A wide
    // buffer that never received anything pushes an empty wide string instead. lvl becomes 1
    // because the result is then the buffer's only value on the stack.
    EmptyBuffer(B);
    if (B->lvl == 0 && B->wide != 0) {
        lua_pushlwstring(B->L, u"", 0);
    } else {
        lua_concat(B->L, B->lvl);
    }
    B->lvl = 1;
}

// Appends the value on top of the stack and pops it. A narrow value that fits the free space is
// copied into the fixed area. Otherwise the value stays on the stack as a piece of its own.
void luaL_addvalue(luaL_Buffer* B) {
    lua_State* L = B->L;
    if (B->wide == 0 && lua_iswstring(L, -1)) {
        // A narrow buffer takes the low 8 bits of each unit, as tostring does.
        const lua_WChar* w = lua_towstring(L, -1);
        std::string narrow(lua_strlen(L, -1), '\0');
        for (size_t i = 0; i < narrow.size(); i++) {
            narrow[i] = static_cast<char>(w[i] & 0xFF);
        }
        lua_pushlstring(L, narrow.data(), narrow.size());
        lua_replace(L, -2);
    }
    const size_t vl = lua_strlen(L, -1);
    if (B->wide == 0 && vl <= BuffFree(B)) {
        std::memcpy(B->p, lua_tostring(L, -1), vl);
        B->p += vl;
        lua_pop(L, 1);
    } else {
        if (EmptyBuffer(B)) {
            // The flushed bytes were pushed above the value, so swapping puts them below it and
            // the pieces stay in the order they were added.
            lua_insert(L, -2);
        }
        B->lvl++;
        AdjustStack(B);
    }
}

void luaL_buffinit(lua_State* L, luaL_Buffer* B) {
    B->L = L;
    B->p = B->buffer;
    B->lvl = 0;
    B->wide = 0;
}

void luaL_wbuffinit(lua_State* L, luaL_Buffer* B) {
    luaL_buffinit(L, B);
    B->wide = 1;
}

// Loading.

namespace {

int ErrFile(lua_State* L, int fnameindex) {
    // A name the file layer cannot resolve fails without an error number: it is not there.
    const int err = errno != 0 ? errno : ENOENT;
    // The +1 skips the '@' that luaL_loadfile put in front of the name.
    const char* filename = lua_tostring(L, fnameindex) + 1;
    lua_pushfstring(L, "cannot read %s: %s", filename, std::strerror(err));
    // The "cannot read" message takes the chunk name's place, so the net effect of a failed load
    // is the one error value.
    lua_remove(L, fnameindex);
    return LUA_ERRFILE;
}

// The whole script file in `mode`. A refused one (named in the log) sets the error number the
// loader's message gives for it: it is not a file, it is too large, or it cannot be read.
bool ReadScriptFile(const char* filename, int mode, std::vector<std::uint8_t>& bytes) {
    // Starts at kMissing, which is what gets reported unless ReadWholeFile stores another outcome.
    TStoredFileRead read = TStoredFileRead::kMissing;
    if (ReadWholeFile("luaL_loadfile", filename, bytes, kMaxScriptFile, mode, &read)) {
        return true;
    }
    // Each refusal maps to an error number whose strerror text ErrFile uses: not a regular file
    // gives EINVAL, cut at kMaxScriptFile gives EFBIG, and any other refusal gives EACCES.
    switch (read) {
    case TStoredFileRead::kMissing:
        errno = ENOENT;
        break;
    case TStoredFileRead::kNotAFile:
        errno = EINVAL;
        break;
    case TStoredFileRead::kCut:
        errno = EFBIG;
        break;
    default:
        errno = EACCES;
        break;
    }
    return false;
}

struct TBufferReader {
    const char* s;
    size_t size;
};

// The first call hands over the whole block and zeroes size, so the next call returns null and
// ends the chunk. An empty block ends at once.
const char* BufferReader(lua_State*, void* ud, size_t* size) {
    auto* r = static_cast<TBufferReader*>(ud);
    if (r->size == 0) {
        return nullptr;
    }
    *size = r->size;
    r->size = 0;
    return r->s;
}

} // namespace

int luaL_loadfile(lua_State* L, const char* filename) {
    // The "@filename" chunk name is pushed at this slot, and every return path removes it.
    const int fnameindex = lua_gettop(L) + 1;
    lua_pushfstring(L, "@%s", filename);
    // The first byte chooses how the file is read, so that it is read once: a precompiled chunk
    // as it is stored, a text with its line ends.
    std::vector<std::uint8_t> bytes;
    ReadBoundedFile(filename, bytes, 1, kModeReadText);
    // An empty or unreadable start gives c -1, which is not text, so the file is read in binary
    // mode.
    const int c = bytes.empty() ? -1 : bytes[0];
    const bool text = c >= 0 && (std::isspace(c) != 0 || std::isprint(c) != 0);
    if (!ReadScriptFile(filename, text ? kModeReadText : kModeReadBinary, bytes)) {
        return ErrFile(L, fnameindex);
    }
    TBufferReader r{reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    // lua_load pushes the compiled function or an error message above the chunk name, which is why
    // the name is then removed by its index.
    const int status = lua_load(L, BufferReader, &r, lua_tostring(L, -1));
    lua_remove(L, fnameindex);
    return status;
}

int luaL_loadbuffer(lua_State* L, const char* buff, size_t size, const char* name) {
    // buff need not end with a null byte; exactly size bytes are handed to lua_load.
    TBufferReader r{buff, size};
    return lua_load(L, BufferReader, &r, name);
}

namespace {

// On failure the error value on top goes to a global _ALERT function when there is one, which
// consumes it. Otherwise it is printed to stderr and popped together with the non-function _ALERT
// value. Either way the error value leaves the stack.
void CallAlert(lua_State* L, int status) {
    if (status != 0) {
        lua_pushliteral(L, "_ALERT");
        lua_gettable(L, LUA_GLOBALSINDEX);
        if (lua_isfunction(L, -1)) {
            // _ALERT moves below the error value, making that value its single argument.
            lua_insert(L, -2);
            lua_call(L, 1, 0);
        } else {
            const char* msg = lua_tostring(L, -2);
            std::fprintf(stderr, "%s\n", msg != nullptr ? msg : "(error object is not a string)");
            lua_pop(L, 2);
        }
    }
}

int AuxDo(lua_State* L, int status) {
    if (status == 0) {
        // The chunk runs with no arguments and keeps all its results. A load failure skips the
        // call and goes straight to reporting.
        status = lua_pcall(L, 0, LUA_MULTRET, 0);
    }
    CallAlert(L, status);
    return status;
}

} // namespace

int lua_dobuffer(lua_State* L, const char* buff, size_t size, const char* name) {
    return AuxDo(L, luaL_loadbuffer(L, buff, size, name));
}

int lua_dostring(lua_State* L, const char* str) {
    // The source text also serves as the chunk name, so messages quote the code itself.
    return lua_dobuffer(L, str, std::strlen(str), str);
}
