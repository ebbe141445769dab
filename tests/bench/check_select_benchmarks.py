#!/usr/bin/env python3
"""What scripts/bench runs of its benchmark programs, chosen as scripts/bench chooses it: for
each program that has something selected, its path and the benchmark filter that runs exactly
the selected benchmarks; a program with nothing selected is not named (it is not run).
Usage: check_select_benchmarks.py PATH/TO/select_benchmarks.py"""

import os
import re
import subprocess
import sys
import tempfile
import unittest

SELECTOR = sys.argv.pop(1) if len(sys.argv) > 1 else "bench/select_benchmarks.py"

# Names as programs register them.
PROGRAMS = {
    "bench_web_tivo": ["tivo_page_recurse_100k", "tivo_stream/iterations:1/manual_time"],
    "bench_controller_panes": ["genre_click_10k", "genre_click_growth/iterations:1",
                               "fp_fpcalc135_ratio", "analyze_4min_wav/repeats:5"],
    "bench_odd_names": ["a.b(1)", "axb(1)", "a.b1"],
}


class Selection(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.paths = {}
        for program, names in PROGRAMS.items():
            cls.paths[program] = cls.make(program, "printf '%s\\n' " +
                                          " ".join("'%s'" % name for name in names))
        # One that runs nothing it is not asked to: it fails if asked for its list.
        cls.paths["bench_no_list"] = cls.make("bench_no_list", "echo broken >&2; exit 3")

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    @classmethod
    def make(cls, program, body):
        path = os.path.join(cls.folder.name, program)
        with open(path, "w", encoding="utf-8") as script:
            script.write("#!/bin/sh\n" + body + "\n")
        os.chmod(path, 0o755)
        return path

    def select(self, pattern, programs):
        done = subprocess.run([sys.executable, SELECTOR, pattern,
                               *(self.paths[program] for program in programs)],
                              capture_output=True, text=True, check=False)
        return done.returncode, done.stdout, done.stderr

    def chosen(self, pattern, programs):
        """Each named program's benchmarks that its printed filter runs, matched as the
        benchmark library does."""
        status, text, errors = self.select(pattern, programs)
        self.assertEqual(status, 0, errors)
        result = {}
        for line in text.splitlines():
            path, names = line.split("\t")
            program = os.path.basename(path)
            result[program] = [name for name in PROGRAMS[program] if re.search(names, name)]
        return result

    def test_selected(self):
        web, panes = PROGRAMS["bench_web_tivo"], PROGRAMS["bench_controller_panes"]
        cases = [
            ("everything", ".", {"bench_web_tivo": web, "bench_controller_panes": panes}),
            ("programs by their names, whole", "^(skin_load|web_tivo)$",
             {"bench_web_tivo": web}),
            ("figures by the names they are printed under, not the run suffixes", "ratio",
             {"bench_controller_panes": ["fp_fpcalc135_ratio"]}),
            ("a figure named whole", "^tivo_stream$", {"bench_web_tivo": [web[1]]}),
            ("a figure of repetitions named whole", "^analyze_4min_wav$",
             {"bench_controller_panes": [panes[3]]}),
            ("run variants when the filter asks for them", "/iterations:1",
             {"bench_web_tivo": [web[1]], "bench_controller_panes": [panes[1]]}),
            ("nothing", "^cache_", {}),
        ]
        for what, pattern, expected in cases:
            with self.subTest(what):
                self.assertEqual(self.chosen(pattern, ["bench_web_tivo", "bench_controller_panes"]),
                                 expected)

    def test_names_are_matched_literally(self):
        # A character that means something in a regular expression matches only itself.
        self.assertEqual(self.chosen(r"^a\.b\(", ["bench_odd_names"]),
                         {"bench_odd_names": ["a.b(1)"]})

    def test_a_program_selected_by_name_is_not_asked_for_its_list(self):
        self.assertEqual(self.select("no_list", ["bench_no_list"])[:2],
                         (0, self.paths["bench_no_list"] + "\t.\n"))

    def test_a_program_that_cannot_list_fails_and_the_others_are_chosen(self):
        status, text, errors = self.select("tivo", ["bench_no_list", "bench_web_tivo"])
        self.assertEqual((status, text), (1, self.paths["bench_web_tivo"] + "\t.\n"))
        self.assertIn("bench_no_list: FAILED", errors)
        self.assertIn("broken", errors)

    def test_not_a_regular_expression(self):
        status, text, errors = self.select("(", ["bench_web_tivo"])
        self.assertEqual((status, text), (2, ""))
        self.assertIn("benchmark filter", errors)


if __name__ == "__main__":
    unittest.main()
