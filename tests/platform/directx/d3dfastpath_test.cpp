// The rasteriser's fast paths against its general path: random scenes drawn both ways must give
// the same bytes, and each fast path must be taken where it applies and nowhere else.
#include "tests/platform/directx/ddtest.h"

#include "platform/directx/d3dx.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace {

using ddtest::Format;
using ddtest::TRef;

// Target size in pixels; Open's projection, Bytes, SetBytes and the full-target viewport all use
// these, so changing them changes the framing of every scene.
constexpr int kTargetWidth = 72;
constexpr int kTargetHeight = 56;

// One draw call with every state it depends on, so that it replays the same whatever came before.
struct TDraw {
    // Replay applies entries in order, so a later entry for the same state overrides an earlier
    // one; SetState and SetStage append for exactly that reason.
    std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> states;
    std::vector<std::pair<D3DTEXTURESTAGESTATETYPE, DWORD>> stages;
    // Index into mTextures, or -1 to draw with no texture bound.
    int texture = -1;
    // When set, Replay uses a 55 by 47 viewport at (5, 3) instead of the whole target.
    bool smallViewport = false;
    D3DPRIMITIVETYPE type = D3DPT_TRIANGLEFAN;
    // D3DFVF_LVERTEX makes Replay convert the stored vertices to D3DLVERTEX first, dropping rhw.
    DWORD format = D3DFVF_TLVERTEX;
    std::vector<D3DTLVERTEX> vertices; // pre-lit vertices keep x, y, z, colours and u, v here too
    std::vector<WORD> indices;
};

// A small generator whose sequence is the same on every platform.
class TRandom {
public:
    // The C++ standard fixes std::mt19937's output sequence, and only its raw output is used here,
    // with none of the std distributions, whose results vary between libraries.
    explicit TRandom(std::uint32_t seed) : mEngine(seed) {}
    std::uint32_t Next() { return static_cast<std::uint32_t>(mEngine()); }
    // n must be positive; the result is Next() modulo n, from 0 to n - 1.
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }
    // Chance(30) is true for Below(100) from 0 to 29, thirty of the hundred values.
    bool Chance(int percent) { return Below(100) < percent; }
    float Between(float low, float high) {
        // The top 24 bits over 2^24 give a fraction in [0, 1) that a float holds exactly; for
        // example Next() = 0x80000000 gives 0x800000 / 16777216 = 0.5, so Between(0, 10) returns
        // 5.
        return low + (high - low) * static_cast<float>(Next() >> 8) / 16777216.0f;
    }
    template <typename T, std::size_t N>
    const T& Pick(const T (&items)[N]) {
        // Uniform over the array's N items; N comes from the array type, so any fixed array works.
        return items[Below(static_cast<int>(N))];
    }

private:
    std::mt19937 mEngine;
};

// blend goes to D3DRENDERSTATE_ALPHABLENDENABLE, and source and dest go to SRCBLEND and DESTBLEND.
struct TBlendSetUp {
    bool blend;
    DWORD source, dest;
};
// The engine's modes (normal, opaque, additive, subtractive, multiplicative), the coverage
// modes of drawing into a texture, blending that changes nothing, and one no kernel has.
const TBlendSetUp kBlends[] = {
    {true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
    {false, D3DBLEND_ONE, D3DBLEND_ZERO},
    {true, D3DBLEND_SRCALPHA, D3DBLEND_ONE},
    {true, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR},
    {true, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR},
    {true, D3DBLEND_ONE, D3DBLEND_ONE},
    {true, D3DBLEND_ONE, D3DBLEND_ZERO},
    {true, 9 /* DESTCOLOR */, D3DBLEND_INVSRCALPHA},
};

// The six values RandomStates writes to stage 0's colour and alpha operations and arguments.
struct TStageSetUp {
    DWORD colourOp, colourArg1, colourArg2, alphaOp, alphaArg1, alphaArg2;
};
const TStageSetUp kStages[] = {
    // The engine's modes 0, 2, 3 and 4, then mode 1.
    {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE},
    {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TFACTOR,
     D3DTA_DIFFUSE},
    // Coverage into a texture, textured and not.
    {D3DTOP_MODULATE, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE,
     D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_DIFFUSE},
    {D3DTOP_SELECTARG1, D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE, D3DTA_CURRENT, D3DTOP_SELECTARG1,
     D3DTA_TFACTOR, D3DTA_DIFFUSE},
    {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG2, D3DTA_DIFFUSE,
     D3DTA_TEXTURE},
    {D3DTOP_MODULATE, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_SPECULAR, D3DTOP_MODULATE,
     D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_TFACTOR},
    {D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE},
    // Two texel channels in one output: only the general path draws it.
    {D3DTOP_MODULATE, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, D3DTA_TEXTURE, D3DTOP_SELECTARG1,
     D3DTA_TEXTURE, D3DTA_DIFFUSE},
};

// All eight comparison functions: RandomStates picks from them for the alpha test, and the alpha
// test sweep loops over each one.
const DWORD kCompares[] = {D3DCMP_NEVER,   D3DCMP_LESS,     D3DCMP_EQUAL,        D3DCMP_LESSEQUAL,
                           D3DCMP_GREATER, D3DCMP_NOTEQUAL, D3DCMP_GREATEREQUAL, D3DCMP_ALWAYS};
// Wrap, mirror and clamp, picked for u and v separately.
const DWORD kAddresses[] = {D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR, D3DTADDRESS_CLAMP};

// width, height and format are requests; D3DXCreateTexture may change them.
struct TTextureKind {
    DWORD width, height;
    D3DX_SURFACEFORMAT format;
    bool mipmapped;
    // Opaque but for a translucent texel now and then, as a background or a sprite's inside:
    // the blend kernels store runs of opaque colours as they are.
    bool mostlyOpaque = false;
    // A sprite: clear around, opaque inside, translucent between.
    bool sprite = false;
};
// Indices matter elsewhere: Sprite draws texture 0, the opaque sprite test uses 1 (32 by 8 without
// alpha) and 6 (mostly opaque), and the mip cases use 4 (64 by 64 with mips); Open creates them in
// this order.
const TTextureKind kTextures[] = {
    {16, 16, D3DX_SF_A8R8G8B8, false},       {32, 8, D3DX_SF_X8R8G8B8, false},
    {8, 8, D3DX_SF_R5G6B5, false},           {16, 16, D3DX_SF_A4R4G4B4, false},
    {64, 64, D3DX_SF_A8R8G8B8, true},        {4, 4, D3DX_SF_A1R5G5B5, false},
    {64, 64, D3DX_SF_A8R8G8B8, false, true},
};

// A name for SCOPED_TRACE and the pixel format the target is made with.
struct TTargetFormat {
    const char* name;
    DDPIXELFORMAT format;
};

// Where two byte images first differ; their size when they do not.
std::size_t FirstDifference(const std::vector<std::uint8_t>& a,
                            const std::vector<std::uint8_t>& b) {
    // Both ranges bound the comparison, so images of different sizes stop at the shorter one; {1,
    // 2, 3} against {1, 5, 3} gives 1, and two equal images give their size.
    return static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first -
                                    a.begin());
}

// Each Open makes one device on a system-memory target, with the seven kTextures bound by index;
// tests open, draw and close, switching the global fast paths on and off.
class FastPaths : public ddtest::TDirectDrawTest {
protected:
    // D3DX is started after the base fixture, because MakeTexture needs it for every texture.
    void SetUp() override {
        TDirectDrawTest::SetUp();
        ASSERT_EQ(D3DXInitialize(), S_OK);
    }
    void TearDown() override {
        // Close runs first, so surfaces and textures are released while D3DX is still initialised;
        // the fast paths are switched back on because SetRasterFastPaths is a global setting that
        // tests leave off.
        Close();
        standin::SetRasterFastPaths(true);
        D3DXUninitialize();
        TDirectDrawTest::TearDown();
    }

