// Fast paths of the rasteriser for what the engine draws most: screen-aligned textured quads
// (sprites, text, backgrounds, particles), untextured fills and the short lines of text. Each is
// chosen per primitive and gives exactly the general path's bytes; a primitive it cannot prove
// that of (rotated or in perspective, a depth test, colours that vary, stage set-ups mixing two
// texel channels, a blend of two mip levels) is left to the general path.
//
// How the equality holds:
// - Coverage: each row's run of pixels is solved from the same integer edge functions the
//   general path tests pixel by pixel (d3drows.h), so the same pixels are lit. Two triangles of
//   a call are drawn row by row together (one run where their runs meet), the first's pixels of a
//   row before the second's, which is the general path's order for every pixel. Two that tile an
//   axis-aligned rectangle light the pixels whose centres it holds, row by row alike.
// - Colour: a colour equal at every vertex (or flat) interpolates to itself exactly, so the
//   stage's output is a fixed function of the texel: one table per channel, made by calling the
//   general path's own TPixelPipe::Combine for each of the 256 values.
// - Texture coordinates: on a triangle with axis-aligned legs, u equal along its vertical leg
//   and v along its horizontal one, and one w, u depends on the column alone and v on the row;
//   d3daxis.h finds the columns and rows whose coordinate the general path rounds to one float
//   whatever its rounding error, and the others are worked out pixel by pixel as it does.
// - Filtering and blending: the sampler's own axis arithmetic, its bilinear blend or integer
//   equivalents where that double arithmetic is exact (weights in 256ths) (d3dtexelrow.h), and
//   span kernels (d3dspan.h) equal to TPixelPipe::Blend.
// - Lines: a line's pixels are stepped as the general path steps them; the level lines of a
//   transformed list (text's spans) are read from its vertices with the general path's
//   arithmetic on the same values, and a list drawn again byte for byte under what else its
//   pixels depend on takes the runs it gave before.
// Selection, fills and lines are in d3dfastpath.cpp, textured triangles in d3dfasttexture.cpp.
// Not part of the Direct3D surface.
#pragma once

#include "platform/directx/d3daxis.h"
#include "platform/directx/d3dspan.h"
#include "platform/directx/d3dtexelrow.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace standin::detail {

// Whether drawing takes the fast paths (standin::SetRasterFastPaths).
bool FastPathsOn();

// What TPixelPipe::Combine reads besides the texel; the stage tables are made again only when
// it changes.
struct TStageKey {
    TPipeState state;
    TRgba diffuse;
    TRgba specular;
};
bool SameStageKey(const TStageKey& a, const TStageKey& b);

