/*
 * Implements the public Archive and Object handles. Archive builds the top node, and Object builds
 * each child on request as a new shared node. Each node holds its parent, the archive reader, its
 * header, its depth and a reader for its stored location. Before a child is handed out it is
 * checked against its ancestors' locations, against the depth limit, and against the archive-wide
 * map of claimed locations, so a damaged file cannot loop or show one stored object under two
 * names. openArchive tries Ogawa first and then HDF5, by signature or screened open depending on
 * the build.
 */
#include "FileReader.h"
#include "Hdf5Screening.h"
#include "Readers.h"

#include "abcread/Error.h"

#include <mutex>
#include <string>

namespace abcread {

using detail::ObjectNode;

namespace {

// Refuses a child stored where one of its ancestors is stored: a cycle in a damaged file.
void checkNoCycle(const ObjectNode& parent, std::uint64_t location, const std::string& childName)
{
    // The walk climbs through parent links up to the top node, whose parent is null. A child
    // stored at its grandparent's location throws and names the grandparent.
    for (const ObjectNode* n = &parent; n; n = n->parent.get())
        if (n->reader->location() == location)
            throw Error("object '" + childName + "' under '" + parent.header.fullName +
                        "' refers back to its ancestor '" + n->header.fullName + "'");
}

} // namespace

// Object -------------------------------------------------------------------------------------------

Object::Object(std::shared_ptr<ObjectNode> node) : node_(std::move(node)) {}

const ObjectHeader& Object::getHeader() const
{
    if (!node_)
        throw Error("header of an invalid object");
    return node_->header;
}

Object Object::getParent() const
{
    // The top object has no parent node, so asking it for its parent gives an invalid Object.
    if (!node_ || !node_->parent)
        return Object();
    return Object(node_->parent);
}

std::size_t Object::getNumChildren() const
{
    return node_ ? node_->reader->numChildren() : 0;
}

Object Object::getChild(std::size_t i) const
{
    if (!node_)
        throw Error("child of an invalid object");
    const std::size_t n = node_->reader->numChildren();
    if (i >= n)
        throw Error("child index " + std::to_string(i) + " out of range (" + std::to_string(n) + " children) in '" +
                    node_->header.fullName + "'");
    // The limit is checked before any node is built: a node at depth d gets no child when d + 1
    // exceeds kMaxDepth.
    if (node_->depth + 1 > detail::kMaxDepth)
        throw Error("objects nested deeper than " + std::to_string(detail::kMaxDepth) + " levels at '" +
                    node_->header.fullName + "'");
    auto node = std::make_shared<ObjectNode>();
    // Every node shares the one archive reader, so the location map in claimObjectLocation covers
    // the whole archive.
    node->archive = node_->archive;
    node->parent = node_;
    node->header = node_->reader->childHeader(i);
    node->depth = node_->depth + 1;
    node->reader = node_->reader->child(i);
    // The cycle test runs before the location is claimed, so a loop is reported as a loop rather
    // than as two names sharing one object.
    checkNoCycle(*node_, node->reader->location(), node->header.name);
    // Asking for the same child again claims the same location under the same full name and
    // passes.
    node->archive->claimObjectLocation(node->reader->location(), node->header.fullName);
    return Object(std::move(node));
}

Object Object::getChild(const std::string& name) const
{
    if (!node_)
        return Object();
    const auto i = node_->reader->findChild(name);
    // Unlike the index form, a name that is not found gives an invalid Object instead of throwing.
    return i ? getChild(*i) : Object();
}

CompoundProperty Object::getProperties() const
{
    if (!node_)
        throw Error("properties of an invalid object");
    return CompoundProperty(node_->reader->properties());
}

std::size_t Object::depth() const
{
    return node_ ? node_->depth : 0;
}

// Archive ------------------------------------------------------------------------------------------

Archive::Archive(std::shared_ptr<detail::ArchiveReader> reader) : reader_(std::move(reader)) {}

CoreType Archive::getCoreType() const
{
    return reader_ ? reader_->coreType() : CoreType::Unknown;
}

const std::string& Archive::getName() const
{
    static const std::string empty;
    // A static empty string lets an invalid archive still return a reference.
    return reader_ ? reader_->name() : empty;
}

Object Archive::getTop() const
{
    if (!reader_)
        throw Error("top object of an invalid archive");
    auto node = std::make_shared<ObjectNode>();
    node->archive = reader_;
    // The top node has no parent set, which is where checkNoCycle's climb ends.
    node->header = reader_->topHeader();
    node->reader = reader_->top();
    return Object(std::move(node));
}

std::size_t Archive::getNumTimeSamplings() const
{
    return reader_ ? reader_->timeSamplings().size() : 0;
}

const TimeSampling& Archive::getTimeSampling(std::size_t i) const
{
    if (!reader_ || i >= reader_->timeSamplings().size())
        throw Error("time sampling " + std::to_string(i) + " does not exist");
    return reader_->timeSamplings()[i];
}

namespace {
std::mutex helperMutex; // guards helperPath
std::string helperPath; // the screening program; empty: fork
} // namespace

// Kept in every build, so that callers need not know whether this one screens HDF5 files at all.
void setScreeningHelper(const std::string& path)
{
    std::lock_guard lock(helperMutex);
    helperPath = path;
}

std::string screeningHelper()
{
    std::lock_guard lock(helperMutex);
    return helperPath;
}

Archive openArchive(const std::string& path, CoreType* coreType, std::string* whyNot)
{
    CoreType type = CoreType::Unknown;
    std::shared_ptr<detail::ArchiveReader> reader;
    std::string why;
    try {
        // Only regular files are read, opened without blocking (each back end checks the file it
        // opened); this check names the reason for anything else.
        const std::string problem = detail::fileProblem(path);
        // When the path has a problem, no back end is tried and the reason is prefixed with the
        // path.
        if (!problem.empty()) {
            why = path + ": " + problem;
        } else {
            // Ogawa is tried first; a null reader falls through to the HDF5 branch.
            reader = detail::openOgawaArchive(path);
            if (reader) {
                type = CoreType::Ogawa;
#if defined(ABCREAD_NO_HDF5)
            } else if (detail::hasHdf5Signature(path)) {
                // Recognised, but this build cannot read it: the archive stays invalid.
                type = CoreType::Hdf5;
#else
            } else if ((reader = detail::openScreenedHdf5Archive(path, &why))) {
                type = CoreType::Hdf5;
#endif
            }
        }
    } catch (...) {
        // Opening never throws: out of memory or anything unexpected is "could not read".
        reader.reset();
        type = CoreType::Unknown;
    }
    if (coreType)
        *coreType = type;
    if (whyNot)
        *whyNot = reader ? std::string() : why;
    return Archive(std::move(reader));
}

namespace detail {

void ArchiveReader::claimObjectLocation(std::uint64_t location, const std::string& fullName) const
{
    std::lock_guard lock(ownersMutex_);
    // try_emplace keeps the first full name seen at a location; a later, different name at that
    // location throws.
    auto [it, inserted] = owners_.try_emplace(location, fullName);
    if (!inserted && it->second != fullName)
        throw Error("objects '" + it->second + "' and '" + fullName + "' share one stored object");
}

} // namespace detail

} // namespace abcread
