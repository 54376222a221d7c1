// Feeds arbitrary bytes to the start-up scan as its asset list: "final.txt", or "firstpeek.txt"
// when the first byte is odd, beside a small assets folder. No name the list excludes may be
// entered, every excluded name is one lower-case word, and the same text read again to remove
// its names must leave nothing excluded.
#include "engine/core/filescan.h"
#include "engine/core/knownfiles.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kAssetFiles[] = {"assets/a.png", "assets/Menu.xml", "assets/sub/b.txt",
                                   "assets/sub/deep/c.ogg"};

void Touch(const char* name) {
    std::FILE* file = std::fopen(name, "wb");
    if (file == nullptr) {
        std::abort();
    }
    std::fclose(file);
}

bool OneLowerWord(const str& name) {
    if (name.Length() == 0) {
        return false;
    }
    for (int i = 0; i < name.Length(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c == '\0' || std::strchr(" \t\n\r", c) != nullptr || (c >= 'A' && c <= 'Z')) {
            return false;
        }
    }
    return true;
}

} // namespace

// The list and the assets folder lie in a private working folder; no user or common folder.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    char pattern[] = "/tmp/stellagrim-fuzz-assetlist-XXXXXX";
    if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0 || mkdir("assets", 0777) != 0 ||
        mkdir("assets/sub", 0777) != 0 || mkdir("assets/sub/deep", 0777) != 0) {
        std::abort();
    }
    for (const char* name : kAssetFiles) {
        Touch(name);
    }
    SetFolderRoots(str(), str(), str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool firstPeek = size > 0 && data[0] % 2 == 1;
    std::remove("final.txt");
    std::remove("firstpeek.txt");
    std::FILE* list = std::fopen(firstPeek ? "firstpeek.txt" : "final.txt", "wb");
    if (list == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, list);
    std::fclose(list);

    SetFirstPeek(firstPeek);
    ClearKnownFiles();
    ExcludedNames().clear();
    BuildKnownFiles();

    for (const str& name : ExcludedNames()) {
        if (!OneLowerWord(name)) {
            std::abort(); // an excluded name that no key can be
        }
        if (KnownFiles().count(name) != 0) {
            std::abort(); // an excluded file was entered all the same
        }
    }
    // Up to the first zero byte, as the reader takes it.
    const size_t length = strnlen(reinterpret_cast<const char*>(data), size);
    ParseAssetList(str(reinterpret_cast<const char*>(data), static_cast<int>(length)), false);
    if (!ExcludedNames().empty()) {
        std::abort(); // removing the listed names left some behind
    }
    return 0;
}
