#include "engine/core/prefs.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/core/file.h"
#include "engine/core/filesave.h"
#include "engine/core/filewindow.h"
#include "engine/core/knownfiles.h"
#include "engine/core/log.h"
#include "engine/core/savenotice.h"
#include "engine/core/settings.h"
#include "engine/core/storedfile.h"
#include "engine/core/wholefile.h"
#include "engine/core/xml.h"

namespace {

constexpr std::uint32_t kMaxChunkLength = 0x400000;
constexpr int kMaxRecordIndex = TPrefs::kMaxUser + 1;
// The legacy text: a few players' records, each a few dozen keys. Past these it is none the old
// store wrote, and is kept aside unread.
constexpr std::size_t kMaxLegacyBytes = std::size_t{16} << 20;
constexpr std::size_t kLegacyNodeBudget = 50000;
// The outer document holds the enciphered text and its checksum alone.
constexpr std::size_t kLegacyOuterBudget = 64;
// A key's length is stored in 16 bits together with its zero byte.
constexpr int kMaxKeyLength = 0xFFFF - 1;
// Install keys are folder paths; a longer one is no install key of this store.
constexpr int kMaxInstallKeyLength = 4096;
// install.txt holds one install key: a file far past the longest is none, and is not read.
constexpr std::size_t kMaxInstallTextBytes = 64 * 1024;
// Pairs left free in a store read from a file past the pairs one holds: room for every setting
// and tutorial mark a player may add.
constexpr std::size_t kPairsRoom = 4096;

// An enciphered chunk of `plain` bytes pads to the next multiple of 8 above them.
std::uint32_t EncipheredLength(std::size_t plain) {
    return static_cast<std::uint32_t>(plain / 8 * 8 + 8);
}

bool FitsOneChunk(std::size_t plain) {
    return plain / 8 * 8 + 8 <= kMaxChunkLength;
}

// A section without pairs holds nothing; the reader takes none.
bool HoldsPairs(const std::vector<TPrefsRecord>& records) {
    return std::any_of(records.begin(), records.end(),
                       [](const TPrefsRecord& r) { return !r.empty(); });
}

str Lowered(const str& text) {
    str lowered = text;
    lowered.ToLower();
    return lowered;
}

// The text of a byte block up to its first zero byte.
str TextOf(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) {
        return str();
    }
    const void* zero = std::memchr(bytes, 0, size);
    const std::size_t length =
        zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - bytes) : size;
    return str(reinterpret_cast<const char*>(bytes), static_cast<int>(length));
}

std::string WithZero(const str& text) {
    std::string out(text.CStr(), static_cast<std::size_t>(text.Length()) + 1);
    return out;
}

std::string_view View(const str& text) {
    return {text.CStr(), static_cast<std::size_t>(text.Length())};
}

