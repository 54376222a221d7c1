/*
 * Exercises TQzHiscores end to end against real files in a temporary folder. Each test writes or
 * builds an enciphered hiscore.dat, constructs a client, selects a table and a player with
 * SetUserField, adds, clears or reads scores, and then checks the rows, the rewritten file, the
 * log and the save notices. MakeDat and ReadDat build and check the file layout used throughout:
 * the enciphered document with its zero byte, then an 8-byte enciphered trailer holding the
 * XorChecksum of the enciphered body. Settings, known files, save notices, folder roots, the log
 * folder and the working directory are process-wide, so the Hiscores fixture resets them around
 * every test. HiscoreServerBinding adds a recording library, so the calls made into the server
 * library can be compared as text.
 */
#include "engine/core/qzhiscores.h"

#include "engine/core/cipher.h"
#include "engine/core/knownfiles.h"
#include "engine/core/log.h"
#include "engine/core/savenotice.h"
#include "engine/core/settings.h"
#include "engine/core/storedfile.h"
#include "platform/win32/libloader.h"
#include "platform/win32/pathconv.h"
#include "platform/win32/standin.h"
#include "tests/engine/core/notafile_cases.h"
#include "tests/fixtures/childprocess.h"
#include "tests/fixtures/recordlib/recordlib.h"
#include "tests/fixtures/tempdir.h"
#include "tests/fixtures/testpaths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Used both as the "encryptionkey" setting and as the key of the test's own cipher, so files built
// here and files written by the client decipher alike.
const char kHiscoreKey[] = "Hx7pQ2mZ9wLc";
const char kDeclaration[] = "<?xml version=\"1.0\"?>\n";
// Expected in the log whenever the stored checksum differs from the one computed over the body;
// several tests search the log for it.
const char kChecksumMessage[] = "HiScores: Checksum did not match! Ignoring saved score data.";

// The bytes of a hiscore file holding `document` (its zero byte added), with `key`.
std::string MakeDat(const std::string& document, const char* key = kHiscoreKey) {
    // MakeDat is the writer side of the file layout that ReadDat checks; the two must stay in
    // step.
    TCipher cipher{str(key)};
    // The terminating zero byte is enciphered too, which is why ReadDat expects the deciphered
    // body to end in '\0'.
    const int plain = static_cast<int>(document.size()) + 1;
    // The first Encrypt call has no output buffer; its result is used as the size of the
    // enciphered body.
    std::string body(
        static_cast<std::size_t>(cipher.Encrypt(document.c_str(), plain, nullptr, 0, false)), '\0');
    // The second call fills the body; a nonzero result fails the test.
    EXPECT_EQ(
        cipher.Encrypt(document.c_str(), plain, body.data(), static_cast<int>(body.size()), false),
        0);
    // The checksum covers the enciphered bytes, not the plain document, so damage to the
    // ciphertext changes it.
    const std::uint32_t sum = XorChecksum(static_cast<int>(body.size()), body.data());
    // Split into four bytes, low byte first, which is the order ReadDat's memcpy reads back on a
    // little-endian host.
    const unsigned char sumBytes[4] = {
        static_cast<unsigned char>(sum), static_cast<unsigned char>(sum >> 8),
        static_cast<unsigned char>(sum >> 16), static_cast<unsigned char>(sum >> 24)};
    // The 4 checksum bytes encipher into one full 8-byte block.
    std::string trailer(8, '\0');
    EXPECT_EQ(cipher.Encrypt(sumBytes, 4, trailer.data(), 8, false), 0);
    return body + trailer;
}

// The document of a hiscore file (without its zero byte); fails the test when the file is not
// well formed.
std::string ReadDat(const std::string& bytes) {
    // Checks the layout in the order the client must: size, then trailer, then checksum, then
    // body.
    TCipher cipher{str(kHiscoreKey)};
    // A valid file has at least one body block and the trailer, and the cipher works in whole
    // 8-byte blocks.
    EXPECT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes.size() % 8, 0u);
    // With 8 bytes or fewer there is no body, so return before the arithmetic below.
    if (bytes.size() <= 8) {
        return {};
    }
    // Everything before the last 8 bytes is the body; for a 24-byte file that is 16 bytes.
    const int bodySize = static_cast<int>(bytes.size()) - 8;
    char trailer[8];
    bool ok = false;
    // The trailer must decipher to exactly the 4 checksum bytes that MakeDat enciphered.
    EXPECT_EQ(cipher.Decrypt(bytes.data() + bodySize, 8, trailer, 8, false, &ok), 0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(cipher.GetLastLength(), 4);
    std::uint32_t stored = 0;
    std::memcpy(&stored, trailer, 4); // little-endian host
    // Recomputed over the still enciphered body, as MakeDat computed it.
    EXPECT_EQ(stored, XorChecksum(bodySize, bytes.data()));
    std::string plain(static_cast<std::size_t>(bodySize), '\0');
    EXPECT_EQ(cipher.Decrypt(bytes.data(), bodySize, plain.data(), bodySize, false, &ok), 0);
    EXPECT_TRUE(ok);
    // GetLastLength gives the plain length after deciphering, shorter than the padded body.
    plain.resize(static_cast<std::size_t>(cipher.GetLastLength()));
    EXPECT_FALSE(plain.empty());
    if (!plain.empty()) {
        // The stored document carries its zero byte, which is stripped so callers compare plain
        // text.
        EXPECT_EQ(plain.back(), '\0');
        plain.pop_back();
    }
    return plain;
}

// Builds one self-closing row element with only rank, score and name, which is enough for the
// client to load a row.
std::string Row(int rank, int score, const std::string& name) {
    return "<row rank=\"" + std::to_string(rank) + "\" score=\"" + std::to_string(score) +
           "\" name=\"" + name + "\"/>";
}

// The part of a row that tests compare; the defaulted == checks rank, score and name together.
struct TRowView {
    int rank;
    int score;
    std::string name;
    bool operator==(const TRowView&) const = default;
};

// Lets gtest print rows readably when an EXPECT_EQ on row vectors fails.
std::ostream& operator<<(std::ostream& out, const TRowView& row) {
    return out << "{" << row.rank << ", " << row.score << ", " << row.name << "}";
}

// Reads the local table of the current mode (first argument true) row by row through the public
// getters.
std::vector<TRowView> Rows(const TQzHiscores& hiscores) {
    std::vector<TRowView> rows;
    const int count = hiscores.GetScoreCount(true);
    for (int i = 0; i < count; ++i) {
        // The -7 values show if GetScore returns true without writing an output.
        int rank = -7;
        int score = -7;
        char name[64] = {};
        BYTE valid = 0;
        // Only the name is requested from the game data; the last two arguments ask for no data
        // buffer.
        EXPECT_TRUE(
            hiscores.GetScore(true, i, &rank, name, sizeof name, &valid, &score, nullptr, 0));
        EXPECT_EQ(valid, 1);
        rows.push_back({rank, score, name});
    }
    return rows;
}

