/*
 * Exercises the Windows file calls against real POSIX files: converting paths between the two
 * forms, making folders, listing with masks, full and current folder names, opening files, moving
 * them and giving them second names. Every test runs through the InTempFolder fixture, so relative
 * names passed to the calls resolve inside a fresh temporary folder, and the previous folder is
 * restored afterwards. Each call's effect is checked through std::filesystem as well as through
 * the call's own return value, so a result the call merely reports is told apart from what is
 * really on disk.
 */
#include "platform/win32/errhandlingapi.h"
#include "platform/win32/fileapi.h"
#include "platform/win32/pathconv.h"
#include "platform/win32/processenv.h"

#include "tests/fixtures/tempdir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string WindowsForm(const fs::path& path) {
    return standin::ToWindowsPath(path.string());
}

// Runs a test inside its own temporary folder and goes back afterwards.
class InTempFolder : public ::testing::Test {
protected:
    // mOld is read before the body changes the folder. The destructor body runs before mDir is
    // destroyed, so the process has left the temporary folder by the time it is removed.
    InTempFolder() : mOld(fs::current_path()) { fs::current_path(mDir.Path()); }
    ~InTempFolder() override { fs::current_path(mOld); }

    testing_fixtures::TempDir mDir;
    fs::path mOld;
};

using PathConversion = InTempFolder;

TEST_F(PathConversion, MatchesExistingNamesWithoutRegardToCase) {
    mDir.Write("Data/Sub/File.TXT", "x");
    struct Case {
        const char* windows;
        const char* posix;
    };
    // Existing components take their spelling from the disk. Once a component is missing, every
    // later one keeps the spelling it was given: in "data\\missing\\Deeper.txt", "data" becomes
    // "Data", while "missing" and "Deeper.txt" stay as written.
    const Case cases[] = {
        {"Data\\Sub\\File.TXT", "Data/Sub/File.TXT"},
        {"data\\sub\\file.txt", "Data/Sub/File.TXT"},
        {"DATA/sub\\FILE.txt", "Data/Sub/File.TXT"},
        {"C:data\\sub\\new.txt", "Data/Sub/new.txt"},             // drive dropped, new name kept
        {"data\\missing\\Deeper.txt", "Data/missing/Deeper.txt"}, // nothing below a missing folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windows);
        EXPECT_EQ(standin::ToPosixPath(c.windows), c.posix);
    }
    // A trailing separator survives the conversion.
    EXPECT_EQ(standin::ToWindowsPath("/a/b/"), "\\a\\b\\");
}

using CreateDirectory = InTempFolder;

TEST_F(CreateDirectory, MakesOneLevel) {
    EXPECT_TRUE(CreateDirectoryA("one", nullptr));
    EXPECT_TRUE(fs::is_directory("one"));
    EXPECT_FALSE(CreateDirectoryA("one", nullptr));        // exists
    EXPECT_FALSE(CreateDirectoryA("two\\three", nullptr)); // parent missing
    EXPECT_TRUE(CreateDirectoryA("one\\inner", nullptr));
    EXPECT_TRUE(fs::is_directory("one/inner"));
}

using FindFiles = InTempFolder;

// Collects names in the order the calls return them. Nothing matching, or a missing folder, yields
// an empty list, and FindClose is then never called. When attributes is given, it stays
// index-aligned with the names.
std::vector<std::string> List(const char* pattern, std::vector<DWORD>* attributes = nullptr) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data{};
    HANDLE find = FindFirstFileA(pattern, &data);
    if (find == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        names.push_back(data.cFileName);
        if (attributes != nullptr) {
            attributes->push_back(data.dwFileAttributes);
        }
    } while (FindNextFileA(find, &data));
    EXPECT_TRUE(FindClose(find));
    return names;
}