void AppendU16(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

unsigned ReadU16(const std::uint8_t* bytes) {
    return static_cast<unsigned>(bytes[0]) | static_cast<unsigned>(bytes[1]) << 8;
}

// The chunk header at `at` (8 bytes must be left) names a known tag and a payload that fits.
bool WellFormedHeader(TFileWindow& file, std::size_t at, std::uint32_t& length) {
    const std::uint8_t* header = file.At(at, 8);
    if (header == nullptr) {
        return false;
    }
    length = static_cast<std::uint32_t>(header[4]) | static_cast<std::uint32_t>(header[5]) << 8 |
             static_cast<std::uint32_t>(header[6]) << 16 |
             static_cast<std::uint32_t>(header[7]) << 24;
    return (header[0] == 'I' || header[0] == 'U' || header[0] == 'K') && length != 0 &&
           length <= kMaxChunkLength && length <= file.Size() - at - 8;
}

// The pairs a file holds, counted by their headers alone up to `most` + 1.
std::size_t CountPairs(TFileWindow& file, std::size_t most) {
    std::size_t pairs = 0;
    std::uint32_t length = 0;
    for (std::size_t at = 0;
         pairs <= most && file.Size() - at >= 8 && WellFormedHeader(file, at, length);
         at += 8 + length) {
        pairs += *file.At(at, 1) == 'K' ? 1 : 0;
    }
    return pairs;
}

// The offset of the next well-formed chunk header from `from` on, else the end.
std::size_t FindChunk(TFileWindow& file, std::size_t from) {
    static const char* const kTags[] = {"IKEY", "USER", "KVPR"};
    for (std::size_t at = from; at + 8 <= file.Size(); ++at) {
        const std::uint8_t* bytes = file.At(at, 8);
        if (bytes == nullptr) {
            break;
        }
        for (const char* tag : kTags) {
            std::uint32_t length = 0;
            if (std::memcmp(bytes, tag, 4) == 0 && WellFormedHeader(file, at, length)) {
                return at;
            }
        }
    }
    return file.Size();
}

// atoi as the 32-bit C runtime gives it: out-of-range values stop at the int limits.
int TextToInt(const str& text) {
    const long long value = std::strtoll(text.CStr(), nullptr, 10);
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

// Reads the whole of "install.txt" in the current folder; false when there is none, or what is
// there is refused (then it is named in the log) and so taken for none.
bool ReadInstallText(str& text) {
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile("TPrefs", "::install.txt", bytes, kMaxInstallTextBytes, kModeReadText)) {
        return false;
    }
    text = TextOf(bytes.data(), bytes.size());
    return true;
}

// XOR of the bytes, each sign-extended and shifted into its lane of four.
std::uint32_t LegacyChecksum(const str& text) {
    std::uint32_t sum = 0;
    // The length once: measuring the text at every byte made a long text cost its square.
    const int length = text.Length();
    const char* bytes = text.CStr();
    for (int i = 0; i < length; ++i) {
        const auto widened = static_cast<std::uint32_t>(
            static_cast<std::int32_t>(static_cast<std::int8_t>(bytes[i])));
        sum ^= widened << ((i % 4) * 8);
    }
    return sum;
}

bool ChecksumMatches(const str& stored, std::uint32_t sum) {
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(stored.CStr(), &end, 10);
    if (end == stored.CStr() || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
        return false;
    }
    return static_cast<std::int32_t>(value) == static_cast<std::int32_t>(sum);
}

// The root element has an empty name, which the reader may fold into the document itself: a
// child of the root is looked for at the top level and one level down.
TXmlNode* FindUnderRoot(TXmlNode& document, const char* name) {
    if (TXmlNode* found = document.FindChild(name)) {
        return found;
    }
    str childName;
    TXmlNode* child = nullptr;
    document.ResetChildren();
    while (document.NextChild(childName, child)) {
        if (TXmlNode* found = child->FindChild(name)) {
            return found;
        }
    }
    return nullptr;
}

void CollectInstalls(TXmlNode& node, std::vector<TXmlNode*>& installs) {
    str name;
    TXmlNode* child = nullptr;
    node.ResetChildren();
    while (node.NextChild(name, child)) {
        if (name == str("install")) {
            installs.push_back(child);
        } else {
            CollectInstalls(*child, installs);
        }
    }
}

} // namespace

TPrefs::TPrefs(bool saveEnabled)
    : mCipher(GetSetting("encryptionkey")), mKeyText(GetSetting("encryptionkey")),
      mSaveEnabled(saveEnabled) {
    if (mKeyText.Length() == 0) {
        Log("ERROR: No encryption key set before TPrefs construction!");
    }
    mFileName = "user:prefs.dat";
    mInstallKey = GetSetting("installkey");
    if (mInstallKey.Length() == 0) {
        mInstallKey = "unknown";
    }
    Load();
}

TPrefs::~TPrefs() = default;

std::vector<TPrefsRecord>& TPrefs::Section(const str& installKey) {
    return mSections[installKey];
}

void TPrefs::SelectCurrent() {
    std::vector<TPrefsRecord>* previous = mCurrent;
    mCurrent = &Section(mInstallKey);
    // An empty section left behind was made only by looking up an install key since replaced;
    // kept, it would be written into the file as an install key of its own.
    if (previous == nullptr || previous == mCurrent || !previous->empty()) {
        return;
    }
    for (auto it = mSections.begin(); it != mSections.end(); ++it) {
        if (&it->second == previous) {
            mSections.erase(it);
            return;
        }
    }
}

