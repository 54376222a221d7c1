/*
 * Checks XML text strictly in one left-to-right pass over a non-owning view. Run hands each '<' to
 * Markup and every other byte to Text; Markup skips comments, processing instructions, CDATA
 * sections and a DOCTYPE, and otherwise passes to StartTag or EndTag. They share a cursor, a stack
 * of open element names (views into the text, so the text must outlive the checker) and whether a
 * root element has been seen. The first fault stops everything, and Fail records its message and
 * position. The two logging wrappers log one line per malformed text; the file wrapper passes
 * compressed "ZXML" files and files it cannot read whole without checking them.
 */
#include "engine/core/xmlcheck.h"

#include "engine/core/file.h"
#include "engine/core/log.h"
#include "engine/core/wholefile.h"
#include "engine/core/xml.h"

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Only the four XML blank bytes count; a form feed or vertical tab is an ordinary byte, so it
// makes text outside the root fail.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Names are taken loosely: every byte that cannot end or separate one (UTF-8 letters included).
bool IsNameChar(char c) {
    // For example "a:b-1" and "x,y" are each one name, and a NUL byte ends a name.
    return !IsSpace(c) && std::strchr("<>/=\"'&;!?", c) == nullptr && c != '\0';
}

// Holds the position state for a single pass, so each text needs its own checker and Run is called
// once.
class TChecker {
public:
    explicit TChecker(std::string_view text) : mText(text) {}

    bool Run(TXmlFault* fault);

private:
    bool Fail(const char* message, std::size_t at);
    bool Fail(const std::string& message, std::size_t at) { return Fail(message.c_str(), at); }
    bool Text();
    bool Markup();
    bool StartTag();
    bool EndTag();
    bool Entity();
    std::string_view Name();
    // Moves past `end`, or fails with `message` at the start of the construct.
    bool Skip(const char* end, const char* message);
    void Spaces() {
        while (mAt < mText.size() && IsSpace(mText[mAt])) {
            ++mAt;
        }
    }

    std::string_view mText;
    std::size_t mAt = 0;
    // The innermost open element is at the back; an end tag must match it.
    std::vector<std::string_view> mOpen;
    // Set by the first complete start tag; from then on, a start tag with nothing open is a second
    // root.
    bool mRootSeen = false;
    // May be null: Fail then only answers false.
    TXmlFault* mFault = nullptr;
};

bool TChecker::Fail(const char* message, std::size_t at) {
    if (mFault != nullptr) {
        mFault->mMessage = message;
        mFault->mLine = 1;
        mFault->mColumn = 1;
        for (std::size_t i = 0; i < at && i < mText.size(); ++i) {
            if (mText[i] == '\n') {
                ++mFault->mLine;
                mFault->mColumn = 1;
            } else {
                ++mFault->mColumn;
            }
        }
    }
    return false;
}

// Every call in the loop consumes at least one byte or fails, so the loop ends.
bool TChecker::Run(TXmlFault* fault) {
    mFault = fault;
    // A byte-order mark may lead the text.
    if (mText.substr(0, 3) == "\xEF\xBB\xBF") {
        mAt = 3;
    }
    while (mAt < mText.size()) {
        if (!(mText[mAt] == '<' ? Markup() : Text())) {
            return false;
        }
    }
    // Reported at the end of the text, naming the innermost element still open.
    if (!mOpen.empty()) {
        return Fail("element <" + std::string(mOpen.back()) + "> is not closed", mAt);
    }
    // Reached for an empty text or one holding only blanks, comments or declarations.
    if (!mRootSeen) {
        return Fail("no root element", mAt);
    }
    return true;
}

// Consumes bytes up to the next '<' or the end of the text.
bool TChecker::Text() {
    for (; mAt < mText.size() && mText[mAt] != '<'; ++mAt) {
        if (mText[mAt] == '&') {
            if (!Entity()) {
                return false;
            }
            // Entity leaves the cursor just past ';', so it is stepped back once to offset the
            // loop's increment.
            --mAt;
        } else if (mText[mAt] == '>' && mText.substr(mAt >= 2 ? mAt - 2 : 0, 3) == "]]>") {
            return Fail("']]>' in text", mAt - 2);
        } else if (mOpen.empty() && !IsSpace(mText[mAt])) {
            return Fail("text outside the root element", mAt);
        }
    }
    return true;
}