// The rasteriser's working memory, kept by the device between draw calls (TDevice3D::Scratch).
struct TRasterScratch {
    std::vector<TClipVertex> vertices;         // the draw call's, read into clip space
    std::vector<std::uint32_t> texels, source; // a band of rows' texels and source colours
    TTexelAxis columns, rows;
    TStageTables stage;
    TStageKey stageKey{};
    bool stageValid = false;
    // Texel rows of a format other than 32-bit ARGB, decoded, and which rows of which surface.
    std::array<std::vector<std::uint32_t>, 2> decoded;
    std::array<int, 2> decodedRow{};
    const TSurface* decodedLevel = nullptr;
    // Bilinear filtering's blends across texel rows (see BilinearAcross), for the box's columns,
    // and which texel rows they are.
    std::array<std::vector<double>, 2> across;
    std::array<int, 2> acrossRow{};
    std::vector<std::unique_ptr<TPixelCodec>> codecs; // one per layout met
    // How a run of box columns is read: runs of neighbouring texels and the columns between.
    struct TSegment {
        int at, count;
        bool straight;
    };
    std::vector<TSegment> segments;
    // The runs of a band of rows: row, first pixel, pixels, and whose pixels they are (those
    // before `split` are `left`'s).
    struct TBandRun {
        int y, from, count, split;
        const TTriangle* left;
        const TTriangle* right;
    };
    std::vector<TBandRun> bandRuns;
    // Per run of a band: its texel rows (and as read from a segment's first texel) and weight.
    std::vector<TTexelRows> bandRows, bandShifted;
    std::vector<int> bandWeights;
    // Which alphas the alpha test keeps, for the comparison and reference it was made for: the
    // engine sets one test for a whole run, so the table is made again only when that changes.
    std::array<bool, 256> alphaKeeps{};
    DWORD alphaFunc = 0, alphaRef = 0;
    bool alphaValid = false;
    // When the alphas kept are one range (every comparison but "not equal" and "never"): the
    // colours kept are those c with c - alphaLow <= alphaSpan, unsigned.
    bool alphaRange = false;
    std::uint32_t alphaLow = 0, alphaSpan = 0;
    // Colours of untextured lines by their vertex colours' floats, worked out under the stage
    // set-up of generation `generation` (0: none; each set-up kept in lineStages has one): text
    // draws its glyphs' colour and edge shades call after call.
    struct TLineColour {
        float attributes[kU];
        std::uint32_t colour;
        std::uint32_t generation;
        bool gouraud;
    };
    std::array<TLineColour, 128> lineColours{};
    // The same for the level lines of transformed line lists, by their vertices' colour and
    // specular words (the specular's alpha byte cut off, which nothing reads).
    struct TLevelColour {
        std::uint32_t diffuse, specular;
        std::uint32_t colour;
        std::uint32_t generation;
    };
    std::array<TLevelColour, 512> levelColours{};
    // The pixels of a level line: `count` from (left, y), in `colour`.
    struct TLevelRun {
        int y, left, count;
        std::uint32_t colour;
    };
    std::vector<TLevelRun> levelRuns; // those of the list being drawn
    // Line lists drawn whole by the level-line path and their runs, found again by their bytes
    // and everything else the runs depend on: text drawn again as it was costs its runs alone.
    // Lists of at most kLevelListVertices vertices (a batch of text's), in sets of
    // kLevelListWays by a hash of the list, the one used longest ago giving way (generation 0:
    // none): some 1.3 MB at the most.
    struct TLevelList {
        std::vector<D3DTLVERTEX> vertices;
        TScissor scissor;
        double offset;
        bool gouraud;
        std::uint32_t generation;
        std::uint64_t used;
        std::vector<TLevelRun> runs;
    };
    static constexpr std::size_t kLevelListVertices = 256;
    static constexpr std::size_t kLevelListWays = 4;
    std::array<TLevelList, 32 * kLevelListWays> levelLists{};
    std::uint64_t levelListClock = 0;
    // The last few stage set-ups lines were drawn under and their generations (0: none), as text
    // takes turns with the sprites around it; and the last generation given.
    struct TLineStage {
        TStageKey key;
        std::uint32_t generation;
    };
    std::array<TLineStage, 4> lineStages{};
    std::size_t nextLineStage = 0;
    std::uint32_t lineGeneration = 0;
};

// How a fast path draws one triangle.
struct TTrianglePlan {
    bool textured = false;
    // Untextured: the colour and whether the alpha test keeps it.
    std::uint32_t colour = 0;
    bool visible = false;
    // Textured: the stage's inputs, the level and filter, and the coordinates.
    TRgba diffuse{}, specular{};
    std::size_t level = 0;
    DWORD filter = 0;
    TLinearCoordinate u{}, v{};
};

// One draw call's fast paths, made by DrawVertexList while its surfaces are locked.
class TFastPaths {
public:
    TFastPaths(const TPixelPipe& pipe, TRasterScratch& scratch);
    TFastPaths(const TFastPaths&) = delete;
    TFastPaths& operator=(const TFastPaths&) = delete;
    ~TFastPaths();

    // Draws the triangle when a fast path gives the general path's pixels, or keeps it to draw
    // with the next; false leaves it to the general path, once the kept one is drawn.
    bool Triangle(const TTriangle& t);
    // Draws what is kept; at the end of a draw call.
    void Finish();

    // A line's pixels: when BeginLine accepts it, the caller passes each pixel the general path
    // would light to Plot, then calls EndLine; false leaves the line to the general path.
    bool BeginLine(const TScreenVertex& from, const TScreenVertex& to, const float* flat,
                   bool gouraud);
    void Plot(int x, int y) {
        if (y == mRunY && x == mRunX + mRunLength) {
            ++mRunLength;
            return;
        }
        FlushRun();
        mRunY = y, mRunX = x, mRunLength = 1;
    }
    // As Plot for `count` pixels from x on, left to right.
    void PlotRun(int x, int y, int count) {
        FlushRun();
        mRunY = y, mRunX = x, mRunLength = count;
    }
    void EndLine() { FlushRun(); }
    // Draws the lines of a transformed line list from vertex `at` on as long as they are level
    // and of one colour (the spans of text), straight from the vertices, and returns the first
    // vertex of the first line it leaves to the general path (one with no line after it when
    // it drew them all). `offset` is that of pixel centres, `gouraud` the shade mode's.
    DWORD LevelLines(const D3DTLVERTEX* vertices, DWORD count, DWORD at, const TScissor& scissor,
                     double offset, bool gouraud);

private:
    // A triangle kept for the next, with its own copy of what it points to.
    struct TKept {
        TTriangle triangle;
        TScreenVertex vertices[3];
        float flat[kAttributes];
        TTrianglePlan plan;
    };

