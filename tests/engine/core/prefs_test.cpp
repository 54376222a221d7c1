/*
 * Tests the preferences store against files built and decoded chunk by chunk. The fixture gives
 * each test its own user folder and current folder and sets the encryption key, but not the
 * install key, so each test chooses where that key comes from. ReadFile undoes MakeFile's layout
 * (a four-byte tag, a four-byte little-endian length, a payload enciphered unless the tag begins
 * with 'U'), so the tests can check the exact chunks and padding the store writes. The cases
 * cover: growth of records, the global record at -1, the order of install keys, sections and pairs
 * in a saved file, and the choice of the install key among install.txt, the setting and the file.
 * They also cover reading odd or damaged files, setting damaged or non-regular files aside under
 * names of their own, save failures, and importing the old XML form.
 */
#include "engine/core/prefs.h"

#include "engine/core/cipher.h"
#include "engine/core/knownfiles.h"
#include "engine/core/log.h"
#include "engine/core/savenotice.h"
#include "engine/core/settings.h"
#include "engine/core/storedfile.h"
#include "platform/win32/pathconv.h"
#include "tests/engine/core/notafile_cases.h"
#include "tests/engine/core/prefs_chunks.h"
#include "tests/fixtures/childprocess.h"
#include "tests/fixtures/tempdir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The same key MakeFile uses by default, so files built here and files the store writes decipher
// alike.
const char* const kPrefsKey = prefs_chunks::kKey;

using Chunk = prefs_chunks::TChunk;
using prefs_chunks::Ikey;
using prefs_chunks::Kvpr;
using prefs_chunks::MakeFile;
using prefs_chunks::Text0;
using prefs_chunks::User;

// Reads a file back into its chunks, deciphering the payloads; stops at anything malformed.
std::vector<Chunk> ReadFile(const std::string& bytes,
                            std::vector<std::uint32_t>* lengths = nullptr) {
    TCipher cipher{str(kPrefsKey)};
    std::vector<Chunk> chunks;
    std::size_t at = 0;
    // A chunk needs at least its 8-byte header: a 4-byte tag and a 4-byte length.
    while (at + 8 <= bytes.size()) {
        const std::string tag = bytes.substr(at, 4);
        std::uint32_t length = 0;
        for (int i = 0; i < 4; ++i) {
            // The length is little-endian: the bytes 18 00 00 00 give 24.
            length |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 4 + i]))
                      << (8 * i);
        }
        // A payload that runs past the end of the bytes ends the reading instead of being cut
        // short.
        if (at + 8 + length > bytes.size()) {
            break;
        }
        std::string payload = bytes.substr(at + 8, length);
        // Tags beginning with 'U' (the record chunks) are stored plain, as MakeFile writes them.
        if (tag[0] != 'U') {
            std::string plain(length, '\0');
            if (cipher.Decrypt(payload.data(), static_cast<int>(length), plain.data(),
                               static_cast<int>(length), false) != 0) {
                break;
            }
            // The deciphered size may be smaller than the stored, padded one: a 24-byte payload of
            // a 17-byte pair gives back 17.
            plain.resize(static_cast<std::size_t>(cipher.GetLastLength()));
            payload = plain;
        }
        // These are the stored lengths, padding included, so header plus length steps from one
        // chunk to the next.
        if (lengths) {
            lengths->push_back(length);
        }
        chunks.push_back({tag, payload});
        at += 8 + length;
    }
    return chunks;
}

// Unlike TPrefsFolders, it leaves "installkey" unset, so each test picks the install key's source.
class Prefs : public ::testing::Test {
protected:
    void SetUp() override {
        ClearSettings();
        ClearKnownFiles();
        ClearSaveNotices();
        fs::create_directories(mTemp.Path() / "user");
        fs::create_directories(mTemp.Path() / "run");
        SetFolderRoots(str((mTemp.Path() / "user").c_str()), str(), str());
        mOldFolder = fs::current_path();
        fs::current_path(mTemp.Path() / "run");
        SetSetting("encryptionkey", kPrefsKey);
    }
    void TearDown() override {
        fs::current_path(mOldFolder);
        SetFolderRoots(str(), str(), str());
        ClearKnownFiles();
        ClearSettings();
        ClearSaveNotices();
    }

    void WritePrefs(const std::string& bytes) { mTemp.Write("user/prefs.dat", bytes); }
    std::string ReadPrefs() const { return mTemp.Read("user/prefs.dat"); }
    // install.txt is looked for in the run folder, which SetUp makes the current folder.
    void WriteInstallTxt(const std::string& text) { mTemp.Write("run/install.txt", text); }

    testing_fixtures::TempDir mTemp;
    fs::path mOldFolder;
};

// The default "<default>" tells a missing key apart from a value stored empty.
std::string Get(const TPrefs& prefs, const char* key, int user) {
    return prefs.GetString(str(key), str("<default>"), user).CStr();
}

// Writing user 5 creates records up to it: the count becomes 6, and users 2 to 4 exist but hold
// nothing. The last argument false leaves the file unwritten.
TEST_F(Prefs, GrowsToTheUserWritten) {
    TPrefs prefs(true);
    prefs.SetString("name", "Ann", 0, false);
    prefs.SetString("name", "Bob", 1, false);
    EXPECT_EQ(prefs.GetUserCount(), 2);
    EXPECT_EQ(Get(prefs, "name", 5), "<default>");
    prefs.SetString("name", "Cy", 5, false);
    EXPECT_EQ(prefs.GetUserCount(), 6);
    EXPECT_EQ(Get(prefs, "name", 5), "Cy");
    EXPECT_EQ(Get(prefs, "name", 3), "<default>");
    EXPECT_EQ(Get(prefs, "name", 1), "Bob");
    // Nothing was saved.
    EXPECT_FALSE(fs::exists(mTemp.Path() / "user/prefs.dat"));
}

// Writing the global record creates no user record, and user 0 does not see its values.
TEST_F(Prefs, MinusOneIsTheGlobalRecord) {
    TPrefs prefs(true);
    EXPECT_EQ(prefs.GetUserCount(), 0);
    prefs.SetString("curuser", "Ann", -1, false);
    EXPECT_EQ(Get(prefs, "curuser", -1), "Ann");
    EXPECT_EQ(prefs.GetUserCount(), 0);
    EXPECT_EQ(Get(prefs, "curuser", 0), "<default>");
}

