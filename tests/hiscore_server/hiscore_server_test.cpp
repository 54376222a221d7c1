// The local hiscore server as the game gets it: the built "qzservlet_stub.dll", copied into the
// test's current folder and loaded by its bare file name.
#include "tests/hiscore_server/server_fixture.h"

#include "platform/win32/libloader.h"
#include "tests/fixtures/childprocess.h"
#include "tests/fixtures/testpaths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <zlib.h>

namespace hiscore_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

class HiscoreServerLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        // `copy_file` with default options fails if the target already exists, so the test's
        // folder must start without a copy of the library.
        std::filesystem::copy_file(testing_fixtures::BinaryDir() / kLibraryName,
                                   mFolder.Dir().Path() / kLibraryName);
        // If the load fails, the assertion returns from SetUp at once: no binds run and mServers
        // stays empty, which the guards in TearDown and the optional allow for.
        mModule = LoadLibraryA(kLibraryName);
        ASSERT_NE(mModule, nullptr);
        // A failing Bind only returns from Bind, so the remaining binds still run; googletest then
        // skips the test body because SetUp recorded a fatal failure.
        Bind(mApi.create, "HiscoreServer_CreateLocalServer");
        Bind(mApi.free, "HiscoreServer_FreeLocalServer");
        Bind(mApi.loadServerDef, "HiscoreServer_LoadServerDefFile");
        Bind(mApi.setServerInfo, "HiscoreServer_SetServerInfo");
        Bind(mApi.requestCategories, "HiscoreServer_RequestCategoryInformation");
        Bind(mApi.requestScores, "HiscoreServer_RequestScores");
        Bind(mApi.submitScore, "HiscoreServer_SubmitScore");
        Bind(mApi.submitMedals, "HiscoreServer_SubmitMedals");
        Bind(mApi.getStatus, "HiscoreServer_GetStatus");
        Bind(mApi.getContents, "HiscoreServer_GetContents");
        // Built only after every pointer in mApi has been resolved, because TServers is
        // constructed from the API table.
        mServers.emplace(mApi);
    }

    void TearDown() override {
        // The helper is destroyed before FreeLibrary, so anything it does through mApi while going
        // away still finds the module's code loaded.
        mServers.reset();
        // mModule is still null when the load assertion failed, and then there is nothing to free.
        if (mModule) {
            FreeLibrary(mModule);
        }
    }

    // Resolves one export by name into the matching member of mApi and fails the test if the
    // library lacks it.
    template <typename TFunction>
    void Bind(TFunction& function, const char* name) {
        // The cast turns the FARPROC into whatever pointer type TServerApi declares, so a mismatch
        // between that declaration and the export's real signature is not caught here.
        function = reinterpret_cast<TFunction>(GetProcAddress(mModule, name));
        ASSERT_NE(function, nullptr) << name;
    }

    // Raw text of the data file the library writes into the current folder, which several tests
    // compare byte for byte.
    std::string Data() const { return mFolder.Dir().Read("serverdata.txt"); }
    void WriteFile(const char* name, const std::string& text) const {
        mFolder.Dir().Write(name, text);
    }
    // Valid only after SetUp has emplaced mServers.
    TServers& Servers() { return *mServers; }

    TCurrentFolder mFolder;
    HMODULE mModule = nullptr;
    TServerApi mApi;
    std::optional<TServers> mServers;
};

// Exact envelope of every protocol error reply; unlike the empty "score kept" reply, it has no
// newline after the closing tag, so exact comparisons depend on it.
std::string ProtocolError(const std::string& message) {
    return "<?xml version=\"1.0\"?>\n<hiscore>\n<protocolError>" + message +
           "</protocolError>\n</hiscore>";
}

