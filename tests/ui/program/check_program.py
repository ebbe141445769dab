#!/usr/bin/env python3
"""SonavixMixer from outside: started offscreen and unattended in a data folder of its own,
watched through what it prints, the port it listens on, the files it writes (the preferences
read here field by field, independently of the program's reader) and a fake proxy.

    check_program.py SONAVIXMIXER [CASE...]
"""
import json
import os
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import wave

from preferences import preference_fields, preferences_file

PROGRAM = sys.argv[1]
# The later-add message of a run without a menu: what to do where there is none.
LATER_ADD = ("No songs were added: an unattended run has nobody to choose the music folder. "
             "Start SonavixMixer once on a display and choose it (or use Library > Add Songs "
             "there); a music folder that the library keeps is scanned at every start, "
             "unattended runs included.")
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what, flush=True)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Mixer:
    """The program as a child process; its standard output read line by line."""

    def __init__(self, home, args, env_extra=None, attended=False):
        env = dict(os.environ)
        env.update({"QT_QPA_PLATFORM": "offscreen", "SONAVIX_HOME": home})
        for name in ("http_proxy", "HTTP_PROXY", "DISPLAY", "WAYLAND_DISPLAY"):
            env.pop(name, None)
        env.update(env_extra or {})
        words = [PROGRAM] + ([] if attended else ["-unattended"]) + args
        self.process = subprocess.Popen(words, env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.lines = []
        self.buffer = b""

    def read_until(self, wanted, seconds=90):
        """Lines until one that starts with wanted (True), or the time or the output ends."""
        deadline = time.monotonic() + seconds
        while True:
            for line in self.lines:
                if line.startswith(wanted):
                    return True
            left = deadline - time.monotonic()
            if left <= 0:
                return False
            ready, _, _ = select.select([self.process.stdout], [], [], left)
            if not ready:
                return False
            chunk = os.read(self.process.stdout.fileno(), 4096)
            if not chunk:
                return False
            self.buffer += chunk
            while b"\n" in self.buffer:
                line, self.buffer = self.buffer.split(b"\n", 1)
                self.lines.append(line.decode("utf-8", "replace"))

    def end(self, signal_number, seconds=90):
        self.process.send_signal(signal_number)
        try:
            status = self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return None
        self.read_until("\0", 0)
        rest = self.process.stdout.read()
        for line in (self.buffer + rest).split(b"\n"):
            if line:
                self.lines.append(line.decode("utf-8", "replace"))
        return status


def wait_for_log(home, wanted, seconds):
    """Whether the program's log holds wanted before the time ends."""
    deadline = time.monotonic() + seconds
    path = os.path.join(home, "log.txt")
    while True:
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                if wanted in f.read():
                    return True
        except FileNotFoundError:
            pass
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.2)


def settings_txt(home):
    values = {}
    with open(os.path.join(home, "settings.txt"), encoding="utf-8") as f:
        for line in f:
            if "=" in line and not line.startswith("#"):
                key, value = line.rstrip("\n").split("=", 1)
                values[key.strip()] = value
    return values


def case_empty_library_and_signals():
    """An empty library prints the later-add message; SIGINT and SIGTERM close with saving."""
    for number in (signal.SIGINT, signal.SIGTERM):
        with tempfile.TemporaryDirectory() as home:
            mixer = Mixer(home, ["-noauto"])
            check(mixer.read_until("ready"), "%s: ready printed" % number.name)
            check("message\t" + LATER_ADD in mixer.lines,
                  "%s: the later-add message printed: %r" % (number.name, mixer.lines))
            status = mixer.end(number)
            check(status == 0, "%s: exit status %r" % (number.name, status))
            try:
                fields = preference_fields(home)
                check(fields[1] == 45, "%s: preferences version %r" % (number.name, fields[1]))
            except (OSError, ValueError) as e:
                check(False, "%s: preferences saved: %s" % (number.name, e))


def case_port_in_use():
    """A port another program holds: nothing shown at start-up, the server not running."""
    with tempfile.TemporaryDirectory() as home, socket.socket() as holder:
        holder.bind(("0.0.0.0", 0))
        holder.listen(1)
        port = holder.getsockname()[1]
        mixer = Mixer(home, ["-noauto", "-svserver", str(port)])
        check(mixer.read_until("ready"), "port in use: ready printed")
        time.sleep(1.5)
        status = mixer.end(signal.SIGINT)
        check(status == 0, "port in use: exit status %r" % status)
        shown = [l for l in mixer.lines if l.startswith(("message", "question", "services"))]
        check(shown == ["message\t" + LATER_ADD], "port in use: printed %r" % shown)
        fields = preference_fields(home)
        check(fields[15] == port, "port in use: field 15 %r" % fields[15])
        check(fields[18] is False, "port in use: field 18 %r" % fields[18])


