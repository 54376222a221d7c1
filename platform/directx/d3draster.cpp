// The software rasteriser behind IDirect3DDevice7: transform and lighting, clipping at the near
// and far planes, coverage by the top-left rule, shading, the alpha and depth tests, blending
// and packing into the target's format. Single-threaded and free of fused operations, so equal
// input gives equal pixels. The rules it follows are written in d3d.h. Triangles and lines the
// fast paths can draw with the same bytes go to them (d3dfastpath.h).
#include "platform/directx/d3draster.h"
#include "platform/directx/blit.h"
#include "platform/directx/d3dfastpath.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace standin::detail {

namespace {

// Takes the 8 bits at `shift` as a float from 0 to 255; for 0x80FF0000 a shift of 16 gives 255 and
// a shift of 24 gives 128.
float Channel(D3DCOLOR color, int shift) {
    return static_cast<float>((color >> shift) & 0xFF);
}

// D3DCOLOR packs alpha, red, green and blue from the top byte down, so red is at shift 16 and
// alpha at 24, each stored as a 0 to 255 float.
void SetColour(float* attr, D3DCOLOR color) {
    attr[kR] = Channel(color, 16);
    attr[kG] = Channel(color, 8);
    attr[kB] = Channel(color, 0);
    attr[kA] = Channel(color, 24);
}

// Takes red, green and blue only; the specular colour's alpha byte is not kept.
void SetSpecular(float* attr, D3DCOLOR color) {
    attr[kSR] = Channel(color, 16);
    attr[kSG] = Channel(color, 8);
    attr[kSB] = Channel(color, 0);
}

float Clamp255(float value) {
    return std::clamp(value, 0.0f, 255.0f);
}

// Rejects NaN, infinite and far-off positions, which keeps the fixed-point and integer conversions
// below within range; z is only checked for being finite.
bool Drawable(const TScreenVertex& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) &&
           std::fabs(v.x) <= kMaxScreen && std::fabs(v.y) <= kMaxScreen;
}

// Rounds towards minus infinity for a positive divisor, where plain `/` rounds towards zero: -5 by
// 4 gives -((5 + 3) / 4) = -2, the floor of -1.25.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Draws one screen-space primitive at a time: triangles in fixed-point sub-pixel coordinates with
// integer edge functions, lines by stepping along their major axis, points by rounding. Each
// triangle or line is first offered to the fast paths, and pixels the general code draws go
// through mPipe.Write.
class TRasterizer {
public:
    // `fast` null draws everything by the general path.
    TRasterizer(TPixelPipe& pipe, TFastPaths* fast, const TScissor& scissor, bool halfPixelCentres,
                bool gouraud, DWORD cull, double texels)
        : mPipe(pipe), mFast(fast), mScissor(scissor), mOffset(halfPixelCentres ? 0.5 : 0.0),
          mGouraud(gouraud), mCull(cull), mTexels(texels) {}

