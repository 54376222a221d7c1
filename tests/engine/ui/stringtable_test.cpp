/*
 * Tests how the string table reads spreadsheet XML string files that are served from memory
 * through the file layer. It covers percent escapes and argument substitution, rows, cells and
 * entities, and the difference between Load, which empties the table first, and LoadFile, which
 * adds and replaces. It also covers compressed ZXML blocks that are damaged or state a wrong plain
 * size, a noise block read under a heap bound in a child process, and one-time logging of a file
 * that does not parse. Each fixture test registers its inputs with File; TearDown takes every
 * registered name away again.
 */
#include "engine/ui/stringtable.h"

#include "engine/core/knownfiles.h"
#include "engine/core/log.h"
#include "tests/fixtures/childprocess.h"
#include "tests/fixtures/memorylimit.h"
#include "tests/fixtures/tempdir.h"
#include "tests/fixtures/zxmlblock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// String files are read through the file layer; memory files stand in for them.
class TStringTableTest : public ::testing::Test {
protected:
    // Each name the test registered is registered again with no bytes, so no later test can read
    // this test's files.
    void TearDown() override {
        for (const std::string& name : mNames) {
            RegisterMemoryFile(name.c_str(), nullptr, 0);
        }
    }

    // mNames records the name for TearDown; the bytes are registered from the copy just stored in
    // mFiles.
    void File(const std::string& name, const std::string& bytes) {
        mFiles.push_back(bytes);
        mNames.push_back(name);
        RegisterMemoryFile(name.c_str(), mFiles.back().data(),
                           static_cast<unsigned>(mFiles.back().size()));
    }

    // Each row ends in a newline, so every row sits on its own source line.
    // ADamagedFileIsLoggedOnce relies on this for the line number it expects.
    static std::string Row(const std::string& label, const std::string& text) {
        return "<Row ss:Height=\"12\"><Cell><Data ss:Type=\"String\">" + label +
               "</Data></Cell><Cell><Data ss:Type=\"String\">" + text + "</Data></Cell></Row>\n";
    }

    static std::string Sheet(const std::string& rows) {
        return "<?xml version=\"1.0\"?><Workbook><Table>\n" + rows + "</Table></Workbook>";
    }

    // The plain size the block states is passed through as claimed. The tests leave it at -1 for a
    // whole block and give other values to make the stated size wrong.
    static std::string Zxml(const std::string& text, int64_t claimed = -1) {
        return testing_fixtures::ZxmlBlock(text, claimed);
    }

    TStringTable mTable;
    std::vector<std::string> mNames;
    std::vector<std::string> mFiles;
};

