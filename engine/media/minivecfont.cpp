/*
 * Parses a little-endian vector font held in memory. Load hands the bytes to Parse, which checks
 * the header and the size of the record table. Parse then walks each glyph's outline through
 * TOutlineChecker and keeps only offsets of streams that end inside the buffer. From the records
 * it derives the ascent, the descent and a per-glyph shrink factor that fits oversized glyphs into
 * the text cell. The getters read record fields straight from the retained bytes through
 * RecordValue, so outline pointers handed out stay valid only while mData is unchanged.
 */
#include "engine/media/minivecfont.h"

#include "engine/core/log.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kHeaderSize = 12;
constexpr size_t kRecordSize = 18;
// Marks a glyph whose outline failed the check; GetGlyphOutline turns it into null.
constexpr uint32_t kNoOutline = UINT32_MAX;

// Record fields.
constexpr int kOffsetX = 4;
constexpr int kOffsetY = 6;
constexpr int kTop = 8;
constexpr int kBottom = 10;
constexpr int kAdvance = 12;
// A record holds the code in bytes 0 to 3, five signed 16-bit fields at 4 to 13, and the 32-bit
// outline offset at 14 to 17, which fills the 18 bytes.
constexpr int kOutline = 14;

// Share of a text cell above the ascent and below the descent.
constexpr float kCellAbove = 0.15f;
constexpr float kCellBelow = 0.05f;

// Assembles the value byte by byte, so the result does not depend on the host's byte order; the
// caller must have four bytes at p.
uint32_t Le32(const unsigned char* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Sign-extends through int16_t: the bytes 0x00 0xFF read as -256.
int Le16Signed(const unsigned char* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

// Fields hold 1/128 units: 256 becomes 2.0, and -64 becomes -0.5.
float Units(int value) {
    return static_cast<float>(value) / 128.0f;
}

// Checks command streams against the buffer, remembering the verdict for every command start it
// passes, so that glyphs sharing or overlapping streams cost one walk in all.
class TOutlineChecker {
public:
    // Keeps one verdict per byte of the buffer, all unknown at first; the checker holds a
    // reference, so the vector must outlive it.
    explicit TOutlineChecker(const std::vector<unsigned char>& data)
        : mData(data), mVerdict(data.size(), kUnknown) {}

    // Whether the stream at `start` holds only commands with complete operands and ends with
    // kMiniVecEnd inside the buffer.
    bool Check(size_t start) {
        // mPath collects every command start visited on this walk, so the final verdict can be
        // stamped on all of them.
        mPath.clear();
        uint8_t verdict = kBad;
        for (size_t at = start; at < mData.size();) {
            // A start already judged ends the walk with that judgement, so a stream that joins
            // another partway inherits its result.
            if (mVerdict[at] != kUnknown) {
                verdict = mVerdict[at];
                break;
            }
            mPath.push_back(at);
            // A command whose operands run past the end leaves the loop at its next step.
            const auto length = static_cast<size_t>(MiniVecCommandLength(mData[at]));
            // A byte that is no command makes the stream bad.
            if (length == 0) {
                break;
            }
            if (mData[at] == kMiniVecEnd) {
                verdict = kGood;
                break;
            }
            // Example: the stream 4,x,x,x,x,8 at offset 100 visits 100 and then 105, where the End
            // marks both starts good.
            at += length;
        }
        // Bad verdicts are stamped too, so a damaged stream shared by several glyphs is rejected
        // without walking it again.
        for (const size_t at : mPath) {
            mVerdict[at] = verdict;
        }
        return verdict == kGood;
    }

private:
    enum : uint8_t { kUnknown, kGood, kBad };

    const std::vector<unsigned char>& mData;
    std::vector<uint8_t> mVerdict;
    std::vector<size_t> mPath;
};

} // namespace

// Lengths count the command byte plus its operands: Move and Line carry two 16-bit coordinates
// (1+4), Curve four (1+8), DefColour three colour bytes and Fill one.
int MiniVecCommandLength(unsigned char command) {
    switch (command) {
    case kMiniVecContour:
    case kMiniVecEnd:
        return 1;
    case kMiniVecFill:
    case kMiniVecFillAlt:
        return 2;
    case kMiniVecMove:
    case kMiniVecLine:
        return 5;
    case kMiniVecCurve:
        return 9;
    case kMiniVecDefColour:
        return 4;
    default:
        return 0;
    }
}

float MiniVecCellFraction() {
    return 1.0f - kCellAbove - kCellBelow;
}

std::unique_ptr<TMiniVecFont> TMiniVecFont::Load(std::vector<unsigned char> data,
                                                 const char* name) {
    std::unique_ptr<TMiniVecFont> font(new TMiniVecFont());
    font->mData = std::move(data);
    font->Parse(name);
    return font;
}

void TMiniVecFont::Parse(const char* name) {
    const size_t size = mData.size();
    if (size < kHeaderSize || std::memcmp(mData.data(), "MVC4", 4) != 0) {
        Log("TMiniVecFont::Load: %s is not a vector font (no \"MVC4\"); it has no glyphs", name);
        return;
    }
    const int count = mData[4] | mData[5] << 8;
    // Dividing rather than multiplying keeps the test free of overflow. For example, 100 bytes
    // leave 88, which is room for 4 records, so a count of 5 is refused.
    if (static_cast<size_t>(count) > (size - kHeaderSize) / kRecordSize) {
        Log("TMiniVecFont::Load: %d glyph records do not fit in %zu bytes; the font has no glyphs",
            count, size);
        return;
    }
    // mCount is set only once the table fits, so every later record read stays in the buffer.
    mCount = count;
    mCodes.resize(static_cast<size_t>(count));
    mOutlines.resize(static_cast<size_t>(count));
    TOutlineChecker checker(mData);
    int damaged = 0;
    for (int i = 0; i < count; ++i) {
        const unsigned char* record = mData.data() + kHeaderSize + kRecordSize * i;
        mCodes[i] = Le32(record);
        const uint32_t outline = Le32(record + kOutline);
        // An offset at or past the buffer's end fails at once, because the walk never starts.
        if (checker.Check(outline)) {
            mOutlines[i] = outline;
        } else {
            mOutlines[i] = kNoOutline;
            ++damaged;
        }
    }
    if (damaged > 0) {
        Log("TMiniVecFont::Load: %d of %d glyph outlines are damaged; those glyphs do not draw",
            damaged, count);
    }

    const int w = FindGlyph('W');
    if (w >= 0) {
        // Top is negative above the baseline since y grows downwards, so a top of -1280 gives an
        // ascent of 10.
        mAscent = Units(-RecordValue(w, kTop));
    } else {
        // `any` lets the first ASCII glyph set the ascent outright, so an ascent below 0 is not
        // lost to the initial value.
        bool any = false;
        for (int i = 0; i < count; ++i) {
            if (mCodes[i] < 128) {
                const float ascent = Units(-RecordValue(i, kTop));
                mAscent = any ? std::max(mAscent, ascent) : ascent;
                any = true;
            }
        }
    }
    for (int i = 0; i < count; ++i) {
        if (mCodes[i] < 128 && mCodes[i] != '_') {
            // Because mDescent starts at 0 and only grows, glyphs lying wholly above the baseline
            // do not pull it down.
            mDescent = std::max(mDescent, Units(RecordValue(i, kBottom)));
        }
    }

    // A glyph reaching above the ascent or below the descent by more than the cell's margin is
    // shrunk into its cell. A font without height (ascent and descent 0) has no cell to fit.
    const float above = ComputeCellScale(true) + mAscent;
    // Example: an ascent of 8 and a descent of 2 give margins of 1.875 and 0.625, so the cell
    // reaches 9.875 above the baseline and 2.625 below it.
    const float below = ComputeCellScale(false) + mDescent;
    // The scales are filled before the early return, so GetGlyphScale has an entry for every
    // glyph.
    mScales.assign(static_cast<size_t>(count), 1.0f);
    if (above == 0.0f || below == 0.0f) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        const float a = Units(-RecordValue(i, kTop)) / above;
        const float c = Units(RecordValue(i, kBottom)) / below;
        // A top of 19.75 against 9.875 gives a = 2, so the glyph draws at half size; the larger
        // overshoot of the two sides decides.
        if (a > 1.0f || c > 1.0f) {
            mScales[i] = 1.0f / std::max(a, c);
        }
    }
}