    // Takes the vertices by value so it can swap b and c; t.v points at these copies, so the fast
    // path and Cover must finish before this call returns.
    void Triangle(TScreenVertex a, TScreenVertex b, TScreenVertex c, const float* flat) {
        if (!Drawable(a) || !Drawable(b) || !Drawable(c)) {
            return;
        }
        // Drawable keeps |x * kSubPixels| within 2^28.
        const std::int64_t ax = RoundHalfAway(a.x * kSubPixels);
        const std::int64_t ay = RoundHalfAway(a.y * kSubPixels);
        std::int64_t bx = RoundHalfAway(b.x * kSubPixels), by = RoundHalfAway(b.y * kSubPixels);
        std::int64_t cx = RoundHalfAway(c.x * kSubPixels), cy = RoundHalfAway(c.y * kSubPixels);
        // Twice the signed area in sub-pixel units. Each difference stays within 2^29, so the
        // products fit in 64 bits; for a at (0,0), b at (4,0) and c at (0,4) it is 16.
        std::int64_t area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
        if (area == 0) {
            return;
        }
        // With y growing downwards a positive area is clockwise on the screen.
        if ((mCull == D3DCULL_CCW && area < 0) || (mCull == D3DCULL_CW && area > 0)) {
            return;
        }
        // Reordering to a positive area makes every edge function non-negative inside the
        // triangle, whichever winding came in.
        if (area < 0) {
            std::swap(b, c);
            std::swap(bx, cx);
            std::swap(by, cy);
            area = -area;
        }
        const auto offset = static_cast<std::int64_t>(mOffset * kSubPixels);
        const std::int64_t minX = std::min({ax, bx, cx}), maxX = std::max({ax, bx, cx});
        const std::int64_t minY = std::min({ay, by, cy}), maxY = std::max({ay, by, cy});
        TTriangle t{};
        // The first pixel column whose centre x * kSubPixels + offset is at least minX is
        // ceil((minX - offset) / kSubPixels), written as -floor(-n / d). With 16 sub-pixels, an
        // offset of 8 and minX of 20 that is ceil(12 / 16) = 1. The last column is the matching
        // floor, and both are clamped to the scissor, whose right and bottom are exclusive.
        t.x0 = static_cast<int>(
            std::max<std::int64_t>(mScissor.left, -FloorDiv(-(minX - offset), kSubPixels)));
        t.x1 = static_cast<int>(
            std::min<std::int64_t>(mScissor.right - 1, FloorDiv(maxX - offset, kSubPixels)));
        t.y0 = static_cast<int>(
            std::max<std::int64_t>(mScissor.top, -FloorDiv(-(minY - offset), kSubPixels)));
        t.y1 = static_cast<int>(
            std::min<std::int64_t>(mScissor.bottom - 1, FloorDiv(maxY - offset, kSubPixels)));
        // The box can be empty once the scissor is applied, or when a thin triangle lies between
        // pixel centres.
        if (t.x0 > t.x1 || t.y0 > t.y1) {
            return;
        }
        // E(x, y) = a x + b y + c is zero on the line from p to q, and for the reordered triangle
        // E at the opposite vertex equals the area, so E / area is that vertex's weight. The
        // top-left rule gives a bias of -1 to edges that are neither top (level, running right)
        // nor left (running up), so a centre exactly on such an edge fails the >= 0 test. The
        // integer values make this test exact.
        auto edge = [](std::int64_t px, std::int64_t py, std::int64_t qx, std::int64_t qy) {
            TEdge e{};
            e.a = py - qy;
            e.b = qx - px;
            e.c = -(e.a * px + e.b * py);
            const bool top = qy == py && qx > px;
            const bool left = qy < py;
            e.bias = top || left ? 0 : -1;
            return e;
        };
        t.v[0] = &a, t.v[1] = &b, t.v[2] = &c;
        t.sx[0] = ax, t.sx[1] = bx, t.sx[2] = cx;
        t.sy[0] = ay, t.sy[1] = by, t.sy[2] = cy;
        t.edges[0] = edge(bx, by, cx, cy); // opposite a
        t.edges[1] = edge(cx, cy, ax, ay); // opposite b
        t.edges[2] = edge(ax, ay, bx, by); // opposite c
        // Multiplying an edge value by this gives a barycentric weight; the three weights sum to 1
        // because the three edge values sum to the area.
        t.inverse = 1.0 / static_cast<double>(area);
        t.offset = offset;
        t.gouraud = mGouraud;
        t.flat = flat;
        // The mip measure, where it can change a sample (else it stays 0).
        if (mPipe.Textured() && mPipe.Sampler().LodMatters()) {
            const double texels = std::fabs((b.attr[kU] - a.attr[kU]) * (c.attr[kV] - a.attr[kV]) -
                                            (c.attr[kU] - a.attr[kU]) * (b.attr[kV] - a.attr[kV])) *
                                  mTexels;
            const double pixels = static_cast<double>(area) / (kSubPixels * kSubPixels);
            t.lod = texels > 0.0 && pixels > 0.0 ? 0.5 * std::log2(texels / pixels) : 0.0;
        }
        // Set before the fast path is tried, so both paths sample at the same level.
        mPipe.SetLod(t.lod);
        // A true return means the fast path drew the whole triangle; otherwise every pixel goes
        // through Cover.
        if (mFast != nullptr && mFast->Triangle(t)) {
            return;
        }
        Cover(t);
    }