// All cases share one handle and run in list order, and each request replaces the handle's reply;
// "score kept" relies on "score stored" having already stored 100 for the same account.
TEST_F(HiscoreServerLibrary, EveryFixedReplyIsExact) {
    // The key given here is the one every request below must pass; only the "key error" case
    // passes another.
    void* server = Servers().Configured({"normal"}, "game", "s3cret");
    struct TCase {
        const char* what;
        std::function<void()> request;
        std::string reply;
    };
    const TServerApi& api = mApi;
    // With an undefined mode, a null table gets the mode error while a named table gets the
    // missing-type error; an unknown table under a defined mode gets only the bare message,
    // without details.
    const std::vector<TCase> cases = {
        {"table list", [&] { api.requestCategories(server); },
         "<?xml version=\"1.0\"?>\n<hiscore>\n<tables game=\"blah\" >\n"
         "<table table=\"daily\" name=\"Last 24 Hours\"/>\n"
         "<table table=\"weekly\" name=\"This Week\"/>\n"
         "<table table=\"monthly\" name=\"This Month\"/>\n"
         "<table table=\"alltime\" name=\"All Time\"/>\n</tables>\n</hiscore>"},
        {"score stored",
         [&] {
             // The first logged-in submission of 100 by testname is stored and answered with the
             // fixed score element.
             api.submitScore(server, "game", "normal", "testname", "yarrowit", "u", "v", "d", 100,
                             "s3cret");
         },
         "<?xml version=\"1.0\"?>\n<hiscore>\n"
         "<score id=\"123\" name=\"bs\" anonymous=\"true\" score=\"1239123\" />\n</hiscore>"},
        {"score kept",
         [&] {
             // The same account sending the same score again stores nothing and gets back an empty
             // hiscore element with a trailing newline.
             api.submitScore(server, "game", "normal", "testname", "yarrowit", "u", "v", "d", 100,
                             "s3cret");
         },
         "<?xml version=\"1.0\"?>\n<hiscore>\n</hiscore>\n"},
        {"bad account",
         [&] {
             // A wrong password for a known user gets the account message rather than a protocol
             // error.
             api.submitScore(server, "game", "normal", "testname", "wrong", "u", "v", "d", 1,
                             "s3cret");
         },
         "<?xml version=\"1.0\"?>\n<hiscore>\n<message "
         "errorType=\"hiscore.error.invalidUsernameOrPassword\">The username and password you "
         "supplied was invalid.</message>\n</hiscore>"},
        {"medals accepted",
         [&] {
             // The second built-in account is accepted here too.
             api.submitMedals(server, "game", "normal", "testname2", "yarrowit7", "m", "s3cret");
         },
         "<?xml version=\"1.0\"?>\n<hiscore>\n<medals count=\"5\"/>\n</hiscore>"},
        {"game handle error",
         [&] { api.requestScores(server, "other", "normal", "daily", nullptr); },
         ProtocolError("2: Invalid parameters passed in: Game handle is other but serverdef.txt "
                       "says it is game")},
        {"mode error", [&] { api.requestScores(server, "game", "hard", nullptr, nullptr); },
         ProtocolError("2: Invalid parameters passed in: Game mode hard is not defined in "
                       "serverdef.txt")},
        {"missing type", [&] { api.requestScores(server, "game", "hard", "daily", nullptr); },
         ProtocolError("2: Missing required parameter: type")},
        {"generic error", [&] { api.requestScores(server, "game", "normal", "yearly", nullptr); },
         ProtocolError("2: Invalid parameters passed in")},
        // The server's own key is never told to a caller that got it wrong.
        {"key error",
         [&] { api.submitScore(server, "game", "normal", "anon", "", "u", "v", "d", 1, "guess"); },
         ProtocolError("2: Invalid parameters passed in: Encryption key is guess but "
                       "serverdef.txt says it is ********")},
    };
    // The reply is read right after each request without waiting on getStatus; the last test shows
    // that the contents are already there while the status still reads 0.
    for (const TCase& c : cases) {
        c.request();
        EXPECT_EQ(Servers().Reply(server), c.reply) << c.what;
    }
}

TEST_F(HiscoreServerLibrary, ScoreListReplyIsTheSerialisedListElement) {
    // Configured without a key accepts "key", which the submission below passes.
    void* server = Servers().Configured({"normal"});
    // An empty password makes this row anonymous; the "weekly" list still shows it.
    mApi.submitScore(server, "game", "normal", "ann", "", "u1", "v2", "d3", 5, "key");
    // The list reply gives id 0, one attribute per indented line, guid from the uid argument, ver
    // from the version and data from the game data, and it ends with a newline.
    EXPECT_EQ(Servers().Scores(server, "normal", "weekly"), "<?xml version=\"1.0\"?>\n"
                                                            "<hiscore>\n"
                                                            "    <scores\n"
                                                            "        game=\"game\"\n"
                                                            "        type=\"normal\"\n"
                                                            "        table=\"weekly\"\n"
                                                            "        offset=\"0\">\n"
                                                            "        <score\n"
                                                            "            id=\"0\"\n"
                                                            "            name=\"ann\"\n"
                                                            "            anonymous=\"true\"\n"
                                                            "            score=\"5\"\n"
                                                            "            rank=\"1\"\n"
                                                            "            guid=\"u1\"\n"
                                                            "            data=\"d3\"\n"
                                                            "            ver=\"v2\">\n"
                                                            "        </score>\n"
                                                            "    </scores>\n"
                                                            "</hiscore>\n");
}

TEST_F(HiscoreServerLibrary, AnonymousScoresAreSortedWithDenseRanks) {
    void* server = Servers().Configured();
    // Each anonymous submission is stored as its own row, even with the same name and score.
    for (int score : {50, 70, 70, 30}) {
        Servers().Submit(server, score, "p", "");
    }
    // Ranks are dense: the two 70s share rank 1 and the 50 gets 2, not 3.
    EXPECT_THAT(ReplyRows(Servers().Scores(server)),
                ElementsAre(TRow{"p", 70, 1, true}, TRow{"p", 70, 1, true}, TRow{"p", 50, 2, true},
                            TRow{"p", 30, 3, true}));
}

