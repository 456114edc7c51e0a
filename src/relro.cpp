#include "relro.hpp"

#include <sys/auxv.h>
#include <sys/mman.h>

// The linker defines this at the program's own ELF header. Hidden, it is
// reached without a GOT entry, which a static program has no loader to fill.
extern "C" const ElfW(Ehdr) __ehdr_start __attribute__((visibility("hidden")));

bool findRelro(const ElfW(Ehdr) * header, uintptr_t* start, size_t* size) {
  // The program headers follow the ELF header in the first loaded segment. A
  // static PIE has no PT_PHDR to place them by, so the load address comes
  // from the segment that begins with the header, the one at file offset 0.
  const auto* const phdrs = reinterpret_cast<const ElfW(Phdr)*>(
      reinterpret_cast<const char*>(header) + header->e_phoff);
  const ElfW(Phdr)* relro = nullptr;
  const ElfW(Phdr)* first = nullptr;
  for (ElfW(Half) i = 0; i < header->e_phnum; ++i) {
    if (phdrs[i].p_type == PT_GNU_RELRO) relro = &phdrs[i];
    if (phdrs[i].p_type == PT_LOAD && phdrs[i].p_offset == 0) first = &phdrs[i];
  }
  if (relro == nullptr || first == nullptr) return false;
  const uintptr_t base = reinterpret_cast<uintptr_t>(header) - first->p_vaddr;
  *start = base + relro->p_vaddr;
  *size = relro->p_memsz;
  return true;
}

bool relroPages(uintptr_t start, size_t size, size_t pageSize, uintptr_t* begin,
                size_t* length) {
  // The linker ends the span on a page boundary of the page size it assumed,
  // and the page before the span's start holds nothing else of the segment.
  // Rounding the end down keeps data that is written later writable on a
  // system whose pages are larger than the linker assumed; there the span
  // may cover no whole page, and nothing is protected.
  const uintptr_t mask = ~static_cast<uintptr_t>(pageSize - 1);
  const uintptr_t first = start & mask;
  const uintptr_t end = (start + size) & mask;
  if (first == end) return false;
  *begin = first;
  *length = end - first;
  return true;
}

void protectRelro() {
  uintptr_t start;
  size_t size;
  if (!findRelro(&__ehdr_start, &start, &size)) return;
  uintptr_t begin;
  size_t length;
  if (!relroPages(start, size, getauxval(AT_PAGESZ), &begin, &length)) return;
  // Should the call fail, the span stays writable, as it was, and the run
  // goes on: its one output line is what callers rely on, and there is no
  // error line for this.
  mprotect(reinterpret_cast<void*>(begin), length, PROT_READ);
}
