"""The header and the segments of an ELF file, of either width and byte
order: what scripts/check-hardening and tests/relro_in_force.py read of a
program."""

import struct

PT_LOAD = 1
PT_INTERP = 3
PT_DYNAMIC = 2
PT_GNU_STACK = 0x6474E551
PT_GNU_RELRO = 0x6474E552


class Elf:
    """An ELF file's header and segments: `order`, struct's byte order of
    its fields; `wide`, whether it is 64-bit; `kind`, `machine` and
    `entry`; and `segments`, each (type, flags, offset, vaddr, filesz,
    memsz)."""

    def __init__(self, data):
        self.wide = data[4] == 2
        self.order = "<" if data[5] == 1 else ">"
        self.kind, self.machine = struct.unpack_from(self.order + "HH", data,
                                                     16)
        if self.wide:
            self.entry, phoff = struct.unpack_from(self.order + "QQ", data,
                                                   0x18)
            phentsize, phnum = struct.unpack_from(self.order + "HH", data,
                                                  0x36)
        else:
            self.entry, phoff = struct.unpack_from(self.order + "II", data,
                                                   0x18)
            phentsize, phnum = struct.unpack_from(self.order + "HH", data,
                                                  0x2A)
        self.segments = []
        for i in range(phnum):
            at = phoff + i * phentsize
            if self.wide:
                kind, flags, offset, vaddr, _, filesz, memsz = \
                    struct.unpack_from(self.order + "IIQQQQQ", data, at)
            else:
                kind, offset, vaddr, _, filesz, memsz, flags = \
                    struct.unpack_from(self.order + "IIIIIII", data, at)
            self.segments.append((kind, flags, offset, vaddr, filesz, memsz))
