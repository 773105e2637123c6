#!/usr/bin/env python3
"""The built game on a Wayland compositor with no X server: sway's headless backend as a player meets it (the
pointer and keyboard virtual ones of wlroots' protocols, screenshots by grim, the window's state and its closing through
swaymsg), and weston's headless backend, which offers no input seat, for the start that must fail cleanly.

Usage: wayland_test.py --game BIN --assets DIR --input-helper BIN CASE
       wayland_test.py --list

Each case runs its own compositor on a socket in a runtime folder of its own (sway_desktop.py,
weston_desktop.py). Where a case needs the compositor
to go away at a chosen point, or never to let a buffer go, a proxy of the test's own stands between the game
and sway (WaylandProxy).
"""
import array
import os
import re
import selectors
import shutil
import signal
import socket
import struct
import sys

import evidence
import shared_cases
from harness import (CASES, HEIGHT, SWAY, WESTON, WIDTH, ConnectionProxy, Picture, expect, parse_desktop_arguments,
                     read_text, run, run_bytes, run_case, run_desktop_script, run_game_case, say, wait_for)
from kept_logs import keep_log
from sway_desktop import SWAY_SCREEN, SwayDesktop, WaylandGame
from title_bar_look import find_client_area, title_bar_above
from weston_desktop import Compositor, run_game_once


