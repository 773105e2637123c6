"""KWin's desktop for the end-to-end cases: kwin_wayland 5.27 on its virtual backend at an output scale, in a
D-Bus session of its own (KWinDesktop), with XWayland where the case asks for it; the game's window as a KWin
script reads it, screenshots through KWin's org.kde.KWin.ScreenShot2, the pointer KWin's fake input (KWinGame,
the same face as X11Game's).

Debian's kwin_wayland carries a file capability (cap_sys_resource), which a process here cannot be granted: the
case runs a copy of it, which has none, from its own folder. KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 lets every
client of it use the fake input; the screenshots are answered for the helper that a desktop file in the case's
own data folder names. The D-Bus daemon and XWayland refuse a user without an account: as root, KWin, the game
and every client of the case run as nobody, through setpriv, with a home, runtime, config, data and cache
folder of the case's own; nothing on the machine changes.
"""
import json
import os
import shutil

from case_session import CaseSession, end_group
from harness import BLACK_LEVEL, HEIGHT, WIDTH, Failure, Picture, keep_look, run, run_bytes, wait_for
from sway_desktop import WaylandGame


KWIN_SCREEN = (1280, 800)  # the virtual output, in logical pixels (KWin's --width and --height)
# What the log says of a native window on Wayland.
NATIVE = ("Video driver: wayland", "Frames shown through Wayland shared-memory buffers of our own")
SOCKET = "wayland-kwin"  # in the case's own runtime folder

# A KWin script that prints every window KWin manages, between markers the case reads in KWin's output.
WINDOWS_SCRIPT = """
var windows = workspace.clientList(), found = [];
function rect(r) { return [r.x, r.y, r.width, r.height]; }
for (var i = 0; i < windows.length; ++i) {
    var w = windows[i];
    found.push({caption: w.caption, pid: w.pid, id: String(w.internalId), frame: rect(w.frameGeometry),
                buffer: rect(w.bufferGeometry), resizeable: w.resizeable, noBorder: w.noBorder,
                minimized: w.minimized, x11: !!w.windowId, windowId: w.windowId,
                resourceClass: String(w.resourceClass),
                minSize: [w.minSize.width, w.minSize.height], maxSize: [w.maxSize.width, w.maxSize.height]});
}
print("%(marker)s " + JSON.stringify(found) + " %(marker)s");
"""


