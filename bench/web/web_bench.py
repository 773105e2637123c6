#!/usr/bin/python3
"""The page's figures beside the floor page's, in headless Chromium on 127.0.0.1: the download's size
gzip-compressed, page load to the first frame, and the CPU of the browser's renderer process and of every
process of the browser in the scroll-in and on the still game-over screen (soon after the last sound and long
after it) beside bench/web/floor.html (a 600 x 400 buffer put on a canvas at every animation frame).
Prints figures and the goals they meet or miss; nothing passes or fails.

Usage: web_bench.py --package ZIP [--seconds S] [--rounds R] [--out FILE]
Run with Debian's python3 (python3-selenium); tools/run-benchmarks.sh runs it.
"""
import argparse
import gzip
import os
import shutil
import statistics
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "end_to_end"))
from chromium_desktop import Browser, Site  # noqa: E402
from harness import Failure, wait_for  # noqa: E402
from web_player_test import NO_WEB_AUDIO  # noqa: E402

FLOOR = os.path.join(os.path.dirname(os.path.abspath(__file__)))


def cpu_ns(pid):
    """Run time of every thread of a process so far, in nanoseconds; 0 once it is gone."""
    total = 0
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/schedstat") as file:
                total += int(file.read().split()[0])
    except OSError:
        pass
    return total


def browser_processes(profile):
    """The processes of the browser started with this profile: {pid: its --type (or "browser")}. A child
    process rewrites its command line as one string, its arguments apart by spaces."""
    found = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/cmdline", "rb") as file:
                arguments = file.read().replace(b"\0", b" ").split()
        except OSError:
            continue
        if f"--user-data-dir={profile}".encode() not in arguments:
            continue
        kind = next((a.split(b"=", 1)[1].decode() for a in arguments if a.startswith(b"--type=")), "browser")
        if kind == "renderer" and (b"--top-chrome-webui" in arguments or b"--extension-process" in arguments):
            kind = "renderer (browser's own)"
        if kind == "utility" and b"--utility-sub-type=audio.mojom.AudioService" in arguments:
            kind = "utility (audio)"
        found[int(name)] = kind
    return found


class Run:
    def __init__(self, work, package, before_load=None):
        self.work = tempfile.mkdtemp(dir=work)
        self.site = Site(self.work, package)
        for name in ("floor.html", "floor.js"):
            shutil.copy(os.path.join(FLOOR, name), self.site.folder)
        self.site.start()
        self.browser = Browser(self.work, CHROMIUM, None, before_load)
        self.profile = os.path.join(self.work, "profile")
        self.started = time.monotonic()

    def js(self, script, *arguments):
        return self.browser.js(script, *arguments)

    def open_game(self):
        self.browser.driver.get(self.site.address + "index.html")
        self.browser.press_play()
        self.started = time.monotonic()
        wait_for("the first frame", lambda: self.js("return Module.webCanvas ? Module.webCanvas.frames : 0"),
                 lambda frames: frames > 0, 30)

    def open_floor(self):
        self.browser.driver.get(self.site.address + "floor.html")
        self.started = time.monotonic()
        wait_for("the floor's first frame", lambda: self.js("return window.floorFrames || 0"), lambda n: n > 0, 30)

    def sleep_until(self, seconds):
        delay = self.started + seconds - time.monotonic()
        if delay > 0:
            time.sleep(delay)

    def cpu(self, start, end):
        """CPU of the page's renderer and of the whole browser from `start` to `end` seconds after the start, as
        a percentage of one core, and the whole browser's by the kind of process ({kind: %}). The processes are
        listed at both ends: one started meanwhile counts from nothing; one that ended meanwhile cannot be read
        any more and counts nothing (not less than nothing)."""
        self.sleep_until(start)
        processes = browser_processes(self.profile)
        before = {pid: cpu_ns(pid) for pid in processes}
        t0 = time.monotonic()
        self.sleep_until(end)
        processes.update(browser_processes(self.profile))
        after = {pid: cpu_ns(pid) for pid in processes}
        wall = time.monotonic() - t0
        used = {pid: max(0, after[pid] - before.get(pid, 0)) / 1e9 / wall * 100 for pid in processes}
        kinds = {}
        for pid, kind in processes.items():
            kinds[kind] = kinds.get(kind, 0) + used[pid]
        return kinds.get("renderer", 0), sum(used.values()), kinds

    def click_through_to_game_over(self):
        x, y = self.js("const r = Module.canvas.getBoundingClientRect(); return [r.left + 150, r.top + 200];")
        for _ in range(3):
            self.browser.mouse("mouseMoved", x, y, 0)
            self.browser.mouse("mousePressed", x, y, 1)
            time.sleep(0.1)
            self.browser.mouse("mouseReleased", x, y, 0)
            time.sleep(0.3)
        wait_for("the game-over screen", lambda: "GameOver" if self.js(
            "const d = Module.canvas.getContext('2d').getImageData(230, 200, 144, 16).data;"
            "let n = 0; for (let i = 0; i < d.length; i += 4) if (d[i] > 230) ++n; return n;") > 100 else None,
            bool, 10)

    def stop(self):
        self.browser.stop()
        self.site.stop()


