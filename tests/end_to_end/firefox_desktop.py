"""Firefox's desktop for the page's end-to-end cases: the same packed page, site, sampler and game as Chromium's
(chromium_desktop.py: Site, PageGame), in Debian's headless Firefox ESR driven by puppeteer-core over WebDriver BiDi
(Debian has no geckodriver) through a node process of the case's own (firefox_driver/firefox_driver.js), which
answers one JSON line for each it is sent. FirefoxDriver gives PageGame the few calls of Selenium's WebDriver it
makes, on that process.

Firefox plays sound only where a sound server answers (with none its audio context never starts): each case has a
PulseAudio server of its own with a null sink, the clock the page's audio output runs by, kept running with a
short latency by a silent stream, as the Windows build's cases have; what the sink plays, the sound as a player
hears it, is recorded from its monitor, and compared with what the page handed its audio output.
"""
import array
import json
import math
import os
import signal
import subprocess
import sys
import threading

from selenium.common.exceptions import WebDriverException

from chromium_desktop import WINDOW, Browser, PageGame
from harness import AUDIO_RATE, Processes, expect, wait_for
from wine_desktop import sink_latency

FIREFOX_PATH = "/usr/bin/firefox-esr"
DRIVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "firefox_driver", "firefox_driver.js")
# What a request may take at most: a page's load, a script, a pointer event; Firefox's start, which on a machine
# busy with other builds and tests took over 30 s (puppeteer-core is given 10 s less, to answer first).
REQUEST_SECONDS = 60
LAUNCH_SECONDS = 120

# Added to puppeteer's own preferences: no first-run pages and nothing fetched from the network, which a closed
# one refuses.
PREFERENCES = {"browser.shell.checkDefaultBrowser": False, "app.normandy.enabled": False,
               "datareporting.policy.dataSubmissionEnabled": False,
               "network.connectivity-service.enabled": False, "messaging-system.rsexperimentloader.enabled": False}


class DriverError(WebDriverException):
    pass


class SwitchTo:
    """Selenium's driver.switch_to, as PageGame uses it: a second tab in front, and back to the first."""

    def __init__(self, driver):
        self.driver = driver

    def new_window(self, kind):
        self.driver.new_tab_pending = True

    def window(self, handle):
        pass  # the tab behind comes to the front once the one in front is closed


class FirefoxDriver:
    """The node driver: requests sent as JSON lines on its stdin, each answered on a pipe of its own, in turn."""

    def __init__(self, work, processes, env, modules):
        read_end, write_end = os.pipe()
        self.process = processes.spawn(["node", DRIVER, modules, str(write_end)], "firefox.log", env,
                                       stdin=subprocess.PIPE, pass_fds=(write_end,))
        os.close(write_end)
        self.answers = os.fdopen(read_end, "r", encoding="utf-8")
        self.lock = threading.Lock()
        self.count = 0
        self.switch_to = SwitchTo(self)
        self.new_tab_pending = False
        self.current_window_handle = "tab 1"

    def request(self, op, timeout=REQUEST_SECONDS, **fields):
        with self.lock:
            self.count += 1
            try:
                self.process.stdin.write((json.dumps(dict(fields, id=self.count, op=op)) + "\n").encode())
                self.process.stdin.flush()
            except OSError as error:
                raise DriverError(f"the Firefox driver is gone ({error})")
            timer = threading.Timer(timeout, self.process.kill)
            timer.start()
            try:
                line = self.answers.readline()
            finally:
                timer.cancel()
        if not line:
            raise DriverError(f"the Firefox driver ended during {op} (exit code {self.process.poll()})")
        answer = json.loads(line)
        if "error" in answer:
            raise DriverError(f"{op}: {answer['error']}")
        return answer["value"]

    # The calls of Selenium's WebDriver that PageGame and web_player_test.py make.
    def get(self, url):
        if self.new_tab_pending:
            self.new_tab_pending = False
            self.request("new_tab", url=url)
        else:
            self.request("open", url=url)

    def close(self):
        self.request("close_tab")

    def execute_cdp_cmd(self, command, parameters):
        if command != "Page.captureScreenshot":
            raise DriverError(f"Firefox speaks no DevTools protocol: {command}")
        return {"data": self.request("screenshot")}

    def get_log(self, kind):
        return [{"timestamp": "", "level": "", "message": self.request("console")}]

    def quit(self):
        try:
            self.request("quit", timeout=20)
        except DriverError:
            pass


