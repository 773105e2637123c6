#!/usr/bin/env python3
"""Runs a Windows test program that needs a window under Wine on a desktop of its own: Xvfb and openbox, and a
copy of the Wine prefix (so a wineserver of its own), as the player cases have. Its exit code is the program's.

Usage: run_on_desktop.py PREFIX_TEMPLATE PROGRAM [ARGUMENTS...]
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "end_to_end"))
from harness import Failure  # noqa: E402
from wine_desktop import WineDesktop  # noqa: E402


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    template, program, *arguments = sys.argv[1:]
    # Stopped from outside (ctest's timeout), the display and the wineserver are ended all the same.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    work = tempfile.mkdtemp(prefix="windows-desktop-")
    desktop = WineDesktop(work, os.path.abspath(template))
    try:
        desktop.start()
        return subprocess.run(["wine", os.path.abspath(program), *arguments], env=desktop.env, cwd=work,
                              timeout=120).returncode
    except (Failure, subprocess.TimeoutExpired) as failure:
        print(f"FAILED: {failure}", flush=True)
        return 1
    finally:
        desktop.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
