// install.txt names the install key only when it is a regular file of a sensible size: anything
// else (a FIFO, a link to a device, a folder, a file far past any install key) is told once and
// taken for no install.txt at all, and the start neither waits on it nor reads without end.
#include "engine/core/prefs.h"

#include "engine/core/log.h"
#include "tests/engine/core/notafile_cases.h"
#include "tests/engine/core/prefs_chunks.h"
#include "tests/fixtures/childprocess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace prefs_install_test {
namespace {

namespace pc = prefs_chunks;
namespace fs = std::filesystem;

class PrefsInstall : public pc::TPrefsFolders {};

TEST_F(PrefsInstall, WhatIsNoInstallKeyFileIsTakenForNone) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make; // null: no install.txt
        const char* section;                       // the install key the store takes
        bool told;
    };
    std::vector<Case> cases = {
        {"missing", nullptr, "fromsetting", false},
        {"empty", [](const fs::path& at) { std::ofstream{at}; }, "fromfile", false},
        {"honest", [](const fs::path& at) { std::ofstream{at} << "Mine"; }, "mine", false},
        {"past the bound",
         [](const fs::path& at) { std::ofstream{at} << std::string(1 << 20, 'a'); }, "fromsetting",
         true},
    };
    for (const storedfile_test::TNotAFile& c : storedfile_test::NotAFileCases()) {
        cases.push_back({c.what, c.make, "fromsetting", true});
    }
    std::vector<pc::TChunk> chunks{pc::Ikey("fromfile")};
    for (const char* section : {"fromfile", "fromsetting", "mine"}) {
        chunks.push_back(pc::Ikey(section));
        chunks.push_back(pc::User(0));
        chunks.push_back(pc::Kvpr("name", pc::Text0(section)));
    }
    Write("prefs.dat", pc::MakeFile(chunks));
    SetSetting("installkey", "FromSetting");
    const fs::path install = fs::current_path() / "install.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(install);
        if (c.make) {
            c.make(install);
        }
        testing_fixtures::TempDir logs;
        SetLogFolder(logs.Path().c_str());
        // In a copy of the process: a read that waits on a FIFO or reads /dev/zero to its end
        // fails the case instead of the run.
        const int result = testing_fixtures::RunForked(
            [&] {
                TPrefs prefs(false);
                return prefs.GetString("name", "", -1) == str(c.section) ? 0 : 1;
            },
            10);
        SetLogFolder("");
        EXPECT_EQ(result, 0);
        const std::string log = logs.Read("logfile.txt");
        const std::size_t at = log.find("TPrefs: ::install.txt ");
        EXPECT_EQ(at != std::string::npos, c.told) << log;
        EXPECT_TRUE(at == std::string::npos ||
                    log.find("install.txt", at + 20) == std::string::npos)
            << log;
    }
}

} // namespace
} // namespace prefs_install_test
