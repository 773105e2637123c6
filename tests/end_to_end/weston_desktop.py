"""weston's desktop for the end-to-end cases: its headless backend, which offers no input seat, on a socket in a
runtime folder of the case's own (Compositor), for the starts that must fail cleanly or pass Wayland over.
"""
import os
import subprocess

from harness import Failure, Processes, wait_for


class Compositor(Processes):
    """A Wayland compositor of the case's own, its socket in a runtime folder of the case's own."""

    def __init__(self, work):
        super().__init__(work)
        self.runtime = os.path.join(work, "runtime")
        os.mkdir(self.runtime, 0o700)
        self.env = {key: value for key, value in os.environ.items()
                    if key not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "GDK_SCALE", "ORUKADEMU_SCALE")}
        self.env.update(XDG_RUNTIME_DIR=self.runtime, LC_ALL="C.UTF-8", SDL_AUDIODRIVER="dummy")

    def spawn(self, command, log_name, env=None, **options):
        return super().spawn(command, log_name, env or self.env, **options)

    def start_weston(self):
        """weston's headless backend: outputs but no seat at all."""
        weston = self.spawn(["weston", "--backend=headless-backend.so", "--socket=wayland-5", "--idle-time=0",
                             "--no-config", "--shell=desktop-shell.so"], "weston.log")
        # The socket is listening once it is there; a client's connection waits for weston's loop.
        socket = os.path.join(self.runtime, "wayland-5")
        wait_for("weston's socket", lambda: weston.poll() is None and os.path.exists(socket), bool, 30)
        self.env["WAYLAND_DISPLAY"] = "wayland-5"


def run_game_once(compositor, game, folder, env=None):
    """The game started and waited for: its exit code (negative for a signal) and its Log.txt."""
    try:
        result = subprocess.run([game], cwd=folder, env=env or compositor.env, capture_output=True, timeout=30)
    except subprocess.TimeoutExpired:
        raise Failure("the game was still running 30 s later")
    with open(os.path.join(folder, "Log.txt"), "rb") as file:
        return result.returncode, file.read().decode("utf-8", errors="replace")