// Starts at '&' and ends just past ';'. A character reference needs at least one digit: "&#65;"
// and "&#x41;" pass, while "&#;" and "&#X41;" fail because only a lowercase 'x' marks hex. A named
// reference is any loose name followed by ';', so "&nbsp;" passes without the name being looked
// up. Every fault is placed at the '&'.
bool TChecker::Entity() {
    const std::size_t start = mAt++;
    if (mAt < mText.size() && mText[mAt] == '#') {
        ++mAt;
        const bool hex = mAt < mText.size() && mText[mAt] == 'x';
        mAt += hex ? 1 : 0;
        const std::size_t digits = mAt;
        while (mAt < mText.size() && (hex ? std::isxdigit(static_cast<unsigned char>(mText[mAt]))
                                          : std::isdigit(static_cast<unsigned char>(mText[mAt])))) {
            ++mAt;
        }
        if (mAt == digits || mAt >= mText.size() || mText[mAt] != ';') {
            return Fail("bad character reference", start);
        }
    } else if (Name().empty() || mAt >= mText.size() || mText[mAt] != ';') {
        return Fail("'&' that starts no entity", start);
    }
    ++mAt;
    return true;
}

// Returns an empty view when the first byte cannot be part of a name; the view points into the
// checked text.
std::string_view TChecker::Name() {
    const std::size_t start = mAt;
    while (mAt < mText.size() && IsNameChar(mText[mAt])) {
        ++mAt;
    }
    return mText.substr(start, mAt - start);
}

// The search starts at the construct's own '<', and a missing terminator is reported there.
bool TChecker::Skip(const char* end, const char* message) {
    const std::size_t found = mText.find(end, mAt);
    if (found == std::string_view::npos) {
        return Fail(message, mAt);
    }
    mAt = found + std::strlen(end);
    return true;
}

// The prefixes are tested longest first, so "<!--" and "<![CDATA[" are not taken as tags. Any
// other "<!" form reaches StartTag and fails as a '<' that starts no tag.
bool TChecker::Markup() {
    const std::string_view rest = mText.substr(mAt);
    if (rest.substr(0, 4) == "<!--") {
        return Skip("-->", "comment not closed");
    }
    if (rest.substr(0, 2) == "<?") {
        return Skip("?>", "processing instruction not closed");
    }
    // The content of a section is not inspected; only its terminator is searched for.
    if (rest.substr(0, 9) == "<![CDATA[") {
        if (mOpen.empty()) {
            return Fail("CDATA section outside the root element", mAt);
        }
        return Skip("]]>", "CDATA section not closed");
    }
    if (rest.substr(0, 9) == "<!DOCTYPE") {
        if (mRootSeen) {
            return Fail("DOCTYPE after the root element", mAt);
        }
        const std::size_t start = mAt;
        // Tracks bracket depth so that a '>' inside an internal subset does not end the
        // declaration. In "<!DOCTYPE a [<!ENTITY x 'y'>]>", the '>' of ENTITY is met at depth 1
        // and skipped, and the last '>' is met at depth 0 and ends it.
        int brackets = 0;
        for (; mAt < mText.size(); ++mAt) {
            brackets += mText[mAt] == '[' ? 1 : mText[mAt] == ']' ? -1 : 0;
            if (mText[mAt] == '>' && brackets <= 0) {
                ++mAt;
                return true;
            }
        }
        return Fail("DOCTYPE not closed", start);
    }
    return rest.substr(0, 2) == "</" ? EndTag() : StartTag();
}

