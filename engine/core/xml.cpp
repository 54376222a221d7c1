/*
 * Parses and writes a small XML tree. Bytes come from a TGetChar source, a file or a string, that
 * can step back over what it has just read. ReadToken cuts them into tag punctuation, words and
 * quoted values, decoding entities, and TParser builds TXmlNode children and attributes from those
 * tokens, spending one unit of a budget on each element and each attribute. XmlParseContent undoes
 * a read that runs out of budget entirely, while a read that reaches TXmlNode::kMaxDepth simply
 * stops. LoadFile and Parse also take ZXML input, which ZxmlInflate expands first. Write turns a
 * tree back into indented text.
 */
#include "engine/core/xml.h"

#include "engine/core/file.h"
#include "engine/core/log.h"
#include "engine/core/wholefile.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <zlib.h>

namespace {

// mLength is the length of mName, so "amp;" gives 4, and a match skips 1 + mLength bytes.
struct TEntity {
    char mChar;
    const char* mName; // after the '&', with its ';'
    int mLength;
};

const TEntity kEntities[] = {
    {'&', "amp;", 4}, {'<', "lt;", 3}, {'>', "gt;", 3}, {'"', "quot;", 5}, {'\'', "apos;", 5},
};

// Counts space and the control characters from tab to carriage return (tab, line feed, vertical
// tab, form feed, carriage return) as white space.
bool IsSpace(int c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Each of these characters is a token of its own, even when written with no spaces around it.
bool IsTokenChar(int c) {
    return c == '<' || c == '>' || c == '=';
}

// Decodes in place; returns whether the first character came from an entity.
bool Unescape(std::string& text) {
    if (text.find('&') == std::string::npos) {
        return false;
    }
    bool first = false;
    // out never passes in, because each decoded character replaces at least as many bytes as it
    // writes, so the text is rewritten in place.
    size_t out = 0;
    size_t in = 0;
    const size_t size = text.size();
    while (in < size) {
        const char c = text[in];
        if (c == '&' && in + 1 < size && text[in + 1] == '#') {
            // "&#" digits ";" or "&#x" hex digits ";", the ';' right after the digits.
            size_t p = in + 2;
            const bool hex = p < size && (text[p] == 'x' || text[p] == 'X');
            if (hex) {
                ++p;
            }
            const size_t digitsStart = p;
            unsigned value = 0;
            while (p < size) {
                const char d = text[p];
                unsigned digit;
                if (d >= '0' && d <= '9') {
                    digit = static_cast<unsigned>(d - '0');
                } else if (hex && d >= 'a' && d <= 'f') {
                    digit = static_cast<unsigned>(d - 'a' + 10);
                } else if (hex && d >= 'A' && d <= 'F') {
                    digit = static_cast<unsigned>(d - 'A' + 10);
                } else {
                    break;
                }
                // For example, "&#65;" and "&#x41;" both give 'A', and "&#321;" gives 321 & 0xFF =
                // 65, which is also 'A'.
                value = value * (hex ? 16u : 10u) + digit; // only the low byte is kept
                ++p;
            }
            // With no digits or no ';' straight after them, the '&' is copied as it stands and the
            // scan resumes at the '#'.
            if (p > digitsStart && p < size && text[p] == ';') {
                if (out == 0) {
                    first = true;
                }
                text[out++] = static_cast<char>(value & 0xFF);
                in = p + 1;
                continue;
            }
        } else if (c == '&') {
            const TEntity* match = nullptr;
            for (const TEntity& entity : kEntities) {
                // size - in - 1 is the number of bytes after the '&'; the check keeps compare
                // within the text.
                if (size - in - 1 >= static_cast<size_t>(entity.mLength) &&
                    text.compare(in + 1, static_cast<size_t>(entity.mLength), entity.mName) == 0) {
                    match = &entity;
                    break;
                }
            }
            if (match != nullptr) {
                if (out == 0) {
                    first = true;
                }
                text[out++] = match->mChar;
                in += 1 + static_cast<size_t>(match->mLength);
                continue;
            }
        }
        // An '&' that begins no known entity is kept literally, as are all other bytes.
        text[out++] = c;
        ++in;
    }
    text.resize(out);
    return first;
}

void EscapeInto(std::string& out, const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Bytes below 32 or above 127 become decimal references, so a tab becomes "&#9;" and each
        // byte of a UTF-8 character is written separately, for example byte 195 as "&#195;".
        // Unescape keeps the low byte, which restores the same bytes.
        if (c < 32 || c > 127) {
            out += "&#";
            out += std::to_string(c);
            out += ';';
            continue;
        }
        const TEntity* match = nullptr;
        for (const TEntity& entity : kEntities) {
            // Each entity character is distinct, so at most one entry matches.
            if (entity.mChar == static_cast<char>(c)) {
                match = &entity;
            }
        }
        if (match != nullptr) {
            out += '&';
            out += match->mName;
        } else {
            out += static_cast<char>(c);
        }
    }
}

// Produces one token: a single '<', '>' or '=', a run of bytes up to white space or one of those
// characters, or a quoted value without its quotes. An empty token means the source has ended.
void ReadToken(TGetChar& source, std::string& token, bool& quoted, bool& startsWithEntity) {
    token.clear();
    quoted = false;
    startsWithEntity = false;
    unsigned char bytes[4];
    int stored = 0;
    int consumed = 0;
    int lead;
    do {
        lead = source.ReadUtf8Char(bytes, stored, consumed);
    } while (lead >= 0 && IsSpace(lead));
    if (lead < 0) {
        return;
    }
    // A '<' at the start of a token stands alone, so "<name" reads as "<" followed by "name".
    if (IsTokenChar(lead)) {
        token.assign(1, static_cast<char>(lead));
        return;
    }
    if (lead == '"') {
        quoted = true;
    } else {
        // The first character of an unquoted word is returned to the source so that the loop below
        // reads it as part of the word.
        source.UngetBytes(bytes, consumed);
    }
    for (;;) {
        lead = source.ReadUtf8Char(bytes, stored, consumed);
        if (lead < 0) {
            break;
        }
        // Inside quotes, white space, '<', '>' and '=' are part of the value; only a closing quote
        // or the end of the source ends it.
        if (quoted) {
            if (lead == '"') {
                break;
            }
        } else if (IsSpace(lead) || IsTokenChar(lead)) {
            source.UngetBytes(bytes, consumed);
            // "name/>" reads as "name", "/", ">".
            if (lead == '>' && token.size() > 1 && token.back() == '/') {
                source.UngetChar('/');
                token.pop_back();
            }
            break;
        }
        // stored includes any 255 bytes that ReadUtf8Char used to fill continuation bytes missing
        // at the end of the source.
        token.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(stored));
    }
    // Runs for quoted and unquoted tokens alike, and the flag lets callers tell a decoded "&lt;"
    // from a real '<'.
    startsWithEntity = Unescape(token);
}

