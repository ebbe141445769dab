#!/usr/bin/env python3
"""A network media player on loopback for vxdevice's tests (standard library only).

It runs vxdevice with --philips for each step of a scenario, takes the discovery datagram and
checks it against the template, answers over TCP, serves the POSTs from its tables (checking
every Content-Length and that every request parses as XML) and takes uploads. Prints "ok" and
exits 0 when every check passed; otherwise lists what failed and exits 1.
"""
import argparse
import re
import socket
import struct
import subprocess
import sys
import threading
import time
import xml.etree.ElementTree as ET

TEMPLATE = re.compile(
    r"<PCLinkClient><Version>1\.1\.3</Version><Name>Sonavix Mixer</Name>"
    r"<VendorID>Quorvane</VendorID><IP>(-?\d+)</IP><Port>(\d+)</Port></PCLinkClient>$")


# The exchange deadline given to vxdevice against the trickling player.
TRICKLE_DEADLINE_MS = 1500


def proto_ip(address):
    return struct.unpack("<i", socket.inet_aton(address))[0]


def swap_port(value):
    return struct.unpack("<H", struct.pack(">H", value))[0]


def element(fields):
    return "<contentdata>" + "".join(f"<{k}>{v}</{k}>" for k, v in fields) + "</contentdata>"


def read_all(conn, limit=1 << 26):
    data = b""
    while len(data) < limit:
        piece = conn.recv(65536)
        if not piece:
            break
        data += piece
    return data


class Player:
    def __init__(self, scenario, tracks):
        self.scenario = scenario
        self.tracks = tracks
        self.errors = []
        self.requests = []
        self.uploads = []
        self.busy = 2
        self.lock = threading.Lock()
        self.http = self.listener(self.serve_post)
        self.upload = self.listener(self.serve_upload)

    def listener(self, serve):
        sock = socket.socket()
        sock.bind(("127.0.0.1", 0))
        sock.listen(16)
        threading.Thread(target=self.accept, args=(sock, serve), daemon=True).start()
        return sock

    def accept(self, sock, serve):
        while True:
            conn, _ = sock.accept()
            conn.settimeout(10)
            try:
                serve(conn)
            except Exception as error:  # a broken exchange is a failed check
                self.errors.append(f"exchange failed: {error!r}")
            finally:
                conn.close()

    def serve_post(self, conn):
        data = b""
        while b"\r\n\r\n" not in data:
            piece = conn.recv(4096)
            if not piece:
                return
            data += piece
        head, body = data.split(b"\r\n\r\n", 1)
        match = re.search(rb"Content-Length: (\d+)", head)
        length = int(match.group(1))
        while len(body) < length + 4:
            piece = conn.recv(65536)
            if not piece:
                break
            body += piece
        if not head.startswith(b"POST // HTTP/1.0\r\n") or not body.startswith(b"&args=") \
                or not body.endswith(b"\r\n\r\n"):
            self.errors.append(f"malformed request {data[:80]!r}")
        request = body[6:-4].decode("latin-1")
        if length != len(body[6:-4]) + 6:
            self.errors.append(f"Content-Length {length} for {len(body[6:-4])} bytes")
        try:
            root = ET.fromstring(request)
        except ET.ParseError as error:
            self.errors.append(f"not XML ({error}): {request[:200]}")
            root = None
        with self.lock:
            self.requests.append(request)
        if self.scenario == "trickle":
            self.trickle(conn)
            return
        reply = self.respond(root) if root is not None else ""
        conn.sendall(b"HTTP/1.0 200 OK\r\n\r\n" + reply.encode("latin-1"))

    def trickle(self, conn):
        """A player that never finishes its reply: a byte every 0.2 s until the peer leaves
        (or a minute passed)."""
        reply = b"HTTP/1.0 200 OK\r\n\r\n<contentdataset>" + b" " * 300
        for byte in reply:
            try:
                conn.sendall(bytes([byte]))
            except OSError:
                return
            time.sleep(0.2)

    def serve_upload(self, conn):
        data = read_all(conn)
        header, _, rest = data.partition(b"\0")
        match = re.fullmatch(rb"PUT /(\S+) (\d+)\r\n", header)
        if not match or int(match.group(2)) != len(rest):
            self.errors.append(f"bad upload header {header[:80]!r} with {len(rest)} bytes")
        self.uploads.append(rest)

    def page(self, total, start, count, make):
        if self.scenario == "stuck":
            start = 0
        end = min(total, start + count)
        items = "".join(make(i) for i in range(start, end))
        return (f"<contentdataset><totnumelem>{total}</totnumelem><fromindex>{start}"
                f"</fromindex><numelem>{end - start}</numelem>{items}</contentdataset>")

    def track(self, i):
        title = "A%3C%2Fname%3E%3Cx%3E" if i == 0 else f"Song+{i}"
        return element([("title", title), ("artist", f"Artist {i % 40}"),
                        ("album", f"Album {i % 90}"), ("genre", "Rock"),
                        ("trackno", 9999 if i == 0 else i % 30 + 1),
                        ("year", (98, 99, 2004)[i % 3]), ("nodeid", 1000 + i),
                        ("url", f"http://127.0.0.1:9/t/{i}.mp3")])

    def respond(self, root):
        tag = root.tag
        get = lambda name: root.findtext(f".//{name}")
        if tag == "requestnavdata":
            nodes = [("Playlists", 2), ("Artists", 4)]
            if self.scenario != "noalltracks":
                nodes.append(("All tracks", 3))
            return ("<contentdataset><updateid>5</updateid>" +
                    "".join(element([("name", n), ("nodeid", i)]) for n, i in nodes) +
                    "</contentdataset>")
        if tag == "requestplayabledata":
            node, start, count = int(get("nodeid")), int(get("fromindex")), int(get("numelem"))
            if node == 3:
                return self.page(self.tracks, start, count, self.track)
            if node == 2:
                return self.page(1, start, count,
                                 lambda i: element([("name", "Road"), ("nodeid", 90)]))
            if node == 90:
                urls = ["http://127.0.0.1:9/t/1.mp3", "http://elsewhere/none.mp3",
                        "http://127.0.0.1:9/t/2.mp3"]
                return self.page(3, start, count, lambda i: element([("url", urls[i])]))
            return "<contentdataset></contentdataset>"
        if tag == "requestobjectcreate":
            if self.scenario == "refused":
                return "<status>fail</status><updateid></updateid>"
            port = self.upload.getsockname()[1]
            return (f"<status>success</status><index>55</index><updateid>c</updateid>"
                    f"<importresource>http://127.0.0.1:{port}/in/obj55</importresource>")
        if tag == "requesttransfercomplete":
            if self.busy > 0:
                self.busy -= 1
                return "<status>busy</status>"
            return "<status>success</status><updateid>t</updateid>"
        return "<status>success</status><updateid>x</updateid>"


