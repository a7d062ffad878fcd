// The built Linux bundle as the dynamic linker of a host machine sees it: each binary needs only the C
// runtime of glibc 2.34 or older, zlib and OpenGL (the C++ runtime and libgcc are linked in, hidden),
// searches no folder outside the bundle, and carries no HDF5, Nettle, libdeflate, OpenCL or C++
// runtime symbol in its dynamic symbol table (HDF5, Nettle and libdeflate are linked in with their
// symbols hidden; OpenCL is opened on first use). The check itself is shown on a library built
// to break every rule, on search paths, and on damaged ELF files.
#include "BundleRules.h"
#include "ElfDynamic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <elf.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace bundlecheck;

namespace {

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "\n  " + line;
    return text;
}

bool hasSymbol(const ElfDynamic& binary, const std::string& name, bool defined)
{
    return std::any_of(binary.symbols.begin(), binary.symbols.end(),
                       [&](const DynamicSymbol& s) { return s.name == name && s.defined == defined; });
}

TEST(BundleLibraries, BinariesNeedOnlyWhatEveryMachineHas)
{
    struct Binary {
        const char* name;
        const char* entryPoint; // a symbol the binary must export, proof the table was read
    };
    const Binary binaries[] = {{"Velmar.ofx", "OfxGetPlugin"}, {"abcread-screen", nullptr}};
    for (const Binary& b : binaries) {
        SCOPED_TRACE(b.name);
        ElfDynamic binary;
        std::string error;
        ASSERT_TRUE(readElfDynamicFile(std::string(VELMAR_BUNDLE_BINARIES) + "/" + b.name, binary, error)) << error;
        EXPECT_NE(std::find(binary.needed.begin(), binary.needed.end(), "libc.so.6"), binary.needed.end())
            << "no needed libraries read";
        if (b.entryPoint) {
            EXPECT_TRUE(hasSymbol(binary, b.entryPoint, true));
        }
        const std::vector<std::string> problems = bundleProblems(binary);
        EXPECT_TRUE(problems.empty()) << b.name << ":" << joined(problems);
    }
}

TEST(BundleLibraries, CheckFindsEachBreach)
{
    ElfDynamic binary;
    std::string error;
    ASSERT_TRUE(readElfDynamicFile(VELMAR_COUNTEREXAMPLE, binary, error)) << error;
    const std::vector<std::string> problems = bundleProblems(binary);
    for (const char* expected :
         {"needs libOpenCL.so.1", "needs libgomp.so.1", "searches /opt/velmar-elsewhere", "exports H5counterexample",
          "exports nettle_counterexample", "imports libdeflate_counterexample_import", "imports clGetPlatformIDs",
          "needs libstdc++.so.6", "exports __cxa_counterexample", "needs GLIBCXX_3.4 of libstdc++.so.6",
          "needs CXXABI_1.3 of libstdc++.so.6", "needs GLIBC_2.36 of libc.so.6"}) {
        EXPECT_NE(std::find(problems.begin(), problems.end(), expected), problems.end())
            << expected << " not among:" << joined(problems);
    }
    // The C runtime and the glibc versions up to 2.34 it needs as well are not breaches.
    ElfDynamic counterexample;
    ASSERT_TRUE(readElfDynamicFile(VELMAR_COUNTEREXAMPLE, counterexample, error)) << error;
    const bool oldGlibcNeeded = std::any_of(counterexample.versions.begin(), counterexample.versions.end(),
                                            [](const VersionNeed& v) { return v.version == "GLIBC_2.2.5"; });
    EXPECT_TRUE(oldGlibcNeeded) << "no version needs read";
    EXPECT_EQ(std::find(problems.begin(), problems.end(), "needs libc.so.6"), problems.end());
    EXPECT_EQ(std::find(problems.begin(), problems.end(), "needs GLIBC_2.2.5 of libc.so.6"), problems.end());
}

