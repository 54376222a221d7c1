// What the player is told about saves the disk refused: once a run on standard error and in the
// log, once on screen, and nothing untrue once a later save kept what the failed one missed.

#include "engine/core/savenotice.h"

#include "engine/core/knownfiles.h"
#include "engine/core/log.h"
#include "tests/fixtures/tempdir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class SaveNoticeTest : public ::testing::Test {
protected:
    SaveNoticeTest() {
        ClearSaveNotices();
        ClearKnownFiles();
        SetFolderRoots(str(mDir.Path().c_str()), str(), str());
        SetLogFolder(mLogs.Path().c_str());
    }
    ~SaveNoticeTest() override {
        SetLogFolder(nullptr);
        SetFolderRoots(str(), str(), str());
        ClearKnownFiles();
        ClearSaveNotices();
    }

    // The names of the failed saves the next look at the notice shows.
    static std::vector<std::string> Shown() {
        std::vector<std::string> names;
        for (const TSaveNotice::TFailedSave& failed : TakeSaveNotice().mFailed) {
            names.emplace_back(failed.mName.CStr());
        }
        return names;
    }
    std::string Path(const char* name) const { return (mDir.Path() / name).string(); }

    testing_fixtures::TempDir mDir;
    testing_fixtures::TempDir mLogs;
};

TEST_F(SaveNoticeTest, EachFileIsToldOnceARunOnStandardErrorAndInTheLog) {
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        ReportFailedSave("user:prefs.dat", "prefs not kept");
        ReportFailedSave("user:hiscore.dat", "hiscores not kept");
        // A save that succeeds between two failures starts no new round of telling.
        ReportSucceededSave("user:prefs.dat");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "prefs not kept\nhiscores not kept\n");
    const std::string log = mLogs.Read("logfile.txt");
    for (const char* told : {"prefs not kept", "hiscores not kept"}) {
        const size_t at = log.find(told);
        EXPECT_NE(at, std::string::npos) << log;
        EXPECT_EQ(log.find(told, at + 1), std::string::npos) << log;
    }
}

TEST_F(SaveNoticeTest, TheScreenShowsEachFailureOnceWithItsPath) {
    EXPECT_FALSE(HasSaveNotice());
    EXPECT_TRUE(TakeSaveNotice().IsEmpty());
    testing::internal::CaptureStderr();
    ReportFailedSave("user:hiscore.dat", "not kept");
    ReportFailedSave("user:hiscore.dat", "not kept");
    ReportFailedSave("user:prefs.dat", "not kept");
    EXPECT_TRUE(HasSaveNotice());
    const TSaveNotice notice = TakeSaveNotice();
    ASSERT_EQ(notice.mFailed.size(), 2u);
    EXPECT_EQ(notice.mFailed[0].mPath, Path("hiscore.dat"));
    EXPECT_EQ(notice.mFailed[1].mPath, Path("prefs.dat"));
    EXPECT_TRUE(notice.mUsedFolder.empty());
    EXPECT_FALSE(HasSaveNotice());
    // Shown once a run: failing again later is not shown again.
    ReportFailedSave("user:hiscore.dat", "not kept");
    EXPECT_TRUE(Shown().empty());
    testing::internal::GetCapturedStderr();
}

// A save that succeeds before the notice was shown kept what the failed one missed (each save
// writes the whole file): the notice would be untrue.
TEST_F(SaveNoticeTest, ASaveThatSucceedsBeforeTheNoticeShowsTakesItBack) {
    testing::internal::CaptureStderr();
    ReportFailedSave("user:hiscore.dat", "not kept");
    ReportFailedSave("user:prefs.dat", "not kept");
    ReportSucceededSave("user:hiscore.dat");
    EXPECT_EQ(Shown(), std::vector<std::string>{"user:prefs.dat"});
    testing::internal::GetCapturedStderr();
}

TEST_F(SaveNoticeTest, TheFolderWrittenInsteadIsShownOnce) {
    ReportUsedFolder("/home/a/user", "/opt/game");
    TSaveNotice notice = TakeSaveNotice();
    EXPECT_EQ(notice.mRefusedFolder, "/home/a/user");
    EXPECT_EQ(notice.mUsedFolder, "/opt/game");
    ReportUsedFolder("/home/a/user", "/opt/game");
    EXPECT_FALSE(HasSaveNotice());
}

TEST_F(SaveNoticeTest, EachSettingAsideIsShownOnceWithItsCopy) {
    ReportSetAside("user:prefs.dat", "/home/a/prefs.dat.bad");
    ReportSetAside("gGlobalPlayerInfo", "/home/a/prefs.dat");
    // The same copy reported again (a second look at the same file) is the same news.
    ReportSetAside("user:prefs.dat", "/home/a/prefs.dat.bad");
    EXPECT_TRUE(HasSaveNotice());
    const TSaveNotice notice = TakeSaveNotice();
    ASSERT_EQ(notice.mSetAside.size(), 2u);
    EXPECT_EQ(std::string(notice.mSetAside[0].mName.CStr()), "user:prefs.dat");
    EXPECT_EQ(notice.mSetAside[0].mCopy, "/home/a/prefs.dat.bad");
    EXPECT_EQ(std::string(notice.mSetAside[1].mName.CStr()), "gGlobalPlayerInfo");
    ReportSetAside("user:prefs.dat", "/home/a/prefs.dat.bad");
    EXPECT_FALSE(HasSaveNotice());
    // A second damage is a copy of its own, and news again.
    ReportSetAside("user:prefs.dat", "/home/a/prefs.dat.bad2");
    EXPECT_EQ(TakeSaveNotice().mSetAside.size(), 1u);
}

} // namespace
