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
import pathlib
import re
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
from chromium_desktop import (SAMPLER, STALL_SECONDS, TRICKLE_GAP, TRICKLE_PIECES, Browser, PageGame, Sample,
                              Site, SlowLink, expect_rising, page_at_failure)
from firefox_desktop import FIREFOX_PATH, FirefoxBrowser, FirefoxPageGame
from harness import (CASES, CHROMIUM, FIREFOX, HEIGHT, IMAGE_PATH, MUSIC_PATH, PROMPT_CENTRE, SOUNDING_RMS,
                     TEXT_SHOWN, WIDTH, expect, run_case, say, wait_for)
from shared_cases import reach_menu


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
# picture and the music are fetched side by side from the moment ▶ can be pressed, the glyph sheet after them.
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
    # The glyph sheet is fetched once the picture and the music are done with, and waited for at the first text
    # (the prompt).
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


# Every audio context the page makes, kept in audioContexts.
KEEP_AUDIO_CONTEXTS = """
(() => {
    const Context = window.AudioContext;
    window.audioContexts = [];
    window.AudioContext = class extends Context {
        constructor(options) { super(options); audioContexts.push(this); }
    };
})();
"""


@CASES.case("sound_released_while_silent", (CHROMIUM, FIREFOX), before_load=KEEP_AUDIO_CONTEXTS)
def sound_released_while_silent_case(game):
    """Silent at the menu, the page lets its audio output go: every audio context it made is closed (a suspended
    one keeps the browser's audio service busy). A reset then plays the opening again from its first sample,
    sample for sample, on one new context that runs without another press."""
    browser = game.browser
    _, opening = game.samples_from_onset(0, 1.0)
    reach_menu(game)
    wait_for("every audio context the page made closed", lambda: browser.js("return audioContexts.map(c => c.state)"),
             lambda states: states and all(state == "closed" for state in states), 10)
    reset_at = game.audio_now()
    game.click(*game.window_pixel(300, 200))
    restart, again = game.samples_from_onset(reset_at, 1.0)
    differing = sum(1 for a, b in zip(opening, again) if a != b)
    expect(len(again) == len(opening) and not differing, "after the reset the opening from its first sample",
           f"from {restart:.4f} s of sound: {differing} of {len(opening)} samples differ")
    states, woken = browser.js("const s = Module.webSound, c = s.context; return [audioContexts.map(c => c.state), "
                               "[s.wakes, s.wakeMs, s.leadMs, c.baseLatency || 0, c.outputLatency || 0]]")
    expect(states[:-1] == ["closed"] * (len(states) - 1) and len(states) == 2 and states[-1] == "running"
           and woken[0] == 1, "the output opened again on one new audio context, running", f"{states}, {woken}")
    say(f"the first buffer after the wake asked for {woken[1]:.1f} ms after it, started {woken[2]:.1f} ms ahead; "
        f"the context's latency {woken[3] * 1000:.1f} + {woken[4] * 1000:.1f} ms")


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


# ---- The page on a phone, a tablet and the desktop: laid out in the visible viewport, and tapped ----

# Each row: the device (CSS pixels across and down, device pixel ratio; None for the browser's own window); the
# scale the canvas must be shown at (shown_at: device pixels a game pixel, the largest whole number that fits
# above the bar; below 1 only where not even 1 fits, shrunk to the room); the menu's half then tapped (299
# starts, 300 resets); for one row the device turned to landscape after the first tap, and the scale there.
LAYOUTS = {
    "layout_phone": dict(device=(360, 640, 2), shown_at=1, half=299),
    "layout_phone_dense_turned": dict(device=(360, 640, 3), shown_at=1, half=300, turned=((640, 360, 3), 2)),
    "layout_phone_ratio_1": dict(device=(360, 640, 1), shown_at=0.6, half=300),
    "layout_phone_landscape": dict(device=(640, 360, 2), shown_at=1, half=299),
    "layout_tablet": dict(device=(1024, 768, 1.5), shown_at=2, half=300),
    "layout_desktop": dict(device=None, shown_at=1, half=299),
}