    void Open(const DDPIXELFORMAT& format, bool halfPixelCentres, bool withDepth = false) {
        // The adapter list is set before Create, so the new object sees halfPixelCentres as asked.
        standin::TAdapter adapter = ddtest::ScriptedAdapter();
        adapter.halfPixelCentres = halfPixelCentres;
        standin::SetAdapters({adapter});
        // The window only serves SetCooperativeLevel; drawing goes to the offscreen target below.
        HWND window = MakeWindow(0, 0, 32, 32);
        *mDirectDraw.Out() = Create();
        ASSERT_EQ(mDirectDraw->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
        *mTarget.Out() =
            MakeSurface(kTargetWidth, kTargetHeight, &format,
                        DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY);
        ASSERT_TRUE(mTarget);
        // The depth surface is attached before CreateDevice, so the device is made with it.
        if (withDepth) {
            DDPIXELFORMAT depth{};
            depth.dwSize = sizeof depth;
            depth.dwFlags = DDPF_ZBUFFER;
            depth.dwZBufferBitDepth = 16;
            *mDepth.Out() = MakeSurface(kTargetWidth, kTargetHeight, &depth,
                                        DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY);
            ASSERT_EQ(mTarget->AddAttachedSurface(mDepth.Get()), DD_OK);
        }
        void* object = nullptr;
        ASSERT_EQ(mDirectDraw->QueryInterface(IID_IDirect3D7, &object), DD_OK);
        *mDirect3D.Out() = static_cast<IDirect3D7*>(object);
        ASSERT_EQ(mDirect3D->CreateDevice(IID_IDirect3DTnLHalDevice, mTarget.Get(), mDevice.Out()),
                  D3D_OK);
        // Pre-lit vertices are in pixels of the whole target.
        D3DMATRIX pixels{};
        // Maps pixel x in [0, 72] to [-1, 1] and y in [0, 56] to [1, -1]; for example x = 36 gives
        // 36 × 2/72 - 1 = 0, and y = 0 gives 1, the top edge.
        pixels._11 = 2.0f / kTargetWidth;
        pixels._22 = -2.0f / kTargetHeight;
        pixels._33 = 1.0f;
        pixels._41 = -1.0f;
        pixels._42 = 1.0f;
        pixels._44 = 1.0f;
        ASSERT_EQ(mDevice->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &pixels), D3D_OK);
        // Lighting off keeps pre-lit colours as given; culling is off because RandomQuad may
        // reverse the winding.
        mDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
        mDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        // A generator of its own with a fixed seed gives every Open the same textures, apart from
        // the scenes' generator.
        TRandom random(7);
        for (const TTextureKind& params : kTextures) {
            mTextures.push_back(MakeTexture(params, random));
        }
        // The scene stays open until Close ends it.
        ASSERT_EQ(mDevice->BeginScene(), D3D_OK);
    }

    void Close() {
        // Tests call Close and TearDown calls it again; on the second call mTextures is already
        // empty. The texture is unbound before the textures are released, and the device goes
        // before the target and DirectDraw it was made from.
        if (mDevice) {
            mDevice->SetTexture(0, nullptr);
            mDevice->EndScene();
        }
        for (IDirectDrawSurface7* texture : mTextures) {
            texture->Release();
        }
        mTextures.clear();
        mDevice.Reset();
        mDirect3D.Reset();
        mDepth.Reset();
        mTarget.Reset();
        mDirectDraw.Reset();
    }

    IDirectDrawSurface7* MakeTexture(const TTextureKind& params, TRandom& random) {
        // flags, width, height and format go by pointer, so D3DXCreateTexture can adjust them; the
        // texel buffer is sized from the adjusted width and height.
        DWORD flags = params.mipmapped ? 0 : D3DX_TEXTURE_NOMIPMAP;
        DWORD width = params.width;
        DWORD height = params.height;
        D3DX_SURFACEFORMAT format = params.format;
        IDirectDrawSurface7* texture = nullptr;
        EXPECT_EQ(D3DXCreateTexture(mDevice.Get(), &flags, &width, &height, &format, nullptr,
                                    &texture, nullptr),
                  D3D_OK);
        std::vector<DWORD> texels(width * height);
        if (params.sprite) {
            for (DWORD y = 0; y < height; ++y) {
                for (DWORD x = 0; x < width; ++x) {
                    const float dx = static_cast<float>(x) - width / 2.0f;
                    const float dy = static_cast<float>(y) - height / 2.0f;
                    // Distance from the centre less a radius of a quarter of the width. On a
                    // 64-wide sprite, a texel within 16 of the centre is opaque, one 20 away has
                    // edge 4 and takes a random alpha, and one 22 or more away is clear.
                    const float edge = std::sqrt(dx * dx + dy * dy) - width / 4.0f;
                    const DWORD alpha = edge < 0 ? 0xFFu : edge >= 6 ? 0u : random.Next() & 0xFF;
                    texels[y * width + x] = alpha << 24 | (random.Next() & 0xFFFFFF);
                }
            }
        } else {
            for (DWORD& texel : texels) {
                // Alpha often fully on or off, as sprites have it.
                const DWORD alpha = random.Chance(params.mostlyOpaque ? 97 : 30) ? 0xFFu
                                    : random.Chance(20)                          ? 0u
                                                        : random.Next() & 0xFF;
                texel = alpha << 24 | (random.Next() & 0xFFFFFF);
            }
        }
        RECT all{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
        // The texels are A8R8G8B8 whatever the texture's format, so D3DX converts them while
        // loading.
        EXPECT_EQ(D3DXLoadTextureFromMemory(
                      mDevice.Get(), texture, params.mipmapped ? D3DX_DEFAULT : 0, texels.data(),
                      nullptr, D3DX_SF_A8R8G8B8, D3DX_DEFAULT, &all, D3DX_FT_LINEAR),
                  D3D_OK);
        return texture;
    }

    // The target's bytes, row by row.
    std::vector<std::uint8_t> Bytes() {
        DDSURFACEDESC2 desc = ddtest::EmptyDesc();
        EXPECT_EQ(mTarget->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr), DD_OK);
        // Bytes per row without pitch padding: 72 × 4 = 288 for 32-bit formats and 72 × 2 = 144
        // for 16-bit, so two images compare equal whatever pitch the surface has.
        const std::size_t row = kTargetWidth * (desc.ddpfPixelFormat.dwRGBBitCount / 8);
        std::vector<std::uint8_t> bytes(row * kTargetHeight);
        for (int y = 0; y < kTargetHeight; ++y) {
            std::memcpy(bytes.data() + row * y,
                        static_cast<const std::uint8_t*>(desc.lpSurface) + desc.lPitch * y, row);
        }
        mTarget->Unlock(nullptr);
        return bytes;
    }

