/*
 * Checks how plug-in debug output and process stderr are captured. `DebugOutputSink` is exported
 * by the test executable and found through `dlsym`. It appends each call to a shared list kept
 * within a byte budget: the newest lines survive, and a notice entry counts the dropped ones.
 * `StderrCapture` collects everything written to file descriptor 2, through stdio, iostreams or
 * raw `write`, until `stop` or destruction. A second capture starts empty.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <dlfcn.h>
#include <iostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ofxhost/LogCapture.h"

namespace {

TEST(LogCaptureTest, DebugSinkIsFoundTheWayPluginsLookItUp)
{
    ofxhost::LogCapture capture;
    using Sink = void (*)(const char*);
    // `RTLD_DEFAULT` finds the symbol only if the executable exports it dynamically.
    auto sink = reinterpret_cast<Sink>(dlsym(RTLD_DEFAULT, "DebugOutputSink"));
    ASSERT_NE(sink, nullptr) << "the executable must export DebugOutputSink";
    sink("[OFX] first\n");
    // A null line is accepted and adds no entry, as the total of 1 + 800 shows.
    sink(nullptr);
    std::vector<std::thread> threads;
    // Eight threads × 100 calls = 800 concurrent appends; the total count proves none were lost.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([sink] {
            for (int k = 0; k < 100; ++k)
                sink("[OFX] line\n");
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(ofxhost::debugOutput().size(), 1u + 800u);
    EXPECT_EQ(capture.countInDebug("[OFX] line\n"), 800);
    EXPECT_EQ(ofxhost::debugOutput().front(), "[OFX] first\n");
}

TEST(LogCaptureTest, StderrCaptureSeesEveryWayOfWritingAndRestores)
{
    std::string text;
    {
        ofxhost::StderrCapture capture;
        ASSERT_TRUE(capture.active());
        std::fprintf(stderr, "stdio %d\n", 1);
        std::cerr << "stream 2\n";
        const char raw[] = "raw 3\n";
        ASSERT_EQ(::write(STDERR_FILENO, raw, sizeof raw - 1), static_cast<ssize_t>(sizeof raw - 1));
        // The captured text can be read while capture is still active.
        EXPECT_EQ(capture.text(), "stdio 1\nstream 2\nraw 3\n");
        std::fprintf(stderr, "after\n");
        // `stop` returns everything written so far, including output sent after the earlier
        // `text()` call.
        text = capture.stop();
        EXPECT_FALSE(capture.active());
        EXPECT_EQ(capture.stop(), text); // stopping twice is harmless
    }
    EXPECT_EQ(text, "stdio 1\nstream 2\nraw 3\nafter\n");
    // A second capture starts empty.
    ofxhost::StderrCapture again;
    std::fprintf(stderr, "x");
    EXPECT_EQ(again.stop(), "x");
}

TEST(LogCaptureTest, DebugSinkKeepsTheNewestLinesWithinItsBudget)
{
    ofxhost::LogCapture capture;
    // The default budget comes back however the test ends, a failed assertion included.
    struct RestoreLimit {
        ~RestoreLimit() { ofxhost::setDebugOutputLimit(ofxhost::kDefaultDebugOutputLimit); }
    } restoreLimit;
    // Each "line NNN\n\n" is 10 bytes, so a 100-byte budget holds ten lines.
    ofxhost::setDebugOutputLimit(100); // ten 10-byte lines
    for (int i = 0; i < 25; ++i) {
        char line[16];
        std::snprintf(line, sizeof line, "line %03d\n\n", i);
        DebugOutputSink(line);
    }
    std::vector<std::string> kept = ofxhost::debugOutput();
    // Of 25 lines, the newest ten (015 to 024) are kept, plus one notice entry in front reporting
    // the 15 dropped.
    ASSERT_EQ(kept.size(), 11u);
    EXPECT_EQ(kept.front(), "[ofxhost] 15 earlier debug output lines dropped\n");
    EXPECT_EQ(kept[1], "line 015\n\n");
    EXPECT_EQ(kept.back(), "line 024\n\n");
    EXPECT_EQ(ofxhost::debugOutputDropped(), 15u);

    // One entry over the whole budget keeps its end.
    DebugOutputSink(std::string(150, 'x').append("END\n").c_str());
    kept = ofxhost::debugOutput();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept.back().size(), 100u);
    EXPECT_EQ(kept.back().substr(96), "END\n");

    // Clearing empties the lines and resets the dropped counter.
    ofxhost::clearDebugOutput();
    EXPECT_TRUE(ofxhost::debugOutput().empty());
    EXPECT_EQ(ofxhost::debugOutputDropped(), 0u);
}

} // namespace