// Assigning a default font drops the bytes and tables and resets the count to 0.
void TMiniVecFont::Release() {
    *this = TMiniVecFont();
}

// Binary search over mCodes, which needs the records sorted by code; with no glyphs, high is -1
// and the loop never runs.
int TMiniVecFont::FindGlyph(uint32_t code) const {
    int low = 0;
    int high = mCount - 1;
    while (low <= high) {
        // This form of the midpoint cannot overflow as low + high could.
        const int middle = low + (high - low) / 2;
        if (mCodes[middle] == code) {
            return middle;
        }
        if (mCodes[middle] < code) {
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return -1;
}

const unsigned char* TMiniVecFont::GetGlyphOutline(int index) const {
    if (index < 0 || index >= mCount || mOutlines[index] == kNoOutline) {
        return nullptr;
    }
    return mData.data() + mOutlines[index];
}

// The index is not checked here; each caller tests it first.
int TMiniVecFont::RecordValue(int index, int field) const {
    return Le16Signed(mData.data() + kHeaderSize + kRecordSize * index + field);
}

float TMiniVecFont::GetGlyphAdvance(int index) const {
    return index < 0 || index >= mCount ? 0.0f : Units(RecordValue(index, kAdvance));
}

float TMiniVecFont::GetGlyphOffsetX(int index) const {
    return index < 0 || index >= mCount ? 0.0f : Units(RecordValue(index, kOffsetX));
}

float TMiniVecFont::GetGlyphOffsetY(int index) const {
    return index < 0 || index >= mCount ? 0.0f : Units(RecordValue(index, kOffsetY));
}

float TMiniVecFont::GetGlyphScale(int index) const {
    return index < 0 || index >= mCount ? 1.0f : mScales[index];
}

float TMiniVecFont::ComputeCellScale(bool above) const {
    // The margin grows with the font's height and is divided by the cell fraction, so the ascent
    // and descent fill 0.8 of the cell and the margins 0.15 and 0.05 of it.
    return (above ? kCellAbove : kCellBelow) * (mAscent + mDescent) / MiniVecCellFraction();
}