str MakeStr(const std::string& text) {
    return str(text.data(), static_cast<int>(text.size()));
}

class TParser {
public:
    // budget is the most elements and attributes together that one read may create.
    TParser(TGetChar& source, size_t budget) : mSource(source), mBudget(budget) {}

    void Content(TXmlNode& node, int depth);
    bool Refused() const { return mRefused; }

private:
    TXmlNode* Tag(TXmlNode& node, bool& closed);
    // Takes one element or attribute from the budget; false, ending the read, when none is left.
    bool Spend();

    TGetChar& mSource;
    std::string mToken;
    size_t mBudget;
    size_t mBuilt = 0;
    // Set both when the budget is spent and when the depth limit is reached; it ends every nested
    // Content call, not just the innermost.
    bool mStop = false;
    // Set only by Spend, so a read stopped at the depth limit is not counted as refused.
    bool mRefused = false;
};

bool TParser::Spend() {
    if (mBuilt >= mBudget) {
        mRefused = true;
        mStop = true;
        return false;
    }
    ++mBuilt;
    return true;
}

// Adds text tokens to node and descends into each child tag. It returns on an end tag, at the end
// of the source, or once mStop is set.
void TParser::Content(TXmlNode& node, int depth) {
    bool quoted = false;
    bool entity = false;
    while (!mStop) {
        ReadToken(mSource, mToken, quoted, entity);
        if (mToken.empty()) {
            return;
        }
        // A token whose '<' came from an entity, as in "&lt;b", is text and not a tag.
        if (mToken[0] != '<' || entity) {
            node.AddText(MakeStr(mToken), static_cast<int>(mToken.size()));
            continue;
        }
        // At the depth limit the read stops without being refused, so what was built so far is
        // kept.
        if (depth >= TXmlNode::kMaxDepth) {
            mStop = true;
            return;
        }
        bool closed = false;
        TXmlNode* child = Tag(node, closed);
        if (child != nullptr) {
            Content(*child, depth + 1);
        }
        // Any end tag closes the current node, whatever name it carries.
        if (closed) {
            return;
        }
    }
}

