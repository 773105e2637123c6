"""The X11 desktop of the end-to-end cases: an X server of the case's own (Xvfb) under a real window manager
(openbox; metacity for a second look at the title bar), the mouse moved and pressed through xdotool, the screen
read back as screenshots of the client area and the sound as SDL's disk audio driver writes it (X11Game). The
Windows build's desktop under Wine (wine_desktop.py) and sway's (sway_desktop.py) build on it.
"""
import array
import math
import os
import re
import shlex
import shutil
import subprocess
import sys
import time

import evidence
from harness import (AUDIO_BYTES_PER_SECOND, AUDIO_LATENCY, AUDIO_RATE, CAPTION, FRAME_BYTES, HEIGHT,
                     IMAGE_PATH, SILENT_RMS, WIDTH, Failure, Picture, Processes, expect, keep_look, read_text, run,
                     run_bytes, say, wait_for)

SCREEN_WIDTH, SCREEN_HEIGHT = 1024, 768
SCALED_SCREEN = (1920, 1080)  # the screen of a desktop that asks for a larger scale


class X11Desktop(Processes):
    """An X display of its own with a window manager (openbox, or metacity as a second one) managing it, and
    every process a case starts there."""

    def __init__(self, work, window_manager="openbox", screen=(SCREEN_WIDTH, SCREEN_HEIGHT), depth=24):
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

    OUTPUT_SHOWN = None  # how much of the game's output a failure prints: all of it

    def look_at_failure(self):
        """The whole screen as it is at a failure, into the looks that the failure keeps (evidence.py)."""
        if self.env.get("DISPLAY") in (None, os.environ.get("DISPLAY")):
            return
        keep_look(["import", "-display", self.env["DISPLAY"], "-window", "root", "-depth", "8", "ppm:-"], self.env,
                  "screen-at-failure")

    def print_output(self):
        name = self.window_manager_name
        print(f"{name}'s output:\n" + self.read(f"{name}.log"), flush=True)

    def second_copy_names(self, game):
        """The names under which a second copy reaches this display, each with its environment."""
        return [("on the same display", game.env)]

    def new_game(self, *arguments, **options):
        """The game on this desktop (X11Game's arguments)."""
        return X11Game(self, *arguments, **options)


