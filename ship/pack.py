"""Packing: the files of a release that a row of the table makes from its
build (its archive, .debs and .rpm), and the npm package, made from the
programs of every row. Each target's program is stripped once, as the
packages hold it, and packed from there.

The same inputs give the same bytes: every time stamp is the changelog's
epoch, every owner root, folders 0755, programs 0755 and other files 0644,
whatever the umask; entries are stored in byte order of their names, and
gzip stores no name and no time. GNU tar, gzip, zip, dpkg-deb and rpmbuild
write the bytes, so that what each format holds is its own tool's.
"""

import base64
import hashlib
import os
import re
import shutil
import subprocess
import tempfile

from ship import build as builds
from ship import changelog, table
from ship.linkmap import LinkMap
from ship.owners import owner_of

PACKAGING = os.path.join(table.SOURCE, "packaging")
# The npm package's launcher and WASI host, and the web page, which ship as
# product.
NODE = os.path.join(table.SOURCE, "src", "node")
WEB = os.path.join(table.SOURCE, "src", "web")
# What a page's own text may hold in place of the values pack puts in.
PLACE = re.compile(r"@([A-Z_]+)@")
CONTROL = os.path.join(PACKAGING, "debian", "control.in")
# The README of each kind of archive, in place of the source's.
ARCHIVE_READMES = {"windows": "README.windows.md", "wasi": "README.wasi.md",
                   "linux": "README.linux.md"}
# Who the Debian and RPM packages name as their maintainer, unless the
# packer is told otherwise.
MAINTAINER = "elapsed developers <elapsed@example.org>"
# The C runtime whose notices each system's programs carry.
RUNTIMES = ("musl", "mingw-w64", "wasi-libc")


def run(command, **options):
    """COMMAND, under the C locale and UTC, stamping with the epoch."""
    environment = dict(os.environ, LC_ALL="C", TZ="UTC0",
                       SOURCE_DATE_EPOCH=str(changelog.epoch()))
    return subprocess.run(command, env=environment, check=True, **options)


def strip(tool, program, out):
    """PROGRAM stripped into OUT as the packages hold it. Debian strips
    .comment too: it only names the compilers. wasm-ld of LLVM 19 writes
    the features the module was built for as a custom section, which
    llvm-strip keeps and nothing that runs it reads."""
    run([tool, "--strip-all", "--remove-section=.comment",
         "--remove-section=target_features", "-o", out, program])


def text_of(path, replacements):
    """The text of the template at PATH with each @NAME@ replaced, ending in
    one line feed."""
    with open(path, encoding="utf-8") as template:
        text = template.read().rstrip("\n")
    for name, value in replacements.items():
        text = text.replace("@%s@" % name, value)
    return text + "\n"


def write(path, data):
    with open(path, "wb") as out:
        out.write(data.encode() if isinstance(data, str) else data)


def gzipped(data):
    return run(["gzip", "-9n"], input=data, stdout=subprocess.PIPE).stdout


def description():
    """The summary and the text of packaging/debian/control.in's
    Description field."""
    with open(CONTROL, encoding="utf-8") as control:
        lines = control.read().split("\n")
    at = [number for number, line in enumerate(lines)
          if line.startswith("Description: ")][0]
    text = [("" if line == " ." else line[1:]) for line in lines[at + 1:]
            if line.startswith(" ")]
    return lines[at][len("Description: "):], "\n".join(text).rstrip("\n")


def normalize(tree, programs, stamp):
    """Every folder from TREE down and each of PROGRAMS 0755, every other
    file 0644, and all of them stamped STAMP."""
    for folder, _, files in os.walk(tree):
        for path, mode in [(folder, 0o755)] + [
                (os.path.join(folder, name), 0o755 if os.path.join(
                    folder, name) in programs else 0o644) for name in files]:
            os.chmod(path, mode)
            os.utime(path, (stamp, stamp), follow_symlinks=False)


