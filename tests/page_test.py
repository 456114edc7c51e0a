#!/usr/bin/python3
"""Checks the release's web page, elapsed-VERSION.html, in headless
Chromium, opened from file:// as a download is:

- the whole end-to-end table, each case in the page's address: the page
  shows the line the command prints and its exit status, but for the cases
  it cannot pass as they stand, which are skipped with the reason;
- used by keyboard alone: the fields are labelled, typing into them updates
  the result in a live region and the address, and the page shows the
  SHA-256 of the module it runs, that of the release's elapsed.wasm;
- an argument that no command line can carry, one with a NUL, ends there;
- a browser without WebAssembly is told so in one sentence.

    tests/page_test.py DIST
"""

import glob
import hashlib
import os
import sys
import tarfile
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
# The package is read from the source tree, which gets no bytecode of it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(HERE))
from ship.browser import Browser  # noqa: E402

sys.path.insert(0, HERE)
import e2e  # noqa: E402

LINE = "document.getElementById('line').textContent"
STATUS = "document.getElementById('status').textContent"
NO_WEBASSEMBLY = ("This browser cannot run WebAssembly, so elapsed cannot "
                  "run here.")


def skip_reason(case):
    """Why the page cannot run CASE as it stands, or None."""
    if case.line.startswith(">"):
        return "the page has no standard output to fill or close"
    if len(case.arguments) != 2:
        return "the page passes two readings, always"
    for argument in case.arguments:
        try:
            argument.decode("utf-8")
        except UnicodeDecodeError:
            return "not UTF-8, which an address decodes to U+FFFD, as Node " \
                "does a command line"
        if b"\n" in argument or b"\r" in argument:
            return "a line break, which a browser strips from a text field"
    return None


def address(page, start, end):
    return "file://%s#%s" % (page, urllib.parse.urlencode(
        {"start": start, "end": end}, quote_via=urllib.parse.quote))


def check_table(tab, page):
    faults, passed, skipped = [], 0, 0
    for case in e2e.read_table():
        reason = skip_reason(case)
        if reason:
            print("SKIP: %s: %s" % (case.name, reason))
            skipped += 1
            continue
        start, end = (argument.decode() for argument in case.arguments)
        tab.open(address(page, start, end))
        shown = (tab.value(LINE), tab.value(STATUS))
        wanted = (case.line, "exit status %d" % case.status)
        if shown != wanted:
            faults.append("%s: the page showed %r, not %r" % (
                case.name, shown, wanted))
        else:
            passed += 1
    print("%s: %d cases passed, %d skipped, %d failed" % (
        page, passed, skipped, len(faults)))
    return faults


def module_digest(dist):
    archive, = glob.glob(os.path.join(dist, "elapsed-*-wasm32-wasi.tar.gz"))
    with tarfile.open(archive) as tar:
        member, = [member for member in tar.getmembers()
                   if member.name.endswith("/elapsed.wasm")]
        return hashlib.sha256(tar.extractfile(member).read()).hexdigest()


def check_keyboard(tab, page, dist):
    """The page used by keyboard alone, as a screen reader's user uses it."""
    faults = []
    tab.open("file://" + page)
    for field, label in (("start", "Start"), ("end", "End")):
        said = tab.value("document.querySelector('label[for=%s]')"
                         ".textContent" % field)
        if said != label:
            faults.append("the field %s is labelled %r, not %r" % (
                field, said, label))
    live = tab.value("document.getElementById('result')"
                     ".getAttribute('aria-live')")
    if live not in ("polite", "assertive"):
        faults.append("the result is in no live region (aria-live %r)" % live)
    for text in ("23:59:59.999", "00:00:00.001"):
        tab.key("Tab", "Tab", 9)
        tab.value("document.activeElement.select()")
        tab.type(text)
    shown = tab.value("document.getElementById('result').textContent")
    if shown.split() != ["Duration:", "00:00:00.002", "exit", "status", "0"]:
        faults.append("typing the readings showed %r" % shown)
    if tab.value("location.hash") != "#start=23:59:59.999&end=00:00:00.001":
        faults.append("the address does not hold the readings: %r"
                      % tab.value("location.hash"))
    policy = tab.value("document.querySelector('meta[http-equiv="
                       "Content-Security-Policy]').content")
    if not policy.startswith("default-src 'none';"):
        faults.append("the page loads what its policy allows: %r" % policy)
    digest = tab.value("document.getElementById('digest').textContent")
    if digest != module_digest(dist):
        faults.append("the page shows the SHA-256 %s, and the release's "
                      "elapsed.wasm has %s" % (digest, module_digest(dist)))
    tab.open(address(page, "12:00:00.000\0 and more", "13:00:00.000"))
    if tab.value(LINE) != "Duration: 01:00:00.000":
        faults.append("an argument with a NUL did not end there: %r"
                      % tab.value(LINE))
    if not faults:
        print("%s: by keyboard, labelled, in a live region, in the address, "
              "with the module's SHA-256 %s" % (page, digest))
    return faults


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.split("\n\n")[-1].strip())
    dist = os.path.abspath(sys.argv[1])
    page, = glob.glob(os.path.join(dist, "elapsed-*.html"))
    browser = Browser()
    try:
        faults = check_table(browser.tab(), page)
        faults += check_keyboard(browser.tab(), page, dist)
        bare = browser.tab(before="delete globalThis.WebAssembly;")
        bare.open("file://" + page)
        if bare.value(LINE) != NO_WEBASSEMBLY:
            faults.append("without WebAssembly, the page showed %r"
                          % bare.value(LINE))
        else:
            print("%s, without WebAssembly: %s" % (page, NO_WEBASSEMBLY))
    finally:
        browser.close()
    if faults:
        sys.exit("\n".join(faults))


if __name__ == "__main__":
    main()
