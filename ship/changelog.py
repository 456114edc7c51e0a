"""CHANGELOG.md, as the packages give it: sections headed
"## VERSION (YYYY-MM-DD)", newest first, with items "- TEXT" that go on in
lines indented by two spaces, read as plain text, the backticks left out;
the time every release file is stamped with; and the Debian and RPM
changelogs made from it.
"""

import calendar
import functools
import os
import re
import time

from ship import table

CHANGELOG = os.path.join(table.SOURCE, "CHANGELOG.md")
HEADING = re.compile(r"## (\S+) \(([0-9]{4}-[0-9]{2}-[0-9]{2})\)")


class Release:
    def __init__(self, version, date):
        self.version = version
        self.date = date
        self.items = []  # each a list of its lines


@functools.lru_cache(maxsize=None)
def read(path=CHANGELOG):
    """Every release of the changelog, newest first: read once, as the
    epoch and both changelogs ask for it again and again."""
    releases = []
    with open(path, encoding="utf-8") as text:
        for line in text.read().replace("`", "").split("\n"):
            heading = HEADING.fullmatch(line)
            if heading:
                releases.append(Release(*heading.groups()))
            elif releases and line.startswith("- "):
                releases[-1].items.append([line[2:].strip()])
            elif releases and releases[-1].items and line.startswith("  "):
                releases[-1].items[-1].append(line.strip())
    return releases


def epoch():
    """SOURCE_DATE_EPOCH, or else midnight UTC of the newest release's day:
    the source itself gives the time, so that the release, a clone and the
    unpacked source archive, which has no git, stamp alike."""
    if os.environ.get("SOURCE_DATE_EPOCH"):
        return int(os.environ["SOURCE_DATE_EPOCH"])
    releases = read()
    if not releases:
        raise RuntimeError("CHANGELOG.md has no dated release")
    return day_epoch(releases[0].date)


def day_epoch(date):
    year, month, day = (int(part) for part in date.split("-"))
    return calendar.timegm((year, month, day, 0, 0, 0))


def stamped(date, form):
    """Midnight UTC of DATE's day, as time.strftime's FORM gives it: in
    the C locale's names, which Python keeps unless set otherwise."""
    return time.strftime(form, time.gmtime(day_epoch(date)))


def debian(maintainer):
    """The Debian changelog: one entry a release, one item an entry's line,
    each entry signed at midnight UTC of its day."""
    entries = []
    for release in read():
        lines = ["elapsed (%s) unstable; urgency=medium" % release.version, ""]
        for item in release.items:
            lines.append("  * " + item[0])
            lines += ["    " + more for more in item[1:]]
        lines += ["", " -- %s  %s" % (maintainer, stamped(
            release.date, "%a, %d %b %Y 00:00:00 +0000"))]
        entries.append("\n".join(lines))
    return "\n\n".join(entries) + "\n"


def rpm(maintainer):
    """The %changelog section of the RPM package."""
    entries = []
    for release in read():
        lines = ["* %s %s - %s-1" % (stamped(release.date, "%a %b %d %Y"),
                                     maintainer, release.version)]
        for item in release.items:
            lines.append("- " + item[0])
            lines += ["  " + more for more in item[1:]]
        entries.append("\n".join(lines))
    return "\n\n".join(entries)
