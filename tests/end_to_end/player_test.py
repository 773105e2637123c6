#!/usr/bin/env python3
"""The built game as a player meets it: on an X server of its own (Xvfb) under a real window manager (openbox;
metacity for a second look at the title bar),
the mouse moved and pressed through xdotool, the screen read back as screenshots of the client area and the
sound as SDL's disk audio driver writes it.

Usage: player_test.py --game BIN --assets DIR --close-helper BIN [--warp-helper BIN] CASE
       player_test.py --game orukademu.exe --wine-template PREFIX --assets DIR --close-helper BIN
                      [--full-screen-game orukademu_full_screen.exe] [--shots DIR] CASE
       player_test.py --list [--windows]

With --wine-template the game is the Windows build, run by Wine in a copy of that prefix (a wineserver of
the case's own), its sound played through Wine's ALSA driver into ALSA's file plugin, which writes it into the
same raw file SDL's disk driver writes on Linux on its way to a PulseAudio null sink of the case's own, the
clock that paces it. The full-screen cases (Windows only) run
--full-screen-game, the same game built to ask for full screen: their screenshots are of the whole screen,
checked black around the frame and cut down to it; with --shots they are also saved there as PNG files for a
person to look at.

Every case starts its own display, window manager, lock folder and copy of the assets, so cases can run side
by side. A case may put Xft.dpi into the display's X resources (as xrdb does on a HiDPI desktop) on a larger
screen: the game then shows each of its pixels as an N x N block, which every screenshot checks and folds back
to one pixel, so that the same checks read the game's 600 x 400 pixels at any scale. Waits poll for what the player would see, with generous deadlines; nothing is judged by how fast it
came, except the scroll's pace (between 40 and 62 pixels a second: one pixel per frame at 60 Hz, never faster).
"""
import argparse
import array
import ctypes
import math
import os
import re
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import evidence
from harness import (AUDIO_BYTES_PER_SECOND, AUDIO_LATENCY, AUDIO_RATE, CAPTION, FRAME_BYTES, GAME_OVER_BOX,
                     HEIGHT, IMAGE_PATH, MENU_BOX, MUSIC_PATH, PROMPT_BLINK, PROMPT_BOX, PROMPT_CENTRE, SHOT_PAUSE,
                     SILENT_RMS, SOUNDING_RMS, SWAY, TEXT_SHOWN, WIDTH, WINE, WINE_FULL_SCREEN, X11, CASES, Failure,
                     Picture, Processes, case, describe, expect, read_text, run, run_bytes, run_game_case, say, wait_for)

SCREEN_WIDTH, SCREEN_HEIGHT = 1024, 768
SCALED_SCREEN = (1920, 1080)  # the screen of a desktop that asks for a larger scale


def sink_latency(env):
    """How far ahead of the clock the null sink has taken its streams' samples, in microseconds, or None."""
    found = re.search(r"Latency: (\d+) usec", run(["pactl", "list", "sinks"], env, check=False))
    return int(found.group(1)) if found else None


class Desktop(Processes):
    """An X display of its own with a window manager (openbox, or metacity as a second one) managing it, and
    every process a case starts there."""

    def __init__(self, work, window_manager="openbox", screen=(SCREEN_WIDTH, SCREEN_HEIGHT), depth=24,
                 wine_template=None):
        super().__init__(work)
        self.wine_prefix = None
        self.window_manager_name = window_manager
        self.screen = screen
        self.depth = depth
        self.env = dict(os.environ)
        # Nothing of the user's own desktop: its scale neither.
        for name in ("WAYLAND_DISPLAY", "SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE", "SDL_VIDEODRIVER", "GDK_SCALE",
                     "ORUKADEMU_SCALE"):
            self.env.pop(name, None)
        runtime = os.path.join(work, "runtime")
        os.mkdir(runtime, 0o700)
        self.env.update(XDG_RUNTIME_DIR=runtime, XDG_CACHE_HOME=os.path.join(work, "cache"), LC_ALL="C.UTF-8")
        if wine_template:
            # A prefix and so a wineserver of the case's own: cases that shared one would see each other's
            # windows, and the second copy's check would find the other case's game.
            self.wine_prefix = os.path.join(work, "wine")
            shutil.copytree(wine_template, self.wine_prefix, symlinks=True)
            home = os.path.join(work, "home")
            os.mkdir(home)
            # Wine's own errors (err:, not its fixme notes) go to the game's output, which a failure keeps.
            self.env.update(WINEPREFIX=self.wine_prefix, WINEDEBUG="fixme-all", HOME=home,
                            PULSE_SERVER="unix:" + os.path.join(work, "no-sound-server"))

    def spawn(self, command, log_name, **options):
        return super().spawn(command, log_name, options.pop("env", self.env), **options)

    def start(self):
        # The window manager too would be closed halfway through connecting, were the server to reset.
        self.env["DISPLAY"] = self.start_xvfb(self.screen, self.depth, self.env)
        config = os.path.join(self.work, "config")
        if self.window_manager_name == "metacity":
            self.start_metacity(config)
            return
        # openbox as installed, whatever the user running the tests has configured for it. It names itself on
        # the root window before it handles any window's request to be shown, and a window that asks meanwhile
        # is never shown at all; what --startup runs comes once openbox is running.
        running = os.path.join(self.work, "openbox-running")
        self.spawn(["openbox", "--sm-disable", "--startup", "touch " + shlex.quote(running)], "openbox.log",
                   env=dict(self.env, XDG_CONFIG_HOME=config))
        wait_for("openbox running", lambda: os.path.exists(running), bool, 30)
        wait_for("openbox managing the display", self.window_manager, lambda name: "Openbox" in name, 30)

    def start_metacity(self, config):
        # metacity with its settings in a file of the case's own, whose title bars offer minimise, maximise and
        # close where a window allows them (its default layout has only close). It names itself on the root
        # window once it has taken the display over and manages every window mapped from then on.
        settings = os.path.join(config, "glib-2.0", "settings")
        os.makedirs(settings)
        with open(os.path.join(settings, "keyfile"), "w") as file:
            file.write("[org/gnome/desktop/wm/preferences]\nbutton-layout=':minimize,maximize,close'\n")
        self.spawn(["metacity", "--sm-disable", "--compositor=none"], "metacity.log",
                   env=dict(self.env, XDG_CONFIG_HOME=config, GSETTINGS_BACKEND="keyfile"))
        wait_for("metacity managing the display", self.window_manager, lambda name: "Metacity" in name, 30)

    def set_wine_dpi(self, dpi):
        """Sets the DPI of Wine's screen in the case's prefix (HKCU\\Control Panel\\Desktop LogPixels), as the
        display settings of a HiDPI Windows desktop do; before Wine starts, which reads it then."""
        path = os.path.join(self.wine_prefix, "user.reg")
        with open(path, encoding="utf-8") as file:
            lines = file.read().split("\n")
        at = next(index for index, line in enumerate(lines) if line.startswith("[Control Panel\\\\Desktop]"))
        while lines[at + 1].startswith("#"):
            at += 1
        lines.insert(at + 1, '"LogPixels"=dword:%08x' % int(dpi))
        with open(path, "w", encoding="utf-8") as file:
            file.write("\n".join(lines))

    def merge_resources(self, lines):
        """Merges lines such as "Xft.dpi: 192" into the display's X resources, as a desktop's settings do."""
        run(["xrdb", "-nocpp", "-merge"], self.env, input=lines.encode())
        query = run(["xrdb", "-query"], self.env)
        for line in lines.splitlines():
            name, _, value = line.partition(":")
            if f"{name.strip()}:\t{value.strip()}" not in query.splitlines():
                raise Failure(f"{line!r} not in the X resources after xrdb -merge: {query!r}")

    def window_manager(self):
        check = run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], self.env, check=False)
        if "window id #" not in check:
            return ""
        return run(["xprop", "-id", check.split("#")[-1].strip(), "_NET_WM_NAME"], self.env, check=False)

    def xdotool(self, *arguments):
        return run(["xdotool", *map(str, arguments)], self.env)

    def active_window(self):
        return run(["xdotool", "getactivewindow"], self.env, check=False).strip()

    def start_sound_capture(self, capture):
        """A sound device for Wine's ALSA driver that writes every frame the game hands it into `capture` (signed
        16-bit stereo at 44.1 kHz, as SDL's disk driver writes on Linux) and takes them at a clock's pace: ALSA's
        file plugin, which keeps all that is written through it, in front of a PulseAudio null sink of the case's
        own. So the file is the sound as the game gave it, whatever the sink does with it later: when Wine's
        feeding falls behind, the sink plays silence and rewinds, and a recording of its monitor would show that
        silence and then lose the samples the rewind took back. A silent stream keeps the sink running with a
        short latency: an idle null sink runs up to two seconds ahead of the clock and would take the game's
        first samples that much later."""
        socket = os.path.join(self.work, "pulse.socket")
        sound_env = dict(self.env, PULSE_SERVER="unix:" + socket)
        self.spawn(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                    "-F", "/dev/null", f"--load=module-native-protocol-unix socket={socket} auth-anonymous=1",
                    "--load=module-null-sink sink_name=capture rate=44100"], "pulseaudio.log", env=sound_env)
        wait_for("the sound server", lambda: subprocess.run(["pactl", "info"], env=sound_env,
                                                            capture_output=True).returncode, lambda c: c == 0, 30)
        self.spawn(["pacat", "--playback", "--device=capture", "--format=s16le", "--rate=44100", "--channels=2",
                    "--raw", "--latency-msec=20", "/dev/zero"], "pacat.log", env=sound_env)
        wait_for("the null sink caught up with the clock (its latency under 50 ms)", lambda: sink_latency(sound_env),
                 lambda usec: usec is not None and usec < 50000, 30)
        # The game's own ALSA default; PULSE_SERVER stays at no server, so that ALSA's PulseAudio hook (which
        # makes the default PulseAudio's own wherever a server answers) leaves it alone.
        with open(os.path.join(self.env["HOME"], ".asoundrc"), "w") as config:
            config.write(f'pcm.!default {{\n  type file\n  slave.pcm {{ type pulse; server "unix:{socket}" }}\n'
                         f'  file "{capture}"\n  format raw\n}}\n')
        open(capture, "wb").close()  # grows from the moment the game opens its sound device

    OUTPUT_SHOWN = None  # how much of the game's output a failure prints: all of it

    def look_at_failure(self):
        """The whole screen as it is at a failure, into the looks that the failure keeps (evidence.py)."""
        if self.env.get("DISPLAY") in (None, os.environ.get("DISPLAY")):
            return
        try:
            ppm = subprocess.run(["import", "-display", self.env["DISPLAY"], "-window", "root", "-depth", "8",
                                  "ppm:-"], env=self.env, capture_output=True, timeout=20)
            if ppm.returncode == 0:
                screen = Picture(ppm.stdout)
                evidence.look(screen.width, screen.height, screen.rgb, "screen-at-failure")
        except (subprocess.TimeoutExpired, Failure, ValueError, IndexError):
            pass

    def print_output(self):
        name = self.window_manager_name
        print(f"{name}'s output:\n" + self.read(f"{name}.log"), flush=True)

    def stop(self):
        if self.wine_prefix:
            subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True, timeout=30)
        super().stop()


