// Surfaces: blits, flips, locks, attachments, clippers and loss.
#include "platform/directx/blit.h"
#include "platform/directx/ddstate.h"
#include "platform/win32/winuser.h"

#include <algorithm>
#include <cstring>

using namespace standin::detail;
using standin::TAdapter;
using standin::TDisplayMode;

namespace {

// Whole-surface rectangle; right and bottom are exclusive, so a 640x480 surface gives
// {0,0,640,480}.
RECT Bounds(const TSurface& surface) {
    return RECT{0, 0, static_cast<LONG>(surface.width), static_cast<LONG>(surface.height)};
}

// Zero or negative width or height is empty: {5,5,5,9} has no columns.
bool IsEmpty(const RECT& rect) {
    return rect.right <= rect.left || rect.bottom <= rect.top;
}

// Edges are inclusive, so a rectangle equal to bounds counts as inside.
bool Inside(const RECT& rect, const RECT& bounds) {
    return rect.left >= bounds.left && rect.top >= bounds.top && rect.right <= bounds.right &&
           rect.bottom <= bounds.bottom;
}

// Disjoint inputs give an inverted result, {0,0,10,10} with {20,0,30,10} gives {20,0,10,10}, which
// IsEmpty reports as empty.
RECT Intersect(const RECT& a, const RECT& b) {
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

// Dead is checked before lost, so a surface that is both reports DDERR_INVALIDOBJECT; callers use
// it only after taking the surface's mutex or its blit locks.
HRESULT UsableLocked(const TSurface& surface) {
    if (surface.dead) {
        return DDERR_INVALIDOBJECT;
    }
    return surface.lost ? DDERR_SURFACELOST : DD_OK;
}

// The rectangle a clipper lets a blit write to: the window's client area in screen
// coordinates. False when the clipper has no live window.
bool ClipRect(IDirectDrawClipper* clipper, RECT* clip) {
    HWND window = nullptr;
    clipper->GetHWnd(&window);
    RECT client{};
    POINT origin{0, 0};
    // GetClientRect's origin is 0,0, so right and bottom are the client size: origin (100,50) with
    // a 640x480 client gives {100,50,740,530}.
    if (window == nullptr || !GetClientRect(window, &client) || !ClientToScreen(window, &origin)) {
        return false;
    }
    *clip = RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    return true;
}

// The caller's dwSize survives and every other field is reset, so nothing stale from the caller
// leaks back.
void Describe(const TSurface& surface, DDSURFACEDESC2* desc) {
    const DWORD size = desc->dwSize;
    *desc = DDSURFACEDESC2{};
    desc->dwSize = size;
    desc->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
    desc->dwWidth = surface.width;
    desc->dwHeight = surface.height;
    desc->lPitch = surface.pitch;
    desc->ddpfPixelFormat = surface.layout.ToDD();
    desc->ddsCaps = surface.caps;
    if (surface.backBufferCount > 0) {
        desc->dwFlags |= DDSD_BACKBUFFERCOUNT;
        desc->dwBackBufferCount = surface.backBufferCount;
    }
    if (surface.layout.depth) {
        desc->dwFlags |= DDSD_ZBUFFERBITDEPTH;
    }
    if ((surface.caps.dwCaps & DDSCAPS_MIPMAP) != 0) {
        desc->dwFlags |= DDSD_MIPMAPCOUNT;
        desc->dwMipMapCount = surface.mipCount;
    }
}

} // namespace

// Several wrapper objects can share one TSurface through the shared_ptr.
IDirectDrawSurface7::IDirectDrawSurface7(std::shared_ptr<TSurface> state)
    : mState(std::move(state)) {}

// Gives back the references taken by AddAttachedSurface and SetClipper.
IDirectDrawSurface7::~IDirectDrawSurface7() {
    for (IDirectDrawSurface7* attached : mState->attached) {
        attached->Release();
    }
    mState->attached.clear();
    if (mState->clipper != nullptr) {
        mState->clipper->Release();
        mState->clipper = nullptr;
    }
}

ULONG IDirectDrawSurface7::AddRef() {
    return ++mRefs;
}

// Returns the count after the decrement; at zero the object deletes itself, so it must not be used
// after that.
ULONG IDirectDrawSurface7::Release() {
    const ULONG left = --mRefs;
    if (left == 0) {
        delete this;
    }
    return left;
}

// Only IID_IDirectDrawSurface7 succeeds; *out is cleared first so any failure leaves it null.
HRESULT IDirectDrawSurface7::QueryInterface(const GUID& iid, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    if (!IsSameGuid(iid, IID_IDirectDrawSurface7)) {
        return E_NOINTERFACE;
    }
    AddRef();
    *out = this;
    return S_OK;
}

// Only a depth surface can be attached, only to a non-depth surface of the same size, and at most
// one depth surface is held. The AddRef here is balanced in the destructor.
HRESULT IDirectDrawSurface7::AddAttachedSurface(IDirectDrawSurface7* surface) {
    if (surface == nullptr || surface == this) {
        return DDERR_INVALIDPARAMS;
    }
    if (auto fault = TakeFault(this, "IDirectDrawSurface7::AddAttachedSurface")) {
        return *fault;
    }
    TSurface& added = surface->State();
    if (!added.layout.depth || mState->layout.depth || added.width != mState->width ||
        added.height != mState->height) {
        return DDERR_CANNOTATTACHSURFACE;
    }
    auto& attached = mState->attached;
    if (std::find(attached.begin(), attached.end(), surface) != attached.end()) {
        return DDERR_SURFACEALREADYATTACHED;
    }
    const bool hasDepth = std::any_of(attached.begin(), attached.end(),
                                      [](auto* s) { return s->State().layout.depth; });
    if (hasDepth) {
        return DDERR_CANNOTATTACHSURFACE;
    }
    surface->AddRef();
    attached.push_back(surface);
    return DD_OK;
}

// Returns the first attached surface whose caps contain every requested bit; all-zero caps match
// the first entry. The caller owns the added reference.
HRESULT IDirectDrawSurface7::GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface7** surface) {
    if (caps == nullptr || surface == nullptr) {
        return DDERR_INVALIDPARAMS;
    }
    *surface = nullptr;
    if (auto fault = TakeFault(this, "IDirectDrawSurface7::GetAttachedSurface")) {
        return *fault;
    }
    for (IDirectDrawSurface7* attached : mState->attached) {
        const DDSCAPS2& has = attached->State().caps;
        if ((has.dwCaps & caps->dwCaps) == caps->dwCaps &&
            (has.dwCaps2 & caps->dwCaps2) == caps->dwCaps2) {
            attached->AddRef();
            *surface = attached;
            return DD_OK;
        }
    }
    return DDERR_NOTFOUND;
}

