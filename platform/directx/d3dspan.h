// Span kernels of the rasteriser's fast paths: runs of source colours blended into a row of the
// target, one kernel per target format and blend set-up the engine uses, and a table-driven one
// for the rest. Each gives the bytes TPixelPipe::Blend and EncodePixel would. Not part of the
// Direct3D surface.
#pragma once

#include "platform/directx/d3draster.h"

#include <array>
#include <cstdint>

namespace standin::detail {

// A pixel format's conversion to and from 0xAARRGGBB by tables made from DecodePixel and
// EncodePixel, for the formats without a kernel of their own.
class TPixelCodec {
public:
    explicit TPixelCodec(const TPixelLayout& layout);

    const TPixelLayout& Layout() const { return mLayout; }
    std::uint32_t Decode(DWORD raw) const {
        std::uint32_t argb = 0;
        for (int c = 0; c < 4; ++c) {
            argb |= static_cast<std::uint32_t>(mDecode[c][(raw & mMask[c]) >> mShift[c]])
                    << kArgbShift[c];
        }
        return argb;
    }
    DWORD Encode(std::uint32_t argb) const {
        return mEncode[0][(argb >> 16) & 0xFF] | mEncode[1][(argb >> 8) & 0xFF] |
               mEncode[2][argb & 0xFF] | mEncode[3][argb >> 24];
    }

    // Where red, green, blue and alpha sit in 0xAARRGGBB.
    static constexpr int kArgbShift[4] = {16, 8, 0, 24};

private:
    TPixelLayout mLayout;
    // Channels red, green, blue, alpha; a missing alpha channel decodes as 255.
    std::array<DWORD, 4> mMask{};
    std::array<int, 4> mShift{};
    std::array<std::array<std::uint8_t, 256>, 4> mDecode{};
    std::array<std::array<DWORD, 256>, 4> mEncode{};
};

// Writes runs of source colours (0xAARRGGBB) into a target row as a draw call's state says:
// blending, then packing. Chosen once per draw call.
class TSpanWriter {
public:
    // `codec` is used for formats without a kernel of their own; it must outlive the writer.
    TSpanWriter(const TPixelPipe& pipe, const TPixelCodec& codec);

    // `count` pixels from `out` (the first pixel's bytes), one source colour each or one for all.
    void Span(std::uint8_t* out, const std::uint32_t* source, int count) const {
        (count < kFew ? mKernels.spanFew : mKernels.span)(*this, out, source, count);
    }
    // `rows` runs of `count` pixels: target rows `pitch` bytes apart, sources `stride` apart.
    void Rows(std::uint8_t* out, std::size_t pitch, const std::uint32_t* source, std::size_t stride,
              int count, int rows) const {
        if (count >= kFew) {
            mKernels.spanRows(*this, out, pitch, source, stride, count, rows);
            return;
        }
        for (int r = 0; r < rows; ++r) {
            mKernels.spanFew(*this, out + pitch * static_cast<std::size_t>(r),
                             source + stride * static_cast<std::size_t>(r), count);
        }
    }
    // As Span, for the source colours c with c - low <= span (unsigned) only: the alpha test's
    // range of alphas in the top byte, the others leaving their pixels' bytes as they are.
    void SpanKept(std::uint8_t* out, const std::uint32_t* source, int count, std::uint32_t low,
                  std::uint32_t span) const {
        (count < kFew ? mKernels.spanKeptFew : mKernels.spanKept)(*this, out, source, count, low,
                                                                  span);
    }
    // As SpanKept on `rows` runs, laid out as Rows has them.
    void RowsKept(std::uint8_t* out, std::size_t pitch, const std::uint32_t* source,
                  std::size_t stride, int count, int rows, std::uint32_t low,
                  std::uint32_t span) const {
        if (count >= kFew) {
            mKernels.spanKeptRows(*this, out, pitch, source, stride, count, rows, low, span);
            return;
        }
        for (int r = 0; r < rows; ++r) {
            mKernels.spanKeptFew(*this, out + pitch * static_cast<std::size_t>(r),
                                 source + stride * static_cast<std::size_t>(r), count, low, span);
        }
    }
    void Fill(std::uint8_t* out, std::uint32_t source, int count) const {
        (count < kFew ? mKernels.fillFew : mKernels.fill)(*this, out, source, count);
    }
    DWORD Bytes() const { return mBytes; }
    // Whether the blend gives a colour of alpha 255 unchanged (none, or the normal blend) on a
    // format with a kernel of its own; CopyOpaque then stores such colours.
    bool CopiesOpaque() const { return mCopyOpaque != nullptr; }
    // `count` colours source[i] | 0xFF000000, stored as they are.
    void CopyOpaque(std::uint8_t* out, const std::uint32_t* source, int count) const {
        mCopyOpaque(out, source, count);
    }

    using TSpanFn = void (*)(const TSpanWriter&, std::uint8_t*, const std::uint32_t*, int);
    using TSpanKeptFn = void (*)(const TSpanWriter&, std::uint8_t*, const std::uint32_t*, int,
                                 std::uint32_t, std::uint32_t);
    using TFillFn = void (*)(const TSpanWriter&, std::uint8_t*, std::uint32_t, int);
    using TRowsFn = void (*)(const TSpanWriter&, std::uint8_t*, std::size_t, const std::uint32_t*,
                             std::size_t, int, int);
    using TRowsKeptFn = void (*)(const TSpanWriter&, std::uint8_t*, std::size_t,
                                 const std::uint32_t*, std::size_t, int, int, std::uint32_t,
                                 std::uint32_t);
    // Vector kernels, and plain ones for runs of fewer than kFew pixels; the vector ones of
    // several rows in one call set their constants up once.
    struct TKernels {
        TSpanFn span, spanFew;
        TSpanKeptFn spanKept, spanKeptFew;
        TFillFn fill, fillFew;
        TRowsFn spanRows;
        TRowsKeptFn spanKeptRows;
    };
    static constexpr int kFew = 8;

    const TPixelPipe& Pipe() const { return mPipe; }
    const TPixelCodec& Codec() const { return mCodec; }

private:
    const TPixelPipe& mPipe;
    const TPixelCodec& mCodec;
    DWORD mBytes;
    TKernels mKernels{};
    void (*mCopyOpaque)(std::uint8_t*, const std::uint32_t*, int) = nullptr;
};

} // namespace standin::detail
