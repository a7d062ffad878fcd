/*
 * Paints a notice onto an image: white bitmap text centred in a layout rectangle over a darkened
 * box, writing only pixels inside a clip rectangle. drawMessageBox checks its arguments and
 * chooses the sample type from the pixel depth; paintMessageBox lays the text out in 64-bit
 * coordinates, darkens the box and stamps each lit glyph dot through MessageBoxPainter. The
 * painter turns coordinates into pixel addresses only inside the clip, and glyph dots are also
 * trimmed to the layout rectangle, so renders of different windows of one frame each write their
 * own part of the same box.
 */
#include "plugin/MessageBox.h"

#include "plugin/Font5x7.h"

#include "ofx/Image.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace {

// Darkening keeps 30% of each colour sample; integer samples are truncated back, so 255 becomes 76.
constexpr float kDarkenFactor = 0.3f;
// The box reaches this many font dots beyond the text on every side.
constexpr std::int64_t kMarginDots = 10;
// Each character cell is the glyph's five columns plus one column of gap.
constexpr std::int64_t kCellDots = kFont5x7Columns + 1;

// Scales only the first colourSamples samples. Example: a float 0.8 becomes 0.24, and a 16-bit
// 1000 becomes 300.
template <typename T>
void darkenPixel(void* address, int colourSamples)
{
    T* samples = static_cast<T*>(address);
    for (int c = 0; c < colourSamples; ++c) {
        if constexpr (std::is_floating_point_v<T>)
            samples[c] = samples[c] * kDarkenFactor;
        else
            samples[c] = static_cast<T>(static_cast<float>(samples[c]) * kDarkenFactor);
    }
}

// Sets the first one, two or three samples to full scale, depending on how many components the
// pixel has.
template <typename T>
void inkPixel(void* address, int components, T maxValue)
{
    // The colour samples only: alpha keeps whatever the image held.
    T* samples = static_cast<T*>(address);
    samples[0] = maxValue;
    if (components > 1)
        samples[1] = maxValue;
    if (components > 2)
        samples[2] = maxValue;
}

template <typename T>
class MessageBoxPainter {
public:
    MessageBoxPainter(OFX::Image& image, const OfxRectI& rect, const OfxRectI& clip, T maxValue)
        : image_(image), rect_(rect), clip_(clip), components_(image.getPixelComponentCount()), maxValue_(maxValue)
    {
    }

    // Half-open ranges already trimmed to the layout rectangle by the caller; addressOf trims them
    // further to the clip.
    void darken(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) const
    {
        const int colourSamples = std::min(components_, 3);
        for (std::int64_t y = y1; y < y2; ++y)
            for (std::int64_t x = x1; x < x2; ++x)
                if (void* address = addressOf(x, y))
                    darkenPixel<T>(address, colourSamples);
    }

    // Fills one font dot, clipped to the rectangle (not to the darkened box).
    void fillDot(std::int64_t x1, std::int64_t y1, std::int64_t size) const
    {
        const std::int64_t cx1 = std::max<std::int64_t>(x1, rect_.x1);
        const std::int64_t cx2 = std::min<std::int64_t>(x1 + size, rect_.x2);
        const std::int64_t cy1 = std::max<std::int64_t>(y1, rect_.y1);
        const std::int64_t cy2 = std::min<std::int64_t>(y1 + size, rect_.y2);
        for (std::int64_t y = cy1; y < cy2; ++y)
            for (std::int64_t x = cx1; x < cx2; ++x)
                if (void* address = addressOf(x, y))
                    inkPixel<T>(address, components_, maxValue_);
    }

private:
    // Returns null outside the clip so callers skip the pixel; getPixelAddress may also return
    // null for pixels the image does not hold, which the callers skip the same way.
    void* addressOf(std::int64_t x, std::int64_t y) const
    {
        if (x < clip_.x1 || x >= clip_.x2 || y < clip_.y1 || y >= clip_.y2)
            return nullptr;
        return image_.getPixelAddress(static_cast<int>(x), static_cast<int>(y));
    }

    OFX::Image& image_;
    // These refer to the caller's rectangles, so the painter must not outlive them;
    // paintMessageBox keeps it local to one call.
    const OfxRectI& rect_;
    const OfxRectI& clip_;
    int components_;
    T maxValue_;
};

