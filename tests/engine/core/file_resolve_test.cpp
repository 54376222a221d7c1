/*
 * Checks how engine names become disk paths, and the folder helpers around them. BuildKnownFiles
 * scans the fixture's temporary tree into a map whose keys are lower-cased with '/' but which
 * keeps each real path. ResolveName looks names up in that map, honours exclusion lists, and maps
 * root prefixes such as "user:" and "::". It refuses names that climb out of their root. The tests
 * also cover prefix walks over the map, the directory iterator, and the data, desktop and
 * full-path helpers, which write Windows-form paths into caller buffers.
 */
#include "engine/core/diriterator.h"
#include "engine/core/file.h"
#include "engine/core/filescan.h"
#include "engine/core/folders.h"
#include "engine/core/knownfiles.h"
#include "engine/core/settings.h"

#include "tests/engine/core/filelayer_fixture.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Turns the engine str into std::string so EXPECT_EQ can compare it with literals; an empty result
// means the name did not resolve, and mustExist defaults to the reading case.
std::string Resolve(const char* name, bool mustExist = true) {
    return ResolveName(str(name), mustExist).CStr();
}

using ResolveTest = FileLayerTest;

TEST_F(ResolveTest, AssetKeysIgnoreCaseButKeepTheRealPath) {
    mDir.Write("assets/Scripts/MainLoop.lua", "x");
    // The map is built from what is on disk when this runs, so the file must be written first.
    BuildKnownFiles();
    const std::string path = "assets/Scripts/MainLoop.lua";
    struct Case {
        const char* name;
        std::string expected;
    };
    // The leading "assets" folder is accepted in any case and with either separator; a bare
    // folder, a bare file name or a run-together prefix finds nothing.
    const Case cases[] = {
        {"scripts/mainloop.lua", path},
        {"SCRIPTS/MAINLOOP.LUA", path},
        {"scripts\\mainloop.lua", ""}, // keys use '/'
        {"assets/scripts/mainloop.lua", path},
        {"Assets\\scripts/mainloop.lua", path},
        {"assetsXscripts/mainloop.lua", ""},
        {"assets", ""},
        {"mainloop.lua", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Resolve(c.name), c.expected);
    }
    // FileOpen looks the name up by the same case-folded key, so reading the one byte 'x' shows
    // the real mixed-case path was opened.
    TFile* file = FileOpen("Scripts/MainLoop.LUA", 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(FileGetc(file), 'x');
    FileClose(file);
}

TEST_F(ResolveTest, ListFileExcludesKeysAndDashStarEmptiesTheList) {
    // CR LF, tab and spaces all split names; "-*" clears the names before it, "sub" names a
    // folder, and a root-prefixed name can be listed too.
    mDir.Write("final.txt", "a.txt\r\n-*\tb.txt  sub\nuser:secret.txt\n");
    mDir.Write("assets/a.txt", "");
    mDir.Write("assets/b.txt", "");
    mDir.Write("assets/d.txt", "");
    mDir.Write("assets/sub/c.txt", "");
    // The file under user/ is written after the roots are set and before the scan, so it enters
    // the map under "user:".
    UseRoots();
    mDir.Write("user/secret.txt", "");
    BuildKnownFiles();

    EXPECT_NE(Resolve("a.txt"), ""); // listed before the "-*"
    EXPECT_EQ(Resolve("b.txt"), "");
    EXPECT_EQ(Resolve("sub/c.txt"), ""); // a folder key leaves out its whole subtree
    EXPECT_NE(Resolve("d.txt"), "");
    // b.txt, sub and user:secret.txt: 3 names, since a.txt went with the "-*".
    EXPECT_EQ(ExcludedNames().size(), 3u);
    // Root names: excluded when they must exist, resolved for writing.
    EXPECT_EQ(Resolve("user:secret.txt"), "");
    // With mustExist false the exclusion is not consulted and the name maps straight into the user
    // root.
    EXPECT_EQ(Resolve("user:secret.txt", false), Full("user") + "/secret.txt");
}

TEST_F(ResolveTest, FirstPeekReadsItsOwnListAndOversizedListsAreIgnored) {
    mDir.Write("final.txt", "a.txt");
    mDir.Write("firstpeek.txt", "b.txt");
    mDir.Write("assets/a.txt", "");
    mDir.Write("assets/b.txt", "");
    // In first-peek mode firstpeek.txt supplies the list, so final.txt's a.txt is not excluded.
    SetFirstPeek(true);
    BuildKnownFiles();
    EXPECT_NE(Resolve("a.txt"), "");
    EXPECT_EQ(Resolve("b.txt"), "");

    Reset();
    // A list of 100005 bytes is dropped whole rather than read in part, so even its first name
    // stays resolvable.
    mDir.Write("final.txt", "a.txt" + std::string(100000, ' '));
    BuildKnownFiles();
    EXPECT_NE(Resolve("a.txt"), "");
    EXPECT_TRUE(ExcludedNames().empty());
}

TEST_F(ResolveTest, ParseAssetListAddsAndRemoves) {
    // The second argument chooses add (true) or remove (false); names are stored lower-cased, and
    // removing one that is absent, like "missing", changes nothing.
    ParseAssetList(str("A.TXT b.txt c.txt"), true);
    ParseAssetList(str("b.txt\tmissing"), false);
    EXPECT_EQ(ExcludedNames(), (std::set<str>{str("a.txt"), str("c.txt")}));
    ParseAssetList(str("  -*  "), true);
    EXPECT_TRUE(ExcludedNames().empty());
}

TEST_F(ResolveTest, RootNames) {
    UseRoots();
    mDir.Write("user/Profile.DAT", "");
    mDir.Write("common/shared.xml", "");
    mDir.Write("plain.txt", "");
    struct Case {
        const char* name;
        bool mustExist;
        std::string expected;
    };
    // The root prefix matches in any case, and a name made for writing keeps the case it was
    // given; "::" is the working folder itself.
    const Case cases[] = {
        {"user:Profile.DAT", true, Full("user") + "/Profile.DAT"},
        {"user:new.dat", true, ""},
        {"user:New.dat", false, Full("user") + "/New.dat"},
        {"COMMON:shared.xml", true, Full("common") + "/shared.xml"},
        {"desktop:shot.png", false, Full("desktop") + "/shot.png"},
        {"::plain.txt", true, "plain.txt"},
        {"::plain.txt", false, "plain.txt"},
        {"::missing.txt", false, ""}, // "::" needs a readable file even for writing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.mustExist ? " must exist" : ""));
        EXPECT_EQ(Resolve(c.name, c.mustExist), c.expected);
    }
    // A resolved root name is remembered under its lower-cased key.
    EXPECT_EQ(KnownFiles().count(str("user:new.dat")), 1u);
    // The remembered entry answers a later must-exist lookup in another case, and it returns
    // New.dat as first spelled, though no such file was ever written.
    EXPECT_EQ(Resolve("user:NEW.DAT"), Full("user") + "/New.dat");
}

TEST_F(ResolveTest, NamesThatClimbOutOfTheirRootAreRefused) {
    UseRoots();
    mDir.Write("outside.txt", "");
    mDir.Write("user/inside.txt", "");
    // Parent steps that leave the root with either separator, absolute paths with either
    // separator, and a drive-letter path. Each is refused for reading, for writing, and by
    // FileOpen in write mode.
    const char* refused[] = {
        "user:../outside.txt",  "user:a/../../outside.txt",
        "user:..\\outside.txt", "common:..",
        "desktop:x/../../y",    "::../outside.txt",
        "::/etc/passwd",        "::\\etc\\passwd",
        "user:/etc/passwd",     "::C:\\x",
    };
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Resolve(name, true), "");
        EXPECT_EQ(Resolve(name, false), "");
        EXPECT_EQ(FileOpen(name, kModeWriteBinary), nullptr);
    }
    // Dots that are not a parent step are ordinary names.
    EXPECT_EQ(Resolve("user:..inside", false), Full("user") + "/..inside");
    // "..y" is an ordinary name, but the "../" after it is a real parent step, and it is refused
    // even though it would only climb back inside the root.
    EXPECT_EQ(Resolve("user:x/..y/../inside.txt", false), "");
    // outside.txt exists in the working folder, so "::" finds it.
    EXPECT_NE(Resolve("::outside.txt"), "");
}

