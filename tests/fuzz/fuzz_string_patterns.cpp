// The script machine's string pattern functions and string.format with patterns, subjects,
// replacements and format strings from the bytes, called as a script calls them: string.find
// (with an init of any number, plain or not), string.gsub (with a replacement string, table or
// function and a count of any number), the iterator string.gfind makes, and string.format with
// values of every type. Each call is protected: a script error is a result, a fault is a finding.
// A match must lie inside its subject; a replacement count must be a whole number no larger than
// the subject's length plus one.
//
// The matcher backtracks without a time bound, as the language's does: a pattern of n quantifiers
// on a subject of m bytes can take about (m + n choose n) steps at each start. So the more
// quantifiers a pattern has, the shorter the subject it meets. The deep mode repeats an optional
// item more often than the matcher may nest, on a subject that lets every one match, so that the
// pattern is refused for its depth before anything can fail and backtrack.
//
// The first byte picks the call. Each text is a length byte (two for the pattern) and its bytes;
// numbers are eight bytes of a double's bits.
#include "engine/script/lua/lauxlib.h"
#include "engine/script/lua/lua.h"
#include "engine/script/lua/lualib.h"
#include "tests/fuzz/fuzz_bytes.h"
#include "tests/fuzz/lua_budget.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Expect(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// The matcher's nesting limit is 2000; the deep mode goes past it.
constexpr int kDeepItems = 2000;

// Replacement functions and values a script hands to gsub, in a chunk run once.
const char kHelpers[] = "replacers = {\n"
                        "  function(...) return nil end,\n"
                        "  function(...) return false end,\n"
                        "  function(a) return a end,\n"
                        "  function(a, b) return 12.5 end,\n"
                        "  function(...) return {} end,\n"
                        "  function(a) return string.rep(tostring(a), 3) end,\n"
                        "  function(a) error('stop') end,\n"
                        "  function(a) return string.gsub(tostring(a), '(.)', '%1%1') end,\n"
                        "}\n";

std::string Text(TFuzzBytes& bytes, size_t length) {
    std::string text;
    for (size_t i = 0; i < length && !bytes.Empty(); ++i) {
        text += static_cast<char>(bytes.Byte());
    }
    return text;
}

std::string ShortText(TFuzzBytes& bytes) {
    return Text(bytes, bytes.Byte());
}

std::string LongText(TFuzzBytes& bytes) {
    const size_t low = bytes.Byte();
    return Text(bytes, low | static_cast<size_t>(bytes.Byte()) << 8);
}

void PushText(lua_State* L, const std::string& text) {
    lua_pushlstring(L, text.data(), text.size());
}

void PushWide(lua_State* L, const std::string& text) {
    std::u16string wide;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        wide += static_cast<char16_t>(static_cast<uint8_t>(text[i]) |
                                      static_cast<uint8_t>(text[i + 1]) << 8);
    }
    lua_pushlwstring(L, reinterpret_cast<const lua_WChar*>(wide.data()), wide.size());
}

// A number a script may pass: small whole ones (negative too) most of the time, any double else.
double Number(TFuzzBytes& bytes) {
    const uint8_t kind = bytes.Byte();
    if ((kind & 3) != 0) {
        return static_cast<int8_t>(bytes.Byte());
    }
    return bytes.Double();
}

void PushValue(lua_State* L, TFuzzBytes& bytes) {
    switch (bytes.Byte() % 8) {
    case 0:
        lua_pushnil(L);
        break;
    case 1:
        lua_pushboolean(L, bytes.Byte() & 1);
        break;
    case 2:
    case 3:
        lua_pushnumber(L, Number(bytes));
        break;
    case 4:
        PushWide(L, ShortText(bytes));
        break;
    case 5:
        lua_newtable(L);
        break;
    default:
        PushText(L, ShortText(bytes));
        break;
    }
}

