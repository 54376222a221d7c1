// Feeds arbitrary bytes to the hiscore file reader twice: as the file itself (almost always
// refused by its checksum) and as the document inside a well-formed file, which is then written
// back and read again; the second writing must equal the first. What the well-formed file's load
// holds and would write back stays within the bounds of a file of its size, and no table holds
// more rows than the game keeps.
#include "engine/core/cipher.h"
#include "engine/core/qzhiscores.h"
#include "engine/core/settings.h"
#include "tests/fuzz/stored_bounds.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char kKey[] = "Fz3kQ8wNp2Lx";

TQzHiscores* gClient = nullptr;
TCipher* gCipher = nullptr;

// A file holding `size` bytes of document text and its zero byte, with a matching checksum.
std::vector<char> WellFormedFile(const char* text, int size) {
    std::vector<char> plain(text, text + size);
    plain.push_back('\0');
    const int plainSize = static_cast<int>(plain.size());
    const int bodySize = gCipher->Encrypt(plain.data(), plainSize, nullptr, 0, false);
    std::vector<char> file(static_cast<std::size_t>(bodySize) + 8);
    gCipher->Encrypt(plain.data(), plainSize, file.data(), bodySize, false);
    const std::uint32_t sum = XorChecksum(bodySize, file.data());
    const unsigned char sumBytes[4] = {
        static_cast<unsigned char>(sum), static_cast<unsigned char>(sum >> 8),
        static_cast<unsigned char>(sum >> 16), static_cast<unsigned char>(sum >> 24)};
    gCipher->Encrypt(sumBytes, 4, file.data() + bodySize, 8, false);
    return file;
}

void Exercise(TQzHiscores& client) {
    client.SetUserField(2, "m");
    client.SetUserField(1, "p");
    const int count = client.GetScoreCount(true);
    char name[16];
    char data[16];
    for (int i = -1; i <= count; ++i) {
        int rank = 0;
        int score = 0;
        BYTE valid = 0;
        client.GetScore(true, i, &rank, name, sizeof name, &valid, &score, data, sizeof data);
    }
    int score = 0;
    int rank = 0;
    client.FindPlayerScore(0, &score, &rank, data, sizeof data);
}

// The most rows any table of the document holds: its rows are written as "<row " inside
// "<score " elements (a '<' in a value is written as a reference).
int MostRows(const str& document) {
    const std::string text(document.CStr(), static_cast<std::size_t>(document.Length()));
    int most = 0;
    int rows = 0;
    for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
        if (text.compare(at, 7, "<score ") == 0 || text.compare(at, 8, "<medals ") == 0) {
            rows = 0;
        } else if (text.compare(at, 5, "<row ") == 0) {
            most = std::max(most, ++rows);
        }
    }
    return most;
}

} // namespace

// Runs in a private working folder without a local server library or settings files.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    char pattern[] = "/tmp/stellagrim-fuzz-hiscore-XXXXXX";
    if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) {
        std::abort();
    }
    SetSetting("encryptionkey", kKey);
    gClient = new TQzHiscores(false);
    gCipher = new TCipher(str(kKey));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) {
        return 0;
    }
    const int n = static_cast<int>(size);
    gClient->ReadLocalData(data, n);
    Exercise(*gClient);

    // An empty document first, so that what the file's load holds is counted from nothing.
    const std::vector<char> empty = WellFormedFile("", 0);
    gClient->ReadLocalData(empty.data(), static_cast<int>(empty.size()));
    const std::vector<char> file = WellFormedFile(reinterpret_cast<const char*>(data), n);
    const size_t before = stored_bounds::Allocated();
    if (!gClient->ReadLocalData(file.data(), static_cast<int>(file.size()))) {
        std::abort(); // a well-formed file is always read
    }
    stored_bounds::CheckHeld(before, file.size());
    Exercise(*gClient);
    const str first = gClient->BuildLocalDocument();
    stored_bounds::CheckWritten(static_cast<size_t>(first.Length()), file.size());
    if (MostRows(first) > TQzHiscores::kMaxRows) {
        std::abort(); // a table holds more rows than the game keeps
    }
    const std::vector<char> again = WellFormedFile(first.CStr(), first.Length());
    if (!gClient->ReadLocalData(again.data(), static_cast<int>(again.size()))) {
        std::abort();
    }
    const str second = gClient->BuildLocalDocument();
    if (first.Length() != second.Length() ||
        std::memcmp(first.CStr(), second.CStr(), static_cast<std::size_t>(first.Length())) != 0) {
        std::abort(); // what was written does not read back as itself
    }
    gClient->AddLocalScore(static_cast<int>(size) - 100, size % 2 == 0, "g", nullptr);
    Exercise(*gClient);
    return 0;
}
