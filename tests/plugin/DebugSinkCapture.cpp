/*
 * Provides the test side of debug logging: an exported C function that collects each sink call
 * into a mutex-guarded vector. StderrCapture points file descriptor 2 at an unlinked temporary
 * file until finish() restores it and reads the file back.
 */
#include "DebugSinkCapture.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <unistd.h>

namespace {

std::mutex sinkMutex; // guards sinkMessages
std::vector<std::string> sinkMessages;

} // namespace

extern "C" __attribute__((visibility("default"))) void DebugOutputSink(const char* text)
{
    std::lock_guard<std::mutex> lock(sinkMutex);
    sinkMessages.emplace_back(text ? text : "");
}

namespace debugsink {

void clear()
{
    std::lock_guard<std::mutex> lock(sinkMutex);
    sinkMessages.clear();
}

std::vector<std::string> messages()
{
    std::lock_guard<std::mutex> lock(sinkMutex);
    return sinkMessages;
}

} // namespace debugsink

StderrCapture::StderrCapture()
{
    std::fflush(stderr);
    char path[] = "/tmp/velmar-stderr-XXXXXX";
    fileFd_ = mkstemp(path);
    if (fileFd_ < 0)
        return;
    // Unlinking right away leaves the file reachable only through fileFd_, so nothing remains on
    // disk.
    unlink(path);
    savedFd_ = dup(2);
    dup2(fileFd_, 2);
}

StderrCapture::~StderrCapture()
{
    finish();
}

std::string StderrCapture::finish()
{
    if (finished_ || fileFd_ < 0)
        return text_;
    finished_ = true;
    std::fflush(stderr);
    dup2(savedFd_, 2);
    close(savedFd_);
    // Descriptor 2 shared this file's offset, which now sits at the end, so reading needs a
    // rewind.
    lseek(fileFd_, 0, SEEK_SET);
    char buffer[4096];
    ssize_t n;
    while ((n = read(fileFd_, buffer, sizeof buffer)) > 0)
        text_.append(buffer, static_cast<std::size_t>(n));
    close(fileFd_);
    return text_;
}
