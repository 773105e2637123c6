#!/usr/bin/env python3
"""Writes a copy of a UTF-8 C++ source whose string and character literals hold their text in code page 932,
as gcc's -fexec-charset=CP932 makes them on Linux, for a compiler that has no such option (clang, emcc).

Every byte of a literal's non-ASCII characters is written as a three-digit octal escape: a CP932 character's
trail byte may be 0x5C, which in the copy would read as a backslash, and a hexadecimal escape would swallow the
hex digits after it. Non-ASCII characters in comments become '?' (a trail byte 0x5C at the end of a line
comment would join the next line to it); anywhere else, and in literals with an encoding prefix, they are a
build error. The conversion is glibc's iconv (the iconv program), the one gcc uses.

Usage: cp932_source.py IN.cpp OUT.cpp
"""
import os
import subprocess
import sys


def fail(path, line, message):
    sys.exit(f"{path}:{line}: error: {message}")


def to_cp932(characters, path):
    """Each character's CP932 bytes, through one run of iconv."""
    ordered = sorted(characters)
    result = subprocess.run(["iconv", "-f", "UTF-8", "-t", "CP932"], input="\n".join(ordered).encode("utf-8"),
                            capture_output=True)
    if result.returncode != 0:
        sys.exit(f"{path}: error: iconv cannot write these characters in CP932: {result.stderr.decode().strip()}")
    encoded = result.stdout.split(b"\n")
    return dict(zip(ordered, encoded))


def convert(path, text):
    # First pass: find the literals' characters; second: write the copy.
    pieces = []  # (kind, text, line): kind is "code", "comment" or "literal"
    i, line, n = 0, 1, len(text)
    start, kind = 0, "code"
    while i < n:
        c = text[i]
        if c == "/" and text.startswith("//", i):
            pieces.append(("code", text[start:i], line))
            end = text.find("\n", i)
            end = n if end < 0 else end
            pieces.append(("comment", text[i:end], line))
            i = start = end
            continue
        if c == "/" and text.startswith("/*", i):
            pieces.append(("code", text[start:i], line))
            end = text.find("*/", i + 2)
            if end < 0:
                fail(path, line, "a comment that does not end")
            end += 2
            pieces.append(("comment", text[i:end], line))
            line += text.count("\n", i, end)
            i = start = end
            continue
        if c in "\"'":
            prefix = ""
            j = i
            while j > start and (text[j - 1].isalnum() or text[j - 1] == "_"):
                j -= 1
            prefix = text[j:i]
            if prefix.endswith("R") and c == '"':
                fail(path, line, "raw string literals are not converted")
            pieces.append(("code", text[start:i], line))
            j = i + 1
            while j < n and text[j] != c:
                if text[j] == "\\":
                    j += 1
                if j < n and text[j] == "\n":
                    fail(path, line, "a literal that does not end on its line")
                j += 1
            literal = text[i:j + 1]
            if prefix not in ("", "R") and any(ord(ch) > 127 for ch in literal):
                fail(path, line, f"non-ASCII text in a literal with the prefix {prefix!r}")
            pieces.append(("literal", literal, line))
            i = start = j + 1
            continue
        if c == "\n":
            line += 1
        i += 1
    pieces.append(("code", text[start:], line))

    wanted = {ch for kind, piece, _ in pieces if kind == "literal" for ch in piece if ord(ch) > 127}
    table = to_cp932(wanted, path) if wanted else {}
    out = []
    for kind, piece, at in pieces:
        if kind == "literal":
            out.append("".join("".join(f"\\{byte:03o}" for byte in table[ch]) if ord(ch) > 127 else ch
                               for ch in piece))
        elif kind == "comment":
            out.append("".join("?" if ord(ch) > 127 else ch for ch in piece))
        else:
            for offset, ch in enumerate(piece):
                if ord(ch) > 127:
                    fail(path, at + piece.count("\n", 0, offset), f"non-ASCII character {ch!r} outside a literal")
            out.append(piece)
    return "".join(out)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source, target = sys.argv[1:]
    with open(source, encoding="utf-8") as file:
        text = file.read()
    converted = convert(source, text)
    os.makedirs(os.path.dirname(os.path.abspath(target)), exist_ok=True)
    with open(target, "w", encoding="ascii", newline="\n") as file:
        file.write(f'#line 1 "{source}"\n' + converted)


if __name__ == "__main__":
    main()