    void SetBytes(const std::vector<std::uint8_t>& bytes) {
        DDSURFACEDESC2 desc = ddtest::EmptyDesc();
        ASSERT_EQ(mTarget->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        // The row width comes from the vector's size, so bytes must hold exactly kTargetHeight
        // rows of this target's format, as Bytes returns them.
        const std::size_t row = bytes.size() / kTargetHeight;
        for (int y = 0; y < kTargetHeight; ++y) {
            std::memcpy(static_cast<std::uint8_t*>(desc.lpSurface) + desc.lPitch * y,
                        bytes.data() + row * y, row);
        }
        mTarget->Unlock(nullptr);
    }

    void Replay(const TDraw& draw) {
        // Every state is set on every replay, since the device keeps states from draw to draw.
        for (const auto& [state, value] : draw.states) {
            ASSERT_EQ(mDevice->SetRenderState(state, value), D3D_OK);
        }
        for (const auto& [state, value] : draw.stages) {
            ASSERT_EQ(mDevice->SetTextureStageState(0, state, value), D3D_OK);
        }
        ASSERT_EQ(mDevice->SetTexture(0, draw.texture >= 0 ? mTextures[draw.texture] : nullptr),
                  D3D_OK);
        // The viewport is set on each draw, so a small viewport never carries over to the next
        // draw.
        D3DVIEWPORT7 viewport{0, 0, kTargetWidth, kTargetHeight, 0.0f, 1.0f};
        if (draw.smallViewport) {
            viewport = D3DVIEWPORT7{5, 3, kTargetWidth - 17, kTargetHeight - 9, 0.0f, 1.0f};
        }
        ASSERT_EQ(mDevice->SetViewport(&viewport), D3D_OK);
        std::vector<D3DLVERTEX> lit;
        // DrawPrimitive takes a non-const void*, hence the cast.
        void* vertices = const_cast<D3DTLVERTEX*>(draw.vertices.data());
        if (draw.format == D3DFVF_LVERTEX) {
            for (const D3DTLVERTEX& v : draw.vertices) {
                // D3DLVERTEX holds x, y, z, a reserved member (the 0), the colours and u, v; rhw
                // has no place in it and is dropped, so RandomQuad only picks this format when rhw
                // is 1.
                lit.push_back(D3DLVERTEX{v.sx, v.sy, v.sz, 0, v.color, v.specular, v.tu, v.tv});
            }
            // lit lives until the end of Replay, past the draw call that reads it.
            vertices = lit.data();
        }
        const auto count = static_cast<DWORD>(draw.vertices.size());
        // Without indices the vertices are drawn in order; with them, count still gives the number
        // of vertices the indices point into.
        if (draw.indices.empty()) {
            ASSERT_EQ(mDevice->DrawPrimitive(draw.type, draw.format, vertices, count, 0), D3D_OK);
        } else {
            ASSERT_EQ(mDevice->DrawIndexedPrimitive(draw.type, draw.format, vertices, count,
                                                    const_cast<WORD*>(draw.indices.data()),
                                                    static_cast<DWORD>(draw.indices.size()), 0),
                      D3D_OK);
        }
    }

    // Draws `draws` over `background` with the fast paths and then by the general path alone,
    // expects the same bytes, and returns what the fast paths drew.
    standin::TFastPathCounts DrawBothWays(const std::vector<std::uint8_t>& background,
                                          const std::vector<TDraw>& draws) {
        std::vector<std::uint8_t> results[2];
        standin::TFastPathCounts taken;
        // The fast pass runs first. Each pass restores the same background and discards earlier
        // counts, so its counts cover only its own draws.
        for (const bool fast : {true, false}) {
            standin::SetRasterFastPaths(fast);
            SetBytes(background);
            standin::TakeFastPathCounts();
            for (const TDraw& draw : draws) {
                Replay(draw);
                // A failed ASSERT inside Replay only returns from Replay, so the fatal failure is
                // checked here to stop the loop.
                if (HasFatalFailure()) {
                    return taken;
                }
            }
            const standin::TFastPathCounts counts = standin::TakeFastPathCounts();
            if (fast) {
                taken = counts;
            } else {
                // With the switch off, no fast path may report a draw.
                EXPECT_EQ(counts.texturedTriangles + counts.fills + counts.lines, 0u);
            }
            results[fast ? 0 : 1] = Bytes();
        }
        // Comparing the first differing offset with the size makes a failure print where the two
        // images part.
        EXPECT_EQ(FirstDifference(results[0], results[1]), results[0].size())
            << "fast and general paths differ at this byte";
        return taken;
    }

    // Draws a quad both ways over the same random bytes: the fast paths must take both its
    // triangles and give the general path's bytes.
    void ExpectGeneralPathsBytes(const TDraw& draw, TRandom& random) {
        // Bytes only supplies a buffer of the target's size; every byte is then randomised.
        std::vector<std::uint8_t> background = Bytes();
        for (std::uint8_t& byte : background) {
            byte = static_cast<std::uint8_t>(random.Next());
        }
        // Two means the fast path took both triangles of the quad rather than falling back.
        EXPECT_EQ(DrawBothWays(background, {draw}).texturedTriangles, 2u);
    }

    TRef<IDirectDrawSurface7> mTarget;
    TRef<IDirectDrawSurface7> mDepth;
    TRef<IDirect3D7> mDirect3D;
    TRef<IDirect3DDevice7> mDevice;
    std::vector<IDirectDrawSurface7*> mTextures;
};

// A coordinate on the pixel grid, at a half or quarter, in 256ths or anywhere.
float Position(TRandom& random, float low, float high) {
    // Five equally likely cases; at 12.7 they give 12, 12.5, 12.5 (floor of 50.8, over 4),
    // 3251/256 and 12.7.
    const float at = random.Between(low, high);
    switch (random.Below(5)) {
    case 0:
        return std::floor(at);
    case 1:
        return std::floor(at) + 0.5f;
    case 2:
        return std::floor(at * 4) / 4;
    case 3:
        return std::floor(at * 256) / 256;
    default:
        return at;
    }
}

D3DCOLOR Colour(TRandom& random) {
    // Thirty percent fully opaque, the rest any alpha; the colour bits are random.
    const DWORD alpha = random.Chance(30) ? 0xFFu : random.Next() & 0xFF;
    return alpha << 24 | (random.Next() & 0xFFFFFF);
}

void RandomStates(TRandom& random, TDraw& draw) {
    // Blend and stage set-ups are picked independently, so combinations that no kernel has also
    // appear.
    const TBlendSetUp& blend = random.Pick(kBlends);
    const TStageSetUp& stage = random.Pick(kStages);
    const bool alphaTest = random.Chance(15);
    // Every state the drawing depends on is listed, so a draw replays the same whatever drew
    // before it; the alpha reference is masked to one byte, and the texture factor is white half
    // the time.
    draw.states = {
        {D3DRENDERSTATE_ALPHABLENDENABLE, blend.blend},
        {D3DRENDERSTATE_SRCBLEND, blend.source},
        {D3DRENDERSTATE_DESTBLEND, blend.dest},
        {D3DRENDERSTATE_SHADEMODE, random.Chance(50) ? D3DSHADE_GOURAUD : D3DSHADE_FLAT},
        {D3DRENDERSTATE_SPECULARENABLE, random.Chance(20)},
        {D3DRENDERSTATE_ALPHATESTENABLE, alphaTest},
        {D3DRENDERSTATE_ALPHAREF, random.Next() & 0xFF},
        {D3DRENDERSTATE_ALPHAFUNC, random.Pick(kCompares)},
        {D3DRENDERSTATE_TEXTUREFACTOR, random.Chance(50) ? 0xFFFFFFFFu : Colour(random)},
        {D3DRENDERSTATE_ZENABLE, random.Chance(50) ? D3DZB_TRUE : D3DZB_FALSE},
        {D3DRENDERSTATE_ZFUNC, random.Chance(50) ? D3DCMP_LESSEQUAL : D3DCMP_GREATER},
    };
    const DWORD magnify = random.Chance(50) ? D3DTFG_LINEAR : D3DTFG_POINT;
    // Point is 1 and linear is 2 in both filter enums, so 3 - magnify is the other filter, and 30
    // percent of draws minify differently from how they magnify.
    const DWORD minify = random.Chance(70) ? magnify : 3 - magnify;
    // The mip filter is D3DTFP_NONE plus 0, 1 or 2, that is NONE, POINT or LINEAR.
    draw.stages = {
        {D3DTSS_COLOROP, stage.colourOp},
        {D3DTSS_COLORARG1, stage.colourArg1},
        {D3DTSS_COLORARG2, stage.colourArg2},
        {D3DTSS_ALPHAOP, stage.alphaOp},
        {D3DTSS_ALPHAARG1, stage.alphaArg1},
        {D3DTSS_ALPHAARG2, stage.alphaArg2},
        {D3DTSS_ADDRESSU, random.Pick(kAddresses)},
        {D3DTSS_ADDRESSV, random.Pick(kAddresses)},
        {D3DTSS_MAGFILTER, magnify},
        {D3DTSS_MINFILTER, minify},
        {D3DTSS_MIPFILTER, static_cast<DWORD>(D3DTFP_NONE + random.Below(3))},
    };
    // Fifteen percent draw through the smaller viewport; RandomScene turns it off for D3DLVERTEX
    // draws.
    draw.smallViewport = random.Chance(15);
}

// Vertex colours: one for all (the fast paths' case) or one each.
void Colours(TRandom& random, std::vector<D3DTLVERTEX>& vertices) {
    // Eighty percent share one colour and one specular over all vertices; that colour is white 40
    // percent of the time.
    const bool same = random.Chance(80);
    const D3DCOLOR colour = random.Chance(40) ? 0xFFFFFFFFu : Colour(random);
    // Specular takes only the low 24 bits, with no alpha.
    const D3DCOLOR specular = random.Next() & 0xFFFFFF;
    for (D3DTLVERTEX& v : vertices) {
        v.color = same ? colour : Colour(random);
        v.specular = same ? specular : random.Next() & 0xFFFFFF;
    }
}

// A screen-aligned quad as a fan, a strip, a list or an indexed list, starting at any corner;
// now and then bent out of line, in perspective or rotated, which the general path draws.
void RandomQuad(TRandom& random, TDraw& draw, int textureCount) {
    // Corners may lie up to 20 pixels off the top or left and past the right or bottom edge, so
    // clipping is exercised.
    float left = Position(random, -20, kTargetWidth + 4);
    float top = Position(random, -20, kTargetHeight + 4);
    // Half the time the width is 8, 16 or 32; otherwise right can land left of left, which mirrors
    // the quad.
    float right = random.Chance(50) ? left + static_cast<float>(8 << random.Below(3))
                                    : Position(random, left - 10, left + 60);
    // Half the quads are square, with the height equal to the width even when that width is
    // negative.
    float bottom = random.Chance(50) ? top + (right - left) : Position(random, top - 10, top + 50);
    if (random.Chance(25)) {
        // Sides in a small ratio on whole or half pixels: the diagonal meets pixel centres.
        const float sides[] = {4, 6, 10, 12, 20, 24, 40};
        // Whole or half-pixel corners; with sides from the table the edge ratios stay small, for
        // example 4 by 6 or 20 by 12.
        left = std::floor(left) + (random.Chance(30) ? 0.5f : 0.0f);
        top = std::floor(top) + (random.Chance(30) ? 0.5f : 0.0f);
        right = left + random.Pick(sides);
        bottom = top + random.Pick(sides);
    }
    // Eighty-five percent are textured; untextured quads use a size of 16, and their u and v go
    // unused.
    draw.texture = random.Chance(85) ? random.Below(textureCount) : -1;
    const int size = draw.texture >= 0 ? static_cast<int>(kTextures[draw.texture].width) : 16;
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    switch (random.Below(5)) {
    case 0: // texel for pixel, with or without the half-texel offset
        // One texel per pixel: a 32-wide quad on a 16-wide texture gives u1 = 2, and the offset
        // adds 0.5/16 = 0.03125 to every coordinate.
        u1 = (right - left) / static_cast<float>(size);
        v1 = (bottom - top) / static_cast<float>(size);
        if (random.Chance(50)) {
            u0 += 0.5f / size, u1 += 0.5f / size, v0 += 0.5f / size, v1 += 0.5f / size;
        }
        break;
    case 1:
        u0 = random.Between(-2, 2), u1 = random.Between(-2, 3);
        v0 = random.Between(-2, 2), v1 = random.Between(-2, 3);
        break;
    case 2: // mirrored
        std::swap(u0, u1);
        break;
    case 3: // through 0 mid-quad, where the general path's rounding decides the texel
        left = std::floor(left), top = std::floor(top);
        // Even sides, 2 to 48 wide and 2 to 40 high, with u and v running from -k/4 to k/4 for k
        // from 1 to 3, so 0 falls on the middle pixel boundary.
        right = left + static_cast<float>(2 * (1 + random.Below(24)));
        bottom = top + static_cast<float>(2 * (1 + random.Below(20)));
        u1 = static_cast<float>(1 + random.Below(3)) / 4, u0 = -u1;
        v1 = static_cast<float>(1 + random.Below(3)) / 4, v0 = -v1;
        break;
    default:
        break;
    }
    // rhw is 1 in 80 percent of quads; otherwise all four corners still share one random rhw.
    const float rhw = random.Chance(80) ? 1.0f : random.Between(0.2f, 3.0f);
    const float z = random.Between(0.2f, 0.8f);
    D3DTLVERTEX corners[4] = {{left, top, z, rhw, 0, 0, u0, v0},
                              {right, top, z, rhw, 0, 0, u1, v0},
                              {right, bottom, z, rhw, 0, 0, u1, v1},
                              {left, bottom, z, rhw, 0, 0, u0, v1}};
    // Four of the twelve cases distort the quad; the other eight leave it screen-aligned.
    switch (random.Below(12)) {
    case 0:
        corners[2].sx += random.Between(-3, 3); // not a rectangle
        break;
    case 1:
        corners[3].rhw *= 2; // perspective
        break;
    case 2: { // rotated a little
        const float turn = random.Between(-0.3f, 0.3f);
        for (D3DTLVERTEX& v : corners) {
            const float x = v.sx - left, y = v.sy - top;
            // Rotation about the top-left corner by turn radians, up to about 17 degrees either
            // way.
            v.sx = left + x * std::cos(turn) - y * std::sin(turn);
            v.sy = top + x * std::sin(turn) + y * std::cos(turn);
        }
        break;
    }
    case 3:
        std::swap(corners[1].tu, corners[3].tu); // u along both axes
        break;
    default:
        break;
    }
    std::vector<D3DTLVERTEX> ring(corners, corners + 4);
    // Any corner may come first, in either winding, and both draw because culling is off.
    std::rotate(ring.begin(), ring.begin() + random.Below(4), ring.end());
    if (random.Chance(50)) {
        std::reverse(ring.begin(), ring.end());
    }
    Colours(random, ring);
    switch (random.Below(5)) {
    case 0:
        draw.type = D3DPT_TRIANGLEFAN;
        draw.vertices = ring;
        break;
    case 1:
        draw.type = D3DPT_TRIANGLESTRIP;
        // Strip order 0, 1, 3, 2 makes the triangles (0, 1, 3) and (1, 3, 2), which cover the
        // quad.
        draw.vertices = {ring[0], ring[1], ring[3], ring[2]};
        break;
    case 2:
        draw.type = D3DPT_TRIANGLELIST;
        // Two explicit triangles, (0, 1, 2) and (0, 2, 3), the same as the fan's.
        draw.vertices = {ring[0], ring[1], ring[2], ring[0], ring[2], ring[3]};
        break;
    case 3:
        draw.type = D3DPT_TRIANGLELIST;
        draw.vertices = ring;
        // The same two triangles, given through indices over four shared vertices.
        draw.indices = {0, 1, 2, 2, 3, 0};
        break;
    default: // two halves over one box that overlap
        draw.type = D3DPT_TRIANGLELIST;
        // The triangles (0, 1, 3) and (0, 1, 2) share the edge 0-1, and the area both cover is
        // blended twice.
        draw.vertices = {ring[0], ring[1], ring[3], ring[0], ring[1], ring[2]};
        break;
    }
    // Only when rhw is 1, as the conversion to D3DLVERTEX drops it.
    if (rhw == 1.0f && random.Chance(25)) {
        draw.format = D3DFVF_LVERTEX;
    }
}

// Triangles of any shape, untextured or not.
void RandomTriangles(TRandom& random, TDraw& draw, int textureCount) {
    // Forty percent are textured; every corner's position, u and v is independent, so triangles of
    // every shape and winding come up.
    draw.texture = random.Chance(40) ? random.Below(textureCount) : -1;
    draw.type = D3DPT_TRIANGLELIST;
    // One to three triangles, all at depth 0.5 with rhw 1.
    const int count = 1 + random.Below(3);
    for (int i = 0; i < 3 * count; ++i) {
        draw.vertices.push_back(D3DTLVERTEX{Position(random, -10, kTargetWidth + 10),
                                            Position(random, -10, kTargetHeight + 10), 0.5f, 1, 0,
                                            0, random.Between(-1, 2), random.Between(-1, 2)});
    }
    Colours(random, draw.vertices);
}

// Short lines as text has them: mostly level, some sloped, steep or backwards.
void RandomLines(TRandom& random, TDraw& draw, int textureCount) {
    draw.texture = random.Chance(10) ? random.Below(textureCount) : -1;
    // In a strip the pairs chain together, so the line count is one less than the vertex count
    // rather than half of it.
    draw.type = random.Chance(80) ? D3DPT_LINELIST : D3DPT_LINESTRIP;
    // From 2 to 24 vertices, always an even number.
    const int count = 2 * (1 + random.Below(12));
    for (int i = 0; i < count; i += 2) {
        const float x = Position(random, -8, kTargetWidth + 2);
        const float y = Position(random, -4, kTargetHeight + 2);
        // Length runs from -4 to 14, so some lines go backwards and some are nearly points.
        const float length = Position(random, -4, 14);
        // Sixty percent are level; the others rise by up to 3 pixels, or up to 15 when scaled by
        // 5, which makes them steep.
        const float rise =
            random.Chance(60) ? 0.0f : Position(random, -3, 3) * (random.Chance(20) ? 5 : 1);
        draw.vertices.push_back(D3DTLVERTEX{x, y, 0.5f, 1, 0, 0, 0, 0});
        draw.vertices.push_back(D3DTLVERTEX{x + length, y + rise, 0.5f, 1, 0, 0, 1, 1});
    }
    Colours(random, draw.vertices);
    if (random.Chance(20)) {
        draw.format = D3DFVF_LVERTEX;
    }
}

std::vector<TDraw> RandomScene(TRandom& random, int textureCount) {
    // Six to eleven draws, each with its own full set of states.
    std::vector<TDraw> scene(6 + random.Below(6));
    for (TDraw& draw : scene) {
        RandomStates(random, draw);
        const int kind = random.Below(10);
        if (kind < 6) {
            RandomQuad(random, draw, textureCount);
        } else if (kind < 8) {
            RandomLines(random, draw, textureCount);
        } else {
            RandomTriangles(random, draw, textureCount);
        }
        if (draw.format == D3DFVF_LVERTEX) {
            draw.smallViewport = false; // the projection is of the whole target
        }
    }
    return scene;
}

// Nine target set-ups with 40 scenes each. One generator runs through them all, so every scene is
// different, and the fast-path counts are summed over all the fast passes.
TEST_F(FastPaths, RandomScenesGiveTheGeneralPathsBytes) {
    const TTargetFormat x8r8g8b8{"X8R8G8B8", Format(32, 0xFF0000, 0xFF00, 0xFF, 0)};
    const TTargetFormat a8r8g8b8{"A8R8G8B8", Format(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)};
    const TTargetFormat r5g6b5{"R5G6B5", Format(16, 0xF800, 0x07E0, 0x001F, 0)};
    const TTargetFormat x1r5g5b5{"X1R5G5B5", Format(16, 0x7C00, 0x03E0, 0x001F, 0)};
    const TTargetFormat a4r4g4b4{"A4R4G4B4", Format(16, 0x0F00, 0x00F0, 0x000F, 0xF000)};
    struct TSetUp {
        const TTargetFormat& target;
        bool halfPixelCentres;
        bool withDepth;
    };
    const TSetUp setUps[] = {
        {x8r8g8b8, false, false}, {x8r8g8b8, true, false}, {a8r8g8b8, false, false},
        {a8r8g8b8, true, false},  {r5g6b5, false, false},  {r5g6b5, true, false},
        {x1r5g5b5, false, false}, {a4r4g4b4, true, false}, {x8r8g8b8, false, true},
    };
    standin::TFastPathCounts taken;
    TRandom random(20240611);
    for (const TSetUp& setUp : setUps) {
        SCOPED_TRACE(testing::Message()
                     << setUp.target.name << (setUp.halfPixelCentres ? " +0.5" : "")
                     << (setUp.withDepth ? " depth" : ""));
        Open(setUp.target.format, setUp.halfPixelCentres, setUp.withDepth);
        ASSERT_FALSE(HasFatalFailure());
        for (int scene = 0; scene < 40; ++scene) {
            SCOPED_TRACE(scene);
            // Bytes only supplies the buffer size; every byte is then randomised, so blends start
            // from arbitrary colours.
            std::vector<std::uint8_t> background = Bytes();
            for (std::uint8_t& byte : background) {
                byte = static_cast<std::uint8_t>(random.Next());
            }
            const std::vector<TDraw> draws =
                RandomScene(random, static_cast<int>(mTextures.size()));
            std::vector<std::uint8_t> results[2];
            for (const bool fast : {true, false}) {
                // Repeats DrawBothWays' steps inline, adding the depth clear and summing counts
                // over every scene.
                standin::SetRasterFastPaths(fast);
                SetBytes(background);
                // Depth is cleared to 0.5 before each pass, under a full viewport, because Clear
                // with no rectangles clears only the viewport, which the last draw may have
                // shrunk.
                if (mDepth) {
                    D3DVIEWPORT7 all{0, 0, kTargetWidth, kTargetHeight, 0.0f, 1.0f};
                    ASSERT_EQ(mDevice->SetViewport(&all), D3D_OK);
                    ASSERT_EQ(mDevice->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.5f, 0), D3D_OK);
                }
                for (const TDraw& draw : draws) {
                    Replay(draw);
                    ASSERT_FALSE(HasFatalFailure());
                }
                results[fast ? 0 : 1] = Bytes();
                const standin::TFastPathCounts counts = standin::TakeFastPathCounts();
                if (fast) {
                    taken.texturedTriangles += counts.texturedTriangles;
                    taken.fills += counts.fills;
                    taken.lines += counts.lines;
                } else {
                    EXPECT_EQ(counts.texturedTriangles + counts.fills + counts.lines, 0u);
                }
            }
            // An ASSERT stops at the first scene that differs, so the trace names a single scene.
            ASSERT_EQ(FirstDifference(results[0], results[1]), results[0].size())
                << "fast and general paths differ at this byte";
        }
        Close();
    }
    // Far from all, as the fall-backs are drawn too, but many of each.
    EXPECT_GT(taken.texturedTriangles, 500u);
    EXPECT_GT(taken.fills, 100u);
    EXPECT_GT(taken.lines, 1000u);
}