class KWinDesktop(CaseSession):
    """kwin_wayland on its virtual backend at an output scale, in a D-Bus session of its own, with XWayland or
    not; the same face to KWinGame as sway_desktop.SwayDesktop's to WaylandGame."""

    POINTER_NAME = "the fake input"

    def __init__(self, work, scale=1, xwayland=False, screenshot_helper=None):
        super().__init__(work, nobody_as_root=True)
        self.window_manager_name = "kwin"
        self.scale = scale
        self.xwayland = xwayland
        self.screen = KWIN_SCREEN
        self.kwin = None
        self.scripts = 0
        folders = {name: os.path.join(self.env["HOME"], folder) for name, folder in (
            ("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"))}
        for folder in folders.values():
            os.makedirs(folder, 0o700)
        self.env.update(folders)
        self.kwin_binary = self.copy_program(shutil.which("kwin_wayland"))
        self.screenshot_helper = self.copy_program(screenshot_helper)
        # The desktop file by which KWin answers the screenshot helper's requests: its Exec the helper's path.
        applications = os.path.join(folders["XDG_DATA_HOME"], "applications")
        os.mkdir(applications)
        with open(os.path.join(applications, "kwin-screenshot.desktop"), "w") as file:
            file.write("[Desktop Entry]\nType=Application\nName=kwin_screenshot\nNoDisplay=true\n"
                       f"Exec={self.screenshot_helper}\n"
                       "X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2\n")
        self.chown(work)

    def start(self):
        home = self.env["HOME"]
        bus_file, display_file = os.path.join(home, "bus"), os.path.join(home, "x-display")
        # KWin starts the program after its options once it is ready (with XWayland, once that is too), with
        # DISPLAY and XAUTHORITY set to XWayland's: it writes them where the case reads them.
        written = f"{display_file}.new && mv {display_file}.new {display_file}"
        command = [self.kwin_binary, "--virtual", "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities",
                   "--width", str(KWIN_SCREEN[0]), "--height", str(KWIN_SCREEN[1]),
                   "--scale", str(self.scale), "--socket", SOCKET, *(["--xwayland"] if self.xwayland else []),
                   f"sh -c 'echo \"$DISPLAY $XAUTHORITY\" > {written}'"]
        session = (f'echo "$DBUS_SESSION_BUS_ADDRESS" > {bus_file}.new && mv {bus_file}.new {bus_file} && '
                   'exec "$@"')
        # In a process group of its own, which the stop ends whole: the session's bus, KWin, its XWayland and
        # what the bus starts on demand (xdg-desktop-portal), none of which dbus-run-session ends when it is.
        self.spawn(self.prefix + ["dbus-run-session", "--", "sh", "-c", session, "kwin", *command], "kwin.log",
                   env=dict(self.env, KWIN_WAYLAND_NO_PERMISSION_CHECKS="1", QT_LOGGING_RULES="js=true",
                            QT_QPA_PLATFORM="offscreen"), start_new_session=True)
        self.kwin = self.processes[-1]
        wait_for("KWin running (the program it starts once ready)",
                 lambda: self.kwin.poll() is None and os.path.exists(display_file), bool, 60)
        with open(bus_file) as file:
            self.env["DBUS_SESSION_BUS_ADDRESS"] = file.read().strip()
        self.env["WAYLAND_DISPLAY"] = SOCKET
        if self.xwayland:
            with open(display_file) as file:
                self.x_display, _, authority = file.read().strip().partition(" ")
            if not self.x_display:
                raise Failure(f"KWin started no XWayland: {self.read('kwin.log')[-2000:]}")
            self.env.update(DISPLAY=self.x_display, XAUTHORITY=authority)

    def script(self, source):
        """What a KWin script printed between its markers: it is loaded, run and unloaded through KWin's D-Bus
        interface, and what it prints comes in KWin's output."""
        self.scripts += 1
        marker = f"orukademu-case-{self.scripts}"
        path = os.path.join(self.work, f"{marker}.js")
        with open(path, "w") as file:
            file.write(source % {"marker": marker})
        os.chmod(path, 0o644)
        reply = self.dbus("/Scripting", "org.kde.kwin.Scripting.loadScript", f"string:{path}", f"string:{marker}")
        number = reply.split()[-1]
        self.dbus(f"/{number}", "org.kde.kwin.Script.run")

        def printed():
            output = self.read("kwin.log")
            start = output.find(f"{marker} ")
            end = output.find(f" {marker}", start + len(marker) + 1)
            return output[start + len(marker) + 1:end] if start >= 0 and end >= 0 else None
        found, _ = wait_for(f"KWin script {marker}'s output", printed, lambda text: text is not None, 10)
        self.dbus("/Scripting", "org.kde.kwin.Scripting.unloadScript", f"string:{marker}")
        return found

    def dbus(self, path, method, *arguments):
        return run(self.prefix + ["dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin", path, method,
                                  *arguments], self.env)

    def windows(self):
        return json.loads(self.script(WINDOWS_SCRIPT))

    def window(self, pid):
        """KWin's view of the window of the process; for an X window, its client area ("buffer") as the X
        server has it, as KWin's buffer of an X window is its frame's."""
        window = next((window for window in self.windows() if window["pid"] == pid), None)
        if window and window["x11"]:
            info = run(self.prefix + ["xwininfo", "-id", str(window["windowId"])], self.env)
            fields = dict(line.strip().partition(":")[::2] for line in info.splitlines())
            window["buffer"] = [int(fields[name]) for name in ("Absolute upper-left X", "Absolute upper-left Y",
                                                                "Width", "Height")]
        return window

    def screenshot_command(self, x, y, width, height):
        """A PPM of the area of the layout (logical pixels) in the output's pixels."""
        return self.prefix + [self.screenshot_helper, str(x), str(y), str(width), str(height)]

    def move_pointer(self, x, y):
        """The pointer to (x, y) of the layout, in logical pixels (fractions of them at a scale)."""
        self.tell_pointer(f"move {x} {y}")

    OUTPUT_SHOWN = 6000  # the last of the game's output that a failure prints

    def look_at_failure(self):
        """KWin's whole output as it is at a failure, into the looks that the failure keeps (evidence.py)."""
        keep_look(self.screenshot_command(0, 0, *KWIN_SCREEN), self.env, "output-at-failure")

    def print_output(self):
        print("KWin's output:\n" + self.read("kwin.log")[-4000:], flush=True)

    def stop(self):
        super().stop()
        if self.kwin is not None:
            end_group(self.kwin.pid)