TEST_F(FindFiles, ListsSortedWithoutRegardToCaseAndMatchesMasks) {
    mDir.Write("dir/b.txt", "12345");
    mDir.Write("dir/A.png", "");
    mDir.Write("dir/c.TXT", "");
    fs::create_directory("dir/Sub");

    // "." and ".." come first, then names sorted without regard to case. "*.*" also matches "Sub",
    // which has no dot, and "*.txt" matches "c.TXT", so masks ignore case too.
    const std::vector<std::string> all = {".", "..", "A.png", "b.txt", "c.TXT", "Sub"};
    EXPECT_EQ(List("dir\\*"), all);
    EXPECT_EQ(List("dir/*.*"), all);
    EXPECT_EQ(List("dir/*.txt"), (std::vector<std::string>{"b.txt", "c.TXT"}));
    EXPECT_EQ(List("dir/?.png"), (std::vector<std::string>{"A.png"}));
    EXPECT_TRUE(List("dir/*.jpg").empty());
    EXPECT_TRUE(List("nowhere/*").empty());

    WIN32_FIND_DATAA data{};
    HANDLE find = FindFirstFileA("dir/b.txt", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.nFileSizeLow, 5u);
    // A plain writable file reports exactly FILE_ATTRIBUTE_NORMAL, with no other bits set.
    EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
    FindClose(find);
}

