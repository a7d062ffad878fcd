// The process-wide OpenCL program: built once per context, rebuilt on another, untouched by a failed
// build. One test binary, one cache: the cases run in order inside one test.

#include <gtest/gtest.h>

#include <string>

#include "GpuBundleFixture.h"
#include "OpenCLRig.h"
#include "TextCount.h"
#include "gpu/OpenCLProgramCache.h"
#include "ofxhost/LogCapture.h"

namespace gputest {
namespace {

using testtext::countOf;

const std::string kBuilt = "[OpenCL GPU] Compiled all kernels successfully\n";

TEST(OpenCLProgramCache, BuildsOncePerContextAndKeepsTheLastGoodProgram)
{
    auto first = OpenCLRig::make();
    auto second = OpenCLRig::make();
    if (!first || !second)
        GTEST_SKIP() << "no OpenCL device on this machine";

    ofxhost::StderrCapture log;
    const cl_program a = getOpenCLProgram(first->context());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(getOpenCLProgram(first->context()), a);
    std::string text = log.text();
    EXPECT_EQ(countOf(text, kBuilt), 1) << text;

    // Another context builds its own program; coming back builds again.
    const cl_program b = getOpenCLProgram(second->context());
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    const cl_program c = getOpenCLProgram(first->context());
    ASSERT_NE(c, nullptr);
    text = log.text();
    EXPECT_EQ(countOf(text, kBuilt), 3) << text;

    // A failed build on the second context logs the compiler's text and leaves the first's program cached.
    EXPECT_EQ(getOpenCLProgramFromSource(second->context(), "__kernel void broken( {", false), nullptr);
    EXPECT_EQ(getOpenCLProgram(first->context()), c);
    text = log.stop();
    EXPECT_EQ(countOf(text, "[OpenCL] Build failed:\n"), 1) << text;
    EXPECT_EQ(countOf(text, kBuilt), 3) << text;
}

TEST(OpenCLProgramCache, AReferenceKeepsTheProgramUsableAfterTheCacheReplacesIt)
{
    auto first = OpenCLRig::make();
    auto second = OpenCLRig::make();
    if (!first || !second)
        GTEST_SKIP() << "no OpenCL device on this machine";
    const OpenCLProgramRef held(first->context());
    ASSERT_TRUE(held);
    ASSERT_NE(getOpenCLProgram(second->context()), nullptr); // replaces and releases the cache's reference
    cl_int err = CL_SUCCESS;
    cl_kernel kernel = clCreateKernel(held.get(), "ClearKernel", &err);
    EXPECT_EQ(err, CL_SUCCESS);
    if (kernel)
        clReleaseKernel(kernel);
}

} // namespace
} // namespace gputest