bool TChecker::StartTag() {
    // The name must follow '<' directly, so "< a>" fails.
    const std::size_t start = mAt++;
    const std::string_view name = Name();
    if (name.empty()) {
        return Fail("'<' that starts no tag", start);
    }
    if (mOpen.empty() && mRootSeen) {
        return Fail("element <" + std::string(name) + "> after the root element", start);
    }
    std::vector<std::string_view> attributes;
    for (;;) {
        // Remembers where the blanks began, so that an attribute that follows a closing quote with
        // no blank in between, as in x="1"y="2", can be caught.
        const std::size_t before = mAt;
        Spaces();
        if (mAt >= mText.size()) {
            return Fail("tag <" + std::string(name) + "> not closed", start);
        }
        // A '/' that is not followed by '>' fails below as a bad character in a tag.
        if (mText[mAt] == '>' || mText.substr(mAt, 2) == "/>") {
            const bool empty = mText[mAt] == '/';
            mAt += empty ? 2 : 1;
            // Set for nested elements too; it only matters when nothing is open.
            mRootSeen = true;
            if (!empty) {
                mOpen.push_back(name);
            }
            return true;
        }
        const std::size_t at = mAt;
        const std::string_view attribute = Name();
        if (attribute.empty() || at == before) {
            return Fail(attribute.empty() ? "bad character in a tag" : "no space before attribute",
                        at);
        }
        // Duplicate names are found by comparing with each earlier attribute of the same tag, and
        // the comparison is case-sensitive.
        for (const std::string_view& seen : attributes) {
            if (seen == attribute) {
                return Fail("attribute '" + std::string(attribute) + "' given twice", at);
            }
        }
        attributes.push_back(attribute);
        Spaces();
        if (mAt >= mText.size() || mText[mAt] != '=') {
            return Fail("attribute '" + std::string(attribute) + "' without a value", mAt);
        }
        ++mAt;
        Spaces();
        if (mAt >= mText.size() || (mText[mAt] != '"' && mText[mAt] != '\'')) {
            return Fail("attribute value not quoted", mAt);
        }
        const char quote = mText[mAt++];
        const std::size_t valueStart = mAt;
        // A value may hold the other kind of quote and a '>', but not a '<'; entities in it are
        // checked as they are in text.
        for (; mAt < mText.size() && mText[mAt] != quote; ++mAt) {
            if (mText[mAt] == '<') {
                return Fail("'<' in an attribute value", mAt);
            }
            if (mText[mAt] == '&') {
                if (!Entity()) {
                    return false;
                }
                --mAt;
            }
        }
        if (mAt >= mText.size()) {
            // Placed at the opening quote.
            return Fail("attribute value not closed", valueStart - 1);
        }
        ++mAt;
    }
}

// Blanks are allowed before the '>' but not before the name. A tag that is not closed is reported
// before any question of matching; "</>" reads an empty name and so fails to match any open
// element.
bool TChecker::EndTag() {
    const std::size_t start = mAt;
    mAt += 2;
    const std::string_view name = Name();
    Spaces();
    if (mAt >= mText.size() || mText[mAt] != '>') {
        return Fail("end tag not closed", start);
    }
    ++mAt;
    if (mOpen.empty()) {
        return Fail("end tag </" + std::string(name) + "> without a start tag", start);
    }
    if (mOpen.back() != name) {
        return Fail("end tag </" + std::string(name) + "> does not match <" +
                        std::string(mOpen.back()) + ">",
                    start);
    }
    mOpen.pop_back();
    return true;
}

} // namespace

// A null text is checked as empty and its length is ignored, so it fails with "no root element".
bool XmlCheckWellFormed(const char* text, std::size_t length, TXmlFault* fault) {
    return TChecker(std::string_view(text != nullptr ? text : "", text != nullptr ? length : 0))
        .Run(fault);
}

// `fault` is filled only on failure, so it is read only after a false answer.
bool XmlLogIfMalformed(const str& fileName, const char* text, std::size_t length) {
    TXmlFault fault;
    if (XmlCheckWellFormed(text, length, &fault)) {
        return true;
    }
    Log("XML file %s does not parse: %s at line %d, column %d", fileName.CStr(),
        fault.mMessage.CStr(), fault.mLine, fault.mColumn);
    return false;
}

// True means only that nothing was logged: any read result other than kWhole, and any compressed
// file, is passed without a check, because a compressed file's bytes are not text.
bool XmlLogIfFileMalformed(const char* fileName) {
    // A file the XML reader refuses is named by the reader; here it is only not checked.
    std::vector<std::uint8_t> bytes;
    if (ReadBoundedFile(fileName, bytes, kMaxXmlFile) != TStoredFileRead::kWhole) {
        return true;
    }
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "ZXML", 4) == 0) {
        return true;
    }
    return XmlLogIfMalformed(fileName, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}
