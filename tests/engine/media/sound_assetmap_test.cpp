/*
 * Tests TAssetMap with the loaders that media registers. Sounds are named with either slash and an
 * optional "?group=" suffix, and the asset manager then holds them under keys of path, mode and
 * category. A second fixture wires an asset manager, a log folder and the media loaders. It checks
 * that an extensionless name finds its PNG texture, and that a file its reader refuses is logged
 * once by that reader however many maps ask.
 */
#include "engine/core/assetmap.h"
#include "engine/media/media.h"
#include "engine/media/texture.h"
#include "tests/engine/media/sound_asset_fixture.h"
#include "tests/engine/media/texture_fixture.h"
#include "tests/fixtures/readerfiles.h"

#include <filesystem>
#include <functional>
#include <string>

namespace sound_asset_test {
namespace {

// The asset map with the loaders media registers.
class SoundAssetMapTest : public TSoundAssetTest {
protected:
    void SetUp() override {
        TSoundAssetTest::SetUp();
        Open();
    }
};

TEST_F(SoundAssetMapTest, SoundsAreKeyedByTheirNamesAndGroups) {
    Serve("a/b.ogg", ToneFile(0.5));
    Serve("a.ogg", ToneFile(0.5));
    TAssetMap map;
    // The backslash form is added here, and later requests in either slash form return the same
    // sound; the group value becomes its category.
    map.AddAsset("a\\b.ogg?group=1000", TAssetPtr());
    map.AddAsset("a.ogg", TAssetPtr());
    map.AddAsset("a.ogg?group=5", TAssetPtr());
    TAssetManager& assets = *GetAssetManager();

    const TSoundPtr grouped = map.GetSound("a/b.ogg?group=1000");
    ASSERT_TRUE(grouped);
    EXPECT_EQ(map.GetSound("a\\b.ogg?group=1000"), grouped);
    // One sound answers to two keys: the requested name with mode 0 and the group as category, and
    // its own "path;1;category" key.
    EXPECT_EQ(assets.Find("a/b.ogg?group=1000;0;1000"), grouped);
    EXPECT_EQ(assets.Find("a/b.ogg;1;1000"), grouped) << "the sound's own key";
    EXPECT_EQ(grouped->GetData()->GetCategory(), 1000);

    const TSoundPtr plain = map.GetSound("a.ogg");
    const TSoundPtr five = map.GetSound("a.ogg?group=5");
    ASSERT_TRUE(plain && five);
    EXPECT_NE(plain, five);
    // Without a group the category is -1, so "a.ogg" and "a.ogg?group=5" are two separate assets.
    EXPECT_EQ(assets.Find("a.ogg;1;-1"), plain);
    EXPECT_EQ(assets.Find("a.ogg;1;5"), five);
    EXPECT_EQ(plain->GetData()->GetCategory(), -1);
    EXPECT_EQ(SoundLog(), "");

    // Loaded on request once the flag is set.
    Serve("late.ogg", ToneFile(0.5));
    // late.ogg was never added to the map, so with mAutoLoad unset the request fails and logs "not
    // found" instead of loading.
    EXPECT_FALSE(map.GetSound("late.ogg"));
    EXPECT_TRUE(Logged("Sound asset not found: late.ogg")) << LogText();
    map.mAutoLoad = true;
    const TSoundPtr late = map.GetSound("late.ogg");
    ASSERT_TRUE(late);
    EXPECT_EQ(assets.Find("late.ogg;1;-1"), late);
}

class AssetMapTextureTest : public texture_test::TTextureTest {
protected:
    void SetUp() override {
        TTextureTest::SetUp();
        SetAssetManager(&mAssets);
        SetLogFolder(mLogs.Path().string().c_str());
        // The asset manager and log folder are set before media registers its loaders.
        RegisterMedia();
    }

    void TearDown() override {
        // Teardown clears the loader link, the sound manager factory and the log folder, then the
        // base fixture; the asset manager is detached last.
        SetAssetLoaderLink(nullptr);
        SetSoundManagerFactory(nullptr);
        SetLogFolder(nullptr);
        TTextureTest::TearDown();
        SetAssetManager(nullptr);
    }

    TAssetManager mAssets;
    testing_fixtures::TempDir mLogs;
};

TEST_F(AssetMapTextureTest, ANameWithoutExtensionFindsItsImage) {
    OpenDisplay();
    AddFile("gfx/button.png", texture_test::SolidPng(4, 4, {10, 20, 30}));
    TAssetMap map;
    map.AddAsset("gfx\\button", TAssetPtr());
    const TTexturePtr texture =
        TTexture::Find(TTexture::MakeKey("gfx/button", false, false, false));
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetWidth(), 4);
    // A name that resolved to a texture yields no sound, and no failure is logged for it.
    EXPECT_FALSE(map.GetSound("gfx/button"));
    const std::string log = mLogs.Read("logfile.txt");
    EXPECT_EQ(log.find("TAssetMap"), std::string::npos) << log;
    EXPECT_EQ(log.find("Sound asset"), std::string::npos) << "a texture is no failure";
}

// A file at an asset's name that its reader refuses is named by the reader, once; the map, asked
// again and again, adds no line of its own.
TEST_F(AssetMapTextureTest, AFileItsReaderRefusedIsNamedByItAlone) {
    OpenDisplay();
    ClearKnownFiles();
    struct TCase {
        const char* file;
        std::function<void(TAssetMap&)> ask;
        const char* line;
    };
    const TCase cases[] = {
        {"audio/pipe.ogg",
         [](TAssetMap& map) {
             const char* names[] = {"audio/pipe.ogg", nullptr};
             map.AddAssets(names);
             map.mAutoLoad = true;
             map.GetSound("audio/pipe.ogg");
             // The extensionless name is asked for too, and it must not add a second line.
             map.GetSound("audio/pipe");
         },
         "TSound::Get: audio/pipe.ogg is not a regular file; it is not read\r\n"},
        {"gfx/pipe.png",
         [](TAssetMap& map) {
             map.AddAsset("gfx/pipe.png", TAssetPtr());
             map.AddAsset("gfx\\pipe", TAssetPtr());
         },
         "LoadPngImage: gfx/pipe.png is not a regular file; it is not read\r\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.file);
        const std::filesystem::path at = mCommon.Path() / c.file;
        std::filesystem::create_directories(at.parent_path());
        // A FIFO exists but is not a regular file, so the reader refuses it instead of blocking on
        // a read.
        ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
        KnownFiles()[str(c.file)] = TKnownFile{str(at.c_str())};
        // This is the log size before this case, so only its own lines are counted below.
        const std::size_t logged = mLogs.Read("logfile.txt").size();
        for (int i = 0; i < 3; ++i) {
            TAssetMap map;
            c.ask(map);
        }
        const std::string log = mLogs.Read("logfile.txt").substr(logged);
        std::size_t told = 0;
        // Counting every "pipe" in the new text proves exactly one line across three maps and all
        // their requests.
        for (std::size_t found = log.find("pipe"); found != std::string::npos;
             found = log.find("pipe", found + 1)) {
            ++told;
        }
        EXPECT_EQ(told, 1u) << log;
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
    }
    ClearKnownFiles();
}

} // namespace
} // namespace sound_asset_test
