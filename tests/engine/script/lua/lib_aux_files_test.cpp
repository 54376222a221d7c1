// What luaL_loadfile reads: only a regular script file within the bound for a script, whole, with
// a refused one failing as a file that cannot be read; and what a precompiled chunk within that
// bound costs to load.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/knownfiles.h"
#include "engine/core/log.h"
#include "engine/script/lua/lauxlib.h"
#include "engine/script/lua/lua.h"
#include "engine/script/lua/luaopcodes.h"
#include "tests/engine/core/heapbound.h"
#include "tests/engine/script/lua/luatestsupport.h"
#include "tests/fixtures/childprocess.h"
#include "tests/fixtures/readerfiles.h"
#include "tests/fixtures/tempdir.h"

namespace {

using reader_files::TRow;

class LuaLoadFileBounds : public LuaStateTest {
protected:
    void SetUp() override {
        LuaStateTest::SetUp();
        GetFolderRoots(&mUser, &mCommon, &mDesktop);
        SetFolderRoots(str(mDir.Path().string().c_str()), mCommon, mDesktop);
        std::filesystem::create_directories(mDir.Path() / "log");
        SetLogFolder((mDir.Path() / "log").c_str());
    }
    void TearDown() override {
        SetLogFolder(nullptr);
        SetFolderRoots(mUser, mCommon, mDesktop);
        ClearKnownFiles();
        LuaStateTest::TearDown();
    }
    std::string Log() const { return mDir.Read("log/logfile.txt"); }

    testing_fixtures::TempDir mDir;
    str mUser;
    str mCommon;
    str mDesktop;
};

TEST_F(LuaLoadFileBounds, TakesOnlyARegularFileWithinTheBoundAndNamesWhatItRefuses) {
    const std::string name = "user:script.lua";
    const std::string cannot = "cannot read " + name + ": ";
    for (const reader_files::TFileRow& row :
         reader_files::FileRows("return 40 + 2", kMaxScriptFile, "8 MB")) {
        SCOPED_TRACE(row.what);
        ClearKnownFiles();
        reader_files::Unmake(mDir.Path() / "script.lua");
        std::filesystem::remove(mDir.Path() / "log" / "logfile.txt");
        row.make(mDir.Path() / "script.lua");
        const bool pastBound = row.fault.rfind("goes on", 0) == 0;
        const std::string message = row.row == TRow::kMissing ? cannot + std::strerror(ENOENT)
                                    : row.row != TRow::kRefused
                                        ? std::string()
                                        : cannot + std::strerror(pastBound ? EFBIG : EINVAL);
        // 0 when the load ends as it should; before the bound, the FIFO was waited on for good.
        const int verdict = testing_fixtures::RunForked(
            [&] {
                const int status = luaL_loadfile(L, name.c_str());
                const char* top = lua_tostring(L, -1);
                const std::string got = top != nullptr ? top : "";
                if (message.empty()) {
                    return status == 0 && lua_isfunction(L, -1) ? 0 : 1;
                }
                if (status != LUA_ERRFILE || got != message) {
                    std::fprintf(stderr, "status %d: %s\n", status, got.c_str());
                    return 2;
                }
                return 0;
            },
            20);
        EXPECT_EQ(verdict, 0);
        const std::string log = Log();
        if (row.row == TRow::kRefused) {
            EXPECT_TRUE(reader_files::RefusedOnce(log, "luaL_loadfile", name, row.fault)) << log;
        } else {
            EXPECT_EQ(reader_files::Refusals(log, "luaL_loadfile", name), 0) << log;
        }
    }
}

// A precompiled chunk whose main function holds `constants` (each a type byte and its value) and
// `protos` empty nested functions.
std::string Chunk(const std::string& constants, int count, int protos = 0) {
    std::string chunk("\x1bLua\x50\x01\x04\x04\x04\x06\x08\x09\x09\x08", 14);
    const double test = 3.14159265358979323846e7;
    chunk.append(reinterpret_cast<const char*>(&test), 8);
    auto putInt = [&chunk](std::int32_t v) { chunk.append(reinterpret_cast<const char*>(&v), 4); };
    auto function = [&](bool main, const std::string& k, int kCount, int p) {
        putInt(main ? 2 : 0);
        if (main) {
            chunk.append("=", 2); // source "="
        }
        putInt(0); // line defined
        chunk.append("\0\0\0\x02", 4);
        putInt(1); // one line
        putInt(1);
        putInt(0); // locals
        putInt(0); // upvalue names
        putInt(kCount);
        chunk += k;
        putInt(p);
        return p;
    };
    auto code = [&] {
        putInt(1);
        putInt(static_cast<std::int32_t>(CREATE_ABC(OpReturn, 0, 1, 0)));
    };
    function(true, constants, count, protos);
    for (int i = 0; i < protos; ++i) {
        function(false, std::string(), 0, 0);
        code();
    }
    code();
    return chunk;
}

std::string Repeated(int count, const std::function<std::string(int)>& one) {
    std::string all;
    for (int i = 0; i < count; ++i) {
        all += one(i);
    }
    return all;
}

std::string NumberConstant(int i) {
    const double value = i;
    return "\x03" + std::string(reinterpret_cast<const char*>(&value), 8);
}

// Three distinct letters: the shortest strings of which there are enough to fill a chunk.
std::string StringConstant(int i) {
    const std::uint32_t size = 4;
    std::string text = std::string("\x04") + std::string(reinterpret_cast<const char*>(&size), 4);
    for (int at = 0; at < 3; ++at, i /= 200) {
        text += static_cast<char>(' ' + i % 200);
    }
    return text + '\0';
}

// Loading a chunk costs a small multiple of its bytes, whatever it holds: the file bound then
// bounds what a script file can cost. A table of nil constants cost 20 times its bytes.
TEST_F(LuaLoadFileBounds, AChunkCostsASmallMultipleOfItsBytes) {
    // Three-letter strings are the dearest: each is interned, with its header and hash slot.
    constexpr std::size_t kTimes = 12;
    const std::string shortOfBytes = "unexpected end of file in user:chunk.out";
    // The compiler keeps one nil a function, so a second is no chunk of its making.
    const std::string badCode = "bad code in user:chunk.out";
    const struct {
        const char* what;
        std::string chunk;
        std::string error; // empty when it loads
    } cases[] = {
        {"one nil constant", Chunk(std::string(1, '\0'), 1), ""},
        {"two nil constants", Chunk(std::string(2, '\0'), 2), badCode},
        {"nil constants", Chunk(std::string(1 << 20, '\0'), 1 << 20), shortOfBytes},
        {"number constants", Chunk(Repeated(1 << 19, NumberConstant), 1 << 19), ""},
        {"string constants", Chunk(Repeated(1 << 19, StringConstant), 1 << 19), ""},
        {"nested functions", Chunk(std::string(), 0, 1 << 16), ""},
    };
    // The copy's answer when the load failed with another message than the row's.
    constexpr int kOtherError = 90;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mDir.Write("chunk.out", c.chunk);
        ClearKnownFiles();
        const int result = heapbound::RunWithinHeap(c.chunk.size() * kTimes + (256 << 10), [&] {
            const int status = luaL_loadfile(L, "user:chunk.out");
            if (status == 0) {
                return 0;
            }
            const std::string error = lua_tostring(L, -1);
            std::fprintf(stderr, "%s\n", error.c_str());
            return error == c.error ? status : kOtherError;
        });
        EXPECT_EQ(result, c.error.empty() ? 0 : LUA_ERRRUN);
    }
}

} // namespace
