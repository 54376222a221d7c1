/*
 * Reads and writes visual-file attributes through the XML node's text, with a missing or empty
 * attribute giving the caller's fallback. The number readers apply C library parsing to the
 * attribute text. The word parsers match keywords, and the frame-list pair converts between text
 * and frame indices. ParseFrameList bounds every range end by frameCount and caps list growth at
 * kMaxFrameListLength. FormatFrameList writes text that ParseFrameList reads back to the same
 * list.
 */
#include "game/visual/GVXmlValues.h"

#include "engine/core/xml.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace gvxml {

namespace {

// A null character pointer from str becomes "", so that strlen, strtol and SetAttribute never see
// null.
const char* CText(const str& text) {
    return text.CStr() != nullptr ? text.CStr() : "";
}

// Case-insensitive substring test that compares `word` at each position of `text`; "hv" contains
// both "H" and "V".
bool Contains(const char* text, const char* word) {
    const size_t length = std::strlen(word);
    for (const char* p = text; *p != '\0'; ++p) {
        if (strncasecmp(p, word, length) == 0) {
            return true;
        }
    }
    return false;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A run of digits at `i`, held below a billion so that sums stay in range.
int ReadDigits(const char* text, size_t length, size_t& i) {
    int64_t value = 0;
    while (i < length && IsDigit(text[i])) {
        // Saturating at 1000000000 keeps the result inside int and lets first + 1 and frameCount
        // comparisons run without overflow; "99999999999" reads as 1000000000.
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), 1000000000);
        ++i;
    }
    return static_cast<int>(value);
}

bool StartsWithDots(const char* text, size_t length, size_t i) {
    return i + 1 < length && text[i] == '.' && text[i + 1] == '.';
}

// Adds first..last; false once the list is full.
bool AddRange(std::vector<int>& frames, int first, int last) {
    // The counter is 64-bit so that last == INT_MAX cannot wrap it; first > last adds nothing, as
    // with ranges over zero frames.
    for (int64_t frame = first; frame <= last; ++frame) {
        if (static_cast<int>(frames.size()) >= kMaxFrameListLength) {
            return false;
        }
        frames.push_back(static_cast<int>(frame));
    }
    return true;
}

} // namespace

const char* Chars(const str& text) {
    return CText(text);
}

void SetText(TXmlNode* element, const char* name, const str& text) {
    element->SetAttribute(name, CText(text));
}

str Text(const TXmlNode* element, const char* name) {
    return element != nullptr ? element->GetAttribute(name) : str();
}

int ReadInt(const TXmlNode* element, const char* name, int fallback) {
    const str text = Text(element, name);
    if (text.Length() == 0) {
        return fallback;
    }
    const long value = std::strtol(CText(text), nullptr, 10);
    // strtol stops at the first non-digit, so "12px" is 12 and "px" is 0; a long wider than int is
    // clamped to the int range.
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

uint32_t ReadUnsigned(const TXmlNode* element, const char* name, uint32_t fallback) {
    const str text = Text(element, name);
    if (text.Length() == 0) {
        return fallback;
    }
    const char* p = CText(text);
    while (std::isspace(static_cast<unsigned char>(*p)) != 0) {
        ++p;
    }
    bool negative = false;
    // One sign is taken here; the magnitude is then read without it.
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // Signs are taken here so that the magnitude saturates in 32 bits before any negation.
    if (*p == '+' || *p == '-') {
        // A second sign ("+-5") would otherwise be accepted by strtoull itself, so it gives 0.
        return 0;
    }
    const unsigned long long magnitude = std::strtoull(p, nullptr, 0);
    const uint32_t value = magnitude > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(magnitude);
    // A negated value wraps modulo 2^32, so "-1" gives 0xFFFFFFFF; an overflowing negative stays
    // at UINT32_MAX.
    return negative && magnitude <= UINT32_MAX ? 0u - value : value;
}

float ReadFloat(const TXmlNode* element, const char* name, float fallback) {
    const str text = Text(element, name);
    return text.Length() == 0 ? fallback : static_cast<float>(std::atof(CText(text)));
}

bool ReadBool(const TXmlNode* element, const char* name, bool fallback) {
    // Only an integer is read: "true" parses as 0 and so is false, while an absent or empty
    // attribute gives the fallback.
    return ReadInt(element, name, fallback ? 1 : 0) != 0;
}

uint32_t ParseFlip(const char* text) {
    return (Contains(text, "V") ? 2u : 0u) | (Contains(text, "H") ? 1u : 0u);
}

int ParseBlend(const char* text) {
    // The words are tried in this order, so text holding both "add" and "sub" gives 2.
    return Contains(text, "add") ? 2 : Contains(text, "sub") ? 3 : Contains(text, "mul") ? 4 : 0;
}

int ParseCentering(const char* text) {
    static const char* const kNames[] = {"old", "delta_left", "left", "center"};
    // Matching is exact and case-sensitive, unlike flip and blend; "Center" gives 4.
    for (int mode = 0; mode < 4; ++mode) {
        if (std::strcmp(text, kNames[mode]) == 0) {
            return mode;
        }
    }
    return 4;
}

const char* CenteringName(int mode) {
    static const char* const kNames[] = {"old", "delta_left", "left", "center"};
    return mode >= 0 && mode < 4 ? kNames[mode] : "";
}

std::vector<float> ParseNumberList(const char* text) {
    std::vector<float> numbers;
    // Characters other than digits, "." and "-" separate numbers: "1.5, -2;3" gives 1.5, -2 and 3.
    const auto isNumberChar = [](char c) { return IsDigit(c) || c == '.' || c == '-'; };
    const size_t length = std::strlen(text);
    size_t i = 0;
    while (i < length) {
        if (!isNumberChar(text[i])) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < length && isNumberChar(text[i])) {
            ++i;
        }
        // atof reads only the start of the run: "1-2" is 1.
        const std::string run(text + start, i - start);
        numbers.push_back(static_cast<float>(std::atof(run.c_str())));
    }
    return numbers;
}

