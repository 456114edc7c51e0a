"""Debian's Chromium, headless, driven over the DevTools protocol on a pipe
(--remote-debugging-pipe: commands on its descriptor 3, answers and events
on its 4, each a JSON text ended by a NUL), for the tests and the benchmark
of the web page. Rules: doc/packaging.md#the-web-page.
"""

import json
import os
import shutil
import subprocess
import tempfile
import time

# What keeps a headless Chromium from reaching for the network at start,
# which a closed network refuses, or from showing a first run.
FLAGS = ("--headless", "--remote-debugging-pipe", "--no-first-run",
         "--no-default-browser-check", "--disable-gpu",
         "--disable-background-networking", "--disable-component-update",
         "--disable-sync", "--disable-default-apps", "--disable-extensions",
         "--disable-quic", "--mute-audio")
# How long an answer may take.
SECONDS = 30


class BrowserFault(Exception):
    pass


class Browser:
    def __init__(self):
        program = shutil.which("chromium")
        if not program:
            raise BrowserFault("chromium is missing: Debian's chromium "
                               "installs it")
        self.profile = tempfile.mkdtemp()
        commands, self.commands = os.pipe()
        self.answers, answers = os.pipe()
        # Its own sandbox needs a user namespace, or root's leave to go
        # without: a root's Chromium will not start with one.
        own = ["--no-sandbox"] if os.geteuid() == 0 else []
        self.process = subprocess.Popen(
            ["sh", "-c", 'exec "$@" 3<&%d 4>&%d' % (commands, answers), "-",
             program, *FLAGS, *own, "--user-data-dir=" + self.profile,
             "about:blank"], pass_fds=(commands, answers),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(commands)
        os.close(answers)
        self.last = 0
        self.received = b""
        self.events = []

    def read(self):
        """The next message, within SECONDS."""
        ends = time.monotonic() + SECONDS
        while b"\0" not in self.received:
            if time.monotonic() > ends:
                raise BrowserFault("chromium said nothing for %d s" % SECONDS)
            chunk = os.read(self.answers, 1 << 16)
            if not chunk:
                raise BrowserFault("chromium ended")
            self.received += chunk
        message, self.received = self.received.split(b"\0", 1)
        return json.loads(message)

    def send(self, method, session=None, **parameters):
        """The result of METHOD, in SESSION where given."""
        self.last += 1
        message = {"id": self.last, "method": method, "params": parameters}
        if session:
            message["sessionId"] = session
        os.write(self.commands, json.dumps(message).encode() + b"\0")
        while True:
            answer = self.read()
            if answer.get("id") == self.last:
                if "error" in answer:
                    raise BrowserFault("%s: %s" % (method, answer["error"]))
                return answer.get("result", {})
            self.events.append(answer)

    def wait(self, method, session):
        """The next event METHOD of SESSION."""
        while True:
            for event in self.events:
                if event.get("method") == method and \
                        event.get("sessionId") == session:
                    self.events.remove(event)
                    return event.get("params", {})
            self.events.append(self.read())

    def tab(self, before=None):
        """A new tab; BEFORE, a script, runs in each document it opens
        before the document's own."""
        target = self.send("Target.createTarget", url="about:blank")
        session = self.send("Target.attachToTarget", flatten=True,
                            targetId=target["targetId"])["sessionId"]
        self.send("Page.enable", session)
        if before:
            self.send("Page.addScriptToEvaluateOnNewDocument", session,
                      source=before)
        return Tab(self, session)

    def close(self):
        try:
            self.send("Browser.close")
        except (BrowserFault, OSError):
            pass
        try:
            self.process.wait(SECONDS)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        for descriptor in (self.commands, self.answers):
            os.close(descriptor)
        shutil.rmtree(self.profile, ignore_errors=True)


class Tab:
    def __init__(self, browser, session):
        self.browser, self.session = browser, session

    def open(self, url):
        """URL, loaded afresh, once its load event has fired."""
        self.browser.send("Page.navigate", self.session, url="about:blank")
        self.browser.wait("Page.loadEventFired", self.session)
        self.browser.send("Page.navigate", self.session, url=url)
        self.browser.wait("Page.loadEventFired", self.session)

    def value(self, expression):
        """What EXPRESSION gives in the page."""
        result = self.browser.send("Runtime.evaluate", self.session,
                                   expression=expression, returnByValue=True)
        if "exceptionDetails" in result:
            raise BrowserFault("%s: %s" % (expression,
                                           result["exceptionDetails"]))
        return result["result"].get("value")

    def type(self, text):
        """TEXT, typed where the focus is."""
        self.browser.send("Input.insertText", self.session, text=text)

    def key(self, name, code, number):
        """A key pressed and let go where the focus is."""
        for kind in ("keyDown", "keyUp"):
            self.browser.send("Input.dispatchKeyEvent", self.session,
                              type=kind, key=name, code=code,
                              windowsVirtualKeyCode=number)
