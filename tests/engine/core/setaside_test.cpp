// A stored file set aside stays under its own name until a sound file has replaced it: a save that
// fails right after the setting aside leaves the file as it was.
#include "engine/core/prefs.h"
#include "engine/core/qzhiscores.h"
#include "engine/core/storedfile.h"
#include "tests/engine/core/prefs_chunks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace setaside_test {
namespace {

namespace pc = prefs_chunks;
namespace fs = std::filesystem;

class SetAside : public pc::TPrefsFolders {};

TEST_F(SetAside, ASaveThatFailsAfterTheSettingAsideLeavesTheFileAsItWas) {
    const std::string players =
        pc::MakeFile({pc::Ikey("k"), pc::Ikey("k"), pc::User(0), pc::User(1),
                      pc::Kvpr("name", pc::Text0("Ann")), pc::User(2)});
    struct Case {
        const char* what;
        const char* file;
        std::string bytes; // empty: a folder
        std::function<void()> start;
    };
    const Case cases[] = {
        {"prefs.dat damaged", "prefs.dat", "damaged", [] { TPrefs prefs(true); }},
        {"prefs.dat with a nameless record", "prefs.dat", players,
         [] {
             // As the user manager leaves out a player without a name.
             TPrefs prefs(true);
             ASSERT_STREQ(prefs.KeepFileAside().CStr(), "user:prefs.dat.bad");
             prefs.DeleteUser(1);
             prefs.SetInt("curuser", 0, -1, true);
         }},
        {"prefs.dat a folder", "prefs.dat", "", [] { TPrefs prefs(true); }},
        {"hiscore.dat damaged", "hiscore.dat", "damaged", [] { TQzHiscores hiscores(true); }},
        {"hiscore.dat a folder", "hiscore.dat", "", [] { TQzHiscores hiscores(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearKnownFiles();
        const fs::path file = UserFile(c.file);
        const fs::path copy = UserFile(std::string(c.file) + ".bad");
        fs::remove_all(file);
        fs::remove_all(copy);
        if (c.bytes.empty()) {
            fs::create_directories(file / "inside");
        } else {
            Write(c.file, c.bytes);
        }
        fs::create_symlink("/dev/full", UserFile(std::string(c.file) + ".new"));
        c.start();
        if (c.bytes.empty()) {
            EXPECT_TRUE(fs::is_directory(file / "inside"));
        } else {
            EXPECT_EQ(Read(c.file), c.bytes);
            EXPECT_EQ(Read(std::string(c.file) + ".bad"), c.bytes);
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status(UserFile(std::string(c.file) + ".new"))));
    }
}

} // namespace
} // namespace setaside_test
