"""What the Wayland desktops of the end-to-end cases (sway, KWin, mutter) share: the user the compositor, the game
and every client of the case run as, with a home and runtime folder of the case's own (CaseSession); a helper
process that moves and presses the pointer, told a line at a time ("ready" once it is, "ok" after each line);
and the end of a process group that a desktop's session leaves behind.

As root, the case's user is nobody or a user id of no account, the case's own (from its process id), through
setpriv; nothing is added to the system's users.
"""
import os
import pwd
import shutil
import signal
import subprocess
import time

from harness import Failure, Processes


def unused_user_id(base):
    """A user id of no account, which no other process has: this test's own, from its process id."""
    uid = base + os.getpid()
    try:
        pwd.getpwuid(uid)
    except KeyError:
        return uid
    raise Failure(f"user id {uid} has an account")


class CaseSession(Processes):
    """A desktop's processes, run as the case's user (as root, nobody where `nobody_as_root`, else a user id of
    no account), with a home and runtime folder in the work folder; the pointer a helper process of the
    desktop's kind."""

    POINTER_NAME = "the pointer helper"  # what a failure calls it
    POINTER_LOG = "pointer.log"  # its output, which a failure shows

    def __init__(self, work, nobody_as_root):
        super().__init__(work)
        self.wine_prefix = None
        self.x_display = None
        self.pointer = None
        self.as_root = os.geteuid() == 0
        if not self.as_root:
            self.uid = os.geteuid()
        else:
            self.uid = pwd.getpwnam("nobody").pw_uid if nobody_as_root else unused_user_id(3200000)
        try:
            self.gid = pwd.getpwuid(self.uid).pw_gid
        except KeyError:
            self.gid = self.uid
        self.prefix = (["setpriv", f"--reuid={self.uid}", f"--regid={self.gid}", "--clear-groups"]
                       if self.as_root else [])
        os.chmod(work, 0o755)
        runtime, home = os.path.join(work, "runtime"), os.path.join(work, "home")
        os.mkdir(runtime, 0o700)
        os.mkdir(home, 0o700)
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "XDG_RUNTIME_DIR": runtime,
                    "LC_ALL": "C.UTF-8"}
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                self.env[name] = os.environ[name]

    def chown(self, path):
        if not self.as_root:
            return
        for root, folders, files in os.walk(path):
            for name in [root] + [os.path.join(root, entry) for entry in folders + files]:
                os.lchown(name, self.uid, self.gid)

    def copy_program(self, path):
        """A copy of a program that the case's user may run (the build tree may be closed to others), without
        the file capabilities of the original (a copy keeps no extended attributes)."""
        copy = os.path.join(self.work, os.path.basename(path))
        shutil.copyfile(path, copy)
        os.chmod(copy, 0o755)
        return copy

    def spawn(self, command, log_name, **options):
        return super().spawn(command, log_name, options.pop("env", self.env), **options)

    def start_pointer(self, helper):
        """The pointer helper, a copy of the program `helper` run as the case's user, once it says it is ready."""
        self.pointer = self.spawn(self.prefix + [self.copy_program(helper)], self.POINTER_LOG,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.read_answer("ready")

    def read_answer(self, wanted, told=None):
        line = self.pointer.stdout.readline().decode().strip()
        if line != wanted:
            raise Failure(f"{self.POINTER_NAME} answered {line!r} for {wanted!r}"
                          + (f" to {told!r}" if told else "") + f": {self.read(self.POINTER_LOG)}")

    def tell_pointer(self, command):
        """A line to the pointer helper, done once it answers "ok"."""
        self.pointer.stdin.write((command + "\n").encode())
        self.pointer.stdin.flush()
        self.read_answer("ok", command)

    def second_copy_names(self, game):
        """The names that lead a second copy to the compositor's socket: its name bare or as a path, or another
        name linked to it (ln -s wayland-1 wayland-0)."""
        runtime, name = game.env["XDG_RUNTIME_DIR"], game.env["WAYLAND_DISPLAY"]
        linked = name + "-linked"
        os.symlink(name, os.path.join(runtime, linked))
        self.chown(runtime)
        return [(f"with WAYLAND_DISPLAY={spelling}", dict(game.env, WAYLAND_DISPLAY=spelling))
                for spelling in (name, os.path.join(runtime, name), linked)]

    def stop(self):
        if self.pointer and self.pointer.poll() is None:
            self.pointer.stdin.close()
        super().stop()


def group_members(group):
    """The processes of a process group that still run (not those ended and not yet reaped)."""
    found = []
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open(f"/proc/{name}/stat") as file:
                    fields = file.read().rpartition(")")[2].split()
            except OSError:
                continue
            if int(fields[2]) == group and fields[0] != "Z":
                found.append(int(name))
    return found


def end_group(group, seconds=5):
    """Every process of the process group ended: asked to, then killed where any is left after `seconds`."""
    for number in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(group, number)
        except ProcessLookupError:
            return
        deadline = time.monotonic() + seconds
        while group_members(group) and time.monotonic() < deadline:
            time.sleep(0.05)
        if not group_members(group):
            return
    print(f"process group {group} still has {group_members(group)} after SIGKILL", flush=True)