class Hiscores : public ::testing::Test {
protected:
    // Clears the process-wide state first, so a setting or notice left by an earlier test cannot
    // change this one.
    void SetUp() override {
        ClearSettings();
        ClearKnownFiles();
        ClearSaveNotices();
        fs::create_directories(mTemp.Path() / "user");
        fs::create_directories(mTemp.Path() / "run");
        // The user folder root is where hiscore.dat and its .bad and .new neighbours are placed.
        SetFolderRoots(str((mTemp.Path() / "user").c_str()), str(), str());
        mOldFolder = fs::current_path();
        // The run folder becomes the working directory, which is where hiscoreserver.txt is looked
        // for and, in HiscoreServerBinding, where the library is found.
        fs::current_path(mTemp.Path() / "run");
        // The key must be set before any client is constructed;
        // MissingKeyIsLoggedAndTheClientWorksOn shows what happens without it.
        SetSetting("encryptionkey", kHiscoreKey);
    }
    // Restores the working directory first, because mTemp is removed when the fixture is
    // destroyed, and then undoes SetUp's global changes.
    void TearDown() override {
        fs::current_path(mOldFolder);
        SetLogFolder("");
        SetFolderRoots(str(), str(), str());
        ClearKnownFiles();
        ClearSettings();
        ClearSaveNotices();
    }

    // All paths here are relative to the temporary folder, matching the user root set in SetUp.
    void WriteDat(const std::string& bytes) { mTemp.Write("user/hiscore.dat", bytes); }
    std::string ReadDatBytes() const { return mTemp.Read("user/hiscore.dat"); }
    bool DatExists() const { return fs::exists(mTemp.Path() / "user/hiscore.dat"); }

    testing_fixtures::TempDir mTemp;
    fs::path mOldFolder;
};

// Each byte at position i is XORed into byte lane i % 4 of a little-endian word. For example, {01
// 02 03 04 10} gives 0x04030201 with 0x10 folded into lane 0, so 0x04030211.
TEST(HiscoreChecksum, XorsEachByteIntoItsLane) {
    struct Case {
        std::vector<unsigned char> bytes;
        std::uint32_t expected;
    };
    // The last case folds 0xAA and 0x0F into lane 3 and 0x5C into lane 1, giving 0xA5005C00; the
    // 0xFF pair cancels itself in lane 0.
    const Case cases[] = {
        {{}, 0},
        {{0x01, 0x02, 0x03, 0x04}, 0x04030201},
        {{0x01, 0x02, 0x03, 0x04, 0x10}, 0x04030211},
        {{0x80}, 0x00000080}, // no sign extension into the other lanes
        {{0xFF, 0x00, 0x00, 0x00, 0xFF}, 0},
        {{0x00, 0x00, 0x00, 0xAA, 0x00, 0x00, 0x00, 0x0F, 0x00, 0x5C}, 0xA5005C00},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(XorChecksum(static_cast<int>(c.bytes.size()), c.bytes.data()), c.expected);
    }
}