// Reads a tag after its '<' up to its '>'. It returns the new child when the child may have
// content, and null for end tags, self-closed tags, special tags and a source that ends inside the
// tag.
TXmlNode* TParser::Tag(TXmlNode& node, bool& closed) {
    enum class TState { kName, kAttribute, kValue };
    TState state = TState::kName;
    std::string pending;
    bool special = false;
    TXmlNode* child = nullptr;
    bool quoted = false;
    bool entity = false;
    for (;;) {
        ReadToken(mSource, mToken, quoted, entity);
        // A quoted empty value such as b="" gives an empty token, and that token must still become
        // an attribute.
        if (mToken.empty() && !(state == TState::kValue && quoted)) {
            return nullptr;
        }
        if (!mToken.empty() && mToken[0] == '>' && !entity) {
            // "<a b/>" leaves "/" pending in the attribute state, and "?>" leaves "?", so those
            // tags and the special ones own no content and are not descended into.
            if ((!pending.empty() && (pending[0] == '/' || pending[0] == '?')) || special) {
                (child != nullptr ? *child : node).OnEndTag(MakeStr(mToken));
                return nullptr;
            }
            return child;
        }
        switch (state) {
        case TState::kName:
            if (!mToken.empty() && mToken[0] == '/' && !entity) {
                closed = true;
                node.OnEndTag(MakeStr(mToken));
            } else {
                // The budget is checked before the child exists, so a refused read never creates
                // the element.
                if (!Spend()) {
                    return nullptr;
                }
                child = node.CreateChild(MakeStr(mToken));
                // Declarations, doctypes and comments become children like any other element, but
                // their content is never read.
                special =
                    mToken == "?xml" || mToken == "!DOCTYPE" || mToken.compare(0, 3, "!--") == 0;
            }
            state = TState::kAttribute;
            break;
        case TState::kAttribute:
            if (mToken == "=" && !entity) {
                state = TState::kValue;
            } else {
                // A word not followed by '=' is held as the pending name, so in "<a b c=1>" the
                // attribute becomes c=1 and b is dropped.
                pending = mToken;
            }
            break;
        case TState::kValue:
            // After an end tag there is no child, and any name=value pairs in that tag are read
            // and ignored.
            if (child != nullptr) {
                if (!Spend()) {
                    return nullptr;
                }
                child->AddAttribute(MakeStr(pending), MakeStr(mToken), quoted);
                pending.clear();
                state = TState::kAttribute;
            }
            break;
        }
    }
}

// Little-endian, so bytes 10 00 00 00 give 16.
uint32_t ReadLe32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

} // namespace

// Bytes are returned last first, so they are read again in their original order. Stepping back
// stops at the first byte the source refuses.
void TGetChar::UngetBytes(const unsigned char* bytes, int count) {
    for (int i = count - 1; i >= 0; --i) {
        if (UngetChar(bytes[i]) < 0) {
            return;
        }
    }
}

// The lead byte sets how many continuation bytes follow: 192 and above gives 1, 224 gives 2, 240
// gives 3. For example, 0xE2 (226) reads 2 more.
int TGetChar::ReadUtf8Char(unsigned char* bytes, int& stored, int& consumed) {
    stored = 0;
    consumed = 0;
    const int lead = GetChar();
    if (lead < 0) {
        return -1;
    }
    bytes[stored++] = static_cast<unsigned char>(lead);
    ++consumed;
    const int more = lead >= 240 ? 3 : lead >= 224 ? 2 : lead >= 192 ? 1 : 0;
    for (int i = 0; i < more; ++i) {
        const int c = GetChar();
        if (c < 0) {
            // A missing byte is filled with 255 but not counted in consumed, so ungetting returns
            // only what was actually read.
            bytes[stored++] = 255;
        } else {
            bytes[stored++] = static_cast<unsigned char>(c);
            ++consumed;
        }
    }
    return lead;
}

TGetCharFile::TGetCharFile(const char* name) : mName(name) {
    mFile = FileOpen(name, kModeReadBinary);
}

TGetCharFile::~TGetCharFile() {
    FileClose(mFile);
}

// The byte given is not written back; the position steps back one byte, so only the byte just read
// comes out again.
int TGetCharFile::UngetChar(int c) {
    if (mFile == nullptr || FileTell(mFile) <= 0) {
        return -1;
    }
    FileSeek(mFile, -1, kSeekCurrent);
    return c;
}

