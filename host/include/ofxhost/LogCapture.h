#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The process's debug-output channel on Linux: plug-ins look this C function up at run time
// (dlsym(RTLD_DEFAULT, "DebugOutputSink")) and pass it every debug line. Defined by ofxhost;
// executables linking ofxhost export it (the library adds -rdynamic to their link).
extern "C" void DebugOutputSink(const char* text);

namespace ofxhost {

// Everything written to the debug sink since the last clear, one entry per call (thread-safe).
std::vector<std::string> debugOutput();
std::string debugOutputText(); // the entries joined
void clearDebugOutput();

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