TEST_F(HiscoreServerLibrary, RankingCases) {
    struct TCase {
        const char* what;
        std::vector<int> scores;
        std::vector<int> ranks; // in list order
    };
    // Example "ties in the middle": the list reads 9, 9, 5, 5, 1, so the ranks are 1, 1, 2, 2, 3;
    // "negative below zero" lists 10, 0, -5.
    const std::vector<TCase> cases = {
        {"a single zero", {0}, {1}},
        {"all equal", {3, 3, 3}, {1, 1, 1}},
        {"negative below zero", {-5, 0, 10}, {1, 2, 3}},
        {"ties in the middle", {9, 1, 5, 5, 9}, {1, 1, 2, 2, 3}},
    };
    for (const TCase& c : cases) {
        // Each case uses a fresh handle, and that handle reads the data file when it is
        // configured.
        void* server = Servers().Configured();
        for (int score : c.scores) {
            Servers().Submit(server, score);
        }
        std::vector<int> ranks;
        for (const TRow& row : ReplyRows(Servers().Scores(server))) {
            ranks.push_back(row.rank);
        }
        EXPECT_EQ(ranks, c.ranks) << c.what;
        // Deleting the file lets the next case's handle start with no rows.
        std::filesystem::remove("serverdata.txt");
    }
}

TEST_F(HiscoreServerLibrary, EqualScoresKeepTheOrderTheyCameIn) {
    void* server = Servers().Configured();
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        names.push_back("p" + std::to_string(i));
    }
    // Scores 3, 1, 2, 3, 1, 2, ...: each score's rows must list their names in submission order.
    for (int i = 0; i < 40; ++i) {
        // (i + 2) % 3 + 1 maps i = 0, 1, 2 to 3, 1, 2 and repeats. Score 3 gets 14 rows and scores
        // 1 and 2 get 13 each, so any reordering of equal scores among 40 rows shows up.
        Servers().Submit(server, (i + 2) % 3 + 1, names[static_cast<size_t>(i)].c_str());
    }
    std::vector<TRow> expected;
    for (int score = 3; score >= 1; --score) {
        for (int i = 0; i < 40; ++i) {
            if ((i + 2) % 3 + 1 == score) {
                // 4 - score turns scores 3, 2, 1 into the dense ranks 1, 2, 3.
                expected.push_back(TRow{names[static_cast<size_t>(i)], score, 4 - score, true});
            }
        }
    }
    EXPECT_EQ(ReplyRows(Servers().Scores(server)), expected);
}

TEST_F(HiscoreServerLibrary, LoggedInUserKeepsHisBestAndOlderRowsStay) {
    void* server = Servers().Configured();
    // The first logged-in score is stored and gets the fixed id reply.
    const std::string stored = Servers().Submit(server, 100, "testname", "yarrowit");
    ASSERT_THAT(stored, HasSubstr("score id=\"123\""));

    struct TCase {
        int score;
        bool kept;
    };
    // A score of 100 (equal) or 99 (lower) gets the empty reply and stores nothing; 101 gets a
    // non-empty reply and is stored as a new row.
    for (const TCase& c : {TCase{100, true}, TCase{99, true}, TCase{101, false}}) {
        const std::string reply = Servers().Submit(server, c.score, "testname", "yarrowit");
        EXPECT_EQ(reply == "<?xml version=\"1.0\"?>\n<hiscore>\n</hiscore>\n", c.kept) << c.score;
    }
    // 101 beats the stored 100 but does not replace it.
    EXPECT_THAT(
        ReplyRows(Servers().Scores(server, "normal", "daily", "testname")),
        ElementsAre(TRow{"testname", 101, 1, false, true}, TRow{"testname", 100, 2, false, true}));
}

TEST_F(HiscoreServerLibrary, AnonymousRowsNeverMarkAnAccountAndAreAlwaysStored) {
    void* server = Servers().Configured();
    // An empty password and a null one both submit anonymously, so both 10 rows are stored even
    // though testname is a known account.
    Servers().Submit(server, 10, "testname", "");
    mApi.submitScore(server, "game", "normal", "testname", nullptr, "u", "v", "d", 10, "key");
    Servers().Submit(server, 5, "testname", "yarrowit");
    Servers().Submit(server, 5, "testname2", "yarrowit7");
    // Only testname's logged-in row carries the last flag; testname2's logged-in row does not,
    // because the query names testname.
    EXPECT_THAT(
        ReplyRows(Servers().Scores(server, "normal", "alltime", "testname")),
        ElementsAre(TRow{"testname", 10, 1, true, false}, TRow{"testname", 10, 1, true, false},
                    TRow{"testname", 5, 2, false, true}, TRow{"testname2", 5, 2, false, false}));
}

TEST_F(HiscoreServerLibrary, ConfiguredByCallGetsFourTablesAndTwoTestAccounts) {
    void* server = Servers().Configured({"normal", "hard"});
    // One anonymous row, which must show in all four built-in tables.
    Servers().Submit(server, 7);
    for (const char* table : {"daily", "weekly", "monthly", "alltime"}) {
        EXPECT_THAT(ReplyRows(Servers().Scores(server, "normal", table)),
                    ElementsAre(TRow{"anon", 7, 1, true}))
            << table;
    }
    // Exact empty list for "hard": the mode is defined but holds no score elements.
    EXPECT_EQ(Servers().Scores(server, "hard", "daily"),
              "<?xml version=\"1.0\"?>\n<hiscore>\n    <scores\n        game=\"game\"\n"
              "        type=\"hard\"\n        table=\"daily\"\n        offset=\"0\">\n"
              "    </scores>\n</hiscore>\n");

    struct TCase {
        const char* user;
        const char* password;
        bool accepted;
    };
    // Only the two built-in pairs pass. Names are case-sensitive, each password belongs to one
    // name, and empty or null passwords are refused.
    const std::vector<TCase> accounts = {
        {"testname", "yarrowit", true},   {"testname2", "yarrowit7", true},
        {"testname", "yarrowit7", false}, {"testname2", "yarrowit", false},
        {"TESTNAME", "yarrowit", false},  {"nobody", "yarrowit", false},
        {"testname", "", false},          {"testname", nullptr, false},
    };
    for (const TCase& c : accounts) {
        // Medal submission shows whether the account was accepted through the count element in its
        // reply.
        mApi.submitMedals(server, "game", "normal", c.user, c.password, "", "key");
        EXPECT_EQ(Servers().Reply(server).find("<medals count=\"5\"/>") != std::string::npos,
                  c.accepted)
            << c.user << " / " << (c.password ? c.password : "(null)");
    }
}