int TGetCharFile::GetChar() {
    return mFile == nullptr ? -1 : FileGetc(mFile);
}

void TGetCharFile::Rewind() {
    FileSeek(mFile, 0, kSeekStart);
}

// A source that never opened stays closed.
void TGetCharFile::Reopen() {
    if (mFile == nullptr) {
        return;
    }
    FileClose(mFile);
    mFile = FileOpen(mName.CStr(), kModeReadBinary);
}

// As with files, only the position moves back; the text is never written.
int TGetCharString::UngetChar(int c) {
    if (mPosition <= 0) {
        return -1;
    }
    --mPosition;
    return c;
}

int TGetCharString::GetChar() {
    if (mText == nullptr || mPosition >= mLength) {
        return -1;
    }
    return static_cast<unsigned char>(mText[mPosition++]);
}

TXmlNode::TXmlNode(const char* name) : mName(name) {}

TXmlNode::~TXmlNode() = default;

TXmlNode* TXmlNode::CreateChild(const str& name) {
    mChildren.push_back(std::make_unique<TXmlNode>());
    mChildren.back()->mName = name; // shares the token's buffer
    return mChildren.back().get();
}

void TXmlNode::OnEndTag(const str& /*token*/) {}

// Separate text tokens are joined with one space, so "hello   world" is stored as "hello world".
// length is clamped to the room the token's buffer holds.
void TXmlNode::AddText(const str& token, int length) {
    const int available = token.Capacity() > 0 ? token.Capacity() - 1 : 0;
    length = std::clamp(length, 0, available);
    if (mTextLength != 0) {
        mTextLength = mText.WriteAt(mTextLength, " ", 1, true);
    }
    mTextLength = mText.WriteAt(mTextLength, token.CStr(), length, true);
}

void TXmlNode::AddAttribute(const str& name, const str& value, bool quoted) {
    auto attribute = std::make_unique<TXmlAttribute>();
    attribute->mName = name;
    attribute->mValue = value;
    attribute->mQuoted = quoted;
    mAttributes.push_back(std::move(attribute));
}

namespace {

// A file's tree within its budget; one past it adds nothing and is told by the file's name.
bool ParseFileContent(TXmlNode& node, TGetChar& source, const char* name, size_t budget) {
    if (XmlParseContent(node, source, budget)) {
        return true;
    }
    Log("XML: %s is not read: it holds more than the %zu elements and attributes a file may have",
        name, budget);
    return false;
}

} // namespace

bool TXmlNode::LoadFile(const char* name, size_t budget) {
    std::vector<std::uint8_t> bytes;
    // A file past kMaxXmlFile, or one that is not a regular file, is refused and logged by
    // ReadWholeFile before any parsing.
    if (name == nullptr || !ReadWholeFile("TXmlNode::LoadFile", name, bytes, kMaxXmlFile)) {
        return false;
    }
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "ZXML", 4) == 0) {
        std::vector<unsigned char> text;
        const TZxmlInflate inflated = ZxmlInflate(bytes.data(), bytes.size(), &text);
        if (inflated != TZxmlInflate::kWhole) {
            Log("XML file %s is damaged", name);
        }
        // A mismatched size is logged but still parsed from what was inflated; only damaged input
        // is dropped.
        if (inflated == TZxmlInflate::kDamaged) {
            return false;
        }
        bytes.swap(text);
    }
    TGetCharString source(reinterpret_cast<const char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
    return ParseFileContent(*this, source, name, budget);
}

bool TXmlNode::Parse(const char* text) {
    return text != nullptr && Parse(text, std::strlen(text));
}

bool TXmlNode::Parse(const char* text, size_t length, size_t budget) {
    if (text == nullptr) {
        return false;
    }
    if (length >= 4 && std::memcmp(text, "ZXML", 4) == 0) {
        return LoadCompressed(text, length, budget);
    }
    // TGetCharString takes an int length, so longer text is cut at the int maximum.
    const int usable = static_cast<int>(std::min<size_t>(length, 0x7FFFFFFF));
    TGetCharString source(text, usable);
    return XmlParseContent(*this, source, budget);
}

// Unlike LoadFile, this logs nothing and parses mismatched input silently.
bool TXmlNode::LoadCompressed(const void* data, size_t size, size_t budget) {
    std::vector<unsigned char> text;
    if (ZxmlInflate(data, size, &text) == TZxmlInflate::kDamaged) {
        return false;
    }
    TGetCharString source(reinterpret_cast<const char*>(text.data()),
                          static_cast<int>(text.size()));
    return XmlParseContent(*this, source, budget);
}

