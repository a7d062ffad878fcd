#include "ofxhost/LogCapture.h"

#include <mutex>
#include <unistd.h>

namespace {

std::mutex gSinkMutex; // guards gSink
std::vector<std::string> gSink;

} // namespace

extern "C" __attribute__((visibility("default"))) void DebugOutputSink(const char* text)
{
    if (!text)
        return;
    std::lock_guard lock(gSinkMutex);
    gSink.emplace_back(text);
}

namespace ofxhost {

std::vector<std::string> debugOutput()
{
    std::lock_guard lock(gSinkMutex);
    return gSink;
}

std::string debugOutputText()
{
    std::lock_guard lock(gSinkMutex);
    std::string out;
    for (const std::string& s : gSink)
        out += s;
    return out;
}

void clearDebugOutput()
{
    std::lock_guard lock(gSinkMutex);
    gSink.clear();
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
