#!/usr/bin/env python3
"""Every bundled question source builds with the question tool, asks no question twice and has
no answer a caller could not type into the 40-character answer field; the question tool's check
finds no answer given away by its own question and no question asked nearly twice; the general
bank holds the categories' questions taken in turn.

Works on whatever data/ holds: data/questions.txt (the general bank) and every
data/categories/*.txt (one bank per category). A question is the same as another when they
read alike after case and runs of blanks are set aside; the general bank is checked on its
own, and the category banks together (a question belongs to one category).
"""
import csv
import glob
import io
import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import door_harness as h  # noqa: E402

DATA = h.DATA
MAX_ANSWER = 40


def sameness(question):
    return " ".join(question.upper().split())


def source_lines(path):
    with open(path, "rb") as source:
        return [line for line in source.read().split(b"\r\n") if line.strip()]


class BundledQuestionsTest(unittest.TestCase):
    def built(self, source):
        """The (question, answer, where) entries of source as the built question file holds them."""
        with tempfile.TemporaryDirectory() as scratch:
            bank = os.path.join(scratch, "bank.dat")
            # The banks are built with the door's own key.
            build = h.run_question_tool("build", source, bank)
            self.assertEqual(build.returncode, 0, build.stderr.decode("cp437"))
            dump = h.run_question_tool("dump", bank)
            self.assertEqual(dump.returncode, 0, dump.stderr.decode("cp437"))
        rows = list(csv.reader(io.StringIO(dump.stdout.decode("cp437"), newline="")))
        name = os.path.relpath(source, h.SOURCE)
        return [(row[0], row[1], "%s question %d" % (name, n)) for n, row in enumerate(rows, 1)]

    def remarks(self, sources):
        """What trivolant-questions check says of the banks built from sources, checked together:
        {"given away": [...], "asked twice": [...]}, each line naming the source and record."""
        with tempfile.TemporaryDirectory() as scratch:
            banks = []
            for source in sources:
                bank = os.path.join(scratch, os.path.basename(source)[:-4] + ".dat")
                build = h.run_question_tool("build", source, bank)
                self.assertEqual(build.returncode, 0, build.stderr.decode("cp437"))
                banks.append(bank)
            check = h.run_question_tool("check", *banks, cwd=scratch)
            self.assertEqual(check.returncode, 0, check.stdout.decode("cp437"))
        lines = check.stdout.decode("cp437").replace(scratch + os.sep, "").splitlines()
        return {"given away": [line for line in lines if " away in its question " in line],
                "asked twice": [line for line in lines if " ask nearly the same question" in line]}

    def all_sources(self):
        """The general bank alone, then the category banks together (whichever data/ holds)."""
        general = os.path.join(DATA, "questions.txt")
        sets = [[general]] if os.path.exists(general) else []
        categories = sorted(glob.glob(os.path.join(DATA, "categories", "*.txt")))
        if categories:
            sets.append(categories)
        if not sets:
            self.skipTest("data/ holds no question sources")
        return sets

    # The two checks below run the question tool's fairness rules over the bundled banks.
    def test_no_answer_is_given_away_by_its_own_question(self):
        for sources in self.all_sources():
            self.assertEqual(self.remarks(sources)["given away"], [])

    def test_no_question_is_asked_nearly_twice(self):
        for sources in self.all_sources():
            self.assertEqual(self.remarks(sources)["asked twice"], [])

    def assert_fair(self, entries):
        seen = {}
        for question, answer, where in entries:
            self.assertLessEqual(len(answer), MAX_ANSWER, "%s: answer %r" % (where, answer))
            key = sameness(question)
            self.assertNotIn(key, seen, "%s asks what %s asks: %r" % (where, seen.get(key), question))
            seen[key] = where

    def test_general_bank(self):
        path = os.path.join(DATA, "questions.txt")
        if not os.path.exists(path):
            self.skipTest("data/questions.txt is not there")
        entries = self.built(path)
        self.assertTrue(entries)
        self.assert_fair(entries)

    def test_general_bank_takes_the_categories_in_turn(self):
        # scripts/general-bank.py writes it so; a category edited without a rerun shows here.
        path = os.path.join(DATA, "questions.txt")
        sources = [os.path.join(DATA, "categories", "cat%d.txt" % n) for n in range(1, 11)]
        if not os.path.exists(path) or not all(map(os.path.exists, sources)):
            self.skipTest("data/ holds no general bank or not all ten categories")
        categories = [source_lines(source) for source in sources]
        expected = []
        for row in range(max(map(len, categories))):
            expected += [lines[row] for lines in categories if row < len(lines)]
        general = source_lines(path)
        for n, (want, have) in enumerate(zip(expected, general), 1):
            self.assertEqual(have, want, "data/questions.txt line %d" % n)
        self.assertEqual(len(general), len(expected), "data/questions.txt lines")

    def test_category_banks(self):
        sources = sorted(glob.glob(os.path.join(DATA, "categories", "*.txt")))
        if not sources:
            self.skipTest("data/categories holds no sources")
        entries = []
        for source in sources:
            with self.subTest(source=os.path.basename(source)):
                built = self.built(source)
                self.assertTrue(built)
                entries += built
        self.assert_fair(entries)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=1)
