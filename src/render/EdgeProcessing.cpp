// Diagnostic post-passes over UV Rewrap's band: paint pixels that meet a test red, fill holes from
// neighbours, force alpha, or mark a fixed rectangle. Chosen by transformTest; 0 does nothing.

#include <cmath>
#include <cstddef>
#include <vector>

#include "log/DebugLog.h"
#include "render/CameraProjectionProcessor.h"
#include "render/ImageAccess.h"
#include "render/PixelTypes.h"

namespace {

// Pixel (x, y) of the band's destination; null outside the image.
template <class T>
struct BandPixels {
    OFX::Image* image;
    T* at(int x, int y) const { return static_cast<T*>(image->getPixelAddress(x, y)); }
    // Sample c of pixel (x, y); 0 outside the image.
    float value(int x, int y, int c) const
    {
        const T* p = at(x, y);
        // A null address reads as 0, so a neighbour beyond the image counts as black in every test
        // below.
        return p != nullptr ? float(p[c]) : 0.0f;
    }
};

// A snapshot of the window's pixels, so a filling pass tests and reads values that its own writes
// have not changed. Sized to the window rather than the frame: the passes only read inside it.
template <class T, int nComponents>
class WindowCopy {
public:
    // Samples the image does not hold stay 0 in the copy. The window must be non-empty, which
    // applyEdgeProcessing checks before any pass runs.
    WindowCopy(const BandPixels<T>& pixels, const OfxRectI& w) : _x1(w.x1), _y1(w.y1), _width(w.x2 - w.x1)
    {
        _samples.assign(std::size_t(_width) * std::size_t(w.y2 - w.y1) * nComponents, T(0));
        for (int y = w.y1; y < w.y2; ++y)
            for (int x = w.x1; x < w.x2; ++x)
                if (const T* p = pixels.at(x, y))
                    for (int c = 0; c < nComponents; ++c)
                        _samples[index(x, y) + std::size_t(c)] = p[c];
    }
    // There is no bounds test here: the filling passes use margin 1, so every neighbour they read
    // lies inside the window.
    const T* at(int x, int y) const { return _samples.data() + index(x, y); }

private:
    std::size_t index(int x, int y) const
    {
        // The layout is row-major from the window's corner. For example, with corner (100, 50),
        // width 20 and four channels, pixel (103, 52) starts at (2 * 20 + 3) * 4 = 172.
        return (std::size_t(y - _y1) * std::size_t(_width) + std::size_t(x - _x1)) * nComponents;
    }
    int _x1, _y1, _width;
    std::vector<T> _samples;
};

// The eight neighbours in visiting order: rows y - 1, y, y + 1, columns x - 1, x, x + 1, centre skipped.
constexpr int kNeighbourDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
// nearestNeighbour breaks ties by this order, so the upper neighbour beats the left, right and
// lower ones at equal distance.
constexpr int kNeighbourDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};

// Visits (x, y, pixel) for every pixel of the window at least `margin` in from its edge that the image holds.
template <class T, class Visit>
void forRegion(const OfxRectI& w, int margin, const BandPixels<T>& px, Visit visit)
{
    // Both bounds are inclusive: window columns 0 to 9 (x2 = 10) with margin 1 visit columns 1 to
    // 8. A window narrower than 2 * margin + 1 visits nothing.
    for (int y = w.y1 + margin; y <= w.y2 - 1 - margin; ++y)
        for (int x = w.x1 + margin; x <= w.x2 - 1 - margin; ++x)
            if (T* p = px.at(x, y))
                visit(x, y, p);
}

// Visits the pixels of the fixed marker rectangle (columns 10 to 89, rows 10 to 19) inside the window,
// drawn only when the window reaches beyond column 100 and row 30.
template <class T, class Visit>
void forMarkerRectangle(const OfxRectI& w, const BandPixels<T>& px, Visit visit)
{
    // A window ending at or before column 100 or row 30 gets no marker at all, even where it
    // covers part of the rectangle.
    if (w.x2 > 100 && w.y2 > 30)
        for (int y = 10; y < 20; ++y)
            for (int x = 10; x < 90; ++x)
                if (x >= w.x1 && x < w.x2 && y >= w.y1 && y < w.y2)
                    if (T* p = px.at(x, y))
                        visit(p);
}

