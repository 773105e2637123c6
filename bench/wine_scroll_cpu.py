#!/usr/bin/env python3
"""The scroll-in's CPU under Wine: each orukademu.exe given, at each DPI given, in interleaved rounds, on an Xvfb +
openbox desktop of its own (the player cases' WineDesktop, a copy of the Wine prefix template), no sound device.
From the first frame's log line + 0.5 s to + 4.5 s (the scroll-in lasts 6.7 s; --window 8 12 is the blinking
prompt) the run time of every thread of the game's process, of its wineserver and of Xvfb is read from
/proc/PID/task/*/schedstat; printed as % of a core, each with the median of the rounds.

Usage: bench/wine_scroll_cpu.py WINE_TEMPLATE CLOSE_HELPER ASSETS [--dpi 96 --dpi 192] [--rounds 3]
       [--window FROM TO] NAME=EXE..."""
import argparse
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "end_to_end"))
from harness import wait_for  # noqa: E402
from x11_desktop import SCALED_SCREEN  # noqa: E402
from wine_desktop import WineDesktop  # noqa: E402



def run_ns(pid):
    total = 0
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            try:
                with open(f"/proc/{pid}/task/{task}/schedstat") as file:
                    total += int(file.read().split()[0])
            except OSError:
                pass
    except OSError:
        pass
    return total


def find_pids(prefix, name):
    """The processes of this desktop's Wine prefix whose command line holds `name`."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as file:
                if b"WINEPREFIX=" + prefix.encode() + b"\0" not in file.read():
                    continue
            with open(f"/proc/{pid}/cmdline", "rb") as file:
                if name.encode() in file.read():
                    found.append(int(pid))
        except OSError:
            pass
    return found


def measure(template, close_helper, assets, exe, dpi, window):
    with tempfile.TemporaryDirectory(prefix="wine-scroll-") as work:
        desktop = WineDesktop(work, template, screen=SCALED_SCREEN)
        desktop.set_wine_dpi(dpi)
        try:
            desktop.start()
            game = desktop.new_game(exe, close_helper, assets, audio="none")
            game.start()
            wait_for("the first frame", lambda: os.path.exists(game.log_path) and
                     "First frame shown" in open(game.log_path, encoding="utf-8", errors="replace").read(),
                     bool, 60, 0.02)
            shown = time.monotonic()
            pids = {"game": find_pids(desktop.wine_prefix, "orukademu.exe"),
                    "wineserver": find_pids(desktop.wine_prefix, "wineserver"),
                    "Xvfb": [p.pid for p in desktop.processes if p.args[0] == "Xvfb"]}
            time.sleep(max(0.0, shown + window[0] - time.monotonic()))
            start = {part: sum(run_ns(pid) for pid in found) for part, found in pids.items()}
            started = time.monotonic()
            time.sleep(max(0.0, shown + window[1] - time.monotonic()))
            end = {part: sum(run_ns(pid) for pid in found) for part, found in pids.items()}
            seconds = time.monotonic() - started
            return {part: (end[part] - start[part]) / 1e9 / seconds * 100 for part in pids}
        finally:
            desktop.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("template")
    parser.add_argument("close_helper")
    parser.add_argument("assets")
    parser.add_argument("--dpi", type=int, action="append")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--window", type=float, nargs=2, default=[0.5, 4.5],
                        help="seconds after the first frame (default: 0.5 4.5, within the scroll-in)")
    parser.add_argument("games", nargs="+")
    options = parser.parse_args()
    games = [entry.split("=", 1) for entry in options.games]
    results = {}
    for round_number in range(options.rounds):
        for dpi in options.dpi or [96, 192]:
            for name, exe in games:
                figures = measure(os.path.abspath(options.template), options.close_helper,
                                  os.path.abspath(options.assets), os.path.abspath(exe), dpi, options.window)
                results.setdefault((name, dpi), []).append(figures)
                print(f"round {round_number + 1} {name} at {dpi} DPI: " +
                      ", ".join(f"{part} {value:.1f} %" for part, value in figures.items()), flush=True)
    print(f"medians, % of a core from {options.window[0]} s to {options.window[1]} s after the first frame:")
    for (name, dpi), rounds in results.items():
        parts = {part: statistics.median(r[part] for r in rounds) for part in rounds[0]}
        total = statistics.median(sum(r.values()) for r in rounds)
        print(f"  {name} at {dpi} DPI: " + ", ".join(f"{part} {value:.1f}" for part, value in parts.items()) +
              f"; game + wineserver + Xvfb {total:.1f}")


if __name__ == "__main__":
    main()
