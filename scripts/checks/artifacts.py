"""Reading the files of a release as data: a .tar.gz, a .zip, a .deb or an
.rpm is read whole into memory, with every entry's kind, mode, owner and
time and the metadata that a package manager acts on, and nothing of it is
run, installed or unpacked by another tool. The checks of a release judge
what this reads before anything of it reaches the disk.
"""

import io
import lzma
import stat
import struct
import tarfile
import zipfile

# The maintainer scripts and the files that make dpkg act: a package that
# carries one runs code, or has others run theirs, as root at install.
DEB_CONTROL_FILES = ("control", "md5sums")

# The tags of an rpm header that carry code run at install, erase or
# verification, or that name it: scriptlets, their interpreters, triggers.
RPM_SCRIPT_TAGS = {
    1023: "%pre", 1085: "%pre",
    1024: "%post", 1086: "%post",
    1025: "%preun", 1087: "%preun",
    1026: "%postun", 1088: "%postun",
    1079: "%verifyscript", 1091: "%verifyscript",
    1151: "%pretrans", 1153: "%pretrans",
    1152: "%posttrans", 1154: "%posttrans",
    1065: "a trigger", 1066: "a trigger", 1092: "a trigger",
    5066: "a file trigger", 5067: "a file trigger", 5069: "a file trigger",
    5076: "a transaction file trigger", 5077: "a transaction file trigger",
    5079: "a transaction file trigger",
}
# The tags that hold a scriptlet's text, for the message.
RPM_SCRIPT_TEXT = (1023, 1024, 1025, 1026, 1079, 1151, 1152, 1065, 5066, 5076)
# Header tags that are not facts of the package but of how its header and
# payload are laid out and compressed: the regions, and the payload's digests.
RPM_LAYOUT_TAGS = (61, 62, 63, 5092, 5097)
RPM_FILE_TAGS = {
    "names": 1027, "sizes": 1028, "modes": 1030, "mtimes": 1034,
    "links": 1036, "users": 1039, "groups": 1040, "dirindexes": 1116,
    "basenames": 1117, "dirnames": 1118,
}


class Fault(Exception):
    """A file that cannot be read as what its name says it is."""


class Entry:
    """One file or folder of an artifact, named relative to where it would
    be unpacked or installed: its kind ("file", "folder", "symbolic link",
    "hard link", "device file", "FIFO"), its permission bits, its owner
    ("uid/gid" or "user/group", None where the format keeps none), its time,
    the target of a link, and the bytes of a file."""

    def __init__(self, name, kind, mode, owner, mtime, target=None,
                 data=None):
        self.name = name
        self.kind = kind
        self.mode = mode
        self.owner = owner
        self.mtime = mtime
        self.target = target
        self.data = data

    def facts(self):
        """What must match between two artifacts, but the bytes."""
        return {"kind": self.kind, "mode": "%04o" % self.mode,
                "owner": self.owner, "time": self.mtime,
                "link target": self.target}


class Artifact:
    """The entries of an artifact in its order, its format, its metadata (a
    dictionary of named facts, such as the members of a .deb or the tags of
    an .rpm's header, each a printable value) and, for an .rpm, its
    scriptlets and triggers: what each is, and its text."""

    def __init__(self, path, form, entries, metadata, scripts=None):
        self.path = path
        self.form = form
        self.entries = entries
        self.metadata = metadata
        self.scripts = scripts or {}


def _kind_of_mode(mode):
    kinds = {stat.S_IFREG: "file", stat.S_IFDIR: "folder",
             stat.S_IFLNK: "symbolic link", stat.S_IFCHR: "device file",
             stat.S_IFBLK: "device file", stat.S_IFIFO: "FIFO",
             stat.S_IFSOCK: "socket"}
    return kinds.get(stat.S_IFMT(mode), "file of type %o" % stat.S_IFMT(mode))


def _tar_name(name):
    while name.startswith("./"):
        name = name[2:]
    return name.rstrip("/") or "."


