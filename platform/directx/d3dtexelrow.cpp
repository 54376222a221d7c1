/*
 * Produces rows of 0xAARRGGBB texels for the sampler's fast paths: point reads, bilinear blends
 * with weights in 256ths, the both-weights-128 case as a four-texel mean, a two-pass bilinear in
 * doubles, and a per-channel remap. The public functions choose a plain loop for short runs, or a
 * STANDIN_VECTOR_CLONES pass built on Blocks. Some of them also choose a kOpaque template by
 * whether `fill` is zero. Every pass reads texels four bytes at a time from TTexelRows rows and
 * ORs `fill` into each result. The kOpaque variants skip the top byte, leaving it to `fill` alone.
 */
#include "platform/directx/d3dtexelrow.h"

#include <cstring>

namespace standin::detail {

namespace {

// Forces helpers inline into their callers whatever the optimiser would choose, so the passes keep
// no calls in their loops.
#define STANDIN_ALWAYS_INLINE inline __attribute__((always_inline))
// Also for the passes' bodies, so that each vector clone has them inlined.
#define STANDIN_ALWAYS_INLINE_LAMBDA __attribute__((always_inline))

// Runs shorter than this are not worth a vector pass.
constexpr int kFew = 8;
// Red, green, blue and alpha in 0xAARRGGBB.
constexpr int kChannelShift[4] = {16, 8, 0, 24};

// Calls body(i) for each i below `count` in blocks of 16, which vectorise whole; the last block
// ends at `count`, overlapping the one before. Only for passes whose output i depends on their
// input alone, never on what they wrote.
template <typename TBody>
STANDIN_ALWAYS_INLINE void Blocks(int count, TBody body) {
    constexpr int kBlock = 16;
    // Short runs take a plain loop with no overlap; a run of 5 calls body(0) to body(4) once each.
    if (count < kBlock) {
        for (int i = 0; i < count; ++i) {
            body(i);
        }
        return;
    }
    int i = 0;
    for (; i + kBlock <= count; i += kBlock) {
        for (int j = 0; j < kBlock; ++j) {
            body(i + j);
        }
    }
    if (i < count) {
        // For count 37 the blocks start at 0 and 16, then `last` is 21, so 21 to 36 run again and
        // 21 to 31 are written twice with the same values.
        const int last = count - kBlock;
        for (int j = 0; j < kBlock; ++j) {
            body(last + j);
        }
    }
}

// memcpy reads texel x at byte x * 4 in host byte order, with no demand on the row's alignment.
STANDIN_ALWAYS_INLINE std::uint32_t TexelAt(const std::uint8_t* row, int x) {
    std::uint32_t texel;
    std::memcpy(&texel, row + static_cast<std::size_t>(x) * 4, 4);
    return texel;
}

// The sampler's double blend (d3dsampler.cpp) is exact for weights in 256ths: p + (q - p) * t is
// a multiple of 1/256 below 256, and the lower row's blend one of 1/65536. Its rounding of halves
// upwards is the + 32768. With `kOpaque` the texels' alpha is 255 throughout and stays so.
template <bool kOpaque>
STANDIN_ALWAYS_INLINE std::uint32_t Blend256(std::uint32_t a, std::uint32_t b, std::uint32_t c,
                                             std::uint32_t d, std::uint32_t wx, std::uint32_t wy,
                                             std::uint32_t fill) {
    std::uint32_t result = fill;
    // kOpaque stops before shift 24, so the alpha byte is never computed and stays as `fill` gave
    // it.
    for (int s = 0; s < (kOpaque ? 24 : 32); s += 8) {
        const std::uint32_t upper = ((a >> s) & 0xFF) * (256 - wx) + ((b >> s) & 0xFF) * wx;
        const std::uint32_t lower = ((c >> s) & 0xFF) * (256 - wx) + ((d >> s) & 0xFF) * wx;
        // Example with a = 100, b = 200, wx = 64 and c = d = 0: upper is 32000 (125 in 256ths),
        // lower is 0, and with wy = 128 (32000 * 128 + 32768) >> 16 gives 63, the half 62.5
        // rounded up. The sum stays below 255 * 65536 + 32768, so it fits 32 bits.
        result |= ((upper * (256 - wy) + lower * wy + 32768) >> 16) << s;
    }
    return result;
}

// With both weights 128 the blend is (a + b + c + d + 2) / 4 in each channel, worked out two
// channels at a time in 16-bit halves of a word.
STANDIN_ALWAYS_INLINE std::uint32_t Mean4(std::uint32_t a, std::uint32_t b, std::uint32_t c,
                                          std::uint32_t d) {
    constexpr std::uint32_t kEven = 0x00FF00FF;
    // Each 16-bit half holds at most 4 * 255 + 2 = 1022, so no half carries into the next.
    const std::uint32_t even = (a & kEven) + (b & kEven) + (c & kEven) + (d & kEven) + 0x00020002;
    const std::uint32_t odd = ((a >> 8) & kEven) + ((b >> 8) & kEven) + ((c >> 8) & kEven) +
                              ((d >> 8) & kEven) + 0x00020002;
    // The shift moves the upper half's two low bits into the lower half's top bits, and kEven
    // masks them off. Example: 10, 11, 12, 13 plus 2 is 48, and 48 >> 2 is 12, which is 11.5
    // rounded up.
    return ((even >> 2) & kEven) | (((odd >> 2) & kEven) << 8);
}

// Blends columns first[i] and second[i] of both rows with x weight weights[i], one pixel of a
// gathered run.
template <bool kOpaque>
STANDIN_ALWAYS_INLINE std::uint32_t
Bilinear256At(const std::uint8_t* top, const std::uint8_t* bottom, std::uint32_t fill,
              const int* first, const int* second, const int* weights, std::uint32_t wy, int i) {
    return Blend256<kOpaque>(TexelAt(top, first[i]), TexelAt(top, second[i]),
                             TexelAt(bottom, first[i]), TexelAt(bottom, second[i]),
                             static_cast<std::uint32_t>(weights[i]), wy, fill);
}

// Vector pass over gathered columns; `out` must not overlap the rows or the index arrays, as
// __restrict requires.
template <bool kOpaque>
STANDIN_VECTOR_CLONES void
Bilinear256Gather(const std::uint8_t* __restrict top, const std::uint8_t* __restrict bottom,
                  std::uint32_t fill, const int* __restrict first, const int* __restrict second,
                  const int* __restrict weights, int rowWeight, int count,
                  std::uint32_t* __restrict out) {
    const auto wy = static_cast<std::uint32_t>(rowWeight);
    Blocks(count, [&](int i) STANDIN_ALWAYS_INLINE_LAMBDA {
        out[i] = Bilinear256At<kOpaque>(top, bottom, fill, first, second, weights, wy, i);
    });
}

// Uses columns i and i + 1, so each row must hold count + 1 texels.
template <bool kOpaque>
STANDIN_VECTOR_CLONES void
Bilinear256Line(const std::uint8_t* __restrict top, const std::uint8_t* __restrict bottom,
                std::uint32_t fill, const int* __restrict weights, int rowWeight, int count,
                std::uint32_t* __restrict out) {
    const auto wy = static_cast<std::uint32_t>(rowWeight);
    Blocks(count, [&](int i) STANDIN_ALWAYS_INLINE_LAMBDA {
        out[i] = Blend256<kOpaque>(TexelAt(top, i), TexelAt(top, i + 1), TexelAt(bottom, i),
                                   TexelAt(bottom, i + 1), static_cast<std::uint32_t>(weights[i]),
                                   wy, fill);
    });
}

STANDIN_VECTOR_CLONES void HalvesLine(const std::uint8_t* __restrict top,
                                      const std::uint8_t* __restrict bottom, std::uint32_t fill,
                                      int count, std::uint32_t* __restrict out) {
    Blocks(count, [&](int i) STANDIN_ALWAYS_INLINE_LAMBDA {
        // `fill` is ORed into all four texels before the mean, so a byte that `fill` sets to 0xFF
        // stays 0xFF: (4 * 255 + 2) >> 2 is 255.
        out[i] = Mean4(TexelAt(top, i) | fill, TexelAt(top, i + 1) | fill,
                       TexelAt(bottom, i) | fill, TexelAt(bottom, i + 1) | fill);
    });
}

// Many rows in one call, each with its own rows, fill and output line `stride` words after the
// last.
STANDIN_VECTOR_CLONES void HalvesLines(const TTexelRows* __restrict rows, int rowCount, int count,
                                       std::uint32_t* __restrict out, std::size_t stride) {
    for (int r = 0; r < rowCount; ++r) {
        const std::uint8_t* __restrict top = rows[r].top;
        const std::uint8_t* __restrict bottom = rows[r].bottom;
        const std::uint32_t fill = rows[r].fill;
        std::uint32_t* __restrict line = out + stride * static_cast<std::size_t>(r);
        Blocks(count, [&](int i) STANDIN_ALWAYS_INLINE_LAMBDA {
            line[i] = Mean4(TexelAt(top, i) | fill, TexelAt(top, i + 1) | fill,
                            TexelAt(bottom, i) | fill, TexelAt(bottom, i + 1) | fill);
        });
    }
}

// First pass of the double bilinear: channel c of pixel i goes to out[c * stride + i], so `out`
// holds planes `stride` doubles apart. kOpaque writes only the three colour planes.
template <bool kOpaque>
STANDIN_VECTOR_CLONES void Across(const std::uint8_t* __restrict row, const int* __restrict first,
                                  const int* __restrict second, const double* __restrict weights,
                                  int count, std::size_t stride, double* __restrict out) {
    Blocks(count, [&](int i) STANDIN_ALWAYS_INLINE_LAMBDA {
        const std::uint32_t a = TexelAt(row, first[i]);
        const std::uint32_t b = TexelAt(row, second[i]);
        const double tx = weights[i];
        for (int c = 0; c < (kOpaque ? 3 : 4); ++c) {
            const int s = kChannelShift[c];
            const int p = static_cast<int>((a >> s) & 0xFF);
            const int q = static_cast<int>((b >> s) & 0xFF);
            out[c * stride + i] = p + (q - p) * tx;
        }
    });
}

template <bool kOpaque>
STANDIN_VECTOR_CLONES void Down(const double* __restrict upper, const double* __restrict lower,
                                std::size_t stride, double ty, std::uint32_t fill, int count,
                                std::uint32_t* __restrict out) {
    Blocks(count, [&](int i) STANDIN_ALWAYS_INLINE_LAMBDA {
        std::uint32_t result = fill;
        // With kOpaque only three planes are read, so Down must follow an Across of the same
        // kOpaque choice.
        for (int c = 0; c < (kOpaque ? 3 : 4); ++c) {
            // As d3dsampler.cpp's Bilinear; the value is at least 0, so rounding half away
            // from zero is truncating and adding one from a half up.
            const double top = upper[c * stride + i];
            const double value = top + (lower[c * stride + i] - top) * ty;
            // Example: value 62.5 gives whole 62 and a remainder of 0.5, so the result is 63.
            const int whole = static_cast<int>(value);
            const int rounded = whole + (value - whole >= 0.5 ? 1 : 0);
            result |= static_cast<std::uint32_t>(rounded) << kChannelShift[c];
        }
        out[i] = result;
    });
}

// Point sampling by column indices, with `fill` ORed into each texel.
STANDIN_VECTOR_CLONES void Gather(const std::uint8_t* __restrict row, std::uint32_t fill,
                                  const int* __restrict first, int count,
                                  std::uint32_t* __restrict out) {
    Blocks(count,
           [&](int i) STANDIN_ALWAYS_INLINE_LAMBDA { out[i] = TexelAt(row, first[i]) | fill; });
}

// Copies `count` texels from `in` with `fill` ORed into each.
STANDIN_VECTOR_CLONES void Filled(const std::uint8_t* __restrict in, std::uint32_t fill, int count,
                                  std::uint32_t* __restrict out) {
    Blocks(count, [&](int i) STANDIN_ALWAYS_INLINE_LAMBDA { out[i] = TexelAt(in, i) | fill; });
}

STANDIN_VECTOR_CLONES void MapByTables(const TStageTables& tables,
                                       const std::uint32_t* __restrict in, int count,
                                       std::uint32_t* __restrict out) {
    const auto& t = tables.table;
    const auto& s = tables.shift;
    Blocks(count, [&](int i) STANDIN_ALWAYS_INLINE_LAMBDA {
        const std::uint32_t texel = in[i];
        // Each table is indexed by the byte at its own shift and the four results are ORed, so a
        // table's entries may place bits in any output channel.
        out[i] = t[0][(texel >> s[0]) & 0xFF] | t[1][(texel >> s[1]) & 0xFF] |
                 t[2][(texel >> s[2]) & 0xFF] | t[3][(texel >> s[3]) & 0xFF];
    });
}

STANDIN_VECTOR_CLONES void MapByScales(const TStageTables& tables,
                                       const std::uint32_t* __restrict in, int count,
                                       std::uint32_t* __restrict out) {
    const std::uint32_t k0 = tables.scale[0], k1 = tables.scale[1], k2 = tables.scale[2],
                        k3 = tables.scale[3];
    const std::uint32_t a0 = tables.add[0], a1 = tables.add[1], a2 = tables.add[2],
                        a3 = tables.add[3];
    Blocks(count, [&](int i) STANDIN_ALWAYS_INLINE_LAMBDA {
        const std::uint32_t texel = in[i];
        // Each channel becomes Div255(channel * scale) + add and goes back to its own place in the
        // word.
        out[i] = (Div255(((texel >> 16) & 0xFF) * k0) + a0) << 16 |
                 (Div255(((texel >> 8) & 0xFF) * k1) + a1) << 8 |
                 (Div255((texel & 0xFF) * k2) + a2) | (Div255((texel >> 24) * k3) + a3) << 24;
    });
}

} // namespace

void PointRow(const TTexelRows& rows, const int* first, int count, std::uint32_t* out) {
    // Short runs skip the vector pass and do the same per-pixel work.
    if (count < kFew) {
        for (int i = 0; i < count; ++i) {
            out[i] = TexelAt(rows.top, first[i]) | rows.fill;
        }
        return;
    }
    Gather(rows.top, rows.fill, first, count, out);
}

void PointStraight(const TTexelRows& rows, int count, std::uint32_t* out) {
    FilledCopy(rows.top, rows.fill, count, out);
}

void FilledCopy(const std::uint8_t* in, std::uint32_t fill, int count, std::uint32_t* out) {
    // A zero fill leaves texels as they are, so a byte copy gives the same words as the Filled
    // pass.
    if (fill == 0) {
        std::memcpy(out, in, static_cast<std::size_t>(count) * 4);
    } else {
        Filled(in, fill, count, out);
    }
}

void Bilinear256Row(const TTexelRows& rows, const int* first, const int* second, const int* weights,
                    int rowWeight, int count, std::uint32_t* out) {
    const auto wy = static_cast<std::uint32_t>(rowWeight);
    // The short-run loop always takes kOpaque false and computes alpha too; ORing in `fill`
    // afterwards sets the bits that `fill` holds.
    if (count < kFew) {
        for (int i = 0; i < count; ++i) {
            out[i] = Bilinear256At<false>(rows.top, rows.bottom, rows.fill, first, second, weights,
                                          wy, i);
        }
    } else if (rows.fill != 0) {
        // A nonzero fill selects the variant that leaves the alpha byte to `fill`.
        Bilinear256Gather<true>(rows.top, rows.bottom, rows.fill, first, second, weights, rowWeight,
                                count, out);
    } else {
        Bilinear256Gather<false>(rows.top, rows.bottom, 0, first, second, weights, rowWeight, count,
                                 out);
    }
}

void Bilinear256Straight(const TTexelRows& rows, const int* weights, int rowWeight, int count,
                         std::uint32_t* out) {
    // No short-run branch is needed here, since Blocks runs counts below 16 as a plain loop.
    if (rows.fill != 0) {
        Bilinear256Line<true>(rows.top, rows.bottom, rows.fill, weights, rowWeight, count, out);
    } else {
        Bilinear256Line<false>(rows.top, rows.bottom, 0, weights, rowWeight, count, out);
    }
}

void HalvesRow(const TTexelRows& rows, const int* first, const int* second, int count,
               std::uint32_t* out) {
    const std::uint32_t fill = rows.fill;
    // Gathered halves have no vector pass, only this plain loop.
    for (int i = 0; i < count; ++i) {
        out[i] =
            Mean4(TexelAt(rows.top, first[i]) | fill, TexelAt(rows.top, second[i]) | fill,
                  TexelAt(rows.bottom, first[i]) | fill, TexelAt(rows.bottom, second[i]) | fill);
    }
}

void HalvesStraight(const TTexelRows& rows, int count, std::uint32_t* out) {
    HalvesLine(rows.top, rows.bottom, rows.fill, count, out);
}

// Rows are written `stride` words apart, each row keeping its own `fill`.
void PointStraightBlock(const TTexelRows* rows, int rowCount, int count, std::uint32_t* out,
                        std::size_t stride) {
    for (int r = 0; r < rowCount; ++r) {
        PointStraight(rows[r], count, out + stride * static_cast<std::size_t>(r));
    }
}

void HalvesStraightBlock(const TTexelRows* rows, int rowCount, int count, std::uint32_t* out,
                         std::size_t stride) {
    // The whole block goes through one vector pass rather than one call per row.
    HalvesLines(rows, rowCount, count, out, stride);
}

// All rows share the same column indices `first` and `second`, while each row has its own texel
// rows and `fill`.
void HalvesRowBlock(const TTexelRows* rows, int rowCount, const int* first, const int* second,
                    int count, std::uint32_t* out, std::size_t stride) {
    for (int r = 0; r < rowCount; ++r) {
        const TTexelRows& row = rows[r];
        std::uint32_t* line = out + stride * static_cast<std::size_t>(r);
        for (int i = 0; i < count; ++i) {
            line[i] =
                Mean4(TexelAt(row.top, first[i]) | row.fill, TexelAt(row.top, second[i]) | row.fill,
                      TexelAt(row.bottom, first[i]) | row.fill,
                      TexelAt(row.bottom, second[i]) | row.fill);
        }
    }
}

void Bilinear256StraightBlock(const TTexelRows* rows, const int* rowWeights, int rowCount,
                              const int* weights, int count, std::uint32_t* out,
                              std::size_t stride) {
    // Each row blends with its own y weight rowWeights[r]; the x weights are shared.
    for (int r = 0; r < rowCount; ++r) {
        Bilinear256Straight(rows[r], weights, rowWeights[r], count,
                            out + stride * static_cast<std::size_t>(r));
    }
}

void BilinearAcross(const std::uint8_t* row, std::uint32_t fill, const int* first,
                    const int* second, const double* weights, int count, std::size_t stride,
                    double* out) {
    // BilinearDown must then be given a fill that is also nonzero, so that it reads only the three
    // planes written here.
    if (fill != 0) {
        Across<true>(row, first, second, weights, count, stride, out);
    } else {
        Across<false>(row, first, second, weights, count, stride, out);
    }
}

void BilinearDown(const double* upper, const double* lower, std::size_t stride, double rowWeight,
                  std::uint32_t fill, int count, std::uint32_t* out) {
    if (fill != 0) {
        // Alpha is taken from `fill`, and the three colour planes are rounded.
        Down<true>(upper, lower, stride, rowWeight, fill, count, out);
    } else {
        Down<false>(upper, lower, stride, rowWeight, 0, count, out);
    }
}

void MapChannels(const TStageTables& tables, const std::uint32_t* in, int count,
                 std::uint32_t* out) {
    // `scaled` picks the multiply-and-add form, and otherwise the four lookup tables are used.
    if (tables.scaled) {
        MapByScales(tables, in, count, out);
    } else {
        MapByTables(tables, in, count, out);
    }
}

} // namespace standin::detail

#undef STANDIN_ALWAYS_INLINE
#undef STANDIN_ALWAYS_INLINE_LAMBDA
