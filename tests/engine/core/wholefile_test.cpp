/*
 * Checks that a whole-file read only takes a regular file no larger than its bound: a missing,
 * empty, oversized, linked, FIFO or folder path is checked for the return value, the bytes read
 * and the one log line it produces. Each case is read through `ReadWholeFile`,
 * `TXmlNode::LoadFile` or the known-file scan. Every case clears the known files, removes what the
 * previous case left at the path, builds its own file and moves logging to a fresh numbered folder
 * before reading. Reads that could stall run in a forked child with a time limit, so a read that
 * does not return fails that case rather than the whole run.
 */
#include "engine/core/wholefile.h"

#include "engine/core/log.h"
#include "engine/core/xml.h"
#include "tests/engine/core/filelayer_fixture.h"
#include "tests/fixtures/childprocess.h"

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class WholeFile : public FileLayerTest {
protected:
    WholeFile() { UseRoots(); }
    // Logging is pointed back to no folder, so nothing written after the test lands in this
    // fixture's directory.
    ~WholeFile() override { SetLogFolder(nullptr); }

    // Each case logs into a folder of its own: a forked copy's log position is not the parent's.
    std::string Log() const { return mDir.Read("log" + std::to_string(mCase) + "/logfile.txt"); }
    // Counts up before setting the folder, so the first case logs into `log1` and `Log()` reads
    // the folder just set; `Log()` must be called before the next `NextLog()`.
    void NextLog() {
        ++mCase;
        SetLogFolder(Full("log" + std::to_string(mCase)).c_str());
    }

    // Zero until the first `NextLog()`, so no numbered folder exists before then.
    int mCase = 0;

    // A file of `size` bytes that takes no room: its length is all the reader sees before reading.
    static void Sparse(const fs::path& at, off_t size) {
        // `O_TRUNC` empties a file left at the path, and `ftruncate` then sets the length without
        // writing any data. With `off_t{1} << 40` this asks the filesystem for a 1 TiB length, and
        // the assertion fails where that is not allowed.
        const int fd = ::open(at.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
    }
};

// One path to build and what reading it must give. `make` receives the read path and puts
// something there, or nothing for a missing file. `read` is the expected return, and `bytes` is
// the expected content when `read` is true.
struct TCase {
    const char* what;
    std::function<void(const fs::path&)> make;
    bool read;
    const char* bytes;
    const char* fault; // the log line's end, or null when nothing is told
};

TEST_F(WholeFile, ReadsOnlyARegularFileWithinItsBoundAndNamesWhatItRefuses) {
    // Sixteen bytes, so "at the bound" is a 16-byte file and "one byte past it" is 17 bytes.
    constexpr std::size_t kBound = 16;
    const std::vector<TCase> cases = {
        {"missing", [](const fs::path&) {}, false, "", nullptr},
        {"empty", [this](const fs::path&) { mDir.Write("common/data.txt", ""); }, true, "",
         nullptr},
        {"at the bound",
         [this](const fs::path&) { mDir.Write("common/data.txt", std::string(kBound, 'a')); }, true,
         "aaaaaaaaaaaaaaaa", nullptr},
        {"one byte past it",
         [this](const fs::path&) { mDir.Write("common/data.txt", std::string(kBound + 1, 'a')); },
         false, "", "goes on past the 16 bytes that are read; it is not read"},
        {"a link to /dev/zero", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); },
         false, "", "is not a regular file; it is not read"},
        {"a FIFO", [](const fs::path& at) { ::mkfifo(at.c_str(), 0600); }, false, "",
         "is not a regular file; it is not read"},
        {"a folder", [](const fs::path& at) { fs::create_directory(at); }, false, "",
         "is not a regular file; it is not read"},
        {"a link to a regular file",
         [this](const fs::path& at) {
             // The link's target lies outside `common`, yet its content is read through the link.
             mDir.Write("elsewhere.txt", "linked");
             fs::create_symlink(mDir.Path() / "elsewhere.txt", at);
         },
         true, "linked", nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        ClearKnownFiles();
        // `remove_all` removes a link itself, not its target, as well as a folder with what it
        // holds, so every kind of thing a case leaves is cleared.
        fs::remove_all(mDir.Path() / "common" / "data.txt");
        NextLog();
        c.make(mDir.Path() / "common" / "data.txt");
        // Filled with three bytes first, so reading the empty file must leave `bytes` empty: the
        // read replaces the buffer's content, it does not append to it.
        std::vector<std::uint8_t> bytes(3, 'x');
        // The forked copy's `bytes` never reaches this process, so the return is taken from the
        // child and the read is repeated here only once the child showed that it returns.
        const int result = testing_fixtures::RunForked(
            [&] { return ReadWholeFile("Reader", "common:data.txt", bytes, kBound) ? 1 : 0; }, 20);
        ASSERT_EQ(result, c.read ? 1 : 0);
        if (c.read) {
            EXPECT_TRUE(ReadWholeFile("Reader", "common:data.txt", bytes, kBound));
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes);
            // A file costs its own size, not the next step of a growing buffer.
            if (!bytes.empty()) {
                // For the 16-byte file this means a capacity of exactly 16.
                EXPECT_EQ(bytes.capacity(), bytes.size());
            }
        }
        const std::string log = Log();
        if (c.fault == nullptr) {
            // A missing file produces no `Reader:` line at all: it is read as absent without being
            // named.
            EXPECT_EQ(log.find("Reader:"), std::string::npos) << log;
        } else {
            // The line is matched through its `\r\n`, so a longer message with the same start does
            // not pass.
            const std::string line = std::string("Reader: common:data.txt ") + c.fault + "\r\n";
            EXPECT_NE(log.find(line), std::string::npos) << log;
            // Searching again from one past the first match proves the reader is named exactly
            // once.
            EXPECT_EQ(log.find("Reader:", log.find("Reader:") + 1), std::string::npos) << log;
        }
    }
}

