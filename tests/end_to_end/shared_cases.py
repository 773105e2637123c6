"""The cases every desktop shares, written once: each runs on the desktops its rows name (harness.CASES), through
the face every desktop's game gives (x11_desktop.X11Game and the games built on it): shot() a look in game
pixels, y(), click/move/press/release at window pixels, window_pixel(), log(), audio_now() and rms() for the sound
between two moments, samples_from_onset(). Beside them, the steps the cases of one desktop take as well.
"""
import math
import os
import time

from harness import (AUDIO_RATE, CAPTION, GAME_OVER_BOX, HEIGHT, IMAGE_PATH, MENU_BOX, MUSIC_PATH, MUTTER,
                     PROMPT_BLINK, PROMPT_BOX, PROMPT_CENTRE, SHOT_PAUSE, SOUNDING_RMS, SWAY, TEXT_SHOWN, CHROMIUM,
                     FIREFOX, KWIN, WIDTH, WINE, X11, Failure, case, describe, expect, say, wait_for)


def music_sounds(game, start, end, what):
    level = game.rms(start, end)
    expect(level > SOUNDING_RMS, f"{what}: the music sounds",
           f"RMS {level:.0f} from {start:.2f} to {end:.2f} s of sound")


def music_silent(game, start, end, what):
    level = game.rms(start, end)
    expect(game.silent(level), f"{what}: silence", f"RMS {level:.1f} from {start:.2f} to {end:.2f} s of sound")


def two_looks(game, apart=0.25):
    first = game.y()
    time.sleep(apart)
    return first, game.y()


def start_cut(game, proxy, cut, env):
    """The game started again with env, through a proxy (harness.ConnectionProxy) told to cut connection K after M
    bytes (cut = (K, M)), and waited for: its exit code, and where the cut was for the checks that follow. Fails
    unless the cut came."""
    os.remove(game.log_path)
    proxy.forward(cut)
    game.process = game.desktop.spawn(game.prefix + [game.binary], "game.out", cwd=game.folder, env=env)
    code = game.wait_exit()
    where = f"connection {cut[0]} cut after {cut[1]} bytes"
    expect(proxy.cut_came(), f"{where}: the cut came", proxy.counts())
    return code, where


def wait_standing_still(game):
    """Without the focus: waits for two looks a moment apart to show the picture at one height, failing if it
    rises to the top meanwhile, and sees it stay there for a second. Its y."""
    def still(ys):
        if ys[1] == 0:
            raise Failure(f"the picture standing still without the focus; saw it rise to the top: y = {ys}")
        return ys[0] == ys[1]
    (standing, _), _ = wait_for("the picture standing still without the focus", lambda: two_looks(game), still,
                                10)
    watched = [game.y()]
    end = time.monotonic() + 1.0
    while time.monotonic() < end:
        time.sleep(0.1)
        watched.append(game.y())
    expect(set(watched) == {standing} and standing > 0, "the picture stands still without the focus",
           f"y = {standing}, then over a second {watched}")
    return standing


def wait_scrolling(game, below=390):
    """Waits until the scroll-in has shown the picture; returns its y."""
    y, _ = game.wait_y(f"the picture risen above y = {below}", lambda y: 0 < y < below)
    return y


def wait_still_rising(game, y_before, what):
    """Waits for 20 more frames of scroll-in, failing at once if the picture jumps to the top instead. On a busy
    machine the screenshots may come so far apart that the picture has risen all the way meanwhile: that is
    told from a jump by the time it had, as it never rises faster than 62 pixels a second."""
    since = time.monotonic()

    def accept(y):
        if y == 0 and time.monotonic() - since < y_before / 62:
            raise Failure(f"{what}: the picture rising on from y = {y_before}; saw it jump to y = 0 after "
                          f"{time.monotonic() - since:.2f} s")
        return y == 0 or y <= y_before - 20
    y, _ = game.wait_y(f"{what}: the picture rising on from y = {y_before}", accept)
    say(f"{what}: the picture rose on from y = {y_before} to {y}")
    return y