class WaylandProxy(ConnectionProxy):
    """A Wayland socket of its own in the case's runtime folder, in front of the compositor's: every connection
    to it goes through, bytes and the descriptors passed with them (SCM_RIGHTS) alike, and it counts the bytes
    each carries, both ways. Told to cut connection K after M bytes, it passes that connection's first M bytes,
    then closes every connection there is and stops listening, its socket left behind, as a compositor killed
    leaves it (a connection is refused), until told to forward again. Told to withhold buffer releases, it drops
    every wl_buffer.release event: it reads each connection's requests to know its wl_buffers (those made by
    wl_shm_pool.create_buffer, on pools of a wl_shm bound through a registry), forgetting an id when the
    compositor says it is deleted."""

    def __init__(self, desktop, withhold_releases=False):
        runtime = desktop.env["XDG_RUNTIME_DIR"]
        super().__init__(os.path.join(runtime, desktop.env["WAYLAND_DISPLAY"]))
        self.name = "wayland-proxy"
        self.path = os.path.join(runtime, self.name)
        self.owner = (desktop.uid, desktop.uid) if desktop.as_root else None
        self.listener = None
        self.withhold_releases = withhold_releases
        self.releases_dropped = 0
        self.start()

    def forward(self, cut=None):
        """From the next connection on: new counts, and with cut = (K, M) connection K (0 the first to come)
        cut after its first M bytes."""
        with self.lock:
            self.cut_at = cut
            self.carried = []
            self.cut_done = False
            if self.listener is None:
                if os.path.exists(self.path):
                    os.remove(self.path)
                self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.listener.bind(self.path)
                if self.owner:
                    os.chown(self.path, *self.owner)
                self.listener.listen(16)
                self.selector.register(self.listener, selectors.EVENT_READ)

    def accept(self):
        client, _ = self.listener.accept()
        server = self.connect_server()
        state = {"number": len(self.carried), "requests": b"", "events": b"", "fds": [],
                 "registries": set(), "shms": set(), "pools": set(), "buffers": set()}
        self.carried.append(0)
        self.selector.register(client, selectors.EVENT_READ, (state, server, True))
        self.selector.register(server, selectors.EVENT_READ, (state, client, False))

    def close_all(self):
        for each in list(self.selector.get_map().values()):
            if each.fileobj is not self.wake_read:
                self.selector.unregister(each.fileobj)
                each.fileobj.close()
        self.listener = None

    @staticmethod
    def messages(data):
        """The whole messages at the start of data (object id, opcode, the message), and what is left."""
        found = []
        while len(data) >= 8:
            sender, word = struct.unpack_from("<II", data)
            size = word >> 16
            if size < 8 or len(data) < size:
                break
            found.append((sender, word & 0xffff, data[:size]))
            data = data[size:]
        return found, data

    @staticmethod
    def note_requests(state, data):
        found, state["requests"] = WaylandProxy.messages(state["requests"] + data)
        for sender, opcode, message in found:
            new_id = struct.unpack_from("<I", message, 8)[0] if len(message) >= 12 else None
            if sender == 1 and opcode == 1:  # wl_display.get_registry
                state["registries"].add(new_id)
            elif sender in state["registries"] and opcode == 0:  # wl_registry.bind(name, interface, version, id)
                length = struct.unpack_from("<I", message, 12)[0]
                interface = message[16:16 + length - 1]
                offset = 16 + (length + 3) // 4 * 4
                if interface == b"wl_shm":
                    state["shms"].add(struct.unpack_from("<I", message, offset + 4)[0])
            elif sender in state["shms"] and opcode == 0:  # wl_shm.create_pool
                state["pools"].add(new_id)
            elif sender in state["pools"] and opcode == 0:  # wl_shm_pool.create_buffer
                state["buffers"].add(new_id)

    def withhold(self, state, data):
        """The events of data to pass on: whole messages only, wl_buffer.release dropped."""
        found, state["events"] = WaylandProxy.messages(state["events"] + data)
        kept = []
        for sender, opcode, message in found:
            if sender == 1 and opcode == 1:  # wl_display.delete_id: the id may come back as another object
                gone = struct.unpack_from("<I", message, 8)[0]
                for kind in ("registries", "shms", "pools", "buffers"):
                    state[kind].discard(gone)
            if sender in state["buffers"] and opcode == 0:  # wl_buffer.release
                self.releases_dropped += 1
                continue
            kept.append(message)
        return b"".join(kept)

    def pass_on(self, key):
        state, other, from_client = key.data
        number = state["number"]
        try:
            data, ancillary, _, _ = key.fileobj.recvmsg(65536, socket.CMSG_SPACE(4 * 255), socket.MSG_CMSG_CLOEXEC)
        except OSError:
            data, ancillary = b"", []
        fds = []
        for level, kind, payload in ancillary:
            if level == socket.SOL_SOCKET and kind == socket.SCM_RIGHTS:
                fds += array.array("i", payload[:len(payload) - len(payload) % 4])
        if not data:
            for fd in fds:
                os.close(fd)
            self.selector.unregister(key.fileobj)
            self.selector.unregister(other)
            key.fileobj.close()
            other.close()
            return
        data, cut = self.cut_bytes(number, data)
        self.carried[number] += len(data)
        if from_client:
            self.note_requests(state, data)
        elif self.withhold_releases:
            data = self.withhold(state, data)
        # Descriptors go with the first bytes passed on after them, which a stream socket needs to carry them.
        state["fds"] += fds
        try:
            if data and state["fds"]:
                sent = other.sendmsg([data], [(socket.SOL_SOCKET, socket.SCM_RIGHTS, array.array("i", state["fds"]))])
                other.sendall(data[sent:])
            elif data:
                other.sendall(data)
        except OSError:
            pass
        if data:
            for fd in state["fds"]:
                os.close(fd)
            state["fds"] = []
        if cut:
            self.cut_done = True
            self.close_all()

    def counts(self):
        """The bytes each connection carried, and whether the cut came."""
        with self.lock:
            return list(self.carried), self.cut_done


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
    env = dict(compositor.env, DISPLAY=compositor.start_xvfb((1024, 768), 24, compositor.env))
    process = compositor.spawn([game], "game.out", env, cwd=folder)
    log_path = os.path.join(folder, "Log.txt")

    def log():
        return read_text(log_path) if os.path.exists(log_path) else ""
    wait_for("frames shown", log, lambda text: "First frame shown" in text or process.poll() is not None, 30)
    text = log()
    expect("Wayland passed over: the Wayland compositor offers no wl_seat" in text and "Video driver: x11" in text,
           "the log says Wayland was passed over for X11", text.splitlines()[:4])
    process.terminate()
    code = process.wait(20)
    expect(code == 0, "it ends with 0 on SIGTERM", f"exit code {code}")


