#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace velmartool {

// A file written under a temporary name in its own folder and renamed over its name only when whole,
// so that name only ever holds a complete file: the one it held before, or the new one. Until commit()
// succeeds the temporary file is removed when this goes away (a failed write, an exception).
class PartialFile {
public:
    // Creates the temporary file beside `path`. Throws std::runtime_error "cannot write 'path': reason".
    explicit PartialFile(std::string path);
    ~PartialFile();
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    // The temporary file, open for writing (and reading back) from its start.
    std::FILE* file() const { return file_.get(); }
    // The name the file is to have.
    const std::string& path() const { return path_; }
    // Records a failed write made through file() by a writer that does not report it (errno's value).
    void writeFailed(int error);

    // Flushes and closes the temporary file and renames it over `path`. Throws std::runtime_error with
    // the reason (a write that failed, a full disk, the rename); the temporary file is then removed.
    void commit();

private:
    std::string path_;
    std::string partialPath_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_{nullptr, &std::fclose};
    int writeError_ = 0;
    bool committed_ = false;
};

} // namespace velmartool