int TPrefs::GetUserCount() const {
    if (mCurrent == nullptr || mCurrent->empty()) {
        return 0;
    }
    return static_cast<int>(mCurrent->size()) - 1;
}

str TPrefs::GetString(const str& key, const str& defaultValue, int user) const {
    if (mCurrent == nullptr || user < -1 || user >= static_cast<int>(mCurrent->size()) - 1) {
        return defaultValue;
    }
    const TPrefsRecord& record = (*mCurrent)[static_cast<std::size_t>(user) + 1];
    const auto found = record.find(View(key));
    if (found == record.end()) {
        return defaultValue;
    }
    // A value of no bytes at all (never written by this store) reads as the empty text.
    return TextOf(reinterpret_cast<const std::uint8_t*>(found->second.data()),
                  found->second.size());
}

int TPrefs::GetInt(const str& key, int defaultValue, int user) const {
    return TextToInt(GetString(key, str::FromFormat("%d", defaultValue), user));
}

void TPrefs::SetString(const str& key, const str& value, int user, bool save) {
    if (user < -1 || user > kMaxUser) {
        ReportRefusedSave(mFileName, str::FromFormat("TPrefs: user %d is out of range, \"%.64s\" "
                                                     "not stored",
                                                     user, key.CStr()));
        return;
    }
    // The chunk holds the key's length, the key, the value and two zero bytes.
    const std::size_t plain = 2 + static_cast<std::size_t>(key.Length()) + 1 +
                              static_cast<std::size_t>(value.Length()) + 1;
    if (key.Length() > kMaxKeyLength || !FitsOneChunk(plain)) {
        ReportRefusedSave(mFileName, str::FromFormat("TPrefs: key or value too long, \"%.64s\" not "
                                                     "stored",
                                                     key.CStr()));
        return;
    }
    const std::size_t index = static_cast<std::size_t>(user) + 1;
    if (mCurrent->size() <= index) {
        mCurrent->resize(index + 1);
    }
    (*mCurrent)[index].insert_or_assign(std::string(View(key)), WithZero(value));
    if (save) {
        Save();
    }
}

void TPrefs::SetInt(const str& key, int value, int user, bool save) {
    SetString(key, str::FromFormat("%d", value), user, save);
}

void TPrefs::DeleteUser(int user) {
    // A negative user would reach the global record, or before it.
    if (user < 0 || user >= GetUserCount()) {
        return;
    }
    mCurrent->erase(mCurrent->begin() + user + 1);
}

void TPrefs::Load() {
    // Read once: each look at it below takes the same text.
    str installText;
    const bool installFound = ReadInstallText(installText);
    bool keyFromFile = false;
    if (installFound) {
        if (installText.Length() > 0) {
            mInstallKey = installText;
        } else {
            keyFromFile = true;
        }
    }
    mInstallKey.ToLower();
    mCurrent = &Section(mInstallKey);

    // Read through a window of two chunks at the most: what the load holds of the file stays
    // the same however many pairs the file has.
    TFileWindow file;
    TStoredFileRead read = file.Open(mFileName, kStoredFileBound, 2 * (8 + kMaxChunkLength));
    if (read == TStoredFileRead::kMissing) {
        if (installFound && installText.Length() > 0) {
            mInstallKey = installText;
        }
        SelectCurrent();
        return;
    }

    const std::uint8_t* start = file.At(0, 2);
    if (start != nullptr && start[0] == '<' && start[1] == '>') {
        // The old form is a document, read whole. One that imports nothing, or not all of it, is
        // kept before it is rewritten.
        std::vector<std::uint8_t> bytes;
        read = ReadStoredFile(mFileName, bytes);
        const bool imported = ImportXml(bytes, installFound ? &installText : nullptr);
        std::vector<std::uint8_t>().swap(bytes);
        if (!imported || read != TStoredFileRead::kWhole) {
            SetAsideDamaged(read);
        } else {
            Save();
        }
        return;
    }
    const bool whole = ReadChunks(file, keyFromFile);
    // A read the disk failed leaves the rest of the file out, as the bound does.
    if (file.Failed() && read == TStoredFileRead::kWhole) {
        read = TStoredFileRead::kCut;
    }
    if (!whole || read != TStoredFileRead::kWhole) {
        SetAsideDamaged(read);
    }
}

