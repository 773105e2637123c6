"""The Windows build's desktop: the X11 one (x11_desktop.py) with Wine in a copy of a prefix of the case's own
(a wineserver of the case's own), the game's sound played through Wine's ALSA driver into ALSA's file plugin on its
way to a PulseAudio null sink of the case's own, the clock that paces it; the plugin's copy, with silence filled in
at the clock's pace while the game's stream is stopped (sound_recorder.py), is the same raw file SDL's disk driver
writes on Linux.
"""
import os
import re
import shutil
import subprocess
import sys

from harness import CAPTION, Failure, run, run_game_case, wait_for
from x11_desktop import SCREEN_HEIGHT, SCREEN_WIDTH, X11Desktop, X11Game


def sink_latency(env):
    """How far ahead of the clock the null sink has taken its streams' samples, in microseconds, or None."""
    found = re.search(r"Latency: (\d+) usec", run(["pactl", "list", "sinks"], env, check=False))
    return int(found.group(1)) if found else None


class WineDesktop(X11Desktop):
    """An X11 desktop whose game is the Windows build, run by Wine."""

    def __init__(self, work, wine_template, window_manager="openbox", screen=(SCREEN_WIDTH, SCREEN_HEIGHT),
                 depth=24):
        super().__init__(work, window_manager, screen, depth)
        # A prefix and so a wineserver of the case's own: cases that shared one would see each other's
        # windows, and the second copy's check would find the other case's game.
        self.wine_prefix = os.path.join(work, "wine")
        shutil.copytree(wine_template, self.wine_prefix, symlinks=True)
        home = os.path.join(work, "home")
        os.mkdir(home)
        # Wine's own errors (err:, not its fixme notes) go to the game's output, which a failure keeps.
        self.env.update(WINEPREFIX=self.wine_prefix, WINEDEBUG="fixme-all", HOME=home,
                        PULSE_SERVER="unix:" + os.path.join(work, "no-sound-server"))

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
        # The plugin writes into a FIFO, and sound_recorder.py appends what comes to the capture, filling in
        # silence at the clock's pace while the game's stream is stopped.
        fifo = os.path.join(self.work, "sound.fifo")
        os.mkfifo(fifo)
        open(capture, "wb").close()  # grows from the moment the game opens its sound device
        self.spawn([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "sound_recorder.py"),
                    fifo, capture], "sound_recorder.log")
        # The game's own ALSA default; PULSE_SERVER stays at no server, so that ALSA's PulseAudio hook (which
        # makes the default PulseAudio's own wherever a server answers) leaves it alone.
        with open(os.path.join(self.env["HOME"], ".asoundrc"), "w") as config:
            config.write(f'pcm.!default {{\n  type file\n  slave.pcm {{ type pulse; server "unix:{socket}" }}\n'
                         f'  file "{fifo}"\n  format raw\n}}\n')

    # What Debian's wine launcher prints for a 64-bit-only installation, on every start.
    LAUNCHER_NOTE = (b"it looks like wine32 is missing, you should install it.\nmultiarch needs to be enabled first."
                     b"  as root, please\nexecute \"dpkg --add-architecture i386 && apt-get update &&\n"
                     b"apt-get install wine32:i386\"\n")

    def game_output(self, printed):
        return printed.replace(self.LAUNCHER_NOTE, b"", 1) if printed.startswith(self.LAUNCHER_NOTE) else printed

    def new_game(self, *arguments, **options):
        return WineGame(self, *arguments, **options)

    def stop(self):
        subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True, timeout=30)
        super().stop()


class WineGame(X11Game):
    """The Windows build under Wine: started through wine, its window found by its caption."""

    def __init__(self, *arguments, **options):
        super().__init__(*arguments, **options)
        self.prefix = ["wine"]

    def start_sound(self, audio):
        if audio == "disk":
            self.audio_path = os.path.join(self.desktop.work, "sound.raw")
            self.desktop.start_sound_capture(self.audio_path)
            # Wine's ALSA driver rather than its PulseAudio one, which finds no server anyway.
            self.env.update(WINEDLLOVERRIDES="winepulse.drv=d")
        # Otherwise no sound server runs and ALSA has no card: no sound device.

    def window_log_lines(self, lines):
        """The Windows build names its own way of showing frames, and its scale's source: the monitor's DPI; of the
        row's lines, the scale lowered where the screen has no room for it."""
        return ("Frames shown through GDI", f"Window scale {self.scale} (the monitor's {self.dpi or 96} DPI)") + \
            tuple(line for line in lines if "lowered" in line)

    def find_window(self):
        if self.process.poll() is not None:
            raise Failure(f"the game ended with {self.process.returncode} before showing a window")
        # Wine's windows carry the Windows program's own pid; its desktop has no other visible window.
        found = run(["xdotool", "search", "--onlyvisible", "--name", "^" + re.escape(CAPTION) + "$"], self.env,
                    check=False).split()
        return found[-1] if found else None


def make_desktop(work, wine_template=None, **kind):
    """The desktop of a case: X11's for the Linux build, or with a Wine prefix to copy, the Windows build's."""
    return WineDesktop(work, os.path.abspath(wine_template), **kind) if wine_template else X11Desktop(work, **kind)


def run_desktop_case(group, name, desktop, body):
    """Runs case `name` of a group (player, fault) on a desktop of make_desktop's, as ctest's GROUP_NAME, under
    Wine windows_GROUP_NAME: body(games) starts the desktop and its game, which it adds to games, and runs the
    case. The work folder is removed after."""
    games = []
    try:
        return run_game_case(("windows_" if desktop.wine_prefix else "") + f"{group}_{name}", name, desktop,
                             lambda: body(games), lambda: games[0] if games else None)
    finally:
        shutil.rmtree(desktop.work, ignore_errors=True)
