/*
 * Loads a label-to-text table from an XML row file, which may be wrapped in a "ZXML" compressed
 * form, and expands placeholders when a label is asked for. Load clears the table and calls
 * LoadFile, which reads and inflates the bytes and hands them to AddRows. AddRows finds rows and
 * cells by plain text search, not by parsing XML: the first cell of a row is the label and the
 * second is its text. Format walks a label's text, replacing "%%" with a percent sign, "%n%" with
 * argument n and "%name%" with another entry's text. Any reference it cannot resolve turns the
 * whole result into "#####".
 */
#include "engine/ui/stringtable.h"

#include "engine/core/log.h"
#include "engine/core/wholefile.h"
#include "engine/core/xml.h"
#include "engine/core/xmlcheck.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// The cells of one row: the text between the '>' after each "<Data" and the next '<'.
std::vector<std::string_view> Cells(std::string_view row) {
    // Each search starts at the previous cell's closing '<', so a cell never runs past the next
    // tag. A "<Data" with no '>' after it ends the scan, and a cell with no '<' after it runs to
    // the row's end. Cell text is returned still escaped.
    std::vector<std::string_view> cells;
    size_t at = 0;
    while ((at = row.find("<Data", at)) != std::string_view::npos) {
        // The +5 skips the five characters of "<Data", so attributes such as a type are passed
        // over up to the tag's '>'.
        const size_t open = row.find('>', at + 5);
        if (open == std::string_view::npos) {
            break;
        }
        size_t close = row.find('<', open + 1);
        if (close == std::string_view::npos) {
            close = row.size();
        }
        // For `<Data ss:Type="String">Hi</Data>`, open is the '>' and close is the '<' of
        // "</Data", so the cell is "Hi".
        cells.push_back(row.substr(open + 1, close - open - 1));
        at = close;
    }
    return cells;
}

str Decode(std::string_view cell) {
    str text(cell.data(), static_cast<int>(cell.size()));
    XmlUnescape(text);
    return text;
}

// Empty text is not a number, so "%%" never reaches the argument branch. The unsigned char cast
// keeps isdigit defined for bytes above 127.
bool AllDigits(const str& text) {
    if (text.Length() == 0) {
        return false;
    }
    for (const char* c = text.CStr(); *c != '\0'; ++c) {
        if (!std::isdigit(static_cast<unsigned char>(*c))) {
            return false;
        }
    }
    return true;
}

} // namespace

// LoadFile alone adds to the existing entries. Clearing first makes this call a replacement.
bool TStringTable::Load(const str& path) {
    Clear();
    return LoadFile(path);
}

