"""GNOME's compositor for the end-to-end cases: mutter 43 as a headless Wayland display server on one virtual
monitor, in a D-Bus session of its own with PipeWire and WirePlumber (MutterDesktop), run with every client of the
case as a user of the case's own; the game natively or through mutter's XWayland (MutterGame, the same face as
X11Game's). Screenshots and the pointer go through mutter's ScreenCast and RemoteDesktop D-Bus API, which
mutter_remote.py holds open for the case: a RecordMonitor stream read with pipewiresrc, NotifyPointerMotionAbsolute
and NotifyPointerButton. At scale 2 the monitor is twice the size in physical pixels and set to scale 2 over
DisplayConfig (until mutter ends), and through XWayland the X resources say Xft.dpi 192, as GNOME's settings
daemon writes them there.

The case's user has no account: dbus-daemon and Xwayland refuse to run for one, so they (and mutter, PipeWire
and the remote helper) look users up through nss_wrapper in a passwd file of the case's own. Nothing is added to
the system's users. The game itself runs without it (it looks no one up, and AddressSanitizer must come first).
"""
import os
import re
import signal
import subprocess

from case_session import end_group
from harness import HEIGHT, WIDTH, Failure, Picture, keep_look, read_text, run, say, wait_for
from sway_desktop import SwayDesktop, WaylandGame
from title_bar_look import differs, find_client_area, title_bar_above
from x11_desktop import X11Game, client_geometry, frame_extents

MUTTER_SCREEN = (1280, 800)  # the virtual monitor, in logical pixels
NSS_WRAPPER = "libnss_wrapper.so"
# What the log says of a native window on Wayland.
NATIVE = ("Video driver: wayland", "Frames shown through Wayland shared-memory buffers of our own")


