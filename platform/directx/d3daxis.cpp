#include "platform/directx/d3daxis.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace standin::detail {

namespace {

// The general path's texture coordinate strays from the exact value by at most a few double
// roundings of sum(weight * |value|) over the vertices (its weights are never negative); this is
// sixteen times that bound and what rounding the estimate here adds, so a coordinate whose
// interval [estimate +- that] rounds to one float is certain to be that float in the general
// path. A vertex of weight exactly 0 (a pixel centre on the opposite leg) adds nothing, in
// either.
constexpr double kCoordinateError = 0x1p-44;
// Texture coordinates beyond this are left to the general path, far from overflow.
constexpr double kMaxCoordinate = 0x1p24;
// Pixels of the tables an axis keeps (about 30 bytes each): a frame's quads several times over.
constexpr std::size_t kMaxKeptPixels = std::size_t{1} << 17;

// The floats next to a finite `value` below and above it.
void Neighbours(float value, float* below, float* above) {
    if (value == 0.0f) {
        *above = std::numeric_limits<float>::denorm_min();
        *below = -*above;
        return;
    }
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t outwards = bits + 1;
    const std::uint32_t inwards = bits - 1;
    *above = std::bit_cast<float>(value > 0.0f ? outwards : inwards);
    *below = std::bit_cast<float>(value > 0.0f ? inwards : outwards);
}

// Whether three sub-pixel positions take exactly two values; the lower and higher then.
bool TwoValues(const std::int64_t* p, std::int64_t* low, std::int64_t* high) {
    *low = std::min({p[0], p[1], p[2]});
    *high = std::max({p[0], p[1], p[2]});
    if (*low == *high) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        if (p[i] != *low && p[i] != *high) {
            return false;
        }
    }
    return true;
}

} // namespace

bool TLinearCoordinate::operator==(const TLinearCoordinate& other) const {
    return from == other.from && to == other.to &&
           std::bit_cast<std::uint32_t>(low) == std::bit_cast<std::uint32_t>(other.low) &&
           std::bit_cast<std::uint32_t>(high) == std::bit_cast<std::uint32_t>(other.high);
}

bool CoordinateAlong(const TTriangle& t, const std::int64_t* positions, int attribute,
                     TLinearCoordinate* out) {
    if (!TwoValues(positions, &out->from, &out->to)) {
        return false;
    }
    bool haveLow = false, haveHigh = false;
    for (int i = 0; i < 3; ++i) {
        const float value = t.v[i]->attr[attribute];
        if (!(std::fabs(value) <= kMaxCoordinate)) {
            return false;
        }
        const bool atLow = positions[i] == out->from;
        bool& have = atLow ? haveLow : haveHigh;
        float& known = atLow ? out->low : out->high;
        if (have && known != value) {
            return false;
        }
        have = true;
        known = value;
    }
    return true;
}

std::size_t TTexelAxis::TKeyHash::operator()(const TKey& key) const {
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    const std::uint64_t parts[] = {
        static_cast<std::uint64_t>(key.firstCentre), static_cast<std::uint64_t>(key.span),
        static_cast<std::uint64_t>(key.count),       std::uint64_t{key.low} << 32 | key.high,
        std::uint64_t{key.size} << 32 | key.mode,    key.linear ? 1u : 0u};
    for (const std::uint64_t part : parts) {
        h = (h ^ part) * 0x100000001B3ull;
        h ^= h >> 29;
    }
    return static_cast<std::size_t>(h);
}

void TTexelAxis::Build(int start, int count, std::int64_t offset, const TLinearCoordinate& c,
                       DWORD size, DWORD mode, bool linear) {
    mStart = start;
    const TKey key{start * kSubPixels + offset - c.from,
                   c.to - c.from,
                   count,
                   std::bit_cast<std::uint32_t>(c.low),
                   std::bit_cast<std::uint32_t>(c.high),
                   size,
                   mode,
                   linear};
    const auto kept = mTables.find(key);
    if (kept != mTables.end()) {
        mTable = kept->second.get();
        return;
    }
    const auto n = static_cast<std::size_t>(count);
    if (mKeptPixels + n > kMaxKeptPixels) {
        mTables.clear();
        mKeptPixels = 0;
    }
    auto table = std::make_unique<TTable>();
    Fill(key, c, table.get());
    mKeptPixels += n;
    mTable = mTables.emplace(key, std::move(table)).first->second.get();
}

void TTexelAxis::Fill(const TKey& key, const TLinearCoordinate& c, TTable* table) {
    const int count = static_cast<int>(key.count);
    const std::int64_t firstCentre = key.firstCentre;
    const std::int64_t span = key.span;
    const DWORD size = key.size;
    const DWORD mode = key.mode;
    const bool linear = key.linear;
    const auto n = static_cast<std::size_t>(count);
    TTable& t = *table;
    t.first.resize(n);
    t.second.resize(n);
    t.weight.resize(n);
    t.weight256.resize(n);
    t.straight.resize(n);
    t.certain.resize(n);
    const double low = c.low;
    const double high = c.high;
    for (int i = 0; i < count; ++i) {
        const std::int64_t centre = firstCentre + i * kSubPixels;
        // The weights of the two ends, each within an ulp; 0 exactly on an end.
        const double toHigh = static_cast<double>(centre) / static_cast<double>(span);
        const double toLow = static_cast<double>(span - centre) / static_cast<double>(span);
        const double at = low * toLow + high * toHigh;
        const double bound = kCoordinateError * (std::fabs(low) * toLow + std::fabs(high) * toHigh);
        const float value = static_cast<float>(at);
        float below = 0, above = 0;
        Neighbours(value, &below, &above);
        const double lowest = (static_cast<double>(below) + value) / 2;
        const double highest = (static_cast<double>(above) + value) / 2;
        if (!(lowest < at - bound && at + bound < highest)) {
            // Sampled at texel 0 like the others, then worked out pixel by pixel.
            t.certain[i] = 0;
            t.first[i] = t.second[i] = t.weight256[i] = 0;
            t.weight[i] = 0.0;
            t.uncertain.push_back(i);
            continue;
        }
        t.certain[i] = 1;
        const TAxisTexels texels = AxisAt(value, size, mode, linear);
        t.first[i] = static_cast<int>(texels.first);
        t.second[i] = static_cast<int>(texels.second);
        t.weight[i] = texels.weight;
        const double scaled = texels.weight * 256.0;
        t.weight256[i] = scaled == std::floor(scaled) ? static_cast<int>(scaled) : -1;
        t.whole256 = t.whole256 && t.weight256[i] >= 0;
        t.halves = t.halves && t.weight256[i] == 128;
        t.zeros = t.zeros && t.weight256[i] == 0;
    }
    for (int i = count - 1; i >= 0; --i) {
        const bool next = i + 1 < count && t.certain[i + 1] != 0 &&
                          t.first[i + 1] == t.first[i] + 1 &&
                          t.second[i + 1] - t.first[i + 1] == t.second[i] - t.first[i];
        const bool pair = !linear || t.second[i] == t.first[i] + 1;
        t.straight[i] = t.certain[i] == 0 || !pair ? 0 : 1 + (next ? t.straight[i + 1] : 0);
    }
}

} // namespace standin::detail
