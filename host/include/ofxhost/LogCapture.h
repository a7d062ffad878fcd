#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// The process's debug-output channel on Linux: plug-ins look this C function up at run time
// (dlsym(RTLD_DEFAULT, "DebugOutputSink")) and pass it every debug line. Defined by ofxhost;
// executables linking ofxhost export it (the library adds -rdynamic to their link).
extern "C" void DebugOutputSink(const char* text);

namespace ofxhost {

// What was written to the debug sink since the last clear, one entry per call (thread-safe). The sink
// keeps the newest entries within a byte budget; when older ones were dropped, the first entry says
// "[ofxhost] N earlier debug output lines dropped". One entry larger than the budget keeps its end.
std::vector<std::string> debugOutput();
std::string debugOutputText(); // the entries joined
void clearDebugOutput();       // also resets the dropped count

inline constexpr std::size_t kDefaultDebugOutputLimit = 16u << 20; // 16 MiB, about 500 Velmar frames
void setDebugOutputLimit(std::size_t bytes);
std::size_t debugOutputDropped(); // entries dropped since the last clear

// Redirects file descriptor 2 (C stdio, C++ streams and raw writes alike) into a temporary file
// until stop() or destruction. One capture at a time per process.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // What was written so far (the capture goes on).
    std::string text();
    // Restores the original stderr and returns everything captured.
    std::string stop();
    bool active() const { return savedFd_ >= 0; }

private:
    int savedFd_ = -1;
    std::FILE* file_ = nullptr;
    std::string finished_;
};

// Both channels for one test: clears the debug sink and captures stderr while alive.
class LogCapture {
public:
    LogCapture();
    std::string debugText() const { return debugOutputText(); }
    std::string stderrText() { return stderr_.text(); }
    std::string stop() { return stderr_.stop(); }
    // Number of times `needle` appears in the debug output.
    int countInDebug(const std::string& needle) const;

private:
    StderrCapture stderr_;
};

} // namespace ofxhost