// The dark-line test shared by both channel layouts: value(x, y) - t > b on both sides of the pixel
// along a row, a column or (away from the region's edge) a diagonal.
template <class Value>
bool onDarkLine(const OfxRectI& w, int x, int y, float b, float t, Value value)
{
    // The test is strict: a neighbour must exceed the centre by more than t, so one at exactly b +
    // t does not count.
    auto brighter = [&](int px, int py) { return value(px, py) - t > b; };
    if (brighter(x - 1, y) && brighter(x + 1, y))
        return true;
    if (brighter(x, y - 1) && brighter(x, y + 1))
        return true;
    // Diagonals are tested only when the pixel is at least two in from each edge (x from x1 + 2 to
    // x2 - 3).
    if (x > w.x1 + 1 && x < w.x2 - 2 && y > w.y1 + 1 && y < w.y2 - 2)
        return (brighter(x - 1, y - 1) && brighter(x + 1, y + 1)) || (brighter(x + 1, y - 1) && brighter(x - 1, y + 1));
    return false;
}

// The nearest neighbour that passes `qualifies` (edge neighbours at 1, diagonals at sqrt 2; the first
// in visiting order wins a tie), or -1.
template <class Qualifies>
int nearestNeighbour(Qualifies qualifies)
{
    int best = -1;
    float bestDistance = 0.0f;
    for (int k = 0; k < 8; ++k) {
        if (!qualifies(k))
            continue;
        // A diagonal neighbour is one whose two offsets are both non-zero.
        const float distance = (kNeighbourDx[k] != 0 && kNeighbourDy[k] != 0) ? std::sqrt(2.0f) : 1.0f;
        // The strict < keeps the earlier neighbour on a tie. If entries 0 (a diagonal) and 1 (an
        // edge neighbour) both qualify, 1 wins on distance; if only 0 and 2 qualify, 0 wins.
        if (best < 0 || distance < bestDistance) {
            best = k;
            bestDistance = distance;
        }
    }
    return best;
}

template <class T>
void paintRed(T* p, T maxValue, bool opaque)
{
    // This writes three channels, and the fourth only when opaque, so only the four-channel passes
    // call it.
    p[0] = maxValue;
    p[1] = T(0);
    p[2] = T(0);
    if (opaque)
        p[3] = maxValue;
}

template <class T>
float brightness(const T* p)
{
    // The mean of the three colour channels, in sample units rather than scaled to full scale.
    return (float(p[0]) + float(p[1]) + float(p[2])) / 3.0f;
}

