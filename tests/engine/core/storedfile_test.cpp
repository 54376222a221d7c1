/*
 * Tests reading stored files and setting them aside. Names like "user:data.dat" resolve under the
 * fixture's temporary folder, as User() builds them. Save notices are shared state, so the fixture
 * clears them on the way in and on the way out. That way each TakeSaveNotice sees only what its
 * own test reported. The reading test runs one table of cases, each against a fresh data.dat. The
 * setting-aside test runs in order, so each step depends on the copy names the earlier steps left
 * taken.
 */
#include "engine/core/storedfile.h"

#include "engine/core/savenotice.h"
#include "tests/engine/core/filelayer_fixture.h"
#include "tests/engine/core/notafile_cases.h"

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class StoredFile : public FileLayerTest {
protected:
    StoredFile() {
        UseRoots();
        ClearSaveNotices();
    }
    ~StoredFile() override { ClearSaveNotices(); }

    fs::path User(const std::string& name) const { return mDir.Path() / "user" / name; }

    static std::string Text(const std::vector<std::uint8_t>& bytes) {
        return {bytes.begin(), bytes.end()};
    }
};

TEST_F(StoredFile, ReadsOnlyRegularFilesAndNoMoreThanTheBound) {
    // With a bound of 16, a 16-byte file reads as kWhole. A 17-byte file reads as kCut and gives
    // back only its first 16 bytes.
    constexpr std::size_t kBound = 16;
    const std::string full(kBound, 'a');
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        TStoredFileRead read;
        std::string bytes;
    };
    std::vector<Case> cases = {
        {"missing", [](const fs::path&) {}, TStoredFileRead::kMissing, ""},
        {"empty", [this](const fs::path&) { mDir.Write("user/data.dat", ""); },
         TStoredFileRead::kWhole, ""},
        {"at the bound", [&](const fs::path&) { mDir.Write("user/data.dat", full); },
         TStoredFileRead::kWhole, full},
        {"one byte past it", [&](const fs::path&) { mDir.Write("user/data.dat", full + "b"); },
         TStoredFileRead::kCut, full},
        {"a link to a regular file",
         [this](const fs::path& at) {
             mDir.Write("elsewhere.dat", "linked");
             fs::create_symlink(mDir.Path() / "elsewhere.dat", at);
         },
         TStoredFileRead::kWhole, "linked"},
        {"a link to nothing",
         [this](const fs::path& at) { fs::create_symlink(mDir.Path() / "nowhere", at); },
         TStoredFileRead::kMissing, ""},
        // Taken for missing, it would be replaced by the next save.
        {"without write permission",
         [this](const fs::path& at) {
             mDir.Write("user/data.dat", "read-only");
             // The file can still be read, and it must read as kWhole. If it were taken for
             // missing, the next save would replace it.
             fs::permissions(at, fs::perms::owner_read);
         },
         TStoredFileRead::kWhole, "read-only"},
    };
    // Each not-a-file case is expected to give kNotAFile and leave the buffer empty.
    for (const storedfile_test::TNotAFile& c : storedfile_test::NotAFileCases()) {
        cases.push_back({c.what, c.make, TStoredFileRead::kNotAFile, ""});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(User("data.dat"));
        c.make(User("data.dat"));
        // The buffer starts non-empty, so every case also shows that ReadStoredFile replaces its
        // contents rather than appending to them.
        std::vector<std::uint8_t> bytes = {'x'};
        EXPECT_EQ(ReadStoredFile("user:data.dat", bytes, kBound), c.read);
        EXPECT_EQ(Text(bytes), c.bytes);
    }
}

