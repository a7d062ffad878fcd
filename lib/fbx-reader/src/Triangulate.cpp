/*
 * Splits polygons into triangles, writing three corner indices each, offset by a base. Triangles
 * pass through, and quads split along the shorter diagonal unless that one folds. Larger polygons
 * go to an ear clipper that projects them into their plane, keeps uncut corners in a prev/next
 * ring, and walks a four-corner window cutting the better unblocked ear, with a fan fallback.
 * triangulateFace checks a face's indices and fills per-thread scratch with its positions first.
 */
#include "Triangulate.h"

#include <cmath>

namespace fbxr {

namespace {

// Below this length a vector counts as zero when normalising (the square root of DBL_MIN's order).
constexpr double kNormalizeEpsilon = 1.4916681462400413e-154;

Vec3 sub(const Vec3& a, const Vec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Lengths at or below the epsilon give the zero vector, so a degenerate triangle yields a fold dot
// of 0 rather than a NaN.
Vec3 normalize(const Vec3& v)
{
    const double len = std::sqrt(dot(v, v));
    if (len > kNormalizeEpsilon) {
        const double inv = 1.0 / len;
        return {v.x * inv, v.y * inv, v.z * inv};
    }
    return {};
}

// True when dot(p, q) is so clearly positive that the dot of the normalised vectors cannot round
// to a negative value: the dot exceeds 1e-6 of |p||q|, far above the sums' rounding error.
inline bool clearlyAligned(const Vec3& p, const Vec3& q)
{
    const double pq = dot(p, q);
    return pq > 0.0 && pq * pq > 1e-12 * (dot(p, p) * dot(q, q));
}

// The corners are read where they are stored: copying them first costs more than the arithmetic.
std::uint32_t triangulateQuad(const Vec3& v0, const Vec3& v1, const Vec3& v2, const Vec3& v3, std::uint32_t b,
                              std::span<std::uint32_t> out)
{
    // a and d are the diagonals 0–2 and 1–3. ca1 and ca3 are the normals of the two triangles on
    // either side of 0–2, and cb0 and cb2 those of 1–3, oriented so that each pair agrees when its
    // split does not fold.
    const Vec3 a = sub(v2, v0);
    const Vec3 d = sub(v3, v1);
    const Vec3 ca1 = cross(a, sub(v1, v0));
    const Vec3 ca3 = cross(a, sub(v0, v3));
    const Vec3 cb0 = cross(d, sub(v1, v0));
    const Vec3 cb2 = cross(d, sub(v2, v1));
    // The shorter diagonal wins by default, with ties going to 0–2. Example: corners (−2, 0), (0,
    // −1), (2, 0), (0, 1) have |a|² = 16 and |d|² = 4, so the quad splits along 1–3 into (1, 2, 3)
    // and (3, 0, 1).
    bool split02 = dot(a, a) <= dot(d, d);
    // A split that folds the quad over itself loses to the other one. Neither folds for a flat or
    // gently bent quad, the common case, which needs no normalisation to tell.
    if (!clearlyAligned(ca1, ca3) || !clearlyAligned(cb0, cb2)) {
        const double foldA = dot(normalize(ca1), normalize(ca3));
        const double foldB = dot(normalize(cb0), normalize(cb2));
        // The fold test decides only when a split actually folds: the split whose normals agree
        // more wins, and ties again go to 0–2.
        if (foldA < 0.0 || foldB < 0.0)
            split02 = foldA >= foldB;
    }
    const std::uint32_t tri02[6] = {0, 1, 2, 2, 3, 0};
    const std::uint32_t tri13[6] = {1, 2, 3, 3, 0, 1};
    const std::uint32_t* src = split02 ? tri02 : tri13;
    for (int i = 0; i < 6; ++i)
        out[static_cast<std::size_t>(i)] = b + src[i];
    return 2;
}

struct EarClipper {
    std::span<const Vec3> P;
    TriangulationScratch& s;
    std::uint32_t n;

    double orient(std::uint32_t a, std::uint32_t b, std::uint32_t c) const
    {
        return (s.px[b] - s.px[a]) * (s.py[c] - s.py[a]) - (s.py[b] - s.py[a]) * (s.px[c] - s.px[a]);
    }

    // cb, cc and ca are the cosines of the angles at b, c and a, by the law of cosines. The score
    // is 2 minus the largest, so it grows with the smallest angle. An equilateral triangle scores
    // 1.5 and a sliver near 1; a clockwise or flat one scores −1, which the caller rejects.
    double quality(std::uint32_t a, std::uint32_t b, std::uint32_t c) const
    {
        if (orient(a, b, c) <= 0.0)
            return -1.0;
        const double abx = s.px[a] - s.px[b], aby = s.py[a] - s.py[b];
        const double bcx = s.px[b] - s.px[c], bcy = s.py[b] - s.py[c];
        const double cax = s.px[c] - s.px[a], cay = s.py[c] - s.py[a];
        const double A = abx * abx + aby * aby;
        const double B = bcx * bcx + bcy * bcy;
        const double C = cax * cax + cay * cay;
        const double cb = (A + B - C) / std::sqrt((4.0 * A) * B);
        const double cc = (B + C - A) / std::sqrt((4.0 * B) * C);
        const double ca = (C + A - B) / std::sqrt((4.0 * C) * A);
        return std::fmax(kNormalizeEpsilon, 2.0 - std::fmax(std::fmax(cb, cc), ca));
    }

    // A reflex corner inside or on the triangle blocks the ear, and both sign patterns count so
    // either winding is caught. The list is built once in run and is not pruned as corners are
    // cut.
    bool blocked(std::uint32_t a, std::uint32_t b, std::uint32_t c) const
    {
        for (std::uint32_t r : s.reflexList) {
            if (r == a || r == b || r == c)
                continue;
            const double u = orient(r, a, b), v = orient(r, b, c), w = orient(r, c, a);
            if ((u <= 0.0 && v <= 0.0 && w <= 0.0) || (u >= 0.0 && v >= 0.0 && w >= 0.0))
                return true;
        }
        return false;
    }

    // Newell's method gives a normal that follows the winding, so in the U, V frame the polygon
    // runs counter-clockwise and orient is positive at convex corners. A degenerate normal falls
    // back to x, and H is an axis not nearly parallel to N.
    void project()
    {
        Vec3 N{};
        for (std::uint32_t i = 0; i < n; ++i) {
            const Vec3& a = P[i];
            const Vec3& c = P[(i + 1) % n];
            N.x += (a.y - c.y) * (a.z + c.z);
            N.y += (a.z - c.z) * (a.x + c.x);
            N.z += (a.x - c.x) * (a.y + c.y);
        }
        const double len = std::sqrt(N.x * N.x + N.y * N.y + N.z * N.z);
        if (len > kNormalizeEpsilon) {
            const double inv = 1.0 / len;
            N = {N.x * inv, N.y * inv, N.z * inv};
        } else {
            N = {1.0, 0.0, 0.0};
        }
        const Vec3 H = (N.x * N.x < 0.5) ? Vec3{1.0, 0.0, 0.0} : Vec3{0.0, 1.0, 0.0};
        const Vec3 U = normalize(cross(H, N));
        const Vec3 V = normalize(cross(N, U));
        s.px.resize(n);
        s.py.resize(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            s.px[i] = dot(U, P[i]);
            s.py[i] = dot(V, P[i]);
        }
    }

    void remember(std::uint32_t tip, std::uint32_t a, std::uint32_t c)
    {
        s.hasTip[tip] = 1;
        s.tipPrev[tip] = a;
        s.tipNext[tip] = c;
    }

    void unlink(std::uint32_t a, std::uint32_t c)
    {
        s.next[a] = c;
        s.prev[c] = a;
    }

    std::uint32_t run(std::uint32_t base, std::span<std::uint32_t> out)
    {
        project();
        s.reflexList.clear();
        s.prev.resize(n);
        s.next.resize(n);
        s.tipPrev.resize(n);
        s.tipNext.resize(n);
        s.hasTip.assign(n, 0);
        // Corners with orient ≤ 0 count as reflex, collinear ones included.
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t ip = (i + n - 1) % n, in = (i + 1) % n;
            s.prev[i] = ip;
            s.next[i] = in;
            if (orient(ip, i, in) <= 0.0)
                s.reflexList.push_back(i);
        }

        // W holds four consecutive ring corners, and the candidate ears have tips W[1] and W[2];
        // the better score is tried first, with ties going to W[1]. A cut refills the window on
        // the side of the cut, and no cut slides it one corner on. n is at least 5 here.
        std::uint32_t W[4] = {0, 1, 2, 3};
        std::uint32_t remaining = n;
        std::uint32_t steps = 0;
        while (remaining > 3) {
            const double q[2] = {quality(W[0], W[1], W[2]), quality(W[1], W[2], W[3])};
            const int order[2] = {q[1] > q[0] ? 1 : 0, q[1] > q[0] ? 0 : 1};
            bool cut = false;
            for (int side : order) {
                if (!(q[side] >= 0.0))
                    break;
                const std::uint32_t a = W[side], b = W[side + 1], c = W[side + 2];
                if (blocked(a, b, c))
                    continue;
                remember(b, a, c);
                unlink(a, c);
                --remaining;
                steps = 0;
                if (side == 1) {
                    W[2] = W[3];
                    W[3] = s.next[W[3]];
                } else {
                    W[1] = W[0];
                    W[0] = s.prev[W[0]];
                }
                cut = true;
                break;
            }
            if (!cut) {
                W[0] = W[1];
                W[1] = W[2];
                W[2] = W[3];
                W[3] = s.next[W[3]];
                // 2n slides in a row without a cut stop the walk, which bounds the loop on
                // polygons with no acceptable ear.
                if (++steps >= 2 * n)
                    break;
            }
        }

        // Irregular polygons that the walk could not finish are cut as a fan around the ring.
        std::uint32_t x = W[1];
        // Each pass cuts x between its current neighbours, with no score or blocking check, then
        // moves on to the next corner.
        while (remaining > 3) {
            const std::uint32_t xp = s.prev[x], xn = s.next[x];
            remember(x, xp, xn);
            unlink(xp, xn);
            --remaining;
            x = xn;
        }
        // The last three corners form the final triangle, so exactly n − 2 corners end up as tips.
        remember(x, s.prev[x], s.next[x]);

        std::uint32_t written = 0;
        // Triangles are emitted in tip-index order, not cut order, each as (prev, tip, next).
        for (std::uint32_t t = 0; t < n; ++t) {
            if (!s.hasTip[t])
                continue;
            out[written * 3 + 0] = base + s.tipPrev[t];
            out[written * 3 + 1] = base + t;
            out[written * 3 + 2] = base + s.tipNext[t];
            ++written;
        }
        return written;
    }
};

std::uint32_t triangle(std::uint32_t base, std::span<std::uint32_t> out)
{
    out[0] = base;
    out[1] = base + 1;
    out[2] = base + 2;
    return 1;
}

} // namespace

std::uint32_t triangulatePolygon(std::span<const Vec3> corners, std::uint32_t base, std::span<std::uint32_t> out,
                                 TriangulationScratch& scratch)
{
    const std::size_t n = corners.size();
    // n < 3 is tested first so n − 2 cannot wrap. n must also fit in 32 bits, and an undersized
    // out gives 0 with nothing written.
    if (n < 3 || n > 0xFFFFFFFFu || out.size() < 3 * (n - 2))
        return 0;
    if (n == 3)
        return triangle(base, out);
    if (n == 4)
        return triangulateQuad(corners[0], corners[1], corners[2], corners[3], base, out);
    EarClipper clipper{corners, scratch, static_cast<std::uint32_t>(n)};
    return clipper.run(base, out);
}

// Output indices are face.indexBegin plus the local corner, so they point into the mesh's
// per-corner index array, not into positions. Returns 0 when the face's corner range or any
// position index is out of bounds.
std::uint32_t triangulateFace(std::span<std::uint32_t> indices, const Mesh& mesh, Face face)
{
    const std::size_t n = face.numIndices;
    if (n < 3 || indices.size() < 3 * (n - 2))
        return 0;
    const std::vector<std::uint32_t>& corner = mesh.vertexPosition.indices;
    const std::vector<Vec3>& positions = mesh.vertexPosition.values;
    if (static_cast<std::size_t>(face.indexBegin) + n > corner.size())
        return 0;
    const std::uint32_t* v = corner.data() + face.indexBegin;
    for (std::size_t i = 0; i < n; ++i)
        if (v[i] >= positions.size())
            return 0;
    // Triangles and quads, nearly every face of a mesh, need no scratch space.
    if (n == 3)
        return triangle(face.indexBegin, indices);
    if (n == 4)
        return triangulateQuad(positions[v[0]], positions[v[1]], positions[v[2]], positions[v[3]], face.indexBegin,
                               indices);
    // One scratch per thread: meshes may be triangulated concurrently without locking.
    thread_local TriangulationScratch scratch;
    scratch.corners.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        scratch.corners[i] = positions[v[i]];
    return triangulatePolygon(scratch.corners, face.indexBegin, indices, scratch);
}

} // namespace fbxr
