#include "engine/media/texturedata.h"

#include "engine/core/assetmanager.h"
#include "engine/core/file.h"
#include "engine/core/knownfiles.h"
#include "engine/media/imageload.h"
#include "engine/media/renderer.h"

#include <algorithm>
#include <cstddef>

namespace {

bool ContainsText(const str& text, const char* needle) {
    return text.Find(needle) >= 0;
}

// A decoded image and the decoder that has to release it.
struct TImagePixels {
    TImagePixels() = default;
    ~TImagePixels() { Release(); }
    TImagePixels(const TImagePixels&) = delete;
    TImagePixels& operator=(const TImagePixels&) = delete;

    void Release() {
        if (mPng) {
            FreePngPixels(mPixels);
        } else {
            FreeJpegPixels(mPixels);
        }
        mPixels = nullptr;
    }

    uint32_t* mPixels = nullptr;
    bool mPng = false;
    int mWidth = 0;
    int mHeight = 0;
    int mSide = 0;
    bool mHasAlpha = false;
    // Of the buffer, mSide pixels each.
    int mRows = 0;
    // The file was refused unread, and its reader named it in the log.
    bool mRefusedFile = false;
};

// The asset manager's name for the image file `path` leads to, once it gave no image: a file
// refused or damaged is not read again in the run, whichever texture, option or mask asks for it.
str FailedImageName(const str& path) {
    const str file = ResolveName(path, true);
    return (file.Length() != 0 ? file : path) + ":img";
}

// Decodes by the name: ".png" anywhere in it first, then ".jpg". False for neither.
bool DecodeImageFile(const str& path, int maxSide, bool square, TImagePixels* image) {
    TAssetManager* assets = GetAssetManager();
    const str failed = FailedImageName(path);
    if (assets != nullptr && assets->HasFailedLoad(failed)) {
        image->mRefusedFile = IsRefusedFile(path);
        return false;
    }
    bool decoded = false;
    if (ContainsText(path, ".png")) {
        image->mPng = true;
        decoded = LoadPngImage(path, maxSide, square, &image->mPixels, &image->mWidth,
                               &image->mHeight, &image->mSide, &image->mHasAlpha);
    } else if (ContainsText(path, ".jpg")) {
        image->mPng = false;
        decoded = LoadJpegImage(path, maxSide, square, &image->mPixels, &image->mWidth,
                                &image->mHeight, &image->mSide);
    }
    if (decoded) {
        image->mRows = ImageBufferRows(image->mSide, image->mHeight, square);
    } else if (assets != nullptr && image->mWidth <= maxSide && image->mHeight <= maxSide) {
        // A side past this decode's bound may be within another's (a "slow" texture, a larger
        // image's mask); any other failure is the file's.
        assets->NoteFailedLoad(failed);
    }
    image->mRefusedFile = !decoded && IsRefusedFile(path);
    return decoded;
}

} // namespace

bool TTextureData::Succeeded(TLoadResult result) {
    return result == TLoadResult::kLoaded || result == TLoadResult::kLoadedUnfilled;
}

bool TTextureData::LoadImage(const str& path, const str& mask, bool* noImage, bool* refused) {
    mRefusedImage = false;
    const TLoadResult result = LoadImageFrom(path, mask);
    if (noImage != nullptr) {
        *noImage = result == TLoadResult::kNoImage;
    }
    if (refused != nullptr) {
        *refused = result == TLoadResult::kNoImage && mRefusedImage;
    }
    return Succeeded(result);
}

TTextureData::TLoadResult TTextureData::LoadImageFrom(const str& path, const str& mask) {
    str filePath = path;
    str options;
    const int question = path.FindChar('?', str::kBackward);
    if (question >= 0) {
        filePath = path.Substr(0, question);
        options = path.Substr(question);
        if (ContainsText(options, "slow")) {
            mFlags |= kSimple | kLarge;
        }
        if (ContainsText(options, "simple")) {
            mFlags |= kSimple;
        }
        if (ContainsText(options, "alpha")) {
            mFlags = static_cast<uint8_t>((mFlags & ~kAlphaFromFile) | kAlpha);
        }
        if (ContainsText(options, "mipmap")) {
            mFlags |= kMipMap;
        }
    }

    if (!EngineFileExists(filePath)) {
        if (ContainsText(filePath, ".png") || ContainsText(filePath, ".jpg")) {
            // A folder at the image's name is something there, which the image reader names.
            return IsKnownFolder(filePath) ? DecodeAndPlace(path, filePath, mask)
                                           : TLoadResult::kNoImage;
        }
        const TLoadResult png = LoadImageFrom(filePath + ".png" + options, mask);
        if (Succeeded(png)) {
            return png;
        }
        const TLoadResult jpg = LoadImageFrom(filePath + ".jpg" + options, mask);
        // An image that is there but found no surface outweighs one that is not there.
        return jpg == TLoadResult::kNoImage ? png : jpg;
    }
    return DecodeAndPlace(path, filePath, mask);
}