class KWinGame(WaylandGame):
    """The game on KWin, natively or through XWayland: its window as KWin's script reads it, screenshots of its
    client area through KWin, the pointer KWin's fake input. Window pixels are the output's: logical pixels
    times its scale."""

    def find_window(self):
        if self.process.poll() is not None:
            raise Failure(f"the game ended with {self.process.returncode} before showing a window")
        window = self.desktop.window(self.process.pid)
        return window["id"] if window and not window["minimized"] and "First frame shown" in self.log() else None

    def view(self):
        window = self.desktop.window(self.process.pid)
        if not window:
            raise Failure("the game's window is not among KWin's")
        return window

    # The window as the shared window case reads it (shared_cases.window_case): KWin's view of it.
    def caption(self):
        return self.view()["caption"]

    def client_area(self):
        """In window pixels: the client area's logical pixels times the output's scale."""
        _, _, width, height = self.view()["buffer"]
        return ((width * self.scale, height * self.scale),
                f"client area {width} x {height} logical pixels at output scale {self.scale}")

    def window_log_lines(self, lines):
        return (("Video driver: x11",) if self.desktop.xwayland else NATIVE) + lines

    def title_bar(self, view=None):
        """KWin's title bar above the client area: its box in the layout's logical pixels, and a screenshot of it
        in the output's pixels."""
        view = view or self.view()
        frame_x, frame_y, frame_width, _ = view["frame"]
        height = view["buffer"][1] - frame_y
        command = self.desktop.screenshot_command(frame_x, frame_y, frame_width, max(height, 1))
        return (frame_x, frame_y, frame_width, height), Picture(run_bytes(command, self.env))

    def check_window(self, check):
        """One title bar, KWin's (the window not borderless to KWin, which it is where the client draws its own),
        carrying the caption right above the client area, and none of the game's own (no libdecor plugin
        loaded); the window not resizable, its size fixed at the client area's."""
        view = self.view()
        frame_x, frame_y, frame_width, frame_height = view["frame"]
        buffer_x, buffer_y, width, height = view["buffer"]
        top = buffer_y - frame_y
        check(not view["noBorder"] and 20 <= top <= 60 and frame_height == height + top and
              frame_width == width and buffer_x == frame_x,
              f"one title bar of KWin's ({top} logical pixels) right above the client area: frame {view['frame']}, "
              f"client area {view['buffer']}, borderless {view['noBorder']}")
        # SDL loads libdecor at its start wherever it is installed; a plugin of libdecor's only to draw a frame.
        with open(f"/proc/{self.process.pid}/maps") as file:
            plugins = {line.split()[-1] for line in file if "libdecor/plugins" in line}
        check(not plugins, f"no title bar of the game's own: no plugin of libdecor's loaded {sorted(plugins)}")
        _, bar = self.title_bar(view)
        pixels = bar.width * bar.height
        lit = sum(1 for i in range(0, len(bar.rgb), 3) if max(bar.rgb[i:i + 3]) > BLACK_LEVEL)
        check(lit >= pixels * 9 // 10, f"the title bar drawn: {lit} of its {pixels} pixels not black")
        fixed = [width, height]
        check(not view["resizeable"] and view["minSize"] == fixed and view["maxSize"] == fixed,
              f"not resizable: resizeable {view['resizeable']}, minimum {view['minSize']}, maximum "
              f"{view['maxSize']}")
        check(view["x11"] == self.desktop.xwayland,
              f"{'an X window' if view['x11'] else 'a Wayland window'}, as the case starts it")

    def client_origin(self):
        """The client area's top-left corner in the layout's logical pixels."""
        x, y, _, _ = self.view()["buffer"]
        return x, y

    def screenshot_command(self):
        return self.desktop.screenshot_command(*self.client_origin(), WIDTH, HEIGHT)

    # At a fractional scale KWin puts the client area on the output's pixel grid, up to a pixel off its logical
    # place times the scale (at 1.5, Breeze's title bar of 37 logical pixels is 55.5 of the output's, and the
    # client area comes a row lower): the look is taken a logical pixel larger all round, and the client area is
    # the 900 x 600 in it where every game pixel's block is of one colour, the place found last tried first.
    fractional_place = (0, 0)

    def window_shot(self, size=None):
        if size or self.scale == int(self.scale):
            return super().window_shot(size)
        width, height = round(WIDTH * self.scale), round(HEIGHT * self.scale)
        x, y = self.client_origin()
        around = self.take_shot(self.desktop.screenshot_command(x - 1, y - 1, WIDTH + 2, HEIGHT + 2),
                                "window-and-around", "a screenshot of the client area and a pixel around it",
                                lambda picture: picture.width > width and picture.height > height)
        places = [self.fractional_place] + [(dx, dy) for dy in range(around.height - height + 1)
                                            for dx in range(around.width - width + 1)]
        best = None
        for place in places:
            crop = around.crop(*place, width, height)
            off = crop.fold_stretched(self.scale)[1]
            if best is None or off < best[0]:
                best = (off, place, crop)
            if off == 0:
                break
        self.fractional_place = best[1]
        return best[2]

    def move(self, x, y):
        """The pointer to window pixel (x, y), outside the window too."""
        left, top = self.client_origin()
        self.desktop.move_pointer(left + x / self.scale, top + y / self.scale)

    def close_button(self):
        """The middle of the title bar's close button, the last of its buttons, in the layout's logical pixels:
        the middle of the right-most run of columns in the title bar that differ from its background."""
        (x, y, width, height), bar = self.title_bar()
        background = bar.row(bar.height // 2, 0, 1)
        # The middle half of its rows: the corners' rounding is in the top ones.
        middle = range(bar.height // 4, bar.height * 3 // 4)
        columns = [column for column in range(bar.width)
                   if any(bar.row(row, column, column + 1) != background for row in middle)]
        if not columns:
            raise Failure("no button in the title bar")
        last = columns[-1]
        first = last
        while first - 1 in columns:
            first -= 1
        rows = [row for row in middle if bar.row(row, first, last + 1) != background * (last + 1 - first)]
        return x + (first + last) / 2 / self.scale, y + (rows[0] + rows[-1]) / 2 / self.scale

