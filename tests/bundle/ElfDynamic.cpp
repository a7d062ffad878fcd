/*
 * Parses the dynamic-linking parts of a 64-bit little-endian ELF file straight from its bytes.
 * readElfDynamic checks the header, copies the section header table, then walks every section and
 * passes each SHT_DYNAMIC, SHT_DYNSYM and SHT_GNU_verneed section to its reader. All three readers
 * append to the one ElfDynamic that the call cleared first. Each reader bounds its table and its
 * linked string table against the file before readAt copies anything, reports the first problem
 * through the shared error string, and stops. readElfDynamicFile reads a whole file into memory,
 * parses it the same way, and puts the path in front of any error.
 */
#include "ElfDynamic.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace bundlecheck {
namespace {

// A range [offset, offset + size) of the file, checked against its length without overflow.
bool inFile(std::span<const std::uint8_t> bytes, std::uint64_t offset, std::uint64_t size)
{
    // Checking offset first and then comparing size with bytes.size() - offset avoids computing
    // offset + size, which could wrap for huge header values. For example, offset 90 with size 20
    // in a 100-byte file fails because 20 > 10. A zero size at an offset equal to the length
    // passes.
    return offset <= bytes.size() && size <= bytes.size() - offset;
}

// Copies sizeof(T) bytes into a local value with memcpy, so unaligned offsets are fine. It does no
// bounds check of its own, so every caller must first have proved the range with inFile, tableOf
// or the version-needs fits check.
template <typename T>
T readAt(std::span<const std::uint8_t> bytes, std::uint64_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// A section's table of fixed-size entries, checked to lie within the file.
struct Table {
    // Byte offset of the first entry within the file.
    std::uint64_t offset = 0;
    // Number of whole entries, which is sh_size divided by the entry size.
    std::uint64_t count = 0;
};

bool tableOf(std::span<const std::uint8_t> bytes, const Elf64_Shdr& section, std::size_t entrySize, const char* what,
             Table& table, std::string& error)
{
    if (section.sh_entsize != 0 && section.sh_entsize != entrySize) {
        error = std::string(what) + ": entry size " + std::to_string(section.sh_entsize) + ", expected " +
                std::to_string(entrySize);
        return false;
    }
    if (section.sh_size % entrySize != 0 || !inFile(bytes, section.sh_offset, section.sh_size)) {
        error = std::string(what) + " at byte " + std::to_string(section.sh_offset) + ", " +
                std::to_string(section.sh_size) + " bytes, does not fit in the file of " +
                std::to_string(bytes.size()) + " bytes";
        return false;
    }
    table = {section.sh_offset, section.sh_size / entrySize};
    return true;
}

// A string table section, and NUL-terminated names read from it.
struct Strings {
    // Only the string table's own bytes, so name offsets are relative to the table and cannot
    // reach other parts of the file.
    std::span<const std::uint8_t> bytes;

    // Copies from offset up to the next NUL. It fails when the offset lies past the table or no
    // NUL follows inside it, so a name never runs into neighbouring bytes. An offset that points
    // at a NUL gives an empty name.
    bool name(std::uint64_t offset, std::string& out) const
    {
        if (offset >= bytes.size())
            return false;
        const auto* begin = bytes.data() + offset;
        const auto* end = static_cast<const std::uint8_t*>(std::memchr(begin, 0, bytes.size() - offset));
        if (!end)
            return false;
        out.assign(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin));
        return true;
    }
};

// Resolves a section's sh_link to its string table: the index must name an existing SHT_STRTAB
// section whose bytes lie within the file.
bool stringsOf(std::span<const std::uint8_t> bytes, const std::vector<Elf64_Shdr>& sections, std::uint32_t index,
               const char* what, Strings& strings, std::string& error)
{
    if (index >= sections.size() || sections[index].sh_type != SHT_STRTAB) {
        error = std::string(what) + ": linked section " + std::to_string(index) + " is not a string table";
        return false;
    }
    const Elf64_Shdr& s = sections[index];
    if (!inFile(bytes, s.sh_offset, s.sh_size)) {
        error =
            std::string(what) + ": string table at byte " + std::to_string(s.sh_offset) + " does not fit in the file";
        return false;
    }
    strings.bytes = bytes.subspan(s.sh_offset, s.sh_size);
    return true;
}

// Walks the dynamic entries until DT_NULL or the table's end, keeping only DT_NEEDED, DT_RUNPATH
// and DT_RPATH, whose d_val is an offset into the linked string table. Runpaths and rpaths go into
// one list, so the tag a value came from is not kept.
bool readDynamicSection(std::span<const std::uint8_t> bytes, const std::vector<Elf64_Shdr>& sections,
                        const Elf64_Shdr& section, ElfDynamic& out, std::string& error)
{
    Table table;
    Strings strings;
    if (!tableOf(bytes, section, sizeof(Elf64_Dyn), "dynamic section", table, error) ||
        !stringsOf(bytes, sections, section.sh_link, "dynamic section", strings, error))
        return false;
    for (std::uint64_t i = 0; i < table.count; ++i) {
        const auto entry = readAt<Elf64_Dyn>(bytes, table.offset + i * sizeof(Elf64_Dyn));
        if (entry.d_tag == DT_NULL)
            break;
        if (entry.d_tag != DT_NEEDED && entry.d_tag != DT_RUNPATH && entry.d_tag != DT_RPATH)
            continue;
        std::string value;
        if (!strings.name(entry.d_un.d_val, value)) {
            error = "dynamic entry " + std::to_string(i) + ": string offset " + std::to_string(entry.d_un.d_val) +
                    " outside its string table";
            return false;
        }
        (entry.d_tag == DT_NEEDED ? out.needed : out.runpaths).push_back(std::move(value));
    }
    return true;
}

// Turns each .dynsym entry after the first into a name and a defined flag. Every section index
// other than SHN_UNDEF counts as defined, so absolute symbols count as exports too. Binding and
// visibility are not read.
bool readDynamicSymbols(std::span<const std::uint8_t> bytes, const std::vector<Elf64_Shdr>& sections,
                        const Elf64_Shdr& section, ElfDynamic& out, std::string& error)
{
    Table table;
    Strings strings;
    if (!tableOf(bytes, section, sizeof(Elf64_Sym), "dynamic symbol table", table, error) ||
        !stringsOf(bytes, sections, section.sh_link, "dynamic symbol table", strings, error))
        return false;
    for (std::uint64_t i = 1; i < table.count; ++i) { // entry 0 is the null symbol
        const auto symbol = readAt<Elf64_Sym>(bytes, table.offset + i * sizeof(Elf64_Sym));
        DynamicSymbol s;
        if (!strings.name(symbol.st_name, s.name)) {
            error = "dynamic symbol " + std::to_string(i) + ": name offset " + std::to_string(symbol.st_name) +
                    " outside its string table";
            return false;
        }
        s.defined = symbol.st_shndx != SHN_UNDEF;
        out.symbols.push_back(std::move(s));
    }
    return true;
}

// The version needs (.gnu.version_r): sh_info records, each naming a library and a chain of versions.
// Every record and every link of a chain must lie inside the section; the chains end at a zero link.
bool readVersionNeeds(std::span<const std::uint8_t> bytes, const std::vector<Elf64_Shdr>& sections,
                      const Elf64_Shdr& section, ElfDynamic& out, std::string& error)
{
    Strings strings;
    if (!inFile(bytes, section.sh_offset, section.sh_size)) {
        error = "version needs at byte " + std::to_string(section.sh_offset) + ", " + std::to_string(section.sh_size) +
                " bytes, do not fit in the file of " + std::to_string(bytes.size()) + " bytes";
        return false;
    }
    if (!stringsOf(bytes, sections, section.sh_link, "version needs", strings, error))
        return false;
    const std::span<const std::uint8_t> table = bytes.subspan(section.sh_offset, section.sh_size);
    // Bounds are checked against the section span, not the whole file, so a record that lies in
    // the file but past the section's end is refused. The message adds sh_offset back to report a
    // file offset.
    const auto fits = [&](std::uint64_t at, std::size_t size, const char* what) {
        if (inFile(table, at, size))
            return true;
        error = std::string("version needs: ") + what + " at byte " + std::to_string(section.sh_offset + at) +
                " runs past the section's end";
        return false;
    };
    std::uint64_t at = 0;
    // sh_info gives the number of records and caps the walk. A zero vn_next ends it early even
    // when sh_info promises more.
    for (std::uint32_t i = 0; i < section.sh_info; ++i) {
        if (!fits(at, sizeof(Elf64_Verneed), "record"))
            return false;
        const auto need = readAt<Elf64_Verneed>(table, at);
        std::string library;
        if (!strings.name(need.vn_file, library)) {
            error = "version needs: library name offset " + std::to_string(need.vn_file) + " outside its strings";
            return false;
        }
        // vn_aux and vn_next are byte offsets from the current record, and vna_next is an offset
        // from the current auxiliary entry. For example, a record at 0 with vn_aux 16 puts its
        // first version at byte 16 of the section.
        std::uint64_t auxAt = at + need.vn_aux;
        // vn_cnt caps each chain. As with records, a zero vna_next stops it sooner.
        for (std::uint16_t j = 0; j < need.vn_cnt; ++j) {
            if (!fits(auxAt, sizeof(Elf64_Vernaux), "version"))
                return false;
            const auto aux = readAt<Elf64_Vernaux>(table, auxAt);
            // Each version is paired with the library it was asked of, so one library with three
            // versions gives three entries.
            VersionNeed v{library, {}};
            if (!strings.name(aux.vna_name, v.version)) {
                error = "version needs: version name offset " + std::to_string(aux.vna_name) + " outside its strings";
                return false;
            }
            out.versions.push_back(std::move(v));
            if (aux.vna_next == 0)
                break;
            auxAt += aux.vna_next;
        }
        if (need.vn_next == 0)
            break;
        at += need.vn_next;
    }
    return true;
}

} // namespace

