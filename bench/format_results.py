#!/usr/bin/env python3
"""Turns one benchmark program's JSON report (standard input) into one line a figure:
name value unit. Exits with status 1, saying why on standard error, when the report is not
JSON, when a benchmark reported an error, or (with --some) when it holds no benchmark at all."""

import json
import math
import re
import sys

# What a benchmark's registered name says about how it is run rather than what it measures.
RUN_SUFFIXES = re.compile(
    r"(/(iterations|repeats):[0-9]+|/(min_time|min_warmup_time):[0-9.e+-]+s?"
    r"|/(manual_time|real_time|process_time))+$")


def figure_name(name):
    """The name a benchmark's figure is printed under: its registered name less the suffixes
    of how it was run."""
    return RUN_SUFFIXES.sub("", name)


def figure_lines(report):
    """The lines of a parsed report; raises ValueError for a benchmark that failed."""
    lines = []
    for b in report.get("benchmarks", []):
        if b.get("error_occurred"):
            raise ValueError("%s: %s" % (b.get("name", "?"), b.get("error_message", "failed")))
        # A benchmark run several times reports its median under its own name (and run once,
        # as a smoke run does, its one run).
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") != "median":
                continue
            b["name"] = b["run_name"]
        name, value, unit = figure_name(b["name"]), b["real_time"], b["time_unit"]
        # Each line is exactly three words: a name with a blank in it would read as more.
        if len(name.split()) != 1:
            raise ValueError("benchmark name with a blank: %r" % name)
        if "figure" in b:
            # A figure of its own (a rate, a cost per item, a figure measured through an
            # outside client): its unit is the label of the benchmark.
            if not math.isfinite(b["figure"]):
                raise ValueError("%s: the figure is %r" % (name, b["figure"]))
            lines.append("%s %.4g %s" % (name, b["figure"], b.get("label", "")))
            continue
        if "ratio" in b:
            # A comparison of two measurements: its figure is the counter, not its own time.
            # Neither side takes no time, so a ratio of 0 (or none) is a comparison that failed.
            if not (math.isfinite(b["ratio"]) and b["ratio"] > 0):
                raise ValueError("%s: the ratio is %r" % (name, b["ratio"]))
            lines.append("%s %.4g x" % (name, b["ratio"]))
            continue
        lines.append("%s %.4g %s" % (name, value, unit))
        for key in ("items_per_second", "bytes_per_second"):
            if key in b:
                lines.append("%s/%s %.4g /s" % (name, key, b[key]))
    return lines


def main(argv):
    some = "--some" in argv[1:]
    text = sys.stdin.read().strip()
    try:
        # A program whose benchmarks all miss the filter prints no JSON at all.
        lines = figure_lines(json.loads(text)) if text else []
    except (ValueError, KeyError, TypeError, AttributeError) as error:
        print("benchmark report: %s" % error, file=sys.stderr)
        return 1
    if some and not lines:
        print("benchmark report: no figure", file=sys.stderr)
        return 1
    for line in lines:
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
