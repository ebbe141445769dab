#!/usr/bin/env python3
"""The user's preferences file read field by field, independently of the program's reader.

    preferences.py HOME     prints fields 1 to 55 as one JSON object, by field number
"""
import json
import os
import struct
import sys


class Reader:
    """Java's DataInputStream, as far as the preferences need it."""

    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, n):
        if self.at + n > len(self.data):
            raise ValueError("the file ends at byte %d" % len(self.data))
        part = self.data[self.at:self.at + n]
        self.at += n
        return part

    def byte(self):
        return self.take(1)[0]

    def boolean(self):
        return self.take(1)[0] != 0

    def int(self):
        return struct.unpack(">i", self.take(4))[0]

    def long(self):
        return struct.unpack(">q", self.take(8))[0]

    def text(self):
        return self.take(struct.unpack(">H", self.take(2))[0])


def preferences_file(home):
    files = [f for f in os.listdir(home) if f.endswith(".vxusr")]
    if len(files) != 1:
        raise ValueError("preferences files: %r" % files)
    return os.path.join(home, files[0])


def preference_fields(home, offsets=None):
    """Fields 1 to 55 of the user's preferences file (version 45), by number; offsets, when
    given, gets where each field starts in the file."""
    r = Reader(open(preferences_file(home), "rb").read())
    fields = {}

    def field(n, read):
        if offsets is not None:
            offsets[n] = r.at
        fields[n] = read()

    field(1, r.byte)
    for n in range(2, 9):
        field(n, r.boolean)
    for n in range(9, 12):
        field(n, lambda: [r.text() for _ in range(r.int())])
    field(12, r.long)
    field(13, r.boolean)
    field(14, r.boolean)
    field(15, r.int)
    for n in range(16, 23):
        field(n, r.boolean)
    field(23, lambda: r.int() & 0xFFFFFFFF)
    field(24, r.boolean)
    field(25, r.int)
    for n in range(26, 30):
        field(n, r.boolean)
    field(30, r.int)
    for n in range(31, 34):
        field(n, r.boolean)
    field(34, r.int)
    field(35, r.long)
    # the music sources: (flag, name, id) each
    field(36, lambda: [(r.boolean(), r.text().decode("utf-8"), r.int()) for _ in range(r.int())])
    field(37, r.int)
    field(38, r.int)
    field(39, r.boolean)
    field(40, r.boolean)
    field(41, r.int)
    field(42, r.int)
    field(43, r.boolean)
    field(44, lambda: r.text().decode("utf-8"))
    field(45, lambda: r.text().decode("utf-8"))
    field(46, r.boolean)
    field(47, r.boolean)
    field(48, lambda: r.text().decode("utf-8"))
    field(49, r.int)
    field(50, r.boolean)
    field(51, lambda: r.text().decode("utf-8"))
    field(52, r.boolean)
    field(53, lambda: [r.int() for _ in range(4)])
    field(54, r.int)
    field(55, lambda: [r.int() for _ in range(4)])
    return fields


if __name__ == "__main__":
    values = preference_fields(sys.argv[1])
    print(json.dumps({n: v if not isinstance(v, bytes) else v.decode("utf-8", "replace")
                      for n, v in values.items()}, default=lambda v: v.decode("utf-8", "replace")))