// The expected layout is "ZXML", the compressed size as a 32-bit little-endian value, then the
// plain size the same way, with the zlib stream starting at byte 12.
TZxmlInflate ZxmlInflate(const void* data, size_t size, std::vector<unsigned char>* text) {
    text->clear();
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (bytes == nullptr || size < 12 || std::memcmp(bytes, "ZXML", 4) != 0) {
        return TZxmlInflate::kDamaged;
    }
    const uint32_t compressedSize = ReadLe32(bytes + 4);
    const uint32_t plainSize = ReadLe32(bytes + 8);
    // zlib never expands more than about 1032 to 1; a larger claim is a damaged header.
    if (compressedSize > size - 12 || plainSize > kMaxZxmlText ||
        static_cast<uint64_t>(plainSize) > static_cast<uint64_t>(compressedSize) * 1032u + 64u) {
        return TZxmlInflate::kDamaged;
    }
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return TZxmlInflate::kDamaged;
    }
    stream.next_in = const_cast<Bytef*>(bytes + 12);
    stream.avail_in = compressedSize;
    constexpr size_t kFirstStep = size_t{64} << 10;
    size_t produced = 0;
    int status = Z_OK;
    while (produced < plainSize && status == Z_OK) {
        if (produced == text->size()) {
            // The buffer grows to 64 KB, then doubles, capped at the claimed size: a 200000-byte
            // claim gives 65536, 131072, then 200000.
            text->resize(std::min<size_t>(plainSize, std::max(kFirstStep, produced * 2)));
        }
        stream.next_out = text->data() + produced;
        stream.avail_out = static_cast<uInt>(text->size() - produced);
        status = inflate(&stream, Z_NO_FLUSH);
        // avail_out counts the unused tail of the buffer, so this is everything inflated so far.
        produced = text->size() - stream.avail_out;
    }
    TZxmlInflate result = TZxmlInflate::kWhole;
    if (status == Z_STREAM_END) {
        result = produced == plainSize ? TZxmlInflate::kWhole : TZxmlInflate::kMismatched;
    } else if (status == Z_OK) {
        // The claimed size is full: one byte more tells whether the stream ends there.
        unsigned char probe = 0;
        stream.next_out = &probe;
        stream.avail_out = 1;
        status = inflate(&stream, Z_NO_FLUSH);
        // The stream ends at the claimed size only when the stream ends and the probe byte stays
        // unwritten.
        const bool ended = status == Z_STREAM_END && stream.avail_out == 1;
        result = ended ? TZxmlInflate::kWhole : TZxmlInflate::kMismatched;
    } else {
        result = TZxmlInflate::kDamaged;
        // A zlib error leaves text empty rather than partly filled.
        produced = 0;
    }
    inflateEnd(&stream);
    text->resize(produced);
    return result;
}

// Returns the first child with that name; later children with the same name are reached only
// through NextChild.
TXmlNode* TXmlNode::FindChild(const char* name) const {
    for (const auto& child : mChildren) {
        if (std::strcmp(child->mName.CStr(), name) == 0) {
            return child.get();
        }
    }
    return nullptr;
}

// The cursor only moves forward here, so a second walk needs it rewound.
bool TXmlNode::NextChild(str& name, TXmlNode*& child) {
    if (mChildCursor >= mChildren.size()) {
        return false;
    }
    child = mChildren[mChildCursor++].get();
    name = child->mName;
    return true;
}

// When no attribute has that name, the result is empty and *quoted is left as it was.
str TXmlNode::GetAttribute(const char* name, bool* quoted) const {
    for (const auto& attribute : mAttributes) {
        if (std::strcmp(attribute->mName.CStr(), name) == 0) {
            if (quoted != nullptr) {
                *quoted = attribute->mQuoted;
            }
            return attribute->mValue;
        }
    }
    return str();
}

bool TXmlNode::NextAttribute(str& name, str& value) {
    if (mAttributeCursor >= mAttributes.size()) {
        return false;
    }
    const TXmlAttribute& attribute = *mAttributes[mAttributeCursor++];
    name = attribute.mName;
    value = attribute.mValue;
    return true;
}

TXmlNode* TXmlNode::AddChild(const char* name) {
    mChildren.push_back(std::make_unique<TXmlNode>(name));
    return mChildren.back().get();
}

