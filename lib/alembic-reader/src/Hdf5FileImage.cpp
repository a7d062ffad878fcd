#include "Hdf5FileImage.h"

#include "FileReader.h"
#include "Hdf5Handle.h"
#include "Readers.h"

#include "abcread/Error.h"

#include <sys/stat.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <new>
#include <vector>

namespace abcread::detail {

FileImage readHdf5FileImage(const std::string& path, std::string* why)
{
    FileReader file;
    if (!file.open(path) || !hasHdf5Signature(file))
        return {};
    return readHdf5FileImage(file, path, why);
}

FileImage readHdf5FileImage(const FileReader& file, const std::string& path, std::string* why)
{
    const std::uint64_t size = file.size();
    if (size > kMaxHdf5FileBytes) {
        if (why)
            *why = path + ": not read: the HDF5 archive is " + std::to_string(size) + " bytes, more than the " +
                   std::to_string(kMaxHdf5FileBytes) +
                   " (2 GiB) an HDF5 archive may have, as it is read whole into memory";
        return {};
    }
    try {
        std::shared_ptr<std::uint8_t[]> bytes = std::make_unique_for_overwrite<std::uint8_t[]>(size);
        file.read(0, bytes.get(), size);
        return FileImage{bytes.get(), static_cast<std::size_t>(size), bytes};
    } catch (const std::bad_alloc&) {
        if (why)
            *why = path + ": not read: no memory for its " + std::to_string(size) + " bytes";
    } catch (const Error& e) {
        if (why)
            *why = path + ": not read: " + e.what();
    }
    return {};
}

FileImage readFileImage(int fd)
{
#if !defined(_WIN32) // the Windows screening program maps its section instead (Hdf5ScreeningWindows.h)
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return {};
    if (S_ISREG(st.st_mode)) {
        // Mapped, not copied: the image can be large. The reader seals what it hands over, so it
        // cannot shrink under the mapping.
        if (st.st_size <= 0 || static_cast<std::uint64_t>(st.st_size) > kMaxHdf5FileBytes)
            return {};
        const auto size = static_cast<std::size_t>(st.st_size);
        void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped == MAP_FAILED)
            return {};
        std::shared_ptr<const void> owner(mapped, [size](void* p) { munmap(p, size); });
        return FileImage{static_cast<const std::uint8_t*>(mapped), size, std::move(owner)};
    }
#endif
    // A pipe: read to its end, no further than the cap.
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    std::size_t used = 0;
    for (;;) {
        if (bytes->size() - used < (1u << 16)) {
            if (bytes->size() > kMaxHdf5FileBytes)
                return {};
            bytes->resize(bytes->size() + (1u << 20));
        }
        const ssize_t n = read(fd, bytes->data() + used, bytes->size() - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {};
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    if (used == 0 || used > kMaxHdf5FileBytes)
        return {};
    return FileImage{bytes->data(), used, bytes};
}

namespace {

// By default the library copies a file image twice (into the property list, then into the driver).
// These callbacks hand it the image's own bytes instead, for a read-only open: nothing is copied,
// and nothing is freed by the library. `udata` is the FileImage, which outlives the open file.
void* imageMalloc(size_t size, H5FD_file_image_op_t, void* udata)
{
    const auto* image = static_cast<const FileImage*>(udata);
    return size == image->size ? const_cast<std::uint8_t*>(image->data) : nullptr;
}

void* imageMemcpy(void* dest, const void* src, size_t, H5FD_file_image_op_t, void*)
{
    return dest == src ? dest : nullptr;
}

void* imageRealloc(void*, size_t, H5FD_file_image_op_t, void*)
{
    return nullptr;
}
herr_t imageFree(void*, H5FD_file_image_op_t, void*)
{
    return 0;
}
void* udataCopy(void* udata)
{
    return udata;
}
herr_t udataFree(void*)
{
    return 0;
}

// The library takes an open file whose driver compares equal to an already open one for that file:
// for in-memory files it compares the names. Each image gets its own name, in a folder that cannot
// exist, since the driver checks that no file of that name opens.
std::string uniqueImageName()
{
    static std::atomic<std::uint64_t> next{0};
    return "/dev/null/abcread-image-" + std::to_string(++next);
}

} // namespace

Hid openHdf5FileImage(const FileImage& image)
{
    std::lock_guard lock(hdf5Mutex());
    if (image.size == 0)
        return {};
    Hid fapl(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
    H5FD_file_image_callbacks_t callbacks{
        imageMalloc, imageMemcpy, imageRealloc, imageFree, udataCopy, udataFree, const_cast<FileImage*>(&image)};
    if (!fapl.valid() || H5Pset_fapl_core(fapl.get(), 1 << 16, false) < 0 ||
        H5Pset_file_image_callbacks(fapl.get(), &callbacks) < 0 ||
        H5Pset_file_image(fapl.get(), const_cast<std::uint8_t*>(image.data), image.size) < 0)
        return {};
    return Hid(H5Fopen(uniqueImageName().c_str(), H5F_ACC_RDONLY, fapl.get()), H5Fclose);
}

} // namespace abcread::detail