TEST_F(HiscoreServerLibrary, ConfiguredFromServerDef) {
    // Read by element name: only the first game element counts, and the unknown element is
    // skipped.
    WriteFile("serverdef.txt", "<?xml version=\"1.0\"?>\n"
                               "<game name=\"mygame\" key=\"k1\"/>\n"
                               "<game name=\"second\" key=\"k2\"/>\n"
                               "<gamemode name=\"easy\"/>\n"
                               "<table name=\"top\"/>\n"
                               "<user name=\"amy\" pass=\"one\"/>\n"
                               "<user name=\"amy\" pass=\"two\"/>\n"
                               "<something name=\"ignored\"/>\n");
    void* server = Servers().FromServerDef();

    struct TCase {
        const char* what;
        const char* game;
        const char* user;
        const char* password;
        const char* key;
        const char* replyPart;
    };
    // The cases share the handle in order, and only the last one succeeds; that is why "top" holds
    // exactly one row below. In "its key", k2 from the second game element is refused, so the key
    // is k1 from the first.
    const std::vector<TCase> cases = {
        {"first game element names the game", "second", "", "", "k2",
         "Game handle is second but serverdef.txt says it is mygame"},
        {"its key", "mygame", "", "", "k2", "Encryption key is k2"},
        {"a later user entry replaces the password", "mygame", "amy", "one", "k1",
         "invalidUsernameOrPassword"},
        {"the test accounts are not added", "mygame", "testname", "yarrowit", "k1",
         "invalidUsernameOrPassword"},
        {"valid account", "mygame", "amy", "two", "k1", "score id=\"123\""},
    };
    for (const TCase& c : cases) {
        mApi.submitScore(server, c.game, "easy", c.user, c.password, "u", "v", "d", 1, c.key);
        EXPECT_THAT(Servers().Reply(server), HasSubstr(c.replyPart)) << c.what;
    }
    // Only the tables serverdef.txt names exist.
    mApi.requestScores(server, "mygame", "easy", "top", nullptr);
    EXPECT_EQ(ReplyRows(Servers().Reply(server)).size(), 1u);
    mApi.requestScores(server, "mygame", "easy", "daily", nullptr);
    EXPECT_EQ(Servers().Reply(server), ProtocolError("2: Invalid parameters passed in"));
}

// Both files may also come in the compressed form: "ZXML", the compressed and the plain size
// (32-bit little-endian), then the zlib stream.
std::string Compressed(const std::string& plain) {
    // compressBound gives the most bytes compress can write; compress then sets size to the bytes
    // it actually wrote, hence the resize.
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    std::string packed(size, '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &size,
                       reinterpret_cast<const Bytef*>(plain.data()),
                       static_cast<uLong>(plain.size())),
              Z_OK);
    packed.resize(size);
    std::string file = "ZXML";
    // Each size is written low byte first; a plain size of 300 (0x12C), for example, becomes the
    // bytes 0x2C, 0x01, 0x00, 0x00.
    for (uint32_t value : {static_cast<uint32_t>(size), static_cast<uint32_t>(plain.size())}) {
        for (int shift = 0; shift < 32; shift += 8) {
            file += static_cast<char>((value >> shift) & 0xFF);
        }
    }
    return file + packed;
}

TEST_F(HiscoreServerLibrary, CompressedFilesAreRead) {
    // Both files are compressed, so the definition and the rows must each go through the
    // compressed reader.
    WriteFile("serverdef.txt", Compressed("<game name=\"zg\" key=\"zk\"/><gamemode name=\"z\"/>"
                                          "<table name=\"t\"/>"));
    WriteFile("serverdata.txt", Compressed("<scores gamemode=\"z\"><row rank=\"1\" score=\"6\" "
                                           "name=\"zed\" anonymous=\"1\"/></scores>"));
    void* server = Servers().FromServerDef();
    mApi.requestScores(server, "zg", "z", "t", nullptr);
    // anonymous="1" in the data file reads as true.
    EXPECT_THAT(ReplyRows(Servers().Reply(server)), ElementsAre(TRow{"zed", 6, 1, true}));
}

