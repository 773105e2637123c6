#!/usr/bin/env python3
"""The built game on a Wayland compositor with no X server: sway's headless backend as a player meets it (the
pointer and keyboard virtual ones of wlroots' protocols, screenshots by grim, the window's state and its closing through
swaymsg), and weston's headless backend, which offers no input seat, for the start that must fail cleanly.

Usage: wayland_test.py --game BIN --assets DIR --input-helper BIN CASE
       wayland_test.py --list

Each case runs its own compositor on a socket in a runtime folder of its own. sway refuses to run as root: as
root, the compositor, the game and every client of the case run as a user id of no account, this test's own
(from its process id), through setpriv; nothing is added to the system's users. The XWayland case runs as
nobody instead: XWayland refuses every client of a user without an account.
"""
import argparse
import json
import os
import pwd
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import traceback

import evidence
import player_test
from player_test import CAPTION, HEIGHT, WIDTH, Failure, Game, Picture, expect, run, say, wait_for

SWAY_SCREEN = (1280, 800)  # the headless output, in logical pixels


def unused_user_id(base):
    """A user id of no account, which no other process has: this test's own, from its process id."""
    uid = base + os.getpid()
    try:
        pwd.getpwuid(uid)
    except KeyError:
        return uid
    raise Failure(f"user id {uid} has an account")


def write_blank_cursor_theme(folder):
    """A cursor theme of one transparent pixel: sway draws the pointer into the output (no cursor plane on its
    headless backend), so into every screenshot, as the X server's screenshots of a window never have it."""
    cursors = os.path.join(folder, "blank", "cursors")
    os.makedirs(cursors)
    # An Xcursor file: its header, a table of one image chunk, and the chunk (its header, then ARGB pixels).
    image_type, size = 0xfffd0002, 1
    chunk = struct.pack("<9I", 36, image_type, size, 1, 1, 1, 0, 0, 0) + struct.pack("<I", 0)
    data = b"Xcur" + struct.pack("<3I", 16, 0x10000, 1) + struct.pack("<3I", image_type, size, 28) + chunk
    for name in ("default", "left_ptr"):
        with open(os.path.join(cursors, name), "wb") as file:
            file.write(data)


