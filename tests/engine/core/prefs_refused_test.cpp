// A write the preferences store refuses (a key or value too long for the file, a user it cannot
// hold) is a save that failed: told on standard error and in the log, and shown as not kept even
// after a later save of the file succeeds, since that save does not hold it either.
#include "engine/core/prefs.h"

#include "engine/core/log.h"
#include "tests/engine/core/prefs_chunks.h"

#include <gtest/gtest.h>

#include <string>

namespace prefs_refused_test {
namespace {

namespace pc = prefs_chunks;

class PrefsRefused : public pc::TPrefsFolders {};

TEST_F(PrefsRefused, ARefusedWriteIsToldAndStaysToldThroughALaterGoodSave) {
    const std::string longKey(70000, 'k');
    const std::string longValue(0x400000, 'v');
    struct Case {
        const char* what;
        std::string key;
        std::string value;
        int user;
        std::string told;
    };
    const Case cases[] = {
        {"a value too long", "gGlobalPlayerInfo", longValue, 0,
         "TPrefs: key or value too long, \"gGlobalPlayerInfo\" not stored"},
        {"a key too long", longKey, "1", 0,
         "TPrefs: key or value too long, \"" + longKey.substr(0, 64) + "\" not stored"},
        {"a user past the last", "name", "Lost", TPrefs::kMaxUser + 1,
         "TPrefs: user 1024 is out of range, \"name\" not stored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearSaveNotices();
        testing_fixtures::TempDir logs;
        SetLogFolder(logs.Path().c_str());
        testing::internal::CaptureStderr();
        {
            TPrefs prefs(true);
            prefs.SetString(c.key.c_str(), c.value.c_str(), c.user, true);
            prefs.SetInt("soundlevel", 50, 0, true);
        }
        const std::string error = testing::internal::GetCapturedStderr();
        SetLogFolder("");
        EXPECT_EQ(error, c.told + "\n");
        EXPECT_NE(logs.Read("logfile.txt").find(c.told), std::string::npos);
        const TSaveNotice notice = TakeSaveNotice();
        ASSERT_EQ(notice.mFailed.size(), 1u);
        EXPECT_STREQ(notice.mFailed[0].mName.CStr(), "user:prefs.dat");
        EXPECT_EQ(notice.mFailed[0].mPath, UserFile("prefs.dat").string());
        // Shown once; the good save that follows then clears nothing that is still true.
        TPrefs(true).SetInt("soundlevel", 60, 0, true);
        EXPECT_FALSE(HasSaveNotice());
        EXPECT_EQ(TPrefs(false).GetInt("soundlevel", 0, 0), 60);
    }
}

} // namespace
} // namespace prefs_refused_test