class MutterDesktop(SwayDesktop):
    """mutter headless on one virtual monitor at a whole scale, in a D-Bus session of its own, with or without
    XWayland; its screen and pointer through mutter_remote.py."""

    POINTER_NAME = "mutter's remote desktop"
    POINTER_LOG = "remote.log"

    def __init__(self, work, remote_helper, scale=1, xwayland=False):
        super().__init__(work, scale)  # a user of the case's own, its runtime folder and home
        self.window_manager_name = "mutter"
        self.xwayland = xwayland
        self.screen = MUTTER_SCREEN
        self.remote_helper = remote_helper
        self.remote = None
        self.background = None
        passwd, group = os.path.join(work, "passwd"), os.path.join(work, "group")
        with open(passwd, "w") as file:
            file.write(f"player:x:{self.uid}:{self.uid}:player:{self.env['HOME']}:/bin/sh\n")
        with open(group, "w") as file:
            file.write(f"player:x:{self.uid}:\n")
        os.chmod(passwd, 0o644)
        os.chmod(group, 0o644)
        # mutter's settings in a file of the case's own, animations off as a test's desktop has them (though
        # mutter's default plugin grows a new window into its place all the same: MutterGame.find_window).
        settings = os.path.join(work, "home", "config", "glib-2.0", "settings")
        os.makedirs(settings)
        with open(os.path.join(settings, "keyfile"), "w") as file:
            file.write("[org/gnome/desktop/interface]\nenable-animations=false\n")
        self.session_env = dict(self.env, LD_PRELOAD=NSS_WRAPPER, NSS_WRAPPER_PASSWD=passwd, NSS_WRAPPER_GROUP=group,
                                XDG_CONFIG_HOME=os.path.join(work, "home", "config"), GSETTINGS_BACKEND="keyfile",
                                XDG_SESSION_TYPE="wayland")
        self.env["XDG_SESSION_TYPE"] = "wayland"

    def start(self):
        """The D-Bus session and, in it, PipeWire, WirePlumber and mutter; then the remote helper, once mutter
        owns its names on the bus (it takes them only once it runs)."""
        work = self.work
        bus_file = os.path.join(work, "bus-address")
        script = os.path.join(work, "session.sh")
        width, height = self.screen
        x11 = [] if self.xwayland else ["--no-x11"]
        with open(script, "w") as file:
            file.write("#!/bin/sh\n"
                       f"pipewire > {work}/pipewire.log 2>&1 &\n"
                       # WirePlumber, which links the screen's stream to its reader, ends at once where PipeWire
                       # does not listen yet.
                       "tries=0\n"
                       'while [ ! -S "$XDG_RUNTIME_DIR/pipewire-0" ] && [ $tries -lt 300 ]; do\n'
                       "  sleep 0.1; tries=$((tries + 1))\n"
                       "done\n"
                       f"wireplumber > {work}/wireplumber.log 2>&1 &\n"
                       f'echo "$DBUS_SESSION_BUS_ADDRESS" > {bus_file}.new && mv {bus_file}.new {bus_file}\n'
                       f"echo $$ > {work}/mutter.pid\n"
                       f"exec mutter --headless --wayland {' '.join(x11)} "
                       f"--virtual-monitor {width * self.scale}x{height * self.scale}\n")
        os.chmod(script, 0o755)
        self.chown(work)
        # A process group of its own, which the end stops whole: dbus-run-session leaves what it started (mutter,
        # PipeWire, the services the bus started) behind when it is ended itself.
        self.mutter = self.spawn(self.prefix + ["dbus-run-session", "--", script], "mutter.log",
                                 env=self.session_env, start_new_session=True)
        address, _ = wait_for("the D-Bus session's address", lambda: read_text(bus_file, "none").strip(),
                              lambda text: text.startswith("unix:") or self.mutter.poll() is not None, 30)
        if self.mutter.poll() is not None:
            raise Failure(f"the session ended with {self.mutter.returncode}: {self.read('mutter.log')[-2000:]}")
        self.session_env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        socket = os.path.join(self.env["XDG_RUNTIME_DIR"], "wayland-0")
        wait_for("mutter's Wayland socket and its remote desktop on the bus",
                 lambda: self.mutter.poll() is None and os.path.exists(socket) and
                 "org.gnome.Mutter.RemoteDesktop" in self.bus_names(), bool, 30)
        self.env["WAYLAND_DISPLAY"] = "wayland-0"
        if self.xwayland:
            shown, _ = wait_for("mutter's X display", lambda: re.search(r"Using public X11 display (:\d+)",
                                                                        self.read("mutter.log")), bool, 30)
            self.x_display = shown.group(1)
            # XWayland lets in the clients that know the cookie mutter wrote into the runtime folder.
            runtime = self.env["XDG_RUNTIME_DIR"]
            cookies = [name for name in os.listdir(runtime) if name.startswith(".mutter-Xwaylandauth.")]
            if len(cookies) != 1:
                raise Failure(f"one XWayland cookie file of mutter's in the runtime folder: {os.listdir(runtime)}")
            self.env["XAUTHORITY"] = self.session_env["XAUTHORITY"] = os.path.join(runtime, cookies[0])
        # The pointer's helper, told a line at a time as sway's and KWin's are, which takes screenshots too.
        self.remote = self.pointer = self.spawn(
            self.prefix + ["/usr/bin/python3", self.copy_program(self.remote_helper), str(self.scale)],
            self.POINTER_LOG, env=self.session_env, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        answer = self.remote.stdout.readline().decode().split()
        if answer[:1] != ["ready"] or answer[1:] != [str(width * self.scale), str(height * self.scale)]:
            raise Failure(f"the remote helper answered {answer} for a monitor of {width * self.scale} x "
                          f"{height * self.scale}: {self.read('remote.log')}")
        # mutter makes the remote desktop's pointer device at its first motion: made now, the seat has a pointer
        # when the game comes, as a desktop's seat has its mouse (one made at the first click came too late for
        # it, the press gone before the game had the pointer).
        self.move_pointer(0, 0)
        self.background = self.screen_shot()
        say(f"mutter on a monitor of {width * self.scale} x {height * self.scale} at scale {self.scale}"
            + (f", XWayland on {self.x_display}" if self.xwayland else ", no XWayland"))

    def bus_names(self):
        return run(self.prefix + ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                                  "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.ListNames"],
                   self.session_env, check=False)

    def screen_shot(self):
        """The whole monitor as it shows now, in physical pixels; its frame's number in the stream as .frame."""
        path = os.path.join(self.work, "shot.ppm")
        self.tell_pointer(f"shot {path}")
        with open(path, "rb") as file:
            data = file.read()
        picture = Picture(data)
        picture.frame = int(re.match(rb"P6\n# frame (\d+)\n", data).group(1))
        return picture

    def move_pointer(self, x, y):
        self.tell_pointer(f"move {x} {y}")

    def second_copy_names(self, game):
        """The compositor's socket by its name and as a path."""
        runtime, name = game.env["XDG_RUNTIME_DIR"], game.env["WAYLAND_DISPLAY"]
        return [(f"with WAYLAND_DISPLAY={spelling}", dict(game.env, WAYLAND_DISPLAY=spelling))
                for spelling in (name, os.path.join(runtime, name))]

    def look_at_failure(self):
        if self.remote and self.remote.poll() is None:
            try:
                self.screen_shot()
                keep_look(["cat", os.path.join(self.work, "shot.ppm")], self.env, "monitor-at-failure")
            except Failure:
                pass

    def print_output(self):
        print("mutter's session:\n" + self.read("mutter.log")[-4000:] + "\nthe remote helper:\n" +
              self.read("remote.log")[-2000:], flush=True)

    def stop(self):
        if self.remote and self.remote.poll() is None:
            self.remote.stdin.close()
            try:
                self.remote.wait(10)
            except subprocess.TimeoutExpired:
                pass
        super().stop()
        if getattr(self, "mutter", None):
            # mutter first, on its own: it ends its XWayland and takes its lock files out of /tmp, which it leaves
            # there where the session bus goes first.
            mutter = read_text(os.path.join(self.work, "mutter.pid"), "").strip()
            if mutter.isdigit():
                try:
                    os.kill(int(mutter), signal.SIGTERM)
                    wait_for("mutter ended", lambda: os.path.exists(f"/proc/{mutter}") and
                             not read_text(f"/proc/{mutter}/stat", "").split(") ")[-1].startswith("Z"),
                             lambda running: not running, 10)
                except (ProcessLookupError, Failure):
                    pass
            end_group(self.mutter.pid, 10)
        # As root the case's user is its own: whatever it still runs (a service that left the group) goes too.
        if self.as_root:
            for pid in processes_of(self.uid):
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass


def processes_of(uid):
    """The process ids of a user's processes."""
    found = []
    for name in os.listdir("/proc"):
        try:
            if name.isdigit() and os.stat(f"/proc/{name}").st_uid == uid:
                found.append(int(name))
        except FileNotFoundError:
            pass
    return found


class MutterGame(WaylandGame):
    """The game on mutter, natively (its frame and title bar libdecor's) or through XWayland (mutter's frame):
    found on the monitor by its black client area as it starts, or by XWayland's window; looks cut out of the
    monitor's stream; the pointer mutter's remote desktop's. Window pixels are the buffer's: logical pixels times
    the monitor's scale."""

    def __init__(self, desktop, binary, assets, **options):
        X11Game.__init__(self, desktop, desktop.copy_program(binary), None, assets, scale=desktop.scale, **options)
        self.prefix = desktop.prefix
        self.origin = None  # the client area's top-left corner on the monitor, in physical pixels
        self.xwayland = desktop.xwayland
        if self.xwayland:
            self.env.update(DISPLAY=desktop.x_display, SDL_VIDEODRIVER="x11")
        desktop.chown(desktop.work)

    def find_window(self):
        """The window once it shows whole, where it stays: natively its black client area bordered by what is not
        black, through XWayland the X window mutter framed, found there too. mutter (its default plugin, whatever
        the settings say of animations) has a window that comes grow into its place as it fades in, each frame of
        that a little larger, blending neighbouring pixels: it stands once two frames of the stream show its
        frame and title bar alike."""
        if self.process.poll() is not None:
            raise Failure(f"the game ended with {self.process.returncode} before showing a window")
        if "First frame shown" not in self.log():
            return None
        window = None
        if self.xwayland:
            found = run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid)], self.env,
                        check=False).split()
            if not found or not frame_extents(self.env, found[-1]):
                return None
            window = found[-1]
        shot = self.desktop.screen_shot()
        origin = find_client_area(shot, WIDTH * self.scale, HEIGHT * self.scale)
        if not origin or (window and origin != client_geometry(self.env, window)[:2]):
            self.standing = None
            return None
        left, top = origin
        margin = 8 * self.scale
        frame = shot.crop(max(left - margin, 0), max(top - 60 * self.scale, 0), WIDTH * self.scale + 2 * margin,
                          min(60 * self.scale, top)).rgb
        seen = getattr(self, "standing", None)
        self.standing = (shot.frame, origin, frame)
        if not seen or seen[0] == shot.frame or seen[1:] != (origin, frame):
            return None
        self.origin = origin
        return window or f"{left},{top}"

    def screenshot_command(self):
        raise Failure("looks at the game are cut out of mutter's stream")

    def window_shot(self, size=None):
        if size:
            return self.desktop.screen_shot()
        return self.desktop.screen_shot().crop(*self.origin, WIDTH * self.scale, HEIGHT * self.scale)

    def client_origin(self):
        return self.origin

    def move(self, x, y):
        """The pointer to window pixel (x, y), outside the window too."""
        self.desktop.move_pointer(self.origin[0] + x, self.origin[1] + y)

    # The window as the shared window case reads it (shared_cases.window_case).
    def caption(self):
        """Natively the title the game gave its xdg_toplevel (the row's protocol trace); through XWayland the
        window's _NET_WM_NAME."""
        if self.xwayland:
            return X11Game.caption(self)
        titles = re.findall(r'xdg_toplevel@\d+\.set_title\("(.*)"\)', self.desktop.read("game.out"))
        return titles[-1] if titles else f"no set_title in the trace ({len(self.desktop.read('game.out'))} bytes)"

    def client_area(self):
        """The black area the window was found by, measured on the monitor."""
        if self.xwayland:
            width, height = client_geometry(self.env, self.window)[2:]
            return (width, height), f"X window {width} x {height}"
        picture = self.desktop.screen_shot()
        left, top = self.origin
        width, row = 0, picture.row(top, left)
        while width < len(row) // 3 and row[3 * width:3 * width + 3] == b"\0\0\0":
            width += 1
        return (width, HEIGHT * self.scale), f"a black top row of {width} physical pixels at {self.origin}"

    def window_log_lines(self, lines):
        return lines if self.xwayland else NATIVE + lines

    def check_window(self, check):
        """Exactly one title bar, directly above the client area: a band of one colour, other than the desktop's,
        with the caption's glyphs in its middle and the close button at its right; above it, the desktop as it
        was before the game started (a shadow may darken it), never a second bar. Not resizable: natively the
        toplevel's minimum and maximum size are both 600 x 400 logical pixels (the protocol trace); through
        XWayland the size hints say so and mutter allows neither resizing nor maximising."""
        # Natively the window's geometry takes in libdecor's title bar: minimum = maximum = 600 x (400 + its
        # height).
        bar = self.title_bar()
        check(bar is not None, f"a title bar above the client area: {bar}")
        if bar:
            check(bar["caption glyphs"] >= 40 * self.scale, f"the caption's glyphs in the bar's middle: {bar}")
            check(bar["second bar rows"] < 8 * self.scale,
                  f"one bar only: above it the desktop, shadowed, with no rows of one colour: {bar}")
        if self.xwayland:
            hints = run(["xprop", "-id", self.window, "WM_NORMAL_HINTS"], self.env)
            size = f"{WIDTH * self.scale} by {HEIGHT * self.scale}"
            check(f"minimum size: {size}" in hints and f"maximum size: {size}" in hints,
                  "size hints: " + " / ".join(line.strip() for line in hints.splitlines()[1:]))
            actions, _ = wait_for("mutter's allowed actions", lambda: run(
                ["xprop", "-id", self.window, "_NET_WM_ALLOWED_ACTIONS"], self.env, check=False),
                lambda text: "_NET_WM_ACTION_CLOSE" in text)
            allowed = {name.strip() for name in actions.split("=")[-1].split(",")}
            unwanted = allowed & {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
                                  "_NET_WM_ACTION_RESIZE"}
            check({"_NET_WM_ACTION_MOVE", "_NET_WM_ACTION_CLOSE"} <= allowed and not unwanted,
                  f"mutter allows moving and closing, not resizing or maximising: {sorted(allowed)}")
        else:
            trace = self.desktop.read("game.out")
            sizes = re.findall(r"xdg_toplevel@\d+\.set_(min|max)_size\((\d+), (\d+)\)", trace)
            last = {kind: (int(w), int(h)) for kind, w, h in sizes}
            # The window's geometry is libdecor's frame: the client area and the title bar above it.
            framed = (WIDTH, HEIGHT + (bar["height"] if bar else 0))
            check(last == {"min": framed, "max": framed},
                  f"the toplevel's last minimum and maximum size {framed} logical pixels, the client area and the "
                  f"title bar: {last}")
            decorations = "zxdg_decoration_manager_v1" in trace
            check(not decorations, "mutter offers no server-side decorations: libdecor's title bar alone"
                  if not decorations else "the trace binds zxdg_decoration_manager_v1")

    def title_bar(self):
        """The bar above the client area as the monitor shows it now (title_bar_look.title_bar_above)."""
        return title_bar_above(self.desktop.screen_shot(), self.desktop.background, self.origin, self.scale)

    def close_button(self):
        """The middle of the close button, the rightmost mark in the title bar's middle rows (past the frame's
        edge and rounded corner, its last 4 logical pixels), in window pixels."""
        bar = self.title_bar()
        if not bar:
            raise Failure("no title bar above the client area")
        picture = self.desktop.screen_shot()
        left, top = self.origin
        colour = bytes.fromhex(bar["colour"])
        quarter = (top - bar["top"]) // 4
        rows = range(bar["top"] + quarter, top - quarter)
        columns = []
        for x in range(left + (WIDTH - 4) * self.scale - 1, left + (WIDTH - 48) * self.scale, -1):
            if any(differs(picture.row(y, x, x + 1), colour, 120) for y in rows):
                columns.append(x)
            elif columns and columns[-1] - x > 4 * self.scale:
                break
        if not columns:
            raise Failure(f"no close button in the title bar: {bar}")
        marked = [y for y in rows if any(differs(picture.row(y, x, x + 1), colour, 120) for x in columns)]
        return (sum(columns) // len(columns) - left, (marked[0] + marked[-1]) // 2 - top)