void TPrefs::SetAsideDamaged(TStoredFileRead read) {
    if (!mSaveEnabled) {
        return;
    }
    // Whatever could not be read would be lost to the next save: the file as it was goes aside
    // first, and the sound file takes its place at once, so the same damage is not met again.
    const std::string path = DiskPathOf(mFileName);
    const str kept = SetAsideStoredFile(mFileName, &mCopyMoved);
    if (kept.Length() == 0) {
        mDamagedInPlace = true;
        Log("TPrefs: %s is damaged and could not be saved as %s or a later free name; it is not "
            "rewritten",
            path.c_str(), DiskPathOf(mFileName + ".bad").c_str());
        return;
    }
    mKeptCopy = kept;
    const std::string keptPath = DiskPathOf(kept);
    const str fault = StoredFileFault(read, kStoredFileBound);
    if (read == TStoredFileRead::kNotAFile || read == TStoredFileRead::kUnreadable) {
        Log("TPrefs: %s %s; it is set aside as %s and the preferences start anew", path.c_str(),
            fault.CStr(), keptPath.c_str());
    } else if (fault.Length() > 0) {
        Log("TPrefs: %s is damaged (it %s); the players that could be read are kept, the file as "
            "it was is saved as %s",
            path.c_str(), fault.CStr(), keptPath.c_str());
    } else {
        Log("TPrefs: %s is damaged; the players that could be read are kept, the file as it was "
            "is saved as %s",
            path.c_str(), keptPath.c_str());
    }
    Save();
}

str TPrefs::KeepFileAside() {
    if (!mSaveEnabled || mDamagedInPlace) {
        return str();
    }
    if (mKeptCopy.Length() == 0) {
        mKeptCopy = SetAsideStoredFile(mFileName, &mCopyMoved);
        if (mKeptCopy.Length() == 0) {
            Log("TPrefs: %s could not be kept as %s or a later free name",
                DiskPathOf(mFileName).c_str(), DiskPathOf(mFileName + ".bad").c_str());
        }
    }
    return mKeptCopy;
}

