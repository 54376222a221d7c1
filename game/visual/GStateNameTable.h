// The registry that turns state names into state keys and back. A name is a sequence of words
// joined by '_'; every distinct word gets a number (1, 2, ...) the first time it is seen, and a
// key packs the numbers of a name's non-empty words one byte each. One process-wide table, made
// on first use; tests may make their own. Main thread only.
#pragma once

#include "engine/core/str.h"
#include "game/visual/GStateKey.h"

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class GStateNameTable {
public:
    // A key holds at most this many words, numbered up to kMaxWords.
    static constexpr int kMaxNameWords = 8;
    static constexpr int kMaxWords = 255;

    GStateNameTable() = default;
    GStateNameTable(const GStateNameTable&) = delete;
    GStateNameTable& operator=(const GStateNameTable&) = delete;

    static GStateNameTable& Instance();

    // The key of the name; 0 for an empty or null name. Without copyWords the table keeps
    // pointers into the text, which must then live as long as the process. A name of more than
    // kMaxNameWords words, or one that would bring the table past kMaxWords words, is refused
    // with a log line and gives 0 (nothing of it is entered).
    GStateKey Encode(const char* name, bool copyWords);
    // The words of the key's non-zero bytes, from the lowest, joined by '_' (a '_' goes before
    // every word but the lowest byte's). Numbers the table never gave are skipped.
    str Decode(GStateKey key) const;

    int GetWordCount() const { return static_cast<int>(mNames.size()); }

private:
    // Words end at their first '_' or at the end of the text.
    struct GWordHash {
        size_t operator()(const char* word) const;
    };
    struct GWordEqual {
        bool operator()(const char* a, const char* b) const;
    };
    using GWordSet = std::unordered_set<const char*, GWordHash, GWordEqual>;

    // Copies of the words entered with copyWords; the names point into them.
    std::vector<std::unique_ptr<char[]>> mCopies;
    // The words of the name being encoded; emptied after each use.
    std::vector<const char*> mSplit;
    // A word's number is its position plus 1.
    std::vector<const char*> mNames;
    // Hashed: every drag and drop encodes its state names, and a tree of up to 255 words compared
    // a word at each of its levels.
    std::unordered_map<const char*, int, GWordHash, GWordEqual> mIndex;
};
