#!/usr/bin/env python3
"""scripts/run on an unchanged tree, timed from outside: seconds from the script's start until
the mixer prints "ready" (run_second_ready) and its services line (run_second_services_line),
the median of ROUNDS runs after a first one that builds what is missing and is not timed.
Without a display, as on a server: the mixer runs on the virtual screen, unattended. Each run
has a data folder and a port of its own and ends by SIGINT, as Ctrl+C ends it.
    bench/script_run.py [--smoke] [TREE]
TREE is the build tree scripts/run builds and runs in (build/ when not given). --smoke times
one run and only proves that the script still starts the mixer and ends with it.
Exits with status 1, saying why on standard error, when a run prints no ready line or does
not end after SIGINT."""

import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

# Generous: the smoke run starts a sanitizer build on a busy machine.
READY_SECONDS = 300
END_SECONDS = 120


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run_once(tree):
    """One run: its seconds to "ready" and to the services line; raises RuntimeError when
    it fails."""
    home = tempfile.mkdtemp(prefix="sonavix-run-bench-")
    env = dict(os.environ, SONAVIX_HOME=home)
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    if tree:
        env["SONAVIX_RUN_TREE"] = tree
    # A sanitizer build on X: libxkbcommon-x11 hands strndup a length past its unterminated
    # text, which the strict string checks take for an overflow (as in the window checks).
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":strict_string_checks=0"
    errors = tempfile.TemporaryFile()
    start = time.monotonic()
    script = subprocess.Popen(["scripts/run", "-noauto", "-svserver", str(free_port())],
                              env=env, stdout=subprocess.PIPE, stderr=errors)
    # A mixer that never gets ready must not hold the benchmark: the deadline ends the script,
    # which ends the mixer, and the reading below sees the end of its output.
    deadline = threading.Timer(READY_SECONDS, script.send_signal, (signal.SIGINT,))
    deadline.start()
    times = {}
    try:
        for line in script.stdout:
            word = line.split(b"\t", 1)[0].strip()
            if word in (b"ready", b"services") and word not in times:
                times[word] = time.monotonic() - start
            if len(times) == 2:
                break
    finally:
        deadline.cancel()
        script.send_signal(signal.SIGINT)
        try:
            status = script.wait(END_SECONDS)
        except subprocess.TimeoutExpired:
            script.kill()
            script.wait()
            status = "no end after SIGINT"
        script.stdout.close()
        shutil.rmtree(home, ignore_errors=True)
    if len(times) < 2 or status != 0:
        errors.seek(0)
        tail = errors.read().decode(errors="replace")[-4000:]
        raise RuntimeError("scripts/run: %s, status %s\n%s" % (
            "lines seen: " + (b" ".join(times).decode() or "none"), status, tail))
    return times[b"ready"], times[b"services"]


def main(argv):
    smoke = "--smoke" in argv[1:]
    words = [w for w in argv[1:] if w != "--smoke"]
    tree = words[0] if words else ""
    os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    try:
        if not smoke:
            run_once(tree)
        runs = [run_once(tree) for _ in range(1 if smoke else 5)]
    except RuntimeError as error:
        print(error, file=sys.stderr)
        return 1
    print("run_second_ready %.4g s" % statistics.median(r[0] for r in runs))
    print("run_second_services_line %.4g s" % statistics.median(r[1] for r in runs))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