// The install key from the setting is lower-cased before it is written.
TEST_F(Prefs, SetIntWritesTheWholeFile) {
    SetSetting("installkey", "C:\\Games\\MARIVELL");
    TPrefs prefs(true);
    prefs.SetInt("soundlevel", 500, 0, true);
    std::vector<std::uint32_t> lengths;
    const std::vector<Chunk> chunks = ReadFile(ReadPrefs(), &lengths);
    ASSERT_EQ(chunks.size(), 5u);
    const std::string key = "c:\\games\\marivell";
    // Both IKEY chunks carry the same key: the first names the current install key, the second
    // opens that key's section. USER 0 is the global record and USER 1 is user 0, so the pair for
    // user 0 follows USER 1.
    EXPECT_EQ(chunks[0].tag, "IKEY");
    EXPECT_EQ(chunks[0].plain, Text0(key));
    EXPECT_EQ(chunks[1].tag, "IKEY");
    EXPECT_EQ(chunks[1].plain, Text0(key));
    EXPECT_EQ(chunks[2].tag, "USER");
    EXPECT_EQ(chunks[2].plain, std::string("\0\0", 2));
    EXPECT_EQ(chunks[3].tag, "USER");
    EXPECT_EQ(chunks[3].plain, std::string("\1\0", 2));
    EXPECT_EQ(chunks[4].tag, "KVPR");
    // A pair is a two-byte little-endian key length that counts the zero (11 for "soundlevel"),
    // then the key and the value, each zero-terminated: 2 + 11 + 4 = 17 bytes.
    EXPECT_EQ(chunks[4].plain, std::string("\x0b\0soundlevel\0"
                                           "500\0",
                                           17));
    // 18 bytes of key text pad to 24; 17 bytes of pair to 24; the user chunks stay 2 bytes.
    EXPECT_EQ(lengths, (std::vector<std::uint32_t>{24, 24, 2, 2, 24}));
    // Five 8-byte headers, three enciphered 24-byte payloads and two 2-byte record payloads: 40 +
    // 72 + 4 = 116 bytes.
    EXPECT_EQ(ReadPrefs().size(), 5 * 8 + 24 * 3 + 2 * 2u);

    TPrefs again(true);
    EXPECT_EQ(again.GetInt("soundlevel", 7, 0), 500);
    // A successful save leaves no temporary behind.
    EXPECT_FALSE(fs::exists(mTemp.Path() / "user/prefs.dat.new"));
}

// A save the disk refuses (its temporary leads to a full device) keeps the old file and fails;
// it is told once a run, in the log and on standard error, and waits to be shown on screen with
// the file's path.
TEST_F(Prefs, ASaveTheDiskRefusesKeepsTheOldFileAndIsToldOnce) {
    TPrefs prefs(true);
    prefs.SetInt("soundlevel", 500, 0, true);
    const std::string before = ReadPrefs();
    const fs::path temporary = mTemp.Path() / "user/prefs.dat.new";
    testing_fixtures::TempDir logs;
    SetLogFolder(logs.Path().c_str());
    testing::internal::CaptureStderr();
    for (int i = 0; i < 2; ++i) {
        // create_symlink throws when the name already exists, so the second round needs the failed
        // save to have removed its temporary.
        fs::create_symlink("/dev/full", temporary);
        prefs.SetInt("soundlevel", 300 + i, 0, false);
        // -1 for a failed save; the previous file must stay byte for byte.
        EXPECT_EQ(prefs.Save(), -1);
        EXPECT_EQ(ReadPrefs(), before);
    }
    const TSaveNotice notice = TakeSaveNotice();
    // The notice was taken before this save, so what it holds shows the failure even though this
    // save succeeds.
    EXPECT_EQ(prefs.Save(), 0);
    // 301 is the last value the loop set (300 + 1), written by the good save.
    EXPECT_EQ(TPrefs(true).GetInt("soundlevel", 7, 0), 301);
    // Another store of the same run failing later is not told again.
    fs::create_symlink("/dev/full", temporary);
    // A second store fails the same way, yet standard error holds the message once and the log
    // finds no second copy.
    EXPECT_EQ(TPrefs(true).Save(), -1);
    const std::string error = testing::internal::GetCapturedStderr();
    SetLogFolder("");
    const std::string path = (mTemp.Path() / "user/prefs.dat").string();
    const std::string told =
        "TPrefs: " + path +
        " could not be written; what changed since it was last saved is not kept";
    EXPECT_EQ(error, told + "\n");
    const std::string log = logs.Read("logfile.txt");
    const size_t at = log.find(told);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(told, at + 1), std::string::npos) << log;
    ASSERT_EQ(notice.mFailed.size(), 1u);
    EXPECT_STREQ(notice.mFailed[0].mName.CStr(), "user:prefs.dat");
    EXPECT_EQ(notice.mFailed[0].mPath, path);
}

TEST_F(Prefs, ChunkOrderAcrossInstallKeys) {
    // Under the current key "other", the file holds no section; "zeta" has a record with its pairs
    // out of order; "alpha" and the repeated "other" are keys with no records. The setting "Other"
    // is lower-cased to match.
    WritePrefs(MakeFile({Ikey("other"), Ikey("zeta"), User(0), Kvpr("b", Text0("2")),
                         Kvpr("a", Text0("1")), Ikey("alpha"), Ikey("other")}));
    SetSetting("installkey", "Other");
    TPrefs prefs(true);
    prefs.SetString("name", "Ann", 0, true);
    const std::vector<Chunk> chunks = ReadFile(ReadPrefs());
    std::vector<std::string> seen;
    for (const Chunk& c : chunks) {
        std::string plain = c.plain;
        if (c.tag == "USER") {
            // A record chunk is shown by its low index byte.
            plain = std::to_string(static_cast<unsigned char>(plain[0]));
        } else if (c.tag == "KVPR") {
            // A pair is shown without its two-byte key length.
            plain = plain.substr(2);
        }
        seen.push_back(c.tag + ":" + plain);
    }
    // The current key first; then every key in byte order, records in index order, keys in byte
    // order. "alpha" had no user chunk, so it never became a section.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "IKEY:" + Text0("other"), "IKEY:" + Text0("other"), "USER:0", "USER:1",
                        "KVPR:" + Text0("name") + Text0("Ann"), "IKEY:" + Text0("zeta"), "USER:0",
                        "KVPR:" + Text0("a") + Text0("1"), "KVPR:" + Text0("b") + Text0("2")}));
}

