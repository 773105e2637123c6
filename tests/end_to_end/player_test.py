#!/usr/bin/env python3
"""The built game as a player meets it: on an X server of its own (Xvfb) under a real window manager (openbox;
metacity for a second look at the title bar), the mouse moved and pressed through xdotool, the screen read back
as screenshots of the client area and the sound as SDL's disk audio driver writes it.

Usage: player_test.py --game BIN --assets DIR --close-helper BIN [--warp-helper BIN] CASE
       player_test.py --game orukademu.exe --wine-template PREFIX --assets DIR --close-helper BIN
                      [--full-screen-game orukademu_full_screen.exe] [--shots DIR] CASE
       player_test.py --list [--windows]

With --wine-template the game is the Windows build, run by Wine in a copy of that prefix (a wineserver of
the case's own), its sound played through Wine's ALSA driver into ALSA's file plugin on its way to a PulseAudio
null sink of the case's own, the clock that paces it; the plugin's copy, with silence filled in while the game's
stream is stopped (sound_recorder.py), is the same raw file SDL's disk driver writes on Linux. The full-screen cases (Windows only) run
--full-screen-game, the same game built to ask for full screen: their screenshots are of the whole screen,
checked black around the frame and cut down to it; with --shots they are also saved there as PNG files for a
person to look at.

Every case starts its own display, window manager, lock folder and copy of the assets, so cases can run side
by side. A case may put Xft.dpi into the display's X resources (as xrdb does on a HiDPI desktop) on a larger
screen: the game then shows each of its pixels as an N x N block, which every screenshot checks and folds back
to one pixel, so that the same checks read the game's 600 x 400 pixels at any scale. Waits poll for what the
player would see, with generous deadlines; nothing is judged by how fast it came, except the scroll's pace
(between 40 and 62 pixels a second: one pixel per frame at 60 Hz, never faster). The desktops are
x11_desktop.py and wine_desktop.py; the cases every desktop shares are in shared_cases.py.
"""
import argparse
import ctypes
import os
import re
import select
import signal
import subprocess
import sys
import tempfile
import time

import evidence
import shared_cases  # noqa: F401 (registers the cases every desktop shares)
from harness import (AUDIO_LATENCY, CASES, GAME_OVER_BOX, HEIGHT, MENU_BOX, TEXT_SHOWN, WIDTH, WINE,
                     WINE_FULL_SCREEN, X11, Failure, Picture, case, expect, run, say, wait_for)
from shared_cases import (music_sounds, reach_menu, two_looks, wait_scrolling,
                          wait_standing_still, wait_still_rising)
from wine_desktop import make_desktop, run_desktop_case
from x11_desktop import SCALED_SCREEN, SCREEN_HEIGHT, SCREEN_WIDTH, client_geometry, closeness_to_jpeg, frame_extents


class XClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XPropertyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("atom", ctypes.c_ulong)]