    // Lights the pixels whose major-axis centres lie in the half-open range [start, end). With an
    // offset of 0.5, a start of 1.2 and an end of 4.5, first = ceil(0.7) = 1 and last = ceil(4.0)
    // - 1 = 3. That gives centres 1.5, 2.5 and 3.5, and the end pixel, centred at 4.5, is left
    // out.
    void Line(const TScreenVertex& a, const TScreenVertex& b, const float* flat) {
        if (!Drawable(a) || !Drawable(b)) {
            return;
        }
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        // A zero-length line draws nothing, which also keeps `length` from being a divisor of 0.
        if (dx == 0.0 && dy == 0.0) {
            return;
        }
        // Lines and points get no mip measure; they always sample at level 0.
        mPipe.SetLod(0.0);
        // At exactly 45 degrees the line counts as x-major.
        const bool xMajor = std::fabs(dx) >= std::fabs(dy);
        // Drawn from the lower end along the major axis, so a line backwards lights the same
        // pixels.
        const bool forward = xMajor ? dx > 0.0 : dy > 0.0;
        const TScreenVertex& from = forward ? a : b;
        const TScreenVertex& to = forward ? b : a;
        const double start = xMajor ? from.x : from.y;
        const double end = xMajor ? to.x : to.y;
        const double length = end - start;
        // Drawable keeps these within 2^21.
        const int first = static_cast<int>(CeilToInt(start - mOffset));
        const int last = static_cast<int>(CeilToInt(end - mOffset)) - 1;
        // Calls plot(x, y, t) for each pixel inside the scissor.
        auto step = [&](auto plot) {
            for (int major = first; major <= last; ++major) {
                // t runs from 0 at `from` to 1 at `to`. The minor coordinate is interpolated and
                // then rounded by floor(v - offset + 0.5) to the pixel with the nearest centre,
                // with a tie going to the higher pixel: 3.0 between centres 2.5 and 3.5 picks
                // pixel 3.
                const double t = (major + mOffset - start) / length;
                const double minorAt =
                    xMajor ? from.y + t * (to.y - from.y) : from.x + t * (to.x - from.x);
                const int minor = static_cast<int>(FloorToInt(minorAt - mOffset + 0.5));
                const int x = xMajor ? major : minor;
                const int y = xMajor ? minor : major;
                if (x >= mScissor.left && x < mScissor.right && y >= mScissor.top &&
                    y < mScissor.bottom) {
                    plot(x, y, t);
                }
            }
        };
        // Once BeginLine accepts the line, only coordinates are plotted and EndLine must close it;
        // no attributes or depth pass through this branch.
        if (mFast != nullptr && mFast->BeginLine(from, to, flat, mGouraud)) {
            if (dy == 0.0) {
                // Level (the spans of text): every pixel's minor coordinate is from.y's, as
                // from.y + t * 0 is from.y.
                const int y = static_cast<int>(FloorToInt(from.y - mOffset + 0.5));
                const int left = std::max(first, static_cast<int>(mScissor.left));
                const int right = std::min(last, static_cast<int>(mScissor.right) - 1);
                if (y >= mScissor.top && y < mScissor.bottom && left <= right) {
                    mFast->PlotRun(left, y, right - left + 1);
                }
            } else {
                step([&](int x, int y, double) { mFast->Plot(x, y); });
            }
            mFast->EndLine();
            return;
        }
        // With flat shading the provoking vertex's attributes are copied once. The entries below
        // kU then stay fixed, while those from kU on are interpolated per pixel in either shade
        // mode.
        float attr[kAttributes];
        if (!mGouraud) {
            std::copy(flat, flat + kAttributes, attr);
        }
        step([&](int x, int y, double t) {
            if (mGouraud) {
                for (int i = 0; i < kU; ++i) {
                    attr[i] = static_cast<float>(from.attr[i] + t * (to.attr[i] - from.attr[i]));
                }
            }
            for (int i = kU; i < kAttributes; ++i) {
                attr[i] = static_cast<float>(from.attr[i] + t * (to.attr[i] - from.attr[i]));
            }
            // Depth is interpolated linearly in screen space along the same t.
            mPipe.Write(x, y, attr, from.z + t * (to.z - from.z));
        });
    }

    // See TFastPaths::LevelLines; with fast paths only.
    DWORD LevelLines(const D3DTLVERTEX* vertices, DWORD count, DWORD at) {
        // The scissor, centre offset and shade mode are passed so that the fast path applies the
        // same coverage rules as Line.
        return mFast->LevelLines(vertices, count, at, mScissor, mOffset, mGouraud);
    }

