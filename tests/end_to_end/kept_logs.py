"""The game's Log.txt kept, without its times, where ORUKADEMU_KEEP_LOGS names a folder, for
tools/start-log-transcripts.sh to compare between two builds; nothing otherwise. A case keeps its game's last
log as CASE.txt; a case that ends the game many ways (the display cut at each point of the start) keeps each
different log it saw once, as CASE.HASH.txt, so that two runs compare as sets."""
import hashlib
import os
import re

# What changes from run to run in a line: its time since the log opened, the clock's reading at the first
# frame, the number of the case's own X display, how soon the page's audio output started.
TIMES = [(re.compile(r"^\d+:", re.M), ""),
         (re.compile(r"(First frame shown \([a-z ]+ )\d+(\.\d+)? (m?s\))"), r"\1T \3"),
         (re.compile(r"(X server :)\d+"), r"\1N"),
         (re.compile(r"(first buffer asked for )\d+\.\d+( s after)"), r"\1T\2")]


def keep_log(case, game, each=False):
    folder = os.environ.get("ORUKADEMU_KEEP_LOGS")
    if not folder:
        return
    text = game.log() if game is not None else "(no game)"
    for pattern, replacement in TIMES:
        text = pattern.sub(replacement, text)
    name = f"{case}.{hashlib.sha1(text.encode()).hexdigest()[:8]}.txt" if each else f"{case}.txt"
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "w", encoding="utf-8", newline="") as file:
        file.write(text)
