"""What long work is doing, and how far it has got, on standard error: on a
terminal, one line updated in place, cleared before the work's own last
line; in a pipe or a log, a plain line each time the step changes. Rules:
doc/machinery.md#progress.
"""

import shutil
import sys
import threading
import time

# How often a step that is waited on says how long it has taken, on a
# terminal.
TICK_SECONDS = 1.0


class Progress:
    def __init__(self, stream=None):
        self.stream = stream or sys.stderr
        self.terminal = self.stream.isatty()
        self.step = None
        self.started = time.monotonic()
        self.lock = threading.Lock()
        self.ticker = None

    def say(self, step):
        """STEP is what the work does now."""
        with self.lock:
            if step == self.step:
                return
            self.step, self.started = step, time.monotonic()
            self.show()

    def show(self):
        if self.terminal:
            seconds = int(time.monotonic() - self.started)
            counter = " (%d s)" % seconds if seconds else ""
            # The step is cut where the line is too long, the counter never.
            width = shutil.get_terminal_size().columns - 1 - len(counter)
            self.stream.write("\r%s%s\x1b[K" % (self.step[:width], counter))
        else:
            self.stream.write(self.step + "\n")
        self.stream.flush()

    def waiting(self, step, work, *arguments):
        """WORK(*ARGUMENTS), under STEP, whose time goes on on a terminal;
        returns what it returns."""
        self.say(step)
        stop = threading.Event()

        def tick():
            while not stop.wait(TICK_SECONDS):
                with self.lock:
                    if self.terminal and self.step == step:
                        self.show()
        self.ticker = threading.Thread(target=tick, daemon=True)
        self.ticker.start()
        try:
            return work(*arguments)
        finally:
            stop.set()
            self.ticker.join()

    def done(self):
        """The line cleared, so that what follows stands alone."""
        with self.lock:
            if self.terminal and self.step is not None:
                self.stream.write("\r\x1b[K")
                self.stream.flush()
            self.step = None


# What says nothing: for work that no one watches.
class Silent(Progress):
    def __init__(self):
        super().__init__()
        self.terminal = False

    def show(self):
        pass
