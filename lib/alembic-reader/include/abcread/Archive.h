#pragma once

#include "abcread/Object.h"
#include "abcread/TimeSampling.h"

#include <cstddef>
#include <memory>
#include <string>

namespace abcread {

namespace detail {
class ArchiveReader;
}

// Which back end read the file. The numbers are those other Alembic tools report.
enum class CoreType : int { Hdf5 = 0, Ogawa = 1, Layer = 2, Unknown = 3 };

// An opened archive. Invalid when neither back end could read the file.
// Not thread-safe: use one archive (and everything obtained from it) from one thread at a time.
// All HDF5 calls are additionally serialised inside the reader, since that library is not re-entrant.
class Archive {
public:
    Archive() = default;
    explicit Archive(std::shared_ptr<detail::ArchiveReader> reader);

    bool valid() const { return reader_ != nullptr; }
    explicit operator bool() const { return valid(); }
    CoreType getCoreType() const;
    const std::string& getName() const; // the file name it was opened from

    // The top object: name "ABC", full name "/", metadata = the archive metadata. Error if invalid.
    Object getTop() const;

    std::size_t getNumTimeSamplings() const;
    const TimeSampling& getTimeSampling(std::size_t i) const; // Error when out of range

private:
    std::shared_ptr<detail::ArchiveReader> reader_;
};

// Opens path with the Ogawa back end, then HDF5. Never throws: a file neither reads (missing, empty,
// damaged at the archive level, another format) gives an invalid archive and core type Unknown.
// Only regular files are opened, and without blocking: a named pipe or a device is refused at once.
// When `whyNot` is given and the archive is invalid for a reason worth telling (the path does not
// open, is not a regular file, an HDF5 archive is too large to hold in memory (over 2 GiB), or the
// HDF5 screening below refused the file or could not run), it receives that reason; a file that is
// simply not an archive leaves it empty.
// In a build without the HDF5 back end (no HDF5 library found) an HDF5 archive gives an invalid archive with
// core type Hdf5, and only there: an invalid archive with core type Hdf5 means that this build cannot
// read HDF5 (a build that can reports a file it refuses or cannot read as Unknown).
Archive openArchive(const std::string& path, CoreType* coreType = nullptr, std::string* whyNot = nullptr);

// The same as a small object, for callers written against a factory.
class Factory {
public:
    Archive getArchive(const std::string& path, CoreType& coreType) const { return openArchive(path, &coreType); }
    Archive getArchive(const std::string& path, CoreType& coreType, std::string& whyNot) const
    {
        return openArchive(path, &coreType, &whyNot);
    }
    Archive getArchive(const std::string& path) const { return openArchive(path); }
};

// HDF5 screening. The HDF5 library can crash on damaged files, so an HDF5 archive is read into
// memory once, those bytes are read whole in another process, and the same bytes are opened here
// only when that process reports them intact. `path` names the screening program built with this
// library (`abcread-screen`), which the caller ships and locates (by an absolute path, as the
// working folder may change); it is started with posix_spawn and gets the bytes as its standard input. With no program set (the default) or none at that path,
// the screening runs in a forked copy of this process instead. On Windows the path is UTF-8; the
// program is started with CreateProcessW and gets the bytes in a memory section, and with no program
// there is no screening, so HDF5 archives are refused. A file that cannot be screened at all (no
// process could be started) is refused, never read here. Thread-safe; takes effect for the next file
// screened.
void setScreeningHelper(const std::string& path);
std::string screeningHelper();

} // namespace abcread
