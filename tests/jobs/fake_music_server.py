#!/usr/bin/env python3
"""A stand-in for the song server, for tests: Python standard library only, its own codec.

    fake_music_server.py [--http] [--chunked] [--script FILE] [--record FILE]

Listens on 127.0.0.1 on a free port and prints the port on the first line of its output.

Direct mode (default): reads each request unframed, finding its end by parsing it by class
name, answers with a 4-byte big-endian length in front and keeps the connection open.
HTTP mode (--http): one request per connection, "GET ...?[LOG=1&]REQUEST=<base64> HTTP/1.x";
the answer goes back as base64 of the length word and the answer (--chunked: as one chunk
of a chunked reply); the connection then closes.

--script FILE: a JSON list, one entry per request in order (the last one repeats); without
it every request gets the default answer. Entry keys:
  "answer": "default" | "error" | "song" | "artist" | "other"
  "text": the ErrorResponse text; "version": the SongResponse version (default 3)
  "results": SongResponse results [{"version": 2, "id": N, "flags": F, "value": V}, ...]
  "artists": ArtistResponse answers [{"number": N, "type": T, "profile": V or null,
             "samples": S}, ...]
  "fault": "close" (close before answering) | "hugelength" (length ffffffff, then silence)
           | "truncate" (answer cut by "cut" bytes) | "slow" (wait "seconds" first)
--record FILE: each parsed request is appended as one JSON line.
"""

import argparse
import base64
import json
import socket
import struct
import sys
import threading
import time

SONG_REQUEST = "music.cpp.server.SongRequest"
ARTIST_REQUEST = "music.cpp.server.ArtistRequest"


class Reader:
    """Big-endian reads over a byte source that may be a socket (read exactly or fail)."""

    def __init__(self, take):
        self.take = take

    def exact(self, n):
        data = self.take(n)
        if len(data) != n:
            raise EOFError("short request")
        return data

    def byte(self):
        return self.exact(1)[0]

    def short(self):
        return struct.unpack(">h", self.exact(2))[0]

    def int(self):
        return struct.unpack(">i", self.exact(4))[0]

    def long(self):
        return struct.unpack(">q", self.exact(8))[0]

    def utf(self):
        n = struct.unpack(">H", self.exact(2))[0]
        return decode_modified_utf8(self.exact(n))


def decode_modified_utf8(data):
    units = []
    i = 0
    while i < len(data):
        a = data[i]
        if a < 0x80:
            units.append(a)
            i += 1
        elif a & 0xE0 == 0xC0:
            units.append(((a & 0x1F) << 6) | (data[i + 1] & 0x3F))
            i += 2
        else:
            units.append(((a & 0x0F) << 12) | ((data[i + 1] & 0x3F) << 6) | (data[i + 2] & 0x3F))
            i += 3
    raw = b"".join(struct.pack(">H", u) for u in units)
    return raw.decode("utf-16-be", errors="surrogatepass")


def encode_modified_utf8(text):
    raw = text.encode("utf-16-be", errors="surrogatepass")
    out = bytearray()
    for i in range(0, len(raw), 2):
        u = (raw[i] << 8) | raw[i + 1]
        if 1 <= u < 0x80:
            out.append(u)
        elif u < 0x800:
            out += bytes([0xC0 | (u >> 6), 0x80 | (u & 0x3F)])
        else:
            out += bytes([0xE0 | (u >> 12), 0x80 | ((u >> 6) & 0x3F), 0x80 | (u & 0x3F)])
    return struct.pack(">H", len(out)) + bytes(out)


def read_request(reader):
    name = reader.utf()
    request = {"class": name, "version": reader.byte(), "reserved": reader.int()}
    if name == SONG_REQUEST:
        request["client"] = [reader.int(), reader.int()]
        request["number"] = reader.long()
        request["text"] = reader.utf()
        songs = []
        for _ in range(reader.int()):
            song = {"version": reader.byte(), "track": reader.short(), "title": reader.utf(),
                    "artist": reader.utf(), "album": reader.utf(), "genre": reader.utf(),
                    "seconds": reader.int()}
            if reader.byte():
                song["print"] = reader.exact(565).hex()
            if reader.byte():
                song["values"] = [reader.short() for _ in range(35)]
            songs.append(song)
        request["songs"] = songs
    elif name == ARTIST_REQUEST:
        request["text"] = reader.utf()
        request["names"] = [reader.utf() for _ in range(reader.int())]
    else:
        raise ValueError("unknown request " + name)
    return request


def song_response(results, version=3):
    out = encode_modified_utf8("music.cpp.server.SongResponse") + bytes([version])
    if version >= 2:
        out += struct.pack(">q", 0)
    out += struct.pack(">i", len(results))
    for r in results:
        v = r.get("version", 2)
        out += bytes([v])
        if v == 2:
            out += struct.pack(">i", r.get("id", 0))
        flags = r.get("flags", 0)
        out += struct.pack(">i", flags)
        if flags & 2:
            out += struct.pack(">35h", *([r.get("value", 0)] * 35))
    return out


