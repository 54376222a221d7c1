/*
 * Keeps the local high scores, as score tables per game mode, medal lists per user and accounts,
 * in one file: an XML document enciphered whole and followed by an enciphered checksum trailer.
 * The constructor reads the settings and loads the file, setting a damaged one aside and writing a
 * sound one in its place. It then binds an optional local server library and reads a config
 * document and a server address line. Each insert or clear changes the tables in the connection
 * and rewrites the whole file at once. A read clears and refills tables, medals and accounts,
 * holding every text and count to the writer's limits so that a file written is read back whole.
 */
#include "engine/core/qzhiscores.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine/core/cipher.h"
#include "engine/core/filesave.h"
#include "engine/core/log.h"
#include "engine/core/savenotice.h"
#include "engine/core/settings.h"
#include "engine/core/simplehttp.h"
#include "engine/core/storedfile.h"
#include "engine/core/xml.h"
#include "platform/win32/crtio.h"
#include "platform/win32/libloader.h"

namespace {

const char kFileName[] = "user:hiscore.dat";
const char kServerLibrary[] = "qzservlet_stub.dll";
const char kDefaultServerAddress[] = "http://hiscores.invalid/qzhiscores/";
// The trailer is the four checksum bytes enciphered into eight bytes at the file's end.
constexpr int kTrailerSize = 8;
// The server address is read from the first line, at most kServerLineSize - 1 bytes.
constexpr int kServerLineSize = 512;

using THs = TQzHiscores;

// Elements and attributes the writer makes at most: the declaration, then every limit filled.
constexpr std::size_t kDocumentBudget = 2 + THs::kMaxTables * (2 + THs::kMaxRows * 9) +
                                        THs::kMaxMedalLists * (2 + THs::kMaxMedals * 6) +
                                        THs::kMaxAccounts * 4;

// Bytes the writer makes at most. An attribute takes its line, indent, name and quotes, and each
// byte of a text may become a six-byte reference.
constexpr long long kTextSpace = 48 + 6LL * THs::kMaxValueLength;
// A number attribute (rank, score, submit) is given a fixed allowance, since its digits are
// bounded.
constexpr long long kNumberSpace = 48;
constexpr long long kElementSpace = 64;
// A row writes five texts (guid, name, gameData, serverData, version) and three numbers; a medal
// writes four texts and one number.
constexpr long long kRowSpace = kElementSpace + 5 * kTextSpace + 3 * kNumberSpace;
constexpr long long kMedalSpace = kElementSpace + 4 * kTextSpace + kNumberSpace;
// The sum covers the declaration, each table with its name and rows, each medal list with its user
// and medals, and each account with three texts, plus a margin at the end.
constexpr long long kWrittenMost =
    64 + THs::kMaxTables * (kElementSpace + kTextSpace + THs::kMaxRows * kRowSpace) +
    THs::kMaxMedalLists * (kElementSpace + kTextSpace + THs::kMaxMedals * kMedalSpace) +
    THs::kMaxAccounts * (kElementSpace + 3 * kTextSpace) + 16;
// LoadLocal reads at most kMaxFileSize bytes and sets a longer file aside as cut, so a save with
// every limit filled must still fit under that bound.
static_assert(kWrittenMost <= THs::kMaxFileSize, "a full file would not be read back whole");

using TCreateLocalServer = void* (*)();
using TSetServerInfo = void (*)(void* server, const char* gameHandle, const char* key,
                                const char** modeNames, int modeCount, const char** medalNames,
                                int medalCount);
using TLoadServerDefFile = void (*)(void* server);
using TFreeLocalServer = void (*)(void* server);

// Looks up an exported function by name and casts it to the given pointer type; the result is null
// when the library lacks it, so each caller checks it before calling.
template <typename TFunction>
TFunction Export(HMODULE library, const char* name) {
    return reinterpret_cast<TFunction>(GetProcAddress(library, name));
}

// atoi with the result held to the int range.
int AttributeToInt(const str& text) {
    // strtoll reads the leading decimal digits and gives 0 for empty or non-numeric text; the
    // clamp then holds the value to int, so "3000000000" becomes 2147483647 rather than wrapping.
    const long long value = std::strtoll(text.CStr(), nullptr, 10);
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// The text held to the length kept; `whole` becomes false when it was longer.
str Kept(const str& text, bool& whole) {
    // Texts are cut at kMaxValueLength bytes; the flag is only ever cleared here, so one flag can
    // gather the result of many calls.
    if (text.Length() <= THs::kMaxValueLength) {
        return text;
    }
    whole = false;
    return str(text.CStr(), THs::kMaxValueLength);
}

// For callers that hold a text to the limit without tracking whether it was cut.
str Kept(const str& text) {
    bool whole = true;
    return Kept(text, whole);
}

// Copies at most size - 1 bytes and a zero; a buffer of no room receives nothing.
void CopyText(char* out, int size, const str& text) {
    // With size 1 only the zero is written; text "abcde" into size 4 gives "abc" and a zero.
    if (out == nullptr || size < 1) {
        return;
    }
    const int n = std::min(text.Length(), size - 1);
    std::memcpy(out, text.CStr(), static_cast<size_t>(n));
    out[n] = '\0';
}

// A damaged end tag nests the next element inside the one before it; such nested elements are
// still read, in document order.
void CollectNamed(TXmlNode& parent, const char* name, std::vector<TXmlNode*>& found) {
    // Only children with the wanted name are searched in turn, depth first, so a row nested in the
    // row before it is collected right after it; a row under an element with another name is not
    // found.
    str childName;
    TXmlNode* child = nullptr;
    parent.ResetChildren();
    while (parent.NextChild(childName, child)) {
        if (std::strcmp(childName.CStr(), name) == 0) {
            found.push_back(child);
            CollectNamed(*child, name, found);
        }
    }
}

// Expects rows sorted by score, highest first. Equal scores share the rank of the first of them
// and the next score takes its position: scores 90, 80, 80, 70 get ranks 1, 2, 2, 4.
void ReRank(std::vector<TScoreRow>& rows) {
    int32_t rank = 1;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i == 0 || rows[i].score != rows[i - 1].score) {
            rank = static_cast<int32_t>(i + 1);
        }
        rows[i].rank = rank;
    }
}

} // namespace