// "%%" gives a literal percent, %1% and %2% take the arguments, and %label% inlines another
// string. Anything that cannot be resolved turns the whole result into "#####": a missing label,
// an argument with no value such as %6%, or an unknown reference.
TEST_F(TStringTableTest, FormatsEscapes) {
    File("strings.xml",
         Sheet(Row("sure", "100%% sure") + Row("level", "Level %1%") + Row("title", "The Stage") +
               Row("six", "x %6% y") + Row("lone", "ends in %") + Row("nested", "[%title%]") +
               Row("missingref", "[%nothing%]") + Row("two", "%2%-%1%")));
    ASSERT_TRUE(mTable.Load("strings.xml"));
    struct TCase {
        const char* label;
        const char* a1;
        const char* a2;
        const char* expected;
    };
    // The arguments are expanded as well: "%title%" gives "Level The Stage" and "%%" gives "Level
    // %". "%nothing%" and the unpaired "%x" fail the whole string.
    const TCase cases[] = {
        {"sure", "", "", "100% sure"},
        {"level", "7", "", "Level 7"},
        {"level", "%title%", "", "Level The Stage"},
        {"level", "%%", "", "Level %"},
        {"level", "%nothing%", "", "#####"},
        {"level", "%x", "", "#####"},
        {"six", "", "", "#####"},
        {"lone", "", "", "ends in %"},
        {"nested", "", "", "[The Stage]"},
        {"missingref", "", "", "#####"},
        {"two", "a", "b", "b-a"},
        {"absent", "", "", "#####"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(mTable.GetString(c.label, c.a1, c.a2), str(c.expected)) << c.label << " " << c.a1;
    }
}

// A percent sign with no partner is kept in the output as written, and the log names the label it
// came from.
TEST_F(TStringTableTest, APercentWithoutItsPairStaysLiteral) {
    testing_fixtures::TempDir logs;
    SetLogFolder(logs.Path().string().c_str());
    File("strings.xml",
         Sheet(Row("sale", "50% off") + Row("hello", "Hello %name") + Row("name", "Bob") +
               Row("twice", "a % b %% c") + Row("after", "%1% is 5%")));
    ASSERT_TRUE(mTable.Load("strings.xml"));
    const struct {
        const char* label;
        const char* expected;
        bool logged;
    } cases[] = {
        {"sale", "50% off", true},
        {"hello", "Hello %name", true},
        // The first '%' pairs with the first of "%%": the label " b " is missing; the second
        // of "%%" is then alone.
        {"twice", "#####", true},
        {"after", "x is 5%", true},
    };
    // Every label is looked up with "x" as argument 1. The log is read again after each lookup, so
    // each check sees the log as it stands so far.
    for (const auto& c : cases) {
        EXPECT_EQ(mTable.GetString(c.label, "x"), str(c.expected)) << c.label;
        const std::string log = logs.Read("logfile.txt");
        const std::string line =
            std::string("Non-matched percent (%) escape found in string ") + c.label + ", '";
        EXPECT_EQ(log.find(line) != std::string::npos, c.logged) << c.label << "\n" << log;
    }
    SetLogFolder(nullptr);
}

// A row with only a label gives an empty string, and a row with an empty cell adds nothing. A
// third cell is ignored, and both named and numeric entities are decoded.
TEST_F(TStringTableTest, RowsCellsAndEntities) {
    File("strings.xml",
         Sheet(Row("bold", "&lt;b&gt;Hi") + "<Row><Cell><Data>onlylabel</Data></Cell></Row>\n" +
               "<Row><Cell></Cell></Row>\n" +
               "<Row><Cell><Data>three</Data></Cell><Cell><Data>second</Data></Cell>"
               "<Cell><Data>third</Data></Cell></Row>\n" +
               Row("amp", "a &amp; b &#65;")));
    ASSERT_TRUE(mTable.Load("strings.xml"));
    EXPECT_EQ(mTable.GetString("bold"), str("<b>Hi"));
    EXPECT_EQ(mTable.GetString("onlylabel"), str(""));
    EXPECT_EQ(mTable.GetString("three"), str("second"));
    EXPECT_EQ(mTable.GetString("amp"), str("a & b A"));
}

// The second file is a compressed block. LoadFile replaces "a", keeps "b" and adds "c" on top of
// what Load read.
TEST_F(TStringTableTest, LoadEmptiesLoadFileAddsAndReplaces) {
    File("strings.xml", Sheet(Row("a", "first") + Row("b", "kept")));
    File("strings_more.xml", Zxml(Sheet(Row("a", "second") + Row("c", "new"))));
    ASSERT_TRUE(mTable.Load("strings.xml"));
    ASSERT_TRUE(mTable.LoadFile("strings_more.xml"));
    EXPECT_EQ(mTable.GetString("a"), str("second"));
    EXPECT_EQ(mTable.GetString("b"), str("kept"));
    EXPECT_EQ(mTable.GetString("c"), str("new"));

    // Load empties the table even when the file cannot be read, so "b" is gone even though false
    // came back.
    EXPECT_FALSE(mTable.Load("missing.xml"));
    EXPECT_EQ(mTable.GetString("b"), str("#####")) << "emptied before the failed read";
    EXPECT_FALSE(mTable.LoadFile("missing.xml"));

    // Loading the compressed file with Load leaves only its own rows, so "b" from the first file
    // is gone.
    ASSERT_TRUE(mTable.Load("strings_more.xml"));
    EXPECT_EQ(mTable.GetString("b"), str("#####"));
    mTable.Clear();
    EXPECT_EQ(mTable.GetString("c"), str("#####"));
}

// Flipping bytes 20 and 21 damages the compressed stream, and the second block is cut short after
// its first bytes. LoadFile still returns true for both, but neither adds a row.
TEST_F(TStringTableTest, DamagedCompressedFileAddsNothing) {
    std::string block = Zxml(Sheet(Row("a", "x")));
    block[20] = static_cast<char>(block[20] ^ 0x5A);
    block[21] = static_cast<char>(block[21] ^ 0x5A);
    File("bad.xml", block);
    File("short.xml", "ZXML\x01");
    EXPECT_TRUE(mTable.LoadFile("bad.xml"));
    EXPECT_TRUE(mTable.LoadFile("short.xml"));
    EXPECT_EQ(mTable.GetString("a"), str("#####"));
}

// A block whose stream does not end at the size it claims is told; the rows that inflated are read.
TEST_F(TStringTableTest, WrongPlainSizesAreTold) {
    const std::string text = Sheet(Row("a", "x") + Row("b", "y"));
    // The stated size ends four bytes past the start of the second "<Row". Only row "a" inflates
    // whole, so "b" gives "#####".
    const int64_t inFirstRow = static_cast<int64_t>(text.find("<Row", text.find("<Row") + 4) + 4);
    struct TCase {
        const char* name;
        std::string block;
        const char* a;
        const char* b;
        bool told;
    } cases[] = {
        {"whole.xml", Zxml(text), "x", "y", false},
        {"more.xml", Zxml(text, static_cast<int64_t>(text.size()) + 500), "x", "y", true},
        {"less.xml", Zxml(text, inFirstRow), "x", "#####", true},
        {"noise.xml", testing_fixtures::ZxmlNoiseBlock(1024, 1000 * 1024), "#####", "#####", true},
    };
    testing_fixtures::TempDir logs;
    SetLogFolder(logs.Path().string().c_str());
    // Each Load empties the table, so "a" and "b" show only what the current block yielded. Every
    // block, even noise, still loads as true.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        File(c.name, c.block);
        EXPECT_TRUE(mTable.Load(c.name));
        EXPECT_EQ(mTable.GetString("a"), str(c.a));
        EXPECT_EQ(mTable.GetString("b"), str(c.b));
    }
    SetLogFolder(nullptr);
    // The log is read once after all four loads. Only a block whose stated size did not match its
    // stream gets a "String table … is damaged" line.
    const std::string log = logs.Read("logfile.txt");
    for (const TCase& c : cases) {
        const std::string line = "String table " + std::string(c.name) + " is damaged\r\n";
        EXPECT_EQ(log.find(line) != std::string::npos, c.told) << c.name << "\n" << log;
    }
}

