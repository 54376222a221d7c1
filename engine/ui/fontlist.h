// The registry of vector fonts by name: the text layout asks it for a font by file name and gets a
// loaded TMiniVecFont. A name that cannot be opened falls back to "fonts/default.mvec", then to the
// font built into the program ("__DEFAULT"). Fonts are built once per distinct file: every name
// that falls back shares one fallback font, and names that lead to one file share its font. One
// process-wide list owns every font it built; the Win32 record's destructor clears it at platform
// shutdown. Main thread only.
#pragma once

#include "engine/core/str.h"

#include <map>
#include <memory>
#include <set>

class TMiniVecFont;

class TFontList {
public:
    static TFontList& Instance();

    TFontList() = default;
    ~TFontList();
    TFontList(const TFontList&) = delete;
    TFontList& operator=(const TFontList&) = delete;

    // The font of that name, loaded on first use; null (once logged) when it failed to build. A
    // name asked again answers what it answered the first time, without opening any file.
    TMiniVecFont* Get(const str& name);
    // Deletes every font. The glyph rasteriser knows outlines by address, so its cache is emptied
    // first: a font loaded later may reuse the memory.
    void Clear();

    // Names answered, failures included.
    size_t GetCount() const { return mFonts.size(); }

private:
    // What the file a name leads to gave: `found` is false when there is none or it was refused.
    struct TFileFont {
        bool found = false;
        TMiniVecFont* font = nullptr;
    };

    // The font of the file `name` leads to, read and built once per file for the whole list.
    TFileFont FileFont(const str& name);
    // What a name without a file of its own answers; null when "fonts/default.mvec" is there but
    // builds no font.
    TMiniVecFont* Fallback();
    TMiniVecFont* BuiltIn();

    // Name to font (not owned; null for a font that failed to build).
    std::map<str, TMiniVecFont*> mFonts;
    // The fonts, by the file they came from (where the file layer resolved its name); null for a
    // file that built none.
    std::map<str, std::unique_ptr<TMiniVecFont>> mFiles;
    // Files that were there but refused: named in the log once, then taken for missing ones.
    std::set<str> mRefused;
    std::unique_ptr<TMiniVecFont> mBuiltIn;
    TMiniVecFont* mFallback = nullptr;
    bool mHasFallback = false;
};
