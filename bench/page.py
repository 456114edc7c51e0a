#!/usr/bin/python3
"""How soon the web page shows its first result, in headless Chromium:
opens elapsed-VERSION.html from file:// afresh, ROUNDS times, and prints
the median of when its first result was shown (the page's mark
elapsed-first-result), counted from the start of its navigation and from
its own load event, which it may come before; the goal is within 100 ms of
the load event. Debian's chromium runs it.

    bench/page.py PAGE [--rounds 21]

It reports; it never fails on a figure.
"""

import argparse
import os
import statistics
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                os.pardir))
from ship.browser import Browser  # noqa: E402

# When the first result came: from the navigation's start, and against the
# load event, in milliseconds.
TIMES = """(() => {
  const shown = performance.getEntriesByName('elapsed-first-result')[0];
  const loaded = performance.getEntriesByType('navigation')[0];
  return [shown.startTime, shown.startTime - loaded.loadEventStart,
          loaded.loadEventStart];
})()"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("page")
    parser.add_argument("--rounds", type=int, default=21)
    options = parser.parse_args()
    url = "file://" + os.path.abspath(options.page)
    browser = Browser()
    try:
        rounds = []
        for _ in range(options.rounds):
            tab = browser.tab()
            tab.open(url)
            rounds.append(tab.value(TIMES))
    finally:
        browser.close()
    shown, against_load, loaded = (statistics.median(values)
                                   for values in zip(*rounds))
    print("%s, %d rounds, medians: first result %.1f ms after the start of "
          "its navigation, %.1f ms %s its load event (at %.1f ms)" % (
              options.page, options.rounds, shown, abs(against_load),
              "after" if against_load >= 0 else "before", loaded))
    print("the goal (within 100 ms of the load event): %s" % (
        "met" if against_load <= 100 else "not met"))


if __name__ == "__main__":
    main()
