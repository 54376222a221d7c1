// The local hiscore file holds no more than the game keeps: a file past it, checksum sound or
// not, is read in bounded memory, set aside once and rewritten with what fits; and what the
// client writes is always read back whole.
#include "engine/core/qzhiscores.h"

#include "engine/core/cipher.h"
#include "engine/core/knownfiles.h"
#include "engine/core/log.h"
#include "engine/core/savenotice.h"
#include "engine/core/settings.h"
#include "platform/win32/pathconv.h"
#include "tests/engine/core/heapbound.h"
#include "tests/fixtures/repeated.h"
#include "tests/fixtures/tempdir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace hiscore_limits_test {
namespace {

namespace fs = std::filesystem;

const char kKey[] = "Hx7pQ2mZ9wLc";
const char kDeclaration[] = "<?xml version=\"1.0\"?>\n";

// The bytes of a hiscore file holding `document` and its zero byte, with a sound checksum.
std::string MakeDat(const std::string& document) {
    TCipher cipher{str(kKey)};
    const int plain = static_cast<int>(document.size()) + 1;
    std::string body(
        static_cast<std::size_t>(cipher.Encrypt(document.c_str(), plain, nullptr, 0, false)), '\0');
    cipher.Encrypt(document.c_str(), plain, body.data(), static_cast<int>(body.size()), false);
    const std::uint32_t sum = XorChecksum(static_cast<int>(body.size()), body.data());
    const unsigned char sumBytes[4] = {
        static_cast<unsigned char>(sum), static_cast<unsigned char>(sum >> 8),
        static_cast<unsigned char>(sum >> 16), static_cast<unsigned char>(sum >> 24)};
    std::string trailer(8, '\0');
    cipher.Encrypt(sumBytes, 4, trailer.data(), 8, false);
    return body + trailer;
}

// `count` copies of what `make` gives for 0 .. count - 1.
std::string Repeat(int count, const std::function<std::string(int)>& make) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += make(i);
    }
    return out;
}

std::string Table(const std::string& name, int rows) {
    return "<score name=\"" + name + "\">" +
           Repeat(rows,
                  [](int i) {
                      return "<row rank=\"" + std::to_string(i + 1) + "\" score=\"" +
                             std::to_string(100000 - i) + "\" name=\"R" + std::to_string(i) +
                             "\"/>";
                  }) +
           "</score>\n";
}

std::string Medals(const std::string& user, int medals) {
    return "<medals user=\"" + user + "\">" +
           Repeat(medals,
                  [](int i) { return "<medal medalname=\"m" + std::to_string(i) + "\"/>"; }) +
           "</medals>\n";
}

std::string Account(int i) {
    return "<user player=\"p" + std::to_string(i) + "\" name=\"n\" pass=\"w\"/>\n";
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class HiscoreLimits : public ::testing::Test {
protected:
    void SetUp() override {
        ClearSettings();
        ClearKnownFiles();
        ClearSaveNotices();
        fs::create_directories(mTemp.Path() / "user");
        SetFolderRoots(str((mTemp.Path() / "user").c_str()), str(), str());
        SetSetting("encryptionkey", kKey);
        SetLogFolder(mLogs.Path().c_str());
    }
    void TearDown() override {
        SetLogFolder("");
        SetFolderRoots(str(), str(), str());
        ClearKnownFiles();
        ClearSettings();
        ClearSaveNotices();
    }

    fs::path File() const { return mTemp.Path() / "user/hiscore.dat"; }
    std::string LogText() const { return mLogs.Read("logfile.txt"); }

    testing_fixtures::TempDir mTemp;
    testing_fixtures::TempDir mLogs;
};

TEST_F(HiscoreLimits, AFileBeyondWhatTheGameKeepsIsSetAsideOnceAndWhatFitsIsKept) {
    struct Case {
        const char* what;
        std::string document;
        std::string probe;  // counted in the document the client would write
        std::size_t probes; // how often it is found there at both starts
    };
    const std::string longName(200, 'n');
    const Case cases[] = {
        {"rows", Table("m", 600), "<row\n", 500},
        {"tables", Repeat(9, [](int i) { return Table("t" + std::to_string(i), 1); }), "<score\n",
         8},
        {"medals", Medals("u", 65), "<medal\n", 64},
        {"medal lists", Repeat(17, [](int i) { return Medals("u" + std::to_string(i), 1); }),
         "<medals\n", 16},
        {"accounts", Repeat(17, Account), "<user\n", 16},
        {"a long value",
         "<score name=\"m\"><row rank=\"1\" score=\"5\" name=\"" + longName + "\"/></score>",
         "name=\"" + longName.substr(0, 128) + "\"", 1},
        // Past what the limits allow at all: none of it is a file the game wrote.
        {"elements", Table("m", 1) + testing_fixtures::Repeated("<a/>", 50000), "<row\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearSaveNotices();
        fs::remove(mTemp.Path() / "user/hiscore.dat.bad");
        const std::string bytes = MakeDat(kDeclaration + c.document);
        mTemp.Write("user/hiscore.dat", bytes);
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start);
            TQzHiscores hiscores(true);
            EXPECT_EQ(Occurrences(hiscores.BuildLocalDocument().CStr(), c.probe), c.probes);
            // Set aside at the first start alone: what was written then is read back whole.
            EXPECT_EQ(TakeSaveNotice().mSetAside.size(), start == 1 ? 1u : 0u);
            EXPECT_TRUE(mTemp.Read("user/hiscore.dat.bad") == bytes);
        }
    }
    EXPECT_NE(LogText().find("HiScores: " + File().string() +
                             " holds more than the game keeps; the file as it was is kept as " +
                             File().string() + ".bad\r\n"),
              std::string::npos)
        << LogText();
}