HRESULT IDirectDrawSurface7::Blt(RECT* destRect, IDirectDrawSurface7* source, RECT* sourceRect,
                                 DWORD flags, DDBLTFX* fx) {
    // Any flag outside this set, colour keys or ROPs among them, is refused before the rectangles
    // are looked at.
    constexpr DWORD kKnown =
        DDBLT_WAIT | DDBLT_DONOTWAIT | DDBLT_ASYNC | DDBLT_COLORFILL | DDBLT_DDFX;
    if ((flags & ~kKnown) != 0) {
        return DDERR_UNSUPPORTED;
    }
    const bool fill = (flags & DDBLT_COLORFILL) != 0;
    if ((fill || (flags & DDBLT_DDFX) != 0) && (fx == nullptr || fx->dwSize != sizeof(DDBLTFX))) {
        return DDERR_INVALIDPARAMS;
    }
    // Only the no-tearing and arithmetic-stretch effects are accepted, and neither changes the
    // copy.
    if ((flags & DDBLT_DDFX) != 0 &&
        (fx->dwDDFX & ~(DDBLTFX_NOTEARING | DDBLTFX_ARITHSTRETCHY)) != 0) {
        return DDERR_UNSUPPORTED;
    }
    if (!fill && source == nullptr) {
        return DDERR_INVALIDPARAMS;
    }
    if (auto fault = TakeFault(this, "IDirectDrawSurface7::Blt")) {
        return *fault;
    }
    TSurface& target = *mState;
    TSurface* from = fill ? nullptr : &source->State();
    // A null destination means the whole target; a fill has no source area at all.
    const RECT to = destRect != nullptr ? *destRect : Bounds(target);
    const RECT sourceArea =
        from == nullptr ? RECT{} : (sourceRect != nullptr ? *sourceRect : Bounds(*from));
    if (IsEmpty(to) ||
        (from != nullptr && (IsEmpty(sourceArea) || !Inside(sourceArea, Bounds(*from))))) {
        return DDERR_INVALIDRECT;
    }
    // With a clipper the destination is cut to the window and the target; without one it must
    // already lie inside the target. CopyPixels still gets the uncut rectangle, so scaling follows
    // it: to {-10,0,90,100} is drawn only in {0,0,90,100}.
    RECT clip = to;
    if (target.clipper != nullptr) {
        RECT window{};
        if (ClipRect(target.clipper, &window)) {
            clip = Intersect(Intersect(clip, window), Bounds(target));
        } else {
            clip = Intersect(clip, Bounds(target));
        }
    } else if (!Inside(to, Bounds(target))) {
        return DDERR_INVALIDRECT;
    }

    TBlitLocks locks;
    // Blt waits by default unless DDBLT_DONOTWAIT is set.
    HRESULT hr = locks.Acquire(target, from, (flags & DDBLT_DONOTWAIT) == 0);
    if (FAILED(hr)) {
        return hr;
    }
    // Lost and dead are checked after the locks, so a change made while waiting is seen.
    if (FAILED(hr = UsableLocked(target)) ||
        (from != nullptr && FAILED(hr = UsableLocked(*from)))) {
        return hr;
    }
    // A blit clipped away entirely still returns DD_OK.
    if (!IsEmpty(clip)) {
        if (fill) {
            FillPixels(target, clip, fx->dwFillColor);
        } else {
            CopyPixels(target, to, clip, *from, sourceArea);
        }
        target.MarkChanged(&clip);
    }
    // primary is read while the locks are held, then the locks are replaced with an empty set
    // before the upload.
    const bool show = target.primary;
    locks = TBlitLocks();
    if (show) {
        UploadPrimaryIfDirty();
    }
    return DD_OK;
}

