// The window system's whole-file readers, the fonts and the string table, over what a name may
// lead to: each takes a missing, empty or honest file as it always did, and refuses a FIFO, a
// device, a folder or a file past its bound, naming it once and reading it as a missing one.
#include "engine/core/knownfiles.h"
#include "engine/core/log.h"
#include "engine/core/xml.h"
#include "engine/ui/fontlist.h"
#include "engine/ui/stringtable.h"
#include "tests/fixtures/childprocess.h"
#include "tests/fixtures/readerfiles.h"
#include "tests/fixtures/tempdir.h"
#include "tests/fixtures/testpaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;
using reader_files::TRow;

class UiReaderFiles : public ::testing::Test {
protected:
    UiReaderFiles() {
        GetFolderRoots(&mUser, &mCommon, &mDesktop);
        SetFolderRoots(str(mDir.Path().string().c_str()), mCommon, mDesktop);
        fs::create_directories(mDir.Path() / "log");
        SetLogFolder((mDir.Path() / "log").c_str());
    }
    ~UiReaderFiles() override {
        SetLogFolder(nullptr);
        SetFolderRoots(mUser, mCommon, mDesktop);
        ClearKnownFiles();
    }

    // Makes the row's file, runs `read` in a copy of the process and answers what it returned.
    int RunRow(const reader_files::TFileRow& row, const std::string& file,
               const std::function<int()>& read) {
        ClearKnownFiles();
        reader_files::Unmake(mDir.Path() / file);
        fs::remove(mDir.Path() / "log" / "logfile.txt");
        row.make(mDir.Path() / file);
        return testing_fixtures::RunForked(read, 20);
    }

    void ExpectNamedOnceIfRefused(const reader_files::TFileRow& row, const std::string& reader,
                                  const std::string& name) const {
        const std::string log = mDir.Read("log/logfile.txt");
        if (row.row == TRow::kRefused) {
            EXPECT_TRUE(reader_files::RefusedOnce(log, reader, name, row.fault)) << log;
        } else {
            EXPECT_EQ(reader_files::Refusals(log, reader, name), 0) << log;
        }
    }

    // An empty file is no font: named once, however many names it serves.
    void ExpectNamedOnceIfNoFont(const reader_files::TFileRow& row, const std::string& name) const {
        const std::string log = mDir.Read("log/logfile.txt");
        const std::string line = "TMiniVecFont::Load: " + name +
                                 " is not a vector font (no \"MVC4\"); it has no glyphs\r\n";
        int told = 0;
        for (std::size_t at = log.find(line); at != std::string::npos;
             at = log.find(line, at + 1)) {
            ++told;
        }
        EXPECT_EQ(told, row.row == TRow::kEmpty ? 1 : 0) << log;
    }

    testing_fixtures::TempDir mDir;
    str mUser;
    str mCommon;
    str mDesktop;
};

TEST_F(UiReaderFiles, AFontFileRefusedFallsBackAsAMissingOne) {
    std::ifstream in(testing_fixtures::SourceDir() / "assets" / "fonts" / "default.mvec",
                     std::ios::binary);
    const std::string honest((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(honest.empty());
    for (const reader_files::TFileRow& row :
         reader_files::FileRows(honest, std::size_t{16} << 20, "16 MB")) {
        SCOPED_TRACE(row.what);
        // Before the bound, a FIFO was waited on for good; a device or a huge file gave no font.
        const int kind = RunRow(row, "font.mvec", [] {
            return TFontList::Instance().Get("user:font.mvec") != nullptr ? 1 : 0;
        });
        // A missing or refused font gives the fallback; bytes that are no font give none.
        EXPECT_EQ(kind, row.row == TRow::kEmpty ? 0 : 1);
        ExpectNamedOnceIfRefused(row, "TFontList", "user:font.mvec");
        ExpectNamedOnceIfNoFont(row, "user:font.mvec");
    }
}

TEST_F(UiReaderFiles, TheFallbackFontFileIsReadOnceForEveryName) {
    std::ifstream in(testing_fixtures::SourceDir() / "assets" / "fonts" / "default.mvec",
                     std::ios::binary);
    const std::string honest((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(honest.empty());
    fs::create_directories(mDir.Path() / "fonts");
    const std::string path = (mDir.Path() / "fonts" / "default.mvec").string();
    for (const reader_files::TFileRow& row :
         reader_files::FileRows(honest, std::size_t{16} << 20, "16 MB")) {
        SCOPED_TRACE(row.what);
        // 0: no font; 1: every name shares the fallback's; 2: some name has a font of its own.
        const int shared = RunRow(row, "fonts/default.mvec", [&path] {
            KnownFiles()[str("fonts/default.mvec")] = TKnownFile{str(path.c_str())};
            TFontList& fonts = TFontList::Instance();
            fonts.Clear();
            // The text layout asks for the fallback by its file name, then for each face.
            TMiniVecFont* fallback = fonts.Get("fonts/default.mvec");
            for (int i = 0; i < 100; ++i) {
                if (fonts.Get(str::FromFormat("face%d", i)) != fallback) {
                    return 2;
                }
            }
            return fallback != nullptr ? 1 : 0;
        });
        // Bytes that are no font give none; anything else a font for every name.
        EXPECT_EQ(shared, row.row == TRow::kEmpty ? 0 : 1);
        ExpectNamedOnceIfRefused(row, "TFontList", "fonts/default.mvec");
        ExpectNamedOnceIfNoFont(row, "fonts/default.mvec");
    }
}

TEST_F(UiReaderFiles, AStringFileRefusedLoadsAsAMissingOne) {
    const std::string honest = "<?xml version=\"1.0\"?><Workbook><Table><Row><Cell><Data>a</Data>"
                               "</Cell><Cell><Data>first</Data></Cell></Row></Table></Workbook>";
    for (const reader_files::TFileRow& row : reader_files::FileRows(honest, kMaxXmlFile, "32 MB")) {
        SCOPED_TRACE(row.what);
        // 0: not loaded; 1: loaded without the label; 2: loaded with it.
        const int loaded = RunRow(row, "strings.xml", [] {
            TStringTable table;
            if (!table.LoadFile("user:strings.xml")) {
                return 0;
            }
            return table.GetString("a") == str("first") ? 2 : 1;
        });
        const int expected = row.row == TRow::kEmpty ? 1 : row.row == TRow::kHonest ? 2 : 0;
        EXPECT_EQ(loaded, expected);
        ExpectNamedOnceIfRefused(row, "TStringTable", "user:strings.xml");
    }
}

} // namespace