// Each copy takes the first free name; none replaces another file, and what is moved is the name
// itself, never what a link points at.
TEST_F(StoredFile, SetsAsideUnderTheFirstFreeNameAndNeverReplaces) {
    // Because .bad2 already exists, the copies go to .bad, .bad3 and .bad4 in turn, and .bad2 is
    // never touched.
    mDir.Write("user/data.dat.bad2", "the player's own");
    const char* const expected[] = {"data.dat.bad", "data.dat.bad3", "data.dat.bad4"};
    for (const char* copy : expected) {
        SCOPED_TRACE(copy);
        mDir.Write("user/data.dat", copy);
        EXPECT_STREQ(SetAsideStoredFile("user:data.dat").CStr(),
                     (std::string("user:") + copy).c_str());
        // Still under its own name: a second name, not a move.
        EXPECT_EQ(mDir.Read("user/data.dat"), copy);
        EXPECT_EQ(mDir.Read(std::string("user/") + copy), copy);
        // Once the original name is removed, the copy is the only name left for those bytes. The
        // next write to data.dat then starts a new file.
        fs::remove(User("data.dat"));
        const TSaveNotice notice = TakeSaveNotice();
        ASSERT_EQ(notice.mSetAside.size(), 1u);
        EXPECT_STREQ(notice.mSetAside[0].mName.CStr(), "user:data.dat");
        EXPECT_EQ(notice.mSetAside[0].mCopy, User(copy).string());
    }
    EXPECT_EQ(mDir.Read("user/data.dat.bad2"), "the player's own");

    mDir.Write("target.dat", "pointed at");
    fs::create_symlink(mDir.Path() / "target.dat", User("data.dat"));
    // .bad through .bad4 are now taken, so the copy goes to .bad5. The link itself gets the second
    // name, and its target stays unchanged.
    EXPECT_STREQ(SetAsideStoredFile("user:data.dat").CStr(), "user:data.dat.bad5");
    EXPECT_TRUE(fs::is_symlink(User("data.dat.bad5")));
    EXPECT_EQ(mDir.Read("target.dat"), "pointed at");
    EXPECT_EQ(TakeSaveNotice().mSetAside.size(), 1u);
    fs::remove(User("data.dat"));

    // What takes no second name is moved, and can be put back while nothing took its place.
    fs::create_directories(User("data.dat") / "inside");
    bool moved = false;
    // A directory is moved instead, and the moved flag records that. Without the flag, a caller
    // could not tell whether the original name still exists.
    EXPECT_STREQ(SetAsideStoredFile("user:data.dat", &moved).CStr(), "user:data.dat.bad6");
    EXPECT_TRUE(moved);
    EXPECT_FALSE(fs::exists(User("data.dat")));
    // Putting the folder back empties .bad6 again, so the loop below can fill it.
    EXPECT_TRUE(PutBackStoredFile("user:data.dat", "user:data.dat.bad6"));
    EXPECT_TRUE(fs::is_directory(User("data.dat") / "inside"));
    EXPECT_FALSE(fs::exists(User("data.dat.bad6")));
    EXPECT_EQ(TakeSaveNotice().mSetAside.size(), 1u);
    fs::remove_all(User("data.dat"));

    // Every name taken: the file stays where it is.
    for (int copy = 6; copy <= kMaxSetAsideCopies; ++copy) {
        // Together with the earlier copies, this takes every name from .bad up to .bad followed by
        // kMaxSetAsideCopies.
        mDir.Write("user/data.dat.bad" + std::to_string(copy), "earlier");
    }
    mDir.Write("user/data.dat", "last");
    EXPECT_STREQ(SetAsideStoredFile("user:data.dat").CStr(), "");
    EXPECT_EQ(mDir.Read("user/data.dat"), "last");
    EXPECT_EQ(mDir.Read("user/data.dat.bad99"), "earlier");
    // A name that leads to no disk file has nothing to move.
    EXPECT_STREQ(SetAsideStoredFile("nowhere:data.dat").CStr(), "");
    // Neither failed setting aside added an entry to the notice.
    EXPECT_TRUE(TakeSaveNotice().mSetAside.empty());
}

} // namespace