# What the page's layout is, in CSS pixels but for the ratio; a try to scroll it first, undone.
READ_LAYOUT = """
const canvas = Module.canvas.getBoundingClientRect(), play = document.getElementById('play').getBoundingClientRect();
const view = visualViewport, root = document.documentElement;
window.scrollTo(10000, 10000);
const scrolled = [scrollX, scrollY, view.offsetLeft, view.offsetTop];
window.scrollTo(0, 0);
return {canvas: [canvas.left, canvas.top, canvas.width, canvas.height], play: [play.left, play.top, play.width,
        play.height], view: [view.width, view.height, view.scale], inner: [innerWidth, innerHeight],
        wide: root.scrollWidth, scrolled: scrolled, ratio: devicePixelRatio,
        bar: document.getElementById('bar').offsetHeight,
        rendering: getComputedStyle(Module.canvas).imageRendering};
"""


def emulate_device(browser, device):
    """The page as on a phone or tablet of `device` (width, height, ratio): a mobile viewport, which reads the
    page's viewport meta, in the orientation its size says; a touch screen in any case."""
    if device:
        width, height, ratio = device
        turn = ({"type": "portraitPrimary", "angle": 0} if height >= width
                else {"type": "landscapePrimary", "angle": 90})
        browser.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": ratio, "mobile": True, "screenOrientation": turn})
    browser.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 1})


def tap(browser, x, y):
    """A finger's tap at CSS pixel (x, y) of the page through the DevTools protocol, held as a finger holds it
    (for frames, as a click's press is)."""
    browser.driver.execute_cdp_cmd("Input.dispatchTouchEvent",
                                   {"type": "touchStart", "touchPoints": [{"x": x, "y": y}]})
    time.sleep(0.1)
    browser.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})


def tap_game(game, x, y):
    """A tap in the middle of game pixel (x, y) as the canvas is shown (x = 600: half a device pixel right of
    it)."""
    left, top, width, height = game.browser.js("const r = Module.canvas.getBoundingClientRect();"
                                               "return [r.left, r.top, r.width, r.height];")
    ratio = game.browser.js("return devicePixelRatio")
    across = left + width + 0.5 / ratio if x == WIDTH else left + (x + 0.5) * width / WIDTH
    tap(game.browser, across, top + (y + 0.5) * height / HEIGHT)


def expect_laid_out(browser, device, scale, playing=True):
    """Nothing widens the page, which does not scroll; the whole canvas lies in the visible viewport above the
    bar at `scale` device pixels a game pixel, on whole device pixels: pixelated at a whole scale, smoothed below
    1; before the game plays, the play button on the screen too."""
    size = tuple(device[:2]) if device else tuple(browser.js("return [innerWidth, innerHeight]"))
    seen = browser.js(READ_LAYOUT)
    ratio = seen["ratio"]
    left, top, width, height = seen["canvas"]
    shown = [round(value * ratio, 1) for value in seen["canvas"]]
    described = (f"the layout viewport {seen['inner']}, the visible one {seen['view']} (its zoom last), the page "
                 f"{seen['wide']} wide, scrolled to {seen['scrolled']}; the canvas at {seen['canvas']} CSS pixels, "
                 f"{shown} device pixels at ratio {ratio}, image-rendering {seen['rendering']}; the bar "
                 f"{seen['bar']} high, the play button at {seen['play']}")
    expect(tuple(seen["inner"]) == size and tuple(seen["view"]) == (*size, 1) and seen["wide"] <= size[0]
           and not any(seen["scrolled"]), f"nothing widens the page of {size[0]} x {size[1]} CSS pixels, which "
           "does not scroll", described)
    slack = 0.02  # layout keeps sixty-fourths of a CSS pixel
    expect(left >= -slack and top >= -slack and left + width <= size[0] + slack
           and top + height <= size[1] - seen["bar"] + slack, "the whole canvas in the visible viewport, above "
           "the bar", described)
    px, py, pw, ph = seen["play"]
    expect(playing or (px >= 0 and py >= 0 and px + pw <= size[0] and py + ph <= size[1] and pw),
           "the play button on the screen", described)
    expect(shown[2:] == [round(WIDTH * scale, 1), round(HEIGHT * scale, 1)]
           and all(value == int(value) for value in shown[:2])
           and seen["rendering"] == ("pixelated" if scale >= 1 else "auto"),
           f"the canvas at scale {scale} on whole device pixels, " + ("pixelated" if scale >= 1 else "smoothed"),
           described)
    say(f"{size[0]} x {size[1]} CSS pixels at ratio {ratio}, nothing widened or scrolled: the canvas "
        f"{width:g} x {height:g} at ({left:g}, {top:g}) above the bar, scale {scale}")