class FakeProxy(threading.Thread):
    """Takes connections and keeps each request's first line; answers nothing."""

    def __init__(self):
        super().__init__(daemon=True)
        self.server = socket.socket()
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(5)
        self.server.settimeout(0.2)
        self.port = self.server.getsockname()[1]
        self.requests = []
        self.stopping = False

    def run(self):
        while not self.stopping:
            try:
                peer, _ = self.server.accept()
            except socket.timeout:
                continue
            with peer:
                peer.settimeout(5)
                data = b""
                try:
                    while b"\r\n" not in data:
                        chunk = peer.recv(4096)
                        if not chunk:
                            break
                        data += chunk
                except socket.timeout:
                    pass
                self.requests.append(data.split(b"\r\n", 1)[0].decode("latin-1"))

    def stop(self):
        self.stopping = True
        self.join(5)
        self.server.close()


def case_black_box():
    """The services server, its recorded port, the update check through the environment's
    proxy, and what the preferences keep of them."""
    with tempfile.TemporaryDirectory() as home:
        proxy = FakeProxy()
        proxy.start()
        port = free_port()
        before = int(time.time())
        mixer = Mixer(home, ["-svserver", str(port), "-host", "updates.example:10001"],
                      {"http_proxy": "http://127.0.0.1:%d/" % proxy.port})
        check(mixer.read_until("ready"), "black box: ready printed")
        address = "services\thttp://127.0.0.1:%d/" % port
        check(mixer.read_until(address, 30), "black box: %r printed: %r" % (address, mixer.lines))
        with socket.create_connection(("127.0.0.1", port), 10) as peer:
            peer.sendall(b"GET /api/version HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n")
            peer.settimeout(10)
            answer = b""
            while True:
                chunk = peer.recv(4096)
                if not chunk:
                    break
                answer += chunk
        check(answer.startswith(b"HTTP/1.") and b" 200 " in answer.split(b"\r\n")[0],
              "black box: /api/version answered: %r" % answer[:80])
        check(settings_txt(home).get("ServicesPort") == str(port), "black box: settings.txt")
        deadline = time.monotonic() + 30
        while not proxy.requests and time.monotonic() < deadline:
            time.sleep(0.1)
        check(any("updates.example" in r for r in proxy.requests),
              "black box: the update request reached the proxy: %r" % proxy.requests)
        time.sleep(1)
        status = mixer.end(signal.SIGINT)
        proxy.stop()
        check(status == 0, "black box: exit status %r" % status)
        fields = preference_fields(home)
        check(fields[15] == port, "black box: field 15 %r" % fields[15])
        check(fields[18] is True, "black box: field 18 %r" % fields[18])
        check(before + 86400 <= fields[23] <= int(time.time()) + 86400,
              "black box: next update check %r" % fields[23])


FAKE_SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir,
                           "server", "fake_music_server.py")


class FakeMusicServer:
    """tests/server/fake_music_server.py with the script given (none: its default answers),
    its requests recorded."""

    def __init__(self, folder, script):
        self.record = os.path.join(folder, "requests.jsonl")
        command = [sys.executable, FAKE_SERVER, "--record", self.record]
        if script is not None:
            script_file = os.path.join(folder, "script.json")
            with open(script_file, "w") as f:
                json.dump(script, f)
            command += ["--script", script_file]
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL)
        self.port = int(self.process.stdout.readline() or 0)

    def requests(self):
        try:
            with open(self.record) as f:
                return f.read()
        except OSError:
            return ""

    def stop(self):
        self.process.kill()
        self.process.wait()


def ui_state(mixer, path, seconds=10):
    """The window's state lines, written afresh on SIGUSR1."""
    if os.path.exists(path):
        os.remove(path)
    mixer.process.send_signal(signal.SIGUSR1)
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if os.path.exists(path) and os.path.getsize(path) > 0:
            with open(path) as f:
                return f.read().splitlines()
        time.sleep(0.1)
    return []


