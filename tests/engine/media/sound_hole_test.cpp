// Sounds whose Ogg pages are followed, or broken, by a long run of zeros or junk, as a download
// that stopped part way leaves them: opening one from its file or into memory, playing it to its
// end and looping it cost what its pages cost, its length is theirs and what plays is what they
// hold. Each file is read in a copy of the process with a time limit: before the mend the open
// alone of a 50 MB hole took many seconds and of a 20 GB one hours.
#include "engine/core/file.h"
#include "engine/media/oggfilesource.h"
#include "tests/engine/media/sound_asset_fixture.h"
#include "tests/fixtures/childprocess.h"
#include "tests/fixtures/readerfiles.h"
#include "tests/fixtures/testpaths.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace sound_asset_test {
namespace {

namespace fs = std::filesystem;

using reader_files::BytesRead;

TBytes Slurp(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(file), {});
}

// The file with every page's serial number set to `serial`, sealed again.
TBytes WithSerial(const TBytes& file, uint32_t serial) {
    std::vector<TBytes> pages = sound_ogg::Pages(file);
    for (TBytes& page : pages) {
        for (int i = 0; i < 4; ++i) {
            page[14 + static_cast<std::size_t>(i)] = static_cast<uint8_t>(serial >> (8 * i));
        }
        SealPage(page);
    }
    return sound_ogg::Join(pages);
}

TBytes Junk(std::size_t size) {
    TBytes junk(size);
    uint32_t state = 12345;
    for (uint8_t& byte : junk) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    return junk;
}

class SoundHoleTest : public TSoundAssetTest {
protected:
    void SetUp() override {
        TSoundAssetTest::SetUp();
        Open();
        GetFolderRoots(&mUserRoot, &mCommonRoot, &mDesktopRoot);
        SetFolderRoots(mUserRoot, str(mDisk.Path().string().c_str()), mDesktopRoot);
    }

    void TearDown() override {
        SetFolderRoots(mUserRoot, mCommonRoot, mDesktopRoot);
        ClearKnownFiles();
        TSoundAssetTest::TearDown();
    }

    // `before`, then `hole` bytes of zeros (sparse: they cost no disk) or of junk, then `after`.
    fs::path Write(const std::string& name, const TBytes& before, long long hole, bool junk,
                   const TBytes& after) {
        const fs::path at = mDisk.Path() / name;
        TBytes head = before;
        if (junk) {
            const TBytes noise = Junk(static_cast<std::size_t>(hole));
            head.insert(head.end(), noise.begin(), noise.end());
        }
        reader_files::MakeFile(at, std::string(head.begin(), head.end()));
        const int fd = ::open(at.c_str(), O_WRONLY);
        const auto end = static_cast<off_t>(before.size()) + static_cast<off_t>(hole);
        EXPECT_EQ(::ftruncate(fd, end), 0);
        EXPECT_EQ(::pwrite(fd, after.data(), after.size(), end),
                  static_cast<ssize_t>(after.size()));
        ::close(fd);
        ClearKnownFiles();
        return at;
    }

    struct TPlayed {
        bool loaded = false;
        double length = 0.0;
        TSamples samples;
        // A looping read once the end was reached: the start again.
        TSamples looped;
        long long bytesRead = 0;
    };

    // In a copy of the process: loads "common:<name>", reads it to its end and on into its loop
    // through a spooler, and counts the bytes read from files meanwhile. Nothing (not loaded)
    // when the copy did not end within the limit.
    TPlayed Play(const std::string& name, bool inMemory) {
        const fs::path report = mDisk.Path() / "played.txt";
        fs::remove(report);
        const int ended = testing_fixtures::RunForked(
            [&] {
                const long long before = BytesRead();
                TPlayed played;
                const TSoundPtr sound = TSound::Get(("common:" + name).c_str(), inMemory, 1001);
                if (sound) {
                    played.loaded = true;
                    played.length = sound->GetData()->GetLength();
                    TMemSpooler spooler(sound->GetData());
                    std::vector<int16_t> buffer(4410);
                    for (bool more = true; more;) {
                        int got = 0;
                        more = spooler.Read(static_cast<int>(buffer.size() * 2), buffer.data(),
                                            &got, false);
                        played.samples.insert(played.samples.end(), buffer.begin(),
                                              buffer.begin() + got / 2);
                    }
                    int got = 0;
                    spooler.Read(static_cast<int>(buffer.size() * 2), buffer.data(), &got, true);
                    played.looped.assign(buffer.begin(), buffer.begin() + got / 2);
                }
                played.bytesRead = BytesRead() - before;
                std::ofstream out(report);
                out << played.loaded << ' ' << played.bytesRead << ' '
                    << static_cast<long long>(std::llround(played.length * 1e9));
                for (const TSamples* samples : {&played.samples, &played.looped}) {
                    out << ' ' << samples->size();
                    for (int16_t sample : *samples) {
                        out << ' ' << sample;
                    }
                }
                return 0;
            },
            60);
        TPlayed played;
        std::ifstream in(report);
        long long nanoseconds = 0;
        if (ended != 0 || !(in >> played.loaded >> played.bytesRead >> nanoseconds)) {
            return TPlayed();
        }
        played.length = static_cast<double>(nanoseconds) / 1e9;
        for (TSamples* samples : {&played.samples, &played.looped}) {
            std::size_t count = 0;
            in >> count;
            samples->resize(count);
            for (int16_t& sample : *samples) {
                in >> sample;
            }
        }
        return played;
    }

