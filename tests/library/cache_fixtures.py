#!/usr/bin/env python3
"""Writes library cache files of every version the program reads, straight from the file
layout, so that the loader is tested against bytes its own writer did not make.

    cache_fixtures.py OUTDIR

Each file holds the same small library in the form of its version; the loader's test knows
what each must give. Files: v1.vxlib ... v22.vxlib, v20-nolyrics.vxlib (version 20 without a
lyrics index), v22-device.vxlib (with a device record of type 77) and
v22-unknown-device.vxlib (type 78, which no device kind has).
"""
import os
import struct
import sys


class Out:
    def __init__(self):
        self.data = bytearray()
        self.shared = {}

    def byte(self, v):
        self.data.append(v & 0xFF)

    def boolean(self, v):
        self.byte(1 if v else 0)

    def short(self, v):
        self.data += struct.pack(">H", v & 0xFFFF)

    def int(self, v):
        self.data += struct.pack(">I", v & 0xFFFFFFFF)

    def long(self, v):
        self.data += struct.pack(">Q", v & 0xFFFFFFFFFFFFFFFF)

    def double(self, v):
        self.data += struct.pack(">d", v)

    def utf(self, text):
        # Modified UTF-8 of the UTF-16 code units: 1-127 in one byte, up to 0x7FF in two,
        # the rest (surrogates included) in three; a 16-bit byte count first.
        raw = text.encode("utf-16-be", "surrogatepass")
        body = bytearray()
        for i in range(0, len(raw), 2):
            c = (raw[i] << 8) | raw[i + 1]
            if 1 <= c <= 0x7F:
                body.append(c)
            elif c <= 0x7FF:
                body += bytes([0xC0 | (c >> 6), 0x80 | (c & 0x3F)])
            else:
                body += bytes([0xE0 | (c >> 12), 0x80 | ((c >> 6) & 0x3F), 0x80 | (c & 0x3F)])
        self.short(len(body))
        self.data += body

    def shared_string(self, text):
        if text is None:
            self.int(0)
        elif text in self.shared:
            self.int(self.shared[text])
        else:
            index = len(self.shared) + 1
            self.shared[text] = index
            self.int(index)
            self.utf(text)


def playlist_v5(out):
    out.byte(5)
    out.boolean(True)   # short names
    out.boolean(True)   # loaded
    out.boolean(True)   # extended
    out.boolean(False)  # relative paths
    out.byte(1)
    out.byte(6)
    out.int(42)
    out.utf("Road Trip")
    out.utf("/lists/Road Trip.m3u")
    out.long(1100000000)
    out.int(2)
    out.utf("/music/Beatles/01 Come Together.mp3")
    out.utf("/music/Miles Davis/01 So What.mp3")


def playlist_v2(out):
    out.byte(2)
    out.byte(1)
    out.byte(9)
    out.int(-3)
    out.utf("Old List")
    out.utf("")
    out.long(1000)
    out.int(1)
    out.utf("/music/Beatles/02 Something.mp3")


def filter_v3(out):
    out.byte(3)
    out.boolean(False)  # not on the mix menu
    out.utf("Jazz Only")
    out.boolean(True)
    out.int(1)
    out.int(8)  # Genre
    out.int(2)  # is
    out.utf("Jazz")
    out.utf("")


def filter_v1(out):
    out.byte(1)
    out.boolean(False)  # any rule
    out.int(2)
    out.int(5)  # Year
    out.int(4)  # in the range
    out.utf("1960")
    out.utf("1969")
    out.int(12)  # Filter
    out.int(0)
    out.utf("Jazz Only")
    out.utf("")


def device_record(out, type_id):
    out.byte(1)
    out.int(type_id)
    out.utf("Pocket Player")  # the test device kind's own record


def header(out, v, device_type):
    if v == 22:
        out.boolean(False)  # albums by folder
    if v >= 21:
        out.boolean(device_type is not None)
        if device_type is not None:
            device_record(out, device_type)
    if v >= 19:
        out.long(0x100000005)  # reserved number; only its low 32 bits count
    if v >= 15:
        out.boolean(False)  # monitor continuously
    if v >= 14:
        out.boolean(False)  # scan at startup
        out.int(1)
        out.utf("/music")
        if v >= 16:
            out.boolean(True)   # scan
            out.boolean(False)  # monitor
    if v >= 12:
        out.int(2)
        playlist_v5(out)
        playlist_v2(out)
        out.int(2)
        filter_v3(out)
        filter_v1(out)
    if 11 <= v <= 18:
        out.int(12345)  # ignored
    if v >= 9:
        out.int(0)  # exact names
    if v in (6, 7):
        out.boolean(True)
        out.long(7)
        out.boolean(True)  # analysis pending
        out.long(8)
    elif v in (4, 5):
        out.boolean(True)  # analysis pending
        out.long(7)
        out.long(8)
    elif v == 3:
        out.long(7)
        out.long(8)
    elif v == 2:
        out.long(7)