TEST_F(FindFiles, ReportsFoldersAndReadOnlyFiles) {
    mDir.Write("dir/locked.txt", "");
    chmod("dir/locked.txt", 0444);
    fs::create_directory("dir/folder");
    std::vector<DWORD> attributes;
    const std::vector<std::string> names = List("dir/*", &attributes);
    // After "." and "..", the sorted order puts "folder" at index 2 and "locked.txt" at index 3.
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[2], "folder");
    EXPECT_EQ(attributes[2] & FILE_ATTRIBUTE_DIRECTORY,
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(names[3], "locked.txt");
    // A read-only file reports READONLY alone, without NORMAL.
    EXPECT_EQ(attributes[3], static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
}

using FullPath = InTempFolder;

TEST_F(FullPath, FoldsRelativeNamesIntoTheCurrentFolder) {
    const std::string here = WindowsForm(fs::current_path());
    struct Case {
        const char* name;
        std::string expected;
    };
    // "." and ".." are folded away. A name starting with either separator counts as absolute and
    // is not joined to the current folder, so "/abs/../d" gives "\\d".
    const Case cases[] = {
        {"a.txt", here + "\\a.txt"},   {"sub\\..\\b.txt", here + "\\b.txt"},
        {".\\x/./y", here + "\\x\\y"}, {"\\abs\\c", "\\abs\\c"},
        {"/abs/../d", "\\d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[MAX_PATH];
        char* filePart = nullptr;
        const DWORD length = GetFullPathNameA(c.name, MAX_PATH, buffer, &filePart);
        EXPECT_EQ(std::string(buffer), c.expected);
        EXPECT_EQ(length, c.expected.size());
        ASSERT_NE(filePart, nullptr);
        // filePart points just past the last backslash, e.g. at "b.txt" for here + "\\b.txt".
        EXPECT_EQ(std::string(filePart), c.expected.substr(c.expected.rfind('\\') + 1));
    }
}

TEST_F(FullPath, ReportsTheSizeNeededWhenTheBufferIsShort) {
    const std::string expected = WindowsForm(fs::current_path()) + "\\name";
    // The buffer has exactly expected.size() bytes, so the name fits but its NUL does not.
    std::vector<char> buffer(expected.size(), '#');
    // One byte short of room for the NUL: nothing written, the size with the NUL returned.
    EXPECT_EQ(GetFullPathNameA("name", static_cast<DWORD>(buffer.size()), buffer.data(), nullptr),
              expected.size() + 1);
    EXPECT_EQ(buffer[0], '#');
    // An empty name is refused with 0.
    EXPECT_EQ(GetFullPathNameA("", MAX_PATH, buffer.data(), nullptr), 0u);
}

using CurrentDirectory = InTempFolder;

TEST_F(CurrentDirectory, ReadsAndChangesTheFolder) {
    fs::create_directory("Inner");
    const std::string here = WindowsForm(fs::current_path());
    char buffer[MAX_PATH];
    EXPECT_EQ(GetCurrentDirectoryA(MAX_PATH, buffer), here.size());
    EXPECT_EQ(std::string(buffer), here);
    // Same rule as GetFullPathNameA: a buffer of 2 is too short, so the length plus the NUL comes
    // back.
    EXPECT_EQ(GetCurrentDirectoryA(2, buffer), here.size() + 1);

    EXPECT_TRUE(SetCurrentDirectoryA("inner")); // case-insensitive like Windows
    // The folder is entered under its spelling on disk, "Inner".
    EXPECT_EQ(fs::current_path(), mDir.Path() / "Inner");
    EXPECT_FALSE(SetCurrentDirectoryA("missing"));
}

using CreateFile = InTempFolder;

TEST_F(CreateFile, OpensRegularFilesOnly) {
    mDir.Write("file.bin", "abcdef");
    mDir.Write("locked.bin", "x");
    chmod("locked.bin", 0444);
    fs::create_directory("folder");

    // "FILE.BIN" finds "file.bin" because names are matched without regard to case.
    HANDLE file = CreateFileA("FILE.BIN", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD high = 7;
    // The high word is overwritten with 0, not left at 7.
    EXPECT_EQ(GetFileSize(file, &high), 6u);
    EXPECT_EQ(high, 0u);
    EXPECT_TRUE(CloseHandle(file));

    EXPECT_EQ(CreateFileA("missing", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    // A folder cannot be opened, a read-only file cannot be opened for writing, and CREATE_NEW
    // refuses a name that already exists.
    EXPECT_EQ(CreateFileA("folder", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFileA("locked.bin", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFileA("file.bin", GENERIC_READ, 0, nullptr, CREATE_NEW, 0, nullptr),
              INVALID_HANDLE_VALUE);
    // Null and invalid handles fail rather than being taken as files.
    EXPECT_EQ(GetFileSize(nullptr, nullptr), INVALID_FILE_SIZE);
    EXPECT_FALSE(CloseHandle(nullptr));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
}

using MoveFile = InTempFolder;

// A name is moved as it is, whatever it names, and never over another.
TEST_F(MoveFile, MovesTheNameItselfAndReplacesNothing) {
    mDir.Write("a.dat", "a");
    mDir.Write("taken.dat", "taken");
    fs::create_symlink("/dev/zero", "link.dat");
    mkfifo("fifo.dat", 0600);
    EXPECT_TRUE(MoveFileA("a.dat", "moved.dat"));
    EXPECT_EQ(mDir.Read("moved.dat"), "a");
    EXPECT_FALSE(fs::exists("a.dat"));
    // Cleared first, so the check below sees only the error set by this move.
    SetLastError(0);
    EXPECT_FALSE(MoveFileA("moved.dat", "taken.dat"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(mDir.Read("taken.dat"), "taken");
    EXPECT_EQ(mDir.Read("moved.dat"), "a");
    // An absolute source name in Windows form works too, and the symlink itself is moved, not
    // /dev/zero.
    EXPECT_TRUE(MoveFileA(WindowsForm(mDir.Path() / "link.dat").c_str(), "link.bad"));
    EXPECT_TRUE(fs::is_symlink("link.bad"));
    EXPECT_TRUE(MoveFileA("fifo.dat", "fifo.bad"));
    // symlink_status inspects the moved name itself, without following it.
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status("fifo.bad")));
    EXPECT_FALSE(MoveFileA("missing.dat", "other.dat"));
    // A missing source fails for a reason other than the target being taken.
    EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
}

// A second name for a file never replaces what is there, and a link gets one of its own.
using HardLink = InTempFolder;

TEST_F(HardLink, KeepsTheFileUnderBothNamesAndReplacesNothing) {
    mDir.Write("a.dat", "a");
    mDir.Write("taken.dat", "taken");
    fs::create_symlink("/dev/zero", "link.dat");
    fs::create_directory("folder");
    EXPECT_TRUE(CreateHardLinkA("second.dat", "a.dat", nullptr));
    EXPECT_EQ(mDir.Read("a.dat"), "a");
    EXPECT_EQ(mDir.Read("second.dat"), "a");
    // Cleared first, so the error compared below comes from this call alone.
    SetLastError(0);
    EXPECT_FALSE(CreateHardLinkA("taken.dat", "a.dat", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(mDir.Read("taken.dat"), "taken");
    // The second name is given to the symlink itself, so it is again a symlink.
    EXPECT_TRUE(CreateHardLinkA("link.bad", "link.dat", nullptr));
    EXPECT_TRUE(fs::is_symlink("link.bad"));
    // A folder gets no second name, and the error is not ERROR_ALREADY_EXISTS.
    EXPECT_FALSE(CreateHardLinkA("folder.bad", "folder", nullptr));
    EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
}

} // namespace
