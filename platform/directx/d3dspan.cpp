/*
 * Writes runs of shaded colours, as 0xAARRGGBB words, into the rows of a target surface: plain
 * stores, blends over the pixels already there, alpha-tested runs and fills with one colour. Each
 * kernel is a template over the target's format and the kind of blend, so the per-pixel work
 * compiles without branches on either. TSpanWriter's constructor classifies the pipe's blend state
 * (BlendOf) and the surface's layout (IsLayout) once, fills its table of kernels through Choose,
 * and on x86-64 can swap in AVX2 kernels for the alpha-tested normal blend. Layouts with no kernel
 * of their own go through TPixelCodec's per-channel tables.
 */
#include "platform/directx/d3dspan.h"
#include "platform/directx/d3dtexelrow.h"

#include <bit>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Only GCC-compatible x86-64 builds compile the AVX2 kernels, since they rely on immintrin.h, the
// target attribute and __builtin_cpu_supports; UseAvx2 still checks the processor at run time
// before using them.
#define STANDIN_AVX2_SPANS 1
#else
#define STANDIN_AVX2_SPANS 0
#endif

namespace standin::detail {

namespace {

// The per-pixel helpers are inlined into each kernel so that its vector clone vectorises them.
#define STANDIN_INLINE inline __attribute__((always_inline))

// Table stands for any layout other than the three named ones, read and written through
// TPixelCodec and TSpanWriter::Bytes().
enum class TSpanFormat { X8R8G8B8, A8R8G8B8, R5G6B5, Table };
// Any is every blend-factor pair BlendOf does not name; its pixels go through TPixelPipe::Blend
// one by one.
enum class TSpanBlend { Opaque, Normal, Additive, Subtractive, Multiply, Sum, Any };

// Only meaningful for the fixed formats; Table kernels take the size from w.Bytes() instead.
template <TSpanFormat F>
constexpr DWORD kSpanBytes = F == TSpanFormat::R5G6B5 ? 2 : 4;

// Whether the format keeps alpha, so that blending must work it out.
template <TSpanFormat F>
STANDIN_INLINE bool KeepsAlpha(const TSpanWriter& w) {
    if constexpr (F == TSpanFormat::Table) {
        // For a table layout, alpha is kept exactly when the layout has an alpha mask.
        return w.Codec().Layout().alpha != 0;
    }
    return F == TSpanFormat::A8R8G8B8;
}

// The target's bytes of a pixel, for the formats with a kernel of their own.
template <TSpanFormat F>
using TRaw = std::conditional_t<F == TSpanFormat::R5G6B5, std::uint16_t, std::uint32_t>;

template <TSpanFormat F>
STANDIN_INLINE TRaw<F> RawOf(std::uint32_t argb) {
    // Narrows by dropping low bits: 0xFFFF8040 gives red 255 >> 3 = 31, green 0x80 >> 2 = 32, blue
    // 0x40 >> 3 = 8, packed as 0xFC08.
    if constexpr (F == TSpanFormat::R5G6B5) {
        return static_cast<std::uint16_t>(((argb >> 8) & 0xF800) | ((argb >> 5) & 0x07E0) |
                                          ((argb >> 3) & 0x001F));
    } else {
        // X8R8G8B8 stores the alpha byte as 0, whatever the colour's alpha.
        return F == TSpanFormat::X8R8G8B8 ? argb & 0x00FFFFFFu : argb;
    }
}

template <TSpanFormat F>
STANDIN_INLINE std::uint32_t LoadPixel(const TSpanWriter& w, const std::uint8_t* at) {
    // Widens each field by repeating its top bits in the low ones, so a full field becomes 255 and
    // an empty one 0: red 31 gives 248 | 7 = 255, green 32 gives 128 | 2 = 130. The format has no
    // alpha, so it reads as 255.
    if constexpr (F == TSpanFormat::R5G6B5) {
        std::uint16_t raw;
        std::memcpy(&raw, at, 2);
        const std::uint32_t r = raw >> 11;
        const std::uint32_t g = (raw >> 5) & 0x3F;
        const std::uint32_t b = raw & 0x1F;
        return 0xFF000000u | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) |
               (b << 3 | b >> 2);
    } else if constexpr (F == TSpanFormat::Table) {
        // Reads w.Bytes() bytes and turns them into 0xAARRGGBB through the codec's tables.
        return w.Codec().Decode(ReadRaw(at, w.Bytes()));
    } else {
        std::uint32_t raw;
        std::memcpy(&raw, at, 4);
        // A target without alpha reads as alpha 255, so blends that use the destination alpha see
        // it as opaque.
        return F == TSpanFormat::X8R8G8B8 ? raw | 0xFF000000u : raw;
    }
}

template <TSpanFormat F>
STANDIN_INLINE void StorePixel(const TSpanWriter& w, std::uint8_t* at, std::uint32_t argb) {
    if constexpr (F == TSpanFormat::Table) {
        WriteRaw(at, w.Bytes(), w.Codec().Encode(argb));
    } else {
        const TRaw<F> raw = RawOf<F>(argb);
        std::memcpy(at, &raw, sizeof raw);
    }
}

// One channel of a blend: `s` the source channel, `d` the destination's, `sa` the source alpha.
template <TSpanBlend B>
STANDIN_INLINE std::uint32_t MixChannel(std::uint32_t s, std::uint32_t d, std::uint32_t sa) {
    // Each case is the arithmetic of one factor pair matched in BlendOf; Normal is SRCALPHA over
    // INVSRCALPHA.
    if constexpr (B == TSpanBlend::Normal) {
        return Div255(s * sa + d * (255 - sa));
    } else if constexpr (B == TSpanBlend::Additive) {
        // (s * sa + d * 255 + 127) / 255, as d * 255 divides exactly.
        return std::min<std::uint32_t>(255, d + Div255(s * sa));
    } else if constexpr (B == TSpanBlend::Subtractive) {
        // ZERO with INVSRCCOLOR: the destination scaled by the source's inverse, so s = 255 gives
        // 0 and s = 0 leaves d.
        return Div255(d * (255 - s));
    } else if constexpr (B == TSpanBlend::Multiply) {
        // ZERO with SRCCOLOR: the destination scaled by the source, so s = 255 leaves d.
        return Div255(d * s);
    } else {
        // (s * 255 + d * 255 + 127) / 255.
        return std::min<std::uint32_t>(255, s + d);
    }
}

// `alpha` is false when the target has no alpha channel; the result's alpha byte is then left 0
// rather than blended.
template <TSpanBlend B>
STANDIN_INLINE std::uint32_t MixPixel(const TSpanWriter& w, std::uint32_t source,
                                      std::uint32_t dest, bool alpha) {
    if constexpr (B == TSpanBlend::Opaque) {
        return source;
    } else if constexpr (B == TSpanBlend::Any) {
        return w.Pipe().Blend(source, dest);
    } else if constexpr (B == TSpanBlend::Normal) {
        // MixChannel's sums, two channels a word: red and blue, green and alpha, each in 16 bits.
        // A sum is at most 255 * 255 + 128 + 254, so none carries into the next channel.
        const std::uint32_t sa = source >> 24;
        const std::uint32_t da = 255 - sa;
        constexpr std::uint32_t kLow = 0x00FF00FFu;
        // The red and blue bytes sit in bits 0-7 and 16-23, so one multiply by the alpha works out
        // both lanes; 0x00800080 adds each lane's rounding 128.
        const std::uint32_t rb = (source & kLow) * sa + (dest & kLow) * da + 0x00800080u;
        const std::uint32_t ga =
            ((source >> 8) & kLow) * sa + ((dest >> 8) & kLow) * da + 0x00800080u;
        // Each 16-bit lane x becomes (x + (x >> 8)) >> 8, the rounded division by 255: for s =
        // 255, sa = 255, the lane 65025 + 128 = 65153 gives (65153 + 254) >> 8 = 255. Green and
        // alpha were shifted down by 8, so keeping each lane's high byte puts them back in place.
        const std::uint32_t out =
            (((rb + ((rb >> 8) & kLow)) >> 8) & kLow) | ((ga + ((ga >> 8) & kLow)) & 0xFF00FF00u);
        return alpha ? out : out & 0x00FFFFFFu;
    } else {
        const std::uint32_t sa = source >> 24;
        std::uint32_t out = MixChannel<B>((source >> 16) & 0xFF, (dest >> 16) & 0xFF, sa) << 16 |
                            MixChannel<B>((source >> 8) & 0xFF, (dest >> 8) & 0xFF, sa) << 8 |
                            MixChannel<B>(source & 0xFF, dest & 0xFF, sa);
        if (alpha) {
            // Alpha is blended as a channel of its own, weighted by the source alpha like the
            // colours.
            out |= MixChannel<B>(sa, dest >> 24, sa) << 24;
        }
        return out;
    }
}

template <TSpanFormat F, TSpanBlend B>
STANDIN_INLINE void PutPixel(const TSpanWriter& w, std::uint8_t* at, std::uint32_t source,
                             bool alpha) {
    // An opaque write never reads the destination.
    if constexpr (B == TSpanBlend::Opaque) {
        StorePixel<F>(w, at, source);
    } else {
        StorePixel<F>(w, at, MixPixel<B>(w, source, LoadPixel<F>(w, at), alpha));
    }
}

// As PutPixel, for a source colour the alpha test keeps (`kept`); the pixel's bytes as they were
// otherwise. Chosen without a branch, so that a run with colours of both kinds vectorises.
template <TSpanFormat F, TSpanBlend B>
STANDIN_INLINE void PutKept(const TSpanWriter& w, std::uint8_t* at, std::uint32_t source,
                            bool alpha, bool kept) {
    // Table pixels go through the codec, and only kept ones are written; the fixed formats below
    // always work out the blended bytes, then store either those or the bytes already there.
    if constexpr (F == TSpanFormat::Table) {
        if (kept) {
            PutPixel<F, B>(w, at, source, alpha);
        }
    } else {
        TRaw<F> before;
        std::memcpy(&before, at, sizeof before);
        TRaw<F> after;
        if constexpr (B == TSpanBlend::Opaque) {
            after = RawOf<F>(source);
        } else {
            after = RawOf<F>(MixPixel<B>(w, source, LoadPixel<F>(w, at), alpha));
        }
        const TRaw<F> raw = kept ? after : before;
        std::memcpy(at, &raw, sizeof raw);
    }
}

// Calls put(i) for each i below `count`; with `kBlocks` in blocks of 16, which vectorise whole,
// and the rest one at a time (a blend reads what it writes, so blocks may not overlap).
template <bool kBlocks, typename TPut>
STANDIN_INLINE void EachPixel(int count, TPut put) {
    // count = 37 runs two blocks of 16, then the last 5 pixels one at a time.
    constexpr int kBlock = 16;
    int i = 0;
    if constexpr (kBlocks) {
        for (; i + kBlock <= count; i += kBlock) {
            for (int j = 0; j < kBlock; ++j) {
                put(i + j);
            }
        }
    }
    for (; i < count; ++i) {
        put(i);
    }
}

// Whether a blend of a source colour of alpha 255 gives that colour, whatever the pixel before:
// (s * 255 + d * 0 + 127) / 255 is s, the alpha too.
template <TSpanFormat F, TSpanBlend B>
constexpr bool kOpaqueCopies = B == TSpanBlend::Normal&& F != TSpanFormat::Table;

// As EachPixel in blocks, for a blend of which kOpaqueCopies holds: a block whose source colours
// all have alpha 255 (the backgrounds, most of a sprite) is stored as it is, a block whose colours
// all have alpha 0 when the alpha test discards those (`skipClear`: the clear around a sprite) is
// left as it is, and the others go through put(i), as does the rest after the last block. A block
// is told by the AND and the OR of its colours, two pixels a word: cheaper than a vector's lanes.
template <TSpanFormat F, typename TPut>
STANDIN_INLINE void EachOpaqueBlock(std::uint8_t* __restrict out,
                                    const std::uint32_t* __restrict source, int count, TPut put,
                                    bool skipClear) {
    // Each block is eight colours read as four 64-bit words, two colours each, so the AND and OR
    // of four words cover eight alphas.
    constexpr int kBlock = 8;
    constexpr std::uint64_t kAlphas = 0xFF000000FF000000ull;
    // Without skipClear, `any | clearAlphas` always has alpha bits set, so no block is skipped.
    const std::uint64_t clearAlphas = skipClear ? 0 : ~std::uint64_t{0};
    int i = 0;
    for (; i + kBlock <= count; i += kBlock) {
        std::uint64_t a, b, c, d;
        std::memcpy(&a, source + i, 8);
        std::memcpy(&b, source + i + 2, 8);
        std::memcpy(&c, source + i + 4, 8);
        std::memcpy(&d, source + i + 6, 8);
        const std::uint64_t all = a & b & c & d;
        const std::uint64_t any = a | b | c | d;
        // The AND has every alpha bit set only when all eight alphas are 255.
        if ((all & kAlphas) == kAlphas) {
            for (int j = 0; j < kBlock; ++j) {
                // The plain store equals the normal blend's result for alpha 255 (kOpaqueCopies),
                // so the destination need not be read.
                const TRaw<F> raw = RawOf<F>(source[i + j]);
                std::memcpy(out + static_cast<std::size_t>(i + j) * sizeof raw, &raw, sizeof raw);
            }
        } else if (((any | clearAlphas) & kAlphas) != 0) {
            for (int j = 0; j < kBlock; ++j) {
                put(i + j);
            }
        }
    }
    for (; i < count; ++i) {
        put(i);
    }
}

template <TSpanFormat F, TSpanBlend B, bool kBlocks>
STANDIN_INLINE void SpanLoop(const TSpanWriter& w, std::uint8_t* __restrict out,
                             const std::uint32_t* __restrict source, int count) {
    const bool alpha = KeepsAlpha<F>(w);
    const DWORD bytes = F == TSpanFormat::Table ? w.Bytes() : kSpanBytes<F>;
    // Only the normal blend on a fixed format takes the opaque-block shortcut; this loop has no
    // alpha test, so no block is skipped.
    if constexpr (kBlocks && kOpaqueCopies<F, B>) {
        EachOpaqueBlock<F>(
            out, source, count,
            [&](int i) __attribute__((always_inline)) {
                PutPixel<F, B>(w, out + static_cast<std::size_t>(i) * bytes, source[i], alpha);
            },
            false);
        return;
    }
    EachPixel<kBlocks>(
        count, [&](int i) __attribute__((always_inline)) {
            PutPixel<F, B>(w, out + static_cast<std::size_t>(i) * bytes, source[i], alpha);
        });
}

// A colour is kept when (source - low) mod 2^32 <= span: with low = 0x80000000 and span =
// 0x7FFFFFFF, 0xFF123456 passes (0x7F123456) and 0x10FFFFFF fails (0x90FFFFFF).
template <TSpanFormat F, TSpanBlend B, bool kBlocks>
STANDIN_INLINE void SpanKeptLoop(const TSpanWriter& w, std::uint8_t* __restrict out,
                                 const std::uint32_t* __restrict source, int count,
                                 std::uint32_t low, std::uint32_t span) {
    const bool alpha = KeepsAlpha<F>(w);
    const DWORD bytes = F == TSpanFormat::Table ? w.Bytes() : kSpanBytes<F>;
    // Whether the test keeps alpha 255, whatever the colour.
    const bool opaqueKept = 0xFF000000u - low <= span && 0xFFFFFFFFu - low <= span;
    if constexpr (kBlocks && kOpaqueCopies<F, B>) {
        // The opaque blocks store without testing, so the shortcut is taken only when both
        // 0xFF000000 and 0xFFFFFFFF pass the test.
        if (opaqueKept) {
            // A range that starts above 0 discards alpha 0.
            EachOpaqueBlock<F>(
                out, source, count,
                [&](int i) __attribute__((always_inline)) {
                    PutKept<F, B>(w, out + static_cast<std::size_t>(i) * bytes, source[i], alpha,
                                  source[i] - low <= span);
                },
                low != 0);
            return;
        }
    }
    EachPixel<kBlocks>(
        count, [&](int i) __attribute__((always_inline)) {
            PutKept<F, B>(w, out + static_cast<std::size_t>(i) * bytes, source[i], alpha,
                          source[i] - low <= span);
        });
}

// Writes the one colour `source` to `count` pixels.
template <TSpanFormat F, TSpanBlend B, bool kBlocks>
STANDIN_INLINE void FillLoop(const TSpanWriter& w, std::uint8_t* out, std::uint32_t source,
                             int count) {
    const bool alpha = KeepsAlpha<F>(w);
    const DWORD bytes = F == TSpanFormat::Table ? w.Bytes() : kSpanBytes<F>;
    EachPixel<kBlocks>(
        count, [&](int i) __attribute__((always_inline)) {
            PutPixel<F, B>(w, out + static_cast<std::size_t>(i) * bytes, source, alpha);
        });
}

// Vector kernels for runs, plain ones for the few pixels of a short run.
template <TSpanFormat F, TSpanBlend B>
STANDIN_VECTOR_CLONES void SpanKernel(const TSpanWriter& w, std::uint8_t* __restrict out,
                                      const std::uint32_t* __restrict source, int count) {
    // The "Kernel" forms work in blocks, the "Few" forms one pixel at a time; both share the same
    // loop and arithmetic.
    SpanLoop<F, B, true>(w, out, source, count);
}

template <TSpanFormat F, TSpanBlend B>
void SpanFew(const TSpanWriter& w, std::uint8_t* __restrict out,
             const std::uint32_t* __restrict source, int count) {
    SpanLoop<F, B, false>(w, out, source, count);
}

template <TSpanFormat F, TSpanBlend B>
STANDIN_VECTOR_CLONES void SpanKeptKernel(const TSpanWriter& w, std::uint8_t* __restrict out,
                                          const std::uint32_t* __restrict source, int count,
                                          std::uint32_t low, std::uint32_t span) {
    SpanKeptLoop<F, B, true>(w, out, source, count, low, span);
}

template <TSpanFormat F, TSpanBlend B>
void SpanKeptFew(const TSpanWriter& w, std::uint8_t* __restrict out,
                 const std::uint32_t* __restrict source, int count, std::uint32_t low,
                 std::uint32_t span) {
    SpanKeptLoop<F, B, false>(w, out, source, count, low, span);
}

// `pitch` is the byte distance between target rows and `stride` the colour distance between source
// rows; each row is a span of `count` pixels.
template <TSpanFormat F, TSpanBlend B>
STANDIN_VECTOR_CLONES void SpanRowsKernel(const TSpanWriter& w, std::uint8_t* __restrict out,
                                          std::size_t pitch, const std::uint32_t* __restrict source,
                                          std::size_t stride, int count, int rows) {
    for (int r = 0; r < rows; ++r) {
        SpanLoop<F, B, true>(w, out + pitch * static_cast<std::size_t>(r),
                             source + stride * static_cast<std::size_t>(r), count);
    }
}

template <TSpanFormat F, TSpanBlend B>
STANDIN_VECTOR_CLONES void
SpanKeptRowsKernel(const TSpanWriter& w, std::uint8_t* __restrict out, std::size_t pitch,
                   const std::uint32_t* __restrict source, std::size_t stride, int count, int rows,
                   std::uint32_t low, std::uint32_t span) {
    for (int r = 0; r < rows; ++r) {
        SpanKeptLoop<F, B, true>(w, out + pitch * static_cast<std::size_t>(r),
                                 source + stride * static_cast<std::size_t>(r), count, low, span);
    }
}

template <TSpanFormat F, TSpanBlend B>
STANDIN_VECTOR_CLONES void FillKernel(const TSpanWriter& w, std::uint8_t* out, std::uint32_t source,
                                      int count) {
    FillLoop<F, B, true>(w, out, source, count);
}

template <TSpanFormat F, TSpanBlend B>
void FillFew(const TSpanWriter& w, std::uint8_t* out, std::uint32_t source, int count) {
    FillLoop<F, B, false>(w, out, source, count);
}

template <TSpanFormat F>
STANDIN_VECTOR_CLONES void CopyOpaqueKernel(std::uint8_t* __restrict out,
                                            const std::uint32_t* __restrict source, int count) {
    EachPixel<true>(
        count, [&](int i) __attribute__((always_inline)) {
            // Each colour's alpha is forced to 255 before the store; for the normal blend that is
            // exactly what blending such a colour gives.
            const TRaw<F> raw = RawOf<F>(source[i] | 0xFF000000u);
            std::memcpy(out + static_cast<std::size_t>(i) * sizeof raw, &raw, sizeof raw);
        });
}

template <TSpanFormat F>
void (*CopyOpaqueFor(TSpanBlend blend))(std::uint8_t*, const std::uint32_t*, int) {
    // Table layouts and blends other than Opaque and Normal get a null pointer.
    if constexpr (F == TSpanFormat::Table) {
        return nullptr;
    } else {
        return blend == TSpanBlend::Opaque || blend == TSpanBlend::Normal ? &CopyOpaqueKernel<F>
                                                                          : nullptr;
    }
}

// The pointers are given in order, so they must follow TKernels's members as declared.
template <TSpanFormat F, TSpanBlend B>
void SetKernels(TSpanWriter::TKernels* k) {
    *k = TSpanWriter::TKernels{
        &SpanKernel<F, B>, &SpanFew<F, B>, &SpanKeptKernel<F, B>, &SpanKeptFew<F, B>,
        &FillKernel<F, B>, &FillFew<F, B>, &SpanRowsKernel<F, B>, &SpanKeptRowsKernel<F, B>};
}

// Turns the run-time blend into a template argument; every enumerator has a case, so the table is
// always filled.
template <TSpanFormat F>
void Choose(TSpanBlend blend, TSpanWriter::TKernels* kernels) {
    switch (blend) {
    case TSpanBlend::Opaque:
        SetKernels<F, TSpanBlend::Opaque>(kernels);
        return;
    case TSpanBlend::Normal:
        SetKernels<F, TSpanBlend::Normal>(kernels);
        return;
    case TSpanBlend::Additive:
        SetKernels<F, TSpanBlend::Additive>(kernels);
        return;
    case TSpanBlend::Subtractive:
        SetKernels<F, TSpanBlend::Subtractive>(kernels);
        return;
    case TSpanBlend::Multiply:
        SetKernels<F, TSpanBlend::Multiply>(kernels);
        return;
    case TSpanBlend::Sum:
        SetKernels<F, TSpanBlend::Sum>(kernels);
        return;
    case TSpanBlend::Any:
        SetKernels<F, TSpanBlend::Any>(kernels);
        return;
    }
}

#if STANDIN_AVX2_SPANS
// The normal blend's alpha-tested runs on 32-bit targets, by hand where the processor has AVX2,
// for sprites: one test tells a block whose alphas are all 255 or all 0, which vectorised C++
// can only tell lane by lane, and the blend goes in 16-bit lanes, where each channel's sum (at
// most 255 * 255 + 128 + 254) fits. The arithmetic is MixPixel's, channel by channel; the few
// pixels after the last block go through SpanKeptLoop.
// MixChannel's normal blend of 16-bit lanes of source channels `s` over `d`, `a` the alphas.
__attribute__((target("avx2"), always_inline)) inline __m256i MixLanes(__m256i s, __m256i d,
                                                                       __m256i a) {
    // Every product and sum here stays below 65536 (at most 255 * 255 + 128, then + 254), so the
    // 16-bit lanes never wrap, and the logical shifts give the rounded division by 255 as in
    // MixPixel.
    const __m256i sum = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(s, a),
                         _mm256_mullo_epi16(d, _mm256_sub_epi16(_mm256_set1_epi16(255), a))),
        _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(sum, _mm256_srli_epi16(sum, 8)), 8);
}

