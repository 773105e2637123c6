#!/usr/bin/env python3
"""Checks a Windows program's resources as Explorer reads them: its first icon group (16, 24, 32, 48 and
256 px, each picture there), the version information (the version given, the product and file names, the
description and the copyright line) and the manifest (Windows 10 and 11 as supported systems, per-monitor DPI
awareness v2). Reads the PE file's resource directory itself; prints the listing.
Usage: check_resources.py PROGRAM.exe VERSION COPYRIGHT"""
import struct
import sys

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
WINDOWS_10_AND_11 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"


def read_resources(data):
    """{type: {id: bytes}} from the .rsrc section, the first language of each."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[pe:pe + 4] == b"PE\0\0", "not a PE file"
    sections, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    optional = pe + 24
    assert struct.unpack_from("<H", data, optional)[0] == 0x20B, "not a 64-bit program"
    resource_rva = struct.unpack_from("<I", data, optional + 112 + 2 * 8)[0]  # data directory 2
    if resource_rva == 0:
        return {}
    table = optional + optional_size
    spans = []
    for index in range(sections):
        _, virtual_size, rva, raw_size, raw_offset = struct.unpack_from("<8sIIII", data, table + 40 * index)
        spans.append((rva, max(virtual_size, raw_size), raw_offset))

    def offset(rva):
        for start, size, raw in spans:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError("RVA %#x is in no section" % rva)

    base = offset(resource_rva)

    def entries(directory):
        named, numbered = struct.unpack_from("<HH", data, base + directory + 12)
        for index in range(named + numbered):
            name, target = struct.unpack_from("<II", data, base + directory + 16 + 8 * index)
            yield name, target

    resources = {}
    for kind, kind_dir in entries(0):
        for ident, ident_dir in entries(kind_dir & 0x7FFFFFFF):
            _, leaf = next(entries(ident_dir & 0x7FFFFFFF))
            rva, size = struct.unpack_from("<II", data, base + leaf)
            resources.setdefault(kind, {})[ident] = data[offset(rva):offset(rva) + size]
    return resources


def version_strings(block):
    """The StringFileInfo values of a VS_VERSIONINFO block: {name: value}."""
    text = block.decode("utf-16-le", errors="replace")
    values = {}
    for name in ("CompanyName", "FileDescription", "FileVersion", "InternalName", "LegalCopyright",
                 "OriginalFilename", "ProductName", "ProductVersion"):
        at = text.find(name + "\0")
        if at >= 0:
            rest = text[at + len(name) + 1:].lstrip("\0")
            values[name] = rest.split("\0", 1)[0]
    return values


def main():
    program, version, copyright_line = sys.argv[1:4]
    with open(program, "rb") as file:
        resources = read_resources(file.read())
    failures = []
    groups = resources.get(RT_GROUP_ICON, {})
    if not groups:
        failures.append("no icon group")
    else:
        group = groups[min(groups)]
        count = struct.unpack_from("<HHH", group, 0)[2]
        sizes = []
        for index in range(count):
            width, height, _, _, _, _, size, ident = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * index)
            width, height = width or 256, height or 256
            sizes.append(width)
            picture = resources.get(RT_ICON, {}).get(ident)
            if width != height or picture is None or len(picture) != size:
                failures.append("icon %d (%d x %d) is missing or not square" % (ident, width, height))
        print("Icon group %d: %s px" % (min(groups), ", ".join(map(str, sizes))))
        if sorted(sizes) != [16, 24, 32, 48, 256]:
            failures.append("the icon's sizes are %s, not 16, 24, 32, 48 and 256" % sizes)
    versions = resources.get(RT_VERSION, {})
    strings = version_strings(versions[min(versions)]) if versions else {}
    for name, value in sorted(strings.items()):
        print("Version %s: %s" % (name, value))
    wanted = {"FileVersion": version, "ProductVersion": version, "ProductName": "Orukademu",
              "OriginalFilename": "orukademu.exe", "LegalCopyright": copyright_line}
    for name, value in wanted.items():
        if strings.get(name) != value:
            failures.append("version %s is %r, not %r" % (name, strings.get(name), value))
    if "オルカデム" not in strings.get("FileDescription", ""):
        failures.append("the description does not name the game")
    if versions:
        fixed = versions[min(versions)]
        at = fixed.find(struct.pack("<I", 0xFEEF04BD))
        major_minor, patch = struct.unpack_from("<II", fixed, at + 8) if at >= 0 else (0, 0)
        numbers = "%d.%d.%d" % (major_minor >> 16, major_minor & 0xFFFF, patch >> 16)
        print("Version numbers: %s" % numbers)
        if numbers != version:
            failures.append("the fixed file version is %s, not %s" % (numbers, version))
    manifest = resources.get(RT_MANIFEST, {}).get(1, b"").decode("utf-8", errors="replace")
    print("Manifest: %d bytes" % len(manifest))
    if WINDOWS_10_AND_11 not in manifest:
        failures.append("the manifest does not name Windows 10 and 11 as supported")
    awareness = [line.strip() for line in manifest.splitlines() if "<dpiAware" in line]
    for line in awareness:
        print("Manifest: " + line)
    if not any("PerMonitorV2" in line for line in awareness):
        failures.append("the manifest does not declare per-monitor DPI awareness (v2)")
    for failure in failures:
        print("error: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