def watch_prompt_blink(game, deadline=3.0, box=PROMPT_BOX, black_around=False, looks=12):
    """Takes screenshots of the prompt until one shows it and one does not. With several Wine desktops at once a
    look may take about as long as a blink, and looks of one length then fall on the same half of it (with each
    look made to take 0.8 s, five runs of six saw it shown, or hidden, in all four looks of 3 s): the pauses
    between looks step through quarters of the blink, so that whatever a look takes, the next ones fall on each
    quarter of it in turn; and not seeing both needs `looks` looks as well as the deadline."""
    shown = hidden = 0
    counts = []
    end = time.monotonic() + deadline
    while not (shown and hidden):
        picture = game.shot()
        white = picture.white_in(box)
        counts.append(white)
        y = picture.picture_y()
        if not black_around and y != 0:
            raise Failure(f"the picture at the top while the prompt blinks; saw y = {y}")
        if black_around and picture.lit_outside(box):
            raise Failure(f"black outside the prompt; saw {picture.lit_outside(box)} lit pixels there")
        shown += white >= TEXT_SHOWN
        hidden += white == 0
        # A look that ended after the deadline still counts: on a busy machine one look may take a second.
        if not (shown and hidden) and time.monotonic() > end and len(counts) >= looks:
            raise Failure(f"the prompt blinking within {deadline:g} s and {looks} looks; saw white pixels in its "
                          f"box {counts}")
        time.sleep(SHOT_PAUSE + PROMPT_BLINK / 4 * (len(counts) % 4))
    say(f"the prompt blinks: white pixels in its box {describe(counts, 30)}")
    game.watch_blink_frames(black_around)


def click_and_see_jump(game, x, y):
    """Clicks during the scroll-in and waits for the picture to stand at the top: the last picture y seen before
    it, which stays high if the picture jumped there rather than scrolled."""
    before = game.y()
    game.click(x, y)
    last, seen = game.see_jump(before, "after the click")
    if last < 100:
        raise Failure(f"the picture jumping to the top at the click; saw it scroll there: y = {before} "
                      f"before the click, then {describe(seen)}")
    return last


def reach_menu(game):
    """Clicks through the scroll-in and the prompt; returns the sound clock when the menu stood there."""
    wait_scrolling(game)
    click_and_see_jump(game, *game.window_pixel(*PROMPT_CENTRE))
    game.wait_y("the picture at the top", lambda y: y == 0)
    wait_for("the prompt shown", lambda: game.shot().white_in(PROMPT_BOX), lambda w: w >= TEXT_SHOWN)
    game.click(*game.window_pixel(*PROMPT_CENTRE))
    picture, _ = wait_for("the menu", game.shot, lambda p: p.white_in(MENU_BOX) >= TEXT_SHOWN)
    expect(picture.picture_y() == 0 and picture.white_in(PROMPT_BOX) == 0,
           "the menu over the picture at the top, the prompt gone", picture)
    return game.audio_now()


SCALE_2 = "Window scale 2 (Xft.dpi 192 in the X resources)"
SURFACE = "Frames shown through the window surface"
SWAY_SCALE_1 = "Wayland output scale 1"


# Where the desktop asks for a larger scale, the window is that many times as large on both ways of showing
# frames (on a 16-bit desktop SDL's blitter converts in place of our own loop), as far as the screen has room;
# the player's own ORUKADEMU_SCALE comes before the desktop's, and a value not understood is passed over. Under
# Wine the log's lines are the Windows build's own (wine_desktop.WineGame.window_log_lines).
@case("window", (X11, WINE), log_lines=("Window scale 1 (nothing asks for another)", SURFACE))
@case("window_scaled", (X11, WINE), dpi="192", scale=2, log_lines=(SCALE_2, SURFACE))
@case("window_scaled_144", (X11, WINE), dpi="144", scale=2,
      log_lines=("Window scale 2 (Xft.dpi 144 in the X resources)", SURFACE))
@case("window_scaled_renderer", (X11,), dpi="192", scale=2, env={"ORUKADEMU_PRESENT": "renderer"},
      log_lines=(SCALE_2, "Frames shown through renderer"))