// Sixteen MB of empty elements took 850 MB, and a table of 200 000 rows some 300 MB, with the
// checksum sound.
TEST_F(HiscoreLimits, AFileOfManyElementsLoadsInBoundedMemory) {
    const std::string documents[] = {
        kDeclaration + testing_fixtures::Repeated("<a/>", std::size_t{4} << 20),
        kDeclaration + Table("m", 200000),
    };
    for (const std::string& document : documents) {
        mTemp.Write("user/hiscore.dat", MakeDat(document));
        const int result = heapbound::RunWithinHeap(
            std::size_t{100} << 20,
            [] {
                TQzHiscores hiscores(false);
                hiscores.SetUserField(2, "m");
                return hiscores.GetScoreCount(true) == 0 ? 0 : 2;
            },
            120);
        EXPECT_EQ(result, 0);
    }
}

// Every limit filled with texts whose every byte is written as a six-byte reference: the file
// stays within what is read, and is read back as it was.
TEST_F(HiscoreLimits, AFullFileIsReadBackWhole) {
    // Written as references in the file read: a raw lead byte would take the closing quote along.
    const auto high = [](int bytes) {
        return testing_fixtures::Repeated("&#233;", static_cast<std::size_t>(bytes));
    };
    const std::string text = high(TQzHiscores::kMaxValueLength);
    const std::string key = high(TQzHiscores::kMaxValueLength - 4);
    const auto attribute = [&](const char* name) {
        return std::string(" ") + name + "=\"" + text + "\"";
    };
    std::string document = kDeclaration;
    document += Repeat(TQzHiscores::kMaxAccounts, [&](int i) {
        return "<user player=\"" + key + std::to_string(1000 + i) + "\"" + attribute("name") +
               attribute("pass") + "/>";
    });
    document += Repeat(TQzHiscores::kMaxTables, [&](int t) {
        return "<score name=\"" + key + std::to_string(1000 + t) + "\">" +
               testing_fixtures::Repeated(
                   "<row rank=\"-2147483648\" score=\"-2147483648\" submit=\"1\"" +
                       attribute("guid") + attribute("name") + attribute("gameData") +
                       attribute("serverData") + attribute("version") + "/>",
                   TQzHiscores::kMaxRows) +
               "</score>";
    });
    document += Repeat(TQzHiscores::kMaxMedalLists, [&](int u) {
        return "<medals user=\"" + key + std::to_string(1000 + u) + "\">" +
               testing_fixtures::Repeated("<medal" + attribute("medalname") + attribute("type") +
                                              attribute("mode") + attribute("gameData") +
                                              " submit=\"1\"/>",
                                          TQzHiscores::kMaxMedals) +
               "</medals>";
    });
    mTemp.Write("user/hiscore.dat", MakeDat(document));
    str written;
    {
        TQzHiscores hiscores(true);
        EXPECT_TRUE(TakeSaveNotice().mSetAside.empty()) << LogText();
        written = hiscores.BuildLocalDocument();
        hiscores.ClearLocalScores(); // a mode without a table: saves what was read
    }
    EXPECT_LE(fs::file_size(File()), static_cast<std::uintmax_t>(TQzHiscores::kMaxFileSize));
    TQzHiscores again(false);
    EXPECT_TRUE(TakeSaveNotice().mSetAside.empty());
    EXPECT_EQ(std::string(again.BuildLocalDocument().CStr()), written.CStr());
}

TEST_F(HiscoreLimits, ScoresTheGameMakesStayWithinTheLimits) {
    mTemp.Write("user/hiscore.dat",
                MakeDat(kDeclaration + Repeat(TQzHiscores::kMaxTables, [](int i) {
                            return Table("t" + std::to_string(i), 1);
                        })));
    TQzHiscores hiscores(true);
    hiscores.SetUserField(1, std::string(300, 'p').c_str());
    hiscores.SetUserField(2, "new mode");
    hiscores.AddLocalScore(10, true, nullptr, nullptr);
    EXPECT_EQ(hiscores.GetScoreCount(true), 0);
    EXPECT_NE(LogText().find("HiScores: the score of game mode \"new mode\" is not kept: the file "
                             "keeps 8 tables with names of up to 128 bytes"),
              std::string::npos)
        << LogText();

    // A name longer than is kept is cut, and the player's own row is still found to replace.
    hiscores.SetUserField(2, "t0");
    hiscores.AddLocalScore(10, true, std::string(300, 'g').c_str(), nullptr);
    hiscores.AddLocalScore(20, true, nullptr, nullptr);
    ASSERT_EQ(hiscores.GetScoreCount(true), 2);
    char name[400] = {};
    int score = 0;
    ASSERT_TRUE(
        hiscores.GetScore(true, 1, nullptr, name, sizeof name, nullptr, &score, nullptr, 0));
    EXPECT_EQ(std::string(name), std::string(128, 'p'));
    EXPECT_EQ(score, 20);
    TQzHiscores again(false);
    EXPECT_TRUE(TakeSaveNotice().mSetAside.empty());
    again.SetUserField(2, "t0");
    EXPECT_EQ(again.GetScoreCount(true), 2);
}

} // namespace
} // namespace hiscore_limits_test