template <TSpanFormat F>
__attribute__((target("avx2"))) void
SpanKeptRowsAvx2(const TSpanWriter& w, std::uint8_t* out, std::size_t pitch,
                 const std::uint32_t* source, std::size_t stride, int count, int rows,
                 std::uint32_t low, std::uint32_t span) {
    constexpr int kBlock = 8;
    // The same checks as SpanKeptLoop: whether all-opaque blocks may be stored without testing,
    // and whether all-clear ones may be skipped.
    const bool opaqueKept = 0xFF000000u - low <= span && 0xFFFFFFFFu - low <= span;
    // A range that starts above 0 discards alpha 0.
    const bool skipClear = low != 0;
    const __m256i alphas = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    // The mask applied to every result, so an X8R8G8B8 target gets alpha byte 0, as RawOf gives
    // it.
    const __m256i colours = _mm256_set1_epi32(F == TSpanFormat::X8R8G8B8 ? 0x00FFFFFF : -1);
    const __m256i lows = _mm256_set1_epi32(static_cast<int>(low));
    const __m256i spans = _mm256_set1_epi32(static_cast<int>(span));
    const __m256i zero = _mm256_setzero_si256();
    // Each pixel's alpha in the four 16-bit lanes of its channels: pixels 0 and 1 of each
    // 128-bit half, and pixels 2 and 3.
    const __m256i lowAlphas =
        _mm256_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1, 3, -1, 3, -1, 3,
                         -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1);
    const __m256i highAlphas =
        _mm256_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1, 11, -1, 11,
                         -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1);
    for (int r = 0; r < rows; ++r) {
        std::uint8_t* row = out + pitch * static_cast<std::size_t>(r);
        const std::uint32_t* from = source + stride * static_cast<std::size_t>(r);
        int i = 0;
        for (; i + kBlock <= count; i += kBlock) {
            auto* at = reinterpret_cast<__m256i*>(row + static_cast<std::size_t>(i) * 4);
            const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
            // testc is 1 only when every alpha bit is set, that is, all eight alphas are 255.
            if (opaqueKept && _mm256_testc_si256(s, alphas) != 0) {
                _mm256_storeu_si256(at, _mm256_and_si256(s, colours));
                continue;
            }
            // testz is 1 only when no alpha bit is set, that is, all eight alphas are 0.
            if (skipClear && _mm256_testz_si256(s, alphas) != 0) {
                continue;
            }
            const __m256i d = _mm256_loadu_si256(at);
            // Unpacking against zero widens the bytes of pixels 0-1 (low) and 2-3 (high) of each
            // 128-bit half into 16-bit lanes; the shuffles put each pixel's alpha beside its four
            // channels.
            const __m256i lowMix =
                MixLanes(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero),
                         _mm256_shuffle_epi8(s, lowAlphas));
            const __m256i highMix =
                MixLanes(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero),
                         _mm256_shuffle_epi8(s, highAlphas));
            // packus also works within each 128-bit half, so it puts the pixels back in the order
            // the unpacks took them from.
            const __m256i mixed = _mm256_and_si256(_mm256_packus_epi16(lowMix, highMix), colours);
            const __m256i offset = _mm256_sub_epi32(s, lows);
            // There is no unsigned 32-bit compare, so offset <= span is tested as min(offset,
            // span) == offset, the same test SpanKeptLoop makes.
            const __m256i kept = _mm256_cmpeq_epi32(_mm256_min_epu32(offset, spans), offset);
            // Lanes that fail the test keep the bytes the target had.
            _mm256_storeu_si256(at, _mm256_blendv_epi8(d, mixed, kept));
        }
        // The fewer than 8 pixels after the last block go through the plain loop.
        SpanKeptLoop<F, TSpanBlend::Normal, false>(w, row + static_cast<std::size_t>(i) * 4,
                                                   from + i, count - i, low, span);
    }
}