// Clears out first, so after a failure it may hold whatever earlier sections added. Only the magic
// bytes, class and byte order are checked; machine and file type are not.
bool readElfDynamic(std::span<const std::uint8_t> bytes, ElfDynamic& out, std::string& error)
{
    out = {};
    if (bytes.size() < sizeof(Elf64_Ehdr) || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0) {
        error = "not an ELF file (" + std::to_string(bytes.size()) + " bytes)";
        return false;
    }
    const auto header = readAt<Elf64_Ehdr>(bytes, 0);
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB) {
        error = "not a 64-bit little-endian ELF file";
        return false;
    }
    // e_shentsize must equal the struct's size so the headers can be read as an array. A file with
    // no section headers is refused, since everything here is read from sections. The count is
    // widened to 64 bits before multiplying.
    if (header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shnum == 0 ||
        !inFile(bytes, header.e_shoff, std::uint64_t{header.e_shnum} * sizeof(Elf64_Shdr))) {
        error = "section headers (" + std::to_string(header.e_shnum) + " at byte " + std::to_string(header.e_shoff) +
                ", " + std::to_string(header.e_shentsize) + " bytes each) do not fit in the file";
        return false;
    }
    // The headers are copied up front so that each reader can follow sh_link to another section by
    // index.
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    for (std::size_t i = 0; i < sections.size(); ++i)
        sections[i] = readAt<Elf64_Shdr>(bytes, header.e_shoff + i * sizeof(Elf64_Shdr));
    // Sections are visited in header order; several sections of one type all append to the same
    // lists.
    for (const Elf64_Shdr& section : sections) {
        if (section.sh_type == SHT_DYNAMIC && !readDynamicSection(bytes, sections, section, out, error))
            return false;
        if (section.sh_type == SHT_DYNSYM && !readDynamicSymbols(bytes, sections, section, out, error))
            return false;
        if (section.sh_type == SHT_GNU_verneed && !readVersionNeeds(bytes, sections, section, out, error))
            return false;
    }
    return true;
}

// An empty file opens fine and then fails the size check in readElfDynamic as "not an ELF file (0
// bytes)".
bool readElfDynamicFile(const std::string& path, ElfDynamic& out, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!readElfDynamic(bytes, out, error)) {
        // The path goes in front of the reader's message, so a test failure names the binary.
        error = path + ": " + error;
        return false;
    }
    return true;
}

} // namespace bundlecheck