bool TPrefs::ReadChunks(TFileWindow& file, bool keyFromFile) {
    bool whole = true;
    std::size_t at = 0;
    std::vector<std::uint8_t> payload;
    char tag[4];
    TChunkRead status = ReadChunk(file, at, payload, tag);
    if (status == TChunkRead::kEnd) {
        SelectCurrent();
        return at == file.Size();
    }
    if (status == TChunkRead::kRead && tag[0] == 'I') {
        const str key = TextOf(payload.data(), payload.size());
        if (key.Length() > kMaxInstallKeyLength) {
            whole = false;
        } else if (keyFromFile) {
            mInstallKey = Lowered(key);
        }
        status = ReadChunk(file, at, payload, tag);
    } else if (status == TChunkRead::kRead) {
        whole = false;
    }
    SelectCurrent();
    // Without an install key of their own the records go to the install key in use.
    str sectionKey = mInstallKey;
    // Looked up once a section, at its first pair: a section without pairs holds nothing.
    std::vector<TPrefsRecord>* records = nullptr;
    // Pairs are dropped while the install key or the record they belong to is unknown.
    bool sectionKnown = true;
    bool indexKnown = true;
    std::size_t index = 0;
    // The store writes a section's records as 0, 1, 2 ... and the sections in rising order, each
    // with at least one record.
    long lastIndex = -1;
    // Before the file's first "USER" chunk a pair belongs to record 0; after it, a pair whose
    // section has had no "USER" chunk yet has no record.
    bool anyUser = false;
    std::size_t chunksInSection = 0;
    str lastSection;
    bool anySection = false;
    std::size_t pairs = 0;
    // A file past the pairs one holds keeps fewer, so that the store takes the player's own
    // settings after it.
    const std::size_t keptPairs =
        CountPairs(file, kMaxPairs) > kMaxPairs ? kMaxPairs - kPairsRoom : kMaxPairs;
    std::size_t sectionsHeld = 0;
    for (; status != TChunkRead::kEnd; status = ReadChunk(file, at, payload, tag)) {
        if (status == TChunkRead::kRead && tag[0] == 'I') {
            whole = whole && (!anySection || records != nullptr);
            const str key = TextOf(payload.data(), payload.size());
            sectionKnown = key.Length() <= kMaxInstallKeyLength;
            whole = whole && sectionKnown;
            sectionKey = Lowered(key);
            whole = whole && (!anySection || lastSection < sectionKey);
            lastSection = sectionKey;
            anySection = true;
            records = nullptr;
            indexKnown = !anyUser;
            index = 0;
            lastIndex = -1;
            chunksInSection = 0;
            continue;
        }
        ++chunksInSection;
        if (status != TChunkRead::kRead) {
            whole = false;
            // A chunk that may have been a "USER" or "IKEY" one leaves its pairs without a home.
            if (std::memcmp(tag, "IKEY", 4) == 0) {
                sectionKnown = false;
            } else if (std::memcmp(tag, "KVPR", 4) != 0) {
                indexKnown = false;
            }
            if (status == TChunkRead::kLost) {
                // The chunk's bounds are gone: go on at the next chunk header found.
                at = FindChunk(file, at + 1);
            }
            continue;
        }
        if (tag[0] == 'U') {
            anyUser = true;
            const long read = payload.size() < 2 ? -1 : static_cast<long>(ReadU16(payload.data()));
            // A record number past the chunks that could have made the records before it names
            // records the file does not hold.
            indexKnown = read > lastIndex && read <= kMaxRecordIndex &&
                         static_cast<std::size_t>(read) < chunksInSection;
            whole = whole && read == lastIndex + 1;
            if (!indexKnown) {
                continue;
            }
            index = static_cast<std::size_t>(read);
            lastIndex = read;
            if (records != nullptr && records->size() < index + 1) {
                records->resize(index + 1);
            }
        } else {
            const std::size_t keySize = payload.size() < 2 ? SIZE_MAX : ReadU16(payload.data());
            if (keySize == SIZE_MAX || payload.size() < keySize + 2) {
                whole = false;
                continue;
            }
            // More pairs than a file of this store holds: what follows is not read.
            if (++pairs > keptPairs) {
                return false;
            }
            whole = whole && lastIndex >= 0;
            if (!sectionKnown || !indexKnown) {
                continue;
            }
            if (records == nullptr) {
                const auto found = mSections.find(sectionKey);
                if (found == mSections.end() ||
                    (&found->second != mCurrent && !HoldsPairs(found->second))) {
                    // More install keys than a file of this store holds besides the current one.
                    if (++sectionsHeld > kMaxSections) {
                        return false;
                    }
                }
                records = &Section(sectionKey);
            }
            if (records->size() < index + 1) {
                records->resize(index + 1);
            }
            const char* key = reinterpret_cast<const char*>(payload.data() + 2);
            const std::size_t keyLength = std::find(key, key + keySize, '\0') - key;
            (*records)[index].insert_or_assign(
                std::string(key, keyLength),
                std::string(key + keySize,
                            reinterpret_cast<const char*>(payload.data()) + payload.size()));
        }
    }
    return whole && (!anySection || records != nullptr) && at == file.Size();
}

