// The preferences store loads and saves any file it takes within the memory a start may use
// (200 MB, less the ~52 MB a start holds before it): a file of millions of small pairs is damage
// past the pairs a file of this store holds, and a whole file of the largest values is held once
// beside the file written back.
#include "engine/core/prefs.h"

#include "engine/core/savenotice.h"
#include "engine/core/storedfile.h"
#include "tests/engine/core/heapbound.h"
#include "tests/engine/core/prefs_bigfile.h"
#include "tests/engine/core/prefs_chunks.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace prefs_heap_test {
namespace {

namespace pc = prefs_chunks;
namespace fs = std::filesystem;

constexpr std::size_t kStartHeap = std::size_t{200 - 52} << 20;
constexpr std::size_t kProgress = (std::size_t{4} << 20) - 128;

class PrefsHeap : public pc::TPrefsFolders {};

TEST_F(PrefsHeap, TheLargestFilesLoadAndSaveWithinAStartsMemory) {
    struct Case {
        const char* what;
        std::string file;
        int players;
        bool setAside;
        std::size_t heap;
    };
    const Case cases[] = {
        // 64.8 MB: the old store held 550 MB of it, and wrote it all back. What a load holds of
        // the file is a window of two chunks, whatever the file's size: the pairs kept, the
        // window and the file written back stay within 24 MB.
        {"2.7 million pairs of 24 bytes", prefs_bigfile::ManySmallPairs(2700000, pc::kKey), 2, true,
         std::size_t{24} << 20},
        {"sixteen players with a 4 MB progress each",
         prefs_bigfile::BigValues(16, kProgress, pc::kKey), 16, false, kStartHeap},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LE(c.file.size(), kStoredFileBound);
        ClearKnownFiles();
        fs::remove(UserFile("prefs.dat.bad"));
        Write("prefs.dat", c.file);
        const int result = heapbound::RunWithinHeap(
            c.heap,
            [&] {
                TPrefs prefs(true);
                if (prefs.GetUserCount() != c.players) {
                    return 1;
                }
                return prefs.Save() == 0 ? 0 : 2;
            },
            // Slow under ThreadSanitizer on a loaded machine: the bound is on the heap.
            240);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(fs::exists(UserFile("prefs.dat.bad")), c.setAside);
        if (!c.setAside) {
            // Written back as it was.
            EXPECT_TRUE(Read("prefs.dat") == c.file);
            continue;
        }
        TPrefs after(false);
        EXPECT_EQ(after.GetUserCount(), c.players);
        EXPECT_EQ(after.GetString("name", "", 1), str("Bob"));
        EXPECT_EQ(after.GetString("0000000", "", 1), str("0000"));
        EXPECT_EQ(after.GetString("0012345", "", 1), str("2345"));
    }
}

// The bounds on what a file holds: at them the file is read whole; past them the reading ends,
// what came before is kept, the file is set aside, and the store still takes a new setting.
TEST_F(PrefsHeap, PairsAndInstallKeysPastTheBoundsAreDamage) {
    struct Case {
        const char* what;
        std::string file;
        bool whole;
        const char* section; // an install key whose value "x" must have been read
    };
    // Three pairs come before the small ones.
    const std::size_t smallPairs = TPrefs::kMaxPairs - 3;
    const Case cases[] = {
        {"as many pairs as a file holds", prefs_bigfile::ManySmallPairs(smallPairs, pc::kKey), true,
         nullptr},
        {"one pair more", prefs_bigfile::ManySmallPairs(smallPairs + 1, pc::kKey), false, nullptr},
        {"as many other install keys as a file holds",
         pc::MakeFile(pc::Sections(TPrefs::kMaxSections)), true, "s063"},
        {"one install key more", pc::MakeFile(pc::Sections(TPrefs::kMaxSections + 1)), false,
         "s063"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearKnownFiles();
        ClearSaveNotices();
        fs::remove(UserFile("prefs.dat.bad"));
        Write("prefs.dat", c.file);
        {
            TPrefs prefs(true);
            if (!c.whole) {
                prefs.SetString("added", "1", 1, true);
            }
        }
        EXPECT_TRUE(TakeSaveNotice().mFailed.empty());
        EXPECT_EQ(fs::exists(UserFile("prefs.dat.bad")), !c.whole);
        if (c.section != nullptr) {
            EXPECT_EQ(TPrefs(false).GetString("added", "", 1), str(c.whole ? "" : "1"));
            SetSetting("installkey", c.section);
            EXPECT_EQ(TPrefs(false).GetString("x", "", -1), str(c.section));
            SetSetting("installkey", "k");
            continue;
        }
        TPrefs after(false);
        EXPECT_EQ(after.GetString("name", "", 1), str("Bob"));
        EXPECT_EQ(after.GetString("added", "", 1), str(c.whole ? "" : "1"));
        // Past the bound, room is left below it for the settings a player adds.
        EXPECT_EQ(after.GetString("0061436", "", 1), str("1436"));
        EXPECT_EQ(after.GetString("0065532", "", 1), str(c.whole ? "5532" : ""));
    }
}

} // namespace
} // namespace prefs_heap_test
