/*
 * Tests an overlay interact through the host's Overlay wrapper, driving its pen and key handlers
 * and reading back what it draws. Each test gets a fresh instance and overlay from the
 * OverlayInteract fixture, which checks the overlay's creation status before any test runs. The
 * state cases send pen event sequences and compare each returned status and each change in the
 * overlay's redraw-request count with a table. The size cases probe the square's edges at two
 * zooms. The colour cases bring the interact into a state, draw into an offscreen OpenGL context
 * and sample fill, outline and background pixels.
 */
#include "BundleFixture.h"

#include "ofxhost/Overlay.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace e2e {
namespace {

constexpr int kViewWidth = 200;
constexpr int kViewHeight = 100;

// A viewer whose centre pixel shows canonical (0, 0) at the given zoom.
ofxhost::OverlayView centredView(OfxPointD pixelScale)
{
    ofxhost::OverlayView view;
    view.pixelScale = pixelScale;
    view.background = {0.2, 0.4, 0.6};
    // The integer halves are taken before scaling: at pixelScale (2, 1) the origin is (-200, -50),
    // so pixel (100, 50) maps to canonical (0, 0).
    view.origin = {-kViewWidth / 2 * pixelScale.x, -kViewHeight / 2 * pixelScale.y};
    return view;
}

// Only the three colour channels are compared, each within one 8-bit level of grey; alpha is
// ignored.
bool near(const std::array<std::uint8_t, 4>& pixel, int grey)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(pixel[static_cast<std::size_t>(c)] - grey) > 1)
            return false;
    return true;
}

class OverlayInteract : public BundleTest {
protected:
    void SetUp() override
    {
        BundleTest::SetUp();
        instance_ = makeInstance();
        overlay_ = std::make_unique<ofxhost::Overlay>(*instance_);
        // A failed creation aborts SetUp, so the test body does not run against an unusable
        // overlay.
        ASSERT_EQ(overlay_->createStatus(), kOfxStatOK);
    }
    void TearDown() override
    {
        // The overlay is released before the instance it was built from.
        overlay_.reset();
        instance_.reset();
        BundleTest::TearDown();
    }

    std::unique_ptr<ofxhost::Instance> instance_;
    std::unique_ptr<ofxhost::Overlay> overlay_;
};

enum class Pen { Motion, Down, Up };

// One pen event and what the overlay must answer to it.
struct Step {
    Pen event;
    double x, y;
    OfxStatus status; // kOfxStatOK when the interact took the event
    int redraws;      // redraw requests the event caused
};

struct StateCase {
    const char* name;
    std::vector<Step> steps;
};

class OverlayStates : public OverlayInteract, public ::testing::WithParamInterface<StateCase> {};

TEST_P(OverlayStates, PenEventsFollowTheStateTable)
{
    const ofxhost::OverlayView view = centredView({1.0, 1.0});
    int index = 0;
    for (const Step& s : GetParam().steps) {
        // Redraw requests are counted cumulatively, so each step's expectation is the difference
        // across that single call.
        const int before = overlay_->redrawRequests();
        // Starts as a failure status so that an unhandled enum value cannot match a table entry by
        // accident.
        OfxStatus status = kOfxStatFailed;
        switch (s.event) {
        case Pen::Motion: status = overlay_->penMotion({s.x, s.y}, 0.0, view); break;
        case Pen::Down: status = overlay_->penDown({s.x, s.y}, 1.0, view); break;
        case Pen::Up: status = overlay_->penUp({s.x, s.y}, 0.0, view); break;
        }
        EXPECT_EQ(status, s.status) << "step " << index;
        EXPECT_EQ(overlay_->redrawRequests() - before, s.redraws) << "step " << index;
        ++index;
    }
}

constexpr OfxStatus kTaken = kOfxStatOK;
// Reply-default is the OFX status for an event the interact leaves to the host.
constexpr OfxStatus kIgnored = kOfxStatReplyDefault;