// BltFast copies 1:1 at (x,y), without colour keys or a clipper, and waits only when
// DDBLTFAST_WAIT is set.
HRESULT IDirectDrawSurface7::BltFast(DWORD x, DWORD y, IDirectDrawSurface7* source,
                                     RECT* sourceRect, DWORD flags) {
    if (source == nullptr) {
        return DDERR_INVALIDPARAMS;
    }
    if ((flags & (DDBLTFAST_SRCCOLORKEY | DDBLTFAST_DESTCOLORKEY)) != 0 ||
        (flags & ~(DDBLTFAST_WAIT | DDBLTFAST_DONOTWAIT)) != 0) {
        return DDERR_UNSUPPORTED;
    }
    if (auto fault = TakeFault(this, "IDirectDrawSurface7::BltFast")) {
        return *fault;
    }
    TSurface& target = *mState;
    if (target.clipper != nullptr) {
        return DDERR_BLTFASTCANTCLIP;
    }
    TSurface& from = source->State();
    const RECT area = sourceRect != nullptr ? *sourceRect : Bounds(from);
    if (IsEmpty(area) || !Inside(area, Bounds(from)) || x > target.width || y > target.height) {
        return DDERR_INVALIDRECT;
    }
    // A 32x32 area at x=620 on a 640-wide target gives right 652, which the check below rejects.
    const RECT to{static_cast<LONG>(x), static_cast<LONG>(y),
                  static_cast<LONG>(x) + (area.right - area.left),
                  static_cast<LONG>(y) + (area.bottom - area.top)};
    if (!Inside(to, Bounds(target))) {
        return DDERR_INVALIDRECT;
    }
    TBlitLocks locks;
    HRESULT hr = locks.Acquire(target, &from, (flags & DDBLTFAST_WAIT) != 0);
    if (FAILED(hr)) {
        return hr;
    }
    if (FAILED(hr = UsableLocked(target)) || FAILED(hr = UsableLocked(from))) {
        return hr;
    }
    // The destination doubles as the clip, so every source pixel lands unscaled.
    CopyPixels(target, to, to, from, area);
    target.MarkChanged(&to);
    const bool show = target.primary;
    locks = TBlitLocks();
    if (show) {
        UploadPrimaryIfDirty();
    }
    return DD_OK;
}

