"""Chromium's desktop for the end-to-end cases: the packed page served on 127.0.0.1 by a static file server of the
case's own (Site; over a slow link of its own, SlowLink, where the case asks), in headless Chromium driven by
chromedriver (Selenium) (Browser), pressed with real pointer events through the DevTools protocol
(Input.dispatchMouseEvent), the canvas read back exactly, and the samples the page hands to its audio output (the
page's ?record-sound) (PageGame).

A sampler the case puts in the page reads the canvas at every animation frame beside the count of frames the game
has presented, so that the scroll's pace and the prompt's blinking are counted in the game's own frames.
"""
import array
import base64
import functools
import http.server
import json
import math
import os
import select
import shutil
import socket
import socketserver
import subprocess
import sys
import threading
import time
import urllib.parse
import zipfile
import zlib

from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.chrome.service import Service

import evidence
from harness import (AUDIO_RATE, GAME_OVER_BOX, HEIGHT, IMAGE_PATH, MENU_BOX, PROMPT_BOX, PROMPT_HIDDEN_FRAMES,
                     PROMPT_SHOWN_FRAMES, TEXT_SHOWN, WIDTH, Failure, Picture, describe, expect, say, wait_for)

# Frames the page hands its audio output at a time (its script processor's buffer).
AUDIO_BUFFER_FRAMES = 2048
WINDOW = (1024, 768)   # the browser window, in CSS pixels


