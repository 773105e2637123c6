#!/usr/bin/python3
"""The packed page as a player meets it, on Chromium's desktop (chromium_desktop.py) or Firefox's
(firefox_desktop.py, --browser firefox): the canvas read back exactly, and the samples the page hands to its
audio output compared with the Linux build's mix of the same music (in Firefox, also with what the player hears).

Usage: web_player_test.py --package ZIP --fixtures DIR --reference-sound RAW [--chromium BIN] [--shots DIR] CASE
       web_player_test.py --browser firefox --firefox-modules NODE_MODULES ... CASE
       web_player_test.py [--browser firefox] --list

With --shots, the window cases save a screenshot of the page with the prompt shown there, as PNG files.

The scroll's pace and the prompt's blinking are counted in the game's own frames (the sampler of
chromium_desktop.py). Waits poll for what the player would see, with generous deadlines; nothing is judged by
how fast it came but the scroll's pace, 40 to 62 pixels a second (one a frame at 60 frames a second, never
faster). The cases every desktop shares are in shared_cases.py, the page's rows among theirs.
Run with Debian's python3, whose python3-selenium this needs.
"""
import argparse
import array
import os
import shutil
import signal
import sys
import tempfile
import time
import urllib.parse

from selenium.common.exceptions import WebDriverException

import evidence
from kept_logs import keep_log
import shared_cases  # noqa: F401 (registers the cases every desktop shares)
from chromium_desktop import (SAMPLER, STALL_SECONDS, TRICKLE_GAP, TRICKLE_PIECES, Browser, PageGame, Site,
                              expect_rising, page_at_failure)
from firefox_desktop import FIREFOX_PATH, FirefoxBrowser, FirefoxPageGame
from harness import (CASES, CHROMIUM, FIREFOX, HEIGHT, IMAGE_PATH, MUSIC_PATH, SOUNDING_RMS, TEXT_SHOWN, expect,
                     run_case, say, wait_for)


def case(name, **data):
    return CASES.case(name, (CHROMIUM,), **data)


@case("minimise_and_inactive")
def minimise_case(game):
    """Minimised, or behind another tab, the scene stands still while the music plays on; shown again, it rises
    on from where it stood."""
    browser = game.browser
    game.wait_sample("the picture rising", lambda s: 0 < s.y < 380, from_now=True)
    window = browser.driver.execute_cdp_cmd("Browser.getWindowForTarget", {})["windowId"]
    browser.driver.execute_cdp_cmd("Browser.setWindowBounds", {"windowId": window, "bounds": {"windowState": "minimized"}})
    wait_for("the page hidden", lambda: browser.js("return document.hidden"), bool)
    frames = game.frames()
    heard = game.sound_frames()
    time.sleep(2.0)
    expect(game.frames() == frames, "minimised, no frame is presented", f"frames {frames}, then {game.frames()}")
    level = game.rms_frames(heard, game.sound_frames())
    expect(level > SOUNDING_RMS, "the music plays on while minimised", f"RMS {level:.0f}")
    game.samples()
    browser.driver.execute_cdp_cmd("Browser.setWindowBounds", {"windowId": window, "bounds": {"windowState": "normal"}})
    wait_for("the page shown again", lambda: not browser.js("return document.hidden"), bool)
    expect_rising(game.watch(1.5), "restored")

    # Another tab in front, opened through the protocol so that the driver stays with the game's tab.
    own = browser.driver.execute_cdp_cmd("Target.getTargetInfo", {})["targetInfo"]["targetId"]
    browser.driver.execute_cdp_cmd("Target.createTarget", {"url": "about:blank"})
    wait_for("the game's tab hidden behind the other", lambda: browser.js("return document.hidden"), bool)
    frames = game.frames()
    time.sleep(1.0)
    expect(game.frames() == frames, "behind another tab, no frame is presented", f"frames {frames}, then {game.frames()}")
    game.samples()
    browser.driver.execute_cdp_cmd("Target.activateTarget", {"targetId": own})
    wait_for("the game's tab shown again", lambda: not browser.js("return document.hidden"), bool)
    expect_rising(game.watch(1.0), "in front again")


