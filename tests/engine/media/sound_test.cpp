#include "tests/engine/media/sound_asset_fixture.h"

#include "tests/fixtures/readerfiles.h"
#include "tests/fixtures/tempdir.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <malloc.h>

namespace sound_asset_test {
namespace {

class SoundLoadTest : public TSoundAssetTest {
protected:
    void SetUp() override {
        TSoundAssetTest::SetUp();
        Open();
    }

    static TAssetManager& Assets() { return *GetAssetManager(); }
};

TEST_F(SoundLoadTest, KeysCarryThePathTheModeAndTheCategory) {
    for (const char* name : {"a.ogg", "music.ogg", "x.ogg"}) {
        Serve(name, ToneFile(0.5));
    }
    struct TCase {
        const char* name;
        bool inMemory;
        int defaultCategory;
        const char* key;
        const char* path;
        int category;
    };
    const TCase cases[] = {
        {"a.ogg", true, -1, "a.ogg;1;-1", "a.ogg", -1},
        {"a.ogg?group=5", true, -1, "a.ogg;1;5", "a.ogg", 5},
        {"music.ogg?volume=3", false, 1001, "music.ogg;0;1001", "music.ogg", 1001},
        {"x.ogg?foo&group=7", true, 0, "x.ogg;1;7", "x.ogg", 7},
        {"x.ogg?group=-2", true, 0, "x.ogg;1;-2", "x.ogg", -2},
    };
    std::vector<TSoundPtr> held;
    for (const TCase& item : cases) {
        const TSoundPtr sound = TSound::Get(item.name, item.inMemory, item.defaultCategory);
        ASSERT_TRUE(sound) << item.name;
        EXPECT_EQ(Assets().Find(item.key), sound) << item.name;
        EXPECT_EQ(sound->GetData()->GetCategory(), item.category) << item.name;
        EXPECT_EQ(sound->GetData()->GetName(), str(item.path)) << item.name;
        EXPECT_EQ(TSound::Get(item.name, item.inMemory, item.defaultCategory), sound)
            << "the second request finds the first";
        held.push_back(sound);
    }
    EXPECT_NE(held[0], held[1]) << "two categories, two assets";
    EXPECT_STREQ(held[0]->GetClassName(), "TSound");
    EXPECT_TRUE(held[0]->IsKindOf(TAsset::ClassId()));
    EXPECT_TRUE(held[0]->IsKindOf(TSound::ClassId()));

    EXPECT_EQ(SoundLog(), "");
    // Once the last holder lets go, the next request reads the file again.
    held.clear();
    EXPECT_FALSE(Assets().Find("a.ogg;1;-1"));
    RegisterMemoryFile("a.ogg", nullptr, 0);
    EXPECT_FALSE(TSound::Get("a.ogg", true, -1));
    EXPECT_TRUE(Logged("TSound::Get: OGG file not found: a.ogg")) << LogText();
}

TEST_F(SoundLoadTest, NamesThatAreNotOggGiveNothingSilently) {
    Serve("sound.wav", ToneFile(0.5));
    Serve("other.png", ToneFile(0.5));
    for (const char* name : {"", "sound.wav", "other.png?group=ogg", "?.ogg"}) {
        EXPECT_FALSE(TSound::Get(name, true, -1)) << name;
    }
    EXPECT_EQ(SoundLog(), "");
}

TEST_F(SoundLoadTest, MissingAndDamagedFilesFailWithTheirLines) {
    TBytes noise(5000);
    for (std::size_t i = 0; i < noise.size(); ++i) {
        noise[i] = static_cast<std::uint8_t>(i * 131u + 7u);
    }
    Serve("noise.ogg", noise);
    Serve("empty.ogg", TBytes());
    // The first page only: the headers end before the decoder has them all.
    Serve("headless.ogg", sound_ogg::Pages(ToneFile(0.5)).front());
    struct TCase {
        const char* name;
        bool inMemory;
        const char* path;
        const char* key;
        const char* lines;
    };
    const TCase cases[] = {
        {"missing.ogg", true, "missing.ogg", "missing.ogg;1;0",
         "TSound::Get: OGG file not found: missing.ogg\r\n"},
        {"missing.ogg?group=2", false, "missing.ogg", "missing.ogg;0;2",
         "TSound::Get: OGG file not found: missing.ogg\r\n"},
        {"noise.ogg", true, "noise.ogg", "noise.ogg;1;0", "OGG file could not be opened\r\n"},
        {"noise.ogg", false, "noise.ogg", "noise.ogg;0;0", "OGG file could not be opened\r\n"},
        {"empty.ogg", true, "empty.ogg", "empty.ogg;1;0", "OGG file could not be opened\r\n"},
        {"headless.ogg", false, "headless.ogg", "headless.ogg;0;0",
         "OGG file could not be opened\r\n"},
    };
    for (const TCase& item : cases) {
        SetLogFolder(nullptr);
        SetLogFolder(mLogs.Path().string().c_str());
        EXPECT_FALSE(TSound::Get(item.name, item.inMemory, 0)) << item.name;
        const std::string log = LogText();
        EXPECT_NE(log.find(item.lines), std::string::npos) << item.name << "\n" << log;
        const std::string loading = std::string("TSound::Get: Error loading ") + item.path;
        EXPECT_EQ(log.find(loading) != std::string::npos, std::string(item.path) != "missing.ogg")
            << log;
        EXPECT_FALSE(Assets().Find(item.key)) << item.name;
    }
    // The damaged files were closed once each: a file still open or closed twice shows up
    // under the sanitizers. A file that failed is not read or told again in the same mode.
    const std::string told = LogText();
    Serve("missing.ogg", ToneFile(0.5));
    EXPECT_FALSE(TSound::Get("noise.ogg", false, 0));
    EXPECT_FALSE(TSound::Get("missing.ogg?group=7", true, 0));
    EXPECT_EQ(LogText(), told);
}

// A file that is there but refused is named once for the run by its refusal, in either mode and
// however often it is asked for; only a file that is not there is "not found", once.
TEST_F(SoundLoadTest, ARefusedSoundIsNamedOnceByItsRefusal) {
    namespace fs = std::filesystem;
    ClearKnownFiles();
    const testing_fixtures::TempDir dir;
    str user;
    str common;
    str desktop;
    GetFolderRoots(&user, &common, &desktop);
    SetFolderRoots(str(dir.Path().string().c_str()), common, desktop);
    fs::create_directories(dir.Path() / "audio");
    struct TCase {
        const char* what;
        const char* name;
        std::function<void(const fs::path&)> make;
        // Also asked for streamed from its file, which has no bound.
        bool streamed;
        const char* line;
    };
    const TCase cases[] = {
        {"a FIFO", "user:audio/pipe.ogg", [](const fs::path& at) { ::mkfifo(at.c_str(), 0600); },
         true, "TSound::Get: user:audio/pipe.ogg is not a regular file; it is not read\r\n"},
        {"a folder", "user:audio/folder.ogg",
         [](const fs::path& at) { fs::create_directories(at / "in"); }, true,
         "TSound::Get: user:audio/folder.ogg is not a regular file; it is not read\r\n"},
        {"one byte past the bound", "user:audio/huge.ogg",
         [](const fs::path& at) {
             reader_files::MakeSparse(at, static_cast<off_t>(TSoundData::kMaxFileInMemory) + 1);
         },
         false,
         "TSound::Get: user:audio/huge.ogg goes on past the 64 MB that are read; it is not "
         "read\r\n"},
        {"missing", "user:audio/none.ogg", nullptr, false,
         "TSound::Get: OGG file not found: user:audio/none.ogg\r\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = c.name;
        if (c.make) {
            c.make(dir.Path() / name.substr(std::string("user:").size()));
        }
        const std::size_t logged = LogText().size();
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(TSound::Get(c.name, true, 0));
            EXPECT_FALSE(TSound::Get((name + "?group=2").c_str(), true, 0));
            if (c.streamed) {
                EXPECT_FALSE(TSound::Get(c.name, false, 1001));
            }
        }
        const std::string log = LogText().substr(logged);
        std::size_t told = 0;
        for (std::size_t at = log.find(name); at != std::string::npos;
             at = log.find(name, at + 1)) {
            ++told;
        }
        EXPECT_EQ(told, 1u) << log;
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
    }
    SetFolderRoots(user, common, desktop);
    ClearKnownFiles();
}

TEST_F(SoundLoadTest, ShortSoundsReadIntoMemoryAreDecodedAtLoad) {
    struct TCase {
        const char* name;
        double seconds;
        int rate;
        int channels;
        bool inMemory;
        bool decodedAtLoad;
    };
    const TCase cases[] = {
        {"s15.ogg", 1.5, 44100, 2, true, true},     {"s20.ogg", 2.0, 44100, 2, true, true},
        {"s201.ogg", 2.01, 44100, 2, true, false},  {"mono.ogg", 1.0, 22050, 1, true, true},
        {"music.ogg", 0.5, 44100, 2, false, false},
    };
    for (const TCase& item : cases) {
        const TBytes& file = ToneFile(item.seconds, item.rate, item.channels);
        Serve(item.name, file);
        const TSoundPtr sound = TSound::Get(item.name, item.inMemory, 0);
        ASSERT_TRUE(sound) << item.name;
        const TSoundData& data = *sound->GetData();
        EXPECT_EQ(data.GetRate(), item.rate);
        EXPECT_EQ(data.GetChannels(), item.channels);
        EXPECT_DOUBLE_EQ(data.GetLength(),
                         std::lround(item.seconds * item.rate) / static_cast<double>(item.rate))
            << item.name;
        EXPECT_FLOAT_EQ(sound->GetLength(), static_cast<float>(data.GetLength()));
        EXPECT_EQ(data.GetPcm() != nullptr, item.decodedAtLoad) << item.name;
        EXPECT_EQ(data.GetDecoder() == nullptr, item.decodedAtLoad) << item.name;
        if (!item.decodedAtLoad) {
            continue;
        }
        // The block: the length and a tenth of a second (a float's), whole bytes.
        const auto capacity = static_cast<uint32_t>((data.GetLength() + static_cast<double>(0.1f)) *
                                                    item.channels * item.rate * 2.0);
        EXPECT_EQ(data.GetCapacity(), capacity);
        const TSamples& expected = Decoded(file);
        ASSERT_EQ(data.GetDecoded(), expected.size() * 2) << item.name;
        EXPECT_EQ(AsSamples(data.GetPcm(), data.GetDecoded()), expected) << item.name;
    }
}

// The identification header of the first page says `rate`; the page is sealed again.
TBytes WithRate(const TBytes& file, uint32_t rate) {
    std::vector<TBytes> pages = sound_ogg::Pages(file);
    TBytes& first = pages.front();
    const std::size_t body = 27 + static_cast<std::size_t>(first[26]);
    // "\x01vorbis", a 32-bit version, the channel count, then the rate.
    const std::size_t at = body + 7 + 4 + 1;
    for (int i = 0; i < 4; ++i) {
        first[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(rate >> (8 * i));
    }
    SealPage(first);
    return sound_ogg::Join(pages);
}

// The last page's granule position says `frames`, so the length claims frames / rate seconds.
TBytes WithLastGranule(const TBytes& file, int64_t frames) {
    std::vector<TBytes> pages = sound_ogg::Pages(file);
    TBytes& last = pages.back();
    for (int i = 0; i < 8; ++i) {
        last[6 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(frames >> (8 * i));
    }
    SealPage(last);
    return sound_ogg::Join(pages);
}

TEST_F(SoundLoadTest, AHeaderTheSoundDeviceCannotPlayIsADamagedFile) {
    // The device takes 100 to 200000 Hz, one or two channels. A rate of 2^31 - 1 over 0.5 s of
    // frames is a tiny length whose block would have been gigabytes.
    struct TCase {
        const char* name;
        TBytes file;
        bool inMemory;
        const char* told;
    };
    const TCase cases[] = {
        {"low.ogg", WithRate(ToneFile(0.5), 99), true,
         "OGG file low.ogg is damaged: 99 Hz, 2 channels"},
        {"lowest.ogg", WithRate(ToneFile(0.5), 100), true, nullptr},
        {"highest.ogg", WithRate(ToneFile(0.5), 200000), true, nullptr},
        {"high.ogg", WithRate(ToneFile(0.5), 200001), true,
         "OGG file high.ogg is damaged: 200001 Hz, 2 channels"},
        {"fast.ogg", WithRate(ToneFile(0.5), 335000000), true,
         "OGG file fast.ogg is damaged: 335000000 Hz, 2 channels"},
        {"huge.ogg", WithRate(ToneFile(0.5), 0x7FFFFFFFu), true,
         "OGG file huge.ogg is damaged: 2147483647 Hz, 2 channels"},
        {"music.ogg", WithRate(ToneFile(0.5), 335000000), false,
         "OGG file music.ogg is damaged: 335000000 Hz, 2 channels"},
        {"three.ogg", ToneFile(0.5, 44100, 3), true,
         "OGG file three.ogg is damaged: 44100 Hz, 3 channels"},
        {"three.ogg", ToneFile(0.5, 44100, 3), false,
         "OGG file three.ogg is damaged: 44100 Hz, 3 channels"},
    };
    for (const TCase& item : cases) {
        Serve(item.name, item.file);
        const TSoundPtr sound = TSound::Get(item.name, item.inMemory, 0);
        if (item.told == nullptr) {
            EXPECT_TRUE(sound) << item.name;
            continue;
        }
        EXPECT_FALSE(sound) << item.name;
        EXPECT_TRUE(Logged(item.told)) << LogText();
        EXPECT_TRUE(Logged(std::string("TSound::Get: Error loading ") + item.name)) << LogText();
    }
    // The files refused from disk were closed once each: a second close shows up under the
    // sanitizers.
}

TEST_F(SoundLoadTest, TheBlockHoldsWhatDecodesNotWhatTheLengthClaims) {
    // One second of frames, encoded finely enough for several pages, whose last page claims
    // two: the length asks for a block of 2.1 s.
    const TBytes tones = sound_ogg::Encode(sound_ogg::Tones(44100, 44100, 2), 44100, 2, 1.0f);
    ASSERT_GT(sound_ogg::Pages(tones).size(), 4u);
    const TBytes file = WithLastGranule(tones, 88200);
    Serve("long.ogg", file);
    const TSoundPtr sound = TSound::Get("long.ogg", true, 0);
    ASSERT_TRUE(sound);
    const TSoundData& data = *sound->GetData();
    EXPECT_NEAR(data.GetLength(), 2.0, 0.05);
    ASSERT_NE(data.GetPcm(), nullptr);
    const TSamples expected = sound_ogg::Decode(file);
    ASSERT_EQ(data.GetDecoded(), expected.size() * 2);
    EXPECT_EQ(AsSamples(data.GetPcm(), data.GetDecoded()), expected);
    EXPECT_GT(data.GetCapacity(), 2 * data.GetDecoded());
    // The 4 spare bytes past the samples are there and silent.
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(data.GetPcm()[data.GetDecoded() + i], 0u);
    }
    EXPECT_LE(malloc_usable_size(const_cast<uint8_t*>(data.GetPcm())), data.GetDecoded() + 4096);
}

// Damaged copies of one file: the decoder gives a shorter sound or none, never a fault.
std::vector<std::pair<std::string, TBytes>> DamagedFiles(const TBytes& file) {
    const std::vector<TBytes> pages = sound_ogg::Pages(file);
    std::vector<std::pair<std::string, TBytes>> damaged;
    damaged.emplace_back("truncated", TBytes(file.begin(), file.begin() + file.size() / 2));
    damaged.emplace_back("cut in the headers", TBytes(file.begin(), file.begin() + 200));
    std::vector<TBytes> holed = pages;
    holed.erase(holed.begin() + static_cast<std::ptrdiff_t>(pages.size() / 2));
    damaged.emplace_back("a hole", sound_ogg::Join(holed));
    TBytes flipped = file;
    for (std::size_t i = file.size() / 3; i < file.size(); i += 997) {
        flipped[i] ^= 0x10;
    }
    damaged.emplace_back("bit flips", flipped);
    // Flips the checksums let through: the packets themselves are damaged.
    std::vector<TBytes> sealed = pages;
    for (std::size_t p = 3; p < sealed.size(); ++p) {
        TBytes& page = sealed[p];
        for (std::size_t i = 27 + page[26] + 5; i < page.size(); i += 61) {
            page[i] = static_cast<std::uint8_t>(page[i] * 37u + 11u);
        }
        SealPage(page);
    }
    damaged.emplace_back("damaged packets", sound_ogg::Join(sealed));
    return damaged;
}

TEST_F(SoundLoadTest, DamagedFilesDecodeShorterOrFailCleanly) {
    for (const auto& [what, bytes] : DamagedFiles(ToneFile(1.5))) {
        // A name of its own: a file that failed is not read again.
        const std::string name = what + ".ogg";
        Serve(name, bytes);
        const TSamples expected = sound_ogg::Decode(bytes);
        const TSoundPtr sound = TSound::Get(name.c_str(), true, 0);
        if (!sound) {
            EXPECT_TRUE(Logged("TSound::Get: Error loading " + name)) << what;
            continue;
        }
        const TSoundData& data = *sound->GetData();
        if (data.GetPcm() == nullptr) {
            // A broken length may be longer than 2 seconds: the decoder is kept.
            continue;
        }
        // What vorbisfile decodes, as far as the block reaches.
        const std::size_t bytesKept =
            std::min<std::size_t>(expected.size() * 2, data.GetCapacity());
        ASSERT_EQ(data.GetDecoded(), bytesKept / 4 * 4) << what;
        EXPECT_EQ(AsSamples(data.GetPcm(), data.GetDecoded()),
                  TSamples(expected.begin(),
                           expected.begin() + static_cast<std::ptrdiff_t>(data.GetDecoded() / 2)))
            << what;
    }
}

} // namespace
} // namespace sound_asset_test
