// The media readers over what a name may lead to: images, meshes, animations and sounds take a
// missing, empty or honest file as they always did, and refuse a FIFO, a device or a folder (and,
// where the reader has a bound, a file past it) before decoding, naming it once and reading it as a
// missing one.
#include "engine/core/log.h"
#include "engine/media/animatedtexture.h"
#include "engine/media/imageload.h"
#include "engine/media/model.h"
#include "engine/media/sound.h"
#include "engine/media/sounddata.h"
#include "tests/engine/media/sound_ogg.h"
#include "tests/engine/media/texture_fixture.h"
#include "tests/fixtures/childprocess.h"
#include "tests/fixtures/readerfiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;
using reader_files::TRow;

class MediaReaderFiles : public texture_test::TTextureTest {
protected:
    // For each row: makes `file` below the common folder, runs `read` in a copy of the process
    // (before the mend a FIFO was waited on for good there), expects it to answer 1 for the honest
    // row alone and the refused rows to be named once by `reader`.
    void ExpectRows(const std::string& honest, std::size_t bound, const std::string& boundText,
                    const std::string& file, const std::string& reader,
                    const std::function<bool()>& read) {
        for (const reader_files::TFileRow& row : reader_files::FileRows(honest, bound, boundText)) {
            SCOPED_TRACE(reader + ", " + row.what);
            ClearKnownFiles();
            reader_files::Unmake(mCommon.Path() / file);
            row.make(mCommon.Path() / file);
            // A new log: the copy's lines go where this process would write its next one.
            SetLogFolder(mLogs.Path().string().c_str());
            const std::size_t logged = LogText().size();
            const int result = testing_fixtures::RunForked([&] { return read() ? 1 : 0; }, 20);
            EXPECT_EQ(result, row.row == TRow::kHonest ? 1 : 0);
            const std::string log = LogText().substr(logged);
            const std::string name = "common:" + file;
            if (row.row == TRow::kRefused) {
                EXPECT_TRUE(reader_files::RefusedOnce(log, reader, name, row.fault)) << log;
            } else {
                EXPECT_EQ(reader_files::Refusals(log, reader, name), 0) << log;
            }
        }
    }

    static std::string Text(const texture_test::TBytes& bytes) {
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(MediaReaderFiles, ImagesAreDecodedFromRegularFilesWithinTheirBound) {
    ExpectRows(Text(texture_test::SolidPng(4, 4, {1, 2, 3, 255})), kMaxImageFile, "288 MB",
               "image.png", "LoadPngImage", [] {
                   uint32_t* pixels = nullptr;
                   int width = 0, height = 0, side = 0;
                   bool alpha = false;
                   const bool ok = LoadPngImage("common:image.png", 4096, false, &pixels, &width,
                                                &height, &side, &alpha);
                   FreePngPixels(pixels);
                   return ok;
               });
    ExpectRows(Text(texture_test::SolidJpeg(4, 4, 1, 2, 3)), kMaxImageFile, "288 MB", "image.jpg",
               "LoadJpegImage", [] {
                   uint32_t* pixels = nullptr;
                   int width = 0, height = 0, side = 0;
                   const bool ok = LoadJpegImage("common:image.jpg", 4096, false, &pixels, &width,
                                                 &height, &side);
                   FreeJpegPixels(pixels);
                   return ok;
               });
}

TEST_F(MediaReaderFiles, AMeshIsReadFromARegularFileOnly) {
    // One vertex of eight words and no triangles.
    const std::string mesh = std::string("TRIS\x01\x00\x00\x00", 8) + std::string(16, '\x01');
    ExpectRows(mesh, 0, "", "cube.mesh", "TModel::Init",
               [] { return static_cast<bool>(TModel::Get("common:cube.mesh")); });
}

TEST_F(MediaReaderFiles, AnAnimationIsReadFromARegularFileWithinItsBound) {
    OpenDisplay();
    mCommon.Write("anim/sheet.png", Text(texture_test::SolidPng(8, 8, {1, 2, 3, 255})));
    auto i32 = [](std::int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto text = [&](const std::string& s) { return i32(static_cast<std::int32_t>(s.size())) + s; };
    const std::string anm = "ANIM" + i32(77) + i32(2) + text("walk") + text("") + "IMGN" + i32(0) +
                            i32(0) + i32(8) + i32(8) + text("sheet.png") + text("") + "FRMS" +
                            i32(0);
    ExpectRows(anm, std::size_t{4} << 20, "4 MB", "anim/walk.anm", "TAnimatedTexture::ReadAnm",
               [] { return static_cast<bool>(TAnimatedTexture::Get("common:anim/walk.anm")); });
}

TEST_F(MediaReaderFiles, ASoundIsOpenedFromARegularFileAndHeldWithinItsBound) {
    const std::string ogg = Text(sound_ogg::ToneFile(0.25));
    ExpectRows(ogg, TSoundData::kMaxFileInMemory, "64 MB", "tone.ogg", "TSound::Get",
               [] { return static_cast<bool>(TSound::Get("common:tone.ogg", true, 0)); });
    ExpectRows(ogg, 0, "", "tone.ogg", "TSound::Get",
               [] { return static_cast<bool>(TSound::Get("common:tone.ogg", false, 0)); });
}

} // namespace