// The quantifiers of a pattern, roughly as the matcher reads it: escapes and sets are skipped.
int Quantifiers(const std::string& pattern) {
    int count = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '%') {
            ++i;
        } else if (c == '[') {
            size_t at = i + 1;
            at += at < pattern.size() && pattern[at] == '^' ? 1 : 0;
            // A ']' first in the set is one of its characters.
            for (++at; at < pattern.size() && pattern[at] != ']'; ++at) {
                at += pattern[at] == '%' ? 1 : 0;
            }
            i = at;
        } else if (c == '*' || c == '+' || c == '-' || c == '?') {
            ++count;
        }
    }
    return count;
}

// The longest subject a pattern meets, so that a search takes at most a few million steps.
size_t SubjectLimit(int quantifiers) {
    if (quantifiers <= 1) {
        return 255;
    }
    if (quantifiers <= 5) {
        return 24;
    }
    return quantifiers <= 12 ? 8 : 1;
}

void PushFunction(lua_State* L, const char* name) {
    lua_pushstring(L, "string");
    lua_gettable(L, LUA_GLOBALSINDEX);
    lua_pushstring(L, name);
    lua_gettable(L, -2);
    lua_remove(L, -2);
}

// A successful find answers nothing, or a start and an end inside the subject (an empty match
// ends just before it starts), then the captures.
void CheckFind(lua_State* L, int base, size_t subjectLength) {
    if (lua_gettop(L) == base + 1 && lua_isnil(L, base + 1)) {
        return;
    }
    Expect(lua_gettop(L) >= base + 2 && lua_type(L, base + 1) == LUA_TNUMBER &&
           lua_type(L, base + 2) == LUA_TNUMBER);
    const double start = lua_tonumber(L, base + 1);
    const double end = lua_tonumber(L, base + 2);
    Expect(start >= 1 && end >= start - 1 && end <= static_cast<double>(subjectLength));
}

// "string.find" (subject, pattern, init, plain)
void Find(lua_State* L, TFuzzBytes& bytes, const std::string& subject, const std::string& pattern) {
    const int base = lua_gettop(L);
    PushFunction(L, "find");
    PushText(L, subject);
    PushText(L, pattern);
    const uint8_t extras = bytes.Byte();
    int arguments = 2;
    if ((extras & 1) != 0) {
        lua_pushnumber(L, Number(bytes));
        ++arguments;
        if ((extras & 2) != 0) {
            lua_pushboolean(L, (extras & 4) != 0);
            ++arguments;
        }
    }
    if (lua_pcall(L, arguments, LUA_MULTRET, 0) == 0) {
        CheckFind(L, base, subject.size());
    }
    lua_settop(L, base);
}

// "string.gsub" (subject, pattern, replacement, n)
void Gsub(lua_State* L, TFuzzBytes& bytes, const std::string& subject, const std::string& pattern) {
    const int base = lua_gettop(L);
    PushFunction(L, "gsub");
    PushText(L, subject);
    PushText(L, pattern);
    const uint8_t extras = bytes.Byte();
    switch (extras % 5) {
    case 0: {
        // A table whose keys are some of the subject's pieces.
        lua_newtable(L);
        for (int n = bytes.Byte() % 4; n > 0; --n) {
            PushText(L, ShortText(bytes));
            PushValue(L, bytes);
            if (lua_isnil(L, -2)) {
                lua_pop(L, 2);
            } else {
                lua_rawset(L, -3);
            }
        }
        break;
    }
    case 1:
        lua_pushstring(L, "replacers");
        lua_gettable(L, LUA_GLOBALSINDEX);
        lua_rawgeti(L, -1, 1 + bytes.Byte() % 8);
        lua_remove(L, -2);
        break;
    case 2:
        PushValue(L, bytes);
        break;
    default:
        PushText(L, ShortText(bytes));
        break;
    }
    int arguments = 3;
    if ((extras & 8) != 0) {
        lua_pushnumber(L, Number(bytes));
        ++arguments;
    }
    if (lua_pcall(L, arguments, LUA_MULTRET, 0) == 0) {
        Expect(lua_gettop(L) == base + 2 && lua_isstring(L, base + 1) &&
               lua_type(L, base + 2) == LUA_TNUMBER);
        const double count = lua_tonumber(L, base + 2);
        Expect(count >= 0 && count == std::floor(count) &&
               count <= static_cast<double>(subject.size()) + 1);
    }
    lua_settop(L, base);
}

