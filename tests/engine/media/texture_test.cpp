/*
 * Tests of textures drawn through the renderer on a windowed test display: key building, one
 * cached texture per key, render targets, remembering images that failed to load, retry after a
 * missing surface, blits, quad placement, flips, vertex colours, blend modes, a golden frame and
 * reload after device loss. Images are encoded in memory and served as files; the fixture's
 * display is opened by OpenDisplay or lazily by BeginFrame. A drawing test opens a frame and a 2-D
 * block with BeginFrame, draws, and closes both with EndFrame, which returns the screen contents;
 * Covered then reduces that image to the box of drawn pixels.
 */
#include "engine/core/assetmanager.h"
#include "engine/core/filesave.h"
#include "engine/core/knownfiles.h"
#include "engine/media/texture.h"
#include "tests/engine/media/texture_fixture.h"
#include "tests/fixtures/readerfiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

using texture_test::SolidJpeg;
using texture_test::SolidPng;
using texture_test::TBytes;
using texture_test::TPngImage;

// An RGBA PNG whose pixel (x, y) is pixel(x, y) as 0xAARRGGBB.
template <class Pixel>
TBytes PatternPng(int width, int height, Pixel pixel) {
    // Rows are built pixel by pixel from the callback, so this suits small images; the fixture's
    // SolidPng is the faster choice for uniform ones.
    TPngImage params;
    params.width = width;
    params.height = height;
    params.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t argb = pixel(x, y);
            // Unpacks 0xAARRGGBB into the file's R, G, B, A byte order: 0xFF102030 becomes 10 20
            // 30 FF.
            params.rows.insert(params.rows.end(),
                               {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                                static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 24)});
        }
    }
    return texture_test::EncodePng(params);
}

class TextureTest : public texture_test::TTextureTest {
protected:
    // Counts occurrences of part in text; the search resumes one past each match, so overlapping
    // matches are counted too.
    static std::size_t Count(const std::string& text, const std::string& part) {
        std::size_t count = 0;
        for (std::size_t at = text.find(part); at != std::string::npos;
             at = text.find(part, at + 1)) {
            ++count;
        }
        return count;
    }

    void SetUp() override {
        TTextureTest::SetUp();
        // Each test gets a fresh asset manager, so textures cached by one test are not found by
        // the next.
        SetAssetManager(&mAssets);
    }

    void TearDown() override {
        TTextureTest::TearDown();
        SetAssetManager(nullptr);
    }

    // An 800 x 600 display cleared to `background`, a frame and a 2-D block open.
    TRenderer& BeginFrame(D3DCOLOR background = 0xFF000000) {
        // Opens the 800 × 600 display only if no renderer exists yet, so successive frames reuse
        // the same display.
        if (TRenderer::Existing() == nullptr) {
            OpenDisplay(32, 800, 600);
        }
        TRenderer& renderer = *TRenderer::Instance();
        EXPECT_TRUE(renderer.BeginDraw(0));
        // Cleared inside the frame so every frame starts from the same background.
        Data().mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0);
        EXPECT_TRUE(renderer.Begin2d());
        return renderer;
    }

    // Closes the 2-D block and the frame opened by BeginFrame, in reverse order, then reads the
    // screen target.
    standin::TScreenImage EndFrame() {
        TRenderer& renderer = *TRenderer::Instance();
        renderer.End2d();
        renderer.EndDraw(0);
        return standin::ReadSurface(Data().mScreenTarget);
    }

    static uint32_t At(const standin::TScreenImage& image, int x, int y) {
        // Drops the alpha byte, so comparisons use 0xRRGGBB only.
        return image.pixels[static_cast<size_t>(y) * image.width + x] & 0xFFFFFFu;
    }

    // The bounding box of the pixels that are not `background`.
    static TRect Covered(const standin::TScreenImage& image, uint32_t background = 0) {
        // Starts as an inverted box (left at the width, right at 0); if no pixel differs it stays
        // so, and tests read right == 0 as nothing drawn.
        TRect box{image.width, image.height, 0, 0};
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                if (At(image, x, y) != background) {
                    box.left = std::min(box.left, x);
                    box.top = std::min(box.top, y);
                    box.right = std::max(box.right, x + 1);
                    box.bottom = std::max(box.bottom, y + 1);
                }
            }
        }
        return box;
    }

    TAssetManager mAssets;
};