def remove_assets(site, fixtures):
    shutil.rmtree(os.path.join(site.folder, "画像"))
    shutil.rmtree(os.path.join(site.folder, "音楽"))


def put_fixtures(picture, music):
    def change(site, fixtures):
        shutil.copyfile(os.path.join(fixtures, picture), os.path.join(site.folder, IMAGE_PATH))
        shutil.copyfile(os.path.join(fixtures, music), os.path.join(site.folder, MUSIC_PATH))
    return change


def folders_for_assets(site, fixtures):
    for path in (IMAGE_PATH, MUSIC_PATH):
        os.remove(os.path.join(site.folder, path))
        os.mkdir(os.path.join(site.folder, path))
        with open(os.path.join(site.folder, path, "index.html"), "w") as file:
            file.write("<p>not the file</p>")


# The sites the shared cases' rows of the page name.
SITES = {"remove_assets": remove_assets, "put_garbage": put_fixtures("image/garbage.jpg", "sound/damaged.mp3"),
         "put_crafted": put_fixtures("image/huge-header.jpg", "sound/endless.mp3"),
         "folders_for_assets": folders_for_assets}


def serve_stalled(stalls):
    def change(site, fixtures):
        site.stalls.update(stalls)
    return change


# A server that stops sending in the middle of a file, or never answers, and one that sends a file slowly:
# the page gives up on a transfer only once no byte has come for STALL_SECONDS, logs why in the words of the
# other load failures, and goes on without that file as without a missing one; the slow one is loaded. The
# picture and the music are fetched in turn before the first frame, the glyph sheet after it.
@case("stalled_picture", site=serve_stalled({IMAGE_PATH: "halfway"}), opens=False)
@case("stalled_music", site=serve_stalled({IMAGE_PATH: "trickle", MUSIC_PATH: "halfway"}), opens=False)
@case("stalled_text", site=serve_stalled({MUSIC_PATH: "nothing", "glyphs.bin": "halfway"}), opens=False)
def stalled_assets_case(game):
    """Each stalled file given up within the bound and a margin, the log saying why; the game goes on without
    it, with the others loaded: the picture rising or black, the music sounding or silent, text or none."""
    stalls = game.site.stalls
    margin = 15
    waited = {"nothing": STALL_SECONDS, "halfway": STALL_SECONDS, "trickle": TRICKLE_GAP * (TRICKLE_PIECES - 1)}
    game.open(timeout=sum(waited[stalls[path]] for path in (IMAGE_PATH, MUSIC_PATH) if path in stalls) + margin)

    def reason(path):
        if stalls.get(path) == "nothing":
            return f"the server did not answer for {STALL_SECONDS} s"
        size = os.path.getsize(os.path.join(game.site.folder, path))
        return f"the server sent no byte for {STALL_SECONDS} s, after {size // 2} of {size} bytes"

    given_up = {path for path, how in stalls.items() if how != "trickle"}
    if IMAGE_PATH in given_up:
        black = game.watch(1.5)
        expect(black and all(s.y == HEIGHT for s in black), "without the picture, the scene is black",
               f"{len(black)} samples, the picture's top at {sorted({s.y for s in black})}")
    else:
        expect_rising(game.watch(1.5), "the picture")
    heard = game.sound_frames()
    level = game.rms_frames(0, heard)
    if MUSIC_PATH in given_up:
        expect(heard and level == 0, "without the music, silence", f"RMS {level:.0f} over {heard} frames")
    else:
        expect(level > SOUNDING_RMS, "the music sounds", f"RMS {level:.0f} over {heard} frames")
    # The glyph sheet is fetched from the first frame on, and waited for at the first text (the prompt).
    lines = [f'Image: could not load "{IMAGE_PATH}": {reason(IMAGE_PATH)}' if IMAGE_PATH in given_up else
             f'Image: loaded "{IMAGE_PATH}"',
             f'Sound: could not load "{MUSIC_PATH}": {reason(MUSIC_PATH)}' if MUSIC_PATH in given_up else
             f'Sound: loaded "{MUSIC_PATH}"',
             f"Font: glyphs.bin could not be loaded ({reason('glyphs.bin')}); text will not be drawn"
             if "glyphs.bin" in given_up else "from glyphs.bin"]
    wait_for("the log's lines about the three files", lambda: [line for line in lines if line not in game.log()],
             lambda missing: not missing, STALL_SECONDS + margin, 0.2)
    said = [line for line in game.log().splitlines() if "load" in line or "Font" in line]
    say(f"the log says what became of each file: {said}")
    if "glyphs.bin" in given_up:
        # The scene without text shows the same frame from the picture's arrival at the top on: presented, all
        # the same.
        frames = game.frames()
        after = game.wait_sample("frames past the prompt's first blink", lambda s: s.frames >= max(frames, 426) + 60)
        texts = [s for s in game.browser.js("return samples") if s[4] or s[5] or s[6]]
        expect(not texts, "the game goes on without text", f"frame {after.frames} presented, text seen in {texts[:3]}")
    else:
        game.wait_sample("the prompt", lambda s: s.prompt >= TEXT_SHOWN)
        say("the prompt is drawn")


