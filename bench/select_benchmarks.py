#!/usr/bin/env python3
"""Chooses what scripts/bench runs of its benchmark programs.

Usage: select_benchmarks.py FILTER PROGRAM...

FILTER is a regular expression. It selects a whole program when it matches the program's name
less "bench_" ("mix" selects every mix program), and otherwise each benchmark whose figure
name it matches: the name scripts/bench prints, without the suffixes of how the benchmark is
run ("/iterations:1", "/repeats:5", "/manual_time"), so that "ratio" does not select every
benchmark that runs a fixed count of iterations. A FILTER that holds a "/" asks for such
variants by name and is matched against the whole registered name as well. A program whose
name FILTER does not match is asked for its benchmarks (--benchmark_list_tests, in the
environment scripts/bench runs it in).

Prints one line for each program that has something selected, in the order given: its path, a
tab and the --benchmark_filter that runs exactly what was selected. A program with nothing selected is
left out: it is not run. A program that cannot list its benchmarks is named on standard error
and the status is 1 (the others are still chosen); a FILTER that is not a regular expression
gives status 2."""

import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

from format_results import figure_name

# The characters that mean something in the benchmark library's (POSIX extended) filter.
SPECIAL = re.compile(r"([\\.^$|?*+()\[\]{}])")


def selection(pattern, names):
    """The names of the benchmarks pattern selects of a program it does not select whole."""
    variants = "/" in pattern.pattern
    return [name for name in names
            if pattern.search(figure_name(name)) or (variants and pattern.search(name))]


def benchmark_filter(chosen, names):
    """A --benchmark_filter that runs exactly the chosen names ("." for all of them)."""
    if len(chosen) == len(names):
        return "."
    return "^(" + "|".join(SPECIAL.sub(r"\\\1", name) for name in chosen) + ")$"


def listed(program):
    """The benchmarks the program lists, or the text that says why it cannot list them."""
    try:
        done = subprocess.run([program, "--benchmark_list_tests=true"], capture_output=True,
                              text=True, timeout=300, check=False)
    except (OSError, subprocess.TimeoutExpired) as error:
        return "%s: FAILED (it does not list its benchmarks: %s)" % (
            os.path.basename(program), error)
    if done.returncode != 0:
        return "%s: FAILED (it does not list its benchmarks, status %d)\n%s" % (
            os.path.basename(program), done.returncode,
            "\n".join(done.stderr.splitlines()[-40:]))
    return [line.strip() for line in done.stdout.splitlines() if line.strip()]


def main(argv):
    if len(argv) < 2:
        print("usage: select_benchmarks.py FILTER PROGRAM...", file=sys.stderr)
        return 2
    try:
        pattern = re.compile(argv[1])
    except re.error as error:
        print("benchmark filter %r: %s" % (argv[1], error), file=sys.stderr)
        return 2
    programs = argv[2:]
    whole = [bool(pattern.search(re.sub(r"^bench_", "", os.path.basename(program))))
             for program in programs]
    # Each listing is mostly a program starting: a few side by side.
    with ThreadPoolExecutor(max_workers=4) as pool:
        lists = list(pool.map(lambda job: None if job[1] else listed(job[0]),
                              zip(programs, whole)))
    status = 0
    for program, selected, names in zip(programs, whole, lists):
        if selected:
            print("%s\t." % program)
        elif isinstance(names, str):
            print(names, file=sys.stderr)
            status = 1
        else:
            chosen = selection(pattern, names)
            if chosen:
                print("%s\t%s" % (program, benchmark_filter(chosen, names)))
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