TEST_F(TextureTest, Keys) {
    struct TCase {
        str key;
        const char* want;
    };
    for (const TCase& c : {
             // Backslashes become forward slashes; the options add ":a", ":m" or ":s" before the
             // ":tex" suffix, as the cases below show.
             TCase{TTexture::MakeKey("gfx\\a.png", false, false, false), "gfx/a.png:tex"},
             TCase{TTexture::MakeKey("a\\b\\c.png?mipmap", false, false, false),
                   "a/b/c.png?mipmap:tex"},
             TCase{TTexture::MakeKey("a.png", true, false, false), "a.png:a:tex"},
             TCase{TTexture::MakeKey("a.png", true, true, false), "a.png:a:m:tex"},
             TCase{TTexture::MakeKey("a.png", false, false, true), "a.png:s:tex"},
             TCase{TTexture::MakeMaskedKey("a.png", "m.png", true, false), "a.png:m.png:m:tex"},
             TCase{TTexture::MakeTargetKey(reinterpret_cast<const TTexture*>(0x1A2B3C)),
                   "1a2b3c:tex:r"},
             // The whole address, not its low 32 bits.
             TCase{TTexture::MakeTargetKey(reinterpret_cast<const TTexture*>(0x7F0012345678)),
                   "7f0012345678:tex:r"},
         }) {
        EXPECT_EQ(c.key, c.want);
    }
}

TEST_F(TextureTest, OneTexturePerKeyWhileItLives) {
    OpenDisplay();
    AddFile("gfx/a.png", SolidPng(8, 8, {255, 0, 0}));
    TTexturePtr first = TTexture::Get("gfx/a.png");
    ASSERT_TRUE(first);
    // The backslash path builds the same key, so the cached texture comes back rather than a new
    // one.
    EXPECT_EQ(TTexture::Get("gfx\\a.png"), first);
    EXPECT_EQ(TTexture::Find("gfx/a.png:tex"), first);
    // Another option is another texture.
    TTexturePtr alpha = TTexture::Get("gfx/a.png", TTexture::kForceAlpha);
    ASSERT_TRUE(alpha);
    EXPECT_NE(alpha, first);
    EXPECT_TRUE(alpha->HasAlpha());
    EXPECT_EQ(TTexture::Find("gfx/a.png:a:tex"), alpha);

    // The file is gone: a living texture is still found, a new request reads the file again.
    RemoveFile("gfx/a.png");
    // The cache still holds the living texture, so no file read is needed.
    EXPECT_EQ(TTexture::Get("gfx/a.png"), first);
    first.reset();
    // Once the last reference is dropped the texture leaves the cache, and the new request fails
    // because the file is gone.
    EXPECT_FALSE(TTexture::Get("gfx/a.png"));

    AddFile("m.png", SolidPng(8, 8, {255, 255, 255}));
    AddFile("b.png", SolidPng(8, 8, {0, 0, 255}));
    TTexturePtr masked = TTexture::GetMasked("b.png", "m.png", TTexture::kMipMap);
    ASSERT_TRUE(masked);
    EXPECT_EQ(TTexture::Find("b.png:m.png:m:tex"), masked);
    TTexturePtr simple = TTexture::GetSimple("b.png");
    ASSERT_TRUE(simple);
    EXPECT_TRUE(simple->IsSimple());
    EXPECT_EQ(TTexture::Find("b.png:s:tex"), simple);
}

// A plain asset, registered where a texture's key could be.
struct TOtherAsset final : TAsset {};

TEST_F(TextureTest, RenderTargetKeysAndOtherAssets) {
    TAssetManager own;
    SetAssetManager(&own);
    // Without a display a target gets no data; its key goes all the same.
    EXPECT_FALSE(TTexture::CreateRenderTarget(64, 32, true));
    EXPECT_FALSE(own.HasEntries());
    OpenDisplay();
    TTexturePtr target = TTexture::CreateRenderTarget(64, 32, true);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->GetWidth(), 64);
    EXPECT_TRUE(target->HasAlpha());
    EXPECT_TRUE(own.HasEntries());
    target.reset();
    // Its key went with it.
    EXPECT_FALSE(own.HasEntries());

    boost::shared_ptr<TOtherAsset> other(new TOtherAsset);
    own.Add("script.lua:tex", other);
    // An asset that is not a texture under a texture-shaped key is not returned by Find.
    EXPECT_FALSE(TTexture::Find("script.lua:tex"));
    // Restores the fixture's manager before the local one goes out of scope.
    SetAssetManager(&mAssets);
}