// The iterator of "string.gfind" (subject, pattern), called until it ends or a bound.
void Gfind(lua_State* L, const std::string& subject, const std::string& pattern) {
    const int base = lua_gettop(L);
    PushFunction(L, "gfind");
    PushText(L, subject);
    PushText(L, pattern);
    if (lua_pcall(L, 2, 1, 0) != 0) {
        lua_settop(L, base);
        return;
    }
    const int iterator = lua_gettop(L);
    for (size_t n = 0; n <= subject.size() + 1; ++n) {
        lua_pushvalue(L, iterator);
        if (lua_pcall(L, 0, LUA_MULTRET, 0) != 0 || lua_isnil(L, iterator + 1)) {
            break;
        }
        lua_settop(L, iterator);
    }
    lua_settop(L, base);
}

// "string.format" (format, values...)
void Format(lua_State* L, TFuzzBytes& bytes) {
    const int base = lua_gettop(L);
    PushFunction(L, "format");
    const int count = bytes.Byte() % 8;
    std::string format = LongText(bytes);
    PushText(L, format);
    for (int i = 0; i < count; ++i) {
        PushValue(L, bytes);
    }
    if (lua_pcall(L, count + 1, LUA_MULTRET, 0) == 0) {
        Expect(lua_gettop(L) == base + 1 && lua_type(L, base + 1) == LUA_TSTRING);
    }
    lua_settop(L, base);
}

lua_State* sState = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    gLuaAlloc = &lua_budget::CountingAlloc;
    sState = lua_open();
    Expect(sState != nullptr);
    luaopen_base(sState);
    luaopen_string(sState);
    lua_settop(sState, 0);
    Expect(luaL_loadbuffer(sState, kHelpers, std::strlen(kHelpers), "=helpers") == 0 &&
           lua_pcall(sState, 0, 0, 0) == 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lua_State* L = sState;
    TFuzzBytes bytes(data, size);
    const uint8_t op = bytes.Byte();
    if (op % 8 == 7) {
        Format(L, bytes);
    } else if (op % 8 == 6) {
        // Deep: every optional item matches one byte of the subject, so the matcher nests once per
        // item and must refuse the pattern before anything fails and backtracks.
        const std::string item = (bytes.Byte() & 1) != 0 ? "a?" : "(a?)";
        const int items = kDeepItems + bytes.Byte() * 8;
        std::string pattern = ShortText(bytes);
        if (Quantifiers(pattern) > 0) {
            pattern.clear();
        }
        // Each item of the text before the optional ones takes at most one byte of the subject per
        // byte of its own: the subject has room for them too, or the items left short of bytes
        // would fail and backtrack (2 to the power of their number) before the nesting limit.
        const size_t prefix = pattern.size();
        for (int i = 0; i < items; ++i) {
            pattern += item == "a?" || i < 30 ? item : "a?";
        }
        pattern += ShortText(bytes);
        const std::string subject(static_cast<size_t>(items) + 8 + prefix, 'a');
        const int base = lua_gettop(L);
        PushFunction(L, (op & 8) != 0 ? "gsub" : "find");
        PushText(L, subject);
        PushText(L, pattern);
        lua_pushstring(L, "");
        lua_pcall(L, 3, LUA_MULTRET, 0);
        lua_settop(L, base);
    } else {
        std::string subject = ShortText(bytes);
        const std::string pattern = LongText(bytes);
        subject.resize(std::min(subject.size(), SubjectLimit(Quantifiers(pattern))));
        switch (op % 8) {
        case 0:
        case 1:
            Find(L, bytes, subject, pattern);
            break;
        case 2:
        case 3:
            Gsub(L, bytes, subject, pattern);
            break;
        default:
            Gfind(L, subject, pattern);
            break;
        }
    }
    lua_budget::sMemoryRefused = false;
    lua_settop(L, 0);
    lua_setgcthreshold(L, 0);
    return 0;
}