TEST(BundleLibraries, GlibcVersionsUpTo234Only)
{
    const struct {
        const char* version;
        bool within;
    } cases[] = {
        {"GLIBC_2.2.5", true},    {"GLIBC_2.3.4", true}, {"GLIBC_2.17", true},   {"GLIBC_2.34", true},
        {"GLIBC_2.35", false},    {"GLIBC_2.36", false}, {"GLIBC_2.100", false}, {"GLIBC_3.0", false},
        {"GLIBC_PRIVATE", false}, {"GLIBC_2", false},    {"GLIBC_2.34a", false}, {"GLIBC_2.3.", false},
        {"GLIBCXX_3.4", false},   {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(glibcVersionWithin234(c.version), c.within) << "'" << c.version << "'";
}

TEST(BundleLibraries, SearchPathsInsideTheBundleOnly)
{
    const struct {
        const char* value;
        bool inside;
    } cases[] = {
        {"$ORIGIN", true},
        {"${ORIGIN}/lib", true},
        {"$ORIGIN/../Resources", true},
        {"$ORIGIN/../..", true}, // the bundle's own folder
        {"$ORIGIN/lib:$ORIGIN/../lib", true},
        {"$ORIGIN/../../..", false}, // beside the bundle
        {"$ORIGIN/a/../../../../x", false},
        {"/usr/lib/x86_64-linux-gnu/hdf5/serial", false},
        {"lib", false}, // the host's working folder
        {"", false},    // likewise
        {"$ORIGIN:", false},
        {"$ORIGINAL/lib", false},
        {"$ORIGIN:/opt/lib", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(searchPathStaysInBundle(c.value), c.inside) << "'" << c.value << "'";
}

// Damaged files: each is refused with a message, never read past its end.
using Bytes = std::vector<std::uint8_t>;

// The byte offset of the first section header of `type`, or 0 when there is none.
std::size_t sectionHeaderOf(const Bytes& bytes, std::uint32_t type)
{
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof header);
    for (std::uint16_t i = 0; i < header.e_shnum; ++i) {
        const std::size_t at = header.e_shoff + i * sizeof(Elf64_Shdr);
        Elf64_Shdr section;
        std::memcpy(&section, bytes.data() + at, sizeof section);
        if (section.sh_type == type)
            return at;
    }
    return 0;
}

// Changes one field of a header in place: the struct is copied out, edited and written back.
template <typename Struct, typename Edit>
void edit(Bytes& bytes, std::size_t at, Edit change)
{
    Struct value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    change(value);
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

void editSection(Bytes& bytes, std::uint32_t type, const std::function<void(Elf64_Shdr&)>& change)
{
    edit<Elf64_Shdr>(bytes, sectionHeaderOf(bytes, type), change);
}

TEST(BundleLibraries, DamagedElfFilesAreRefused)
{
    std::ifstream in(VELMAR_COUNTEREXAMPLE, std::ios::binary);
    const Bytes good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(good.size(), sizeof(Elf64_Ehdr));
    ASSERT_NE(sectionHeaderOf(good, SHT_DYNSYM), 0u);
    ASSERT_NE(sectionHeaderOf(good, SHT_DYNAMIC), 0u);
    ASSERT_NE(sectionHeaderOf(good, SHT_GNU_verneed), 0u);

    const struct {
        const char* name;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"empty", [](Bytes& b) { b.clear(); }},
        {"text",
         [](Bytes& b) {
             b.assign({'#', '!', '/', 'b', 'i', 'n'});
         }},
        {"header cut short", [](Bytes& b) { b.resize(40); }},
        {"32-bit class", [](Bytes& b) { b[EI_CLASS] = ELFCLASS32; }},
        {"section headers cut off", [](Bytes& b) { b.resize(b.size() - 8); }},
        {"section header offset past the end",
         [](Bytes& b) { edit<Elf64_Ehdr>(b, 0, [](Elf64_Ehdr& h) { h.e_shoff = ~std::uint64_t{0} - 16; }); }},
        {"symbol table past the end",
         [](Bytes& b) { editSection(b, SHT_DYNSYM, [&](Elf64_Shdr& s) { s.sh_offset = b.size(); }); }},
        {"symbol table end wraps round", // offset + size overflows to a small number
         [](Bytes& b) {
             editSection(b, SHT_DYNSYM, [](Elf64_Shdr& s) {
                 s.sh_offset = 24;
                 s.sh_size = ~std::uint64_t{0} - 15;
             });
         }},
        {"version needs past the end",
         [](Bytes& b) { editSection(b, SHT_GNU_verneed, [&](Elf64_Shdr& s) { s.sh_offset = b.size(); }); }},
        {"version needs cut inside a record", // the records then reach past the section
         [](Bytes& b) { editSection(b, SHT_GNU_verneed, [](Elf64_Shdr& s) { s.sh_size = 8; }); }},
        {"version needs name no string table",
         [](Bytes& b) { editSection(b, SHT_GNU_verneed, [](Elf64_Shdr& s) { s.sh_link = 0; }); }},
        {"dynamic section names no string table",
         [](Bytes& b) { editSection(b, SHT_DYNAMIC, [](Elf64_Shdr& s) { s.sh_link = 0; }); }},
        {"symbol name outside its strings",
         [](Bytes& b) {
             Elf64_Shdr symbols;
             std::memcpy(&symbols, b.data() + sectionHeaderOf(b, SHT_DYNSYM), sizeof symbols);
             edit<Elf64_Sym>(b, symbols.sh_offset + sizeof(Elf64_Sym), [](Elf64_Sym& s) { s.st_name = 0xfffffff0u; });
         }},
    };
    for (const auto& c : cases) {
        Bytes bytes = good;
        c.damage(bytes);
        ElfDynamic binary;
        std::string error;
        EXPECT_FALSE(readElfDynamic(bytes, binary, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    ElfDynamic binary;
    std::string error;
    EXPECT_TRUE(readElfDynamic(good, binary, error)) << error;
}

} // namespace
