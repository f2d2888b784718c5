#!/usr/bin/env python3
"""A straightforward Python program of the same rules as tolvark.

Reads cmds.txt in the current directory a line at a time (at most 399
bytes a read), prints the progress line for every read, and writes one
258-byte record per non-empty line to cmds.dat. The benchmarks run it as
a peer: what the same work costs written the plain way in a scripting
language. It has no screen to clear and no DOS underneath.
"""
import struct
import sys

ESCAPES = {0x72: b"\r", 0x61: b"\a", 0x6E: b"\r\n", 0x5C: b"\\"}


def translate(line):
    """The record's text for one read, or None for an empty line."""
    for stop in (b"\r", b"\n", b"\0"):
        at = line.find(stop)
        if at >= 0:
            line = line[:at]
    if not line:
        return None
    if b"\\" not in line:
        return line.replace(b"_", b" ")[:255]
    out = bytearray()
    x, end = 0, len(line)
    while x < end:
        c = line[x]
        if c == 0x5C and x + 1 < end:  # a trailing backslash stays
            x += 1
            out += ESCAPES.get(line[x], bytes((0x5C, line[x])))
        elif c == 0x5F:
            out.append(0x20)
        else:
            out.append(c)
        x += 1
    return bytes(out[:255])


def main():
    out = sys.stdout.buffer
    out.write(b"TOLVARK: Zenthra Language File Compiler, v1.00\n")
    out.write(b"Copyright (C) The Zenthra developers. All rights reserved.\n\n")
    count = 0
    with open("cmds.dat", "wb") as dat:
        try:
            src = open("cmds.txt", "rb")
        except FileNotFoundError:
            return 0
        with src:
            while True:
                line = src.readline(399)
                if not line:
                    break
                count += 1
                out.write(b"Processing Line %3d\r" % count)
                text = translate(line)
                if text is None:
                    continue
                dat.write(struct.pack("<h", len(text) + 1) + text.ljust(256, b"\0"))
    out.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