class Game:
    """The game on a desktop: its window, its screen, its sound and its log."""

    def __init__(self, desktop, game_binary, close_helper, assets, layout="assets", audio="disk", scale=1, env=None,
                 frame_at=None):
        self.desktop = desktop
        self.scale = scale  # window pixels across (and down) that show one game pixel
        # Full screen: the window covers the screen and the frame's top-left corner is here in it.
        self.full_screen = frame_at is not None
        self.frame_at = frame_at or (0, 0)
        self.binary = game_binary
        self.close_helper = close_helper
        root = os.path.join(desktop.work, "folder")
        os.mkdir(root)
        self.folder = root
        no_log = shutil.ignore_patterns("Log.txt")
        if layout == "assets":  # a copy of the assets folder
            shutil.copytree(assets, root, dirs_exist_ok=True, ignore=no_log)
        elif layout == "elsewhere":  # the folder above that copy, which has no 画像 and 音楽 of its own
            shutil.copytree(assets, os.path.join(root, "assets"), ignore=no_log)
        # "empty": nothing at all
        self.log_path = os.path.join(self.folder, "Log.txt")
        self.env = dict(desktop.env)
        self.audio_path = None
        self.prefix = []  # what the game is started through, such as setpriv to run it as another user
        if desktop.wine_prefix:
            self.prefix = ["wine"]
            if audio == "disk":
                self.audio_path = os.path.join(desktop.work, "sound.raw")
                desktop.start_sound_capture(self.audio_path)
                # Wine's ALSA driver rather than its PulseAudio one, which finds no server anyway.
                self.env.update(WINEDLLOVERRIDES="winepulse.drv=d")
            # Otherwise no sound server runs and ALSA has no card: no sound device.
        elif audio == "disk":
            self.audio_path = os.path.join(desktop.work, "sound.raw")
            self.env.update(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=self.audio_path)
        else:
            self.env.update(SDL_AUDIODRIVER=audio)
        self.env.update(env or {})
        self.process = None
        self.window = None
        self.last_y = None
        self.case_name = "game"
        self.dpi = None  # the desktop's DPI where the case sets one
        self.warp_helper = None  # moves the pointer with XWarpPointer (--warp-helper)
        self.shots_folder = None  # where save_shot puts its PNG files (--shots); nowhere when None

    # Running.
    def start(self):
        self.started_at = time.monotonic()
        self.process = self.desktop.spawn(self.prefix + [self.binary], "game.out", cwd=self.folder, env=self.env)
        self.window, _ = wait_for("the game's window", self.find_window, bool, 30, 0.1)
        return self

    def find_window(self):
        if self.process.poll() is not None:
            raise Failure(f"the game ended with {self.process.returncode} before showing a window")
        if self.desktop.wine_prefix:
            # Wine's windows carry the Windows program's own pid; its desktop has no other visible window.
            found = run(["xdotool", "search", "--onlyvisible", "--name", "^" + re.escape(CAPTION) + "$"], self.env,
                        check=False).split()
            return found[-1] if found else None
        found = run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid)], self.env,
                    check=False).split()
        return found[-1] if found else None

    def wait_exit(self, timeout=20):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the game was still running {timeout} s later")

    def running(self):
        return self.process.poll() is None

    def log(self):
        return read_text(self.log_path, "no Log.txt")

    # The screen.
    def shot(self):
        """A screenshot of the whole client area, in game pixels; while the window is not shown whole (as while
        openbox restores it from minimised), a later one. At a scale, every game pixel must show as a block of
        window pixels of one colour. Full screen, the frame cut out of the screen."""
        if self.full_screen:
            return self.screen_and_frame()[1]
        return self.fold(self.window_shot())

    def screen_shot(self):
        """Full screen: the whole window, which is the whole screen."""
        return self.window_shot(self.desktop.screen)

    def screen_and_frame(self):
        """Full screen: a screenshot of the whole screen, and the frame in it in game pixels."""
        screen = self.screen_shot()
        return screen, self.fold(screen.crop(*self.frame_at, WIDTH * self.scale, HEIGHT * self.scale))

    def lit_around_frame(self, screen):
        """Full screen: the pixels of a screenshot of the whole screen that are not black around the frame."""
        return screen.lit_outside((*self.frame_at, WIDTH * self.scale, HEIGHT * self.scale), margin=0)

    def save_shot(self, name, picture):
        """With --shots, the screenshot as a PNG file there, named after the case and the moment."""
        if not self.shots_folder:
            return
        os.makedirs(self.shots_folder, exist_ok=True)
        path = os.path.join(self.shots_folder, f"{self.case_name}-{name}.png")
        ppm = b"P6\n%d %d\n255\n" % (picture.width, picture.height) + picture.rgb
        run_bytes(["convert", "ppm:-", path], self.env, input=ppm)
        say(f"screenshot saved: {path}")

    def window_shot(self, size=None):
        size = size or (WIDTH * self.scale, HEIGHT * self.scale)

        def take():
            ppm = subprocess.run(["import", "-display", self.env["DISPLAY"], "-window", self.window, "-depth",
                                  "8", "ppm:-"], env=self.env, capture_output=True, timeout=20)
            if ppm.returncode != 0:
                return ppm.stderr.decode(errors="replace").strip()
            picture = Picture(ppm.stdout)
            evidence.look(picture.width, picture.height, picture.rgb, "window")
            return picture
        picture, _ = wait_for("a screenshot of the whole client area", take,
                              lambda p: isinstance(p, Picture) and (p.width, p.height) == size, 10)
        return picture

    def fold(self, picture):
        return picture.fold(self.scale)

    def y(self):
        self.last_y = self.shot().picture_y()
        return self.last_y

    def wait_y(self, what, accept, timeout=30):
        return wait_for(what, self.y, accept, timeout)

    # The mouse, in window pixels (game pixels times the scale); each press is held as a hand does.
    def window_pixel(self, x, y):
        """The window pixel at the top-left of game pixel (x, y)."""
        return self.frame_at[0] + x * self.scale, self.frame_at[1] + y * self.scale

    def move(self, x, y):
        self.desktop.xdotool("mousemove", "--window", self.window, x, y)

    def click(self, x, y):
        self.desktop.xdotool("mousemove", "--window", self.window, x, y, "mousedown", 1, "sleep", 0.1,
                             "mouseup", 1)

    # The pointer moved the ways other programs and devices move it, and the left button alone, as XTEST
    # presses it (an input device's press, with raw input events).
    def screen_pixel(self, x, y):
        """The screen pixel at window pixel (x, y), where the window is now."""
        left, top, _, _ = client_geometry(self.env, self.window)
        return left + x, top + y

    def warp(self, x, y):
        """XWarpPointer to window pixel (x, y), as another program moves the pointer: no raw input events."""
        if not self.warp_helper:
            raise Failure("this case needs --warp-helper")
        run([self.warp_helper, *map(str, self.screen_pixel(x, y))], self.env)

    def device_move(self, dx, dy):
        """The pointer moved by (dx, dy) as a mouse moves it: XTEST's relative motion, with raw input events."""
        self.desktop.xdotool("mousemove_relative", "--", dx, dy)

    def press(self):
        self.desktop.xdotool("mousedown", 1)
        time.sleep(0.1)  # held as a hand holds it, for several frames

    def release(self):
        self.desktop.xdotool("mouseup", 1)

    def pointer(self):
        """Where the pointer is in window pixels, as the X server has it."""
        found = re.match(r"x:(-?\d+) y:(-?\d+)", run(["xdotool", "getmouselocation"], self.env))
        left, top, _, _ = client_geometry(self.env, self.window)
        return int(found.group(1)) - left, int(found.group(2)) - top

    def click_and_see_jump(self, x, y):
        """Clicks during the scroll-in and waits for the picture to stand at the top: the last picture y seen
        before it, which stays high if the picture jumped there rather than scrolled."""
        before = self.y()
        self.click(x, y)
        _, seen = self.wait_y("the picture at y = 0 after the click", lambda y: y == 0)
        last = ([before] + [y for y in seen if y != 0])[-1]
        if last < 100:
            raise Failure(f"the picture jumping to the top at the click; saw it scroll there: y = {before} "
                          f"before the click, then {describe(seen)}")
        return last

    def focus(self):
        self.desktop.xdotool("windowactivate", "--sync", self.window)

    def wm_state(self):
        return run(["xprop", "-id", self.window, "WM_STATE"], self.env, check=False)

    # The sound, as the disk driver wrote it: the file's length is the sound device's clock.
    def audio_now(self):
        try:
            return os.path.getsize(self.audio_path) / AUDIO_BYTES_PER_SECOND
        except OSError:
            return 0.0

    def read_frames(self, first, end=None):
        """The samples of frames first to end (a frame is a left and a right sample), as far as they are written."""
        with open(self.audio_path, "rb") as file:
            file.seek(first * FRAME_BYTES)
            data = file.read() if end is None else file.read((end - first) * FRAME_BYTES)
        samples = array.array("h")
        samples.frombytes(data[:len(data) // FRAME_BYTES * FRAME_BYTES])
        if sys.byteorder != "little":
            samples.byteswap()
        return samples

    def read_samples(self, start, end=None):
        return self.read_frames(int(max(start, 0.0) * AUDIO_RATE), None if end is None else int(end * AUDIO_RATE))

    def rms(self, start, end):
        """RMS of the samples written from start to end seconds, waiting until they are there."""
        wait_for(f"{end:.2f} s of sound in the file", self.audio_now, lambda now: now >= end, 30 + end - start)
        samples = self.read_samples(start, end)
        return math.sqrt(sum(sample * sample for sample in samples) / max(len(samples), 1))

    def samples_from_onset(self, after, seconds):
        """The first sound at or after `after` seconds of sound: where it begins (in seconds), and `seconds` of
        it. Counted in whole frames from the onset on, so that two onsets of one sound give the same samples."""
        after_frame = int(after * AUDIO_RATE)

        def onset():
            samples = self.read_frames(after_frame)
            first = next((i for i, sample in enumerate(samples) if sample != 0), None)
            return None if first is None else after_frame + first // 2
        start, _ = wait_for(f"sound after {after:.2f} s of sound", onset, lambda start: start is not None, 30)
        end = start + int(seconds * AUDIO_RATE)
        wait_for(f"{end / AUDIO_RATE:.2f} s of sound in the file", self.audio_now,
                 lambda now: now * AUDIO_RATE >= end, 30 + seconds)
        return start / AUDIO_RATE, self.read_frames(start, end)


def music_sounds(game, start, end, what):
    level = game.rms(start, end)
    expect(level > SOUNDING_RMS, f"{what}: the music sounds",
           f"RMS {level:.0f} from {start:.2f} to {end:.2f} s of sound")


def music_silent(game, start, end, what):
    level = game.rms(start, end)
    expect(level < SILENT_RMS, f"{what}: silence", f"RMS {level:.1f} from {start:.2f} to {end:.2f} s of sound")


def client_geometry(env, window):
    """Where the client area is on the screen and how large: x, y, width, height."""
    info = run(["xwininfo", "-id", window], env)
    fields = {}
    for line in info.splitlines():
        key, _, value = line.strip().partition(":")
        fields[key] = value.strip()
    return (int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]), int(fields["Width"]),
            int(fields["Height"]))