def artist_response(answers):
    out = encode_modified_utf8("music.cpp.server.ArtistResponse") + bytes([1])
    out += struct.pack(">i", len(answers))
    for a in answers:
        out += struct.pack(">ii", a.get("number", 0), a.get("type", 0))
        profile = a.get("profile")
        out += bytes([0 if profile is None else 1])
        if profile is not None:
            out += struct.pack(">35d", *([float(profile)] * 35)) + struct.pack(">i", a.get("samples", 0))
    return out


def error_response(text):
    return (encode_modified_utf8("music.cpp.server.ErrorResponse") + bytes([1, 0]) +
            encode_modified_utf8(text) + struct.pack(">q", 0))


def default_answer(request):
    if request["class"] == SONG_REQUEST:
        return song_response([{"id": 1000 + i, "flags": 3, "value": i + 1}
                              for i in range(len(request["songs"]))])
    return artist_response([{"number": 500 + i, "type": 10, "profile": 0.5, "samples": 7}
                            for i in range(len(request["names"]))])


def make_answer(entry, request):
    kind = entry.get("answer", "default")
    if kind == "error":
        return error_response(entry.get("text", "error"))
    if kind == "song":
        return song_response(entry.get("results", []), entry.get("version", 3))
    if kind == "artist":
        return artist_response(entry.get("artists", []))
    if kind == "other":
        return encode_modified_utf8("music.cpp.server.SomethingElse") + bytes([1])
    return default_answer(request)


class Server:
    def __init__(self, args):
        self.args = args
        self.script = json.load(open(args.script)) if args.script else []
        self.count = 0
        self.lock = threading.Lock()

    def next_entry(self, request):
        with self.lock:
            if self.args.record:
                with open(self.args.record, "a") as f:
                    f.write(json.dumps(request) + "\n")
            entry = {}
            if self.script:
                entry = self.script[min(self.count, len(self.script) - 1)]
            self.count += 1
            return entry

    def body(self, entry, request):
        """The framed answer bytes, or None to close without answering."""
        fault = entry.get("fault")
        if fault == "slow":
            time.sleep(float(entry.get("seconds", 1)))
        if fault == "close":
            return None
        if fault == "hugelength":
            return b"\xff\xff\xff\xff"
        answer = make_answer(entry, request)
        framed = struct.pack(">I", len(answer)) + answer
        if fault == "truncate":
            framed = struct.pack(">I", len(answer)) + answer[:max(0, len(answer) - entry.get("cut", 5))]
        return framed

    def direct(self, conn):
        pending = bytearray()

        def take(n):
            while len(pending) < n:
                chunk = conn.recv(65536)
                if not chunk:
                    break
                pending.extend(chunk)
            data = bytes(pending[:n])
            del pending[:n]
            return data

        reader = Reader(take)
        while True:
            try:
                request = read_request(reader)
            except (EOFError, ValueError, OSError):
                return
            entry = self.next_entry(request)
            framed = self.body(entry, request)
            if framed is None:
                return
            conn.sendall(framed)
            if entry.get("fault") in ("hugelength", "truncate"):
                while conn.recv(65536):
                    pass
                return

    def http(self, conn):
        data = b""
        while b"\r\n\r\n" not in data and len(data) < (1 << 24):
            chunk = conn.recv(65536)
            if not chunk:
                return
            data += chunk
        line = data.split(b"\r\n", 1)[0].decode("latin-1")
        query = line.split(" ")[1].split("?", 1)[1] if "?" in line else ""
        encoded = ""
        for part in query.split("&"):
            if part.startswith("REQUEST="):
                encoded = part[len("REQUEST="):]
        message = base64.b64decode(encoded)
        pos = [0]

        def take(n):
            chunk = message[pos[0]:pos[0] + n]
            pos[0] += n
            return chunk

        try:
            request = read_request(Reader(take))
        except (EOFError, ValueError):
            conn.sendall(b"HTTP/1.0 400 Bad Request\r\n\r\n")
            return
        request["log"] = query.startswith("LOG=1&")
        entry = self.next_entry(request)
        framed = self.body(entry, request)
        if framed is None:
            return
        text = base64.b64encode(framed)
        if self.args.chunked:
            reply = (b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
                     b"%x\r\n" % len(text) + text + b"\r\n0\r\n\r\n")
        else:
            reply = b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + text
        conn.sendall(reply)

    def serve(self, conn):
        with conn:
            try:
                (self.http if self.args.http else self.direct)(conn)
            except OSError:
                pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--http", action="store_true")
    parser.add_argument("--chunked", action="store_true")
    parser.add_argument("--script")
    parser.add_argument("--record")
    args = parser.parse_args()
    server = Server(args)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    print(listener.getsockname()[1], flush=True)
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=server.serve, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