    // Writes the single pixel nearest the position, with the same rounding as a line's minor axis,
    // only when it falls inside the scissor.
    void Point(const TScreenVertex& a) {
        if (!Drawable(a)) {
            return;
        }
        const int x = static_cast<int>(std::floor(a.x - mOffset + 0.5));
        const int y = static_cast<int>(std::floor(a.y - mOffset + 0.5));
        mPipe.SetLod(0.0);
        if (x >= mScissor.left && x < mScissor.right && y >= mScissor.top && y < mScissor.bottom) {
            mPipe.Write(x, y, a.attr, a.z);
        }
    }

private:
    // The general path: every pixel of the box tested against the edges and interpolated.
    void Cover(const TTriangle& t) {
        const TScreenVertex& a = *t.v[0];
        const TScreenVertex& b = *t.v[1];
        const TScreenVertex& c = *t.v[2];
        const TEdge& ea = t.edges[0];
        const TEdge& eb = t.edges[1];
        const TEdge& ec = t.edges[2];
        float attr[kAttributes];
        if (!mGouraud) {
            std::copy(t.flat, t.flat + kAttributes, attr);
        }
        const bool textured = mPipe.Textured();
        for (int y = t.y0; y <= t.y1; ++y) {
            const std::int64_t sy = t.CentreY(y);
            const std::int64_t sx0 = t.CentreX(t.x0);
            std::int64_t wa = ea.At(sx0, sy);
            std::int64_t wb = eb.At(sx0, sy);
            std::int64_t wc = ec.At(sx0, sy);
            for (int x = t.x0; x <= t.x1; ++x) {
                if (wa + ea.bias >= 0 && wb + eb.bias >= 0 && wc + ec.bias >= 0) {
                    // Colours and depth use these screen-space weights directly; TextureAt is
                    // given the same weights along with attr.
                    const double la = static_cast<double>(wa) * t.inverse;
                    const double lb = static_cast<double>(wb) * t.inverse;
                    const double lc = static_cast<double>(wc) * t.inverse;
                    if (mGouraud) {
                        for (int i = 0; i < kU; ++i) {
                            attr[i] = static_cast<float>(la * a.attr[i] + lb * b.attr[i] +
                                                         lc * c.attr[i]);
                        }
                    }
                    if (textured) {
                        TextureAt(t, la, lb, lc, attr);
                    }
                    mPipe.Write(x, y, attr, la * a.z + lb * b.z + lc * c.z);
                }
                wa += ea.a * kSubPixels;
                wb += eb.a * kSubPixels;
                wc += ec.a * kSubPixels;
            }
        }
    }

    TPixelPipe& mPipe;
    TFastPaths* mFast;
    TScissor mScissor;
    // 0.5 with half-pixel centres, else 0, in pixels.
    double mOffset;
    bool mGouraud;
    DWORD mCull;
    double mTexels; // texels of level 0 of the bound texture
};

// Row-major 4x4 product l times r. Row vectors are multiplied on the left, so Multiply(world,
// view) applies world first. Sums run in a fixed k order in float, so equal matrices give equal
// bits.
D3DMATRIX Multiply(const D3DMATRIX& l, const D3DMATRIX& r) {
    const float* a = &l._11;
    const float* b = &r._11;
    D3DMATRIX out{};
    float* o = &out._11;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                sum += a[row * 4 + k] * b[k * 4 + column];
            }
            o[row * 4 + column] = sum;
        }
    }
    return out;
}

// The colour a lit vertex gets: no lights are ever set, so ambient and emissive light alone.
void Light(const TDevice3D& device, bool hasDiffuse, bool hasSpecular, float* attr) {
    const auto& rs = device.renderStates;
    const bool colourVertex = rs[D3DRENDERSTATE_COLORVERTEX] != 0;
    const float vertexDiffuse[4] = {attr[kR], attr[kG], attr[kB], attr[kA]};
    const float vertexSpecular[4] = {attr[kSR], attr[kSG], attr[kSB], 255.0f};
    auto source = [&](D3DRENDERSTATETYPE state, const D3DCOLORVALUE& material, float* out) {
        const DWORD from = rs[state];
        if (colourVertex && from == D3DMCS_COLOR1 && hasDiffuse) {
            std::copy(vertexDiffuse, vertexDiffuse + 4, out);
        } else if (colourVertex && from == D3DMCS_COLOR2 && hasSpecular) {
            std::copy(vertexSpecular, vertexSpecular + 4, out);
        } else {
            out[0] = material.r * 255.0f;
            out[1] = material.g * 255.0f;
            out[2] = material.b * 255.0f;
            out[3] = material.a * 255.0f;
        }
    };
    float diffuse[4];
    float ambient[4];
    float emissive[4];
    source(D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, device.material.diffuse, diffuse);
    source(D3DRENDERSTATE_AMBIENTMATERIALSOURCE, device.material.ambient, ambient);
    source(D3DRENDERSTATE_EMISSIVEMATERIALSOURCE, device.material.emissive, emissive);
    const D3DCOLOR light = rs[D3DRENDERSTATE_AMBIENT];
    const float lightColour[3] = {Channel(light, 16) / 255.0f, Channel(light, 8) / 255.0f,
                                  Channel(light, 0) / 255.0f};
    for (int i = 0; i < 3; ++i) {
        attr[kR + i] = Clamp255(ambient[i] * lightColour[i] + emissive[i]);
        attr[kSR + i] = 0.0f;
    }
    attr[kA] = Clamp255(diffuse[3]);
}

