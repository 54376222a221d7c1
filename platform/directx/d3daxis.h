// Texture coordinates of the textured fast path (d3dfastpath.h) along one screen axis: which
// columns (or rows) of a triangle take one float coordinate on every pixel whatever the general
// path's rounding, and the texels and weight the sampler takes there. Not part of the Direct3D
// surface.
#pragma once

#include "platform/directx/d3draster.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace standin::detail {

// A texture coordinate that changes along one axis only: `low` at sub-pixel position `from`,
// `high` at `to` (from < to).
struct TLinearCoordinate {
    std::int64_t from, to;
    float low, high;

    bool operator==(const TLinearCoordinate& other) const;
};

// The coordinate `attribute` (kU or kV) of a triangle as a function of the vertices' sub-pixel
// `positions` (x for kU, y for kV) alone, if it is one: the positions take two values and the
// vertices sharing one have equal coordinates, within a range far from overflow.
bool CoordinateAlong(const TTriangle& t, const std::int64_t* positions, int attribute,
                     TLinearCoordinate* out);

// Per pixel along one axis of a box: whether the coordinate is certain, and if so the texels and
// the weight of the second (also in 256ths, or -1 when it is not a whole number of them), and
// where runs of neighbouring texels start.
class TTexelAxis {
public:
    // For `count` pixels from `start` with centres `offset` sub-pixels on. Tables made before are
    // kept and taken again when nothing they depend on changed, so the two triangles of a quad,
    // and the quads a frame draws again the next, share theirs.
    void Build(int start, int count, std::int64_t offset, const TLinearCoordinate& c, DWORD size,
               DWORD mode, bool linear);

    // The first pixel and the pixels it was made for.
    int Start() const { return mStart; }
    int Count() const { return static_cast<int>(mTable->certain.size()); }
    bool Certain(int i) const { return mTable->certain[i] != 0; }
    const std::vector<int>& Uncertain() const { return mTable->uncertain; }
    const int* First() const { return mTable->first.data(); }
    const int* Second() const { return mTable->second.data(); }
    const double* Weight() const { return mTable->weight.data(); }
    const int* Weight256() const { return mTable->weight256.data(); }
    // Whether every certain weight is a whole number of 256ths, exactly a half, or 0.
    bool Whole256() const { return mTable->whole256; }
    bool Halves() const { return mTable->halves; }
    bool Zeros() const { return mTable->zeros; }
    // How many pixels from i on take texels first[i] + k and first[i] + k + 1 (linear) or
    // first[i] + k (point) with certain coordinates, k counting from 0.
    int Straight(int i) const { return mTable->straight[i]; }

private:
    // The table depends on the centres only relative to the coordinate's ends, so quads of one
    // size and mapping share it wherever they are.
    struct TKey {
        std::int64_t firstCentre, span, count; // sub-pixels from c.from, c.to - c.from
        std::uint32_t low, high;               // float bits
        DWORD size, mode;
        bool linear;
        bool operator==(const TKey&) const = default;
    };
    struct TKeyHash {
        std::size_t operator()(const TKey& key) const;
    };
    struct TTable {
        std::vector<int> first, second, weight256, straight;
        std::vector<double> weight;
        std::vector<std::uint8_t> certain;
        std::vector<int> uncertain; // in order
        bool whole256 = true;
        bool halves = true;
        bool zeros = true;
    };
    static void Fill(const TKey& key, const TLinearCoordinate& c, TTable* table);

    int mStart = 0;
    // Tables kept, and the pixels they cover together: past a bound they are all dropped.
    std::unordered_map<TKey, std::unique_ptr<TTable>, TKeyHash> mTables;
    std::size_t mKeptPixels = 0;
    const TTable* mTable = nullptr; // in mTables: the one the last Build chose
};

} // namespace standin::detail