def case_crateful_button():
    """Start-up with a music server that lists sources: the Crateful button (4) is shown, the
    first source listed is chosen in place of the default one the server does not list, and
    both go out with the preferences."""
    with tempfile.TemporaryDirectory() as home:
        server = FakeMusicServer(home, [{"answer": "sources", "sources": [
            {"version": 2, "id": 7, "name": "Seven"}, {"version": 2, "id": 9, "name": "Nine"}]}])
        check(server.port > 0, "crateful: the fake server started")
        state = os.path.join(home, "state")
        address = "127.0.0.1:%d" % server.port
        mixer = Mixer(home, ["-noauto", "-host", address, "-ideashost", address],
                      {"SONAVIX_UI_STATE": state})
        check(mixer.read_until("ready"), "crateful: ready printed")
        deadline = time.monotonic() + 30
        while "MusicSourceRequest" not in server.requests() and time.monotonic() < deadline:
            time.sleep(0.1)
        check("MusicSourceRequest" in server.requests(), "crateful: the sources were asked for")
        time.sleep(1)
        buttons = [line.split() for line in ui_state(mixer, state) if line.startswith("button 4 ")]
        check(len(buttons) == 1 and buttons[0][4] == "1", "crateful: button 4 shown: %r" % buttons)
        status = mixer.end(signal.SIGINT)
        server.stop()
        check(status == 0, "crateful: exit status %r" % status)
        fields = preference_fields(home)
        check([(name, number) for _, name, number in fields[36]] == [("Seven", 7), ("Nine", 9)],
              "crateful: field 36 %r" % fields[36])
        check(fields[38] == 7, "crateful: field 38 %r" % fields[38])


def case_analysis_pending_at_exit():
    """Preferences that hold analysis pending at exit: the next start analyses the library's
    songs with nothing selected, and vxlib values shows them analysed."""
    if not shutil.which("sox"):
        print("pending: skipped, sox is not installed", flush=True)
        return
    tools = os.path.dirname(os.path.abspath(PROGRAM))
    with tempfile.TemporaryDirectory() as home:
        music = os.path.join(home, "music")
        os.mkdir(music)
        for i in (1, 2):
            subprocess.run(["sox", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16",
                            os.path.join(music, "song %d.wav" % i), "synth", "20", "pinknoise",
                            "sine", "%d-2000" % (300 * i), "tremolo", "3", "90", "vol", "0.6"],
                           check=True)
        cache = os.path.join(home, "library.vxlib")
        subprocess.run([os.path.join(tools, "vxlib"), "scan", music, cache], check=True,
                       stdout=subprocess.DEVNULL)

        def values():
            text = subprocess.run([os.path.join(tools, "vxlib"), "values", cache], check=True,
                                  capture_output=True, text=True).stdout
            # the state bits of each song
            return [int(line.split("\t")[1], 16) & 0xFF for line in text.splitlines()]

        check(len(values()) == 2 and not any(state & 0x02 for state in values()),
              "pending: the songs start unanalysed: %r" % values())
        # a first run writes the preferences, which then say the last run ended analysing
        mixer = Mixer(home, ["-noauto", cache])
        check(mixer.read_until("ready"), "pending: first run ready")
        check(mixer.end(signal.SIGINT) == 0, "pending: first run ended")
        offsets = {}
        check(preference_fields(home, offsets)[33] is False, "pending: field 33 starts clear")
        with open(preferences_file(home), "r+b") as f:
            f.seek(offsets[33])
            f.write(b"\1")

        server = FakeMusicServer(home, None)
        address = "127.0.0.1:%d" % server.port
        mixer = Mixer(home, ["-logex", "-host", address, "-ideashost", address, cache])
        check(mixer.read_until("ready"), "pending: second run ready")
        check(wait_for_log(home, "** Stopping Processing", 600),
              "pending: the analysis ran to its end: %r" % mixer.lines[-5:])
        status = mixer.end(signal.SIGINT)
        server.stop()
        check(status == 0, "pending: exit status %r" % status)
        # -logex's lines go to the log: standard output carries only the program's own lines
        stray = [l for l in mixer.lines if "Elapsed time" in l or "Stopping Processing" in l]
        check(stray == [], "pending: log lines on standard output: %r" % stray)
        # resumed without the start-up question, not as a start over the (empty) selection
        said = [l for l in mixer.lines if l.startswith(("question", "message"))]
        check(not [l for l in said if "finished processing" in l or "need analysis" in l],
              "pending: asked or said: %r" % said)
        check(len(values()) == 2 and all(state & 0x02 for state in values()),
              "pending: analysed: %r" % values())
def write_tone(path, seconds):
    """A WAV file of a plain tone (16-bit stereo, 44.1 kHz)."""
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(44100)
        frame = struct.pack("<hh", 8000, 8000) + struct.pack("<hh", -8000, -8000)
        w.writeframes(frame * int(seconds * 44100 / 2))


