// What the preferences store builds from a file, and writes back, grows with the pairs the file
// holds, never with the sections or record numbers it names; and it never writes a file that its
// own reader would not take whole.
#include "engine/core/prefs.h"

#include "engine/core/storedfile.h"
#include "tests/engine/core/heapbound.h"
#include "tests/engine/core/prefs_chunks.h"
#include "tests/fixtures/childprocess.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace prefs_bounds_test {
namespace {

namespace pc = prefs_chunks;
namespace fs = std::filesystem;

std::string Sections(int count, const std::function<std::vector<pc::TChunk>(int)>& section) {
    std::vector<pc::TChunk> chunks;
    for (int i = 0; i < count; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "k%06d", i);
        chunks.push_back(pc::Ikey(key));
        for (pc::TChunk& c : section(i)) {
            chunks.push_back(std::move(c));
        }
    }
    return pc::MakeFile(chunks);
}

class PrefsBounds : public pc::TPrefsFolders {};

// Two players, then what a damaged or hostile file goes on with. The start keeps the players, sets
// the file aside, and builds and writes back no more than the pairs it read: the old reader made
// 1 025 records a section of the first three and compared whole 4 MB keys at every pair of the
// last, for minutes.
TEST_F(PrefsBounds, WhatIsBuiltAndWrittenGrowsWithThePairsNotWithTheNumbersNamed) {
    const std::string players = pc::MakeFile(
        {pc::Ikey("k"), pc::Ikey("k"), pc::User(0), pc::Kvpr("curuser", "1"), pc::User(1),
         pc::Kvpr("name", pc::Text0("Ann")), pc::User(2), pc::Kvpr("name", pc::Text0("Bob"))});
    // With its last byte and its zero byte, each fills one chunk.
    const std::string bigKey((4 << 20) - 16, 'i');
    struct Case {
        const char* what;
        std::string tail;
    };
    const Case cases[] = {
        {"sections of a key and record 1024",
         Sections(4000, [](int) { return std::vector<pc::TChunk>{pc::User(1024)}; })},
        {"sections of one pair without a record chunk, after a record 1024",
         pc::MakeFile({pc::Ikey("j"), pc::User(1024), pc::Kvpr("x", pc::Text0("y"))}) +
             Sections(4000,
                      [](int) { return std::vector<pc::TChunk>{pc::Kvpr("x", pc::Text0("y"))}; })},
        {"record numbers far past the records held",
         Sections(2000,
                  [](int) {
                      return std::vector<pc::TChunk>{pc::User(0), pc::Kvpr("x", pc::Text0("y")),
                                                     pc::User(1024), pc::Kvpr("x", pc::Text0("y"))};
                  })},
        {"sections without pairs",
         Sections(8000, [](int) { return std::vector<pc::TChunk>{pc::User(0)}; })},
        {"4 MB install keys differing in their last byte, then pairs",
         [&] {
             std::vector<pc::TChunk> chunks;
             for (char last : {'a', 'b', 'c'}) {
                 chunks.push_back(pc::Ikey(bigKey + last));
                 chunks.push_back(pc::User(0));
                 for (int i = 0; i < 3000; ++i) {
                     chunks.push_back(pc::Kvpr("p" + std::to_string(i), pc::Text0("v")));
                 }
             }
             return pc::MakeFile(chunks);
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearKnownFiles();
        fs::remove(UserFile("prefs.dat.bad"));
        const std::string file = players + c.tail;
        Write("prefs.dat", file);
        const long long budget = (2 << 20) + 4 * static_cast<long long>(file.size());
        const int result = heapbound::RunWithinHeap(
            static_cast<std::size_t>(budget),
            [] {
                TPrefs prefs(true);
                return prefs.GetUserCount() == 2 ? 0 : 1;
            },
            20);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(Read("prefs.dat.bad"), file);
        EXPECT_LE(Read("prefs.dat").size(), file.size());
        TPrefs after(false);
        EXPECT_EQ(after.GetUserCount(), 2);
        EXPECT_EQ(after.GetString("name", "", 0), str("Ann"));
        EXPECT_EQ(after.GetString("name", "", 1), str("Bob"));
    }
}

// A store that its reader would not take back whole (past the file's bound, an install key longer
// than any it reads, more pairs than it keeps) is not written, and the player is
// told; the file keeps what it had.
TEST_F(PrefsBounds, ASaveItsReaderWouldNotTakeWholeIsRefusedAndTold) {
    struct Case {
        const char* what;
        std::string installKey;
        std::string file; // "" for none
        int bigValues;    // values that each fill a chunk
        int smallPairs;   // pairs of the global record
    };
    const Case cases[] = {
        {"an install key longer than the reader takes", std::string(5000, 'k'), "", 0, 0},
        {"more than the file's bound", "k", "", static_cast<int>(kStoredFileBound >> 22) + 1, 0},
        {"more pairs than the reader keeps", "k", "", 0, static_cast<int>(TPrefs::kMaxPairs) + 1},
    };
    const std::string big((4 << 20) - 64, 'v');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearSaveNotices();
        ClearKnownFiles();
        fs::remove(UserFile("prefs.dat"));
        if (!c.file.empty()) {
            Write("prefs.dat", c.file);
        }
        SetSetting("installkey", c.installKey.c_str());
        TPrefs prefs(true);
        for (int user = 0; user < c.bigValues; ++user) {
            prefs.SetString("gGlobalPlayerInfo", big.c_str(), user, false);
        }
        for (int pair = 0; pair < c.smallPairs; ++pair) {
            prefs.SetString(str::FromFormat("p%d", pair), "1", -1, false);
        }
        testing::internal::CaptureStderr();
        EXPECT_EQ(prefs.Save(), -1);
        const std::string error = testing::internal::GetCapturedStderr();
        EXPECT_NE(error.find("than the store reads back"), std::string::npos) << error;
        EXPECT_EQ(fs::exists(UserFile("prefs.dat")), !c.file.empty());
        EXPECT_EQ(Read("prefs.dat"), c.file);
        const TSaveNotice notice = TakeSaveNotice();
        ASSERT_EQ(notice.mFailed.size(), 1u);
        EXPECT_STREQ(notice.mFailed[0].mName.CStr(), "user:prefs.dat");
    }
}

} // namespace
} // namespace prefs_bounds_test