TEST_F(Prefs, AnEmptyStoreWritesOneInstallKey) {
    struct Case {
        const char* installTxt; // null: no file
        const char* setting;    // null: not set
        const char* fileKey;    // null: no prefs.dat; else its only chunk
        const char* expected;
    };
    // No source at all gives "unknown"; a setting is lower-cased; an empty install.txt defers to
    // the key in prefs.dat, lower-cased; install.txt with no prefs.dat keeps its case.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "unknown"},
        {nullptr, "C:\\Games", nullptr, "c:\\games"},
        {"", "elsewhere", "FromFile", "fromfile"},
        {"MixedCase", "elsewhere", nullptr, "MixedCase"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ClearSettings();
        SetSetting("encryptionkey", kPrefsKey);
        if (c.setting) {
            SetSetting("installkey", c.setting);
        }
        fs::remove(mTemp.Path() / "run/install.txt");
        if (c.installTxt) {
            WriteInstallTxt(c.installTxt);
        }
        fs::remove(mTemp.Path() / "user/prefs.dat");
        if (c.fileKey) {
            WritePrefs(MakeFile({Ikey(c.fileKey)}));
        }
        TPrefs prefs(true);
        // An empty store's save writes only the current install key, since no section holds a
        // record.
        prefs.Save();
        const std::vector<Chunk> chunks = ReadFile(ReadPrefs());
        ASSERT_EQ(chunks.size(), 1u);
        EXPECT_EQ(chunks[0].tag, "IKEY");
        EXPECT_EQ(chunks[0].plain, Text0(c.expected));
        // The payload is padded to the next multiple of 8 above its size, so at least one byte is
        // always added: "unknown" plus its zero is 8 bytes and pads to 16, so the file is 24
        // bytes.
        EXPECT_EQ(ReadPrefs().size(), 8 + 8 * ((std::string(c.expected).size() + 1) / 8 + 1));
    }
}

TEST_F(Prefs, InstallKeySources) {
    struct Case {
        const char* installTxt; // null: no file
        const char* setting;    // null: not set
        const char* fileKey;    // the first IKEY of prefs.dat
        const char* expected;
    };
    // The file's first key "zzz" is never taken while install.txt is absent. It is taken only when
    // install.txt is present but empty, as in the last case, where it is "FromFile". An empty
    // setting counts as no setting.
    const Case cases[] = {
        {"ABC", "elsewhere", "zzz", "abc"},
        {nullptr, "C:\\Games\\Marivell", "zzz", "c:\\games\\marivell"},
        {nullptr, nullptr, "zzz", "unknown"},
        {nullptr, "", "zzz", "unknown"},
        {"", "elsewhere", "FromFile", "fromfile"}, // an empty install.txt defers to the file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ClearSettings();
        SetSetting("encryptionkey", kPrefsKey);
        if (c.setting) {
            SetSetting("installkey", c.setting);
        }
        fs::remove(mTemp.Path() / "run/install.txt");
        if (c.installTxt) {
            WriteInstallTxt(c.installTxt);
        }
        WritePrefs(MakeFile(
            {Ikey(c.fileKey), Ikey(c.expected), User(0), User(1), Kvpr("name", Text0("found"))}));
        TPrefs prefs(false);
        EXPECT_EQ(Get(prefs, "name", 0), "found");
        EXPECT_EQ(prefs.GetUserCount(), 1);
    }
}

TEST_F(Prefs, SectionKeysFromTheFileAreLowerCased) {
    WriteInstallTxt("ABC");
    // Both the install key read from install.txt and the section key from the file are
    // lower-cased, so "ABC" meets "ABC".
    WritePrefs(MakeFile({Ikey("ABC"), Ikey("ABC"), User(0), Kvpr("name", Text0("Ann"))}));
    TPrefs prefs(false);
    EXPECT_EQ(Get(prefs, "name", -1), "Ann");
}

TEST_F(Prefs, WithoutAFileInstallTxtKeepsItsCase) {
    WriteInstallTxt("MixedCase");
    TPrefs prefs(true);
    prefs.SetString("name", "Ann", -1, true);
    const std::vector<Chunk> chunks = ReadFile(ReadPrefs());
    ASSERT_GE(chunks.size(), 2u);
    // With no prefs.dat to defer to, install.txt's text is written as the current key unchanged.
    EXPECT_EQ(chunks[0].plain, Text0("MixedCase"));
    // Read back, the key is lower-cased on both sides and the value is found.
    TPrefs again(false);
    EXPECT_EQ(Get(again, "name", -1), "Ann");
}