def frame_extents(env, window):
    """The window manager's frame around the client area: left, right, top, bottom; None before it says."""
    text = run(["xprop", "-id", window, "_NET_FRAME_EXTENTS"], env, check=False)
    values = text.split("=")[-1].split(",") if "=" in text else []
    return tuple(int(value) for value in values) if len(values) == 4 else None


class XClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XPropertyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("atom", ctypes.c_ulong)]


def window_manager_round_trip(env, timeout=20.0):
    """Waits until the window manager has handled every event it had before now, and the X server has carried
    out what it asked for meanwhile (it asks in order): a window of our own, never mapped, asks for its frame
    extents (_NET_REQUEST_FRAME_EXTENTS), which the window manager answers after all that came before, and what it
    drew in answer to those is on the screen by then. openbox says it focused a window (_NET_ACTIVE_WINDOW)
    before it has drawn the frame anew: a screenshot taken at once had the frame of before, or half of each."""
    x = ctypes.CDLL("libX11.so.6")
    display_pointer, window_id = ctypes.c_void_p, ctypes.c_ulong
    x.XOpenDisplay.restype, x.XOpenDisplay.argtypes = display_pointer, [ctypes.c_char_p]
    x.XDefaultRootWindow.restype, x.XDefaultRootWindow.argtypes = window_id, [display_pointer]
    x.XCreateSimpleWindow.restype = window_id
    x.XCreateSimpleWindow.argtypes = ([display_pointer, window_id] + [ctypes.c_int] * 4
                                      + [ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong])
    x.XInternAtom.restype, x.XInternAtom.argtypes = ctypes.c_ulong, [display_pointer, ctypes.c_char_p, ctypes.c_int]
    x.XSelectInput.argtypes = [display_pointer, window_id, ctypes.c_long]
    x.XSendEvent.argtypes = [display_pointer, window_id, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x.XNextEvent.argtypes = [display_pointer, ctypes.c_void_p]
    for name in ("XPending", "XFlush", "XConnectionNumber", "XCloseDisplay"):
        getattr(x, name).argtypes = [display_pointer]
    display = x.XOpenDisplay(env["DISPLAY"].encode())
    if not display:
        raise Failure(f"cannot open display {env['DISPLAY']}")
    try:
        root = x.XDefaultRootWindow(display)
        window = x.XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0)
        extents = x.XInternAtom(display, b"_NET_FRAME_EXTENTS", 0)
        x.XSelectInput(display, window, 1 << 22)  # PropertyChangeMask
        request = XClientMessage(type=33, window=window, format=32,  # ClientMessage
                                 message_type=x.XInternAtom(display, b"_NET_REQUEST_FRAME_EXTENTS", 0))
        x.XSendEvent(display, root, 0, (1 << 19) | (1 << 20), ctypes.byref(request))  # Substructure{Notify,Redirect}
        x.XFlush(display)
        event = (ctypes.c_long * 24)()  # an XEvent
        seen = ctypes.cast(event, ctypes.POINTER(XPropertyEvent)).contents
        deadline = time.monotonic() + timeout
        while True:
            while x.XPending(display):
                x.XNextEvent(display, event)
                if seen.type == 28 and seen.window == window and seen.atom == extents:  # PropertyNotify
                    return
            if time.monotonic() > deadline:
                raise Failure(f"the window manager did not answer a request for frame extents within {timeout:g} s")
            select.select([x.XConnectionNumber(display)], [], [], 0.1)
    finally:
        x.XCloseDisplay(display)


def title_bar(env, window):
    """A screenshot of the window's title bar (the frame above its client area, as the window manager drew it
    for all it knows by now) and the width of the frame's right-hand edge."""
    extents, _ = wait_for("the window's frame extents", lambda: frame_extents(env, window),
                          lambda e: e is not None and e[2] > 0)
    left, right, top, _ = extents
    x, y, width, _ = client_geometry(env, window)

    def take():
        # What the window manager draws in answer to one event may come from the next (its own request's
        # answer): the same title bar twice in a row, each after a round trip, is the one it has finished.
        window_manager_round_trip(env)
        ppm = subprocess.run(["import", "-display", env["DISPLAY"], "-window", "root", "-crop",
                              f"{width + left + right}x{top}+{x - left}+{y - top}", "+repage", "-depth", "8",
                              "ppm:-"], env=env, capture_output=True, timeout=20)
        if ppm.returncode != 0:
            raise Failure(f"no screenshot of the title bar: {ppm.stderr.decode(errors='replace')}")
        looks.append(ppm.stdout)
        return len(looks) >= 2 and looks[-1] == looks[-2]
    looks = []
    wait_for("the title bar the same in two screenshots in a row", take, bool, pause=0)
    bar = Picture(looks[-1])
    evidence.look(bar.width, bar.height, bar.rgb, f"title-bar-{window}")
    return bar, right