def tar_gz(folder, name, out, stamp=None):
    """The folder NAME of FOLDER as a deterministic gzipped ustar archive."""
    command = ["tar", "--create", "--format=ustar", "--sort=name",
               "--owner=0", "--group=0", "--numeric-owner"]
    if stamp is not None:
        command.append("--mtime=@%d" % stamp)
    made = run(command + ["--directory=" + folder, name],
               stdout=subprocess.PIPE).stdout
    write(out, gzipped(made))


def musl_version(program):
    """The Debian version of the musl whose libc.a the link map names: the
    source of the package that installed it."""
    with open(os.path.splitext(program)[0] + ".map", encoding="utf-8",
              errors="replace") as text:
        linked = LinkMap(text.read())
    libraries = sorted({path for path in linked.files + [
        archive for archive, _ in linked.members]
        if os.path.basename(path) == "libc.a"})
    if len(libraries) != 1:
        raise RuntimeError("%s's link map names no one libc.a" % program)
    path = os.path.normpath(os.path.join(os.path.dirname(program),
                                         libraries[0]))
    owner = owner_of(path)
    shown = run(["dpkg-query", "--show", "--showformat=${source:Package} "
                 "${source:Version}", owner], stdout=subprocess.PIPE,
                text=True).stdout
    name, version = shown.split(" ")
    if name != "musl":
        raise RuntimeError("%s comes from %s, not from musl" % (path, name))
    return version