template <TSpanFormat F>
__attribute__((target("avx2"))) void SpanKeptAvx2(const TSpanWriter& w, std::uint8_t* out,
                                                  const std::uint32_t* source, int count,
                                                  std::uint32_t low, std::uint32_t span) {
    // A single span is one row, so the pitch and stride are never used.
    SpanKeptRowsAvx2<F>(w, out, 0, source, 0, count, 1, low, span);
}

template <TSpanFormat F>
void UseAvx2(TSpanBlend blend, TSpanWriter::TKernels* kernels) {
    // The processor is checked once for each format's instantiation; only the normal blend's
    // alpha-tested kernels are replaced.
    static const bool avx2 = __builtin_cpu_supports("avx2") != 0;
    if (avx2 && blend == TSpanBlend::Normal) {
        kernels->spanKept = &SpanKeptAvx2<F>;
        kernels->spanKeptRows = &SpanKeptRowsAvx2<F>;
    }
}
#else
template <TSpanFormat F>
void UseAvx2(TSpanBlend, TSpanWriter::TKernels*) {}
#endif

// Pairs not named here, such as DESTCOLOR with ZERO, fall to Any and the pipe's general blend.
TSpanBlend BlendOf(const TPipeState& s) {
    if (!s.blend) {
        return TSpanBlend::Opaque;
    }
    const DWORD from = s.sourceBlend;
    const DWORD to = s.destBlend;
    if (from == D3DBLEND_ONE && to == D3DBLEND_ZERO) {
        return TSpanBlend::Opaque; // (s * 255 + 127) / 255 is s
    }
    if (from == D3DBLEND_SRCALPHA && to == D3DBLEND_INVSRCALPHA) {
        return TSpanBlend::Normal;
    }
    if (from == D3DBLEND_SRCALPHA && to == D3DBLEND_ONE) {
        return TSpanBlend::Additive;
    }
    if (from == D3DBLEND_ZERO && to == D3DBLEND_INVSRCCOLOR) {
        return TSpanBlend::Subtractive;
    }
    if (from == D3DBLEND_ZERO && to == D3DBLEND_SRCCOLOR) {
        return TSpanBlend::Multiply;
    }
    if (from == D3DBLEND_ONE && to == D3DBLEND_ONE) {
        return TSpanBlend::Sum;
    }
    return TSpanBlend::Any;
}

