// Whole-file saves: the order of the disk calls that lets a save survive a power cut, what a step
// that fails leaves behind, and the paths shown for files and folders.

#include "engine/core/filesave.h"

#include "engine/core/knownfiles.h"
#include "platform/win32/pathconv.h"
#include "tests/engine/core/filelayer_fixture.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace {

using testing::ElementsAre;

// Writes through the real disk and records each call, with the folder-relative paths; the step
// named in mFail fails instead of being made.
class TRecordingDisk final : public TSaveDisk {
public:
    TRecordingDisk(std::string root, std::string fail)
        : mRoot(std::move(root)), mFail(std::move(fail)) {}

    void* Open(const str& path) override {
        return Step("open " + Short(path)) ? RealSaveDisk().Open(path) : nullptr;
    }
    bool Write(void* file, const void* data, int size) override {
        return Step("write") && RealSaveDisk().Write(file, data, size);
    }
    bool Commit(void* file) override { return Step("commit") && RealSaveDisk().Commit(file); }
    bool Close(void* file) override {
        // The file is closed whatever this step answers.
        const bool closed = RealSaveDisk().Close(file);
        return Step("close") && closed;
    }
    bool Rename(const str& from, const str& to) override {
        return Step("rename " + Short(from) + " " + Short(to)) && RealSaveDisk().Rename(from, to);
    }
    bool CommitFolder(const str& folder) override {
        return Step("commit folder " + Short(folder)) && RealSaveDisk().CommitFolder(folder);
    }
    void Remove(const str& path) override {
        mCalls.push_back("remove " + Short(path));
        RealSaveDisk().Remove(path);
    }

    std::vector<std::string> mCalls;

private:
    bool Step(const std::string& call) {
        mCalls.push_back(call);
        return call.rfind(mFail, 0) != 0 || mFail.empty();
    }
    std::string Short(const str& path) const {
        const std::string posix = standin::ToPosixPath(path.CStr());
        return posix.rfind(mRoot, 0) == 0 ? "~" + posix.substr(mRoot.size()) : posix;
    }

    std::string mRoot;
    std::string mFail;
};

using FileSaveTest = FileLayerTest;

// The bytes reach the disk before the new name points at them, and the folder's new entry reaches
// it after the rename.
TEST_F(FileSaveTest, TheFileIsOnTheDiskBeforeTheRenameAndTheFolderAfterIt) {
    UseRoots();
    TRecordingDisk disk(Full(""), "");
    ASSERT_TRUE(SaveWholeFile("user:saves/prefs.dat", "new", 3, disk));
    EXPECT_THAT(disk.mCalls,
                ElementsAre("open ~user/saves/prefs.dat.new", "write", "commit", "close",
                            "rename ~user/saves/prefs.dat.new ~user/saves/prefs.dat",
                            "commit folder ~user/saves"));
    EXPECT_EQ(mDir.Read("user/saves/prefs.dat"), "new");
    EXPECT_FALSE(std::filesystem::exists(Full("user/saves/prefs.dat.new")));
}

// Each step that fails fails the save; up to the rename the old file stays as it was and the
// temporary file goes. A folder flush that fails comes after the rename: the file is new, but it
// may not survive a power cut, so the save still counts as failed.
TEST_F(FileSaveTest, AStepThatFailsFailsTheSave) {
    UseRoots();
    struct TCase {
        const char* step;
        const char* kept;
        std::vector<std::string> lastCalls;
    };
    const TCase cases[] = {
        {"open", "old", {"open ~user/prefs.dat.new"}},
        {"write", "old", {"write", "close", "remove ~user/prefs.dat.new"}},
        {"commit", "old", {"commit", "close", "remove ~user/prefs.dat.new"}},
        {"close", "old", {"commit", "close", "remove ~user/prefs.dat.new"}},
        {"rename",
         "old",
         {"rename ~user/prefs.dat.new ~user/prefs.dat", "remove ~user/prefs.dat.new"}},
        {"commit folder", "new", {"commit folder ~user"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.step);
        mDir.Write("user/prefs.dat", "old");
        TRecordingDisk disk(Full(""), c.step);
        EXPECT_FALSE(SaveWholeFile("user:prefs.dat", "new", 3, disk));
        EXPECT_EQ(mDir.Read("user/prefs.dat"), c.kept);
        EXPECT_FALSE(std::filesystem::exists(Full("user/prefs.dat.new")));
        ASSERT_GE(disk.mCalls.size(), c.lastCalls.size());
        EXPECT_EQ(std::vector<std::string>(
                      disk.mCalls.end() - static_cast<long>(c.lastCalls.size()), disk.mCalls.end()),
                  c.lastCalls);
    }
}

// On the real disk a full device refuses the bytes: the save fails and keeps the old file.
TEST_F(FileSaveTest, AFullDiskKeepsTheOldFile) {
    UseRoots();
    mDir.Write("user/prefs.dat", "old");
    std::filesystem::create_symlink("/dev/full", Full("user/prefs.dat.new"));
    EXPECT_FALSE(SaveWholeFile("user:prefs.dat", "new", 3));
    EXPECT_EQ(mDir.Read("user/prefs.dat"), "old");
    EXPECT_TRUE(SaveWholeFile("user:prefs.dat", "new", 3));
    EXPECT_EQ(mDir.Read("user/prefs.dat"), "new");
}

// Every path a person reads is the real one with '/': engine names that lead to the disk and the
// engine's own Windows-form paths alike; what leads nowhere on the disk stays as given.
TEST_F(FileSaveTest, ShownPathsAreTheRealOnes) {
    std::filesystem::create_directories(Full("User Data"));
    const std::string windowsRoot = standin::ToWindowsPath(Full("User Data"));
    SetFolderRoots(str(windowsRoot.c_str()), str(), str());
    static const char kMemory[] = "x";
    RegisterMemoryFile("cursor.png", kMemory, 1);
    const std::pair<std::string, std::string> cases[] = {
        {"user:prefs.dat", Full("User Data/prefs.dat")},
        {"USER:sub\\hiscore.dat", Full("User Data/sub/hiscore.dat")},
        {windowsRoot, Full("User Data")},
        {windowsRoot + "\\", Full("User Data") + "/"},
        {"cursor.png", "cursor.png"},
        {"plain", "plain"},
    };
    for (const auto& [name, shown] : cases) {
        EXPECT_EQ(DiskPathOf(str(name.c_str())), shown) << name;
    }
    RegisterMemoryFile("cursor.png", nullptr, 0);
}

} // namespace