// With a unit view the square spans 20 canonical units either side of its centre. In
// HoverInAndOut, (5, 5) enters it for one redraw, (10, -10) stays inside with none, and (30, 0)
// leaves it, ignored but redrawn once.
INSTANTIATE_TEST_SUITE_P(
    Sequences, OverlayStates,
    ::testing::Values(
        StateCase{"HoverInAndOut",
                  {{Pen::Motion, 5, 5, kTaken, 1},
                   {Pen::Motion, 10, -10, kTaken, 0},
                   {Pen::Motion, 30, 0, kIgnored, 1},
                   {Pen::Motion, 40, 0, kIgnored, 0}}},
        StateCase{"PressWithoutHoverStartsADrag",
                  {{Pen::Down, 3, 3, kTaken, 2},
                   {Pen::Motion, 60, 30, kTaken, 1},
                   {Pen::Up, 60, 30, kTaken, 1},
                   // The square now sits at (60, 30): hovering its old place misses it.
                   {Pen::Motion, 0, 0, kIgnored, 1},
                   {Pen::Motion, 75, 45, kTaken, 1}}},
        StateCase{"PressElsewhereChangesNothing",
                  {{Pen::Down, 100, 0, kIgnored, 0}, {Pen::Up, 100, 0, kIgnored, 0}, {Pen::Motion, 0, 0, kTaken, 1}}},
        StateCase{"ReleaseAwayFromTheSquareDropsTheHover",
                  {{Pen::Motion, 0, 0, kTaken, 1},
                   {Pen::Down, 0, 0, kTaken, 1},
                   {Pen::Up, 200, 200, kTaken, 2},
                   {Pen::Up, 200, 200, kIgnored, 0}}}),
    [](const ::testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

// over says whether the point should count as on the square, i.e. whether penMotion takes it.
struct SizeCase {
    const char* name;
    OfxPointD pixelScale;
    double x, y;
    bool over;
};

class OverlaySize : public OverlayInteract, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(OverlaySize, TheSquareIsFortyScreenPixelsWide)
{
    const SizeCase c = GetParam();
    const OfxStatus status = overlay_->penMotion({c.x, c.y}, 0.0, centredView(c.pixelScale));
    EXPECT_EQ(status, c.over ? kTaken : kIgnored);
}

// Edges are exclusive: at scale 1, x = 20 misses and 19.9 hits. At scale (2, 1), the 20 screen
// pixels become 40 canonical units in x but stay 20 in y.
INSTANTIATE_TEST_SUITE_P(
    Edges, OverlaySize,
    ::testing::Values(SizeCase{"UnitInsideX", {1, 1}, 19.9, 0, true}, SizeCase{"UnitEdgeX", {1, 1}, 20, 0, false},
                      SizeCase{"UnitEdgeY", {1, 1}, 0, -20, false}, SizeCase{"UnitInsideY", {1, 1}, 0, -19.9, true},
                      SizeCase{"WideInsideX", {2, 1}, 39.9, 0, true}, SizeCase{"WideEdgeX", {2, 1}, -40, 0, false},
                      SizeCase{"WideInsideY", {2, 1}, 0, 19.9, true}, SizeCase{"WideEdgeY", {2, 1}, 0, 20, false}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

TEST_F(OverlayInteract, KeysAreNotHandled)
{
    // Every key event is left to the host, whatever the key.
    EXPECT_EQ(overlay_->keyDown('a', "a"), kIgnored);
    EXPECT_EQ(overlay_->keyUp('a', "a"), kIgnored);
    EXPECT_EQ(overlay_->keyRepeat('a', "a"), kIgnored);
}

// Fill and outline grey levels per state, read back from the GL context.
struct ColourCase {
    const char* name;
    std::vector<Step> before; // events that bring the interact into the state
    double centreX, centreY;  // where the square then is
    int fill;
    int outline;
};

class OverlayColours : public OverlayInteract, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(OverlayColours, DrawsFillAndOutlineForTheState)
{
    const ColourCase c = GetParam();
    // The same overlay serves both zooms, so the second pass starts from the state the first one
    // left.
    for (const OfxPointD scale : {OfxPointD{1, 1}, OfxPointD{2, 1}}) {
        SCOPED_TRACE(scale.x);
        const ofxhost::OverlayView view = centredView(scale);
        for (const Step& s : c.before) {
            if (s.event == Pen::Motion)
                overlay_->penMotion({s.x, s.y}, 0.0, view);
            else if (s.event == Pen::Down)
                overlay_->penDown({s.x, s.y}, 1.0, view);
        }
        std::unique_ptr<ofxhost::GLContext> context;
        try {
            context = std::make_unique<ofxhost::GLContext>(kViewWidth, kViewHeight);
        } catch (const std::runtime_error& e) {
            // GTEST_SKIP returns from the test, so nothing below runs without a context.
            GTEST_SKIP() << e.what(); // a host build without an offscreen OpenGL context
        }
        ofxhost::GLContext& gl = *context;
        ASSERT_EQ(overlay_->draw(gl, view), kOfxStatOK);

        // The square's centre on screen, and its half size: 20 screen pixels at any zoom.
        const int cx = kViewWidth / 2 + static_cast<int>(c.centreX / scale.x);
        // Converts the canonical centre to pixels: for Dragging at scale (2, 1), cx = 100 + 20 / 2
        // = 110 and cy = 50 + 10 = 60.
        const int cy = kViewHeight / 2 + static_cast<int>(c.centreY / scale.y);
        EXPECT_TRUE(near(gl.pixel(cx, cy), c.fill));
        // A point 15 pixels off each axis is still inside the 20-pixel half size, away from the
        // outline.
        EXPECT_TRUE(near(gl.pixel(cx + 15, cy - 15), c.fill));
        const auto background = gl.pixel(cx + 25, cy);
        // The view's background of 0.2 and 0.6 gives 51 and 153 in 8 bits, just 5 pixels beyond
        // the square's edge.
        EXPECT_EQ(background[0], 51);
        EXPECT_EQ(background[2], 153);
        // The outline lies on the square's edge, one pixel either way depending on rasterisation.
        bool outlineFound = false;
        // Searches both sides of the 20-pixel edge for the outline grey.
        for (int dx = 18; dx <= 21; ++dx)
            outlineFound = outlineFound || near(gl.pixel(cx + dx, cy), c.outline);
        EXPECT_TRUE(outlineFound);
        bool outlineFoundLeft = false;
        for (int dx = 18; dx <= 21; ++dx)
            outlineFoundLeft = outlineFoundLeft || near(gl.pixel(cx - dx, cy), c.outline);
        EXPECT_TRUE(outlineFoundLeft);
    }
}

// Grey levels per state: idle is a black fill with a white outline, hover draws both at 128, and
// dragging draws a white fill with a black outline.
INSTANTIATE_TEST_SUITE_P(
    States, OverlayColours,
    ::testing::Values(
        ColourCase{"Idle", {}, 0, 0, 0, 255}, ColourCase{"Hover", {{Pen::Motion, 4, 4, kTaken, 1}}, 0, 0, 128, 128},
        ColourCase{"Dragging", {{Pen::Down, 4, 4, kTaken, 2}, {Pen::Motion, 20, 10, kTaken, 1}}, 20, 10, 255, 0}),
    [](const ::testing::TestParamInfo<ColourCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e