TTextureData::TLoadResult TTextureData::DecodeAndPlace(const str& path, const str& filePath,
                                                       const str& mask) {
    // Refused from the header, before a pixel buffer is made.
    const int maxSide = (mFlags & kLarge) != 0 ? kMaxLargeSide : kMaxSide;
    // The buffer is as high as the surface it goes to.
    const bool square = (mFlags & kSimple) == 0 && TRenderer::Existing() != nullptr &&
                        TRenderer::Existing()->NeedsSquareTextures();
    TImagePixels image;
    if (!DecodeImageFile(filePath, maxSide, square, &image)) {
        mRefusedImage = mRefusedImage || image.mRefusedFile;
        return TLoadResult::kNoImage;
    }
    if (image.mPng && (mFlags & kAlphaFromFile) != 0) {
        mFlags = image.mHasAlpha ? (mFlags | kAlpha) : static_cast<uint8_t>(mFlags & ~kAlpha);
    }

    if (mask.Length() != 0) {
        if (!EngineFileExists(mask)) {
            image.Release();
            if (ContainsText(mask, ".png") || ContainsText(mask, ".jpg")) {
                return TLoadResult::kNoImage;
            }
            const TLoadResult jpg = LoadImageFrom(filePath, mask + ".jpg");
            if (Succeeded(jpg)) {
                return jpg;
            }
            const TLoadResult png = LoadImageFrom(filePath, mask + ".png");
            return png == TLoadResult::kNoImage ? jpg : png;
        }
        // Only a mask of the image's side is used, so a larger one is refused unread, and then
        // ignored like any other of another side.
        TImagePixels maskImage;
        const bool named = ContainsText(mask, ".png") || ContainsText(mask, ".jpg");
        if (named && !DecodeImageFile(mask, image.mSide, square, &maskImage) &&
            maskImage.mWidth <= image.mSide && maskImage.mHeight <= image.mSide) {
            mRefusedImage = mRefusedImage || maskImage.mRefusedFile;
            return TLoadResult::kNoImage;
        }
        if (maskImage.mPixels != nullptr && maskImage.mSide == image.mSide) {
            const auto* from = reinterpret_cast<const uint8_t*>(maskImage.mPixels);
            auto* to = reinterpret_cast<uint8_t*>(image.mPixels);
            const size_t side = static_cast<size_t>(image.mSide);
            const size_t covered =
                side * static_cast<size_t>(std::min(image.mRows, maskImage.mRows));
            const size_t count = side * static_cast<size_t>(image.mRows);
            for (size_t i = 0; i < covered; ++i) {
                to[4 * i + 3] = from[4 * i + 2];
            }
            // Rows the mask's buffer does not reach are 0 in it.
            for (size_t i = covered; i < count; ++i) {
                to[4 * i + 3] = 0;
            }
        }
    }

    const int width = image.mSide;
    const int height = image.mRows;
    if ((width > kMaxSide || height > kMaxSide) && (mFlags & kLarge) == 0) {
        return TLoadResult::kNoImage;
    }
    if (!CreateSurface(width, height, false)) {
        return TLoadResult::kNoSurface;
    }
    mOffsetX = (width - image.mWidth) / 2;
    mOffsetY = (height - image.mHeight) / 2;
    mWidth = image.mWidth;
    mHeight = image.mHeight;
    const bool filled = Upload(image.mSide, height, image.mPixels);
    image.Release();
    if (mask.Length() != 0) {
        mMaskName = mask;
    }
    mFileName = path;
    return filled ? TLoadResult::kLoaded : TLoadResult::kLoadedUnfilled;
}

TPoint TTextureData::GetSurfaceSize() const {
    const int width = mWidth + 2 * mOffsetX;
    const int height = mHeight + 2 * mOffsetY;
    return TPoint{(width + 1) & ~1, (height + 1) & ~1};
}
