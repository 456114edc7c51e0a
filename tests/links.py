#!/usr/bin/env python3
"""Fails unless every relative link of each Markdown DOC resolves: the file
or folder it names exists, and its #anchor, in its own document or in the
Markdown file it names, is the slug that GitHub gives one of that file's
headings. Links in code, and links to other sites, are not followed.

    tests/links.py DOC...
"""

import functools
import os
import re
import sys

# An inline link or image, [text](target) or ![text](target), with an
# optional "title" after the target.
LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]*)>?(?:\s+\"[^\"]*\")?\)")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")
FENCE = re.compile(r"^\s*(```|~~~)")
# A target with a scheme (https:, mailto:) leaves this tree.
SCHEME = re.compile(r"^[a-zA-Z][a-zA-Z0-9+.-]*:")


def prose(path):
    """The lines of PATH outside fenced code, each with its number, so that
    no block of code is read for links or headings."""
    with open(path, encoding="utf-8") as text:
        lines = text.read().split("\n")
    inside = False
    for number, line in enumerate(lines, 1):
        if FENCE.match(line):
            inside = not inside
            continue
        if not inside:
            yield number, line


def slug(heading):
    """GitHub's anchor for a heading's text: lower case, the marks of
    Markdown and every character that is not a letter, digit, space,
    hyphen or underscore dropped, and each space made a hyphen."""
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", heading)  # a link's text
    text = text.replace("`", "").replace("*", "").lower()
    text = "".join(character for character in text
                   if character.isalnum() or character in " -_")
    return text.replace(" ", "-")


@functools.lru_cache(maxsize=None)
def anchors(path):
    """The anchors of PATH's headings, a repeated one numbered as GitHub
    numbers it: slug, slug-1, slug-2."""
    found, seen = set(), {}
    for _, line in prose(path):
        heading = HEADING.match(line)
        if heading:
            base = slug(heading.group(2))
            count = seen.get(base, 0)
            seen[base] = count + 1
            found.add(base if count == 0 else "%s-%d" % (base, count))
    return found


def faults_of(path):
    faults = []
    for number, line in prose(path):
        # A code span shows a link's text; it is not one.
        for target in LINK.findall(re.sub(r"`[^`]*`", "", line)):
            if not target or SCHEME.match(target):
                continue
            file, _, anchor = target.partition("#")
            named = os.path.normpath(os.path.join(os.path.dirname(path),
                                                  file)) if file else path
            where = "%s:%d: %s" % (path, number, target)
            if not os.path.exists(named):
                faults.append("%s: no such file" % where)
            elif anchor and not named.endswith(".md"):
                faults.append("%s: an anchor into what is no Markdown" % where)
            elif anchor and anchor not in anchors(named):
                faults.append("%s: %s has no heading whose anchor is #%s" % (
                    where, os.path.basename(named), anchor))
    return faults


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__.split("\n\n")[1].strip())
    faults = [fault for path in sys.argv[1:] for fault in faults_of(path)]
    if faults:
        sys.exit("\n".join(faults))
    print("every relative link of %d documents resolves" % (len(sys.argv) - 1))


if __name__ == "__main__":
    main()
