// The old XML form of prefs.dat is read within bounds: a text past what the old store wrote is
// not imported, set aside once and told, in bounded memory.
#include "engine/core/cipher.h"
#include "engine/core/knownfiles.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/core/savenotice.h"
#include "engine/core/settings.h"
#include "tests/engine/core/heapbound.h"
#include "tests/fixtures/repeated.h"
#include "tests/fixtures/tempdir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

namespace prefs_legacy_test {
namespace {

namespace fs = std::filesystem;

// The key the keyed cases are enciphered under. Settings are cleared before each case and this key
// is set only when a case is keyed, so a plain case is read with no key at all.
const char kKey[] = "Lg4uT8rWq1Zb";
// One install element whose key matches the "installkey" setting "Legacy", holding a global record
// and one user record; a file that imports therefore shows one user.
const char kRecords[] =
    "<install qzinstallkey=\"Legacy\"><g name=\"Global\"/><u name=\"Ann\"/></install>";

// Four bytes of markup per copy, so 60000 copies add 240000 bytes of elements that hold nothing.
std::string EmptyElements(std::size_t count) {
    return testing_fixtures::Repeated("<a/>", count);
}

// The keyed form: the preferences text enciphered in "data1", its checksum in "data2".
std::string Enciphered(const std::string& text) {
    // Enciphers the text with its terminating zero (size is its length plus one) into a buffer of
    // twice that plus 64. The buffer is then cut at its first zero byte, so the enciphered form
    // goes into the attribute as a zero-terminated string.
    TCipher cipher{str(kKey)};
    const int size = static_cast<int>(text.size()) + 1;
    std::string data(static_cast<std::size_t>(size) * 2 + 64, '\0');
    cipher.Encrypt(text.c_str(), size, data.data(), static_cast<int>(data.size()), true);
    data.resize(std::strlen(data.c_str()));
    // Checksum of the plain text: each byte is sign-extended to 32 bits and XORed into lane i % 4.
    // Byte 5 shifts by 8, and a byte such as 0xC3 widens to 0xFFFFFFC3 first, so its high bits
    // also reach the lanes above.
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto widened = static_cast<std::uint32_t>(
            static_cast<std::int32_t>(static_cast<std::int8_t>(text[i])));
        sum ^= widened << ((i % 4) * 8);
    }
    // The sum is printed as a signed 32-bit number.
    return "<><data1 data=\"" + data + "\"/><data2 data=\"" +
           std::to_string(static_cast<std::int32_t>(sum)) + "\"/></>";
}

// Like the other preferences fixtures, but the log folder stays set for the whole test, because
// the last check reads the log after every case has run.
class PrefsLegacy : public ::testing::Test {
protected:
    void SetUp() override {
        ClearSettings();
        ClearKnownFiles();
        ClearSaveNotices();
        fs::create_directories(mTemp.Path() / "user");
        fs::create_directories(mTemp.Path() / "run");
        SetFolderRoots(str((mTemp.Path() / "user").c_str()), str(), str());
        mOldFolder = fs::current_path();
        fs::current_path(mTemp.Path() / "run");
        SetLogFolder(mLogs.Path().c_str());
    }
    void TearDown() override {
        SetLogFolder("");
        fs::current_path(mOldFolder);
        SetFolderRoots(str(), str(), str());
        ClearKnownFiles();
        ClearSettings();
        ClearSaveNotices();
    }

    testing_fixtures::TempDir mTemp;
    testing_fixtures::TempDir mLogs;
    fs::path mOldFolder;
};

TEST_F(PrefsLegacy, ATextPastWhatTheOldStoreWroteIsSetAsideOnce) {
    struct Case {
        const char* what;
        bool keyed;
        std::string file;
        bool imported;
    };
    const std::string records = kRecords;
    // The "many elements" cases and the 17 MB of spaces pass what the old store wrote. The
    // outer-elements case drops the first two bytes, the "<>" that Enciphered opens with, so the
    // 100 empty elements sit inside the same outer element as the keyed data.
    const Case cases[] = {
        {"plain", false, "<>" + records + "</>", true},
        {"plain, many elements", false, "<>" + records + EmptyElements(60000) + "</>", false},
        {"plain, past the bytes read", false,
         "<>" + records + std::string(std::size_t{17} << 20, ' ') + "</>", false},
        {"keyed", true, Enciphered("<>" + records + "</>"), true},
        {"keyed, many elements", true, Enciphered("<>" + records + EmptyElements(60000) + "</>"),
         false},
        {"keyed, many outer elements", true,
         "<>" + EmptyElements(100) + Enciphered("<>" + records + "</>").substr(2), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearSettings();
        ClearKnownFiles();
        ClearSaveNotices();
        if (c.keyed) {
            SetSetting("encryptionkey", kKey);
        }
        SetSetting("installkey", "Legacy");
        fs::remove(mTemp.Path() / "user/prefs.dat.bad");
        mTemp.Write("user/prefs.dat", c.file);
        // Two starts on the same file: the first sets the text aside and gives one notice; the
        // second still imports nothing but has no new damage to set aside.
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start);
            TPrefs prefs(true);
            EXPECT_EQ(prefs.GetUserCount(), c.imported ? 1 : 0);
            EXPECT_EQ(TakeSaveNotice().mSetAside.size(), start == 1 && !c.imported ? 1u : 0u);
        }
        EXPECT_EQ(fs::exists(mTemp.Path() / "user/prefs.dat.bad"), !c.imported);
        if (!c.imported) {
            // The copy is the whole original file, so its size equals the bytes written.
            EXPECT_EQ(fs::file_size(mTemp.Path() / "user/prefs.dat.bad"), c.file.size());
        }
    }
    const std::string log = mLogs.Read("logfile.txt");
    EXPECT_NE(log.find("TPrefs: the old form of " + (mTemp.Path() / "user/prefs.dat").string() +
                       " holds more than the old store wrote; it is not imported\r\n"),
              std::string::npos)
        << log;
}

// Fifteen MB of empty elements took some 700 MB before the import was refused.
TEST_F(PrefsLegacy, ManyElementsAreRefusedInBoundedMemory) {
    // 15 << 18 is 3,932,160 copies of four bytes each, the 15 MB of the comment above.
    mTemp.Write("user/prefs.dat", "<>" + EmptyElements(std::size_t{15} << 18) + "</>");
    const int result = heapbound::RunWithinHeap(
        std::size_t{100} << 20,
        [] {
            // A store that does not save only loads, so the heap bound measures the refused import
            // alone.
            TPrefs prefs(false);
            return prefs.GetUserCount() == 0 ? 0 : 2;
        },
        120);
    EXPECT_EQ(result, 0);
}

} // namespace
} // namespace prefs_legacy_test
