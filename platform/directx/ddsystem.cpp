// The DirectDraw stand-in's process-wide state: adapters, scripted faults, loss of surfaces, and
// showing the primary surface on the screen.
#include "platform/directx/d3dtexelrow.h"
#include "platform/directx/ddstate.h"
#include "platform/win32/desktop.h"
#include "platform/win32/standin.h"
#include "platform/win32/userstate.h"
#include "platform/win32/windowbackend.h"
#include "platform/win32/winuser.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace standin::detail {

namespace {

// Fixed, so the default adapter reports the same identifier on every call.
constexpr GUID kDefaultAdapterGuid = {
    0x5f2e1c4a, 0x7b3d, 0x4e21, {0x9a, 0x6c, 0x31, 0x8d, 0x0e, 0x52, 0xb7, 0x14}};

// Read afresh on every call, so it follows SetDesktopMode.
TDisplayMode DesktopMode() {
    const TDesktop desktop = CurrentDesktop();
    TDisplayMode mode;
    mode.width = static_cast<DWORD>(desktop.width);
    mode.height = static_cast<DWORD>(desktop.height);
    mode.bitsPerPixel = static_cast<DWORD>(desktop.bitsPerPixel);
    mode.refreshRate = static_cast<DWORD>(desktop.refreshRate);
    return mode;
}

// The desktop mode first, then 640 x 480, 800 x 600 and 1024 x 768 at 16 and 32 bits and 60 Hz; a
// mode equal in size and depth to one already listed is skipped, whatever its refresh. A 1024 x
// 768 x 32 desktop at 75 Hz is listed first at 75 Hz and its 60 Hz twin is dropped, leaving 6
// modes.
std::vector<TDisplayMode> DefaultModes() {
    std::vector<TDisplayMode> modes;
    auto add = [&modes](const TDisplayMode& mode) {
        const bool known = std::any_of(modes.begin(), modes.end(), [&](const TDisplayMode& m) {
            return m.width == mode.width && m.height == mode.height &&
                   m.bitsPerPixel == mode.bitsPerPixel;
        });
        if (!known) {
            modes.push_back(mode);
        }
    };
    const TDisplayMode desktop = DesktopMode();
    // A desktop of 8 bits or fewer is left out of the list.
    if (desktop.bitsPerPixel >= 15) {
        add(desktop);
    }
    for (const auto& [width, height] :
         {std::pair<DWORD, DWORD>{640, 480}, {800, 600}, {1024, 768}}) {
        for (DWORD bits : {16u, 32u}) {
            add(TDisplayMode{width, height, bits, 60});
        }
    }
    return modes;
}

TAdapter DefaultAdapter() {
    TAdapter adapter;
    adapter.guid = kDefaultAdapterGuid;
    adapter.driver = "standin.drv";
    adapter.description = "Stand-in Display Adapter";
    adapter.vendorId = 0x1AF4;
    adapter.deviceId = 0x0010;
    adapter.driverVersion = 0x0004000700000001LL;
    // The budget ChargeVideoMemory charges against: 32 MiB.
    adapter.videoMemory = 32u << 20;
    adapter.modes = DefaultModes();
    adapter.monitorFrequency = static_cast<DWORD>(CurrentDesktop().refreshRate);
    return adapter;
}

// Surfaces whose pixels a read-out or an upload uses: the primary of the newest DirectDraw
// object that has one, with the window it shows in.
struct TScreenSource {
    std::shared_ptr<TSurface> primary;
    HWND window = nullptr;
    bool fullscreen = false;
};

// Strong references are copied newest first under the lock and inspected one at a time; the first
// object with a live primary wins.
TScreenSource FindScreen() {
    std::vector<std::shared_ptr<TDirectDraw>> objects;
    {
        std::lock_guard<std::mutex> hold(System().mutex);
        for (auto it = System().objects.rbegin(); it != System().objects.rend(); ++it) {
            if (auto object = it->lock()) {
                objects.push_back(std::move(object));
            }
        }
    }
    TScreenSource source;
    for (const auto& object : objects) {
        std::shared_ptr<TSurface> primary;
        HWND window = nullptr;
        {
            std::lock_guard<std::mutex> hold(System().mutex);
            primary = object->primary.lock();
            window = object->window;
        }
        if (!primary) {
            continue;
        }
        source.primary = primary;
        // A primary with a back buffer is treated as full screen; a windowed one shows in its
        // clipper's window when the clipper has one, else in the object's window.
        source.fullscreen = primary->backBufferCount > 0;
        source.window = window;
        if (!source.fullscreen && primary->clipper != nullptr) {
            HWND clipWindow = nullptr;
            primary->clipper->GetHWnd(&clipWindow);
            if (clipWindow != nullptr) {
                source.window = clipWindow;
            }
        }
        break;
    }
    return source;
}

// The part of the primary to show, in its coordinates: the window's client area windowed (black
// where it leaves the screen), the whole primary full screen. False when there is none.
bool ShownArea(const TScreenSource& source, HWND window, RECT* area) {
    if (!source.primary) {
        return false;
    }
    const TSurface& surface = *source.primary;
    *area = RECT{0, 0, static_cast<LONG>(surface.width), static_cast<LONG>(surface.height)};
    if (!source.fullscreen) {
        RECT client{};
        POINT origin{0, 0};
        // The client origin is mapped to screen coordinates, which the primary uses: a 640 x 480
        // client at (100, 50) gives {100, 50, 740, 530}.
        if (window == nullptr || !GetClientRect(window, &client) ||
            !ClientToScreen(window, &origin)) {
            return false;
        }
        *area = RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    }
    return true;
}

// Converts the primary's pixels in `part` (its coordinates, within `area` and the surface) into
// `image`, which shows `area`. Needs the surface's mutex.
void ConvertPart(TSurface& surface, const RECT& area, const RECT& part, TScreenImage* image) {
    // The common screen format needs no conversion beyond the alpha byte.
    const bool x8r8g8b8 = surface.layout.bytes == 4 && surface.layout.red == 0xFF0000 &&
                          surface.layout.green == 0xFF00 && surface.layout.blue == 0xFF;
    for (LONG y = part.top; y < part.bottom; ++y) {
        const std::uint8_t* row = surface.Row(static_cast<DWORD>(y));
        // Image rows count from the area's top: with area.top 50, surface row 60 lands in image
        // row 10.
        std::uint32_t* out =
            image->pixels.data() + static_cast<std::size_t>(y - area.top) * image->width;
        if (x8r8g8b8) {
            // The row's bytes are its little-endian pixels: copied with the alpha byte set.
            static_assert(std::endian::native == std::endian::little);
            FilledCopy(row + static_cast<std::size_t>(part.left) * 4, 0xFF000000u,
                       static_cast<int>(part.right - part.left), out + (part.left - area.left));
            continue;
        }
        for (LONG x = part.left; x < part.right; ++x) {
            const DWORD raw = ReadRaw(row + static_cast<std::size_t>(x) * surface.layout.bytes,
                                      surface.layout.bytes);
            // Alpha is forced opaque, so the screen image is opaque whatever alpha the layout
            // holds.
            out[x - area.left] = DecodePixel(raw, surface.layout) | 0xFF000000u;
        }
    }
}

// The intersection; when the rectangles do not overlap it comes out inverted, which IsEmptyRect
// reports as empty.
RECT Clipped(const RECT& a, const RECT& b) {
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

bool IsEmptyRect(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// The primary as `ShownArea` has it. Needs the surface's mutex.
void ImageOfLocked(TSurface& surface, const RECT& area, TScreenImage* image) {
    image->width = std::max<LONG>(0, area.right - area.left);
    image->height = std::max<LONG>(0, area.bottom - area.top);
    // Starts all opaque black, so a dead surface and any part of the area off the surface stay
    // black.
    image->pixels.assign(static_cast<std::size_t>(image->width) * image->height, 0xFF000000u);
    if (surface.dead || surface.pixels.empty()) {
        return;
    }
    const RECT bounds{0, 0, static_cast<LONG>(surface.width), static_cast<LONG>(surface.height)};
    const RECT part = Clipped(area, bounds);
    if (!IsEmptyRect(part)) {
        ConvertPart(surface, area, part, image);
    }
}

TScreenImage ImageOf(const TScreenSource& source, HWND window) {
    TScreenImage image;
    RECT area{};
    if (!ShownArea(source, window, &area)) {
        return image;
    }
    std::lock_guard<std::mutex> hold(source.primary->mutex);
    ImageOfLocked(*source.primary, area, &image);
    return image;
}

// Brings the picture last shown up to the primary as it is now, converting only what changed
// when the same part of the same primary was shown before. False when there is nothing to show.
bool RefreshShown(const TScreenSource& source, TShownScreen* shown) {
    RECT area{};
    if (!ShownArea(source, source.window, &area)) {
        return false;
    }
    TSurface& surface = *source.primary;
    // Same primary, mode and area as the picture already held; anything else needs a full
    // conversion.
    const bool same = shown->valid && shown->primary.lock() == source.primary &&
                      shown->fullscreen == source.fullscreen && shown->area.left == area.left &&
                      shown->area.top == area.top && shown->area.right == area.right &&
                      shown->area.bottom == area.bottom;
    std::lock_guard<std::mutex> hold(surface.mutex);
    if (surface.dead || surface.pixels.empty() || !same) {
        ImageOfLocked(surface, area, &shown->image);
        shown->primary = source.primary;
        shown->area = area;
        shown->fullscreen = source.fullscreen;
        // A dead primary shows black and stays to be shown again.
        shown->valid = !surface.dead && !surface.pixels.empty();
        if (shown->valid) {
            surface.dirty = false;
        }
        return !shown->image.pixels.empty();
    }
    const RECT bounds{0, 0, static_cast<LONG>(surface.width), static_cast<LONG>(surface.height)};
    // Only the changed part, limited to what is shown and to the surface, is converted again.
    const RECT part = Clipped(Clipped(surface.dirtyArea, area), bounds);
    if (!IsEmptyRect(part)) {
        ConvertPart(surface, area, part, &shown->image);
    }
    // The change is now shown, so the next pump skips this primary until something marks it again.
    surface.dirty = false;
    return !shown->image.pixels.empty();
}

} // namespace

TSystem& System() {
    // Built on first use; the language makes that initialisation thread-safe.
    static TSystem system;
    return system;
}

TSurface::~TSurface() {
    // Gives the charge back to the adapter state it was taken from, taking the process-wide mutex,
    // so the last reference to a charged surface must not be dropped while that mutex is held; the
    // min keeps the count from wrapping below zero.
    if (videoMemory != 0 && adapter) {
        std::lock_guard<std::mutex> hold(System().mutex);
        adapter->usedVideoMemory -= std::min(adapter->usedVideoMemory, videoMemory);
    }
}

void TSurface::LoseLocked() {
    lost = true;
    // Garbage, as video memory holds after a mode change; the same for the same surface.
    std::uint32_t state = scramble;
    // Xorshift with shifts 13, 17 and 5, seeded from the surface's scramble value; storing the
    // final state back gives a later loss a fresh sequence.
    for (std::uint8_t& byte : pixels) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Each byte takes the state's top eight bits.
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    scramble = state;
    // Clearing the flag first makes MarkChanged restart the dirty area as the whole surface, so a
    // lost primary's garbage is shown.
    dirty = false;
    MarkChanged(nullptr);
}

// Only primaries track changes. The first change sets the area and later ones widen it to the
// bounding box of both: {0,0,10,10} then {20,5,30,8} gives {0,0,30,10}. A null area means the
// whole surface.
void TSurface::MarkChanged(const RECT* area) {
    if (!primary) {
        return;
    }
    const RECT whole{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    const RECT& changed = area != nullptr ? *area : whole;
    if (!dirty) {
        dirtyArea = changed;
        dirty = true;
        return;
    }
    dirtyArea =
        RECT{std::min(dirtyArea.left, changed.left), std::min(dirtyArea.top, changed.top),
             std::max(dirtyArea.right, changed.right), std::max(dirtyArea.bottom, changed.bottom)};
}

std::optional<HRESULT> TakeFault(const void* object, const char* method) {
    return System().faults.Take(object, method);
}

// The caller holds the process-wide mutex. With default adapters the first call builds one
// adapter; later calls refresh only its modes and monitor frequency. Custom adapters come back as
// SetAdapters left them.
std::vector<std::shared_ptr<TAdapterState>>& AdaptersLocked() {
    auto& adapters = System().adapters;
    if (!System().customAdapters) {
        TAdapter fresh = DefaultAdapter();
        if (adapters.empty()) {
            adapters.push_back(std::make_shared<TAdapterState>());
            adapters.front()->desc = std::move(fresh);
        } else {
            // The desktop may have changed since; the memory in use stays.
            adapters.front()->desc.modes = std::move(fresh.modes);
            adapters.front()->desc.monitorFrequency = fresh.monitorFrequency;
        }
    }
    return adapters;
}

TDisplayMode CurrentModeLocked(const TDirectDraw& directDraw) {
    // An object that set no mode reports the desktop's.
    return directDraw.mode ? *directDraw.mode : DesktopMode();
}

// The refresh flag is set even when `withRefresh` puts 0 in the field.
void DescribeMode(const TDisplayMode& mode, DDSURFACEDESC2* desc, bool withRefresh) {
    *desc = DDSURFACEDESC2{};
    desc->dwSize = sizeof *desc;
    desc->dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
    desc->dwWidth = mode.width;
    desc->dwHeight = mode.height;
    desc->dwRefreshRate = withRefresh ? mode.refreshRate : 0;
    TPixelLayout layout;
    if (LayoutForDisplayBits(mode.bitsPerPixel, &layout)) {
        desc->ddpfPixelFormat = layout.ToDD();
        // The same pitch rule as NewSurface, so a described mode matches the primary built for it.
        desc->lPitch = static_cast<LONG>((mode.width * layout.bytes + 3) & ~3u);
    } else {
        // For a depth with no layout only the bit count is reported, palette-indexed at 8 bits or
        // fewer; a 641-pixel row at 8 bits gets pitch 644.
        desc->ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
        desc->ddpfPixelFormat.dwFlags =
            DDPF_RGB | (mode.bitsPerPixel <= 8 ? DDPF_PALETTEINDEXED8 : 0u);
        desc->ddpfPixelFormat.dwRGBBitCount = mode.bitsPerPixel;
        desc->lPitch = static_cast<LONG>((mode.width * mode.bitsPerPixel / 8 + 3) & ~3u);
    }
}

// Expired entries are pruned and the rest copied under the process-wide mutex; each surface is
// then lost under its own mutex only, so the two locks are never held together here. Surfaces
// marked dead are left as they are.
void LoseEverySurface() {
    std::vector<std::weak_ptr<TSurface>> all;
    {
        std::lock_guard<std::mutex> hold(System().mutex);
        auto& surfaces = System().surfaces;
        surfaces.erase(std::remove_if(surfaces.begin(), surfaces.end(),
                                      [](const auto& s) { return s.expired(); }),
                       surfaces.end());
        all = surfaces;
    }
    for (const auto& weak : all) {
        if (auto surface = weak.lock()) {
            std::lock_guard<std::mutex> hold(surface->mutex);
            if (!surface->dead) {
                surface->LoseLocked();
            }
        }
    }
}

HRESULT CooperativeStateLocked(const TDirectDraw& directDraw) {
    // Checked first: any object made before a mode change fails with DDERR_WRONGMODE, exclusive or
    // not.
    if (directDraw.generation != System().modeGeneration) {
        return DDERR_WRONGMODE;
    }
    // An exclusive object without the focus is told it has lost exclusive mode.
    if (directDraw.exclusive && !System().focusActive) {
        return DDERR_NOEXCLUSIVEMODE;
    }
    return DD_OK;
}

// The pump hook: it runs only on the SDL thread, shows nothing without a primary and a window, and
// stops early when the primary is unchanged.
void UploadPrimaryIfDirty() {
    if (!IsSdlThread()) {
        return;
    }
    const TScreenSource source = FindScreen();
    if (!source.primary || source.window == nullptr) {
        return;
    }
    {
        // The dirty flag is read under the surface mutex, which is released before RefreshShown
        // takes it again.
        std::lock_guard<std::mutex> hold(source.primary->mutex);
        if (!source.primary->dirty) {
            return;
        }
    }
    // Kept across calls so an unchanged area needs no conversion again.
    TShownScreen& shown = System().shown;
    if (!RefreshShown(source, &shown)) {
        return;
    }
    TPresenter* presenter = MainThreadPresenter();
    {
        std::lock_guard<std::mutex> hold(System().mutex);
        ++System().presentCount;
    }
    TPresentImage picture;
    picture.pixels = shown.image.pixels.data();
    // The pitch is in pixels and equals the width, since the image rows are packed.
    picture.pitch = shown.image.width;
    picture.width = shown.image.width;
    picture.height = shown.image.height;
    presenter->Show(source.window, source.fullscreen, picture);
}

TPresenter* MainThreadPresenter() {
    if (!IsSdlThread()) {
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> hold(System().mutex);
        if (System().presenter) {
            // Made once and kept for the process, so the pointer stays good without the lock.
            return System().presenter.get();
        }
    }
    // Only the SDL thread makes it, so nobody else can have made one meanwhile.
    auto made = MakePresenter();
    std::lock_guard<std::mutex> hold(System().mutex);
    System().presenter = std::move(made);
    return System().presenter.get();
}

bool HeadlessWindowSurfaceWanted() {
    return System().headlessWindowSurface;
}

void EnsurePumpHook() {
    {
        // The flag is set under the lock so the hook is installed once; SetPumpHook itself runs
        // outside it.
        std::lock_guard<std::mutex> hold(System().mutex);
        if (System().pumpHookSet) {
            return;
        }
        System().pumpHookSet = true;
    }
    SetPumpHook(&UploadPrimaryIfDirty);
}

} // namespace standin::detail

namespace standin {

using namespace standin::detail;

// Replaces the list; default adapters stay off until UseDefaultAdapters.
void SetAdapters(const std::vector<TAdapter>& adapters) {
    std::lock_guard<std::mutex> hold(System().mutex);
    System().customAdapters = true;
    System().adapters.clear();
    for (const TAdapter& adapter : adapters) {
        auto state = std::make_shared<TAdapterState>();
        state->desc = adapter;
        System().adapters.push_back(std::move(state));
    }
}

void UseDefaultAdapters() {
    std::lock_guard<std::mutex> hold(System().mutex);
    // Emptying the list makes the next AdaptersLocked build a fresh default adapter.
    System().customAdapters = false;
    System().adapters.clear();
}

std::vector<TAdapter> Adapters() {
    std::lock_guard<std::mutex> hold(System().mutex);
    std::vector<TAdapter> result;
    for (const auto& adapter : AdaptersLocked()) {
        result.push_back(adapter->desc);
    }
    return result;
}

DWORD UsedVideoMemory(std::size_t adapter) {
    std::lock_guard<std::mutex> hold(System().mutex);
    const auto& adapters = AdaptersLocked();
    // An index past the list reads as 0.
    return adapter < adapters.size() ? adapters[adapter]->usedVideoMemory : 0;
}

void SetFault(const void* object, const std::string& method, HRESULT result, bool once) {
    System().faults.Set(object, method, result, once);
}

void ClearFaults() {
    System().faults.Clear();
}

void LoseAllSurfaces() {
    LoseEverySurface();
}

void SimulateDisplayModeChange(const TDisplayMode& mode) {
    // The desktop changes first, then the generation, so every existing object fails
    // CooperativeStateLocked with DDERR_WRONGMODE; then every surface is lost.
    SetDesktopMode(static_cast<int>(mode.width), static_cast<int>(mode.height),
                   static_cast<int>(mode.bitsPerPixel), static_cast<int>(mode.refreshRate));
    {
        std::lock_guard<std::mutex> hold(System().mutex);
        ++System().modeGeneration;
    }
    LoseEverySurface();
}

void SimulateFocusChange(bool active) {
    bool lose = false;
    {
        std::lock_guard<std::mutex> hold(System().mutex);
        // Only a full-screen program loses its surfaces with the focus.
        const bool fullscreen =
            std::any_of(System().objects.begin(), System().objects.end(), [](const auto& weak) {
                const auto object = weak.lock();
                return object && object->exclusive;
            });
        // Surfaces are lost only on the change from active to inactive while an exclusive object
        // lives; regaining the focus restores nothing.
        lose = fullscreen && System().focusActive && !active;
        System().focusActive = active;
    }
    if (lose) {
        LoseEverySurface();
    }
}

TScreenImage ReadScreen(HWND window) {
    const TScreenSource source = FindScreen();
    // A null window means the screen's own window.
    return ImageOf(source, window != nullptr ? window : source.window);
}

TScreenImage ReadSurface(IDirectDrawSurface7* surface) {
    TScreenImage image;
    if (surface == nullptr) {
        return image;
    }
    TSurface& state = surface->State();
    std::lock_guard<std::mutex> hold(state.mutex);
    // A z-buffer or a dead surface reads as an empty image.
    if (state.dead || state.layout.depth) {
        return image;
    }
    image.width = static_cast<int>(state.width);
    image.height = static_cast<int>(state.height);
    image.pixels.reserve(static_cast<std::size_t>(image.width) * image.height);
    for (DWORD y = 0; y < state.height; ++y) {
        const std::uint8_t* row = state.Row(y);
        for (DWORD x = 0; x < state.width; ++x) {
            // Alpha stays as decoded, unlike the screen read-outs, which force it opaque.
            image.pixels.push_back(DecodePixel(
                ReadRaw(row + static_cast<std::size_t>(x) * state.layout.bytes, state.layout.bytes),
                state.layout));
        }
    }
    return image;
}

TScreenImage ShownScreen() {
    // Other threads get an empty image, as the shown picture belongs to the SDL thread.
    return IsSdlThread() ? System().shown.image : TScreenImage();
}

void SetHeadlessWindowSurface(bool on) {
    System().headlessWindowSurface = on;
}

int TakePresentCount() {
    std::lock_guard<std::mutex> hold(System().mutex);
    // Read and reset under one lock, so each present is counted by exactly one call.
    const int count = System().presentCount;
    System().presentCount = 0;
    return count;
}

} // namespace standin
