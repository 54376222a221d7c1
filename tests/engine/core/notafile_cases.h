// What a stored data file's name may lead to that is not a regular file, each made at a path and
// recognised once it has been moved elsewhere.
#pragma once

#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <vector>

namespace storedfile_test {

struct TNotAFile {
    const char* what;
    std::function<void(const std::filesystem::path&)> make;
    // True when `moved` is the thing itself (a link still a link, a FIFO still a FIFO).
    std::function<bool(const std::filesystem::path&)> isIt;
};

inline std::vector<TNotAFile> NotAFileCases() {
    namespace fs = std::filesystem;
    return {
        {"a link to /dev/zero", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); },
         [](const fs::path& moved) {
             return fs::is_symlink(moved) && fs::read_symlink(moved) == "/dev/zero";
         }},
        {"a FIFO", [](const fs::path& at) { mkfifo(at.c_str(), 0600); },
         [](const fs::path& moved) { return fs::is_fifo(fs::symlink_status(moved)); }},
        {"a folder",
         [](const fs::path& at) {
             fs::create_directory(at);
             std::filesystem::create_directory(at / "inside");
         },
         [](const fs::path& moved) { return fs::is_directory(moved / "inside"); }},
    };
}

} // namespace storedfile_test
