/*
 * Builds alpha masks for an object's frames and answers hit tests from them. Attach groups frames
 * by texture and rectangle, locks each texture once, and has BuildMask record, per row and per
 * column, the span of opaque pixels, widened by a pixel. HitTest maps a frame number to its mask
 * and requires the point to lie in both its row's and its column's span.
 */
#include "game/visual/GVAlphaHitTester.h"

#include "engine/media/texture.h"
#include "engine/media/texturedata.h"
#include "game/visual/GVFrames.h"
#include "game/visual/GVObject.h"
#include "game/visual/GVTextures.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace {

// A texture locked for reading for as long as it lives; no pixels when it cannot be locked.
class GTextureLock {
public:
    // A failed lock clears the texture, so the destructor does not unlock what was never locked,
    // and the null pixel pointer tells Attach to skip it.
    explicit GTextureLock(TTexture* texture) : mTexture(texture) {
        if (mTexture != nullptr && !mTexture->Lock(&mPixels, &mPitch)) {
            mTexture = nullptr;
            mPixels = nullptr;
        }
    }
    ~GTextureLock() {
        if (mTexture != nullptr) {
            mTexture->Unlock();
        }
    }
    GTextureLock(const GTextureLock&) = delete;
    GTextureLock& operator=(const GTextureLock&) = delete;

    const uint32_t* GetPixels() const { return mPixels; }
    int GetPitch() const { return mPitch; }

private:
    TTexture* mTexture;
    uint32_t* mPixels = nullptr;
    int mPitch = 0;
};

// Clamps into [0, INT32_MAX]: negative extents and offsets become 0, so a reversed rectangle
// yields an empty mask.
int ClampToInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, 0, INT32_MAX));
}

} // namespace

bool GVAlphaHitTester::Attach(GVObject* object) {
    // Masks of an earlier Attach are dropped first, so a failed or frameless Attach leaves none
    // behind.
    mMasks.clear();
    mFrameMasks.clear();
    if (object == nullptr) {
        return false;
    }
    const GVFrames* frames = object->GetFrames().get();
    if (frames == nullptr) {
        // An object without frames still counts as attached; with mFrameMasks empty every HitTest
        // misses.
        return true;
    }
    const GVTextures* textures = object->GetTextures().get();
    const int count = frames->Count();
    // Entries stay -1 for frames whose texture is missing, which HitTest treats as no mask.
    mFrameMasks.assign(static_cast<size_t>(count), -1);
    // Frames that cut the same rectangle from the same texture share a mask, so the work grows
    // with the distinct rectangles rather than with the frames.
    std::map<std::tuple<TTexture*, int, int, int, int>, int> maskOf;
    std::vector<TRect> rects;
    // The masks of each texture, built under one lock.
    std::map<TTexture*, std::vector<int>> byTexture;
    for (int i = 0; i < count; ++i) {
        const GVFrame* frame = frames->At(i);
        TTexture* texture = textures != nullptr ? textures->TextureAt(frame->mTexture) : nullptr;
        if (texture == nullptr) {
            continue;
        }
        const TRect& rect = frame->mRect;
        // A new key gets the next index in rects; a repeated key returns the existing index and
        // adds nothing.
        const auto [found, added] =
            maskOf.try_emplace({texture, rect.left, rect.top, rect.right, rect.bottom},
                               static_cast<int>(rects.size()));
        if (added) {
            rects.push_back(rect);
            byTexture[texture].push_back(found->second);
        }
        mFrameMasks[static_cast<size_t>(i)] = found->second;
    }
    // Every mask starts null, so the masks of a texture that fails to lock stay null and their
    // frames are never hit.
    mMasks.resize(rects.size());
    for (const auto& [texture, masks] : byTexture) {
        const GTextureLock lock(texture);
        if (lock.GetPixels() == nullptr) {
            continue;
        }
        // The image lies at the top-left of its surface; rows are a pitch apart.
        const int width = std::min(texture->GetWidth(), lock.GetPitch());
        int height = texture->GetHeight();
        // The height is likewise capped at the surface's height when the texture has data.
        if (const TTextureData* data = texture->GetData()) {
            height = std::min(height, data->GetSurfaceHeight());
        }
        for (const int mask : masks) {
            mMasks[static_cast<size_t>(mask)] = BuildMask(
                rects[static_cast<size_t>(mask)], lock.GetPixels(), lock.GetPitch(), width, height);
        }
    }
    return true;
}

