#!/usr/bin/env python3
"""The built game on GNOME's compositor as a player meets it: mutter 43 headless on a virtual monitor at scale 1
or 2, natively or through its XWayland, screenshots and the pointer through mutter's ScreenCast and RemoteDesktop
(mutter_desktop.py). Beside the cases every desktop shares (shared_cases.py): the title bar's close button, and
the starts where libdecor has no plugin to draw a title bar with.

Usage: mutter_test.py --game BIN --assets DIR --remote-helper mutter_remote.py CASE
       mutter_test.py --list

Each case runs its own D-Bus session, PipeWire, mutter and runtime folder, as a user id of its own.
"""
import os
import subprocess
import sys

import shared_cases
from harness import (CASES, MUTTER, expect, parse_desktop_arguments, run, run_desktop_script, run_game_case, say,
                     wait_for)
from mutter_desktop import NSS_WRAPPER, MutterDesktop, MutterGame

SCALE_2_DPI = "Xft.dpi: 192\n"  # what GNOME's settings daemon puts into the X resources at scale 2


def close_button_case(game):
    """The title bar's close button, clicked: the game ends with 0, closed by the window's close request."""
    shared_cases.wait_scrolling(game)
    x, y = game.close_button()
    say(f"the close button at window pixel ({x}, {y})")
    game.click(x, y)
    code = game.wait_exit()
    expect(code == 0, "the game ends with exit code 0", f"exit code {code}")
    lines = game.log().rstrip().splitlines()
    expect(any("Closed by the window's close request" in line for line in lines) and lines[-1].endswith(":Ended"),
           "the log says it was closed by the window's close request, and ends 'Ended'", lines[-3:])


NO_PLUGIN = ("No title bar natively: the Wayland compositor draws none (it offers no zxdg_decoration_manager_v1) "
             "and libdecor has no plugin to draw one with ({folder}); the window would have no caption and no close "
             "button")


def no_title_bar_plugin_case(game, with_display):
    """libdecor with no plugin it can load (LIBDECOR_PLUGIN_DIR an empty folder) on a compositor that draws no
    title bars: the log says the window has none; with DISPLAY set as well (mutter's XWayland) the game goes
    through XWayland instead, where mutter draws the title bar; where DISPLAY leads to no X server, natively after
    all."""
    wait_for("the first frame", game.log, lambda log: "First frame shown" in log or not game.running(), 30)
    log = game.log()
    said = [line.split("\t")[-1] for line in log.splitlines() if "title bar" in line or "Video driver" in line]
    expect(NO_PLUGIN.format(folder=game.env["LIBDECOR_PLUGIN_DIR"]) in log, "the log says no one draws a title bar",
           said)
    if with_display == "unreachable":
        expect("XWayland could not start" in log and "Video driver: wayland" in log,
               "XWayland out of reach: native after all, as nothing else could show it", said)
    elif with_display:
        expect("Video driver: x11" in log and
               "Through XWayland instead, where the compositor draws the window's title bar" in log,
               "through XWayland instead, whose windows mutter decorates", said)
        bar = game.title_bar()
        expect(bar and bar["caption glyphs"] > 0, "mutter's title bar above the client area", bar)
    else:
        expect("Video driver: wayland" in log, "native, as nothing else could show it", said)
    game.process.terminate()
    expect(game.wait_exit() == 0, "it ends with 0 on SIGTERM", game.process.returncode)


for name, function, data in (
        ("close_button", close_button_case, {}),
        ("close_button_scaled", close_button_case, {"output_scale": 2}),
        ("close_button_xwayland", close_button_case, {"xwayland": True}),
        ("no_title_bar_plugin", no_title_bar_plugin_case, {"with_display": False, "no_plugin": True}),
        ("no_title_bar_plugin_beside_x11", no_title_bar_plugin_case,
         {"with_display": True, "no_plugin": True, "xwayland": True}),
        # DISPLAY names an X server that is not there.
        ("no_title_bar_plugin_beside_lost_x11", no_title_bar_plugin_case,
         {"with_display": "unreachable", "no_plugin": True})):
    CASES.add(name, (MUTTER,), function, **data)


def mutter_main(arguments, work):
    function, data = CASES.find(MUTTER, arguments.case)
    scale = data.pop("output_scale", 1)
    xwayland = data.pop("xwayland", False)
    no_plugin = data.pop("no_plugin", False)
    options = {key: data.pop(key) for key in ("layout", "audio", "env") if key in data}
    desktop = MutterDesktop(work, os.path.abspath(arguments.remote_helper), scale, xwayland)
    games = []

    def body():
        desktop.start()
        if xwayland and scale > 1:
            run(desktop.prefix + ["xrdb", "-nocpp", "-merge"], dict(desktop.env, DISPLAY=desktop.x_display),
                input=SCALE_2_DPI.encode())
        env = options.pop("env", {})
        if no_plugin:
            empty = os.path.join(work, "no-plugins")
            os.mkdir(empty)
            env["LIBDECOR_PLUGIN_DIR"] = empty
        game = MutterGame(desktop, os.path.abspath(arguments.game), os.path.abspath(arguments.assets), env=env,
                          **options)
        if no_plugin and data.get("with_display") is True:
            # DISPLAY set beside WAYLAND_DISPLAY, as in a GNOME session: the game chooses.
            game.env.pop("SDL_VIDEODRIVER")
        elif no_plugin and data.get("with_display"):
            game.env["DISPLAY"] = os.path.join(work, "no-x-server") + ":0"
        games.append(game)
        game.case_name = arguments.case
        game.start()
        say(f"the game's window at {game.origin} on mutter, scale {scale}"
            + (", through XWayland" if game.xwayland else ""))
        function(game, **data)
    return run_game_case("mutter_" + arguments.case, arguments.case, desktop, body,
                         lambda: games[0] if games else None)


def main():
    _, arguments = parse_desktop_arguments(__doc__, (
        ("--remote-helper", "mutter's screen and pointer (tests/end_to_end/mutter_remote.py)"),),
        "unused here: the cases close the window through its title bar", CASES.names(MUTTER),
        ("--game", "--assets", "--remote-helper"))
    probe = subprocess.run(["/usr/bin/python3", "-c", "from gi.repository import Gio"], capture_output=True)
    if probe.returncode != 0 or not any(os.path.exists(os.path.join(folder, NSS_WRAPPER))
                                        for folder in ("/usr/lib/x86_64-linux-gnu", "/usr/lib")):
        print("skipped: python3-gi or libnss-wrapper is not installed (tools/install-deps.sh test installs them)")
        return 77
    tools = ("mutter", "dbus-run-session", "pipewire", "wireplumber", "gst-launch-1.0", "gdbus", "Xwayland",
             "xdotool", "xprop", "xrdb")
    return run_desktop_script("mutter", arguments.case, tools, lambda work: mutter_main(arguments, work))


if __name__ == "__main__":
    sys.exit(main())