def decode_png(data):
    """An 8-bit RGBA (or RGB) PNG without interlacing, as a canvas's toDataURL writes it: width, height, RGB."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure("toDataURL gave no PNG")
    at, chunks, header = 8, [], None
    while at < len(data):
        length = int.from_bytes(data[at:at + 4], "big")
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            chunks.append(body)
        at += 12 + length
    width, height = int.from_bytes(header[0:4], "big"), int.from_bytes(header[4:8], "big")
    depth, colour, interlace = header[8], header[9], header[12]
    if depth != 8 or colour not in (2, 6) or interlace:
        raise Failure(f"a PNG this test does not read: depth {depth}, colour type {colour}, interlace {interlace}")
    step = 4 if colour == 6 else 3
    raw = zlib.decompress(b"".join(chunks))
    stride = width * step
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up = previous[i]
            corner = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append(bytes(line))
        previous = line
    rgb = bytearray()
    for line in rows:
        if step == 3:
            rgb += line
        else:
            pixels = bytearray(width * 3)
            for channel in range(3):
                pixels[channel::3] = line[channel::4]
            rgb += pixels
    return width, height, bytes(rgb)


def widen_565(red, green, blue):
    """8-bit colour as the game shows it: truncated to RGB565, widened back by repeating the top bits."""
    r, g, b = red >> 3, green >> 2, blue >> 3
    return (r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)


class SlowLink:
    """A slow network between the server and the browser: every answer begins `latency` s after its request, and
    the bodies of all answers at once come at `rate` bytes a second in all, as over one slow link."""
    PIECE = 1024

    def __init__(self, latency, rate):
        self.latency, self.rate = latency, rate
        self.lock = threading.Lock()
        self.free_at = 0.0  # when the link has sent what it was given

    def send(self, data, output, released):
        for at in range(0, len(data), self.PIECE):
            piece = data[at:at + self.PIECE]
            with self.lock:
                self.free_at = max(self.free_at, time.monotonic()) + len(piece) / self.rate
                due = self.free_at
            if released.wait(max(0.0, due - time.monotonic())):
                return
            output.write(piece)
            output.flush()


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    requested = None  # the paths asked for, set per server
    stalls = None     # how a file is sent when not whole at once: its path in the site beside STALLS' name
    released = None   # set when the server stops: the stalled answers end
    site = None       # the Site, for its link (SlowLink or None)

    def log_message(self, *arguments):
        pass

    def do_GET(self):
        self.requested.append(self.path)
        link = self.site.link
        if link and self.released.wait(link.latency):
            return
        stall = self.stalls.get(urllib.parse.unquote(self.path.split("?")[0]).lstrip("/"))
        if stall:
            STALLS[stall](self, self.translate_path(self.path))
        else:
            super().do_GET()

    def copyfile(self, source, output):
        if self.site.link:
            self.site.link.send(source.read(), output, self.released)
        else:
            super().copyfile(source, output)

    def send_head_only(self, size):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(size))
        self.end_headers()
        self.wfile.flush()

    def answer_nothing(self, path):
        """The request taken and no byte sent back, the connection held open."""
        self.released.wait()

    def stop_halfway(self, path):
        """The whole file's Content-Length and the first half of it, then not a byte more, the connection held
        open."""
        with open(path, "rb") as file:
            data = file.read()
        self.send_head_only(len(data))
        self.wfile.write(data[:len(data) // 2])
        self.wfile.flush()
        self.released.wait()

    def stop_halfway_once(self, path):
        """As stop_halfway for the first request, noting in the site's given_up when the browser lets go of the
        connection; the file whole for the next."""
        key = next(name for name, how in self.stalls.items() if how == "halfway_once")
        del self.stalls[key]
        with open(path, "rb") as file:
            data = file.read()
        self.send_head_only(len(data))
        self.wfile.write(data[:len(data) // 2])
        self.wfile.flush()
        while not self.released.wait(0.1):
            readable, _, _ = select.select([self.connection], [], [], 0)
            if readable and not self.connection.recv(1, socket.MSG_PEEK):
                self.site.given_up.append(key)
                return

    def trickle(self, path):
        """The file in TRICKLE_PIECES pieces TRICKLE_GAP s apart: a slow transfer that takes longer than the
        page's bound, but whose bytes never stop coming for as long."""
        with open(path, "rb") as file:
            data = file.read()
        self.send_head_only(len(data))
        step = -(-len(data) // TRICKLE_PIECES)
        for at in range(0, len(data), step):
            if at and self.released.wait(TRICKLE_GAP):
                return
            self.wfile.write(data[at:at + step])
            self.wfile.flush()


# A transfer from which no byte has come for this long is given up by the page as a stalled one.
STALL_SECONDS = 10
TRICKLE_PIECES, TRICKLE_GAP = 5, 3.0   # 12 s in all, never 10 s without a byte
STALLS = {"nothing": QuietHandler.answer_nothing, "halfway": QuietHandler.stop_halfway,
          "halfway_once": QuietHandler.stop_halfway_once, "trickle": QuietHandler.trickle}


class Site:
    """The unzipped package in a folder of the case's own, served on 127.0.0.1 at a port of its own."""

    def __init__(self, work, package):
        self.folder = os.path.join(work, "site")
        with zipfile.ZipFile(package) as archive:
            archive.extractall(self.folder)
        self.requested = []
        self.stalls = {}
        self.link = None  # a SlowLink the answers go over, if any
        self.given_up = []  # the paths whose halfway_once answer the browser let go of
        self.released = threading.Event()
        handler = type("Handler", (QuietHandler,), {"requested": self.requested, "stalls": self.stalls,
                                                   "released": self.released, "site": self})
        self.server = socketserver.ThreadingTCPServer(("127.0.0.1", 0),
                                                      functools.partial(handler, directory=self.folder))
        self.server.daemon_threads = True
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.address = f"http://127.0.0.1:{self.server.server_address[1]}/"

    def start(self):
        self.thread.start()

    def stop(self):
        self.released.set()
        self.server.shutdown()
        self.server.server_close()


# Put in the page once it is loaded: at every animation frame, the game's count of presented frames and the
# number of the frame the canvas shows (the last put on it: the frames since were the same), beside what the
# canvas shows then (read in the same task, so that they always belong together): the picture's top edge in
# column 300 (the first row whose pixel is not black; 400 if none) and the white pixels in each text's box.
SAMPLER = """
const boxes = %s;
const screen = document.getElementById('screen');
const context = screen.getContext('2d');
window.samples = [];
const white = (data) => { let n = 0; for (let i = 0; i < data.length; i += 4) if (data[i] >= 230 && data[i + 1] >= 230 && data[i + 2] >= 230) ++n; return n; };
function sample() {
    if (window.Module.webCanvas) {
        const column = context.getImageData(300, 0, 1, 400).data;
        let top = 400;
        for (let y = 0; y < 400; ++y) if (column[4 * y] > 8 || column[4 * y + 1] > 8 || column[4 * y + 2] > 8) { top = y; break; }
        const counts = boxes.map(b => white(context.getImageData(b[0], b[1], b[2], b[3]).data));
        samples.push([performance.now(), Module.webCanvas.frames, Module.webCanvas.shown, top, counts[0], counts[1],
                      counts[2]]);
    }
    requestAnimationFrame(sample);
}
requestAnimationFrame(sample);
""" % json.dumps([PROMPT_BOX, MENU_BOX, GAME_OVER_BOX])


class Sample:
    def __init__(self, values):
        self.time, self.frames, self.shown, self.y, self.prompt, self.menu, self.over = values

    def __repr__(self):
        return (f"<frame {self.frames} (showing {self.shown}): y {self.y}, prompt {self.prompt}, menu {self.menu}, "
                f"over {self.over}>")


class Browser:
    """Headless Chromium with a window of its own, driven through chromedriver."""

    def __init__(self, work, chromium, scale_factor=None, before_load=None):
        options = webdriver.ChromeOptions()
        options.binary_location = chromium
        profile = os.path.join(work, "profile")
        os.mkdir(profile)
        # Without the background-networking flags Chromium would connect out at start, which a closed network
        # refuses; as root it runs only without its sandbox.
        for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--disable-default-apps",
                     f"--user-data-dir={profile}", f"--window-size={WINDOW[0]},{WINDOW[1]}"):
            options.add_argument(flag)
        if scale_factor:
            options.add_argument(f"--force-device-scale-factor={scale_factor}")
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        driver_path = shutil.which("chromedriver") or "/usr/bin/chromedriver"
        self.driver = webdriver.Chrome(service=Service(driver_path, log_output=os.path.join(work, "chromedriver.log")),
                                       options=options)
        if before_load:
            self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": before_load})

    def js(self, script, *arguments):
        return self.driver.execute_script(script, *arguments)

    def mouse(self, kind, x, y, buttons):
        """One pointer event at CSS pixel (x, y) of the page, through the DevTools protocol."""
        event = {"type": kind, "x": x, "y": y, "buttons": buttons, "pointerType": "mouse"}
        if kind in ("mousePressed", "mouseReleased"):
            event.update(button="left", clickCount=1)
        self.driver.execute_cdp_cmd("Input.dispatchMouseEvent", event)

    def press_play(self):
        wait_for("the play button enabled", lambda: self.js("return !document.getElementById('play').disabled"), bool, 30)
        x, y = self.js("const r = document.getElementById('play').getBoundingClientRect();"
                       "return [r.left + r.width / 2, r.top + r.height / 2];")
        self.mouse("mouseMoved", x, y, 0)
        self.mouse("mousePressed", x, y, 1)
        self.mouse("mouseReleased", x, y, 0)

    def stop(self):
        try:
            self.driver.quit()
        except WebDriverException:
            pass