// Each byte goes into lane i % 4 of the sum, so this is the XOR of the data read as little-endian
// 32-bit words, with the last partial word zero-filled: bytes 01 02 03 04 05 give 0x04030204.
uint32_t XorChecksum(int length, const void* data) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t sum = 0;
    for (int i = 0; i < length; ++i) {
        sum ^= static_cast<uint32_t>(bytes[i]) << ((i % 4) * 8);
    }
    return sum;
}

// The cipher is keyed by the same text that is kept in `key` and handed to the local server; the
// default address stays until ReadServerAddress finds a line.
THiscoreConnection::THiscoreConnection(const str& keyText, bool save)
    : key(keyText), http(std::make_unique<TSimpleHttp>()), serverAddress(kDefaultServerAddress),
      cipher(std::make_unique<TCipher>(keyText)), saveEnabled(save) {}

// The server object is freed through the library's own export before FreeLibrary unloads that
// code; when the export is missing, the server is dropped without being freed.
THiscoreConnection::~THiscoreConnection() {
    cipher.reset();
    tables.clear();
    medals.clear();
    accounts.clear();
    http.reset();
    if (library != nullptr) {
        if (server != nullptr) {
            if (auto freeServer =
                    Export<TFreeLocalServer>(library, "HiscoreServer_FreeLocalServer")) {
                freeServer(server);
            }
            server = nullptr;
        }
        FreeLibrary(library);
        library = nullptr;
    }
}

// An empty key is logged, but construction goes on and the cipher is keyed by the empty text. The
// game handle falls back to the "gamename" setting. The language "en" stands until ReadConfig,
// which runs after it, finds one in the config document.
TQzHiscores::TQzHiscores(bool saveEnabled) {
    const str key = GetSetting("encryptionkey");
    if (key.Length() == 0) {
        Log("ERROR: No encryption key set before TQzHiscores construction!");
    }
    mConnection = std::make_unique<THiscoreConnection>(key, saveEnabled);
    THiscoreConnection& c = *mConnection;
    c.gameHandle = GetSetting("qzgamehandle");
    if (c.gameHandle.Length() == 0) {
        c.gameHandle = GetSetting("gamename");
    }
    c.version = GetSetting("version");
    c.language = "en";
    LoadLocal();
    BindLocalServer();
    ReadConfig();
    ReadServerAddress();
}

// Clears the online results and the player's place in them; the connection itself, and with it the
// server library, is released when mConnection is destroyed after this body.
TQzHiscores::~TQzHiscores() {
    mConnection->online.rows.clear();
    mConnection->playerIndex = -1;
    mConnection->categories.clear();
}

