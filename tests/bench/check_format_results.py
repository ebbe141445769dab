#!/usr/bin/env python3
"""The benchmark report formatter, run as scripts/bench runs it: a JSON report on standard
input, one line a figure on standard output, status 1 with a reason for a report it cannot
trust. Usage: check_format_results.py PATH/TO/format_results.py"""

import json
import subprocess
import sys
import unittest

FORMATTER = sys.argv.pop(1) if len(sys.argv) > 1 else "bench/format_results.py"


def run(report, *options):
    text = report if isinstance(report, str) else json.dumps(report)
    done = subprocess.run([sys.executable, FORMATTER, *options], input=text,
                          capture_output=True, text=True, check=False)
    return done.returncode, done.stdout.splitlines(), done.stderr


def bench(name, **fields):
    return dict({"name": name, "run_type": "iteration", "real_time": 1.5, "time_unit": "ms"},
                **fields)


class Figures(unittest.TestCase):
    def test_lines(self):
        cases = [
            ("a plain time",
             [bench("cache_load_100k")], ["cache_load_100k 1.5 ms"]),
            ("rates after the time",
             [bench("scan", items_per_second=17100.0, bytes_per_second=2e6)],
             ["scan 1.5 ms", "scan/items_per_second 1.71e+04 /s",
              "scan/bytes_per_second 2e+06 /s"]),
            ("a ratio is its counter",
             [bench("mp3_decode_ratio", ratio=0.8123456)], ["mp3_decode_ratio 0.8123 x"]),
            ("a ratio, the name's run suffixes dropped",
             [bench("genre_click_growth/iterations:1", ratio=9.5)], ["genre_click_growth 9.5 x"]),
            ("a figure with its label, the name's run suffixes dropped",
             [bench("startup_100k/iterations:3/manual_time", figure=0.29, label="s")],
             ["startup_100k 0.29 s"]),
            ("the median of repetitions under the run's name, the other aggregates dropped",
             [bench("a_median", run_type="aggregate", aggregate_name="median",
                    run_name="analyze/repeats:5", real_time=2.0, time_unit="s"),
              bench("a_mean", run_type="aggregate", aggregate_name="mean",
                    run_name="analyze/repeats:5")],
             ["analyze 2 s"]),
            ("a single repetition under the run's name",
             [bench("analyze/repeats:1", real_time=2.0, time_unit="s")], ["analyze 2 s"]),
            ("a time of a fixed count of iterations under the figure's name",
             [bench("first_paint_100k/iterations:3", time_unit="ms")],
             ["first_paint_100k 1.5 ms"]),
            ("a count that may be 0", [bench("api_failed/iterations:1/manual_time", figure=0,
                                             label="requests")], ["api_failed 0 requests"]),
        ]
        for what, benchmarks, lines in cases:
            with self.subTest(what):
                self.assertEqual(run({"benchmarks": benchmarks}), (0, lines, ""))

    def test_no_report_is_no_figure(self):
        # A program whose benchmarks all miss the filter prints nothing.
        self.assertEqual(run(""), (0, [], ""))
        self.assertEqual(run({"benchmarks": []}), (0, [], ""))


class Failures(unittest.TestCase):
    def test_reports_not_trusted(self):
        cases = [
            ("not JSON", "{\"benchmarks\": [", (), "benchmark report:"),
            ("cut short", "Segmentation fault", (), "benchmark report:"),
            ("a benchmark's error",
             {"benchmarks": [bench("ok"), bench("load", error_occurred=True,
                                                 error_message="load failed")]},
             (), "load: load failed"),
            ("a name with a blank", {"benchmarks": [bench("two words")]}, (), "blank"),
            ("a field missing", {"benchmarks": [{"name": "x"}]}, (), "benchmark report:"),
            ("no figure where one is wanted", "", ("--some",), "no figure"),
            ("a ratio of 0", {"benchmarks": [bench("fp_ratio", ratio=0)]}, (), "ratio is 0"),
            ("a ratio below 0", {"benchmarks": [bench("r", ratio=-1.0)]}, (), "ratio is -1"),
            ("only dropped aggregates where one is wanted",
             {"benchmarks": [bench("m", run_type="aggregate", aggregate_name="mean",
                                   run_name="m")]}, ("--some",), "no figure"),
        ]
        for what, report, options, reason in cases:
            with self.subTest(what):
                status, lines, errors = run(report, *options)
                self.assertEqual((status, lines), (1, []))
                self.assertIn(reason, errors)


if __name__ == "__main__":
    unittest.main()
