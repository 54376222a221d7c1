/*
 * Encodes '_'-separated state names into packed word numbers and decodes keys back into names.
 * Words are handled as pointers that may point into the middle of a longer name, so the hash and
 * equality used by the table stop at a word's end instead of at the string's end. Encode checks
 * both limits before entering anything, so a refused name leaves the table as it was.
 */
#include "game/visual/GStateNameTable.h"

#include "engine/core/log.h"

#include <cstdint>
#include <cstring>

namespace {

// A word runs up to its next '_' or the terminating null, so a pointer into the middle of a name
// acts as a word.
bool EndsWord(char c) {
    return c == '_' || c == '\0';
}

// An empty word, or one that starts with '_' (after two underscores), adds no byte.
bool IsEmptyWord(const char* word) {
    return EndsWord(*word);
}

size_t WordLength(const char* word) {
    size_t length = 0;
    while (!EndsWord(word[length])) {
        ++length;
    }
    return length;
}

} // namespace

// Hashing stops where GWordEqual stops comparing, so a pointer into a full name finds the same
// entry as a copied word.
size_t GStateNameTable::GWordHash::operator()(const char* word) const {
    // FNV-1a over the word's bytes.
    uint64_t hash = 14695981039346656037ULL;
    for (; !EndsWord(*word); ++word) {
        hash = (hash ^ static_cast<unsigned char>(*word)) * 1099511628211ULL;
    }
    return static_cast<size_t>(hash);
}

bool GStateNameTable::GWordEqual::operator()(const char* a, const char* b) const {
    for (;; ++a, ++b) {
        const bool endA = EndsWord(*a);
        const bool endB = EndsWord(*b);
        // Equal only when both words end at the same place: "ab" and "abc" differ because one ends
        // while the other goes on.
        if (endA || endB) {
            return endA && endB;
        }
        if (*a != *b) {
            return false;
        }
    }
}

GStateNameTable& GStateNameTable::Instance() {
    static GStateNameTable table;
    return table;
}

GStateKey GStateNameTable::Encode(const char* name, bool copyWords) {
    if (name == nullptr || *name == '\0') {
        return GStateKey();
    }
    // Each '_' starts a new word just after it: "a__b" gives "a", a word that starts with '_' and
    // so is empty, and "b".
    mSplit.clear();
    mSplit.push_back(name);
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p == '_') {
            mSplit.push_back(p + 1);
        }
    }

    // The key has a byte for each non-empty word and a byte holds a number up to kMaxWords:
    // what does not fit is refused before anything is entered.
    int words = 0;
    // A set, so a new word repeated within one name counts only once against kMaxWords.
    GWordSet unknown;
    for (const char* word : mSplit) {
        if (!IsEmptyWord(word)) {
            ++words;
            if (mIndex.find(word) == mIndex.end()) {
                unknown.insert(word);
            }
        }
    }
    if (words > kMaxNameWords) {
        Log("State name '%s' refused: more than %d words", name, kMaxNameWords);
        mSplit.clear();
        return GStateKey();
    }
    if (mNames.size() + unknown.size() > static_cast<size_t>(kMaxWords)) {
        Log("State name '%s' refused: more than %d distinct words", name, kMaxWords);
        mSplit.clear();
        return GStateKey();
    }

    // The first new word is pushed before its number is taken, so numbers start at 1 and a zero
    // byte never stands for a word.
    uint64_t key = 0;
    for (const char* word : mSplit) {
        if (IsEmptyWord(word)) {
            continue;
        }
        int number = 0;
        auto found = mIndex.find(word);
        if (found != mIndex.end()) {
            number = found->second;
        } else {
            const char* kept = word;
            if (copyWords) {
                const size_t length = WordLength(word);
                auto copy = std::make_unique<char[]>(length + 1);
                std::memcpy(copy.get(), word, length);
                copy[length] = '\0';
                kept = copy.get();
                mCopies.push_back(std::move(copy));
            }
            // Without copyWords the stored pointer points into the caller's name; WordLength and
            // GWordEqual still read only up to its '_'.
            mNames.push_back(kept);
            number = static_cast<int>(mNames.size());
            mIndex.emplace(kept, number);
        }
        // Every used byte holds a number of at least 1, so the first byte whose shift leaves
        // nothing is the next free one. Words numbered 3 then 5: key 0x03, then bytes is 1 and the
        // key becomes 0x0503.
        int bytes = 0;
        while (bytes < kMaxNameWords && (key >> (8 * bytes)) != 0) {
            ++bytes;
        }
        key |= static_cast<uint64_t>(number) << (8 * bytes);
    }
    mSplit.clear();
    return GStateKey(key);
}

str GStateNameTable::Decode(GStateKey key) const {
    str name;
    // All eight bytes are read, so a key made by hand with gaps still decodes the words it has.
    for (int i = 0; i < 8; ++i) {
        const auto number = static_cast<size_t>((key.GetValue() >> (8 * i)) & 0xFF);
        if (number == 0 || number > mNames.size()) {
            continue;
        }
        if (i > 0) {
            name += '_';
        }
        const char* word = mNames[number - 1];
        // The stored pointer may point into a longer name, so only the word's own length is
        // appended.
        name.Append(word, static_cast<int>(WordLength(word)));
    }
    return name;
}