def artist(out, v, name, server):
    out.utf(name)
    if v < 13:
        return
    if not server:
        out.long(0)
        return
    out.long(1100000000)
    out.int(9)   # server id
    out.int(1)   # type
    out.boolean(True)
    for c in range(35):
        out.double(-1000.0 * c)
    out.int(12)


def album(out, v, number, legacy, name):
    out.int(number)
    if v <= 4:
        out.int(legacy)
    out.utf(name)


def lyrics_stats(out):
    out.byte(1)
    out.int(2)
    out.shared_string("so")
    out.shared_string("what")
    for i in range(23):
        out.short(i)


def song(out, v, s):
    if v >= 17:
        out.int(s["server"])
        out.byte(len(s["attributes"]))
        for kind, value in s["attributes"]:
            out.byte(kind)
            if kind in (1, 2, 3, 4, 5, 6):
                out.int(value)
            elif kind == 7:
                lyrics_stats(out)
    if v >= 7:
        out.long(s["added"])
    out.utf(s["title"])
    if v < 17:
        out.boolean(True)  # dropped
    out.short(s["genre"])
    out.int(s["artist"])
    out.shared_string(s["file"])
    out.shared_string(s["folder"])
    out.int(s["legacy_album"] if v <= 4 else s["album"])
    out.short(s["year"])
    out.byte(s["track"])
    if v >= 17:
        out.short(s["seconds"])
        out.short(s["kbps"])
    else:
        out.int(s["seconds"])
    out.long(s["size"])
    out.long(s["modified"])
    if v >= 17:
        out.int(s["flags"])
    else:
        out.short(s["flags"])
    if s["flags"] & 0x8:
        for i in range(280):
            out.short(i * 7 - 900)
        out.data += bytes([200, 150, 90, 12])
    for c in range(35):
        out.short(s["value0"] + c)


SONGS = [
    dict(server=0, attributes=[], added=1100000100, title="Come Together", genre=0, artist=0,
         file="01 Come Together.mp3", folder="/music/Beatles", album=0, legacy_album=100,
         year=1969, track=1, seconds=259, kbps=192, size=5000000, modified=1100000000,
         flags=0x0B, value0=-2000),
    dict(server=0, attributes=[], added=1100000200, title="Something", genre=0, artist=1,
         file="02 Something.mp3", folder="/music/Beatles", album=0, legacy_album=100,
         year=1969, track=2, seconds=182, kbps=128, size=3000000, modified=1100000001,
         flags=0x06, value0=0),
    dict(server=77, attributes=[(1, 2), (5, 4), (7, None)], added=1100000300,
         title="So What \u0080", genre=1, artist=2, file="01 So What.mp3",
         folder="/music/Miles Davis", album=1, legacy_album=200, year=1959, track=1,
         seconds=562, kbps=-160, size=9000000, modified=1100000002, flags=0x803, value0=100),
]


def cache(v, lyrics=True, device_type=None):
    out = Out()
    out.byte(v)
    header(out, v, device_type)
    out.int(2)
    out.utf("Rock")
    out.utf("Jazz")
    out.int(3)
    artist(out, v, "The Beatles", False)
    artist(out, v, "Beatles", False)
    artist(out, v, "Miles Davis", True)
    out.int(2)
    album(out, v, 0, 100, "Abbey Road")
    album(out, v, 0, 200, "Kind of Blue")
    out.int(len(SONGS))
    for s in SONGS:
        song(out, v, s)
    if v >= 20:
        out.boolean(lyrics)
        if lyrics:
            out.byte(1)
            out.int(3)
            out.shared_string("so")
            out.int(2)
            out.int(2)   # song 2
            out.int(3)
            out.int(99)  # no such song: dropped
            out.int(1)
            out.shared_string("what")
            out.int(1)
            out.int(2)
            out.int(1)
            out.shared_string("empty")
            out.int(0)   # no entries: dropped
    return bytes(out.data)


def main():
    folder = sys.argv[1]
    files = {"v%d.vxlib" % v: cache(v) for v in range(1, 23)}
    files["v20-nolyrics.vxlib"] = cache(20, lyrics=False)
    files["v22-device.vxlib"] = cache(22, device_type=77)
    files["v22-unknown-device.vxlib"] = cache(22, device_type=78)
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
