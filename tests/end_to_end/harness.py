"""What every end-to-end case of the player shares, whatever desktop it runs on: the game's size, texts, blink and
sound as the cases read them; one way to wait, to fail and to say what passed; a look at the game in its own
pixels; the processes a case starts, stopped in reverse; the cases, each tagged with the systems it applies to;
and the one report of a failed case, which keeps its evidence (evidence.py).

The desktops' own parts stand beside it: player_test.py (X11 under Xvfb with a window manager, and Wine there),
wayland_test.py (sway and weston), mutter_test.py (GNOME's mutter), kwin_test.py (KDE's KWin),
web_player_test.py (headless Chromium and Firefox); fault_test.py runs its faults on player_test.py's X11
desktop.
"""
import argparse
import fractions
import os
import select
import selectors
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import traceback

import evidence
from kept_logs import keep_log

WIDTH, HEIGHT = 600, 400
CAPTION = "オルカデム(開発中)"
IMAGE_PATH = "画像/orukademuTitleBack01.jpg"
MUSIC_PATH = "音楽/orukademuOP.mp3"

# Text boxes (x, y, width, height) in game pixels: 16-pixel full-width characters.
PROMPT_BOX = (200, 240, 14 * 16, 16)     # ＣＬＩＣＫ　ＴＯ　ＳＴＡＲＴ
MENU_BOX = (200, 350, 10 * 16, 16)       # スタート　　リセット
GAME_OVER_BOX = (230, 200, 9 * 16, 16)   # ＧＡＭＥ　ＯＶＥＲ
PROMPT_CENTRE = (312, 248)

BLACK_LEVEL = 8        # a channel above this (of 255) is not black; the picture's top rows are 16 or more
WHITE_LEVEL = 230      # all three channels at least this: white text
TEXT_SHOWN = 100       # white pixels in a text box when its text is there
SOUNDING_RMS = 500     # the tune's one-second RMS is several thousand
SILENT_RMS = 5         # stopped music mixes to exact zeros

AUDIO_RATE = 44100
FRAME_BYTES = 2 * 2                     # signed 16-bit little-endian stereo
AUDIO_BYTES_PER_SECOND = AUDIO_RATE * FRAME_BYTES
AUDIO_LATENCY = 0.3                     # seconds between stopping a sound and silence in the file
SHOT_PAUSE = 0.05                       # between two polls
PROMPT_BLINK = 51 / 60                  # seconds of the prompt's blink: 25 frames hidden, 26 shown
PROMPT_HIDDEN_FRAMES, PROMPT_SHOWN_FRAMES = 25, 26


class Failure(Exception):
    pass


def say(message):
    print(f"ok: {message}", flush=True)


def expect(condition, claim, seen):
    """Passes with what was seen, or fails saying what was expected and what was seen instead."""
    if not condition:
        raise Failure(f"{claim}; saw {seen}")
    say(f"{claim}: {seen}")


def describe(values, keep=12):
    """The last few values seen, repeated runs folded, for a failure message."""
    folded = []
    for value in values:
        if folded and folded[-1][0] == value:
            folded[-1][1] += 1
        else:
            folded.append([value, 1])
    parts = [f"{value!r}" + (f" x{count}" if count > 1 else "") for value, count in folded[-keep:]]
    return ("... " if len(folded) > keep else "") + ", ".join(parts)


def wait_for(what, probe, accept, timeout=20.0, pause=SHOT_PAUSE):
    """Polls probe() until accept(value); returns the value and the last hundred seen before it."""
    deadline = time.monotonic() + timeout
    seen = []
    while True:
        value = probe()
        if accept(value):
            return value, seen
        seen = seen[-99:] + [value]
        if time.monotonic() > deadline:
            raise Failure(f"{what}: not within {timeout:g} s; last seen: {describe(seen)}")
        time.sleep(pause)


def run_bytes(command, env, timeout=20, check=True, input=None):
    try:
        result = subprocess.run(command, env=env, capture_output=True, timeout=timeout, input=input)
    except subprocess.TimeoutExpired:
        raise Failure(f"{' '.join(command)} did not finish within {timeout} s")
    if check and result.returncode != 0:
        raise Failure(f"{' '.join(command)} exited {result.returncode}: {result.stderr.decode(errors='replace')}")
    return result.stdout


