/*
 * Tests DebugLog, which writes formatted text both to the debug output sink read by
 * ofxhost::debugOutput and to stderr, captured here with StderrCapture. The cases check that both
 * sinks receive identical text and that output past 2047 characters is cut to exactly that length.
 * They also check that characters in arguments are never reinterpreted as format directives, and
 * that concurrent callers never interleave within a line.
 */
#include "log/DebugLog.h"

#include "ofxhost/LogCapture.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct LengthCase {
    std::size_t formattedLength;
    std::size_t expectedLength;
};

class DebugLogLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(DebugLogLength, BothSinksGetTheSameTextCutAt2047)
{
    // Lengths around the limit: up to 2047 characters pass whole, while 2048 and 3000 keep only
    // the first 2047.
    const LengthCase c = GetParam();
    // A recognisable pattern, so a cut in the wrong place or a lost piece shows.
    std::string text;
    for (std::size_t i = 0; i < c.formattedLength; ++i)
        text.push_back(static_cast<char>('a' + i % 26));

    ofxhost::clearDebugOutput();
    ofxhost::StderrCapture capture;
    // The text goes in as the argument to "%s", so its content is never parsed as a format.
    DebugLog("%s", text.c_str());
    const std::string err = capture.stop();

    const std::string expected = text.substr(0, c.expectedLength);
    const auto messages = ofxhost::debugOutput();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], expected);
    EXPECT_EQ(err, expected);
}

INSTANTIATE_TEST_SUITE_P(Lengths, DebugLogLength,
                         ::testing::Values(LengthCase{0, 0}, LengthCase{2046, 2046}, LengthCase{2047, 2047},
                                           LengthCase{2048, 2047}, LengthCase{3000, 2047}));

TEST(DebugLog, PercentSignsInArgumentsAreWrittenUnchanged)
{
    ofxhost::clearDebugOutput();
    ofxhost::StderrCapture capture;
    // %zu consumes the size argument and prints 21; the percent signs inside the path argument are
    // copied as plain text.
    DebugLog("[OFX] Alembic file path: '%s' (length=%zu)\n", "/shots/%s_%d/100%.abc", std::size_t{21});
    const std::string err = capture.stop();

    const std::string expected = "[OFX] Alembic file path: '/shots/%s_%d/100%.abc' (length=21)\n";
    EXPECT_EQ(err, expected);
    const auto messages = ofxhost::debugOutput();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], expected);
}

TEST(DebugLog, ConcurrentCallersNeverMixWithinALine)
{
    constexpr int kThreads = 8;
    // 8 threads × 200 lines give 1600 distinct lines, each over 300 characters long.
    constexpr int kLinesPerThread = 200;
    // Long lines make an interleaving inside one line likely if the sinks were fed piecewise.
    const std::string filler(300, '#');

    ofxhost::clearDebugOutput();
    ofxhost::StderrCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &filler] {
            for (int i = 0; i < kLinesPerThread; ++i)
                DebugLog("[OFX] thread %d line %d %s end\n", t, i, filler.c_str());
        });
    for (std::thread& thread : threads)
        thread.join();
    const std::string err = capture.stop();

    std::set<std::string> expectedLines;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kLinesPerThread; ++i)
            expectedLines.insert("[OFX] thread " + std::to_string(t) + " line " + std::to_string(i) + " " + filler +
                                 " end");

    const auto messages = ofxhost::debugOutput();
    ASSERT_EQ(messages.size(), expectedLines.size());
    std::set<std::string> seenOnSink;
    for (const std::string& message : messages) {
        ASSERT_FALSE(message.empty());
        ASSERT_EQ(message.back(), '\n');
        // Each sink message must be one whole line; the newline is removed so it can be matched
        // against expectedLines.
        seenOnSink.insert(message.substr(0, message.size() - 1));
    }
    EXPECT_EQ(seenOnSink, expectedLines);

    std::set<std::string> seenOnStderr;
    std::istringstream lines(err);
    std::string line;
    std::size_t count = 0;
    while (std::getline(lines, line)) {
        EXPECT_EQ(expectedLines.count(line), 1u) << "mixed or damaged line: " << line.substr(0, 80);
        seenOnStderr.insert(line);
        ++count;
    }
    // An equal count and an equal set together mean each expected line appears exactly once on
    // stderr.
    EXPECT_EQ(count, expectedLines.size());
    EXPECT_EQ(seenOnStderr, expectedLines);
}

} // namespace