TEST_F(Prefs, ReaderLimitsAndOddChunks) {
    struct Case {
        const char* what;
        std::vector<Chunk> chunks;
        int userCount;
        const char* key;
        int user;
        const char* expected;
    };
    // Record indexes: USER n is user n - 1, and USER 0 is the global record read at -1.
    const Case cases[] = {
        {"index 1024 accepted",
         [] {
             // USER 0 to USER 1024 make 1024 users, and the pair after USER 1024 belongs to user
             // 1023.
             std::vector<Chunk> chunks{Ikey("k"), Ikey("k")};
             for (unsigned i = 0; i <= 1024; ++i) {
                 chunks.push_back(User(i));
             }
             chunks.push_back(Kvpr("x", Text0("y")));
             return chunks;
         }(),
         1024, "x", 1023, "y"},
        {"index 1025 is refused with its pairs",
         {Ikey("k"), Ikey("k"), User(0), Kvpr("x", Text0("before")), User(1025),
          Kvpr("x", Text0("after"))},
         0,
         "x",
         -1,
         "before"},
        {"empty key", {Ikey("k"), Ikey("k"), User(0), Kvpr("", Text0("v"))}, 0, "", -1, "v"},
        {"pair before any user chunk goes to record 0",
         {Ikey("k"), Ikey("k"), Kvpr("x", Text0("y"))},
         0,
         "x",
         -1,
         "y"},
        {"pair after an install key whose section names no record",
         {Ikey("k"), Ikey("other"), User(0), User(1), Ikey("k"), Kvpr("x", Text0("y"))},
         0,
         "x",
         -1,
         "<default>"},
        {"index past the chunks that could have made the records before it",
         {Ikey("k"), Ikey("k"), User(0), Kvpr("x", Text0("global")), User(3),
          Kvpr("x", Text0("user 2"))},
         0,
         "x",
         2,
         "<default>"},
        {"index past a damaged record chunk",
         {Ikey("k"),
          Ikey("k"),
          User(0),
          Kvpr("x", Text0("global")),
          {"USER", "\1"},
          User(2),
          Kvpr("x", Text0("user 1"))},
         2,
         "x",
         1,
         "user 1"},
        {"value of no bytes", {Ikey("k"), Ikey("k"), User(0), Kvpr("x", "")}, 0, "x", -1, ""},
        {"value without its zero byte",
         {Ikey("k"), Ikey("k"), User(0), Kvpr("x", "abc")},
         0,
         "x",
         -1,
         "abc"},
        {"pairs after an unknown tag have no record",
         {Ikey("k"), Ikey("k"), User(0), {"QQQQ", "zz"}, Kvpr("x", Text0("y"))},
         0,
         "x",
         -1,
         "<default>"},
        {"pair shorter than its key",
         {Ikey("k"), Ikey("k"), User(0), {"KVPR", std::string("\x09\0ab", 4)}},
         0,
         "ab",
         -1,
         "<default>"},
        {"user chunk of one byte",
         {Ikey("k"), Ikey("k"), {"USER", "\1"}, Kvpr("x", Text0("y"))},
         0,
         "x",
         -1,
         "<default>"},
        {"first chunk not a key",
         {User(0), Ikey("k"), User(0), Kvpr("x", Text0("y"))},
         0,
         "x",
         -1,
         "y"},
        {"user index lower than the one before",
         {Ikey("k"), Ikey("k"), User(0), Kvpr("x", Text0("global")), User(1), User(0),
          Kvpr("x", Text0("damaged"))},
         1,
         "x",
         -1,
         "global"},
    };
    // Each case is read by a store that does not save, so no case rewrites or sets aside the file
    // the next one writes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearKnownFiles();
        SetSetting("installkey", "k");
        WritePrefs(MakeFile(c.chunks));
        TPrefs prefs(false);
        EXPECT_EQ(prefs.GetUserCount(), c.userCount);
        EXPECT_EQ(Get(prefs, c.key, c.user), c.expected);
    }
}

TEST_F(Prefs, DamagedFilesKeepWhatCanBeRead) {
    // The current key, its section, and the global record with the pairs "a" and "b".
    const std::string good =
        MakeFile({Ikey("k"), Ikey("k"), User(0), Kvpr("a", Text0("1")), Kvpr("b", Text0("2"))});
    // The last pair built alone; the "zero length" case, which expects "b" to be read, shows these
    // bytes match the tail of the good file.
    const std::string lastPair = MakeFile({Kvpr("b", Text0("2"))});
    // An empty KVPR chunk inserted before the last pair; the reader passes over it and still finds
    // "b".
    std::string zeroLength =
        good.substr(0, good.size() - lastPair.size()) + "KVPR" + std::string(4, '\0') + lastPair;
    // A header whose length bytes 01 00 40 00 read as 0x00400001 (4,194,305), followed by the last
    // pair's payload. That length is past the limit, so "b" is lost and "a" is kept.
    std::string tooLong = good.substr(0, good.size() - lastPair.size()) + "KVPR" +
                          std::string("\x01\x00\x40\x00", 4) + lastPair.substr(8);
    struct Case {
        const char* what;
        std::string bytes;
        const char* a;
        const char* b;
    };
    // "cut inside a header" keeps 5 bytes of the last chunk's header: its tag and one length byte.
    // A file under another key deciphers to nothing, so neither pair is read.
    const Case cases[] = {
        {"whole", good, "1", "2"},
        {"cut inside the last chunk", good.substr(0, good.size() - 3), "1", "<default>"},
        {"cut inside a header", good.substr(0, good.size() - lastPair.size() + 5), "1",
         "<default>"},
        {"zero length", zeroLength, "1", "2"},
        {"length above the limit", tooLong, "1", "<default>"},
        {"under another key",
         MakeFile({Ikey("k"), Ikey("k"), User(0), Kvpr("a", Text0("1"))}, "another key"),
         "<default>", "<default>"},
        {"not a preferences file", std::string(100, 'x'), "<default>", "<default>"},
        {"empty", "", "<default>", "<default>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearKnownFiles();
        SetSetting("installkey", "k");
        WritePrefs(c.bytes);
        TPrefs prefs(false);
        EXPECT_EQ(Get(prefs, "a", -1), c.a);
        EXPECT_EQ(Get(prefs, "b", -1), c.b);
    }
}

// Three players as the game stores them, one byte of one player's chunks zeroed: start-up
// (load, then a saving setter) and quit must keep the two other players and the global record,
// and the file as it was must be kept beside it.
TEST_F(Prefs, DamageInOnePlayerKeepsTheOthers) {
    const char* const names[] = {"Ann", "Bob", "Cyd"};
    SetSetting("installkey", "k");
    {
        // The store's own file for three players and a global "curuser", with pairs in key order,
        // so "name" is each player's first pair.
        TPrefs prefs(true);
        prefs.SetString("curuser", "Bob", -1, false);
        for (int user = 0; user < 3; ++user) {
            prefs.SetString("name", names[user], user, false);
            prefs.SetInt("soundlevel", 10 + user, user, false);
        }
        prefs.Save();
    }
    const std::string good = ReadPrefs();
    std::vector<std::uint32_t> lengths;
    // Offsets come from the stored lengths; the assertion that they sum to the file's size checks
    // the walk.
    const std::vector<Chunk> chunks = ReadFile(good, &lengths);
    // Offsets of each player's "USER" chunk and of its first "KVPR" chunk.
    std::vector<std::size_t> userAt;
    std::size_t at = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i].tag == "USER") {
            userAt.push_back(at);
        }
        at += 8 + lengths[i];
    }
    ASSERT_EQ(at, good.size());
    // Four record chunks: the global record and the three players; a player's own chunk is the
    // entry after the global one.
    ASSERT_EQ(userAt.size(), 4U);
    struct Place {
        const char* what;
        std::size_t offset; // from the player's "USER" chunk
    };
    // "USER" is 10 bytes long; the pair's header and payload follow.
    const Place places[] = {
        {"user tag", 0},
        {"user length", 4},
        {"user index", 8},
        {"pair tag", 10},
        {"pair length", 14},
        {"pair payload start", 18},
        {"pair payload end", 10 + 8 + lengths[3] - 1},
    };
    testing_fixtures::TempDir logs;
    SetLogFolder(logs.Path().c_str());
    for (int damaged = 0; damaged < 3; ++damaged) {
        for (const Place& place : places) {
            SCOPED_TRACE(std::string(names[damaged]) + ", " + place.what);
            std::string bytes = good;
            const std::size_t offset = userAt[static_cast<std::size_t>(damaged) + 1] + place.offset;
            // The byte must not already be zero, or zeroing it would damage nothing.
            ASSERT_NE(bytes[offset], '\0');
            bytes[offset] = '\0';
            WritePrefs(bytes);
            fs::remove(mTemp.Path() / "user/prefs.dat.bad");
            {
                // A saving start followed by a saving setter: the load keeps what it can, sets the
                // file aside and writes the rest back.
                TPrefs start(true);
                start.SetString("curuser", "Bob", -1, true);
            }
            TPrefs after(false);
            EXPECT_EQ(Get(after, "curuser", -1), "Bob");
            for (int user = 0; user < 3; ++user) {
                if (user == damaged) {
                    continue;
                }
                // A damaged "USER" chunk may leave the record empty, never renumber the others.
                EXPECT_EQ(Get(after, "name", user), names[user]);
                EXPECT_EQ(after.GetInt("soundlevel", -1, user), 10 + user);
            }
            // The kept copy is the damaged file as it was before the rewrite.
            EXPECT_EQ(mTemp.Read("user/prefs.dat.bad"), bytes);
        }
    }
    SetLogFolder("");
    const std::string log = logs.Read("logfile.txt");
    const std::string kept = (mTemp.Path() / "user/prefs.dat.bad").string();
    // Both files by their real paths.
    EXPECT_NE(log.find("TPrefs: " + (mTemp.Path() / "user/prefs.dat").string() +
                       " is damaged; the players that could be read are kept, the file as it was "
                       "is saved as " +
                       kept),
              std::string::npos)
        << log;
}

