// Builds and reads "user:prefs.dat" files chunk by chunk, for the preferences store's tests, and
// the temporary user and run folders a store is made in.
#pragma once

#include "engine/core/cipher.h"
#include "engine/core/knownfiles.h"
#include "engine/core/savenotice.h"
#include "engine/core/settings.h"
#include "tests/fixtures/tempdir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace prefs_chunks {

inline constexpr char kKey[] = "Rw5uLk9cTbXe";

struct TChunk {
    std::string tag;
    std::string plain;
};

inline std::string Text0(const std::string& text) {
    return text + std::string(1, '\0');
}

inline TChunk Ikey(const std::string& key) {
    return {"IKEY", Text0(key)};
}

inline TChunk User(unsigned index) {
    return {"USER", std::string{static_cast<char>(index & 255), static_cast<char>(index >> 8)}};
}

inline TChunk Kvpr(const std::string& key, const std::string& valueBytes) {
    const unsigned n = static_cast<unsigned>(key.size()) + 1;
    return {"KVPR", std::string{static_cast<char>(n & 255), static_cast<char>(n >> 8)} +
                        Text0(key) + valueBytes};
}

// The current install key "k", then `count` install keys "s000", "s001" ... each holding the pair
// x = its own name in its global record.
inline std::vector<TChunk> Sections(std::size_t count) {
    std::vector<TChunk> chunks{Ikey("k")};
    for (std::size_t i = 0; i < count; ++i) {
        const std::string key = "s" +
                                std::string(i < 10    ? "00"
                                            : i < 100 ? "0"
                                                      : "") +
                                std::to_string(i);
        chunks.push_back(Ikey(key));
        chunks.push_back(User(0));
        chunks.push_back(Kvpr("x", Text0(key)));
    }
    return chunks;
}

// The file's bytes: enciphered payloads except for tags beginning with 'U'.
inline std::string MakeFile(const std::vector<TChunk>& chunks, const char* key = kKey) {
    TCipher cipher{str(key)};
    std::string out;
    for (const TChunk& c : chunks) {
        std::string payload = c.plain;
        if (c.tag[0] != 'U') {
            const int n = static_cast<int>(c.plain.size());
            payload.resize(
                static_cast<std::size_t>(cipher.Encrypt(c.plain.data(), n, nullptr, 0, false)));
            cipher.Encrypt(c.plain.data(), n, payload.data(), static_cast<int>(payload.size()),
                           false);
        }
        out += c.tag;
        const auto length = static_cast<std::uint32_t>(payload.size());
        for (int shift = 0; shift < 32; shift += 8) {
            out += static_cast<char>(length >> shift);
        }
        out += payload;
    }
    return out;
}

// A user folder and a current folder of their own, the encryption key set.
class TPrefsFolders : public ::testing::Test {
protected:
    void SetUp() override {
        ClearSettings();
        ClearKnownFiles();
        ClearSaveNotices();
        std::filesystem::create_directories(mTemp.Path() / "user");
        std::filesystem::create_directories(mTemp.Path() / "run");
        SetFolderRoots(str((mTemp.Path() / "user").c_str()), str(), str());
        mOldFolder = std::filesystem::current_path();
        std::filesystem::current_path(mTemp.Path() / "run");
        SetSetting("encryptionkey", kKey);
        SetSetting("installkey", "k");
    }
    void TearDown() override {
        std::filesystem::current_path(mOldFolder);
        SetFolderRoots(str(), str(), str());
        ClearKnownFiles();
        ClearSettings();
        ClearSaveNotices();
    }

    std::filesystem::path UserFile(const std::string& name) const {
        return mTemp.Path() / "user" / name;
    }
    std::string Read(const std::string& name) const { return mTemp.Read("user/" + name); }
    void Write(const std::string& name, const std::string& bytes) const {
        mTemp.Write("user/" + name, bytes);
    }

    testing_fixtures::TempDir mTemp;
    std::filesystem::path mOldFolder;
};

} // namespace prefs_chunks
