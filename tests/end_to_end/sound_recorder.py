#!/usr/bin/env python3
"""The Windows build's sound clock under Wine: what the game hands ALSA's file plugin, read from a FIFO and
appended to the recording, which is the player cases' clock. While nothing sounds the game stops its stream, and
after a while closes it, and nothing comes; once sound has come and then nothing for a quarter of a second, the
recording goes on in silence at the wall clock's pace from where the sound stopped, so that its length still
tells the time, through any number of writers closing and opening again (the game's stream released and opened
anew, or Wine opening the device only to look at it). The recorder holds the FIFO open for writing itself, so
that a writer never waits for a reader and the reader never sees an end.
Usage: sound_recorder.py FIFO RECORDING
"""
import os
import select
import sys
import time

BYTES_PER_SECOND = 44100 * 4  # signed 16-bit stereo at 44.1 kHz
FRAME_BYTES = 4
QUIET = 0.25  # seconds with nothing after sound has come before silence is filled in
TICK = 0.02


def main(fifo, recording):
    fd = os.open(fifo, os.O_RDWR)  # on Linux a FIFO opened for both never blocks the opening
    with open(recording, "ab", buffering=0) as out:
        written = 0
        sounding = False  # sound has come
        last_time, last_written = 0.0, 0  # when it last sent any, and the recording's length then

        def fill(now):
            nonlocal written
            if sounding and now - last_time > QUIET:
                due = last_written + int((now - last_time) * BYTES_PER_SECOND) // FRAME_BYTES * FRAME_BYTES
                if due > written:
                    out.write(bytes(due - written))
                    written = due

        while True:
            ready, _, _ = select.select([fd], [], [], TICK)
            now = time.monotonic()
            if not ready:
                fill(now)
                continue
            data = os.read(fd, 1 << 16)
            fill(now)
            out.write(data)
            written += len(data)
            sounding = True
            last_time, last_written = now, written


if __name__ == "__main__":
    main(*sys.argv[1:3])