// Near (z >= 0) and far (z <= w) planes, and w > 0 always so that the divide is defined.
std::vector<TClipVertex> ClipPolygon(std::vector<TClipVertex> polygon, bool clipping) {
    auto clip = [&](auto distance) {
        std::vector<TClipVertex> out;
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            const TClipVertex& p = polygon[i];
            const TClipVertex& q = polygon[(i + 1) % polygon.size()];
            const double dp = distance(p);
            const double dq = distance(q);
            if (dp >= 0) {
                out.push_back(p);
            }
            if ((dp >= 0) != (dq >= 0)) {
                const double t = dp / (dp - dq);
                TClipVertex v{};
                v.x = p.x + t * (q.x - p.x);
                v.y = p.y + t * (q.y - p.y);
                v.z = p.z + t * (q.z - p.z);
                v.w = p.w + t * (q.w - p.w);
                for (int k = 0; k < kAttributes; ++k) {
                    v.attr[k] = static_cast<float>(p.attr[k] + t * (q.attr[k] - p.attr[k]));
                }
                out.push_back(v);
            }
        }
        polygon = std::move(out);
    };
    if (clipping) {
        clip([](const TClipVertex& v) { return v.z; });
        clip([](const TClipVertex& v) { return v.w - v.z; });
        // Left after the near plane only where w > 0 in a sound projection; a w of 0 or less
        // from an odd one would divide by nothing.
        clip([](const TClipVertex& v) { return v.w - 1e-9; });
    } else {
        // Without clipping, the whole primitive is dropped if any vertex has a w that is not
        // positive; `!(w > 0)` also catches a NaN.
        for (const TClipVertex& v : polygon) {
            if (!(v.w > 0.0)) {
                return {};
            }
        }
    }
    return polygon;
}

// Serves one draw call. Load fills the device's scratch vertices in clip space (screen space for
// transformed ones). Draw then forms primitives from them by index, and each primitive is clipped,
// projected and handed to mRaster. Load must come before Draw.
class TDrawCall {
public:
    TDrawCall(TDevice3D& device, TPixelPipe& pipe, TFastPaths* fast, const TScissor& scissor,
              double texels)
        : mDevice(device), mVertices(device.Scratch().vertices),
          mRaster(pipe, fast, scissor, device.halfPixelCentres,
                  device.renderStates[D3DRENDERSTATE_SHADEMODE] != D3DSHADE_FLAT,
                  device.renderStates[D3DRENDERSTATE_CULLMODE], texels) {
        mClipping = device.renderStates[D3DRENDERSTATE_CLIPPING] != 0;
    }

    // Reads the vertices of the list into clip space (or screen space for transformed ones).
    void Load(DWORD vertexFormat, const void* vertices, DWORD count) {
        // For transformed vertices, rhw is stored as w = 1 / rhw, and an rhw of 0 is stored as w =
        // 1. Project inverts it back.
        mPreTransformed = vertexFormat == D3DFVF_TLVERTEX;
        if (!mPreTransformed) {
            mTransform = Multiply(Multiply(mDevice.world, mDevice.view), mDevice.projection);
        }
        if (mVertices.size() < count) {
            mVertices.resize(count);
        }
        const bool lighting =
            !mPreTransformed && mDevice.renderStates[D3DRENDERSTATE_LIGHTING] != 0;
        for (DWORD i = 0; i < count; ++i) {
            TClipVertex& v = mVertices[i];
            std::fill(std::begin(v.attr), std::end(v.attr), 0.0f);
            double position[3];
            bool hasDiffuse = false;
            bool hasSpecular = false;
            if (vertexFormat == D3DFVF_VERTEX) {
                const auto& in = static_cast<const D3DVERTEX*>(vertices)[i];
                position[0] = in.x, position[1] = in.y, position[2] = in.z;
                v.attr[kU] = in.tu, v.attr[kV] = in.tv;
                // Untransformed, unlit-coloured vertices are white with zero specular. They pass
                // hasDiffuse false, so lighting takes diffuse from the material.
                SetColour(v.attr, 0xFFFFFFFF);
            } else if (vertexFormat == D3DFVF_LVERTEX) {
                const auto& in = static_cast<const D3DLVERTEX*>(vertices)[i];
                position[0] = in.x, position[1] = in.y, position[2] = in.z;
                SetColour(v.attr, in.color);
                SetSpecular(v.attr, in.specular);
                v.attr[kU] = in.tu, v.attr[kV] = in.tv;
                hasDiffuse = hasSpecular = true;
            } else {
                const auto& in = static_cast<const D3DTLVERTEX*>(vertices)[i];
                v.x = in.sx, v.y = in.sy, v.z = in.sz;
                v.w = in.rhw != 0.0f ? 1.0 / in.rhw : 1.0;
                SetColour(v.attr, in.color);
                SetSpecular(v.attr, in.specular);
                v.attr[kU] = in.tu, v.attr[kV] = in.tv;
                continue;
            }
            // Lighting runs only on untransformed vertices, after their colours are set and before
            // the transform.
            if (lighting) {
                Light(mDevice, hasDiffuse, hasSpecular, v.attr);
            }
            const float* m = &mTransform._11;
            double out[4];
            // Row vector (x, y, z, 1) times the matrix: column c is x m[c] + y m[4 + c] + z m[8 +
            // c] + m[12 + c].
            for (int c = 0; c < 4; ++c) {
                out[c] = position[0] * m[c] + position[1] * m[4 + c] + position[2] * m[8 + c] +
                         m[12 + c];
            }
            v.x = out[0], v.y = out[1], v.z = out[2], v.w = out[3];
        }
    }

