/*
 * Checks that ZXML blocks inflate to what they actually hold, whatever their headers claim, and
 * that a block whose header lies or whose data is damaged is reported correctly. `ZxmlCases`
 * builds honest blocks, blocks with wrong size claims, a block with a bad checksum, a noise block
 * with a huge claim, and an honest stream past `kMaxZxmlText`. A spawned child caps its heap at 16
 * MB and runs each case through `ZxmlInflate` and `LoadCompressed`; its exit code counts the
 * failures. A second test loads such blocks as named files and checks which of them get an "is
 * damaged" log line.
 */
#include "engine/core/log.h"
#include "engine/core/xml.h"

#include "tests/engine/core/filelayer_fixture.h"
#include "tests/fixtures/childprocess.h"
#include "tests/fixtures/memorylimit.h"
#include "tests/fixtures/zxmlblock.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

using testing_fixtures::ZxmlBlock;
using testing_fixtures::ZxmlNoiseBlock;

// An honest block of `count` blanks, compressed a piece at a time so that they are never all held.
std::string BlanksBlock(size_t count) {
    // Zero-initialised, so zlib uses its default allocators.
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    // The same 64 kB of blanks is fed again for every piece.
    std::vector<unsigned char> piece(size_t{64} << 10, ' ');
    std::vector<unsigned char> out(size_t{64} << 10);
    std::string packed;
    size_t left = count;
    int status = Z_OK;
    // `Z_STREAM_END` only comes after `Z_FINISH`, which is passed once `left` reaches zero. A
    // count of 0 therefore finishes on the first pass with an empty input.
    while (status != Z_STREAM_END) {
        // With a count of 100000, the first piece takes 65536 blanks and the second takes 34464.
        const size_t take = std::min(left, piece.size());
        stream.next_in = piece.data();
        stream.avail_in = static_cast<uInt>(take);
        left -= take;
        // A full output buffer means deflate may hold more to emit, so it is called again with the
        // same flush until some room is left over.
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            status = deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            packed.append(reinterpret_cast<const char*>(out.data()), out.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    // The header is the tag, then the packed length and then the unpacked count, each written as
    // four bytes with the low byte first. For example, 0x01020304 is written as 04 03 02 01; only
    // the low 32 bits of each field are kept.
    std::string block = "ZXML";
    for (uint64_t field : {uint64_t{packed.size()}, uint64_t{count}}) {
        for (int shift = 0; shift < 32; shift += 8) {
            block += static_cast<char>((field >> shift) & 0xFF);
        }
    }
    return block + packed;
}

// Element names, nested: "(a(b c))".
std::string ZxmlTree(TXmlNode& node) {
    std::string out;
    str name;
    TXmlNode* child = nullptr;
    node.ResetChildren();
    while (node.NextChild(name, child)) {
        out += (out.empty() ? "" : " ") + std::string(name.CStr()) + ZxmlTree(*child);
    }
    // A node without children adds nothing, so `<a><b/><c/></a>` gives `(a(b c))` and a leaf adds
    // no brackets.
    return out.empty() ? out : "(" + out + ")";
}

struct TZxmlCase {
    const char* mWhat;
    std::string mBlock;
    TZxmlInflate mInflated;
    bool mLoads;
    std::string mTree;
};

// The heap cap of the child in megabytes; every claim made by the cases is far above it.
constexpr int kChildMegabytes = 16;

std::vector<TZxmlCase> ZxmlCases() {
    const std::string document = "<a><b/><c/></a>";
    // Each claim below is far past what the child may allocate; only the bound case is past
    // kMaxZxmlText, the noise stays under it.
    const size_t noise = (kMaxZxmlText / 1032) - 1024;
    std::string badSum = ZxmlBlock(document);
    // One bit of the block's last byte is flipped while the size claim is left right; that case
    // expects `kDamaged` and no load.
    badSum.back() = static_cast<char>(badSum.back() ^ 1);
    return {
        {"honest", ZxmlBlock(document), TZxmlInflate::kWhole, true, "(a(b c))"},
        {"claims more than it inflates to", ZxmlBlock(document, 1000), TZxmlInflate::kMismatched,
         true, "(a(b c))"},
        {"claims less", ZxmlBlock(document, 8), TZxmlInflate::kMismatched, true, "(a(b))"},
        {"claims nothing", ZxmlBlock(document, 0), TZxmlInflate::kMismatched, true, ""},
        {"checksum wrong", badSum, TZxmlInflate::kDamaged, false, ""},
        {"noise with a huge claim", ZxmlNoiseBlock(noise, static_cast<uint32_t>(noise * 1032)),
         TZxmlInflate::kDamaged, false, ""},
        {"an honest stream past the bound", BlanksBlock(kMaxZxmlText + 1), TZxmlInflate::kDamaged,
         false, ""},
    };
}

// Every case, in a child whose memory is bounded far below the claims; the exit code counts the
// cases that went wrong, each told on the error output.
CHILD_ENTRY(ZxmlBlocksInBoundedMemory) {
    const std::vector<TZxmlCase> cases = ZxmlCases();
    // The cap is set only after the cases are built, so compressing more than `kMaxZxmlText`
    // blanks for the bound case does not count against it.
    testing_fixtures::BoundHeap(std::size_t{kChildMegabytes} << 20);
    int wrong = 0;
    for (const TZxmlCase& c : cases) {
        std::vector<unsigned char> text;
        const TZxmlInflate inflated = ZxmlInflate(c.mBlock.data(), c.mBlock.size(), &text);
        TXmlNode root;
        const bool loads = root.LoadCompressed(c.mBlock.data(), c.mBlock.size());
        const std::string tree = ZxmlTree(root);
        // With a claim of 8, only `<a><b/><` is parsed, which gives `(a(b))`.
        if (inflated != c.mInflated || loads != c.mLoads || tree != c.mTree) {
            std::fprintf(stderr, "%s: inflated %d, loads %d, tree \"%s\"\n", c.mWhat,
                         static_cast<int>(inflated), loads ? 1 : 0, tree.c_str());
            ++wrong;
        }
    }
    // Zero means every case matched what it expected.
    return wrong;
}

TEST(ZxmlBlocks, InflateToWhatTheyHoldWithinBoundedMemory) {
    const pid_t child = testing_fixtures::SpawnChild("ZxmlBlocksInBoundedMemory", {});
    ASSERT_GT(child, 0);
    // A child that has not ended within the time limit does not give 0, so a stall fails the test.
    EXPECT_EQ(testing_fixtures::WaitForProcess(child, 120), 0);
}

using ZxmlFileTest = FileLayerTest;

// A damaged block is told with the file's name, as the settings loader passes it; a whole one is
// not.
TEST_F(ZxmlFileTest, ADamagedFileIsToldByName) {
    const std::string document = "<settings><w>800</w></settings>";
    struct TCase {
        const char* mName;
        std::string mBlock;
        bool mLoads;
        std::string mTree;
        bool mTold;
    };
    const TCase cases[] = {
        {"whole.xml", ZxmlBlock(document), true, "(settings(w))", false},
        {"more.xml", ZxmlBlock(document, 4096), true, "(settings(w))", true},
        {"noise.xml", ZxmlNoiseBlock(1024, 1024 * 1000), false, "", true},
    };
    testing_fixtures::TempDir logs;
    // The log folder is set before any load and cleared before `logfile.txt` is read.
    SetLogFolder(logs.Path().string().c_str());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mName);
        mDir.Write(c.mName, c.mBlock);
        TXmlNode root;
        EXPECT_EQ(root.LoadFile((std::string("::") + c.mName).c_str()), c.mLoads);
        EXPECT_EQ(ZxmlTree(root), c.mTree);
    }
    SetLogFolder(nullptr);
    const std::string log = logs.Read("logfile.txt");
    for (const TCase& c : cases) {
        // A block whose claim only mismatches, like `more.xml`, still loads but is told as
        // damaged, and the noise block is told too.
        const std::string line = "XML file ::" + std::string(c.mName) + " is damaged\r\n";
        EXPECT_EQ(log.find(line) != std::string::npos, c.mTold) << c.mName << "\n" << log;
    }
}

} // namespace