// Field 0 sets the language, ignored once the config fixed it; 1 sets the player name and clears
// playerExtra; 2 sets the game mode, which selects the local table. Any other field is ignored.
void TQzHiscores::SetUserField(int which, const str& value) {
    THiscoreConnection& c = *mConnection;
    switch (which) {
    case 0:
        if (!c.languageFixed) {
            c.language = value;
        }
        break;
    case 1:
        c.player = value;
        c.playerExtra = str();
        break;
    case 2:
        c.gameMode = value;
        break;
    default:
        break;
    }
}

void TQzHiscores::AddLocalScore(int score, bool replaceOwn, const char* gameData,
                                const char* serverData) {
    InsertLocalScore(score, replaceOwn, gameData, serverData);
}

// Null until the current game mode has a table; InsertLocalScore makes one on its first score.
const TScoreTable* TQzHiscores::CurrentTable() const {
    const auto found = mConnection->tables.find(mConnection->gameMode);
    return found == mConnection->tables.end() ? nullptr : found->second.get();
}

// Local means the current game mode's table; otherwise the online table.
int TQzHiscores::GetScoreCount(bool local) const {
    const TScoreTable* table = local ? CurrentTable() : &mConnection->online;
    return table == nullptr ? 0 : static_cast<int>(table->rows.size());
}

// False for an index outside the table. Each number output may be null, and each text is cut to
// its buffer's size minus one.
bool TQzHiscores::GetScore(bool local, int index, int* rank, char* name, int nameSize, BYTE* valid,
                           int* score, char* gameData, int gameDataSize) const {
    const TScoreTable* table = local ? CurrentTable() : &mConnection->online;
    if (table == nullptr || index < 0 || static_cast<size_t>(index) >= table->rows.size()) {
        return false;
    }
    const TScoreRow& row = table->rows[static_cast<size_t>(index)];
    if (rank != nullptr) {
        *rank = row.rank;
    }
    CopyText(name, nameSize, row.name);
    if (valid != nullptr) {
        *valid = row.valid;
    }
    if (score != nullptr) {
        *score = row.score;
    }
    CopyText(gameData, gameDataSize, row.gameData);
    return true;
}

// 0 looks in the local table, 1 in the online results; any other value finds nothing.
bool TQzHiscores::FindPlayerScore(int which, int* score, int* rank, char* gameData,
                                  int gameDataSize) const {
    if (which == 0) {
        return FindLocalPlayerScore(score, rank, gameData, gameDataSize);
    }
    if (which == 1) {
        return FindOnlinePlayerScore(score, rank, gameData, gameDataSize);
    }
    return false;
}

// Rows are kept in rank order, so the first row that has the player's name and has not been
// submitted is that player's best one not yet sent.
bool TQzHiscores::FindLocalPlayerScore(int* score, int* rank, char* gameData,
                                       int gameDataSize) const {
    const TScoreTable* table = CurrentTable();
    if (table == nullptr) {
        return false;
    }
    for (const TScoreRow& row : table->rows) {
        if (row.name == mConnection->player && row.submitted == 0) {
            if (score != nullptr) {
                *score = row.score;
            }
            if (rank != nullptr) {
                *rank = row.rank;
            }
            CopyText(gameData, gameDataSize, row.gameData);
            return true;
        }
    }
    return false;
}

// playerIndex is -1 when the player has no online row; it is checked against the rows held before
// use.
bool TQzHiscores::FindOnlinePlayerScore(int* score, int* rank, char* gameData,
                                        int gameDataSize) const {
    const THiscoreConnection& c = *mConnection;
    if (c.playerIndex < 0 || static_cast<size_t>(c.playerIndex) >= c.online.rows.size()) {
        return false;
    }
    const TScoreRow& row = c.online.rows[static_cast<size_t>(c.playerIndex)];
    if (score != nullptr) {
        *score = row.score;
    }
    if (rank != nullptr) {
        *rank = row.rank;
    }
    CopyText(gameData, gameDataSize, row.gameData);
    return true;
}

// Only the current game mode's table is removed, and the file is rewritten at once.
void TQzHiscores::ClearLocalScores() {
    mConnection->tables.erase(mConnection->gameMode);
    SaveLocal();
}