// The program keeps its folders in Windows form; the log names the kept copy by its path on the
// disk.
TEST_F(Prefs, TheKeptCopyIsNamedByItsPathOnTheDisk) {
    // The user folder is given in Windows form, yet the logged path must be the disk's own.
    SetFolderRoots(str(standin::ToWindowsPath((mTemp.Path() / "user").string()).c_str()), str(),
                   str());
    SetSetting("installkey", "k");
    // Seven bytes that cannot hold a chunk header, so a saving start sets them aside.
    WritePrefs("damaged");
    testing_fixtures::TempDir logs;
    SetLogFolder(logs.Path().c_str());
    { TPrefs prefs(true); }
    SetLogFolder("");
    const std::string log = logs.Read("logfile.txt");
    EXPECT_NE(log.find("the file as it was is saved as " +
                       (mTemp.Path() / "user/prefs.dat.bad").string() + "\r\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(mTemp.Read("user/prefs.dat.bad"), "damaged");
}

// A damaged file is set aside once, under a name that replaces no earlier copy, and the sound
// file takes its place at once: the next start meets no damage.
TEST_F(Prefs, EachDamageIsSetAsideOnceUnderANameOfItsOwn) {
    SetSetting("installkey", "k");
    testing_fixtures::TempDir logs;
    SetLogFolder(logs.Path().c_str());
    const std::string sound =
        MakeFile({Ikey("k"), Ikey("k"), User(0), User(1), Kvpr("name", Text0("Ann"))});
    struct Case {
        const char* what;
        std::string bytes;
        const char* copy; // null: nothing set aside
    };
    // The third damage skips "prefs.dat.bad3", which holds another file written before the starts,
    // and takes the next free name.
    const Case starts[] = {
        {"first damage", "damaged once", "prefs.dat.bad"},
        {"the sound file written in its place", "", nullptr},
        {"second damage", sound + "junk after the players", "prefs.dat.bad2"},
        {"after it", "", nullptr},
        {"third damage, its name taken by another file", "damaged thrice", "prefs.dat.bad4"},
    };
    mTemp.Write("user/prefs.dat.bad3", "the player's own");
    for (const Case& c : starts) {
        SCOPED_TRACE(c.what);
        // An empty entry reuses the file the previous start wrote in place of the damaged one.
        if (!c.bytes.empty()) {
            WritePrefs(c.bytes);
        }
        { TPrefs prefs(true); }
        const TSaveNotice notice = TakeSaveNotice();
        if (c.copy == nullptr) {
            EXPECT_TRUE(notice.mSetAside.empty());
            continue;
        }
        EXPECT_EQ(mTemp.Read(std::string("user/") + c.copy), c.bytes);
        ASSERT_EQ(notice.mSetAside.size(), 1u);
        EXPECT_STREQ(notice.mSetAside[0].mName.CStr(), "user:prefs.dat");
        EXPECT_EQ(notice.mSetAside[0].mCopy, (mTemp.Path() / "user" / c.copy).string());
        // Written anew at once, with what could be read.
        const std::vector<Chunk> chunks = ReadFile(ReadPrefs());
        ASSERT_FALSE(chunks.empty());
        EXPECT_EQ(chunks[0].tag, "IKEY");
        // Only the damage with a sound head keeps Ann; junk after the players does not cost the
        // players before it.
        EXPECT_EQ(Get(TPrefs(false), "name", 0),
                  c.bytes == sound + "junk after the players" ? "Ann" : "<default>");
    }
    EXPECT_EQ(mTemp.Read("user/prefs.dat.bad"), "damaged once");
    EXPECT_EQ(mTemp.Read("user/prefs.dat.bad3"), "the player's own");
    SetLogFolder("");
    const std::string log = logs.Read("logfile.txt");
    EXPECT_NE(log.find("TPrefs: " + (mTemp.Path() / "user/prefs.dat").string() +
                       " is damaged; the players that could be read are kept, the file as it was "
                       "is saved as " +
                       (mTemp.Path() / "user/prefs.dat.bad2").string()),
              std::string::npos)
        << log;
}

// With every name a copy could take already taken, nothing is overwritten: neither a copy nor the
// damaged file, whose saves are refused and told.
TEST_F(Prefs, WhenEveryCopyNameIsTakenTheDamagedFileIsNotRewritten) {
    SetSetting("installkey", "k");
    // Copy names run "prefs.dat.bad", then "prefs.dat.bad2" and upward to the last allowed number;
    // all are taken here.
    for (int copy = 1; copy <= kMaxSetAsideCopies; ++copy) {
        mTemp.Write("user/prefs.dat.bad" + (copy == 1 ? std::string() : std::to_string(copy)),
                    "earlier");
    }
    WritePrefs("damaged");
    testing::internal::CaptureStderr();
    {
        TPrefs prefs(true);
        prefs.SetString("name", "Ann", 0, true);
        // Saving over the damaged file is refused while it has not been set aside, so the store's
        // save fails.
        EXPECT_EQ(prefs.Save(), -1);
    }
    const std::string error = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadPrefs(), "damaged");
    EXPECT_EQ(mTemp.Read("user/prefs.dat.bad"), "earlier");
    // Neither the first nor the last name taken is overwritten, and no name past them is made.
    EXPECT_EQ(mTemp.Read("user/prefs.dat.bad99"), "earlier");
    EXPECT_FALSE(fs::exists(mTemp.Path() / "user/prefs.dat.bad100"));
    EXPECT_NE(error.find("is damaged and could not be set aside"), std::string::npos) << error;
    const TSaveNotice notice = TakeSaveNotice();
    EXPECT_TRUE(notice.mSetAside.empty());
    ASSERT_EQ(notice.mFailed.size(), 1u);
    EXPECT_STREQ(notice.mFailed[0].mName.CStr(), "user:prefs.dat");
}

// A link to a device, a FIFO or a folder under the file's name is no preferences file: the start
// neither waits on it nor reads without end. It is set aside itself (moved, never opened) and the
// store starts anew with the sound file in its place. Loaded in a copy of the process, so that a
// start that hangs or dies fails the test instead.
TEST_F(Prefs, WhatIsNotARegularFileIsSetAsideAndTheStoreGoesOn) {
    testing_fixtures::TempDir logs;
    SetLogFolder(logs.Path().c_str());
    const fs::path file = mTemp.Path() / "user/prefs.dat";
    const fs::path copy = mTemp.Path() / "user/prefs.dat.bad";
    // Each case makes something under the file's name that is not a regular file; leftovers are
    // removed first so each case starts alone.
    for (const storedfile_test::TNotAFile& c : storedfile_test::NotAFileCases()) {
        SCOPED_TRACE(c.what);
        fs::remove_all(copy);
        fs::remove(file);
        c.make(file);
        // Run in a child process with a limit of 10, so a start that waits on a FIFO or reads a
        // device without end fails this case instead of hanging the run.
        const int result = testing_fixtures::RunForked(
            [&] {
                TPrefs prefs(true);
                const TSaveNotice notice = TakeSaveNotice();
                // Distinct results tell the failures apart: 2 for a wrong or missing notice, 3 for
                // records found where the store should start anew.
                if (notice.mSetAside.size() != 1 || notice.mSetAside[0].mCopy != copy.string()) {
                    return 2;
                }
                return prefs.GetUserCount() == 0 ? 0 : 3;
            },
            10);
        EXPECT_EQ(result, 0);
        // What was moved keeps its kind at the copy's name, which shows it was moved rather than
        // read and copied.
        EXPECT_TRUE(c.isIt(copy));
        // Not read while it is not a file: a link to a device would read without end.
        if (!fs::is_regular_file(fs::symlink_status(file))) {
            ADD_FAILURE() << "not set aside";
            continue;
        }
        // The file written anew holds one chunk: the current install key of an empty store.
        EXPECT_EQ(ReadFile(ReadPrefs()).size(), 1u);
    }
    SetLogFolder("");
    const std::string log = logs.Read("logfile.txt");
    EXPECT_NE(log.find("TPrefs: " + file.string() + " is not a regular file; it is set aside as " +
                       copy.string() + " and the preferences start anew"),
              std::string::npos)
        << log;
}

// A file far larger than any real one, whose players come first and junk (here: a hole of zero
// bytes) after: the players are read from the part below the bound, the file as it was is set
// aside whole (moved, not copied), and the sound file takes its place.
TEST_F(Prefs, AHugeFileGivesThePlayersBeforeItsBound) {
    SetSetting("installkey", "k");
    {
        TPrefs prefs(true);
        prefs.SetString("name", "Ann", 0, false);
        prefs.SetString("name", "Bob", 1, false);
        // A value of 100000 bytes gives the file some size before the zeros that follow.
        prefs.SetString("gGlobalPlayerInfo", std::string(100000, 'p').c_str(), 1, true);
    }
    const std::string players = ReadPrefs();
    const std::uintmax_t huge = 200u << 20;
    // Extending the file fills the new bytes with zeros, so the players' chunks come first and the
    // zeros follow.
    fs::resize_file(mTemp.Path() / "user/prefs.dat", huge);
    // The bound must lie below the file's size, or nothing here passes it.
    ASSERT_GT(huge, kStoredFileBound);
    testing_fixtures::TempDir logs;
    SetLogFolder(logs.Path().c_str());
    {
        TPrefs prefs(true);
        EXPECT_EQ(prefs.GetUserCount(), 2);
        EXPECT_EQ(Get(prefs, "name", 1), "Bob");
    }
    SetLogFolder("");
    const std::string log = logs.Read("logfile.txt");
    EXPECT_NE(log.find("TPrefs: " + (mTemp.Path() / "user/prefs.dat").string() +
                       " is damaged (it goes on past the 64 MB that are read); the players that "
                       "could be read are kept, the file as it was is saved as " +
                       (mTemp.Path() / "user/prefs.dat.bad").string()),
              std::string::npos)
        << log;
    // The copy keeps the full 200 MB, so the file was moved rather than copied up to the bound.
    EXPECT_EQ(fs::file_size(mTemp.Path() / "user/prefs.dat.bad"), huge);
    std::ifstream kept(mTemp.Path() / "user/prefs.dat.bad", std::ios::binary);
    std::string head(players.size(), '\0');
    kept.read(head.data(), static_cast<std::streamsize>(head.size()));
    EXPECT_EQ(head, players);
    // Rewritten at once: the next start meets no damage.
    ASSERT_EQ(fs::file_size(mTemp.Path() / "user/prefs.dat"), players.size());
    // The rewritten file matches the first save byte for byte, since it holds the same records.
    EXPECT_EQ(ReadPrefs(), players);
    TPrefs again(false);
    EXPECT_EQ(Get(again, "gGlobalPlayerInfo", 1), std::string(100000, 'p'));
}

TEST_F(Prefs, WholeFilesAreNotKeptAside) {
    SetSetting("installkey", "k");
    // An empty file and a whole file are both sound: a saving start and a save set neither aside.
    for (const std::string& bytes :
         {std::string(), MakeFile({Ikey("k"), Ikey("k"), User(0), Kvpr("a", Text0("1"))})}) {
        WritePrefs(bytes);
        TPrefs prefs(true);
        prefs.Save();
        EXPECT_FALSE(fs::exists(mTemp.Path() / "user/prefs.dat.bad"));
    }
    // Saving disabled writes nothing, not even the copy.
    WritePrefs("damaged");
    // A store that does not save makes no copy, even of damage.
    TPrefs prefs(false);
    EXPECT_FALSE(fs::exists(mTemp.Path() / "user/prefs.dat.bad"));
}

TEST_F(Prefs, RoundTripKeepsEveryInstallKey) {
    WritePrefs(MakeFile({Ikey("first"), Ikey("first"), User(0), Kvpr("name", Text0("Old"))}));
    SetSetting("installkey", "second");
    {
        TPrefs prefs(true);
        // The value is two-byte UTF-8 text; it must round-trip unchanged.
        prefs.SetString("curuser", "Zo\xc3\xab", -1, false);
        prefs.SetString("name", "Ann", 0, false);
        prefs.SetString("name", "Bob", 1, false);
        prefs.SetString("gGlobalPlayerInfo", std::string(5000, 'q').c_str(), 1, false);
        prefs.Save();
    }
    {
        TPrefs prefs(false);
        // The current key "second" has its own section; "first" is kept beside it.
        EXPECT_EQ(prefs.GetUserCount(), 2);
        EXPECT_EQ(Get(prefs, "curuser", -1), "Zo\xc3\xab");
        EXPECT_EQ(Get(prefs, "name", 1), "Bob");
        EXPECT_EQ(Get(prefs, "gGlobalPlayerInfo", 1), std::string(5000, 'q'));
    }
    // The setting is lower-cased, so "FIRST" finds the section written as "first". That section
    // has only its global record, so it has no users.
    SetSetting("installkey", "FIRST");
    TPrefs first(false);
    EXPECT_EQ(first.GetUserCount(), 0);
    EXPECT_EQ(Get(first, "name", -1), "Old");
}

TEST_F(Prefs, DeleteUserMovesLaterUsersDown) {
    TPrefs prefs(true);
    for (int user = 0; user < 3; ++user) {
        prefs.SetInt("uniq_id", 10 + user, user, false);
    }
    prefs.SetString("curuser", "kept", -1, false);
    // 3 is past the last user of three, and -1 and -2 are not users; none of them changes the
    // count.
    prefs.DeleteUser(3);
    prefs.DeleteUser(-1); // never the global record
    prefs.DeleteUser(-2);
    EXPECT_EQ(prefs.GetUserCount(), 3);
    // Deleting user 1 moves user 2 down to 1: its uniq_id 12 is now at index 1.
    prefs.DeleteUser(1);
    EXPECT_EQ(prefs.GetUserCount(), 2);
    EXPECT_EQ(prefs.GetInt("uniq_id", -1, 0), 10);
    EXPECT_EQ(prefs.GetInt("uniq_id", -1, 1), 12);
    EXPECT_EQ(Get(prefs, "curuser", -1), "kept");
    // Every write passed false, so nothing reached the disk.
    EXPECT_FALSE(fs::exists(mTemp.Path() / "user/prefs.dat"));
}

TEST_F(Prefs, GetIntReadsLikeAtoi) {
    TPrefs prefs(false);
    struct Case {
        const char* stored; // null: absent
        int expected;
    };
    // The cases run in order on one store, so the absent case must come first. An empty stored
    // value gives 0, not the default, and values past the int range clamp to INT_MAX and INT_MIN.
    const Case cases[] = {
        {nullptr, -7}, {"42", 42}, {" 42abc", 42},           {"abc", 0},
        {"-5", -5},    {"", 0},    {"99999999999", INT_MAX}, {"-99999999999", INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(absent)");
        if (c.stored) {
            prefs.SetString("musiclevel", c.stored, 0, false);
        }
        EXPECT_EQ(prefs.GetInt("musiclevel", -7, 0), c.expected);
    }
}

TEST_F(Prefs, RefusesWhatTheFileCannotHold) {
    TPrefs prefs(true);
    // kMaxUser is the last index a record may have, so the count becomes kMaxUser + 1.
    prefs.SetString("name", "Last", TPrefs::kMaxUser, false);
    EXPECT_EQ(prefs.GetUserCount(), TPrefs::kMaxUser + 1);
    // Past the last index, 65535, and negatives below -1 are all refused without changing the
    // count.
    for (int user : {TPrefs::kMaxUser + 1, 65535, -2, INT_MIN}) {
        prefs.SetString("name", "Lost", user, false);
        EXPECT_EQ(prefs.GetUserCount(), TPrefs::kMaxUser + 1) << user;
    }
    // A 4 MB value is refused, so nothing is stored under "big".
    prefs.SetString("big", std::string(0x400000, 'v').c_str(), 0, false);
    EXPECT_EQ(Get(prefs, "big", 0), "<default>");
    prefs.Save();
    TPrefs again(false);
    EXPECT_EQ(again.GetUserCount(), TPrefs::kMaxUser + 1);
    EXPECT_EQ(Get(again, "name", TPrefs::kMaxUser), "Last");
}

TEST_F(Prefs, SavingDisabledWritesNothing) {
    TPrefs prefs(false);
    // With saving off, a write that asks to save does not save, and Save still reports 0.
    prefs.SetString("name", "Ann", 0, true);
    EXPECT_EQ(prefs.Save(), 0);
    EXPECT_FALSE(fs::exists(mTemp.Path() / "user/prefs.dat"));
}

TEST_F(Prefs, LastWriterWins) {
    TPrefs a(true);
    TPrefs b(true);
    // Each saving write writes the whole store as that store holds it. b never loaded a's write,
    // so b's save leaves a's value out.
    a.SetString("name", "FromA", 0, true);
    b.SetString("soundoff", "1", -1, true);
    TPrefs c(false);
    EXPECT_EQ(Get(c, "soundoff", -1), "1");
    EXPECT_EQ(Get(c, "name", 0), "<default>");
}

TEST_F(Prefs, MissingKeyIsLogged) {
    testing_fixtures::TempDir logs;
    SetLogFolder(logs.Path().c_str());
    // Clearing the settings removes the encryption key the fixture set; the store logs the error
    // and still writes and reads its file.
    ClearSettings();
    {
        TPrefs prefs(true);
        prefs.SetString("name", "Ann", 0, true);
        TPrefs again(false);
        EXPECT_EQ(Get(again, "name", 0), "Ann");
    }
    SetLogFolder("");
    EXPECT_NE(logs.Read("logfile.txt")
                  .find(": ERROR: No encryption key set before TPrefs "
                        "construction!"),
              std::string::npos);
}

// The legacy text is zero-terminated, and sizeof includes that zero in what is enciphered.
const char kLegacyXml[] = "<><install qzinstallkey=\"Legacy\"><g name=\"Global\"/>"
                          "<u name=\"Zo\xc3\xab\" soundlevel=\"70\"/></install></>";
// XOR of the bytes above, each sign-extended into its lane of four.
const char kLegacyChecksum[] = "853244466";

// The keyed legacy file; a null checksum leaves out the "data2" element.
std::string LegacyEnciphered(const char* checksum) {
    TCipher cipher{str(kPrefsKey)};
    // Encrypt must report 0; the result is taken as a zero-terminated string for the attribute.
    char data[512];
    EXPECT_EQ(
        cipher.Encrypt(kLegacyXml, static_cast<int>(sizeof kLegacyXml), data, sizeof data, true),
        0);
    std::string file = std::string("<><data1 data=\"") + data + "\"/>";
    if (checksum) {
        file += std::string("<data2 data=\"") + checksum + "\"/>";
    }
    return file + "</>";
}

TEST_F(Prefs, ImportsTheLegacyXmlForm) {
    struct Case {
        const char* what;
        std::string file;
        bool keyed;
        bool imported;
    };
    // Only the right checksum imports a keyed file: a different one, a wrong one or a missing one
    // are each refused. A plain file with no key set imports without a checksum.
    const Case cases[] = {
        {"enciphered", LegacyEnciphered(kLegacyChecksum), true, true},
        {"checksum without sign extension", LegacyEnciphered("-841254350"), true, false},
        {"checksum mismatch", LegacyEnciphered("853244467"), true, false},
        {"missing checksum", LegacyEnciphered(nullptr), true, false},
        {"plain without a key", kLegacyXml, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearSettings();
        ClearKnownFiles();
        if (c.keyed) {
            SetSetting("encryptionkey", kPrefsKey);
        }
        // An empty install.txt defers to the file for the install key, here the one named in the
        // legacy text, so the imported records are read at the current key.
        WriteInstallTxt("");
        WritePrefs(c.file);
        fs::remove(mTemp.Path() / "user/prefs.dat.bad");
        {
            TPrefs prefs(true);
            EXPECT_EQ(Get(prefs, "name", -1), c.imported ? "Global" : "<default>");
            EXPECT_EQ(Get(prefs, "name", 0), c.imported ? "Zo\xc3\xab" : "<default>");
            EXPECT_EQ(prefs.GetInt("soundlevel", -1, 0), c.imported ? 70 : -1);
        }
        // What did not import is kept as it was before the file is rewritten.
        EXPECT_EQ(mTemp.Read("user/prefs.dat.bad"), c.imported ? "" : c.file);
        // Rewritten in the chunk form, with or without the imported records.
        const std::string rewritten = ReadPrefs();
        ASSERT_GE(rewritten.size(), 4u);
        // The rewritten file opens with a chunk header whose tag is readable text, so the first
        // four bytes show the chunk form.
        EXPECT_EQ(rewritten.substr(0, 4), "IKEY");
        TPrefs again(false);
        EXPECT_EQ(Get(again, "name", 0), c.imported ? "Zo\xc3\xab" : "<default>");
    }
}

TEST_F(Prefs, LegacyImportTakesInstallTxtFirst) {
    // install.txt's key takes the place of the one in the legacy text, so the records land in a
    // section other than the current one.
    WriteInstallTxt("Mine");
    WritePrefs(LegacyEnciphered(kLegacyChecksum));
    TPrefs prefs(true);
    // The imported records belong to "legacy"; the current install key is "mine".
    EXPECT_EQ(Get(prefs, "name", -1), "<default>");
    fs::remove(mTemp.Path() / "run/install.txt");
    // With install.txt removed, the setting is lower-cased to "legacy", the section that holds the
    // imported records.
    SetSetting("installkey", "LEGACY");
    TPrefs legacy(false);
    EXPECT_EQ(Get(legacy, "name", -1), "Global");
}

} // namespace
