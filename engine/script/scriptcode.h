// A script file compiled once into the precompiled-chunk form and shared through the asset
// manager, so running the same file again only loads the stored chunk. Main thread only.
#pragma once

#include "engine/core/asset.h"
#include "engine/core/str.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <string_view>

struct lua_State;

class TScriptCode : public TAsset {
public:
    TScriptCode(const char* data, int size);

    static const void* ClassId();
    const char* GetClassName() const override;
    bool IsKindOf(const void* classId) const override;

    // The chunk of the file, from the cache or compiled now (path: the LUA_PATH search path, empty
    // for "assets/?;../?;?"). Empty with the loader's message in *error when it does not compile;
    // the message (file, line and error) is then logged as "Lua error: %s".
    static boost::shared_ptr<TScriptCode> Get(const str& name, const str& path, str* error);

    // The chunk bytes; they may contain 0 bytes, so read mSize of them.
    str GetCode() const { return mCode; }
    const char* Data() const { return mCode.CStr(); }

    str mCode;
    int32_t mSize;
};

using TScriptCodePtr = boost::shared_ptr<TScriptCode>;

// A Lua text built into the program, compiled when it is made: each state that runs it reads the
// precompiled chunk, which costs a fraction of parsing the text again. Made once, as a
// function-local static const, and only read after that.
class TBuiltInChunk {
public:
    TBuiltInChunk(std::string_view text, const char* name);

    // Loads and runs the chunk as lua_dobuffer does the text: results on the stack, "_ALERT"
    // told of an error, the status returned.
    int Run(lua_State* state) const;

private:
    // The precompiled chunk, or the text itself when it did not compile (running it then reports
    // the error as the text would).
    std::string mCode;
    const char* mName;
};
