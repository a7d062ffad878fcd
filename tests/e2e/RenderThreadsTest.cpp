// No thread the plug-in starts outlives the render that started it: a UV Rewrap render whose bands
// have helper threads (two bands, a thread budget of eight) leaves the process with the threads it had,
// and so does a host that loads, renders and unloads the bundle again and again.
#include "BundleFixture.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace e2e {
namespace {

int threadsOfThisProcess()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// OMP_NUM_THREADS for a scope: the plug-in's thread budget.
class ScopedThreadBudget {
public:
    explicit ScopedThreadBudget(const char* threads)
    {
        if (const char* old = std::getenv("OMP_NUM_THREADS"))
            saved_ = old;
        setenv("OMP_NUM_THREADS", threads, 1);
    }
    ~ScopedThreadBudget()
    {
        if (saved_)
            setenv("OMP_NUM_THREADS", saved_->c_str(), 1);
        else
            unsetenv("OMP_NUM_THREADS");
    }

private:
    std::optional<std::string> saved_;
};

class RenderThreads : public BundleTest {
protected:
    void SetUp() override { startTwoBands(); }

    void startTwoBands()
    {
        ofxhost::HostOptions options;
        options.numCPUs = 2;
        start(options);
    }

    // A UV Rewrap frame of the demo shot; the count of covered pixels.
    int rewrap()
    {
        auto instance = makeInstance();
        ofxhost::ImagePtr source = ofxhost::makeImage(ofxhost::BitDepth::Float, ofxhost::Components::RGBA, 192, 108);
        source->fill({0.5f, 0.5f, 0.5f, 1.0f});
        instance->connect("Source", source);
        instance->setOutput(ofxhost::makeImage(ofxhost::BitDepth::Float, ofxhost::Components::RGBA, 192, 108));
        instance->setParam("alembicFile", kDataDir + "/fbx/demo_shot.fbx");
        instance->setParam("uvMode", 2);
        instance->setParam("frameOffset", 0.0);
        ofxhost::RenderRequest request;
        request.time = 13.0;
        EXPECT_TRUE(instance->render(request).ok());
        int covered = 0;
        for (int y = 0; y < 108; ++y)
            for (int x = 0; x < 192; ++x)
                covered += instance->output()->pixel(x, y)[3] > 0.0f;
        return covered;
    }
};

TEST_F(RenderThreads, ARewrapWithHelperThreadsLeavesNoneBehind)
{
    {
        // The host's own band threads are started by its first multithreaded call; they stay.
        const ScopedThreadBudget budget("1");
        ASSERT_GT(rewrap(), 0);
    }
    const ScopedThreadBudget budget("8");
    const int before = threadsOfThisProcess();
    for (int i = 0; i < 3; ++i) {
        ofxhost::LogCapture log;
        EXPECT_GT(rewrap(), 0);
        // The bands did bring helpers: a team of four each.
        EXPECT_EQ(countOf(log.debugText(), " triangles, 4 threads): "), 2) << log.debugText();
        EXPECT_EQ(threadsOfThisProcess(), before) << "after render " << i;
    }
}

TEST_F(RenderThreads, LoadRenderUnloadThreeTimesLeavesNoThreadBehind)
{
    ASSERT_GT(rewrap(), 0);
    stop();
    const ScopedThreadBudget budget("8");
    const int before = threadsOfThisProcess();
    for (int i = 0; i < 3; ++i) {
        startTwoBands();
        EXPECT_GT(rewrap(), 0);
        stop();
        EXPECT_EQ(threadsOfThisProcess(), before) << "after cycle " << i;
    }
}

} // namespace
} // namespace e2e
