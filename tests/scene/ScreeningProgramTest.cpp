// Where the plug-in looks for the HDF5 screening program: beside its own binary, as an absolute
// path even when the host loaded the binary by a relative one, so that the program is still found
// after the host changes its working folder.

#include "scene/ScreeningProgram.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <string>

namespace {

TEST(ScreeningProgram, FoundBesideTheModuleByAnAbsolutePath)
{
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const std::string here = cwd;
    const struct {
        std::string module;
        std::string program;
    } cases[] = {
        {"/opt/ofx/Velmar.ofx.bundle/Contents/Linux-x86-64/Velmar.ofx",
         "/opt/ofx/Velmar.ofx.bundle/Contents/Linux-x86-64/abcread-screen"},
        {"plugins/Velmar.ofx.bundle/Contents/Linux-x86-64/Velmar.ofx",
         here + "/plugins/Velmar.ofx.bundle/Contents/Linux-x86-64/abcread-screen"},
        {"Velmar.ofx", here + "/abcread-screen"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module);
        EXPECT_EQ(screeningProgramBeside(c.module), c.program);
    }
}

} // namespace