# Cases on weston.
for name, (with_weston, line) in FAILED_STARTS.items():
    CASES.add(name, (WESTON,), failed_start_case, with_weston=with_weston, line=line)
CASES.add("seatless_beside_x11", (WESTON,), seatless_beside_x11_case)


def close_request_case(game):
    """sway's close request (its kill command): the game ends with 0 and logs how."""
    shared_cases.wait_scrolling(game)
    game.desktop.swaymsg(f"[pid={game.process.pid}]", "kill")
    code = game.wait_exit()
    expect(code == 0, "the game ends with exit code 0", f"exit code {code}")
    log = game.log()
    expect("Closed by the window's close request" in log and log.rstrip().endswith("Ended"),
           "the log says it was closed by the window's close request, and ends 'Ended'", log.splitlines()[-3:])


def inactive_case(game):
    """Another window takes the focus: the scene stands still while music already playing plays on; focused
    again, it goes on. (sway has no minimising.)"""
    shared_cases.wait_scrolling(game, below=380)
    other = game.desktop.spawn(game.prefix + ["weston-flower"], "other.log", env=game.env)
    wait_for("the other window focused", lambda: (other.poll(), game.desktop.read("other.log"), game.desktop.views()),
             lambda seen: any(view["pid"] == other.pid and view["focused"] for view in seen[2]))
    away_from = game.audio_now()
    standing = shared_cases.wait_standing_still(game)
    shared_cases.music_sounds(game, away_from + 0.2, away_from + 1.2, "without the focus")
    game.desktop.swaymsg(f"[pid={game.process.pid}]", "focus")
    shared_cases.wait_still_rising(game, standing, "focused again")
    other.terminate()
    other.wait(10)