@case("window_scaled_16_bits", (X11,), dpi="192", scale=2, depth=16,
      log_lines=(SCALE_2, f"{SURFACE} (SDL_PIXELFORMAT_RGB565, converted by SDL)"))
@case("window_scale_lowered", (X11, WINE), dpi="288", scale=2,
      log_lines=("Scale 3 would make the window 1800 x 1200, larger than the screen's work area of 1920 x 1080; "
                 "lowered to 2", "Window scale 2 (Xft.dpi 288 in the X resources)"))
@case("window_scale_of_player", (X11,), dpi="192", scale=1, env={"ORUKADEMU_SCALE": "1"},
      log_lines=("Window scale 1 (ORUKADEMU_SCALE=1)",))
@case("window_scale_passed_over", (X11,), dpi="192", scale=2, env={"ORUKADEMU_SCALE": "big", "GDK_SCALE": "1.5"},
      log_lines=('ORUKADEMU_SCALE "big" is not a whole number from 1 to 1000; passed over',
                 'GDK_SCALE "1.5" is not a whole number from 1 to 1000; passed over', SCALE_2))
@case("window", (SWAY,), log_lines=(SWAY_SCALE_1,))
@case("window_scaled", (SWAY,), output_scale=2, log_lines=("Wayland output scale 2",))
# DISPLAY set as well, to an X server beside the compositor (as XWayland is): the window goes native.
@case("window_beside_x11", (SWAY,), with_x_server=True, log_lines=(SWAY_SCALE_1,))
# On KWin, natively at output scale 1 and 2, and through XWayland.
@case("window", (KWIN,), log_lines=(SWAY_SCALE_1,))
@case("window_scaled", (KWIN,), output_scale=2, log_lines=("Wayland output scale 2",))
# At KWin's fractional 1.5 the buffer has the output's own 900 x 600 pixels, every game pixel a block of 2 or 1
# pixels across and down, unblended, which the screenshots check (harness.Picture.fold_stretched).
@case("window_scaled_fractional", (KWIN,), output_scale=1.5,
      log_lines=("Wayland fractional scale 1.5 (was 2): the window's buffer drawn at the output's own 900 x 600 "
                 "pixels",))
@case("window_xwayland", (KWIN,), xwayland=True, log_lines=("Window scale 1 (nothing asks for another)", SURFACE))
# On mutter natively, or through its XWayland on a screen of the monitor's own pixels, where X clients scale
# themselves by Xft.dpi, as GNOME's settings daemon sets it.
@case("window", (MUTTER,), log_lines=(SWAY_SCALE_1,), env={"WAYLAND_DEBUG": "client"})
@case("window_scaled", (MUTTER,), output_scale=2, log_lines=("Wayland output scale 2",),
      env={"WAYLAND_DEBUG": "client"})
@case("window_xwayland", (MUTTER,), xwayland=True, log_lines=("Window scale 1 (nothing asks for another)",))
@case("window_xwayland_scaled", (MUTTER,), xwayland=True, output_scale=2, log_lines=(SCALE_2,))
# On the page, a browser at twice the device's pixels shows it at scale 3, the largest whole one that fits.
@case("window", (CHROMIUM, FIREFOX), scale_factor=None, scale=1,
      log_lines=("Frames shown on the page's canvas",))
@case("window_scaled", (CHROMIUM, FIREFOX), scale_factor=2, scale=3,
      log_lines=("Frames shown on the page's canvas",))