TEST_F(HiscoreServerLibrary, ModeDefinedTwiceStartsOverAndReadsTheDataOnce) {
    // The second gamemode element names "normal" again, which starts that mode over.
    WriteFile("serverdef.txt", "<game name=\"game\" key=\"key\"/><gamemode name=\"normal\"/>"
                               "<table name=\"daily\"/><gamemode name=\"normal\"/>");
    void* first = Servers().FromServerDef();
    // There is no data file yet, so the list starts empty.
    EXPECT_TRUE(ReplyRows(Servers().Scores(first)).empty());
    Servers().Submit(first, 10);

    // A second configuration of the same handle that does not redefine the mode: reading
    // serverdata.txt again does not double the rows the mode already holds.
    const char* modes[] = {"hard"};
    // A mode list of one, "hard", with the other list null and a count of 0.
    mApi.setServerInfo(first, "game", "key", modes, 1, nullptr, 0);
    // "normal" still answers after a configuration that names only "hard".
    EXPECT_THAT(ReplyRows(Servers().Scores(first)), ElementsAre(TRow{"anon", 10, 1, true}));
}

TEST_F(HiscoreServerLibrary, DataFileRoundTripsIntoANewHandle) {
    void* server = Servers().Configured({"normal", "hard"});
    Servers().Submit(server, 20, "testname", "yarrowit");
    Servers().Submit(server, 40, "b");
    Servers().Submit(server, 20, "c");
    Servers().Submit(server, 5, "d", "", "hard");
    // Taken before the second handle exists; "normal" holds the 40 row and the two 20 rows.
    const std::vector<TRow> normal = ReplyRows(Servers().Scores(server, "normal"));
    const std::vector<TRow> hard = ReplyRows(Servers().Scores(server, "hard"));
    ASSERT_EQ(normal.size(), 3u);

    // A second handle, with the modes in the opposite order, reads the file the first one wrote.
    // Equal row lists show that names, scores, ranks, flags and order all survive the write and
    // the read.
    void* again = Servers().Configured({"hard", "normal"});
    EXPECT_EQ(ReplyRows(Servers().Scores(again, "normal")), normal);
    EXPECT_EQ(ReplyRows(Servers().Scores(again, "hard")), hard);
}

TEST_F(HiscoreServerLibrary, DataFileRowsAreTakenAsStored) {
    WriteFile("serverdata.txt", "<?xml version=\"1.0\"?>\n"
                                "<scores gamemode=\"normal\">\n"
                                "  <row rank=\"7\" score=\"10\" name=\"low\" anonymous=\"0\"/>\n"
                                "  <row rank=\"1\" score=\"20\" name=\"high\" anonymous=\"1\"/>\n"
                                "  <row score=\"3\"/>\n"
                                "  <other rank=\"1\" score=\"99\"/>\n"
                                "</scores>\n"
                                "<scores gamemode=\"unknown\">\n"
                                "  <row rank=\"1\" score=\"1\" name=\"x\" anonymous=\"1\"/>\n"
                                "</scores>\n");
    // The handle reads this file at configuration; "low" is named as the player below, so its
    // non-anonymous row is marked.
    void* server = Servers().Configured({"normal"});
    // Not sorted, not re-ranked; a missing attribute reads as empty or 0.
    EXPECT_THAT(ReplyRows(Servers().Scores(server, "normal", "daily", "low")),
                ElementsAre(TRow{"low", 10, 7, false, true}, TRow{"high", 20, 1, true},
                            TRow{"", 3, 0, false}));
    // Rows stored under a mode the configuration lacks are not served; a null table still gets the
    // mode error.
    EXPECT_THAT(Servers().Scores(server, "unknown", nullptr),
                HasSubstr("Game mode unknown is not defined"));
}

// A data file past what the reader builds loads nothing; the next submission must not write over
// the rows it holds.
TEST_F(HiscoreServerLibrary, ADataFileThatDoesNotReadIsKeptAsideNeverWrittenOver) {
    // 120000 empty row elements.
    std::string unread = "<scores gamemode=\"normal\">";
    for (int row = 0; row < 120000; ++row) {
        unread += "<row/>";
    }
    unread += "</scores>";
    struct TCase {
        const char* what;
        bool copiesTaken;
    };
    // Two cases in order, each starting by removing serverdata.txt and every file whose name
    // begins with it, so the second case does not see the first one's .bad file.
    for (const TCase& c : {TCase{"kept aside", false}, TCase{"every copy name taken", true}}) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : std::filesystem::directory_iterator(".")) {
            // rfind with position 0 can only match at the start, which makes this a prefix test.
            if (entry.path().filename().string().rfind("serverdata.txt", 0) == 0) {
                std::filesystem::remove(entry.path());
            }
        }
        if (c.copiesTaken) {
            WriteFile("serverdata.txt.bad", "first");
            // With serverdata.txt.bad and .bad2 through .bad99 all present, no name is left for a
            // copy.
            for (int copy = 2; copy <= 99; ++copy) {
                WriteFile(("serverdata.txt.bad" + std::to_string(copy)).c_str(), "later");
            }
        }
        WriteFile("serverdata.txt", unread);
        void* server = Servers().Configured({"normal"});
        Servers().Submit(server, 40, "b");
        if (c.copiesTaken) {
            // With no name free, the unread file stays in place unchanged and the new row is not
            // written.
            EXPECT_EQ(Data(), unread);
        } else {
            // Otherwise the unread file is moved whole to serverdata.txt.bad, and a new data file
            // holds the new row.
            EXPECT_EQ(mFolder.Dir().Read("serverdata.txt.bad"), unread);
            EXPECT_THAT(Data(), HasSubstr("name=\"b\""));
        }
    }
}