def second_copy_x11_beside_native_case(game, display_only=False):
    """A copy on the session's X server and a native one (WAYLAND_DISPLAY only) on one compositor are one:
    whichever starts second ends at once with 255, touching nothing. The copy on X has DISPLAY and
    WAYLAND_DISPLAY both set, as a Wayland session with XWayland sets them, on an Xvfb of the case's own in
    XWayland's place (which server it is does not matter to the lock, which is the compositor's whenever
    WAYLAND_DISPLAY is set); or (display_only) DISPLAY alone, as a terminal that passes on only that sets it, on
    sway's own XWayland, whose compositor's lock the copy finds through it."""
    if not display_only:
        game.desktop.start_x_server()
    shared_cases.wait_scrolling(game)
    # SDL_VIDEODRIVER makes the copy with both set go through X whatever the game would pick.
    on_x = dict(game.env, DISPLAY=game.desktop.x_display, SDL_VIDEODRIVER="x11")
    if display_only:
        del on_x["WAYLAND_DISPLAY"]
    native = {key: value for key, value in game.env.items() if key != "DISPLAY"}
    expect("Video driver: wayland" in game.log(), "the first copy runs natively", game.log().splitlines()[:3])
    game.expect_second_copy_refused("on the X server", on_x)
    if not display_only:
        game.expect_second_copy_refused("native", native)
    close_request_case(game)
    # The other way round: the copy on the X server first.
    os.remove(game.log_path)
    first = game.desktop.spawn(game.prefix + [game.binary], "x-copy.out", cwd=game.folder, env=on_x)
    wait_for("the copy on the X server showing frames", game.log, lambda log: "First frame shown" in log, 30)
    expect("Video driver: x11" in game.log(), "this copy runs on the X server", game.log().splitlines()[:3])
    game.expect_second_copy_refused("native beside it", native)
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
    process. The title bar is there, right above the client area (black, the assets missing) in a look at sway's
    output: the caption's glyphs in its middle, a close button at its right. The game shows its frames there
    and, its font found, ends with 0 on SIGTERM."""
    wait_for("the font found", game.log, lambda log: "Font: " in log and "First frame shown" in log, 30)
    log = game.log()
    expect("Video driver: wayland" in log and "Frames shown through Wayland shared-memory buffers" in log,
           "native on weston", [line for line in log.splitlines() if "Video driver" in line or "Frames" in line])

    def look():
        picture = Picture(run_bytes(game.prefix + ["grim", "-t", "ppm", "-"],
                                    dict(game.env, WAYLAND_DISPLAY=game.desktop.sway_display)))
        evidence.look(picture.width, picture.height, picture.rgb, "output")
        origin = find_client_area(picture, WIDTH, HEIGHT)
        return origin and title_bar_above(picture, None, origin, 1)
    bar, _ = wait_for("the client area in sway's output", look, bool, 30)
    expect(bar["caption glyphs"] >= 40 and bar["close button"] > 0 and 16 <= bar["height"] <= 48,
           "libdecor's title bar above the client area, with the caption and a close button", bar)
    game.process.terminate()
    code = game.wait_exit()
    expect(code == 0, "ended by SIGTERM, it exits with 0", f"exit code {code}: {game.desktop.read('game.out')[-300:]}")


class ProtocolTrace:
    """The game's Wayland protocol trace (WAYLAND_DEBUG=client, on its stderr), read as it grows: in order, each
    buffer it attached to its window's surface, as the surface's buffer scale then and the buffer's size, and
    each output scale event that reached it."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.sizes = {}  # wl_buffer@N: its size, as made
        self.buffer_scales = {}  # wl_surface@N: the buffer scale set last
        self.surface = None  # the window's wl_surface@N
        self.seen = []  # ("attach", scale, (width, height)) and ("output scale", scale)

    def read(self):
        with open(self.path, "rb") as file:
            file.seek(self.offset)
            data = file.read()
        data = data[:data.rfind(b"\n") + 1]
        self.offset += len(data)
        for line in data.decode(errors="replace").splitlines():
            made = re.search(r"-> wl_shm_pool@\d+\.create_buffer\(new id (wl_buffer@\d+), \d+, (\d+), (\d+),", line)
            scale = re.search(r"-> (wl_surface@\d+)\.set_buffer_scale\((\d+)\)", line)
            attach = re.search(r"-> (wl_surface@\d+)\.attach\((wl_buffer@\d+),", line)
            output = re.search(r"\] wl_output@\d+\.scale\((\d+)\)", line)
            if made:
                self.sizes[made[1]] = (int(made[2]), int(made[3]))
            elif scale:
                self.buffer_scales[scale[1]] = int(scale[2])
            elif attach and attach[2] in self.sizes:
                size = self.sizes[attach[2]]
                # The window's surface is the one that gets the game's frames; others (the cursor's) are not.
                if not self.surface and size[0] % WIDTH == 0 and size[0] // WIDTH * HEIGHT == size[1]:
                    self.surface = attach[1]
                if attach[1] == self.surface:
                    self.seen.append(("attach", self.buffer_scales.get(attach[1], 1), size))
            elif output:
                self.seen.append(("output scale", int(output[1])))
        return self.seen