def window_case(game, log_lines=()):
    """The window under the game's caption, its client area 600 x 400 game pixels at the scale, the log saying
    how it shows them; the picture rising into it on black, as the JPEG decodes. Before these, what only the
    desktop can tell (its game's check_window): X11's window properties and openbox's verdict, sway's tree, the
    page's layout, requests and saved log. Every check is made, and the failures told together."""
    failures = []

    def check(condition, message):
        (say if condition else failures.append)(message)
    game.check_window(check)
    caption = game.caption()
    check(caption == CAPTION, f"caption {caption!r}")
    size, words = game.client_area()
    check(size == (WIDTH * game.scale, HEIGHT * game.scale), f"{words}: 600 x 400 game pixels at scale {game.scale}")
    log = game.log()
    wanted = game.window_log_lines(log_lines)
    said = [line.strip() for line in log.splitlines() if "scale" in line.lower() or "Frames shown" in line]
    missing = [line for line in wanted if line not in log]
    check(not missing, f"the log says {list(wanted)}: {said}" + (f"; not {missing}" if missing else ""))
    rising, _ = wait_for("the picture rising into the window", game.shot, lambda p: p.picture_y() < HEIGHT - 50)
    y = rising.picture_y()
    above = rising.crop(0, 0, WIDTH, y).lit_outside() if y else 0
    check(not above, f"black above the picture's top at y = {y}: {above} lit pixels there")
    game.check_picture(check, rising)
    if failures:
        raise Failure("\n".join(failures))


@case("no_input", (X11, WINE, SWAY, CHROMIUM, FIREFOX))
def no_input_case(game):
    """Left alone: the picture rises a pixel a frame, the music plays through the scroll-in, the prompt blinks;
    then silence. On the page, every frame of it, and the music the very one the Linux build mixes."""
    first_y, _ = game.wait_y("the picture appearing", lambda y: y < HEIGHT)
    music_from = game.audio_now()
    samples = []  # (the look began, it ended, y)
    while True:
        before = time.monotonic()
        y = game.y()
        samples.append((before, time.monotonic(), y))
        if y == 0:
            break
        if before - game.started_at > 60:
            raise Failure(f"the picture never reached the top: {describe([s[2] for s in samples])}")
        time.sleep(0.4)
    scroll_end = game.audio_now()
    game.expect_rose_every_frame("left alone")
    rising = [sample for sample in samples if 0 < sample[2] < HEIGHT]
    heights = [y for _, _, y in rising]
    expect(len(rising) >= 5 and all(a > b for a, b in zip(heights, heights[1:])),
           "the picture rises all the time", f"y = {heights}")
    # Each look read the picture at some moment while it was taken, which on a busy machine is a second or
    # more: between the first look and the last lies at least the shortest span and at most the longest.
    risen = heights[0] - heights[-1]
    shortest, longest = rising[-1][0] - rising[0][1], rising[-1][1] - rising[0][0]
    fastest = risen / shortest if shortest > 0 else math.inf
    slowest = risen / longest
    expect(longest >= 3 and slowest <= 62 and fastest >= 40,
           "it rises at the display's pace, 40 to 62 px/s over 3 s or more",
           f"{risen} px in {shortest:.2f} to {longest:.2f} s: {slowest:.1f} to {fastest:.1f} px/s "
           f"(first seen at y = {first_y})")
    music_sounds(game, music_from, music_from + 2, "scrolling in")
    watch_prompt_blink(game)
    music_silent(game, scroll_end + game.audio_latency, scroll_end + 2, "after the scroll-in")
    still = [game.y() for _ in range(5)]
    expect(still == [0] * 5, "the picture stays at the top", f"y = {still}")
    game.expect_opening_as_mixed(scroll_end)


# At scale 2 the click area's far corner is the window's last pixel, (1199, 799): game pixel (599, 399).
@case("click_scroll", (X11, WINE, SWAY, KWIN, CHROMIUM, FIREFOX), at=(300, 200))
@case("click_scroll_scaled_corner", (X11, WINE), dpi="192", scale=2, at=(1199, 799))
@case("click_scroll_scaled_corner", (SWAY, KWIN), output_scale=2, at=(1199, 799))
@case("click_scroll", (MUTTER,), at=(300, 200))
@case("click_scroll_scaled_corner", (MUTTER,), output_scale=2, at=(1199, 799))
@case("click_scroll_xwayland", (MUTTER,), xwayland=True, at=(300, 200))
def click_scroll_case(game, at):
    """A click during the scroll-in puts the picture at the top at once and stops the music."""
    wait_scrolling(game, below=340)
    clicked_at = game.audio_now()
    last = click_and_see_jump(game, *at)
    stopped_at = game.audio_now()
    say(f"the picture jumped to y = 0 from y = {last}")
    music_sounds(game, clicked_at - 0.8, clicked_at, "before the click")
    music_silent(game, stopped_at + game.audio_latency, stopped_at + 2, "after the click")
    watch_prompt_blink(game)