template <class T>
void runFourChannelPass(int pass, const OfxRectI& w, const BandPixels<T>& px, T maxValue)
{
    // Thresholds below are fractions of full scale, so each pass behaves alike at every depth. For
    // example, with maxValue 255, 0.5f * m is 127.5.
    const float m = float(maxValue);
    auto each = [&](int margin, auto visit) { forRegion(w, margin, px, visit); };
    auto value = [&](int x, int y, int c) { return px.value(x, y, c); };
    switch (pass) {
    case 1:
        each(0, [&](int, int, T* p) {
            // Any pixel below full alpha turns red with its alpha kept, so the coverage stays
            // visible.
            if (float(p[3]) < m)
                paintRed(p, maxValue, false);
        });
        break;
    case 2:
        each(0, [&](int, int, T* p) {
            // Written as !(> 0) so that zero, negative and NaN samples all count as empty.
            if (!(float(p[0]) > 0.0f) && !(float(p[1]) > 0.0f) && !(float(p[2]) > 0.0f))
                paintRed(p, maxValue, true);
        });
        break;
    case 3:
        each(2, [&](int x, int y, T* p) {
            float sum = 0.0f;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    if (dx != 0 || dy != 0)
                        for (int c = 0; c < 3; ++c)
                            sum += value(x + dx, y + dy, c);
            // The 24 neighbours times 3 channels give 72 samples. For example, neighbours all at
            // 0.5 on a float image set the bar at 0.4, so a pixel of mean 0.3 turns red.
            if (brightness(p) < 0.8f * (sum / 72.0f))
                paintRed(p, maxValue, true);
        });
        break;
    case 4:
        each(1, [&](int x, int y, T* p) {
            // Only pixels more than half opaque are tested; one beside any neighbour under half
            // alpha is painted red with its alpha kept.
            if (!(float(p[3]) > 0.5f * m))
                return;
            for (int k = 0; k < 8; ++k)
                if (value(x + kNeighbourDx[k], y + kNeighbourDy[k], 3) < 0.5f * m) {
                    paintRed(p, maxValue, false);
                    return;
                }
        });
        break;
    case 5:
        each(1, [&](int x, int y, T* p) {
            // Each colour channel is compared only with the right and lower neighbours, so a step
            // is marked on its upper-left side.
            for (int c = 0; c < 3; ++c)
                if (std::fabs(float(p[c]) - value(x + 1, y, c)) > 0.3f * m ||
                    std::fabs(float(p[c]) - value(x, y + 1, c)) > 0.3f * m) {
                    paintRed(p, maxValue, false);
                    return;
                }
        });
        break;
    case 6:
        each(1, [&](int x, int y, T* p) {
            // A near-black pixel (each channel at most 5%) counts as a hole when at least four of
            // its eight neighbours show a channel above 10%.
            if (float(p[0]) > 0.05f * m || float(p[1]) > 0.05f * m || float(p[2]) > 0.05f * m)
                return;
            int bright = 0;
            for (int k = 0; k < 8; ++k) {
                const int nx = x + kNeighbourDx[k];
                const int ny = y + kNeighbourDy[k];
                if (value(nx, ny, 0) > 0.1f * m || value(nx, ny, 1) > 0.1f * m || value(nx, ny, 2) > 0.1f * m)
                    ++bright;
            }
            if (bright >= 4)
                paintRed(p, maxValue, true);
        });
        break;
    // Forces full alpha without touching colour.
    case 7: each(0, [&](int, int, T* p) { p[3] = maxValue; }); break;
    case 8:
        each(1, [&](int x, int y, T* p) {
            const auto neighbourBrightness = [&](int nx, int ny) {
                return (value(nx, ny, 0) + value(nx, ny, 1) + value(nx, ny, 2)) / 3.0f;
            };
            // Flags a dark pixel on a thin line: neighbour brightness must exceed the pixel's by
            // more than 15% of full scale on both opposite sides.
            if (onDarkLine(w, x, y, brightness(p), 0.15f * m, neighbourBrightness))
                paintRed(p, maxValue, true);
        });
        break;
    case 9:
        each(0, [&](int, int, T* p) {
            // Stricter than pass 1: alpha under 90% turns the pixel red and makes it opaque.
            if (float(p[3]) < 0.9f * m)
                paintRed(p, maxValue, true);
        });
        break;
    case 10: {
        // Reads go to a snapshot so that a filled pixel does not feed the pixels after it;
        // otherwise a run of holes would be filled from its own earlier fills.
        const WindowCopy<T, 4> copy(px, w);
        each(1, [&](int x, int y, T* p) {
            const T* c = copy.at(x, y);
            if (float(c[0]) > 0.1f * m || float(c[1]) > 0.1f * m || float(c[2]) > 0.1f * m)
                return;
            float sum[3] = {0.0f, 0.0f, 0.0f};
            int used = 0;
            for (int k = 0; k < 8; ++k) {
                const T* nb = copy.at(x + kNeighbourDx[k], y + kNeighbourDy[k]);
                // Only neighbours whose first channel exceeds 10% are averaged. For example, two
                // such neighbours with red 0.6 and 0.8 give the hole 0.7 in red.
                if (!(float(nb[0]) > 0.1f * m))
                    continue;
                for (int ch = 0; ch < 3; ++ch)
                    sum[ch] += float(nb[ch]);
                ++used;
            }
            // A hole with no such neighbour is left as it is.
            if (used == 0)
                return;
            for (int ch = 0; ch < 3; ++ch)
                p[ch] = T(sum[ch] / float(used));
            p[3] = maxValue;
        });
        break;
    }
    case 11: {
        const WindowCopy<T, 4> copy(px, w);
        each(1, [&](int x, int y, T* p) {
            // Only pixels under half alpha are filled, each from the nearest snapshot neighbour
            // above 80% alpha, copying its colour and making it opaque.
            if (!(float(copy.at(x, y)[3]) < 0.5f * m))
                return;
            const int k = nearestNeighbour(
                [&](int n) { return float(copy.at(x + kNeighbourDx[n], y + kNeighbourDy[n])[3]) > 0.8f * m; });
            if (k < 0)
                return;
            const T* nb = copy.at(x + kNeighbourDx[k], y + kNeighbourDy[k]);
            p[0] = nb[0];
            p[1] = nb[1];
            p[2] = nb[2];
            p[3] = maxValue;
        });
        break;
    }
    case 12:
        // Paints the marker rectangle opaque green.
        forMarkerRectangle(w, px, [&](T* p) {
            p[0] = T(0);
            p[1] = maxValue;
            p[2] = T(0);
            p[3] = maxValue;
        });
        break;
    default: break;
    }
}

