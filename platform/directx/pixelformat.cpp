/*
 * Maps DirectDraw pixel formats to internal layouts and converts pixels between those layouts and
 * 32-bit ARGB. LayoutFromDD accepts only the colour formats in a fixed table and plain 16-, 24-
 * and 32-bit z-buffers, and LayoutForDisplayBits picks the table entry for a display depth.
 * TPixelEncoder and TPixelDecoder work out each channel's shifts and masks once from a layout;
 * their Row methods then convert whole rows, with fast paths for 2- and 4-byte pixels on
 * little-endian machines and a per-pixel fallback through ReadRaw and WriteRaw otherwise.
 * EncodePixel and DecodePixel build a fresh converter for each pixel.
 */
#include "platform/directx/pixelformat.h"

#include "platform/directx/d3dtexelrow.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace standin::detail {

namespace {

struct TKnownFormat {
    DWORD bits;
    DWORD bytes;
    DWORD red;
    DWORD green;
    DWORD blue;
    DWORD alpha;
};

// LayoutFromDD matches the bit count and all four masks exactly; LayoutForDisplayBits picks
// entries 0, 1, 4 and 5 by position, so reordering the table changes the display formats.
constexpr TKnownFormat kColourFormats[] = {
    {16, 2, 0xF800, 0x07E0, 0x001F, 0},                // R5G6B5
    {16, 2, 0x7C00, 0x03E0, 0x001F, 0},                // X1R5G5B5
    {16, 2, 0x7C00, 0x03E0, 0x001F, 0x8000},           // A1R5G5B5
    {16, 2, 0x0F00, 0x00F0, 0x000F, 0xF000},           // A4R4G4B4
    {24, 3, 0xFF0000, 0x00FF00, 0x0000FF, 0},          // R8G8B8
    {32, 4, 0xFF0000, 0x00FF00, 0x0000FF, 0},          // X8R8G8B8
    {32, 4, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000}, // A8R8G8B8
};

TPixelLayout FromKnown(const TKnownFormat& known) {
    TPixelLayout layout;
    layout.bits = known.bits;
    layout.bytes = known.bytes;
    layout.red = known.red;
    layout.green = known.green;
    layout.blue = known.blue;
    layout.alpha = known.alpha;
    return layout;
}

// Channel masks are one run of bits: its width is the run of ones above the shift, which needs no
// population count (a library call on processors the build does not assume).
int MaskWidth(DWORD mask, int shift) {
    // For the 6-bit green of 0x07E0 the shift is 5, and 0x3F has six trailing ones.
    return std::countr_one(mask >> shift);
}

// Row loops over plain bytes with every channel's shifts in locals, so that the compiler
// vectorises them; the raw values are the processor's own (little-endian) words.
#if defined(__GNUC__) && !defined(__clang__)
#define STANDIN_VECTORISED_ROW                                                                     \
    __attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic")))
#else
#define STANDIN_VECTORISED_ROW
#endif
template <typename TRaw, typename TChannels>
STANDIN_VECTOR_CLONES STANDIN_VECTORISED_ROW void
EncodeRowOf(const TChannels& channels, const std::uint8_t* argb, std::uint8_t* out,
            std::size_t count) {
    const int r0 = channels[0].right, r1 = channels[1].right;
    const int r2 = channels[2].right, r3 = channels[3].right;
    const int l0 = channels[0].left, l1 = channels[1].left;
    const int l2 = channels[2].left, l3 = channels[3].left;
    const DWORD m0 = channels[0].mask, m1 = channels[1].mask;
    const DWORD m2 = channels[2].mask, m3 = channels[3].mask;
    for (std::size_t x = 0; x < count; ++x) {
        std::uint32_t p = 0;
        std::memcpy(&p, argb + x * 4, 4);
        // The ARGB word's channel is moved down by `right` or up by `left` and masked to the
        // target bits.
        const auto raw = static_cast<TRaw>((((p >> r0) << l0) & m0) | (((p >> r1) << l1) & m1) |
                                           (((p >> r2) << l2) & m2) | (((p >> r3) << l3) & m3));
        std::memcpy(out + x * sizeof(TRaw), &raw, sizeof(TRaw));
    }
}

template <typename TRaw, typename TChannels>
STANDIN_VECTOR_CLONES STANDIN_VECTORISED_ROW void
DecodeRowOf(const TChannels& channels, std::uint32_t missing, const std::uint8_t* in,
            std::uint8_t* argb, std::size_t count) {
    const DWORD m0 = channels[0].mask, m1 = channels[1].mask;
    const DWORD m2 = channels[2].mask, m3 = channels[3].mask;
    const int s0 = channels[0].shift, s1 = channels[1].shift;
    const int s2 = channels[2].shift, s3 = channels[3].shift;
    const std::uint32_t k0 = channels[0].repeat, k1 = channels[1].repeat;
    const std::uint32_t k2 = channels[2].repeat, k3 = channels[3].repeat;
    const int d0 = channels[0].drop, d1 = channels[1].drop;
    const int d2 = channels[2].drop, d3 = channels[3].drop;
    const int t0 = channels[0].to, t1 = channels[1].to;
    const int t2 = channels[2].to, t3 = channels[3].to;
    for (std::size_t x = 0; x < count; ++x) {
        TRaw raw = 0;
        std::memcpy(&raw, in + x * sizeof(TRaw), sizeof(TRaw));
        const std::uint32_t r = raw;
        // Each channel is isolated, moved to bit 0, widened to eight bits by the repeat multiply
        // and the drop shift, then placed at its ARGB byte; `missing` supplies opaque alpha when
        // the layout has none.
        const std::uint32_t p = missing | ((((r & m0) >> s0) * k0) >> d0 << t0) |
                                ((((r & m1) >> s1) * k1) >> d1 << t1) |
                                ((((r & m2) >> s2) * k2) >> d2 << t2) |
                                ((((r & m3) >> s3) * k3) >> d3 << t3);
        std::memcpy(argb + x * 4, &p, 4);
    }
}

} // namespace

