#include "engine/ui/fontlist.h"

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

constexpr const char* kBuiltInName = "__DEFAULT";
constexpr const char* kFallbackFile = "fonts/default.mvec";

// A vector font of every glyph a game shows is a few hundred KB (the demo's is 40 KB); one past
// this is no honest font, and loading it would cost twice its size.
constexpr std::size_t kMaxFontFile = std::size_t{16} << 20;

// The whole file, or nothing when it is missing or refused (then named in the log).
bool ReadFontFile(const str& name, std::vector<unsigned char>* bytes) {
    return ReadWholeFile("TFontList", name, *bytes, kMaxFontFile);
}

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
        return found->second.get();
    }
    std::vector<unsigned char> bytes;
    if (name == str(kBuiltInName) ||
        (!ReadFontFile(name, &bytes) && !ReadFontFile(kFallbackFile, &bytes))) {
        bytes.assign(BuiltInMiniVecFont().begin(), BuiltInMiniVecFont().end());
    }
    std::unique_ptr<TMiniVecFont> font = TMiniVecFont::Load(std::move(bytes));
    // Bytes that are no font give one without glyphs: it counts as a font that failed to build.
    if (font->GetGlyphCount() == 0) {
        Log("Font not found: %s", name.CStr());
        font.reset();
    }
    TMiniVecFont* result = font.get();
    mFonts[name] = std::move(font);
    return result;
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
}