// A draw with the engine's normal blending and bilinear filtering of texture 0 (16x16 A8R8G8B8).
TDraw Sprite(float left, float top, float size, D3DPRIMITIVETYPE type = D3DPT_TRIANGLEFAN) {
    // Only the listed states are set; others, such as the alpha test or the texture factor, stay
    // as the last draw left them unless the caller appends them.
    TDraw draw;
    draw.states = {{D3DRENDERSTATE_ALPHABLENDENABLE, TRUE},
                   {D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA},
                   {D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA},
                   {D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD},
                   {D3DRENDERSTATE_ZENABLE, D3DZB_FALSE}};
    draw.stages = {{D3DTSS_COLOROP, D3DTOP_MODULATE},   {D3DTSS_COLORARG1, D3DTA_TEXTURE},
                   {D3DTSS_COLORARG2, D3DTA_CURRENT},   {D3DTSS_ALPHAOP, D3DTOP_MODULATE},
                   {D3DTSS_ALPHAARG1, D3DTA_TEXTURE},   {D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
                   {D3DTSS_MAGFILTER, D3DTFG_LINEAR},   {D3DTSS_MINFILTER, D3DTFN_LINEAR},
                   {D3DTSS_MIPFILTER, D3DTFP_NONE},     {D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP},
                   {D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP}};
    draw.texture = 0;
    draw.type = type;
    const float right = left + size, bottom = top + size;
    // White at alpha 0xC0, so the blending shows.
    const D3DCOLOR c = 0xC0FFFFFF;
    // For lines: five level, untextured lines from left to right, one per row from top to top + 4.
    if (type == D3DPT_LINELIST) {
        draw.texture = -1;
        for (int i = 0; i < 5; ++i) {
            const float y = top + static_cast<float>(i);
            draw.vertices.push_back(D3DTLVERTEX{left, y, 0.5f, 1, c, 0, 0, 0});
            draw.vertices.push_back(D3DTLVERTEX{right, y, 0.5f, 1, c, 0, 0, 0});
        }
        return draw;
    }
    // Fan corners go top-left, top-right, bottom-right, bottom-left, with u and v from 0 to 1
    // across them.
    draw.vertices = {{left, top, 0.5f, 1, c, 0, 0, 0},
                     {right, top, 0.5f, 1, c, 0, 1, 0},
                     {right, bottom, 0.5f, 1, c, 0, 1, 1},
                     {left, bottom, 0.5f, 1, c, 0, 0, 1}};
    return draw;
}

void SetState(TDraw& draw, D3DRENDERSTATETYPE state, DWORD value) {
    // Appended after Sprite's entries, so it wins when Replay applies the list.
    draw.states.emplace_back(state, value);
}

void SetStage(TDraw& draw, D3DTEXTURESTAGESTATETYPE state, DWORD value) {
    draw.stages.emplace_back(state, value);
}

TEST_F(FastPaths, EachPrimitiveTakesItsPathOrFallsBack) {
    // expected holds texturedTriangles, fills and lines, in that order.
    struct TCase {
        const char* name;
        std::function<TDraw()> draw;
        standin::TFastPathCounts expected;
    };
    const TCase cases[] = {
        {"sprite", [] { return Sprite(8, 8, 16); }, {2, 0, 0}},
        {"sprite off the grid and enlarged", [] { return Sprite(8.3f, 7.61f, 37.5f); }, {2, 0, 0}},
        {"sprite as a strip",
         [] {
             TDraw draw = Sprite(8, 8, 16, D3DPT_TRIANGLESTRIP);
             // Strip order TL, TR, BL, BR, from the fan's TL, TR, BR, BL.
             std::swap(draw.vertices[2], draw.vertices[3]);
             return draw;
         },
         {2, 0, 0}},
        {"point-sampled, wrapped",
         [] {
             TDraw draw = Sprite(-4, 20, 30);
             SetStage(draw, D3DTSS_MAGFILTER, D3DTFG_POINT);
             SetStage(draw, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
             return draw;
         },
         {2, 0, 0}},
        {"fill",
         [] {
             TDraw draw = Sprite(3, 5, 40);
             draw.texture = -1;
             return draw;
         },
         {0, 2, 0}},
        {"flat fill of four colours",
         [] {
             TDraw draw = Sprite(3, 5, 40);
             draw.texture = -1;
             SetState(draw, D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT);
             for (int i = 0; i < 4; ++i) {
                 // The product wraps modulo 2^32: for i = 1, 2 × 0xFF102030 gives 0xFE204060. Flat
                 // shading gives each triangle one colour, so the four colours still make two
                 // fills.
                 draw.vertices[i].color = 0xFF102030u * static_cast<DWORD>(i + 1);
             }
             return draw;
         },
         {0, 2, 0}},
        {"lines", [] { return Sprite(2.5f, 30.5f, 9, D3DPT_LINELIST); }, {0, 0, 5}},
        {"bent out of square",
         [] {
             TDraw draw = Sprite(8, 8, 16);
             draw.vertices[1].sy += 1;
             draw.vertices[2].sx -= 1;
             draw.vertices[3].sx += 1;
             return draw;
         },
         {0, 0, 0}},
        {"in perspective",
         [] {
             TDraw draw = Sprite(8, 8, 16);
             draw.vertices[2].rhw = 0.5f;
             return draw;
         },
         {0, 0, 0}},
        {"depth-tested",
         [] {
             TDraw draw = Sprite(8, 8, 16);
             SetState(draw, D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);
             return draw;
         },
         {0, 0, 0}},
        {"Gouraud-shaded colours",
         [] {
             // The fan's triangles are (0, 1, 2) and (0, 2, 3), so only the second keeps one
             // colour throughout, hence one textured triangle.
             TDraw draw = Sprite(8, 8, 16);
             draw.vertices[1].color = 0xFF0000FF; // in the first triangle only
             return draw;
         },
         {1, 0, 0}},
        {"blend of two mip levels",
         [] {
             TDraw draw = Sprite(8, 8, 24);
             draw.texture = 4; // 64x64 with mips, so minified
             SetStage(draw, D3DTSS_MIPFILTER, D3DTFP_LINEAR);
             return draw;
         },
         {0, 0, 0}},
        {"one mip level",
         [] {
             TDraw draw = Sprite(8, 8, 16);
             draw.texture = 4;
             SetStage(draw, D3DTSS_MIPFILTER, D3DTFP_POINT);
             return draw;
         },
         {2, 0, 0}},
        {"two texel channels in one output",
         [] {
             TDraw draw = Sprite(8, 8, 16);
             SetStage(draw, D3DTSS_COLORARG2, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE);
             return draw;
         },
         {0, 0, 0}},
        {"shaded lines",
         [] {
             TDraw draw = Sprite(2.5f, 30.5f, 9, D3DPT_LINELIST);
             // Vertex 3 ends the second line, so that one line is shaded and the other four stay
             // on the fast path.
             draw.vertices[3].color = 0xFF000000;
             return draw;
         },
         {0, 0, 4}},
    };
    // Opened with depth, so the depth-tested case has a buffer to test against.
    Open(Format(32, 0xFF0000, 0xFF00, 0xFF, 0), false, true);
    ASSERT_FALSE(HasFatalFailure());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Discards the counts before each case, so only that case's draws are compared.
        standin::TakeFastPathCounts();
        Replay(c.draw());
        const standin::TFastPathCounts counts = standin::TakeFastPathCounts();
        EXPECT_EQ(counts.texturedTriangles, c.expected.texturedTriangles);
        EXPECT_EQ(counts.fills, c.expected.fills);
        EXPECT_EQ(counts.lines, c.expected.lines);
    }
}

// Sprites drawn opaque as the game's backgrounds and sprites are: a texture opaque but for a few
// translucent texels, and one without alpha, texel for pixel (pixel centres on texel centres) or
// enlarged. The blend kernels store
// runs of opaque colours as they are and blend the rest, and a texture drawn texel for pixel is
// read straight from its rows (without alpha: copied when nothing changes an opaque colour),
// which must all give the general path's bytes.
TEST_F(FastPaths, OpaqueSpritesGiveTheGeneralPathsBytes) {
    const TTargetFormat targets[] = {
        {"X8R8G8B8", Format(32, 0xFF0000, 0xFF00, 0xFF, 0)},
        {"A8R8G8B8", Format(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)},
        {"R5G6B5", Format(16, 0xF800, 0x07E0, 0x001F, 0)},
    };
    // Indices into kTextures.
    constexpr int kMostlyOpaque = 6;
    constexpr int kWithoutAlpha = 1; // 32 x 8
    struct TCase {
        const char* name;
        int texture;
        float left, top, width, height;
        DWORD filter;
        // The alpha test's comparison with 0x20, or 0 for none.
        DWORD alphaTest;
        bool additive;
    };
    const TCase cases[] = {
        {"texel for pixel", kMostlyOpaque, 2.5f, 1.5f, 64, 64, D3DTFG_POINT, 0, false},
        {"texel for pixel, alpha-tested", kMostlyOpaque, 2.5f, 1.5f, 64, 64, D3DTFG_POINT,
         D3DCMP_GREATER, false},
        {"enlarged and filtered", kMostlyOpaque, -5.5f, -3.25f, 80, 80, D3DTFG_LINEAR, 0, false},
        {"enlarged, alpha-tested", kMostlyOpaque, 0.5f, 1, 70, 70, D3DTFG_LINEAR, D3DCMP_GREATER,
         false},
        {"without alpha, texel for pixel", kWithoutAlpha, 4.5f, 6.5f, 32, 8, D3DTFG_POINT, 0,
         false},
        {"without alpha, texel for pixel, filtered", kWithoutAlpha, -3.5f, 49.5f, 32, 8,
         D3DTFG_LINEAR, 0, false},
        {"without alpha, alpha test keeping it", kWithoutAlpha, 4.5f, 6.5f, 32, 8, D3DTFG_POINT,
         D3DCMP_GREATER, false},
        {"without alpha, alpha test discarding it", kWithoutAlpha, 4.5f, 6.5f, 32, 8, D3DTFG_POINT,
         D3DCMP_LESS, false},
        {"without alpha, added", kWithoutAlpha, 4.5f, 6.5f, 32, 8, D3DTFG_POINT, 0, true},
        {"without alpha, enlarged", kWithoutAlpha, 5, 7, 48, 12, D3DTFG_POINT, 0, false},
    };
    TRandom random(5);
    for (const TTargetFormat& target : targets) {
        Open(target.format, false);
        ASSERT_FALSE(HasFatalFailure());
        for (const TCase& c : cases) {
            SCOPED_TRACE(testing::Message() << target.name << ", " << c.name);
            // Sprite makes a square whose side is the width; the bottom is moved to top + height
            // just below.
            TDraw draw = Sprite(c.left, c.top, c.width);
            draw.texture = c.texture;
            for (D3DTLVERTEX& vertex : draw.vertices) {
                // White vertices, so modulation leaves the texels unchanged.
                vertex.color = 0xFFFFFFFF;
            }
            draw.vertices[2].sy = draw.vertices[3].sy = c.top + c.height;
            SetStage(draw, D3DTSS_MAGFILTER, c.filter);
            // States stay from one draw to the next.
            SetState(draw, D3DRENDERSTATE_ALPHATESTENABLE, c.alphaTest != 0 ? TRUE : FALSE);
            if (c.alphaTest != 0) {
                SetState(draw, D3DRENDERSTATE_ALPHAFUNC, c.alphaTest);
                SetState(draw, D3DRENDERSTATE_ALPHAREF, 0x20);
            }
            if (c.additive) {
                // The destination factor becomes one, while Sprite keeps the source factor at
                // SRCALPHA.
                SetState(draw, D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
            }
            ExpectGeneralPathsBytes(draw, random);
            ASSERT_FALSE(HasFatalFailure());
        }
        Close();
    }
}

// A sprite drawn texel for pixel goes block by block: clear blocks the alpha test discards are
// skipped, opaque ones stored, the others blended. Under every alpha test, whatever it keeps.
TEST_F(FastPaths, SpritesUnderEachAlphaTestGiveTheGeneralPathsBytes) {
    const TTargetFormat targets[] = {
        {"X8R8G8B8", Format(32, 0xFF0000, 0xFF00, 0xFF, 0)},
        {"A8R8G8B8", Format(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)},
        {"R5G6B5", Format(16, 0xF800, 0x07E0, 0x001F, 0)},
    };
    // Appended after the seven kTextures, so this sprite sits at index 7 after every Open.
    const TTextureKind kSprite{64, 64, D3DX_SF_A8R8G8B8, false, false, true};
    const DWORD references[] = {0x00, 0x01, 0x80, 0xFF};
    // Columns: a whole number of blocks, and a few pixels after the last.
    const float widths[] = {64, 61};
    TRandom random(11);
    for (const TTargetFormat& target : targets) {
        Open(target.format, false);
        ASSERT_FALSE(HasFatalFailure());
        mTextures.push_back(MakeTexture(kSprite, random));
        // 8 comparisons × 4 references × 2 widths = 64 draws per format.
        for (const DWORD compare : kCompares) {
            for (const DWORD reference : references) {
                for (const float width : widths) {
                    SCOPED_TRACE(testing::Message()
                                 << target.name << ", comparison " << compare << ", reference "
                                 << reference << ", width " << width);
                    TDraw draw = Sprite(2.5f, 1.5f, 64);
                    draw.texture = static_cast<int>(mTextures.size()) - 1;
                    // The right edge and u are scaled together to keep one texel per pixel: a
                    // width of 61 ends at u = 61/64.
                    draw.vertices[1].sx = draw.vertices[2].sx = 2.5f + width;
                    draw.vertices[1].tu = draw.vertices[2].tu = width / 64;
                    // Fifty rows of texels, with v ending at 50/64, so the sprite's bottom rows
                    // are left out.
                    draw.vertices[2].sy = draw.vertices[3].sy = 1.5f + 50;
                    draw.vertices[2].tv = draw.vertices[3].tv = 50.0f / 64;
                    for (D3DTLVERTEX& vertex : draw.vertices) {
                        vertex.color = 0xFFFFFFFF;
                    }
                    SetStage(draw, D3DTSS_MAGFILTER, D3DTFG_POINT);
                    SetState(draw, D3DRENDERSTATE_ALPHATESTENABLE, TRUE);
                    SetState(draw, D3DRENDERSTATE_ALPHAFUNC, compare);
                    SetState(draw, D3DRENDERSTATE_ALPHAREF, reference);
                    ExpectGeneralPathsBytes(draw, random);
                    ASSERT_FALSE(HasFatalFailure());
                }
            }
        }
        Close();
    }
}

// Text's lines are drawn call after call in the same few colours, whose results the fast path
// keeps for the last few stage set-ups: the same colours under another set-up take that
// set-up's colour, and a set-up met again its own.
TEST_F(FastPaths, LinesOfOneColourTakeEachStageSetUpsColour) {
    // Five draws of five level lines each, 25 lines, all expected on the fast path.
    std::vector<TDraw> draws = {
        Sprite(2.5f, 4.5f, 9, D3DPT_LINELIST), Sprite(20.5f, 14.5f, 9, D3DPT_LINELIST),
        Sprite(30.5f, 24.5f, 9, D3DPT_LINELIST), Sprite(40.5f, 34.5f, 9, D3DPT_LINELIST),
        Sprite(50.5f, 44.5f, 9, D3DPT_LINELIST)};
    // Draws 1 and 4 share a texture-factor set-up, so draw 4 meets a set-up last used three draws
    // earlier; draws 0, 2 and 3 use Sprite's own.
    for (const int i : {1, 4}) {
        SetState(draws[i], D3DRENDERSTATE_TEXTUREFACTOR, 0xFF204080);
        SetStage(draws[i], D3DTSS_COLORARG1, D3DTA_TFACTOR);
    }
    // Draw 3 only sets the factor back to white, which its stage set-up (texture, current and
    // diffuse arguments) does not read.
    SetState(draws[3], D3DRENDERSTATE_TEXTUREFACTOR, 0xFFFFFFFF);
    Open(Format(32, 0xFF0000, 0xFF00, 0xFF, 0), false);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(DrawBothWays(std::vector<std::uint8_t>(Bytes().size(), 0x40), draws).lines, 25u);
}

// A line list as text sends it, but for the lines the level-line path must leave to the general
// path, which it does in the list's order: translucent colours over each other show the order.
TEST_F(FastPaths, LineListsMixingLevelLinesWithOthersGiveTheGeneralPathsBytes) {
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    struct TLine {
        float x0, y0, x1, y1;
        D3DCOLOR colour, colour1;
    };
    // A colour1 of 0 means both ends take colour, so an end in colour 0 cannot be requested.
    auto line = [](float x0, float y0, float x1, float y1, D3DCOLOR colour, D3DCOLOR colour1 = 0) {
        return TLine{x0, y0, x1, y1, colour, colour1};
    };
    // Translucent, so each line drawn over an earlier one shows which came later.
    constexpr D3DCOLOR kRed = 0x80FF2010, kBlue = 0x902040FF, kGreen = 0x6020FF40;
    struct TCase {
        const char* name;
        std::vector<TLine> lines;
        // Selects D3DSHADE_FLAT; otherwise Gouraud is used, under which ends of two colours shade.
        bool flat;
        // Lines either path counts as drawn by a fast path.
        std::uint64_t fast;
    };
    const TCase cases[] = {
        {"level, sloped across, level again",
         {line(2.25f, 10.25f, 30.75f, 10.25f, kRed), line(4, 6, 20, 14, kBlue),
          line(30.25f, 10.25f, 1.75f, 10.25f, kGreen), line(5, 11.5f, 9, 11.5f, kRed)},
         false,
         4},
        {"steep and backwards between level ones",
         {line(8, 2, 40, 2, kRed), line(12, 30, 11, 1, kBlue), line(9.5f, 3, 40, 3, kGreen)},
         false,
         3},
        {"shaded in the middle",
         {line(3, 20, 50, 20, kRed), line(3, 20, 50, 20, kRed, kBlue), line(3, 20, 50, 20, kGreen)},
         false,
         2},
        {"flat, ends of two colours",
         {line(3, 20, 50, 20, kRed, kBlue), line(60, 21, 2, 21, kBlue, kGreen)},
         true,
         2},
        {"outside what is drawn",
         {line(-2e6f, 5, 20, 5, kRed), line(4, 5, 3e6f, 5, kBlue),
          line(4, 1.5e6f, 30, 1.5e6f, kRed), line(6, 7, 30, 7, kGreen)},
         false,
         1},
        {"not a number, infinite",
         {line(kNan, 5, 20, 5, kRed), line(4, 6, kNan, 6, kRed), line(4, kNan, 20, kNan, kBlue),
          line(4, 8, kInfinity, 8, kGreen), line(-kInfinity, 9, 9, 9, kGreen),
          line(4, 10, 30, 10, kBlue)},
         false,
         1},
        {"no length", {line(7, 5, 7, 5, kRed), line(8.5f, 6, 8.5f, 6, kBlue)}, false, 0},
        {"off the target", {line(-30, -2, -3, -2, kRed), line(60, 70, 90, 70, kBlue)}, false, 2},
    };
    Open(Format(32, 0xFF0000, 0xFF00, 0xFF, 0), false);
    ASSERT_FALSE(HasFatalFailure());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Sprite supplies the states; its vertices are cleared to make room for the case's.
        TDraw draw = Sprite(0, 0, 1, D3DPT_LINELIST);
        SetState(draw, D3DRENDERSTATE_SHADEMODE, c.flat ? D3DSHADE_FLAT : D3DSHADE_GOURAUD);
        draw.vertices.clear();
        for (const TLine& l : c.lines) {
            draw.vertices.push_back(D3DTLVERTEX{l.x0, l.y0, 0.5f, 1, l.colour, 0, 0, 0});
            draw.vertices.push_back(
                D3DTLVERTEX{l.x1, l.y1, 0.5f, 1, l.colour1 != 0 ? l.colour1 : l.colour, 0, 0, 0});
        }
        // A vertex without a partner is no line.
        draw.vertices.push_back(D3DTLVERTEX{1, 1, 0.5f, 1, kRed, 0, 0, 0});
        // Every case runs on the same device over a 0x40 background; DrawBothWays checks the
        // bytes, and only the line count is checked here.
        EXPECT_EQ(DrawBothWays(std::vector<std::uint8_t>(Bytes().size(), 0x40), {draw}).lines,
                  c.fast);
    }
}

// Text drawn again as it was takes its runs from the line list drawn before; whatever changes
// its pixels makes it a list of its own, and what it only passes through (the alpha test, the
// blend) applies as it is now.
TEST_F(FastPaths, LineListsDrawnAgainGiveTheGeneralPathsBytes) {
    // Spans as text has them, with edge shades, and a vertex without a partner at the end. Its
    // states undo those the other draws change.
    TDraw text = Sprite(0, 0, 1, D3DPT_LINELIST);
    // The text draw resets the factor and the alpha test, which otherStage and the alpha-test case
    // change, so text replayed after them starts as it first did.
    SetState(text, D3DRENDERSTATE_TEXTUREFACTOR, 0xFFFFFFFF);
    SetState(text, D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
    text.vertices.clear();
    const D3DCOLOR shades[] = {0xFF302010, 0x40302010, 0x90302010};
    // 12 rows of 4 spans give 48 lines and 97 vertices; span s is s + 1 pixels long, and each row
    // shifts by row % 3, so row 4, span 2 runs from x = 17.25 to 20.25 at y = 46.25.
    for (int row = 0; row < 12; ++row) {
        for (int span = 0; span < 4; ++span) {
            // Partly outside the smaller viewport.
            const float x = 2.25f + static_cast<float>(span * 7 + row % 3);
            const float y = 42.25f + static_cast<float>(row);
            // Shades cycle with row + span, so neighbouring spans differ.
            const D3DCOLOR colour = shades[(row + span) % 3];
            // Every vertex has z 0.1 and rhw 0.5, so only positions and colours vary between
            // lines.
            text.vertices.push_back(D3DTLVERTEX{x, y, 0.1f, 0.5f, colour, 0, 0, 0});
            text.vertices.push_back(
                D3DTLVERTEX{x + static_cast<float>(1 + span), y, 0.1f, 0.5f, colour, 0, 0, 0});
        }
    }
    text.vertices.push_back(D3DTLVERTEX{3, 3, 0.1f, 0.5f, shades[0], 0, 0, 0});
    // Copies text and applies one change, leaving text itself as it was.
    const auto changed = [&text](const std::function<void(TDraw&)>& change) {
        TDraw draw = text;
        change(draw);
        return draw;
    };
    const TDraw otherStage = changed([](TDraw& draw) {
        SetState(draw, D3DRENDERSTATE_TEXTUREFACTOR, 0xFF204080);
        SetStage(draw, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    });
    TDraw twoColouredEnds = text;
    twoColouredEnds.vertices[9].color = 0xFF10E010;
    SetState(twoColouredEnds, D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT);
    struct TCase {
        const char* name;
        std::vector<TDraw> draws;
        // The expected keptLineLists: how many draws reuse the runs of the line list drawn before
        // them.
        std::uint64_t kept;
    };
    const TCase cases[] = {
        {"as it was", {text, text}, 1},
        {"a colour changed",
         {text, changed([](TDraw& draw) {
              draw.vertices[30].color = draw.vertices[31].color = 0x41302010;
          })},
         0},
        {"a span moved by a quarter pixel",
         {text, changed([](TDraw& draw) { draw.vertices[50].sx += 0.25f; })},
         0},
        {"another stage set-up", {text, otherStage}, 0},
        {"another stage set-up and back", {text, otherStage, text}, 1},
        {"a smaller viewport", {text, changed([](TDraw& draw) { draw.smallViewport = true; })}, 0},
        {"shaded after flat",
         {twoColouredEnds, changed([&](TDraw& draw) {
              draw.vertices = twoColouredEnds.vertices;
              SetState(draw, D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD);
          })},
         0},
        {"the alpha test discarding the shades",
         {text, changed([](TDraw& draw) {
              SetState(draw, D3DRENDERSTATE_ALPHATESTENABLE, TRUE);
              SetState(draw, D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATER);
              SetState(draw, D3DRENDERSTATE_ALPHAREF, 0x80);
          })},
         1},
        {"added",
         {text,
          changed([](TDraw& draw) { SetState(draw, D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE); })},
         1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A device of its own, which has kept no list yet.
        Open(Format(32, 0xFF0000, 0xFF00, 0xFF, 0), true);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(
            DrawBothWays(std::vector<std::uint8_t>(Bytes().size(), 0x60), c.draws).keptLineLists,
            c.kept);
        Close();
    }
}

// Quads (left, top, width, height in 256ths of a pixel) whose diagonal passes pixel centres at
// just the distance where the fast path's row-to-row stepping of its bound carries exactly:
// each half must keep its own pixels.
TEST_F(FastPaths, DiagonalsStepExactlyOntoTheirBounds) {
    // For example, the first quad has left 10964/256 = 42.828125, right (10964 + 5007)/256 =
    // 62.38671875, top 25.42578125 and bottom 35.1328125.
    const int quads[][4] = {
        {10964, 6509, 5007, 2485}, {9222, 4853, 3727, 1530}, {1648, 7325, 4267, 1490}};
    Open(Format(32, 0xFF0000, 0xFF00, 0xFF, 0), false);
    ASSERT_FALSE(HasFatalFailure());
    for (const auto& quad : quads) {
        for (const bool textured : {false, true}) {
            SCOPED_TRACE(testing::Message() << quad[0] << " " << quad[1] << " " << textured);
            // A Sprite of size 1 supplies the states and the vertex layout; the corners are then
            // set from the quad.
            TDraw draw = Sprite(quad[0] / 256.0f, quad[1] / 256.0f, 1);
            draw.vertices[1].sx = draw.vertices[2].sx = (quad[0] + quad[2]) / 256.0f;
            draw.vertices[2].sy = draw.vertices[3].sy = (quad[1] + quad[3]) / 256.0f;
            // Additive, so that a pixel drawn twice or missed shows, and each half in a colour
            // of its own (the fan's second and third vertices provoke them).
            SetState(draw, D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
            SetState(draw, D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT);
            draw.vertices[1].color = 0xFF402010;
            draw.vertices[2].color = 0xFF104020;
            draw.texture = textured ? 0 : -1;
            std::vector<std::uint8_t> results[2];
            for (const bool fast : {true, false}) {
                standin::SetRasterFastPaths(fast);
                // 72 × 56 × 4 = 16128 bytes, the size of the 32-bit target, all set to 0x20.
                SetBytes(std::vector<std::uint8_t>(kTargetWidth * kTargetHeight * 4, 0x20));
                Replay(draw);
                results[fast ? 0 : 1] = Bytes();
            }
            EXPECT_EQ(FirstDifference(results[0], results[1]), results[0].size());
            // Counts cover both passes, and the general pass adds none, so an untextured quad
            // gives two fills and a textured one none.
            EXPECT_EQ(standin::TakeFastPathCounts().fills, textured ? 0u : 2u);
        }
    }
}

} // namespace