// Traced with frameCount 10, "2..4,7,..1,8.." gives 2,3,4,7,0,1,8,9, and "3..15" gives 3 to 9 with
// *cut set.
std::vector<int> ParseFrameList(const char* text, int frameCount, bool* cut) {
    std::vector<int> frames;
    const size_t length = std::strlen(text);
    if (cut != nullptr) {
        *cut = false;
    }
    // A range ends at the last frame the object has, whatever end the text gives.
    const auto rangeEnd = [&](size_t& i) {
        // No digits after the dots (the "a.." and ".." forms) means through the last frame.
        if (i >= length || !IsDigit(text[i])) {
            return frameCount - 1;
        }
        const int last = ReadDigits(text, length, i);
        if (last < frameCount) {
            return last;
        }
        if (cut != nullptr) {
            *cut = true;
        }
        return frameCount - 1;
    };
    // With frameCount 0 this range adds nothing, so an empty list results.
    if (length == 0) {
        AddRange(frames, 0, frameCount - 1);
        return frames;
    }
    size_t i = 0;
    while (i < length) {
        if (IsDigit(text[i])) {
            const int first = ReadDigits(text, length, i);
            // A number past the frames ends the whole reading, keeping what came before: "1,12,2"
            // over 10 frames gives just 1.
            if (first >= frameCount) {
                break;
            }
            frames.push_back(first);
            // Here a lone number goes on to the next character without the length check below;
            // that check follows only ranges and skipped characters.
            if (!StartsWithDots(text, length, i)) {
                continue;
            }
            i += 2;
            if (!AddRange(frames, first + 1, rangeEnd(i))) {
                break;
            }
        } else if (StartsWithDots(text, length, i)) {
            i += 2;
            // No frames means the range has no end to cut to, so reading stops.
            if (frameCount <= 0) {
                break;
            }
            if (!AddRange(frames, 0, rangeEnd(i))) {
                break;
            }
        } else {
            ++i;
        }
        if (static_cast<int>(frames.size()) >= kMaxFrameListLength) {
            break;
        }
    }
    return frames;
}

// Traced with frameCount 10, the list 0,1,2,5,7,8 becomes "0..2,5,7,8"; the run 7,8 is too short
// to fold.
str FormatFrameList(const std::vector<int>& frames, int frameCount) {
    if (frames.empty()) {
        // Reading stops at the first number past the frames: nothing is read.
        return str::FromFormat("%d", frameCount);
    }
    // Only the exact sequence 0..frameCount-1 counts as every frame; the same frames in any other
    // order are written out.
    bool all = static_cast<int>(frames.size()) == frameCount;
    for (size_t i = 0; all && i < frames.size(); ++i) {
        all = frames[i] == static_cast<int>(i);
    }
    if (all) {
        return str();
    }
    str text;
    size_t i = 0;
    while (i < frames.size()) {
        size_t end = i + 1;
        while (end < frames.size() && frames[end] == frames[end - 1] + 1) {
            ++end;
        }
        if (end - i >= 3) {
            text += str::FromFormat("%s%d..%d", text.Length() > 0 ? "," : "", frames[i],
                                    frames[end - 1]);
            i = end;
        } else {
            text += str::FromFormat("%s%d", text.Length() > 0 ? "," : "", frames[i]);
            ++i;
        }
    }
    return text;
}

} // namespace gvxml
