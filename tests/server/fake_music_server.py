#!/usr/bin/env python3
"""A stand-in for the song server, for tests: Python standard library only, its own codec.

    fake_music_server.py [--http] [--chunked] [--script FILE] [--record FILE]

Listens on 127.0.0.1 on a free port and prints the port on the first line of its output.

Direct mode (default): reads each request unframed, finding its end by parsing it by class
name, answers with a 4-byte big-endian length in front and keeps the connection open.
HTTP mode (--http): one request per connection, "GET ...?[LOG=1&]REQUEST=<base64> HTTP/1.x";
the answer goes back as base64 of the length word and the answer (--chunked: as one chunk
of a chunked reply); the connection then closes.

--script FILE: a JSON list, one entry per request in order (the last one repeats); or an
object from request class names (the last part, such as "SongRequest") to such lists, each
followed on its own (for clients that send requests of several kinds at once); without it
every request gets the default answer. Entry keys:
  "answer": "default" | "error" | "song" | "artist" | "update" | "sources" | "albums"
            | "songs" | "metadata" | "other"
  "text": the ErrorResponse text; "version": the SongResponse, UpdateResponse or
          MusicSourceResponse version (defaults 3, 1, 5)
  "results": SongResponse results [{"version": 2, "id": N, "flags": F, "value": V}, ...]
  "artists": ArtistResponse answers [{"number": N, "type": T, "profile": V or null,
             "samples": S}, ...]
  "newest", "notes": the UpdateResponse's version text and notes
  "sources": MusicSource records [{"version": 1-3, "flag": B, "link": L, "icon": I,
             "id": N, "name": T}, ...]
  "albums": CratefulEntry records [{"title", "artist", "link", "image", "number"}, ...]
  "songs": CratefulSongEntry records [{"title", "play", "number", "artist", "genre",
           "album": an album record or null, "length"}, ...]
  "entries": MetaDataResponse entries [null (absent) or {"version": 1-3, "year", "track",
             "title", "artist", "album", "genre"}, ...]
  "fault": "close" (close before answering) | "hugelength" (length ffffffff, then silence)
           | "truncate" (answer cut by "cut" bytes) | "slow" (wait "seconds" first)
           | "trickle" (the length word, then one byte of the answer every "seconds")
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
UPDATE_REQUEST = "music.cpp.server.UpdateRequest"
SOURCE_REQUEST = "music.cpp.server.MusicSourceRequest"
CRATEFUL_REQUEST = "music.cpp.server.CratefulRequest"
METADATA_REQUEST = "music.cpp.server.MetaDataRequest"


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


def read_song_record(reader):
    song = {"version": reader.byte(), "track": reader.short(), "title": reader.utf(),
            "artist": reader.utf(), "album": reader.utf(), "genre": reader.utf(),
            "seconds": reader.int()}
    if reader.byte():
        song["print"] = reader.exact(565).hex()
    if reader.byte():
        song["values"] = [reader.short() for _ in range(35)]
    return song


def read_profile(reader):
    return {"version": reader.byte(), "samples": reader.int(),
            "values": list(struct.unpack(">35d", reader.exact(280)))}


def read_seed(reader):
    kind = reader.byte()
    seed = {"type": kind}
    if kind == 1:
        seed["text"] = reader.utf()
    elif kind in (2, 4):
        seed["profile"] = read_profile(reader)
    elif kind == 3:
        seed["texts"] = [reader.utf(), reader.utf()]
    elif kind == 5:
        seed["texts"] = [reader.utf(), reader.utf()]
        seed["count"] = reader.int()
    elif kind == 6:
        seed["values"] = list(struct.unpack(">35h", reader.exact(70)))
        if reader.byte():
            seed["profile"] = read_profile(reader)
    else:
        raise ValueError("unknown seed %d" % kind)
    return seed


def read_request(reader):
    name = reader.utf()
    request = {"class": name, "version": reader.byte(), "reserved": reader.int()}
    if name == SONG_REQUEST:
        request["client"] = [reader.int(), reader.int()]
        request["number"] = reader.long()
        request["text"] = reader.utf()
        request["songs"] = [read_song_record(reader) for _ in range(reader.int())]
    elif name == ARTIST_REQUEST:
        request["text"] = reader.utf()
        request["names"] = [reader.utf() for _ in range(reader.int())]
    elif name == UPDATE_REQUEST:
        request["client"] = [reader.int(), reader.int()]
    elif name == SOURCE_REQUEST:
        request["text"] = reader.utf()
    elif name == CRATEFUL_REQUEST:
        request["text"] = reader.utf()
        request["source"] = reader.int()
        request["page"] = reader.int()
        request["songs"] = bool(reader.byte())
        request["style"] = reader.int()
        request["seeds"] = [read_seed(reader) for _ in range(reader.int())]
    elif name == METADATA_REQUEST:
        request["text"] = reader.utf()
        request["word"] = reader.int()
        request["songs"] = [{"id": reader.int(), "record": read_song_record(reader)}
                            for _ in range(reader.int())]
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


def update_response(newest, notes, version=1):
    out = encode_modified_utf8("music.cpp.server.UpdateResponse") + bytes([version])
    out += encode_modified_utf8(newest) + struct.pack(">i", len(notes))
    for note in notes:
        out += struct.pack(">iq", 1, 2) + encode_modified_utf8(note)
    return out


def source_response(sources, version=5):
    out = encode_modified_utf8("music.cpp.server.MusicSourceResponse") + bytes([version, 1])
    out += struct.pack(">35d", *([0.5] * 35)) + struct.pack(">35d", *([2.0] * 35))
    out += struct.pack(">i", len(sources))
    for s in sources:
        v = s.get("version", 3)
        out += bytes([v])
        if v == 3:
            out += bytes([1 if s.get("flag") else 0])
        if v >= 2:
            out += encode_modified_utf8(s.get("link", "")) + encode_modified_utf8(s.get("icon", ""))
        out += struct.pack(">i", s.get("id", 0)) + encode_modified_utf8(s.get("name", ""))
    return out


def album_record(a):
    return (bytes([1]) + encode_modified_utf8(a.get("title", "")) +
            encode_modified_utf8(a.get("artist", "")) + encode_modified_utf8(a.get("link", "")) +
            encode_modified_utf8(a.get("image", "")) + struct.pack(">i", a.get("number", 0)))


def crateful_response(albums):
    out = encode_modified_utf8("music.cpp.server.CratefulResponse") + bytes([1])
    out += struct.pack(">i", len(albums))
    for a in albums:
        out += album_record(a)
    return out


def song_ideas_response(songs):
    out = encode_modified_utf8("music.cpp.server.SongIdeasResponse") + bytes([1])
    out += struct.pack(">i", len(songs))
    for s in songs:
        out += (bytes([1]) + encode_modified_utf8(s.get("title", "")) +
                encode_modified_utf8(s.get("play", "")) + struct.pack(">i", s.get("number", 0)) +
                encode_modified_utf8(s.get("artist", "")) + encode_modified_utf8(s.get("genre", "")))
        album = s.get("album")
        out += bytes([0 if album is None else 1])
        if album is not None:
            out += album_record(album)
        out += struct.pack(">i", s.get("length", 0))
    return out


def metadata_response(entries):
    out = encode_modified_utf8("music.cpp.server.MetaDataResponse") + bytes([1])
    out += struct.pack(">q", 5) + struct.pack(">i", len(entries))
    for e in entries:
        out += bytes([0 if e is None else 1])
        if e is None:
            continue
        v = e.get("version", 3)
        out += bytes([v])
        if v == 3:
            out += struct.pack(">h", e.get("year", 0))
        if v >= 2:
            out += struct.pack(">h", e.get("track", 0))
        for key in ("title", "artist", "album", "genre"):
            out += encode_modified_utf8(e.get(key, ""))
        out += struct.pack(">i", 0) + bytes([0, 0]) + struct.pack(">ii", 3, 4)
    return out


def error_response(text):
    return (encode_modified_utf8("music.cpp.server.ErrorResponse") + bytes([1, 0]) +
            encode_modified_utf8(text) + struct.pack(">q", 0))


def default_answer(request):
    name = request["class"]
    if name == UPDATE_REQUEST:
        return update_response("9.9", ["New mixes.", "Faster analysis."])
    if name == SOURCE_REQUEST:
        return source_response([{"version": 3, "flag": True, "link": "http://store.example/",
                                 "icon": "http://store.example/icon.png", "id": 1,
                                 "name": "Store"}])
    if name == CRATEFUL_REQUEST:
        if request["songs"]:
            return song_ideas_response([{"title": "Idea %d" % i, "play": "http://s.example/%d.mp3" % i,
                                         "artist": "Singer", "length": 100 + i}
                                        for i in range(len(request["seeds"]))])
        return crateful_response([{"title": "Album %d" % i, "artist": "Band",
                                   "link": "http://store.example/a%d" % i,
                                   "image": "http://store.example/a%d.jpg" % i}
                                  for i in range(len(request["seeds"]))])
    if name == METADATA_REQUEST:
        return metadata_response([{"title": "Server %d" % s["id"]} for s in request["songs"]])
    if name == SONG_REQUEST:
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
    if kind == "update":
        return update_response(entry.get("newest", ""), entry.get("notes", []),
                               entry.get("version", 1))
    if kind == "sources":
        return source_response(entry.get("sources", []), entry.get("version", 5))
    if kind == "albums":
        return crateful_response(entry.get("albums", []))
    if kind == "songs":
        return song_ideas_response(entry.get("songs", []))
    if kind == "metadata":
        return metadata_response(entry.get("entries", []))
    if kind == "other":
        return encode_modified_utf8("music.cpp.server.SomethingElse") + bytes([1])
    return default_answer(request)


class Server:
    def __init__(self, args):
        self.args = args
        self.script = json.load(open(args.script)) if args.script else []
        self.count = 0
        self.counts = {}
        self.lock = threading.Lock()

    def next_entry(self, request):
        with self.lock:
            if self.args.record:
                with open(self.args.record, "a") as f:
                    f.write(json.dumps(request) + "\n")
            entry = {}
            if isinstance(self.script, dict):
                kind = request["class"].rsplit(".", 1)[-1]
                entries = self.script.get(kind, [])
                done = self.counts.get(kind, 0)
                if entries:
                    entry = entries[min(done, len(entries) - 1)]
                self.counts[kind] = done + 1
            elif self.script:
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
            if entry.get("fault") == "trickle":
                try:
                    conn.sendall(framed[:4])
                    for at in range(4, len(framed)):
                        time.sleep(float(entry.get("seconds", 20)))
                        conn.sendall(framed[at:at + 1])
                except OSError:
                    return
                continue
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