bool TStringTable::LoadFile(const str& path) {
    // A string file is an XML file: it is read within the bound of one.
    std::vector<unsigned char> bytes;
    // The read is capped at kMaxXmlFile. On failure the table keeps what it had, which after Load
    // is nothing.
    if (!ReadWholeFile("TStringTable", path, bytes, kMaxXmlFile)) {
        return false;
    }
    // A leading "ZXML" marks a compressed file, whose inflated text takes the place of the raw
    // bytes.
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "ZXML", 4) == 0) {
        std::vector<unsigned char> text;
        const TZxmlInflate inflated = ZxmlInflate(bytes.data(), bytes.size(), &text);
        if (inflated != TZxmlInflate::kWhole) {
            Log("String table %s is damaged", path.CStr());
        }
        // A partly inflated file is logged and its text is still used. A damaged one is logged,
        // adds no rows and still counts as loaded.
        if (inflated == TZxmlInflate::kDamaged) {
            return true;
        }
        bytes.swap(text);
    }
    // The rows are read whatever the damage; the log says why labels are missing.
    XmlLogIfMalformed(path, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    AddRows(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
}

void TStringTable::AddRows(const char* text, size_t length) {
    const std::string_view all(text, length);
    // Each row runs from one "<Row" to the next, or to the end of the text for the last one.
    size_t start = all.find("<Row");
    while (start != std::string_view::npos) {
        const size_t next = all.find("<Row", start + 4);
        const std::string_view row = all.substr(
            start, next == std::string_view::npos ? std::string_view::npos : next - start);
        const std::vector<std::string_view> cells = Cells(row);
        // A row with no cells is skipped, and a row with a single cell maps its label to empty
        // text. A label seen again overwrites the earlier text.
        if (!cells.empty()) {
            mEntries[Decode(cells[0])] = cells.size() > 1 ? Decode(cells[1]) : str("");
        }
        start = next;
    }
}

// Exactly five arguments are always passed, so "%1%" to "%5%" are in range and the unused ones are
// empty.
str TStringTable::GetString(const str& label, const str& a1, const str& a2, const str& a3,
                            const str& a4, const str& a5) {
    const str arguments[5] = {a1, a2, a3, a4, a5};
    return Format(label, 5, arguments);
}

str TStringTable::Format(const str& label, int count, const str* arguments) {
    const auto found = mEntries.find(label);
    bool failed = found == mEntries.end();
    str result;
    if (!failed) {
        const str text = found->second;
        const int length = text.Length();
        int i = 0;
        while (i < length) {
            if (text[static_cast<unsigned>(i)] != '%') {
                result += text[static_cast<unsigned>(i)];
                ++i;
                continue;
            }
            // The next '%' after position i closes the placeholder. A negative result means there
            // is none.
            const int close = text.FindChar('%', 0, i + 1);
            if (close < 0) {
                // A lone '%' ("50% off") is an ordinary character.
                Log("Non-matched percent (%%) escape found in string %s, '%s'", label.CStr(),
                    text.CStr());
                result += '%';
                ++i;
                continue;
            }
            // For "Hi %1%!", i is 3 and close is 5, so body is "1" and scanning resumes at 6 with
            // "!".
            const str body = text.Substr(i + 1, close - i - 1);
            i = close + 1;
            if (body.Length() == 0) {
                result += '%';
            } else if (AllDigits(body)) {
                // More digits than any argument count can reach: out of range.
                const int number = body.Length() > 9 ? 0 : body.ToInt();
                if (number < 1 || number > count) {
                    failed = true;
                    // The scan goes on after a failure, so later lone-percent logs still appear,
                    // but the partial result is thrown away.
                    continue;
                }
                const str& argument = arguments[number - 1];
                const int argumentLength = argument.Length();
                if (argument[0] != '%') {
                    result += argument;
                } else if (argument == str("%%")) {
                    result += '%';
                } else if (argumentLength >= 2 &&
                           argument[static_cast<unsigned>(argumentLength - 1)] == '%') {
                    // An argument such as "%TITLE%" loses its outer percents and is looked up as
                    // "TITLE". The text found is inserted as it stands and is not expanded again.
                    const auto other = mEntries.find(argument.Substr(1, argumentLength - 2));
                    if (other == mEntries.end()) {
                        failed = true;
                    } else {
                        result += other->second;
                    }
                } else {
                    failed = true;
                }
            } else {
                // A non-numeric body names another entry. Its text is inserted without expansion,
                // so entries that refer to each other cannot loop.
                const auto other = mEntries.find(body);
                if (other == mEntries.end()) {
                    failed = true;
                } else {
                    result += other->second;
                }
            }
        }
    }
    // One unresolved placeholder or a missing label discards everything built, and the caller gets
    // "#####".
    if (failed) {
        Log(" ##### : Missing string for label '%s'", label.CStr());
        return "#####";
    }
    return result;
}

// Appends to the caller's vector. Only the entries added here are counted, so labels already in
// the vector don't block the fallback.
void TStringTable::GetFlashLabels(std::vector<str>* labels) const {
    const size_t before = labels->size();
    for (const auto& entry : mEntries) {
        if (std::strncmp(entry.first.CStr(), "FLASH_", 6) == 0) {
            labels->push_back(entry.first);
        }
    }
    if (labels->size() != before) {
        return;
    }
    for (const auto& entry : mEntries) {
        int first = 0;
        int second = 0;
        // The fallback runs only when no "FLASH_" label exists. It takes labels that start with a
        // lowercase "flash" followed by at least one parsed number: "flash3_1" and "flash7" match,
        // "flashX" does not.
        if (std::sscanf(entry.first.CStr(), "flash%2d_%2d", &first, &second) >= 1) {
            labels->push_back(entry.first);
        }
    }
}
