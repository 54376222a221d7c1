// Feeds arbitrary bytes to the small text files of the working folder, the first byte choosing
// which: install.txt (its text keys the players' preferences), hiscore.xml or hiscoreserver.txt
// (read by the hiscore client when it is made). Preferences saved under any install text must read
// back: a value set and saved is found by the next reader, with and without a file before.
#include "engine/core/knownfiles.h"
#include "engine/core/prefs.h"
#include "engine/core/qzhiscores.h"
#include "engine/core/settings.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kKey[] = "Tn4cW8pZk1Ys";
const char* const kFiles[] = {"install.txt", "hiscore.xml", "hiscoreserver.txt"};

void WriteFile(const char* name, const uint8_t* data, size_t size) {
    std::FILE* out = std::fopen(name, "wb");
    if (out == nullptr) {
        std::abort();
    }
    std::fwrite(data, 1, size, out);
    std::fclose(out);
}

void ReadInstallKeyedPrefs(bool fileBefore) {
    if (!fileBefore) {
        std::remove("user/prefs.dat");
    }
    {
        TPrefs prefs(true);
        prefs.SetString("name", "kept", -1, false);
        prefs.SetInt("level", 3, 0, true);
    }
    TPrefs again(false);
    if (again.GetString("name", "lost", -1) != str("kept") || again.GetInt("level", -1, 0) != 3) {
        std::abort(); // what was saved under this install text is not read back
    }
}

void MakeHiscoreClient() {
    TQzHiscores client(false);
    client.SetUserField(0, "de");
    client.SetUserField(1, "p");
    client.GetScoreCount(true);
    int score = 0;
    int rank = 0;
    char data[16];
    client.FindPlayerScore(0, &score, &rank, data, sizeof data);
}

} // namespace

// Runs in a private working folder with its user folder below it, in memory: every save waits
// for the disk.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    char pattern[] = "/dev/shm/stellagrim-fuzz-installtext-XXXXXX";
    if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0 || mkdir("user", 0777) != 0) {
        std::abort();
    }
    SetFolderRoots(str((std::string(pattern) + "/user").c_str()), str(), str());
    SetSetting("encryptionkey", kKey);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 1 << 20) {
        return 0;
    }
    for (const char* name : kFiles) {
        std::remove(name);
    }
    const int which = data[0] % 3;
    WriteFile(kFiles[which], data + 1, size - 1);
    if (which == 0) {
        ReadInstallKeyedPrefs(data[0] % 2 == 0);
    } else {
        MakeHiscoreClient();
    }
    return 0;
}