class SwayDesktop:
    """sway on its headless backend, at an output scale, run with every client of the case as a user of the
    case's own; the same face to player_test.Game as its X desktop."""

    def __init__(self, work, scale=1, xwayland=False):
        self.work = work
        self.wine_prefix = None
        self.window_manager_name = "sway"
        self.scale = scale
        self.x_display = None  # an X server's beside the compositor, where a case starts one, or XWayland's
        self.xwayland = xwayland
        self.screen = SWAY_SCREEN
        self.processes = []
        self.input_helper = None
        self.pointer = None
        self.as_root = os.geteuid() == 0
        # XWayland (Xwayland 22.1) refuses every client, sway too, where its user has no account: with it the
        # case runs as nobody.
        if not self.as_root:
            self.uid = os.geteuid()
        else:
            self.uid = pwd.getpwnam("nobody").pw_uid if xwayland else unused_user_id(3200000)
        self.prefix = (["setpriv", f"--reuid={self.uid}", f"--regid={self.uid}", "--clear-groups"]
                       if self.as_root else [])
        os.chmod(work, 0o755)
        runtime, home = os.path.join(work, "runtime"), os.path.join(work, "home")
        os.mkdir(runtime, 0o700)
        os.mkdir(home, 0o700)
        icons = os.path.join(work, "icons")
        write_blank_cursor_theme(icons)
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "XDG_RUNTIME_DIR": runtime,
                    "LC_ALL": "C.UTF-8", "XCURSOR_PATH": icons, "XCURSOR_THEME": "blank"}
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                self.env[name] = os.environ[name]
        # The sanitized build's list of forgiven leaks, which the game reads as it ends, where that user may.
        if "LSAN_OPTIONS" in self.env:
            options = self.env["LSAN_OPTIONS"].split(":")
            for i, option in enumerate(options):
                if option.startswith("suppressions="):
                    copy = os.path.join(work, "lsan.supp")
                    shutil.copyfile(option.partition("=")[2], copy)
                    os.chmod(copy, 0o644)
                    options[i] = "suppressions=" + copy
            self.env["LSAN_OPTIONS"] = ":".join(options)
        self.chown(work)

    def chown(self, path):
        if not self.as_root:
            return
        for root, folders, files in os.walk(path):
            for name in [root] + [os.path.join(root, entry) for entry in folders + files]:
                os.lchown(name, self.uid, self.uid)

    def copy_program(self, path):
        """A copy of a program that the case's user may run (the build tree may be closed to others)."""
        copy = os.path.join(self.work, os.path.basename(path))
        shutil.copy2(path, copy)
        os.chmod(copy, 0o755)
        return copy

    def spawn(self, command, log_name, **options):
        log = open(os.path.join(self.work, log_name), "wb")
        stdout = options.pop("stdout", log)
        process = subprocess.Popen(command, stdout=stdout,
                                   stderr=log if stdout is not log else subprocess.STDOUT,
                                   stdin=options.pop("stdin", subprocess.DEVNULL), env=options.pop("env", self.env),
                                   **options)
        log.close()
        self.processes.append(process)
        return process

    def start(self):
        ready = os.path.join(self.env["HOME"], "sway-running")
        config = os.path.join(self.work, "sway.config")
        width, height = SWAY_SCREEN
        with open(config, "w") as file:
            file.write(f"output HEADLESS-1 resolution {width * self.scale}x{height * self.scale} scale {self.scale}\n"
                       "output HEADLESS-1 background #000000 solid_color\n"
                       f"xwayland {'force' if self.xwayland else 'disable'}\n"
                       "seat seat0 xcursor_theme blank 24\n"
                       # No title bar of sway's: its tree gives a view's new place before sway draws it
                       # there, and a screenshot meanwhile would have the bar where the client area is to be.
                       "default_floating_border none\n"
                       # What sway runs has XWayland's display in DISPLAY, once XWayland is ready.
                       f"exec sh -c 'echo \"$DISPLAY\" > {ready}.new && mv {ready}.new {ready}'\n")
        os.chmod(config, 0o644)
        self.spawn(self.prefix + ["sway", "--config", config], "sway.log",
                   env=dict(self.env, WLR_BACKENDS="headless", WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES="1"))
        wait_for("sway running (its config's exec)", lambda: self.processes[0].poll() is None and os.path.exists(ready),
                 bool, 30)
        runtime = self.env["XDG_RUNTIME_DIR"]
        names = os.listdir(runtime)
        sockets = [name for name in names if name.startswith("wayland-") and not name.endswith(".lock")]
        ipc = [name for name in names if name.startswith("sway-ipc.")]
        if len(sockets) != 1 or len(ipc) != 1:
            raise Failure(f"one Wayland socket and one sway IPC socket in the runtime folder: {names}")
        self.env.update(WAYLAND_DISPLAY=sockets[0], SWAYSOCK=os.path.join(runtime, ipc[0]))
        if self.xwayland:
            with open(ready) as file:
                self.x_display = file.read().strip()
            if not self.x_display:
                raise Failure(f"sway started no XWayland: {self.read('sway.log')[-2000:]}")

    def start_x_server(self):
        """An X server beside the compositor, run as the case's user, as a session's XWayland is: Xvfb, which
        says its display number once it listens."""
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(self.prefix + ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24",
                                               "-nolisten", "tcp", "-noreset"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(write_end,),
                                env=self.env)
        self.processes.append(xvfb)
        os.close(write_end)
        with os.fdopen(read_end, "rb") as numbers:
            number = numbers.readline().strip()
        if not number.isdigit():
            raise Failure("Xvfb gave no display number")
        self.x_display = ":" + number.decode()

    def swaymsg(self, *arguments):
        return run(self.prefix + ["swaymsg", *arguments], self.env)

    def views(self):
        """Every view in sway's tree, each with its own name, geometry and whether it floats."""
        found = []

        def walk(node, floating):
            if node.get("pid"):
                found.append(dict(node, floating=floating))
            for child in node.get("nodes", []):
                walk(child, floating)
            for child in node.get("floating_nodes", []):
                walk(child, True)
        walk(json.loads(self.swaymsg("-t", "get_tree")), False)
        return found

    def view(self, pid):
        return next((view for view in self.views() if view["pid"] == pid), None)

    def start_pointer(self, helper):
        self.pointer = self.spawn(self.prefix + [self.copy_program(helper)], "pointer.log", stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.read_answer("ready")

    def read_answer(self, wanted):
        line = self.pointer.stdout.readline().decode().strip()
        if line != wanted:
            raise Failure(f"the virtual pointer answered {line!r} for {wanted!r}: {self.read('pointer.log')}")

    def tell_pointer(self, command):
        self.pointer.stdin.write((command + "\n").encode())
        self.pointer.stdin.flush()
        self.read_answer("ok")

    def move_pointer(self, x, y):
        """The pointer to (x, y) in the outputs' physical pixels (logical ones times the scale)."""
        width, height = SWAY_SCREEN
        self.tell_pointer(f"move {x} {y} {width * self.scale} {height * self.scale}")

    def read(self, name):
        try:
            with open(os.path.join(self.work, name), "rb") as file:
                return file.read().decode("utf-8", errors="replace")
        except OSError as error:
            return f"({error})"

    def stop(self):
        if self.pointer and self.pointer.poll() is None:
            self.pointer.stdin.close()
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()


class WaylandGame(Game):
    """The game on sway: its view in sway's tree, screenshots by grim, the pointer a virtual one. Window pixels
    are the buffer's: logical pixels times the output's scale."""

    def __init__(self, desktop, binary, assets, **options):
        super().__init__(desktop, desktop.copy_program(binary), None, assets, scale=desktop.scale, **options)
        self.prefix = desktop.prefix
        desktop.chown(desktop.work)

    def find_window(self):
        if self.process.poll() is not None:
            raise Failure(f"the game ended with {self.process.returncode} before showing a window")
        if self.env["WAYLAND_DISPLAY"] == "wayland-9":
            # In the nested weston, which sway sees as one window of its own.
            return "nested" if "First frame shown" in self.log() else None
        view = self.desktop.view(self.process.pid)
        return str(view["id"]) if view and view["visible"] else None

    def view(self):
        view = self.desktop.view(self.process.pid)
        if not view:
            raise Failure("the game's view is not in sway's tree")
        return view

    def client_origin(self):
        """The client area's top-left corner in the layout's logical pixels."""
        view = self.view()
        return view["rect"]["x"] + view["window_rect"]["x"], view["rect"]["y"] + view["window_rect"]["y"]

    def window_shot(self, size=None):
        size = size or (WIDTH * self.scale, HEIGHT * self.scale)

        def take():
            x, y = self.client_origin()
            shot = subprocess.run(self.desktop.prefix + ["grim", "-t", "ppm", "-g",
                                                         f"{x},{y} {WIDTH}x{HEIGHT}", "-"],
                                  env=self.env, capture_output=True, timeout=20)
            if shot.returncode != 0:
                return shot.stderr.decode(errors="replace").strip()
            picture = Picture(shot.stdout)
            evidence.look(picture.width, picture.height, picture.rgb, "window")
            return picture
        picture, _ = wait_for("a screenshot of the whole client area", take,
                              lambda p: isinstance(p, Picture) and (p.width, p.height) == size, 10)
        return picture

    def move(self, x, y):
        """The pointer to window pixel (x, y), outside the window too."""
        left, top = self.client_origin()
        self.desktop.move_pointer(left * self.scale + x, top * self.scale + y)

    def press(self):
        self.desktop.tell_pointer("down")
        time.sleep(0.1)  # held as a hand holds it, for several frames

    def release(self):
        self.desktop.tell_pointer("up")

    def click(self, x, y):
        self.move(x, y)
        self.press()
        self.release()


class Compositor:
    """A Wayland compositor of the case's own, its socket in a runtime folder of the case's own."""

    def __init__(self, work):
        self.work = work
        self.runtime = os.path.join(work, "runtime")
        os.mkdir(self.runtime, 0o700)
        self.processes = []
        self.env = {key: value for key, value in os.environ.items()
                    if key not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "GDK_SCALE", "ORUKADEMU_SCALE")}
        self.env.update(XDG_RUNTIME_DIR=self.runtime, LC_ALL="C.UTF-8", SDL_AUDIODRIVER="dummy")

    def spawn(self, command, log_name, env=None):
        with open(os.path.join(self.work, log_name), "wb") as log:
            process = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                       env=env or self.env)
        self.processes.append(process)
        return process

    def start_weston(self):
        """weston's headless backend: outputs but no seat at all."""
        weston = self.spawn(["weston", "--backend=headless-backend.so", "--socket=wayland-5", "--idle-time=0",
                             "--no-config", "--shell=desktop-shell.so"], "weston.log")
        # The socket is listening once it is there; a client's connection waits for weston's loop.
        socket = os.path.join(self.runtime, "wayland-5")
        wait_for("weston's socket", lambda: weston.poll() is None and os.path.exists(socket), bool, 30)
        self.env["WAYLAND_DISPLAY"] = "wayland-5"

    def read(self, name):
        try:
            with open(os.path.join(self.work, name), "rb") as file:
                return file.read().decode("utf-8", errors="replace")
        except OSError as error:
            return f"({error})"

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()