// Without UseRoots the prefixes have no folder, so nothing maps, even for writing.
TEST_F(ResolveTest, UnsetRootsResolveNothing) {
    EXPECT_EQ(Resolve("user:prefs.dat", false), "");
    EXPECT_EQ(FileOpen("user:prefs.dat", kModeWriteBinary), nullptr);
}

// Each call yields the key after the previous one under the prefix until it answers false; the cap
// of 20 keeps a walk that never ends from hanging the test.
std::vector<std::string> Walk(const char* prefix, bool recurse) {
    std::vector<std::string> keys;
    str name;
    while (FindNextKnownFile(str(prefix), &name, recurse) && keys.size() < 20) {
        keys.emplace_back(name.CStr());
    }
    return keys;
}

TEST_F(ResolveTest, FindNextKnownFileWalksOneLevelOrTheWholeTree) {
    for (const char* key : {"a.qzmod.dll", "b/c.txt", "b/d/e.txt", "common:f.qzmod", "user:x.qzmod",
                            "user:sub/y.txt", "z.txt"}) {
        // The keys go straight into the map with no scan, and the path "somewhere" is never
        // opened.
        KnownFiles()[str(key)] = TKnownFile{str("somewhere"), TFileSource::kDisk};
    }
    using V = std::vector<std::string>;
    struct Case {
        const char* prefix;
        bool recurse;
        V keys;
    };
    // Without recursion only keys with no further '/' after the prefix are returned; prefixes
    // match in any case, and the results come in key order.
    const Case cases[] = {
        // The empty prefix is the assets tree only: nothing under "user:" or "common:".
        {"", false, V{"a.qzmod.dll", "z.txt"}},
        {"", true, V{"a.qzmod.dll", "b/c.txt", "b/d/e.txt", "z.txt"}},
        {"user:", false, V{"user:x.qzmod"}},
        {"USER:", true, V{"user:sub/y.txt", "user:x.qzmod"}},
        {"b/", false, V{"b/c.txt"}},
        {"b/", true, V{"b/c.txt", "b/d/e.txt"}},
        {"q", true, V{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.prefix) + (c.recurse ? " recurse" : ""));
        EXPECT_EQ(Walk(c.prefix, c.recurse), c.keys);
    }
}