def remove_program(site, fixtures):
    os.remove(os.path.join(site.folder, "orukademu.wasm"))


@case("page_without_program", site=remove_program, opens=False, reason="the server answered 404 File not found")
@case("stalled_program", site=serve_stalled({"orukademu.wasm": "halfway"}), opens=False,
      reason=f"the server sent no byte for {STALL_SECONDS} s, after")
def page_without_program_case(game, reason):
    """Served without orukademu.wasm, or with a server that stops sending it halfway: the page says the start
    failed and why (a stall within the bound and a margin), and offers no play button."""
    browser = game.browser
    browser.driver.get(game.site.address + "index.html")
    status, _ = wait_for("the page's line about the start", lambda: browser.js(
        "return document.getElementById('status').textContent"), lambda text: text.startswith("Start failed"),
        STALL_SECONDS + 20)
    enabled = browser.js("return !document.getElementById('play').disabled")
    expect(not enabled and f"the game's code (orukademu.wasm) could not be loaded ({reason}" in status,
           "the start failed, said why, and nothing can be pressed",
           f"{status!r}, the play button {'enabled' if enabled else 'disabled'}")


@CASES.case("played_from_file", (FIREFOX,), opens=False)
def played_from_file_case(game):
    """The unzipped folder opened from file://, as a player double-clicking index.html opens it: Firefox plays it
    from there, the picture, the music and the text loaded."""
    browser = game.browser
    browser.driver.get("file://" + urllib.parse.quote(os.path.join(game.site.folder, "index.html")) +
                       "?record-sound")
    game.tab = browser.driver.current_window_handle
    browser.press_play()
    browser.js(SAMPLER)
    wait_for("the first frame", lambda: browser.js("return Module.webCanvas ? Module.webCanvas.frames : 0"),
             lambda frames: frames > 0, 30)
    expect_rising(game.watch(1.5), "from file://")
    level = game.rms_frames(0, game.sound_frames())
    expect(level > SOUNDING_RMS, "from file://, the music sounds", f"RMS {level:.0f}")
    game.wait_sample("the prompt", lambda s: s.prompt >= TEXT_SHOWN)
    lines = [f'Image: loaded "{IMAGE_PATH}"', f'Sound: loaded "{MUSIC_PATH}"', "from glyphs.bin"]
    log = game.log()
    expect(all(line in log for line in lines) and not game.site.requested,
           "from file://, every file loaded, none from the server",
           [line for line in log.splitlines() if "load" in line or "Font" in line])


