// What the tests that start the game as a process of its own share: where its log is under the
// home they give it, a first menu that ends the game as soon as it is built, the lines of a text
// or log that read a given line, and the leak a game that ran on X leaves.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace started_game {

// Under the started game's home.
inline constexpr char kLogFile[] = ".local/share/Vorlane/VorlaneMarivell/logfile.txt";

// A first menu that ends the game at once with status 0: reaching it shows that the menu came.
inline constexpr char kMenuThatQuits[] =
    "MakeDialog{ name = 'menu' }\nPostMessage(CreateNamedMessage(kQuitNow, 'Quit'))\n";

// The LSAN_OPTIONS variable for a game that ends normally on X: SDL's X11 video leaves a buffer of
// the session bus library unfreed, which even SDL_Quit does not free. Its suppression is written
// to `file`; the options the test itself runs with follow.
inline std::string LeakOptions(const std::filesystem::path& file) {
    std::ofstream(file) << "leak:libdbus-1.so\n";
    std::string variable = "LSAN_OPTIONS=suppressions=" + file.string();
    if (const char* options = std::getenv("LSAN_OPTIONS")) {
        variable += std::string(":") + options;
    }
    return variable;
}

// How many lines of `text` read `line`: whole, or, `stamped`, after a log line's time stamp. Line
// ends of either kind.
inline int LinesReading(const std::string& text, const std::string& line, bool stamped) {
    std::istringstream lines(text);
    int count = 0;
    for (std::string read; std::getline(lines, read);) {
        if (!read.empty() && read.back() == '\r') {
            read.pop_back();
        }
        const size_t stamp = read.find(": ");
        const bool reads = stamped ? stamp != std::string::npos &&
                                         read.compare(stamp + 2, std::string::npos, line) == 0
                                   : read == line;
        count += reads ? 1 : 0;
    }
    return count;
}

} // namespace started_game