bool IsLayout(const TPixelLayout& layout, DWORD bits, DWORD red, DWORD green, DWORD blue,
              DWORD alpha) {
    // A layout matches only if every mask, the bit count and the absence of depth agree exactly;
    // anything else falls to the table path.
    return !layout.depth && layout.bits == bits && layout.red == red && layout.green == green &&
           layout.blue == blue && layout.alpha == alpha;
}

} // namespace

// Builds, for each channel, a decode table from each raw field value to 8 bits and an encode table
// from each 8-bit value to that channel's raw bits.
TPixelCodec::TPixelCodec(const TPixelLayout& layout) : mLayout(layout) {
    const DWORD masks[4] = {layout.red, layout.green, layout.blue, layout.alpha};
    for (int c = 0; c < 4; ++c) {
        mMask[c] = masks[c];
        // A red mask of 0xF800 gives shift 11 and 5 bits, so 32 decode entries; a zero mask gives
        // a single entry for raw value 0.
        mShift[c] = masks[c] != 0 ? std::countr_zero(masks[c]) : 0;
        const int levels = masks[c] != 0 ? 1 << std::popcount(masks[c]) : 1;
        for (int v = 0; v < levels; ++v) {
            const std::uint32_t argb =
                DecodePixel(static_cast<DWORD>(v) << mShift[c] & masks[c], layout);
            // Keeps the byte of channel c from DecodePixel's 0xAARRGGBB result, found at
            // kArgbShift[c].
            mDecode[c][v] = static_cast<std::uint8_t>(argb >> kArgbShift[c]);
        }
        for (std::uint32_t v = 0; v < 256; ++v) {
            // Encodes a colour holding only this channel's value, so the entry has just that
            // channel's bits.
            mEncode[c][v] = EncodePixel(v << kArgbShift[c], layout);
        }
    }
}