@CASES.case("tap_scroll", (FIREFOX,))
def tap_scroll_case(game):
    """A finger's tap during the scroll-in is a click: the picture jumps to the top."""
    game.wait_sample("the picture rising", lambda s: 0 < s.y < 340, from_now=True)
    game.browser.tap(*game.pixel_at_css(300, 200))
    rising = []
    game.wait_sample("the picture at the top after the tap", lambda s: s.y == 0 or rising.append(s.y))
    expect(rising and rising[-1] > 100, "a tap during the scroll-in is a click: the picture jumps to the top",
           f"the last y before the top {rising[-1:]}")


# A page whose thread is busy now and then (a garbage collection, a page of its own in another tab) just when the
# audio output asks for a buffer: every tenth time from the fifth on, eight times, the page's answer starts 20 ms
# late. Firefox's script processor had been 3 to 17 ms ahead.
BUSY_NOW_AND_THEN = """
(() => {
    const make = AudioContext.prototype.createScriptProcessor;
    const handler = Object.getOwnPropertyDescriptor(ScriptProcessorNode.prototype, 'onaudioprocess');
    let asked = 0;
    window.lateAnswers = 0;
    AudioContext.prototype.createScriptProcessor = function (...args) {
        const node = make.apply(this, args);
        Object.defineProperty(node, 'onaudioprocess', {set: answer => handler.set.call(node, answer && (event => {
            if (++asked % 10 === 5 && lateAnswers < 8) {
                ++lateAnswers;
                const end = performance.now() + 20;
                while (performance.now() < end) {}
            }
            answer(event);
        }))});
        return node;
    };
})();
"""


@CASES.case("busy_page_sound", (FIREFOX,), before_load=BUSY_NOW_AND_THEN)
def busy_page_sound_case(game):
    """The page's thread busy for 20 ms now and then when the audio output asks for a buffer while the music
    plays: the player hears it whole, every frame in its place."""
    game.wait_sample("the picture at the top", lambda s: s.y == 0, 30)
    late = game.browser.js("return lateAnswers")
    expect(late == 8, "the page's answers to the audio output made late", f"{late} of them")
    game.expect_heard_as_handed("the music, the page busy now and then")


NO_WEB_AUDIO = "delete window.AudioContext; delete window.webkitAudioContext;"
# A 144 Hz display: animation frames every 1/144 s, each on time (headless Chromium's come at 60 Hz).
FAST_ANIMATION_FRAMES = """
(() => {
    const period = 1000 / 144;
    let next = performance.now() + period, waiting = [];
    const tick = () => {
        const now = performance.now(), called = waiting;
        waiting = [];
        for (const callback of called) callback(now);
        next += period;
        setTimeout(tick, Math.max(0, next - performance.now()));
    };
    setTimeout(tick, period);
    window.requestAnimationFrame = callback => { waiting.push(callback); return waiting.length; };
})();
"""


@case("fast_animation_frames", before_load=FAST_ANIMATION_FRAMES)
def fast_animation_frames_case(game):
    """Where animation frames come faster than 60 a second (a 144 Hz display), the game keeps 60."""
    rate = game.browser.js("""
        return new Promise(done => { let n = 0; const t0 = performance.now();
            const f = () => { ++n; if (performance.now() - t0 < 1000) requestAnimationFrame(f); else done(n); };
            requestAnimationFrame(f); });""")
    expect(rate > 120, "animation frames come faster than 120 a second", f"{rate} in a second")
    game.samples()
    expect_rising(game.watch(2.0), "at 144 animation frames a second")