void TQzHiscores::InsertLocalScore(int score, bool replaceOwn, const char* gameData,
                                   const char* serverData) {
    THiscoreConnection& c = *mConnection;
    TScoreRow fresh;
    fresh.score = score;
    // Held to what the reader keeps, so that the file written is read back whole.
    fresh.name = Kept(c.player);
    fresh.gameData = Kept(gameData != nullptr ? str(gameData) : str());
    fresh.serverData = Kept(serverData != nullptr ? str(serverData) : str());
    fresh.version = Kept(c.version);
    fresh.valid = 1;
    fresh.submitted = 0;
    // A fresh identifier; when the score replaces the player's own row, that row's identifier is
    // carried over below.
    fresh.guid = NewGuidText();

    auto found = c.tables.find(c.gameMode);
    // A name past kMaxValueLength would be read back cut, under another table name, so such a
    // table is not made, and none is made past kMaxTables; the file is still rewritten.
    if (found == c.tables.end()) {
        if (c.tables.size() >= static_cast<size_t>(kMaxTables) ||
            c.gameMode.Length() > kMaxValueLength) {
            Log("HiScores: the score of game mode \"%.64s\" is not kept: the file keeps %d tables "
                "with names of up to %d bytes",
                c.gameMode.CStr(), kMaxTables, kMaxValueLength);
            SaveLocal();
            return;
        }
        auto table = std::make_unique<TScoreTable>();
        table->name = c.gameMode;
        fresh.rank = 1;
        table->rows.push_back(fresh);
        c.tables[c.gameMode] = std::move(table);
        SaveLocal();
        return;
    }
    std::vector<TScoreRow>& rows = found->second->rows;

    // Only the first row whose name matches is considered. If it holds an equal or higher score,
    // nothing changes but the save; otherwise it is removed and the new row takes its identifier.
    if (replaceOwn) {
        const auto own = std::find_if(rows.begin(), rows.end(),
                                      [&](const TScoreRow& row) { return row.name == fresh.name; });
        if (own != rows.end()) {
            if (own->score >= score) {
                SaveLocal();
                return;
            }
            fresh.guid = own->guid;
            rows.erase(own);
        }
    }

    // The new table holds one more row than before, at most kMaxRows. Rows scoring at least as
    // much come first, so a tie places the new score behind the earlier ones: 90, 80, 70 with a
    // new 80 become 90, 80, new 80, 70, ranked 1, 2, 2, 4. In a full table the last row falls off,
    // or a score below all of them finds no room and is dropped.
    const size_t capacity = std::min(rows.size() + 1, static_cast<size_t>(TQzHiscores::kMaxRows));
    std::vector<TScoreRow> ranked;
    ranked.reserve(capacity);
    size_t next = 0;
    while (next < rows.size() && rows[next].score >= score && ranked.size() < capacity) {
        ranked.push_back(std::move(rows[next++]));
    }
    if (ranked.size() < capacity) {
        ranked.push_back(std::move(fresh));
    }
    while (next < rows.size() && ranked.size() < capacity) {
        ranked.push_back(std::move(rows[next++]));
    }
    ReRank(ranked);
    rows = std::move(ranked);
    SaveLocal();
}

// A missing file leaves the store empty and sets nothing aside, as does a whole file of no bytes.
void TQzHiscores::LoadLocal() {
    std::vector<std::uint8_t> bytes;
    const TStoredFileRead read =
        ReadStoredFile(kFileName, bytes, static_cast<std::size_t>(kMaxFileSize));
    if (read == TStoredFileRead::kMissing) {
        return;
    }
    // Past the bound the checksum cannot match: a cut file is not deciphered at all.
    bool whole = true;
    if (read == TStoredFileRead::kWhole &&
        (bytes.empty() || ReadLocalData(bytes.data(), static_cast<int>(bytes.size()), &whole))) {
        // The checksum held but part of the document was cut or dropped on reading; the file is
        // set aside so that what the reader left out stays on the disk before the rewrite replaces
        // it.
        if (!whole) {
            SetAsideDamaged(read, "holds more than the game keeps");
        }
        return;
    }
    // A cut or unreadable file, or one whose checksum fails; for a cut file the note gives the
    // bound in whole megabytes (kMaxFileSize >> 20).
    SetAsideDamaged(
        read, read == TStoredFileRead::kCut
                  ? str::FromFormat("goes on past the %d MB that are read", kMaxFileSize >> 20)
                  : str());
}