class Packer:
    """The packages of one build, made in a scratch folder of their own."""

    def __init__(self, build_dir, work, out, maintainer):
        self.build = builds.Build(build_dir)
        self.target = table.row(self.build.cache.get("ELAPSED_TARGET", ""))
        if self.target is None:
            raise RuntimeError("%s is a build of no row of %s (ELAPSED_TARGET)"
                               % (build_dir, table.TABLE))
        self.version = self.build.cache["CMAKE_PROJECT_VERSION"]
        self.maintainer = maintainer
        self.stamp = changelog.epoch()
        self.work = work
        self.out = os.path.abspath(out)
        stage = os.path.join(work, "stage")
        self.build.install(stage)
        # The files the build installs, by name, the program stripped.
        installed = [(name, os.path.join(folder, name))
                     for folder, _, names in os.walk(stage) for name in names]
        self.files = dict(installed)
        name = self.target.program
        if [base for base, _ in installed].count(name) != 1:
            raise RuntimeError("%s installs no one %s" % (build_dir, name))
        self.program = os.path.join(work, name)
        strip(self.build.cache["CMAKE_STRIP"], self.files[name], self.program)
        self.files[name] = self.program
        self.built = os.path.join(self.build.path, name)

    def pack(self):
        """Every file of the row: the archive, then the .debs and the .rpm."""
        self.archive()
        if self.target.debian or self.target.rpm:
            newest = changelog.read()[0]
            if newest.version != self.version:
                raise RuntimeError("CHANGELOG.md has no dated section %s "
                                   "first" % self.version)
            self.musl = musl_version(self.built)
        for architecture in self.target.debian:
            self.deb(architecture)
        if self.target.rpm:
            self.rpm()
        if self.target.pages(self.version):
            self.page()

    def page(self):
        """elapsed-VERSION.html: src/web/'s page with this build's module,
        the WASI host, the page's script and its style inlined, under a
        policy that lets those alone run, and nothing load: one file that
        runs offline, from a download or any static host."""
        with open(self.program, "rb") as module:
            values = {"MODULE": base64.b64encode(module.read()).decode(),
                      "VERSION": self.version}
        for name, path in (("WASI", os.path.join(NODE, "wasi.js")),
                           ("PAGE", os.path.join(WEB, "page.js")),
                           ("STYLE", os.path.join(WEB, "style.css"))):
            with open(path, encoding="utf-8") as text:
                values[name] = text.read().rstrip("\n")
            if "</" in values[name]:
                raise RuntimeError("%s holds \"</\", which would end its "
                                   "element in the page" % path)

        def allowed(*names):
            return " ".join("'sha256-%s'" % base64.b64encode(hashlib.sha256(
                values[name].encode()).digest()).decode() for name in names)
        values["SCRIPT_HASHES"] = allowed("WASI", "PAGE")
        values["STYLE_HASH"] = allowed("STYLE")
        with open(os.path.join(WEB, "elapsed.html.in"),
                  encoding="utf-8") as template:
            text = template.read()
        # The template's opening comment is for its maintainers.
        text = re.sub(r"\A(<!DOCTYPE html>\n)<!--.*?-->\n", r"\1", text,
                      flags=re.S)
        page, = self.target.pages(self.version)
        write(os.path.join(self.out, page),
              PLACE.sub(lambda found: values[found.group(1)], text))

    def archive(self):
        name = self.target.folder(self.version)
        top = os.path.join(self.work, "archive")
        folder = os.path.join(top, name)
        os.makedirs(folder)
        # The installed README speaks of an install from source, and an
        # archive carries one of its own.
        for base, path in self.files.items():
            if base != "README.md":
                shutil.copyfile(path, os.path.join(folder, base))
        write(os.path.join(folder, "README.md"), text_of(
            os.path.join(PACKAGING, "archive",
                         ARCHIVE_READMES[self.target.system]),
            {"VERSION": self.version}))
        normalize(top, [os.path.join(folder, self.target.program)], self.stamp)
        out = os.path.join(self.out, self.target.archive(self.version))
        if self.target.system == "windows":
            names = sorted(os.path.join(name, base) for base in os.listdir(folder))
            run(["zip", "--quiet", "-X", "-9", "--names-stdin", out],
                input="\n".join(names) + "\n", text=True, cwd=top)
        else:
            tar_gz(top, name, out)

    def deb(self, architecture):
        root = os.path.join(self.work, "deb-" + architecture)
        doc = os.path.join(root, "usr", "share", "doc", "elapsed")
        for folder in ("DEBIAN", "usr/bin", "usr/share/man/man1",
                       "usr/share/lintian/overrides"):
            os.makedirs(os.path.join(root, folder))
        os.makedirs(doc)
        shutil.copyfile(self.program, os.path.join(root, "usr", "bin", "elapsed"))
        with open(self.files["elapsed.1"], "rb") as page:
            write(os.path.join(root, "usr", "share", "man", "man1",
                               "elapsed.1.gz"), gzipped(page.read()))
        shutil.copyfile(os.path.join(PACKAGING, "debian", "copyright"),
                        os.path.join(doc, "copyright"))
        write(os.path.join(doc, "changelog.gz"),
              gzipped(changelog.debian(self.maintainer).encode()))
        shutil.copyfile(os.path.join(PACKAGING, "debian", "lintian-overrides"),
                        os.path.join(root, "usr", "share", "lintian",
                                     "overrides", "elapsed"))
        files = sorted(os.path.relpath(os.path.join(folder, name), root)
                       for folder, _, names in os.walk(os.path.join(root, "usr"))
                       for name in names)
        sums, kib = [], 0
        for path in files:
            with open(os.path.join(root, path), "rb") as data:
                content = data.read()
            sums.append("%s  %s\n" % (hashlib.md5(content).hexdigest(), path))
            # In KiB, as dpkg counts it: each file rounded up on its own.
            kib += (len(content) + 1023) // 1024
        write(os.path.join(root, "DEBIAN", "md5sums"), "".join(sums))
        write(os.path.join(root, "DEBIAN", "control"), text_of(CONTROL, {
            "VERSION": self.version, "ARCHITECTURE": architecture,
            "MAINTAINER": self.maintainer, "INSTALLED_SIZE": str(kib),
            "MUSL_VERSION": self.musl}))
        normalize(root, [os.path.join(root, "usr", "bin", "elapsed")],
                  self.stamp)
        run(["dpkg-deb", "--root-owner-group", "-Zxz", "--build", root,
             os.path.join(self.out, "elapsed_%s_%s.deb" % (self.version,
                                                           architecture))],
            stdout=subprocess.DEVNULL)

    def rpm(self):
        top = os.path.join(self.work, "rpm")
        files = os.path.join(top, "files")
        os.makedirs(files)
        for name in ("elapsed", "LICENSE", "LICENSE.musl"):
            shutil.copyfile(self.files[name], os.path.join(files, name))
        write(os.path.join(files, "README.md"), text_of(
            os.path.join(PACKAGING, "rpm", "README.md"),
            {"VERSION": self.version}))
        with open(self.files["elapsed.1"], "rb") as page:
            write(os.path.join(files, "elapsed.1.gz"), gzipped(page.read()))
        normalize(files, [os.path.join(files, "elapsed")], self.stamp)
        summary, text = description()
        # rpm's bundled() takes the upstream version: no epoch, no Debian
        # revision.
        upstream = self.musl.split(":", 1)[-1].rsplit("-", 1)[0]
        recipe = os.path.join(top, "elapsed.rpmbuild")
        write(recipe, text_of(os.path.join(PACKAGING, "rpm",
                                           "elapsed.rpmbuild.in"), {
            "VERSION": self.version,
            # Capitalized, as RPM summaries are; Debian's start in lower case.
            "SUMMARY": summary[:1].upper() + summary[1:],
            "MAINTAINER": self.maintainer, "MUSL_VERSION": upstream,
            "DESCRIPTION": text,
            "CHANGELOG": changelog.rpm(self.maintainer)}))
        # Reproducible: the build time and every file's time are the
        # epoch, the build host is a fixed name, and nothing of the host's
        # rpm set-up (stripping, compressing, build-id links) touches the
        # files, which are final already; its database of installed
        # packages, which a build only reads, is an empty one of its own.
        run(["rpmbuild", "-bb", "--quiet", "--target",
             self.target.rpm + "-linux", "--define", "_topdir " + top,
             "--define", "stage " + files, "--define", "_dbpath %s/rpmdb" % top,
             "--define", "_buildhost reproducible",
             "--define", "use_source_date_epoch_as_buildtime 1",
             "--define", clamp_macro(),
             "--define", "_build_id_links none",
             "--define", "debug_package %{nil}",
             "--define", "__os_install_post %{nil}",
             "--define", "_binary_payload w9.xzdio", recipe])
        name = self.target.rpms(self.version)[0]
        shutil.copyfile(os.path.join(top, "RPMS", self.target.rpm, name),
                        os.path.join(self.out, name))