def run(command, env, timeout=20, check=True, input=None):
    return run_bytes(command, env, timeout, check, input).decode("utf-8", errors="replace")


def read_text(path, what=None):
    """A file as text (a log, a process's output); where it cannot be read, what went wrong, after `what`."""
    try:
        with open(path, "rb") as file:
            return file.read().decode("utf-8", errors="replace")
    except OSError as error:
        return f"({what}: {error})" if what else f"({error})"


def keep_look(command, env, what):
    """A look that a failure keeps (evidence.py): the PPM the command writes, such as the whole screen's at a
    failure; nothing where it cannot be had."""
    try:
        ppm = subprocess.run(command, env=env, capture_output=True, timeout=20)
        if ppm.returncode == 0:
            look = Picture(ppm.stdout)
            evidence.look(look.width, look.height, look.rgb, what)
    except (subprocess.TimeoutExpired, Failure, ValueError, IndexError):
        pass


NOT_BLACK = bytes(0 if value <= BLACK_LEVEL else 1 for value in range(256))
NOT_ZERO = bytes(0 if value == 0 else 1 for value in range(256))


class Picture:
    """A look at the game, 8-bit RGB: in game pixels once folded (fold_blocks) or cut out of a larger look."""

    @classmethod
    def from_rgb(cls, width, height, rgb, exact=False):
        return cls(b"P6\n%d %d\n255\n" % (width, height) + bytes(rgb), exact)

    def __init__(self, ppm, exact=False):
        # Read back exactly, as a canvas is: black is 0, and a text's box has no blurred edge around it.
        self.exact = exact
        fields, position = [], 0
        while len(fields) < 4:
            while ppm[position:position + 1].isspace():
                position += 1
            if ppm[position:position + 1] == b"#":
                position = ppm.index(b"\n", position)
                continue
            end = position
            while not ppm[end:end + 1].isspace():
                end += 1
            fields.append(ppm[position:end])
            position = end
        if fields[0] != b"P6" or int(fields[3]) != 255:
            raise Failure(f"unexpected screenshot format {fields}")
        self.width, self.height = int(fields[1]), int(fields[2])
        self.rgb = ppm[position + 1:position + 1 + self.width * self.height * 3]
        if len(self.rgb) != self.width * self.height * 3:
            raise Failure(f"short screenshot: {len(self.rgb)} bytes for {self.width} x {self.height}")

    def __repr__(self):
        if (self.width, self.height) != (WIDTH, HEIGHT):
            return f"<picture {self.width} x {self.height}>"
        return (f"<picture y {self.picture_y()}, white pixels: prompt {self.white_in(PROMPT_BOX)}, "
                f"menu {self.white_in(MENU_BOX)}, game over {self.white_in(GAME_OVER_BOX)}>")

    def row(self, y, x0=0, x1=None):
        x1 = self.width if x1 is None else x1
        start = (y * self.width + x0) * 3
        return self.rgb[start:start + (x1 - x0) * 3]

    def fold_blocks(self, scale):
        """The picture with each scale x scale block of pixels as one pixel, and the top-left window pixel of the
        first block whose pixels are not all of one colour (None when every block is)."""
        width, height, step = self.width // scale, self.height // scale, 3 * scale
        folded = bytearray()
        uneven = None
        for y in range(0, height * scale, scale):
            top = self.row(y)
            small = bytearray(width * 3)
            for channel in range(3):
                small[channel::3] = top[channel::step]
            even = (all(top[3 * k + channel::step] == small[channel::3] for k in range(1, scale)
                        for channel in range(3))
                    and all(self.row(y + k) == top for k in range(1, scale)))
            if not even and uneven is None:
                uneven = next((x, y) for x in range(0, width * scale, scale)
                              if any(self.row(y + k, x, x + scale) != top[x * 3:x * 3 + 3] * scale
                                     for k in range(scale)))
            folded += small
        return Picture.from_rgb(width, height, folded, self.exact), uneven

    def fold_stretched(self, scale):
        """The picture at a fractional scale with each game pixel's block as one pixel (window column x shows game
        column x / scale rounded down, so that at 1.5 the blocks are 2 and 1 pixels across in turn, and so down),
        and how many window pixels differ from the colour of their block's top-left one."""
        ratio = fractions.Fraction(scale).limit_denominator(120)
        width = self.width * ratio.denominator // ratio.numerator
        height = self.height * ratio.denominator // ratio.numerator

        def start(g):  # the first window pixel of game pixel g
            return -(-g * ratio.numerator // ratio.denominator)
        columns = [x * ratio.denominator // ratio.numerator for x in range(self.width)]
        folded, off = bytearray(), 0
        for g in range(height):
            top = self.row(start(g))
            small = b"".join(top[3 * start(x):3 * start(x) + 3] for x in range(width))
            folded += small
            expected = b"".join(small[3 * x:3 * x + 3] for x in columns)
            for y in range(start(g), min(start(g + 1), self.height)):
                row = self.row(y)
                if row != expected:
                    off += sum(row[3 * x:3 * x + 3] != expected[3 * x:3 * x + 3] for x in range(self.width))
        return Picture.from_rgb(width, height, folded, self.exact), off

    def fold(self, scale):
        """In game pixels: every game pixel must show as a scale x scale block of one colour (at a fractional
        scale, as a block of whole pixels, some a pixel wider or taller: fold_stretched)."""
        if scale == 1:
            return self
        if scale != int(scale):
            folded, off = self.fold_stretched(scale)
            if off:
                raise Failure(f"every game pixel a block of one colour at scale {scale}, nothing blended: {off} of "
                              f"{self.width * self.height} window pixels off their block's colour; the picture "
                              f"then: {folded}")
            return folded
        scale = int(scale)
        folded, uneven = self.fold_blocks(scale)
        if uneven:
            x, y = uneven
            colours = {self.row(y + k, x, x + scale) for k in range(scale)}
            raise Failure(f"every game pixel a {scale} x {scale} block of one colour; the block at window "
                          f"pixel ({x}, {y}) has rows {[row.hex() for row in colours]}; the picture then: {folded}")
        return folded

    def crop(self, x0, y0, width, height):
        return Picture.from_rgb(width, height, b"".join(self.row(y, x0, x0 + width) for y in range(y0, y0 + height)),
                                self.exact)

    def picture_y(self):
        """The first row of which at least half is not black: the picture's top edge; the height if none."""
        for y in range(self.height):
            if self.width * 3 - self.row(y).translate(NOT_BLACK).count(b"\0") >= self.width // 2:
                return y
        return self.height

    def white_in(self, box):
        x0, y0, width, height = box
        count = 0
        for y in range(y0, y0 + height):
            row = self.row(y, x0, x0 + width)
            count += sum(1 for i in range(0, len(row), 3) if min(row[i:i + 3]) >= WHITE_LEVEL)
        return count

    def prompt_shown(self):
        return self.white_in(PROMPT_BOX) >= TEXT_SHOWN

    def prompt_hidden(self):
        return self.white_in(PROMPT_BOX) == 0

    def black(self):
        return self.lit_outside() == 0

    def lit_outside(self, box=None, margin=None):
        """Pixels that are not black outside the box (grown by a margin, of 2 unless the look is exact): all of
        them if there is no box. In an exact look, black is 0."""
        if box is None:
            box = (0, 0, 0, 0)
        margin = (0 if self.exact else 2) if margin is None else margin
        not_black = NOT_ZERO if self.exact else NOT_BLACK
        x0, y0 = max(box[0] - margin, 0), max(box[1] - margin, 0)
        x1, y1 = min(box[0] + box[2] + margin, self.width), min(box[1] + box[3] + margin, self.height)
        lit = 0
        for y in range(self.height):
            parts = [self.row(y, 0, x0), self.row(y, x1)] if y0 <= y < y1 and box[2] else [self.row(y)]
            lit += sum(len(part) - part.translate(not_black).count(b"\0") for part in parts)
        return lit


class Processes:
    """What a case starts in its work folder, each with its output in a file there; stopped in reverse."""

    def __init__(self, work):
        self.work = work
        self.processes = []

    def spawn(self, command, log_name, env, **options):
        log = open(os.path.join(self.work, log_name), "wb")
        stdout = options.pop("stdout", log)
        process = subprocess.Popen(command, stdout=stdout, stderr=log if stdout is not log else subprocess.STDOUT,
                                   stdin=options.pop("stdin", subprocess.DEVNULL), env=env, **options)
        log.close()
        self.processes.append(process)
        return process

    def start_xvfb(self, screen, depth, env, log_name="xvfb.log", prefix=()):
        """An X server of the case's own (through prefix, such as setpriv), which says its display number once it
        listens: the display's name. -noreset: the server would otherwise reset whenever its last client leaves (a
        probe such as xprop or xdotool) and close a client still halfway through connecting."""
        read_end, write_end = os.pipe()
        xvfb = self.spawn([*prefix, "Xvfb", "-displayfd", str(write_end), "-screen", "0",
                           f"{screen[0]}x{screen[1]}x{depth}", "-nolisten", "tcp", "-noreset"], log_name, env=env,
                          pass_fds=(write_end,))
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n") and time.monotonic() < deadline and xvfb.poll() is None:
            if select.select([read_end], [], [], 0.1)[0]:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
        os.close(read_end)
        if not number.strip().isdigit():
            raise Failure(f"Xvfb gave no display number: {self.read(log_name)}")
        return ":" + number.decode().strip()

    def read(self, name):
        return read_text(os.path.join(self.work, name))

    def game_output(self, printed):
        """What the game printed (bytes), without what the desktop's own tools printed beside it."""
        return printed

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()


class ConnectionProxy:
    """A socket of the case's own in front of a server's (a Unix socket's address), through which every connection
    to it goes, on a thread of the proxy's own. The desktop's kind says how a connection is taken (accept(), with
    connect_server() for its other end) and how its bytes are passed on (pass_on(key), whose data is the pair's);
    both run under the lock, as forward(cut) does, which from the next connection on counts anew and, with cut =
    (K, M), cuts connection K (0 the first to come) after its first M bytes (cut_bytes)."""

    def __init__(self, server):
        self.server = server
        self.lock = threading.Lock()
        self.selector = selectors.DefaultSelector()
        self.wake_read, self.wake_write = socket.socketpair()
        self.selector.register(self.wake_read, selectors.EVENT_READ)

    def start(self):
        self.forward()
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def connect_server(self):
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        server.connect(self.server)
        return server

    def cut_bytes(self, number, data):
        """What of data connection `number` passes on, and whether the cut comes with it."""
        cut = self.cut_at is not None and self.cut_at[0] == number and \
            self.carried[number] + len(data) >= self.cut_at[1]
        return (data[:self.cut_at[1] - self.carried[number]] if cut else data), cut

    def serve(self):
        while True:
            for key, _ in self.selector.select():
                if key.fileobj is self.wake_read:
                    return
                if key.fileobj.fileno() < 0:
                    continue  # closed by an earlier one of these
                with self.lock:
                    if key.fileobj is self.listener:
                        self.accept()
                    else:
                        self.pass_on(key)

    def cut_came(self):
        with self.lock:
            return self.cut_done

    def stop(self):
        self.wake_write.send(b"x")
        self.thread.join(10)
        for key in list(self.selector.get_map().values()):
            key.fileobj.close()
        self.wake_write.close()


# The systems a case may apply to.
X11, WINE, WINE_FULL_SCREEN, SWAY, WESTON, CHROMIUM, FIREFOX = ("x11", "wine", "wine_full_screen", "sway", "weston",
                                                           "chromium", "firefox")
KWIN = "kwin"
MUTTER = "mutter"


class Cases:
    """The cases by system: each a function and the data it is run with, under its ctest name's last part."""

    def __init__(self):
        self.by_system = {}

    def case(self, name, systems, **data):
        """A decorator: the function is case `name` on each of the systems, with data."""
        def register(function):
            for system in systems:
                self.by_system.setdefault(system, {})[name] = (function, data)
            return function
        return register

    def add(self, name, systems, function, **data):
        self.case(name, systems, **data)(function)

    def names(self, *systems):
        """The cases' names on any of the systems, in the order they were registered (case decorators stacked on
        one function register bottom up: that order is kept)."""
        names = []
        for system in systems:
            names += [name for name in self.by_system.get(system, {}) if name not in names]
        return names

    def find(self, system, name):
        """The function and a copy of its data; None if the case does not apply to the system."""
        found = self.by_system.get(system, {}).get(name)
        return found and (found[0], dict(found[1]))


CASES = Cases()
case = CASES.case


def run_case(test, name, body, stop, at_failure=lambda: None, report=lambda: None, files=lambda: []):
    """Runs case `name` as its ctest test `test`: body() does it; stop() ends what it started, always. On a failure
    (a Failure, or anything else the case did not expect), at_failure() looks at what is still running (into the
    looks kept, and prints) and returns texts to keep ({name: str or bytes}, or None); once all is stopped,
    report() prints what the case saw of the game and its desktop, and the failure's folder (evidence.py) keeps
    the looks, the texts and files() (paths, or (path, name)). The exit code: 0 passed, 1 failed."""
    evidence.start()
    failed, what, kept = True, None, {}
    try:
        body()
        failed = False
        print(f"{name}: passed", flush=True)
        return 0
    except Failure as failure:
        what = f"FAILED: {failure}"
        print(what, flush=True)
        return 1
    finally:
        if failed:
            kept = _quietly(at_failure) or {}
        stop()
        if failed:
            _quietly(report)
            evidence.keep(test, what or traceback.format_exc(), _quietly(files) or [], kept)


def _quietly(call):
    """What a failure's report reads, as far as it can: a part that cannot be read does not hide the rest."""
    try:
        return call()
    except Exception as error:  # the report of a failure must not fail itself
        print(f"(not read for the report: {error!r})", file=sys.stderr, flush=True)
        return None


def run_game_case(test, name, desktop, body, game):
    """run_case for a case of the game as a process on a desktop (X11, Wine, sway): game() is the game once there
    is one, else None. A failure's report says where the game was and how it stood, its Log.txt and output, and
    the desktop's own (its look_at_failure() and print_output()); its folder keeps the work folder's logs and
    Log.txt."""
    state = []

    def at_failure():
        if game() is not None and game().process is not None:
            state.append("running" if game().running() else f"ended with {game().process.returncode}")
        desktop.look_at_failure()

    def report():
        if game() is not None:
            if game().last_y is not None:
                print(f"the last picture y seen: {game().last_y}")
            if state:
                print(f"the game was {state[0]} at the failure")
            print("Log.txt (the game stopped after the failure):\n" + game().log().replace("\r\n", "\n"))
            # The last of it: a case's protocol trace (WAYLAND_DEBUG) may be there too.
            output = desktop.read("game.out")
            print("the game's output:\n" + (output[-desktop.OUTPUT_SHOWN:] if desktop.OUTPUT_SHOWN else output))
        desktop.print_output()

    def files():
        return evidence.work_files(desktop.work) + ([(game().log_path, "Log.txt")] if game() is not None else [])

    def stop():
        desktop.stop()
        keep_log(name, game())
    return run_case(test, name, body, stop, at_failure, report, files)


def parse_desktop_arguments(doc, helpers, close_helper, cases, required):
    """The command line of a desktop's script (wayland_test.py, kwin_test.py, mutter_test.py): --game, --assets,
    the helpers of the desktop's own ((option, help) pairs), --close-helper (its help says why it goes unused),
    --list (which prints the cases and ends) and one of the cases, with each option of `required`; the parser too,
    for its errors."""
    parser = argparse.ArgumentParser(description=doc.split("\n\n")[0])
    parser.add_argument("--game")
    parser.add_argument("--assets")
    for option, text in helpers:
        parser.add_argument(option, help=text)
    parser.add_argument("--close-helper", help=close_helper)
    parser.add_argument("--list", action="store_true")
    parser.add_argument("case", nargs="?")
    arguments = parser.parse_args()
    if arguments.list:
        print("\n".join(cases))
        sys.exit(0)
    given = all(getattr(arguments, option[2:].replace("-", "_")) for option in required)
    if arguments.case not in cases or not given:
        parser.error(f"give {', '.join(required)} and one of: {', '.join(cases)}")
    return parser, arguments


def run_desktop_script(prefix, case, tools, case_main):
    """A desktop script's case, run by case_main(work) in a work folder of its own (removed after it), which is
    left out (exit code 77) where a tool it needs is not installed. Stopped from outside (ctest's timeout), it
    ends what it started all the same."""
    for tool in tools:
        if not shutil.which(tool):
            print(f"skipped: {tool} is not installed (tools/install-deps.sh test installs it)")
            return 77
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    work = tempfile.mkdtemp(prefix=f"{prefix}-{case}-")
    try:
        return case_main(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