void TQzHiscores::SetAsideDamaged(TStoredFileRead read, const str& damage) {
    THiscoreConnection& c = *mConnection;
    // With saving disabled the file is neither moved nor rewritten.
    if (!c.saveEnabled) {
        return;
    }
    // Kept now, while the scores in it may still be recovered by hand, and the sound file written
    // in its place at once: a file left damaged would be set aside again at every start.
    const std::string path = DiskPathOf(kFileName);
    bool moved = false;
    const str kept = SetAsideStoredFile(kFileName, &moved);
    // No copy could be kept, so damagedInPlace makes every later SaveLocal refuse, which leaves
    // the damaged file as it is.
    if (kept.Length() == 0) {
        c.damagedInPlace = true;
        Log("HiScores: %s did not load and could not be kept as %s or a later free name; it is not "
            "rewritten",
            path.c_str(), DiskPathOf(str(kFileName) + ".bad").c_str());
        return;
    }
    const str fault = damage.Length() > 0
                          ? damage
                          : StoredFileFault(read, static_cast<std::size_t>(kMaxFileSize));
    const str what = fault.Length() > 0 ? fault : str("did not load");
    Log("HiScores: %s %s; the file as it was is kept as %s", path.c_str(), what.CStr(),
        DiskPathOf(kept).c_str());
    // What was moved aside goes back under its name when no sound file took its place.
    if (!SaveLocal() && moved && PutBackStoredFile(kFileName, kept)) {
        c.damagedInPlace = true;
    }
}

bool TQzHiscores::ReadLocalData(const void* data, int size, bool* whole) {
    THiscoreConnection& c = *mConnection;
    if (whole != nullptr) {
        *whole = true;
    }
    // The store is emptied first, so any failing read leaves no scores, medals or accounts.
    c.tables.clear();
    c.medals.clear();
    c.accounts.clear();
    // A file must hold at least one byte besides the eight-byte trailer.
    if (data == nullptr || size <= kTrailerSize) {
        return false;
    }
    const char* bytes = static_cast<const char*>(data);
    const int bodySize = size - kTrailerSize;
    // The checksum is taken over the enciphered body as stored, matching how SaveLocal computes
    // it.
    const uint32_t sum = XorChecksum(bodySize, bytes);

    char trailer[kTrailerSize];
    bool matched = false;
    if (c.cipher->Decrypt(bytes + bodySize, kTrailerSize, trailer, kTrailerSize, false) == 0 &&
        c.cipher->GetLastLength() >= 4) {
        const auto* t = reinterpret_cast<const uint8_t*>(trailer);
        matched = (static_cast<uint32_t>(t[0]) | static_cast<uint32_t>(t[1]) << 8 |
                   static_cast<uint32_t>(t[2]) << 16 | static_cast<uint32_t>(t[3]) << 24) == sum;
    }
    if (!matched) {
        Log("HiScores: Checksum did not match! Ignoring saved score data.\n");
        return false;
    }

    // Only whole blocks decipher. A block of pure padding is added behind them, so that the
    // cipher's padding rule strips that block alone and a damaged last block costs only itself.
    const int blocks = bodySize / 8 * 8;
    if (blocks == 0) {
        return true;
    }
    char padBlock[8];
    // Enciphering empty input gives a block of padding alone.
    c.cipher->Encrypt(nullptr, 0, padBlock, sizeof padBlock, false);
    std::vector<char> cipherText(bytes, bytes + blocks);
    cipherText.insert(cipherText.end(), padBlock, padBlock + sizeof padBlock);
    std::vector<char> plain(cipherText.size());
    if (c.cipher->Decrypt(cipherText.data(), static_cast<int>(cipherText.size()), plain.data(),
                          static_cast<int>(plain.size()), false) != 0) {
        return true;
    }
    // The length is held to the body's blocks, dropping whatever the pad block added. If the last
    // bytes then form padding (n bytes each equal to n, n from 1 to 8), they are stripped: a text
    // ending 03 03 03 loses three bytes.
    int length = std::min(c.cipher->GetLastLength(), blocks);
    const int pad = length > 0 ? static_cast<uint8_t>(plain[static_cast<size_t>(length) - 1]) : 0;
    if (pad >= 1 && pad <= 8 && pad <= length &&
        std::all_of(plain.begin() + (length - pad), plain.begin() + length,
                    [pad](char b) { return static_cast<uint8_t>(b) == pad; })) {
        length -= pad;
    }
    // The document ends with its terminating zero; the text is read by its length, so a zero
    // inside a damaged block does not end it early.
    while (length > 0 && plain[static_cast<size_t>(length) - 1] == '\0') {
        --length;
    }
    TXmlNode document;
    // A document past what the limits allow is none the game wrote: nothing of it is taken.
    const bool kept = document.Parse(plain.data(), static_cast<size_t>(length), kDocumentBudget) &&
                      ParseDocument(document);
    if (whole != nullptr) {
        *whole = kept;
    }
    return true;
}