def wait_laid_out(browser, device, scale):
    """expect_laid_out once the page has laid itself out anew (a turned device's viewport resizes)."""
    wait_for(f"the page laid out anew at scale {scale}", lambda: browser.js(READ_LAYOUT)["canvas"][2],
             lambda width: round(width * browser.js("return devicePixelRatio"), 1) == round(WIDTH * scale, 1))
    expect_laid_out(browser, device, scale)


def layout_case(game, device, shown_at, half, turned=None):
    """Laid out as expect_laid_out says, before the play button's tap and after the first frame; a tap counts
    as a click: on ▶ it starts the game, during the scroll-in it cuts it, on the prompt it opens the menu, half
    a device pixel right of the canvas (x = 600, where there is room) it changes nothing, and on a half it
    picks that half (299: game over; 300: the scroll-in again)."""
    browser, scale = game.browser, shown_at
    emulate_device(browser, device)
    browser.driver.get(game.site.address + "index.html")
    game.tab = browser.driver.current_window_handle
    wait_for("the play button enabled", lambda: browser.js("return !document.getElementById('play').disabled"),
             bool, 30)
    expect_laid_out(browser, device, scale, playing=False)
    x, y = browser.js("const r = document.getElementById('play').getBoundingClientRect();"
                      "return [r.left + r.width / 2, r.top + r.height / 2];")
    tap(browser, x, y)
    browser.js(SAMPLER)
    game.wait_sample("the first frame after a tap on the play button", lambda s: s.frames > 0)
    expect_laid_out(browser, device, scale)

    rising = []
    game.wait_sample("the picture rising", lambda s: 0 < s.y < 380, from_now=True)
    tap_game(game, 300, 200)
    game.wait_sample("the picture at the top after a tap", lambda s: s.y == 0 or rising.append(s.y))
    expect(rising and rising[-1] > 100, "the tap cut the scroll-in", f"the last y before the top {rising[-1:]}")
    if turned:
        device, scale = turned
        emulate_device(browser, device)
        wait_laid_out(browser, device, scale)
    game.wait_sample("the prompt", lambda s: s.prompt >= TEXT_SHOWN, from_now=True)
    tap_game(game, *PROMPT_CENTRE)
    game.wait_sample("the menu after a tap on the prompt", lambda s: s.menu >= TEXT_SHOWN)
    left, _, width, _ = browser.js(READ_LAYOUT)["canvas"]
    if left + width + 1 <= browser.js("return visualViewport.width"):
        game.samples()
        tap_game(game, WIDTH, 200)
        still = game.watch(1.0)
        expect(still and all(s.menu >= TEXT_SHOWN and s.y == 0 and not s.over for s in still),
               "a tap at x = 600 changes nothing", still[-3:])
    tap_game(game, half, 200)
    if half < WIDTH // 2:
        game.wait_sample("the game-over screen after a tap on the menu's left half", lambda s: s.over >= TEXT_SHOWN)
    else:
        # The game-over screen is black as the scroll-in's first frames are: the picture seen again tells them
        # apart.
        after = game.wait_sample("the picture rising again after a tap on the menu's right half",
                                 lambda s: 0 < s.y < HEIGHT or s.over)
        expect(after.y >= 300 and not after.menu and not after.over, "the scroll-in again from the bottom", after)
    say(f"the tap at x = {half} picked the menu's {'left' if half < WIDTH // 2 else 'right'} half")


