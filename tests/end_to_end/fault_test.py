#!/usr/bin/env python3
"""Faults the game must live through, one table row each, with the outcome it must show: missing devices,
damaged or hostile asset files, a log file it cannot or must not write, other copies, signals, many starts, and
displays that go away, mislead or cannot be drawn on.

Usage: fault_test.py --game BIN --assets DIR --close-helper BIN --fixtures DIR FAULT
       fault_test.py --game orukademu.exe --wine-template PREFIX --assets DIR --close-helper BIN --fixtures DIR FAULT
       fault_test.py --list [--windows]

Each fault runs on a display of its own (Xvfb and openbox, as the player tests set them up), so faults can run
side by side. With --wine-template the game is the Windows build, run by Wine in a copy of that prefix, as
player_test.py runs it.
"""
import argparse
import os
import pwd
import re
import selectors
import shutil
import signal
import socket
import subprocess
import sys
import tempfile

from harness import IMAGE_PATH, MUSIC_PATH, PROMPT_BOX, TEXT_SHOWN, ConnectionProxy, Failure, expect, run, wait_for
from kept_logs import keep_log
from shared_cases import start_cut, wait_scrolling, wait_still_rising
from wine_desktop import make_desktop, run_desktop_case
from x11_desktop import SCALED_SCREEN, X11Desktop, client_geometry

PICTURE, MUSIC = IMAGE_PATH.replace("/", os.sep), MUSIC_PATH.replace("/", os.sep)
# The library that gives the game flock with NFS's rule (nfs_flock_rule.cpp), from --nfs-flock-rule.
NFS_FLOCK_RULE = None


def replace_asset(game, relative, make):
    """Puts something else where an asset file stands."""
    path = os.path.join(game.folder, relative)
    os.remove(path)
    make(path)


def write_bytes(data):
    def make(path):
        with open(path, "wb") as file:
            file.write(data)
    return make


def copy_fixture(fixtures, name):
    return lambda path: shutil.copyfile(os.path.join(fixtures, name), path)


def close_and_expect_zero(game):
    run([game.close_helper, game.window], game.env)
    code = game.wait_exit()
    expect(code == 0, "closed, it ends with exit code 0", f"exit code {code}")


def expect_logged(game, *parts):
    log = game.log()
    for part in parts:
        lines = [line for line in log.splitlines() if part in line]
        expect(lines, f"the log says {part!r}", lines or log)


# Assets: whatever stands in place of the two files, the game starts (a FIFO must not hold it up), shows its
# window, runs without the file and says why in its log.
ASSET_FAULTS = {
    "empty_assets": (lambda fixtures: write_bytes(b""), "the file is empty"),
    "damaged_assets": (lambda fixtures: write_bytes(b"\xff\xd8\xff\xe0 not really a picture nor a tune" * 20),
                       ""),
    "huge_header_picture": (lambda fixtures: copy_fixture(fixtures, "image/huge-header.jpg"),
                            "more than the 16777216 a picture may have"),
    "folders_for_assets": (lambda fixtures: os.mkdir, "it is a folder, not a file"),
    "fifos_for_assets": (lambda fixtures: os.mkfifo, "it is not a regular file"),
}


def asset_fault(game, fixtures, make, reason):
    make = make(fixtures)
    replace_asset(game, PICTURE, make)
    if reason != "more than the 16777216 a picture may have":
        replace_asset(game, MUSIC, make)
    game.start()
    # With no picture there is nothing to see rise; the log tells that frames are being shown.
    wait_for("frames shown", game.log, lambda log: "First frame shown" in log, 30)
    lines = game.log().splitlines()
    picture = [line for line in lines if f'Image: could not load "{IMAGE_PATH}": ' in line]
    expect(picture and reason in picture[0], f"the log says why the picture was not loaded ({reason!r})", lines)
    if reason != "more than the 16777216 a picture may have":
        expect_logged(game, f'Sound: could not load "{MUSIC_PATH}"')
    close_and_expect_zero(game)