// Returns false when anything was dropped or cut. The children are listed before any of them is
// handled, and each element handled is then searched again for nested ones.
bool TQzHiscores::ParseDocument(TXmlNode& node) {
    THiscoreConnection& c = *mConnection;
    bool whole = true;
    std::vector<std::pair<str, TXmlNode*>> children;
    str childName;
    TXmlNode* child = nullptr;
    node.ResetChildren();
    while (node.NextChild(childName, child)) {
        children.emplace_back(childName, child);
    }
    for (const auto& [name, element] : children) {
        if (name == str("user")) {
            auto account = std::make_unique<TAccountEntry>();
            account->player = Kept(element->GetAttribute("player"), whole);
            account->name = Kept(element->GetAttribute("name"), whole);
            account->pass = Kept(element->GetAttribute("pass"), whole);
            const str player = account->player;
            // Accounts are keyed by player: a repeated player replaces the earlier entry without
            // counting against kMaxAccounts, while a new one past the limit is dropped.
            if (c.accounts.size() < static_cast<size_t>(kMaxAccounts) ||
                c.accounts.count(player) != 0) {
                c.accounts[player] = std::move(account);
            } else {
                whole = false;
            }
        } else if (name == str("score")) {
            whole = ParseScores(*element) && whole;
        } else if (name == str("medals")) {
            const str user = Kept(element->GetAttribute("user"), whole);
            // A medal list with an empty user is skipped without counting as damage; a new user
            // past kMaxMedalLists is dropped. A repeated user replaces the earlier list.
            if (user.Length() > 0 && c.medals.size() >= static_cast<size_t>(kMaxMedalLists) &&
                c.medals.count(user) == 0) {
                whole = false;
            } else if (user.Length() > 0) {
                std::vector<TXmlNode*> found;
                CollectNamed(*element, "medal", found);
                if (found.size() > static_cast<size_t>(kMaxMedals)) {
                    found.resize(static_cast<size_t>(kMaxMedals));
                    whole = false;
                }
                std::vector<TMedalEntry> list;
                for (TXmlNode* medal : found) {
                    TMedalEntry entry;
                    entry.medalname = Kept(medal->GetAttribute("medalname"), whole);
                    entry.type = Kept(medal->GetAttribute("type"), whole);
                    entry.mode = Kept(medal->GetAttribute("mode"), whole);
                    entry.gameData = Kept(medal->GetAttribute("gameData"), whole);
                    // Any positive submit value is read as 1; a missing or non-numeric one as 0.
                    entry.submitted = AttributeToInt(medal->GetAttribute("submit")) > 0 ? 1 : 0;
                    list.push_back(std::move(entry));
                }
                c.medals[user] = std::move(list);
            }
        }
        // The writer never nests these elements; a damaged end tag may, and what follows it is
        // still read.
        whole = ParseDocument(*element) && whole;
    }
    return whole;
}

bool TQzHiscores::ParseScores(TXmlNode& scoreElement) {
    THiscoreConnection& c = *mConnection;
    std::vector<TXmlNode*> found;
    CollectNamed(scoreElement, "row", found);
    // A score element without rows adds no table and is not damage.
    if (found.empty()) {
        return true;
    }
    bool whole = true;
    const str tableName = Kept(scoreElement.GetAttribute("name"), whole);
    // A new table past kMaxTables is dropped; a repeated name replaces the earlier table whole.
    if (c.tables.size() >= static_cast<size_t>(kMaxTables) && c.tables.count(tableName) == 0) {
        return false;
    }
    if (found.size() > static_cast<size_t>(kMaxRows)) {
        found.resize(static_cast<size_t>(kMaxRows));
        whole = false;
    }
    auto table = std::make_unique<TScoreTable>();
    table->name = tableName;
    for (TXmlNode* element : found) {
        TScoreRow row;
        // Ranks are taken as stored, not recomputed; every row read is marked valid.
        row.rank = AttributeToInt(element->GetAttribute("rank"));
        row.score = AttributeToInt(element->GetAttribute("score"));
        row.submitted = AttributeToInt(element->GetAttribute("submit")) > 0 ? 1 : 0;
        row.guid = Kept(element->GetAttribute("guid"), whole);
        row.name = Kept(element->GetAttribute("name"), whole);
        row.gameData = Kept(element->GetAttribute("gameData"), whole);
        row.serverData = Kept(element->GetAttribute("serverData"), whole);
        row.version = Kept(element->GetAttribute("version"), whole);
        row.valid = 1;
        table->rows.push_back(std::move(row));
    }
    c.tables[tableName] = std::move(table);
    return whole;
}

