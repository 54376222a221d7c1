/*
 * Checks that pack files, which hold many entries in one file, mount into the known-file map and
 * that their entries read through FileOpen and FileRead like loose files. The helpers write packs
 * in the layout the tests expect to mount: the "QZPK" magic, a little-endian entry count, a
 * directory of records (a one-byte name length, the name, an offset and a size), then the entries'
 * bytes. Each test writes a pack into the fixture folder and mounts it with BuildKnownFiles or
 * MountPackFile. It then checks the keys, the PackRegistry slots, the log lines and what reads
 * return. ClearKnownFiles, SetLogFolder and the log reads must come in the order shown so each
 * case sees only its own keys and lines.
 */
#include "engine/core/file.h"
#include "engine/core/filescan.h"
#include "engine/core/flatfilemap.h"
#include "engine/core/knownfiles.h"
#include "engine/core/log.h"

#include "tests/engine/core/filelayer_fixture.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Appends the four bytes least significant first. Shifting the unsigned copy lets negative test
// values come out as their two's-complement bytes, so -5 is written as FB FF FF FF.
void PutLe32(std::string& out, int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
        out += static_cast<char>((bits >> shift) & 0xFF);
    }
}

// One pack entry: the key it is found by and its bytes.
struct Entry {
    std::string name;
    std::string data;
};

// A well-formed pack: magic, count, directory, then the entries' bytes in order.
std::string MakePack(const std::vector<Entry>& entries) {
    // The directory starts after the 8-byte magic and count, and each record adds 1 length byte,
    // the name and 8 bytes of offset and size. Offsets count from the start of the file: one entry
    // "a.txt" holding "abc" gives 8+1+5+8 = 22, so its bytes lie at 22..25.
    size_t directory = 8;
    for (const Entry& e : entries) {
        directory += 1 + e.name.size() + 8;
    }
    std::string pack = "QZPK";
    PutLe32(pack, static_cast<int32_t>(entries.size()));
    size_t offset = directory;
    for (const Entry& e : entries) {
        // The name's length takes a single byte.
        pack += static_cast<char>(e.name.size());
        pack += e.name;
        PutLe32(pack, static_cast<int32_t>(offset));
        PutLe32(pack, static_cast<int32_t>(e.data.size()));
        offset += e.data.size();
    }
    for (const Entry& e : entries) {
        pack += e.data;
    }
    return pack;
}

// One directory record with the offset and size as given.
std::string Record(const std::string& name, int32_t offset, int32_t size) {
    // Writes whatever offset and size it is given, so tests can build records that no well-formed
    // pack holds.
    std::string record(1, static_cast<char>(name.size()));
    record += name;
    PutLe32(record, offset);
    PutLe32(record, size);
    return record;
}