    testing_fixtures::TempDir mDisk;
    str mUserRoot;
    str mCommonRoot;
    str mDesktopRoot;
};

TEST_F(SoundHoleTest, WhatFollowsThePagesCostsNothingAndPlaysNothing) {
    const TBytes music = Slurp(testing_fixtures::SourceDir() / "assets/audio/music/interface.ogg");
    const std::vector<TBytes> pages = sound_ogg::Pages(music);
    ASSERT_GT(pages.size(), 3u);
    // The menu music and a second link of another serial number after it.
    TBytes chain = music;
    const TBytes link = WithSerial(ToneFile(0.5, 22050, 1), 4242);
    chain.insert(chain.end(), link.begin(), link.end());
    const TBytes firstHalf = sound_ogg::Join(std::vector<TBytes>(pages.begin(), pages.begin() + 3));
    const TBytes secondHalf = sound_ogg::Join(std::vector<TBytes>(pages.begin() + 3, pages.end()));

    constexpr long long kMB = 1LL << 20;
    struct TCase {
        const char* what;
        const TBytes& before;
        long long hole;
        bool junk;
        TBytes after;
        bool inMemory;
    };
    const TCase cases[] = {
        {"the music as it is", music, 0, false, {}, false},
        {"1 MB of zeros", music, kMB, false, {}, false},
        {"1 MB of junk", music, kMB, true, {}, false},
        {"50 MB of zeros", music, 50 * kMB, false, {}, false},
        {"20 GB of zeros", music, 20 * 1024 * kMB, false, {}, false},
        {"two links, then 1 MB of zeros", chain, kMB, false, {}, false},
        {"1 MB of zeros between its pages", firstHalf, kMB, false, secondHalf, false},
        {"the music as it is, in memory", music, 0, false, {}, true},
        {"1 MB of junk, in memory", music, kMB, true, {}, true},
        {"50 MB of zeros, in memory", music, 50 * kMB, false, {}, true},
    };
    long long honestBytes[2] = {-1, -1};
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.what);
        Write("music.ogg", item.before, item.hole, item.junk, item.after);
        const TPlayed played = Play("music.ogg", item.inMemory);
        if (!played.loaded) {
            ADD_FAILURE() << "not loaded within the time limit";
            continue;
        }
        // What plays is what the pages before the hole hold, and the length is theirs.
        const TSamples expected = sound_ogg::Decode(item.before);
        EXPECT_EQ(played.samples, expected);
        const long frames = static_cast<long>(expected.size());
        const double seconds = static_cast<double>(frames) / 22050.0;
        EXPECT_NEAR(played.length, seconds, 1e-6);
        EXPECT_EQ(played.looped, TSamples(expected.begin(), expected.begin() + 4410));
        // The open, the play to the end and the loop read about what the honest file costs.
        long long& honest = honestBytes[item.inMemory ? 1 : 0];
        if (honest < 0) {
            honest = played.bytesRead;
            EXPECT_LT(honest, 16 * static_cast<long long>(music.size()));
        }
        EXPECT_LE(played.bytesRead, honest + static_cast<long long>(item.before.size()) + kMB / 4)
            << "honest " << honest;
    }
}

TEST_F(SoundHoleTest, ThePagesEndWhereNoPageFollowsWithinALargestPage) {
    const TBytes& tones = ToneFile(1.0);
    const std::vector<TBytes> pages = sound_ogg::Pages(tones);
    ASSERT_GE(pages.size(), 3u);
    const TBytes head = sound_ogg::Join(std::vector<TBytes>(pages.begin(), pages.begin() + 2));
    const TBytes tail = sound_ogg::Join(std::vector<TBytes>(pages.begin() + 2, pages.end()));
    auto join = [](std::initializer_list<TBytes> parts) {
        TBytes out;
        for (const TBytes& part : parts) {
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    };
    // The largest page: a header, 255 segment lengths and 255 segments of 255 bytes.
    const std::size_t largest = 27 + 255 + 255 * 255;
    const auto whole = static_cast<long>(tones.size());
    const auto headEnd = static_cast<long>(head.size());
    struct TCase {
        const char* what;
        TBytes bytes;
        long end;
    };
    const TCase cases[] = {
        {"whole pages", tones, whole},
        {"empty", TBytes(), 0},
        {"junk alone", Junk(4000), 0},
        {"the last page cut short", TBytes(tones.begin(), tones.end() - 1),
         whole - static_cast<long>(pages.back().size())},
        {"junk before the pages", join({Junk(1000), tones}), whole + 1000},
        {"junk between pages", join({head, Junk(1000), tail}), whole + 1000},
        {"a largest page of zeros between pages", join({head, TBytes(largest - 1), tail}),
         whole + static_cast<long>(largest) - 1},
        {"more zeros than a largest page between pages", join({head, TBytes(largest), tail}),
         headEnd},
        {"a page header whose page goes past the end",
         join({tones, TBytes(pages.back().begin(), pages.back().begin() + 40)}), whole},
    };
    for (const TCase& item : cases) {
        Serve("pages.ogg", item.bytes);
        TFile* file = FileOpen("pages.ogg", kModeReadBinary);
        ASSERT_NE(file, nullptr) << item.what;
        EXPECT_EQ(TOggFileSource::EndOfPages(file), item.end) << item.what;
        EXPECT_EQ(FileTell(file), 0) << item.what;
        FileClose(file);
    }
}

} // namespace
} // namespace sound_asset_test