def end_firefox(profile):
    """Kills whatever Firefox still runs with the case's profile folder, and its processes: puppeteer-core starts
    it in a process group of its own, which outlives a driver that was killed (as at a request's bound)."""
    def children():
        found = {}
        for name in os.listdir("/proc"):
            try:
                with open(f"/proc/{name}/stat") as file:
                    found.setdefault(int(file.read().rsplit(")", 1)[1].split()[1]), []).append(int(name))
            except (OSError, ValueError, IndexError):
                pass
        return found
    mains = []
    for name in os.listdir("/proc"):
        try:
            with open(f"/proc/{name}/cmdline", "rb") as file:
                arguments = file.read().split(b"\0")
        except OSError:
            continue
        if b"--profile" in arguments and os.fsencode(profile) in arguments:
            mains.append(int(name))
    tree, ending = children(), list(mains)
    for pid in ending:
        ending += tree.get(pid, [])
    for pid in ending:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


class FirefoxBrowser:
    """Headless Firefox with a profile folder and a sound server of its own, as chromium_desktop.Browser is
    used: js(), mouse() with the DevTools protocol's event names, press_play(); puppeteer-core from the
    node_modules folder `modules`."""

    def __init__(self, work, modules, firefox=FIREFOX_PATH, scale_factor=None, before_load=None):
        self.processes = Processes(work)
        self.driver = None
        self.profile = os.path.join(work, "profile")
        try:
            home = os.path.join(work, "home")
            os.mkdir(home)
            env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=home, MOZ_HEADLESS="1")
            env.pop("DISPLAY", None)
            env.pop("WAYLAND_DISPLAY", None)
            env["PULSE_SERVER"] = self.start_sound_server(work, env)
            os.mkdir(self.profile)
            self.driver = FirefoxDriver(work, self.processes, env, modules)
            self.version = self.driver.request("launch", LAUNCH_SECONDS, executable=firefox, profile=self.profile,
                                               width=WINDOW[0], height=WINDOW[1], ratio=scale_factor or 1,
                                               preload=before_load, prefs=PREFERENCES,
                                               bound=(LAUNCH_SECONDS - 10) * 1000)
        except BaseException:
            # A launch that failed or was stopped from outside leaves nothing running either.
            self.stop()
            raise

    def start_sound_server(self, work, env):
        """A PulseAudio server of the case's own with a null sink at 44.1 kHz, kept running by a silent stream:
        its address."""
        socket = os.path.join(work, "pulse.socket")
        server = "unix:" + socket
        sound_env = dict(env, PULSE_SERVER=server)
        self.processes.spawn(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                              "-F", "/dev/null",
                              f"--load=module-native-protocol-unix socket={socket} auth-anonymous=1",
                              "--load=module-null-sink sink_name=speakers rate=44100"],
                             "pulseaudio.log", env=sound_env)
        wait_for("the sound server", lambda: subprocess.run(["pactl", "info"], env=sound_env,
                                                            capture_output=True).returncode, lambda c: c == 0, 30)
        self.processes.spawn(["pacat", "--playback", "--device=speakers", "--format=s16le", "--rate=44100",
                              "--channels=2", "--raw", "--latency-msec=20", "/dev/zero"], "pacat.log", env=sound_env)
        wait_for("the null sink caught up with the clock (its latency under 50 ms)", lambda: sink_latency(sound_env),
                 lambda usec: usec is not None and usec < 50000, 30)
        # What the player hears: everything the sink plays, Firefox's stream mixed with the silent one.
        self.heard_path = os.path.join(work, "heard.raw")
        self.processes.spawn(["parec", "--device=speakers.monitor", "--format=s16le", "--rate=44100",
                              "--channels=2", "--raw", "--latency-msec=20", self.heard_path], "parec.log",
                             env=sound_env)
        return server

    def js(self, script, *arguments):
        return self.driver.request("js", script=script, args=list(arguments))

    def mouse(self, kind, x, y, buttons):
        """One pointer event at CSS pixel (x, y) of the page, named as the DevTools protocol names them."""
        self.driver.request("mouse", kind={"mouseMoved": "move", "mousePressed": "down", "mouseReleased": "up"}[kind],
                            x=x, y=y)

    def tap(self, x, y, hold=0.1):
        """A finger's tap at CSS pixel (x, y)."""
        self.driver.request("tap", x=x, y=y, hold=int(hold * 1000))

    press_play = Browser.press_play

    def stop(self):
        if self.driver:
            self.driver.quit()
        self.processes.stop()
        end_firefox(self.profile)



