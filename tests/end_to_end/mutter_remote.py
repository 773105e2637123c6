#!/usr/bin/python3
"""Screenshots of mutter's monitor and the pointer moved and pressed, through mutter's ScreenCast and RemoteDesktop
D-Bus API (on the session bus), for as long as this program runs: mutter ends both sessions when their caller goes
away. With an argument N above 1 it first sets the monitor's scale to N (DisplayConfig, until mutter ends).
Commands, one a line on its input, each answered "ok" once mutter has taken it (or "error: ..."):
  move X Y    the pointer to (X, Y) of the monitor, in its physical pixels
  down / up   the left button
  shot PATH   the monitor's newest frame as PPM into PATH, its number among the stream's frames in a comment
              ("# frame N")
It says "ready WIDTH HEIGHT" (the monitor's physical size) once the first frame has come.

Run by Debian's own python3, whose GObject bindings (python3-gi) it needs; the frames are read by gst-launch-1.0
(pipewiresrc, gstreamer1.0-pipewire).
"""
import subprocess
import sys
import threading

from gi.repository import Gio, GLib

BUTTON_LEFT = 0x110  # BTN_LEFT


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)

    def call(path, interface, method, arguments=None, reply=None, name=None):
        name = name or ("org.gnome.Mutter.ScreenCast" if "ScreenCast" in interface
                        else "org.gnome.Mutter.RemoteDesktop")
        return bus.call_sync(name, path, interface, method, arguments, GLib.VariantType(reply) if reply else None,
                             Gio.DBusCallFlags.NONE, 20000, None)

    if len(sys.argv) > 1 and sys.argv[1] != "1":
        set_scale(bus, int(sys.argv[1]))
    remote = call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop", "CreateSession",
                  reply="(o)").unpack()[0]
    remote_iface = "org.gnome.Mutter.RemoteDesktop.Session"
    session_id = bus.call_sync("org.gnome.Mutter.RemoteDesktop", remote, "org.freedesktop.DBus.Properties", "Get",
                               GLib.Variant("(ss)", (remote_iface, "SessionId")), GLib.VariantType("(v)"),
                               Gio.DBusCallFlags.NONE, 20000, None).unpack()[0]
    cast = call("/org/gnome/Mutter/ScreenCast", "org.gnome.Mutter.ScreenCast", "CreateSession",
                GLib.Variant("(a{sv})", ({"remote-desktop-session-id": GLib.Variant("s", session_id)},)),
                "(o)").unpack()[0]
    stream = call(cast, "org.gnome.Mutter.ScreenCast.Session", "RecordMonitor",
                  GLib.Variant("(sa{sv})", ("", {"cursor-mode": GLib.Variant("u", 0)})), "(o)").unpack()[0]
    loop = GLib.MainLoop()
    found = {}

    def added(connection, sender, path, interface, signal, parameters):
        found["node"] = parameters.unpack()[0]
        loop.quit()
    bus.signal_subscribe(None, "org.gnome.Mutter.ScreenCast.Stream", "PipeWireStreamAdded", stream, None,
                         Gio.DBusSignalFlags.NONE, added)
    call(remote, remote_iface, "Start")
    GLib.timeout_add_seconds(20, loop.quit)
    loop.run()
    if "node" not in found:
        print("error: no PipeWire stream within 20 s", flush=True)
        return 1
    size = bus.call_sync("org.gnome.Mutter.ScreenCast", stream, "org.freedesktop.DBus.Properties", "Get",
                         GLib.Variant("(ss)", ("org.gnome.Mutter.ScreenCast.Stream", "Parameters")),
                         GLib.VariantType("(v)"), Gio.DBusCallFlags.NONE, 20000, None).unpack()[0]["size"]
    reader = Frames(found["node"], *size)
    print(f"ready {reader.width} {reader.height}", flush=True)
    for line in sys.stdin:
        words = line.split()
        try:
            if words[0] == "move":
                call(remote, remote_iface, "NotifyPointerMotionAbsolute",
                     GLib.Variant("(sdd)", (stream, float(words[1]), float(words[2]))))
            elif words[0] in ("down", "up"):
                call(remote, remote_iface, "NotifyPointerButton",
                     GLib.Variant("(ib)", (BUTTON_LEFT, words[0] == "down")))
            elif words[0] == "shot":
                reader.save(words[1])
            print("ok", flush=True)
        except Exception as error:  # told to the test, which fails with it
            print(f"error: {error}", flush=True)
    reader.stop()
    return 0


def set_scale(bus, scale):
    """The one monitor at a whole scale, for as long as mutter runs (DisplayConfig's temporary method)."""
    def call(method, arguments, reply):
        return bus.call_sync("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                             "org.gnome.Mutter.DisplayConfig", method, arguments,
                             GLib.VariantType(reply) if reply else None, Gio.DBusCallFlags.NONE, 20000, None)
    state = "(ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv})"
    serial, monitors, _, _ = call("GetCurrentState", None, state).unpack()
    (connector, _, _, _), modes, _ = monitors[0]
    mode = next((mode for mode in modes if mode[6].get("is-current")), modes[0])
    if not any(abs(supported - scale) < 1e-6 for supported in mode[5]):
        raise SystemExit(f"error: scale {scale} is not among the monitor's {mode[5]}")
    call("ApplyMonitorsConfig", GLib.Variant("(uua(iiduba(ssa{sv}))a{sv})",
                                             (serial, 1, [(0, 0, float(scale), 0, True, [(connector, mode[0], {})])],
                                              {})), None)


class Frames:
    """The stream's frames as gst-launch reads them (pipewiresrc, to RGB), the newest kept: mutter sends a frame
    whenever the monitor changed, so the newest is what it shows now."""

    def __init__(self, node, width, height):
        self.process = subprocess.Popen(
            ["gst-launch-1.0", "-q", "pipewiresrc", f"path={node}", "always-copy=true", "!", "videoconvert", "!",
             "video/x-raw,format=RGB", "!", "fdsink", "fd=1"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.lock = threading.Condition()
        self.newest = None
        self.count = 0
        self.width, self.height = width, height
        threading.Thread(target=self.read, daemon=True).start()
        with self.lock:
            if not self.lock.wait_for(lambda: self.newest is not None or self.process.poll() is not None, 20):
                raise SystemExit("error: no frame from the stream within 20 s")

    def read(self):
        size = self.width * self.height * 3
        while True:
            frame = bytearray()
            while len(frame) < size:
                chunk = self.process.stdout.read(size - len(frame))
                if not chunk:
                    with self.lock:
                        self.lock.notify_all()
                    return
                frame += chunk
            with self.lock:
                self.newest = bytes(frame)
                self.count += 1
                self.lock.notify_all()

    def stop(self):
        self.process.terminate()
        self.process.wait(10)

    def save(self, path):
        with self.lock:
            if self.newest is None:
                raise RuntimeError("no frame: " + self.process.stderr.read().decode(errors="replace"))
            frame, number = self.newest, self.count
        with open(path, "wb") as file:
            file.write(b"P6\n# frame %d\n%d %d\n255\n" % (number, self.width, self.height) + frame)


if __name__ == "__main__":
    sys.exit(main())