def case_too_short():
    """A song too short for a print: after its analysis it is marked as one that cannot be
    analysed, the log says why, and a start asks nothing about it."""
    bin_folder = os.path.dirname(PROGRAM)
    with tempfile.TemporaryDirectory() as home:
        music = os.path.join(home, "music")
        os.mkdir(music)
        write_tone(os.path.join(music, "short.wav"), 2)
        cache = os.path.join(home, "default.vxlib")
        env = dict(os.environ, SONAVIX_HOME=home)
        run = lambda *args: subprocess.run([os.path.join(bin_folder, "vxlib")] + list(args),
                                           env=env, capture_output=True, text=True, timeout=120)
        check(run("scan", music, cache).returncode == 0, "too short: vxlib scan")
        # No song server answers here: the song's own outcome is all there is.
        analysed = run("analyze", cache, "-servicefolder", bin_folder, "-host", "127.0.0.1:1")
        check(analysed.returncode == 0, "too short: vxlib analyze: %r" % analysed.stdout)
        values = run("values", cache).stdout.split("\t")
        check(len(values) > 1 and int(values[1], 16) & 0x4,
              "too short: marked as unanalyzable: %r" % values)
        with open(os.path.join(home, "log.txt"), encoding="utf-8", errors="replace") as f:
            log = f.read()
        check("Fingerprint failed (too short): short.wav" in log, "too short: log %r" % log)
        mixer = Mixer(home, ["-host", "127.0.0.1:1"])
        check(mixer.read_until("ready"), "too short: ready printed")
        time.sleep(1)
        status = mixer.end(signal.SIGINT)
        check(status == 0, "too short: exit status %r" % status)
        asked = [l for l in mixer.lines if l.startswith(("question", "message"))]
        check(asked == [], "too short: the start asked %r" % asked)


def case_terminated_at_questions():
    """SIGTERM at start-up's first question and while a question is on screen later: the
    program ends at once with everything saved, and no analysis child or result file is
    left."""
    bin_folder = os.path.dirname(PROGRAM)
    with tempfile.TemporaryDirectory() as home:
        work = os.path.join(home, "work")
        os.mkdir(work, 0o700)
        # a result file that an earlier run left behind (its process no longer runs)
        stale = os.path.join(work, "999999999-1.tmp")
        open(stale, "wb").close()
        # The first run's folder question is on screen (nobody answers it here).
        mixer = Mixer(home, ["-noauto"], attended=True)
        time.sleep(4)
        status = mixer.end(signal.SIGTERM, 30)
        check(status == 0, "first question: exit status %r" % status)
        try:
            check(preference_fields(home)[1] == 45, "first question: preferences saved")
        except (OSError, ValueError) as e:
            check(False, "first question: preferences saved: %s" % e)
        check(not os.path.exists(stale), "first question: the old result file removed")

        # A library with a song to analyse: the start asks whether to start processing.
        music = os.path.join(home, "music")
        os.mkdir(music)
        write_tone(os.path.join(music, "long.wav"), 30)
        cache = os.path.join(home, "default.vxlib")
        subprocess.run([os.path.join(bin_folder, "vxlib"), "scan", music, cache],
                       env=dict(os.environ, SONAVIX_HOME=home), capture_output=True, timeout=60)
        before = os.path.getmtime(cache)
        state = os.path.join(home, "ui-state.txt")
        mixer = Mixer(home, ["-host", "127.0.0.1:1"], {"SONAVIX_UI_STATE": state},
                      attended=True)
        shown = False
        # SIGUSR1 is taken once the window exists; the question comes after start-up.
        time.sleep(8)
        deadline = time.monotonic() + 60
        while not shown and time.monotonic() < deadline:
            time.sleep(0.5)
            mixer.process.send_signal(signal.SIGUSR1)
            time.sleep(0.3)
            try:
                shown = "dialog message" in open(state, encoding="utf-8").read()
            except OSError:
                pass
        check(shown, "later question: the start question shown")
        status = mixer.end(signal.SIGTERM, 30)
        check(status == 0, "later question: exit status %r" % status)
        check(os.path.getmtime(cache) >= before, "later question: the cache is still there")
        check(preference_fields(home)[1] == 45, "later question: preferences saved")
        check([f for f in os.listdir(work) if f.endswith(".tmp")] == [],
              "later question: result files left: %r" % os.listdir(work))
        # this run's children name its songs and result files (other tests run beside it)
        children = subprocess.run(["pgrep", "-f", "SonavixService .*" + re.escape(home)],
                                  capture_output=True, text=True).stdout.split()
        check(children == [], "later question: analysis children left: %r" % children)


CASES = {
    "too-short": case_too_short,
    "terminated": case_terminated_at_questions,
    "empty": case_empty_library_and_signals,
    "port-in-use": case_port_in_use,
    "blackbox": case_black_box,
    "crateful": case_crateful_button,
    "pending": case_analysis_pending_at_exit,
}

for name in sys.argv[2:] or CASES:
    CASES[name]()
sys.exit(1 if failures else 0)