// Swaps pixel storage with the fixed flip partner; target may be null or that partner. The whole
// front is marked changed and the primary upload always follows.
HRESULT IDirectDrawSurface7::Flip(IDirectDrawSurface7* target, DWORD flags) {
    if (auto fault = TakeFault(this, "IDirectDrawSurface7::Flip")) {
        return *fault;
    }
    IDirectDrawSurface7* partner = mState->flipPartner;
    if (partner == nullptr) {
        return DDERR_NOTFLIPPABLE;
    }
    if (target != nullptr && target != partner) {
        return DDERR_INVALIDPARAMS;
    }
    TSurface& front = *mState;
    TSurface& back = partner->State();
    TBlitLocks locks;
    HRESULT hr = locks.Acquire(front, &back, (flags & DDFLIP_DONOTWAIT) == 0);
    if (FAILED(hr)) {
        return hr;
    }
    if (FAILED(hr = UsableLocked(front)) || FAILED(hr = UsableLocked(back))) {
        return hr;
    }
    // Both stay the same objects; only what they show changes places.
    front.pixels.swap(back.pixels);
    front.MarkChanged(nullptr);
    locks = TBlitLocks();
    UploadPrimaryIfDirty();
    return DD_OK;
}

// Both query flags get the same answer: DD_OK unless the surface is dead or lost.
HRESULT IDirectDrawSurface7::GetFlipStatus(DWORD flags) {
    if (flags != DDGFS_CANFLIP && flags != DDGFS_ISFLIPDONE) {
        return DDERR_INVALIDPARAMS;
    }
    if (auto fault = TakeFault(this, "IDirectDrawSurface7::GetFlipStatus")) {
        return *fault;
    }
    std::lock_guard<std::mutex> hold(mState->mutex);
    return UsableLocked(*mState);
}

// Unlike GetFlipStatus, a lost surface still reports that it can blit.
HRESULT IDirectDrawSurface7::GetBltStatus(DWORD flags) {
    if (flags != DDGBS_CANBLT && flags != DDGBS_ISBLTDONE) {
        return DDERR_INVALIDPARAMS;
    }
    if (auto fault = TakeFault(this, "IDirectDrawSurface7::GetBltStatus")) {
        return *fault;
    }
    std::lock_guard<std::mutex> hold(mState->mutex);
    return mState->dead ? DDERR_INVALIDOBJECT : DD_OK;
}

// Reads caps without TakeFault or the mutex.
HRESULT IDirectDrawSurface7::GetCaps(DDSCAPS2* caps) {
    if (caps == nullptr) {
        return DDERR_INVALIDPARAMS;
    }
    *caps = mState->caps;
    return DD_OK;
}

HRESULT IDirectDrawSurface7::GetSurfaceDesc(DDSURFACEDESC2* desc) {
    if (desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC2)) {
        return DDERR_INVALIDPARAMS;
    }
    if (auto fault = TakeFault(this, "IDirectDrawSurface7::GetSurfaceDesc")) {
        return *fault;
    }
    Describe(*mState, desc);
    return DD_OK;
}

HRESULT IDirectDrawSurface7::GetPixelFormat(DDPIXELFORMAT* format) {
    if (format == nullptr || format->dwSize != sizeof(DDPIXELFORMAT)) {
        return DDERR_INVALIDPARAMS;
    }
    if (auto fault = TakeFault(this, "IDirectDrawSurface7::GetPixelFormat")) {
        return *fault;
    }
    *format = mState->layout.ToDD();
    return DD_OK;
}

// The rectangle is checked before waiting. Each wake rechecks lost and dead, since either can
// change while another thread holds the lock. The same thread locking twice gets DDERR_SURFACEBUSY
// instead of waiting on itself. The event handle is ignored.
HRESULT IDirectDrawSurface7::Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE /*event*/) {
    if (desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC2)) {
        return DDERR_INVALIDPARAMS;
    }
    if (auto fault = TakeFault(this, "IDirectDrawSurface7::Lock")) {
        return *fault;
    }
    TSurface& surface = *mState;
    const RECT area = rect != nullptr ? *rect : Bounds(surface);
    if (IsEmpty(area) || !Inside(area, Bounds(surface))) {
        return DDERR_INVALIDRECT;
    }
    std::unique_lock<std::mutex> hold(surface.mutex);
    for (;;) {
        if (const HRESULT hr = UsableLocked(surface); FAILED(hr)) {
            return hr;
        }
        if (!surface.locked) {
            break;
        }
        if (surface.lockedBy == std::this_thread::get_id()) {
            return DDERR_SURFACEBUSY;
        }
        if ((flags & DDLOCK_WAIT) == 0) {
            return DDERR_WASSTILLDRAWING;
        }
        surface.unlocked.wait(hold);
    }
    surface.locked = true;
    surface.lockedBy = std::this_thread::get_id();
    Describe(surface, desc);
    desc->dwFlags |= DDSD_LPSURFACE;
    // Points at the rectangle's first pixel: top 5, left 10, with 4 bytes per pixel, gives Row(5)
    // plus 40.
    desc->lpSurface = surface.Row(static_cast<DWORD>(area.top)) +
                      static_cast<std::size_t>(area.left) * surface.layout.bytes;
    // Writes through the pointer go unseen, so the area is marked changed now unless the lock is
    // read-only.
    if ((flags & DDLOCK_READONLY) == 0) {
        surface.MarkChanged(&area);
    }
    return DD_OK;
}