// Accounts, then tables, then medal lists are written, each in its map's key order; `length`
// follows the text's length as each element appends to `out`.
str TQzHiscores::BuildLocalDocument() const {
    const THiscoreConnection& c = *mConnection;
    str out("<?xml version=\"1.0\"?>\n");
    int length = out.Length();
    for (const auto& [player, account] : c.accounts) {
        TXmlNode user("user");
        user.SetAttribute("player", account->player.CStr());
        user.SetAttribute("name", account->name.CStr());
        user.SetAttribute("pass", account->pass.CStr());
        user.Write(out, length, 0);
    }
    for (const auto& [tableName, table] : c.tables) {
        TXmlNode element("score");
        element.SetAttribute("name", tableName.CStr());
        for (const TScoreRow& row : table->rows) {
            TXmlNode* child = element.AddChild("row");
            child->SetAttribute("rank", row.rank);
            child->SetAttribute("score", row.score);
            child->SetAttribute("submit", row.submitted != 0 ? 1 : 0);
            const std::pair<const char*, const str*> texts[] = {
                {"guid", &row.guid},         {"name", &row.name},
                {"gameData", &row.gameData}, {"serverData", &row.serverData},
                {"version", &row.version},
            };
            for (const auto& [attribute, value] : texts) {
                // Empty row texts are left out; medal attributes are always written.
                if (value->Length() > 0) {
                    child->SetAttribute(attribute, value->CStr());
                }
            }
        }
        element.Write(out, length, 0);
    }
    for (const auto& [user, list] : c.medals) {
        TXmlNode element("medals");
        element.SetAttribute("user", user.CStr());
        for (const TMedalEntry& entry : list) {
            TXmlNode* child = element.AddChild("medal");
            child->SetAttribute("medalname", entry.medalname.CStr());
            child->SetAttribute("type", entry.type.CStr());
            child->SetAttribute("mode", entry.mode.CStr());
            child->SetAttribute("gameData", entry.gameData.CStr());
            child->SetAttribute("submit", entry.submitted != 0 ? 1 : 0);
        }
        element.Write(out, length, 0);
    }
    return out;
}

bool TQzHiscores::SaveLocal() {
    THiscoreConnection& c = *mConnection;
    if (!c.saveEnabled) {
        // Disabled saving counts as success, so callers take no failure path.
        return true;
    }
    if (c.damagedInPlace) {
        ReportFailedSave(kFileName, str::FromFormat("HiScores: %s is damaged and could not be set "
                                                    "aside, so it is not rewritten; the scores of "
                                                    "this run are not kept",
                                                    DiskPathOf(kFileName).c_str()));
        return false;
    }
    const str document = BuildLocalDocument();
    // The terminating zero is enciphered too; ReadLocalData strips trailing zeros.
    const int plainSize = document.Length() + 1;
    // Called without an output buffer, Encrypt answers the body's size, so the file is allocated
    // once.
    const int bodySize = c.cipher->Encrypt(document.CStr(), plainSize, nullptr, 0, false);
    bool saved = bodySize > 0;
    if (saved) {
        std::vector<char> bytes(static_cast<size_t>(bodySize) + kTrailerSize);
        c.cipher->Encrypt(document.CStr(), plainSize, bytes.data(), bodySize, false);
        const uint32_t sum = XorChecksum(bodySize, bytes.data());
        const uint8_t sumBytes[4] = {static_cast<uint8_t>(sum), static_cast<uint8_t>(sum >> 8),
                                     static_cast<uint8_t>(sum >> 16),
                                     static_cast<uint8_t>(sum >> 24)};
        // The checksum covers the enciphered body and is itself enciphered into the last eight
        // bytes.
        c.cipher->Encrypt(sumBytes, 4, bytes.data() + bodySize, kTrailerSize, false);
        saved = SaveWholeFile(kFileName, bytes.data(), static_cast<int>(bytes.size()));
    }
    if (!saved) {
        // The table in memory still holds the score: the player is told it was not kept.
        ReportFailedSave(kFileName, str::FromFormat("HiScores: %s could not be written; the scores "
                                                    "since it was last saved are not kept",
                                                    DiskPathOf(kFileName).c_str()));
        return false;
    }
    ReportSucceededSave(kFileName);
    return true;
}

