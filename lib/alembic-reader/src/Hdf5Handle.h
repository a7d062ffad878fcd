#pragma once

#include "Hdf5FileImage.h"

#include <hdf5.h>

#include <mutex>
#include <utility>

namespace abcread::detail {

// The HDF5 library is not re-entrant in its default build: every call into it, handle closes
// included, holds this lock. Recursive because closing handles happens inside locked sections.
std::recursive_mutex& hdf5Mutex();

// Switches off HDF5's automatic error-stack printing, once per process.
void silenceHdf5Errors();

// Owns one HDF5 identifier and closes it with the matching function.
class Hid {
public:
    using CloseFn = herr_t (*)(hid_t);
    Hid() = default;
    Hid(hid_t id, CloseFn close) : id_(id), close_(close) {}
    ~Hid() { reset(); }
    Hid(Hid&& o) noexcept : id_(std::exchange(o.id_, -1)), close_(o.close_) {}
    Hid& operator=(Hid&& o) noexcept
    {
        if (this != &o) {
            reset();
            id_ = std::exchange(o.id_, -1);
            close_ = o.close_;
        }
        return *this;
    }
    Hid(const Hid&) = delete;
    Hid& operator=(const Hid&) = delete;

    hid_t get() const { return id_; }
    bool valid() const { return id_ >= 0; }
    void reset()
    {
        if (id_ >= 0 && close_) {
            std::lock_guard lock(hdf5Mutex());
            close_(id_);
        }
        id_ = -1;
    }

private:
    hid_t id_ = -1;
    CloseFn close_ = nullptr;
};

// Opens `image` read-only in the HDF5 library, in memory and without copying it: the library reads
// these bytes and never a path. `image` must outlive the returned file and everything opened in it.
// An invalid handle when the library does not open it.
Hid openHdf5FileImage(const FileImage& image);

} // namespace abcread::detail