// Ranks follow "standard competition" order: equal scores share a rank and the next lower score
// skips the shared places, so 100, 90, 90, 80 rank 1, 2, 2, 4.
TEST_F(Hiscores, RanksSharePlacesAmongEqualScores) {
    struct Case {
        const char* what;
        std::vector<int> scores; // inserted in order by players P0, P1, ...
        std::vector<TRowView> expected;
    };
    // In the second case the late 90 lands after the two older 90 rows, and 80 drops to rank 5
    // because four rows are above it.
    const Case cases[] = {
        {"ties share a rank",
         {100, 90, 90, 80},
         {{1, 100, "P0"}, {2, 90, "P1"}, {2, 90, "P2"}, {4, 80, "P3"}}},
        {"another tie goes after the older rows",
         {100, 90, 90, 80, 90},
         {{1, 100, "P0"}, {2, 90, "P1"}, {2, 90, "P2"}, {2, 90, "P4"}, {5, 80, "P3"}}},
        {"rising scores", {80, 90, 100}, {{1, 100, "P2"}, {2, 90, "P1"}, {3, 80, "P0"}}},
        {"all equal", {50, 50, 50}, {{1, 50, "P0"}, {1, 50, "P1"}, {1, 50, "P2"}}},
        {"a first row of -1 is still first",
         {-1, -1, -5},
         {{1, -1, "P0"}, {1, -1, "P1"}, {3, -5, "P2"}}},
        {"zero", {0, 5}, {{1, 5, "P1"}, {2, 0, "P0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from no file, so rows from the previous case do not carry over.
        fs::remove(mTemp.Path() / "user/hiscore.dat");
        // Constructed with true so every AddLocalScore writes the file, which the second client
        // then loads.
        TQzHiscores hiscores(true);
        // Field 2 names the table the rows go into; field 1 is the name each row is stored under.
        hiscores.SetUserField(2, "story");
        for (std::size_t i = 0; i < c.scores.size(); ++i) {
            hiscores.SetUserField(1, str(("P" + std::to_string(i)).c_str()));
            hiscores.AddLocalScore(c.scores[i], false, nullptr, nullptr);
        }
        EXPECT_EQ(Rows(hiscores), c.expected);
        // The file holds the same.
        TQzHiscores again(false);
        again.SetUserField(2, "story");
        EXPECT_EQ(Rows(again), c.expected);
    }
}

// Adding to a mode without a table creates it; switching the mode shows an empty table, and each
// table keeps its own rows.
TEST_F(Hiscores, FirstScoreOfAModeCreatesItsTable) {
    TQzHiscores hiscores(true);
    hiscores.SetUserField(1, "Ann");
    hiscores.SetUserField(2, "endless");
    EXPECT_EQ(hiscores.GetScoreCount(true), 0);
    hiscores.AddLocalScore(42, true, "level=3", "srv");
    EXPECT_EQ(Rows(hiscores), (std::vector<TRowView>{{1, 42, "Ann"}}));
    // Switching to "story" before the second add proves the first row stayed in "endless" only.
    hiscores.SetUserField(2, "story");
    EXPECT_EQ(hiscores.GetScoreCount(true), 0);

    // Set after the client was built, so this value must not appear in the rows written by this
    // client.
    SetSetting("version", "2.5");
    hiscores.AddLocalScore(7, false, nullptr, nullptr);
    const std::string document = ReadDat(ReadDatBytes());
    // Map order of the tables; texts only when not empty; a fresh guid on every new row.
    const std::size_t endless = document.find("name=\"endless\"");
    const std::size_t story = document.find("name=\"story\"");
    ASSERT_NE(endless, std::string::npos);
    ASSERT_NE(story, std::string::npos);
    EXPECT_LT(endless, story);
    EXPECT_NE(document.find("gameData=\"level=3\""), std::string::npos);
    EXPECT_NE(document.find("serverData=\"srv\""), std::string::npos);
    // The version is read at construction.
    EXPECT_EQ(document.find("\n        version="), std::string::npos);
    EXPECT_EQ(document.find("gameData=\"\""), std::string::npos);
    std::size_t guids = 0;
    for (std::size_t at = document.find("guid=\""); at != std::string::npos;
         at = document.find("guid=\"", at + 1)) {
        // Takes 33 characters so the check can see that the 32 hex digits are followed by a
        // non-hex character, the closing quote.
        const std::string guid = document.substr(at + 6, 33);
        EXPECT_EQ(guid.find_first_not_of("0123456789abcdef"), 32u) << guid;
        ++guids;
    }
    // One guid per row: the "endless" row and the "story" row.
    EXPECT_EQ(guids, 2u);

    {
        // A new client reads the "version" setting at construction and stamps it on the row it
        // adds.
        TQzHiscores later(true);
        later.SetUserField(2, "story");
        later.SetUserField(1, "Cy");
        later.AddLocalScore(3, false, nullptr, nullptr);
    }
    const std::string withVersion = ReadDat(ReadDatBytes());
    const std::size_t at = withVersion.find("\n        version=\"2.5\">");
    ASSERT_NE(at, std::string::npos);
    // Only the new row has the version; the two older rows keep none.
    EXPECT_EQ(withVersion.find("\n        version=", at + 1), std::string::npos);
}

// The guid of the named player's row in the saved file.
std::string GuidOf(const std::string& document, const std::string& player) {
    // Finds the first row carrying the player's name and takes the nearest guid before it, which
    // belongs to that same row since guid precedes name in the written order.
    const std::size_t name = document.find("name=\"" + player + "\"");
    const std::size_t guid = document.rfind("guid=\"", name);
    if (name == std::string::npos || guid == std::string::npos) {
        return {};
    }
    return document.substr(guid + 6, 32);
}

// With replaceOwn true a player keeps one row, replaced only by a strictly better score; with
// false every score adds a row.
TEST_F(Hiscores, ReplaceOwnKeepsOnlyTheBestRow) {
    struct Case {
        const char* what;
        int score;
        bool replaceOwn;
        std::vector<TRowView> expected;
        bool keepsGuid; // Ann's best row still carries the first guid
    };
    // In the last case the new 130 row comes first, so GuidOf finds the new row with its fresh
    // guid and keepsGuid is false.
    const Case cases[] = {
        {"worse score is not inserted",
         100,
         true,
         {{1, 200, "Bob"}, {2, 120, "Ann"}, {3, 110, "Cid"}},
         true},
        {"equal score is not inserted",
         120,
         true,
         {{1, 200, "Bob"}, {2, 120, "Ann"}, {3, 110, "Cid"}},
         true},
        {"better score replaces the row",
         130,
         true,
         {{1, 200, "Bob"}, {2, 130, "Ann"}, {3, 110, "Cid"}},
         true},
        {"better score moves the row up",
         250,
         true,
         {{1, 250, "Ann"}, {2, 200, "Bob"}, {3, 110, "Cid"}},
         true},
        {"without replaceOwn a second row",
         100,
         false,
         {{1, 200, "Bob"}, {2, 120, "Ann"}, {3, 110, "Cid"}, {4, 100, "Ann"}},
         true},
        {"without replaceOwn a better second row",
         130,
         false,
         {{1, 200, "Bob"}, {2, 130, "Ann"}, {3, 120, "Ann"}, {4, 110, "Cid"}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(mTemp.Path() / "user/hiscore.dat");
        std::string firstGuid;
        {
            TQzHiscores setup(true);
            setup.SetUserField(2, "story");
            for (const auto& [player, score] : std::vector<std::pair<const char*, int>>{
                     {"Bob", 200}, {"Ann", 120}, {"Cid", 110}}) {
                setup.SetUserField(1, player);
                setup.AddLocalScore(score, true, nullptr, nullptr);
            }
            // Read inside the block while the client is alive, after the three adds have been
            // saved.
            firstGuid = GuidOf(ReadDat(ReadDatBytes()), "Ann");
            ASSERT_EQ(firstGuid.size(), 32u);
        }
        // The file is rewritten also when nothing is inserted.
        const fs::path file = mTemp.Path() / "user/hiscore.dat";
        // Sets the file time back an hour so that any rewrite, even of unchanged content, shows as
        // a later time.
        const auto old = fs::last_write_time(file) - std::chrono::hours(1);
        fs::last_write_time(file, old);
        TQzHiscores hiscores(true);
        hiscores.SetUserField(2, "story");
        hiscores.SetUserField(1, "Ann");
        hiscores.AddLocalScore(c.score, c.replaceOwn, nullptr, nullptr);
        EXPECT_EQ(Rows(hiscores), c.expected);
        EXPECT_GT(fs::last_write_time(file), old);
        const std::string document = ReadDat(ReadDatBytes());
        // A replaced row keeps the guid of the row it replaces, as the "better score" cases show.
        EXPECT_EQ(GuidOf(document, "Ann") == firstGuid, c.keepsGuid);
    }
}

// A file with one table of `count` rows scored 1000, 999, ...
std::string FullTable(int count) {
    // For count 500 the scores run 1000 down to 501; for 499 they end at 502.
    std::string document = std::string(kDeclaration) + "<score name=\"story\">";
    for (int i = 0; i < count; ++i) {
        document += Row(i + 1, 1000 - i, "R" + std::to_string(i));
    }
    return MakeDat(document + "</score>\n");
}

// The cap is 500 rows: a new row that places inside pushes out the lowest, and one no better than
// the lowest is dropped.
TEST_F(Hiscores, ATableHoldsAtMost500Rows) {
    struct Case {
        const char* what;
        int score;
        int firstScore;
        int lastScore;
        int foundAt; // index of the new row, -1 when it was dropped
    };
    // For 800 the existing 800 row sits at index 200 (1000 - 200), and the new one goes after it
    // at 201, as ties go after older rows; 501 drops so the last score becomes 502.
    const Case cases[] = {
        {"a better score drops the lowest row", 1200, 1200, 502, 0},
        {"a middle score drops the lowest row", 800, 1000, 502, 201},
        {"lower than every row is ignored", 100, 1000, 501, -1},
        {"equal to the lowest row is ignored", 501, 1000, 501, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case reloads a fresh full table, so the previous case's insertion does not count.
        WriteDat(FullTable(500));
        TQzHiscores hiscores(true);
        hiscores.SetUserField(2, "story");
        hiscores.SetUserField(1, "New");
        ASSERT_EQ(hiscores.GetScoreCount(true), 500);
        hiscores.AddLocalScore(c.score, false, nullptr, nullptr);
        const std::vector<TRowView> rows = Rows(hiscores);
        ASSERT_EQ(rows.size(), 500u);
        EXPECT_EQ(rows.front().score, c.firstScore);
        EXPECT_EQ(rows.back().score, c.lastScore);
        EXPECT_EQ(rows.back().rank, 500);
        int foundAt = -1;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].name == "New") {
                foundAt = static_cast<int>(i);
            }
        }
        EXPECT_EQ(foundAt, c.foundAt);
    }
    // Below the cap a low score still gets its place at the end.
    WriteDat(FullTable(499));
    TQzHiscores hiscores(false);
    hiscores.SetUserField(2, "story");
    hiscores.SetUserField(1, "New");
    hiscores.AddLocalScore(100, false, nullptr, nullptr);
    EXPECT_EQ(Rows(hiscores).back(), (TRowView{500, 100, "New"}));
}

// Loads a file with every kind of element and checks the exact text the client writes back. The
// output shows the writer's rules: each attribute on its own line, indented four spaces per level;
// self-closing elements written as open and close tags; each non-ASCII byte as a numeric reference
// (é as &#195;&#169;); rows without a guid or data keep none; medals get empty type, mode and
// gameData when missing; a medal submit of 3 comes back as 1 and -2 as 0; the empty "empty" table
// and the medals with an empty user are not written.
TEST_F(Hiscores, LoadsAndWritesBackEveryPart) {
    const std::string input =
        std::string(kDeclaration) +
        "<user player=\"p1\" name=\"Ann &amp; Bo\" pass=\"pw\"/>\n"
        "<score name=\"easy\">"
        "<row rank=\"1\" score=\"100\" submit=\"1\" guid=\"0123456789abcdef0123456789abcdef\" "
        "name=\"Zo\xc3\xa9\" gameData=\"g\" serverData=\"s\" version=\"1.0\"/>"
        "<row rank=\"7\" score=\"50\" submit=\"0\" name=\"Bob\"/></score>\n"
        "<score name=\"empty\"></score>\n"
        "<medals user=\"Ann\"><medal medalname=\"gold\" type=\"t\" mode=\"easy\" gameData=\"d\" "
        "submit=\"3\"/><medal medalname=\"tin\" submit=\"-2\"/></medals>\n"
        "<medals user=\"\"><medal medalname=\"lost\"/></medals>\n";
    WriteDat(MakeDat(input));
    {
        TQzHiscores hiscores(true);
        hiscores.SetUserField(2, "easy");
        // Ranks are taken as stored.
        EXPECT_EQ(Rows(hiscores), (std::vector<TRowView>{{1, 100, "Zo\xc3\xa9"}, {7, 50, "Bob"}}));
        hiscores.SetUserField(2, "empty");
        EXPECT_EQ(hiscores.GetScoreCount(true), 0);
        // Clearing a table that does not exist still saves what was loaded.
        hiscores.SetUserField(2, "none");
        // The clear triggers a save even with nothing removed, and that save produces the text
        // checked below.
        hiscores.ClearLocalScores();
    }
    const std::string expected = std::string(kDeclaration) +
                                 "<user\n"
                                 "    player=\"p1\"\n"
                                 "    name=\"Ann &amp; Bo\"\n"
                                 "    pass=\"pw\">\n"
                                 "</user>\n"
                                 "<score\n"
                                 "    name=\"easy\">\n"
                                 "    <row\n"
                                 "        rank=\"1\"\n"
                                 "        score=\"100\"\n"
                                 "        submit=\"1\"\n"
                                 "        guid=\"0123456789abcdef0123456789abcdef\"\n"
                                 "        name=\"Zo&#195;&#169;\"\n"
                                 "        gameData=\"g\"\n"
                                 "        serverData=\"s\"\n"
                                 "        version=\"1.0\">\n"
                                 "    </row>\n"
                                 "    <row\n"
                                 "        rank=\"7\"\n"
                                 "        score=\"50\"\n"
                                 "        submit=\"0\"\n"
                                 "        name=\"Bob\">\n"
                                 "    </row>\n"
                                 "</score>\n"
                                 "<medals\n"
                                 "    user=\"Ann\">\n"
                                 "    <medal\n"
                                 "        medalname=\"gold\"\n"
                                 "        type=\"t\"\n"
                                 "        mode=\"easy\"\n"
                                 "        gameData=\"d\"\n"
                                 "        submit=\"1\">\n"
                                 "    </medal>\n"
                                 "    <medal\n"
                                 "        medalname=\"tin\"\n"
                                 "        type=\"\"\n"
                                 "        mode=\"\"\n"
                                 "        gameData=\"\"\n"
                                 "        submit=\"0\">\n"
                                 "    </medal>\n"
                                 "</medals>\n";
    EXPECT_EQ(ReadDat(ReadDatBytes()), expected);
}

// Table "a" is cleared and the save persists that; table "b" is left as loaded.
TEST_F(Hiscores, ClearRemovesOnlyTheCurrentTable) {
    WriteDat(MakeDat(std::string(kDeclaration) + "<score name=\"a\">" + Row(1, 5, "A") +
                     "</score><score name=\"b\">" + Row(1, 6, "B") + "</score>"));
    {
        TQzHiscores hiscores(true);
        hiscores.SetUserField(2, "a");
        hiscores.ClearLocalScores();
        EXPECT_EQ(hiscores.GetScoreCount(true), 0);
    }
    TQzHiscores again(false);
    again.SetUserField(2, "a");
    EXPECT_EQ(again.GetScoreCount(true), 0);
    again.SetUserField(2, "b");
    EXPECT_EQ(Rows(again), (std::vector<TRowView>{{1, 6, "B"}}));
}

// GetScore returns false and leaves every output untouched for an index out of range or for the
// online list (first argument false), which is never filled.
TEST_F(Hiscores, GetScoreBoundsAndBuffers) {
    WriteDat(MakeDat(std::string(kDeclaration) +
                     "<score name=\"m\"><row rank=\"1\" score=\"9\" name=\"Maximilian\" "
                     "gameData=\"abcdef\"/></score>"));
    TQzHiscores hiscores(false);
    hiscores.SetUserField(2, "m");

    struct Case {
        bool local;
        int index;
        bool found;
    };
    // With one row, index 1 is already past the end and -1 is before it.
    for (const Case& c : {Case{true, -1, false}, Case{true, 1, false}, Case{true, 0, true},
                          Case{false, 0, false}, Case{false, -1, false}}) {
        SCOPED_TRACE(c.index);
        int rank = -7;
        int score = -7;
        BYTE valid = 9;
        char name[8];
        char data[8];
        std::memset(name, 'x', sizeof name);
        std::memset(data, 'x', sizeof data);
        EXPECT_EQ(hiscores.GetScore(c.local, c.index, &rank, name, sizeof name, &valid, &score,
                                    data, sizeof data),
                  c.found);
        if (!c.found) {
            EXPECT_EQ(rank, -7);
            EXPECT_EQ(score, -7);
            EXPECT_EQ(valid, 9);
            EXPECT_EQ(std::string(name, sizeof name), std::string(8, 'x'));
            EXPECT_EQ(std::string(data, sizeof data), std::string(8, 'x'));
        }
    }

    // Checks how the name is cut to the buffer size, always ending in a zero byte.
    struct SizeCase {
        int size;
        std::string expected; // the 10 bytes of the buffer afterwards
    };
    // Size 8 gives 7 characters of "Maximilian" and a zero; 11 fits all 10 characters and the
    // zero; 1 writes only the zero; 0 and negative sizes write nothing.
    const SizeCase sizes[] = {
        {8, std::string("Maximil\0xx", 10)}, {11, std::string("Maximilian\0", 11).substr(0, 10)},
        {1, std::string("\0xxxxxxxxx", 10)}, {0, std::string(10, 'x')},
        {-1, std::string(10, 'x')},          {-1000, std::string(10, 'x')},
    };
    for (const SizeCase& c : sizes) {
        SCOPED_TRACE(c.size);
        char buffer[16];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_TRUE(
            hiscores.GetScore(true, 0, nullptr, buffer, c.size, nullptr, nullptr, nullptr, 0));
        EXPECT_EQ(std::string(buffer, 10), c.expected);
        // Byte 11 on is never written, even for size 11, whose last written byte is index 10.
        EXPECT_EQ(std::string(buffer + 11, 5), std::string(5, 'x'));
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_TRUE(
            hiscores.GetScore(true, 0, nullptr, nullptr, 0, nullptr, nullptr, buffer, c.size));
        // "abcdef" with its zero is 7 bytes, so whatever the size, bytes 7 and on are never
        // written.
        EXPECT_EQ(std::string(buffer + 7, 9), std::string(9, 'x'));
    }
    // Every output may be null.
    EXPECT_TRUE(hiscores.GetScore(true, 0, nullptr, nullptr, 8, nullptr, nullptr, nullptr, 8));
}

// FindPlayerScore with 0 searches the local table for the first row of the current player whose
// submit is 0, and copies its score, rank and data.
TEST_F(Hiscores, FindPlayerScoreSkipsSubmittedRows) {
    WriteDat(MakeDat(std::string(kDeclaration) +
                     "<score name=\"m\">"
                     "<row rank=\"1\" score=\"90\" submit=\"1\" name=\"Ann\" gameData=\"first\"/>"
                     "<row rank=\"2\" score=\"80\" submit=\"0\" name=\"Bob\" gameData=\"bob\"/>"
                     "<row rank=\"3\" score=\"70\" submit=\"0\" name=\"Ann\" gameData=\"second\"/>"
                     "<row rank=\"4\" score=\"60\" submit=\"0\" name=\"Ann\" gameData=\"third\"/>"
                     "</score>"));
    TQzHiscores hiscores(false);
    hiscores.SetUserField(2, "m");
    hiscores.SetUserField(1, "Ann");
    int score = 0;
    int rank = 0;
    char data[4];
    // Ann's first row has submit 1 and is passed over, so the second row, score 70 at rank 3, is
    // the one found.
    ASSERT_TRUE(hiscores.FindPlayerScore(0, &score, &rank, data, sizeof data));
    EXPECT_EQ(score, 70);
    EXPECT_EQ(rank, 3);
    // The 4-byte buffer holds three characters of "second" and the zero byte.
    EXPECT_STREQ(data, "sec");
    // The online list is never filled; other values find nothing.
    for (int which : {1, 2, -1}) {
        EXPECT_FALSE(hiscores.FindPlayerScore(which, &score, &rank, data, sizeof data)) << which;
    }
    hiscores.SetUserField(1, "Nobody");
    EXPECT_FALSE(hiscores.FindPlayerScore(0, &score, &rank, data, sizeof data));
    hiscores.SetUserField(2, "other");
    hiscores.SetUserField(1, "Ann");
    EXPECT_FALSE(hiscores.FindPlayerScore(0, &score, &rank, data, sizeof data));
    EXPECT_EQ(hiscores.GetScoreCount(false), 0);
}

// The "empty" table is read with no rows, and the save after adding to "full" writes no element
// for it.
TEST_F(Hiscores, ScoreElementsWithoutRowsAreDropped) {
    WriteDat(MakeDat(std::string(kDeclaration) + "<score name=\"empty\"></score>" +
                     "<score name=\"full\">" + Row(1, 3, "A") + "</score>"));
    {
        TQzHiscores hiscores(true);
        hiscores.SetUserField(2, "full");
        hiscores.SetUserField(1, "B");
        hiscores.AddLocalScore(2, false, nullptr, nullptr);
    }
    const std::string document = ReadDat(ReadDatBytes());
    EXPECT_EQ(document.find("empty"), std::string::npos);
    EXPECT_NE(document.find("name=\"full\""), std::string::npos);
}

// The logger writes into logfile.txt inside the folder given to SetLogFolder.
std::string ReadLog(const testing_fixtures::TempDir& logs) {
    return logs.Read("logfile.txt");
}

TEST_F(Hiscores, ChecksumMismatchLoadsNothing) {
    testing_fixtures::TempDir logs;
    SetLogFolder(logs.Path().c_str());
    const std::string good =
        MakeDat(std::string(kDeclaration) + "<score name=\"m\">" + Row(1, 5, "A") + "</score>");
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Built by copying the good file and replacing only its trailer.
    std::string wrongSum = good;
    {
        // A trailer that deciphers to a checksum off by one.
        TCipher cipher{str(kHiscoreKey)};
        // The real checksum of the body with its lowest bit flipped, so only the trailer disagrees
        // with the body.
        const std::uint32_t sum = XorChecksum(static_cast<int>(good.size()) - 8, good.data()) ^ 1u;
        const unsigned char sumBytes[4] = {
            static_cast<unsigned char>(sum), static_cast<unsigned char>(sum >> 8),
            static_cast<unsigned char>(sum >> 16), static_cast<unsigned char>(sum >> 24)};
        // Enciphered straight into the last 8 bytes of the copy, leaving the body as it was.
        cipher.Encrypt(sumBytes, 4, wrongSum.data() + good.size() - 8, 8, false);
    }
    const Case cases[] = {
        {"wrong checksum", wrongSum},
        {"other key",
         MakeDat(std::string(kDeclaration) + "<score name=\"m\">" + Row(1, 5, "A") + "</score>",
                 "OtherKey1234")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteDat(c.bytes);
        TQzHiscores hiscores(false);
        hiscores.SetUserField(2, "m");
        EXPECT_EQ(hiscores.GetScoreCount(true), 0);
    }
    // The log writes each line feed of the message as a line break of its own.
    EXPECT_NE(ReadLog(logs).find(std::string(": ") + kChecksumMessage + "\r\n\r\n"),
              std::string::npos);
}

// Only the first line of hiscoreserver.txt counts: a device or a FIFO in its place is named once
// and not read, and the scores go on as without the file.
TEST_F(Hiscores, AServerAddressFileThatIsNoRegularFileIsNamedAndNotRead) {
    // Each case puts something that is not a regular file at run/hiscoreserver.txt, in the working
    // directory set by the fixture.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    const Case cases[] = {
        {"a link to /dev/zero", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); }},
        {"a FIFO", [](const fs::path& at) { mkfifo(at.c_str(), 0600); }},
        {"a folder", [](const fs::path& at) { fs::create_directory(at); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh log folder per case, so the "named once" check counts only this case's lines.
        testing_fixtures::TempDir logs;
        SetLogFolder(logs.Path().c_str());
        const fs::path file = mTemp.Path() / "run" / "hiscoreserver.txt";
        // remove_all so the folder made by the previous case is removed as well.
        fs::remove_all(file);
        c.make(file);
        {
            TQzHiscores hiscores(true);
            hiscores.SetUserField(2, "m");
            EXPECT_EQ(hiscores.GetScoreCount(true), 0);
        }
        // Unsets the log folder before reading, so that the log is not still being written while
        // it is read.
        SetLogFolder("");
        const std::string log = ReadLog(logs);
        const std::string line =
            ": TQzHiscores: hiscoreserver.txt is not a regular file; it is not read";
        EXPECT_NE(log.find(line), std::string::npos) << log;
        // A second search from just past the first hit must find nothing, so the line appears
        // exactly once.
        EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << log;
    }
}

// Flips bits so that the checksum still matches: the same change twice in one lane of one block.
std::string FlipInLane(std::string bytes, std::size_t at, unsigned char mask) {
    // Both bytes are 4 apart, so they fall in the same checksum lane and the two XORs with the
    // same mask cancel; with at a multiple of 8 they also lie in one cipher block.
    bytes[at] = static_cast<char>(bytes[at] ^ mask);
    bytes[at + 4] = static_cast<char>(bytes[at + 4] ^ mask);
    return bytes;
}

// Damage the checksum detects loads nothing and sets the file aside as hiscore.dat.bad; damage it
// cannot detect leaves the undamaged blocks readable; a good file is never set aside.
TEST_F(Hiscores, DamagedFilesNeverCrashNorLoseData) {
    const std::string document = std::string(kDeclaration) + "<score name=\"a\">" +
                                 "<row rank=\"1\" score=\"10\" name=\"A\" gameData=\"" +
                                 std::string(40, 'Q') + "\"/></score>\n<score name=\"b\">" +
                                 Row(1, 20, "B") + Row(2, 5, "C") + "</score>\n";
    // The 40 Q characters give a gameData value long enough to hold a whole 8-byte block inside
    // it.
    const std::string good = MakeDat(document);
    const std::size_t size = good.size();
    const std::size_t body = size - 8;

    // Damage the checksum sees: nothing is loaded, and the file is kept aside before the next
    // save replaces it.
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Each case either breaks the multiple-of-8 size rule, leaves no body, moves the trailer, or
    // changes a byte that the checksum covers.
    const Case detected[] = {
        {"one byte", good.substr(0, 1)},
        {"eight bytes", good.substr(0, 8)},
        {"nine bytes", good.substr(0, 9)},
        {"trailer cut short", good.substr(0, size - 1)},
        {"trailer lost", good.substr(0, size - 8)},
        {"one byte more", good + "x"},
        {"one block more", good + std::string(8, '\x55')},
        {"first byte flipped", std::string(1, static_cast<char>(good[0] ^ 0x20)) + good.substr(1)},
        {"last body byte flipped", good.substr(0, body - 1) +
                                       std::string(1, static_cast<char>(good[body - 1] ^ 1)) +
                                       good.substr(body)},
        {"trailer byte flipped",
         good.substr(0, size - 1) + std::string(1, static_cast<char>(good[size - 1] ^ 0x80))},
    };
    testing_fixtures::TempDir logs;
    SetLogFolder(logs.Path().c_str());
    // In Windows form, as the program keeps it: the log names the copy by its path on the disk.
    SetFolderRoots(str(standin::ToWindowsPath((mTemp.Path() / "user").string()).c_str()), str(),
                   str());
    for (const Case& c : detected) {
        SCOPED_TRACE(c.what);
        // Removed first so each case checks the .bad copy made from its own bytes.
        fs::remove(mTemp.Path() / "user/hiscore.dat.bad");
        WriteDat(c.bytes);
        {
            TQzHiscores hiscores(true);
            hiscores.SetUserField(2, "b");
            EXPECT_EQ(hiscores.GetScoreCount(true), 0);
            // Kept at once, whether a score is saved later or not.
            EXPECT_EQ(mTemp.Read("user/hiscore.dat.bad"), c.bytes);
            hiscores.SetUserField(1, "D");
            // The 1 and then 3 with replaceOwn leave one row "D" at 3, the only row in the
            // rewritten file.
            hiscores.AddLocalScore(1, true, nullptr, nullptr);
            hiscores.AddLocalScore(3, true, nullptr, nullptr);
        }
        // After the saves, the copy still holds the damaged bytes and not the new content.
        EXPECT_EQ(mTemp.Read("user/hiscore.dat.bad"), c.bytes);
        TQzHiscores again(false);
        again.SetUserField(2, "b");
        EXPECT_EQ(Rows(again), (std::vector<TRowView>{{1, 3, "D"}}));
    }
    SetLogFolder("");
    const std::string kept = (mTemp.Path() / "user/hiscore.dat.bad").string();
    EXPECT_NE(ReadLog(logs).find("HiScores: " + (mTemp.Path() / "user/hiscore.dat").string() +
                                 " did not load; the file as it was is kept as " + kept + "\r\n"),
              std::string::npos)
        << ReadLog(logs);

    // Damage the checksum cannot see: the blocks around it are still read.
    const std::size_t value = document.find(std::string(40, 'Q'));
    // Rounds the start of the Q run up to a multiple of 8 and moves one block on. For a value at
    // 61 this gives 64 + 8 = 72, and bytes 72 to 79 lie inside 61 to 100.
    const std::size_t insideValue = (value + 7) / 8 * 8 + 8;
    const Case unseen[] = {
        {"last block", FlipInLane(good, body - 8, 0x41)},
        // This change deciphers to garbage holding a zero byte.
        {"block inside a value", FlipInLane(good, insideValue, 0x02)},
    };
    for (const Case& c : unseen) {
        SCOPED_TRACE(c.what);
        fs::remove(mTemp.Path() / "user/hiscore.dat.bad");
        WriteDat(c.bytes);
        TQzHiscores hiscores(false);
        hiscores.SetUserField(2, "b");
        EXPECT_EQ(Rows(hiscores), (std::vector<TRowView>{{1, 20, "B"}, {2, 5, "C"}}));
        hiscores.SetUserField(2, "a");
        // Table "a" keeps its single row even though its gameData value is damaged.
        EXPECT_EQ(hiscores.GetScoreCount(true), 1);
    }

    // A file that loads is not kept aside.
    fs::remove(mTemp.Path() / "user/hiscore.dat.bad");
    WriteDat(good);
    {
        TQzHiscores hiscores(true);
        hiscores.SetUserField(2, "b");
        hiscores.SetUserField(1, "D");
        // A good file loads normally: the new row joins B and C, giving three rows and no .bad
        // copy.
        hiscores.AddLocalScore(30, true, nullptr, nullptr);
        EXPECT_EQ(hiscores.GetScoreCount(true), 3);
    }
    EXPECT_FALSE(fs::exists(mTemp.Path() / "user/hiscore.dat.bad"));
}

// A file that does not load is set aside at the first start, and the sound file is written in its
// place at once: the second start meets no damage and sets nothing aside.
TEST_F(Hiscores, ADamagedFileIsSetAsideAtTheFirstStartOnly) {
    // Each case damages the file and then starts the client twice; only the first start sets it
    // aside and both leave the declaration-only file.
    testing_fixtures::TempDir logs;
    SetLogFolder(logs.Path().c_str());
    const std::string good =
        MakeDat(std::string(kDeclaration) + "<score name=\"m\">" + Row(1, 5, "A") + "</score>");
    const fs::path file = mTemp.Path() / "user/hiscore.dat";
    const fs::path copy = mTemp.Path() / "user/hiscore.dat.bad";
    struct Case {
        const char* what;
        std::uintmax_t size; // the file grown to this many bytes by a hole of zero bytes
        const char* told;
    };
    // The first case adds 8 zero bytes so the checksum fails; the second grows the file to 200 MiB
    // (200 << 20 bytes), past the 24 MB read limit.
    const Case cases[] = {
        {"checksum fails", good.size() + 8, "did not load"},
        {"far past the bound", 200u << 20, "goes on past the 24 MB that are read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared per case so that TakeSaveNotice sees only this case's notices.
        ClearSaveNotices();
        fs::remove(copy);
        WriteDat(good);
        // resize_file extends with zero bytes, so the damage needs no large write.
        fs::resize_file(file, c.size);
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start);
            {
                TQzHiscores hiscores(true);
                hiscores.SetUserField(2, "m");
                EXPECT_EQ(hiscores.GetScoreCount(true), 0);
            }
            const TSaveNotice notice = TakeSaveNotice();
            // The second start meets the good file written by the first, so nothing more is set
            // aside.
            EXPECT_EQ(notice.mSetAside.size(), start == 1 ? 1u : 0u);
            // The copy keeps the full damaged size in both starts; the second start must not
            // overwrite it.
            EXPECT_EQ(fs::file_size(copy), c.size);
            EXPECT_FALSE(fs::exists(mTemp.Path() / "user/hiscore.dat.bad2"));
            // Rewritten at once as the sound file.
            ASSERT_LT(fs::file_size(file), good.size());
            // The file written in place holds only the declaration, since nothing was loaded.
            EXPECT_EQ(ReadDat(ReadDatBytes()), kDeclaration);
        }
        const std::string told = "HiScores: " + file.string() + " " + c.told +
                                 "; the file as it was is kept as " + copy.string() + "\r\n";
        const std::string log = ReadLog(logs);
        const std::size_t at = log.find(told);
        EXPECT_NE(at, std::string::npos) << log;
        // Told once per case, even though the client was constructed twice.
        EXPECT_EQ(log.find(told, at + 1), std::string::npos) << log;
    }
    // The checksum still guards the table: none of the damaged file was loaded.
    EXPECT_NE(ReadLog(logs).find(kChecksumMessage), std::string::npos);
}

// A link to a device, a FIFO or a folder under the file's name: the start neither waits on it nor
// reads without end; it is set aside itself and the sound file takes its place. Loaded in a copy
// of the process, so that a start that hangs or dies fails the test instead.
TEST_F(Hiscores, WhatIsNotARegularFileIsSetAside) {
    testing_fixtures::TempDir logs;
    SetLogFolder(logs.Path().c_str());
    const fs::path file = mTemp.Path() / "user/hiscore.dat";
    const fs::path copy = mTemp.Path() / "user/hiscore.dat.bad";
    // The shared cases each put a link, FIFO or folder at the given path and tell, through isIt,
    // whether a path is still that kind of thing.
    for (const storedfile_test::TNotAFile& c : storedfile_test::NotAFileCases()) {
        SCOPED_TRACE(c.what);
        fs::remove_all(copy);
        fs::remove(file);
        c.make(file);
        // The client runs in a forked process with a limit of 10, so a hang or crash gives a
        // nonzero result instead of stopping the test run.
        const int result = testing_fixtures::RunForked(
            [&] {
                TQzHiscores hiscores(true);
                const TSaveNotice notice = TakeSaveNotice();
                // The child reports 0 only when exactly one thing was set aside and its copy is
                // hiscore.dat.bad.
                return notice.mSetAside.size() == 1 && notice.mSetAside[0].mCopy == copy.string()
                           ? 0
                           : 2;
            },
            10);
        EXPECT_EQ(result, 0);
        // What was at the file's name is moved as it is, so the copy is still a link, FIFO or
        // folder.
        EXPECT_TRUE(c.isIt(copy));
        // Not read while it is not a file: a link to a device would read without end.
        if (!fs::is_regular_file(fs::symlink_status(file))) {
            ADD_FAILURE() << "not set aside";
            continue;
        }
        // The file now in place is the declaration-only file written after setting the damaged one
        // aside.
        EXPECT_EQ(ReadDat(ReadDatBytes()), kDeclaration);
    }
    const std::string log = ReadLog(logs);
    EXPECT_NE(log.find("HiScores: " + file.string() +
                       " is not a regular file; the file as it was is kept as " + copy.string()),
              std::string::npos)
        << log;
}

// The client writes hiscore.dat.new and then puts it in place of hiscore.dat, so a failed write
// leaves the old file whole.
TEST_F(Hiscores, SavingReplacesTheFileWhole) {
    const std::string old =
        MakeDat(std::string(kDeclaration) + "<score name=\"m\">" + Row(1, 5, "A") + "</score>");
    WriteDat(old);
    // A write that cannot finish leaves the old file as it was.
    fs::create_directories(mTemp.Path() / "user/hiscore.dat.new");
    {
        TQzHiscores hiscores(true);
        hiscores.SetUserField(2, "m");
        hiscores.SetUserField(1, "B");
        hiscores.AddLocalScore(9, false, nullptr, nullptr);
        // The new row is kept in memory for this run even though saving failed.
        EXPECT_EQ(hiscores.GetScoreCount(true), 2);
    }
    EXPECT_EQ(ReadDatBytes(), old);

    // With the temporary name free again the save succeeds, and no .new file is left behind.
    fs::remove(mTemp.Path() / "user/hiscore.dat.new");
    {
        TQzHiscores hiscores(true);
        hiscores.SetUserField(2, "m");
        hiscores.SetUserField(1, "B");
        hiscores.AddLocalScore(9, false, nullptr, nullptr);
    }
    EXPECT_FALSE(fs::exists(mTemp.Path() / "user/hiscore.dat.new"));
    TQzHiscores again(false);
    again.SetUserField(2, "m");
    EXPECT_EQ(Rows(again), (std::vector<TRowView>{{1, 9, "B"}, {2, 5, "A"}}));
}

// A score the disk refuses to keep (here: its temporary name is taken) stays in the table for this
// run, but the file
// keeps what it had and the player is told: once on standard error and in the log, and on screen
// with the file's path, whether the score came from a finished game or a clear.
TEST_F(Hiscores, ASaveTheDiskRefusesIsTold) {
    // One failed save is reported once on standard error, once in the log and once as a notice,
    // however many later saves fail in the same run.
    testing_fixtures::TempDir logs;
    SetLogFolder(logs.Path().c_str());
    const std::string path = (mTemp.Path() / "user/hiscore.dat").string();
    const std::string told =
        "HiScores: " + path +
        " could not be written; the scores since it was last saved are not kept";
    // The folder at the .new name makes every save by this client fail.
    fs::create_directories(mTemp.Path() / "user/hiscore.dat.new");
    testing::internal::CaptureStderr();
    {
        TQzHiscores hiscores(true);
        hiscores.SetUserField(2, "m");
        hiscores.SetUserField(1, "A");
        hiscores.AddLocalScore(50, true, nullptr, nullptr);
        EXPECT_EQ(hiscores.GetScoreCount(true), 1);
        // Two adds and a clear give three failing saves; the checks below expect one report of
        // each kind.
        hiscores.AddLocalScore(60, true, nullptr, nullptr);
        hiscores.ClearLocalScores();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), told + "\n");
    // No hiscore.dat existed before, and none of the failing saves created one.
    EXPECT_FALSE(DatExists());
    const std::string log = logs.Read("logfile.txt");
    const size_t at = log.find(told);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(told, at + 1), std::string::npos) << log;
    const TSaveNotice notice = TakeSaveNotice();
    ASSERT_EQ(notice.mFailed.size(), 1u);
    // The notice names the file by its root-prefixed name and by its disk path.
    EXPECT_STREQ(notice.mFailed[0].mName.CStr(), "user:hiscore.dat");
    EXPECT_EQ(notice.mFailed[0].mPath, path);
}