for name, row in LAYOUTS.items():
    case(name, opens=False, **row)(layout_case)


# ---- The unzipped folder's index.html opened from a file ----

@case("opened_from_file", opens=False)
def opened_from_file_case(game):
    """index.html opened by its file:// URL (double-clicked in the unzipped folder): Chromium refuses every
    fetch of such a page, so the start fails; the page says so, and that the folder must be served."""
    browser = game.browser
    browser.driver.get(pathlib.Path(game.site.folder, "index.html").as_uri())
    game.tab = browser.driver.current_window_handle
    status, _ = wait_for("the page's line about the start", lambda: browser.js(
        "return document.getElementById('status').textContent"), lambda text: text.startswith("Start failed"), 30)
    enabled = browser.js("return !document.getElementById('play').disabled")
    expect(not enabled and "the game's code (orukademu.wasm) could not be loaded" in status
           and "serve the folder (tools/serve-web.sh, or any static web server)" in status,
           "the start failed, and the page says to serve the folder", f"{status!r}, the play button "
           f"{'enabled' if enabled else 'disabled'}")


# What the page tells a player when the network is slow, the glyph sheet cannot be read or the sound does not
# start: progress from the press to the first frame, a line on the text or the sound that is missing, and the
# log's reason for each.
SLOW_LATENCY, SLOW_RATE = 1.0, 100 * 1024   # a slow mobile network: a second to each answer, 100 KB/s in all


def over_slow_link(site, fixtures):
    site.link = SlowLink(SLOW_LATENCY, SLOW_RATE)


# Every change of the status line, with the page's clock.
STATUS_WATCH = """
window.statuses = [[performance.now(), document.getElementById('status').textContent]];
const line = document.getElementById('status');
new MutationObserver(() => statuses.push([performance.now(), line.textContent]))
    .observe(line, {childList: true, characterData: true, subtree: true});
"""
PROGRESS = re.compile(r"Loading the game's files(?:: (\d+) of (\d+) KB)?…$")