using ScanTest = FileLayerTest;

TEST_F(ScanTest, UserAndCommonFoldersAreScannedUnderTheirRoots) {
    UseRoots();
    mDir.Write("assets/UI/Main.XML", "");
    // The .svn folder is passed over by the scan, so its entries file has no key below.
    mDir.Write("assets/.svn/entries", "");
    mDir.Write("user/Strings.xml", "");
    mDir.Write("user/Saves/Slot1.sav", "");
    mDir.Write("common/display.xml", "");
    BuildKnownFiles();

    const TKnownFileMap& map = KnownFiles();
    std::vector<std::string> keys;
    // The map iterates in key order, so the root-prefixed keys sort among the asset keys.
    for (const auto& [key, known] : map) {
        keys.emplace_back(key.CStr());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"common:display.xml", "ui/main.xml",
                                              "user:saves/slot1.sav", "user:strings.xml"}));
    // Asset paths stay relative to the working folder, while root paths are full.
    EXPECT_EQ(std::string(map.at(str("ui/main.xml")).mPath.CStr()), "assets/UI/Main.XML");
    EXPECT_EQ(std::string(map.at(str("user:saves/slot1.sav")).mPath.CStr()),
              Full("user") + "/Saves/Slot1.sav");
}

TEST_F(ScanTest, FolderLinkLoopEnds) {
    UseRoots();
    mDir.Write("user/a.txt", "");
    // user/loop links back to user itself, so a scan that followed it without limit would never
    // end.
    std::filesystem::create_directory_symlink(Full("user"), Full("user/loop"));
    BuildKnownFiles();
    EXPECT_EQ(KnownFiles().count(str("user:a.txt")), 1u);
    // The link is followed at least twice before the scan stops.
    EXPECT_EQ(KnownFiles().count(str("user:loop/loop/a.txt")), 1u);
}

