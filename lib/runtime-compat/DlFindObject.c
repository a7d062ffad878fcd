/* The unwinder in GCC 12's static libgcc finds the unwind tables of a code address with
   _dl_find_object, which glibc has only since 2.35. Linked into a binary, it would make that binary
   need glibc 2.35. This definition, local to the binary it is linked into, answers the same question
   with dl_iterate_phdr (in every glibc), as the unwinder did before glibc had the call: the loaded
   object whose segments hold the address, its address range and its PT_GNU_EH_FRAME segment. The
   unwinder reads only those; the link map is left out. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <stdint.h>
#include <string.h>

struct FindObject {
    uintptr_t address;
    struct dl_find_object* result;
};

static int visitObject(struct dl_phdr_info* info, size_t size, void* data)
{
    struct FindObject* find = (struct FindObject*)data;
    uintptr_t start = UINTPTR_MAX;
    uintptr_t end = 0;
    uintptr_t unwindTables = 0;
    int holdsAddress = 0;
    ElfW(Half) i;
    (void)size;
    for (i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)* segment = &info->dlpi_phdr[i];
        const uintptr_t from = info->dlpi_addr + segment->p_vaddr;
        if (segment->p_type == PT_LOAD) {
            const uintptr_t to = from + segment->p_memsz;
            start = from < start ? from : start;
            end = to > end ? to : end;
            holdsAddress |= find->address >= from && find->address < to;
        } else if (segment->p_type == PT_GNU_EH_FRAME) {
            unwindTables = from;
        }
    }
    if (!holdsAddress)
        return 0;
    memset(find->result, 0, sizeof *find->result);
    find->result->dlfo_map_start = (void*)start;
    find->result->dlfo_map_end = (void*)end;
    find->result->dlfo_eh_frame = (void*)unwindTables;
    return 1;
}

__attribute__((visibility("hidden"))) int _dl_find_object(void* address, struct dl_find_object* result)
{
    struct FindObject find;
    find.address = (uintptr_t)address;
    find.result = result;
    return dl_iterate_phdr(visitObject, &find) != 0 ? 0 : -1;
}