def run_step(args, player, command, expect_rc, expect_out):
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.bind(("0.0.0.0", 0))
    udp.settimeout(10)
    argv = [args.vxdevice, "--devices-folder", args.devices, "--nodiskscan"]
    if args.scenario != "nophilips":
        argv += ["--philips", "--broadcast", f"127.255.255.255:{udp.getsockname()[1]}",
                 "--listen", "127.0.0.1:0"]
    if args.scenario == "trickle":
        argv += ["--player-deadline", str(TRICKLE_DEADLINE_MS)]
    started = time.monotonic()
    proc = subprocess.Popen(argv + command, stdout=subprocess.PIPE, text=True)
    silent = None
    if args.scenario == "nophilips":
        udp.settimeout(1.5)
        try:
            udp.recv(2048)
            player.errors.append("a datagram was sent without --philips")
        except socket.timeout:
            pass
        probe = socket.socket()
        if probe.connect_ex(("127.0.0.1", 42591)) == 0 and args.namespace:
            player.errors.append("something listens without --philips")
        probe.close()
    else:
        text = udp.recv(2048).decode("latin-1")
        match = TEMPLATE.match(text)
        if not match or int(match.group(1)) != proto_ip("127.0.0.1"):
            player.errors.append(f"datagram {text!r}")
        else:
            port = swap_port(int(match.group(2)))
            if args.scenario == "silent":
                silent = socket.create_connection(("127.0.0.1", port))
            ip = "10.9.8.7" if args.scenario == "foreign" else "127.0.0.1"
            answer = socket.create_connection(("127.0.0.1", port))
            answer.sendall((f"<PCLinkServer><name>Den</name>"
                            f"<Port>{swap_port(player.http.getsockname()[1])}</Port>"
                            f"<IP>{proto_ip(ip)}</IP></PCLinkServer>").encode())
            answer.close()
    out, _ = proc.communicate(timeout=120)
    took = time.monotonic() - started
    if silent:
        silent.close()
    # The deadline ends the exchange however the player paces its reply (the bound leaves
    # room for the wait for the player's answer and a slow machine).
    if args.scenario == "trickle" and took > TRICKLE_DEADLINE_MS / 1000 + 10:
        player.errors.append(f"{command} took {took:.1f} s against a trickling player")
    if proc.returncode != expect_rc:
        player.errors.append(f"{command}: exit {proc.returncode}, wanted {expect_rc}: {out}")
    for line in expect_out:
        if line not in out:
            player.errors.append(f"{command}: {line!r} not in {out!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vxdevice", required=True)
    parser.add_argument("--devices", required=True)
    parser.add_argument("--scenario", required=True)
    parser.add_argument("--cache", default="")
    parser.add_argument("--song", default="")
    parser.add_argument("--namespace", action="store_true")
    args = parser.parse_args()
    s = args.scenario
    player = Player(s, 2500 if s in ("sync", "stuck") else 3)
    steps = {
        "sync": [(["sync", "Den"], 0, ["synchronised 2500 songs 1 playlists"]),
                 (["songs", "Den"], 0, ["1000\thttp://127.0.0.1:9/t/0.mp3\tA</name><x>\t"
                                        "Artist 0\tAlbum 0\t0\t1998",
                                        "1001\thttp://127.0.0.1:9/t/1.mp3\tSong 1\tArtist 1\t"
                                        "Album 1\t2\t99", "\t2004\n"]),
                 (["load-playlist", "Den", "Road"], 0,
                  ["http://127.0.0.1:9/t/1.mp3\nhttp://127.0.0.1:9/t/2.mp3\n"]),
                 (["playlist", "Den", "Mix", "http://127.0.0.1:9/t/2.mp3"], 0, ["saved Mix"]),
                 (["remove-song", "Den", "1001"], 0, ["removed 1001"])],
        "noalltracks": [(["sync", "Den"], 1, [])],
        "stuck": [(["sync", "Den"], 0, ["synchronised 1000 songs"])],
        "publish": [(["publish", "Den", args.cache, args.song], 0,
                     ["published http://127.0.0.1:"])],
        "refused": [(["publish", "Den", args.cache, args.song], 1, ["failed"])],
        "silent": [(["sync", "Den"], 0, ["synchronised 3 songs"])],
        "foreign": [(["sync", "Den"], 1, [])],
        "trickle": [(["sync", "Den"], 1, [])],
        "nophilips": [(["discover", "1"], 0, [])],
    }[s]
    for command, rc, out in steps:
        run_step(args, player, command, rc, out)
    if s == "sync":
        inserts = [r for r in player.requests if r.startswith("<requestplaylisttrackinsert>")]
        if len(inserts) != 1 or "<sourceindex>1002</sourceindex><offset>-1</offset>" not in inserts[0]:
            player.errors.append(f"playlist inserts {inserts}")
    if s == "stuck":
        pages = sum(1 for r in player.requests if "<nodeid>3<" in r)
        if pages != 3:
            player.errors.append(f"{pages} pages for a reply whose fromindex never moves")
    if s == "sync":
        pages = [r for r in player.requests if "<nodeid>3<" in r]
        if len(pages) != 3:
            player.errors.append(f"{len(pages)} track pages for 2500 tracks")
    if s == "trickle" and not any(r.startswith("<requestnavdata>") for r in player.requests):
        player.errors.append("the trickling player was never asked")
    if s == "publish":
        with open(args.song, "rb") as song:
            wanted = song.read()
        if player.uploads != [wanted]:
            player.errors.append("the upload differs from the song file")
        done = [r for r in player.requests if r.startswith("<requesttransfercomplete>")]
        if len(done) != 3:
            player.errors.append(f"{len(done)} transfer-complete requests, wanted 3")
    for error in player.errors:
        print(error)
    print("ok" if not player.errors else "failed")
    return 0 if not player.errors else 1


if __name__ == "__main__":
    sys.exit(main())