// A client built with false neither adds nor clears anything on disk.
TEST_F(Hiscores, SavingDisabledWritesNothing) {
    TQzHiscores hiscores(false);
    hiscores.SetUserField(2, "m");
    hiscores.SetUserField(1, "A");
    hiscores.AddLocalScore(5, false, nullptr, nullptr);
    hiscores.ClearLocalScores();
    EXPECT_FALSE(DatExists());
}

TEST_F(Hiscores, MissingKeyIsLoggedAndTheClientWorksOn) {
    testing_fixtures::TempDir logs;
    SetLogFolder(logs.Path().c_str());
    // Clears the key the fixture set, so the client is constructed with none.
    ClearSettings();
    {
        TQzHiscores hiscores(true);
        hiscores.SetUserField(2, "m");
        hiscores.SetUserField(1, "A");
        hiscores.AddLocalScore(5, false, nullptr, nullptr);
    }
    // The second client, also without a key, reads back what the first wrote.
    TQzHiscores again(false);
    again.SetUserField(2, "m");
    EXPECT_EQ(Rows(again), (std::vector<TRowView>{{1, 5, "A"}}));
    EXPECT_NE(ReadLog(logs).find(": ERROR: No encryption key set before TQzHiscores construction!"),
              std::string::npos);
}

// Adds a library under the name the client loads from the program's folder; it records each call
// it receives as text.
class HiscoreServerBinding : public Hiscores {
protected:
    void SetUp() override {
        Hiscores::SetUp();
        // The run folder stands for the program's folder, where the library is looked for.
        fs::copy_file(testing_fixtures::RecordLibrary(), mTemp.Path() / "run/qzservlet_stub.dll");
        // Points the library loader at the run folder, so the client finds the copy.
        standin::SetLibraryFolder((mTemp.Path() / "run").string());
        // Held here as well, so that the record outlives the client's FreeLibrary.
        mLibrary = LoadLibraryA("qzservlet_stub.dll");
        ASSERT_NE(mLibrary, nullptr);
        // The record functions are looked up by the export names from recordlib.h.
        mCalls = reinterpret_cast<RecordCallsFn>(GetProcAddress(mLibrary, RECORD_CALLS_EXPORT));
        mReset = reinterpret_cast<RecordResetFn>(GetProcAddress(mLibrary, RECORD_RESET_EXPORT));
        ASSERT_NE(mCalls, nullptr);
        ASSERT_NE(mReset, nullptr);
    }
    void TearDown() override {
        // Freed only if SetUp got as far as loading it.
        if (mLibrary != nullptr) {
            FreeLibrary(mLibrary);
        }
        standin::SetLibraryFolder("");
        Hiscores::TearDown();
    }

