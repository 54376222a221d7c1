// Feeds arbitrary text to the reader of the older XML form of "user:prefs.dat", beside an
// install.txt. The first byte's bits choose: 1 the keyed form (the text enciphered into "data1",
// its checksum in "data2", so that it reaches the parser), else the plain form read without a key;
// 2 an install.txt, whose text runs up to the first zero byte of the rest; 4 a checksum one off.
// A keyed file whose checksum does not match imports nothing. What the import holds and writes
// stays within the bounds of a file of that size. The store the import saved must
// read back as itself: saved twice more, both writings are equal (the import's own writing may
// still hold an empty record list for the install key it started with, which is not read back).
#include "engine/core/cipher.h"
#include "engine/core/knownfiles.h"
#include "engine/core/prefs.h"
#include "engine/core/settings.h"
#include "engine/core/storedfile.h"
#include "tests/fuzz/fuzz_bytes.h"
#include "tests/fuzz/stored_bounds.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kKey[] = "Hx7vQ2mLw9Rt";

TCipher* gCipher = nullptr;

// The writer's checksum: XOR of the bytes, each sign-extended and shifted into its lane of four,
// as a signed decimal number.
std::string Checksum(const std::string& text) {
    std::uint32_t sum = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto widened =
            static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<int8_t>(text[i])));
        sum ^= widened << ((i % 4) * 8);
    }
    return std::to_string(static_cast<std::int32_t>(sum));
}

std::string Keyed(const std::string& text, bool wrongSum) {
    const int n = static_cast<int>(text.size()) + 1; // with its zero byte, as the writer had it
    std::string data(static_cast<size_t>(gCipher->Encrypt(text.c_str(), n, nullptr, 0, true)),
                     '\0');
    gCipher->Encrypt(text.c_str(), n, data.data(), static_cast<int>(data.size()), true);
    data.resize(std::strlen(data.c_str()));
    const std::string plain = text.substr(0, std::strlen(text.c_str()));
    std::string sum = Checksum(plain);
    if (wrongSum) {
        sum.back() = sum.back() == '1' ? '2' : '1';
    }
    return "<><data1 data=\"" + data + "\"/><data2 data=\"" + sum + "\"/></>";
}

void WriteFile(const char* name, const std::string& bytes) {
    std::FILE* out = std::fopen(name, "wb");
    if (out == nullptr) {
        std::abort();
    }
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
}

} // namespace

// The user folder lies below a private working folder, which holds install.txt when chosen. In
// memory: every save waits for the disk.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    char pattern[] = "/dev/shm/stellagrim-fuzz-prefsxml-XXXXXX";
    if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0 || mkdir("user", 0777) != 0) {
        std::abort();
    }
    SetFolderRoots(str((std::string(pattern) + "/user").c_str()), str(), str());
    gCipher = new TCipher(str(kKey));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 1 << 20) {
        return 0;
    }
    const uint8_t flags = data[0];
    const bool keyed = (flags & 1) != 0;
    const bool install = (flags & 2) != 0;
    const bool wrongSum = (flags & 4) != 0;
    std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::remove("install.txt");
    if (install) {
        const size_t zero = rest.find('\0');
        WriteFile("install.txt", rest.substr(0, zero));
        rest = zero == std::string::npos ? std::string() : rest.substr(zero + 1);
    }
    RemoveSetAsideCopies("user/prefs.dat", kMaxSetAsideCopies);
    // A file of the older form starts with "<>"; the keyed one always does.
    const std::string file = keyed ? Keyed(rest, wrongSum) : "<>" + rest;
    WriteFile("user/prefs.dat", file);
    SetSetting("encryptionkey", keyed ? kKey : "");

    const size_t before = stored_bounds::Allocated();
    {
        TPrefs prefs(true);
        stored_bounds::CheckHeld(before, file.size());
        const int users = prefs.GetUserCount();
        if (keyed && wrongSum && users != 0) {
            std::abort(); // a file that fails its checksum was imported all the same
        }
        for (int user = -1; user <= users && user < 4; ++user) {
            prefs.GetString("name", "none", user);
        }
    }
    std::string writings[2];
    for (std::string& writing : writings) {
        TPrefs prefs(true);
        prefs.Save();
        writing = ReadWholeFile("user/prefs.dat");
    }
    stored_bounds::CheckWritten(writings[0].size(), file.size());
    if (writings[0] != writings[1]) {
        std::abort(); // the imported store does not read back as itself
    }
    return 0;
}