// A device in its place holds no rows and is replaced; a file past what the reader takes is kept
// aside unread. Either way the next write starts anew.
TEST_F(HiscoreServerLibrary, ADataFileThatIsNoRegularFileOrTooLargeIsNotReadAndNotLost) {
    namespace fs = std::filesystem;
    struct TCase {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::function<bool(const fs::path&)> isIt;
    };
    const TCase cases[] = {
        {"a link to /dev/zero", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); },
         [](const fs::path& kept) { return !fs::exists(fs::symlink_status(kept)); }},
        {"past 32 MB",
         [](const fs::path& at) {
             std::ofstream(at).close();
             // (32 << 20) + 1 = 33554433 bytes, one byte over 32 MiB.
             fs::resize_file(at, (std::uintmax_t{32} << 20) + 1);
         },
         [](const fs::path& kept) {
             // The oversized file is kept aside with its size unchanged.
             return fs::file_size(kept) == (std::uintmax_t{32} << 20) + 1;
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = mFolder.Dir().Path();
        for (const char* name : {"serverdata.txt", "serverdata.txt.bad"}) {
            // Clears both names left behind by the previous case.
            fs::remove(folder / name);
        }
        c.make(folder / "serverdata.txt");
        // Before the bound, the link to /dev/zero was read for good: the copy would not end.
        const int result = testing_fixtures::RunForked(
            [&] {
                // The lambda configures a handle and submits; its 1 means the new "b" row reached
                // a readable data file.
                void* server = Servers().Configured({"normal"});
                Servers().Submit(server, 40, "b");
                return Data().find("name=\"b\"") != std::string::npos ? 1 : 0;
            },
            60);
        EXPECT_EQ(result, 1);
        // What the case left at the kept-aside name is checked after the child has finished.
        EXPECT_TRUE(c.isIt(folder / "serverdata.txt.bad"));
    }
}

TEST_F(HiscoreServerLibrary, DataFileWithoutScoresLeavesEveryListEmpty) {
    // A medals element alone defines no scores for any mode.
    WriteFile("serverdata.txt", "<?xml version=\"1.0\"?>\n<medals gamemode=\"normal\"/>\n");
    void* server = Servers().Configured({"normal", "hard"});
    EXPECT_TRUE(ReplyRows(Servers().Scores(server, "normal")).empty());
    EXPECT_TRUE(ReplyRows(Servers().Scores(server, "hard")).empty());
}

TEST_F(HiscoreServerLibrary, DataFileLayout) {
    // The modes are given as b then a, yet the file lists a first.
    void* server = Servers().Configured({"b", "a"});
    // An empty password makes the row anonymous, and the "<" in the game data must come out
    // escaped.
    mApi.submitScore(server, "game", "b", "bob", "", "g1", "1.2", "x<y", 5, "key");
    // Modes in ascending name order, scores before medals, text-mode line ends, a final NUL.
    const std::string expected = "<?xml version=\"1.0\"?>\r\n"
                                 "<scores\r\n    gamemode=\"a\">\r\n</scores>\r\n"
                                 "<scores\r\n    gamemode=\"b\">\r\n"
                                 "    <row\r\n"
                                 "        rank=\"1\"\r\n"
                                 "        score=\"5\"\r\n"
                                 "        name=\"bob\"\r\n"
                                 "        gameData=\"x&lt;y\"\r\n"
                                 "        version=\"1.2\"\r\n"
                                 "        anonymous=\"1\"\r\n"
                                 "        serverID=\"0\"\r\n"
                                 "        uid=\"g1\">\r\n"
                                 "    </row>\r\n"
                                 "</scores>\r\n"
                                 "<medals\r\n    gamemode=\"a\">\r\n</medals>\r\n"
                                 "<medals\r\n    gamemode=\"b\">\r\n</medals>\r\n";
    // Besides CRLF line ends, the file ends with a single NUL byte after the last line.
    EXPECT_EQ(Data(), expected + std::string(1, '\0'));
    // Nothing but the data file is left behind in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "serverdata.txt" || name == kLibraryName) << name;
    }
}