TPrefs::TChunkRead TPrefs::ReadChunk(TFileWindow& file, std::size_t& at,
                                     std::vector<std::uint8_t>& payload, char (&tag)[4]) {
    if (file.Size() - at < 8) {
        return TChunkRead::kEnd;
    }
    const std::uint8_t* header = file.At(at, 8);
    std::memset(tag, 0, 4);
    if (header != nullptr) {
        std::memcpy(tag, header, 4);
    }
    std::uint32_t length = 0;
    if (header == nullptr || !WellFormedHeader(file, at, length) ||
        (header = file.At(at, 8 + length)) == nullptr) {
        return TChunkRead::kLost;
    }
    at += 8 + length;
    if (tag[0] == 'U') {
        payload.assign(header + 8, header + 8 + length);
        return TChunkRead::kRead;
    }
    // Deciphered straight from the file's bytes into the buffer the caller reuses.
    payload.resize(length);
    bool ok = false;
    if (mCipher.Decrypt(reinterpret_cast<const char*>(header + 8), static_cast<int>(length),
                        reinterpret_cast<char*>(payload.data()), static_cast<int>(length), false,
                        &ok) != 0 ||
        !ok) {
        return TChunkRead::kUnreadable;
    }
    const int size = mCipher.GetLastLength();
    if (size <= 0) {
        return TChunkRead::kUnreadable;
    }
    payload.resize(static_cast<std::size_t>(size));
    return TChunkRead::kRead;
}

void TPrefs::AppendEnciphered(std::vector<std::uint8_t>& out, const char* tag, const void* plain,
                              std::size_t size) {
    const std::uint32_t length = EncipheredLength(size);
    out.insert(out.end(), tag, tag + 4);
    AppendU32(out, length);
    const std::size_t at = out.size();
    out.resize(at + length);
    mCipher.Encrypt(plain, static_cast<int>(size), reinterpret_cast<char*>(out.data() + at),
                    static_cast<int>(length), false);
}

std::size_t TPrefs::FileSize() const {
    // What the reader would not take whole is never written: it would be set aside at the next
    // start, and whatever it held past the reader's bounds lost.
    if (mInstallKey.Length() > kMaxInstallKeyLength) {
        return 0;
    }
    std::size_t size = 8 + EncipheredLength(static_cast<std::size_t>(mInstallKey.Length()) + 1);
    std::size_t pairs = 0;
    std::size_t sections = 0;
    for (const auto& [installKey, records] : mSections) {
        if (!HoldsPairs(records)) {
            continue;
        }
        if (installKey.Length() > kMaxInstallKeyLength ||
            records.size() > static_cast<std::size_t>(kMaxRecordIndex) + 1 ||
            (&records != mCurrent && ++sections > kMaxSections)) {
            return 0;
        }
        size += 8 + EncipheredLength(static_cast<std::size_t>(installKey.Length()) + 1);
        for (const TPrefsRecord& record : records) {
            size += 10;
            pairs += record.size();
            for (const auto& [key, value] : record) {
                const std::size_t plain = 2 + key.size() + 1 + value.size();
                if (key.size() > kMaxKeyLength || !FitsOneChunk(plain)) {
                    return 0;
                }
                size += 8 + EncipheredLength(plain);
            }
            if (pairs > kMaxPairs || size > kStoredFileBound) {
                return 0;
            }
        }
    }
    return size;
}

bool TPrefs::BuildFile(std::vector<std::uint8_t>& bytes) {
    const std::size_t size = FileSize();
    if (size == 0) {
        return false;
    }
    bytes.reserve(size);
    const std::string currentKey = WithZero(mInstallKey);
    AppendEnciphered(bytes, "IKEY", currentKey.data(), currentKey.size());
    // One buffer for every pair's plain bytes, grown to the longest pair.
    std::string plain;
    for (const auto& [installKey, records] : mSections) {
        if (!HoldsPairs(records)) {
            continue;
        }
        const std::string sectionKey = WithZero(installKey);
        AppendEnciphered(bytes, "IKEY", sectionKey.data(), sectionKey.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            bytes.insert(bytes.end(), {'U', 'S', 'E', 'R'});
            AppendU32(bytes, 2);
            AppendU16(bytes, static_cast<unsigned>(i));
            for (const auto& [key, value] : records[i]) {
                const std::size_t n = key.size() + 1;
                plain.assign({static_cast<char>(n & 255), static_cast<char>(n >> 8)});
                plain.append(key.data(), n);
                plain.append(value);
                AppendEnciphered(bytes, "KVPR", plain.data(), plain.size());
            }
        }
    }
    return true;
}