def run_game_once(compositor, game, folder, env=None):
    """The game started and waited for: its exit code (negative for a signal) and its Log.txt."""
    try:
        result = subprocess.run([game], cwd=folder, env=env or compositor.env, capture_output=True, timeout=30)
    except subprocess.TimeoutExpired:
        raise Failure("the game was still running 30 s later")
    with open(os.path.join(folder, "Log.txt"), "rb") as file:
        return result.returncode, file.read().decode("utf-8", errors="replace")


# Where Wayland cannot start the game ends at once with -1 (255), never by a signal, and its log says why.
FAILED_STARTS = {
    "seatless_start": (True, "Wayland cannot start: the Wayland compositor offers no wl_seat"),
    "no_compositor": (False, "Wayland cannot start: no Wayland compositor answers on wayland-5"),
}


def failed_start_case(compositor, game, folder, with_weston, line):
    if with_weston:
        compositor.start_weston()
    else:
        compositor.env["WAYLAND_DISPLAY"] = "wayland-5"
    code, log = run_game_once(compositor, game, folder)
    expect(code == 255, "the start fails with -1 (255), not a signal", f"exit code {code}")
    lines = log.splitlines()
    expect(any(line in seen for seen in lines) and lines[-1].endswith("Start failed"),
           f"the log says {line!r}, then Start failed", lines)