TEST_F(TextureTest, AnImageThatFailedIsNotReadAgainInTheRun) {
    OpenDisplay();
    auto text = [](const TBytes& bytes) { return std::string(bytes.begin(), bytes.end()); };
    const std::string good = text(SolidPng(8, 8, {0, 255, 0}));
    // Cut inside its pixel data: no end chunk.
    const TBytes whole = SolidPng(64, 64, {1, 2, 3});
    // Keeping half the bytes of a 64 × 64 image cuts it inside the image data, so the end chunk is
    // absent.
    const std::string cut = text(TBytes(whole.begin(), whole.begin() + whole.size() / 2));
    struct TCase {
        const char* what;
        std::string file;
        // How the file is made; nothing for a missing one.
        std::function<void(const std::filesystem::path&)> make;
        // Asked for by this name (the cursor asks without an extension).
        std::string name;
        // The reader's one refusal line, when the file is refused.
        std::string refused;
    };
    // Two cases fail inside the texture loader (damaged and missing) and two are refused by the
    // image reader itself (an oversized sparse file and a FIFO).
    const TCase cases[] = {
        {"damaged", "gfx/cut.png",
         [&](const std::filesystem::path& at) { reader_files::MakeFile(at, cut); }, "gfx/cut.png",
         ""},
        {"missing", "gfx/none.png", nullptr, "gfx/none.png", ""},
        {"20 GB cursor", "cursor/cursor_def.png",
         [](const std::filesystem::path& at) { reader_files::MakeSparse(at, off_t{20} << 30); },
         "cursor/cursor_def",
         "LoadPngImage: cursor/cursor_def.png goes on past the 288 MB that are read; it is not "
         "read"},
        {"a FIFO", "gfx/pipe.jpg",
         [](const std::filesystem::path& at) { ::mkfifo(at.c_str(), 0600); }, "gfx/pipe.jpg",
         "LoadJpegImage: gfx/pipe.jpg is not a regular file; it is not read"},
    };
    using TAsk = std::function<TTexturePtr(const str&)>;
    const TAsk asks[] = {
        [](const str& name) { return TTexture::Get(name); },
        [](const str& name) { return TTexture::Get(name, TTexture::kForceAlpha); },
        [](const str& name) { return TTexture::Get(name, TTexture::kMipMap); },
        [](const str& name) { return TTexture::GetSimple(name); },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // An asset file, as the folder scan lists it.
        const std::filesystem::path at = mCommon.Path() / c.file;
        // Registers the file with the known-files list as a folder scan would, mapping the asset
        // name to its path on disk.
        auto list = [&] { KnownFiles()[str(c.file.c_str())] = TKnownFile{str(at.c_str())}; };
        std::filesystem::create_directories(at.parent_path());
        if (c.make) {
            c.make(at);
            list();
        }
        const std::size_t logged = LogText().size();
        // 50 rounds of four requests each; the log checks below show whether failures were
        // retried.
        for (int i = 0; i < 50; ++i) {
            for (const TAsk& ask : asks) {
                EXPECT_FALSE(ask(c.name.c_str()));
            }
        }
        // As the failure's line names it.
        const std::string failed =
            "TTexture: " + DiskPathOf(c.name.c_str()) + " could not be loaded";
        // An honest image there now is not looked for: what failed stays failed for the run.
        std::filesystem::remove(at);
        // A valid image now sits at the same path and is listed again.
        mCommon.Write(c.file, good);
        list();
        for (const TAsk& ask : asks) {
            EXPECT_FALSE(ask(c.name.c_str()));
        }
        // A file that failed to decode fails for options never asked before; a missing one was
        // never read, and is read now.
        const bool newKey = static_cast<bool>(
            TTexture::Get(c.name.c_str(), TTexture::kForceAlpha | TTexture::kMipMap));
        // True only for the missing case: a file never read can still load under a key not asked
        // before.
        EXPECT_EQ(newKey, c.make == nullptr);
        KnownFiles().erase(str(c.file.c_str()));

        const std::string log = LogText().substr(logged);
        // One line per key that failed, as before; a refused file is named by its reader alone,
        // once.
        if (c.refused.empty()) {
            // One failure line for each of the four keys; a decode failure adds a fifth for the
            // new force-alpha plus mipmap key, while the missing file's new key loaded.
            EXPECT_EQ(Count(log, failed), std::size(asks) + (newKey ? 0 : 1)) << log;
        } else {
            EXPECT_EQ(Count(log, failed), 0u) << log;
            // A reader refusal is logged once for all keys and repeats, with no texture failure
            // line.
            EXPECT_EQ(Count(log, c.refused), 1u) << log;
        }
    }
}