def scale_change_case(game, steps, click):
    """The outputs changed while the game runs, by sway's commands: the window stays 600 x 400 logical pixels
    and its buffers are made at each new scale, the largest of the outputs', each game pixel a block of it on
    screen; where the player chose a scale (ORUKADEMU_SCALE), they stay at it. With click, at the first change,
    during the scroll-in, a click at the window's far corner is still the window's. Then the game runs on and
    ends with 0 on sway's close request. sway (pixman) enlarges a buffer of a lower scale by nearest neighbour,
    which a screenshot cannot tell from the game's own blocks: what the game attached is read from its protocol
    trace."""
    trace = ProtocolTrace(os.path.join(game.desktop.work, "game.out"))
    shared_cases.wait_scrolling(game, below=385)
    told_log, buffers_were = [], 1
    for step, (command, announced, window_scale, buffer_scale) in enumerate(steps):
        start = len(trace.read())
        game.desktop.swaymsg(*command)
        game.desktop.scale = game.scale = window_scale
        wanted = ("attach", buffer_scale, (WIDTH * buffer_scale, HEIGHT * buffer_scale))

        def since_change():
            seen = trace.read()[start:]
            told = next((i for i, item in enumerate(seen) if item == ("output scale", announced)), None)
            return [] if told is None else [item for item in seen[told:] if item[0] == "attach"]

        def followed(attached):
            return wanted in attached and len(attached) - attached.index(wanted) >= 2
        # Once an output has told the game (SDL's record of it or ours) its scale, the frame in hand may still go
        # out in the buffers of before; the next is at the new scale, and every one after it.
        what = f"after {' '.join(command)}: {wanted[2][0]} x {wanted[2][1]} buffers at buffer scale {buffer_scale}"
        attached, _ = wait_for(what, since_change, followed, 10)
        expect(attached.index(wanted) <= 1, what + ", from the first frame or the next", describe_attached(attached))
        view = game.view()["window_rect"]
        expect((view["width"], view["height"]) == (WIDTH, HEIGHT), "the window still 600 x 400 logical pixels",
               view)
        if buffer_scale % window_scale == 0:
            # Each game pixel a block of the output's scale of one colour, as every screenshot is checked.
            picture = game.shot()
            say(f"a {WIDTH * window_scale} x {HEIGHT * window_scale} screenshot of {window_scale} x {window_scale} "
                f"blocks, the picture at y = {picture.picture_y()}")
        if click and step == 0:
            corner = (WIDTH * window_scale - 1, HEIGHT * window_scale - 1)
            last = shared_cases.click_and_see_jump(game, *corner)
            say(f"the click at window pixel {corner} put the picture at the top from y = {last}")
        attached = since_change()
        attached = attached[attached.index(wanted):]
        expect(set(attached) == {wanted}, f"every frame since at buffer scale {buffer_scale}",
               describe_attached(attached))
        if buffer_scale != buffers_were:
            told_log.append(f"Wayland output scale {buffer_scale} (was {buffers_were})")
            buffers_were = buffer_scale
    if game.env.get("ORUKADEMU_SCALE"):
        told_log = [f"Wayland buffer scale {game.env['ORUKADEMU_SCALE']}, the player's"]
    lines = [line.strip() for line in game.log().splitlines() if "scale" in line]
    expect(all(any(line in seen for seen in lines) for line in told_log), f"the log says {told_log}", lines)
    expect(game.running(), "the game still runs", f"ended with {game.process.returncode}")
    game.desktop.swaymsg(f"[pid={game.process.pid}]", "kill")
    code = game.wait_exit()
    expect(code == 0 and game.log().rstrip().endswith("Ended"), "closed, it ends with 0", f"exit code {code}")


def describe_attached(attached):
    kinds = {}
    for _, scale, size in attached:
        kinds[(scale, size)] = kinds.get((scale, size), 0) + 1
    return ", ".join(f"{count} at buffer scale {scale} of {size[0]} x {size[1]}"
                     for (scale, size), count in kinds.items()) or "none"


def rescale(scale, output="HEADLESS-1"):
    """sway's command for the output's scale, its logical size kept."""
    width, height = SWAY_SCREEN
    return ("output", output, "resolution", f"{width * scale}x{height * scale}", "scale", str(scale))


# The outputs changed as the game runs: steps of (sway's command, the output scale it announces, the window's
# output's scale then, the buffers' scale then); whether the first is followed by a click at the far corner (the
# virtual pointer spans one output); the game's environment. A second output, to the right, is the largest
# scale while the window stays on the first.
SCALE_CHANGES = {
    "scale_change": (((rescale(2), 2, 2, 2), (rescale(3), 3, 3, 3), (rescale(1), 1, 1, 1)), True, {}),
    "scale_change_of_player": (((rescale(3), 3, 3, 2), (rescale(1), 1, 1, 2)), True, {"ORUKADEMU_SCALE": "2"}),
    "scale_change_output_added": (((("create_output",), 1, 1, 1), (rescale(2, "HEADLESS-2"), 2, 1, 2),
                                   (rescale(1, "HEADLESS-2"), 1, 1, 1)), False, {}),
}