def seatless_beside_x11_case(compositor, game, folder):
    """No seat on the compositor but an X server in DISPLAY: the game passes Wayland over and runs on X."""
    compositor.start_weston()
    read_end, write_end = os.pipe()
    compositor.processes.append(subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(write_end,)))
    os.close(write_end)
    with os.fdopen(read_end, "rb") as numbers:
        number = numbers.readline().strip().decode()
    env = dict(compositor.env, DISPLAY=":" + number)
    process = subprocess.Popen([game], cwd=folder, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    compositor.processes.append(process)
    log_path = os.path.join(folder, "Log.txt")

    def log():
        try:
            with open(log_path, "rb") as file:
                return file.read().decode("utf-8", errors="replace")
        except OSError:
            return ""
    wait_for("frames shown", log, lambda text: "First frame shown" in text or process.poll() is not None, 30)
    text = log()
    expect("Wayland passed over: the Wayland compositor offers no wl_seat" in text and "Video driver: x11" in text,
           "the log says Wayland was passed over for X11", text.splitlines()[:4])
    process.terminate()
    code = process.wait(20)
    expect(code == 0, "it ends with 0 on SIGTERM", f"exit code {code}")


# Cases on weston: (function, its arguments).
WESTON_CASES = {name: (failed_start_case, data) for name, data in FAILED_STARTS.items()}
WESTON_CASES["seatless_beside_x11"] = (seatless_beside_x11_case, ())

NATIVE = ("Video driver: wayland", "Frames shown through Wayland shared-memory buffers of our own")


def window_case(game, log_lines):
    """A window sway floats, of the game's size, under its caption; the picture as the JPEG decodes, each game
    pixel a block of the output's scale."""
    view = game.view()
    failures = []

    def check(condition, message):
        (say if condition else failures.append)(message)
    check(view["floating"], f"floating: {view['floating']} (type {view['type']})")
    check((view["window_rect"]["width"], view["window_rect"]["height"]) == (WIDTH, HEIGHT),
          f"client area {view['window_rect']['width']} x {view['window_rect']['height']} logical pixels")
    check(view["name"] == CAPTION, f"caption {view['name']!r}")
    check(view.get("app_id") == "orukademu", f"app_id {view.get('app_id')!r}")
    log = game.log()
    missing = [line for line in NATIVE + log_lines if line not in log]
    check(not missing, f"the log says {list(NATIVE + log_lines)}" + (f"; not {missing}" if missing else ""))
    rising, _ = wait_for("the picture rising into the window", game.shot, lambda p: p.picture_y() < HEIGHT - 50)
    y, close = player_test.closeness_to_jpeg(game, rising)
    check(close >= 0.99, f"at y = {y} the picture shows as the JPEG decodes, each pixel a {game.scale} x "
                         f"{game.scale} block: {close:.2%} of its visible channels within one RGB565 step")
    if failures:
        raise Failure("\n".join(failures))


def drag_case(game):
    """A press inside dragged out and released outside is no click; coming back inside with the button up is."""
    player_test.wait_scrolling(game, below=385)
    game.move(300, 200)
    game.press()
    game.move(700 * game.scale, 200)
    time.sleep(0.1)
    game.release()
    released = game.y()
    player_test.wait_still_rising(game, released, "released outside")
    before = game.y()
    game.move(300, 200)
    _, seen = game.wait_y("the picture at y = 0 once the pointer is back inside", lambda y: y == 0)
    last = ([before] + [y for y in seen if y != 0])[-1]
    expect(last >= 100, "coming back inside with the button up is the click: the picture jumps to the top",
           f"the last y before 0 was {last}")


def close_request_case(game):
    """sway's close request (its kill command): the game ends with 0 and logs how."""
    player_test.wait_scrolling(game)
    game.desktop.swaymsg(f"[pid={game.process.pid}]", "kill")
    code = game.wait_exit()
    expect(code == 0, "the game ends with exit code 0", f"exit code {code}")
    log = game.log()
    expect("Closed by the window's close request" in log and log.rstrip().endswith("Ended"),
           "the log says it was closed by the window's close request, and ends 'Ended'", log.splitlines()[-3:])


def second_copy_case(game):
    """A second copy on the same compositor, its socket named bare or by its path, ends at once with 255 and
    leaves the first alone."""
    player_test.wait_scrolling(game)
    socket = os.path.join(game.env["XDG_RUNTIME_DIR"], game.env["WAYLAND_DISPLAY"])
    for spelling in (game.env["WAYLAND_DISPLAY"], socket):
        try:
            second = subprocess.run(game.prefix + [game.binary], cwd=game.folder,
                                    env=dict(game.env, WAYLAND_DISPLAY=spelling), capture_output=True, timeout=20)
        except subprocess.TimeoutExpired:
            raise Failure(f"the second copy (WAYLAND_DISPLAY={spelling}) was still running after 20 s")
        expect(second.returncode == 255, f"the second copy with WAYLAND_DISPLAY={spelling} ends at once with 255",
               f"exit code {second.returncode}")
    expect(game.running() and game.log().count("Starting") == 1, "the first copy runs on, its log its own",
           game.log().splitlines()[:3])
    player_test.wait_still_rising(game, game.y(), "the first copy")


def inactive_case(game):
    """Another window takes the focus: the scene stands still while music already playing plays on; focused
    again, it goes on. (sway has no minimising.)"""
    player_test.wait_scrolling(game, below=380)
    other = game.desktop.spawn(game.prefix + ["weston-flower"], "other.log", env=game.env)
    wait_for("the other window focused", lambda: (other.poll(), game.desktop.read("other.log"), game.desktop.views()),
             lambda seen: any(view["pid"] == other.pid and view["focused"] for view in seen[2]))
    away_from = game.audio_now()

    def still(ys):
        if ys[1] == 0:
            raise Failure(f"the picture standing still without the focus; saw it rise to the top: y = {ys}")
        return ys[0] == ys[1]
    (standing, _), _ = wait_for("the picture standing still without the focus",
                                lambda: player_test.two_looks(game), still, 10)
    watched = [game.y()]
    end = time.monotonic() + 1.0
    while time.monotonic() < end:
        time.sleep(0.1)
        watched.append(game.y())
    expect(set(watched) == {standing} and standing > 0, "the picture stands still without the focus",
           f"y = {standing}, then over a second {watched}")
    player_test.music_sounds(game, away_from + 0.2, away_from + 1.2, "without the focus")
    game.desktop.swaymsg(f"[pid={game.process.pid}]", "focus")
    player_test.wait_still_rising(game, standing, "focused again")
    other.terminate()
    other.wait(10)


def second_copy_x11_beside_native_case(game):
    """A copy on the session's X server (DISPLAY and WAYLAND_DISPLAY both set, as a Wayland session with
    XWayland sets them) and a native one (WAYLAND_DISPLAY only) on one compositor are one: whichever starts
    second ends at once with 255, touching nothing. The X server is an Xvfb of the case's own in XWayland's
    place: which server it is does not matter to the lock, which is the compositor's whenever WAYLAND_DISPLAY
    is set."""
    game.desktop.start_x_server()
    player_test.wait_scrolling(game)
    # SDL_VIDEODRIVER makes the copy with both set go through X whatever the game would pick.
    both = dict(game.env, DISPLAY=game.desktop.x_display, SDL_VIDEODRIVER="x11")
    native = {key: value for key, value in game.env.items() if key != "DISPLAY"}
    expect("Video driver: wayland" in game.log(), "the first copy runs natively", game.log().splitlines()[:3])
    files = sorted(os.listdir(game.folder))
    for name, env in (("on the X server", both), ("native", native)):
        try:
            second = subprocess.run(game.prefix + [game.binary], cwd=game.folder, env=env, capture_output=True,
                                    timeout=20)
        except subprocess.TimeoutExpired:
            raise Failure(f"the second copy ({name}) was still running after 20 s")
        expect(second.returncode == 255 and not second.stderr and sorted(os.listdir(game.folder)) == files,
               f"a second copy {name} ends at once with 255, writing nothing",
               f"exit code {second.returncode}, output {second.stderr[-300:]!r}, files {os.listdir(game.folder)}")
    close_request_case(game)
    # The other way round: the copy on the X server first (its window is on that server, not in sway's tree).
    os.remove(game.log_path)
    first = game.desktop.spawn(game.prefix + [game.binary], "x-copy.out", cwd=game.folder, env=both)
    wait_for("the copy on the X server showing frames", game.log, lambda log: "First frame shown" in log, 30)
    expect("Video driver: x11" in game.log(), "this copy runs on the X server", game.log().splitlines()[:3])
    files = sorted(os.listdir(game.folder))
    second = subprocess.run(game.prefix + [game.binary], cwd=game.folder, env=native, capture_output=True,
                            timeout=20)
    expect(second.returncode == 255 and not second.stderr and sorted(os.listdir(game.folder)) == files,
           "a native copy beside it ends at once with 255, writing nothing",
           f"exit code {second.returncode}, output {second.stderr[-300:]!r}, files {os.listdir(game.folder)}")
    first.terminate()
    expect(first.wait(20) == 0, "the copy on the X server ends with 0 on SIGTERM", f"exit code {first.returncode}")


def xwayland_scaled_case(game):
    """Through XWayland on an output at scale 2, with Xft.dpi 192 in the X resources as a HiDPI desktop's
    settings write it: sway shows X windows at the output's scale itself, so the game keeps its own size, 600 x
    400 of sway's logical pixels, and is not doubled twice."""
    log = game.log()
    expect("Video driver: x11" in log and "Window scale 1 (the Wayland compositor shows X windows at its output's "
           "scale 2 itself" in log, "through XWayland, the window at scale 1 as the compositor scales it",
           [line for line in log.splitlines() if "Video driver" in line or "scale" in line])
    view = game.view()
    expect(view.get("shell") == "xwayland" and view["floating"] and
           (view["window_rect"]["width"], view["window_rect"]["height"]) == (WIDTH, HEIGHT),
           "a floating X window of 600 x 400 logical pixels",
           f"{view.get('shell')}, floating {view['floating']}, {view['window_rect']}")


def libdecor_title_bar_case(game):
    """On a compositor that draws no title bars (weston 10, here nested in sway, whose seat it passes on): SDL
    draws one through libdecor, whose cairo plugin brings Pango and its own use of fontconfig into the
    process. The game shows its frames there and, its font found, ends with 0 on SIGTERM."""
    wait_for("the font found", game.log, lambda log: "Font: " in log and "First frame shown" in log, 30)
    log = game.log()
    expect("Video driver: wayland" in log and "Frames shown through Wayland shared-memory buffers" in log,
           "native on weston", [line for line in log.splitlines() if "Video driver" in line or "Frames" in line])
    game.process.terminate()
    code = game.wait_exit()
    expect(code == 0, "ended by SIGTERM, it exits with 0", f"exit code {code}: {game.desktop.read('game.out')[-300:]}")


def adopted(name):
    """A player case of player_test.py as it is, on sway."""
    return player_test.CASES[name]


# Cases on sway: (function, its arguments, the output's scale).
SWAY_CASES = {
    "window": (window_case, {"log_lines": ("Wayland output scale 1",)}, 1),
    "window_scaled": (window_case, {"log_lines": ("Wayland output scale 2",)}, 2),
    # DISPLAY set as well, to an X server beside the compositor (as XWayland is): the window goes native.
    "window_beside_x11": (window_case, {"log_lines": ("Wayland output scale 1",), "with_x_server": True}, 1),
    "no_input": (*adopted("no_input"), 1),
    "click_scroll": (*adopted("click_scroll"), 1),
    "click_scroll_scaled_corner": (player_test.click_scroll_case, {"at": (1199, 799)}, 2),
    "menu_start": (*adopted("menu_start"), 1),
    "menu_start_scaled": (player_test.menu_start_case, {"at": (598, 400)}, 2),
    "menu_reset": (*adopted("menu_reset"), 1),
    "drag": (drag_case, {}, 1),
    "close_request": (close_request_case, {}, 1),
    "inactive": (inactive_case, {}, 1),
    "second_copy": (second_copy_case, {}, 1),
    "second_copy_x11_beside_native": (second_copy_x11_beside_native_case, {}, 1),
    "xwayland_scaled": (xwayland_scaled_case, {"xwayland_dpi": "192"}, 2),
    "libdecor_title_bar": (libdecor_title_bar_case, {"nested_weston": True}, 1),
    "no_assets": (*adopted("no_assets"), 1),
}



def weston_main(arguments, work):
    compositor = Compositor(work)
    folder = os.path.join(work, "folder")
    shutil.copytree(arguments.assets, folder, ignore=shutil.ignore_patterns("Log.txt"))
    function, data = WESTON_CASES[arguments.case]
    failed, what = True, None
    try:
        function(compositor, os.path.abspath(arguments.game), folder, *data)
        failed = False
        print(f"{arguments.case}: passed", flush=True)
        return 0
    except Failure as failure:
        what = f"FAILED: {failure}"
        print(what, flush=True)
        return 1
    finally:
        compositor.stop()
        if failed:
            print("weston's output:\n" + compositor.read("weston.log"), flush=True)
            evidence.keep("wayland_" + arguments.case, what or traceback.format_exc(),
                          evidence.work_files(work) + [(os.path.join(folder, "Log.txt"), "Log.txt")])


def look_at_output(desktop):
    """sway's whole output as it is at a failure, into the looks that the failure keeps (evidence.py)."""
    try:
        shot = subprocess.run(desktop.prefix + ["grim", "-t", "ppm", "-"], env=desktop.env, capture_output=True,
                              timeout=20)
        if shot.returncode == 0:
            output = Picture(shot.stdout)
            evidence.look(output.width, output.height, output.rgb, "output-at-failure")
    except (subprocess.TimeoutExpired, Failure, ValueError, IndexError):
        pass


def sway_main(arguments, work):
    function, data, scale = SWAY_CASES[arguments.case]
    data = dict(data)
    options = {key: data.pop(key) for key in ("layout", "audio", "env") if key in data}
    with_x_server = data.pop("with_x_server", False)
    xwayland_dpi = data.pop("xwayland_dpi", None)
    nested_weston = data.pop("nested_weston", False)
    desktop = SwayDesktop(work, scale, xwayland=bool(xwayland_dpi))
    game = None
    failed, what = True, None
    try:
        desktop.start()
        desktop.start_pointer(os.path.abspath(arguments.input_helper))
        if with_x_server:
            desktop.start_x_server()
            desktop.env["DISPLAY"] = desktop.x_display
        if nested_weston:
            # weston as a window of sway's, on a socket of its own: the game goes there.
            desktop.spawn(desktop.prefix + ["weston", "--backend=wayland-backend.so", "--socket=wayland-9",
                                            "--width=1024", "--height=700", "--no-config", "--idle-time=0"],
                          "weston.log")
            socket = os.path.join(desktop.env["XDG_RUNTIME_DIR"], "wayland-9")
            wait_for("nested weston's socket", lambda: os.path.exists(socket), bool, 30)
            desktop.env["WAYLAND_DISPLAY"] = "wayland-9"
        if xwayland_dpi:
            # Through XWayland whatever the game would pick, with the X resources a HiDPI desktop writes.
            desktop.env.update(DISPLAY=desktop.x_display, SDL_VIDEODRIVER="x11")
            run(desktop.prefix + ["xrdb", "-nocpp", "-merge"], desktop.env, input=f"Xft.dpi: {xwayland_dpi}\n".encode())
        game = WaylandGame(desktop, os.path.abspath(arguments.game), os.path.abspath(arguments.assets), **options)
        game.case_name = arguments.case
        game.start()
        say(f"view {game.window} on sway, output scale {scale}")
        function(game, **data)
        failed = False
        print(f"{arguments.case}: passed", flush=True)
        return 0
    except Failure as failure:
        what = f"FAILED: {failure}"
        print(what, flush=True)
        return 1
    finally:
        state = None
        if game is not None and game.process is not None:
            state = "running" if game.running() else f"ended with {game.process.returncode}"
        if failed:
            look_at_output(desktop)
        desktop.stop()
        if failed:
            if game is not None:
                if game.last_y is not None:
                    print(f"the last picture y seen: {game.last_y}")
                if state:
                    print(f"the game was {state} at the failure")
                print("Log.txt (the game stopped after the failure):\n" + game.log())
                print("the game's output:\n" + desktop.read("game.out"))
            print("sway's output:\n" + desktop.read("sway.log")[-4000:], flush=True)
            player_test.keep_evidence("wayland_" + arguments.case, what or traceback.format_exc(), desktop, game)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--game")
    parser.add_argument("--assets")
    parser.add_argument("--input-helper", help="the virtual pointer and keyboard (tests/end_to_end/virtual_input.cpp)")
    parser.add_argument("--close-helper", help="unused here: the cases close the window through the compositor")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("case", nargs="?")
    arguments = parser.parse_args()
    cases = {**SWAY_CASES, **WESTON_CASES}
    if arguments.list:
        print("\n".join(cases))
        return 0
    if arguments.case not in cases or not (arguments.game and arguments.assets):
        parser.error(f"give --game, --assets and one of: {', '.join(cases)}")
    on_sway = arguments.case in SWAY_CASES
    if on_sway and not arguments.input_helper:
        parser.error("the cases on sway need --input-helper")
    tools = ("sway", "swaymsg", "grim") if on_sway else ("weston",)
    data = SWAY_CASES[arguments.case][1] if on_sway else {}
    tools += ("Xwayland", "xrdb") if "xwayland_dpi" in data else ()
    tools += ("weston",) if "nested_weston" in data else ()
    tools += ("Xvfb",) if "with_x_server" in data or arguments.case in ("second_copy_x11_beside_native",
                                                                        "seatless_beside_x11") else ()
    for tool in tools:
        if not shutil.which(tool):
            print(f"skipped: {tool} is not installed (tools/install-deps.sh test installs it)")
            return 77
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    evidence.start()
    work = tempfile.mkdtemp(prefix=f"wayland-{arguments.case}-")
    try:
        return sway_main(arguments, work) if on_sway else weston_main(arguments, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
