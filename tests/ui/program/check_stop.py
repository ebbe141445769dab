#!/usr/bin/env python3
"""SIGTERM while the services server has heavy work waiting: vxserve and SonavixMixer over a
large made-up library, each round a rating set through "/api", twelve duplicate searches sent
at once, then the signal. Every round the program must end by itself with status 0, and the
next start must show the rating of the round before.

    check_stop.py VXLIB VXSERVE SONAVIXMIXER SONGS ROUNDS [vxserve|program ...]
"""
import os
import random
import select
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

VXLIB, VXSERVE, MIXER = sys.argv[1:4]
SONGS = int(sys.argv[4])
ROUNDS = int(sys.argv[5])
HEAVY_REQUESTS = 12
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what, flush=True)
    return condition


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def ask(port, target, seconds=60):
    """The answer's status and body; (None, b"") when there is none."""
    try:
        with socket.create_connection(("127.0.0.1", port), seconds) as peer:
            peer.settimeout(seconds)
            peer.sendall(b"GET %s HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n" % target.encode())
            answer = b""
            while True:
                chunk = peer.recv(65536)
                if not chunk:
                    break
                answer += chunk
    except OSError:
        return None, b""
    head, _, body = answer.partition(b"\r\n\r\n")
    words = head.split(b" ", 2)
    return (int(words[1]) if len(words) > 1 and words[1].isdigit() else None), body


class Child:
    """A program as a child process; its standard output read line by line."""

    def __init__(self, words, env):
        self.process = subprocess.Popen(words, env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
        self.lines = []
        self.buffer = b""
        self.errors = b""
        # What the program writes to standard error goes to the report of a failed round.
        self.reader = threading.Thread(target=self._read_errors, daemon=True)
        self.reader.start()

    def _read_errors(self):
        for chunk in iter(lambda: self.process.stderr.read(4096), b""):
            self.errors += chunk

    def read_until(self, wanted, seconds):
        deadline = time.monotonic() + seconds
        while True:
            for line in self.lines:
                if line.startswith(wanted):
                    return line
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.process.stdout], [], [], left)
            if not ready:
                return None
            chunk = os.read(self.process.stdout.fileno(), 4096)
            if not chunk:
                return None
            self.buffer += chunk
            while b"\n" in self.buffer:
                line, self.buffer = self.buffer.split(b"\n", 1)
                self.lines.append(line.decode("utf-8", "replace"))

    def end(self, seconds):
        """The exit status after SIGTERM; None when the program did not end in time."""
        self.process.send_signal(signal.SIGTERM)
        try:
            status = self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            status = None
        self.reader.join(10)
        return status


def heavy_requests(port):
    """Twelve duplicate searches sent at once; returns once every request is out, the
    threads that wait for the answers left running."""
    sent = threading.Barrier(HEAVY_REQUESTS + 1)

    def one():
        try:
            with socket.create_connection(("127.0.0.1", port), 10) as peer:
                peer.sendall(b"GET /api/duplicates HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n")
                sent.wait(30)
                peer.settimeout(120)
                while peer.recv(65536):
                    pass
        except (OSError, threading.BrokenBarrierError):
            try:
                sent.wait(0)
            except threading.BrokenBarrierError:
                pass

    threads = [threading.Thread(target=one, daemon=True) for _ in range(HEAVY_REQUESTS)]
    for thread in threads:
        thread.start()
    try:
        sent.wait(30)
    except threading.BrokenBarrierError:
        pass
    return threads


def first_song_path(cache):
    values = subprocess.run([VXLIB, "values", cache], capture_output=True, timeout=600)
    line = values.stdout.split(b"\n", 1)[0].decode("utf-8")
    return line.split("\t")[-1]


def run_rounds(name, cache, start):
    """start(port) gives a started Child and its port. Each round sets another rating, sends
    the heavy requests, signals at a varying moment and checks the end; the next start reads
    the rating back."""
    song = urllib.parse.quote(first_song_path(cache), safe="")
    expected = None
    for round_number in range(ROUNDS + 1):
        label = "%s round %d" % (name, round_number)
        child, port = start()
        if not check(port, "%s: the server listens: %r %r" % (label, child.lines,
                                                                 child.errors[-2000:])):
            child.end(60)
            return
        status, body = ask(port, "/api/getRating?song=" + song)
        if expected is not None:
            check(status == 200 and body == b"%d\n" % expected,
                  "%s: the rating set before the last signal: %r %r" % (label, status, body))
        if round_number == ROUNDS:
            check(child.end(120) == 0, "%s: the last start ends" % label)
            return
        expected = round_number % 5 + 1 if expected != round_number % 5 + 1 else 0
        status, body = ask(port, "/api/setRating?rating=%d&song=%s" % (expected, song))
        check(status == 200 and body == b"1\n",
              "%s: the rating set: %r %r" % (label, status, body))
        waiting = heavy_requests(port)
        # At a different point of the searches each round: queued, begun, some answered.
        time.sleep(random.uniform(0.0, 2.0))
        started = time.monotonic()
        status = child.end(120)
        check(status == 0, "%s: exit status %r after %.1f s; stderr: %r"
              % (label, status, time.monotonic() - started, child.errors[-3000:]))
        for thread in waiting:
            thread.join(30)
        if status != 0:
            return


def case_vxserve(cache):
    def start():
        child = Child([VXSERVE, cache, "--port", "0"], dict(os.environ))
        line = child.read_until("listening on port ", 300)
        return child, int(line.rsplit(" ", 1)[1]) if line else 0

    run_rounds("vxserve", cache, start)


def case_program(cache):
    with tempfile.TemporaryDirectory() as home:
        # The program replaces its cache in its data folder: a copy of its own.
        with open(cache, "rb") as source, open(os.path.join(home, "default.vxlib"), "wb") as copy:
            copy.write(source.read())
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", SONAVIX_HOME=home)
        for variable in ("http_proxy", "HTTP_PROXY", "DISPLAY", "WAYLAND_DISPLAY"):
            env.pop(variable, None)

        def start():
            port = free_port()
            child = Child([MIXER, "-unattended", "-noauto", "-nodiskscan", "-host", "127.0.0.1:1",
                           "-svserver", str(port)],
                          env)
            if not child.read_until("services\t", 300) or not child.read_until("ready", 300):
                return child, 0
            return child, port

        run_rounds("program", os.path.join(home, "default.vxlib"), start)


with tempfile.TemporaryDirectory() as folder:
    # One library for every case and round; each program works on a copy of its own.
    made = os.path.join(folder, "made.vxlib")
    subprocess.run([VXLIB, "synthetic", str(SONGS), made], check=True, timeout=900,
                   capture_output=True)
    for case in sys.argv[6:] or ["vxserve", "program"]:
        cache = os.path.join(folder, case + ".vxlib")
        with open(made, "rb") as source, open(cache, "wb") as copy:
            copy.write(source.read())
        {"vxserve": case_vxserve, "program": case_program}[case](cache)
sys.exit(1 if failures else 0)