def expect_display_lost(game, where, code):
    """The game ended by itself on a lost compositor: with -1, not by a signal, its log finished and saying so,
    nothing printed of an abort."""
    expect(code == 255, f"{where}: the game ends with exit code 255 (-1), not by a signal", f"exit code {code}")
    lines = game.log().rstrip().splitlines()
    # Once the platform runs (the window, about to be shown, not yet "Started") its end is "Ended".
    last = ("Ended",) if any(line.endswith(":Started") for line in lines) else ("Start failed", "Ended")
    gone = "The display went away (the connection to the Wayland compositor was lost)"
    expect(len(lines) >= 2 and gone in lines[-2] and lines[-1].split(":", 1)[-1] in last,
           f"{where}: the log says the display went away, then {' or '.join(last)}", lines[-3:])
    output = game.desktop.read("game.out")
    expect("terminate called" not in output and "Sanitizer" not in output, f"{where}: nothing printed of an abort",
           output.strip()[-600:] or "no output")


def expect_next_copy_starts(game, env):
    """The single-copy lock let go: a copy after it starts and shows frames, and ends with 0 on SIGTERM."""
    os.remove(game.log_path)
    game.process = game.desktop.spawn(game.prefix + [game.binary], "game.out", cwd=game.folder, env=env)
    wait_for("the next copy's first frame", game.log,
             lambda log: "First frame shown" in log or game.process.poll() is not None, 30)
    expect("First frame shown" in game.log(), "a copy started after it runs (the lock was let go)",
           game.log().splitlines()[-3:])
    game.process.terminate()
    expect(game.wait_exit() == 0, "that copy ends with 0 on SIGTERM", game.process.returncode)


def compositor_lost_case(game, signal_number):
    """The compositor ends under the game (killed, or terminated as at a logout) while the picture scrolls in:
    no one closed the window, the display is gone. Then a compositor is started anew in the same runtime folder,
    on the same socket, and a copy there starts: the single-copy lock beside that socket was let go."""
    shared_cases.wait_scrolling(game)
    socket_name = game.env["WAYLAND_DISPLAY"]
    game.desktop.sway.send_signal(signal_number)
    code = game.wait_exit()
    expect_display_lost(game, f"sway ended by {signal.Signals(signal_number).name}", code)
    game.desktop.sway.wait(20)
    game.desktop.start()
    expect(game.desktop.env["WAYLAND_DISPLAY"] == socket_name, "the new compositor's socket is the same",
           game.desktop.env["WAYLAND_DISPLAY"])
    expect_next_copy_starts(game, dict(game.env, SWAYSOCK=game.desktop.env["SWAYSOCK"]))