def _read_tar(data, prefix=""):
    """The entries of a tar stream, and its pax header's facts."""
    entries = []
    try:
        with tarfile.open(fileobj=io.BytesIO(data), mode="r:*") as archive:
            for member in archive:
                kind = ("file" if member.isreg() else
                        "folder" if member.isdir() else
                        "symbolic link" if member.issym() else
                        "hard link" if member.islnk() else
                        "device file" if member.ischr() or member.isblk() else
                        "FIFO" if member.isfifo() else "unknown entry")
                target = member.linkname if member.issym() or \
                    member.islnk() else None
                content = archive.extractfile(member).read() \
                    if member.isreg() else None
                entries.append(Entry(
                    prefix + _tar_name(member.name), kind, member.mode,
                    "%d/%d" % (member.uid, member.gid), member.mtime, target,
                    content))
            pax = {"pax " + key: value
                   for key, value in archive.pax_headers.items()}
    except (tarfile.TarError, EOFError, lzma.LZMAError, OSError) as error:
        raise Fault("not a readable tar archive: %s" % error) from error
    return entries, pax


def _read_zip(path):
    entries = []
    try:
        with zipfile.ZipFile(path) as archive:
            for info in archive.infolist():
                if info.create_system != 3:
                    raise Fault("%s holds no Unix mode" % info.filename)
                mode = info.external_attr >> 16
                kind = _kind_of_mode(mode)
                content = archive.read(info)
                target = None
                if kind == "symbolic link":
                    target = content.decode("utf-8", "replace")
                entries.append(Entry(
                    info.filename.rstrip("/"), kind, stat.S_IMODE(mode), None,
                    "%04d-%02d-%02d %02d:%02d:%02d" % info.date_time, target,
                    content if kind == "file" else None))
            comment = archive.comment
    except (zipfile.BadZipFile, OSError) as error:
        raise Fault("not a readable zip archive: %s" % error) from error
    return entries, {"zip comment": comment.decode("utf-8", "replace")}


def _read_ar(data):
    """The members of an ar archive, a .deb's container, in order."""
    if not data.startswith(b"!<arch>\n"):
        raise Fault("not an ar archive, as a .deb is")
    members = []
    at = 8
    while at < len(data):
        header = data[at:at + 60]
        if len(header) < 60 or header[58:60] != b"`\n":
            raise Fault("a damaged ar member header at byte %d" % at)
        name = header[:16].decode("ascii", "replace").rstrip().rstrip("/")
        size = int(header[48:58])
        members.append((name, data[at + 60:at + 60 + size]))
        at += 60 + size + size % 2
    return members


def _read_deb(data):
    members = _read_ar(data)
    names = [name for name, _ in members]
    metadata = {"ar members": " ".join(names)}
    entries = []
    for name, content in members:
        if name == "debian-binary":
            metadata["debian-binary"] = content.decode("ascii", "replace")
        elif name.startswith("control.tar"):
            read, _ = _read_tar(content, "DEBIAN/")
            entries += [entry for entry in read if entry.name != "DEBIAN/."]
            metadata["control folder"] = " ".join(
                "%s %04o %s" % (entry.kind, entry.mode, entry.owner)
                for entry in read if entry.name == "DEBIAN/.")
        elif name.startswith("data.tar"):
            read, _ = _read_tar(content)
            entries += read
    return entries, metadata


def _header(data, at):
    """The tags of an rpm header at byte `at`, each (type, values), and the
    byte after it."""
    if data[at:at + 4] != b"\x8e\xad\xe8\x01":
        raise Fault("no rpm header at byte %d" % at)
    count, size = struct.unpack_from(">II", data, at + 8)
    store = at + 16 + 16 * count
    tags = {}
    for i in range(count):
        tag, kind, offset, number = struct.unpack_from(
            ">IIII", data, at + 16 + 16 * i)
        where = store + offset
        if kind in (1, 2, 7):
            value = data[where:where + number]
        elif kind in (3, 4, 5):
            form = {3: "H", 4: "I", 5: "Q"}[kind]
            value = struct.unpack_from(">%d%s" % (number, form), data, where)
        elif kind in (6, 8, 9):
            strings = []
            for _ in range(number):
                end = data.index(b"\0", where)
                strings.append(data[where:end].decode("utf-8", "replace"))
                where = end + 1
            value = tuple(strings)
        else:
            value = None
        tags[tag] = (kind, value)
    return tags, store + size