    // count is the index count, or the vertex count when there are no indices. Vertices left over
    // that cannot complete a primitive are ignored, so a triangle list of 7 draws 2 triangles. The
    // last argument to DrawTriangle is the provoking vertex for flat shading: the first of each
    // list or strip triangle, and the second of each fan triangle.
    void Draw(D3DPRIMITIVETYPE type, const WORD* indices, DWORD count) {
        auto at = [&](DWORD i) -> const TClipVertex& {
            return mVertices[indices != nullptr ? indices[i] : i];
        };
        switch (type) {
        case D3DPT_POINTLIST:
            for (DWORD i = 0; i < count; ++i) {
                DrawPoint(at(i));
            }
            break;
        case D3DPT_LINELIST:
            for (DWORD i = 0; i + 1 < count; i += 2) {
                DrawLine(at(i), at(i + 1));
            }
            break;
        case D3DPT_LINESTRIP:
            for (DWORD i = 0; i + 1 < count; ++i) {
                DrawLine(at(i), at(i + 1));
            }
            break;
        case D3DPT_TRIANGLELIST:
            for (DWORD i = 0; i + 2 < count; i += 3) {
                DrawTriangle(at(i), at(i + 1), at(i + 2), at(i));
            }
            break;
        case D3DPT_TRIANGLESTRIP:
            for (DWORD i = 0; i + 2 < count; ++i) {
                // Every other triangle is turned round, so all face the same way.
                if (i % 2 == 0) {
                    DrawTriangle(at(i), at(i + 1), at(i + 2), at(i));
                } else {
                    // For a strip of 4 vertices this draws (0, 1, 2) and then (2, 1, 3).
                    DrawTriangle(at(i + 1), at(i), at(i + 2), at(i));
                }
            }
            break;
        case D3DPT_TRIANGLEFAN:
            for (DWORD i = 1; i + 1 < count; ++i) {
                DrawTriangle(at(0), at(i), at(i + 1), at(i));
            }
            break;
        }
    }

    // A transformed line list with fast paths: its level lines are drawn from the vertices as
    // they are, the others loaded and drawn one by one, in the list's order.
    void TransformedLines(const D3DTLVERTEX* vertices, DWORD count) {
        for (DWORD at = 0; at + 1 < count; at += 2) {
            at = mRaster.LevelLines(vertices, count, at);
            if (at + 1 < count) {
                Load(D3DFVF_TLVERTEX, vertices + at, 2);
                Draw(D3DPT_LINELIST, nullptr, 2);
            }
        }
    }

private:
    // Maps x / w from [-1, 1] onto [dwX, dwX + dwWidth] and flips y, so y / w = 1 lands on dwY; z
    // / w goes from [0, 1] to [dvMinZ, dvMaxZ]. With dwX 0 and a width of 640, x / w = 0 gives
    // 320. Transformed vertices keep their position, and rhw is restored as 1 / w.
    TScreenVertex Project(const TClipVertex& v) const {
        TScreenVertex s{};
        std::copy(std::begin(v.attr), std::end(v.attr), s.attr);
        if (mPreTransformed) {
            s.x = v.x, s.y = v.y, s.z = v.z, s.rhw = 1.0 / v.w;
            return s;
        }
        const D3DVIEWPORT7& vp = mDevice.viewport;
        const double rhw = 1.0 / v.w;
        s.x = vp.dwX + (1.0 + v.x * rhw) * vp.dwWidth * 0.5;
        s.y = vp.dwY + (1.0 - v.y * rhw) * vp.dwHeight * 0.5;
        s.z = vp.dvMinZ + v.z * rhw * (vp.dvMaxZ - vp.dvMinZ);
        s.rhw = rhw;
        return s;
    }

