// Making a static program's RELRO span read-only from within. The linker
// gathers the data that is written only while the program relocates itself
// (the GOT, .init_array, .fini_array, .data.rel.ro) into the span that the
// PT_GNU_RELRO header marks; glibc's start-up and every dynamic loader make it
// read-only before main, but musl's start-up of a static program does not.
#ifndef ELAPSED_RELRO_HPP_
#define ELAPSED_RELRO_HPP_

#include <link.h>
#include <stddef.h>
#include <stdint.h>

// Returns true and sets `*start` and `*size` to the run-time address and the
// length of the RELRO span of the program whose ELF header is loaded at
// `header`, or returns false when it has none.
bool findRelro(const ElfW(Ehdr) * header, uintptr_t* start, size_t* size);

// Returns true and sets `*begin` and `*length` to the pages of `pageSize`
// bytes that protect the span [start, start + size), its start and its end
// both rounded down as glibc rounds them, or returns false when that leaves
// no page.
bool relroPages(uintptr_t start, size_t size, size_t pageSize, uintptr_t* begin,
                size_t* length);

// Makes the running program's RELRO span read-only. A program whose C library
// has done so already gains nothing from it.
void protectRelro();

#endif  // ELAPSED_RELRO_HPP_
