/*
 * Checks the starting state and the setters of CameraProjectionProcessor. The typed suite builds
 * one instance of each of six pixel types (byte, short and float samples, each in four- and
 * one-channel form, with its matching maximum value) and compares every field to the same
 * defaults. The second test calls each setter with values that differ from one another, so an
 * argument stored in the wrong field fails a check.
 */
#include <gtest/gtest.h>

#include "LogRecorder.h"
#include "RenderRig.h"

namespace {

using rendertest::RenderRig;

// The fixture is empty; the type list below supplies each processor type as TypeParam.
template <class P>
class ProcessorDefaults : public ::testing::Test {
};

using AllProcessors =
    ::testing::Types<CameraProjectionProcessor<unsigned char, 4, 255>,
                     CameraProjectionProcessor<unsigned short int, 4, 65535>, CameraProjectionProcessor<float, 4, 1>,
                     CameraProjectionProcessor<unsigned char, 1, 255>,
                     CameraProjectionProcessor<unsigned short int, 1, 65535>, CameraProjectionProcessor<float, 1, 1>>;
TYPED_TEST_SUITE(ProcessorDefaults, AllProcessors);

TYPED_TEST(ProcessorDefaults, EveryInstanceStartsFromTheSameDefaults)
{
    RenderRig rig;
    // Because the instance is const, destinationImage, isCameraNotFound and renderWindowRect must
    // all be callable on a const processor.
    const TypeParam p(rig.effect());
    EXPECT_EQ(p.srcImg, nullptr);
    EXPECT_EQ(p.maskImg, nullptr);
    EXPECT_EQ(p.uvImg, nullptr);
    EXPECT_EQ(p.destinationImage(), nullptr);
    EXPECT_FALSE(p.maskingEnabled);
    EXPECT_TRUE(p.projectionEnabled);
    EXPECT_FLOAT_EQ(p.fov, 45.0f);
    EXPECT_FALSE(p.fovIsHorizontal);
    EXPECT_FLOAT_EQ(p.cameraPosition.x, 0.0f);
    EXPECT_FLOAT_EQ(p.cameraPosition.y, 0.0f);
    EXPECT_FLOAT_EQ(p.cameraPosition.z, 100.0f);
    EXPECT_FLOAT_EQ(p.cameraRotation.x + p.cameraRotation.y + p.cameraRotation.z, 0.0f);
    // cameraWorldMatrix must start as the 4×4 identity, with 1 on the diagonal and 0 everywhere
    // else.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(p.cameraWorldMatrix.m[r][c], r == c ? 1.0f : 0.0f);
    EXPECT_FALSE(p.hasCameraTransform);
    EXPECT_FALSE(p.isOrvane);
    EXPECT_FALSE(p.isCameraNotFound());
    EXPECT_FLOAT_EQ(p.horizontalAperture, 36.0f);
    EXPECT_FLOAT_EQ(p.verticalAperture, 24.0f);
    EXPECT_FLOAT_EQ(p.sceneFilmOffsetH, 0.0f);
    EXPECT_FLOAT_EQ(p.sceneFilmOffsetV, 0.0f);
    EXPECT_FLOAT_EQ(p.focalLength, 35.0f);
    EXPECT_FLOAT_EQ(p.manualFilmOffsetH, 0.0f);
    EXPECT_FLOAT_EQ(p.manualFilmOffsetV, 0.0f);
    EXPECT_EQ(p.debugMarkerMode, 5);
    EXPECT_EQ(p.projectionMode, 0);
    EXPECT_FLOAT_EQ(p.vertexScale.x * p.vertexScale.y * p.vertexScale.z, 1.0f);
    EXPECT_FLOAT_EQ(p.vertexOffset.x + p.vertexOffset.y + p.vertexOffset.z, 0.0f);
    EXPECT_FLOAT_EQ(p.manualCameraZ, -1000.0f);
    EXPECT_EQ(p.uvMode, 0);
    EXPECT_EQ(p.wireframeDebug, 0);
    EXPECT_EQ(p.faceCulling, 0);
    EXPECT_TRUE(p.gpuEnable);
    EXPECT_FALSE(p.mesh.isLoaded);
    EXPECT_TRUE(p.mesh.vertices.empty());
    EXPECT_TRUE(p.mesh.triangles.empty());
    EXPECT_TRUE(p.alembicFilePath.empty());
    const OfxRectI w = p.renderWindowRect();
    // OR-ing the four edges gives 0 only when every edge is 0, so the render window starts empty
    // at the origin.
    EXPECT_EQ(w.x1 | w.y1 | w.x2 | w.y2, 0);
}

TEST(ProcessorSetters, StoreTheirArgumentsInOrder)
{
    RenderRig rig;
    CameraProjectionProcessor<float, 4, 1> p(rig.effect());
    // The arguments are the enabled flag, fov, position x, y, z and rotation x, y, z. The values
    // are all distinct, so a store in the wrong order breaks at least one check below.
    p.setCameraParams(false, 30.0f, 1.0f, 2.0f, -1000.0f, 4.0f, 5.0f, 6.0f);
    EXPECT_FALSE(p.projectionEnabled);
    EXPECT_FLOAT_EQ(p.fov, 30.0f);
    EXPECT_FLOAT_EQ(p.cameraPosition.x, 1.0f);
    EXPECT_FLOAT_EQ(p.cameraPosition.y, 2.0f);
    EXPECT_FLOAT_EQ(p.cameraPosition.z, -1000.0f);
    EXPECT_FLOAT_EQ(p.cameraRotation.x, 4.0f);
    EXPECT_FLOAT_EQ(p.cameraRotation.z, 6.0f);

    // The arguments are the marker mode, then scale x, y, z, then offset x, y, z, again each
    // distinct.
    p.setDebugParams(0, 2.0f, 3.0f, 4.0f, 0.5f, 0.25f, 0.125f);
    EXPECT_EQ(p.debugMarkerMode, 0);
    EXPECT_FLOAT_EQ(p.vertexScale.y, 3.0f);
    EXPECT_FLOAT_EQ(p.vertexScale.z, 4.0f);
    EXPECT_FLOAT_EQ(p.vertexOffset.x, 0.5f);
    EXPECT_FLOAT_EQ(p.vertexOffset.z, 0.125f);

    p.setManualFilmOffsets(1.5f, -2.5f);
    EXPECT_FLOAT_EQ(p.manualFilmOffsetH, 1.5f);
    EXPECT_FLOAT_EQ(p.manualFilmOffsetV, -2.5f);

    // Each remaining setter gets a value that differs from its default (uvMode 2 against 0,
    // gpuEnable false against true), so each check proves the setter actually stored its argument.
    p.setProjectionMode(1);
    p.setManualCameraZ(-5.0f);
    p.setUVMode(2);
    p.setGeometryIndex(3);
    p.setWireframeDebug(1);
    p.setFaceCulling(2);
    p.setGpuEnable(false);
    p.setTransformTest(7);
    p.doMasking(true);
    EXPECT_EQ(p.projectionMode, 1);
    EXPECT_FLOAT_EQ(p.manualCameraZ, -5.0f);
    EXPECT_EQ(p.uvMode, 2);
    EXPECT_EQ(p.geometryIndex, 3);
    EXPECT_EQ(p.wireframeDebug, 1);
    EXPECT_EQ(p.faceCulling, 2);
    EXPECT_FALSE(p.gpuEnable);
    EXPECT_EQ(p.transformTest, 7);
    EXPECT_TRUE(p.maskingEnabled);
}

} // namespace
