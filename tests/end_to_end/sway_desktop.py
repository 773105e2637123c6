"""sway's desktop for the end-to-end cases: sway on its headless backend at an output scale, with no X server,
run with every client of the case as a user of the case's own (SwayDesktop); the game's view in sway's tree,
screenshots by grim, the pointer a virtual one of wlroots' protocols (WaylandGame, the same face as X11Game's).
sway refuses to run as root: as root, the compositor, the game and every client of the case run as a user id of
no account, the case's own (from its process id), through setpriv; nothing is added to the system's users. With
XWayland the case runs as nobody instead: XWayland refuses every client of a user without an account.
"""
import json
import os
import shutil
import struct
import time

from case_session import CaseSession
from harness import HEIGHT, WIDTH, Failure, keep_look, run, wait_for
from x11_desktop import X11Game


SWAY_SCREEN = (1280, 800)  # the headless output, in logical pixels
# What the log says of a native window on Wayland.
NATIVE = ("Video driver: wayland", "Frames shown through Wayland shared-memory buffers of our own")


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


class SwayDesktop(CaseSession):
    """sway on its headless backend, at an output scale, run with every client of the case as a user of the
    case's own; the same face to x11_desktop.X11Game as its X desktop."""

    POINTER_NAME = "the virtual pointer"

    def __init__(self, work, scale=1, xwayland=False):
        # XWayland (Xwayland 22.1) refuses every client, sway too, where its user has no account: with it the
        # case runs as nobody.
        super().__init__(work, nobody_as_root=xwayland)
        self.window_manager_name = "sway"
        self.scale = scale
        self.xwayland = xwayland
        self.screen = SWAY_SCREEN
        icons = os.path.join(work, "icons")
        write_blank_cursor_theme(icons)
        self.env.update(XCURSOR_PATH=icons, XCURSOR_THEME="blank")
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

    def start(self):
        ready = os.path.join(self.env["HOME"], "sway-running")
        # A sway before this one, killed, leaves its IPC socket and what its config's exec wrote.
        runtime = self.env["XDG_RUNTIME_DIR"]
        for name in os.listdir(runtime):
            if name.startswith("sway-ipc."):
                os.remove(os.path.join(runtime, name))
        if os.path.exists(ready):
            os.remove(ready)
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
        self.sway = self.processes[-1]
        wait_for("sway running (its config's exec)", lambda: self.sway.poll() is None and os.path.exists(ready),
                 bool, 30)
        names = os.listdir(runtime)
        sockets = [name for name in names if name.startswith("wayland-") and not name.endswith(".lock") and
                   name != "wayland-proxy"]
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
        self.x_display = self.start_xvfb((1280, 800), 24, self.env, prefix=self.prefix)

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

    def move_pointer(self, x, y):
        """The pointer to (x, y) in the outputs' physical pixels (logical ones times the scale)."""
        width, height = SWAY_SCREEN
        self.tell_pointer(f"move {x} {y} {width * self.scale} {height * self.scale}")

    OUTPUT_SHOWN = 6000  # the last of the game's output that a failure prints

    def look_at_failure(self):
        """sway's whole output as it is at a failure, into the looks that the failure keeps (evidence.py)."""
        keep_look(self.prefix + ["grim", "-t", "ppm", "-"], self.env, "output-at-failure")

    def print_output(self):
        print("sway's output:\n" + self.read("sway.log")[-4000:], flush=True)


class WaylandGame(X11Game):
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

    # The window as the shared window case reads it (shared_cases.window_case): sway's view of it.
    def caption(self):
        return self.view()["name"]

    def client_area(self):
        """In window pixels: the view's logical pixels times the output's scale."""
        rect = self.view()["window_rect"]
        return ((rect["width"] * self.scale, rect["height"] * self.scale),
                f"client area {rect['width']} x {rect['height']} logical pixels at output scale {self.scale}")

    def window_log_lines(self, lines):
        return NATIVE + lines

    def check_window(self, check):
        """A window sway floats, named by the game's app_id."""
        view = self.view()
        check(view["floating"], f"floating: {view['floating']} (type {view['type']})")
        check(view.get("app_id") == "orukademu", f"app_id {view.get('app_id')!r}")

    def client_origin(self):
        """The client area's top-left corner in the layout's logical pixels."""
        view = self.view()
        return view["rect"]["x"] + view["window_rect"]["x"], view["rect"]["y"] + view["window_rect"]["y"]

    def screenshot_command(self):
        x, y = self.client_origin()
        return self.desktop.prefix + ["grim", "-t", "ppm", "-g", f"{x},{y} {WIDTH}x{HEIGHT}", "-"]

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