int TPrefs::Save() {
    if (!mSaveEnabled) {
        return 0;
    }
    if (mDamagedInPlace) {
        ReportFailedSave(mFileName, str::FromFormat("TPrefs: %s is damaged and could not be set "
                                                    "aside, so it is not rewritten; what changed "
                                                    "this run is not kept",
                                                    DiskPathOf(mFileName).c_str()));
        return -1;
    }
    std::vector<std::uint8_t> bytes;
    const bool built = BuildFile(bytes);
    const bool saved =
        built && SaveWholeFile(mFileName, bytes.data(), static_cast<int>(bytes.size()));
    if (!saved && mCopyMoved && PutBackStoredFile(mFileName, mKeptCopy)) {
        // What was moved aside is under its name again, and stays as it is.
        mKeptCopy = str();
        mDamagedInPlace = true;
    }
    mCopyMoved = false;
    if (!built) {
        ReportFailedSave(mFileName, str::FromFormat("TPrefs: %s is not written: it would hold more "
                                                    "than the store reads back; what changed "
                                                    "since it was last saved is not kept",
                                                    DiskPathOf(mFileName).c_str()));
        return -1;
    }

    if (!saved) {
        // The disk refused it (full, made read-only): the file keeps what it had before.
        ReportFailedSave(mFileName, str::FromFormat("TPrefs: %s could not be written; what changed "
                                                    "since it was last saved is not kept",
                                                    DiskPathOf(mFileName).c_str()));
        return -1;
    }
    ReportSucceededSave(mFileName);
    return 0;
}

bool TPrefs::ImportXml(const std::vector<std::uint8_t>& bytes, const str* installText) {
    TXmlNode prefsXml;
    bool taken = false;
    bool refused = bytes.size() > kMaxLegacyBytes;
    const auto* text = reinterpret_cast<const char*>(bytes.data());
    if (!refused && mKeyText.Length() > 0) {
        TXmlNode document;
        refused = !document.Parse(text, bytes.size(), kLegacyOuterBudget);
        TXmlNode* data1 = FindUnderRoot(document, "data1");
        TXmlNode* data2 = FindUnderRoot(document, "data2");
        if (data1 != nullptr && data2 != nullptr) {
            const str plain = mCipher.DecryptString(data1->GetAttribute("data"));
            if (ChecksumMatches(data2->GetAttribute("data"), LegacyChecksum(plain))) {
                taken = prefsXml.Parse(plain.CStr(), static_cast<std::size_t>(plain.Length()),
                                       kLegacyNodeBudget);
                refused = !taken;
            }
        }
    } else if (!refused) {
        taken = prefsXml.Parse(text, bytes.size(), kLegacyNodeBudget);
        refused = !taken;
    }
    if (refused) {
        Log("TPrefs: the old form of %s holds more than the old store wrote; it is not imported",
            DiskPathOf(mFileName).c_str());
    }

    std::vector<TXmlNode*> installs;
    CollectInstalls(prefsXml, installs);

    if (installText != nullptr) {
        if (installText->Length() > 0) {
            mInstallKey = Lowered(*installText);
        } else if (!installs.empty()) {
            mInstallKey = Lowered(installs.front()->GetAttribute("qzinstallkey"));
        }
    }
    for (TXmlNode* install : installs) {
        ImportInstall(*install);
    }
    mCurrent = &Section(mInstallKey);
    return taken;
}

void TPrefs::ImportInstall(TXmlNode& install) {
    std::vector<TPrefsRecord>& records = Section(Lowered(install.GetAttribute("qzinstallkey")));
    str name;
    TXmlNode* element = nullptr;
    std::size_t index = 0;
    install.ResetChildren();
    while (install.NextChild(name, element) && index <= kMaxRecordIndex) {
        if (records.size() < index + 1) {
            records.resize(index + 1);
        }
        str key;
        str value;
        element->ResetAttributes();
        while (element->NextAttribute(key, value)) {
            records[index].insert_or_assign(std::string(View(key)), WithZero(value));
        }
        ++index;
    }
}
