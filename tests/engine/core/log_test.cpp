/*
 * Checks the log writer. SetLogFolder makes the folder and starts a new logfile.txt, and Log
 * appends one stamped CR LF line per call. Once the file passes 102400 bytes it is cut back to
 * 51200 behind a banner. The fixture pins the clock through SetLogClock and the zone to UTC, so
 * every stamp is fixed text, and TearDown turns off the folder and the clock hook so that no test
 * leaks either into the next.
 */
#include "engine/core/log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/fixtures/tempdir.h"

namespace {

using testing_fixtures::TempDir;

// Seconds since 1970 that FixedClock hands the logger; each test sets it before the Log calls it
// stamps.
int64_t gFixedTime = 0;

int64_t FixedClock() {
    return gFixedTime;
}

// Read in binary so the CR LF pairs are compared exactly as written.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Time stamps are printed in local time: the tests pin the zone to UTC.
class LogFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The old TZ value, or its absence, is kept so that TearDown can put it back.
        const char* zone = std::getenv("TZ");
        mHadZone = zone != nullptr;
        if (zone)
            mOldZone = zone;
        setenv("TZ", "UTC", 1);
        // tzset makes the runtime reread TZ, or local time would still use the old zone.
        tzset();
        gFixedTime = 0;
        SetLogClock(FixedClock);
    }

    void TearDown() override {
        SetLogFolder(nullptr);
        SetLogClock(nullptr);
        if (mHadZone)
            setenv("TZ", mOldZone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    std::filesystem::path LogPath() const { return mDir.Path() / "logs" / "logfile.txt"; }
    void StartLog() { SetLogFolder((mDir.Path() / "logs").c_str()); }

    TempDir mDir;

private:
    bool mHadZone = false;
    std::string mOldZone;
};

// 1024 bytes on disk: 24 time-stamp characters, ": ", the message and CR LF.
std::string KilobyteMessage(char fill) {
    // 24 + 2 + 996 + 2 = 1024 bytes, so 100 such lines make exactly 102400.
    return std::string(1024 - 28, fill);
}

// The stamp time 0 gets in UTC; most tests log with the clock at 0.
const char kStamp0[] = "Thu Jan  1 00:00:00 1970";
const char kBanner[] =
    "\r\n\r\n\r\n\r\n ****************** LOG WRAP AROUND ******************\r\n\r\n\r\n\r\n";

TEST_F(LogFile, OffUntilAFolderIsSet) {
    SetLogFolder(nullptr);
    EXPECT_STREQ(GetLogPath().CStr(), "");
    Log("nowhere %d", 1);
    // Neither the working folder nor the root gets a stray file.
    EXPECT_FALSE(std::filesystem::exists("logfile.txt"));
    EXPECT_FALSE(std::filesystem::exists("/logfile.txt"));
}

TEST_F(LogFile, EmptyFolderTurnsLoggingOff) {
    StartLog();
    SetLogFolder("");
    EXPECT_STREQ(GetLogPath().CStr(), "");
    Log("dropped");
    EXPECT_FALSE(std::filesystem::exists("/logfile.txt"));
}

TEST_F(LogFile, CreatesTheFolderAndAStampedLinePerCall) {
    struct Case {
        int64_t time;
        const char* stamp;
    };
    const Case cases[] = {
        {0, "Thu Jan  1 00:00:00 1970"},
        {951782400, "Tue Feb 29 00:00:00 2000"},
        {1700000000, "Tue Nov 14 22:13:20 2023"},
    };
    StartLog();
    // The path is the folder joined with "/logfile.txt", and the folder now exists.
    EXPECT_EQ(std::string(GetLogPath().CStr()), (mDir.Path() / "logs").string() + "/logfile.txt");
    EXPECT_TRUE(std::filesystem::is_directory(mDir.Path() / "logs"));
    std::string expected;
    for (const Case& c : cases) {
        gFixedTime = c.time;
        // Each time gives its own stamp, proving the clock hook, not the real clock, is used.
        Log("TAssetMap::AddAsset: Error loading %s (%d)", "foo.png", 7);
        expected += std::string(c.stamp) + ": TAssetMap::AddAsset: Error loading foo.png (7)\r\n";
    }
    gFixedTime = 0;
    // Formatted once only: a percent sign in an argument reaches the file as it is.
    Log("%s", "100% sure");
    expected += std::string(kStamp0) + ": 100% sure\r\n";
    // The file is in text mode: every line feed is written as CR LF.
    Log("two\nlines");
    expected += std::string(kStamp0) + ": two\r\nlines\r\n";
    EXPECT_EQ(ReadFile(LogPath()), expected);
}

TEST_F(LogFile, LongMessagesAreWrittenWhole) {
    StartLog();
    // 5000 characters come back whole, not cut to some fixed buffer size.
    std::string message(5000, 'm');
    Log("%s", message.c_str());
    EXPECT_EQ(ReadFile(LogPath()), std::string(kStamp0) + ": " + message + "\r\n");
}

TEST_F(LogFile, WrapsPast102400BytesTo51200BehindTheBanner) {
    StartLog();
    std::string lines;
    for (int i = 0; i < 100; ++i) {
        std::string message = KilobyteMessage(static_cast<char>('A' + i % 26));
        Log("%s", message.c_str());
        lines.append(kStamp0).append(": ").append(message).append("\r\n");
    }
    ASSERT_EQ(lines.size(), 102400u);
    ASSERT_EQ(ReadFile(LogPath()), lines);

    // At exactly 102400 the line is still appended.
    Log("appended");
    // 24 + 2 + 8 + 2 = 36 bytes, taking the file to 102436, past the limit.
    std::string appended = std::string(kStamp0) + ": appended\r\n";
    EXPECT_EQ(ReadFile(LogPath()), lines + appended);

    // Now past 102400: back to 51200, banner, line; the file ends there, where the next line of
    // any writer of it goes.
    Log("wrapped");
    std::string wrapped = std::string(kBanner) + kStamp0 + ": wrapped\r\n";
    // The first 51200 bytes are exactly the first 50 kilobyte lines, so no line is cut.
    std::string expected = lines.substr(0, 51200) + wrapped;
    EXPECT_EQ(ReadFile(LogPath()), expected);

    // The next line follows the wrapped one, with no second banner.
    Log("next");
    expected += std::string(kStamp0) + ": next\r\n";
    EXPECT_EQ(ReadFile(LogPath()), expected);
}

// Another writer of the same file (the hiscore server library's copy of the log, another
// process) appends between our lines: no line of either is written over, before or after a wrap.
TEST_F(LogFile, LinesOfAnotherWriterAreNotWrittenOver) {
    StartLog();
    // Appends through its own stream, as a separate writer of the same file.
    auto other = [this](const std::string& text) {
        std::ofstream(LogPath(), std::ios::binary | std::ios::app) << text;
    };
    std::string expected;
    for (int i = 0; i < 50; ++i) {
        const std::string message = KilobyteMessage(static_cast<char>('A' + i % 26));
        Log("%s", message.c_str());
        expected.append(kStamp0).append(": ").append(message).append("\r\n");
        const std::string foreign = "other " + std::to_string(i) + "\r\n";
        other(foreign);
        expected += foreign;
    }
    ASSERT_EQ(ReadFile(LogPath()), expected);
    // The loop stops once the file, foreign lines included, is past 102400, so the log must
    // measure the file's real size.
    while (expected.size() <= 102400) {
        Log("%s", KilobyteMessage('x').c_str());
        expected.append(kStamp0).append(": ").append(KilobyteMessage('x')).append("\r\n");
    }
    ASSERT_EQ(ReadFile(LogPath()), expected);
    Log("wrapped");
    other("other after the wrap\r\n");
    Log("next");
    // The foreign line lands between "wrapped" and "next", so each Log writes at the current end
    // of the file, not at an offset it remembered.
    EXPECT_EQ(ReadFile(LogPath()), expected.substr(0, 51200) + kBanner + kStamp0 +
                                       ": wrapped\r\nother after the wrap\r\n" + kStamp0 +
                                       ": next\r\n");
}

TEST_F(LogFile, MemoryLimitTextIsNoFolder) {
    StartLog();
    Log("before");
    str path = GetLogPath();
    std::filesystem::path cwd = std::filesystem::current_path();
    // The working folder is switched to the temporary one, so any folder this text made would show
    // up in the count below.
    std::filesystem::current_path(mDir.Path());
    SetLogFolder("__MEMORYMAX__=100000000");
    std::filesystem::current_path(cwd);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mDir.Path()),
                            std::filesystem::directory_iterator()),
              1); // only "logs"
    // The text leaves the log folder and path as they were.
    EXPECT_STREQ(GetLogPath().CStr(), path.CStr());
    Log("after");
    EXPECT_EQ(ReadFile(LogPath()), std::string(kStamp0) + ": before\r\n" + kStamp0 + ": after\r\n");
}