template <class T>
void runOneChannelPass(int pass, const OfxRectI& w, const BandPixels<T>& px, T maxValue)
{
    const float m = float(maxValue);
    auto each = [&](int margin, auto visit) { forRegion(w, margin, px, visit); };
    auto value = [&](int x, int y) { return px.value(x, y, 0); };
    switch (pass) {
    case 2:
        each(0, [&](int, int, T* p) {
            // Non-positive or NaN samples are set to full scale.
            if (!(float(p[0]) > 0.0f))
                p[0] = maxValue;
        });
        break;
    case 3:
        each(2, [&](int x, int y, T* p) {
            float sum = 0.0f;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    if (dx != 0 || dy != 0)
                        sum += value(x + dx, y + dy);
            // Here there are 24 neighbours with one sample each, so the sum is divided by 24.
            if (float(p[0]) < 0.8f * (sum / 24.0f))
                p[0] = maxValue;
        });
        break;
    case 5:
        each(1, [&](int x, int y, T* p) {
            if (std::fabs(float(p[0]) - value(x + 1, y)) > 0.3f * m ||
                std::fabs(float(p[0]) - value(x, y + 1)) > 0.3f * m)
                p[0] = maxValue;
        });
        break;
    case 6:
        each(1, [&](int x, int y, T* p) {
            if (float(p[0]) > 0.05f * m)
                return;
            int bright = 0;
            for (int k = 0; k < 8; ++k)
                bright += value(x + kNeighbourDx[k], y + kNeighbourDy[k]) > 0.1f * m;
            if (bright >= 4)
                p[0] = maxValue;
        });
        break;
    case 8:
        each(1, [&](int x, int y, T* p) {
            // The samples themselves serve as brightness here.
            if (onDarkLine(w, x, y, float(p[0]), 0.15f * m, value))
                p[0] = maxValue;
        });
        break;
    case 10: {
        const WindowCopy<T, 1> copy(px, w);
        each(1, [&](int x, int y, T* p) {
            // The same fill as the four-channel pass 10, tested on the single sample.
            if (float(copy.at(x, y)[0]) > 0.1f * m)
                return;
            float sum = 0.0f;
            int used = 0;
            for (int k = 0; k < 8; ++k) {
                const float v = float(copy.at(x + kNeighbourDx[k], y + kNeighbourDy[k])[0]);
                if (v > 0.1f * m) {
                    sum += v;
                    ++used;
                }
            }
            if (used > 0)
                p[0] = T(sum / float(used));
        });
        break;
    }
    case 11: {
        const WindowCopy<T, 1> copy(px, w);
        each(1, [&](int x, int y, T* p) {
            // The hole test is tighter than in pass 10: a sample at most 5% counts as a hole,
            // while a neighbour must exceed 10% to be copied.
            if (float(copy.at(x, y)[0]) > 0.05f * m)
                return;
            const int k = nearestNeighbour(
                [&](int n) { return float(copy.at(x + kNeighbourDx[n], y + kNeighbourDy[n])[0]) > 0.1f * m; });
            if (k >= 0)
                p[0] = copy.at(x + kNeighbourDx[k], y + kNeighbourDy[k])[0];
        });
        break;
    }
    // The one-channel marker clears the rectangle to 0.
    case 12: forMarkerRectangle(w, px, [](T* p) { p[0] = T(0); }); break;
    default: // 1, 4, 7 and 9 have nothing to show on one channel
        break;
    }
}

} // namespace

template <class T, int nComponents, int max>
void CameraProjectionProcessor<T, nComponents, max>::applyEdgeProcessing(const OfxRectI& window, int dstWidth,
                                                                         int dstHeight, T maxValue)
{
    // The copies of the filling passes are sized to the window, so the frame size is not needed.
    (void)dstWidth;
    (void)dstHeight;
    // Mode 0 returns before any log line or image access.
    if (transformTest == 0)
        return;
    DebugLog("[OFX] Applying diagnostic mode %d\n", transformTest);
    OFX::Image* dst = destinationImage();
    // The destination must match T and this channel count, since its pixels are read as T. An
    // empty window has nothing to do.
    if (dst == nullptr || dst->getPixelDepth() != bitDepthOf<T>() || dst->getPixelComponentCount() != nComponents ||
        window.x2 <= window.x1 || window.y2 <= window.y1)
        return;
    const BandPixels<T> pixels{dst};
    // if constexpr keeps the four-channel passes out of one-channel instances, where their writes
    // to p[1] to p[3] would lie past the pixel.
    if constexpr (nComponents == 4)
        runFourChannelPass(transformTest, window, pixels, maxValue);
    else
        runOneChannelPass(transformTest, window, pixels, maxValue);
}

// Explicit instantiations, one per pixel type listed by the macro, are needed because the template
// body lives only in this source.
#define VELMAR_INSTANTIATE_EDGE_PROCESSING(T, N, M) \
    template void CameraProjectionProcessor<T, N, M>::applyEdgeProcessing(const OfxRectI&, int, int, T);
VELMAR_FOR_EACH_PIXEL_TYPE(VELMAR_INSTANTIATE_EDGE_PROCESSING)
#undef VELMAR_INSTANTIATE_EDGE_PROCESSING
