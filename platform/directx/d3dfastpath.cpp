// The rasteriser's fast paths (d3dfastpath.h): their test controls, the choice of a path for
// each triangle and line, untextured fills and lines.
#include "platform/directx/d3dfastpath.h"
#include "platform/directx/d3drows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace standin {

// Sets the process-wide switch that FastPathsOn reads.
void SetRasterFastPaths(bool on) {
    detail::System().rasterFastPaths.store(on);
}

// Each counter is read and zeroed in one step, so every count is reported once; the four are not
// taken together, so one draw's counts can be split between two calls.
TFastPathCounts TakeFastPathCounts() {
    detail::TSystem& system = detail::System();
    TFastPathCounts counts;
    counts.texturedTriangles = system.fastTexturedTriangles.exchange(0);
    counts.fills = system.fastFills.exchange(0);
    counts.lines = system.fastLines.exchange(0);
    counts.keptLineLists = system.fastKeptLineLists.exchange(0);
    return counts;
}

} // namespace standin

namespace standin::detail {

namespace {

// w beyond these is left to the general path, far from underflow and overflow.
constexpr double kMinRhw = 0x1p-30;
constexpr double kMaxRhw = 0x1p30;
// Given to Combine as the third colour on every untextured draw here.
constexpr TRgba kWhite{255, 255, 255, 255};

// The texel channel (0-3 as red, green, blue, alpha) that stage argument `argument` reads for
// output channel `channel`, or -1 when it reads no texel.
int TexelChannel(DWORD argument, int channel) {
    // Any argument other than the texture, such as diffuse, reads no texel.
    if ((argument & D3DTA_SELECTMASK) != D3DTA_TEXTURE) {
        return -1;
    }
    // Alpha replicate reads alpha for every channel: the texture with alpha replicate gives 3 for
    // red.
    return (argument & D3DTA_ALPHAREPLICATE) != 0 ? 3 : channel;
}

// The texel channel an operation on two arguments reads for `channel`: -1 for none; false when
// it reads two different ones.
bool OperationChannel(DWORD op, DWORD arg1, DWORD arg2, int channel, int* out) {
    // SELECTARG2 ignores arg1 and SELECTARG1 ignores arg2, so the unused argument's channel does
    // not count.
    const int first = op != D3DTOP_SELECTARG2 ? TexelChannel(arg1, channel) : -1;
    const int second = op != D3DTOP_SELECTARG1 ? TexelChannel(arg2, channel) : -1;
    // Texture red against texture with alpha replicate gives 0 and 3, which one lookup per channel
    // cannot serve.
    if (first >= 0 && second >= 0 && first != second) {
        return false;
    }
    *out = first >= 0 ? first : second;
    return true;
}

// The constant colour of a primitive whose colour attributes do not vary; false if they do.
// Weights summing to one within a few ulps bring an equal value back to itself once rounded to
// float; infinities would not survive a zero weight.
bool ConstantColour(const float* a, const float* b, const float* c, const float* flat, bool gouraud,
                    TRgba* diffuse, TRgba* specular) {
    const float* colour = flat;
    if (gouraud) {
        // Attributes below kU are the colour ones; a Gouraud primitive needs each of them finite
        // and equal at all three vertices.
        for (int i = 0; i < kU; ++i) {
            if (!std::isfinite(a[i]) || a[i] != b[i] || a[i] != c[i]) {
                return false;
            }
        }
        // A flat primitive takes `flat` as given, without the finiteness check.
        colour = a;
    }
    *diffuse =
        TRgba{ToByte(colour[kR]), ToByte(colour[kG]), ToByte(colour[kB]), ToByte(colour[kA])};
    *specular = TRgba{ToByte(colour[kSR]), ToByte(colour[kSG]), ToByte(colour[kSB]), 255};
    return true;
}

} // namespace

// Defined here, where TRasterScratch is a complete type, so the delete runs its destructor.
void TRasterScratchDeleter::operator()(TRasterScratch* scratch) const {
    delete scratch;
}

// Made on first use and kept with the device, so the caches in it outlast each draw.
TRasterScratch& TDevice3D::Scratch() {
    if (!scratch) {
        scratch.reset(new TRasterScratch);
    }
    return *scratch;
}

bool FastPathsOn() {
    return System().rasterFastPaths.load(std::memory_order_relaxed);
}

TFastPaths::TFastPaths(const TPixelPipe& pipe, TRasterScratch& scratch)
    : mPipe(pipe), mScratch(scratch), mTarget(pipe.Target()),
      mWriter(pipe, CodecFor(pipe.Target().layout)) {
    // Works out which texel channel each output channel reads and whether one lookup per channel
    // suffices, then prepares the alpha test table; primitives then go through Triangle, BeginLine
    // or LevelLines, and the destructor adds this object's counts to the shared ones.
    const TPipeState& s = pipe.State();
    // All stay -1 when the colour operation is disabled; the alpha operation is then not examined
    // either.
    mStageReads = {-1, -1, -1, -1};
    mStageFits = true;
    if (s.colourOp != D3DTOP_DISABLE) {
        for (int c = 0; c < 3; ++c) {
            mStageFits = mStageFits && OperationChannel(s.colourOp, s.colourArg1, s.colourArg2, c,
                                                        &mStageReads[c]);
        }
        if (s.alphaOp != D3DTOP_DISABLE) {
            mStageFits = mStageFits &&
                         OperationChannel(s.alphaOp, s.alphaArg1, s.alphaArg2, 3, &mStageReads[3]);
        }
    }
    mScratch.decodedLevel = nullptr;
    if (s.alphaTest) {
        // The 256-entry table is rebuilt only when the function or reference differs from the last
        // one built in this scratch.
        if (!mScratch.alphaValid || mScratch.alphaFunc != s.alphaFunc ||
            mScratch.alphaRef != s.alphaRef) {
            for (std::uint32_t a = 0; a < 256; ++a) {
                mScratch.alphaKeeps[a] = Compare(s.alphaFunc, a, s.alphaRef);
            }
            mScratch.alphaFunc = s.alphaFunc;
            mScratch.alphaRef = s.alphaRef;
            mScratch.alphaValid = true;
            const auto& keeps = mScratch.alphaKeeps;
            // A kept set that is one unbroken range gets a range test: GREATEREQUAL against 128
            // keeps 128 to 255, so alphaLow is 128 << 24 and alphaSpan (127 << 24) | 0xFFFFFF.
            // NOTEQUAL keeps two ranges, and a function keeping nothing finds no first, so neither
            // gets one.
            const auto first = std::find(keeps.begin(), keeps.end(), true);
            const auto last = std::find(first, keeps.end(), false);
            mScratch.alphaRange =
                first != keeps.end() && std::find(last, keeps.end(), true) == keeps.end();
            if (mScratch.alphaRange) {
                const auto low = static_cast<std::uint32_t>(first - keeps.begin());
                const auto high = static_cast<std::uint32_t>(last - keeps.begin()) - 1;
                mScratch.alphaLow = low << 24;
                mScratch.alphaSpan = (high - low) << 24 | 0xFFFFFFu;
            }
        }
        // mKeeps stays null when there is no alpha test, which WriteRun and WriteRows check first.
        mKeeps = mScratch.alphaKeeps.data();
    }
}

// Counts gathered locally are added to the shared atomics once here instead of per primitive.
TFastPaths::~TFastPaths() {
    TSystem& system = System();
    if (mTextured != 0) {
        system.fastTexturedTriangles.fetch_add(mTextured, std::memory_order_relaxed);
    }
    if (mFills != 0) {
        system.fastFills.fetch_add(mFills, std::memory_order_relaxed);
    }
    if (mLines != 0) {
        system.fastLines.fetch_add(mLines, std::memory_order_relaxed);
    }
    if (mKeptLineLists != 0) {
        system.fastKeptLineLists.fetch_add(mKeptLineLists, std::memory_order_relaxed);
    }
}

const TPixelCodec& TFastPaths::CodecFor(const TPixelLayout& layout) {
    // A linear search by layout; each codec is made once per scratch and, held by pointer, keeps
    // its address as the vector grows.
    for (const auto& codec : mScratch.codecs) {
        if (codec->Layout() == layout) {
            return *codec;
        }
    }
    mScratch.codecs.push_back(std::make_unique<TPixelCodec>(layout));
    return *mScratch.codecs.back();
}

void TFastPaths::WriteRun(std::uint8_t* out, const std::uint32_t* source, int count) const {
    // Without an alpha test the whole span is written.
    if (mKeeps == nullptr) {
        mWriter.Span(out, source, count);
        return;
    }
    const std::size_t bytes = mWriter.Bytes();
    if (mScratch.alphaRange) {
        mWriter.SpanKept(out, source, count, mScratch.alphaLow, mScratch.alphaSpan);
        return;
    }
    const bool* keeps = mKeeps;
    // Otherwise each run of kept pixels, judged by the top byte of the source ARGB value, is
    // written on its own: alphas 0, 200, 200, 0 with only 200 kept give one span of two from
    // offset 1.
    for (int i = 0; i < count;) {
        while (i < count && !keeps[source[i] >> 24]) {
            ++i;
        }
        int end = i;
        while (end < count && keeps[source[end] >> 24]) {
            ++end;
        }
        if (end > i) {
            mWriter.Span(out + static_cast<std::size_t>(i) * bytes, source + i, end - i);
        }
        i = end;
    }
}

void TFastPaths::WriteRows(std::uint8_t* out, std::size_t pitch, const std::uint32_t* source,
                           std::size_t stride, int count, int rows) const {
    // The same three cases as WriteRun, for a block of rows at once.
    if (mKeeps == nullptr) {
        mWriter.Rows(out, pitch, source, stride, count, rows);
    } else if (mScratch.alphaRange) {
        mWriter.RowsKept(out, pitch, source, stride, count, rows, mScratch.alphaLow,
                         mScratch.alphaSpan);
    } else {
        for (int r = 0; r < rows; ++r) {
            WriteRun(out + pitch * static_cast<std::size_t>(r),
                     source + stride * static_cast<std::size_t>(r), count);
        }
    }
}

bool TFastPaths::Plan(const TTriangle& t, TTrianglePlan* plan) const {
    // Refuses what it cannot draw the same as the general path: depth testing, colours that vary,
    // a stage reading two texel channels, more than one texture level, differing or extreme rhw,
    // or a coordinate not linear along its axis.
    if (mPipe.State().depthTest) {
        return false;
    }
    if (!ConstantColour(t.v[0]->attr, t.v[1]->attr, t.v[2]->attr, t.flat, t.gouraud, &plan->diffuse,
                        &plan->specular)) {
        return false;
    }
    plan->textured = mPipe.Textured();
    if (!plan->textured) {
        // Colour and alpha-test result are worked out once for the whole triangle.
        plan->colour = PackArgb(mPipe.Combine(plan->diffuse, plan->specular, kWhite));
        plan->visible = Passes(plan->colour);
        return true;
    }
    if (!mStageFits || !mPipe.Sampler().SingleLevel(t.lod, &plan->level, &plan->filter)) {
        return false;
    }
    const double rhw = t.v[0]->rhw;
    // Equal rhw at every vertex means the perspective divide changes nothing across the triangle.
    if (t.v[1]->rhw != rhw || t.v[2]->rhw != rhw || !(std::fabs(rhw) >= kMinRhw) ||
        !(std::fabs(rhw) <= kMaxRhw)) {
        return false;
    }
    // u must follow the x positions alone and v the y positions alone.
    return CoordinateAlong(t, t.sx, kU, &plan->u) && CoordinateAlong(t, t.sy, kV, &plan->v);
}

bool TFastPaths::Pairs(const TTriangle& a, const TTrianglePlan& pa, const TTriangle& b,
                       const TTrianglePlan& pb) const {
    if (pa.textured != pb.textured) {
        return false;
    }
    // Untextured triangles pair when they fill the same colour with the same visibility.
    if (!pa.textured) {
        return pa.colour == pb.colour && pa.visible == pb.visible;
    }
    // One set of tables serves both.
    return a.x0 == b.x0 && a.x1 == b.x1 && a.y0 == b.y0 && a.y1 == b.y1 &&
           SameRgba(pa.diffuse, pb.diffuse) && SameRgba(pa.specular, pb.specular) &&
           pa.level == pb.level && pa.filter == pb.filter && pa.u == pb.u && pa.v == pb.v;
}

// Holds one planned triangle back, so the next one can be drawn with it when Pairs allows, as the
// two halves of a quad are.
bool TFastPaths::Triangle(const TTriangle& t) {
    TTrianglePlan plan;
    if (!Plan(t, &plan)) {
        // A held triangle is drawn before refusing, so the general path draws this one after it,
        // in order.
        Finish();
        return false;
    }
    // Counted as fast whether drawn now or held.
    ++(plan.textured ? mTextured : mFills);
    if (mHaveKept && Pairs(mKept.triangle, mKept.plan, t, plan)) {
        mHaveKept = false;
        Draw(&mKept.triangle, &t, plan);
        return true;
    }
    Finish();
    // The caller's vertices and flat attributes are copied, and the held triangle's pointers moved
    // onto the copies, since it is drawn after this call returns.
    for (int i = 0; i < 3; ++i) {
        mKept.vertices[i] = *t.v[i];
    }
    std::copy(t.flat, t.flat + kAttributes, mKept.flat);
    mKept.triangle = t;
    mKept.triangle.v[0] = &mKept.vertices[0];
    mKept.triangle.v[1] = &mKept.vertices[1];
    mKept.triangle.v[2] = &mKept.vertices[2];
    mKept.triangle.flat = mKept.flat;
    mKept.plan = plan;
    mHaveKept = true;
    return true;
}

void TFastPaths::Finish() {
    if (mHaveKept) {
        mHaveKept = false;
        Draw(&mKept.triangle, nullptr, mKept.plan);
    }
}

void TFastPaths::Draw(const TTriangle* first, const TTriangle* second, const TTrianglePlan& plan) {
    if (plan.textured) {
        DrawTextured(first, second, plan);
        return;
    }
    // An untextured plan whose colour fails the alpha test draws nothing.
    if (!plan.visible) {
        return;
    }
    TPairRows pair(*first, second, false);
    // Rows span both triangles; TPairRows gives each row's runs, whose ends are inclusive, hence
    // the + 1 below.
    int y0 = first->y0, y1 = first->y1;
    if (second != nullptr) {
        y0 = std::min(y0, second->y0);
        y1 = std::max(y1, second->y1);
    }
    for (int y = y0; y <= y1; ++y) {
        const TRowRuns row = pair.Row(y);
        for (int i = 0; i < row.count; ++i) {
            const TRowRuns::TRun& run = row.runs[i];
            mWriter.Fill(PixelAt(run.from, y), plan.colour, run.to - run.from + 1);
        }
    }
}

std::uint32_t TFastPaths::LineGeneration() {
    // Line colour caches are keyed by a generation per stage set-up: the same set-up seen again
    // finds its number in the ring of lineStages, and the colours cached under it still hold.
    const TStageKey key{mPipe.State(), TRgba{}, TRgba{}};
    for (const TRasterScratch::TLineStage& stage : mScratch.lineStages) {
        if (stage.generation != 0 && SameStageKey(stage.key, key)) {
            return stage.generation;
        }
    }
    // On wrap to 0 every cached entry is cleared and numbering restarts at 1, so an entry from
    // before cannot match a reused number; 0 marks an entry as empty.
    if (++mScratch.lineGeneration == 0) {
        for (TRasterScratch::TLineColour& entry : mScratch.lineColours) {
            entry.generation = 0;
        }
        for (TRasterScratch::TLevelColour& entry : mScratch.levelColours) {
            entry.generation = 0;
        }
        for (TRasterScratch::TLineStage& stage : mScratch.lineStages) {
            stage.generation = 0;
        }
        for (TRasterScratch::TLevelList& list : mScratch.levelLists) {
            list.generation = 0;
        }
        mScratch.lineGeneration = 1;
    }
    // Round robin: the next ring slot is overwritten, dropping the set-up stored longest ago.
    TRasterScratch::TLineStage& stage = mScratch.lineStages[mScratch.nextLineStage];
    mScratch.nextLineStage = (mScratch.nextLineStage + 1) % mScratch.lineStages.size();
    stage = TRasterScratch::TLineStage{key, mScratch.lineGeneration};
    return stage.generation;
}

bool TFastPaths::BeginLine(const TScreenVertex& from, const TScreenVertex& to, const float* flat,
                           bool gouraud) {
    if (mPipe.Textured() || mPipe.State().depthTest) {
        return false;
    }
    // Text draws its lines in a few colours over and over (a glyph's colour and its edge
    // shades): the same floats give the same colour under the same stage set-up, and a Gouraud
    // line whose ends have the same floats has that one colour.
    if (mLineGeneration == 0) {
        mLineGeneration = LineGeneration();
    }
    // A flat line's colour is `flat`; a Gouraud line's is its start vertex's, which its end must
    // equal.
    const float* colour = gouraud ? from.attr : flat;
    constexpr std::size_t kColourBytes = sizeof(float) * kU;
    std::uint32_t bits[kU];
    std::memcpy(bits, colour, kColourBytes);
    std::uint64_t hash = 0;
    for (const std::uint32_t word : bits) {
        hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
    }
    auto& lines = mScratch.lineColours;
    // The hash's top seven bits pick the entry, direct-mapped: a different colour landing there
    // replaces it.
    TRasterScratch::TLineColour& entry = lines[static_cast<std::size_t>(hash >> 57) % lines.size()];
    // A hit needs the same generation, shading and attribute bytes, and for Gouraud the end's
    // attributes equal too.
    const bool known = entry.generation == mLineGeneration && entry.gouraud == gouraud &&
                       std::memcmp(entry.attributes, colour, kColourBytes) == 0 &&
                       (!gouraud || std::memcmp(to.attr, colour, kColourBytes) == 0);
    if (!known) {
        TRgba diffuse{}, specular{};
        // `to` serves as second and third vertex, so the check compares the two ends.
        if (!ConstantColour(from.attr, to.attr, to.attr, flat, gouraud, &diffuse, &specular)) {
            return false;
        }
        std::memcpy(entry.attributes, colour, kColourBytes);
        entry.colour = PackArgb(mPipe.Combine(diffuse, specular, kWhite));
        entry.generation = mLineGeneration;
        entry.gouraud = gouraud;
    }
    mLineColour = entry.colour;
    mLineVisible = Passes(mLineColour);
    ++mLines;
    // A new line starts with no pending run.
    mRunLength = 0;
    mRunY = -1;
    return true;
}

// Draws vertex pairs as level lines from `at` on and answers where it stopped, for the general
// path to carry on from there; `at` unchanged means nothing was drawn.
DWORD TFastPaths::LevelLines(const D3DTLVERTEX* vertices, DWORD count, DWORD at,
                             const TScissor& scissor, double offset, bool gouraud) {
    if (mPipe.Textured() || mPipe.State().depthTest) {
        return at;
    }
    if (mLineGeneration == 0) {
        mLineGeneration = LineGeneration();
    }
    TRasterScratch::TLevelList* free = nullptr;
    // Only whole lists, from their first vertex and of at most kLevelListVertices, are looked up
    // and kept.
    if (at == 0 && count >= 2 && count <= TRasterScratch::kLevelListVertices) {
        if (const TRasterScratch::TLevelList* kept =
                FindLevelList(vertices, count, scissor, offset, gouraud, &free)) {
            WriteLevelRuns(kept->runs);
            mLines += count / 2;
            ++mKeptLineLists;
            // An odd last vertex is left over: count 7 answers 6.
            return count - count % 2;
        }
    }
    const DWORD end = LevelRuns(vertices, count, at, scissor, offset, gouraud);
    WriteLevelRuns(mScratch.levelRuns);
    mLines += (end - at) / 2;
    // Kept only when every pair was drawn: count 7 with end 6 gives 7 >= 7. The slot is the set's
    // least recently used one.
    if (free != nullptr && end + 1 >= count) {
        free->vertices.assign(vertices, vertices + count);
        free->scissor = scissor;
        free->offset = offset;
        free->gouraud = gouraud;
        free->generation = mLineGeneration;
        free->used = ++mScratch.levelListClock;
        free->runs = mScratch.levelRuns;
    }
    return end;
}

TRasterScratch::TLevelList* TFastPaths::FindLevelList(const D3DTLVERTEX* vertices, DWORD count,
                                                      const TScissor& scissor, double offset,
                                                      bool gouraud,
                                                      TRasterScratch::TLevelList** free) {
    // The set by a few of the list's vertices; a list found must then match in every byte.
    std::uint64_t hash = count;
    // The first four words of vertices 0, count / 2 and count - 1 feed the hash that chooses the
    // set.
    for (const DWORD i : {DWORD{0}, count / 2, count - 1}) {
        std::uint32_t words[4];
        std::memcpy(words, &vertices[i], sizeof words);
        for (const std::uint32_t word : words) {
            hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
        }
    }
    constexpr std::size_t kWays = TRasterScratch::kLevelListWays;
    const std::size_t sets = mScratch.levelLists.size() / kWays;
    // hash >> 32 modulo the number of sets picks a set of kWays neighbouring entries.
    TRasterScratch::TLevelList* set = &mScratch.levelLists[(hash >> 32) % sets * kWays];
    *free = set;
    for (std::size_t way = 0; way < kWays; ++way) {
        TRasterScratch::TLevelList& list = set[way];
        if (list.generation == mLineGeneration && list.vertices.size() == count &&
            list.gouraud == gouraud && list.offset == offset && list.scissor.left == scissor.left &&
            list.scissor.top == scissor.top && list.scissor.right == scissor.right &&
            list.scissor.bottom == scissor.bottom &&
            std::memcmp(list.vertices.data(), vertices, count * sizeof(D3DTLVERTEX)) == 0) {
            list.used = ++mScratch.levelListClock;
            return &list;
        }
        // Tracks the least recently used way, by the clock value of its last use, for the caller
        // to fill.
        if (list.used < (*free)->used) {
            *free = &list;
        }
    }
    return nullptr;
}

DWORD TFastPaths::LevelRuns(const D3DTLVERTEX* vertices, DWORD count, DWORD at,
                            const TScissor& scissor, double offset, bool gouraud) {
    auto& colours = mScratch.levelColours;
    auto& runs = mScratch.levelRuns;
    runs.clear();
    const std::uint32_t generation = mLineGeneration;
    constexpr auto kBound = static_cast<float>(kMaxScreen);
    // Stops at the first pair that is not a drawable level line or, for Gouraud, not one colour,
    // and answers that index.
    for (; at + 1 < count; at += 2) {
        const D3DTLVERTEX& a = vertices[at];
        const D3DTLVERTEX& b = vertices[at + 1];
        // What the general path reads as a level line of some length that it draws: finite and
        // within its bounds. A NaN fails every comparison.
        const bool forward = b.sx > a.sx;
        const float low = forward ? a.sx : b.sx;
        const float high = forward ? b.sx : a.sx;
        if (a.sy != b.sy || !(low < high) || !(low >= -kBound) || !(high <= kBound) ||
            !(std::fabs(a.sy) <= kBound) || !std::isfinite(a.sz) || !std::isfinite(b.sz)) {
            break;
        }
        // Flat lines take the first vertex's colour; Gouraud ones must have one colour. The
        // vertex colours are whole bytes, which the stage reads as they are.
        const std::uint32_t specular = a.specular & 0xFFFFFFu;
        if (gouraud && (b.color != a.color || (b.specular & 0xFFFFFFu) != specular)) {
            break;
        }
        // A direct-mapped cache keyed by the two colour words, valid for the current generation
        // only.
        const std::uint32_t hash = a.color * 0x9E3779B1u + specular * 0x85EBCA77u;
        TRasterScratch::TLevelColour& entry = colours[(hash >> 23) % colours.size()];
        if (entry.generation != generation || entry.diffuse != a.color ||
            entry.specular != specular) {
            // D3DCOLOR packs alpha in bits 24-31, red 16-23, green 8-15 and blue 0-7.
            const TRgba diffuse{static_cast<int>(a.color >> 16 & 0xFF),
                                static_cast<int>(a.color >> 8 & 0xFF),
                                static_cast<int>(a.color & 0xFF), static_cast<int>(a.color >> 24)};
            const TRgba highlight{static_cast<int>(specular >> 16),
                                  static_cast<int>(specular >> 8 & 0xFF),
                                  static_cast<int>(specular & 0xFF), 255};
            entry = TRasterScratch::TLevelColour{
                a.color, specular, PackArgb(mPipe.Combine(diffuse, highlight, kWhite)), generation};
        }
        // The general path's pixels: from the left end's centre up to (not including) the right
        // end's, on the row whose centre is nearest.
        const std::int64_t y = FloorToInt(static_cast<double>(a.sy) - offset + 0.5);
        // Columns: low 2.5 and high 6.5 with offset 0 give 3 and 7, so pixels 3 to 6, a run of 4,
        // before clipping to the scissor.
        const std::int64_t left =
            std::max<std::int64_t>(CeilToInt(static_cast<double>(low) - offset), scissor.left);
        const std::int64_t right =
            std::min<std::int64_t>(CeilToInt(static_cast<double>(high) - offset), scissor.right);
        // A line wholly outside the scissor adds no run but still counts as drawn.
        if (y >= scissor.top && y < scissor.bottom && left < right) {
            runs.push_back(TRasterScratch::TLevelRun{static_cast<int>(y), static_cast<int>(left),
                                                     static_cast<int>(right - left), entry.colour});
        }
    }
    return at;
}

void TFastPaths::WriteLevelRuns(const std::vector<TRasterScratch::TLevelRun>& runs) {
    for (const TRasterScratch::TLevelRun& run : runs) {
        // Visibility is judged per run, since the runs of one list can have different colours.
        if (Passes(run.colour)) {
            mWriter.Fill(PixelAt(run.left, run.y), run.colour, run.count);
        }
    }
}

void TFastPaths::FlushRun() {
    // A pending run is written only if the line's colour passes; it is cleared either way.
    if (mRunLength > 0 && mLineVisible) {
        mWriter.Fill(PixelAt(mRunX, mRunY), mLineColour, mRunLength);
    }
    mRunLength = 0;
}

} // namespace standin::detail