// Without the library or its create export no server is made. Without a "qzgamehandle" setting the
// server loads its own definition file and receives no info from here.
void TQzHiscores::BindLocalServer() {
    THiscoreConnection& c = *mConnection;
    c.library = LoadLibraryA(kServerLibrary);
    if (c.library == nullptr) {
        return;
    }
    const auto create = Export<TCreateLocalServer>(c.library, "HiscoreServer_CreateLocalServer");
    if (create == nullptr) {
        return;
    }
    c.server = create();

    if (GetSetting("qzgamehandle").Length() == 0) {
        if (auto load = Export<TLoadServerDefFile>(c.library, "HiscoreServer_LoadServerDefFile")) {
            load(c.server);
        }
        return;
    }
    // Reads prefix1, prefix2 and so on up to the first empty setting, so a gap ends the list.
    const auto collect = [](const char* prefix) {
        std::vector<str> values;
        for (int i = 1;; ++i) {
            const str value = GetSetting(str::FromFormat("%s%d", prefix, i));
            if (value.Length() == 0) {
                return values;
            }
            values.push_back(value);
        }
    };
    const std::vector<str> modes = collect("qzgamemodename");
    const std::vector<str> medals = collect("qzgamemedalname");
    const auto setInfo = Export<TSetServerInfo>(c.library, "HiscoreServer_SetServerInfo");
    // No mode names means SetServerInfo is not called at all.
    if (modes.empty() || setInfo == nullptr) {
        return;
    }
    const auto pointers = [](const std::vector<str>& texts) {
        std::vector<const char*> out(texts.size());
        std::transform(texts.begin(), texts.end(), out.begin(),
                       [](const str& text) { return text.CStr(); });
        return out;
    };
    // The pointers point into `modes` and `medals`, which outlive the call below; an empty medal
    // list is passed as null with a count of 0.
    std::vector<const char*> modeNames = pointers(modes);
    std::vector<const char*> medalNames = pointers(medals);
    setInfo(c.server, c.gameHandle.CStr(), c.key.CStr(), modeNames.data(),
            static_cast<int>(modeNames.size()), medalNames.empty() ? nullptr : medalNames.data(),
            static_cast<int>(medalNames.size()));
}

void TQzHiscores::ReadConfig() {
    THiscoreConnection& c = *mConnection;
    // The language lock and default error are reset before a config document that may be missing.
    c.languageFixed = false;
    c.defaultError = str();
    TXmlNode document;
    if (!document.LoadFile("::hiscore.xml")) {
        return;
    }
    TXmlNode* hiscore = document.FindChild("hiscore");
    if (hiscore == nullptr) {
        return;
    }
    // A language from the config fixes it, so SetUserField(0) no longer changes it.
    if (TXmlNode* language = hiscore->FindChild("language")) {
        c.language = language->GetText();
        c.languageFixed = true;
    }
    if (TXmlNode* error = hiscore->FindChild("defaulterror")) {
        c.defaultError = error->GetText();
    }
}

void TQzHiscores::ReadServerAddress() {
    // Only the first line counts, so only as much as a line holds is read, of a regular file.
    std::vector<std::uint8_t> bytes;
    // Only a file that is no regular file or cannot be read is refused; any other outcome uses the
    // bytes read, which are none for a missing file.
    const TStoredFileRead read =
        ReadBoundedDiskFile("hiscoreserver.txt", bytes, kServerLineSize - 1, kModeReadText);
    if (read == TStoredFileRead::kNotAFile || read == TStoredFileRead::kUnreadable) {
        Log("TQzHiscores: hiscoreserver.txt %s; it is not read",
            StoredFileFault(read, kServerLineSize - 1).CStr());
        return;
    }
    const auto end = std::find(bytes.begin(), bytes.end(), '\n');
    // The line keeps its newline: "abc\ndef" gives "abc\n" (n = 4). With nothing read, the default
    // address stays.
    const int n = static_cast<int>(end == bytes.end() ? bytes.size() : end - bytes.begin() + 1);
    if (n > 0) {
        mConnection->serverAddress = str(reinterpret_cast<const char*>(bytes.data()), n);
    }
}
