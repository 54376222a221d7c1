#include "platform/win32/shlobj.h"

#include "tests/fixtures/tempdir.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

std::string BackslashForm(const std::filesystem::path& path) {
    std::string text = path.string();
    for (char& c : text) {
        if (c == '/') {
            c = '\\';
        }
    }
    return text;
}

TEST(SHGetSpecialFolderPathA, FoldersLieBelowHome) {
    testing_fixtures::TempDir home(true);
    struct Case {
        int csidl;
        const char* below;
    };
    const Case cases[] = {
        {CSIDL_DESKTOP, "Desktop"},
        {CSIDL_APPDATA, ".local/share"},
        {CSIDL_COMMON_APPDATA, ".local/share/common"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.csidl);
        char path[MAX_PATH] = {};
        // Missing and not to be made: refused.
        EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, path, c.csidl, FALSE));
        ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, c.csidl, TRUE));
        EXPECT_EQ(std::string(path), BackslashForm(home.Path() / c.below));
        EXPECT_TRUE(std::filesystem::is_directory(home.Path() / c.below));
        // Present now: found without creating.
        EXPECT_TRUE(SHGetSpecialFolderPathA(nullptr, path, c.csidl, FALSE));
    }
}

// Without a home, or with one that can hold no folder, the folders are refused, and the reason
// says which way HOME fails, or which folder could not be made and why. The fixture puts HOME
// back.
TEST(SHGetSpecialFolderPathA, RefusesUnknownFoldersAndAHomeThatHoldsNone) {
    testing_fixtures::TempDir home(true);
    char path[MAX_PATH] = {};
    EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, path, 0x0005, TRUE));
    EXPECT_EQ(standin::NoHomeReason(), "");
    const std::string file = (home.Path() / "file").string();
    std::ofstream(file) << "not a folder";
    struct Case {
        const char* what;
        const char* home; // null: unset
        const char* reason;
        std::string refused; // the folder that could not be made
        int error;
    };
    const Case cases[] = {
        {"unset", nullptr, "HOME not set", "", 0},
        {"empty", "", "HOME not set", "", 0},
        {"relative", "relative/home", "HOME is not an absolute path", "", 0},
        // A folder of the kernel's, where nothing can be made.
        {"/proc", "/proc", "", "/proc/.local", ENOENT},
        {"a file", file.c_str(), "", file, ENOTDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.home == nullptr) {
            unsetenv("HOME");
        } else {
            setenv("HOME", c.home, 1);
        }
        for (const BOOL create : {FALSE, TRUE}) {
            EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_APPDATA, create));
            EXPECT_EQ(standin::NoHomeReason(), c.reason);
            std::string refused = "before";
            EXPECT_EQ(standin::SpecialFolderRefusal(&refused), c.error);
            // Not made, the first missing folder is the one looked for.
            EXPECT_EQ(refused,
                      create || c.error == 0 ? c.refused : std::string(c.home) + "/.local/share");
        }
    }
    // A success forgets the refusal.
    setenv("HOME", home.Path().c_str(), 1);
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_APPDATA, TRUE));
    std::string refused = "before";
    EXPECT_EQ(standin::SpecialFolderRefusal(&refused), 0);
    EXPECT_EQ(refused, "");
}

} // namespace
