#!/usr/bin/env python3
"""Builds the sample album with the bundled Default template and opens it in
headless Chromium over a local HTTP server, driving the browser through the
DevTools protocol on a pipe (standard library only).

Checked: no console errors or failed requests on any page, every image of
every page loads, the viewer opens with Enter, moves with the arrow keys,
keeps the focus inside, shows the date taken, camera, lens and exposure
that the album's fields wrote from the EXIF data in its information panel
(only the rows that have a value) and closes with Escape (focus back on the
thumbnail), a picture's address opens the viewer when loaded directly, the
arrow keys step through the picture pages, the picture pages list the same
data, and a dark system theme gives dark pages. With --screenshot the viewer
with its open panel is saved as a PNG file.

Usage: album_browser_test.py --cli PICTAVO_CLI --data DATA_FOLDER
Exit status 0 when every check passed, 1 when one failed, 77 (skipped) when
no Chromium (or no exiftool, which writes the camera data) is installed.
"""
import argparse
import base64
import functools
import http.server
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

SKIP = 77
BROWSERS = ("chromium", "chromium-browser", "google-chrome")


class Browser:
    """A headless Chromium spoken to over --remote-debugging-pipe (fd 3 in,
    fd 4 out, one JSON message per NUL-terminated chunk)."""

    def __init__(self, program, profile):
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()

        args = ["--headless=new", "--remote-debugging-pipe", "--no-first-run",
                "--no-default-browser-check", "--disable-gpu", "--disable-extensions",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--mute-audio", "--user-data-dir=" + profile,
                "--window-size=1280,900"]
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        # The browser expects the pipe ends as its descriptors 3 and 4.
        wiring = f'exec "$0" "$@" 3<&{to_browser_r} 4>&{from_browser_w}'
        self._process = subprocess.Popen(["/bin/sh", "-c", wiring, program] + args,
                                         pass_fds=(to_browser_r, from_browser_w),
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self._buffer = b""
        self._next_id = 0
        self.events = []
        self.session = None

    def close(self):
        try:
            self.call("Browser.close", session=False, timeout=5)
        except Exception:  # the browser may be gone already
            pass
        try:
            self._process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self._process.kill()
            self._process.wait()
        os.close(self._to_browser)
        os.close(self._from_browser)

    def _read_message(self, deadline):
        while b"\0" not in self._buffer:
            if time.monotonic() > deadline:
                raise TimeoutError("no answer from the browser")
            ready, _, _ = select.select([self._from_browser], [], [], 0.2)
            if ready:
                chunk = os.read(self._from_browser, 1 << 16)
                if not chunk:
                    raise RuntimeError("the browser closed its pipe")
                self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=True, timeout=30):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            answer = self._read_message(deadline)
            if answer.get("id") == self._next_id:
                if "error" in answer:
                    raise RuntimeError(f"{method}: {answer['error']}")
                return answer.get("result", {})
            if "method" in answer:
                self.events.append(answer)

    def pump(self, seconds):
        """Collects the events that arrive within the given time."""
        deadline = time.monotonic() + seconds
        try:
            while True:
                self.events.append(self._read_message(deadline))
        except TimeoutError:
            pass

    def open_page(self):
        target = self.call("Target.createTarget", {"url": "about:blank"}, session=False)
        attached = self.call("Target.attachToTarget",
                             {"targetId": target["targetId"], "flatten": True}, session=False)
        self.session = attached["sessionId"]
        for domain in ("Page", "Runtime", "Log", "Network"):
            self.call(domain + ".enable")

    def evaluate(self, expression, timeout=30):
        result = self.call("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                                "returnByValue": True}, timeout=timeout)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_for(self, expression, timeout=10):
        """Polls until the expression is true; returns its last value."""
        deadline = time.monotonic() + timeout
        value = None
        while time.monotonic() < deadline:
            try:
                value = self.evaluate(expression)
            except RuntimeError:  # a page on its way out, or not there yet
                value = None
            if value:
                return value
            time.sleep(0.05)
        return value

    def navigate(self, url):
        self.events = [e for e in self.events if e.get("method") != "Page.loadEventFired"]
        self.call("Page.navigate", {"url": url})
        deadline = time.monotonic() + 30
        while not any(e.get("method") == "Page.loadEventFired" for e in self.events):
            if time.monotonic() > deadline:
                raise TimeoutError("page did not load: " + url)
            self.pump(0.1)
        # A load event of an earlier page may have come late: wait for this one.
        if not self.wait_for(f"location.href === {json.dumps(url)} &&"
                             " document.readyState === 'complete'", timeout=30):
            raise TimeoutError("page did not load: " + url)

    KEYS = {"Enter": 13, "Escape": 27, "ArrowLeft": 37, "ArrowRight": 39, "Tab": 9}

    def press(self, key, shift=False):
        params = {"key": key, "code": key, "windowsVirtualKeyCode": self.KEYS[key],
                  "modifiers": 8 if shift else 0}
        down = dict(params, type="keyDown")
        if key == "Enter":
            down["text"] = "\r"
        self.call("Input.dispatchKeyEvent", down)
        self.call("Input.dispatchKeyEvent", dict(params, type="keyUp"))

    def errors(self):
        """Console errors, uncaught exceptions and failed requests so far."""
        found = []
        for e in self.events:
            method, p = e.get("method"), e.get("params", {})
            if method == "Runtime.exceptionThrown":
                found.append("exception: " + json.dumps(p.get("exceptionDetails", {}))[:300])
            elif method == "Runtime.consoleAPICalled" and p.get("type") in ("error", "assert"):
                found.append("console.error: " + json.dumps(p.get("args", []))[:300])
            elif method == "Log.entryAdded" and p["entry"].get("level") == "error":
                found.append("log: " + p["entry"].get("text", "") + " " + p["entry"].get("url", ""))
            elif method == "Network.responseReceived" and p["response"]["status"] >= 400:
                found.append(f"HTTP {p['response']['status']}: {p['response']['url']}")
            elif method == "Network.loadingFailed" and not p.get("canceled"):
                found.append("request failed: " + p.get("errorText", ""))
        return found


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def build_album(cli, data, scratch):
    base = os.path.join(scratch, "base")
    # The base folder's templates and backgrounds come from the data folder
    # under test (not from the program's own data folder).
    for sub in ("Templates", "Backgrounds"):
        shutil.copytree(os.path.join(data, sub), os.path.join(base, sub))
    ini = os.path.join(scratch, "pictavo.ini")
    with open(ini, "w") as f:
        f.write(f"[Options]\nBaseFolder={base}\n")
    # The sample pictures, one of them with what a camera writes.
    pictures = os.path.join(scratch, "pictures")
    shutil.copytree(os.path.join(data, "Samples"), pictures)
    subprocess.run(["exiftool", "-q", "-overwrite_original", "-Make=Pictavo", "-Model=TestCam 1",
                    "-LensModel=Zoom 24-70mm", "-ExposureTime=1/250", "-FNumber=8", "-ISO=200",
                    "-FocalLength=35", os.path.join(pictures, "Glacier.jpg")], check=True)
    album = os.path.join(scratch, "album")
    # Month names in the album date format are the locale's.
    env = dict(os.environ, HOME=scratch, XDG_CONFIG_HOME=os.path.join(scratch, "config"),
               LC_ALL="C.UTF-8")
    run = subprocess.run([cli, "build", "--ini", ini, "--album",
                          os.path.join(data, "Settings", "Demo Default.alb"),
                          "Settings.PictureFolder=" + pictures, "Settings.OutputDir=" + album],
                         stdin=subprocess.DEVNULL, capture_output=True, text=True, env=env)
    if run.returncode != 0:
        raise RuntimeError("the sample album did not build:\n" + run.stdout + run.stderr)
    return album, run.stdout.strip().splitlines()[-1]


class Checks:
    def __init__(self):
        self.failures = []

    def expect(self, what, ok, detail=""):
        print(("ok    " if ok else "FAIL  ") + what + (f": {detail}" if detail and not ok else ""))
        if not ok:
            self.failures.append(what)


# Every image of the page loaded: scrolls through the page so that lazily
# loaded images are fetched, then waits for each.
ALL_IMAGES_LOADED = """(async () => {
  for (let y = 0; y < document.body.scrollHeight; y += innerHeight / 2) {
    scrollTo(0, y); await new Promise(r => setTimeout(r, 20));
  }
  await Promise.all([...document.images].map(img => img.complete ? 0 :
      new Promise(r => { img.onload = img.onerror = r; })));
  scrollTo(0, 0);
  return [...document.images].filter(img => !(img.naturalWidth > 0))
      .map(img => img.currentSrc || img.src);
})()"""

VIEWER_STATE = """(() => {
  const box = document.querySelector('dialog.pv');
  if (!box) return null;
  const img = box.querySelector('img');
  return { open: box.open, hash: decodeURIComponent(location.hash),
           count: box.querySelector('.pv-count').textContent,
           caption: box.querySelector('figcaption').textContent,
           src: decodeURIComponent(img.currentSrc || img.src), loaded: img.naturalWidth > 0,
           focusInside: box.contains(document.activeElement) };
})()"""


PANEL_ROWS = """(() => [...document.querySelectorAll('.pv-panel dl > *')]
    .map(e => e.textContent).join('|'))()"""


def run_checks(browser, root, pages, checks, screenshot=None):
    browser.open_page()

    # Every page: no errors, every image loads.
    for page in pages:
        browser.events.clear()
        browser.navigate(root + urllib.parse.quote(page))
        broken = browser.evaluate(ALL_IMAGES_LOADED, timeout=60)
        browser.pump(0.3)
        checks.expect(f"{page}: every image loads", broken == [], broken)
        checks.expect(f"{page}: no console errors", browser.errors() == [], browser.errors())

    # The viewer, driven by the keyboard from the first thumbnail.
    browser.events.clear()
    browser.navigate(root + "index1.html")
    first = browser.evaluate("(() => { const a = document.querySelector('a[data-full]');"
                             " a.focus(); return a.getAttribute('href'); })()")
    checks.expect("the first thumbnail links its picture page", first == "autumn%20valley.html",
                  first)
    # (key, expected counter, expected picture name) in order.
    steps = [("Enter", "1 / 8", "autumn valley"),
             ("ArrowRight", "2 / 8", "desert dunes"),
             ("ArrowRight", "3 / 8", "forest path"),
             ("ArrowLeft", "2 / 8", "desert dunes")]
    for key, count, name in steps:
        browser.press(key)
        state = browser.wait_for(f"(() => {{ const s = {VIEWER_STATE};"
                                 f" return s && s.open && s.loaded && s.count === '{count}' && s; }})()")
        checks.expect(f"{key}: the viewer shows {name}",
                      bool(state) and state["hash"] == "#" + name and name in state["src"]
                      and state["focusInside"],
                      browser.evaluate(VIEWER_STATE))
    browser.pump(0.3)
    requested = [e["params"]["request"]["url"] for e in browser.events
                 if e.get("method") == "Network.requestWillBeSent"]
    checks.expect("the viewer has loaded the picture after the one it shows",
                  any("/images/glacier" in u for u in requested), requested)
    for shift in (False, True):
        for _ in range(6):
            browser.press("Tab", shift=shift)
        checks.expect("Tab" + (" with Shift" if shift else "") + " keeps the focus in the viewer",
                      browser.evaluate(VIEWER_STATE)["focusInside"])
    browser.evaluate("document.querySelector('.pv-info').click()")
    taken = browser.wait_for("(() => { const dt = [...document.querySelectorAll('.pv dt')]"
                             ".find(d => d.textContent === 'Date taken');"
                             " return dt && dt.nextElementSibling.textContent; })()")
    checks.expect("the information panel shows the date taken", taken == "August 09, 2025",
                  taken)
    checks.expect("the information button tells that the panel is open",
                  browser.evaluate("document.querySelector('.pv-info')"
                                   ".getAttribute('aria-expanded')") == "true")
    # Glacier carries camera data: every row; its neighbour only what it has.
    browser.press("ArrowRight")
    browser.press("ArrowRight")
    rows = browser.wait_for(f"(() => {{ const s = {VIEWER_STATE};"
                            f" return s && s.count === '4 / 8' && {PANEL_ROWS}; }})()")
    checks.expect("the information panel shows the camera's data",
                  bool(rows) and rows.startswith(
                      "Description|Blue ice above the snow line.|Date taken|February 14, 2025|"
                      "Camera|Pictavo TestCam 1|Lens|Zoom 24-70mm|"
                      "Exposure|1/250 s, f/8, ISO 200, 35 mm|File date|"), rows)
    if screenshot:
        shot = browser.call("Page.captureScreenshot", {"format": "png"})
        with open(screenshot, "wb") as f:
            f.write(base64.b64decode(shot["data"]))
    browser.press("ArrowLeft")
    rows = browser.wait_for(f"(() => {{ const s = {VIEWER_STATE};"
                            f" return s && s.count === '3 / 8' && {PANEL_ROWS}; }})()")
    checks.expect("the information panel leaves out the rows without a value",
                  bool(rows) and rows.startswith(
                      "Description|A quiet walk under the spring leaves.|Date taken|May 03, 2025|"
                      "File date|"), rows)
    browser.press("ArrowLeft")
    browser.wait_for(f"(() => {{ const s = {VIEWER_STATE}; return s && s.count === '2 / 8'; }})()")
    browser.press("Escape")
    closed = browser.wait_for("(() => { const box = document.querySelector('dialog.pv');"
                              " return !box.open && location.hash === '' &&"
                              " document.activeElement.getAttribute('href'); })()")
    checks.expect("Escape closes the viewer and gives the focus back to the thumbnail",
                  closed == "autumn%20valley.html", closed)
    browser.pump(0.3)
    checks.expect("the viewer gives no console errors", browser.errors() == [], browser.errors())

    # A picture's address, loaded directly.
    browser.navigate("about:blank")  # a fresh load, not a move within the page
    browser.events.clear()
    browser.navigate(root + "index1.html#glacier")
    state = browser.wait_for(f"(() => {{ const s = {VIEWER_STATE}; return s && s.loaded && s; }})()")
    checks.expect("the address index1.html#glacier opens the viewer on Glacier",
                  bool(state) and state["open"] and state["caption"] == "Glacier"
                  and state["count"] == "4 / 8", state)
    checks.expect("the picture address gives no console errors", browser.errors() == [],
                  browser.errors())

    # Past the last picture of a page the viewer goes on on the next page.
    browser.navigate("about:blank")
    browser.navigate(root + "index1.html#lighthouse%20at%20dusk")
    browser.wait_for(f"(() => {{ const s = {VIEWER_STATE}; return s && s.count === '8 / 8'; }})()")
    browser.events = [e for e in browser.events if e.get("method") != "Page.loadEventFired"]
    browser.press("ArrowRight")
    state = browser.wait_for("location.pathname.endsWith('/index2.html') && (() => {"
                             f" const s = {VIEWER_STATE}; return s && s.open && s.loaded && s; }})()")
    checks.expect("ArrowRight on the last picture of page 1 shows the first of page 2",
                  bool(state) and state["count"] == "1 / 4" and state["hash"] == "#meadow", state)
    browser.press("ArrowLeft")
    state = browser.wait_for("location.pathname.endsWith('/index1.html') && (() => {"
                             f" const s = {VIEWER_STATE}; return s && s.open && s.loaded && s; }})()")
    checks.expect("ArrowLeft on the first picture of page 2 shows the last of page 1",
                  bool(state) and state["count"] == "8 / 8"
                  and state["hash"] == "#lighthouse at dusk", state)

    # The picture pages: the information panel lists the picture's EXIF data
    # (only the rows that have a value), and the arrow keys follow the
    # previous and next links.
    facts_of = ("[...document.querySelectorAll('dl.facts > *')]"
                ".map(e => e.textContent).join('|')")
    browser.navigate(root + "forest%20path.html")
    facts = browser.evaluate(facts_of)
    checks.expect("a picture page without camera data leaves those rows out",
                  facts.startswith("Date taken|May 03, 2025|File date|"), facts)
    browser.navigate(root + "glacier.html")
    facts = browser.evaluate(facts_of)
    checks.expect("the information panel of a picture page shows the camera's data",
                  facts.startswith(
                      "Date taken|February 14, 2025|Camera|Pictavo TestCam 1|Lens|Zoom 24-70mm|"
                      "Exposure|1/250 s, f/8, ISO 200, 35 mm|File date|"), facts)
    for key, page in (("ArrowRight", "green%20terraces.html"), ("ArrowLeft", "glacier.html")):
        browser.events = [e for e in browser.events if e.get("method") != "Page.loadEventFired"]
        browser.press(key)
        arrived = browser.wait_for(f"location.pathname.endsWith('/{page}')"
                                   " && document.readyState === 'complete'")
        checks.expect(f"{key} on a picture page goes to {page}", bool(arrived))

    # Light and dark follow the system.
    for scheme, dark in (("light", False), ("dark", True)):
        browser.call("Emulation.setEmulatedMedia",
                     {"features": [{"name": "prefers-color-scheme", "value": scheme}]})
        for page in ("index1.html", "glacier.html"):
            browser.navigate(root + page)
            rgb = browser.evaluate("getComputedStyle(document.documentElement).backgroundColor")
            level = sum(int(v) for v in rgb[rgb.index("(") + 1:-1].split(",")[:3]) / 3
            checks.expect(f"{page} is {scheme} with a {scheme} system theme",
                          (level < 80) == dark, rgb)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--keep", help="build the album into this folder and keep it")
    parser.add_argument("--screenshot", help="save the viewer with its open panel as this PNG")
    args = parser.parse_args()

    program = next((p for p in map(shutil.which, BROWSERS) if p), None)
    if program is None or shutil.which("exiftool") is None:
        print("no Chromium or no exiftool installed: skipped")
        return SKIP

    scratch = tempfile.mkdtemp(prefix="pictavo-browser-")
    server = browser = None
    try:
        album, contents_page = build_album(args.cli, args.data, scratch)
        pages = sorted(n for n in os.listdir(album) if n.endswith(".html"))
        handler = functools.partial(QuietHandler, directory=album)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        root = f"http://127.0.0.1:{server.server_address[1]}/"
        checks = Checks()
        checks.expect("the contents page is index1.html",
                      os.path.basename(contents_page) == "index1.html", contents_page)
        browser = Browser(program, os.path.join(scratch, "profile"))
        run_checks(browser, root, pages, checks, args.screenshot)
        if args.keep:
            shutil.copytree(album, args.keep, dirs_exist_ok=True)
    finally:
        if browser:
            browser.close()
        if server:
            server.shutdown()
        shutil.rmtree(scratch, ignore_errors=True)
    if checks.failures:
        print("failed: " + "; ".join(checks.failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