TEST_F(LogFile, EachRunStartsANewFile) {
    StartLog();
    Log("first run");
    StartLog();
    // Starting again removes the old file, and the new one appears only with the next line.
    EXPECT_FALSE(std::filesystem::exists(LogPath()));
    Log("second run");
    EXPECT_EQ(ReadFile(LogPath()), std::string(kStamp0) + ": second run\r\n");
}

TEST_F(LogFile, WindowsSeparatorsReachTheDiskAsSlashes) {
    std::string folder = (mDir.Path() / "logs").string();
    for (char& c : folder)
        if (c == '/')
            c = '\\';
    SetLogFolder(folder.c_str());
    Log("here");
    EXPECT_EQ(ReadFile(LogPath()), std::string(kStamp0) + ": here\r\n");
}

TEST_F(LogFile, UnwritableFolderIsSilent) {
    // Only the last folder is made: with its parent missing, nothing is created and the line is
    // dropped without complaint.
    SetLogFolder((mDir.Path() / "missing" / "deeper").c_str());
    Log("lost");
    EXPECT_FALSE(std::filesystem::exists(mDir.Path() / "missing"));
}

TEST_F(LogFile, ConcurrentLinesStayWhole) {
    StartLog();
    constexpr int kThreads = 8;
    // 8 threads of 150 lines each give 1200 lines.
    constexpr int kLines = 150;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                Log("thread %d line %03d %s", t, i, "payload-payload-payload");
        });
    for (std::thread& thread : threads)
        thread.join();

    std::string text = ReadFile(LogPath());
    const std::string head = std::string(kStamp0) + ": thread ";
    const std::string tail = " payload-payload-payload";
    std::set<std::string> seen;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find("\r\n", begin);
        ASSERT_NE(end, std::string::npos);
        std::string line = text.substr(begin, end - begin);
        // "<stamp>: thread T line NNN payload-payload-payload"
        ASSERT_EQ(line.size(), head.size() + 1 + 6 + 3 + tail.size()) << line;
        ASSERT_EQ(line.compare(0, head.size(), head), 0) << line;
        std::string id = line.substr(head.size(), 1 + 6 + 3);
        ASSERT_EQ(id.substr(1, 6), " line ") << line;
        ASSERT_EQ(line.compare(line.size() - tail.size(), tail.size(), tail), 0) << line;
        // A repeated id would mean a line was written twice.
        EXPECT_TRUE(seen.insert(id).second) << line;
        begin = end + 2;
    }
    // Every one of the 1200 lines is present and whole.
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
}

// In this build both memory counters read 0.
TEST(LogMemory, CountersReadZero) {
    EXPECT_EQ(GetMemoryInUse(), 0);
    EXPECT_EQ(GetMemoryPeak(), 0);
}

} // namespace