// Chooses the kernels once, from the pipe's blend state and the target's exact layout.
TSpanWriter::TSpanWriter(const TPixelPipe& pipe, const TPixelCodec& codec)
    : mPipe(pipe), mCodec(codec), mBytes(codec.Layout().bytes) {
    const TPixelLayout& layout = codec.Layout();
    const TSpanBlend blend = BlendOf(pipe.State());
    if (IsLayout(layout, 32, 0xFF0000, 0xFF00, 0xFF, 0)) {
        Choose<TSpanFormat::X8R8G8B8>(blend, &mKernels);
        UseAvx2<TSpanFormat::X8R8G8B8>(blend, &mKernels);
        mCopyOpaque = CopyOpaqueFor<TSpanFormat::X8R8G8B8>(blend);
    } else if (IsLayout(layout, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)) {
        Choose<TSpanFormat::A8R8G8B8>(blend, &mKernels);
        UseAvx2<TSpanFormat::A8R8G8B8>(blend, &mKernels);
        mCopyOpaque = CopyOpaqueFor<TSpanFormat::A8R8G8B8>(blend);
    } else if (IsLayout(layout, 16, 0xF800, 0x07E0, 0x001F, 0)) {
        Choose<TSpanFormat::R5G6B5>(blend, &mKernels);
        mCopyOpaque = CopyOpaqueFor<TSpanFormat::R5G6B5>(blend);
    } else {
        // Every other layout goes through the codec pixel by pixel, with no AVX2 kernels and no
        // opaque-copy kernel chosen here.
        Choose<TSpanFormat::Table>(blend, &mKernels);
    }
}

} // namespace standin::detail

#undef STANDIN_INLINE
