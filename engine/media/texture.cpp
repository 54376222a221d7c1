/*
 * Wraps a TTextureData made by the display handler in an asset that the asset manager files under
 * a key. Get, GetMasked and GetSimple turn a path and options into a key and flag byte. FindOrLoad
 * returns the live texture under that key, or creates, registers and loads a new one. Keys whose
 * image files failed are noted so that they are not read again. Render targets have no file and
 * are keyed by their address, and the destructor removes only those keys. Draw turns a source
 * rectangle into a four-corner triangle fan with texture coordinates measured against the surface
 * size.
 */
#include "engine/media/texture.h"

#include "engine/core/assetmanager.h"
#include "engine/core/filesave.h"
#include "engine/core/log.h"
#include "engine/media/dxdisplayhandler.h"
#include "engine/media/renderer.h"
#include "engine/media/texturedata.h"

#include <algorithm>
#include <cstdint>

// The address of this function is a value no other class shares, so IsKindOf can compare against
// it and fall back to TAsset for base classes.
const void* TTexture::ClassId() {
    return reinterpret_cast<const void*>(&TTexture::ClassId);
}

const char* TTexture::GetClassName() const {
    return "TTexture";
}

bool TTexture::IsKindOf(const void* classId) const {
    return classId == ClassId() || TAsset::IsKindOf(classId);
}

TTexture::TTexture() {
    TDxDisplayHandler* handler = TDxDisplayHandler::Instance();
    // mData stays null when there is no display handler, which is why every method below checks it
    // first.
    mData = handler != nullptr ? handler->CreateTextureData() : nullptr;
}

TTexture::~TTexture() {
    // A render target (no file), or one that never got its data, is filed under its address.
    if (mData == nullptr || mData->GetFileName().Length() == 0) {
        if (TAssetManager* assets = GetAssetManager()) {
            assets->Remove(MakeTargetKey(this));
        }
    }
    DeleteData();
}

void TTexture::DeleteData() {
    delete mData;
    mData = nullptr;
}

// Only the surface goes: the file name, sizes and flags stay in mData, so Restore can rebuild the
// surface from them.
void TTexture::Unload() {
    if (mData != nullptr) {
        mData->ReleaseSurface();
    }
}

void TTexture::Restore() {
    if (mData != nullptr) {
        mData->Restore();
    }
}

void TTexture::Draw(const TDrawSpec& params) {
    TRenderer* renderer = TRenderer::Existing();
    // Textures flagged kSimple are never drawn, so Draw returns quietly for them.
    if (mData == nullptr || renderer == nullptr || !renderer->IsIn2d() || IsSimple()) {
        return;
    }
    // Without kUseSrcRect a 100x50 image draws the source rectangle {0, 0, 100, 50}.
    const TRect source = (params.mFlags & TDrawSpec::kUseSrcRect) != 0
                             ? params.mSrcRect
                             : TRect{0, 0, mData->GetWidth(), mData->GetHeight()};
    const float w = static_cast<float>(source.right - source.left);
    const float h = static_cast<float>(source.bottom - source.top);
    // By default the quad is centred: with w = 100 and h = 50, first is (-50, -25), and the
    // corners are (-50,-25), (50,-25), (50,25) and (-50,25).
    const TVec2 first = (params.mFlags & TDrawSpec::kUseOrigin) != 0
                            ? TVec2(-params.mOrigin.x, -params.mOrigin.y)
                            : TVec2(-w / 2.0f, -h / 2.0f);
    TVec2 corners[4] = {first, TVec2(first.x + w, first.y), TVec2(first.x + w, first.y + h),
                        TVec2(first.x, first.y + h)};
    // The texture coordinates stay with the corner numbers: the image shows mirrored.
    if ((params.mFlags & TDrawSpec::kFlipY) != 0) {
        // Continuing the example, kFlipY gives (-50,25), (50,25), (50,-25) and (-50,-25), swapping
        // the top and bottom edges.
        std::swap(corners[0].y, corners[2].y);
        std::swap(corners[1].y, corners[3].y);
    }
    if ((params.mFlags & TDrawSpec::kFlipX) != 0) {
        std::swap(corners[0].x, corners[1].x);
        std::swap(corners[2].x, corners[3].x);
    }
    const float surfaceWidth = static_cast<float>(mData->GetSurfaceWidth());
    const float surfaceHeight = static_cast<float>(mData->GetSurfaceHeight());
    // Coordinates are divided by the surface size, which can exceed the image size: a source right
    // edge of 100 on a 128-wide surface gives u = 0.78125.
    const TVec2 uv0(static_cast<float>(source.left) / surfaceWidth,
                    static_cast<float>(source.top) / surfaceHeight);
    const TVec2 uv1(static_cast<float>(source.right) / surfaceWidth,
                    static_cast<float>(source.bottom) / surfaceHeight);
    D3DLVERTEX vertices[4];
    BuildQuadVertices(TVec2(0.0f, 0.0f), vertices, corners, uv0, uv1, params.mTransform,
                      params.mAlpha, params.mColor);
    // shared_from_this needs the texture to be owned by a shared pointer already, as Create
    // arranges.
    renderer->SetTexture(SharedFromThis());
    // A blend mode of -1 leaves the renderer's current blend mode in place.
    if (params.mBlendMode != -1) {
        renderer->SetBlendMode(params.mBlendMode);
    }
    renderer->DrawVertices(D3DPT_TRIANGLEFAN, TVertexSet::FromLitVertices(vertices, 4));
}