def _tag_names():
    """The names rpm gives its tags, where its Python module is there."""
    try:
        import rpm  # pylint: disable=import-outside-toplevel
    except ImportError:
        return {}
    return dict(rpm.tagnames)


TAG_NAMES = _tag_names()


def tag_name(tag):
    return TAG_NAMES.get(tag, "tag %d" % tag)


def _read_cpio(data):
    """The files of a cpio archive in the "newc" format, by name."""
    files = {}
    at = 0
    while True:
        if data[at:at + 6] not in (b"070701", b"070702"):
            raise Fault("the payload is not a cpio archive of the newc format")
        fields = [int(data[at + 6 + 8 * i:at + 14 + 8 * i], 16)
                  for i in range(13)]
        size, name_size = fields[6], fields[11]
        name_at = at + 110
        name = data[name_at:name_at + name_size - 1].decode("utf-8",
                                                            "replace")
        body = (name_at + name_size + 3) & ~3
        if name == "TRAILER!!!":
            return files
        files[_tar_name(name)] = data[body:body + size]
        at = (body + size + 3) & ~3


def _read_rpm(data):
    if data[:4] != b"\xed\xab\xee\xdb":
        raise Fault("not an rpm package")
    _, at = _header(data, 96)
    at = (at + 7) & ~7
    tags, at = _header(data, at)
    compressor = tags.get(1125, (6, ("gzip",)))[1][0]
    try:
        if compressor in ("xz", "lzma"):
            payload = lzma.decompress(data[at:])
        elif compressor == "gzip":
            import gzip  # pylint: disable=import-outside-toplevel
            payload = gzip.decompress(data[at:])
        else:
            raise Fault("its payload is compressed with %s, which this "
                        "reader cannot read" % compressor)
    except (lzma.LZMAError, OSError, EOFError) as error:
        raise Fault("its payload cannot be read: %s" % error) from error
    contents = _read_cpio(payload)

    def values(field):
        return tags.get(RPM_FILE_TAGS[field], (None, ()))[1]

    if values("basenames"):
        names = [values("dirnames")[index] + base
                 for index, base in zip(values("dirindexes"),
                                        values("basenames"))]
    else:
        names = list(values("names"))
    entries = []
    for i, path in enumerate(names):
        name = _tar_name(path.lstrip("/"))
        mode = values("modes")[i]
        kind = _kind_of_mode(mode)
        entries.append(Entry(
            name, kind, stat.S_IMODE(mode),
            "%s/%s" % (values("users")[i], values("groups")[i]),
            values("mtimes")[i], values("links")[i] or None,
            contents.pop(name, None)))
    for name in contents:
        raise Fault("its payload holds %s, which its header does not list" %
                    name)
    metadata = {}
    for tag, (_, value) in tags.items():
        if tag in RPM_LAYOUT_TAGS:
            continue
        if isinstance(value, bytes):
            value = value.hex()
        metadata[tag_name(tag)] = value
    scripts = {}
    for tag in tags:
        if tag in RPM_SCRIPT_TAGS:
            what = RPM_SCRIPT_TAGS[tag]
            text = tags[tag][1][0] if tag in RPM_SCRIPT_TEXT and \
                tags[tag][1] else ""
            scripts[what] = scripts.get(what) or text
    return entries, metadata, scripts


def read(path):
    """The Artifact at `path`, read as its name's extension says."""
    with open(path, "rb") as artifact:
        data = artifact.read()
    if path.endswith((".tar.gz", ".tgz", ".tar")):
        entries, metadata = _read_tar(data)
        form = "tar"
    elif path.endswith(".zip"):
        entries, metadata = _read_zip(path)
        form = "zip"
    elif path.endswith(".deb"):
        entries, metadata = _read_deb(data)
        form = "deb"
    elif path.endswith(".rpm"):
        entries, metadata, scripts = _read_rpm(data)
        return Artifact(path, "rpm", entries, metadata, scripts)
    else:
        raise Fault("not a .tar.gz, .zip, .deb or .rpm")
    return Artifact(path, form, entries, metadata)
