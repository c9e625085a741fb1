"""Debian's headless Chromium driven over the DevTools protocol on a pipe
(--remote-debugging-pipe: JSON messages ended by a NUL byte, commands on the browser's
descriptor 3, answers and events on its descriptor 4), so that a test can load a page at the
width of a phone or a desktop and read where the browser laid out each element. Standard
library only; nothing listens on a port."""
import base64
import json
import os
import select
import shutil
import subprocess
import tempfile

DEADLINE_SECONDS = 60  # longest the browser may take to answer one command or load one page


class BrowserError(RuntimeError):
    pass


def chromium():
    for name in ("chromium", "chromium-browser"):
        found = shutil.which(name)
        if found:
            return found
    raise BrowserError("chromium is not installed (scripts/setup.sh installs it)")


class Browser:
    """One headless browser for the pages of a test; close() ends it."""

    def __init__(self):
        self._profile = tempfile.TemporaryDirectory(prefix="trivolant-chromium-")
        to_browser_read, self._to_browser = os.pipe()
        self._from_browser, from_browser_write = os.pipe()

        def descriptors():  # in the child: the pipe ends as descriptors 3 and 4
            read_end, write_end = os.dup(to_browser_read), os.dup(from_browser_write)
            os.dup2(read_end, 3, inheritable=True)
            os.dup2(write_end, 4, inheritable=True)

        arguments = [chromium(), "--headless", "--disable-gpu", "--remote-debugging-pipe",
                     "--no-first-run", "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--hide-scrollbars", "--user-data-dir=" + self._profile.name,
                     "about:blank"]
        if os.geteuid() == 0:
            arguments.insert(1, "--no-sandbox")  # Chromium's sandbox refuses to run as root
        # What the browser says goes to a file, read only to explain a failure: a pipe that
        # nobody reads would stop the browser once it filled.
        self._log = open(os.path.join(self._profile.name, "stderr.txt"), "w+b")
        self._process = subprocess.Popen(arguments, preexec_fn=descriptors, close_fds=False,
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=self._log, env=dict(os.environ, HOME=self._profile.name))
        os.close(to_browser_read)
        os.close(from_browser_write)
        self._pending = b""
        self._events = []
        self._next_id = 0

    def _message(self):
        while b"\0" not in self._pending:
            ready, _, _ = select.select([self._from_browser], [], [], DEADLINE_SECONDS)
            if not ready:
                raise BrowserError("chromium did not answer within %d s" % DEADLINE_SECONDS)
            chunk = os.read(self._from_browser, 1 << 16)
            if not chunk:
                self._log.seek(0)
                raise BrowserError("chromium ended: " + self._log.read().decode(errors="replace")[-2000:])
            self._pending += chunk
        raw, self._pending = self._pending.split(b"\0", 1)
        return json.loads(raw)

    def command(self, method, session=None, **params):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        data = json.dumps(message).encode() + b"\0"
        while data:
            data = data[os.write(self._to_browser, data):]
        while True:
            answer = self._message()
            if answer.get("id") == self._next_id:
                if "error" in answer:
                    raise BrowserError("%s: %s" % (method, answer["error"]))
                return answer.get("result", {})
            if "method" in answer:
                self._events.append(answer)

    def event(self, method, session):
        """Waits for the event of that session (those already received count)."""
        while True:
            for k, e in enumerate(self._events):
                if e["method"] == method and e.get("sessionId") == session:
                    return self._events.pop(k)
            self._events.append(self._message())

    def page(self, url, width, height=900, mobile=False):
        """A new tab of the given window size (mobile: a phone's, whose page keeps to the
        width its viewport asks for) with url loaded."""
        target = self.command("Target.createTarget", url="about:blank")["targetId"]
        session = self.command("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
        self.command("Emulation.setDeviceMetricsOverride", session, width=width, height=height,
                     deviceScaleFactor=1, mobile=mobile)
        self.command("Page.enable", session)
        self.command("Page.navigate", session, url=url)
        self.event("Page.loadEventFired", session)
        return Page(self, session)

    def close(self):
        try:
            self.command("Browser.close")
        except BrowserError:
            pass
        try:
            self._process.wait(timeout=DEADLINE_SECONDS)
        except subprocess.TimeoutExpired:
            self._process.kill()
            self._process.wait()
        os.close(self._to_browser)
        os.close(self._from_browser)
        self._log.close()
        self._profile.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Page:
    def __init__(self, browser, session):
        self._browser = browser
        self._session = session

    def evaluate(self, expression):
        """The value of a JavaScript expression in the page (given back as JSON)."""
        result = self._browser.command("Runtime.evaluate", self._session, expression=expression,
                                       returnByValue=True)
        if "exceptionDetails" in result:
            raise BrowserError("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def boxes(self, selector):
        """Where each element the CSS selector finds stands: left, top, right, bottom and
        width in CSS pixels of the document, its text, and its computed font size in pixels."""
        return self.evaluate("""Array.from(document.querySelectorAll(%s)).map(e => {
            const r = e.getBoundingClientRect();
            return {left: r.left + scrollX, top: r.top + scrollY, right: r.right + scrollX,
                    bottom: r.bottom + scrollY, width: r.width, text: e.textContent,
                    fontSize: parseFloat(getComputedStyle(e).fontSize)};
        })""" % json.dumps(selector))

    def screenshot(self, path):
        """The whole page as a PNG (for a person to look at; the tests compare boxes)."""
        shot = self._browser.command("Page.captureScreenshot", self._session, format="png",
                                     captureBeyondViewport=True)
        with open(path, "wb") as out:
            out.write(base64.b64decode(shot["data"]))