def compositor_lost_during_start_case(game):
    """The compositor gone at any point of the start, through the first frames: in the look at its globals on a
    connection of our own, in SDL's first requests, while SDL makes and shows the window, as frames begin. A
    proxy between the game and sway cuts every connection once one of them has carried N bytes, N swept over
    each connection the start makes, as a run that is not cut shows them: to the game the compositor has gone,
    at a point chosen by bytes and not by time. Every cut must end as a lost display, and the single-copy lock
    beside the proxy's socket be let go, so that the next copy starts."""
    proxy = WaylandProxy(game.desktop)
    env = dict(game.env, WAYLAND_DISPLAY=proxy.name)
    try:
        game.process = game.desktop.spawn(game.prefix + [game.binary], "game.out", cwd=game.folder, env=env)
        wait_for("the first frame through the proxy", game.log, lambda log: "First frame shown" in log, 30)
        carried, _ = proxy.counts()
        game.process.terminate()
        expect(game.wait_exit() == 0, "through the proxy the game runs, and ends with 0", game.process.returncode)
        expect(len(carried) == 2, "the start makes a short connection of its own, then SDL's", carried)
        cuts = [(0, n) for n in (1, carried[0] // 2, carried[0] - 8)]
        # SDL's: its first bytes, then every 24th of what it carried by the first frame, then a few frames on.
        cuts += [(1, n) for n in [1, 40] + [carried[1] * i // 24 for i in range(1, 25)] + [carried[1] + 400]]
        for cut in cuts:
            code, where = shared_cases.start_cut(game, proxy, cut, env)
            keep_log(f"{game.case_name}.lost", game, each=True)
            expect_display_lost(game, where, code)
        proxy.forward()
        expect_next_copy_starts(game, env)
    finally:
        if game.process and game.process.poll() is None:
            game.process.kill()
        proxy.stop()


def expect_closed(game, how):
    code = game.wait_exit()
    expect(code == 0, "the game ends with exit code 0", f"exit code {code}")
    lines = game.log().rstrip().splitlines()
    expect(any(f"Closed by {how}" in line for line in lines) and lines[-1].endswith(":Ended"),
           f"the log says it was closed by {how}, and ends 'Ended'", lines[-3:])


def buffers_not_released_case(game, end):
    """A compositor that never lets the window's buffers go (a proxy drops every wl_buffer.release): the game
    holds its frames after a bounded wait, says so once, and goes on, so that its events still come through:
    the compositor's close request or SIGTERM ends it as they end it anywhere."""
    proxy = WaylandProxy(game.desktop, withhold_releases=True)
    try:
        # sway sees the proxy's process, not the game's: the game is found by its app_id.
        game.process = game.desktop.spawn(game.prefix + [game.binary], "game.out", cwd=game.folder,
                                          env=dict(game.env, WAYLAND_DISPLAY=proxy.name))
        wait_for("frames held", game.log, lambda log: "Frames held" in log or not game.running(), 30)
        log = game.log()
        expect(log.count("Frames held: the Wayland compositor has let none of the window's buffers go") == 1,
               "the log says once that frames are held", [line for line in log.splitlines() if "held" in line])
        expect(proxy.releases_dropped > 0, "the proxy dropped the compositor's releases", proxy.releases_dropped)
        expect(game.running(), "the game runs on", game.process.returncode)
        if end == "close_request":
            game.desktop.swaymsg("[app_id=orukademu]", "kill")
            expect_closed(game, "the window's close request")
        else:
            game.process.terminate()
            expect_closed(game, "a quit request")
    finally:
        proxy.stop()


def compositor_stopped_case(game):
    """The compositor stops answering (SIGSTOP) while the picture scrolls in: the game holds its frames after a
    bounded wait and goes on, so that SIGTERM still ends it, with 0 and its log finished."""
    shared_cases.wait_scrolling(game)
    sway = game.desktop.sway
    sway.send_signal(signal.SIGSTOP)
    try:
        wait_for("frames held", game.log, lambda log: "Frames held" in log or not game.running(), 30)
        game.process.terminate()
        expect_closed(game, "a quit request")
    finally:
        sway.send_signal(signal.SIGCONT)


# The cases of this file on sway, beside shared_cases.py's that apply to it, each on an output of scale 1 unless
# it says another (output_scale).
for name, function, data in (
        ("close_request", close_request_case, {}),
        ("inactive", inactive_case, {}),
        ("second_copy_x11_beside_native", second_copy_x11_beside_native_case, {}),
        ("second_copy_xwayland_display_only", second_copy_x11_beside_native_case,
         {"display_only": True, "xwayland": True}),
        ("xwayland_scaled", xwayland_scaled_case, {"xwayland_dpi": "192", "output_scale": 2}),
        # Without assets the client area stays black but for the prompt, by which the look finds it.
        ("libdecor_title_bar", libdecor_title_bar_case, {"nested_weston": True, "layout": "empty"}),
        ("compositor_killed", compositor_lost_case, {"signal_number": signal.SIGKILL}),
        ("compositor_terminated", compositor_lost_case, {"signal_number": signal.SIGTERM}),
        ("compositor_lost_during_start", compositor_lost_during_start_case, {"start_game": False}),
        ("buffers_not_released_close_request", buffers_not_released_case,
         {"end": "close_request", "start_game": False}),
        ("buffers_not_released_sigterm", buffers_not_released_case, {"end": "sigterm", "start_game": False}),
        ("compositor_stopped", compositor_stopped_case, {}),
        *((name, scale_change_case, {"steps": steps, "click": click, "env": dict(env, WAYLAND_DEBUG="client")})
          for name, (steps, click, env) in SCALE_CHANGES.items())):
    CASES.add(name, (SWAY,), function, **data)


def weston_main(arguments, work):
    compositor = Compositor(work)
    folder = os.path.join(work, "folder")
    shutil.copytree(arguments.assets, folder, ignore=shutil.ignore_patterns("Log.txt"))
    function, data = CASES.find(WESTON, arguments.case)
    return run_case("wayland_" + arguments.case, arguments.case,
                    lambda: function(compositor, os.path.abspath(arguments.game), folder, **data), compositor.stop,
                    report=lambda: print("weston's output:\n" + compositor.read("weston.log"), flush=True),
                    files=lambda: evidence.work_files(work) + [(os.path.join(folder, "Log.txt"), "Log.txt")])


def sway_main(arguments, work):
    function, data = CASES.find(SWAY, arguments.case)
    scale = data.pop("output_scale", 1)
    options = {key: data.pop(key) for key in ("layout", "audio", "env") if key in data}
    with_x_server = data.pop("with_x_server", False)
    xwayland_dpi = data.pop("xwayland_dpi", None)
    nested_weston = data.pop("nested_weston", False)
    start_game = data.pop("start_game", True)
    desktop = SwayDesktop(work, scale, xwayland=data.pop("xwayland", False) or bool(xwayland_dpi))
    games = []

    def body():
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
            desktop.sway_display = desktop.env["WAYLAND_DISPLAY"]
            desktop.env["WAYLAND_DISPLAY"] = "wayland-9"
        if xwayland_dpi:
            # Through XWayland whatever the game would pick, with the X resources a HiDPI desktop writes.
            desktop.env.update(DISPLAY=desktop.x_display, SDL_VIDEODRIVER="x11")
            run(desktop.prefix + ["xrdb", "-nocpp", "-merge"], desktop.env, input=f"Xft.dpi: {xwayland_dpi}\n".encode())
        game = WaylandGame(desktop, os.path.abspath(arguments.game), os.path.abspath(arguments.assets), **options)
        games.append(game)
        game.case_name = arguments.case
        if start_game:
            game.start()
            say(f"view {game.window} on sway, output scale {scale}")
        function(game, **data)
    return run_game_case("wayland_" + arguments.case, arguments.case, desktop, body,
                         lambda: games[0] if games else None)


def main():
    parser, arguments = parse_desktop_arguments(__doc__, (
        ("--input-helper", "the virtual pointer and keyboard (tests/end_to_end/virtual_input.cpp)"),),
        "unused here: the cases close the window through the compositor", CASES.names(SWAY, WESTON),
        ("--game", "--assets"))
    on_sway = arguments.case in CASES.names(SWAY)
    if on_sway and not arguments.input_helper:
        parser.error("the cases on sway need --input-helper")
    tools = ("sway", "swaymsg", "grim") if on_sway else ("weston",)
    data = CASES.find(SWAY, arguments.case)[1] if on_sway else {}
    tools += ("Xwayland", "xrdb") if "xwayland_dpi" in data else ("Xwayland",) if "xwayland" in data else ()
    tools += ("weston",) if "nested_weston" in data else ()
    tools += ("Xvfb",) if "with_x_server" in data or arguments.case in ("second_copy_x11_beside_native",
                                                                        "seatless_beside_x11") else ()
    return run_desktop_script("wayland", arguments.case, tools, lambda work: (
        sway_main if on_sway else weston_main)(arguments, work))


if __name__ == "__main__":
    sys.exit(main())
