// The user's preferences: a global record and one record per user profile, each a map of text
// keys to text values, kept per install key and stored enciphered in "user:prefs.dat". Every
// TPrefs loads the whole file when made and rewrites it on each saving setter, so short-lived
// objects may coexist; the last writer wins. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/cipher.h"
#include "engine/core/str.h"

enum class TStoredFileRead;

class TFileWindow;
class TXmlNode;

// Key to value bytes (the value text and its zero byte). A short key or value is held inside the
// node, so a small pair costs one allocation.
using TPrefsRecord = std::map<std::string, std::string, std::less<>>;

class TPrefs {
public:
    // Keyed by the setting "encryptionkey"; the install key comes from "install.txt" in the
    // current folder, else the setting "installkey", else "unknown". Loads the file.
    explicit TPrefs(bool saveEnabled);
    // Does not save.
    ~TPrefs();
    TPrefs(const TPrefs&) = delete;
    TPrefs& operator=(const TPrefs&) = delete;

    // Users of the current install key, the global record not counted.
    int GetUserCount() const;
    // user -1 is the global record. The default when the record or the key does not exist.
    str GetString(const str& key, const str& defaultValue, int user) const;
    int GetInt(const str& key, int defaultValue, int user) const;
    // Grows the record list to hold the user when needed; with save, rewrites the file. A user
    // below -1 or beyond the last index the file can hold (kMaxUser) is refused, as are a key or
    // value too long for one chunk; refusals are logged.
    void SetString(const str& key, const str& value, int user, bool save);
    void SetInt(const str& key, int value, int user, bool save);
    // Removes user (0 .. GetUserCount() - 1); later users move down. Does not save.
    void DeleteUser(int user);
    // Writes the whole store (unless saving is disabled); 0, or -1 when the disk refused it (the
    // file then keeps what it had; the failure is reported as a save notice).
    int Save();

    // For a reader above the store that leaves out something the store read: sets the file aside
    // as it is on the disk, unless this store's load did so already (that copy holds what was
    // read), and answers the copy's engine name; "" when no copy could be kept (or saving is
    // disabled), and then nothing should be left out.
    str KeepFileAside();

    // The reader stops at a record index above 1024, so user 1023 is the last one kept.
    static constexpr int kMaxUser = 1023;
    // Pairs, and install keys besides the current one that hold pairs, the most a file read or
    // written holds: a few players of at most ~1 100 keys each (settings, a mark per tutorial,
    // kept damaged progress) under a few install keys. More is damage: the reading ends there.
    static constexpr std::size_t kMaxPairs = 65536;
    static constexpr std::size_t kMaxSections = 64;

private:
    enum class TChunkRead {
        kRead,
        kEnd,        // fewer than a header's bytes left
        kLost,       // the header is damaged: where the next chunk starts is unknown
        kUnreadable, // the payload does not decipher; the next chunk follows it
    };

    void Load();
    // Sets the file that `read` found damaged aside and writes the store in its place; when it
    // cannot be set aside, the file is never rewritten by this store.
    void SetAsideDamaged(TStoredFileRead read);
    // Reads the chunks into the store, going on past damaged ones; false when anything was lost.
    bool ReadChunks(TFileWindow& file, bool keyFromFile);
    // Reads the chunk at `at` into `payload` (deciphered) and moves past it unless its header is
    // damaged.
    TChunkRead ReadChunk(TFileWindow& file, std::size_t& at, std::vector<std::uint8_t>& payload,
                         char (&tag)[4]);
    // False when the file holds no preferences that can be taken (the checksum fails).
    // `installText`: the text of install.txt, null when there is none.
    bool ImportXml(const std::vector<std::uint8_t>& bytes, const str* installText);
    void ImportInstall(TXmlNode& install);
    std::vector<TPrefsRecord>& Section(const str& installKey);
    // Makes the section of mInstallKey current.
    void SelectCurrent();
    // The whole file as Save writes it, allocated once at its size; false, with nothing built,
    // when the reader would not take all of it.
    bool BuildFile(std::vector<std::uint8_t>& bytes);
    // The file's size, or 0 when the reader would not take all of it.
    std::size_t FileSize() const;
    void AppendEnciphered(std::vector<std::uint8_t>& out, const char* tag, const void* plain,
                          std::size_t size);

    TCipher mCipher;
    // Install key to records: [0] global, [i + 1] user i.
    std::map<str, std::vector<TPrefsRecord>> mSections;
    std::vector<TPrefsRecord>* mCurrent = nullptr; // points into mSections
    str mKeyText;
    str mFileName;
    str mInstallKey;
    bool mSaveEnabled;
    // The damaged file could not be set aside: writing would lose it.
    bool mDamagedInPlace = false;
    // The engine name of the copy the file was set aside as, "" while it was not.
    str mKeptCopy;
    // The copy could only be moved: nothing is under the file's name until the next save.
    bool mCopyMoved = false;
};