    // Transformed triangles are not clipped, and Drawable alone screens their positions. A clipped
    // polygon of n points is drawn as a fan of n - 2 triangles from point 0, all using the flat
    // attributes of the provoking vertex as it was before clipping.
    void DrawTriangle(const TClipVertex& a, const TClipVertex& b, const TClipVertex& c,
                      const TClipVertex& provoking) {
        if (mPreTransformed) {
            mRaster.Triangle(Project(a), Project(b), Project(c), provoking.attr);
            return;
        }
        const std::vector<TClipVertex> polygon = ClipPolygon({a, b, c}, mClipping);
        for (std::size_t i = 1; i + 1 < polygon.size(); ++i) {
            mRaster.Triangle(Project(polygon[0]), Project(polygon[i]), Project(polygon[i + 1]),
                             provoking.attr);
        }
    }

    void DrawLine(const TClipVertex& a, const TClipVertex& b) {
        if (mPreTransformed) {
            mRaster.Line(Project(a), Project(b), a.attr);
            return;
        }
        // A segment is a polygon of two points: clipping keeps it a segment.
        const std::vector<TClipVertex> kept = ClipPolygon({a, b}, mClipping);
        if (kept.size() >= 2) {
            mRaster.Line(Project(kept[0]), Project(kept[1]), a.attr);
        }
    }

    void DrawPoint(const TClipVertex& a) {
        if (!mPreTransformed) {
            // A point has no extent to cut, so it is kept whole or dropped: w must be positive
            // and, with clipping on, z must lie in [0, w].
            const bool inside = a.w > 0.0 && (!mClipping || (a.z >= 0.0 && a.z <= a.w));
            if (!inside) {
                return;
            }
        }
        mRaster.Point(Project(a));
    }

    TDevice3D& mDevice;
    // Kept by the device: a call reads every field of its vertices, so it neither allocates nor
    // clears them again.
    std::vector<TClipVertex>& mVertices;
    TRasterizer mRaster;
    // Set only by Load for untransformed formats.
    D3DMATRIX mTransform{};
    bool mClipping = true;
    bool mPreTransformed = false;
};

// Returns the first attached surface whose layout is a depth buffer, or null when there is none.
TSurface* DepthOf(TSurface& target) {
    for (IDirectDrawSurface7* attached : target.attached) {
        if (attached->State().layout.depth) {
            return &attached->State();
        }
    }
    return nullptr;
}

// The viewport as a scissor with exclusive right and bottom. Those two are clamped to the target's
// size; left and top are taken as they are.
TScissor ScissorOf(const TDevice3D& device) {
    const TSurface& target = device.target->State();
    const D3DVIEWPORT7& vp = device.viewport;
    return TScissor{static_cast<int>(vp.dwX), static_cast<int>(vp.dwY),
                    static_cast<int>(std::min<DWORD>(vp.dwX + vp.dwWidth, target.width)),
                    static_cast<int>(std::min<DWORD>(vp.dwY + vp.dwHeight, target.height))};
}

} // namespace