# At scale 2 window pixel 598 is game pixel 299, the last of the left half, and 600 is 300, the first of the
# right.
@case("menu_start", (X11, WINE, SWAY), at=(100, 200))
@case("menu_start_scaled", (X11, WINE), dpi="192", scale=2, at=(598, 400))
@case("menu_start_scaled", (SWAY, KWIN), output_scale=2, at=(598, 400))
@case("menu_start", (KWIN, CHROMIUM, FIREFOX), at=(299, 200))
# At 1.5 window pixel 448.5 is logical pixel 299, and the pointer reaches the game in those: game pixel 299.
@case("menu_start_scaled_fractional", (KWIN,), output_scale=1.5, at=(448.5, 300))
@case("menu_start", (MUTTER,), at=(299, 200))
@case("menu_start_scaled", (MUTTER,), output_scale=2, at=(598, 400))
def menu_start_case(game, at):
    """Prompt, menu, a click on its left half: game over on black, which no further click changes."""
    reach_menu(game)
    game.click(*at)
    over, _ = wait_for("the game-over screen", game.shot, lambda p: p.white_in(GAME_OVER_BOX) >= TEXT_SHOWN)
    expect(over.lit_outside(GAME_OVER_BOX) == 0, "game over on black",
           f"{over.white_in(GAME_OVER_BOX)} white pixels in its box, {over.lit_outside(GAME_OVER_BOX)} lit "
           f"pixels outside it")
    for x, y in ((100, 100), (450, 300), (300, 200)):
        game.click(x, y)
        for _ in range(8):
            picture = game.shot()
            if picture.rgb != over.rgb:
                raise Failure(f"the game-over screen unchanged after a click at ({x}, {y}); saw {picture}, "
                              f"{picture.lit_outside(GAME_OVER_BOX)} lit pixels outside the game-over box")
            time.sleep(SHOT_PAUSE)
        say(f"a click at ({x}, {y}) changes nothing")