@case("no_audio_output", before_load=NO_WEB_AUDIO)
def no_audio_output_case(game):
    """A browser that gives the page no audio output: the game runs silent."""
    expect_rising(game.watch(1.5), "without audio output")
    log = game.log()
    lines = [line.strip() for line in log.splitlines() if "ound" in line]
    expect("No sound device: the browser gives the page no audio output" in log
           and f'Sound: could not load "{MUSIC_PATH}": there is no sound device' in log,
           "the log says there is no sound device", lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--package")
    parser.add_argument("--fixtures")
    parser.add_argument("--reference-sound")
    parser.add_argument("--chromium", default=os.environ.get("ORUKADEMU_CHROMIUM") or shutil.which("chromium")
                        or shutil.which("chromium-browser") or "/usr/bin/chromium")
    parser.add_argument("--browser", choices=(CHROMIUM, FIREFOX), default=CHROMIUM,
                        help="the browser the case runs in (its cases are those of its rows)")
    parser.add_argument("--firefox", default=os.environ.get("ORUKADEMU_FIREFOX") or FIREFOX_PATH)
    parser.add_argument("--firefox-modules", default="firefox-driver/node_modules",
                        help="the node_modules folder npm ci made of firefox_driver/'s package-lock.json")
    parser.add_argument("--shots", help="a folder for the window cases' screenshots of the page, as PNG files")
    parser.add_argument("--version", help="the project's version, which the page shows")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("case", nargs="?")
    arguments = parser.parse_args()
    system = arguments.browser
    if arguments.list:
        print("\n".join(CASES.names(system)))
        return 0
    found = CASES.find(system, arguments.case)
    if not found or not (arguments.package and arguments.fixtures and arguments.reference_sound):
        parser.error(f"give --package, --fixtures, --reference-sound and one of: {', '.join(CASES.names(system))}")
    # The ctest name and the kept log's: Chromium's cases are the page's first, Firefox's are named for it.
    test, log_name = (("web_player_" + arguments.case, arguments.case) if system == CHROMIUM else
                      ("web_firefox_" + arguments.case, "firefox_" + arguments.case))
    function, data = found
    change_site = data.pop("site", None)
    # The shared cases' rows name the site's change they are served with.
    change_site = SITES[change_site] if isinstance(change_site, str) else change_site
    scale_factor = data.pop("scale_factor", None)
    scale = data.pop("scale", 1)
    before_load = data.pop("before_load", None)
    opens = data.pop("opens", True)
    reference = array.array("h")
    with open(arguments.reference_sound, "rb") as file:
        reference.frombytes(file.read())
    # Stopped from outside (ctest's timeout, Ctrl+C), the browser and the server are ended all the same.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    work = tempfile.mkdtemp(prefix=f"web-player-{arguments.case}-")
    site = Site(work, arguments.package)
    browsers, games = [], []

    def body():
        if change_site:
            change_site(site, arguments.fixtures)
        site.start()
        if system == FIREFOX:
            browsers.append(FirefoxBrowser(work, os.path.abspath(arguments.firefox_modules), arguments.firefox,
                                           scale_factor, before_load))
        else:
            browsers.append(Browser(work, arguments.chromium, scale_factor, before_load))
        game = (FirefoxPageGame if system == FIREFOX else PageGame)(browsers[0], site, reference)
        games.append(game)
        game.scale = scale
        game.shots = arguments.shots and os.path.abspath(arguments.shots)
        game.version = arguments.version
        game.name = arguments.case
        if opens:
            game.open()
        say(f"the page at {site.address}, the game's first frame presented")
        function(game, **data)

    def at_failure():
        kept = {}
        if games and games[0].tab:
            try:
                browsers[0].driver.switch_to.window(games[0].tab)
                kept["Log.txt"] = games[0].log()
                print("Log.txt (the page's log after the failure):\n" + kept["Log.txt"].replace("\r\n", "\n"))
                print("the status line: " + games[0].status())
            except WebDriverException as error:
                print(f"(the page could not be read: {error.msg})")
        print(f"requests: {site.requested}")
        if browsers:
            kept.update(page_at_failure(browsers[0]))
        return kept

    def stop():
        if games and games[0].tab:
            try:
                browsers[0].driver.switch_to.window(games[0].tab)
                keep_log(log_name, games[0])
            except WebDriverException as error:
                print(f"(the page's log could not be kept: {error.msg})")
        if browsers:
            browsers[0].stop()
        site.stop()
    try:
        return run_case(test, arguments.case, body, stop, at_failure,
                        files=lambda: evidence.work_files(work))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
