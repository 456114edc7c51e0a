"""What a linker's map says went into a program: GNU ld's (ELF and MinGW)
or lld-link's, which every build but macOS writes beside its program
(elapsed.map). Its readers: ship/inputs.py, which accounts for every
input, and ship/pack.py, which names the musl inside.
"""

import re


class LinkMap:
    """What a link map says went into a program: GNU ld's (ELF and MinGW) or
    lld-link's. Each input is named as the map spells it: a file, a member
    "archive(member)" (GNU) or "library:member" (lld-link)."""

    def __init__(self, text):
        self.files = re.findall(r"(?m)^LOAD (\S+)$", text)
        self.members = set(re.findall(r"(?m)^(\S+\.a)\(([^)\s]+)\)", text))
        self.sections = []  # (input section, input)
        self.definer = {}  # symbol: the input that defines it
        if "Linker script and memory map" in text:
            self.read_gnu(text.split("Linker script and memory map", 1)[1])
        for match in re.finditer(
                r"(?m)^ [0-9a-f]{4}:[0-9a-f]{8}\s+(\S+)\s+[0-9a-f]{16}\s+"
                r"(?:f\s+)?(?:([^\s:]+):)?(\S+)$", text):
            symbol, library, member = match.groups()
            self.members.add((library, member))
            self.definer.setdefault(symbol, "%s:%s" % (library, member)
                                    if library else member)

    def read_gnu(self, text):
        pending, current = None, None
        for line in text.splitlines():
            alone = re.match(r"^ (\S+)$", line)
            placed = re.match(r"^ (\S+)?\s+0x[0-9a-f]+\s+0x[0-9a-f]+ (\S+)$",
                              line)
            symbol = re.match(r"^\s+0x[0-9a-f]+\s+(\S+)$", line)
            if placed:
                current = placed.group(2)
                self.sections.append((placed.group(1) or pending, current))
            elif symbol and current:
                self.definer.setdefault(symbol.group(1), current)
            pending = alone.group(1) if alone else None

    def inputs(self):
        """Each input, as (the archive or library that held it or None, its
        path or name)."""
        return [(None, name) for name in self.files] + sorted(
            self.members, key=lambda pair: (pair[0] or "", pair[1]))
