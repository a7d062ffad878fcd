/*
 * Tests how OFX::ImageProcessor::process picks a road: preProcess, then OpenCL, else CUDA, else
 * bands cut by multiThread, then postProcess. Metal, and a processor with no band renderer, fail
 * with kOfxStatErrUnsupported. A window that is empty or leaves the destination skips every call.
 * RecordingProcessor logs hook names and bands under one mutex because bands run on host threads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "RenderRig.h"
#include "ofxhost/LogCapture.h"
#include "ofx/ImageProcessor.h"

namespace {

using rendertest::RenderRig;

// Records which roads process() takes and the bands it cuts (bands arrive on host threads).
class RecordingProcessor : public OFX::ImageProcessor {
public:
    using OFX::ImageProcessor::ImageProcessor;

    void preProcess() override { note("pre"); }
    void processImagesOpenCL() override { note("opencl"); }
    void processImagesCUDA() override { note("cuda"); }
    void postProcess() override { note("post"); }
    void multiThreadProcessImages(OfxRectI band) override
    {
        // Bands are called from several threads at once, so each push into bands is locked.
        std::lock_guard<std::mutex> lock(mutex_);
        bands.push_back(band);
    }

    void note(const char* what)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls.push_back(what);
    }

    // These accessors expose the protected fields that setGPURenderArgs fills in.
    bool openCLFlag() const { return _isEnabledOpenCLRender; }
    void* openCLQueue() const { return _pOpenCLCmdQ; }
    void* cudaStream() const { return _pCudaStream; }
    void* metalQueue() const { return _pMetalCmdQ; }

    std::vector<std::string> calls;
    std::vector<OfxRectI> bands;

private:
    std::mutex mutex_; // guards calls and bands
};

class ThrowingBands : public OFX::ImageProcessor {
public:
    using OFX::ImageProcessor::ImageProcessor;
    void multiThreadProcessImages(OfxRectI band) override
    {
        // Only the band starting at row 0 returns normally; every later band throws.
        if (band.y1 > 0)
            throw std::runtime_error("band failed");
    }
};

OFX::RenderArguments gpuArgs(bool openCL, bool cuda, bool metal)
{
    OFX::RenderArguments args;
    args.isEnabledOpenCLRender = openCL;
    args.isEnabledCudaRender = cuda;
    args.isEnabledMetalRender = metal;
    // Static ints give non-null queue addresses that outlive the call. All three queues are always
    // set, so the test at 721 can show which ones the processor drops.
    static int queue, stream, metalQueue;
    args.pOpenCLCmdQ = &queue;
    args.pCudaStream = &stream;
    args.pMetalCmdQ = &metalQueue;
    return args;
}

TEST(ImageProcessor, ChoosesOneRoadInPriorityOrder)
{
    RenderRig rig;
    struct Case {
        bool openCL, cuda;
        std::vector<std::string> expected;
    } cases[] = {
        {true, true, {"pre", "opencl", "post"}},
        {false, true, {"pre", "cuda", "post"}},
        {false, false, {"pre", "post"}},
    };
    for (const Case& c : cases) {
        RecordingProcessor p(rig.effect());
        p.setRenderWindow(OfxRectI{0, 0, 64, 64});
        p.setGPURenderArgs(gpuArgs(c.openCL, c.cuda, false));
        p.process();
        EXPECT_EQ(p.calls, c.expected);
        // Bands are recorded exactly when neither OpenCL nor CUDA was taken.
        EXPECT_EQ(p.bands.empty(), c.openCL || c.cuda);
    }
}

TEST(ImageProcessor, MetalAndMissingRenderersFailAsUnsupported)
{
    RenderRig rig;
    // The support layer writes no log of its own: the status is the whole answer.
    ofxhost::StderrCapture stderrText;
    {
        RecordingProcessor p(rig.effect());
        p.setRenderWindow(OfxRectI{0, 0, 8, 8});
        p.setGPURenderArgs(gpuArgs(false, false, true));
        try {
            p.process();
            FAIL() << "Metal render did not fail";
        } catch (const OFX::Exception::Suite& e) {
            EXPECT_EQ(e.status(), kOfxStatErrUnsupported);
        }
        // preProcess has run before the Metal failure, and postProcess is skipped.
        EXPECT_EQ(p.calls, std::vector<std::string>{"pre"}); // postProcess does not run
    }
    {
        // The bare base class overrides nothing, so the CPU road, OpenCL and CUDA all throw.
        OFX::ImageProcessor bare(rig.effect());
        bare.setRenderWindow(OfxRectI{0, 0, 8, 8});
        try {
            bare.process();
            FAIL() << "a processor without a band renderer did not fail";
        } catch (const OFX::Exception::Suite& e) {
            EXPECT_EQ(e.status(), kOfxStatErrUnsupported);
        }
        for (const auto& args : {gpuArgs(true, false, false), gpuArgs(false, true, false)}) {
            bare.setGPURenderArgs(args);
            EXPECT_THROW(bare.process(), OFX::Exception::Suite);
        }
    }
    EXPECT_EQ(stderrText.stop(), "");
}

TEST(ImageProcessor, GpuArgumentsKeepOnlyTheQueuesOfEnabledRoads)
{
    RenderRig rig;
    RecordingProcessor p(rig.effect());
    p.setGPURenderArgs(gpuArgs(true, false, false));
    EXPECT_TRUE(p.openCLFlag());
    EXPECT_NE(p.openCLQueue(), nullptr);
    EXPECT_EQ(p.cudaStream(), nullptr);
    EXPECT_EQ(p.metalQueue(), nullptr);
}

TEST(ImageProcessor, WindowOutsideTheDestinationOrEmptyDoesNothing)
{
    RenderRig rig;
    rendertest::RigImage dst = rendertest::makeRigImage(rig, "Output", ofxhost::BitDepth::Float,
                                                        ofxhost::Components::RGBA, OfxRectI{0, 0, 32, 16});
    // The windows are: one column too wide, starting left of the image, one row too tall, empty in
    // x (4..4), and empty in y (8..8).
    const OfxRectI windows[] = {{0, 0, 33, 16}, {-1, 0, 32, 16}, {0, 0, 32, 17}, {4, 4, 4, 10}, {4, 8, 10, 8}};
    for (const OfxRectI& w : windows) {
        RecordingProcessor p(rig.effect());
        p.setDstImg(dst.ofx.get());
        p.setRenderWindow(w);
        p.process();
        EXPECT_TRUE(p.calls.empty()) << w.x1 << "," << w.y1 << " " << w.x2 << "," << w.y2;
        EXPECT_TRUE(p.bands.empty());
    }
}

TEST(ImageProcessor, BandsAreWholeRowsCoveringTheWindowOnce)
{
    RenderRig rig;
    // Rows are split into ceil(rows / threads) per band. For example, 20 rows over 8 threads gives
    // bands of 3, so 6 full bands plus 2 rows make 7; the 8 rows from -4 over 3 threads make 3 + 3
    // + 2.
    struct Case {
        OfxRectI window;
        unsigned threads;
        size_t expectedBands;
    } cases[] = {
        {{3, 10, 40, 30}, 8, 7}, // 20 rows in bands of 3: the eighth piece gets nothing
        {{0, 0, 16, 5}, 8, 5},   // more pieces than rows: one row each
        {{0, -4, 8, 4}, 3, 3},
        {{0, 0, 8, 9}, 1, 1},
    };
    for (const Case& c : cases) {
        RecordingProcessor p(rig.effect());
        p.setRenderWindow(c.window);
        p.multiThread(c.threads);
        // Threads finish in any order, so bands are sorted by first row before checking.
        std::sort(p.bands.begin(), p.bands.end(), [](const OfxRectI& a, const OfxRectI& b) { return a.y1 < b.y1; });
        ASSERT_EQ(p.bands.size(), c.expectedBands);
        int nextRow = c.window.y1;
        for (const OfxRectI& b : p.bands) {
            EXPECT_EQ(b.x1, c.window.x1);
            EXPECT_EQ(b.x2, c.window.x2);
            EXPECT_EQ(b.y1, nextRow);
            EXPECT_GT(b.y2, b.y1);
            nextRow = b.y2;
        }
        // Bands are contiguous and full-width, and end at the window's top row.
        EXPECT_EQ(nextRow, c.window.y2);
    }
}

TEST(ImageProcessor, ExceptionInABandReachesTheCaller)
{
    RenderRig rig;
    ThrowingBands p(rig.effect());
    p.setRenderWindow(OfxRectI{0, 0, 8, 8});
    // An exception thrown on a worker thread is rethrown from multiThread in the caller.
    EXPECT_THROW(p.multiThread(4), std::runtime_error);
}

} // namespace
