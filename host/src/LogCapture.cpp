#include "ofxhost/LogCapture.h"

#include <algorithm>

#include <cstring>
#include <deque>
#include <mutex>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#ifndef STDERR_FILENO
#define STDERR_FILENO 2
#endif
#else
#include <unistd.h>
#endif

namespace {

// The sink keeps the newest lines within a byte budget: a long run logs tens of kilobytes a frame.
struct Sink {
    std::mutex mutex; // guards everything below
    std::deque<std::string> lines;
    std::size_t bytes = 0; // sum of the sizes in lines
    std::size_t limit = ofxhost::kDefaultDebugOutputLimit;
    std::size_t dropped = 0; // entries dropped since the last clear

    void dropOldest()
    {
        while (bytes > limit && !lines.empty()) {
            bytes -= lines.front().size();
            lines.pop_front();
            ++dropped;
        }
    }

    // What the readers see: a note on what was dropped, then the entries kept.
    std::vector<std::string> snapshot() const
    {
        std::vector<std::string> out;
        out.reserve(lines.size() + 1);
        if (dropped > 0)
            out.push_back("[ofxhost] " + std::to_string(dropped) + " earlier debug output lines dropped\n");
        out.insert(out.end(), lines.begin(), lines.end());
        return out;
    }
};

// Made on first use and never destroyed: plug-ins linked into a program log from their static
// initialisers, before this file's statics would exist, and may log again during exit.
Sink& sink()
{
    static Sink& instance = *new Sink;
    return instance;
}

} // namespace

#if defined(_WIN32)
extern "C" void DebugOutputSink(const char* text)
#else
extern "C" __attribute__((visibility("default"))) void DebugOutputSink(const char* text)
#endif
{
    if (!text)
        return;
    const std::size_t length = std::strlen(text);
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    // A single entry larger than the budget keeps its end.
    const std::size_t kept = std::min(length, s.limit);
    s.lines.emplace_back(text + (length - kept), kept);
    s.bytes += kept;
    s.dropOldest();
}

#if defined(_WIN32)
namespace {

// OutputDebugStringA raises DBG_PRINTEXCEPTION_C with the text's length and address; a vectored
// handler sees it before anything else in the process (a debugger included), copies the text and lets
// the search go on, so a debugger attached to the host still shows every line.
LONG CALLBACK captureDebugString(EXCEPTION_POINTERS* info)
{
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (record->ExceptionCode == DBG_PRINTEXCEPTION_C && record->NumberParameters >= 2) {
        const auto length = static_cast<std::size_t>(record->ExceptionInformation[0]);
        const auto* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
        if (text && length > 0)
            DebugOutputSink(std::string(text, strnlen(text, length)).c_str());
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

// Installed while the program starts, before any plug-in can be loaded.
struct DebugStringCapture {
    DebugStringCapture() : handler(AddVectoredExceptionHandler(1, captureDebugString)) {}
    ~DebugStringCapture()
    {
        if (handler)
            RemoveVectoredExceptionHandler(handler);
    }
    void* handler;
} debugStringCapture;

} // namespace
#endif

namespace ofxhost {

std::vector<std::string> debugOutput()
{
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    return s.snapshot();
}

std::string debugOutputText()
{
    std::string out;
    for (const std::string& line : debugOutput())
        out += line;
    return out;
}

void clearDebugOutput()
{
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    s.lines.clear();
    s.bytes = 0;
    s.dropped = 0;
}

void setDebugOutputLimit(std::size_t bytes)
{
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    s.limit = bytes;
    s.dropOldest();
}

std::size_t debugOutputDropped()
{
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    return s.dropped;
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
#if defined(_WIN32)
    // No pread: read from the start and put the shared file position back where the writers left it.
    const int fd = _fileno(file_);
    const long long end = _lseeki64(fd, 0, SEEK_END);
    if (end <= 0)
        return out;
    out.resize(static_cast<size_t>(end));
    _lseeki64(fd, 0, SEEK_SET);
    const int got = _read(fd, out.data(), static_cast<unsigned>(out.size()));
    _lseeki64(fd, 0, SEEK_END);
#else
    const long end = ::lseek(::fileno(file_), 0, SEEK_END);
    if (end <= 0)
        return out;
    out.resize(static_cast<size_t>(end));
    const ssize_t got = ::pread(::fileno(file_), out.data(), out.size(), 0);
#endif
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
