/*
 * Pixel transfers between surfaces. AcquireAll takes the mutexes of every distinct surface a blit
 * touches, in address order, and keeps them in mLocks. FillPixels writes one raw colour over a
 * rectangle by building a single row and copying it to each line. CopyPixels copies a source
 * rectangle onto a destination one, picking source pixels by nearest sample when the sizes differ
 * and converting through 0xAARRGGBB when the layouts differ. The fill and copy routines do no
 * bounds checks, so their rectangles must lie within the surfaces.
 */
#include "platform/directx/blit.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace standin::detail {

namespace {

// The source column or row for destination offset `d` of `destSize`: the sample under the
// destination pixel's centre.
LONG SampleAt(LONG d, LONG destSize, LONG sourceSize) {
    // Worked: four destination pixels over two source ones give (1*2)/8 = 0, (3*2)/8 = 0, (5*2)/8
    // = 1 and (7*2)/8 = 1.
    return static_cast<LONG>((static_cast<long long>(2 * d + 1) * sourceSize) / (2LL * destSize));
}

} // namespace

HRESULT TBlitLocks::AcquireAll(std::vector<TSurface*> surfaces, bool wait) {
    // Nulls go, and sorting by address then dropping duplicates makes every blit lock in one
    // order, and lock a surface named twice, as source and target, only once.
    std::erase(surfaces, nullptr);
    std::sort(surfaces.begin(), surfaces.end());
    surfaces.erase(std::unique(surfaces.begin(), surfaces.end()), surfaces.end());
    const auto self = std::this_thread::get_id();
    for (;;) {
        mLocks.clear();
        TSurface* busy = nullptr;
        for (TSurface* surface : surfaces) {
            mLocks.emplace_back(surface->mutex);
            if (surface->locked) {
                // A surface this thread has locked would never be released while it waits, so that
                // fails at once.
                if (surface->lockedBy == self) {
                    return DDERR_SURFACEBUSY;
                }
                busy = surface;
                break;
            }
        }
        if (busy == nullptr) {
            return DD_OK;
        }
        if (!wait) {
            return DDERR_WASSTILLDRAWING;
        }
        // Wait holding only the busy surface's own lock, then start again.
        std::unique_lock<std::mutex> held = std::move(mLocks.back());
        mLocks.clear();
        busy->unlocked.wait(held, [busy] { return !busy->locked; });
    }
}

void FillPixels(TSurface& target, const RECT& rect, DWORD raw) {
    const DWORD bytes = target.layout.bytes;
    std::uint8_t pattern[4];
    WriteRaw(pattern, 4, raw);
    const auto width = static_cast<std::size_t>(rect.right - rect.left);
    // One row is built once and copied to each line: a 3-wide rectangle of 2-byte pixels gives a
    // 6-byte row.
    std::vector<std::uint8_t> row(width * bytes);
    for (std::size_t x = 0; x < width; ++x) {
        std::memcpy(row.data() + x * bytes, pattern, bytes);
    }
    for (LONG y = rect.top; y < rect.bottom; ++y) {
        std::memcpy(target.Row(static_cast<DWORD>(y)) + static_cast<std::size_t>(rect.left) * bytes,
                    row.data(), row.size());
    }
}

void CopyPixels(TSurface& target, const RECT& to, const RECT& clip, TSurface& source,
                const RECT& from) {
    // Returning on an empty clip also keeps columns.front() below from reading an empty vector.
    if (clip.right <= clip.left || clip.bottom <= clip.top) {
        return;
    }
    const LONG toWidth = to.right - to.left;
    const LONG toHeight = to.bottom - to.top;
    const LONG fromWidth = from.right - from.left;
    const LONG fromHeight = from.bottom - from.top;
    const DWORD sourceBytes = source.layout.bytes;
    const DWORD targetBytes = target.layout.bytes;
    const bool sameFormat = source.layout == target.layout;
    const TPixelDecoder decode(source.layout);
    const TPixelEncoder encode(target.layout);

    // A blit within one surface reads from a copy, so overlapping rectangles come out whole.
    std::vector<std::uint8_t> copy;
    const std::uint8_t* sourceBase = source.pixels.data();
    if (&source == &target) {
        copy = source.pixels;
        sourceBase = copy.data();
    }
    auto sourceRow = [&](LONG y) {
        return sourceBase + static_cast<std::size_t>(source.pitch) * static_cast<std::size_t>(y);
    };

    // With equal sizes source offsets follow destination ones directly; otherwise SampleAt picks
    // them.
    const bool oneToOne = toWidth == fromWidth && toHeight == fromHeight;
    // The source column of every written column, worked out once per blit.
    std::vector<std::size_t> columns(static_cast<std::size_t>(clip.right - clip.left));
    // Offsets are in bytes: one to one, with from.left 10, to.left 0 and clip.left 5, the first
    // entry is 15 * sourceBytes.
    for (LONG x = clip.left; x < clip.right; ++x) {
        const LONG sx =
            from.left + (oneToOne ? x - to.left : SampleAt(x - to.left, toWidth, fromWidth));
        columns[static_cast<std::size_t>(x - clip.left)] =
            static_cast<std::size_t>(sx) * sourceBytes;
    }
    // A row between layouts goes through 0xAARRGGBB.
    std::vector<std::uint8_t> converted(oneToOne && !sameFormat ? columns.size() * 4 : 0);
    for (LONG y = clip.top; y < clip.bottom; ++y) {
        const LONG sy =
            from.top + (oneToOne ? y - to.top : SampleAt(y - to.top, toHeight, fromHeight));
        const std::uint8_t* in = sourceRow(sy);
        std::uint8_t* out =
            target.Row(static_cast<DWORD>(y)) + static_cast<std::size_t>(clip.left) * targetBytes;
        if (oneToOne && sameFormat) {
            // One to one in the same layout, the clipped row is contiguous in both surfaces, so a
            // single memcpy covers it.
            std::memcpy(out, in + columns.front(), columns.size() * targetBytes);
        } else if (sameFormat && targetBytes == 4) {
            for (std::size_t i = 0; i < columns.size(); ++i) {
                std::memcpy(out + i * 4, in + columns[i], 4);
            }
        } else if (sameFormat && targetBytes == 2) {
            for (std::size_t i = 0; i < columns.size(); ++i) {
                std::memcpy(out + i * 2, in + columns[i], 2);
            }
        } else if (sameFormat) {
            for (std::size_t i = 0; i < columns.size(); ++i) {
                WriteRaw(out + i * targetBytes, targetBytes, ReadRaw(in + columns[i], sourceBytes));
            }
        } else if (oneToOne) {
            // The whole row is decoded into the converted buffer, 4 bytes per pixel, then encoded
            // into the target.
            decode.Row(in + columns.front(), converted.data(), columns.size(), sourceBytes);
            encode.Row(converted.data(), out, columns.size(), targetBytes);
        } else {
            // Scaled and converting: each sampled pixel is decoded and encoded on its own.
            for (std::size_t i = 0; i < columns.size(); ++i) {
                WriteRaw(out + i * targetBytes, targetBytes,
                         encode(decode(ReadRaw(in + columns[i], sourceBytes))));
            }
        }
    }
}

} // namespace standin::detail
