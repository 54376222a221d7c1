// The two readers of animation descriptions: the chunked ".anm" file and the XML file.

#include "engine/core/file.h"
#include "engine/core/log.h"
#include "engine/core/xml.h"
#include "engine/media/animatedtexture.h"
#include "engine/media/regularfile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Reads the little-endian fields of a ".anm" file. Every read is checked against what is left of
// the file, so a damaged count or length fails the read instead of asking for memory the file
// cannot fill. The first failed read makes every later one fail too.
class TAnmFile {
public:
    // Reads begin where the file stands, and the bytes left are counted from there, never below 0;
    // `file` must not be null.
    explicit TAnmFile(TFile* file)
        : mFile(file), mLeft(std::max<int64_t>(0, static_cast<int64_t>(file->GetSize()) -
                                                      static_cast<int64_t>(file->Tell()))) {}

    bool Ok() const { return mOk; }

    // A failed read gives 0. The bytes are put together least significant first on any host: bytes
    // 01 02 00 00 give 513.
    int32_t ReadInt() {
        uint8_t bytes[4] = {};
        if (!ReadBytes(bytes, 4)) {
            return 0;
        }
        return static_cast<int32_t>(
            static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
            static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
    }

    // The 32 bits are taken as an IEEE single through memcpy: bytes 00 00 80 3F give 1.0f.
    float ReadFloat() {
        const uint32_t bits = static_cast<uint32_t>(ReadInt());
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    // A length of 0 or less is the empty string.
    str ReadString() {
        const int32_t length = ReadInt();
        if (!mOk || length <= 0) {
            return str();
        }
        // The length is checked against what is left before anything is allocated, so a length of
        // 2 147 483 647 in a small file fails at once.
        if (length > mLeft) {
            mOk = false;
            return str();
        }
        std::string buffer(static_cast<size_t>(length), '\0');
        if (!ReadBytes(buffer.data(), length)) {
            return str();
        }
        return str(buffer.data(), length);
    }

    // True when the next four bytes are `tag`; nothing is consumed otherwise, so an optional
    // chunk may be absent.
    bool ReadTag(const char* tag) {
        // With fewer than four bytes left it answers false without failing the read, so a missing
        // trailing chunk is not an error.
        if (!mOk || mLeft < 4) {
            return false;
        }
        char bytes[4] = {};
        if (!ReadBytes(bytes, 4)) {
            return false;
        }
        return std::memcmp(bytes, tag, 4) == 0;
    }

    // A count of records of at least `recordSize` bytes each: negative counts and counts the rest
    // of the file cannot hold fail the read.
    int32_t ReadCount(int64_t recordSize) {
        const int32_t count = ReadInt();
        // `recordSize` must be positive. With 100 bytes left and records of 56 bytes, a count of
        // at most 1 passes.
        if (!mOk || count < 0 || count > mLeft / recordSize) {
            mOk = false;
            return 0;
        }
        return count;
    }

private:
    bool ReadBytes(void* buffer, int count) {
        // A short read from the file also fails; `mLeft` shrinks only on success.
        if (!mOk || count > mLeft || FileRead(mFile, buffer, count) != count) {
            mOk = false;
            return false;
        }
        mLeft -= count;
        return true;
    }

    TFile* mFile;
    int64_t mLeft;
    bool mOk = true;
};

// An honest animation holds a few hundred frames of some 60 bytes; what one reads grows with its
// frames, so a file past this is refused.
constexpr std::size_t kMaxAnmFile = std::size_t{4} << 20;

// The smallest frame record: six ints, six floats, an empty name and no anchors.
constexpr int64_t kMinFrameRecord = 6 * 4 + 6 * 4 + 4 + 4;
// The smallest anchor: two ints and an empty name.
constexpr int64_t kMinAnchorRecord = 2 * 4 + 4;

// Six numbers separated by blanks; fewer leave `out` as it was and answer false.
bool ParseTransform(const str& text, float out[6]) {
    // strtof skips leading blanks and stops at anything it cannot read, so "1,2,..." fails after
    // the first number. Numbers past the sixth are ignored, and an empty text fails at once.
    float values[6];
    const char* cursor = text.CStr();
    for (float& value : values) {
        char* end = nullptr;
        value = std::strtof(cursor, &end);
        if (end == cursor) {
            return false;
        }
        cursor = end;
    }
    std::copy(values, values + 6, out);
    return true;
}

} // namespace

str TAnimatedTexture::MakeDefaultScript(int frameCount) {
    // Builds the script for frames 1 through frameCount at a 60 delay; for frameCount 3, the
    // middle line is "    frames{1,2,3};". A count of 0 or less leaves out the frames line.
    str script = "function DoAnim()\n    delay(60);\n";
    if (frameCount > 0) {
        script += "    frames{";
        for (int i = 1; i <= frameCount; ++i) {
            script += str::FromFormat(i == 1 ? "%d" : ",%d", i);
        }
        script += "};\n";
    }
    script += "end\n";
    return script;
}

// Expects the chunks "ANIM" (an ignored int, the version, name and source), "IMGN" (four ints,
// four discarded floats in version 1, image and mask names), "FRMS" and, optionally, "SCRP". It
// answers true only when "FRMS" was reached and every read succeeded. Fields read before a failure
// stay in mAnim.
bool TAnimatedTexture::ReadAnm(const str& fileName) {
    TFile* file =
        OpenRegularFile("TAnimatedTexture::ReadAnm", fileName, kModeReadBinary, kMaxAnmFile);
    if (file == nullptr) {
        return false;
    }
    TAnmFile in(file);
    bool read = false;
    if (in.ReadTag("ANIM")) {
        in.ReadInt();
        const int32_t version = in.ReadInt();
        mAnim.mName = in.ReadString();
        mAnim.mSource = in.ReadString();
        if (in.ReadTag("IMGN")) {
            mAnim.mImageRegX = in.ReadInt();
            mAnim.mImageRegY = in.ReadInt();
            mAnim.mImageWidth = in.ReadInt();
            mAnim.mImageHeight = in.ReadInt();
            if (version == 1) {
                for (int i = 0; i < 4; ++i) {
                    in.ReadFloat();
                }
            }
            mAnim.mImageName = in.ReadString();
            mAnim.mMaskName = in.ReadString();
            if (in.ReadTag("FRMS")) {
                // From version 2 on, each frame carries an alpha float, so the smallest record
                // grows from 56 to 60 bytes.
                const int64_t frameRecord = kMinFrameRecord + (version > 1 ? 4 : 0);
                // A rejected count is 0, so no frames are built and every later read also fails.
                const int32_t count = in.ReadCount(frameRecord);
                // Clearing first makes every frame start from default values rather than from an
                // earlier read.
                mAnim.mFrames.clear();
                mAnim.mFrames.resize(static_cast<size_t>(count));
                for (TAnimFrame& frame : mAnim.mFrames) {
                    frame.mRegX = in.ReadInt();
                    frame.mRegY = in.ReadInt();
                    frame.mX = in.ReadInt();
                    frame.mY = in.ReadInt();
                    frame.mW = in.ReadInt();
                    frame.mH = in.ReadInt();
                    if (version > 1) {
                        frame.mAlpha = in.ReadFloat();
                    }
                    for (float& value : frame.mTransform) {
                        value = in.ReadFloat();
                    }
                    frame.mName = in.ReadString();
                    // After any earlier failure this is 0, so no anchors are read.
                    const int32_t anchors = in.ReadCount(kMinAnchorRecord);
                    frame.mAnchors.resize(static_cast<size_t>(anchors));
                    for (TAnimAnchor& anchor : frame.mAnchors) {
                        anchor.mX = in.ReadInt();
                        anchor.mY = in.ReadInt();
                        anchor.mName = in.ReadString();
                    }
                    // The maximum grows from whatever mAnim already held; it is not reset here.
                    mAnim.mMaxFrameWidth = std::max(mAnim.mMaxFrameWidth, frame.mW);
                    mAnim.mMaxFrameHeight = std::max(mAnim.mMaxFrameHeight, frame.mH);
                }
                // A "SCRP" chunk is looked for only when the frames were read intact; otherwise
                // the default script for `count` frames is used.
                if (in.Ok() && in.ReadTag("SCRP")) {
                    mAnim.mScript = in.ReadString();
                } else {
                    mAnim.mScript = MakeDefaultScript(count);
                }
                read = in.Ok();
            }
        }
    }
    // Reached on every path once the file is open.
    FileClose(file);
    return read;
}

bool TAnimatedTexture::ReadXml(const str& fileName) {
    TXmlNode root;
    // The document's top-level elements become children of `root`, so "sequence" must be
    // top-level. The reader logs its own refusals.
    if (!root.LoadFile(fileName.CStr())) {
        return false;
    }
    const char* path = mAnim.mPath.CStr();
    TXmlNode* sequence = root.FindChild("sequence");
    if (sequence == nullptr) {
        Log("Animation %s does not contain a sequence node", path);
        return false;
    }
    mAnim.mName = sequence->GetAttribute("name");
    mAnim.mSource = sequence->GetAttribute("source");

    bool read = true;
    if (TXmlNode* image = sequence->FindChild("img")) {
        const str regX = image->GetAttribute("regx");
        if (regX.Length() != 0) {
            mAnim.mImageRegX = regX.ToInt();
            mAnim.mImageRegY = image->GetAttribute("regy").ToInt();
        }
        mAnim.mImageWidth = image->GetAttribute("w").ToInt();
        mAnim.mImageHeight = image->GetAttribute("h").ToInt();
        mAnim.mImageName = image->GetAttribute("name");
        mAnim.mMaskName = image->GetAttribute("mask");
    } else {
        // A missing img element is logged but does not stop the read; the frames are still read
        // and only the result is false.
        Log("Animation %s does not contain an img node", path);
        read = false;
    }

    TXmlNode* frameList = sequence->FindChild("framelist");
    if (frameList == nullptr) {
        Log("Animation %s does not contain a framelist node", path);
        return false;
    }
    // The first pass counts "frame" children so that the vector can be sized once, and the second
    // fills it. ResetChildren is needed before each pass because NextChild moves a cursor kept in
    // the node.
    size_t count = 0;
    str name;
    TXmlNode* child = nullptr;
    frameList->ResetChildren();
    while (frameList->NextChild(name, child)) {
        count += name == "frame" ? 1 : 0;
    }
    if (count == 0) {
        Log("Animation %s does not contain any frames!", path);
        return false;
    }
    mAnim.mFrames.clear();
    mAnim.mFrames.resize(count);
    size_t index = 0;
    frameList->ResetChildren();
    while (frameList->NextChild(name, child)) {
        if (!(name == "frame")) {
            continue;
        }
        TAnimFrame& frame = mAnim.mFrames[index];
        // The vector is not resized inside the loop, so this pointer stays valid.
        const TAnimFrame* previous = index > 0 ? &mAnim.mFrames[index - 1] : nullptr;
        ++index;
        frame.mX = child->GetAttribute("x").ToInt();
        frame.mY = child->GetAttribute("y").ToInt();
        frame.mW = child->GetAttribute("w").ToInt();
        frame.mH = child->GetAttribute("h").ToInt();
        frame.mName = child->GetAttribute("name");
        const str alpha = child->GetAttribute("alpha");
        // An absent or empty alpha gives 1; "0" gives 0.
        frame.mAlpha = alpha.Length() != 0 ? alpha.ToFloat() : 1.0f;
        const str regX = child->GetAttribute("regx");
        // Without regx, a frame takes the previous frame's registration, and the first frame keeps
        // the default. For frames with regx="4", none and none, all three get 4; regy is read only
        // when regx is present.
        if (regX.Length() != 0) {
            frame.mRegX = regX.ToInt();
            frame.mRegY = child->GetAttribute("regy").ToInt();
        } else if (previous != nullptr) {
            frame.mRegX = previous->mRegX;
            frame.mRegY = previous->mRegY;
        }
        // Fewer than six numbers count as none.
        if (!ParseTransform(child->GetAttribute("xform"), frame.mTransform) &&
            previous != nullptr) {
            std::copy(previous->mTransform, previous->mTransform + 6, frame.mTransform);
        }
        str anchorName;
        TXmlNode* anchorNode = nullptr;
        // The frame's anchors start empty, because the frames were freshly built, and are added in
        // document order.
        child->ResetChildren();
        while (child->NextChild(anchorName, anchorNode)) {
            if (anchorName == "anchor") {
                frame.mAnchors.push_back(TAnimAnchor{anchorNode->GetAttribute("name"),
                                                     anchorNode->GetAttribute("x").ToInt(),
                                                     anchorNode->GetAttribute("y").ToInt()});
            }
        }
        mAnim.mMaxFrameWidth = std::max(mAnim.mMaxFrameWidth, frame.mW);
        mAnim.mMaxFrameHeight = std::max(mAnim.mMaxFrameHeight, frame.mH);
    }

    if (TXmlNode* script = sequence->FindChild("script")) {
        const str text = script->GetAttribute("luascript");
        // An empty or absent luascript attribute falls back to the element's text.
        mAnim.mScript = text.Length() != 0 ? text : script->GetText();
    } else {
        mAnim.mScript = MakeDefaultScript(static_cast<int>(count));
    }
    // Here false comes only from a missing img element; the other faults return early.
    return read;
}
