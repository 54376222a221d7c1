// What the tests that start the game as a process of its own share: where its log is under the
// home they give it, a first menu that ends the game as soon as it is built, the lines of a text
// or log that read a given line, and the leak a game that ran on X leaves.
#pragma once

#include <sstream>
#include <string>

namespace started_game {

// Under the started game's home.
inline constexpr char kLogFile[] = ".local/share/Vorlane/VorlaneMarivell/logfile.txt";

// A first menu that ends the game at once with status 0: reaching it shows that the menu came.
inline constexpr char kMenuThatQuits[] =
    "MakeDialog{ name = 'menu' }\nPostMessage(CreateNamedMessage(kQuitNow, 'Quit'))\n";

// A LeakSanitizer suppression file's text for a game that ends normally on X: SDL's X11 video
// leaves a buffer of the session bus library unfreed, which even SDL_Quit does not free.
inline constexpr char kLeakSuppressions[] = "leak:libdbus-1.so\n";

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