template <typename T>
void paintMessageBox(OFX::Image& image, const OfxRectI& rect, const OfxRectI& clip, const char* text,
                     std::int64_t length, std::int64_t scale, T maxValue)
{
    const MessageBoxPainter<T> painter(image, rect, clip, maxValue);

    // Each character takes six dots but the last gap is dropped. Example: three characters at
    // scale 4 give 4 * (18 - 1) = 68 pixels wide and 28 high.
    const std::int64_t textWidth = scale * (kCellDots * length - 1);
    const std::int64_t textHeight = kFont5x7Rows * scale;
    // Integer division truncates toward zero, so a text wider than the rectangle starts left of it.
    const std::int64_t tx = rect.x1 + (static_cast<std::int64_t>(rect.x2) - rect.x1 - textWidth) / 2;
    const std::int64_t ty = rect.y1 + (static_cast<std::int64_t>(rect.y2) - rect.y1 - textHeight) / 2;
    // At scale 4 the margin is 40 pixels on each side.
    const std::int64_t margin = kMarginDots * scale;

    // The box is trimmed to the layout rectangle, so a long text darkens at most the whole
    // rectangle.
    painter.darken(std::max<std::int64_t>(rect.x1, tx - margin), std::max<std::int64_t>(rect.y1, ty - margin),
                   std::min<std::int64_t>(rect.x2, tx + textWidth + margin),
                   std::min<std::int64_t>(rect.y2, ty + textHeight + margin));

    const std::int64_t glyphWidth = kFont5x7Columns * scale;
    for (std::int64_t i = 0; i < length; ++i) {
        const std::int64_t cx = tx + kCellDots * scale * i;
        // Cells start further right with each character, so once one starts past the right edge
        // the rest do too; cells wholly left of the rectangle are skipped but the loop goes on.
        if (cx >= rect.x2)
            break;
        if (cx + glyphWidth <= rect.x1)
            continue;
        // Read as a signed char: every byte of 128 or more falls outside the font too.
        const int code = static_cast<signed char>(text[i]);
        if (code < kFont5x7FirstChar || code > kFont5x7LastChar)
            continue;
        const unsigned char* glyph = kFont5x7 + static_cast<std::size_t>(code - kFont5x7FirstChar) * kFont5x7Rows;
        for (int r = 0; r < kFont5x7Rows; ++r) {
            // Y points up while row 0 is the top row, so row r sits at ty + (6 - r) * scale; row 0
            // lands highest.
            const std::int64_t rowY = ty + static_cast<std::int64_t>(kFont5x7Rows - 1 - r) * scale;
            for (int j = 0; j < kFont5x7Columns; ++j)
                if (glyph[r] & (1u << (kFont5x7Columns - 1 - j)))
                    painter.fillDot(cx + j * scale, rowY, scale);
        }
    }
}

} // namespace

void drawMessageBox(OFX::Image* image, const OfxRectI& rect, const char* text, int scale)
{
    // With one rectangle the box is clipped to its own layout rectangle.
    drawMessageBox(image, rect, rect, text, scale);
}

void drawMessageBox(OFX::Image* image, const OfxRectI& rect, const OfxRectI& clip, const char* text, int scale)
{
    // A null image or text or a non-positive scale draws nothing.
    if (!image || !text || scale <= 0)
        return;

    const std::int64_t length = static_cast<std::int64_t>(std::strlen(text));
    const std::int64_t dotScale = scale;
    // Keeps the text geometry inside 64-bit arithmetic; no real message comes near this.
    if (length > std::numeric_limits<std::int64_t>::max() / (4 * kCellDots * dotScale))
        return;

    // Depths other than 8-bit, 16-bit and float leave the image untouched.
    switch (image->getPixelDepth()) {
    case OFX::eBitDepthUByte: paintMessageBox<unsigned char>(*image, rect, clip, text, length, dotScale, 255); break;
    case OFX::eBitDepthUShort:
        paintMessageBox<unsigned short>(*image, rect, clip, text, length, dotScale, 65535);
        break;
    case OFX::eBitDepthFloat: paintMessageBox<float>(*image, rect, clip, text, length, dotScale, 1.0f); break;
    default: break;
    }
}
