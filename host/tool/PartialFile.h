#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace velmartool {

// A file written under a temporary name in its own folder and renamed over its name only when whole,
// so that name only ever holds a complete file: the one it held before, or the new one. Until commit()
// succeeds the temporary file is removed when this goes away (a failed write, an exception).
//
// The temporary name is short and fixed in form (".velmar-<pid>-<n>.partial"), so any name the folder
// takes can be written. A name that is a symbolic link is written through: the new file goes to the
// link's target, in the target's folder, and the link stays. A file without write permission is not
// replaced. The first file written into a folder removes the temporary files there that earlier runs
// left behind when they were killed: only names of that form whose process is gone.
class PartialFile {
public:
    // Creates the temporary file beside `path` (or its link's target). Throws std::runtime_error
    // "cannot write 'path': reason".
    explicit PartialFile(std::string path);
    ~PartialFile();
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    // The temporary file, open for writing (and reading back) from its start.
    std::FILE* file() const { return file_.get(); }
    // The name the file is to have, as given.
    const std::string& path() const { return path_; }
    // Records a failed write made through file() by a writer that does not report it (errno's value).
    void writeFailed(int error);

    // Flushes and closes the temporary file and renames it over the target. Throws std::runtime_error
    // with the reason (a write that failed, a full disk, the rename); the temporary file is then removed.
    void commit();

private:
    std::string path_;
    std::string target_; // path_, or the file its chain of symbolic links ends at
    std::string partialPath_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_{nullptr, &std::fclose};
    int writeError_ = 0;
    bool committed_ = false;
};

// Removes from `folder` the temporary files of runs that are no longer running; returns how many.
// Done by the first PartialFile in each folder; exposed for tests.
int removeStalePartialFiles(const std::string& folder);

} // namespace velmartool