class X11Game:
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
        self.start_sound(audio)
        self.env.update(env or {})
        self.process = None
        self.window = None
        self.last_y = None
        self.case_name = "game"
        self.dpi = None  # the desktop's DPI where the case sets one
        self.warp_helper = None  # moves the pointer with XWarpPointer (--warp-helper)
        self.shots_folder = None  # where save_shot puts its PNG files (--shots); nowhere when None

    def start_sound(self, audio):
        """The sound device the game is to use: "disk", SDL's disk driver into a file of the case's own, whose
        length is the sound device's clock; or another SDL driver's name."""
        if audio == "disk":
            self.audio_path = os.path.join(self.desktop.work, "sound.raw")
            self.env.update(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=self.audio_path)
        else:
            self.env.update(SDL_AUDIODRIVER=audio)

    # Running.
    def start(self):
        self.started_at = time.monotonic()
        self.process = self.desktop.spawn(self.prefix + [self.binary], "game.out", cwd=self.folder, env=self.env)
        self.window, _ = wait_for("the game's window", self.find_window, bool, 30, 0.1)
        return self

    def find_window(self):
        if self.process.poll() is not None:
            raise Failure(f"the game ended with {self.process.returncode} before showing a window")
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

    def exit_code(self):
        return self.process.returncode

    def log_identity(self):
        """Log.txt's inode: the same file while no one replaces it."""
        return os.stat(self.log_path).st_ino

    def log_words(self, identity):
        return f"Log.txt inode {identity}"

    # A second copy, started beside this one.
    def second_copy_names(self):
        return self.desktop.second_copy_names(self)

    def expect_second_copy_refused(self, name, env):
        """A second copy started with env ends at once with 255, printing and writing nothing."""
        files = sorted(os.listdir(self.folder))
        try:
            second = subprocess.run(self.prefix + [self.binary], cwd=self.folder, env=env, capture_output=True,
                                    timeout=20)
        except subprocess.TimeoutExpired:
            raise Failure(f"the second copy ({name}) was still running after 20 s")
        printed = self.desktop.game_output(second.stderr)
        expect(second.returncode == 255 and not printed and sorted(os.listdir(self.folder)) == files,
               f"a second copy {name} ends at once with 255, writing nothing",
               f"exit code {second.returncode}, output {printed[-300:]!r}, files {os.listdir(self.folder)}")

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

    def screenshot_command(self):
        """What writes a screenshot of the client area as PPM to its output."""
        return ["import", "-display", self.env["DISPLAY"], "-window", self.window, "-depth", "8", "ppm:-"]

    def window_shot(self, size=None):
        size = size or (WIDTH * self.scale, HEIGHT * self.scale)
        return self.take_shot(self.screenshot_command(), "window", "a screenshot of the whole client area",
                              lambda picture: (picture.width, picture.height) == size)

    def take_shot(self, command, look, what, accept):
        """The PPM the command prints, taken again until accept(picture) (10 s at the most), each kept as the look
        of that name (evidence.py)."""
        def take():
            ppm = subprocess.run(command, env=self.env, capture_output=True, timeout=20)
            if ppm.returncode != 0:
                return ppm.stderr.decode(errors="replace").strip()
            picture = Picture(ppm.stdout)
            evidence.look(picture.width, picture.height, picture.rgb, look)
            return picture
        picture, _ = wait_for(what, take, lambda p: isinstance(p, Picture) and accept(p), 10)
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

    def see_jump(self, before, what):
        """Waits for the picture at the top, after a click made when it was at y = before: the last y seen before
        the top, which stays high if it jumped there rather than rose, and the ys seen."""
        _, seen = self.wait_y(f"the picture at y = 0 {what}", lambda y: y == 0)
        return ([before] + [y for y in seen if y != 0])[-1], seen

    # What the looks above cannot tell, where a desktop counts the game's frames (chromium_desktop.PageGame).
    counts_frames = False

    def frames_seen(self):
        """The frames shown since the last call: None, as the looks cannot see every frame."""
        return None

    def expect_black_frames_before_prompt(self):
        pass

    def watch_blink_frames(self, black_around):
        pass

    def watch_rising_frames(self, what, seconds=1.0):
        pass

    def expect_rose_every_frame(self, what):
        pass

    def expect_opening_as_mixed(self, top):
        """The music played is the Linux build's own mix, which the page's is compared with: nothing to compare."""

    def focus(self):
        self.desktop.xdotool("windowactivate", "--sync", self.window)

    def wm_state(self):
        return run(["xprop", "-id", self.window, "WM_STATE"], self.env, check=False)

    # The window as the shared window case reads it (shared_cases.window_case).
    def read_property(self, name):
        return run(["xprop", "-id", self.window, name], self.env).strip()

    def caption(self):
        """The caption as the window names itself in UTF-8 (_NET_WM_NAME); all xprop says if not of that type."""
        text = self.read_property("_NET_WM_NAME")
        match = re.fullmatch(r'_NET_WM_NAME\(UTF8_STRING\) = "(.*)"', text)
        return match.group(1) if match else text

    def client_area(self):
        """The client area's size in window pixels, and in words."""
        width, height = client_geometry(self.env, self.window)[2:]
        return (width, height), f"client area {width} x {height}"

    def window_log_lines(self, lines):
        """The lines the log must have about the window, of those a row of the case names."""
        return lines

    def check_window(self, check):
        """What the window manager is told beside the caption, and what it made of it: the legacy caption, the
        class, the size hints and Motif's, openbox's allowed actions, the client area centred on the screen."""
        width, height = self.window_pixel(WIDTH, HEIGHT)
        legacy = self.read_property("WM_NAME")
        check(legacy == f'WM_NAME(COMPOUND_TEXT) = "{CAPTION}"', f"legacy caption: {legacy}")
        executable = os.path.basename(self.binary)
        wm_class = self.read_property("WM_CLASS")
        check(wm_class == f'WM_CLASS(STRING) = "{executable}", "{executable}"', f"class: {wm_class}")

        hints = run(["xprop", "-id", self.window, "WM_NORMAL_HINTS"], self.env)
        check(f"minimum size: {width} by {height}" in hints and f"maximum size: {width} by {height}" in hints,
              "size hints: " + " / ".join(line.strip() for line in hints.splitlines()[1:]))
        motif = self.read_property("_MOTIF_WM_HINTS")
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
                              lambda: run(["xprop", "-id", self.window, "_NET_WM_ALLOWED_ACTIONS"], self.env,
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
            return client_geometry(self.env, self.window)
        screen_width, screen_height = self.desktop.screen
        centred = ((screen_width - width) // 2, (screen_height - height) // 2)
        try:
            seen, _ = wait_for("the client area centred", geometry, lambda g: g[:2] == centred, 3)
        except Failure:
            seen = geometry()
        frame = run(["xprop", "-id", self.window, "_NET_FRAME_EXTENTS"], self.env, check=False).strip()
        check(seen[:2] == centred, f"the client area centred at {centred}: openbox put it at {seen[:2]} ({frame})")

    def check_picture(self, check, rising):
        """The picture risen into the window shown as the JPEG decodes, each game pixel a block of the scale's
        size (which every screenshot checks): compared in RGB565's steps (5, 6 and 5 bits), in which the game
        draws, nearly every channel within one step of the JPEG as ImageMagick decodes it. A picture a row out of
        place has a twentieth of them further off."""
        y, close = closeness_to_jpeg(self, rising)
        check(close >= 0.99, f"at y = {y} the picture shows as the JPEG decodes, each pixel a {self.scale} x "
                             f"{self.scale} block: {close:.2%} of its visible channels within one RGB565 step")

    # The sound, as the disk driver wrote it: the file's length is the sound device's clock.
    audio_latency = AUDIO_LATENCY  # seconds between stopping a sound and silence in the file

    def silent(self, level):
        """Whether an RMS is silence: stopped music mixes to exact zeros, and the file may hold a trace more."""
        return level < SILENT_RMS

    def expect_sound_device_running(self):
        """With nothing to play, the device runs on: the seconds of sound written."""
        heard = self.audio_now()
        expect(heard > 5, "the sound device runs", f"{heard:.1f} s of sound written")
        return heard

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