TEST_F(HiscoreServerLibrary, FailedRequestsNeverRewriteTheDataFile) {
    // This compact layout differs from the library's own, as DataFileLayout shows, so any rewrite
    // would change these bytes.
    const std::string data = "<scores gamemode=\"normal\"><row rank=\"1\" score=\"100\" "
                             "name=\"testname\" anonymous=\"0\"/></scores>";
    WriteFile("serverdata.txt", data);
    void* server = Servers().Configured();
    struct TCase {
        const char* what;
        std::function<void()> request;
    };
    const TServerApi& api = mApi;
    // In "account", user "a" with a password is not a known account; in "score kept", 1 is below
    // the 100 that testname already holds.
    const std::vector<TCase> cases = {
        {"game handle",
         [&] { api.submitScore(server, "x", "normal", "a", "", "", "", "", 1, "key"); }},
        {"mode", [&] { api.submitScore(server, "game", "x", "a", "", "", "", "", 1, "key"); }},
        {"key", [&] { api.submitScore(server, "game", "normal", "a", "", "", "", "", 1, "x"); }},
        {"account",
         [&] { api.submitScore(server, "game", "normal", "a", "pw", "", "", "", 1, "key"); }},
        {"score kept",
         [&] {
             api.submitScore(server, "game", "normal", "testname", "yarrowit", "", "", "", 1,
                             "key");
         }},
        {"medals game handle",
         [&] { api.submitMedals(server, "x", "normal", "a", "", "", "key"); }},
        {"medals without password",
         [&] { api.submitMedals(server, "game", "normal", "testname", "", "", "key"); }},
        {"medals bad account",
         [&] { api.submitMedals(server, "game", "normal", "testname", "no", "", "key"); }},
    };
    for (const TCase& c : cases) {
        c.request();
        // Checked after every request, so one stray write fails the case that made it.
        EXPECT_EQ(Data(), data) << c.what;
    }
}

TEST_F(HiscoreServerLibrary, ScoresOfModesTheConfigurationLacksStayInTheDataFile) {
    WriteFile("serverdata.txt", "<scores gamemode=\"old\"><row rank=\"1\" score=\"9\" name=\"o\" "
                                "anonymous=\"1\"/></scores>"
                                "<medals gamemode=\"old\"><row medal_handle=\"gold\" name=\"o\" "
                                "anonymous=\"0\" serverID=\"4\"/></medals>"
                                "<scores gamemode=\"normal\"><row rank=\"1\" score=\"3\" "
                                "name=\"n\" anonymous=\"1\"/></scores>");
    void* server = Servers().Configured({"normal"});
    // The "old" scores are not served under this configuration.
    EXPECT_THAT(Servers().Scores(server, "old", nullptr),
                HasSubstr("Game mode old is not defined"));
    // This submission makes the library write the file.
    Servers().Submit(server, 4);

    const std::string data = Data();
    // Both blocks come out in ascending mode order, "normal" before "old", for scores and for
    // medals.
    EXPECT_THAT(DataModes(data, "scores"), ElementsAre("normal", "old"));
    EXPECT_THAT(DataModes(data, "medals"), ElementsAre("normal", "old"));
    EXPECT_THAT(DataRows(data, "old"), ElementsAre(TRow{"o", 9, 1, true}));
    // The medal row of the undefined mode is carried over with its attributes.
    EXPECT_THAT(data, HasSubstr("medal_handle=\"gold\""));
    // The stored "n" row moves from rank 1 to rank 2 below the new 4, so the written list is
    // ranked again.
    EXPECT_THAT(DataRows(data, "normal"),
                ElementsAre(TRow{"anon", 4, 1, true}, TRow{"n", 3, 2, true}));

    // Once a configuration defines the mode again, its rows are served as before.
    void* later = Servers().Configured({"old"});
    // A later handle that defines "old" serves the preserved row.
    EXPECT_THAT(ReplyRows(Servers().Scores(later, "old")), ElementsAre(TRow{"o", 9, 1, true}));
}

TEST_F(HiscoreServerLibrary, MissingServerDefLeavesTheServerEmptyAndTheDataUntouched) {
    const std::string data = "<scores gamemode=\"normal\"><row rank=\"1\" score=\"3\" name=\"n\" "
                             "anonymous=\"1\"/></scores>";
    WriteFile("serverdata.txt", data);
    // There is no serverdef.txt in the folder, so this handle has no game, key or modes.
    void* server = Servers().FromServerDef();
    // Even with every field empty, the request fails on the undefined mode.
    mApi.submitScore(server, "", "normal", "", "", "", "", "", 1, "");
    EXPECT_EQ(Servers().Reply(server),
              ProtocolError("2: Invalid parameters passed in: Game mode normal is not defined in "
                            "serverdef.txt"));
    // The handle with no modes leaves the data file as written.
    EXPECT_EQ(Data(), data);
}

TEST_F(HiscoreServerLibrary, CallerTextIsEscapedInErrorReplies) {
    // The configured game contains "&", so it too must come out escaped in the messages.
    void* server = Servers().Configured({"normal"}, "a&b", "key");
    struct TCase {
        const char* what;
        std::function<void()> request;
        const char* escaped;
    };
    const TServerApi& api = mApi;
    // Quotes and apostrophes are escaped as well as angle brackets and ampersands.
    const std::vector<TCase> cases = {
        {"game handle",
         [&] { api.requestScores(server, "</protocolError><x>", "normal", "daily", nullptr); },
         "Game handle is &lt;/protocolError&gt;&lt;x&gt; but serverdef.txt says it is a&amp;b"},
        {"mode", [&] { api.requestScores(server, "a&b", "\"m'", nullptr, nullptr); },
         "Game mode &quot;m&apos; is not defined"},
        {"key", [&] { api.submitScore(server, "a&b", "normal", "", "", "", "", "", 1, "<k>"); },
         "Encryption key is &lt;k&gt; but"},
    };
    for (const TCase& c : cases) {
        c.request();
        const std::string reply = Servers().Reply(server);
        EXPECT_THAT(reply, HasSubstr(c.escaped)) << c.what;
        // The absence of a raw "<x>" shows that the caller's closing tag did not end the error
        // element early.
        EXPECT_THAT(reply, Not(HasSubstr("<x>"))) << c.what;
        // The reply is still one well-formed hiscore element with one protocolError inside.
        EXPECT_THAT(reply, ::testing::EndsWith("</protocolError>\n</hiscore>")) << c.what;
    }
}

