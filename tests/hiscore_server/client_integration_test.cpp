// The game's hiscore client with the real local server library: the client finds the built
// "qzservlet_stub.dll" in the current folder, configures a server through either path and frees
// both the server and the library when it goes away. A server the client forgot to free shows up
// as a leak at exit; configuring must never rewrite the server's data file.
#include "tests/hiscore_server/server_fixture.h"

#include "engine/core/knownfiles.h"
#include "engine/core/log.h"
#include "engine/core/qzhiscores.h"
#include "engine/core/settings.h"
#include "tests/fixtures/testpaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace hiscore_test {
namespace {

namespace fs = std::filesystem;

// One easy-mode row. After every client life the file must still equal this text, which proves
// configuring did not rewrite it.
const char kServerData[] = "<?xml version=\"1.0\"?>\n"
                           "<scores gamemode=\"easy\">\n"
                           "<row rank=\"1\" score=\"70\" name=\"A\"/>\n"
                           "</scores>\n";

// Names the game handle and the easy mode, for the case whose settings give a mode name but no
// handle.
const char kServerDef[] = "<game name=\"gh\" key=\"k\">\n"
                          "<gamemode name=\"easy\"/>\n"
                          "<table name=\"alltime\"/>\n"
                          "</game>\n";

// Whether a file of this path is mapped into the process.
bool IsMapped(const fs::path& file) {
    // Each line of /proc/self/maps ends with the mapped file's path. The canonical path is
    // compared as a suffix, so a relative or linked path still matches. canonical requires the
    // file to exist.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    const std::string wanted = fs::canonical(file).string();
    while (std::getline(maps, line)) {
        if (line.size() >= wanted.size() &&
            line.compare(line.size() - wanted.size(), wanted.size(), wanted) == 0) {
            return true;
        }
    }
    return false;
}

class HiscoreClientWithServer : public ::testing::Test {
protected:
    // Settings and known files are cleared so no earlier state leaks in. The user root points at a
    // fresh temporary folder. The built library and both server files are placed in the current
    // folder, where the client looks for them.
    void SetUp() override {
        ClearSettings();
        ClearKnownFiles();
        fs::create_directories(mUser.Path());
        SetFolderRoots(str(mUser.Path().c_str()), str(), str());
        mLibrary = mFolder.Dir().Path() / kLibraryName;
        fs::copy_file(testing_fixtures::BinaryDir() / kLibraryName, mLibrary);
        mFolder.Dir().Write("serverdata.txt", kServerData);
        mFolder.Dir().Write("serverdef.txt", kServerDef);
    }
    void TearDown() override {
        // Roots go back to empty strings and the shared settings and known files are cleared for
        // later tests.
        SetFolderRoots(str(), str(), str());
        ClearKnownFiles();
        ClearSettings();
    }

    TCurrentFolder mFolder;
    testing_fixtures::TempDir mUser;
    fs::path mLibrary;
};

TEST_F(HiscoreClientWithServer, LoadsConfiguresAndFreesTheLibrary) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> settings;
    };
    const Case cases[] = {
        {"configured from the settings",
         {{"qzgamehandle", "gh"}, {"qzgamemodename1", "easy"}, {"qzgamemedalname1", "gold"}}},
        {"configured from serverdef.txt", {{"qzgamemodename1", "easy"}}},
        {"a handle but no mode name", {{"qzgamehandle", "gh"}}},
    };
    // In every case the library must be unmapped before the client exists, mapped while it lives
    // and unmapped after its scope ends. Mapping after the scope would mean the library was not
    // freed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearSettings();
        SetSetting("encryptionkey", "Hx7pQ2mZ9wLc");
        for (const auto& [key, value] : c.settings) {
            SetSetting(key, value);
        }
        ASSERT_FALSE(IsMapped(mLibrary));
        {
            TQzHiscores hiscores(false);
            EXPECT_TRUE(IsMapped(mLibrary));
            // Field 2 takes the mode name and field 1 the player name before the score of 50 is
            // added. The count of 1 then shows that the score was kept.
            hiscores.SetUserField(2, "easy");
            hiscores.SetUserField(1, "B");
            hiscores.AddLocalScore(50, true, nullptr, nullptr);
            EXPECT_EQ(hiscores.GetScoreCount(true), 1);
        }
        EXPECT_FALSE(IsMapped(mLibrary));
        EXPECT_EQ(mFolder.Dir().Read("serverdata.txt"), kServerData);
    }
}

// The library's own copy of the log has no folder: what it finds wrong with serverdata.txt reaches
// the program's logfile.txt, once.
TEST_F(HiscoreClientWithServer, TheServersLinesReachTheProgramsLogOnce) {
    // make puts a bad serverdata.txt in place, and each listed line must appear in the log exactly
    // once.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::vector<const char*> lines;
    };
    const Case cases[] = {
        {"a FIFO",
         [](const fs::path& at) { mkfifo(at.c_str(), 0600); },
         {"TXmlNode::LoadFile: ::./serverdata.txt is not a regular file; it is not read"}},
        {"a folder",
         [](const fs::path& at) { fs::create_directory(at); },
         {"TXmlNode::LoadFile: ::./serverdata.txt is not a regular file; it is not read"}},
        {"past 32 MB",
         [](const fs::path& at) {
             std::ofstream(at).close();
             // (32 << 20) + 1 = 33554433 bytes, one byte past the 32 MB the reader accepts.
             fs::resize_file(at, (std::uintmax_t{32} << 20) + 1);
         },
         {"TXmlNode::LoadFile: ::./serverdata.txt goes on past the 32 MB that are read; it is not "
          "read",
          "HiscoreServer: serverdata.txt does not read; it is kept as serverdata.txt.bad and the "
          "scores start anew"}},
        {"damaged",
         [](const fs::path& at) { std::ofstream(at) << "ZXML\x01\x02\x03"; },
         {"XML file ::./serverdata.txt is damaged",
          "HiscoreServer: serverdata.txt does not read; it is kept as serverdata.txt.bad and the "
          "scores start anew"}},
    };
    testing_fixtures::TempDir logs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = mFolder.Dir().Path();
        // The data file and the .bad copy a previous case kept are both removed; remove_all also
        // deletes the folder made by the folder case.
        for (const char* name : {"serverdata.txt", "serverdata.txt.bad"}) {
            fs::remove_all(folder / name);
        }
        c.make(folder / "serverdata.txt");
        SetLogFolder(logs.Path().c_str());
        ClearSettings();
        SetSetting("encryptionkey", "Hx7pQ2mZ9wLc");
        SetSetting("qzgamehandle", "gh");
        SetSetting("qzgamemodename1", "easy");
        { TQzHiscores hiscores(false); }
        SetLogFolder(nullptr);
        const std::string log = logs.Read("logfile.txt");
        for (const char* line : c.lines) {
            size_t count = 0;
            // Each search restarts one character past the last hit. Counting this way lets a count
            // of exactly 1 catch both a missing line and a doubled one.
            for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
                ++count;
            }
            EXPECT_EQ(count, 1u) << line << "\nin:\n" << log;
        }
    }
}

} // namespace
} // namespace hiscore_test
