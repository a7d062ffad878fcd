// links: alembic_reader
// Feeds arbitrary bytes to the Alembic reader: open, walk every object and property, wrap every
// schema and read samples at a few times. Anything but an invalid archive or abcread::Error is a bug.

#include "abcread/abcread.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace abcread;

// The HDF5 back end hands HDF5 files to the HDF5 library, whose own parser is not ours to fuzz (and
// is known to crash on some damaged metadata); keep to inputs only the Ogawa back end reads.
bool hasHdf5Signature(const std::uint8_t* data, std::size_t size)
{
    static const std::uint8_t sig[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n'};
    for (std::size_t at = 0; at + 8 <= size; at = at == 0 ? 512 : at * 2)
        if (std::memcmp(data + at, sig, 8) == 0)
            return true;
    return false;
}

struct Walker {
    std::size_t budget = 5000; // bounds the work per input

    bool spend() { return budget > 0 && budget-- > 0; }

    void property(const CompoundProperty& parent, const PropertyHeader& h)
    {
        if (!spend())
            return;
        if (h.type == PropertyType::Compound) {
            compound(parent.getCompound(h.name));
            return;
        }
        const SampleSelector sel(0.5);
        if (h.type == PropertyType::Scalar) {
            const ScalarProperty p = parent.getScalar(h.name);
            if (p.getNumSamples() == 0)
                return;
            if (h.dataType.pod == PodType::String) {
                p.getStrings(sel);
            } else if (podSize(h.dataType.pod) != 0) {
                std::vector<std::uint8_t> buf(h.dataType.elementSize());
                p.readRaw(p.getSampleIndex(sel), buf.data(), buf.size());
            }
            return;
        }
        const ArrayProperty p = parent.getArray(h.name);
        if (p.getNumSamples() == 0 || podSize(h.dataType.pod) == 0)
            return;
        const std::int64_t index = p.getSampleIndex(sel);
        std::vector<std::uint8_t> buf(p.getCount(index) * h.dataType.elementSize());
        p.readRaw(index, buf.data(), buf.size());
    }

    void compound(const CompoundProperty& c)
    {
        for (std::size_t i = 0; i < c.getNumProperties() && budget > 0; ++i)
            property(c, c.getPropertyHeader(i));
    }

    void object(const Object& o)
    {
        if (!spend())
            return;
        compound(o.getProperties());
        const MetaData& md = o.getMetaData();
        for (double t : {-1.0, 0.0, 0.0625, 1e300}) {
            const SampleSelector sel(t);
            if (Camera::matches(md))
                Camera(o).getSchema().getValue(sel);
            if (Xform::matches(md))
                Xform(o).getSchema().getValue(sel).getMatrix();
            if (PolyMesh::matches(md)) {
                const PolyMesh mesh(o);
                PolyMeshSample s;
                mesh.getSchema().get(s, sel);
                if (mesh.getSchema().getUVsParam().valid()) {
                    UvSample uv;
                    mesh.getSchema().getUVsParam().getIndexed(uv, sel);
                }
            }
        }
        for (std::size_t i = 0; i < o.getNumChildren() && budget > 0; ++i)
            object(o.getChild(i));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (hasHdf5Signature(data, size))
        return 0;
    // The reader opens files by name: hand it an in-memory file.
    const int fd = memfd_create("alembic-fuzz", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = write(fd, data + written, size - written);
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    {
        const Archive archive = openArchive(path);
        if (archive.valid()) {
            try {
                Walker().object(archive.getTop());
            } catch (const Error&) {
                // damaged input reported the expected way
            }
        }
    }
    close(fd);
    return 0;
}