def clamp_macro():
    """The macro that clamps every file's time to SOURCE_DATE_EPOCH, as
    this rpmbuild spells it: rpm 4.20 calls the older one deprecated."""
    said = run(["rpmbuild", "--version"], stdout=subprocess.PIPE).stdout
    version = [int(part) for part in re.findall(rb"([0-9]+)\.([0-9]+)",
                                                said)[0]]
    return "build_mtime_policy clamp_to_source_date_epoch" \
        if version >= [4, 20] else "clamp_mtime_to_source_date_epoch 1"


# The tools that make each kind of file, and the Debian package of each.
TOOLS = {"gzip": "gzip", "dpkg-deb": "dpkg", "dpkg-query": "dpkg",
         "rpmbuild": "rpm", "zip": "zip"}


def check_tools(build_dirs):
    """Every tool the rows of BUILD_DIRS are packed with, or one line that
    names the Debian packages that install those missing."""
    targets = [table.row(builds.Build(build_dir).cache.get(
        "ELAPSED_TARGET", "")) for build_dir in build_dirs]
    wanted = ["gzip"]
    if any(target and (target.debian or target.rpm) for target in targets):
        wanted += ["dpkg-deb", "dpkg-query"]
    if any(target and target.rpm for target in targets):
        wanted.append("rpmbuild")
    if any(target and target.system == "windows" for target in targets):
        wanted.append("zip")
    missing = [tool for tool in wanted if not shutil.which(tool)]
    if missing:
        raise RuntimeError("%s %s missing: Debian's %s install%s them" % (
            " and ".join(missing), "is" if len(missing) == 1 else "are",
            " and ".join(sorted({TOOLS[tool] for tool in missing})),
            "s" if len({TOOLS[tool] for tool in missing}) == 1 else ""))