void TTexture::DrawAt(float x, float y, float alpha, float scale, float rotation, uint32_t flags) {
    TRenderer* renderer = TRenderer::Existing();
    if (mData == nullptr || renderer == nullptr || !renderer->IsIn2d()) {
        return;
    }
    TDrawSpec params(TVec2(x, y), alpha, scale, flags);
    params.mTransform.Rotate(rotation);
    Draw(params);
}

void TTexture::Blit(int x, int y, const TRect* source, const TTexturePtr& target) {
    TRenderer* renderer = TRenderer::Existing();
    // A blit is refused while the renderer is drawing, but it goes ahead when there is no renderer
    // at all.
    if (mData == nullptr || (renderer != nullptr && renderer->IsDrawing())) {
        return;
    }
    TRect cut{0, 0, mData->GetWidth(), mData->GetHeight()};
    if (source != nullptr) {
        // The source rectangle is clamped to the image: {-10, 5, 300, 40} on a 256x64 image
        // becomes {0, 5, 256, 40}.
        cut = TRect{std::max(source->left, 0), std::max(source->top, 0),
                    std::min(source->right, mData->GetWidth()),
                    std::min(source->bottom, mData->GetHeight())};
    }
    // A null target sends the copy to the back buffer.
    mData->Blit(x, y, &cut, target ? target->GetData() : nullptr);
}

int TTexture::GetWidth() const {
    return mData != nullptr ? mData->GetWidth() : 0;
}

int TTexture::GetHeight() const {
    return mData != nullptr ? mData->GetHeight() : 0;
}

bool TTexture::IsSimple() const {
    return mData != nullptr && (mData->GetFlags() & TTextureData::kSimple) != 0;
}

bool TTexture::HasAlpha() const {
    return mData != nullptr && (mData->GetFlags() & TTextureData::kAlpha) != 0;
}

TPoint TTexture::GetSurfaceSize() const {
    return mData != nullptr ? mData->GetSurfaceSize() : TPoint{0, 0};
}

bool TTexture::Lock(uint32_t** pixels, int* pitch) {
    return mData != nullptr && mData->Lock(pixels, pitch);
}

void TTexture::Unlock() {
    if (mData != nullptr) {
        mData->Unlock();
    }
}

TTexturePtr TTexture::SharedFromThis() {
    return boost::static_pointer_cast<TTexture>(shared_from_this());
}

// For example, "gfx\\a.png" with alpha and mipmap gives the key "gfx/a.png:a:m:tex".
str TTexture::MakeKey(const str& path, bool alpha, bool mipmap, bool simple) {
    str key = path;
    key.Replace("\\", "/", str::kAll);
    if (alpha) {
        key += ":a";
    }
    if (mipmap) {
        key += ":m";
    }
    if (simple) {
        key += ":s";
    }
    key += ":tex";
    return key;
}

// Masked keys keep the path separators as given and carry no alpha mark, since a masked texture
// always has alpha.
str TTexture::MakeMaskedKey(const str& path, const str& maskPath, bool mipmap, bool simple) {
    str key = path + ":" + maskPath;
    if (mipmap) {
        key += ":m";
    }
    if (simple) {
        key += ":s";
    }
    key += ":tex";
    return key;
}

// The ":tex:r" ending keeps address keys apart from the file keys, which end in ":tex".
str TTexture::MakeTargetKey(const TTexture* texture) {
    // The whole address: two live targets never share a key.
    return str::FromFormat(
        "%llx:tex:r", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(texture)));
}