TEST_F(WholeFile, AFileFarPastItsBoundIsRefusedUnread) {
    NextLog();
    // The length is 1 TiB against a bound of 1 MB; no data is ever written to the file.
    Sparse(mDir.Path() / "common" / "huge.txt", off_t{1} << 40);
    std::vector<std::uint8_t> bytes;
    EXPECT_FALSE(ReadWholeFile("Reader", "common:huge.txt", bytes, 1u << 20));
    // A capacity of zero shows the length was refused before any buffer was reserved.
    EXPECT_EQ(bytes.capacity(), 0u);
    // A bound that is a whole number of megabytes (`1u << 20`, `32 << 20`) is told in MB, while
    // others (16, 99999) are told in bytes.
    EXPECT_NE(Log().find("Reader: common:huge.txt goes on past the 1 MB that are read"),
              std::string::npos);
}

// Every file the XML layer reads (display options, settings, visual objects, the server's data)
// comes through here: a device or a huge file in its place is named and read as absent.
TEST_F(WholeFile, AnXmlFileThatIsNoRegularFileOrTooLargeReadsAsAbsent) {
    const std::vector<TCase> cases = {
        {"a link to /dev/zero", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); },
         false, "", "is not a regular file; it is not read"},
        {"a FIFO", [](const fs::path& at) { ::mkfifo(at.c_str(), 0600); }, false, "",
         "is not a regular file; it is not read"},
        {"past 32 MB", [](const fs::path& at) { Sparse(at, (off_t{32} << 20) + 1); }, false, "",
         "goes on past the 32 MB that are read; it is not read"},
        {"a sound file",
         [this](const fs::path&) {
             // The case loads only if this attribute is read back as `"1"` in the child.
             mDir.Write("common/display.xml", "<Settings LowMemoryVideo=\"1\"/>");
         },
         true, "", nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        ClearKnownFiles();
        fs::remove_all(mDir.Path() / "common" / "display.xml");
        NextLog();
        c.make(mDir.Path() / "common" / "display.xml");
        // Before the bound, a link to /dev/zero grew without end: the copy would not come back.
        const int loaded = testing_fixtures::RunForked(
            [] {
                TXmlNode root;
                if (!root.LoadFile("common:display.xml")) {
                    return 0;
                }
                TXmlNode* settings = root.FindChild("Settings");
                // A return of 2 tells a file that loaded with the wrong content apart from 0, a
                // file that was refused.
                return settings != nullptr && settings->GetAttribute("LowMemoryVideo") == str("1")
                           ? 1
                           : 2;
            },
            20);
        EXPECT_EQ(loaded, c.read ? 1 : 0);
        if (c.fault != nullptr) {
            const std::string line =
                std::string("TXmlNode::LoadFile: common:display.xml ") + c.fault + "\r\n";
            // The log names the XML loader as the reader, not `Reader`.
            EXPECT_NE(Log().find(line), std::string::npos) << Log();
        }
    }
}