// Any thread may unlock, and the rectangle is ignored; waiters are woken after the mutex is
// released.
HRESULT IDirectDrawSurface7::Unlock(RECT* /*rect*/) {
    if (auto fault = TakeFault(this, "IDirectDrawSurface7::Unlock")) {
        return *fault;
    }
    TSurface& surface = *mState;
    {
        std::lock_guard<std::mutex> hold(surface.mutex);
        if (!surface.locked) {
            return DDERR_NOTLOCKED;
        }
        surface.locked = false;
    }
    surface.unlocked.notify_all();
    return DD_OK;
}

// The new clipper is referenced before the old one is released, so passing the current clipper
// again cannot free it; null detaches.
HRESULT IDirectDrawSurface7::SetClipper(IDirectDrawClipper* clipper) {
    if (auto fault = TakeFault(this, "IDirectDrawSurface7::SetClipper")) {
        return *fault;
    }
    if (clipper != nullptr) {
        clipper->AddRef();
    }
    if (mState->clipper != nullptr) {
        mState->clipper->Release();
    }
    mState->clipper = clipper;
    return DD_OK;
}

// The caller owns the added reference.
HRESULT IDirectDrawSurface7::GetClipper(IDirectDrawClipper** clipper) {
    if (clipper == nullptr) {
        return DDERR_INVALIDPARAMS;
    }
    *clipper = mState->clipper;
    if (*clipper == nullptr) {
        return DDERR_NOCLIPPERATTACHED;
    }
    (*clipper)->AddRef();
    return DD_OK;
}

// Device contexts are never available; *dc is still cleared.
HRESULT IDirectDrawSurface7::GetDC(HDC* dc) {
    if (dc != nullptr) {
        *dc = nullptr;
    }
    return DDERR_CANTCREATEDC;
}

HRESULT IDirectDrawSurface7::ReleaseDC(HDC /*dc*/) {
    return DDERR_NODC;
}

HRESULT IDirectDrawSurface7::IsLost() {
    if (auto fault = TakeFault(this, "IDirectDrawSurface7::IsLost")) {
        return *fault;
    }
    std::lock_guard<std::mutex> hold(mState->mutex);
    return UsableLocked(*mState);
}

// Fails while the owner's cooperative state does not allow restoring. Clears lost on this surface,
// its flip partner and every mip level reached through nextLevel. A dead surface stops the walk,
// and surfaces earlier in the chain stay restored.
HRESULT IDirectDrawSurface7::Restore() {
    if (auto fault = TakeFault(this, "IDirectDrawSurface7::Restore")) {
        return *fault;
    }
    const auto owner = mState->owner.lock();
    if (!owner) {
        return DDERR_INVALIDOBJECT;
    }
    {
        std::lock_guard<std::mutex> hold(System().mutex);
        const HRESULT state = CooperativeStateLocked(*owner);
        if (FAILED(state)) {
            return state;
        }
    }
    // The front of a flip chain brings its back buffer with it, a mip-mapped texture its levels.
    std::vector<TSurface*> chain{mState.get()};
    if (mState->flipPartner != nullptr) {
        chain.push_back(&mState->flipPartner->State());
    }
    for (IDirectDrawSurface7* level = mState->nextLevel; level != nullptr;
         level = level->State().nextLevel) {
        chain.push_back(&level->State());
    }
    for (TSurface* surface : chain) {
        std::lock_guard<std::mutex> hold(surface->mutex);
        if (surface->dead) {
            return DDERR_INVALIDOBJECT;
        }
        surface->lost = false;
    }
    return DD_OK;
}