def window_manager_round_trip(env, timeout=20.0):
    """Waits until the window manager has handled every event it had before now, and the X server has carried
    out what it asked for meanwhile (it asks in order): a window of our own, never mapped, asks for its frame
    extents (_NET_REQUEST_FRAME_EXTENTS), which the window manager answers after all that came before, and what it
    drew in answer to those is on the screen by then. openbox says it focused a window (_NET_ACTIVE_WINDOW)
    before it has drawn the frame anew: a screenshot taken at once had the frame of before, or half of each."""
    x = ctypes.CDLL("libX11.so.6")
    display_pointer, window_id = ctypes.c_void_p, ctypes.c_ulong
    x.XOpenDisplay.restype, x.XOpenDisplay.argtypes = display_pointer, [ctypes.c_char_p]
    x.XDefaultRootWindow.restype, x.XDefaultRootWindow.argtypes = window_id, [display_pointer]
    x.XCreateSimpleWindow.restype = window_id
    x.XCreateSimpleWindow.argtypes = ([display_pointer, window_id] + [ctypes.c_int] * 4
                                      + [ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong])
    x.XInternAtom.restype, x.XInternAtom.argtypes = ctypes.c_ulong, [display_pointer, ctypes.c_char_p, ctypes.c_int]
    x.XSelectInput.argtypes = [display_pointer, window_id, ctypes.c_long]
    x.XSendEvent.argtypes = [display_pointer, window_id, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x.XNextEvent.argtypes = [display_pointer, ctypes.c_void_p]
    for name in ("XPending", "XFlush", "XConnectionNumber", "XCloseDisplay"):
        getattr(x, name).argtypes = [display_pointer]
    display = x.XOpenDisplay(env["DISPLAY"].encode())
    if not display:
        raise Failure(f"cannot open display {env['DISPLAY']}")
    try:
        root = x.XDefaultRootWindow(display)
        window = x.XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0)
        extents = x.XInternAtom(display, b"_NET_FRAME_EXTENTS", 0)
        x.XSelectInput(display, window, 1 << 22)  # PropertyChangeMask
        request = XClientMessage(type=33, window=window, format=32,  # ClientMessage
                                 message_type=x.XInternAtom(display, b"_NET_REQUEST_FRAME_EXTENTS", 0))
        x.XSendEvent(display, root, 0, (1 << 19) | (1 << 20), ctypes.byref(request))  # Substructure{Notify,Redirect}
        x.XFlush(display)
        event = (ctypes.c_long * 24)()  # an XEvent
        seen = ctypes.cast(event, ctypes.POINTER(XPropertyEvent)).contents
        deadline = time.monotonic() + timeout
        while True:
            while x.XPending(display):
                x.XNextEvent(display, event)
                if seen.type == 28 and seen.window == window and seen.atom == extents:  # PropertyNotify
                    return
            if time.monotonic() > deadline:
                raise Failure(f"the window manager did not answer a request for frame extents within {timeout:g} s")
            select.select([x.XConnectionNumber(display)], [], [], 0.1)
    finally:
        x.XCloseDisplay(display)


def title_bar(env, window):
    """A screenshot of the window's title bar (the frame above its client area, as the window manager drew it
    for all it knows by now) and the width of the frame's right-hand edge."""
    extents, _ = wait_for("the window's frame extents", lambda: frame_extents(env, window),
                          lambda e: e is not None and e[2] > 0)
    left, right, top, _ = extents
    x, y, width, _ = client_geometry(env, window)

    def take():
        # What the window manager draws in answer to one event may come from the next (its own request's
        # answer): the same title bar twice in a row, each after a round trip, is the one it has finished.
        window_manager_round_trip(env)
        ppm = subprocess.run(["import", "-display", env["DISPLAY"], "-window", "root", "-crop",
                              f"{width + left + right}x{top}+{x - left}+{y - top}", "+repage", "-depth", "8",
                              "ppm:-"], env=env, capture_output=True, timeout=20)
        if ppm.returncode != 0:
            raise Failure(f"no screenshot of the title bar: {ppm.stderr.decode(errors='replace')}")
        looks.append(ppm.stdout)
        return len(looks) >= 2 and looks[-1] == looks[-2]
    looks = []
    wait_for("the title bar the same in two screenshots in a row", take, bool, pause=0)
    bar = Picture(looks[-1])
    evidence.look(bar.width, bar.height, bar.rgb, f"title-bar-{window}")
    return bar, right