int GVAlphaHitTester::GetMaskCount() const {
    return static_cast<int>(std::count_if(mMasks.begin(), mMasks.end(),
                                          [](const auto& mask) { return mask != nullptr; }));
}

std::unique_ptr<GVAlphaHitTester::GMask> GVAlphaHitTester::BuildMask(const TRect& rect,
                                                                     const uint32_t* pixels,
                                                                     int pitch, int textureWidth,
                                                                     int textureHeight) {
    auto mask = std::make_unique<GMask>();
    // A rectangle from a file may be reversed or reach far past its texture.
    const int64_t left = rect.left;
    const int64_t top = rect.top;
    // Example: left -2, right 6, texture width 5 gives width 8, x0 2 and x1 min(8, 5 + 2) = 7, so
    // frame columns 2..6 read texture columns 0..4.
    mask->width = ClampToInt(int64_t{rect.right} - left);
    mask->height = ClampToInt(int64_t{rect.bottom} - top);
    // A frame starting left of or above its texture has its first columns or rows off the image;
    // they are not stored.
    mask->x0 = ClampToInt(-left);
    mask->y0 = ClampToInt(-top);
    // The max keeps the range non-negative: a frame starting past the texture's right edge gets x1
    // equal to x0 and no columns.
    mask->x1 = std::max(mask->x0, ClampToInt(std::min<int64_t>(mask->width, textureWidth - left)));
    mask->y1 = std::max(mask->y0, ClampToInt(std::min<int64_t>(mask->height, textureHeight - top)));
    mask->x0 = std::min(mask->x0, mask->x1);
    mask->y0 = std::min(mask->y0, mask->y1);

    mask->rows.resize(static_cast<size_t>(mask->y1 - mask->y0));
    mask->columns.resize(static_cast<size_t>(mask->x1 - mask->x0));
    // Rows and columns in one pass along the rows: the pixels are read once, in memory order.
    for (int y = mask->y0; y < mask->y1; ++y) {
        // Frame pixel (x, y) is texture pixel (left + x, top + y); the clamps above keep both
        // inside the locked image.
        const uint32_t* line = pixels + static_cast<size_t>(top + y) * static_cast<size_t>(pitch);
        GSpan& row = mask->rows[static_cast<size_t>(y - mask->y0)];
        for (int x = mask->x0; x < mask->x1; ++x) {
            // The top byte of the pixel is taken as alpha.
            if ((line[static_cast<size_t>(left + x)] >> 24) > kOpaqueAlpha) {
                if (row.first < 0) {
                    row.first = x;
                }
                row.last = x;
                GSpan& column = mask->columns[static_cast<size_t>(x - mask->x0)];
                if (column.first < 0) {
                    column.first = y;
                }
                column.last = y;
            }
        }
        // The row span grows one pixel left unless it starts at 0; its right end is not grown.
        if (row.first > 0) {
            --row.first;
        }
    }
    for (GSpan& column : mask->columns) {
        if (column.first > 0) {
            --column.first;
        }
        // A column with opaque pixels also grows one pixel down while it stays within the frame's
        // height.
        if (column.first >= 0 && column.last + 1 < mask->height) {
            ++column.last;
        }
    }
    return mask;
}

bool GVAlphaHitTester::HitTest(const TPoint& point, const GVFrame* frame) {
    if (frame == nullptr || frame->mNumber < 0 ||
        frame->mNumber >= static_cast<int>(mFrameMasks.size())) {
        return false;
    }
    // The frame's number picks its mask; a -1 entry or a mask that failed to build misses.
    const int index = mFrameMasks[static_cast<size_t>(frame->mNumber)];
    const GMask* mask = index >= 0 ? mMasks[static_cast<size_t>(index)].get() : nullptr;
    // The point is in frame pixels; outside the stored part every pixel is transparent.
    if (mask == nullptr || point.x < mask->x0 || point.x >= mask->x1 || point.y < mask->y0 ||
        point.y >= mask->y1) {
        return false;
    }
    const GSpan& row = mask->rows[static_cast<size_t>(point.y - mask->y0)];
    const GSpan& column = mask->columns[static_cast<size_t>(point.x - mask->x0)];
    // A first of -1 marks a row or column without opaque pixels, which can never hold a hit.
    return row.first != -1 && column.first != -1 && row.first <= point.x && point.x <= row.last &&
           column.first <= point.y && point.y <= column.last;
}