DDPIXELFORMAT TPixelLayout::ToDD() const {
    DDPIXELFORMAT format{};
    format.dwSize = sizeof format;
    if (depth) {
        format.dwFlags = DDPF_ZBUFFER;
        format.dwZBufferBitDepth = bits;
        format.dwZBitMask = depthMask;
        return format;
    }
    format.dwFlags = DDPF_RGB | (alpha != 0 ? DDPF_ALPHAPIXELS : 0u);
    format.dwRGBBitCount = bits;
    format.dwRBitMask = red;
    format.dwGBitMask = green;
    format.dwBBitMask = blue;
    format.dwRGBAlphaBitMask = alpha;
    return format;
}

bool LayoutFromDD(const DDPIXELFORMAT& format, TPixelLayout* layout) {
    if ((format.dwFlags & DDPF_ZBUFFER) != 0) {
        const DWORD bits = format.dwZBufferBitDepth;
        if (bits != 16 && bits != 24 && bits != 32) {
            return false;
        }
        // 32 bits is special-cased because shifting 1u by 32 is undefined; 24 bits gives 0xFFFFFF.
        const DWORD full = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
        // A zero mask counts as the full one; any partial mask is refused.
        if (format.dwZBitMask != 0 && format.dwZBitMask != full) {
            return false;
        }
        *layout = TPixelLayout{};
        layout->depth = true;
        layout->bits = bits;
        // 24-bit depth is stored in four bytes.
        layout->bytes = bits == 16 ? 2 : 4;
        layout->depthMask = full;
        return true;
    }
    // Only plain RGB: FourCC, 8-bit palette and luminance formats are refused.
    if ((format.dwFlags & DDPF_RGB) == 0 ||
        (format.dwFlags & (DDPF_FOURCC | DDPF_PALETTEINDEXED8 | DDPF_LUMINANCE)) != 0) {
        return false;
    }
    // Alpha bits count only when the alpha flag says so, so an alpha mask without the flag still
    // matches a format with no alpha.
    const DWORD alpha = (format.dwFlags & DDPF_ALPHAPIXELS) != 0 ? format.dwRGBAlphaBitMask : 0;
    for (const TKnownFormat& known : kColourFormats) {
        if (known.bits == format.dwRGBBitCount && known.red == format.dwRBitMask &&
            known.green == format.dwGBitMask && known.blue == format.dwBBitMask &&
            known.alpha == alpha) {
            *layout = FromKnown(known);
            return true;
        }
    }
    return false;
}

bool LayoutForDisplayBits(DWORD bits, TPixelLayout* layout) {
    switch (bits) {
    case 15:
        // DirectDraw reports 15-bit modes as 16 bits with 5-5-5 masks.
        *layout = FromKnown(kColourFormats[1]);
        return true;
    case 16:
        *layout = FromKnown(kColourFormats[0]);
        return true;
    case 24:
        *layout = FromKnown(kColourFormats[4]);
        return true;
    case 32:
        *layout = FromKnown(kColourFormats[5]);
        return true;
    default:
        return false;
    }
}

