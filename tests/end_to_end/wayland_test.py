#!/usr/bin/env python3
"""The built game on a Wayland compositor with no X server: weston's headless backend, which offers no input
seat, for the start that must fail cleanly.

Usage: wayland_test.py --game BIN --assets DIR CASE
       wayland_test.py --list

Each case runs its own compositor on a socket in a runtime folder of its own.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile

from player_test import Failure, expect, wait_for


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


CASES = {name: (failed_start_case, data) for name, data in FAILED_STARTS.items()}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--game")
    parser.add_argument("--assets")
    parser.add_argument("--close-helper", help="unused here: the cases close the window through the compositor")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("case", nargs="?")
    arguments = parser.parse_args()
    if arguments.list:
        print("\n".join(CASES))
        return 0
    if arguments.case not in CASES or not (arguments.game and arguments.assets):
        parser.error(f"give --game, --assets and one of: {', '.join(CASES)}")
    if not shutil.which("weston"):
        print("skipped: weston is not installed (tools/install-deps.sh test installs it)")
        return 77
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    work = tempfile.mkdtemp(prefix=f"wayland-{arguments.case}-")
    compositor = Compositor(work)
    folder = os.path.join(work, "folder")
    shutil.copytree(arguments.assets, folder, ignore=shutil.ignore_patterns("Log.txt"))
    function, data = CASES[arguments.case]
    failed = True
    try:
        function(compositor, os.path.abspath(arguments.game), folder, *data)
        failed = False
        print(f"{arguments.case}: passed", flush=True)
        return 0
    except Failure as failure:
        print(f"FAILED: {failure}", flush=True)
        return 1
    finally:
        compositor.stop()
        if failed:
            for name in ("weston.log",):
                print(f"{name}:\n" + compositor.read(name), flush=True)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