def pack(build_dirs, out, maintainer=MAINTAINER):
    """The files of each build's row into OUT, and, where the builds are
    those of every row, the npm package. Returns the version they are of."""
    check_tools(build_dirs)
    os.makedirs(out, exist_ok=True)
    programs = {}
    with tempfile.TemporaryDirectory() as scratch:
        for number, build_dir in enumerate(build_dirs):
            work = os.path.join(scratch, str(number))
            os.makedirs(work)
            packer = Packer(build_dir, work, out, maintainer)
            packer.pack()
            with open(packer.program, "rb") as program:
                programs[packer.target.preset] = program.read()
            if packer.target.system == "linux":
                with open(packer.files["elapsed.1"], "rb") as page:
                    manual = page.read()
        if {target.preset for target in table.read()} <= set(programs):
            npm(programs, manual, packer.version, packer.stamp, out, scratch)
    return packer.version


def npm(programs, manual, version, stamp, out, scratch):
    """elapsed-VERSION.tgz: in the folder package/, as npm packs it,
    package.json of packaging/npm/, the launcher and the WASI host of
    src/node/,
    lib/programs.json, which maps each platform-arch pair of the table to
    its program, each program as its archive holds it, elapsed.wasm at the
    top, the manual and the licences."""
    top = os.path.join(scratch, "npm")
    package = os.path.join(top, "package")
    for folder in ("bin", "lib", "programs"):
        os.makedirs(os.path.join(package, folder))
    lines, executables = [], [os.path.join(package, "bin", "elapsed.js")]
    for target in table.read():
        if target.system == "wasi":
            write(os.path.join(package, "elapsed.wasm"), programs[target.preset])
            continue
        if not target.node:
            continue
        place = os.path.join("programs", target.node[0], target.program)
        os.makedirs(os.path.join(package, os.path.dirname(place)))
        write(os.path.join(package, place), programs[target.preset])
        executables.append(os.path.join(package, place))
        lines += ['  "%s": "%s"' % (pair, place) for pair in target.node]
    write(os.path.join(package, "lib", "programs.json"),
          "{\n" + ",\n".join(lines) + "\n}\n")
    summary, _ = description()
    for made, template in (("package.json", "package.json.in"),
                           ("README.md", "README.md")):
        write(os.path.join(package, made), text_of(
            os.path.join(PACKAGING, "npm", template),
            {"VERSION": version, "SUMMARY": summary}))
    # The manual, which npm installs where man finds it.
    write(os.path.join(package, "elapsed.1"), manual)
    shutil.copyfile(os.path.join(NODE, "elapsed.js"),
                    os.path.join(package, "bin", "elapsed.js"))
    shutil.copyfile(os.path.join(NODE, "wasi.js"),
                    os.path.join(package, "lib", "wasi.js"))
    shutil.copyfile(os.path.join(table.SOURCE, "LICENSE"),
                    os.path.join(package, "LICENSE"))
    for runtime in RUNTIMES:
        shutil.copyfile(os.path.join(table.SOURCE, "doc", "licenses", runtime),
                        os.path.join(package, "LICENSE." + runtime))
    normalize(package, executables, stamp)
    tar_gz(top, "package", os.path.join(out, table.npm_package(version)),
           stamp)
