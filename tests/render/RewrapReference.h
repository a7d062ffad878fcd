/*
 * Projects every vertex once, keeping its pixel position, view z and clip w, then orders the
 * surviving triangles by mean view z, largest first. For each triangle it tests the pixel centres
 * in its outward box, and a fragment lands only when its depth key is strictly greater than the
 * stored one. Depth keys and colour share one row-major pixel index, and the colour buffer holds
 * nComponents values per pixel, zero where nothing landed. Texels are read as T, so the texture's
 * bit depth must match T.
 */
#pragma once

// The direct form of UV Rewrap, to hold the renderer against: one thread, one depth and one colour
// buffer over the whole frame, triangles in sorted order, first-come wins among equal depths. No band
// confinement, no teams, no bins. On request it counts the fragments that passed the depth test,
// which tells the order the triangles were drawn in, not only the winners.

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "math/RenderMath.h"
#include "ofxhost/Image.h"
#include "scene/CameraMath.h"
#include "scene/SceneTypes.h"

namespace rendertest {

// max is the alpha written when the texture has no alpha channel. fragmentsWritten is only
// incremented, never reset.
template <class T, int nComponents, int max>
std::vector<T> referenceRewrap(const SceneMesh& mesh, const Matrix4& view, const Matrix4& projection, int width,
                               int height, const ofxhost::Image& texture, int faceCulling,
                               long long* fragmentsWritten = nullptr)
{
    const size_t n = mesh.vertices.size();
    std::vector<Float2> screen(n);
    std::vector<float> z(n);
    std::vector<float> clipW(n);
    std::vector<bool> visible(n);
    for (size_t i = 0; i < n; ++i) {
        Float3 v;
        visible[i] = projectVertexToPixel(toFloat4x4(view), toFloat4x4(projection), toFloat3(mesh.vertices[i].position),
                                          width, height, &v, &screen[i]) != 0;
        z[i] = v.z;
        // Clip w is recomputed from the view-space point, because surfaceWeights and
        // textureWeights weight by clip w rather than by view z.
        clipW[i] = transformPoint4(toFloat4x4(projection), v).w;
    }
    struct Entry {
        int index;
        float depth;
        bool operator<(const Entry& o) const { return depth > o.depth; }
    };
    std::vector<Entry> list;
    for (size_t t = 0; t < mesh.triangles.size(); ++t) {
        const SceneTriangle& tri = mesh.triangles[t];
        const int idx[3] = {tri.i0, tri.i1, tri.i2};
        bool keep = true;
        for (int k : idx)
            keep = keep && k >= 0 && size_t(k) < n && visible[size_t(k)];
        if (keep)
            list.push_back({int(t), (z[size_t(tri.i1)] + z[size_t(tri.i0)] + z[size_t(tri.i2)]) / 3.0f});
    }
    std::stable_sort(list.begin(), list.end()); // equal mean depths keep mesh order

    // This starts every pixel at the key of -1e10, so a fragment must lie nearer than that to be
    // drawn.
    std::vector<std::uint32_t> depth(size_t(width) * size_t(height), VELMAR_EMPTY_DEPTH_KEY);
    std::vector<T> colour(size_t(width) * size_t(height) * nComponents, T(0));
    const int c = ofxhost::componentCount(texture.components());
    auto texel = [&](int i, int j, int ch) { return float(static_cast<const T*>(texture.pixelAddress(i, j))[ch]); };
    // For integer T the value goes through int, which truncates toward zero.
    auto store = [](float v) { return std::is_floating_point_v<T> ? T(v) : T(int(v)); };
    for (const Entry& e : list) {
        const SceneTriangle& tri = mesh.triangles[size_t(e.index)];
        const SceneVertex& a = mesh.vertices[size_t(tri.i0)];
        const SceneVertex& b = mesh.vertices[size_t(tri.i1)];
        const SceneVertex& cc = mesh.vertices[size_t(tri.i2)];
        // These triangles are skipped before the depth test, so they hide nothing behind them.
        if (!a.hasUV || !b.hasUV || !cc.hasUV)
            continue;
        const Float2 s0 = screen[size_t(tri.i0)], s1 = screen[size_t(tri.i1)], s2 = screen[size_t(tri.i2)];
        const float w = float(width), h = float(height);
        // Dividing by the positive width and height scales the area but keeps its sign, so the
        // culling choice is the same as in pixels.
        if (!shouldRenderTriangle(makeFloat2(s0.x / w, s0.y / h), makeFloat2(s1.x / w, s1.y / h),
                                  makeFloat2(s2.x / w, s2.y / h), faceCulling))
            continue;
        const PixelBox box = outwardBoundingBox(s0, s1, s2, width, height);
        const float d = barycentricDenominator(s0, s1, s2);
        if (isDegenerateDenominator(d))
            continue;
        const float r = 1.0f / d;
        for (int y = box.y0; y <= box.y1; ++y)
            for (int x = box.x0; x <= box.x1; ++x) {
                // The sample is taken at the pixel centre, e.g. pixel (3, 2) is tested at (3.5,
                // 2.5).
                const BaryWeights bw = barycentricWeightsReciprocal(s0, s1, s2, r, x + 0.5f, y + 0.5f);
                if (!barycentricInside(bw, BARY_EPS))
                    continue;
                const float z0 = z[size_t(tri.i0)], z1 = z[size_t(tri.i1)], z2 = z[size_t(tri.i2)];
                const BaryWeights sw =
                    surfaceWeights(bw, clipW[size_t(tri.i0)], clipW[size_t(tri.i1)], clipW[size_t(tri.i2)]);
                const float zz = sw.w0 * z0 + sw.w1 * z1 + sw.w2 * z2;
                const std::uint32_t key = floatToSortableU32(zz);
                const size_t at = size_t(y) * size_t(width) + size_t(x);
                // With strict greater, an equal depth keeps the earlier fragment, so the sorted
                // order decides ties.
                if (!(key > depth[at]))
                    continue;
                depth[at] = key;
                if (fragmentsWritten != nullptr)
                    ++*fragmentsWritten;
                // Depth uses the weights clamped onto the triangle, while texture weights may
                // follow the plane past an edge in the tolerance strip.
                const BaryWeights tw =
                    textureWeights(bw, clipW[size_t(tri.i0)], clipW[size_t(tri.i1)], clipW[size_t(tri.i2)]);
                const float u = tw.w0 * a.uv.x + tw.w1 * b.uv.x + tw.w2 * cc.uv.x;
                const float v = tw.w0 * a.uv.y + tw.w1 * b.uv.y + tw.w2 * cc.uv.y;
                const BilinearTaps taps = bilinearTaps(u, v, texture.width(), texture.height());
                auto channel = [&](int ch) {
                    return bilinearBlend(taps, texel(taps.x0, taps.y0, ch), texel(taps.x1, taps.y0, ch),
                                         texel(taps.x0, taps.y1, ch), texel(taps.x1, taps.y1, ch));
                };
                T* out = colour.data() + at * nComponents;
                out[0] = store(channel(0));
                if constexpr (nComponents == 4) {
                    // A texture with fewer than three channels gives 0 for green and blue, and one
                    // without alpha gives max.
                    out[1] = c >= 3 ? store(channel(1)) : T(0);
                    out[2] = c >= 3 ? store(channel(2)) : T(0);
                    out[3] = c >= 4 ? store(channel(3)) : T(max);
                }
            }
    }
    return colour;
}

} // namespace rendertest
