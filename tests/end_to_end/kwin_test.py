#!/usr/bin/env python3
"""The built game on KWin (kwin_wayland on its virtual backend) as a player on KDE Plasma meets it: natively and
through XWayland, at output scale 1 and 2; the pointer KWin's fake input, screenshots through KWin's D-Bus
interface, the window's state through a KWin script (kwin_desktop.py).

Usage: kwin_test.py --game BIN --assets DIR --input-helper BIN --screenshot-helper BIN CASE
       kwin_test.py --list

Each case runs its own KWin, in a D-Bus session and with folders of its own, on a socket in its own runtime
folder. Beside shared_cases.py's cases that have a row for KWin, this file's own: the title bar's close button.
"""
import os
import sys

import shared_cases
from harness import CASES, KWIN, expect, parse_desktop_arguments, run_desktop_script, run_game_case, say
from kwin_desktop import KWinDesktop, KWinGame


def close_button_case(game):
    """The close button of KWin's title bar, clicked during the scroll-in: the game ends with 0."""
    shared_cases.wait_scrolling(game)
    x, y = game.close_button()
    say(f"the close button at ({x:g}, {y:g}) of the layout")
    game.desktop.move_pointer(x, y)
    game.desktop.tell_pointer("down")
    game.desktop.tell_pointer("up")
    code = game.wait_exit()
    expect(code == 0, "the close button ends the game with exit code 0", f"exit code {code}")
    lines = game.log().rstrip().splitlines()
    expect(any("Closed by the window's close request" in line for line in lines) and lines[-1].endswith(":Ended"),
           "the log says it was closed by the window's close request, and ends 'Ended'", lines[-3:])


for name, data in (("close_button", {}), ("close_button_scaled", {"output_scale": 2})):
    CASES.add(name, (KWIN,), close_button_case, **data)


def kwin_main(arguments, work):
    function, data = CASES.find(KWIN, arguments.case)
    scale = data.pop("output_scale", 1)
    options = {key: data.pop(key) for key in ("layout", "audio", "env") if key in data}
    xwayland = data.pop("xwayland", False)
    desktop = KWinDesktop(work, scale, xwayland, os.path.abspath(arguments.screenshot_helper))
    games = []

    def body():
        desktop.start()
        desktop.start_pointer(os.path.abspath(arguments.input_helper))
        if xwayland:
            desktop.env["SDL_VIDEODRIVER"] = "x11"
        game = KWinGame(desktop, os.path.abspath(arguments.game), os.path.abspath(arguments.assets), **options)
        games.append(game)
        game.case_name = arguments.case
        game.start()
        say(f"window {game.window} on KWin, output scale {scale}{', through XWayland' if xwayland else ''}")
        function(game, **data)
    return run_game_case("kwin_" + arguments.case, arguments.case, desktop, body,
                         lambda: games[0] if games else None)


def main():
    _, arguments = parse_desktop_arguments(__doc__, (
        ("--input-helper", "KWin's fake input (tests/end_to_end/kwin_fake_input.cpp)"),
        ("--screenshot-helper", "KWin's screenshots (tests/end_to_end/kwin_screenshot.cpp)")),
        "unused here: the cases close the window through its title bar", CASES.names(KWIN),
        ("--game", "--assets", "--input-helper", "--screenshot-helper"))
    tools = ("kwin_wayland", "dbus-run-session", "dbus-send")
    tools += ("Xwayland",) if CASES.find(KWIN, arguments.case)[1].get("xwayland") else ()
    return run_desktop_script("kwin", arguments.case, tools, lambda work: kwin_main(arguments, work))


if __name__ == "__main__":
    sys.exit(main())