@case("menu_reset", (X11, WINE, SWAY), at=(450, 200))
@case("menu_reset_scaled", (X11, WINE), dpi="192", scale=2, at=(600, 400))
# On the page, x = 600 is right of the canvas, still the game's area, and 300 the right half's first pixel. KWin
# gives a window the pointer's position rounded to whole logical pixels: at 599.6 of them, in the window's last
# pixel, it says x = 600 (at scale 2 window pixel 1199.2), natively and through XWayland.
@case("menu_reset", (CHROMIUM, FIREFOX), at=(300, 200), beside=(600, 200))
@case("menu_reset", (KWIN,), at=(300, 200), beside=(599.6, 200))
@case("menu_reset_scaled", (KWIN,), output_scale=2, at=(600, 400), beside=(1199.2, 400))
@case("menu_reset_xwayland", (KWIN,), xwayland=True, at=(300, 200), beside=(599.6, 200))
@case("menu_reset", (MUTTER,), at=(300, 200), beside=(600, 200))
@case("menu_reset_scaled", (MUTTER,), output_scale=2, at=(600, 400), beside=(1200, 400))
@case("menu_reset_xwayland", (MUTTER,), xwayland=True, at=(300, 200), beside=(600, 200))
def menu_reset_case(game, at, beside=None):
    """Menu, a click on its right half: the scroll-in starts again from the bottom, the music from its start. A
    click at the game's x = 600 first, in the click area but in neither half, changes nothing."""
    opening, opening_samples = game.samples_from_onset(0, 1.0)
    menu_at = reach_menu(game)
    music_silent(game, menu_at + game.audio_latency, menu_at + 1.0, "at the menu")
    if beside:
        game.frames_seen()
        game.click(*beside)
        end, still = time.monotonic() + 1.0, []
        while time.monotonic() < end:
            still.append(game.shot())
            time.sleep(SHOT_PAUSE)
        expect(all(p.white_in(MENU_BOX) >= TEXT_SHOWN and p.picture_y() == 0 for p in still),
               f"a click at {beside} changes nothing", f"{len(still)} looks: {describe(map(repr, still))}")
        frames = game.frames_seen()
        if frames is not None:
            expect(frames and all(f.menu >= TEXT_SHOWN and f.y == 0 for f in frames),
                   f"a click at {beside} changes no frame", f"{len(frames)} frames, the menu shown in "
                   f"{sum(1 for f in frames if f.menu >= TEXT_SHOWN)}, the picture at the top in "
                   f"{sum(1 for f in frames if f.y == 0)}")
    reset_at = game.audio_now()
    clicked = time.monotonic()
    game.click(*at)
    y, _ = game.wait_y("the picture leaving the top", lambda y: y != 0)
    # Near the bottom: no higher than a rise from y = 400 could have brought it by the end of the look that saw
    # it (on a busy machine a look may take a second or more), never faster than 62 pixels a second.
    # Where the wait sees every frame, the first after the top.
    lowest = 300 if game.counts_frames else min(300, 400 - 62 * (time.monotonic() - clicked) - 10)
    expect(y >= lowest, "the picture starts again near the bottom",
           f"y = {y} {time.monotonic() - clicked:.2f} s after the click")
    wait_still_rising(game, y, "after the reset")
    game.watch_rising_frames("after the reset")
    restart, restart_samples = game.samples_from_onset(reset_at, 1.0)
    music_sounds(game, restart, restart + 1.0, "after the reset")
    # The same mixer mixes the same sound from its first frame again: sample for sample the same.
    differing = [i for i, (a, b) in enumerate(zip(opening_samples, restart_samples)) if a != b]
    difference = math.sqrt(sum((a - b) ** 2 for a, b in zip(opening_samples, restart_samples))
                           / len(opening_samples))
    expect(not differing,
           "the music starts again from its beginning, sample for sample",
           f"its first second from {restart:.4f} s of sound against that from {opening:.4f} s: "
           + (f"{len(differing)} of {len(opening_samples)} samples differ, the first at frame {differing[0] // 2} "
              f"({differing[0] // 2 / AUDIO_RATE:.4f} s in), RMS of the difference {difference:.0f}" if differing
              else f"{len(opening_samples) // 2} frames the same"))


@case("drag", (X11, WINE, SWAY, KWIN, CHROMIUM, FIREFOX))
def drag_case(game):
    """A press inside dragged out and released outside is no click; coming back inside with the button up is."""
    wait_scrolling(game, below=385)
    game.move(300, 200)
    game.press()
    game.move(700, 200)
    time.sleep(0.1)  # held out there for several frames
    game.release()
    released = game.y()
    wait_still_rising(game, released, "released outside")
    before = game.y()
    game.move(300, 200)
    last, _ = game.see_jump(before, "once the pointer is back inside")
    expect(last >= 100, "coming back inside with the button up is the click: the picture jumps to the top",
           f"the last y before 0 was {last}")


@case("second_copy", (X11, WINE, SWAY, KWIN, CHROMIUM, FIREFOX, MUTTER))
@case("second_copy_scaled", (KWIN,), output_scale=2)
@case("second_copy_scaled", (MUTTER,), output_scale=2)
def second_copy_case(game):
    """A second copy ends at once and leaves the first alone, whatever name leads it to the display (the game's
    second_copy_names: on sway the socket's name bare or as a path, or another name linked to it, ln -s wayland-1
    wayland-0; on the page a second tab). On X11, Wine and sway it ends with 255, printing and writing nothing;
    on the page with -1, saying the game runs in another tab, with no log of its own."""
    wait_scrolling(game)
    kept = game.log_identity()
    log_before = game.log()
    for name, env in game.second_copy_names():
        game.expect_second_copy_refused(name, env)
    expect(game.running(), "the first copy runs on",
           "it runs" if game.running() else f"it ended with {game.exit_code()}")
    game.watch_rising_frames("the first copy", 1.5)
    wait_still_rising(game, game.y(), "the first copy")
    log_after = game.log()
    kept_after = game.log_identity()
    expect(kept_after == kept and log_after.startswith(log_before) and log_after.count("Starting") == 1,
           "the first copy's log is the same, only added to by the first copy",
           f"{game.log_words(kept)} then {game.log_words(kept_after)}, {len(log_before)} then {len(log_after)} "
           f"characters, {log_after.count('Starting')} 'Starting' lines")