class FirefoxPageGame(PageGame):
    """The page in Firefox, which gives pointer events at whole CSS pixels (rounded to the nearest), whatever the
    device pixel ratio: a game pixel is pointed at by the first whole CSS pixel at or past its beginning, which
    lies inside it wherever a game pixel is at least a CSS pixel wide (the scale at least the ratio)."""

    def pixel_at_css(self, x, y):
        left, top, ratio, scale = self.browser.js(
            "const r = Module.canvas.getBoundingClientRect();"
            "return [r.left, r.top, devicePixelRatio, Module.page.scale];")
        return math.ceil(left + x * scale / ratio - 1e-9), math.ceil(top + y * scale / ratio - 1e-9)

    def heard(self):
        """What the sink has played so far, from the recording of its monitor."""
        with open(self.browser.heard_path, "rb") as file:
            data = file.read()
        samples = array.array("h")
        samples.frombytes(data[:len(data) // 4 * 4])
        if sys.byteorder != "little":
            samples.byteswap()
        return samples

    def expect_heard_as_handed(self, what):
        """The sound the player heard, from its first sound on, is what the page handed its audio output from its
        first sound on, every frame in its place: no silence put between two buffers (a browser whose output
        finds no buffer ready plays silence in its place and the rest later), none lost. The two differ only by
        the rounding of the output's floats back to 16 bits."""
        wait_for("the audio output asleep", lambda: self.browser.js("return Module.webSound.context.state"),
                 lambda state: state == "closed")
        handed = self.read_sound(0)
        heard = self.heard()
        first = next((i for i, s in enumerate(handed) if s), None)
        onset = next((i for i, s in enumerate(heard) if s), None)
        expect(first is not None and onset is not None, f"{what}: sound handed over and heard",
               f"the first sample handed over at {first}, heard at {onset}")
        handed, heard = handed[first - first % 2:], heard[onset - onset % 2:]
        length = min(len(handed), len(heard))
        off = [i for i in range(length) if abs(handed[i] - heard[i]) > 2]
        gaps, run = [], 0
        for frame in range(length // 2):
            if heard[2 * frame] == 0 and heard[2 * frame + 1] == 0 and (handed[2 * frame] or handed[2 * frame + 1]):
                run += 1
            else:
                if run >= 64:
                    gaps.append((frame - run, run))
                run = 0
        expect(length >= AUDIO_RATE * 2 * 6 and not off, f"{what}: heard as the page handed it over",
               f"{length // 2} frames from the first sound on, {len(off)} samples more than 2 apart"
               + (f", the first {off[0] // 2} frames ({off[0] // 2 / AUDIO_RATE * 1000:.1f} ms) in; silence "
                  f"played in the sound's place (first frame, frames): {gaps[:5]}" if off else ""))

    def expect_opening_as_mixed(self, top):
        super().expect_opening_as_mixed(top)
        self.expect_heard_as_handed("the opening")