// A mask the reader refuses is named by it, once; the texture adds no line of its own.
TEST_F(TextureTest, ARefusedMaskIsNamedByItsReaderAlone) {
    OpenDisplay();
    AddFile("gfx/a.png", SolidPng(8, 8, {1, 2, 3}));
    const std::filesystem::path at = mCommon.Path() / "gfx" / "mask.png";
    std::filesystem::create_directories(at.parent_path());
    // A FIFO is not a regular file, so the PNG reader refuses it.
    ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
    KnownFiles()[str("gfx/mask.png")] = TKnownFile{str(at.c_str())};
    const std::size_t logged = LogText().size();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(TTexture::GetMasked("gfx/a.png", "gfx/mask.png"));
        EXPECT_FALSE(TTexture::GetMasked("gfx/a.png", "gfx/mask.png", TTexture::kMipMap));
    }
    KnownFiles().erase(str("gfx/mask.png"));
    const std::string log = LogText().substr(logged);
    // Six masked requests over two keys produce one reader line in total.
    EXPECT_EQ(Count(log, "LoadPngImage: gfx/mask.png is not a regular file; it is not read\r\n"),
              1u)
        << log;
    EXPECT_EQ(Count(log, "could not be loaded"), 0u) << log;
}

TEST_F(TextureTest, ATextureThatFoundNoSurfaceTriesAgain) {
    OpenDisplay();
    AddFile("gfx/a.png", SolidPng(8, 8, {255, 0, 0}));
    // The last argument stops the fault being cleared after one call; ClearFaults ends it.
    standin::SetFault(nullptr, "IDirectDraw7::CreateSurface", DDERR_OUTOFMEMORY, false);
    EXPECT_FALSE(TTexture::GetSimple("gfx/a.png"));
    standin::ClearFaults();
    // A surface failure is not remembered the way a failed decode is, so the next request builds
    // the texture.
    EXPECT_TRUE(TTexture::GetSimple("gfx/a.png"));
}

TEST_F(TextureTest, BlitOnlyOutsideFramesAndCutToTheImage) {
    OpenDisplay(32, 800, 600);
    AddFile("b.png", SolidPng(64, 32, {0, 255, 0}));
    TTexturePtr texture = TTexture::Get("b.png");
    ASSERT_TRUE(texture);
    TRenderer& renderer = *TRenderer::Instance();
    Data().mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);

    ASSERT_TRUE(renderer.BeginDraw(0));
    // A blit inside a frame draws nothing, so the covered box stays empty.
    texture->Blit(0, 0, nullptr, TTexturePtr());
    renderer.EndDraw(0);
    EXPECT_EQ(Covered(standin::ReadSurface(Data().mScreenTarget)).right, 0);

    // The source rectangle reaches past the 64 × 32 image on every side and is cut to it, so the
    // drawn box is 64 × 32 from (100, 50).
    const TRect source{-5, -5, 1000, 1000};
    texture->Blit(100, 50, &source, TTexturePtr());
    const TRect box = Covered(standin::ReadSurface(Data().mScreenTarget));
    EXPECT_EQ(box.left, 100);
    EXPECT_EQ(box.top, 50);
    EXPECT_EQ(box.right, 164);
    EXPECT_EQ(box.bottom, 82);

    // Into another texture.
    TTexturePtr target = TTexture::CreateRenderTarget(128, 128, false);
    ASSERT_TRUE(target);
    // Blitting at (10, 20) into a 128 × 128 target covers x 10–73 and y 20–51.
    texture->Blit(10, 20, nullptr, target);
    uint32_t* pixels = nullptr;
    int pitch = 0;
    ASSERT_TRUE(target->Lock(&pixels, &pitch));
    // The index treats pitch as a count of 32-bit pixels; (15, 25) is inside the blit and (5, 5)
    // is outside it.
    EXPECT_EQ(pixels[25 * pitch + 15] & 0xFFFFFFu, 0x00FF00u);
    EXPECT_EQ(pixels[5 * pitch + 5] & 0xFFFFFFu, 0u);
    target->Unlock();
}