TTexturePtr TTexture::Create(const str& key) {
    TTexturePtr texture(new TTexture);
    if (TAssetManager* assets = GetAssetManager()) {
        // An empty key means the texture is a render target, filed under its own address.
        assets->Add(key.Length() == 0 ? MakeTargetKey(texture.get()) : key, texture);
    }
    return texture;
}

TTexturePtr TTexture::Find(const str& key) {
    TAssetManager* assets = GetAssetManager();
    if (assets == nullptr) {
        return TTexturePtr();
    }
    const TAssetPtr asset = assets->Find(key);
    // Other asset kinds may sit under a name that ends like a texture key.
    if (!asset || !asset->IsKindOf(ClassId())) {
        return TTexturePtr();
    }
    return boost::static_pointer_cast<TTexture>(asset);
}

namespace {

// The live texture under `key`, or a new one whose fresh data takes `flags` and loads `path`
// (with `mask`); empty when the load fails. A key whose image files were gone, refused or damaged
// answers empty for the rest of the run without looking again; one that found no surface tries
// again at the next request.
TTexturePtr FindOrLoad(const str& key, const str& path, const str& mask, uint8_t flags) {
    if (TTexturePtr found = TTexture::Find(key)) {
        return found;
    }
    TAssetManager* assets = GetAssetManager();
    // This second name records that the image files themselves failed, apart from the texture key.
    const str noImage = key + ":none";
    if (assets != nullptr && assets->HasFailedLoad(noImage)) {
        return TTexturePtr();
    }
    // The texture is registered under its key before the load is attempted.
    TTexturePtr texture = TTexture::Create(key);
    TTextureData* data = texture->GetData();
    if (data == nullptr) {
        return TTexturePtr();
    }
    data->SetFlags(flags);
    bool imageFailed = false;
    bool refused = false;
    if (!data->LoadImage(path, mask, &imageFailed, &refused)) {
        // A refused file is named by its reader, once for the run; other failures have no line.
        if (assets != nullptr && assets->NoteFailedLoad(key) && !refused) {
            Log("TTexture: %s could not be loaded", DiskPathOf(path).c_str());
        }
        if (assets != nullptr && imageFailed) {
            assets->NoteFailedLoad(noImage);
        }
        return TTexturePtr();
    }
    return texture;
}

} // namespace

// kForceAlpha wins over kForceNoAlpha. kForceNoAlpha does not enter the key, so a request with it
// and a request with neither option share one key.
TTexturePtr TTexture::Get(const str& path, unsigned options) {
    const bool alpha = (options & kForceAlpha) != 0;
    const bool mipmap = (options & kMipMap) != 0;
    // Without either alpha option the image file decides.
    uint8_t flags = alpha                            ? TTextureData::kAlpha
                    : (options & kForceNoAlpha) != 0 ? 0
                                                     : TTextureData::kAlphaFromFile;
    if (mipmap) {
        flags |= TTextureData::kMipMap;
    }
    return FindOrLoad(MakeKey(path, alpha, mipmap, false), path, str(), flags);
}

TTexturePtr TTexture::GetMasked(const str& path, const str& maskPath, unsigned options) {
    const bool mipmap = (options & kMipMap) != 0;
    // The mask supplies the alpha, so masked textures are always flagged kAlpha.
    const uint8_t flags = TTextureData::kAlpha | (mipmap ? TTextureData::kMipMap : 0);
    return FindOrLoad(MakeMaskedKey(path, maskPath, mipmap, false), path, maskPath, flags);
}

TTexturePtr TTexture::GetSimple(const str& path) {
    // Simple textures get the ":s" key mark and never mipmaps, and the image file decides their
    // alpha.
    return FindOrLoad(MakeKey(path, false, false, true), path, str(),
                      TTextureData::kSimple | TTextureData::kAlphaFromFile);
}

TTexturePtr TTexture::CreateRenderTarget(int width, int height, bool alpha) {
    // A render target has no file name, so the destructor removes its address key.
    TTexturePtr texture = Create(str());
    TTextureData* data = texture->GetData();
    if (data == nullptr) {
        return TTexturePtr();
    }
    data->SetFlags(alpha ? TTextureData::kAlpha : 0);
    // The true argument asks for a cleared surface, since a render target has no image to upload.
    if (!data->CreateSurface(width, height, true)) {
        return TTexturePtr();
    }
    return texture;
}