// The child is destroyed with its subtree, so the pointer must not be used afterwards; a pointer
// that is not a child changes nothing.
void TXmlNode::RemoveChild(TXmlNode* child) {
    auto found =
        std::find_if(mChildren.begin(), mChildren.end(),
                     [child](const std::unique_ptr<TXmlNode>& c) { return c.get() == child; });
    if (found != mChildren.end()) {
        mChildren.erase(found);
    }
}

// The first attribute with the name is replaced and marked quoted; when there is none, a quoted
// one is added at the end.
void TXmlNode::SetAttribute(const char* name, const char* value) {
    for (auto& attribute : mAttributes) {
        if (std::strcmp(attribute->mName.CStr(), name) == 0) {
            attribute->mValue = value;
            attribute->mQuoted = true;
            return;
        }
    }
    AddAttribute(str(name), str(value), true);
}

void TXmlNode::SetAttribute(const char* name, int value) {
    SetAttribute(name, str::FromFormat("%d", value).CStr());
}

// mSizeHint remembers the longest output so far, so the next call reserves enough room up front.
str TXmlNode::ToString() {
    str out;
    out.Reserve(mSizeHint);
    int length = 0;
    Write(out, length, 0);
    if (length > mSizeHint) {
        mSizeHint = length + 1;
    }
    return out;
}

// Each attribute goes on its own line, indented 4 more than the tag, and children are indented 4
// more. For indent 0, a node a with b="1" writes "<a", a line break, "    b=\"1\">", a line break,
// then "</a>" and a line break.
void TXmlNode::Write(str& out, int& length, int indent) const {
    const std::string pad(static_cast<size_t>(std::max(indent, 0)), ' ');
    std::string part = pad + "<" + mName.CStr();
    const std::string attributePad(pad.size() + 4, ' ');
    for (const auto& attribute : mAttributes) {
        part += '\n';
        part += attributePad;
        // Names are escaped as well as values, so a name that holds bytes outside 32 to 127 is
        // written as references.
        EscapeInto(part, attribute->mName.CStr(), static_cast<size_t>(attribute->mName.Length()));
        part += '=';
        if (attribute->mQuoted) {
            part += '"';
        }
        EscapeInto(part, attribute->mValue.CStr(), static_cast<size_t>(attribute->mValue.Length()));
        if (attribute->mQuoted) {
            part += '"';
        }
    }
    part += ">\n";
    if (mTextLength != 0) {
        part += pad;
        EscapeInto(part, mText.CStr(), static_cast<size_t>(mTextLength));
        part += '\n';
    }
    length = out.WriteAt(length, part.data(), static_cast<int>(part.size()), true);
    for (const auto& child : mChildren) {
        child->Write(out, length, indent + 4);
    }
    part = pad + "</";
    EscapeInto(part, mName.CStr(), static_cast<size_t>(mName.Length()));
    part += ">\n";
    length = out.WriteAt(length, part.data(), static_cast<int>(part.size()), true);
}

str XmlReadToken(TGetChar& source, bool& quoted, bool& startsWithEntity, int& length) {
    std::string token;
    ReadToken(source, token, quoted, startsWithEntity);
    length = static_cast<int>(token.size());
    return MakeStr(token);
}

// The node's child count and text are saved first so that a refused read can be rolled back;
// children added during the read are destroyed.
bool XmlParseContent(TXmlNode& node, TGetChar& source, size_t budget) {
    const size_t children = node.mChildren.size();
    const str text = node.mText;
    const int textLength = node.mTextLength;
    TParser parser(source, budget);
    parser.Content(node, 0);
    if (!parser.Refused()) {
        return true;
    }
    // A document cut at its budget is no document: nothing of it is kept.
    node.mChildren.resize(children);
    node.mText = text;
    node.mTextLength = textLength;
    return false;
}

// A null text gives an empty result.
str XmlEscape(const char* text) {
    if (text == nullptr) {
        return str();
    }
    std::string out;
    EscapeInto(out, text, std::strlen(text));
    return MakeStr(out);
}

// length receives the decoded size, which may be shorter than the text it came from.
void XmlUnescape(str& text, int& length, bool* startsWithEntity) {
    std::string buffer(text.CStr(), static_cast<size_t>(text.Length()));
    const bool first = Unescape(buffer);
    if (startsWithEntity != nullptr) {
        *startsWithEntity = first;
    }
    length = static_cast<int>(buffer.size());
    text = MakeStr(buffer);
}

void XmlUnescape(str& text) {
    int length = 0;
    XmlUnescape(text, length, nullptr);
}