@case("slow_network", site=over_slow_link, opens=False)
def slow_network_case(game):
    """Over a slow link, ▶ pressed as soon as it can be: from the press to the first frame the status line shows
    the game's files coming; they were asked for while ▶ waited, each once, and had come sooner after the press
    than the picture's and the music's fetches alone need when made after it, as they were: the first frame and
    the prompt come sooner by as much."""
    browser = game.browser
    browser.driver.get(game.site.address + "index.html")
    game.tab = browser.driver.current_window_handle
    browser.js(STATUS_WATCH + SAMPLER)
    browser.press_play()
    prompt = game.wait_sample("the prompt", lambda s: s.prompt >= TEXT_SHOWN, 60)
    ready, pressed = browser.js("return [Module.page.readyAt, Module.page.startedAt]")
    samples = [Sample(values) for values in browser.js("return samples")]
    first = next(s for s in samples if s.frames > 0)
    before_first = [s for s in samples if s.frames == 0][-1]
    statuses = [(at, text) for at, text in browser.js("return statuses")]
    shown = [text for at, text in statuses if pressed <= at <= before_first.time]
    at_last = [text for at, text in statuses if at <= before_first.time][-1]
    progress = [PROGRESS.match(text) for text in shown]
    counts = [int(match.group(1)) for match in progress if match and match.group(1)]
    expect(shown and all(progress) and PROGRESS.match(at_last) and len(set(counts)) >= 3 and counts == sorted(counts),
           "from the press to the first frame the status line shows the files coming",
           f"{len(shown)} lines, from {shown[:1]} to {shown[-1:]}, {at_last!r} just before the first frame")
    say(f"the status line from the press: {shown[0]!r} to {shown[-1]!r} ({len(shown)} lines)")
    expect(game.status() == "", "the progress gone with the first frame", repr(game.status()))

    # Made after the press, as they were, the two fetches would have needed at least `alone` before the game
    # could decode and show anything; what it does after they are done (decoding, the first frame, the 425
    # frames to the prompt) takes as long either way, whatever the machine's speed. So the first frame and the
    # prompt come sooner than then by as much as the files had come sooner than `alone` after the press.
    sizes = {path: os.path.getsize(os.path.join(game.site.folder, path)) for path in (IMAGE_PATH, MUSIC_PATH)}
    alone = sum(SLOW_LATENCY + size / SLOW_RATE for size in sizes.values())
    timings = browser.js("return performance.getEntriesByType('resource')"
                         ".map(e => [decodeURIComponent(e.name), e.startTime, e.responseEnd])")
    files = {path: (start, end) for name, start, end in timings for path in sizes if name.endswith("/" + path)}
    asked = {path: sum(1 for p in game.site.requested if urllib.parse.unquote(p).lstrip("/") == path)
             for path in (IMAGE_PATH, MUSIC_PATH, "glyphs.bin")}
    expect(len(files) == 2 and all(start < pressed for start, end in files.values()) and set(asked.values()) == {1},
           "the game's files asked for before the press, each once",
           f"asked for at {[(path, round(start - pressed)) for path, (start, end) in files.items()]} ms from the "
           f"press; asked for: {asked}")
    come = (max(end for start, end in files.values()) - pressed) / 1000
    to_first, to_prompt = (first.time - pressed) / 1000, (prompt.time - pressed) / 1000
    expect(come < alone, "the picture and the music come sooner after the press than their fetches alone need",
           f"they had come {come:.2f} s after the press, where the fetches alone need {alone:.2f} s: the first frame "
           f"came {to_first:.2f} s and the prompt {to_prompt:.2f} s after the press (then at least "
           f"{to_first - come + alone:.2f} s and {to_prompt - come + alone:.2f} s), ▶ ready "
           f"{(pressed - ready) / 1000:.2f} s before it")
    log = game.log()
    wanted = [f'Image: loaded "{IMAGE_PATH}"', f'Sound: loaded "{MUSIC_PATH}"', "from glyphs.bin",
              "Sound device: playing"]
    expect(all(line in log for line in wanted), "the log: each file loaded, the sound playing",
           [line for line in wanted if line not in log])


def stall_first_picture(site, fixtures):
    site.stalls[IMAGE_PATH] = "halfway_once"


@case("stalled_before_press", site=stall_first_picture, opens=False)
def stalled_before_press_case(game):
    """The picture's transfer, begun while ▶ waits, stalls and is given up before the press (a network that
    dropped while the player read the page): the game's load fetches it again, and it loads."""
    browser = game.browser
    browser.driver.get(game.site.address + "index.html?record-sound")
    game.tab = browser.driver.current_window_handle
    wait_for("the picture's transfer given up before the press", lambda: list(game.site.given_up),
             lambda given_up: IMAGE_PATH in given_up, STALL_SECONDS + 15)
    browser.press_play()
    browser.js(SAMPLER)
    game.wait_sample("the first frame", lambda s: s.frames > 0)
    expect_rising(game.watch(1.5), "the picture fetched again")
    asked = sum(1 for path in game.site.requested if urllib.parse.unquote(path).lstrip("/") == IMAGE_PATH)
    expect(f'Image: loaded "{IMAGE_PATH}"' in game.log() and asked == 2, "the picture asked for again, and loaded",
           f"asked for {asked} times; {[line for line in game.log().splitlines() if 'Image' in line]}")


