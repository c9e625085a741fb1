#!/usr/bin/env python3
"""Every bundled question source builds with the question tool, asks no question twice and has
no answer a caller could not type into the 40-character answer field.

Works on whatever data/ holds: data/questions.txt (the general bank) and every
data/categories/*.txt (one bank per category). A question is the same as another when they
read alike after case and runs of blanks are set aside; the general bank is checked on its
own, and the category banks together (a question belongs to one category).
"""
import csv
import glob
import io
import os
import subprocess
import sys
import tempfile
import unittest

BUILD = os.environ.get("TRIVOLANT_BUILD", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
SOURCE = os.environ.get("TRIVOLANT_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))
TOOL = os.path.join(BUILD, "trivolant-questions")
DATA = os.path.join(SOURCE, "data")
MAX_ANSWER = 40


def sameness(question):
    return " ".join(question.upper().split())


def environment():
    env = dict(os.environ)
    env.pop("TRIVOLANT_KEY", None)  # the banks are built with the door's own key
    return env


class BundledQuestionsTest(unittest.TestCase):
    def built(self, source):
        """The (question, answer, where) entries of source as the built question file holds them."""
        with tempfile.TemporaryDirectory() as scratch:
            bank = os.path.join(scratch, "bank.dat")
            build = subprocess.run([TOOL, "build", source, bank], capture_output=True, env=environment())
            self.assertEqual(build.returncode, 0, build.stderr.decode("cp437"))
            dump = subprocess.run([TOOL, "dump", bank], capture_output=True, env=environment())
            self.assertEqual(dump.returncode, 0, dump.stderr.decode("cp437"))
        rows = list(csv.reader(io.StringIO(dump.stdout.decode("cp437"), newline="")))
        name = os.path.relpath(source, SOURCE)
        return [(row[0], row[1], "%s question %d" % (name, n)) for n, row in enumerate(rows, 1)]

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