// A refused file is named once for the run, whoever reads it and however often; an asset list
// refused at the scan is named too, and a folder at an asset file's name is something that is not
// a regular file, not a missing file.
TEST_F(WholeFile, ARefusedFileIsNamedOnceForTheRun) {
    struct TNamedCase {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::function<void()> read;
        const char* line;
    };
    // Each name is read three times under two reader names, and then `LookAtFile` must say "not a
    // file" rather than "missing". The log checks below then require the `Reader` line once and no
    // `Other` line at all.
    const auto readThrice = [](const char* name) {
        return [name] {
            std::vector<std::uint8_t> bytes;
            for (const char* reader : {"Reader", "Reader", "Other"}) {
                EXPECT_FALSE(ReadWholeFile(reader, name, bytes, 1024));
            }
            long long size = 0;
            EXPECT_EQ(LookAtFile(name, &size), TStoredFileRead::kNotAFile);
        };
    };
    const std::vector<TNamedCase> cases = {
        {"final.txt a FIFO", [](const fs::path& at) { ::mkfifo((at / "final.txt").c_str(), 0600); },
         [] { BuildKnownFiles(); },
         "BuildKnownFiles: final.txt is not a regular file; it is not read"},
        {"final.txt a folder", [](const fs::path& at) { fs::create_directory(at / "final.txt"); },
         [] { BuildKnownFiles(); },
         "BuildKnownFiles: final.txt is not a regular file; it is not read"},
        {"final.txt past its bound",
         [this](const fs::path&) { mDir.Write("final.txt", std::string(100000, ' ')); },
         [] { BuildKnownFiles(); },
         "BuildKnownFiles: final.txt goes on past the 99999 bytes that are read; it is not read"},
        {"an asset that is a FIFO",
         [](const fs::path& at) {
             fs::create_directories(at / "assets" / "menu");
             ::mkfifo((at / "assets" / "menu" / "button.png").c_str(), 0600);
         },
         readThrice("menu/button.png"),
         "Reader: menu/button.png is not a regular file; it is not read"},
        {"a folder at an asset's name",
         [](const fs::path& at) { fs::create_directories(at / "assets" / "menu" / "button.png"); },
         readThrice("menu/button.png"),
         "Reader: menu/button.png is not a regular file; it is not read"},
        {"a folder at an asset's name, asked for under assets/",
         [](const fs::path& at) {
             // The folder is created as `Menu/Button.png`, holding an entry, but is asked for in
             // lower case and with the `assets/` prefix. It is still found and refused as not a
             // regular file.
             fs::create_directories(at / "assets" / "Menu" / "Button.png" / "x");
         },
         readThrice("assets/menu/button.png"),
         "Reader: assets/menu/button.png is not a regular file; it is not read"},
    };
    for (const TNamedCase& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        // Both names are removed because a case may leave either one.
        for (const char* name : {"final.txt", "assets"}) {
            fs::remove_all(mDir.Path() / name);
        }
        NextLog();
        c.make(mDir.Path());
        // For the `final.txt` cases the scan runs twice (here and in `read`), yet the expected
        // line must still appear once.
        BuildKnownFiles();
        c.read();
        const std::string log = Log();
        const size_t first = log.find(c.line);
        EXPECT_NE(first, std::string::npos) << log;
        EXPECT_EQ(log.find(c.line, first + 1), std::string::npos) << log;
        // Only the first reader of a refused file is named; `Other` reads the same file later and
        // is never told.
        EXPECT_EQ(log.find("Other:"), std::string::npos) << log;
    }
    // A folder that is a folder of the assets is no file anyone asks for, and a missing name is
    // still missing.
    Reset();
    fs::remove_all(mDir.Path() / "assets");
    mDir.Write("assets/menu/a.png", "");
    BuildKnownFiles();
    long long size = 0;
    // `a.png` is empty but still read whole, and the `menu` folder above it raises no refusal.
    EXPECT_EQ(LookAtFile("menu/a.png", &size), TStoredFileRead::kWhole);
    EXPECT_EQ(LookAtFile("menu/b.png", &size), TStoredFileRead::kMissing);
}

} // namespace
