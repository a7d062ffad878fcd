/*
 * Each case renders one demo-scene frame twice: through a host instance of the bundle, and by a
 * CameraProjectionProcessor on a RenderRig given the same seeded source, window, scene and face
 * culling. The direct render must find the camera and alter the frame, and the host output must
 * then equal it exactly.
 */
#include "BundleFixture.h"

#include "RenderRig.h"

#include "render/CameraProjectionProcessor.h"

namespace e2e {
namespace {

// Both paths use this size for source, output and render window, so the two output buffers can be
// compared whole.
constexpr int kWidth = 480;
constexpr int kHeight = 270;
// Both sources are filled from this seed. A mismatch would make the final equality fail for
// reasons unrelated to the effect.
constexpr unsigned kPatternSeed = 11;

// The same Wireframe frame rendered twice: by the bundle through our host, and by the renderer driven
// directly with the render controls the effect is documented to use. Any difference means the effect
// hands the renderer something else (a parameter, a fixed control, the scene time).
class DirectRender : public BundleTest {};

struct FrameCase {
    double time;
    int faceCulling;
};

class DirectRenderFrame : public DirectRender, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(DirectRenderFrame, BundleRenderMatchesTheRendererDrivenDirectly)
{
    const FrameCase c = GetParam();
    const std::string scene = kDataDir + "/alembic/demo_scene.abc";

    auto instance = makeInstance();
    ofxhost::ImagePtr source = ofxhost::makeImage(ofxhost::BitDepth::Float, ofxhost::Components::RGBA, kWidth, kHeight);
    source->fillPattern(kPatternSeed);
    instance->connect("Source", source);
    instance->setOutput(ofxhost::makeImage(ofxhost::BitDepth::Float, ofxhost::Components::RGBA, kWidth, kHeight));
    instance->setParam("alembicFile", scene);
    instance->setParam("faceCulling", c.faceCulling);
    ofxhost::RenderRequest request;
    request.time = c.time;
    // Asserting here keeps a failed host render from reaching the comparison with an output it
    // never wrote.
    ASSERT_TRUE(instance->render(request).ok());

    rendertest::RenderRig rig;
    rendertest::RigImage src = rendertest::makeRigImage(rig, "Source", ofxhost::BitDepth::Float,
                                                        ofxhost::Components::RGBA, OfxRectI{0, 0, kWidth, kHeight});
    src.pixels->fillPattern(kPatternSeed);
    rendertest::RigImage dst = rendertest::makeRigImage(rig, "Output", ofxhost::BitDepth::Float,
                                                        ofxhost::Components::RGBA, OfxRectI{0, 0, kWidth, kHeight});
    CameraProjectionProcessor<float, 4, 1> processor(rig.effect());
    processor.setDstImg(dst.ofx.get());
    processor.setSrcImg(src.ofx.get());
    processor.setRenderWindow(OfxRectI{0, 0, kWidth, kHeight});
    processor.setCameraParams(true, 45.0f, 0.0f, 0.0f, -1000.0f, 0.0f, 0.0f, 0.0f);
    processor.setDebugParams(0, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    processor.setProjectionMode(0);
    processor.setManualCameraZ(-1000.0f);
    processor.setUVMode(0);
    processor.setGeometryIndex(0);
    processor.setWireframeDebug(0);
    // Face culling is the only processor control taken from the case, and it mirrors the
    // faceCulling parameter set on the host instance.
    processor.setFaceCulling(c.faceCulling);
    processor.setGpuEnable(true);
    processor.setTransformTest(0);
    processor.setManualFilmOffsets(0.0f, 0.0f);
    // Frame offset 1 at the host's 24 frames per second.
    processor.setAlembicFile(scene, c.time + 1.0, 24.0);
    processor.process();

    ASSERT_FALSE(processor.isCameraNotFound());
    // Without this check, an effect that drew nothing would still pass the equality below, since
    // both outputs would equal the source.
    EXPECT_NE(dst.pixels->storage(), src.pixels->storage()) << "the frame shows no wireframe at all";
    EXPECT_EQ(instance->output()->storage(), dst.pixels->storage());
}

// Time 37 is rendered with culling 0 and with culling 1, so a culling difference shows up with the
// scene time held fixed.
INSTANTIATE_TEST_SUITE_P(Frames, DirectRenderFrame,
                         ::testing::Values(FrameCase{0.0, 0}, FrameCase{37.0, 0}, FrameCase{37.0, 1},
                                           FrameCase{80.0, 2}));

} // namespace
} // namespace e2e