TEST_F(TextureTest, QuadPlacement) {
    AddFile("w.png", SolidPng(100, 50, {255, 255, 255}));
    OpenDisplay(32, 800, 600);
    TTexturePtr texture = TTexture::Get("w.png");
    ASSERT_TRUE(texture);

    struct TCase {
        const char* name;
        uint32_t flags;
        TRect want;
    };
    for (const TCase& c : {
             // Without kUseOrigin the 100 × 50 quad is centred on (400, 300): 350–450 by 275–325.
             TCase{"centred", 0, TRect{350, 275, 450, 325}},
             TCase{"top-left at the position", TDrawSpec::kUseOrigin, TRect{400, 300, 500, 350}},
         }) {
        SCOPED_TRACE(c.name);
        BeginFrame();
        TDrawSpec params(TVec2(400, 300), 1.0f, 1.0f, c.flags);
        texture->Draw(params);
        const TRect box = Covered(EndFrame());
        EXPECT_EQ(box.left, c.want.left);
        EXPECT_EQ(box.top, c.want.top);
        EXPECT_EQ(box.right, c.want.right);
        EXPECT_EQ(box.bottom, c.want.bottom);
    }

    // Scale 2 doubles the quad around the position.
    BeginFrame();
    // Scale 2 makes the quad 200 × 100, still centred on (400, 300): 300–500 by 250–350.
    texture->DrawAt(400, 300, 1.0f, 2.0f, 0.0f, 0);
    const TRect box = Covered(EndFrame());
    EXPECT_EQ(box.left, 300);
    EXPECT_EQ(box.right, 500);
    EXPECT_EQ(box.top, 250);
    EXPECT_EQ(box.bottom, 350);
}

TEST_F(TextureTest, FlipsTurnTheImage) {
    // Red top-left quarter, the rest blue.
    AddFile("q.png", PatternPng(16, 16, [](int x, int y) {
                // Opaque red where x and y are both below 8, opaque blue elsewhere.
                return x < 8 && y < 8 ? 0xFFFF0000u : 0xFF0000FFu;
            }));
    OpenDisplay(32, 800, 600);
    TTexturePtr texture = TTexture::Get("q.png");
    ASSERT_TRUE(texture);
    struct TCase {
        uint32_t flags;
        int redX;
        int redY;
    };
    for (const TCase& c :
         {TCase{0, 0, 0}, TCase{TDrawSpec::kFlipX, 8, 0}, TCase{TDrawSpec::kFlipY, 0, 8},
          TCase{TDrawSpec::kFlipX | TDrawSpec::kFlipY, 8, 8}}) {
        SCOPED_TRACE(c.flags);
        TRenderer& renderer = BeginFrame();
        renderer.SetFiltering(0);
        // kUseOrigin puts the texture's top-left at (100, 100), so each 8 × 8 quarter is sampled
        // at its centre, 4 pixels in.
        TDrawSpec params(TVec2(100, 100), 1.0f, 1.0f, c.flags | TDrawSpec::kUseOrigin);
        texture->Draw(params);
        const standin::TScreenImage image = EndFrame();
        // redX and redY say where the red quarter lands after the flips, and the two pixels across
        // from it must be blue.
        EXPECT_EQ(At(image, 100 + c.redX + 4, 100 + c.redY + 4), 0xFF0000u);
        EXPECT_EQ(At(image, 100 + (8 - c.redX) + 4, 100 + c.redY + 4), 0x0000FFu);
        EXPECT_EQ(At(image, 100 + c.redX + 4, 100 + (8 - c.redY) + 4), 0x0000FFu);
    }
}