class PageGame:
    """The page in a tab: its canvas, its sampler, its sound and its log."""

    def __init__(self, browser, site, reference):
        self.shots = None  # where save_shot puts its PNG files (--shots)
        self.version = None  # the version the page must show (--version)
        self.name = "page"
        self.browser = browser
        self.site = site
        self.reference = reference
        self.tab = None
        self.seen = 0
        self.scale = 1  # device pixels across (and down) that show one game pixel

    def open(self, record=True, timeout=30):
        self.browser.driver.get(self.site.address + ("index.html?record-sound" if record else "index.html"))
        self.tab = self.browser.driver.current_window_handle
        self.browser.press_play()
        self.started_at = time.monotonic()
        self.browser.js(SAMPLER)
        wait_for("the first frame", lambda: self.browser.js("return Module.webCanvas ? Module.webCanvas.frames : 0"),
                 lambda frames: frames > 0, timeout)
        return self

    def samples(self):
        """The samples taken since the last call."""
        new = self.browser.js("return samples.slice(arguments[0])", self.seen)
        self.seen += len(new)
        return [Sample(values) for values in new]

    def wait_sample(self, what, accept, timeout=30, from_now=False):
        """The first sample since the last call that accept() takes; from_now, since this call: a wait for what
        the page shows now, as before a click, must not find what it showed seconds ago (the sampler keeps every
        frame since the last look, from the page's start for the first)."""
        if from_now:
            self.samples()
        deadline = time.monotonic() + timeout
        last = None
        while time.monotonic() < deadline:
            for sample in self.samples():
                last = sample
                if accept(sample):
                    return sample
            time.sleep(0.05)
        raise Failure(f"{what}: not within {timeout:g} s; last seen: {last}")

    def watch(self, seconds):
        """Every sample over the next `seconds`."""
        end = time.monotonic() + seconds
        seen = []
        while time.monotonic() < end:
            time.sleep(0.1)
            seen += self.samples()
        return seen

    def frames(self):
        return self.browser.js("return Module.webCanvas.frames")

    def pixel_at_css(self, x, y):
        """The CSS pixel of the page where game pixel (x, y) begins: the canvas's corner plus x and y device pixels
        times the scale, divided by the device pixel ratio."""
        left, top, ratio, scale = self.browser.js(
            "const r = Module.canvas.getBoundingClientRect();"
            "return [r.left, r.top, devicePixelRatio, Module.page.scale];")
        return left + x * scale / ratio + 0.5 / ratio, top + y * scale / ratio + 0.5 / ratio

    def click(self, x, y, hold=0.1):
        """A press and release at game pixel (x, y), held as a hand does."""
        cx, cy = self.pointer = self.pixel_at_css(x, y)
        self.browser.mouse("mouseMoved", cx, cy, 0)
        self.browser.mouse("mousePressed", cx, cy, 1)
        time.sleep(hold)
        self.browser.mouse("mouseReleased", cx, cy, 0)

    def frame_rgb(self):
        """The whole canvas as toDataURL writes it, RGB."""
        url = self.browser.js("return Module.canvas.toDataURL('image/png')")
        width, height, rgb = decode_png(base64.b64decode(url.split(",", 1)[1]))
        evidence.look(width, height, rgb, "canvas")
        if (width, height) != (WIDTH, HEIGHT):
            raise Failure(f"the canvas is {width} x {height}, not {WIDTH} x {HEIGHT}")
        return rgb

    def save_shot(self, name):
        """With --shots, the page as the browser shows it, as a PNG file there."""
        if not self.shots:
            return
        os.makedirs(self.shots, exist_ok=True)
        path = os.path.join(self.shots, f"{self.name}-{name}.png")
        shot = self.browser.driver.execute_cdp_cmd("Page.captureScreenshot", {"format": "png"})
        with open(path, "wb") as file:
            file.write(base64.b64decode(shot["data"]))
        say(f"screenshot saved: {path}")

    # The window as the shared window case reads it (shared_cases.window_case): the page's.
    def caption(self):
        return self.browser.js("return document.title")

    def client_area(self):
        """The canvas as shown, in device pixels."""
        left, top, width, height = [round(value * self.browser.js("return devicePixelRatio"), 3) for value in
                                    self.browser.js("const r = Module.canvas.getBoundingClientRect();"
                                                    "return [r.left, r.top, r.width, r.height];")]
        return (width, height), f"the canvas shown {width} x {height} device pixels at ({left}, {top})"

    def window_log_lines(self, lines):
        return lines

    def check_window(self, check):
        """The page as the player sees it: a click at the game area's far corner at the scale is the game's; the
        version shown, a canvas of 600 x 400 game pixels at the largest whole scale that fits (pixelated, on whole
        device pixels), every request to the page's own origin, the log saved as Log.txt with CR LF."""
        browser = self.browser
        # The click first, while the picture rises: the checks of the page after it take seconds on a busy machine.
        self.wait_sample("the picture rising", lambda s: 0 < s.y < 390, from_now=True)
        # At scale 1 game pixel 599 is the canvas's last column; at 3, 1797 to 1799 of the device's are 599.
        self.click(WIDTH - 1, HEIGHT - 1)
        rising = []
        self.wait_sample("the picture at the top after a click at its far corner",
                         lambda s: s.y == 0 or rising.append(s.y))
        check(rising and rising[-1] > 100,
              f"the picture jumps to the top at the click, which the game took: last y before the top {rising[-1:]}")
        if self.version:
            shown = browser.js("return document.getElementById('version').textContent")
            check(shown == f"version {self.version}", f"the page shows version {self.version}: {shown!r}")
        size, css, style, ratio = browser.js(
            "const r = Module.canvas.getBoundingClientRect();"
            "return [[Module.canvas.width, Module.canvas.height], [r.left, r.top, r.width, r.height],"
            " getComputedStyle(Module.canvas).imageRendering, devicePixelRatio];")
        check(size == [WIDTH, HEIGHT], f"the canvas holds 600 x 400 game pixels: {size}")
        device = [round(value * ratio, 3) for value in css]
        check(all(value == int(value) for value in device) and style == "pixelated",
              f"shown on whole device pixels, pixelated: {device} device pixels at ratio {ratio}, "
              f"image-rendering {style}")
        room = browser.js("return [innerWidth * devicePixelRatio,"
                          " (innerHeight - document.getElementById('bar').offsetHeight) * devicePixelRatio]")
        check(WIDTH * (self.scale + 1) > room[0] or HEIGHT * (self.scale + 1) > room[1],
              f"scale {self.scale} + 1 would not fit: room of {room} device pixels")
        if self.shots:
            self.wait_sample("the prompt shown", lambda s: s.prompt >= TEXT_SHOWN)
            self.save_shot("prompt")

        requests = browser.js("return performance.getEntriesByType('resource').map(e => e.name)")
        foreign = [url for url in requests if not url.startswith(self.site.address)]
        policy = browser.js("const m = document.querySelector('meta[http-equiv=Content-Security-Policy]');"
                            " return m && m.content")
        check(not foreign and policy and "default-src 'self'" in policy and "connect-src 'self'" in policy,
              f"the page fetches from its own origin only, and its policy allows nothing else: {len(requests)} "
              f"requests, {foreign} elsewhere; policy {policy!r}")

        name, text, lines = browser.js("""
            const link = document.getElementById('save-log');
            const make = URL.createObjectURL;
            let saved = null;
            URL.createObjectURL = blob => { saved = blob; return make(blob); };
            link.dispatchEvent(new MouseEvent('click', {cancelable: true}));
            URL.createObjectURL = make;
            return saved.text().then(text => [link.download, text, Module.page.lines.join('')]);""")
        bare = text.replace("\r\n", "")
        check(name == "Log.txt" and text == lines and text.endswith("\r\n") and "\n" not in bare
              and "\r" not in bare and "Started\r\n" in text and "First frame shown" in text,
              f"the log is saved as Log.txt, its lines ending CR LF: {name}, {text.count(chr(13) + chr(10))} lines")

    def check_picture(self, check, rising):
        """The picture on the canvas exactly as libjpeg-turbo decodes it (djpeg), each pixel in RGB565: read with
        toDataURL, every pixel outside the prompt's box, over which the prompt may blink."""
        reference = jpeg_as_shown(os.path.join(self.site.folder, IMAGE_PATH))
        rgb = self.frame_rgb()
        x0, y0, w, h = PROMPT_BOX
        outside = [i for i in range(WIDTH * HEIGHT) if not (x0 <= i % WIDTH < x0 + w and y0 <= i // WIDTH < y0 + h)]
        differing = sum(1 for i in outside if rgb[3 * i:3 * i + 3] != reference[3 * i:3 * i + 3])
        check(differing == 0, f"the picture on the canvas is libjpeg-turbo's decode, pixel for pixel: {differing} of "
                              f"{len(outside)} pixels differ (toDataURL beside djpeg, in RGB565)")

    def log(self):
        return "".join(self.browser.js("return Module.page.lines"))

    def running(self):
        return self.exit_code() is None

    def exit_code(self):
        return self.browser.js("return Module.page.exitCode")

    def log_identity(self):
        """The page's log is the tab's own: nothing to tell one from another but the tab."""
        return self.tab

    def log_words(self, identity):
        return f"the log of tab {identity}"

    # A second copy: the page in a second tab of the same browser.
    def second_copy_names(self):
        return [("in a second tab", None)]

    def expect_second_copy_refused(self, name, env):
        """A second tab of the page ends at once with -1, says the game runs in another and keeps no log; then the
        first tab is shown again."""
        browser = self.browser
        browser.driver.switch_to.new_window("tab")
        browser.driver.get(self.site.address + "index.html")
        browser.press_play()
        code, _ = wait_for("the second copy's end", lambda: browser.js("return Module.page.exitCode"),
                           lambda c: c is not None)
        status = browser.js("return document.getElementById('status').textContent")
        lines = browser.js("return Module.page.lines.length")
        expect(code == -1 and "already runs in another tab" in status and "Exit code -1" in status and lines == 0,
               f"the second copy {name} ends at once with -1, says so, and keeps no log",
               f"exit code {code}, {status!r}, {lines} log lines")
        browser.driver.close()
        browser.driver.switch_to.window(self.tab)
        wait_for("the first tab shown again", lambda: not browser.js("return document.hidden"), bool)
        self.samples()

    def status(self):
        return self.browser.js("return document.getElementById('status').textContent")

    # The sound as the page handed it to its audio output.
    def sound_frames(self):
        return self.browser.js("return Module.page.recordedFrames")

    def read_sound(self, first, end=None):
        data = base64.b64decode(self.browser.js("return Module.page.readRecordedSound(arguments[0])", first))
        samples = array.array("h")
        samples.frombytes(data[:len(data) // 4 * 4])
        if sys.byteorder != "little":
            samples.byteswap()
        return samples if end is None else samples[:(end - first) * 2]

    def wait_sound(self, frames, timeout=30):
        wait_for(f"{frames / AUDIO_RATE:.2f} s of sound handed over", self.sound_frames, lambda n: n >= frames, timeout)

    def rms_frames(self, first, end):
        self.wait_sound(end)
        samples = self.read_sound(first, end)
        return math.sqrt(sum(s * s for s in samples) / max(len(samples), 1))

    def onset(self, after):
        """The first frame of sound at or after frame `after`."""
        def find():
            samples = self.read_sound(after)
            first = next((i for i, s in enumerate(samples) if s), None)
            return None if first is None else after + first // 2
        return wait_for(f"sound after {after / AUDIO_RATE:.2f} s", find, lambda at: at is not None, 30, 0.2)[0]

    # The face every desktop's game gives (shared_cases.py), in game pixels, which are the canvas's; the sound in
    # seconds of what the page handed its audio output, with a buffer of latency, and exact zeros for silence.
    scale = 1
    counts_frames = True  # waits see every frame the page shows, through the sampler
    audio_latency = AUDIO_BUFFER_FRAMES / AUDIO_RATE
    pointer = (0, 0)  # where the pointer is, in CSS pixels of the page
    buttons = 0

    def window_pixel(self, x, y):
        return x, y

    def shot(self):
        """The canvas as it is, read back exactly (getImageData), in game pixels."""
        rgb = base64.b64decode(self.browser.js(READ_CANVAS))
        evidence.look(WIDTH, HEIGHT, rgb, "canvas")
        return Picture.from_rgb(WIDTH, HEIGHT, rgb, exact=True)

    def y(self):
        self.last_y = self.shot().picture_y()
        return self.last_y

    def wait_y(self, what, accept, timeout=30):
        """Waits for a frame shown from now on whose picture's top accept() takes, seeing every frame the page
        shows: its y, and the last hundred seen before it."""
        self.samples()
        deadline = time.monotonic() + timeout
        seen = []
        while True:
            for sample in self.samples():
                self.last_y = sample.y
                if accept(sample.y):
                    return sample.y, seen
                seen = seen[-99:] + [sample.y]
            if time.monotonic() > deadline:
                raise Failure(f"{what}: not within {timeout:g} s; last seen: {describe(seen)}")
            time.sleep(0.05)

    def see_jump(self, before, what):
        _, seen = self.wait_y(f"the picture at y = 0 {what}", lambda y: y == 0)
        return ([before] + [y for y in seen if y != 0])[-1], seen

    def move(self, x, y):
        self.pointer = self.pixel_at_css(x, y)
        self.browser.mouse("mouseMoved", *self.pointer, self.buttons)

    def press(self):
        self.buttons = 1
        self.browser.mouse("mousePressed", *self.pointer, 1)
        time.sleep(0.1)  # held as a hand holds it, for several frames

    def release(self):
        self.buttons = 0
        self.browser.mouse("mouseReleased", *self.pointer, 0)

    def frames_seen(self):
        """Every frame the page showed since the last call, as the sampler saw it (Sample)."""
        return self.samples()

    def expect_black_frames_before_prompt(self):
        """400 frames of scroll-in over nothing, then the prompt hidden for 25 and shown from the 426th: every frame
        before it black, and nothing lit then but the prompt's white."""
        frames = [Sample(values) for values in self.browser.js("return samples")]
        prompt = next((f for f in frames if f.prompt >= TEXT_SHOWN), None)
        before = [f for f in frames if f.shown < 426]
        lit_before = [f for f in before if f.y != HEIGHT or f.prompt or f.menu or f.over]
        expect(prompt and prompt.shown == 426 and len(before) > 300 and not lit_before,
               "black for the 425 frames before the prompt",
               f"the prompt first shown in frame {prompt and prompt.shown}, {len(before)} samples before it, lit in "
               f"{lit_before[:3]}")
        lit, white = self.browser.js("""
            const c = Module.canvas.getContext('2d').getImageData(0, 0, 600, 400).data, box = arguments[0];
            let lit = 0, white = 0;
            for (let i = 0; i < c.length; i += 4) {
                if (c[i] || c[i + 1] || c[i + 2]) ++lit;
                const x = (i / 4) % 600, y = Math.floor(i / 2400);
                if (x >= box[0] && x < box[0] + box[2] && y >= box[1] && y < box[1] + box[3] && c[i] >= 230) ++white;
            }
            return [lit, white];""", PROMPT_BOX)
        expect(lit == white, "nothing lit but the prompt's white", f"{lit} lit pixels, {white} of them the prompt's")

    def expect_sound_device_running(self):
        """With nothing to play, the output plays silence for half a second and then sleeps: the seconds of
        sound it handed over."""
        heard = self.sound_frames()
        state = self.browser.js("return Module.webSound ? Module.webSound.context.state : 'no output'")
        expect(AUDIO_RATE // 2 <= heard < 2 * AUDIO_RATE and state == "closed",
               "the audio output played silence, then slept",
               f"{heard / AUDIO_RATE:.2f} s handed over, the audio context {state}")
        return heard / AUDIO_RATE

    def watch_blink_frames(self, black_around):
        blink = self.watch(3.5)
        expect_blinking(blink)
        if not black_around:
            expect(all(s.y == 0 for s in blink), "the picture stays at the top", {s.y for s in blink})

    def watch_rising_frames(self, what, seconds=1.0):
        expect_rising(self.watch(seconds), what)

    def expect_rose_every_frame(self, what):
        """Every frame since the last call, up to the top."""
        expect_rising(self.frames_seen(), what)

    def expect_opening_as_mixed(self, top):
        """What the page handed over (`top` seconds of it by the time the picture stood at the top): the opening
        from its first sound, the Linux build's mix of the same file (--reference-sound), then silence."""
        top = int(top * AUDIO_RATE)
        onset = self.onset(0)
        reference = self.reference
        start = next(i for i, s in enumerate(reference) if s) // 2
        length = len(reference) // 2 - start  # the sound's own length: the reference ends with it
        # The game stops the music when the picture stands at the top, a moment before its faded end; the output
        # plays half a second of silence more, then sleeps.
        wait_for("the audio output asleep", lambda: self.browser.js("return Module.webSound.context.state"),
                 lambda state: state == "closed")
        heard = self.read_sound(onset)
        opening, after = heard[:length * 2], heard[length * 2:]
        expect(len(opening) >= 2 * AUDIO_RATE * 13 // 2,
               "the opening handed over until the picture stood at the top",
               f"{len(opening) // 2 / AUDIO_RATE:.2f} s of it")
        differences = [a - b for a, b in zip(opening, reference[start * 2:])]
        worst = max(abs(d) for d in differences)
        apart = math.sqrt(sum(d * d for d in differences) / len(differences))
        same = sum(1 for d in differences if d == 0) / len(differences)
        # Two decoders' rounding, not two sounds: a sample out of place, another rate or a channel swapped would
        # be thousands apart.
        expect(worst <= 16 and apart < 1 and not any(after), "the opening as the Linux build mixes it, then silence",
               f"{length} frames from frame {onset}: {same:.1%} of the samples the same, at most {worst} apart, RMS "
               f"{apart:.2f} (the browser's MP3 decoder beside libmpg123); {sum(1 for s in after if s)} samples not "
               "silent after it")
        logged = [line for line in self.log().splitlines() if "Sound: loaded" in line]
        seconds = f"({len(reference) // 2 / AUDIO_RATE:.2f} s,"
        expect(logged and seconds in logged[0], f"the sound's length as on Linux {seconds[1:-1]}", logged)
        expect(top <= onset + length + AUDIO_RATE, "the music ended by the time the picture stood at the top",
               f"the top at frame {top} of sound, the music ended at {onset + length}")

    def silent(self, level):
        return level == 0

    def audio_now(self):
        return self.sound_frames() / AUDIO_RATE

    def rms(self, start, end):
        """RMS of the samples handed over from start to end seconds, waiting until they are there; an output gone
        to sleep hands over nothing more, which is silence: what it handed over until then (0 for none)."""
        first, last = int(max(start, 0.0) * AUDIO_RATE), int(end * AUDIO_RATE)
        (handed, state), _ = wait_for(
            f"{end:.2f} s of sound handed over, or the output asleep",
            lambda: self.browser.js("return [Module.page.recordedFrames, Module.webSound.context.state]"),
            lambda seen: seen[0] >= last or seen[1] == "closed", 30 + end - start)
        samples = self.read_sound(first, min(last, handed)) if first < handed else []
        return math.sqrt(sum(s * s for s in samples) / len(samples)) if samples else 0.0

    def samples_from_onset(self, after, seconds):
        start = self.onset(int(after * AUDIO_RATE))
        end = start + int(seconds * AUDIO_RATE)
        self.wait_sound(end)
        return start / AUDIO_RATE, self.read_sound(start, end)


# The canvas's pixels as RGB, base64: read in one task, so that they all belong to one frame.
READ_CANVAS = """
const data = Module.canvas.getContext('2d').getImageData(0, 0, 600, 400).data;
const rgb = new Uint8Array(600 * 400 * 3);
for (let i = 0, j = 0; i < data.length; i += 4, j += 3) {
    rgb[j] = data[i]; rgb[j + 1] = data[i + 1]; rgb[j + 2] = data[i + 2];
}
let text = '';
for (let i = 0; i < rgb.length; i += 0x8000) text += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));
return btoa(text);
"""


def jpeg_as_shown(path):
    """The JPEG decoded by libjpeg-turbo (djpeg, its default islow DCT and fancy upsampling), as the game shows
    it: each pixel truncated to RGB565 and widened back."""
    ppm = subprocess.run(["djpeg", "-pnm", path], capture_output=True, check=True).stdout
    header_end = 0
    for _ in range(4):
        while ppm[header_end:header_end + 1].isspace():
            header_end += 1
        while not ppm[header_end:header_end + 1].isspace():
            header_end += 1
    rgb = ppm[header_end + 1:]
    shown = bytearray()
    for i in range(0, len(rgb), 3):
        shown += bytes(widen_565(rgb[i], rgb[i + 1], rgb[i + 2]))
    return bytes(shown)


def expect_rising(samples, what):
    """The scroll-in over the samples: a pixel a presented frame, at 40 to 62 pixels a second."""
    rising = [s for s in samples if 0 < s.y < HEIGHT]
    expect(len(rising) >= 30, f"{what}: the picture rises", f"{len(rising)} samples of it between y = 400 and 0")
    steps = [(a, b) for a, b in zip(rising, rising[1:]) if b.shown != a.shown]
    wrong = [(a, b) for a, b in steps if a.y - b.y != b.shown - a.shown]
    expect(not wrong, f"{what}: one pixel each frame the game presents",
           f"{len(steps)} steps" + (f"; wrong: {wrong[:3]}" if wrong else ""))
    first, last = rising[0], rising[-1]
    pace = (first.y - last.y) / ((last.time - first.time) / 1000)
    expect(last.time - first.time >= 750 and 40 <= pace <= 62, f"{what}: at 60 frames a second",
           f"{first.y - last.y} px in {(last.time - first.time) / 1000:.2f} s: {pace:.1f} px/s")


def expect_blinking(samples):
    """The prompt's runs of frames hidden and shown: each change comes with the frame the canvas shows."""
    changes = []
    for a, b in zip(samples, samples[1:]):
        shown_a, shown_b = (a.prompt >= TEXT_SHOWN), (b.prompt >= TEXT_SHOWN)
        if (a.prompt == 0 or shown_a) and (b.prompt == 0 or shown_b) and shown_a != shown_b:
            changes.append((b.shown, shown_b))
    runs = [(c2[0] - c1[0], c1[1]) for c1, c2 in zip(changes, changes[1:])]
    hidden = {length for length, shown in runs if not shown}
    shown = {length for length, shown in runs if shown}
    expect(hidden == {PROMPT_HIDDEN_FRAMES} and shown == {PROMPT_SHOWN_FRAMES},
           f"the prompt blinks {PROMPT_HIDDEN_FRAMES} frames hidden, {PROMPT_SHOWN_FRAMES} shown",
           f"runs of frames hidden {sorted(hidden)}, shown {sorted(shown)} ({len(runs)} runs seen whole)")


def page_at_failure(browser):
    """What a failure keeps of the page (evidence.py): a screenshot of it and the browser's console."""
    kept = {}
    try:
        shot = browser.driver.execute_cdp_cmd("Page.captureScreenshot", {"format": "png"})
        kept["page-at-failure.png"] = base64.b64decode(shot["data"])
        console = browser.driver.get_log("browser")
        kept["browser-console.txt"] = "".join(
            f"{entry.get('timestamp')} {entry.get('level')} {entry.get('message')}\n" for entry in console)
    except WebDriverException as error:
        kept["browser-console.txt"] = f"(the browser could not be read: {error.msg})\n"
    return kept