TEST_F(ScanTest, EmbeddedModeScansTheAssetsOnly) {
    UseRoots();
    mDir.Write("assets/a.txt", "");
    mDir.Write("user/b.txt", "");
    // With "activex" set to "1" only the assets are scanned; setting it back to "0" keeps it out
    // of later tests.
    SetSetting(str("activex"), str("1"));
    BuildKnownFiles();
    SetSetting(str("activex"), str("0"));
    EXPECT_EQ(KnownFiles().size(), 1u);
    EXPECT_EQ(KnownFiles().count(str("a.txt")), 1u);
}

TEST_F(ScanTest, DirIteratorListsEntriesWithoutDots) {
    mDir.Write("dir/b.txt", "");
    mDir.Write("dir/a/inner.txt", "");
    // The folder name is given here with a trailing '/', and at 247 without one; both list the
    // same entries.
    TDirIterator listing((Full("dir") + "/").c_str());
    std::vector<std::string> names;
    str name;
    bool isFolder = false;
    while (listing.Next(&name, &isFolder)) {
        names.push_back(std::string(name.CStr()) + (isFolder ? "/" : ""));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a/", "b.txt"}));
    // Once the listing is done, Next keeps answering false.
    EXPECT_FALSE(listing.Next(&name, &isFolder));

    listing.Open(Full("dir").c_str());
    // With no isFolder out-parameter, folders are skipped and only files come back.
    ASSERT_TRUE(listing.Next(&name, nullptr)); // folders passed over
    EXPECT_STREQ(name.CStr(), "b.txt");
    EXPECT_FALSE(listing.Next(&name, nullptr));
    // Opening null leaves nothing to list.
    listing.Open(nullptr);
    EXPECT_FALSE(listing.Next(&name, &isFolder));
}

using FolderTest = FileLayerTest;

// The folder helpers answer with '\\' separators, so expected paths are converted the same way.
std::string WindowsForm(const std::string& path) {
    std::string text = path;
    for (char& c : text) {
        if (c == '/') {
            c = '\\';
        }
    }
    return text;
}

TEST_F(FolderTest, DataFolderFitsItsBufferExactlyOrReportsTheSize) {
    // An empty publisher setting leaves the fixed publisher folder seen in expected.
    SetSetting(str("publisher"), str());
    const std::string appData = WindowsForm(Full(".local/share")) + "\\";
    const std::string expected = appData + "Kelvane\\Game\\";
    // The text plus its NUL.
    const int need = static_cast<int>(expected.size()) + 1;

    // One byte past need holds a '#' sentinel that no call may overwrite.
    std::vector<char> buffer(static_cast<size_t>(need) + 1, '#');
    // One byte short: nothing past the buffer is touched, the size needed comes back.
    EXPECT_EQ(GetDataFolder(false, "Game", buffer.data(), need - 1), need);
    EXPECT_EQ(buffer[static_cast<size_t>(need) - 1], '#');
    // The short call still fills the buffer with the root part, NUL-terminated inside need-1
    // bytes.
    EXPECT_EQ(std::string(buffer.data()), appData);

    // With exactly need bytes the whole path fits, the call answers 0, and the folder is created
    // on disk.
    EXPECT_EQ(GetDataFolder(false, "Game", buffer.data(), need), 0);
    EXPECT_EQ(std::string(buffer.data()), expected);
    EXPECT_EQ(buffer[static_cast<size_t>(need)], '#');
    EXPECT_TRUE(std::filesystem::is_directory(Full(".local/share/Kelvane/Game")));

    // A null name or a null buffer answers -1 instead of a size.
    EXPECT_EQ(GetDataFolder(false, nullptr, buffer.data(), need), -1);
    EXPECT_EQ(GetDataFolder(false, "Game", nullptr, need), -1);
}

TEST_F(FolderTest, DataFolderUsesThePublisherAndTheCommonRoot) {
    SetSetting(str("publisher"), str("Maker"));
    char buffer[MAX_PATH];
    // true picks the common root, and the publisher setting replaces the fixed publisher folder.
    EXPECT_EQ(GetDataFolder(true, "Game", buffer, MAX_PATH), 0);
    // Reset before the checks so that a failed expectation cannot leave the setting to later
    // tests.
    SetSetting(str("publisher"), str());
    EXPECT_EQ(std::string(buffer), WindowsForm(Full(".local/share/common")) + "\\Maker\\Game\\");
    EXPECT_TRUE(std::filesystem::is_directory(Full(".local/share/common/Maker/Game")));
}

// A data folder that cannot be made (a file where the publisher's folder would be) is a failure
// the caller hears of, not a path to a folder that is not there, with the folder and why.
TEST_F(FolderTest, ADataFolderThatCannotBeMadeIsAFailure) {
    SetSetting(str("publisher"), str());
    std::filesystem::create_directories(Full(".local/share"));
    // A plain file where the publisher folder must go makes creating it fail.
    std::ofstream(Full(".local/share/Kelvane")) << "in the way";
    char buffer[MAX_PATH] = {};
    TDataFolderFailure failure;
    // -1 and not a size: failure names the first folder that could not be made, the one blocked by
    // the file.
    EXPECT_EQ(GetDataFolder(false, "Game", buffer, MAX_PATH, &failure), -1);
    EXPECT_FALSE(std::filesystem::exists(Full(".local/share/Kelvane/Game")));
    EXPECT_EQ(failure.mFolder, Full(".local/share/Kelvane"));
    EXPECT_EQ(failure.mWhy, "Not a directory");
    // Too long a path for the buffer is no folder either.
    std::filesystem::remove(Full(".local/share/Kelvane"));
    // A positive answer is the size needed, and failure carries the full game folder with the
    // reason.
    EXPECT_GT(GetDataFolder(false, "Game", buffer, 8, &failure), 0);
    EXPECT_EQ(failure.mFolder, Full(".local/share/Kelvane/Game"));
    EXPECT_EQ(failure.mWhy, "File name too long");
}

TEST_F(FolderTest, DesktopFolderIsAlwaysTerminated) {
    const std::string expected = WindowsForm(Full("Desktop")) + "\\";
    const int length = static_cast<int>(expected.size());
    // The '#' one byte past the text shows the NUL is never written beyond the given size.
    std::vector<char> buffer(static_cast<size_t>(length) + 1, '#');
    // Room for the text but not its NUL.
    EXPECT_EQ(GetDesktopFolder(buffer.data(), length), length + 1);
    EXPECT_STREQ(buffer.data(), "");
    EXPECT_EQ(buffer[static_cast<size_t>(length)], '#');
    EXPECT_EQ(GetDesktopFolder(buffer.data(), length + 1), 0);
    EXPECT_EQ(std::string(buffer.data()), expected);
    // A null buffer answers -1.
    EXPECT_EQ(GetDesktopFolder(nullptr, 10), -1);
}

TEST_F(FolderTest, FullPathOfARelativeName) {
    // The ".." step is folded away against the working folder and the answer is in Windows form;
    // an empty name stays empty.
    EXPECT_EQ(std::string(GetFullPath("a/../b.txt").CStr()), WindowsForm(Full("b.txt")));
    EXPECT_STREQ(GetFullPath("").CStr(), "");
}

} // namespace
