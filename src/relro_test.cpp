#include "relro.hpp"

#include <gtest/gtest.h>
#include <link.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" const ElfW(Ehdr) __ehdr_start __attribute__((visibility("hidden")));

namespace {

struct PagesCase {
  uintptr_t start;
  size_t size;
  size_t pageSize;
  bool any;
  uintptr_t begin;
  size_t length;
};

TEST(RelroPagesTest, RoundsStartAndEndDown) {
  const PagesCase kCases[] = {
      // x86-64 and aarch64 programs as the linker lays them out: the span
      // ends on a 4 KiB boundary.
      {0x7e20, 0x1e0, 0x1000, true, 0x7000, 0x1000},
      {0x1fdc8, 0x238, 0x1000, true, 0x1f000, 0x1000},
      {0x3000, 0x2000, 0x1000, true, 0x3000, 0x2000},
      // An end within a page leaves that page writable: what follows the span
      // on it is written at run time.
      {0x3000, 0x1800, 0x1000, true, 0x3000, 0x1000},
      {0x3010, 0x0ff0, 0x1000, true, 0x3000, 0x1000},
      // 64 KiB pages: the aarch64 program still has one, the x86-64 one none.
      {0x1fdc8, 0x238, 0x10000, true, 0x10000, 0x10000},
      {0x7e20, 0x1e0, 0x10000, false, 0, 0},
      {0x3000, 0xfff, 0x1000, false, 0, 0},
      {0x3000, 0, 0x1000, false, 0, 0},
  };
  for (const PagesCase& c : kCases) {
    uintptr_t begin = 0;
    size_t length = 0;
    const bool any = relroPages(c.start, c.size, c.pageSize, &begin, &length);
    const std::string name = "start " + std::to_string(c.start) + " size " +
                             std::to_string(c.size) + " page " +
                             std::to_string(c.pageSize);
    EXPECT_EQ(any, c.any) << name;
    if (any && c.any) {
      EXPECT_EQ(begin, c.begin) << name;
      EXPECT_EQ(length, c.length) << name;
    }
  }
}

// The span this test program's own headers give, as the C library's loader
// placed it: the first object dl_iterate_phdr visits is the program.
TEST(FindRelroTest, FindsTheRunningProgramsSpan) {
  struct Span {
    bool found = false;
    uintptr_t start = 0;
    size_t size = 0;
  } expected;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* span = static_cast<Span*>(data);
        for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
          if (info->dlpi_phdr[i].p_type == PT_GNU_RELRO) {
            span->found = true;
            span->start = info->dlpi_addr + info->dlpi_phdr[i].p_vaddr;
            span->size = info->dlpi_phdr[i].p_memsz;
          }
        }
        return 1;  // the program only
      },
      &expected);
  ASSERT_TRUE(expected.found) << "the test program has no PT_GNU_RELRO";

  uintptr_t start = 0;
  size_t size = 0;
  ASSERT_TRUE(findRelro(&__ehdr_start, &start, &size));
  EXPECT_EQ(start, expected.start);
  EXPECT_EQ(size, expected.size);
}

}  // namespace