// Returns "<not open>" when the open fails, so a failed open differs from an empty entry. The
// 7-byte buffer makes any entry longer than 7 bytes take several reads, and the loop ends at the
// first read that returns 0 or less.
std::string ReadWhole(const char* name, int mode = 0) {
    TFile* file = FileOpen(name, mode);
    if (file == nullptr) {
        return "<not open>";
    }
    std::string text;
    char buffer[7];
    for (int got; (got = FileRead(file, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<size_t>(got));
    }
    FileClose(file);
    return text;
}

// Gives -1 for a key that is missing or not from a pack. Otherwise it reads the number after the
// first character of the stored path, whose form "@slot:offset,size" appears in the tests below,
// so "@3:22,3" gives 3.
int SlotOf(const char* key) {
    const auto found = KnownFiles().find(str(key));
    if (found == KnownFiles().end() || found->second.mSource != TFileSource::kPack) {
        return -1;
    }
    return std::atoi(found->second.mPath.CStr() + 1);
}

class PackTest : public FileLayerTest {
protected:
    void Replace(const std::string& relative, const std::string& bytes) {
        // A new file renamed over the old one, as an installer would: mapped views of the old
        // one stay valid.
        mDir.Write(relative + ".new", bytes);
        std::filesystem::rename(Full(relative + ".new"), Full(relative));
    }
};

// Keys match whatever the case, and an entry is found with or without the pack's own folder. In
// text mode the 7 bytes "\x89PNG\0\r\n" lose their "\r" and come back as 6 bytes.
TEST_F(PackTest, MountedEntriesReadLikeFiles) {
    mDir.Write("assets/data.qzp", MakePack({{"Scripts/Main.lua", "print(1)"},
                                            {"img/b.png", std::string("\x89PNG\0\r\n", 7)},
                                            {"empty.txt", ""}}));
    BuildKnownFiles();
    EXPECT_EQ(ReadWhole("scripts/main.lua"), "print(1)");
    EXPECT_EQ(ReadWhole("SCRIPTS/MAIN.LUA"), "print(1)");
    EXPECT_EQ(ReadWhole("assets/img/b.png"), std::string("\x89PNG\0\r\n", 7));
    EXPECT_EQ(ReadWhole("img/b.png", kModeReadText), std::string("\x89PNG\0\n", 6));
    EXPECT_EQ(ReadWhole("empty.txt"), "");
    EXPECT_TRUE(EngineFileExists(str("img/b.png")));
    EXPECT_GE(SlotOf("scripts/main.lua"), 0);
    // The pack file itself is a known file too.
    EXPECT_EQ(std::string(ResolveName(str("data.qzp"), true).CStr()), "assets/data.qzp");
}

// The loose file under a differently cased folder takes key "ui/a.xml" from the pack, while the
// pack's other entries stay mounted.
TEST_F(PackTest, LooseFileBeatsPackEntryOfTheSameKey) {
    mDir.Write("assets/data.qzp", MakePack({{"ui/a.xml", "packed"}, {"b.txt", "packed"}}));
    mDir.Write("assets/UI/A.xml", "loose");
    BuildKnownFiles();
    EXPECT_EQ(ReadWhole("ui/a.xml"), "loose");
    EXPECT_EQ(ReadWhole("b.txt"), "packed");
}

// Mounting the same path again must reuse its registry slot instead of adding one, and the new
// entries land in that same slot.
TEST_F(PackTest, RemountReusesTheSlotAndKeepsOpenEntriesReadable) {
    mDir.Write("assets/p.qzp", MakePack({{"a.txt", "first"}}));
    TKnownFileMap& map = KnownFiles();
    MountPackFile(str("::assets/p.qzp"), map);
    const size_t slots = PackRegistry().size();
    const int slot = SlotOf("a.txt");
    ASSERT_GE(slot, 0);

    TFile* open = FileOpen("a.txt", 0);
    ASSERT_NE(open, nullptr);
    // The rename leaves the old file mapped for the handle opened above.
    Replace("assets/p.qzp", MakePack({{"a.txt", "second!"}, {"new.txt", "n"}}));
    MountPackFile(str("::assets/p.qzp"), map);
    EXPECT_EQ(PackRegistry().size(), slots);
    EXPECT_EQ(SlotOf("a.txt"), slot);
    EXPECT_EQ(SlotOf("new.txt"), slot);
    EXPECT_EQ(ReadWhole("a.txt"), "second!");

    // The entry opened before the re-mount still reads the bytes it was opened on.
    char buffer[16] = {};
    // The zeroed 16-byte buffer ends the 5 bytes "first" with a NUL, which EXPECT_STREQ needs.
    EXPECT_EQ(FileRead(open, buffer, 16), 5);
    EXPECT_STREQ(buffer, "first");
    FileClose(open);
}

// When the pack is gone, the remount drops its keys, yet the handle opened earlier still reads its
// 4 bytes. The log is read only after SetLogFolder(nullptr).
TEST_F(PackTest, RemountOfAVanishedPackFailsItsOldEntriesCleanly) {
    SetLogFolder(Full("log").c_str());
    mDir.Write("assets/p.qzp", MakePack({{"a.txt", "kept"}}));
    MountPackFile(str("::assets/p.qzp"), KnownFiles());
    TFile* open = FileOpen("a.txt", 0);
    ASSERT_NE(open, nullptr);
    std::filesystem::remove(Full("assets/p.qzp"));
    MountPackFile(str("::assets/p.qzp"), KnownFiles());
    EXPECT_EQ(FileOpen("a.txt", 0), nullptr);
    char buffer[8] = {};
    EXPECT_EQ(FileRead(open, buffer, 8), 4);
    FileClose(open);
    SetLogFolder(nullptr);
    EXPECT_NE(mDir.Read("log/logfile.txt").find("error reading @"), std::string::npos);
}

// A pack with count 0 is 8 bytes long; it still takes a registry slot with a non-null mapping.
TEST_F(PackTest, EmptyPackRegistersItsMappingButNoKeys) {
    mDir.Write("assets/none.qzp", MakePack({}));
    const size_t slots = PackRegistry().size();
    MountPackFile(str("::assets/none.qzp"), KnownFiles());
    EXPECT_TRUE(KnownFiles().empty());
    ASSERT_EQ(PackRegistry().size(), slots + 1);
    EXPECT_NE(PackRegistry().back().GetData(), nullptr);
}

TEST_F(PackTest, DamagedPacksGiveOnlyTheirSoundEntries) {
    SetLogFolder(Full("log").c_str());
    // Offset 0 and size 4 cover the magic, which lies in range in every pack of 4 bytes or more,
    // so reading good.txt always gives "QZPK".
    const std::string good = Record("good.txt", 0, 4); // the magic itself, a valid range
    // Writes the count it is given rather than the number of records, so the count can claim more
    // records than follow.
    auto pack = [](int32_t count, const std::string& records, const std::string& tail = "") {
        std::string bytes = "QZPK";
        PutLe32(bytes, count);
        return bytes + records + tail;
    };
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> keys;
    };
    // In "directory cut short", substr(0, 6) keeps the length byte 7 and "cut.t", so the second
    // record ends inside its name. In "sum overflows", 0x7FFFFFF0 twice exceeds the int32 maximum.
    const Case cases[] = {
        {"wrong magic", "QZPX" + pack(1, good).substr(4), {}},
        {"empty file", "", {}},
        {"magic only", "QZPK", {}},
        {"negative count", pack(-5, good), {}},
        {"directory cut short", pack(3, good + Record("cut.txt", 0, 1).substr(0, 6)), {"good.txt"}},
        {"offset past the end", pack(2, good + Record("far.txt", 1000, 1)), {"good.txt"}},
        {"size past the end", pack(2, good + Record("long.txt", 0, 1000)), {"good.txt"}},
        {"negative offset", pack(2, good + Record("neg.txt", -4, 2)), {"good.txt"}},
        {"negative size", pack(2, good + Record("neg.txt", 0, -2)), {"good.txt"}},
        {"sum overflows", pack(2, good + Record("wrap.txt", 0x7FFFFFF0, 0x7FFFFFF0)), {"good.txt"}},
        {"no name", pack(2, good + Record("", 0, 1)), {"good.txt"}},
        {"name with a NUL", pack(2, good + Record(std::string("a\0b", 3), 0, 1)), {"good.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so keys left by an earlier case are not counted.
        ClearKnownFiles();
        Replace("assets/bad.qzp", c.bytes);
        MountPackFile(str("::assets/bad.qzp"), KnownFiles());
        std::vector<std::string> keys;
        // Each case expects at most one key, so the map's iteration order cannot change the
        // result.
        for (const auto& [key, known] : KnownFiles()) {
            keys.emplace_back(key.CStr());
        }
        EXPECT_EQ(keys, c.keys);
        if (!keys.empty()) {
            EXPECT_EQ(ReadWhole("good.txt"), "QZPK");
        }
    }
    SetLogFolder(nullptr);
    // Each damaged case that still has its good record skips exactly one entry, so the summary
    // count is 1.
    const std::string log = mDir.Read("log/logfile.txt");
    EXPECT_NE(log.find("MountPackFile: entries of ::assets/bad.qzp skipped, without a name or "
                       "outside the file: 1\r\n"),
              std::string::npos)
        << log;
}

// What a pack holds or claims past what the game ships costs one log line, not a line or a map
// entry each.
TEST_F(PackTest, PacksPastWhatAPackMayBeAreToldOnceAndNotMounted) {
    SetLogFolder(Full("log").c_str());
    auto header = [](int32_t count) {
        std::string bytes = "QZPK";
        PutLe32(bytes, count);
        return bytes;
    };
    // Every nameless record is 9 bytes, and 5000 is under the 65536 limit, so the pack is read but
    // all 5000 records are skipped in one summary line.
    std::string nameless = header(5000);
    for (int i = 0; i < 5000; ++i) {
        nameless += Record("", 0, 1);
    }
    // 65537 is one past the 65536 entries the log line names as a pack's limit.
    std::string many = header(65537);
    for (int i = 0; i < 65537; ++i) {
        many += Record("e" + std::to_string(i), 0, 1);
    }
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
        const char* line;
    };
    const Case cases[] = {
        {"a link to /dev/zero",
         [](const std::filesystem::path& at) { std::filesystem::create_symlink("/dev/zero", at); },
         "MountPackFile: ::assets/bad.qzp is not a regular file; it is not mounted\r\n"},
        {"a FIFO", [](const std::filesystem::path& at) { mkfifo(at.c_str(), 0600); },
         "MountPackFile: ::assets/bad.qzp is not a regular file; it is not mounted\r\n"},
        {"more entries than a pack may list",
         [&](const std::filesystem::path&) { Replace("assets/bad.qzp", many); },
         "MountPackFile: ::assets/bad.qzp lists 65537 entries, more than the 65536 a pack may "
         "have; it is not mounted\r\n"},
        {"a claim of two billion entries",
         [&](const std::filesystem::path&) { Replace("assets/bad.qzp", header(0x7FFFFFFF)); },
         "MountPackFile: ::assets/bad.qzp lists 2147483647 entries, more than the 65536 a pack "
         "may have; it is not mounted\r\n"},
        {"thousands of entries without a name",
         [&](const std::filesystem::path&) { Replace("assets/bad.qzp", nameless); },
         "MountPackFile: entries of ::assets/bad.qzp skipped, without a name or outside the file: "
         "5000\r\n"},
    };
    // The link and FIFO cases create their node straight at the path, so the folder must exist
    // first.
    std::filesystem::create_directories(Full("assets"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearKnownFiles();
        // create_symlink and mkfifo fail on a path that already exists. std::filesystem::remove
        // deletes a link itself, not /dev/zero.
        std::filesystem::remove(Full("assets/bad.qzp"));
        // Records the log's length before the mount, so only this case's lines are searched.
        const size_t logged = mDir.Read("log/logfile.txt").size();
        c.make(Full("assets/bad.qzp"));
        const size_t slots = PackRegistry().size();
        MountPackFile(str("::assets/bad.qzp"), KnownFiles());
        EXPECT_TRUE(KnownFiles().empty());
        const std::string log = mDir.Read("log/logfile.txt").substr(logged);
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        // Searching again from one past the first hit must fail, which means exactly one
        // MountPackFile line was logged.
        EXPECT_EQ(log.find("MountPackFile", log.find("MountPackFile") + 1), std::string::npos);
        // The nameless pack is regular and its count is in range, so its slot count is left
        // unchecked; every other case must add no slot.
        if (std::string(c.what).find("without a name") == std::string::npos) {
            EXPECT_EQ(PackRegistry().size(), slots);
        }
    }
    SetLogFolder(nullptr);
}

// TFlatFileMap opens a "@slot:offset,size" reference straight to a range of a mounted pack. Only a
// range inside the pack opens; a negative offset, a missing size or colon, an unknown slot or a
// non-numeric slot fails.
TEST_F(PackTest, ReferencesThatDoNotFitTheirPackFailToOpen) {
    mDir.Write("assets/p.qzp", MakePack({{"a.txt", "abc"}}));
    MountPackFile(str("::assets/p.qzp"), KnownFiles());
    const int slot = SlotOf("a.txt");
    // The whole pack: 8 + (1+5+8) + 3 = 25 bytes, so "0,25" is the largest range that fits.
    const std::string size = std::to_string(std::filesystem::file_size(Full("assets/p.qzp")));
    struct Case {
        std::string reference;
        bool opens;
    };
    const Case cases[] = {
        {"@" + std::to_string(slot) + ":0," + size, true},
        {"@" + std::to_string(slot) + ":1," + size, false},
        {"@" + std::to_string(slot) + ":-1,2", false},
        {"@" + std::to_string(slot) + ":0", false},
        {"@" + std::to_string(slot) + ",0", false},
        {"@99999:0,1", false},
        {"@x:0,1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        TFlatFileMap entry;
        EXPECT_EQ(entry.Open(str(c.reference.c_str()), 0), c.opens);
    }
}

// The same block read through a memory reference and through a pack entry.
class BlockFileTest : public PackTest {
protected:
    // The same four bytes "a\r\nb" are registered as a memory file and stored as a pack entry, so
    // both readers can be compared.
    void SetUp() override {
        RegisterMemoryFile(str("block.mem"), kBytes, 4);
        mDir.Write("assets/p.qzp", MakePack({{"block.pak", std::string(kBytes, 4)}}));
        MountPackFile(str("::assets/p.qzp"), KnownFiles());
    }
    static constexpr const char* kBytes = "a\r\nb";
};

// The 4 bytes "a\r\nb" read as the 3 bytes "a\nb".
TEST_F(BlockFileTest, TextModeDropsCarriageReturns) {
    for (const char* name : {"block.mem", "block.pak"}) {
        SCOPED_TRACE(name);
        TFile* file = FileOpen(name, kModeReadText);
        ASSERT_NE(file, nullptr);
        char buffer[4] = {};
        EXPECT_EQ(FileRead(file, buffer, 4), 3);
        EXPECT_EQ(std::string(buffer, 3), "a\nb");
        FileClose(file);
    }
}

// After reading exactly the 4 bytes, the memory file already reports end of file but the pack
// entry does not. Both report it once a read comes back empty.
TEST_F(BlockFileTest, EndOfFileComesAtTheLastByteOrAfterAShortRead) {
    struct Case {
        const char* name;
        bool eofAfterExactRead;
    };
    const Case cases[] = {{"block.mem", true}, {"block.pak", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFile* file = FileOpen(c.name, 0);
        ASSERT_NE(file, nullptr);
        char buffer[8];
        EXPECT_EQ(FileRead(file, buffer, 4), 4);
        EXPECT_EQ(FileEof(file), c.eofAfterExactRead ? 1 : 0);
        EXPECT_EQ(FileRead(file, buffer, 1), 0);
        EXPECT_EQ(FileEof(file), 1);
        FileClose(file);
    }
}

TEST_F(BlockFileTest, SeeksClampUngetStopsAtTheStartAndWritesFail) {
    for (const char* name : {"block.mem", "block.pak"}) {
        SCOPED_TRACE(name);
        // Every mode from kModeWriteBinary through kModeAppendText must be refused on read-only
        // blocks.
        for (int mode = kModeWriteBinary; mode <= kModeAppendText; ++mode) {
            EXPECT_EQ(FileOpen(name, mode), nullptr) << mode;
        }
        TFile* file = FileOpen(name, 0);
        ASSERT_NE(file, nullptr);
        // An unget at position 0 leaves the position at 0, and a seek to 100 is clamped to the
        // size, 4.
        FileUngetc(file); // at the start: stays there
        EXPECT_EQ(FileTell(file), 0);
        EXPECT_EQ(FileGetc(file), 'a');
        FileUngetc(file);
        EXPECT_EQ(FileGetc(file), 'a');
        FileSeek(file, 100, kSeekStart);
        EXPECT_EQ(FileTell(file), 4);
        FileSeek(file, -1, kSeekEnd);
        EXPECT_EQ(FileGetc(file), 'b');
        // A negative length returns 0 without touching the null buffer, and a write returns 0 with
        // the size unchanged.
        EXPECT_EQ(FileRead(file, nullptr, -1), 0);
        EXPECT_EQ(FileWrite(file, "x", 1), 0);
        EXPECT_EQ(file->GetSize(), 4);
        FileClose(file);
    }
}

} // namespace