    HMODULE mLibrary = nullptr;
    RecordCallsFn mCalls = nullptr;
    RecordResetFn mReset = nullptr;
};

// Each client construction creates one local server and frees it at destruction; in between it
// either passes the game info or loads the server definition file, depending on the settings.
TEST_F(HiscoreServerBinding, ConfiguresTheLocalServerOnce) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> settings;
        std::string expected;
    };
    // Mode names are read from qzgamemodename1 upward and stop at the first that is missing, so 4
    // is not reached after 3; medal names give null and 0 when there are none.
    const Case cases[] = {
        {"handle, modes and medals",
         {{"qzgamehandle", "gh"},
          {"gamename", "Game"},
          {"qzgamemodename1", "easy"},
          {"qzgamemodename2", "hard"},
          {"qzgamemodename4", "unreached"},
          {"qzgamemedalname1", "gold"}},
         "HiscoreServer_CreateLocalServer -> #1\n"
         "HiscoreServer_SetServerInfo #1 game=gh key=Hx7pQ2mZ9wLc modes=[easy,hard] 2 "
         "medals=[gold] 1\n"
         "HiscoreServer_FreeLocalServer #1\n"},
        {"no medal names",
         {{"qzgamehandle", "gh"}, {"qzgamemodename1", "story"}},
         "HiscoreServer_CreateLocalServer -> #1\n"
         "HiscoreServer_SetServerInfo #1 game=gh key=Hx7pQ2mZ9wLc modes=[story] 1 medals=null 0\n"
         "HiscoreServer_FreeLocalServer #1\n"},
        {"a handle but no mode name",
         {{"qzgamehandle", "gh"}, {"qzgamemedalname1", "gold"}},
         "HiscoreServer_CreateLocalServer -> #1\n"
         "HiscoreServer_FreeLocalServer #1\n"},
        {"the first mode name empty",
         {{"qzgamehandle", "gh"}, {"qzgamemodename1", ""}, {"qzgamemodename2", "hard"}},
         "HiscoreServer_CreateLocalServer -> #1\n"
         "HiscoreServer_FreeLocalServer #1\n"},
        {"no handle",
         {{"gamename", "Game"}, {"qzgamemodename1", "easy"}},
         "HiscoreServer_CreateLocalServer -> #1\n"
         "HiscoreServer_LoadServerDefFile #1\n"
         "HiscoreServer_FreeLocalServer #1\n"},
        {"an empty handle",
         {{"qzgamehandle", ""}, {"qzgamemodename1", "easy"}},
         "HiscoreServer_CreateLocalServer -> #1\n"
         "HiscoreServer_LoadServerDefFile #1\n"
         "HiscoreServer_FreeLocalServer #1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Settings are rebuilt per case, with the key restored first because the client needs it
        // at construction.
        ClearSettings();
        SetSetting("encryptionkey", kHiscoreKey);
        for (const auto& [key, value] : c.settings) {
            SetSetting(key, value);
        }
        // Clears the record so that the comparison below sees only this case's calls.
        mReset();
        {
            TQzHiscores hiscores(true);
            // Nothing more is called while the client lives.
            hiscores.SetUserField(2, "easy");
            hiscores.SetUserField(1, "A");
            hiscores.AddLocalScore(5, true, nullptr, nullptr);
            EXPECT_EQ(hiscores.GetScoreCount(true), 1);
            hiscores.ClearLocalScores();
        }
        // The record is read after the client is destroyed, which the extra reference taken in
        // SetUp allows.
        EXPECT_EQ(std::string(mCalls()), c.expected);
    }
}

// With the same handle and mode settings but no library in the run folder, scores still work, are
// saved, and nothing about the library is logged.
TEST_F(Hiscores, AMissingServerLibraryChangesNothingElse) {
    testing_fixtures::TempDir logs;
    SetLogFolder(logs.Path().c_str());
    SetSetting("qzgamehandle", "gh");
    SetSetting("qzgamemodename1", "easy");
    {
        TQzHiscores hiscores(true);
        hiscores.SetUserField(2, "easy");
        hiscores.SetUserField(1, "A");
        hiscores.AddLocalScore(5, true, nullptr, nullptr);
        EXPECT_EQ(Rows(hiscores), (std::vector<TRowView>{{1, 5, "A"}}));
    }
    SetLogFolder("");
    // The log is read only after the log folder is unset, as in the tests above.
    EXPECT_EQ(ReadLog(logs).find("qzservlet"), std::string::npos);
    TQzHiscores again(false);
    again.SetUserField(2, "easy");
    // The row added above was saved, so a reading client finds it.
    EXPECT_EQ(again.GetScoreCount(true), 1);
}

} // namespace