@case("no_assets", (X11, WINE, SWAY), layout="empty")
@case("started_elsewhere", (X11, WINE), layout="elsewhere")
# The page's rows, each with the site it is served from (web_player_test.py) and the lines its log must have:
# without the files, with damaged or crafted ones, or with folders the server lists in their place, the log says
# why in the Linux build's words.
@case("no_assets", (CHROMIUM, FIREFOX), site="remove_assets",
      lines=(f'Image: could not load "{IMAGE_PATH}": No such file or directory',
             f'Sound: could not load "{MUSIC_PATH}": No such file or directory'))
@case("damaged_assets", (CHROMIUM, FIREFOX), site="put_garbage",
      lines=(f'Image: could not load "{IMAGE_PATH}": it is not a picture the browser can decode',
             f'Sound: could not load "{MUSIC_PATH}": it is not a sound that can be decoded'))
@case("crafted_assets", (CHROMIUM, FIREFOX), site="put_crafted",
      lines=(f'Image: could not load "{IMAGE_PATH}": it declares 30000 x 30000 pixels, more than the 16777216 a '
             'picture may have',
             f'Sound: could not load "{MUSIC_PATH}": it lasts 54782 s, more than the 600 s a sound may last'))
@case("folders_for_assets", (CHROMIUM, FIREFOX), site="folders_for_assets",
      lines=(f'Image: could not load "{IMAGE_PATH}": it is a folder, not a file',
             f'Sound: could not load "{MUSIC_PATH}": it is a folder, not a file'))
def no_assets_case(game, lines=()):
    """Without 画像 and 音楽 where the game looks for them (or without files it can load there): black frames, then
    the prompt blinking on black, silent; the log names both files, and says why where the row has its lines."""
    lit = []  # in each screenshot before the prompt
    looked = []  # when each was taken

    def prompt(picture):
        if picture.lit_outside(PROMPT_BOX):
            raise Failure(f"black outside the prompt; saw {picture}, "
                          f"{picture.lit_outside(PROMPT_BOX)} lit pixels outside the prompt's box")
        if picture.white_in(PROMPT_BOX) >= TEXT_SHOWN:
            return True
        lit.append(picture.lit_outside())
        looked.append(time.monotonic())
        return False
    wait_for("the prompt on black", game.shot, prompt, 60)
    seconds = time.monotonic() - game.started_at
    # Looked at over 3 s of it at least, however many screenshots a busy machine takes in that time.
    watched = looked[-1] - looked[0] if looked else 0
    expect(len(lit) >= 3 and watched >= 3 and not any(lit) and seconds > 5,
           "black for over 5 s, then the prompt",
           f"{len(lit)} screenshots over {watched:.1f} s of the {seconds:.1f} s before the prompt, "
           f"lit pixels {describe(lit)}")
    game.expect_black_frames_before_prompt()
    watch_prompt_blink(game, black_around=True)
    heard = game.expect_sound_device_running()
    music_silent(game, 0, heard, "without the music file")
    log = game.log()
    missing = [line for line in log.splitlines() if "could not load" in line]
    expect(any(f'Image: could not load "{IMAGE_PATH}"' in line for line in missing)
           and any(f'Sound: could not load "{MUSIC_PATH}"' in line for line in missing),
           "the log names both missing files", missing)
    not_said = [line for line in lines if line not in log]
    expect(not not_said, "the log says why", [line.split(":", 1)[-1] for line in missing])
