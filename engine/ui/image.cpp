/*
 * TImage is a window that draws one texture. SetImage, SetImageFile, SetRotated and Init all end
 * in FitToTexture, which sizes the window to the texture at mScale, with width and height swapped
 * when rotated. Every change to what is drawn invalidates through the window manager. The
 * kCovering flag marks the window opaque: set at construction, cleared by an "alpha" style, and
 * set or cleared by SetAlpha. Draw shows the texture from the window origin, or black when a
 * requested image failed while the window covers.
 */
#include "engine/ui/image.h"

#include "engine/media/renderer.h"
#include "engine/media/texture.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowstyle.h"

#include <cmath>

namespace {

// A texture side at the scale, rounded half up. Scripts give the scale: NaN and negative results
// give 0, huge ones the int range's end.
int ScaledSide(int pixels, float scale) {
    // Example: 100 pixels at 1.5 gives floor(150.5) = 150, and 3 at 0.5 gives floor(2.0) = 2; the
    // double keeps large products exact before the clamp.
    const double scaled = std::floor(static_cast<double>(pixels) * scale + 0.5);
    // Written as !(x > 0) so NaN, which fails every comparison, also gives 0.
    if (!(scaled > 0.0)) {
        return 0;
    }
    return scaled >= 2147483647.0 ? 2147483647 : static_cast<int>(scaled);
}

void InvalidateImage() {
    if (TWindowManager* manager = GetWindowManager()) {
        manager->Invalidate();
    }
}

} // namespace

TImage::TImage() {
    SetFlags(mFlags | kCovering);
}

TImage::~TImage() = default;

TWindow* TImage::Create() {
    return new TImage;
}

bool TImage::IsKindOf(TWindowClassId id) const {
    return id == ClassId() || TWindow::IsKindOf(id);
}

void TImage::FitToTexture() {
    // Without a texture the window keeps whatever size it had.
    if (!mTexture) {
        return;
    }
    const int width = ScaledSide(mTexture->GetWidth(), mScale);
    const int height = ScaledSide(mTexture->GetHeight(), mScale);
    if (mRotated) {
        SetSize(height, width);
    } else {
        SetSize(width, height);
    }
}

void TImage::SetImageFile(const str& path, unsigned options, float scale) {
    const TTexturePtr texture = TTexture::Get(path, options);
    SetImage(texture, scale);
    // Set after SetImage, which clears it.
    mMissing = !texture;
}

void TImage::SetImage(const TTexturePtr& texture, float scale) {
    mMissing = false;
    mTexture = texture;
    mScale = scale;
    FitToTexture();
    InvalidateImage();
}

void TImage::SetAlpha(float alpha) {
    mAlpha = alpha;
    // Worked out from the texture held now; a texture set later does not recompute the flag.
    const bool opaque = alpha == 1.0f && mTexture && !mTexture->HasAlpha();
    SetFlags(opaque ? mFlags | kCovering : mFlags & ~kCovering);
    InvalidateImage();
}

void TImage::SetFlip(uint32_t bits) {
    mFlip = bits;
    InvalidateImage();
}

void TImage::SetRotated(bool on) {
    // The same state does nothing: no refit and no redraw.
    if (on == mRotated) {
        return;
    }
    mRotated = on;
    FitToTexture();
    InvalidateImage();
}

void TImage::Init(TWindowStyle& style) {
    const str image = style.GetString("image", str());
    const str mask = style.GetString("mask", str());
    const auto scale = static_cast<float>(style.GetNumber("scale", 1.0));
    const bool alpha = style.GetBool("alpha", false);
    const bool mipmap = style.GetBool("mipmap", false);
    uint32_t flip = 0;
    if (style.GetBool("hflip", false)) {
        flip |= kFlipHorizontal;
    }
    if (style.GetBool("vflip", false)) {
        flip |= kFlipVertical;
    }
    // Flip and rotation are set before the texture, so SetImage's FitToTexture already swaps the
    // size for a rotated image.
    mFlip = flip;
    mRotated = style.GetBool("rotate", false);
    unsigned options = 0;
    if (alpha) {
        // Covering is cleared before loading, so a missing image with alpha set draws nothing
        // instead of black.
        SetFlags(mFlags & ~kCovering);
        options |= TTexture::kForceAlpha;
    }
    if (mipmap) {
        options |= TTexture::kMipMap;
    }
    // A mask counts only together with an image; a mask alone gives no texture and leaves mMissing
    // false.
    if (image.Length() != 0 && mask.Length() != 0) {
        const TTexturePtr texture = TTexture::GetMasked(image, mask, options);
        SetImage(texture, scale);
        mMissing = !texture;
    } else if (image.Length() != 0) {
        SetImageFile(image, options, scale);
    } else {
        SetImage(TTexturePtr(), scale);
    }
    // Runs after the window has been sized to the texture.
    TWindow::Init(style);
}

void TImage::Draw() {
    TRenderer* renderer = TRenderer::Existing();
    if (renderer == nullptr) {
        return;
    }
    if (!mTexture) {
        // Covering, it hides the layers below: without its image the last frame would show.
        if (mMissing && (mFlags & kCovering) != 0) {
            renderer->FillRect(TRect{0, 0, GetWidth(), GetHeight()}, TColor{0.0f, 0.0f, 0.0f, 1.0f},
                               TTexturePtr());
        }
        return;
    }
    TRenderer2dScope pass;
    pass.mActive = renderer->Begin2d();
    TDrawSpec params(TVec2(0.0f, 0.0f), mAlpha, mScale, mFlip | TDrawSpec::kUseOrigin);
    if (mRotated) {
        // A quarter turn maps (1, 0) to (0, 1): the image would lie left of the window; moved right
        // by its turned width it fills the window.
        params.mTransform.Rotate(1.5707964f);
        params.mTransform.m[2][0] = static_cast<float>(mTexture->GetHeight()) * mScale;
    }
    mTexture->Draw(params);
}