def title_bar_buttons(bar, edge):
    """The buttons at the right-hand end of a title bar, right to left, each as the pattern of its pixels that
    stand out from the bar's own colour (each row's commonest), keyed by the column it starts at: runs of such
    columns inside the frame's edge, up to the first wide gap (the title's)."""
    rows = range(2, bar.height - 2)
    marks = []
    for y in rows:
        row = bar.row(y)
        pixels = [row[i:i + 3] for i in range(0, len(row), 3)]
        background = max(set(pixels), key=pixels.count)
        marks.append([sum(abs(a - b) for a, b in zip(pixel, background)) > 60 for pixel in pixels])

    def marked(x):
        return sum(line[x] for line in marks) >= 2
    buttons, run_end, gap = [], None, 0
    for x in range(bar.width - edge - 1, bar.width // 2, -1):
        if marked(x):
            if run_end is None:
                run_end = x
            gap = 0
            continue
        if run_end is not None:
            buttons.append((x + 1, tuple(tuple(line[x + 1:run_end + 1]) for line in marks)))
            run_end = None
        gap += 1
        if buttons and gap > 32:
            break
    return buttons


def reference_window(game):
    """A window that may be resized and maximised (xlogo) on the same desktop, focused: its process and id."""
    other = game.desktop.spawn(["xlogo", "-geometry", f"{WIDTH}x100+0+0"], "xlogo.log")
    found, _ = wait_for("the reference window", lambda: run(
        ["xdotool", "search", "--onlyvisible", "--class", "xlogo"], game.env, check=False).split(), bool)
    game.desktop.xdotool("windowactivate", "--sync", found[-1])
    return other, found[-1]


def reference_title_bar(game):
    """The buttons a window that allows everything gets here: close, maximise and minimise, right to left."""
    other, window = reference_window(game)
    buttons = title_bar_buttons(*title_bar(game.env, window))
    other.terminate()
    other.wait(10)
    if len(buttons) != 3:
        raise Failure(f"a window that allows everything shows {len(buttons)} buttons here, not 3: the title "
                      f"bar cannot be read")
    return buttons


def click_title_button(game, window, button):
    """Clicks the middle of a button that title_bar_buttons found in the window's title bar."""
    x, y, _, _ = client_geometry(game.env, window)
    left, _, top, _ = frame_extents(game.env, window)
    start, glyph = button
    game.desktop.xdotool("mousemove", x - left + start + len(glyph[0]) // 2, y - top // 2, "click", 1)


def closeness_to_jpeg(game, picture):
    """The picture's top edge, and the share of the channels below it within one RGB565 step (5, 6 and 5 bits,
    in which the game draws) of the JPEG's top rows as ImageMagick decodes it."""
    y = picture.picture_y()
    reference = Picture(run_bytes(["convert", os.path.join(game.folder, IMAGE_PATH), "-depth", "8", "ppm:-"],
                                  game.env))
    shown = picture.rgb[y * WIDTH * 3:]
    drops = (3, 2, 3)
    close = sum(abs((a >> drops[i % 3]) - (b >> drops[i % 3])) <= 1
                for i, (a, b) in enumerate(zip(shown, reference.rgb))) / max(len(shown), 1)
    return y, close


def two_looks(game, apart=0.25):
    first = game.y()
    time.sleep(apart)
    return first, game.y()


def wait_scrolling(game, below=390):
    """Waits until the scroll-in has shown the picture; returns its y."""
    y, _ = game.wait_y(f"the picture risen above y = {below}", lambda y: 0 < y < below)
    return y


def wait_still_rising(game, y_before, what):
    """Waits for 20 more frames of scroll-in, failing at once if the picture jumps to the top instead. On a busy
    machine the screenshots may come so far apart that the picture has risen all the way meanwhile: that is
    told from a jump by the time it had, as it never rises faster than 62 pixels a second."""
    since = time.monotonic()

    def accept(y):
        if y == 0 and time.monotonic() - since < y_before / 62:
            raise Failure(f"{what}: the picture rising on from y = {y_before}; saw it jump to y = 0 after "
                          f"{time.monotonic() - since:.2f} s")
        return y == 0 or y <= y_before - 20
    y, _ = game.wait_y(f"{what}: the picture rising on from y = {y_before}", accept)
    say(f"{what}: the picture rose on from y = {y_before} to {y}")
    return y


def watch_prompt_blink(game, deadline=3.0, box=PROMPT_BOX, black_around=False, looks=12):
    """Takes screenshots of the prompt until one shows it and one does not. With several Wine desktops at once a
    look may take about as long as a blink, and looks of one length then fall on the same half of it (with each
    look made to take 0.8 s, five runs of six saw it shown, or hidden, in all four looks of 3 s): the pauses
    between looks step through quarters of the blink, so that whatever a look takes, the next ones fall on each
    quarter of it in turn; and not seeing both needs `looks` looks as well as the deadline."""
    shown = hidden = 0
    counts = []
    end = time.monotonic() + deadline
    while not (shown and hidden):
        picture = game.shot()
        white = picture.white_in(box)
        counts.append(white)
        y = picture.picture_y()
        if not black_around and y != 0:
            raise Failure(f"the picture at the top while the prompt blinks; saw y = {y}")
        if black_around and picture.lit_outside(box):
            raise Failure(f"black outside the prompt; saw {picture.lit_outside(box)} lit pixels there")
        shown += white >= TEXT_SHOWN
        hidden += white == 0
        # A look that ended after the deadline still counts: on a busy machine one look may take a second.
        if not (shown and hidden) and time.monotonic() > end and len(counts) >= looks:
            raise Failure(f"the prompt blinking within {deadline:g} s and {looks} looks; saw white pixels in its "
                          f"box {counts}")
        time.sleep(SHOT_PAUSE + PROMPT_BLINK / 4 * (len(counts) % 4))
    say(f"the prompt blinks: white pixels in its box {describe(counts, 30)}")


def reach_menu(game):
    """Clicks through the scroll-in and the prompt; returns the sound clock when the menu stood there."""
    wait_scrolling(game)
    game.click_and_see_jump(*game.window_pixel(*PROMPT_CENTRE))
    game.wait_y("the picture at the top", lambda y: y == 0)
    wait_for("the prompt shown", lambda: game.shot().white_in(PROMPT_BOX), lambda w: w >= TEXT_SHOWN)
    game.click(*game.window_pixel(*PROMPT_CENTRE))
    picture, _ = wait_for("the menu", game.shot, lambda p: p.white_in(MENU_BOX) >= TEXT_SHOWN)
    expect(picture.picture_y() == 0 and picture.white_in(PROMPT_BOX) == 0,
           "the menu over the picture at the top, the prompt gone", picture)
    return game.audio_now()


# The cases of the Windows build under Wine are not SIGTERM's (Windows has none), nor the title bar's pictures,
# which are the window manager's, the same for both builds; its own are full screen without a change of the
# display's mode (SDL's full screen on Linux changes it, and is not tested here).


def read_title(game, name):
    return run(["xprop", "-id", game.window, name], game.env).strip()


SCALE_2 = "Window scale 2 (Xft.dpi 192 in the X resources)"
SURFACE = "Frames shown through the window surface"


# Where the desktop asks for a larger scale, the window is that many times as large on both ways of showing
# frames (on a 16-bit desktop SDL's blitter converts in place of our own loop), as far as the screen has room;
# the player's own ORUKADEMU_SCALE comes before the desktop's, and a value not understood is passed over.
@case("window", (X11, WINE), log_lines=("Window scale 1 (nothing asks for another)", SURFACE))
@case("window_scaled", (X11, WINE), dpi="192", scale=2, log_lines=(SCALE_2, SURFACE))
@case("window_scaled_144", (X11, WINE), dpi="144", scale=2, log_lines=("Window scale 2 (Xft.dpi 144 in the X resources)", SURFACE))
@case("window_scaled_renderer", (X11,), dpi="192", scale=2, env={"ORUKADEMU_PRESENT": "renderer"},
      log_lines=(SCALE_2, "Frames shown through renderer"))
@case("window_scaled_16_bits", (X11,), dpi="192", scale=2, depth=16,
      log_lines=(SCALE_2, f"{SURFACE} (SDL_PIXELFORMAT_RGB565, converted by SDL)"))
@case("window_scale_lowered", (X11, WINE), dpi="288", scale=2,
      log_lines=("Scale 3 would make the window 1800 x 1200, larger than the screen's work area of 1920 x 1080; "
                 "lowered to 2", "Window scale 2 (Xft.dpi 288 in the X resources)"))
@case("window_scale_of_player", (X11,), dpi="192", scale=1, env={"ORUKADEMU_SCALE": "1"},
      log_lines=("Window scale 1 (ORUKADEMU_SCALE=1)",))
@case("window_scale_passed_over", (X11,), dpi="192", scale=2, env={"ORUKADEMU_SCALE": "big", "GDK_SCALE": "1.5"},
      log_lines=('ORUKADEMU_SCALE "big" is not a whole number from 1 to 1000; passed over',
                 'GDK_SCALE "1.5" is not a whole number from 1 to 1000; passed over', SCALE_2))
def window_case(game, log_lines):
    """What the window manager is told and what it made of it, and the picture at the window's scale."""
    failures = []
    width, height = game.window_pixel(WIDTH, HEIGHT)

    def check(condition, message):
        if condition:
            say(message)
        else:
            failures.append(message)

    title = read_title(game, "_NET_WM_NAME")
    check(title == f'_NET_WM_NAME(UTF8_STRING) = "{CAPTION}"', f"UTF-8 caption: {title}")
    legacy = read_title(game, "WM_NAME")
    check(legacy == f'WM_NAME(COMPOUND_TEXT) = "{CAPTION}"', f"legacy caption: {legacy}")
    executable = os.path.basename(game.binary)
    wm_class = read_title(game, "WM_CLASS")
    check(wm_class == f'WM_CLASS(STRING) = "{executable}", "{executable}"', f"class: {wm_class}")

    hints = run(["xprop", "-id", game.window, "WM_NORMAL_HINTS"], game.env)
    check(f"minimum size: {width} by {height}" in hints and f"maximum size: {width} by {height}" in hints,
          "size hints: " + " / ".join(line.strip() for line in hints.splitlines()[1:]))
    motif = read_title(game, "_MOTIF_WM_HINTS")
    values = [int(value, 16) for value in motif.split("=")[-1].split(",")] if "=" in motif else []
    if len(values) >= 3:
        flags, functions, decorations = values[:3]
        # Bit 0 ("all") turns each list into the ones taken away.
        maximise_function = bool(functions & 16) != bool(functions & 1) if flags & 1 else True
        maximise_button = bool(decorations & 64) != bool(decorations & 1) if flags & 2 else True
        check(not maximise_function and not maximise_button, f"Motif hints without maximise: {motif}")
    else:
        check(False, f"Motif hints: {motif}")

    # openbox's verdict: what it lets the player do with the window.
    actions, _ = wait_for("openbox's allowed actions",
                          lambda: run(["xprop", "-id", game.window, "_NET_WM_ALLOWED_ACTIONS"], game.env,
                                      check=False),
                          lambda text: "_NET_WM_ACTION_CLOSE" in text)
    allowed = {name.strip() for name in actions.split("=")[-1].split(",")}
    missing = {"_NET_WM_ACTION_MOVE", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE"} - allowed
    extra = allowed & {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"}
    check(not missing and not extra,
          f"openbox lets the player move, minimise and close the window, not maximise or resize it: allowed "
          f"{sorted(allowed)}, missing {sorted(missing)}, not wanted {sorted(extra)}")

    # The client area, centred on the screen.
    def geometry():
        return client_geometry(game.env, game.window)
    screen_width, screen_height = game.desktop.screen
    centred = ((screen_width - width) // 2, (screen_height - height) // 2)
    try:
        seen, _ = wait_for("the client area centred", geometry, lambda g: g[:2] == centred, 3)
    except Failure:
        seen = geometry()
    check(seen[2:] == (width, height), f"client area {seen[2]} x {seen[3]}")
    frame = run(["xprop", "-id", game.window, "_NET_FRAME_EXTENTS"], game.env, check=False).strip()
    check(seen[:2] == centred, f"the client area centred at {centred}: openbox put it at {seen[:2]} ({frame})")

    log = game.log()
    lines = [line.strip() for line in log.splitlines() if "scale" in line.lower() or "Frames shown" in line]
    # The Windows build names its own way of showing frames, and its scale's source: the monitor's DPI.
    if game.desktop.wine_prefix:
        log_lines = ("Frames shown through GDI", f"Window scale {game.scale} (the monitor's {game.dpi or 96} DPI)") + \
            tuple(line for line in log_lines if "lowered" in line)
    missing = [line for line in log_lines if line not in log]
    check(not missing, f"the log says {list(log_lines)}: {lines}" + (f"; not {missing}" if missing else ""))

    # The frame shown whole, each game pixel a block of the scale's size (which every screenshot checks), of
    # the colours of the picture's own pixels where it has risen to: compared in RGB565's steps (5, 6 and 5
    # bits), in which the game draws, nearly every channel within one step of the JPEG as ImageMagick decodes
    # it. A picture a row out of place has a twentieth of them further off.
    rising, _ = wait_for("the picture rising into the window", game.shot, lambda p: p.picture_y() < HEIGHT - 50)
    y, close = closeness_to_jpeg(game, rising)
    check(close >= 0.99, f"at y = {y} the picture shows as the JPEG decodes, each pixel a {game.scale} x "
                         f"{game.scale} block: {close:.2%} of its visible channels within one RGB565 step")
    if failures:
        raise Failure("\n".join(failures))


@case("title_bar_openbox", (X11,))
def title_bar_openbox_case(game):
    """openbox's title bar: minimise and close, and no maximise button that maximises. openbox 3.6 keeps a
    button's place in its title layout (NLIMC) while a button between it and the title is there, and draws it
    disabled: so a window with a minimise button shows a maximise button too, which must do nothing."""
    other, window = reference_window(game)
    reference = title_bar_buttons(*title_bar(game.env, window))
    if len(reference) != 3:
        raise Failure(f"a window that allows everything shows {len(reference)} buttons here, not 3: the title "
                      f"bar cannot be read")
    click_title_button(game, window, reference[1])
    wait_for("the reference window maximised by its maximise button",
             lambda: run(["xprop", "-id", window, "_NET_WM_STATE"], game.env, check=False),
             lambda state: "MAXIMIZED" in state)
    other.terminate()
    other.wait(10)

    game.focus()
    buttons = title_bar_buttons(*title_bar(game.env, game.window))
    names = ["close", "maximise", "minimise"]
    shown = [names[reference.index(button)] if button in reference else "unknown" for button in buttons]
    expect(shown in (["close", "minimise"], ["close", "maximise", "minimise"]),
           "the title bar shows close and minimise, maybe a maximise button in between",
           f"buttons right to left: {shown}")
    if len(buttons) == 3:
        before = client_geometry(game.env, game.window)
        click_title_button(game, game.window, buttons[1])
        # openbox handles the player's input in order: once it has minimised the window, it has seen the click.
        game.desktop.xdotool("windowminimize", game.window)
        wait_for("the window minimised", game.wm_state, lambda state: "Iconic" in state)
        state = run(["xprop", "-id", game.window, "_NET_WM_STATE"], game.env, check=False).strip()
        after = client_geometry(game.env, game.window)
        expect("MAXIMIZED" not in state and after[2:] == before[2:],
               "clicking openbox's maximise button does nothing",
               f"{state}, client area {after[2]} x {after[3]}")


@case("title_bar_metacity", (X11,), window_manager="metacity")
def title_bar_metacity_case(game):
    """Under a second window manager, metacity (with minimise, maximise and close in its title bars): the
    title bar has minimise and close and no maximise button, and metacity allows no maximising."""
    reference = reference_title_bar(game)
    game.focus()
    bar, edge = title_bar(game.env, game.window)
    buttons = title_bar_buttons(bar, edge)
    glyphs = [glyph for _, glyph in buttons]
    names = {reference[0][1]: "close", reference[1][1]: "maximise", reference[2][1]: "minimise"}
    shown = [names.get(glyph, "unknown") for glyph in glyphs]
    expect(shown == ["close", "minimise"], "the title bar shows close and minimise only",
           f"buttons right to left: {shown}")
    actions = run(["xprop", "-id", game.window, "_NET_WM_ALLOWED_ACTIONS"], game.env, check=False)
    expect("MAXIMIZE" not in actions and "_NET_WM_ACTION_MINIMIZE" in actions and "_NET_WM_ACTION_CLOSE" in actions,
           "metacity allows minimising and closing, not maximising", actions.split("=")[-1].strip())


@case("no_input", (X11, WINE, SWAY))
def no_input_case(game):
    """Left alone: the picture rises a pixel a frame, the music plays through the scroll-in, the prompt blinks."""
    first_y, _ = game.wait_y("the picture appearing", lambda y: y < HEIGHT)
    music_from = game.audio_now()
    samples = []  # (the look began, it ended, y)
    while True:
        before = time.monotonic()
        y = game.y()
        samples.append((before, time.monotonic(), y))
        if y == 0:
            break
        if before - game.started_at > 60:
            raise Failure(f"the picture never reached the top: {describe([s[2] for s in samples])}")
        time.sleep(0.4)
    scroll_end = game.audio_now()
    rising = [sample for sample in samples if 0 < sample[2] < HEIGHT]
    heights = [y for _, _, y in rising]
    expect(len(rising) >= 5 and all(a > b for a, b in zip(heights, heights[1:])),
           "the picture rises all the time", f"y = {heights}")
    # Each look read the picture at some moment while it was taken, which on a busy machine is a second or
    # more: between the first look and the last lies at least the shortest span and at most the longest.
    risen = heights[0] - heights[-1]
    shortest, longest = rising[-1][0] - rising[0][1], rising[-1][1] - rising[0][0]
    fastest = risen / shortest if shortest > 0 else math.inf
    slowest = risen / longest
    expect(longest >= 3 and slowest <= 62 and fastest >= 40,
           "it rises at the display's pace, 40 to 62 px/s over 3 s or more",
           f"{risen} px in {shortest:.2f} to {longest:.2f} s: {slowest:.1f} to {fastest:.1f} px/s "
           f"(first seen at y = {first_y})")
    music_sounds(game, music_from, music_from + 2, "scrolling in")
    watch_prompt_blink(game)
    music_silent(game, scroll_end + AUDIO_LATENCY, scroll_end + 2, "after the scroll-in")
    still = [game.y() for _ in range(5)]
    expect(still == [0] * 5, "the picture stays at the top", f"y = {still}")


# At scale 2 the click area's far corner is the window's last pixel, (1199, 799): game pixel (599, 399).
@case("click_scroll", (X11, WINE, SWAY), at=(300, 200))
@case("click_scroll_scaled_corner", (X11, WINE), dpi="192", scale=2, at=(1199, 799))
def click_scroll_case(game, at):
    """A click during the scroll-in puts the picture at the top at once and stops the music."""
    wait_scrolling(game, below=340)
    clicked_at = game.audio_now()
    last = game.click_and_see_jump(*at)
    stopped_at = game.audio_now()
    say(f"the picture jumped to y = 0 from y = {last}")
    music_sounds(game, clicked_at - 0.8, clicked_at, "before the click")
    music_silent(game, stopped_at + AUDIO_LATENCY, stopped_at + 2, "after the click")
    watch_prompt_blink(game)


# At scale 2 window pixel 598 is game pixel 299, the last of the left half, and 600 is 300, the first of the
# right.
@case("menu_start", (X11, WINE, SWAY), at=(100, 200))
@case("menu_start_scaled", (X11, WINE), dpi="192", scale=2, at=(598, 400))
def menu_start_case(game, at):
    """Prompt, menu, a click on its left half: game over on black, which no further click changes."""
    reach_menu(game)
    game.click(*at)
    over, _ = wait_for("the game-over screen", game.shot, lambda p: p.white_in(GAME_OVER_BOX) >= TEXT_SHOWN)
    expect(over.lit_outside(GAME_OVER_BOX) == 0, "game over on black",
           f"{over.white_in(GAME_OVER_BOX)} white pixels in its box, {over.lit_outside(GAME_OVER_BOX)} lit "
           f"pixels outside it")
    for x, y in ((100, 100), (450, 300), (300, 200)):
        game.click(x, y)
        for _ in range(8):
            picture = game.shot()
            if picture.rgb != over.rgb:
                raise Failure(f"the game-over screen unchanged after a click at ({x}, {y}); saw {picture}, "
                              f"{picture.lit_outside(GAME_OVER_BOX)} lit pixels outside the game-over box")
            time.sleep(SHOT_PAUSE)
        say(f"a click at ({x}, {y}) changes nothing")


@case("menu_reset", (X11, WINE, SWAY), at=(450, 200))
@case("menu_reset_scaled", (X11, WINE), dpi="192", scale=2, at=(600, 400))
def menu_reset_case(game, at):
    """Menu, a click on its right half: the scroll-in starts again from the bottom, the music from its start."""
    opening, opening_samples = game.samples_from_onset(0, 1.0)
    menu_at = reach_menu(game)
    music_silent(game, menu_at + AUDIO_LATENCY, menu_at + 1.0, "at the menu")
    reset_at = game.audio_now()
    clicked = time.monotonic()
    game.click(*at)
    y, _ = game.wait_y("the picture leaving the top", lambda y: y != 0)
    # Near the bottom: no higher than a rise from y = 400 could have brought it by the end of the look that saw
    # it (on a busy machine a look may take a second or more), never faster than 62 pixels a second.
    lowest = 400 - 62 * (time.monotonic() - clicked) - 10
    expect(y >= min(300, lowest), "the picture starts again near the bottom",
           f"y = {y} {time.monotonic() - clicked:.2f} s after the click")
    wait_still_rising(game, y, "after the reset")
    restart, restart_samples = game.samples_from_onset(reset_at, 1.0)
    music_sounds(game, restart, restart + 1.0, "after the reset")
    # The same mixer mixes the same sound from its first frame again: sample for sample the same.
    differing = [i for i, (a, b) in enumerate(zip(opening_samples, restart_samples)) if a != b]
    difference = math.sqrt(sum((a - b) ** 2 for a, b in zip(opening_samples, restart_samples))
                           / len(opening_samples))
    expect(not differing,
           "the music starts again from its beginning, sample for sample",
           f"its first second from {restart:.4f} s of sound against that from {opening:.4f} s: "
           + (f"{len(differing)} of {len(opening_samples)} samples differ, the first at frame {differing[0] // 2} "
              f"({differing[0] // 2 / AUDIO_RATE:.4f} s in), RMS of the difference {difference:.0f}" if differing
              else f"{len(opening_samples) // 2} frames the same"))


# Full screen (the Windows build): a borderless window over the whole screen, the frame at the largest whole
# scale that fits, centred, black around it, the pointer read in game pixels. On 1920 x 1080 at scale 2 the
# frame's corner is (360, 140): window pixel 359 is game pixel -1, left of the click area, and 360 + 598 is
# 299, the last of the menu's left half. On 1024 x 768 at scale 1 it is (212, 184): 211 is -1, and 212 + 300
# is 300, the first of the right half.
@case("full_screen_start", (WINE_FULL_SCREEN,), screen=SCALED_SCREEN, scale=2, frame_at=(360, 140), outside=(359, 540),
      menu_at=(299, 200), log_lines=("Full screen: a borderless window of 1920 x 1080 over the 1920 x 1080 primary "
                                     "screen, its display mode unchanged; the frame at scale 2 (1200 x 800) at "
                                     "(360, 140), black around it", "Frames shown through GDI (StretchDIBits at "
                                     "scale 2, RGB565)"))
@case("full_screen_reset", (WINE_FULL_SCREEN,), frame_at=(212, 184), outside=(211, 384), menu_at=(300, 200),
      log_lines=("Full screen: a borderless window of 1024 x 768 over the 1024 x 768 primary screen, its display "
                 "mode unchanged; the frame at scale 1 (600 x 400) at (212, 184), black around it",
                 "Frames shown through GDI (SetDIBitsToDevice, RGB565)"))
def full_screen_case(game, outside, menu_at, log_lines):
    """Full screen: what the window manager makes of the window, the frame centred at its scale with black around
    it, a click beside the frame that is none, the prompt clicked where it is on the screen, then the menu."""
    screen_width, screen_height = game.desktop.screen
    geometry = client_geometry(game.env, game.window)
    expect(geometry == (0, 0, screen_width, screen_height), "the window covers the screen",
           f"client area {geometry[2]} x {geometry[3]} at {geometry[:2]}")
    state = run(["xprop", "-id", game.window, "_NET_WM_STATE"], game.env, check=False).strip()
    expect("_NET_WM_STATE_FULLSCREEN" in state, "openbox holds it full screen", state)
    extents = frame_extents(game.env, game.window)
    expect(extents in (None, (0, 0, 0, 0)), "no frame around it", extents)
    log = game.log()
    missing = [line for line in log_lines if line not in log]
    lines = [line.strip() for line in log.splitlines() if "Full screen" in line or "Frames shown" in line]
    expect(not missing, "the log says how the frame is shown", lines)

    (screen, rising), _ = wait_for("the picture rising into the frame", game.screen_and_frame,
                                   lambda shots: shots[1].picture_y() < HEIGHT - 50)
    game.save_shot("scroll-in", screen)
    y, close = closeness_to_jpeg(game, rising)
    expect(close >= 0.99 and game.lit_around_frame(screen) == 0,
           f"the picture in the frame at {game.frame_at}, each pixel a {game.scale} x {game.scale} block, black "
           f"around it", f"at y = {y} {close:.2%} of its visible channels within one RGB565 step of the JPEG, "
           f"{game.lit_around_frame(screen)} lit pixels around the frame")

    game.click(*outside)
    wait_still_rising(game, y, f"after a click at {outside}, beside the frame")
    reach_menu(game)
    screen, menu = game.screen_and_frame()
    game.save_shot("menu", screen)
    expect(menu.white_in(MENU_BOX) >= TEXT_SHOWN and game.lit_around_frame(screen) == 0,
           "the menu, black around the frame", f"{menu}, {game.lit_around_frame(screen)} lit pixels around it")

    clicked_at = game.audio_now()
    game.click(*game.window_pixel(*menu_at))
    if menu_at[0] < WIDTH // 2:
        (screen, over), _ = wait_for("the game-over screen", game.screen_and_frame,
                                     lambda shots: shots[1].white_in(GAME_OVER_BOX) >= TEXT_SHOWN)
        game.save_shot("game-over", screen)
        expect(over.lit_outside(GAME_OVER_BOX) == 0 and game.lit_around_frame(screen) == 0,
               f"a click at game pixel {menu_at}: game over on black",
               f"{over.lit_outside(GAME_OVER_BOX)} lit pixels in the frame outside the text, "
               f"{game.lit_around_frame(screen)} around the frame")
    else:
        y, _ = game.wait_y("the picture leaving the top", lambda y: y != 0)
        expect(y >= 300, f"a click at game pixel {menu_at}: the scroll-in again from near the bottom", f"y = {y}")
        wait_still_rising(game, y, "after the reset")
        music_sounds(game, clicked_at + AUDIO_LATENCY + 0.5, clicked_at + 2.0, "after the reset")


@case("drag", (X11, WINE, SWAY))
def drag_case(game):
    """A press inside dragged out and released outside is no click; coming back inside with the button up is."""
    wait_scrolling(game, below=385)
    game.move(300, 200)
    game.press()
    game.move(700, 200)
    time.sleep(0.1)  # held out there for several frames
    game.release()
    released = game.y()
    wait_still_rising(game, released, "released outside")
    before = game.y()
    game.move(300, 200)
    _, seen = game.wait_y("the picture at y = 0 once the pointer is back inside", lambda y: y == 0)
    last = ([before] + [y for y in seen if y != 0])[-1]
    expect(last >= 100, "coming back inside with the button up is the click: the picture jumps to the top",
           f"the last y before 0 was {last}")


def wait_jump(game, before, what):
    """Waits for the picture at the top after a click that needed no button, made when the picture was at y =
    before: the last y seen before the top, which stays high if it jumped there rather than rose."""
    _, seen = game.wait_y(f"the picture at y = 0 {what}", lambda y: y == 0)
    last = ([before] + [y for y in seen if y != 0])[-1]
    expect(last >= 100, f"{what}, the button up there: the click, the picture jumps to the top",
           f"the last y before 0 was {last}")


def press_inside_release_outside(game, outside):
    """A press at window pixel (300, 200) held and taken out to `outside` by another program, released there:
    no click, the press waits for the pointer to come back into the click area."""
    wait_scrolling(game, below=385)
    game.warp(300, 200)
    game.press()
    game.warp(*outside)
    time.sleep(0.1)
    game.release()
    return wait_still_rising(game, game.y(), f"released outside at window pixel {outside}")


@case("pointer_warped_to_edge", (X11,))
def pointer_warped_to_edge_case(game):
    """The pointer moved by another program (XWarpPointer, no raw input events) from outside the window to
    outside it again, where the click area reaches one pixel past the window: x 601 is outside the area, x 600
    inside it (the window's own pixels end at 599)."""
    press_inside_release_outside(game, (700, 200))
    game.warp(601, 200)
    before = wait_still_rising(game, game.y(), "the pointer warped to window pixel (601, 200), outside the area")
    game.warp(600, 200)
    wait_jump(game, before, "the pointer warped to window pixel (600, 200)")


@case("window_moved_under_pointer", (X11,))
def window_moved_under_pointer_case(game):
    """The window moved under a still pointer: a press released outside, then the window moved until the
    pointer, which did not move, is over it (the window stays on the screen, whose screenshots show it whole)."""
    before = press_inside_release_outside(game, (700, 200))
    left, top, _, _ = client_geometry(game.env, game.window)
    game.desktop.xdotool("windowmove", game.window, left + 200, top)
    wait_for("the window moved 200 pixels right", lambda: client_geometry(game.env, game.window)[:2],
             lambda at: at == (left + 200, top))
    at = game.pointer()
    expect(at == (500, 200), "the pointer, still, over the window now", f"at window pixel {at}")
    wait_jump(game, before, "the window moved under the pointer")


@case("press_held_leaving", (X11,))
def press_held_leaving_case(game):
    """A press held while the pointer leaves the window as a mouse moves it (XTEST's motion: raw input
    events, which reach the game whoever holds the pointer), released outside: no click while held outside nor
    at the release; moved back inside with the button up, the click."""
    wait_scrolling(game, below=385)
    game.warp(300, 200)
    game.press()
    game.device_move(400, 0)
    wait_still_rising(game, game.y(), "the press held outside, at window pixel (700, 200)")
    game.release()
    before = wait_still_rising(game, game.y(), "released outside")
    game.device_move(-400, 0)
    wait_jump(game, before, "moved back inside as a mouse moves it")


@case("screen_change", (X11,))
def screen_change_case(game):
    """The screen made narrower, as a change of the display's mode makes it (RandR): the X server keeps the
    pointer on what is left of the screen, moving it without any input, from outside the window, where a press
    released outside waits, to the screen's new last column. The window, centred at x 212 to 811, stays whole
    on a screen 813 pixels wide, whose last column, x 812, is window pixel 600: in the click area."""
    before = press_inside_release_outside(game, (790, 200))
    width, height = 813, SCREEN_HEIGHT
    mode = f"{width}x{height}_test"
    run(["xrandr", "--newmode", mode, "40", str(width), "840", "968", "1056", str(height), str(height + 1),
         str(height + 4), str(height + 32)], game.env)
    run(["xrandr", "--addmode", "screen", mode], game.env)
    run(["xrandr", "--output", "screen", "--mode", mode], game.env)
    size = run(["xdpyinfo"], game.env, check=False)
    found = re.search(r"dimensions:\s+(\d+)x(\d+) pixels", size)
    expect(found and (int(found.group(1)), int(found.group(2))) == (width, height), "the screen is narrower now",
           found.group(0) if found else size[:200])
    at = game.pointer()
    expect(at == (WIDTH, 200), "the pointer, moved by the X server, at the click area's last column",
           f"at window pixel {at}")
    wait_jump(game, before, "the pointer kept on the narrower screen")


def expect_full_screen(game, what):
    geometry = client_geometry(game.env, game.window)
    screen = game.screen_shot()
    expect(geometry == (0, 0, *game.desktop.screen) and game.lit_around_frame(screen) == 0,
           f"{what}: full screen, black around the frame",
           f"client area {geometry[2]} x {geometry[3]} at {geometry[:2]}, {game.lit_around_frame(screen)} lit pixels "
           f"around the frame")


@case("minimise_and_inactive", (X11, WINE))
@case("full_screen_minimise_and_inactive", (WINE_FULL_SCREEN,), frame_at=(212, 184))
def minimise_case(game):
    """Minimised or without the focus the scene stands still, while music already playing plays on. Full
    screen, it comes back full screen each time, black around the frame."""
    wait_scrolling(game, below=380)
    game.focus()
    looked = time.monotonic()
    before = game.y()
    game.desktop.xdotool("windowminimize", game.window)
    wait_for("the window minimised", game.wm_state, lambda state: "Iconic" in state)
    minimised = time.monotonic()
    away_from = game.audio_now()
    away = 3.0
    wait_for(f"{away:g} s of sound while minimised", game.audio_now, lambda now: now >= away_from + away, 30)
    music_sounds(game, away_from + 0.2, away_from + away, "minimised")
    restoring = time.monotonic()
    game.focus()
    wait_for("the window restored", game.wm_state, lambda state: "Normal" in state)
    # The first look after mapping may show what the window held before the game drew into it again.
    (after, _), _ = wait_for("the game drawing again", lambda: two_looks(game, 0.1),
                             lambda ys: 0 < ys[1] < ys[0] < HEIGHT)
    # It may rise while it is not minimised yet or again: at most 62 pixels a second of the time from the
    # look before to the window minimised and from restoring it to the look after (seconds on a busy
    # machine, whose screenshots are slow), and half a second more for the game to see each change.
    shown = (minimised - looked) + (time.monotonic() - restoring)
    allowed = 62 * (shown + 0.5)
    expect(before - after < allowed, "the picture stood still while minimised",
           f"y = {before} before, {after} after {away:g} s away; {shown:.1f} s not minimised allow {allowed:.0f} px")
    wait_still_rising(game, after, "restored")
    if game.full_screen:
        expect_full_screen(game, "restored")

    # Another window takes the focus.
    other = game.desktop.spawn(["xlogo", "-geometry", "150x150+0+0"], "xlogo.log")
    other_window, _ = wait_for("the other window", lambda: run(
        ["xdotool", "search", "--onlyvisible", "--class", "xlogo"], game.env, check=False).split(), bool)
    wait_for("the other window focused", game.desktop.active_window, lambda w: w in other_window)
    def still(ys):
        if ys[1] == 0:
            raise Failure(f"the picture standing still without the focus; saw it rise to the top: y = {ys}")
        return ys[0] == ys[1]
    (standing, _), _ = wait_for("the picture standing still without the focus", lambda: two_looks(game), still,
                                10)
    watched = [game.y()]
    end = time.monotonic() + 1.0
    while time.monotonic() < end:
        time.sleep(0.1)
        watched.append(game.y())
    expect(set(watched) == {standing} and standing > 0, "the picture stands still without the focus",
           f"y = {standing}, then over a second {watched}")
    other.terminate()
    other.wait(10)
    game.focus()
    wait_still_rising(game, standing, "focused again")
    if game.full_screen:
        expect_full_screen(game, "focused again")


def close_by_request(game):
    run([game.close_helper, game.window], game.env)


def close_by_alt_f4(game):
    game.focus()
    game.desktop.xdotool("key", "--clearmodifiers", "alt+F4")


def close_by_sigterm(game):
    game.process.send_signal(signal.SIGTERM)


@case("close_request", (X11, WINE), close=close_by_request, line="Closed by the window's close request")
@case("close_alt_f4", (X11, WINE), close=close_by_alt_f4, line="Closed by ")
@case("close_sigterm", (X11,), close=close_by_sigterm, line="Closed by a quit request")
def close_case(game, close, line):
    """Closed during the scroll-in, the game ends with 0 and logs how."""
    wait_scrolling(game)
    close(game)
    code = game.wait_exit()
    expect(code == 0, "the game ends with exit code 0", f"exit code {code}")
    log = game.log()
    closed = [entry for entry in log.splitlines() if "Closed by" in entry]
    last = log.rstrip().splitlines()[-1:] if log.strip() else []
    expect(line in log and log.rstrip().endswith("Ended"), f"the log says {line!r}... and ends 'Ended'",
           f"{closed}, last line {last}")


@case("second_copy", (X11, WINE))
def second_copy_case(game):
    """A second copy on the same display ends at once with 255 and leaves the first alone."""
    wait_scrolling(game)
    inode = os.stat(game.log_path).st_ino
    log_before = game.log()
    try:
        second = subprocess.run(game.prefix + [game.binary], cwd=game.folder, env=game.env, capture_output=True,
                                timeout=20)
    except subprocess.TimeoutExpired:
        raise Failure("the second copy was still running after 20 s")
    expect(second.returncode == 255, "the second copy ends at once with 255", f"exit code {second.returncode}")
    expect(game.running(), "the first copy runs on",
           "its process runs" if game.running() else f"its process ended with {game.process.returncode}")
    wait_still_rising(game, game.y(), "the first copy")
    log_after = game.log()
    inode_after = os.stat(game.log_path).st_ino
    expect(inode_after == inode and log_after.startswith(log_before) and log_after.count("Starting") == 1,
           "the first copy's Log.txt is the same file, only added to by the first copy",
           f"inode {inode} then {inode_after}, {len(log_before)} then {len(log_after)} characters, "
           f"{log_after.count('Starting')} 'Starting' lines")


@case("no_assets", (X11, WINE, SWAY), layout="empty")
@case("started_elsewhere", (X11, WINE), layout="elsewhere")
def no_assets_case(game):
    """Without 画像 and 音楽 in the current folder: black frames, then the prompt blinking on black, silent."""
    lit = []  # in each screenshot before the prompt
    looked = []  # when each was taken

    def prompt(picture):
        if picture.lit_outside(PROMPT_BOX):
            raise Failure(f"black outside the prompt; saw {picture}, "
                          f"{picture.lit_outside(PROMPT_BOX)} lit pixels outside the prompt's box")
        if picture.white_in(PROMPT_BOX) >= TEXT_SHOWN:
            return True
        lit.append(picture.lit_outside())
        looked.append(time.monotonic())
        return False
    wait_for("the prompt on black", game.shot, prompt, 60)
    seconds = time.monotonic() - game.started_at
    # Looked at over 3 s of it at least, however many screenshots a busy machine takes in that time.
    watched = looked[-1] - looked[0] if looked else 0
    expect(len(lit) >= 3 and watched >= 3 and not any(lit) and seconds > 5,
           "black for over 5 s, then the prompt",
           f"{len(lit)} screenshots over {watched:.1f} s of the {seconds:.1f} s before the prompt, "
           f"lit pixels {describe(lit)}")
    watch_prompt_blink(game, black_around=True)
    heard = game.audio_now()
    expect(heard > 5, "the sound device runs", f"{heard:.1f} s of sound written")
    music_silent(game, 0, heard, "without the music file")
    log = game.log()
    missing = [line for line in log.splitlines() if "could not load" in line]
    expect(any(f'Image: could not load "{IMAGE_PATH}"' in line for line in missing)
           and any(f'Sound: could not load "{MUSIC_PATH}"' in line for line in missing),
           "the log names both missing files", missing)


@case("no_sound_device", (X11, WINE), audio="nosuchdriver")
def no_sound_device_case(game):
    """Without a sound device the scroll-in goes on silently and the game closes as usual."""
    y = wait_scrolling(game)
    wait_still_rising(game, y, "without sound")
    run([game.close_helper, game.window], game.env)
    code = game.wait_exit()
    expect(code == 0, "the game ends with exit code 0", f"exit code {code}")
    log = game.log()
    device = [line for line in log.splitlines() if "sound device" in line.lower() or "Closed by" in line]
    expect(any("No sound device" in line for line in device) and "Closed by" in log,
           "the log says there is no sound device, and how the game was closed", device)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--game")
    parser.add_argument("--full-screen-game", help="the full-screen cases' game: the same one asking for full screen")
    parser.add_argument("--assets")
    parser.add_argument("--close-helper")
    parser.add_argument("--warp-helper", help="moves the pointer with XWarpPointer, for the pointer cases")
    parser.add_argument("--wine-template")
    parser.add_argument("--shots", help="a folder for the full-screen cases' screenshots, as PNG files")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--windows", action="store_true", help="with --list: the cases for the Windows build")
    parser.add_argument("case", nargs="?")
    arguments = parser.parse_args()
    if arguments.list:
        print("\n".join(CASES.names(WINE, WINE_FULL_SCREEN) if arguments.windows else CASES.names(X11)))
        return 0
    systems = (WINE, WINE_FULL_SCREEN) if arguments.wine_template else (X11,)
    found = next((CASES.find(system, arguments.case) for system in systems if CASES.find(system, arguments.case)),
                 None)
    if not found or not (arguments.game and arguments.assets and arguments.close_helper):
        parser.error(f"give --game, --assets, --close-helper and one of: {', '.join(CASES.names(*systems))}")
    function, data = found
    options = {key: data.pop(key) for key in ("layout", "audio", "scale", "env", "frame_at") if key in data}
    binary = arguments.game
    if "frame_at" in options:
        if not arguments.full_screen_game:
            parser.error(f"{arguments.case} runs the Windows build's --full-screen-game under --wine-template")
        binary = arguments.full_screen_game
    window_manager = data.pop("window_manager", "openbox")
    dpi = data.pop("dpi", None)
    depth = data.pop("depth", 24)
    screen = data.pop("screen", SCALED_SCREEN if dpi else (SCREEN_WIDTH, SCREEN_HEIGHT))
    # Stopped from outside (ctest's timeout, Ctrl+C), the processes started here are ended all the same.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    work = tempfile.mkdtemp(prefix=f"player-{arguments.case}-")
    # A desktop that asks for a larger scale, as a HiDPI one does, on a screen with room for it.
    desktop = Desktop(work, window_manager, screen, depth,
                      arguments.wine_template and os.path.abspath(arguments.wine_template))
    games = []

    def body():
        if dpi and desktop.wine_prefix:
            desktop.set_wine_dpi(dpi)
        desktop.start()
        if dpi and not desktop.wine_prefix:
            desktop.merge_resources(f"Xft.dpi: {dpi}")
        game = Game(desktop, os.path.abspath(binary), os.path.abspath(arguments.close_helper),
                    os.path.abspath(arguments.assets), **options)
        games.append(game)
        game.case_name = arguments.case
        game.dpi = dpi
        game.warp_helper = arguments.warp_helper and os.path.abspath(arguments.warp_helper)
        game.shots_folder = arguments.shots and os.path.abspath(arguments.shots)
        game.start()
        say(f"window {game.window} on display {desktop.env['DISPLAY']}")
        function(game, **data)
    try:
        return run_game_case(("windows_player_" if desktop.wine_prefix else "player_") + arguments.case,
                             arguments.case, desktop, body, lambda: games[0] if games else None)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