def glyph_sheet_as(make):
    """The site's glyph sheet replaced by make(its bytes), or removed for None."""
    def change(site, fixtures):
        path = os.path.join(site.folder, "glyphs.bin")
        with open(path, "rb") as file:
            made = make(file.read())
        if made is None:
            os.remove(path)
        else:
            with open(path, "wb") as file:
                file.write(made)
    return change


def zeroed_in_the_middle(data):
    middle = len(data) // 2
    return data[:middle] + bytes(64) + data[middle + 64:]


ERROR_PAGE = b"<!DOCTYPE html>\n<html><head><title>Not here</title></head><body><h1>Not here</h1></body></html>\n"


# A glyph sheet that cannot be read, in each of the ways a host or a download can spoil it.
@case("glyph_sheet_missing", site=glyph_sheet_as(lambda data: None),
      reason="the server answered 404 File not found")
@case("glyph_sheet_error_page", site=glyph_sheet_as(lambda data: ERROR_PAGE),
      reason="it is not a glyph sheet of this version")
@case("glyph_sheet_truncated", site=glyph_sheet_as(lambda data: data[:len(data) // 2]), reason="it is cut short")
@case("glyph_sheet_damaged", site=glyph_sheet_as(zeroed_in_the_middle),
      reason="it is damaged: its characters are out of order")
@case("glyph_sheet_empty", site=glyph_sheet_as(lambda data: b""), reason="it is empty")
def glyph_sheet_unreadable_case(game, reason):
    """The game plays on without text; the log gives the reason, and the page tells the player the text is
    missing and why. A click cuts the scroll-in, so that the first text is asked for at once."""
    game.wait_sample("the picture rising", lambda s: 0 < s.y < HEIGHT, from_now=True)
    game.click(300, 200)
    told = f"The game's text could not be loaded (glyphs.bin: {reason}); the game plays on without text."
    status, _ = wait_for("the page's word on the text", game.status, lambda text: told in text)
    say(f"the status line: {status!r}")
    logged = f"Font: glyphs.bin could not be loaded ({reason}); text will not be drawn"
    expect(logged in game.log(), "the log gives the reason",
           [line for line in game.log().splitlines() if "Font" in line])
    frames = game.frames()
    after = game.wait_sample("frames on", lambda s: s.frames >= frames + 60)
    texts = [s for s in game.browser.js("return samples") if s[4] or s[5] or s[6]]
    expect(not texts, "the game goes on without text", f"frame {after.frames} presented, text seen in {texts[:3]}")


# An audio context that stays suspended whatever the page asks, as Firefox's where there is no sound device.
SUSPENDED_AUDIO = """
(() => {
    const Context = window.AudioContext;
    window.AudioContext = class extends Context {
        constructor(options) { super(options); super.suspend(); }
        resume() { return new Promise(() => {}); }
    };
})();
"""


@case("sound_never_starts", before_load=SUSPENDED_AUDIO)
def sound_never_starts_case(game):
    """The audio output never starts: shortly after the press the page tells the player there is no sound and
    the log says so, claiming no playing output; the game runs on."""
    told = "No sound: the browser has not started the page's audio output"
    status, _ = wait_for("the page's word on the sound", game.status, lambda text: told in text, 10)
    say(f"the status line: {status!r}")
    log = game.log()
    lines = [line.strip() for line in log.splitlines() if "ound" in line]
    expect("No sound: the browser has not started the page's audio output 2 s after it was opened (its audio "
           "context is suspended, no buffer asked for); the game runs on silent" in log
           and "Sound device: playing" not in log and game.sound_frames() == 0,
           "the log says the output has not started, and nothing was played", lines)
    expect_rising(game.watch(1.0), "without sound")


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
