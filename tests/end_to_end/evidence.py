"""What a failed end-to-end case saw, kept where the next run cannot touch it: a folder of its own,
BUILD/failed/TEST-YYYYMMDD-HHMMSS-PID/ (TEST the case's ctest name; BUILD the build tree ctest runs the case in,
the nearest folder above the working directory that holds CMakeCache.txt; ORUKADEMU_FAILED_DIR instead of
BUILD/failed if set), never removed or written again by a later run. It holds failure.txt (what failed, and
everything the case printed), the last looks the case took as PNG files, Log.txt, and the output of the game and
of whatever ran beside it (the X server, the window manager, the compositor, Wine, the browser).

A case calls start() first; its screenshots go through look(); on a failure keep() writes the folder and says
where. Nothing is written for a case that passes.
"""
import collections
import os
import shutil
import sys
import time
import zlib

LOOKS_KEPT = 8  # the last screenshots taken before the failure
TEXT_ENDINGS = (".log", ".out", ".txt")  # the files of a case's work folder worth keeping
LARGEST_FILE = 8 << 20

_looks = collections.deque(maxlen=LOOKS_KEPT)  # (seconds since start, what, width, height, RGB bytes)
_printed = []
_started = time.monotonic()
_working_folder = os.getcwd()


class _Tee:
    """The case's standard output, also kept for failure.txt."""

    def __init__(self, stream):
        self.stream = stream

    def write(self, text):
        _printed.append(text)
        return self.stream.write(text)

    def __getattr__(self, name):
        return getattr(self.stream, name)


def start():
    """Keeps a copy of all the case prints from now on."""
    global _started
    _started = time.monotonic()
    if not isinstance(sys.stdout, _Tee):
        sys.stdout = _Tee(sys.stdout)


def look(width, height, rgb, what="look"):
    """A screenshot the case took (8-bit RGB rows), one of the last few kept for a failure."""
    _looks.append((time.monotonic() - _started, what, width, height, bytes(rgb)))


def failed_folder():
    """Where failed cases' folders go: ORUKADEMU_FAILED_DIR, else BUILD/failed for the build tree ctest runs in
    (else failed/ in the working folder)."""
    if os.environ.get("ORUKADEMU_FAILED_DIR"):
        return os.path.abspath(os.environ["ORUKADEMU_FAILED_DIR"])
    folder = _working_folder
    while not os.path.exists(os.path.join(folder, "CMakeCache.txt")):
        if os.path.dirname(folder) == folder:
            return os.path.join(_working_folder, "failed")
        folder = os.path.dirname(folder)
    return os.path.join(folder, "failed")


def make_folder(case):
    """A new folder for this failure, never one that exists."""
    parent = failed_folder()
    os.makedirs(parent, exist_ok=True)
    name = f"{case}-{time.strftime('%Y%m%d-%H%M%S')}-{os.getpid()}"
    for attempt in range(100):
        folder = os.path.join(parent, name + (f"-{attempt}" if attempt else ""))
        try:
            os.mkdir(folder)
            return folder
        except FileExistsError:
            continue
    raise OSError(f"no new folder for {name} in {parent}")


def write_png(path, width, height, rgb):
    rows = b"".join(b"\0" + bytes(rgb[y * width * 3:(y + 1) * width * 3]) for y in range(height))

    def chunk(kind, body):
        return (len(body).to_bytes(4, "big") + kind + body
                + (zlib.crc32(kind + body) & 0xFFFFFFFF).to_bytes(4, "big"))
    header = width.to_bytes(4, "big") + height.to_bytes(4, "big") + bytes((8, 2, 0, 0, 0))
    with open(path, "wb") as file:
        file.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 6))
                   + chunk(b"IEND", b""))


def work_files(work):
    """The text files at the top of a case's work folder: the logs of what it started, the game's output."""
    try:
        names = sorted(os.listdir(work))
    except OSError:
        return []
    return [os.path.join(work, name) for name in names if name.endswith(TEXT_ENDINGS)]


def keep(case, what, files=(), texts=None, pngs=None):
    """Writes the failure's folder: failure.txt with `what` and all the case printed, the looks kept, the files
    (paths; missing ones left out, each under its own name unless given as (path, name)), texts and PNG files
    given as {name: str or bytes}. Prints where, and returns the folder (None if it could not be written)."""
    try:
        folder = make_folder(case)
    except OSError as error:
        print(f"evidence not kept: {error}", flush=True)
        return None
    notes = []
    for index, (at, title, width, height, rgb) in enumerate(_looks):
        name = f"look-{index + 1}-{at:07.2f}s-{title}.png".replace("/", "_")
        try:
            write_png(os.path.join(folder, name), width, height, rgb)
        except (OSError, ValueError) as error:
            notes.append(f"{name} not written: {error}")
    for entry in files:
        path, name = entry if isinstance(entry, tuple) else (entry, os.path.basename(entry))
        try:
            if os.path.getsize(path) > LARGEST_FILE:
                with open(path, "rb") as source:
                    source.seek(-LARGEST_FILE, os.SEEK_END)
                    data = source.read()
                with open(os.path.join(folder, name), "wb") as target:
                    target.write(data)
                notes.append(f"{name}: its last {LARGEST_FILE} bytes")
            else:
                shutil.copyfile(path, os.path.join(folder, name))
        except OSError as error:
            notes.append(f"{name} not kept: {error}")
    for name, content in {**(texts or {}), **(pngs or {})}.items():
        with open(os.path.join(folder, name), "wb") as file:
            file.write(content.encode("utf-8", errors="replace") if isinstance(content, str) else content)
    with open(os.path.join(folder, "failure.txt"), "w", encoding="utf-8", errors="replace") as file:
        file.write(f"{case} failed {time.monotonic() - _started:.2f} s after it started, at "
                   f"{time.strftime('%Y-%m-%d %H:%M:%S %Z')}:\n{what}\n")
        file.writelines(f"{note}\n" for note in notes)
        file.write("\nEverything the case printed:\n" + "".join(_printed))
    print(f"evidence kept in {folder}", flush=True)
    return folder