def title_bar_buttons(bar, edge):
    """The buttons at the right-hand end of a title bar, right to left, each as the pattern of its pixels that
    stand out from the bar's own colour (each row's commonest), keyed by the column it starts at: runs of such
    columns inside the frame's edge, up to the first wide gap (the title's)."""
    rows = range(2, bar.height - 2)
    marks = []
    for y in rows:
        row = bar.row(y)
        pixels = [row[i:i + 3] for i in range(0, len(row), 3)]
        background = max(set(pixels), key=pixels.count)
        marks.append([sum(abs(a - b) for a, b in zip(pixel, background)) > 60 for pixel in pixels])

    def marked(x):
        return sum(line[x] for line in marks) >= 2
    buttons, run_end, gap = [], None, 0
    for x in range(bar.width - edge - 1, bar.width // 2, -1):
        if marked(x):
            if run_end is None:
                run_end = x
            gap = 0
            continue
        if run_end is not None:
            buttons.append((x + 1, tuple(tuple(line[x + 1:run_end + 1]) for line in marks)))
            run_end = None
        gap += 1
        if buttons and gap > 32:
            break
    return buttons


def reference_window(game):
    """A window that may be resized and maximised (xlogo) on the same desktop, focused: its process and id."""
    other = game.desktop.spawn(["xlogo", "-geometry", f"{WIDTH}x100+0+0"], "xlogo.log")
    found, _ = wait_for("the reference window", lambda: run(
        ["xdotool", "search", "--onlyvisible", "--class", "xlogo"], game.env, check=False).split(), bool)
    game.desktop.xdotool("windowactivate", "--sync", found[-1])
    return other, found[-1]


def reference_title_bar(game):
    """The buttons a window that allows everything gets here: close, maximise and minimise, right to left."""
    other, window = reference_window(game)
    buttons = title_bar_buttons(*title_bar(game.env, window))
    other.terminate()
    other.wait(10)
    if len(buttons) != 3:
        raise Failure(f"a window that allows everything shows {len(buttons)} buttons here, not 3: the title "
                      f"bar cannot be read")
    return buttons


def click_title_button(game, window, button):
    """Clicks the middle of a button that title_bar_buttons found in the window's title bar."""
    x, y, _, _ = client_geometry(game.env, window)
    left, _, top, _ = frame_extents(game.env, window)
    start, glyph = button
    game.desktop.xdotool("mousemove", x - left + start + len(glyph[0]) // 2, y - top // 2, "click", 1)


# The cases of the Windows build under Wine are not SIGTERM's (Windows has none), nor the title bar's pictures,
# which are the window manager's, the same for both builds; its own are full screen without a change of the
# display's mode (SDL's full screen on Linux changes it, and is not tested here).


@case("title_bar_openbox", (X11,))
def title_bar_openbox_case(game):
    """openbox's title bar: minimise and close, and no maximise button that maximises. openbox 3.6 keeps a
    button's place in its title layout (NLIMC) while a button between it and the title is there, and draws it
    disabled: so a window with a minimise button shows a maximise button too, which must do nothing."""
    other, window = reference_window(game)
    reference = title_bar_buttons(*title_bar(game.env, window))
    if len(reference) != 3:
        raise Failure(f"a window that allows everything shows {len(reference)} buttons here, not 3: the title "
                      f"bar cannot be read")
    click_title_button(game, window, reference[1])
    wait_for("the reference window maximised by its maximise button",
             lambda: run(["xprop", "-id", window, "_NET_WM_STATE"], game.env, check=False),
             lambda state: "MAXIMIZED" in state)
    other.terminate()
    other.wait(10)

    game.focus()
    buttons = title_bar_buttons(*title_bar(game.env, game.window))
    names = ["close", "maximise", "minimise"]
    shown = [names[reference.index(button)] if button in reference else "unknown" for button in buttons]
    expect(shown in (["close", "minimise"], ["close", "maximise", "minimise"]),
           "the title bar shows close and minimise, maybe a maximise button in between",
           f"buttons right to left: {shown}")
    if len(buttons) == 3:
        before = client_geometry(game.env, game.window)
        click_title_button(game, game.window, buttons[1])
        # openbox handles the player's input in order: once it has minimised the window, it has seen the click.
        game.desktop.xdotool("windowminimize", game.window)
        wait_for("the window minimised", game.wm_state, lambda state: "Iconic" in state)
        state = run(["xprop", "-id", game.window, "_NET_WM_STATE"], game.env, check=False).strip()
        after = client_geometry(game.env, game.window)
        expect("MAXIMIZED" not in state and after[2:] == before[2:],
               "clicking openbox's maximise button does nothing",
               f"{state}, client area {after[2]} x {after[3]}")


@case("title_bar_metacity", (X11,), window_manager="metacity")
def title_bar_metacity_case(game):
    """Under a second window manager, metacity (with minimise, maximise and close in its title bars): the
    title bar has minimise and close and no maximise button, and metacity allows no maximising."""
    reference = reference_title_bar(game)
    game.focus()
    bar, edge = title_bar(game.env, game.window)
    buttons = title_bar_buttons(bar, edge)
    glyphs = [glyph for _, glyph in buttons]
    names = {reference[0][1]: "close", reference[1][1]: "maximise", reference[2][1]: "minimise"}
    shown = [names.get(glyph, "unknown") for glyph in glyphs]
    expect(shown == ["close", "minimise"], "the title bar shows close and minimise only",
           f"buttons right to left: {shown}")
    actions = run(["xprop", "-id", game.window, "_NET_WM_ALLOWED_ACTIONS"], game.env, check=False)
    expect("MAXIMIZE" not in actions and "_NET_WM_ACTION_MINIMIZE" in actions and "_NET_WM_ACTION_CLOSE" in actions,
           "metacity allows minimising and closing, not maximising", actions.split("=")[-1].strip())


# Full screen (the Windows build): a borderless window over the whole screen, the frame at the largest whole
# scale that fits, centred, black around it, the pointer read in game pixels. On 1920 x 1080 at scale 2 the
# frame's corner is (360, 140): window pixel 359 is game pixel -1, left of the click area, and 360 + 598 is
# 299, the last of the menu's left half. On 1024 x 768 at scale 1 it is (212, 184): 211 is -1, and 212 + 300
# is 300, the first of the right half.
@case("full_screen_start", (WINE_FULL_SCREEN,), screen=SCALED_SCREEN, scale=2, frame_at=(360, 140),
      outside=(359, 540), menu_at=(299, 200),
      log_lines=("Full screen: a borderless window of 1920 x 1080 over the 1920 x 1080 primary screen, its display "
                 "mode unchanged; the frame at scale 2 (1200 x 800) at (360, 140), black around it",
                 "Frames shown through GDI (StretchDIBits at scale 2, XRGB8888)"))
@case("full_screen_reset", (WINE_FULL_SCREEN,), frame_at=(212, 184), outside=(211, 384), menu_at=(300, 200),
      log_lines=("Full screen: a borderless window of 1024 x 768 over the 1024 x 768 primary screen, its display "
                 "mode unchanged; the frame at scale 1 (600 x 400) at (212, 184), black around it",
                 "Frames shown through GDI (SetDIBitsToDevice, XRGB8888)"))
def full_screen_case(game, outside, menu_at, log_lines):
    """Full screen: what the window manager makes of the window, the frame centred at its scale with black around
    it, a click beside the frame that is none, the prompt clicked where it is on the screen, then the menu."""
    screen_width, screen_height = game.desktop.screen
    geometry = client_geometry(game.env, game.window)
    expect(geometry == (0, 0, screen_width, screen_height), "the window covers the screen",
           f"client area {geometry[2]} x {geometry[3]} at {geometry[:2]}")
    state = run(["xprop", "-id", game.window, "_NET_WM_STATE"], game.env, check=False).strip()
    expect("_NET_WM_STATE_FULLSCREEN" in state, "openbox holds it full screen", state)
    extents = frame_extents(game.env, game.window)
    expect(extents in (None, (0, 0, 0, 0)), "no frame around it", extents)
    log = game.log()
    missing = [line for line in log_lines if line not in log]
    lines = [line.strip() for line in log.splitlines() if "Full screen" in line or "Frames shown" in line]
    expect(not missing, "the log says how the frame is shown", lines)

    (screen, rising), _ = wait_for("the picture rising into the frame", game.screen_and_frame,
                                   lambda shots: shots[1].picture_y() < HEIGHT - 50)
    game.save_shot("scroll-in", screen)
    y, close = closeness_to_jpeg(game, rising)
    expect(close >= 0.99 and game.lit_around_frame(screen) == 0,
           f"the picture in the frame at {game.frame_at}, each pixel a {game.scale} x {game.scale} block, black "
           f"around it", f"at y = {y} {close:.2%} of its visible channels within one RGB565 step of the JPEG, "
           f"{game.lit_around_frame(screen)} lit pixels around the frame")

    game.click(*outside)
    wait_still_rising(game, y, f"after a click at {outside}, beside the frame")
    reach_menu(game)
    screen, menu = game.screen_and_frame()
    game.save_shot("menu", screen)
    expect(menu.white_in(MENU_BOX) >= TEXT_SHOWN and game.lit_around_frame(screen) == 0,
           "the menu, black around the frame", f"{menu}, {game.lit_around_frame(screen)} lit pixels around it")

    clicked_at = game.audio_now()
    game.click(*game.window_pixel(*menu_at))
    if menu_at[0] < WIDTH // 2:
        (screen, over), _ = wait_for("the game-over screen", game.screen_and_frame,
                                     lambda shots: shots[1].white_in(GAME_OVER_BOX) >= TEXT_SHOWN)
        game.save_shot("game-over", screen)
        expect(over.lit_outside(GAME_OVER_BOX) == 0 and game.lit_around_frame(screen) == 0,
               f"a click at game pixel {menu_at}: game over on black",
               f"{over.lit_outside(GAME_OVER_BOX)} lit pixels in the frame outside the text, "
               f"{game.lit_around_frame(screen)} around the frame")
    else:
        y, _ = game.wait_y("the picture leaving the top", lambda y: y != 0)
        expect(y >= 300, f"a click at game pixel {menu_at}: the scroll-in again from near the bottom", f"y = {y}")
        wait_still_rising(game, y, "after the reset")
        music_sounds(game, clicked_at + AUDIO_LATENCY + 0.5, clicked_at + 2.0, "after the reset")


def wait_jump(game, before, what):
    """Waits for the picture at the top after a click that needed no button, made when the picture was at y =
    before: the last y seen before the top, which stays high if it jumped there rather than rose."""
    last, _ = game.see_jump(before, what)
    expect(last >= 100, f"{what}, the button up there: the click, the picture jumps to the top",
           f"the last y before 0 was {last}")


def press_inside_release_outside(game, outside):
    """A press at window pixel (300, 200) held and taken out to `outside` by another program, released there:
    no click, the press waits for the pointer to come back into the click area."""
    wait_scrolling(game, below=385)
    game.warp(300, 200)
    game.press()
    game.warp(*outside)
    time.sleep(0.1)
    game.release()
    return wait_still_rising(game, game.y(), f"released outside at window pixel {outside}")


@case("pointer_warped_to_edge", (X11, WINE))
def pointer_warped_to_edge_case(game):
    """The pointer moved by another program (XWarpPointer, no raw input events) from outside the window to
    outside it again, where the click area reaches one pixel past the window: x 601 is outside the area, x 600
    inside it (the window's own pixels end at 599)."""
    press_inside_release_outside(game, (700, 200))
    game.warp(601, 200)
    before = wait_still_rising(game, game.y(), "the pointer warped to window pixel (601, 200), outside the area")
    game.warp(600, 200)
    wait_jump(game, before, "the pointer warped to window pixel (600, 200)")


@case("window_moved_under_pointer", (X11, WINE))
def window_moved_under_pointer_case(game):
    """The window moved under a still pointer: a press released outside, then the window moved until the
    pointer, which did not move, is over it (the window stays on the screen, whose screenshots show it whole)."""
    before = press_inside_release_outside(game, (700, 200))
    left, top, _, _ = client_geometry(game.env, game.window)
    game.desktop.xdotool("windowmove", game.window, left + 200, top)
    wait_for("the window moved 200 pixels right", lambda: client_geometry(game.env, game.window)[:2],
             lambda at: at == (left + 200, top))
    at = game.pointer()
    expect(at == (500, 200), "the pointer, still, over the window now", f"at window pixel {at}")
    wait_jump(game, before, "the window moved under the pointer")


@case("press_held_leaving", (X11, WINE))
def press_held_leaving_case(game):
    """A press held while the pointer leaves the window as a mouse moves it (XTEST's motion: raw input
    events, which reach the game whoever holds the pointer), released outside: no click while held outside nor
    at the release; moved back inside with the button up, the click."""
    wait_scrolling(game, below=385)
    game.warp(300, 200)
    game.press()
    game.device_move(400, 0)
    wait_still_rising(game, game.y(), "the press held outside, at window pixel (700, 200)")
    game.release()
    before = wait_still_rising(game, game.y(), "released outside")
    game.device_move(-400, 0)
    wait_jump(game, before, "moved back inside as a mouse moves it")


@case("screen_change", (X11,))
def screen_change_case(game):
    """The screen made narrower, as a change of the display's mode makes it (RandR): the X server keeps the
    pointer on what is left of the screen, moving it without any input, from outside the window, where a press
    released outside waits, to the screen's new last column. The window, centred at x 212 to 811, stays whole
    on a screen 813 pixels wide, whose last column, x 812, is window pixel 600: in the click area."""
    before = press_inside_release_outside(game, (790, 200))
    width, height = 813, SCREEN_HEIGHT
    mode = f"{width}x{height}_test"
    run(["xrandr", "--newmode", mode, "40", str(width), "840", "968", "1056", str(height), str(height + 1),
         str(height + 4), str(height + 32)], game.env)
    run(["xrandr", "--addmode", "screen", mode], game.env)
    run(["xrandr", "--output", "screen", "--mode", mode], game.env)
    size = run(["xdpyinfo"], game.env, check=False)
    found = re.search(r"dimensions:\s+(\d+)x(\d+) pixels", size)
    expect(found and (int(found.group(1)), int(found.group(2))) == (width, height), "the screen is narrower now",
           found.group(0) if found else size[:200])
    at = game.pointer()
    expect(at == (WIDTH, 200), "the pointer, moved by the X server, at the click area's last column",
           f"at window pixel {at}")
    wait_jump(game, before, "the pointer kept on the narrower screen")


def expect_full_screen(game, what):
    geometry = client_geometry(game.env, game.window)
    screen = game.screen_shot()
    expect(geometry == (0, 0, *game.desktop.screen) and game.lit_around_frame(screen) == 0,
           f"{what}: full screen, black around the frame",
           f"client area {geometry[2]} x {geometry[3]} at {geometry[:2]}, {game.lit_around_frame(screen)} lit pixels "
           f"around the frame")


@case("minimise_and_inactive", (X11, WINE))
@case("full_screen_minimise_and_inactive", (WINE_FULL_SCREEN,), frame_at=(212, 184))
def minimise_case(game):
    """Minimised or without the focus the scene stands still, while music already playing plays on. Full
    screen, it comes back full screen each time, black around the frame."""
    wait_scrolling(game, below=380)
    game.focus()
    looked = time.monotonic()
    before = game.y()
    game.desktop.xdotool("windowminimize", game.window)
    wait_for("the window minimised", game.wm_state, lambda state: "Iconic" in state)
    minimised = time.monotonic()
    away_from = game.audio_now()
    away = 3.0
    wait_for(f"{away:g} s of sound while minimised", game.audio_now, lambda now: now >= away_from + away, 30)
    music_sounds(game, away_from + 0.2, away_from + away, "minimised")
    restoring = time.monotonic()
    game.focus()
    wait_for("the window restored", game.wm_state, lambda state: "Normal" in state)
    # The first look after mapping may show what the window held before the game drew into it again.
    (after, _), _ = wait_for("the game drawing again", lambda: two_looks(game, 0.1),
                             lambda ys: 0 < ys[1] < ys[0] < HEIGHT)
    # It may rise while it is not minimised yet or again: at most 62 pixels a second of the time from the
    # look before to the window minimised and from restoring it to the look after (seconds on a busy
    # machine, whose screenshots are slow), and half a second more for the game to see each change.
    shown = (minimised - looked) + (time.monotonic() - restoring)
    allowed = 62 * (shown + 0.5)
    expect(before - after < allowed, "the picture stood still while minimised",
           f"y = {before} before, {after} after {away:g} s away; {shown:.1f} s not minimised allow {allowed:.0f} px")
    wait_still_rising(game, after, "restored")
    if game.full_screen:
        expect_full_screen(game, "restored")

    # Another window takes the focus.
    other = game.desktop.spawn(["xlogo", "-geometry", "150x150+0+0"], "xlogo.log")
    other_window, _ = wait_for("the other window", lambda: run(
        ["xdotool", "search", "--onlyvisible", "--class", "xlogo"], game.env, check=False).split(), bool)
    wait_for("the other window focused", game.desktop.active_window, lambda w: w in other_window)
    standing = wait_standing_still(game)
    other.terminate()
    other.wait(10)
    game.focus()
    wait_still_rising(game, standing, "focused again")
    if game.full_screen:
        expect_full_screen(game, "focused again")


def close_by_request(game):
    run([game.close_helper, game.window], game.env)


def close_by_alt_f4(game):
    game.focus()
    game.desktop.xdotool("key", "--clearmodifiers", "alt+F4")


def close_by_sigterm(game):
    game.process.send_signal(signal.SIGTERM)


@case("close_request", (X11, WINE), close=close_by_request, line="Closed by the window's close request")
@case("close_alt_f4", (X11, WINE), close=close_by_alt_f4, line="Closed by ")
@case("close_sigterm", (X11,), close=close_by_sigterm, line="Closed by a quit request")
def close_case(game, close, line):
    """Closed during the scroll-in, the game ends with 0 and logs how."""
    wait_scrolling(game)
    close(game)
    code = game.wait_exit()
    expect(code == 0, "the game ends with exit code 0", f"exit code {code}")
    log = game.log()
    closed = [entry for entry in log.splitlines() if "Closed by" in entry]
    last = log.rstrip().splitlines()[-1:] if log.strip() else []
    expect(line in log and log.rstrip().endswith("Ended"), f"the log says {line!r}... and ends 'Ended'",
           f"{closed}, last line {last}")


@case("no_sound_device", (X11, WINE), audio="nosuchdriver")
def no_sound_device_case(game):
    """Without a sound device the scroll-in goes on silently and the game closes as usual."""
    y = wait_scrolling(game)
    wait_still_rising(game, y, "without sound")
    run([game.close_helper, game.window], game.env)
    code = game.wait_exit()
    expect(code == 0, "the game ends with exit code 0", f"exit code {code}")
    log = game.log()
    device = [line for line in log.splitlines() if "sound device" in line.lower() or "Closed by" in line]
    expect(any("No sound device" in line for line in device) and "Closed by" in log,
           "the log says there is no sound device, and how the game was closed", device)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--game")
    parser.add_argument("--full-screen-game", help="the full-screen cases' game: the same one asking for full screen")
    parser.add_argument("--assets")
    parser.add_argument("--close-helper")
    parser.add_argument("--warp-helper", help="moves the pointer with XWarpPointer, for the pointer cases")
    parser.add_argument("--wine-template")
    parser.add_argument("--shots", help="a folder for the full-screen cases' screenshots, as PNG files")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--windows", action="store_true", help="with --list: the cases for the Windows build")
    parser.add_argument("case", nargs="?")
    arguments = parser.parse_args()
    if arguments.list:
        print("\n".join(CASES.names(WINE, WINE_FULL_SCREEN) if arguments.windows else CASES.names(X11)))
        return 0
    systems = (WINE, WINE_FULL_SCREEN) if arguments.wine_template else (X11,)
    found = next((CASES.find(system, arguments.case) for system in systems if CASES.find(system, arguments.case)),
                 None)
    if not found or not (arguments.game and arguments.assets and arguments.close_helper):
        parser.error(f"give --game, --assets, --close-helper and one of: {', '.join(CASES.names(*systems))}")
    function, data = found
    options = {key: data.pop(key) for key in ("layout", "audio", "scale", "env", "frame_at") if key in data}
    binary = arguments.game
    if "frame_at" in options:
        if not arguments.full_screen_game:
            parser.error(f"{arguments.case} runs the Windows build's --full-screen-game under --wine-template")
        binary = arguments.full_screen_game
    window_manager = data.pop("window_manager", "openbox")
    dpi = data.pop("dpi", None)
    depth = data.pop("depth", 24)
    screen = data.pop("screen", SCALED_SCREEN if dpi else (SCREEN_WIDTH, SCREEN_HEIGHT))
    # Stopped from outside (ctest's timeout, Ctrl+C), the processes started here are ended all the same.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    work = tempfile.mkdtemp(prefix=f"player-{arguments.case}-")
    # A desktop that asks for a larger scale, as a HiDPI one does, on a screen with room for it.
    desktop = make_desktop(work, arguments.wine_template, window_manager=window_manager, screen=screen, depth=depth)

    def body(games):
        if dpi and desktop.wine_prefix:
            desktop.set_wine_dpi(dpi)
        desktop.start()
        if dpi and not desktop.wine_prefix:
            desktop.merge_resources(f"Xft.dpi: {dpi}")
        game = desktop.new_game(os.path.abspath(binary), os.path.abspath(arguments.close_helper),
                                os.path.abspath(arguments.assets), **options)
        games.append(game)
        game.case_name = arguments.case
        game.dpi = dpi
        game.warp_helper = arguments.warp_helper and os.path.abspath(arguments.warp_helper)
        game.shots_folder = arguments.shots and os.path.abspath(arguments.shots)
        game.start()
        say(f"window {game.window} on display {desktop.env['DISPLAY']}")
        function(game, **data)
    return run_desktop_case("player", arguments.case, desktop, body)


if __name__ == "__main__":
    sys.exit(main())
