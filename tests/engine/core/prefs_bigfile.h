// Preferences files of tens of MB, built in seconds even under the sanitizers: the small pairs'
// payloads are enciphered in one call, which electronic-codebook mode makes the same bytes as one
// call a chunk. For the store's memory tests and its benchmark.
#pragma once

#include "engine/core/cipher.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace prefs_bigfile {

inline void AppendChunk(std::string& out, const char* tag, const std::string& payload) {
    out.append(tag, 4);
    const auto length = static_cast<std::uint32_t>(payload.size());
    for (int shift = 0; shift < 32; shift += 8) {
        out += static_cast<char>(length >> shift);
    }
    out += payload;
}

inline std::string Enciphered(TCipher& cipher, const std::string& plain) {
    const int n = static_cast<int>(plain.size());
    std::string out(static_cast<std::size_t>(cipher.Encrypt(plain.data(), n, nullptr, 0, false)),
                    '\0');
    cipher.Encrypt(plain.data(), n, out.data(), static_cast<int>(out.size()), false);
    return out;
}

inline std::string Pair(const std::string& key, const std::string& value) {
    const std::size_t n = key.size() + 1;
    return std::string{static_cast<char>(n & 255), static_cast<char>(n >> 8)} + key +
           std::string(1, '\0') + value + std::string(1, '\0');
}

inline std::string User(unsigned index) {
    return std::string{static_cast<char>(index & 255), static_cast<char>(index >> 8)};
}

// Install key "k": the global record (curuser 1), players Ann and Bob, then `pairs` pairs of 24
// bytes each in Bob's record, keys "0000000", "0000001" ... in rising order.
inline std::string ManySmallPairs(std::size_t pairs, const char* key) {
    TCipher cipher{str(key)};
    std::string out;
    AppendChunk(out, "IKEY", Enciphered(cipher, std::string("k", 2)));
    AppendChunk(out, "IKEY", Enciphered(cipher, std::string("k", 2)));
    AppendChunk(out, "USER", User(0));
    AppendChunk(out, "KVPR", Enciphered(cipher, Pair("curuser", "1")));
    AppendChunk(out, "USER", User(1));
    AppendChunk(out, "KVPR", Enciphered(cipher, Pair("name", "Ann")));
    AppendChunk(out, "USER", User(2));
    AppendChunk(out, "KVPR", Enciphered(cipher, Pair("name", "Bob")));
    // Each plain payload, two blocks: the key's length 8 and its first six digits; its last digit,
    // its zero, a value of 4 digits (the key's last four) and its zero, and one byte of padding.
    // Blocks are enciphered alone, so each distinct block is enciphered once.
    const std::size_t firsts = pairs / 10 + 1;
    constexpr std::size_t kLasts = 10000;
    std::string plain((firsts + kLasts) * 8, '\0');
    for (std::size_t j = 0; j < firsts; ++j) {
        char* p = plain.data() + j * 8;
        p[0] = 8;
        for (std::size_t digit = 0, rest = j; digit < 6; ++digit, rest /= 10) {
            p[7 - digit] = static_cast<char>('0' + rest % 10);
        }
    }
    for (std::size_t r = 0; r < kLasts; ++r) {
        char* p = plain.data() + (firsts + r) * 8;
        p[0] = static_cast<char>('0' + r % 10);
        for (std::size_t digit = 0, rest = r; digit < 4; ++digit, rest /= 10) {
            p[5 - digit] = static_cast<char>('0' + rest % 10);
        }
        p[7] = 1;
    }
    const std::string blocks = Enciphered(cipher, plain);
    out.reserve(out.size() + pairs * 24);
    const char header[8] = {'K', 'V', 'P', 'R', 16, 0, 0, 0};
    for (std::size_t i = 0; i < pairs; ++i) {
        out.append(header, 8);
        out.append(blocks, i / 10 * 8, 8);
        out.append(blocks, (firsts + i % kLasts) * 8, 8);
    }
    return out;
}

// Install key "k", an empty global record, and `players` players whose progress text is `size`
// bytes of 'p' (at least 64).
inline std::string BigValues(int players, std::size_t size, const char* key) {
    TCipher cipher{str(key)};
    std::string out;
    AppendChunk(out, "IKEY", Enciphered(cipher, std::string("k", 2)));
    AppendChunk(out, "IKEY", Enciphered(cipher, std::string("k", 2)));
    AppendChunk(out, "USER", User(0));
    // The pair's first 24 bytes hold its length, its key and 4 bytes of the text; every block
    // after them up to the last two holds 8 bytes of 'p', which encipher alike.
    const std::size_t small = 64 + size % 8;
    const std::string head = Enciphered(cipher, Pair("gGlobalPlayerInfo", std::string(small, 'p')));
    std::string payload = head.substr(0, 24);
    const std::string block = head.substr(24, 8);
    for (std::size_t i = 0; i < (size - small) / 8; ++i) {
        payload += block;
    }
    payload += head.substr(24);
    for (int player = 1; player <= players; ++player) {
        AppendChunk(out, "USER", User(static_cast<unsigned>(player)));
        AppendChunk(out, "KVPR", payload);
    }
    return out;
}

} // namespace prefs_bigfile