def no_display(game, fixtures):
    env = {key: value for key, value in game.env.items() if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
    result = subprocess.run([game.binary], cwd=game.folder, env=env, capture_output=True, timeout=20)
    expect(result.returncode == 255, "without a display it ends with -1", f"exit code {result.returncode}")
    expect_logged(game, "No display to show a window on", "Start failed")


def audio_cannot_start(game, fixtures):
    game.env.update(SDL_AUDIODRIVER="nosuchdriver")
    game.start()
    wait_still_rising(game, wait_scrolling(game), "without sound")
    expect_logged(game, "No sound device", f'Sound: could not load "{MUSIC_PATH}": there is no sound device')
    close_and_expect_zero(game)


def audio_device_cannot_open(game, fixtures):
    # The disk driver starts, then cannot open its file: SDL's audio is there but no device opens.
    game.env.update(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE="/nonexistent-folder/sound.raw")
    game.start()
    wait_still_rising(game, wait_scrolling(game), "without sound")
    expect_logged(game, "No sound device")
    close_and_expect_zero(game)


def log_through_a_link(game, fixtures):
    victim = os.path.join(game.desktop.work, "victim.txt")
    with open(victim, "w") as file:
        file.write("keep me")
    os.symlink(victim, game.log_path)
    game.start()
    wait_scrolling(game)
    with open(victim) as file:
        kept = file.read()
    expect(kept == "keep me", "the file the link pointed to is untouched", repr(kept))
    expect(not os.path.islink(game.log_path) and "Started" in game.log(),
           "Log.txt is a file of the game's own", game.log())
    close_and_expect_zero(game)


def log_is_a_folder(game, fixtures):
    os.mkdir(game.log_path)
    game.start()
    wait_still_rising(game, wait_scrolling(game), "without a log")
    expect(os.path.isdir(game.log_path) and not os.listdir(game.log_path), "the folder is left as it was",
           os.listdir(game.log_path))
    others = [name for name in os.listdir(game.folder) if name.startswith("Log")]
    expect(others == ["Log.txt"], "no other log beside it", others)
    close_and_expect_zero(game)


def log_folder_not_writable(game, fixtures):
    # As an ordinary user in a folder that user may read but not write.
    as_root = as_nobody(game)
    os.chmod(game.folder, 0o755 if as_root else 0o555)
    for folder, _, files in os.walk(game.folder):
        os.chmod(folder, 0o755 if as_root else 0o555)
        for name in files:
            os.chmod(os.path.join(folder, name), 0o644 if as_root else 0o444)
    game.start()
    wait_still_rising(game, wait_scrolling(game), "without a log")
    expect(not os.path.exists(game.log_path), "no Log.txt where it may not write",
           f"the folder holds {sorted(os.listdir(game.folder))}")
    close_and_expect_zero(game)


def as_nobody(game, uid=None):
    """Runs the game as the user nobody (or as a user id of no account at all), from copies of what it needs
    that that user may reach (the build tree may lie in a folder others cannot enter); False where the tests do
    not run as root."""
    if os.geteuid() != 0:
        return False
    user = pwd.getpwnam("nobody")
    uid, gid = (user.pw_uid, user.pw_gid) if uid is None else (uid, uid)
    runtime = os.path.join(game.desktop.work, "runtime-nobody")
    os.mkdir(runtime, 0o700)
    os.chown(runtime, uid, gid)
    game.env.update(XDG_RUNTIME_DIR=runtime, HOME=runtime)
    if game.audio_path:
        os.chown(game.desktop.work, uid, gid)
    game.prefix = ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups"] + game.prefix
    copy = os.path.join(game.desktop.work, os.path.basename(game.binary))
    shutil.copy2(game.binary, copy)
    os.chmod(copy, 0o755)
    game.binary = copy
    # So does the sanitized build's list of forgiven leaks, which the game reads as it ends.
    options = game.env["LSAN_OPTIONS"].split(":") if "LSAN_OPTIONS" in game.env else []
    for i, option in enumerate(options):
        if option.startswith("suppressions="):
            suppressions = os.path.join(game.desktop.work, "lsan.supp")
            shutil.copyfile(option.partition("=")[2], suppressions)
            os.chmod(suppressions, 0o644)
            options[i] = "suppressions=" + suppressions
            game.env["LSAN_OPTIONS"] = ":".join(options)
    return True


def unused_user_id(base):
    """A user id of no account, which no other process has: this test's own, from its process id."""
    return base + os.getpid()


def as_another_user(uid):
    return ["setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups"]


def second_copy_exit(game):
    """A second copy started as the first was: its exit code, or None when it was still running 20 s later (it
    is then ended)."""
    try:
        return subprocess.run(game.prefix + [game.binary], cwd=game.folder, env=game.env, capture_output=True,
                              timeout=20).returncode
    except subprocess.TimeoutExpired:
        return None


def expect_second_copy_refused(game):
    code = second_copy_exit(game)
    expect(code == 255, "a second copy on the same display ends at once with 255",
           "it was still running after 20 s" if code is None else f"exit code {code}")
    expect(game.running(), "the first copy runs on", f"it ended with {game.process.returncode}")
    unguarded = [line for line in game.log().splitlines() if "another copy could start" in line]
    expect(not unguarded, "the first copy had its single-copy lock", unguarded)


def folder_locked_by_another_user(game, fixtures):
    """Another user, who may only read the folder the game starts in, holds a lock on it (flock) for as long as
    they like: the game starts all the same, and writes its log."""
    if os.geteuid() != 0:
        print("skipped: another user is needed, and these tests do not run as root")
        return
    game.desktop.spawn(as_another_user(unused_user_id(3100000)) +
                       ["sh", "-c", 'exec 9<"$0" && flock 9 && exec sleep 600', game.folder], "holder.out")
    wait_for("the other user's lock on the folder",
             lambda: subprocess.run(["flock", "--nonblock", game.folder, "true"]).returncode,
             lambda code: code == 1, 10)
    game.start()
    wait_scrolling(game)
    expect_logged(game, "Started")
    close_and_expect_zero(game)


def single_copy_folder_taken(game, fixtures):
    """Where the system makes no /run/user/UID (su, cron, ssh without a login session), another user makes the
    folder in /tmp that a lock of ours could go in before the game starts: the game starts, and a second copy
    on the same display is still refused."""
    uid = unused_user_id(3200000)
    if not as_nobody(game, uid):
        print("skipped: another user is needed, and these tests do not run as root")
        return
    taken = f"/tmp/orukademu-{uid}"
    try:
        run(as_another_user(unused_user_id(3100000)) + ["mkdir", "-m", "777", taken], game.env)
        game.start()
        wait_scrolling(game)
        expect_second_copy_refused(game)
        close_and_expect_zero(game)
    finally:
        shutil.rmtree(taken, ignore_errors=True)


def runtime_folder_removed(game, fixtures):
    """The user's /run/user/UID, there when the game started, is removed while it runs (as at logout): a copy
    started later on the same display is still refused."""
    uid = unused_user_id(3200000)
    if not as_nobody(game, uid):
        print("skipped: another user is needed, and these tests do not run as root")
        return
    # A /run/user of the test's own, in a mount namespace that only the game's copies enter; where the system has
    # no /run/user (no login manager made one), a /run of its own that has one.
    runtime = f"/run/user/{uid}"
    ready = os.path.join(game.desktop.work, "namespace-ready")
    namespace = game.desktop.spawn(
        ["unshare", "--mount", "--propagation", "private", "sh", "-c",
         'if [ -d /run/user ]; then mount -t tmpfs -o mode=755 tmpfs /run/user; '
         'else mount -t tmpfs -o mode=755 tmpfs /run && mkdir -m 755 /run/user; fi && '
         f'mkdir -m 700 {runtime} && chown {uid}:{uid} {runtime} && touch "$0" && exec sleep 600', ready],
        "namespace.out")
    wait_for("the mount namespace with its /run/user", lambda: os.path.exists(ready), bool, 10)
    # Entering it makes / the current folder: the game's is given again.
    enter = ["nsenter", f"--mount=/proc/{namespace.pid}/ns/mnt", f"--wd={game.folder}"]
    game.prefix = enter + game.prefix
    try:
        game.start()
        wait_scrolling(game)
        run(enter + ["rm", "-r", runtime], game.env)
        expect_second_copy_refused(game)
        close_and_expect_zero(game)
    finally:
        shutil.rmtree(f"/tmp/orukademu-{uid}", ignore_errors=True)


def no_threads(game, fixtures):
    """No thread can be started (the user's process limit reached): the font is loaded on the main thread and
    the prompt shows; the sound, whose device needs a thread, is silent."""
    # The limit counts every process of the user, so the user must be one no other process is: a user id of
    # no account, this test's own (from its process id, which no other running test has). As nobody, another
    # suite's game running as nobody at the same moment made even the start fail.
    uid = unused_user_id(3000000)
    if not as_nobody(game, uid):
        print("skipped: the process limit binds only an ordinary user, and these tests do not run as root")
        return
    game.prefix = ["prlimit", "--nproc=1:1"] + game.prefix
    # LeakSanitizer's check at the end needs a thread of its own, which it cannot have here either.
    if "ASAN_OPTIONS" in game.env:
        game.env["ASAN_OPTIONS"] += ":detect_leaks=0"
    os.chown(game.folder, uid, uid)
    game.start()
    game.wait_y("the picture at the top", lambda y: y == 0)
    wait_for("the prompt", lambda: game.shot().white_in(PROMPT_BOX), lambda white: white >= TEXT_SHOWN)
    expect_logged(game, "Font: looked for on the main thread")
    close_and_expect_zero(game)


def standard_streams_closed(game, fixtures):
    """Started with standard output and error closed: they are reopened on /dev/null before anything else, so
    no file of the game's takes their numbers and nothing stray lands in Log.txt."""
    game.prefix = ["sh", "-c", 'exec "$0" <&- >&- 2>&-']
    game.start()
    wait_scrolling(game)
    pid = game.process.pid
    streams = {fd: os.readlink(f"/proc/{pid}/fd/{fd}") for fd in (0, 1, 2)}
    expect(all(target == "/dev/null" for target in streams.values()), "0, 1 and 2 are open on /dev/null", streams)
    close_and_expect_zero(game)
    lines = game.log().splitlines()
    expect(all(line.split(":", 1)[0].isdigit() for line in lines), "every line of Log.txt is the game's own",
           [line for line in lines if not line.split(":", 1)[0].isdigit()] or f"{len(lines)} lines")


def two_displays_one_folder(game, fixtures):
    """Two copies on two displays started from one folder (as the installed launcher starts every copy of a
    user): the second leaves the first's Log.txt alone and writes Log-2.txt beside it; both logs are whole."""
    game.start()
    wait_scrolling(game)
    work = os.path.join(game.desktop.work, "second")
    os.mkdir(work)
    second_desktop = X11Desktop(work)
    try:
        second_desktop.start()
        second = subprocess.Popen([game.binary], cwd=game.folder, stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT,
                                  env=dict(game.env, DISPLAY=second_desktop.env["DISPLAY"]))
        second_log = os.path.join(game.folder, "Log-2.txt")
        wait_for("the second copy's log", lambda: os.path.exists(second_log) and "Started" in open(second_log).read(),
                 bool, 30)
        log_fd = [os.readlink(f"/proc/{game.process.pid}/fd/{fd}") for fd in os.listdir(f"/proc/{game.process.pid}/fd")]
        held = [target for target in log_fd if target.endswith("Log.txt")]
        expect(held and not any("(deleted)" in target for target in held), "the first copy's Log.txt is still there",
               held)
        run([game.close_helper, game.window], game.env)
        expect(game.wait_exit() == 0, "the first copy closes with 0", game.process.returncode)
        second.send_signal(signal.SIGTERM)
        expect(second.wait(20) == 0, "the second copy closes with 0", second.returncode)
    finally:
        second_desktop.stop()
    with open(second_log, encoding="utf-8", errors="replace") as file:
        second_lines = file.read().splitlines()
    first_lines = game.log().splitlines()
    expect(first_lines[-1:] and first_lines[-1].endswith("Ended") and "Log.txt is being written" not in game.log(),
           "Log.txt is the first copy's, whole", first_lines[-2:])
    expect(second_lines and "being written by another copy" in second_lines[0] and second_lines[-1].endswith("Ended"),
           "Log-2.txt is the second copy's, whole, and says why", second_lines[:1] + second_lines[-1:])


def start_x_servers(desktop, count):
    """Bare X servers beside the desktop's, as more displays: their DISPLAY names."""
    return [desktop.start_xvfb((800, 600), 24, desktop.env, f"xvfb-{index + 2}.log") for index in range(count)]


def nine_copies_log_folder_on_nfs(game, fixtures):
    """Nine copies on nine displays started at once from one folder where, as on NFS (and CIFS since Linux
    5.5), only a file open for writing can be locked exclusively (the test's flock, preloaded, keeps that rule):
    they take turns choosing their logs' names all the same, so each has a log of its own, Log.txt and Log-2.txt
    to Log-9.txt, none removed by another's start, and each log is whole."""
    displays = [game.env["DISPLAY"]] + start_x_servers(game.desktop, 8)
    asan = (game.env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0").lstrip(":")
    copies = [subprocess.Popen([game.binary], cwd=game.folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               env=dict(game.env, DISPLAY=display, LD_PRELOAD=NFS_FLOCK_RULE, ASAN_OPTIONS=asan,
                                        SDL_AUDIODRIVER="dummy"))
              for display in displays]
    game.desktop.processes.extend(copies)

    def log_of(copy):
        """The log file the copy holds open (" (deleted)" after its name where another copy removed it), and
        what it has written there."""
        if copy.poll() is not None:
            raise Failure(f"a copy ended with {copy.returncode} before showing frames")
        for fd in os.listdir(f"/proc/{copy.pid}/fd"):
            try:
                target = os.readlink(f"/proc/{copy.pid}/fd/{fd}")
                if re.fullmatch(r"Log(-\d+)?\.txt( \(deleted\))?", os.path.basename(target)):
                    with open(f"/proc/{copy.pid}/fd/{fd}", "rb") as file:
                        return target, file.read().decode("utf-8", errors="replace")
            except OSError:
                pass
        return None, ""
    # A copy whose log could not be made at all holds none: (None, '').
    logs = [wait_for("a copy showing frames in a log of its own", lambda: log_of(copy),
                     lambda found: "First frame shown" in found[1], 30)[0] for copy in copies]
    mapped = [NFS_FLOCK_RULE in open(f"/proc/{copy.pid}/maps").read() for copy in copies]
    expect(all(mapped), "the test's flock is loaded into every copy", mapped)
    names = sorted(os.path.basename(target) for target, _ in logs)
    expect(names == sorted(["Log.txt"] + [f"Log-{n}.txt" for n in range(2, 10)]),
           "each copy holds a log of its own, none of them removed", names)
    for copy in copies:
        copy.send_signal(signal.SIGTERM)
    codes = [copy.wait(30) for copy in copies]
    expect(codes == [0] * 9, "SIGTERM ends each copy with 0", codes)
    for name in names:
        with open(os.path.join(game.folder, name), encoding="utf-8", errors="replace") as file:
            lines = file.read().splitlines()
        cannot_lock = [line for line in lines if "can be locked" in line]
        expect(lines and lines[-1].endswith("Ended") and sum("Starting" in line for line in lines) == 1 and
               not cannot_lock, f"{name} is one copy's, whole, its name chosen under the lock",
               cannot_lock or lines[:2] + lines[-1:])


def killed_then_restarted(game, fixtures):
    game.start()
    wait_scrolling(game)
    game.process.send_signal(signal.SIGKILL)
    game.process.wait(10)
    game.start()
    y = wait_scrolling(game)
    wait_still_rising(game, y, "the copy started after the first was killed")
    close_and_expect_zero(game)


def ended_by_signal(signal_number, line):
    def fault(game, fixtures):
        game.start()
        wait_scrolling(game)
        game.process.send_signal(signal_number)
        code = game.wait_exit()
        expect(code == 0, f"{signal.Signals(signal_number).name} ends it with exit code 0", f"exit code {code}")
        expect_logged(game, line, "Ended")
    return fault


def display_lost(when):
    """The X server dies under the game (a crash, a logout, a dropped forwarded display) while the picture
    scrolls in, while the prompt blinks, or while the window is minimised: the game ends by itself, with -1
    and not by a signal, its log finished (its single-copy lock, a selection on that server, went with it)."""
    def fault(game, fixtures):
        game.start()
        wait_scrolling(game)
        if when == "at_the_prompt":
            game.wait_y("the picture at the top", lambda y: y == 0)
        elif when == "minimised":
            game.desktop.xdotool("windowminimize", game.window)
            wait_for("the window minimised", game.wm_state, lambda state: "Iconic" in state)
        xvfb = game.desktop.processes[0]
        xvfb.send_signal(signal.SIGKILL)
        xvfb.wait(10)
        code = game.wait_exit()
        expect(code == 255, "the game ends with exit code 255 (-1), not by a signal", f"exit code {code}")
        expect_logged(game, "The display went away")
        lines = game.log().rstrip().splitlines()
        expect(lines and lines[-1].endswith("Ended"), "the log is finished", lines[-2:])
        output = game.desktop.read("game.out")
        expect("terminate called" not in output and "XIO" not in output, "nothing printed of an abort",
               output.strip() or "no output")
    return fault


class CuttingProxy(ConnectionProxy):
    """A display of its own in front of the desktop's X server, which every client connection goes through and
    which counts the bytes each carries, both ways. Told to cut connection K after M bytes, it passes that
    connection's first M bytes, then closes every connection there is and turns away every new one, until told
    to forward again.

    Its number is one it holds itself: the abstract socket Xlib tries first for ":N", which no X server can have
    at the same time (Xvfb -displayfd passes over the numbers it cannot take)."""

    def __init__(self, server_display):
        super().__init__("\0/tmp/.X11-unix/X" + server_display.lstrip(":").split(".")[0])
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        for number in range(1000 + os.getpid() % 1000, 5000):
            try:
                self.listener.bind(f"\0/tmp/.X11-unix/X{number}")
                break
            except OSError:
                continue
        else:
            raise Failure("no free display number for the proxy")
        self.display = f":{number}"
        self.listener.listen(16)
        self.selector.register(self.listener, selectors.EVENT_READ)
        self.start()

    def forward(self, cut=None):
        """From the next connection on: new counts, and with cut = (K, M) connection K (0 the first to come)
        cut after its first M bytes."""
        with self.lock:
            self.cut_at = cut
            self.carried = []  # bytes each connection has carried, in the order they came
            self.closed = []  # whether each has been closed, by either side or by the cut
            self.cut_done = False

    def accept(self):
        client, _ = self.listener.accept()
        if self.cut_done:
            client.close()
            return
        server = self.connect_server()
        number = len(self.carried)
        self.carried.append(0)
        self.closed.append(False)
        self.selector.register(client, selectors.EVENT_READ, (number, server))
        self.selector.register(server, selectors.EVENT_READ, (number, client))

    def close_pair(self, number, one, other):
        for end in (one, other):
            self.selector.unregister(end)
            end.close()
        self.closed[number] = True

    def pass_on(self, key):
        number, other = key.data
        try:
            data = key.fileobj.recv(65536)
        except OSError:
            data = b""
        if not data:
            self.close_pair(number, key.fileobj, other)
            return
        data, cut = self.cut_bytes(number, data)
        try:
            other.sendall(data)
        except OSError:
            pass
        self.carried[number] += len(data)
        if cut:
            self.cut_done = True
            for each in list(self.selector.get_map().values()):
                if each.data is not None:  # a connection's end, not the listener
                    self.selector.unregister(each.fileobj)
                    each.fileobj.close()
            self.closed = [True] * len(self.closed)

    def counts(self):
        """The bytes each connection carried, whether each is closed, and whether the cut came."""
        with self.lock:
            return list(self.carried), list(self.closed), self.cut_done


def display_cut_during_start(game, fixtures):
    """The connection to the X server lost at any point of the start, through the first frames: in SDL's first
    requests, while it makes the window, on the short connection that reads the X resources, as frames begin.
    A proxy between the game and the X server cuts every connection once one of them has carried N bytes, N
    swept over each connection the start makes, as a run that is not cut shows them. Every cut must end the same
    way: exit code 255, a log that is finished ("Start failed" or "Ended" its last line), nothing of Xlib's own
    printed, and the single-copy lock let go, so that the next copy starts."""
    proxy = CuttingProxy(game.env["DISPLAY"])
    env = dict(game.env, DISPLAY=proxy.display)
    try:
        # A run not cut: the connections the start makes, and what each carried by the first frame.
        game.process = game.desktop.spawn(game.prefix + [game.binary], "game.out", cwd=game.folder, env=env)
        wait_for("the first frame through the proxy", game.log, lambda log: "First frame shown" in log, 30)
        carried, closed, _ = proxy.counts()
        game.process.send_signal(signal.SIGTERM)
        expect(game.wait_exit() == 0, "through the proxy the game runs, and ends with 0", game.process.returncode)
        expect(len(carried) >= 2 and any(closed[1:]),
               "the start makes a connection of SDL's and a short one that is closed again",
               f"{len(carried)} connections carrying {carried} bytes, closed: {closed}")
        frames = carried.index(max(carried))  # the connection that carries the frames
        cuts = []
        for number, count in enumerate(carried):
            if number == frames:
                cuts += [(number, n) for n in (1, count // 4, count // 2, count * 3 // 4, count, count + 2000,
                                               count + 10000)]
            else:
                # Its first byte, the middle, and its last request and reply.
                cuts += [(number, 1), (number, count // 2), (number, max(1, count - 8))]
        for cut in cuts:
            code, where = start_cut(game, proxy, cut, env)
            keep_log("display_cut_during_start", game, each=True)
            expect(code == 255, f"{where}: the game ends with exit code 255 (-1)", f"exit code {code}")
            lines = game.log().rstrip().splitlines()
            last = "Ended" if any(line.endswith(":Started") for line in lines) else "Start failed"
            expect(lines and lines[0].endswith("windowed") and lines[-1].endswith(":" + last),
                   f"{where}: a log of its own, finished", lines[:1] + lines[1:][-3:])
            output = game.desktop.read("game.out")
            expect("X connection" not in output and "XIO" not in output and "terminate called" not in output,
                   f"{where}: nothing printed of Xlib's or of an abort", output.strip() or "no output")
        # The last cut copy let go of the lock as well: a copy after it starts and shows frames.
        os.remove(game.log_path)
        proxy.forward()
        game.process = game.desktop.spawn(game.prefix + [game.binary], "game.out", cwd=game.folder, env=env)
        wait_for("the first frame after the cuts", game.log, lambda log: "First frame shown" in log, 30)
        game.process.send_signal(signal.SIGTERM)
        expect(game.wait_exit() == 0, "a copy started after them runs, and ends with 0", game.process.returncode)
    finally:
        if game.process and game.process.poll() is None:
            game.process.kill()
        proxy.stop()


def work_area_with_nothing_on_the_screen(game, fixtures):
    """Any X client can write the root window's _NET_WORKAREA: one that is empty or lies off the screen counts as
    the whole screen, so that a large scale, whoever asks for it, is still lowered to fit (on 1920 x 1080, 2)
    instead of making a window the screen cannot hold, or none at all."""
    cases = [("0,0,0,0", {"ORUKADEMU_SCALE": "10"}, None, "Scale 10 would make the window 6000 x 4000"),
             ("0,0,0,0", {"ORUKADEMU_SCALE": "1000"}, None, "Scale 1000 would make the window 600000 x 400000"),
             ("5000,5000,800,600", {"GDK_SCALE": "100"}, None, "Scale 100 would make the window 60000 x 40000"),
             ("0,0,0,0", {}, "Xft.dpi: 9600", "Scale 100 would make the window 60000 x 40000")]
    plain = dict(game.env)
    for work_area, env, resources, asked in cases:
        what = f"_NET_WORKAREA {work_area}, " + (resources or " ".join(f"{k}={v}" for k, v in env.items()))
        run(["xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA", work_area], game.env)
        if resources:
            game.desktop.merge_resources(resources)
        game.env = dict(plain, **env)
        game.start()
        size = client_geometry(game.env, game.window)[2:]
        expect(size == (1200, 800), f"{what}: the window at scale 2", f"client area {size[0]} x {size[1]}")
        expect_logged(game, "the whole 1920 x 1080 screen counts instead",
                      asked + ", larger than the screen of 1920 x 1080; lowered to 2")
        close_and_expect_zero(game)


work_area_with_nothing_on_the_screen.desktop = {"screen": SCALED_SCREEN}


def eight_bit_display(game, fixtures):
    """An 8-bit PseudoColor display, whose pixels are indices into a colour map: neither SDL's window surface nor
    a renderer takes it, so the start fails with -1, and the log says why."""
    result = subprocess.run(game.prefix + [game.binary], cwd=game.folder, env=game.env, capture_output=True,
                            timeout=30)
    expect(result.returncode == 255, "on an 8-bit display it ends with -1", f"exit code {result.returncode}")
    expect_logged(game, "8-bit PseudoColor", "Start failed")
    lines = game.log().rstrip().splitlines()
    expect(lines[-1].endswith(":Start failed") and "8-bit PseudoColor" in lines[-2],
           "the reason is the last thing before the end", lines[-3:])


eight_bit_display.desktop = {"depth": 8}


def sound_device_lost(game, fixtures):
    """The sound device fails while the music plays (SDL's disk driver writing to a full device): the game
    goes on silently and says so."""
    game.env.update(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE="/dev/full")
    game.start()
    wait_still_rising(game, wait_scrolling(game), "with the sound device gone")
    wait_for("the log line", game.log, lambda log: "The sound device went away" in log, 10)
    expect_logged(game, "The sound device went away")
    close_and_expect_zero(game)


def fd_count(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


# Folders whose files libraries open, read and close again while the game runs: fontconfig's configuration
# (read on the font's own thread from the end of the start on, so at any moment of the scroll-in), Xlib's locale
# tables, /proc (read by the sanitizers).
PASSING_READS = ("/etc/", "/usr/share/", "/proc/")


def game_fd_count(pid, files_only=False):
    """The game's open files, leaving out those that a library is reading through at this moment; with
    files_only, only files by their paths (under Wine, whose pipes, sockets and event descriptors come and go
    with its threads, one more or fewer at any moment)."""
    count = 0
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except FileNotFoundError:
            continue  # closed while we looked
        count += not target.startswith(PASSING_READS) and (target.startswith("/") or not files_only)
    return count


def start_and_close_50_times(game, fixtures):
    """Fifty starts and closes in a row: each one works, and nothing is left open by the game or in the
    X server."""
    xvfb = game.desktop.processes[0].pid
    baseline = None
    game_fds, server_fds = [], []
    for attempt in range(50):
        game.start()
        wait_scrolling(game)
        game_fds.append(game_fd_count(game.process.pid, files_only=bool(game.desktop.wine_prefix)))
        close_and_expect_zero(game)
        wait_for("the X server to let go of the game", lambda: fd_count(xvfb),
                 lambda count: baseline is None or count <= baseline, 10)
        server_fds.append(fd_count(xvfb))
        if baseline is None:
            baseline = server_fds[0]
    expect(max(game_fds) == min(game_fds), "the game opens as many files every time", game_fds)
    expect(max(server_fds) <= baseline, "the X server holds no more files than after the first close",
           server_fds)


FAULTS = {
    "no_display": no_display,
    "audio_cannot_start": audio_cannot_start,
    "audio_device_cannot_open": audio_device_cannot_open,
    "log_through_a_link": log_through_a_link,
    "log_is_a_folder": log_is_a_folder,
    "log_folder_not_writable": log_folder_not_writable,
    "killed_then_restarted": killed_then_restarted,
    "sigterm": ended_by_signal(signal.SIGTERM, "Closed by a quit request"),
    "sigint": ended_by_signal(signal.SIGINT, "Closed by a quit request"),
    "start_and_close_50_times": start_and_close_50_times,
    "no_threads": no_threads,
    "standard_streams_closed": standard_streams_closed,
    "two_displays_one_folder": two_displays_one_folder,
    "nine_copies_log_folder_on_nfs": nine_copies_log_folder_on_nfs,
    "folder_locked_by_another_user": folder_locked_by_another_user,
    "single_copy_folder_taken": single_copy_folder_taken,
    "runtime_folder_removed": runtime_folder_removed,
    "display_lost_scrolling_in": display_lost("scrolling_in"),
    "display_lost_at_the_prompt": display_lost("at_the_prompt"),
    "display_lost_minimised": display_lost("minimised"),
    "display_cut_during_start": display_cut_during_start,
    "work_area_with_nothing_on_the_screen": work_area_with_nothing_on_the_screen,
    "eight_bit_display": eight_bit_display,
    "sound_device_lost": sound_device_lost,
}
for name, (make, reason) in ASSET_FAULTS.items():
    FAULTS[name] = lambda game, fixtures, make=make, reason=reason: asset_fault(game, fixtures, make, reason)

# The faults that apply to the Windows build under Wine: the asset files (a FIFO is no file Windows has), the
# log's file, a copy killed whose single-copy mutex must be let go, and starts in a row (as many: Wine starts
# the game in about a second). Not the signals, which Windows has not; not the display going away, two
# displays, the standard streams or the process limit, which are X's and POSIX's; the sound device is SDL's
# here, and player_test.py's no_sound_device is the Windows build's.
WINDOWS_FAULTS = {name: FAULTS[name] for name in ("empty_assets", "damaged_assets", "huge_header_picture",
                                                  "folders_for_assets", "log_through_a_link", "log_is_a_folder",
                                                  "killed_then_restarted", "start_and_close_50_times")}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    for option in ("--game", "--assets", "--close-helper", "--fixtures", "--wine-template", "--nfs-flock-rule"):
        parser.add_argument(option)
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--windows", action="store_true", help="with --list: the faults for the Windows build")
    parser.add_argument("fault", nargs="?")
    arguments = parser.parse_args()
    if arguments.list:
        print("\n".join(WINDOWS_FAULTS if arguments.windows else FAULTS))
        return 0
    faults = WINDOWS_FAULTS if arguments.wine_template else FAULTS
    global NFS_FLOCK_RULE
    NFS_FLOCK_RULE = arguments.nfs_flock_rule and os.path.abspath(arguments.nfs_flock_rule)
    if arguments.fault not in faults:
        parser.error(f"give one of: {', '.join(faults)}")
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    work = tempfile.mkdtemp(prefix=f"fault-{arguments.fault}-")
    os.chmod(work, 0o755)
    # A fault that needs a display of another kind says so.
    desktop = make_desktop(work, arguments.wine_template, **getattr(faults[arguments.fault], "desktop", {}))

    def body(games):
        desktop.start()
        games.append(desktop.new_game(os.path.abspath(arguments.game), os.path.abspath(arguments.close_helper),
                                      os.path.abspath(arguments.assets)))
        faults[arguments.fault](games[0], os.path.abspath(arguments.fixtures))
    return run_desktop_case("fault", arguments.fault, desktop, body)


if __name__ == "__main__":
    sys.exit(main())
