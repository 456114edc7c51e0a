"""What a program's file shows of the exploit mitigations: an ELF
program's type, RELRO, binding, stack and segments, or a PE program's ASLR,
DEP and sections. Rules: doc/security.md#how-to-check-them.
"""

import pefile  # python3-pefile
from elftools.elf.elffile import ELFFile  # python3-pyelftools


# What RELRO must make read-only, wherever the program has it: the GOT, the
# tables of constructors and destructors, the dynamic section and the
# data that holds addresses fixed at start-up.
RELRO_SECTIONS = (".got", ".init_array", ".fini_array", ".dynamic",
                  ".data.rel.ro")


class Program:
    def __init__(self, path, static):
        self.path = path
        self.static = static
        self.faults = []
        self.notes = []
        self.verdict = "hardened" + (", self-contained" if static else "")

    def fault(self, text):
        self.faults.append("%s: %s" % (self.path, text))

    def note(self, text):
        self.notes.append("%s: %s" % (self.path, text))


def check_elf(program, path):
    with open(path, "rb") as file:
        elf = ELFFile(file)
        machine = elf["e_machine"]
        segments = list(elf.iter_segments())
        types = [segment["p_type"] for segment in segments]
        tags = [(tag.entry.d_tag, tag.entry.d_val) for segment in segments
                if segment["p_type"] == "PT_DYNAMIC"
                for tag in segment.iter_tags()]
        sections = {section.name: (section["sh_addr"], section["sh_size"])
                    for section in elf.iter_sections()}
        symbols = elf.get_section_by_name(".symtab") is not None
    if elf["e_type"] != "ET_DYN":
        program.fault("is not position-independent (not of type DYN)")
    if program.static:
        if "PT_INTERP" in types:
            program.fault("asks for an interpreter")
        if any(tag == "DT_NEEDED" for tag, _ in tags):
            program.fault("needs a shared library")
    relro = [segment for segment in segments
             if segment["p_type"] == "PT_GNU_RELRO"]
    if not relro:
        program.fault("has no RELRO segment")
    elif len(relro) > 1:
        program.fault("has %d RELRO segments, not one" % len(relro))
    else:
        check_relro_covers(program, relro[0], sections)
    if not any(tag == "DT_BIND_NOW" or (tag == "DT_FLAGS" and value & 8) or
               (tag == "DT_FLAGS_1" and value & 1) for tag, value in tags):
        program.fault("does not bind now, so RELRO leaves the GOT writable")
    stacks = [segment["p_flags"] for segment in segments
              if segment["p_type"] == "PT_GNU_STACK"]
    if not stacks or stacks[0] & 1:
        program.fault("has no GNU_STACK segment, or an executable stack")
    for segment in segments:
        if segment["p_type"] == "PT_LOAD" and segment["p_flags"] & 3 == 3:
            program.fault("has a segment both writable and executable, at "
                          "file offset %#x" % segment["p_offset"])
    return machine, symbols


def check_relro_covers(program, relro, sections):
    """RELRO's span holds every section that must be read-only once the
    program has started, so that the span the loader protects is enough."""
    start = relro["p_vaddr"]
    end = start + relro["p_memsz"]
    for name in RELRO_SECTIONS:
        address, size = sections.get(name, (0, 0))
        if size and not start <= address <= address + size <= end:
            program.fault(
                "its RELRO span, %#x to %#x, leaves %s (%#x to %#x) "
                "writable" % (start, end, name, address, address + size))


def check_pe(program, data):
    try:
        pe = pefile.PE(data=data, fast_load=True)
    except pefile.PEFormatError:
        program.fault("is not a PE program")
        return "pe", False
    dll = pe.OPTIONAL_HEADER.DllCharacteristics
    for bit, name in ((0x40, "DYNAMIC_BASE"), (0x20, "HIGH_ENTROPY_VA"),
                      (0x100, "NX_COMPAT")):
        if not dll & bit:
            program.fault("lacks %s" % name)
    relocations = pe.OPTIONAL_HEADER.DATA_DIRECTORY[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
    if relocations.Size == 0:
        program.fault("has no relocation table, so ASLR cannot move it")
    if pe.FILE_HEADER.Characteristics & 0x1:
        program.fault("is marked IMAGE_FILE_RELOCS_STRIPPED, so a loader "
                      "that honours the mark will not move it")
    for section in pe.sections:
        if section.Characteristics & 0x20000000 and \
                section.Characteristics & 0x80000000:
            program.fault("has section %s both writable and executable" %
                          section.Name.rstrip(b"\0").decode("ascii",
                                                            "replace"))
    return "pe", bool(pe.FILE_HEADER.PointerToSymbolTable and
                      pe.FILE_HEADER.NumberOfSymbols)
