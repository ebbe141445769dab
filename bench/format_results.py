#!/usr/bin/env python3
"""Turns one benchmark program's JSON report (standard input) into one line a figure:
name value unit. Exits with status 1, saying why on standard error, when the report is not
JSON, when a benchmark reported an error, or (with --some) when it holds no benchmark at all."""

import json
import re
import sys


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
        name, value, unit = re.sub(r"/repeats:[0-9]+$", "", b["name"]), b["real_time"], b["time_unit"]
        # Each line is exactly three words: a name with a blank in it would read as more.
        if len(name.split()) != 1:
            raise ValueError("benchmark name with a blank: %r" % name)
        # A figure of its own or a ratio is named without the suffixes of how it was run.
        bare = re.sub(r"(/iterations:[0-9]+|/manual_time)+$", "", name)
        if "figure" in b:
            # A figure of its own (a rate, a cost per item, a figure measured through an
            # outside client): its unit is the label of the benchmark.
            lines.append("%s %.4g %s" % (bare, b["figure"], b.get("label", "")))
            continue
        if "ratio" in b:
            # A comparison of two measurements: its figure is the counter, not its own time.
            lines.append("%s %.4g x" % (bare, b["ratio"]))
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