TEST_F(TextureTest, VertexBytes) {
    struct TCase {
        float alpha;
        float red;
        D3DCOLOR want;
    };
    for (const TCase& c : {TCase{1.0f, 1.0f, 0xFFFF0000u}, TCase{1.5f, 0.0f, 0xFF000000u},
                           TCase{-0.2f, 0.0f, 0x00000000u}, TCase{1.0f, 1.5f, 0xFF7E0000u},
                           TCase{std::nanf(""), 0.0f, 0x00000000u}}) {
        D3DLVERTEX vertices[4];
        TVec2 corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        BuildQuadVertices(TVec2(10, 20), vertices, corners, TVec2(0, 0), TVec2(1, 1), TMat3(),
                          c.alpha, TColor{c.red, 0, 0, 1});
        EXPECT_EQ(vertices[0].color, c.want) << c.alpha << " " << c.red;
        // Vertex 2 uses corner (1, 1), offset by the position (10, 20).
        EXPECT_EQ(vertices[2].x, 11.0f);
        EXPECT_EQ(vertices[2].y, 21.0f);
        // Vertex 1 is corner (1, 0), which gets texture coordinates (1, 0) from the (0, 0)–(1, 1)
        // range.
        EXPECT_EQ(vertices[1].tu, 1.0f);
        EXPECT_EQ(vertices[1].tv, 0.0f);
        EXPECT_EQ(vertices[3].specular, 0xFF000000u);
    }
}

TEST_F(TextureTest, BlendModeStaysForTheNextQuad) {
    AddFile("g.png", SolidPng(10, 10, {0, 128, 0}));
    OpenDisplay(32, 800, 600);
    TTexturePtr texture = TTexture::Get("g.png");
    ASSERT_TRUE(texture);
    BeginFrame(0xFF404040);
    TDrawSpec additive(TVec2(100, 100), 1.0f, 1.0f, 0);
    // Mode 2 is expected to add: green 0x80 on the grey 0x40 background gives 0x40C040.
    additive.mBlendMode = 2;
    texture->Draw(additive);
    TDrawSpec next(TVec2(200, 100), 1.0f, 1.0f, 0);
    // The second quad sets no mode, yet its expected pixel also shows addition, so the previous
    // mode stays in force.
    texture->Draw(next);
    const standin::TScreenImage image = EndFrame();
    EXPECT_EQ(At(image, 100, 100), 0x40C040u);
    EXPECT_EQ(At(image, 200, 100), 0x40C040u);
}

TEST_F(TextureTest, NothingDrawnOutsideA2dBlock) {
    AddFile("w.png", SolidPng(10, 10, {255, 255, 255}));
    OpenDisplay(32, 800, 600);
    TTexturePtr texture = TTexture::Get("w.png");
    TRenderer& renderer = *TRenderer::Instance();
    ASSERT_TRUE(renderer.BeginDraw(0));
    Data().mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    const std::size_t logged = LogText().size();
    // Drawn after BeginDraw but before Begin2d, so nothing should reach the screen.
    texture->DrawAt(100, 100, 1, 1, 0, 0);
    ASSERT_TRUE(renderer.Begin3d());
    texture->DrawAt(100, 100, 1, 1, 0, 0);
    renderer.End3d();
    renderer.EndDraw(0);
    EXPECT_EQ(Covered(standin::ReadSurface(Data().mScreenTarget)).right, 0);
    // An unchanged log size means the refused draws log nothing.
    EXPECT_EQ(LogText().size(), logged);
}