// Checks the arguments in order: primitive type, vertex format, a null list with vertices, indices
// beyond the vertex list, then the scene. The target, depth and texture surfaces are acquired
// together, and the drawing below runs while `locks` is in scope. A null vertex list with a count
// of 0, or an empty index list, draws nothing and returns D3D_OK.
HRESULT DrawVertexList(TDevice3D& device, D3DPRIMITIVETYPE type, DWORD vertexFormat,
                       const void* vertices, DWORD vertexCount, const WORD* indices,
                       DWORD indexCount) {
    if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN) {
        return D3DERR_INVALIDPRIMITIVETYPE;
    }
    if (vertexFormat != D3DFVF_VERTEX && vertexFormat != D3DFVF_LVERTEX &&
        vertexFormat != D3DFVF_TLVERTEX) {
        return D3DERR_INVALIDVERTEXTYPE;
    }
    if (vertices == nullptr && vertexCount != 0) {
        return DDERR_INVALIDPARAMS;
    }
    if (indices != nullptr) {
        const bool outside = std::any_of(indices, indices + indexCount,
                                         [&](WORD index) { return index >= vertexCount; });
        if (outside) {
            return DDERR_INVALIDPARAMS;
        }
    }
    if (!device.inScene) {
        return D3DERR_SCENE_NOT_IN_SCENE;
    }
    TSurface& target = device.target->State();
    TSurface* depth = DepthOf(target);
    const TSampler sampler(device.textures[0], device.stages[0]);
    std::vector<TSurface*> surfaces = sampler.Surfaces();
    surfaces.reserve(surfaces.size() + 2);
    surfaces.push_back(&target);
    surfaces.push_back(depth);
    TBlitLocks locks;
    HRESULT hr = locks.AcquireAll(surfaces, true);
    if (FAILED(hr)) {
        return hr;
    }
    // Dead is checked before lost, so a surface that is both reports DDERR_INVALIDOBJECT.
    for (TSurface* surface : {&target, depth}) {
        if (surface != nullptr && (surface->dead || surface->lost)) {
            return surface->dead ? DDERR_INVALIDOBJECT : DDERR_SURFACELOST;
        }
    }
    if (FAILED(hr = sampler.Usable())) {
        return hr;
    }
    TPixelPipe pipe(device, target, depth, sampler);
    std::optional<TFastPaths> fast;
    if (FastPathsOn()) {
        fast.emplace(pipe, device.Scratch());
    }
    // The level-0 texel count feeds the triangle mip measure in TRasterizer.
    TDrawCall call(device, pipe, fast ? &*fast : nullptr, ScissorOf(device),
                   static_cast<double>(sampler.Width()) * sampler.Height());
    // Only non-indexed transformed line lists go this way, so level lines reach the fast path
    // without being loaded.
    if (fast && type == D3DPT_LINELIST && vertexFormat == D3DFVF_TLVERTEX && indices == nullptr) {
        call.TransformedLines(static_cast<const D3DTLVERTEX*>(vertices), vertexCount);
    } else {
        call.Load(vertexFormat, vertices, vertexCount);
        call.Draw(type, indices, indices != nullptr ? indexCount : vertexCount);
    }
    // Called once after the whole list is drawn, and only when fast paths were made.
    if (fast) {
        fast->Finish();
    }
    target.MarkChanged(nullptr);
    return D3D_OK;
}

// Each rectangle is cut to the viewport and skipped if nothing is left; a count of 0 clears the
// whole viewport. The colour and depth are filled only when their flag is set, and depth also
// needs an attached depth surface.
HRESULT ClearTarget(TDevice3D& device, DWORD count, const D3DRECT* rects, DWORD flags,
                    D3DCOLOR color, D3DVALUE z) {
    TSurface& target = device.target->State();
    TSurface* depth = (flags & D3DCLEAR_ZBUFFER) != 0 ? DepthOf(target) : nullptr;
    TBlitLocks locks;
    HRESULT hr = locks.Acquire(target, depth, true);
    if (FAILED(hr)) {
        return hr;
    }
    for (TSurface* surface : {&target, depth}) {
        if (surface != nullptr && (surface->dead || surface->lost)) {
            return surface->dead ? DDERR_INVALIDOBJECT : DDERR_SURFACELOST;
        }
    }
    const TScissor scissor = ScissorOf(device);
    const RECT viewport{scissor.left, scissor.top, scissor.right, scissor.bottom};
    std::vector<RECT> areas;
    if (count == 0) {
        areas.push_back(viewport);
    }
    for (DWORD i = 0; i < count; ++i) {
        areas.push_back(
            RECT{std::max(rects[i].x1, viewport.left), std::max(rects[i].y1, viewport.top),
                 std::min(rects[i].x2, viewport.right), std::min(rects[i].y2, viewport.bottom)});
    }
    for (const RECT& area : areas) {
        if (area.right <= area.left || area.bottom <= area.top) {
            continue;
        }
        if ((flags & D3DCLEAR_TARGET) != 0) {
            FillPixels(target, area, EncodePixel(color, target.layout));
        }
        if (depth != nullptr) {
            // A 32-bit depth uses a constant because 1u << 32 is not defined for a 32-bit
            // unsigned. For 16 bits the maximum is 65535, and z = 0.5 gives llround(32767.5) =
            // 32768, since the halfway case rounds away from zero.
            const double max =
                depth->layout.bits >= 32 ? 4294967295.0 : double((1u << depth->layout.bits) - 1);
            FillPixels(*depth, area,
                       static_cast<DWORD>(std::llround(std::clamp<double>(z, 0.0, 1.0) * max)));
        }
    }
    target.MarkChanged(nullptr);
    return D3D_OK;
}

} // namespace standin::detail
