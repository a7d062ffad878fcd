// The camera loader's value rules that do not need an archive.

#include "scene/AlembicCameraLoader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Each case is checked against 2*atan(aperture/2/focal) in degrees, to within 1e-4. For example,
// 36 over 50 gives 2*atan(0.36) = 0.6911 rad, which is 39.598 degrees. A zero focal length makes
// the ratio infinite and gives 180. Zero over zero, and a NaN aperture, give 45 rather than NaN.
TEST(HorizontalFov, FromApertureAndFocalLength)
{
    struct Case {
        float aperture;
        float focal;
        float expected;
    };
    const Case cases[] = {
        {36.0f, 35.0f, 54.4322243f},                        // 2*atan(18/35) = 0.95002 rad
        {36.0f, 50.0f, 39.5977554f}, {36.0f, 0.0f, 180.0f}, // atan(+inf)
        {0.0f, 35.0f, 0.0f},         {0.0f, 0.0f, 45.0f},   // undefined: the stand-in angle
    };
    for (const Case& c : cases) {
        const float fov = alembicHorizontalFovDegrees(c.aperture, c.focal);
        EXPECT_NEAR(fov, c.expected, 1e-4f) << c.aperture << " / " << c.focal;
        EXPECT_FALSE(std::isnan(fov));
    }
    EXPECT_EQ(alembicHorizontalFovDegrees(std::nanf(""), 35.0f), 45.0f);
}

// Each list must begin with exactly Camera1, Translation, Rotation, Scale, matched
// case-sensitively with no extra characters. Names after those four are ignored. A name in front
// of the chain, a missing link or an empty list gives false.
TEST(OrvaneAncestry, OnlyTheExactChainFromTheParentUp)
{
    struct Case {
        std::vector<std::string> names;
        bool expected;
    };
    const Case cases[] = {
        {{"Camera1", "Translation", "Rotation", "Scale"}, true},
        {{"Camera1", "Translation", "Rotation", "Scale", "Root", "ABC"}, true},
        {{"camera1", "Translation", "Rotation", "Scale"}, false},
        {{"Camera11", "Translation", "Rotation", "Scale"}, false},
        {{"Camera1", "Translation", "Rotation", "Scale "}, false},
        {{"Camera1", "Translation", "Rotation"}, false},
        {{"CamXform", "Camera1", "Translation", "Rotation", "Scale"}, false},
        {{}, false},
    };
    // PrintToString puts the whole name list into the failure message, so a failing case can be
    // identified.
    for (const Case& c : cases)
        EXPECT_EQ(isOrvaneAncestry(c.names), c.expected) << testing::PrintToString(c.names);
}

} // namespace
