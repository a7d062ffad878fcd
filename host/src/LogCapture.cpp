#include "ofxhost/LogCapture.h"

#include <algorithm>

#include <cstring>
#include <deque>
#include <mutex>
#include <unistd.h>

namespace {

// The sink keeps the newest lines within a byte budget: a long run logs tens of kilobytes a frame.
std::mutex gSinkMutex;                         // guards everything below
std::deque<std::string> gSink;
std::size_t gSinkBytes = 0;                    // sum of the sizes in gSink
std::size_t gSinkLimit = ofxhost::kDefaultDebugOutputLimit;
std::size_t gSinkDropped = 0;                  // entries dropped since the last clear

void dropOldest()
{
    while (gSinkBytes > gSinkLimit && !gSink.empty()) {
        gSinkBytes -= gSink.front().size();
        gSink.pop_front();
        ++gSinkDropped;
    }
}

// What the readers see: a note on what was dropped, then the entries kept.
std::vector<std::string> snapshot()
{
    std::vector<std::string> out;
    out.reserve(gSink.size() + 1);
    if (gSinkDropped > 0)
        out.push_back("[ofxhost] " + std::to_string(gSinkDropped) + " earlier debug output lines dropped\n");
    out.insert(out.end(), gSink.begin(), gSink.end());
    return out;
}

} // namespace

extern "C" __attribute__((visibility("default"))) void DebugOutputSink(const char* text)
{
    if (!text)
        return;
    const std::size_t length = std::strlen(text);
    std::lock_guard lock(gSinkMutex);
    // A single entry larger than the budget keeps its end.
    const std::size_t kept = std::min(length, gSinkLimit);
    gSink.emplace_back(text + (length - kept), kept);
    gSinkBytes += kept;
    dropOldest();
}

namespace ofxhost {

std::vector<std::string> debugOutput()
{
    std::lock_guard lock(gSinkMutex);
    return snapshot();
}

std::string debugOutputText()
{
    std::lock_guard lock(gSinkMutex);
    std::string out;
    for (const std::string& s : snapshot())
        out += s;
    return out;
}

void clearDebugOutput()
{
    std::lock_guard lock(gSinkMutex);
    gSink.clear();
    gSinkBytes = 0;
    gSinkDropped = 0;
}

void setDebugOutputLimit(std::size_t bytes)
{
    std::lock_guard lock(gSinkMutex);
    gSinkLimit = bytes;
    dropOldest();
}

std::size_t debugOutputDropped()
{
    std::lock_guard lock(gSinkMutex);
    return gSinkDropped;
}

StderrCapture::StderrCapture()
{
    std::fflush(stderr);
    file_ = std::tmpfile();
    if (!file_)
        return;
    savedFd_ = ::dup(STDERR_FILENO);
    if (savedFd_ < 0 || ::dup2(::fileno(file_), STDERR_FILENO) < 0) {
        if (savedFd_ >= 0)
            ::close(savedFd_);
        savedFd_ = -1;
        std::fclose(file_);
        file_ = nullptr;
    }
}

StderrCapture::~StderrCapture()
{
    stop();
}

std::string StderrCapture::text()
{
    if (savedFd_ < 0)
        return finished_;
    std::fflush(stderr);
    std::string out;
    const long end = ::lseek(::fileno(file_), 0, SEEK_END);
    if (end <= 0)
        return out;
    out.resize(static_cast<size_t>(end));
    const ssize_t got = ::pread(::fileno(file_), out.data(), out.size(), 0);
    out.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return out;
}

std::string StderrCapture::stop()
{
    if (savedFd_ < 0)
        return finished_;
    finished_ = text();
    std::fflush(stderr);
    ::dup2(savedFd_, STDERR_FILENO);
    ::close(savedFd_);
    savedFd_ = -1;
    std::fclose(file_);
    file_ = nullptr;
    return finished_;
}

LogCapture::LogCapture()
{
    clearDebugOutput();
}

int LogCapture::countInDebug(const std::string& needle) const
{
    if (needle.empty())
        return 0;
    const std::string text = debugOutputText();
    int count = 0;
    for (size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + needle.size()))
        ++count;
    return count;
}

} // namespace ofxhost