// PNG and JPEG sprites with flips, scale, rotation, alpha and each blend mode.
TEST_F(TextureTest, GoldenSprites) {
    AddFile("sprite.png", PatternPng(32, 32, [](int x, int y) {
                // Left half opaque, right half half-transparent; red and green rise with x and y,
                // blue fixed at 0x40.
                const uint32_t alpha = x < 16 ? 0xFFu : 0x80u;
                return alpha << 24 | static_cast<uint32_t>(x * 8) << 16 |
                       static_cast<uint32_t>(y * 8) << 8 | 0x40u;
            }));
    AddFile("photo.jpg", SolidJpeg(48, 24, 200, 60, 30));
    OpenDisplay(32, 800, 600);
    TTexturePtr sprite = TTexture::Get("sprite.png");
    TTexturePtr photo = TTexture::Get("photo.jpg");
    ASSERT_TRUE(sprite);
    ASSERT_TRUE(photo);
    TRenderer& renderer = BeginFrame(0xFF304050);
    renderer.SetFiltering(0);
    for (int mode = 0; mode < 5; ++mode) {
        // The five modes in columns 120 pixels apart, sprite at y 60 and the JPEG, drawn at 0.75,
        // at y 140.
        TDrawSpec params(TVec2(60.0f + 120.0f * static_cast<float>(mode), 60), 1.0f, 1.0f, 0);
        params.mBlendMode = mode;
        sprite->Draw(params);
        TDrawSpec jpeg(TVec2(60.0f + 120.0f * static_cast<float>(mode), 140), 0.75f, 1.0f, 0);
        jpeg.mBlendMode = mode;
        photo->Draw(jpeg);
    }
    renderer.SetBlendMode(0);
    renderer.SetFiltering(1);
    sprite->DrawAt(100, 300, 1.0f, 2.0f, 0.0f, TDrawSpec::kFlipX);
    sprite->DrawAt(250, 300, 0.5f, 1.5f, 0.0f, TDrawSpec::kFlipY);
    sprite->DrawAt(400, 300, 1.0f, 1.0f, std::numbers::pi_v<float> / 4.0f, 0);
    photo->DrawAt(550, 300, 1.0f, 3.0f, std::numbers::pi_v<float> / 6.0f,
                  TDrawSpec::kFlipX | TDrawSpec::kFlipY);
    TDrawSpec tinted(TVec2(700, 300), 1.0f, 1.0f, TDrawSpec::kUseSrcRect);
    tinted.mSrcRect = TRect{0, 0, 16, 16};
    tinted.mColor = TColor{0.5f, 1.0f, 1.0f, 1.0f};
    sprite->Draw(tinted);
    const standin::TScreenImage image = EndFrame();
    // Opaque half of the PNG in mode 1 at (180 - 16 + x, 60 - 16 + y): the texel itself.
    EXPECT_EQ(At(image, 180 - 16 + 3, 60 - 16 + 5), 0x182840u);
    // The JPEG in mode 1 drawn at alpha 0.75 still writes its colour (blending off).
    const uint32_t jpeg = At(image, 180, 140);
    // JPEG compression is lossy, so channels are allowed 3 either way.
    EXPECT_NEAR(static_cast<int>(jpeg >> 16), 200, 3);
    EXPECT_NEAR(static_cast<int>(jpeg >> 8 & 0xFF), 60, 3);
    // Background where nothing was drawn.
    EXPECT_EQ(At(image, 5, 590), 0x304050u);
    // Compares the whole frame with the stored golden image.
    ExpectGolden(image, "texture_sprites.png");
}

// After a scripted device loss every texture reloads from its file and the frame is the same.
TEST_F(TextureTest, TexturesReloadAfterADeviceLoss) {
    AddFile("sprite.png", PatternPng(32, 32, [](int x, int y) {
                return 0xFF000000u | static_cast<uint32_t>(x * 8) << 16 |
                       static_cast<uint32_t>(y * 8) << 8;
            }));
    OpenDisplay(32, 800, 600);
    TTexturePtr sprite = TTexture::Get("sprite.png");
    ASSERT_TRUE(sprite);
    auto frame = [&] {
        BeginFrame(0xFF101010);
        sprite->DrawAt(100, 100, 1.0f, 2.0f, 0.3f, 0);
        return EndFrame();
    };
    // The reference frame; three more frames before the loss mean the restored textures are
    // checked against a device already in use.
    const standin::TScreenImage before = frame();
    for (int i = 0; i < 3; ++i) {
        frame();
    }
    // Loses every surface and marks the handler lost, then Restore must rebuild them, including
    // the sprite's texture, from its file.
    standin::LoseAllSurfaces();
    TDxDisplayHandler& handler = TRenderer::Instance()->GetDisplayHandler();
    handler.MarkLost();
    handler.Restore();
    ASSERT_TRUE(handler.IsReady());
    const standin::TScreenImage after = frame();
    // Pixel-for-pixel equality shows the reloaded texture draws exactly as before.
    EXPECT_TRUE(before.pixels == after.pixels);
}

} // namespace