    const TPixelCodec& CodecFor(const TPixelLayout& layout);
    bool Plan(const TTriangle& t, TTrianglePlan* plan) const;
    bool Pairs(const TTriangle& a, const TTrianglePlan& pa, const TTriangle& b,
               const TTrianglePlan& pb) const;
    // Draws one triangle, or two row by row.
    void Draw(const TTriangle* first, const TTriangle* second, const TTrianglePlan& plan);
    void DrawTextured(const TTriangle* first, const TTriangle* second, const TTrianglePlan& plan);
    void MakeStageTables(const TRgba& diffuse, const TRgba& specular);
    // A quad drawn texel for pixel from a 32-bit level whose stage passes texels on unchanged,
    // `point` when it is point-sampled (or its bilinear weights are all 0) from such a level:
    // each run of pixels reads its texel row as it is, with nothing to sample. False when it is
    // not such a quad.
    bool DrawStraight(const TTriangle* first, const TTriangle* second, const TSurface& level,
                      std::uint32_t fill, bool point);
    using TSegment = TRasterScratch::TSegment;
    // Samples `count` box columns from `at` on every run of the band (in scratch.bandRuns),
    // which all have them, with certain rows and columns; 32-bit ARGB level.
    void SampleBand(int at, int count, bool point, std::uint32_t fill, const TSurface& level);
    // The segments of `count` box columns from `at`, kept while rows repeat them.
    const std::vector<TSegment>& Segments(int at, int count);
    bool Passes(std::uint32_t argb) const { return mKeeps == nullptr || mKeeps[argb >> 24]; }
    void FlushRun();
    // The generation of the line colours of this call's stage set-up.
    std::uint32_t LineGeneration();
    // The kept list equal to the whole of this one, or null and the one to give way to it.
    TRasterScratch::TLevelList* FindLevelList(const D3DTLVERTEX* vertices, DWORD count,
                                              const TScissor& scissor, double offset, bool gouraud,
                                              TRasterScratch::TLevelList** free);
    // LevelLines' runs into mScratch.levelRuns, and where they stop.
    DWORD LevelRuns(const D3DTLVERTEX* vertices, DWORD count, DWORD at, const TScissor& scissor,
                    double offset, bool gouraud);
    void WriteLevelRuns(const std::vector<TRasterScratch::TLevelRun>& runs);
    // Writes a run of source colours, skipping those the alpha test discards.
    void WriteRun(std::uint8_t* out, const std::uint32_t* source, int count) const;
    // As WriteRun for `rows` runs: target rows `pitch` bytes apart, sources `stride` apart.
    void WriteRows(std::uint8_t* out, std::size_t pitch, const std::uint32_t* source,
                   std::size_t stride, int count, int rows) const;
    std::uint8_t* PixelAt(int x, int y) const {
        return mTarget.Row(static_cast<DWORD>(y)) +
               static_cast<std::size_t>(x) * mTarget.layout.bytes;
    }

    const TPixelPipe& mPipe;
    TRasterScratch& mScratch;
    TSurface& mTarget;
    TSpanWriter mWriter;
    // The texel channel each output of the stage reads (-1 none); false when one output reads
    // two, which only the general path draws.
    std::array<int, 4> mStageReads{};
    bool mStageFits = false;
    // The alpha test's table (in the scratch), or null when the test is off.
    const bool* mKeeps = nullptr;
    TKept mKept{};
    bool mHaveKept = false;
    bool mSegmentsValid = false;
    int mSegmentsAt = 0, mSegmentsCount = 0;
    std::uint64_t mTextured = 0, mFills = 0, mLines = 0, mKeptLineLists = 0;
    // The line being drawn: its colour (or none when the alpha test discards it), and the run;
    // the generation of this call's line colours once a line asked.
    std::uint32_t mLineGeneration = 0;
    bool mLineVisible = false;
    std::uint32_t mLineColour = 0;
    int mRunX = 0, mRunY = -1, mRunLength = 0;
};

} // namespace standin::detail
