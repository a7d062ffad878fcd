/*
 * Checks the scene math: default values of the camera and mesh types, and which vertex
 * constructors set the UV flag. It also checks the perspective matrix, with its field-of-view
 * clamp and depth terms, and view matrices built by inverting a camera's world matrix. Last comes
 * transformPoint's divide by w, which happens only when w is not tiny. Matrices keep their
 * translation in row 3, so points act as row vectors multiplied from the left.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "scene/CameraMath.h"

namespace {

// A default Matrix4 is the identity, as the first test shows, so a zero matrix needs every element
// cleared.
Matrix4 zeroMatrix()
{
    Matrix4 m;
    for (auto& row : m.m)
        for (float& v : row)
            v = 0.0f;
    return m;
}

// Reports each element on its own, with its row and column, so a failure names the wrong term.
void expectMatrixNear(const Matrix4& actual, const float (&expected)[4][4], float tolerance)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual.m[r][c], expected[r][c], tolerance) << "element [" << r << "][" << c << "]";
}

TEST(SceneTypes, DefaultsMatchTheSceneModel)
{
    const SceneCamera camera;
    EXPECT_FLOAT_EQ(camera.position.z, 100.0f);
    EXPECT_FLOAT_EQ(camera.fov, 45.0f);
    EXPECT_FLOAT_EQ(camera.focalLength, 35.0f);
    EXPECT_FLOAT_EQ(camera.horizontalAperture, 36.0f);
    EXPECT_FLOAT_EQ(camera.verticalAperture, 24.0f);
    EXPECT_FALSE(camera.isValid);
    EXPECT_FALSE(camera.isOrvane);
    const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    expectMatrixNear(camera.worldMatrix, identity, 0.0f);

    const SceneMesh mesh;
    EXPECT_FALSE(mesh.isLoaded);
    EXPECT_TRUE(mesh.vertices.empty());
    EXPECT_TRUE(mesh.triangles.empty());

    // Matrix4 lies in memory row by row: element [1][2] is the seventh float.
    Matrix4 m;
    m.m[1][2] = 7.0f;
    EXPECT_EQ(&m.m[0][0] + 6, &m.m[1][2]);
}

TEST(SceneTypes, VertexConstructorsSetUVFlagOnlyWithACoordinate)
{
    const Vec3 p(1, 2, 3), n(0, 0, 1);
    const Vec2 uv(0.25f, 0.75f);
    // Only constructors given a uv set hasUV; a normal or uv that is not passed stays zero.
    struct Case {
        SceneVertex vertex;
        bool hasUV;
        float normalZ;
        float u;
    } cases[] = {
        {SceneVertex(p), false, 0.0f, 0.0f},
        {SceneVertex(p, n), false, 1.0f, 0.0f},
        {SceneVertex(p, uv), true, 0.0f, 0.25f},
        {SceneVertex(p, n, uv), true, 1.0f, 0.25f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.vertex.hasUV, c.hasUV);
        EXPECT_FLOAT_EQ(c.vertex.position.y, 2.0f);
        EXPECT_FLOAT_EQ(c.vertex.normal.z, c.normalZ);
        EXPECT_FLOAT_EQ(c.vertex.uv.x, c.u);
    }
}

TEST(CreatePerspectiveMatrix, ClampsTheFieldOfView)
{
    struct Case {
        float fovDeg;
        float expectedF;
        float tolerance;
    } cases[] = {
        {0.0f, 11459.156f, 0.5f},    // below 0.01 uses 0.01
        {-30.0f, 11459.156f, 0.5f},  // negative too
        {175.0f, 0.0874887f, 1e-5f}, // above 170 uses 170
        {90.0f, 1.0f, 1e-6f},
    };
    for (const Case& c : cases) {
        // Aspect 1 makes m[0][0] equal m[1][1], and f = 1 / tan(fov / 2): 90 degrees gives 1, 170
        // gives about 0.0875, and 0.01 gives about 11459.
        const Matrix4 p = createPerspectiveMatrix(c.fovDeg, 1.0f, 0.1f, 10000.0f);
        EXPECT_NEAR(p.m[1][1], c.expectedF, c.tolerance) << "fov " << c.fovDeg;
        EXPECT_NEAR(p.m[0][0], c.expectedF, c.tolerance) << "fov " << c.fovDeg;
    }
}

TEST(CreatePerspectiveMatrix, DepthTermsAndZeroElements)
{
    // With fov 90 and aspect 2, m[0][0] = f / aspect = 0.5. The depth terms are -(far + near) /
    // (far - near), about -1.00002, and -2 far near / (far - near), about -0.200002. m[2][3] = -1
    // puts -z into w.
    const Matrix4 p = createPerspectiveMatrix(90.0f, 2.0f, 0.1f, 10000.0f);
    const float expected[4][4] = {
        {0.5f, 0, 0, 0},
        {0, 1.0f, 0, 0},
        {0, 0, -1.00002f, -1.0f},
        {0, 0, -0.200002f, 0.0f},
    };
    expectMatrixNear(p, expected, 1e-5f);
    EXPECT_EQ(p.m[3][3], 0.0f);
    // A point in front of the camera (z < 0) gets w = -z > 0 before the divide.
    const Vec3 clip = transformPoint(p, Vec3(1.0f, 1.0f, -10.0f));
    EXPECT_NEAR(clip.x, 0.05f, 1e-6f);
    EXPECT_NEAR(clip.y, 0.1f, 1e-6f);
}

TEST(CreateViewMatrix, InvertsRigidCameraTransforms)
{
    {
        const Matrix4 v = createViewMatrix(Matrix4());
        const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        expectMatrixNear(v, identity, 0.0f);
    }
    {
        Matrix4 t;
        t.m[3][0] = 5.0f;
        t.m[3][1] = -2.0f;
        t.m[3][2] = 10.0f;
        // A pure translation inverts to its negation in row 3.
        const float expected[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-5, 2, -10, 1}};
        expectMatrixNear(createViewMatrix(t), expected, 0.0f);
    }
    {
        // 90 degrees about z: x axis -> +y, y axis -> -x; camera at (1, 2, 3).
        Matrix4 r = zeroMatrix();
        r.m[0][1] = 1.0f;
        r.m[1][0] = -1.0f;
        r.m[2][2] = 1.0f;
        r.m[3][0] = 1.0f;
        r.m[3][1] = 2.0f;
        r.m[3][2] = 3.0f;
        r.m[3][3] = 1.0f;
        const Matrix4 v = createViewMatrix(r);
        // The rotation is transposed, and row 3 is minus t dotted with each axis row:
        // -(1,2,3)·(0,1,0) = -2, -(1,2,3)·(-1,0,0) = 1, -(1,2,3)·(0,0,1) = -3.
        const float expected[4][4] = {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {-2, 1, -3, 1}};
        expectMatrixNear(v, expected, 1e-6f);
        // The camera's own position maps to the view origin; one unit along its x axis to view x = 1.
        const Vec3 origin = transformPoint(v, Vec3(1, 2, 3));
        EXPECT_NEAR(origin.x, 0.0f, 1e-6f);
        EXPECT_NEAR(origin.y, 0.0f, 1e-6f);
        EXPECT_NEAR(origin.z, 0.0f, 1e-6f);
        // (1,3,3) is one unit along the camera's x axis (0,1,0) from its position.
        const Vec3 alongX = transformPoint(v, Vec3(1, 3, 3));
        EXPECT_NEAR(alongX.x, 1.0f, 1e-6f);
        EXPECT_NEAR(alongX.y, 0.0f, 1e-6f);
    }
}

TEST(CreateViewMatrix, KeepsAxisScaleAndIgnoresColumnThree)
{
    Matrix4 w;
    w.m[0][0] = 2.0f;
    w.m[1][1] = 2.0f;
    w.m[2][2] = 2.0f;
    w.m[3][0] = 1.0f;
    w.m[0][3] = 9.0f; // not affine: must be ignored
    // The upper 3x3 is transposed, not inverted, so a uniform scale of 2 stays 2, and column 3
    // comes out as (0,0,0,1) whatever the input held.
    const Matrix4 v = createViewMatrix(w);
    EXPECT_FLOAT_EQ(v.m[0][0], 2.0f); // scaled by s, not 1/s
    EXPECT_FLOAT_EQ(v.m[1][1], 2.0f);
    EXPECT_FLOAT_EQ(v.m[3][0], -2.0f); // -(t . axis0) with axis0 = (2, 0, 0, 9)
    EXPECT_FLOAT_EQ(v.m[0][3], 0.0f);
    EXPECT_FLOAT_EQ(v.m[3][3], 1.0f);
}

TEST(TransformPoint, DividesOnlyWhenWIsNotTiny)
{
    const Vec3 p(3.0f, -4.0f, 5.0f);
    // The identity leaves w = 1, so the point comes back unchanged.
    const Vec3 same = transformPoint(Matrix4(), p);
    EXPECT_FLOAT_EQ(same.x, 3.0f);
    EXPECT_FLOAT_EQ(same.y, -4.0f);
    EXPECT_FLOAT_EQ(same.z, 5.0f);

    // Column 3 = (0, 0, 1, -5): w = z - 5 = 0 for p, so no divide.
    Matrix4 m;
    m.m[2][3] = 1.0f;
    m.m[3][3] = -5.0f;
    const Vec3 undivided = transformPoint(m, p);
    EXPECT_FLOAT_EQ(undivided.x, 3.0f);
    EXPECT_FLOAT_EQ(undivided.y, -4.0f);
    EXPECT_FLOAT_EQ(undivided.z, 5.0f);

    // Same matrix at z = 7: w = 2 divides.
    const Vec3 divided = transformPoint(m, Vec3(4.0f, 2.0f, 7.0f));
    // Each coordinate is divided by w = 2: 4 / 2, 2 / 2 and 7 / 2.
    EXPECT_FLOAT_EQ(divided.x, 2.0f);
    EXPECT_FLOAT_EQ(divided.y, 1.0f);
    EXPECT_FLOAT_EQ(divided.z, 3.5f);
}

} // namespace
