// The textured fast path (d3dfastpath.h): the stage's tables, and a triangle or two drawn band
// of rows by band from per-column and per-row texel tables.
#include "platform/directx/d3dfastpath.h"
#include "platform/directx/d3drows.h"

#include <optional>

namespace standin::detail {

namespace {

// Runs of neighbouring texels shorter than this are read like the others.
constexpr int kMinStraight = 4;
// Texels worked out in one band of rows.
constexpr int kBandPixels = 4096;
// The shift in 0xAARRGGBB of red, green, blue and alpha.
constexpr int kOutputShift[4] = {16, 8, 0, 24};

// Scratch only grows: resizing it back up to a size it had before would zero it again, on every
// draw call, though every element read is written first.
template <typename T>
void AtLeast(std::vector<T>& scratch, std::size_t size) {
    // Never shrinks, so size() may exceed what the current draw needs; callers index only the
    // first `size` elements they asked for.
    if (scratch.size() < size) {
        scratch.resize(size);
    }
}

} // namespace

// Compares only the ops, arguments, factor and specular flag of the two states plus both vertex
// colours; fields of TPipeState outside these do not invalidate the stage tables.
bool SameStageKey(const TStageKey& a, const TStageKey& b) {
    const TPipeState& s = a.state;
    const TPipeState& t = b.state;
    return s.colourOp == t.colourOp && s.colourArg1 == t.colourArg1 &&
           s.colourArg2 == t.colourArg2 && s.alphaOp == t.alphaOp && s.alphaArg1 == t.alphaArg1 &&
           s.alphaArg2 == t.alphaArg2 && SameRgba(s.factor, t.factor) && s.specular == t.specular &&
           SameRgba(a.diffuse, b.diffuse) && SameRgba(a.specular, b.specular);
}

// Fills table[c][v] with output channel c of the general path's Combine for a texel whose four
// channels are all v. Because each output reads at most one texel channel, that entry is the
// output whenever the read channel holds v. It then classifies the stage as identity (every output
// is its own channel unchanged) or scaled (each output constant or Div255(v * scale) + add) for
// the span kernels. Returns at once when the key matches the one the tables were last made for.
void TFastPaths::MakeStageTables(const TRgba& diffuse, const TRgba& specular) {
    const TStageKey key{mPipe.State(), diffuse, specular};
    if (mScratch.stageValid && SameStageKey(mScratch.stageKey, key)) {
        return;
    }
    TStageTables& tables = mScratch.stage;
    for (int value = 0; value < 256; ++value) {
        // Feeding v on all four channels makes one Combine call serve every output channel at
        // once, whichever texel channel each reads.
        const TRgba out = mPipe.Combine(diffuse, specular, TRgba{value, value, value, value});
        const int channels[4] = {out.r, out.g, out.b, out.a};
        for (int c = 0; c < 4; ++c) {
            tables.table[c][value] = static_cast<std::uint32_t>(channels[c]) << kOutputShift[c];
        }
    }
    tables.identity = tables.scaled = true;
    for (int c = 0; c < 4; ++c) {
        const int read = mStageReads[c];
        // The position in 0xAARRGGBB of the texel channel output c reads, or 0 when it reads none.
        tables.shift[c] = read >= 0 ? kOutputShift[read] : 0;
        // A channel that reads no texel is a constant; one that reads its own may be a scale.
        tables.add[c] = read < 0 ? tables.table[c][0] >> kOutputShift[c] : 0;
        // For an output that reads its own channel, its value at texel 255 is the candidate scale;
        // e.g. 128 there makes the loop below check every v against Div255(v * 128).
        tables.scale[c] = read == c ? tables.table[c][255] >> kOutputShift[c] : 0;
        // `same` can hold only for an output reading its own channel; `scaled` also allows a
        // constant output, which passes with scale 0 and add as found above.
        bool same = read == c;
        bool scaled = read < 0 || read == c;
        for (std::uint32_t value = 0; value < 256; ++value) {
            const std::uint32_t out = tables.table[c][value];
            // Identity means each of the 256 entries returns v in place, e.g. table[0][200] == 200
            // << 16.
            same = same && out == value << kOutputShift[c];
            scaled = scaled && out == (Div255(value * tables.scale[c]) + tables.add[c])
                                          << kOutputShift[c];
        }
        // Both flags are ANDed over the four channels, so one output that fails clears them for
        // the whole stage.
        tables.identity = tables.identity && same;
        tables.scaled = tables.scaled && scaled;
    }
    // The key is stored only after all four tables are complete, so a later call never reuses
    // half-made tables.
    mScratch.stageKey = key;
    mScratch.stageValid = true;
}

// Builds the column and row texel axes for the box, picks point, 256ths or double bilinear
// filtering, and tries DrawStraight first. Otherwise it works bands of rows: runs from TPairRows,
// texels sampled per run or per band into scratch.texels, mapped through the stage tables into
// scratch.source, then written.
void TFastPaths::DrawTextured(const TTriangle* first, const TTriangle* second,
                              const TTrianglePlan& plan) {
    MakeStageTables(plan.diffuse, plan.specular);
    // The column axis is rebuilt below, so segments found for the previous axis must not be
    // reused.
    mSegmentsValid = false;
    const TSampler& sampler = mPipe.Sampler();
    const TSurface& level = sampler.Level(plan.level);
    const bool linear = plan.filter == D3DTFG_LINEAR;
    const TTriangle& box = *first;
    // Inclusive bounds: x0 = 10, x1 = 13 gives 4 columns. The second triangle's runs are also
    // indexed from box.x0.
    const int width = box.x1 - box.x0 + 1;
    TTexelAxis& columns = mScratch.columns;
    TTexelAxis& rows = mScratch.rows;
    columns.Build(box.x0, width, box.offset, plan.u, level.width, sampler.AddressU(), linear);
    rows.Build(box.y0, box.y1 - box.y0 + 1, box.offset, plan.v, level.height, sampler.AddressV(),
               linear);
    enum class TFilter { Point, Bilinear256, Bilinear };
    TFilter filter = TFilter::Point;
    // Bilinear filtering whose every weight is 0 gives the first texel of each pair, exactly.
    if (linear && !(columns.Zeros() && rows.Zeros())) {
        // Bilinear256 takes the integer kernels, which match the double arithmetic only when both
        // axes' weights are whole 256ths; otherwise the double path of BilinearAcross and
        // BilinearDown is used.
        filter = columns.Whole256() && rows.Whole256() ? TFilter::Bilinear256 : TFilter::Bilinear;
    }
    // Texel rows as 0xAARRGGBB words: 32-bit ARGB formats as they are, others decoded.
    const TPixelLayout& layout = level.layout;
    const bool plain = layout.bytes == 4 && layout.red == 0xFF0000 && layout.green == 0xFF00 &&
                       layout.blue == 0xFF && (layout.alpha == 0 || layout.alpha == 0xFF000000u);
    // For layouts without alpha bits, the texel readers are given 0xFF000000 as fill, making such
    // texels opaque; DrawStraight keys its opaque copy on fill being nonzero.
    const std::uint32_t fill = layout.alpha == 0 ? 0xFF000000u : 0u;
    const TPixelCodec* codec = plain ? nullptr : &CodecFor(layout);
    // Decoded rows are kept across draws for the same level object and dropped when another level
    // is drawn.
    if (mScratch.decodedLevel != &level) {
        mScratch.decodedLevel = &level;
        mScratch.decodedRow = {-1, -1};
    }
    // Returns texel row y as 0xAARRGGBB words: the level's own bytes when plain, else the row
    // decoded whole into slot 0 or 1. The second slot lets a top and a bottom row be held
    // together; a slot's pointer is overwritten once that slot decodes another row.
    auto texelRow = [&](int y, int slot) -> const std::uint8_t* {
        const std::uint8_t* raw = level.pixels.data() + static_cast<std::size_t>(level.pitch) *
                                                            static_cast<std::size_t>(y);
        if (codec == nullptr) {
            return raw;
        }
        std::vector<std::uint32_t>& row = mScratch.decoded[slot];
        if (mScratch.decodedRow[slot] != y) {
            AtLeast(row, level.width);
            for (DWORD x = 0; x < level.width; ++x) {
                row[x] = codec->Decode(ReadRaw(raw + x * layout.bytes, layout.bytes));
            }
            mScratch.decodedRow[slot] = y;
        }
        return reinterpret_cast<const std::uint8_t*>(row.data());
    };
    // A pixel the tables cannot give, as the general path works it out.
    auto exact = [&](const TTriangle& t, int x, int y) {
        const std::int64_t sx = t.CentreX(x);
        const std::int64_t sy = t.CentreY(y);
        const double la = static_cast<double>(t.edges[0].At(sx, sy)) * t.inverse;
        const double lb = static_cast<double>(t.edges[1].At(sx, sy)) * t.inverse;
        const double lc = static_cast<double>(t.edges[2].At(sx, sy)) * t.inverse;
        float attr[kAttributes];
        TextureAt(t, la, lb, lc, attr);
        return PackArgb(sampler.Sample(attr[kU], attr[kV], t.lod));
    };
    // The slot of the blends across texel row y, made unless kept; not slot `keep`.
    mScratch.acrossRow = {-1, -1};
    // Reuses a slot already holding row y; otherwise fills the slot other than `keep` (slot 0 when
    // keep is -1). The lower row is asked with the upper's slot as keep, so its blends survive:
    // upper in 0, lower goes to 1.
    auto across = [&](int y, int keep) {
        for (int slot = 0; slot < 2; ++slot) {
            if (mScratch.acrossRow[slot] == y) {
                return slot;
            }
        }
        const int slot = keep == 0 ? 1 : 0;
        std::vector<double>& blends = mScratch.across[slot];
        // Four doubles per box column.
        AtLeast(blends, static_cast<std::size_t>(width) * 4);
        BilinearAcross(texelRow(y, 0), fill, columns.First(), columns.Second(), columns.Weight(),
                       width, static_cast<std::size_t>(width), blends.data());
        mScratch.acrossRow[slot] = y;
        return slot;
    };
    // The filtered texels of `count` columns from box column `at` on box row `row`.
    auto sample = [&](int at, int count, int row, std::uint32_t* out) {
        if (filter == TFilter::Bilinear) {
            const int upper = across(rows.First()[row], -1);
            const int lower = across(rows.Second()[row], upper);
            BilinearDown(mScratch.across[upper].data() + at, mScratch.across[lower].data() + at,
                         static_cast<std::size_t>(width), rows.Weight()[row], fill, count, out);
            return;
        }
        // Point reads one texel row, so bottom aliases top.
        const std::uint8_t* top = texelRow(rows.First()[row], 0);
        const std::uint8_t* bottom =
            filter != TFilter::Point ? texelRow(rows.Second()[row], 1) : top;
        const int* first = columns.First() + at;
        const int* second = columns.Second() + at;
        const int rowWeight = rows.Weight256()[row];
        // Halves requires every column weight and this row's weight to be 128.
        const bool halves = columns.Halves() && rowWeight == 128;
        for (const TSegment& segment : Segments(at, count)) {
            std::uint32_t* to = out + (segment.at - at);
            const int* texel = first + (segment.at - at);
            // A straight segment reads consecutive texels from its first, so the kernel is given
            // rows already offset by that texel's byte position.
            if (segment.straight) {
                const std::size_t k = static_cast<std::size_t>(*texel) * 4;
                const TTexelRows texels{top + k, bottom + k, fill};
                if (filter == TFilter::Point) {
                    PointStraight(texels, segment.count, to);
                } else if (halves) {
                    HalvesStraight(texels, segment.count, to);
                } else {
                    Bilinear256Straight(texels, columns.Weight256() + segment.at, rowWeight,
                                        segment.count, to);
                }
                continue;
            }
            const TTexelRows texels{top, bottom, fill};
            const int* other = second + (segment.at - at);
            if (filter == TFilter::Point) {
                PointRow(texels, texel, segment.count, to);
            } else if (halves) {
                HalvesRow(texels, texel, other, segment.count, to);
            } else {
                Bilinear256Row(texels, texel, other, columns.Weight256() + segment.at, rowWeight,
                               segment.count, to);
            }
        }
    };
    const TStageTables& tables = mScratch.stage;
    // DrawStraight can only be attempted for point sampling from an undecoded 32-bit level; when
    // it draws, nothing below runs.
    if (DrawStraight(first, second, level, fill, codec == nullptr && filter == TFilter::Point)) {
        return;
    }
    // Rows go in bands of about 16 KB of texels: each band's texels are all worked out before
    // any is read again, as reading a vector of them just written in other pieces stalls.
    const int band = std::max(1, std::min(box.y1 - box.y0 + 1, kBandPixels / width));
    const auto stride = static_cast<std::size_t>(width);
    // Each run has a row of its own there: two triangles' runs of a row may overlap.
    AtLeast(mScratch.texels, stride * static_cast<std::size_t>(2 * band));
    AtLeast(mScratch.source, stride * static_cast<std::size_t>(2 * band));
    std::vector<TRasterScratch::TBandRun>& bandRuns = mScratch.bandRuns;
    // Pixels whose coordinates are uncertain are worked out by their own triangle.
    TPairRows pair(*first, second, !columns.Uncertain().empty() || !rows.Uncertain().empty());
    for (int top = box.y0; top <= box.y1; top += band) {
        const int bottom = std::min(box.y1, top + band - 1);
        bandRuns.clear();
        for (int y = top; y <= bottom; ++y) {
            const TRowRuns runs = pair.Row(y);
            for (int r = 0; r < runs.count; ++r) {
                const TRowRuns::TRun& run = runs.runs[r];
                bandRuns.push_back(TRasterScratch::TBandRun{y, run.from, run.to - run.from + 1,
                                                            run.split, run.left, run.right});
            }
        }
        if (bandRuns.empty()) {
            continue;
        }
        // `uniform` needs every run to match the first run's columns and lie on a certain row, no
        // uncertain column among them, an undecoded level, and no double bilinear filtering, since
        // SampleBand reads level pixels raw and has only the integer kernels.
        const int at = bandRuns.front().from - box.x0;
        const int count = bandRuns.front().count;
        // Rows that all sample the same certain columns go segment by segment over the band.
        bool uniform = codec == nullptr && filter != TFilter::Bilinear;
        for (const TRasterScratch::TBandRun& run : bandRuns) {
            uniform = uniform && run.from - box.x0 == at && run.count == count &&
                      rows.Certain(run.y - box.y0);
        }
        for (int i : columns.Uncertain()) {
            uniform = uniform && (i < at || i >= at + count);
        }
        if (uniform) {
            // SampleBand writes run r at texels + stride * r + at, matching the per-run layout
            // used below.
            SampleBand(at, count, filter == TFilter::Point, fill, level);
        } else {
            for (std::size_t r = 0; r < bandRuns.size(); ++r) {
                const TRasterScratch::TBandRun& run = bandRuns[r];
                const int row = run.y - box.y0;
                const int runAt = run.from - box.x0;
                std::uint32_t* out = mScratch.texels.data() + stride * r;
                // A run's pixels before `split` belong to its left triangle; `exact` needs the
                // owning triangle's edges.
                auto owner = [&](int x) -> const TTriangle& {
                    return x < run.split ? *run.left : *run.right;
                };
                // A certain row is sampled by table and then has its uncertain columns recomputed;
                // an uncertain row is worked out pixel by pixel.
                if (rows.Certain(row)) {
                    sample(runAt, run.count, row, out + runAt);
                    for (int i : columns.Uncertain()) {
                        if (i >= runAt && i < runAt + run.count) {
                            out[i] = exact(owner(box.x0 + i), box.x0 + i, run.y);
                        }
                    }
                } else {
                    for (int x = run.from; x < run.from + run.count; ++x) {
                        out[x - box.x0] = exact(owner(x), x, run.y);
                    }
                }
            }
        }
        const std::uint32_t* colours = mScratch.texels.data();
        // Under an identity stage the texels are already the source colours, so the mapping is
        // skipped.
        if (!tables.identity) {
            // The band's rows whole when the runs fill them, else run by run.
            if (uniform && count == width) {
                MapChannels(tables, colours, count * static_cast<int>(bandRuns.size()),
                            mScratch.source.data());
            } else {
                for (std::size_t r = 0; r < bandRuns.size(); ++r) {
                    const std::size_t offset =
                        stride * r + static_cast<std::size_t>(bandRuns[r].from - box.x0);
                    MapChannels(tables, colours + offset, bandRuns[r].count,
                                mScratch.source.data() + offset);
                }
            }
            colours = mScratch.source.data();
        }
        // One run a row on rows one after another: all in one go.
        const TRasterScratch::TBandRun& head = bandRuns.front();
        // A single Rows write needs no alpha test to skip pixels and exactly one run on each row
        // from head.y to the last: runs on rows 10 to 13 pass with 4 runs, but a rowless gap
        // leaves 3 runs over 4 rows and falls to WriteRun.
        if (uniform && !mPipe.State().alphaTest &&
            bandRuns.back().y - head.y + 1 == static_cast<int>(bandRuns.size())) {
            mWriter.Rows(PixelAt(head.from, head.y), static_cast<std::size_t>(mTarget.pitch),
                         colours + at, stride, count, static_cast<int>(bandRuns.size()));
            continue;
        }
        for (std::size_t r = 0; r < bandRuns.size(); ++r) {
            const TRasterScratch::TBandRun& run = bandRuns[r];
            WriteRun(PixelAt(run.from, run.y),
                     colours + stride * r + static_cast<std::size_t>(run.from - box.x0), run.count);
        }
    }
}

// Copies texels straight to the target when the stage is the identity and both axes step one texel
// per pixel with every coordinate certain. Opaque texels go through CopyOpaque when the writer and
// alpha test leave opaque colours unchanged; others go through WriteRun. Returns false, having
// drawn nothing, when these do not hold.
bool TFastPaths::DrawStraight(const TTriangle* first, const TTriangle* second,
                              const TSurface& level, std::uint32_t fill, bool point) {
    // Texel for pixel: columns and rows each take the texels one after another, all certain,
    // and the stage passes the texel on as it is; then a pixel's source colour is its texel.
    const TTexelAxis& columns = mScratch.columns;
    const TTexelAxis& rows = mScratch.rows;
    // Straight(0) covering the whole count means every column and every row advances by exactly
    // one texel; a pitch divisible by 4 lets rows be addressed in words.
    if (!point || !mScratch.stage.identity || level.pitch % 4 != 0 ||
        columns.Straight(0) < columns.Count() || rows.Straight(0) < rows.Count()) {
        return false;
    }
    // Texels without alpha are opaque: stored as they are when the blend and the alpha test
    // leave such a colour unchanged; others go through the blend as their source colours.
    const bool opaque = fill != 0;
    if (opaque && !(mWriter.CopiesOpaque() && Passes(0xFF000000u))) {
        return false;
    }
    const TTriangle& box = *first;
    TPairRows pair(*first, second, false);
    // Maps screen x to texel column: with box.x0 = 20 and first texel 5, column0 is -15, and x =
    // 22 reads texel 7.
    const int column0 = columns.First()[0] - box.x0;
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    // When the pair lights a plain rectangle, its bounds are used directly; bounds with x0 > x1 or
    // y0 > y1 mean nothing is lit, which still counts as drawn.
    if (pair.Rectangle(&x0, &x1, &y0, &y1)) {
        // Every row the same run: the texel rows follow one another `stride` words apart.
        if (x0 > x1 || y0 > y1) {
            return true;
        }
        // Straight rows make target row y0 + k read texel row First()[y0 - box.y0] + k, stride
        // words further on.
        const auto stride = static_cast<std::size_t>(level.pitch) / 4;
        const std::uint32_t* source = reinterpret_cast<const std::uint32_t*>(level.pixels.data()) +
                                      stride * static_cast<std::size_t>(rows.First()[y0 - box.y0]) +
                                      (column0 + x0);
        const auto pitch = static_cast<std::size_t>(mTarget.pitch);
        if (!opaque) {
            WriteRows(PixelAt(x0, y0), pitch, source, stride, x1 - x0 + 1, y1 - y0 + 1);
            return true;
        }
        for (int y = y0; y <= y1; ++y) {
            mWriter.CopyOpaque(PixelAt(x0, y), source + stride * static_cast<std::size_t>(y - y0),
                               x1 - x0 + 1);
        }
        return true;
    }
    // Not a rectangle: each row's runs are copied from that row's own texel row.
    for (int y = box.y0; y <= box.y1; ++y) {
        const TRowRuns runs = pair.Row(y);
        if (runs.count == 0) {
            continue;
        }
        const auto* texels = reinterpret_cast<const std::uint32_t*>(
            level.pixels.data() + static_cast<std::size_t>(level.pitch) *
                                      static_cast<std::size_t>(rows.First()[y - box.y0]));
        for (int r = 0; r < runs.count; ++r) {
            const TRowRuns::TRun& run = runs.runs[r];
            const std::uint32_t* source = texels + (column0 + run.from);
            const int count = run.to - run.from + 1;
            if (opaque) {
                mWriter.CopyOpaque(PixelAt(run.from, y), source, count);
            } else {
                WriteRun(PixelAt(run.from, y), source, count);
            }
        }
    }
    return true;
}

// Requires every band run to cover the same certain columns on certain rows of an undecoded level.
// It records each run's two texel rows and row weight, then samples segment by segment, straight
// segments for all runs at once with the block kernels. Run r's texels land at texels + stride * r
// + column, with stride equal to the box width.
void TFastPaths::SampleBand(int at, int count, bool point, std::uint32_t fill,
                            const TSurface& level) {
    const TTexelAxis& columns = mScratch.columns;
    const TTexelAxis& rows = mScratch.rows;
    const std::vector<TRasterScratch::TBandRun>& runs = mScratch.bandRuns;
    const int n = static_cast<int>(runs.size());
    const auto stride = static_cast<std::size_t>(mScratch.columns.Count());
    std::vector<TTexelRows>& texelRows = mScratch.bandRows;
    std::vector<int>& weights = mScratch.bandWeights;
    texelRows.resize(runs.size());
    weights.resize(runs.size());
    bool halves = columns.Halves();
    const int y0 = runs.front().y - rows.Start();
    for (int r = 0; r < n; ++r) {
        // Runs keep their row offset from the first run, so this equals run.y - rows.Start().
        const int row = y0 + (runs[static_cast<std::size_t>(r)].y - runs.front().y);
        const std::uint8_t* pixels = level.pixels.data();
        const auto pitch = static_cast<std::size_t>(level.pitch);
        texelRows[r] =
            TTexelRows{pixels + pitch * static_cast<std::size_t>(rows.First()[row]),
                       pixels + pitch * static_cast<std::size_t>(rows.Second()[row]), fill};
        weights[r] = rows.Weight256()[row];
        // Halves for the band requires every row weight to be 128, not just some.
        halves = halves && weights[r] == 128;
    }
    std::vector<TTexelRows>& shifted = mScratch.bandShifted;
    shifted.resize(runs.size());
    std::uint32_t* out = mScratch.texels.data();
    for (const TSegment& segment : Segments(at, count)) {
        std::uint32_t* to = out + segment.at;
        const int* first = columns.First() + segment.at;
        if (segment.straight) {
            // Byte offset of the segment's first texel within each 32-bit texel row.
            const std::size_t k = static_cast<std::size_t>(*first) * 4;
            for (int r = 0; r < n; ++r) {
                shifted[r] = TTexelRows{texelRows[r].top + k, texelRows[r].bottom + k, fill};
            }
            if (point) {
                PointStraightBlock(shifted.data(), n, segment.count, to, stride);
            } else if (halves) {
                HalvesStraightBlock(shifted.data(), n, segment.count, to, stride);
            } else {
                Bilinear256StraightBlock(shifted.data(), weights.data(), n,
                                         columns.Weight256() + segment.at, segment.count, to,
                                         stride);
            }
            continue;
        }
        const int* second = columns.Second() + segment.at;
        // A non-straight halves segment is handled for all rows in one block call.
        if (!point && halves) {
            HalvesRowBlock(texelRows.data(), n, first, second, segment.count, to, stride);
            continue;
        }
        for (int r = 0; r < n; ++r) {
            std::uint32_t* line = to + stride * static_cast<std::size_t>(r);
            if (point) {
                PointRow(texelRows[r], first, segment.count, line);
            } else if (halves) {
                HalvesRow(texelRows[r], first, second, segment.count, line);
            } else {
                Bilinear256Row(texelRows[r], first, second, columns.Weight256() + segment.at,
                               weights[r], segment.count, line);
            }
        }
    }
}

// Splits columns at..at+count-1 into straight segments of at least kMinStraight consecutive texels
// and non-straight ones that run until a column starts such a straight run. For example, with
// Straight values 2 and 1 at offsets 0 and 1 and 8 at offset 2, a count of 10 gives {at, 2, false}
// then {at+2, 8, true}. The result is cached for the same at and count until DrawTextured clears
// it.
const std::vector<TFastPaths::TSegment>& TFastPaths::Segments(int at, int count) {
    std::vector<TSegment>& segments = mScratch.segments;
    if (mSegmentsValid && mSegmentsAt == at && mSegmentsCount == count) {
        return segments;
    }
    const TTexelAxis& columns = mScratch.columns;
    segments.clear();
    for (int i = 0; i < count;) {
        // A straight run is capped at the columns left, so near the end a run cut below
        // kMinStraight is read as non-straight.
        const int straight = std::min(columns.Straight(at + i), count - i);
        if (straight >= kMinStraight) {
            segments.push_back(TSegment{at + i, straight, true});
            i += straight;
            continue;
        }
        int end = i + 1;
        while (end < count && columns.Straight(at + end) < kMinStraight) {
            ++end;
        }
        segments.push_back(TSegment{at + i, end - i, false});
        i = end;
    }
    mSegmentsValid = true;
    mSegmentsAt = at;
    mSegmentsCount = count;
    return segments;
}

} // namespace standin::detail