TPixelEncoder::TPixelEncoder(const TPixelLayout& layout) {
    const DWORD masks[] = {layout.red, layout.green, layout.blue, layout.alpha};
    // Bit positions of red, green, blue and alpha within an ARGB word.
    const int from[] = {16, 8, 0, 24};
    for (std::size_t c = 0; c < mChannels.size(); ++c) {
        // A channel the layout lacks keeps no bits.
        if (masks[c] == 0) {
            continue;
        }
        TChannel& channel = mChannels[c];
        const int shift = std::countr_zero(masks[c]);
        const int drop = std::max(0, 8 - MaskWidth(masks[c], shift));
        // For red in R5G6B5 (0xF800): shift 11, width 5, drop 3, so the offset is 16 + 3 - 11 = 8
        // and the ARGB red byte moves down 8 bits, where 0xF800 keeps its top five bits. For blue
        // (0x001F) the offset is 3.
        const int offset = from[c] + drop - shift;
        // A negative offset is applied as a left shift instead.
        channel.right = std::max(0, offset);
        channel.left = std::max(0, -offset);
        // For a channel wider than eight bits the drop is 0 and the mask keeps only the eight bits
        // an ARGB byte can fill.
        channel.mask = masks[c] & ((0xFFu >> drop) << shift);
    }
}

void TPixelEncoder::Row(const std::uint8_t* argb, std::uint8_t* out, std::size_t count,
                        DWORD bytes) const {
    // Only on a little-endian machine do the row's raw words match the typed loads of the fast
    // paths; 3-byte pixels always take the per-pixel loop.
    if constexpr (std::endian::native == std::endian::little) {
        if (bytes == 2) {
            EncodeRowOf<std::uint16_t>(mChannels, argb, out, count);
            return;
        }
        if (bytes == 4) {
            EncodeRowOf<std::uint32_t>(mChannels, argb, out, count);
            return;
        }
    }
    for (std::size_t x = 0; x < count; ++x) {
        WriteRaw(out + x * bytes, bytes, (*this)(ReadRaw(argb + x * 4, 4)));
    }
}

DWORD EncodePixel(std::uint32_t argb, const TPixelLayout& layout) {
    return TPixelEncoder(layout)(argb);
}

TPixelDecoder::TPixelDecoder(const TPixelLayout& layout) {
    // A z-buffer has no colour: it reads as opaque black.
    const DWORD masks[] = {layout.depth ? 0 : layout.red, layout.depth ? 0 : layout.green,
                           layout.depth ? 0 : layout.blue, layout.depth ? 0 : layout.alpha};
    const int to[] = {16, 8, 0, 24};
    for (std::size_t c = 0; c < mChannels.size(); ++c) {
        TChannel& channel = mChannels[c];
        channel.to = to[c];
        channel.mask = masks[c];
        if (channel.mask == 0) {
            continue;
        }
        channel.shift = std::countr_zero(channel.mask);
        const int width = MaskWidth(channel.mask, channel.shift);
        int filled = 0;
        // Replicates the channel's bits until at least eight are filled, then drops the surplus: 5
        // bits give repeat 0x21 and drop 2, so 31 becomes 31 × 33 >> 2 = 255; 6 bits give 0x41 and
        // drop 4; 4 bits give 0x11 and drop 0.
        while (filled < 8) {
            channel.repeat = (channel.repeat << width) | 1u;
            filled += width;
        }
        channel.drop = filled - 8;
    }
    // A layout without alpha decodes as opaque; a z-buffer, whose masks are all zero here, comes
    // out opaque black.
    mMissing = masks[3] == 0 ? 0xFF000000u : 0;
}

void TPixelDecoder::Row(const std::uint8_t* in, std::uint8_t* argb, std::size_t count,
                        DWORD bytes) const {
    // The same fast-path rule as the encoder's Row.
    if constexpr (std::endian::native == std::endian::little) {
        if (bytes == 2) {
            DecodeRowOf<std::uint16_t>(mChannels, mMissing, in, argb, count);
            return;
        }
        if (bytes == 4) {
            DecodeRowOf<std::uint32_t>(mChannels, mMissing, in, argb, count);
            return;
        }
    }
    for (std::size_t x = 0; x < count; ++x) {
        WriteRaw(argb + x * 4, 4, (*this)(ReadRaw(in + x * bytes, bytes)));
    }
}

// Builds a decoder on every call; Row converts a whole row with one.
std::uint32_t DecodePixel(DWORD raw, const TPixelLayout& layout) {
    return TPixelDecoder(layout)(raw);
}

} // namespace standin::detail
