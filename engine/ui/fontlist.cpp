#include "engine/ui/fontlist.h"

#include "engine/core/knownfiles.h"
#include "engine/core/log.h"
#include "engine/core/wholefile.h"
#include "engine/media/minivecdraw.h"
#include "engine/media/minivecfont.h"
#include "engine/media/minivecfontbuiltin.h"
#include "engine/system/platform.h"
#include "engine/system/win32platform.h"

#include <cstddef>
#include <vector>

namespace {

constexpr const char* kFallbackFile = "fonts/default.mvec";

// A vector font of every glyph a game shows is a few hundred KB (the demo's is 40 KB); one past
// this is no honest font, and loading it would cost twice its size.
constexpr std::size_t kMaxFontFile = std::size_t{16} << 20;

} // namespace

TFontList& TFontList::Instance() {
    static TFontList list;
    return list;
}

TFontList::~TFontList() {
    Clear();
}

TMiniVecFont* TFontList::Get(const str& name) {
    const auto found = mFonts.find(name);
    if (found != mFonts.end()) {
        return found->second;
    }
    TMiniVecFont* font = nullptr;
    if (name == str(kBuiltInMiniVecFontName)) {
        font = BuiltIn();
    } else {
        const TFileFont file = FileFont(name);
        font = file.found ? file.font : Fallback();
    }
    if (font == nullptr) {
        Log("Font not found: %s", name.CStr());
    }
    mFonts[name] = font;
    return font;
}

TFontList::TFileFont TFontList::FileFont(const str& name) {
    TFileSource source = TFileSource::kNone;
    const str path = ResolveName(name, true, &source);
    if (path.Length() == 0 || source == TFileSource::kNone) {
        return {};
    }
    // A pack entry or a memory block resolves to a reference, which a disk path may spell too.
    const str file = str::FromFormat("%d:", static_cast<int>(source)) + path;
    if (mRefused.count(file) != 0) {
        return {};
    }
    if (const auto known = mFiles.find(file); known != mFiles.end()) {
        return {true, known->second.get()};
    }
    std::vector<unsigned char> bytes;
    TStoredFileRead read = TStoredFileRead::kMissing;
    if (!ReadWholeFile("TFontList", name, bytes, kMaxFontFile, kModeReadBinary, &read)) {
        if (read != TStoredFileRead::kMissing) {
            mRefused.insert(file);
        }
        return {};
    }
    std::unique_ptr<TMiniVecFont> font = TMiniVecFont::Load(std::move(bytes), name.CStr());
    // Bytes that are no font give one without glyphs: it counts as a font that failed to build.
    if (font->GetGlyphCount() == 0) {
        font.reset();
    }
    TMiniVecFont* result = font.get();
    mFiles[file] = std::move(font);
    return {true, result};
}

TMiniVecFont* TFontList::Fallback() {
    if (!mHasFallback) {
        mHasFallback = true;
        const TFileFont file = FileFont(kFallbackFile);
        mFallback = file.found ? file.font : BuiltIn();
    }
    return mFallback;
}

TMiniVecFont* TFontList::BuiltIn() {
    if (!mBuiltIn) {
        mBuiltIn = TMiniVecFont::Load(
            std::vector<unsigned char>(BuiltInMiniVecFont().begin(), BuiltInMiniVecFont().end()));
    }
    return mBuiltIn->GetGlyphCount() > 0 ? mBuiltIn.get() : nullptr;
}

void TFontList::Clear() {
    if (mFonts.empty()) {
        return;
    }
    if (const TPlatform* platform = TPlatform::GetInstance()) {
        if (auto* drawer = dynamic_cast<TQzMiniVecDraw*>(platform->GetWin32()->mGlyphRenderer)) {
            drawer->ClearCache();
        }
    }
    mFonts.clear();
    mFiles.clear();
    mRefused.clear();
    mBuiltIn.reset();
    mFallback = nullptr;
    mHasFallback = false;
}