// Noise claiming eight times what the child may allocate, read as the game reads strings.xml.
CHILD_ENTRY(StringTableNoiseInBoundedMemory) {
    // A 30 KB noise block states a plain size of 30 × 1024 × 1032 bytes.
    const std::string block = testing_fixtures::ZxmlNoiseBlock(30 * 1024, 30 * 1024 * 1032);
    RegisterMemoryFile("strings.xml", block.data(), static_cast<unsigned>(block.size()));
    // The heap bound is set after the block is built and registered, so only the table's reading
    // counts against the 4 MB limit.
    testing_fixtures::BoundHeap(std::size_t{4} << 20);
    TStringTable table;
    return table.Load("strings.xml") ? 0 : 1;
}

// The bound runs in a spawned child so it never limits the test process. The child's exit code is
// 0 only when Load returned true within the limit.
TEST(TStringTableMemory, NoiseClaimingMuchIsReadInBoundedMemory) {
    const pid_t child = testing_fixtures::SpawnChild("StringTableNoiseInBoundedMemory", {});
    ASSERT_GT(child, 0);
    EXPECT_EQ(testing_fixtures::WaitForProcess(child, 60), 0);
}

// The rows are still read, but the log names the file and where it broke, so that a menu full of
// "#####" can be traced; a whole file logs nothing.
TEST_F(TStringTableTest, ADamagedFileIsLoggedOnce) {
    // The first file is whole and must log nothing. broken.xml's third line closes </Row> while
    // <Cell> is still open.
    testing_fixtures::TempDir logs;
    SetLogFolder(logs.Path().string().c_str());
    File("strings.xml", Sheet(Row("a", "x")));
    ASSERT_TRUE(mTable.Load("strings.xml"));
    File("broken.xml", Sheet(Row("b", "y") + "<Row><Cell><Data>c</Data></Row>\n"));
    ASSERT_TRUE(mTable.LoadFile("broken.xml"));
    SetLogFolder(nullptr);
    EXPECT_EQ(mTable.GetString("b"), str("y"));
    const std::string log = logs.Read("logfile.txt");
    // Column 26: "<Row>" (5) + "<Cell>" (6) + "<Data>" (6) + "c" (1) + "</Data>" (7) = 25
    // characters, so "</Row>" starts at column 26.
    const std::string line = "XML file broken.xml does not parse: end tag </Row> does not match "
                             "<Cell> at line 3, column 26\r\n";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    // find equal to rfind means "does not parse" occurs at most once in the whole log.
    EXPECT_EQ(log.find("does not parse"), log.rfind("does not parse")) << log;
}

// Each Load replaces the table, so each expected list comes only from the file loaded last, sorted
// by label. Labels such as "flashy" and "Flash01_01" are not returned.
TEST_F(TStringTableTest, FlashLabels) {
    File("one.xml", Sheet(Row("FLASH_intro", "") + Row("flash01_02", "") + Row("FLASH_end", "")));
    File("two.xml", Sheet(Row("flash01_02", "") + Row("flash7", "") + Row("flashy", "") +
                          Row("Flash01_01", "")));
    ASSERT_TRUE(mTable.Load("one.xml"));
    std::vector<str> labels;
    mTable.GetFlashLabels(&labels);
    EXPECT_EQ(labels, (std::vector<str>{"FLASH_end", "FLASH_intro"}));
    ASSERT_TRUE(mTable.Load("two.xml"));
    labels.clear();
    mTable.GetFlashLabels(&labels);
    EXPECT_EQ(labels, (std::vector<str>{"flash01_02", "flash7"}));
}

} // namespace