def median(values):
    return statistics.median(values) if values else float("nan")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--package", required=True)
    parser.add_argument("--seconds", type=float, default=8)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--out")
    parser.add_argument("--chromium", default=os.environ.get("ORUKADEMU_CHROMIUM") or shutil.which("chromium")
                        or "/usr/bin/chromium")
    arguments = parser.parse_args()
    global CHROMIUM
    CHROMIUM = arguments.chromium
    lines = []

    def report(text=""):
        print(text, flush=True)
        lines.append(text)

    # 1. The download.
    with zipfile.ZipFile(arguments.package) as archive:
        sizes = {info.filename: (info.file_size, len(gzip.compress(archive.read(info.filename), 9)))
                 for info in archive.infolist()}
    program = sum(sizes[name][1] for name in ("orukademu.wasm", "orukademu.js"))
    page = sum(sizes[name][1] for name in ("index.html", "page.js", "page.css"))
    report("The download (bytes; gzip -9):")
    for name, (raw, packed) in sizes.items():
        report(f"  {name:34s} {raw:9d} {packed:9d}")

    work = tempfile.mkdtemp(prefix="web-bench-")
    seconds = arguments.seconds
    # The still screen again, long after the last sound: the browser's work for a sound that stopped (the audio
    # stream closed, the tab no longer audible) over by then.
    late = (seconds + 2, seconds + 6)
    results = {name: [] for name in ("game", "game_silent", "game_over", "game_over_silent", "floor")}
    starts = []
    audio_calls = []
    latency = [0, 0]
    try:
        # 2. Page load -> first frame, a fresh browser (and so an empty cache) each time.
        for _ in range(5 * arguments.rounds):
            run = Run(work, arguments.package)
            try:
                run.open_game()
                ready, pressed = run.js("return [Module.page.readyAt, Module.page.startedAt]")
                first, _ = wait_for("the first frame's log line", lambda: run.js(
                    "const l = Module.page.lines.find(l => l.includes('First frame shown')); return l || null"),
                    bool, 10)
                shown = float(first.split("page clock ")[1].split(" ms")[0])
                starts.append((ready, shown - pressed))
            finally:
                run.stop()
        # 3. CPU, each run in a browser of its own: the scroll-in from 2 s to 6 s after the press, the still
        # game-over screen (and the same without audio output) and the floor from 3 s to 1 s before the end.
        for _ in range(arguments.rounds):
            for name in results:
                run = Run(work, arguments.package, NO_WEB_AUDIO if name.endswith("_silent") else None)
                try:
                    if name == "floor":
                        run.open_floor()
                        results[name].append((run.cpu(2, 6), run.cpu(3, seconds - 1), run.cpu(*late)))
                        continue
                    run.open_game()
                    if name == "game":
                        # Each buffer the audio output asks for in the scroll-in, timed.
                        run.js("""const node = Module.webSound.node, mix = node.onaudioprocess;
                                  window.audioCalls = [];
                                  node.onaudioprocess = e => { const t = performance.now(); mix(e);
                                                               audioCalls.push(performance.now() - t); };""")
                    if name.startswith("game") and not name.startswith("game_over"):
                        results[name].append((run.cpu(2, 6), run.cpu(max(7.5, seconds - 4), max(8.5, seconds - 1)),
                                              None))
                        if name == "game":
                            audio_calls += run.js("return window.audioCalls")
                            latency = run.js("const c = Module.webSound.context; return [c.baseLatency, c.outputLatency]")
                        continue
                    run.sleep_until(1)
                    run.click_through_to_game_over()
                    results[name].append((None, run.cpu(3, seconds - 1), run.cpu(*late)))
                finally:
                    run.stop()
    except Failure as failure:
        report(f"a run failed: {failure}")
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)

    ready = median([s[0] for s in starts])
    press = median([s[1] for s in starts])
    report()
    report(f"Page load -> first frame, medians of {len(starts)} fresh browsers: {ready:.1f} ms from the navigation to "
           f"the play button ready, {press:.1f} ms from the press to the first frame; {ready + press:.1f} ms in all "
           f"(the wait for the press left out)")
    report(f"  each: {', '.join(f'{a:.0f}+{b:.0f}' for a, b in starts)}")

    def figure(name, which, part):
        values = [r[which][part] for r in results[name] if r[which] is not None]
        return median(values)

    def kind(name, which, process):
        """The median CPU of one kind of the browser's processes."""
        values = [r[which][2].get(process, 0) for r in results[name] if r[which] is not None]
        return median(values)

    report()
    report(f"CPU as % of one core, medians of {arguments.rounds} rounds (renderer / the whole browser):")
    scroll, scroll_all = figure("game", 0, 0), figure("game", 0, 1)
    floor, floor_all = figure("floor", 1, 0), figure("floor", 1, 1)
    floor_scroll = figure("floor", 0, 0)
    still, still_all = figure("game_over", 1, 0), figure("game_over", 1, 1)
    silent, silent_all = figure("game_over_silent", 1, 0), figure("game_over_silent", 1, 1)
    later, later_all = figure("game", 1, 0), figure("game", 1, 1)
    report(f"  floor page                         {floor:6.2f} / {floor_all:6.2f}   (2 to 6 s: {floor_scroll:.2f})")
    report(f"  game, scroll-in (2 to 6 s)         {scroll:6.2f} / {scroll_all:6.2f}")
    report(f"  the same without audio output      {figure('game_silent', 0, 0):6.2f} / {figure('game_silent', 0, 1):6.2f}")
    report(f"  game, 7.5 to 8.5 s (the prompt; the output going to sleep)   {later:6.2f} / {later_all:6.2f}")
    report(f"  game, still game-over screen       {still:6.2f} / {still_all:6.2f}")
    report(f"  the same without audio output      {silent:6.2f} / {silent_all:6.2f}")
    a, b = late
    floor_late, still_late = figure("floor", 2, 1), figure("game_over", 2, 1)
    report(f"  floor page, {a:.0f} to {b:.0f} s                {figure('floor', 2, 0):6.2f} / {floor_late:6.2f}")
    report(f"  game, still game-over, {a:.0f} to {b:.0f} s     {figure('game_over', 2, 0):6.2f} / {still_late:6.2f}")
    report(f"  the same without audio output      {figure('game_over_silent', 2, 0):6.2f} / "
           f"{figure('game_over_silent', 2, 1):6.2f}")
    report("  the whole browser by process on the still game-over screen (browser, gpu-process, the audio service's "
           "utility, every other utility):")
    for name, which, what in (("game_over", 1, "3 s on"), ("game_over", 2, f"{a:.0f} s on"),
                              ("game_over_silent", 1, "3 s on, without audio output"), ("floor", 1, "floor, 3 s on")):
        report(f"    {what:30s} " + ", ".join(f"{kind(name, which, process):.2f}" for process in
                                              ("browser", "gpu-process", "utility (audio)", "utility")))
    if audio_calls:
        # performance.now() counts in steps of 0.1 ms on a page without cross-origin isolation.
        report(f"  the audio output's onaudioprocess in the scroll-in: {len(audio_calls)} calls, median "
               f"{median(audio_calls):.1f} ms, longest {max(audio_calls):.1f} ms (2048 frames each, every "
               f"{2048 / 44.1:.1f} ms; the page's clock counts in steps of 0.1 ms); the context's base latency "
               f"{latency[0] * 1000:.1f} ms, output latency {latency[1] * 1000:.1f} ms")
    report()
    report("Goals:")
    report(f"  wasm + js <= 150 KB gzip-compressed: {program / 1024:.1f} KB -- {'met' if program <= 150 * 1024 else 'MISSED'}"
           f" (the page's own index.html, page.js, page.css {page / 1024:.1f} KB; the glyph sheet "
           f"{sizes['glyphs.bin'][1] / 1024:.1f} KB, {sizes['glyphs.bin'][0] / 1024:.1f} KB unpacked)")
    total = ready + press
    report(f"  page load -> first frame <= 300 ms: {total:.1f} ms -- {'met' if total <= 300 else 'MISSED'}")
    for what, game_all, floor_whole in (("3 s on", still_all, floor_all), (f"{a:.0f} s on", still_late, floor_late)):
        whole = game_all / floor_whole if floor_whole > 0 else float("nan")
        report(f"  the whole browser on the still screen ({what}) <= 1.0 x the floor page's: {whole:.2f} x "
               f"({game_all:.2f} % beside {floor_whole:.2f} %) -- {'met' if whole <= 1.0 else 'MISSED'}")
    ratio = still / floor if floor > 0 else float("nan")
    report(f"  renderer CPU on the still screen <= 0.3 x the floor page's: {ratio:.2f} x ({still:.2f} % beside "
           f"{floor:.2f} %) -- {'met' if ratio <= 0.3 else 'MISSED'}")
    report(f"      in the scroll-in: {scroll / floor_scroll if floor_scroll else float('nan'):.2f} x the floor's")
    if arguments.out:
        with open(arguments.out, "w") as file:
            file.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