TEST_F(HiscoreServerLibrary, NullArgumentsReadAsEmpty) {
    // Null game and key given to Configured.
    void* server = Servers().Configured({"normal"}, nullptr, nullptr);
    // Game and key are empty now; a null mode list defines nothing.
    mApi.setServerInfo(server, nullptr, nullptr, nullptr, 3, nullptr, 0);
    // A null game and key match the empty ones now configured.
    mApi.submitScore(server, nullptr, "normal", nullptr, nullptr, nullptr, nullptr, nullptr, 8,
                     nullptr);
    EXPECT_THAT(Servers().Reply(server), HasSubstr("score id=\"123\""));
    mApi.requestScores(server, nullptr, "normal", "daily", nullptr);
    // A null name reads as an empty name on the stored row.
    EXPECT_THAT(ReplyRows(Servers().Reply(server)), ElementsAre(TRow{"", 8, 1, true}));
    mApi.submitMedals(server, nullptr, "normal", nullptr, nullptr, nullptr, nullptr);
    EXPECT_THAT(Servers().Reply(server), HasSubstr("invalidUsernameOrPassword"));
    // The message ends right after "it is", because the configured game is empty.
    mApi.requestScores(server, "g", nullptr, nullptr, nullptr);
    EXPECT_EQ(Servers().Reply(server),
              ProtocolError("2: Invalid parameters passed in: Game handle is g but serverdef.txt "
                            "says it is "));
    // The empty mode name leaves two spaces in the message.
    mApi.requestScores(server, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(Servers().Reply(server),
              ProtocolError("2: Invalid parameters passed in: Game mode  is not defined in "
                            "serverdef.txt"));

    // A null handle is ignored by every export.
    mApi.free(nullptr);
    // The calls on a null handle must return without crashing, with nothing to check but the two
    // results below.
    mApi.loadServerDef(nullptr);
    mApi.setServerInfo(nullptr, "g", "k", nullptr, 0, nullptr, 0);
    mApi.requestCategories(nullptr);
    mApi.requestScores(nullptr, "g", "m", "t", "p");
    mApi.submitScore(nullptr, "g", "m", "u", "p", "i", "v", "d", 1, "k");
    mApi.submitMedals(nullptr, "g", "m", "u", "p", "x", "k");
    // A null handle reads as not ready, with empty contents.
    EXPECT_EQ(mApi.getStatus(nullptr), 0);
    EXPECT_STREQ(mApi.getContents(nullptr), "");
}

TEST_F(HiscoreServerLibrary, HandlesAreIndependentApartFromTheFiles) {
    void* one = Servers().Configured({"normal"}, "game", "key");
    void* two = Servers().Configured({"normal"}, "other", "key2");
    Servers().Submit(one, 1);
    // Handle two has made no request, so its reply is still empty after one's submission.
    EXPECT_THAT(Servers().Reply(two), ::testing::IsEmpty());
    mApi.requestCategories(two);
    // One's reply is unchanged by the request made on two.
    EXPECT_THAT(Servers().Reply(one), HasSubstr("score id=\"123\""));
    // The second handle read serverdata.txt before the first one wrote it.
    mApi.requestScores(two, "other", "normal", "daily", nullptr);
    // Two's list stays empty even though one has since written a row.
    EXPECT_TRUE(ReplyRows(Servers().Reply(two)).empty());
}

TEST_F(HiscoreServerLibrary, ReplyIsReadyOneSecondAfterTheRequest) {
    void* server = Servers().Configured();
    // The status is 0 before any request has been made.
    EXPECT_EQ(mApi.getStatus(server), 0) << "before any request";
    const auto requested = std::chrono::steady_clock::now();
    mApi.requestCategories(server);
    // The status is still 0 right after the request, yet the contents checked next are already
    // there.
    EXPECT_EQ(mApi.getStatus(server), 0);
    EXPECT_THAT(Servers().Reply(server), HasSubstr("<tables"));
    // The built library keeps a clock of its own: wait for the status, and see it came no earlier
    // than a second after the request.
    auto ready = requested;
    // Polls every 5 ms and gives up after 10 s, so a status that never turns 1 still ends the
    // loop; ready holds the time of the last poll.
    while (mApi.getStatus(server) == 0 && ready - requested < std::chrono::seconds(10)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ready = std::chrono::steady_clock::now();
    }
    // Fails here if the loop ran out of time rather than seeing the status.
    EXPECT_EQ(mApi.getStatus(server), 1);
    // The library counts whole milliseconds of timeGetTime, so by this finer clock the second can
    // end up to a millisecond early.
    EXPECT_GE(ready - requested, std::chrono::milliseconds(999));
}

} // namespace
} // namespace hiscore_test
