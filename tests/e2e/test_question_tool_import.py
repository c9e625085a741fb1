#!/usr/bin/env python3
"""The question tool's import: Open Trivia DB exports (HTML entities, base64, url3986) and
CSV/TSV with a header line become question files in code page 437; what does not fit is
skipped and reported, and banks per category come with their catdesc.dat."""
import json
import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import door_harness as h  # noqa: E402

FIXTURES = os.path.join(h.FIXTURES, "question-tool")
read = h.read_file


def tool(*args, cwd=None):
    return h.run_question_tool(*args, cwd=cwd)


OPENTDB_DUMP = (b'What is the chemical symbol for "gold"?,AU\n'
                b"The Danube flows through Vienna.,TRUE\n"
                b"Which city is home to the Caf\x82 Sacher?,VIENNA\n"
                b'Which band recorded "Bohemian Rhapsody"?,QUEEN\n'
                b"Which Greek letter is \xe3?,PI\n")
OPENTDB_SKIPS = [b"opentdb.json:6: skipped question 5: the question has 73 characters, at most 70 fit",
                 b"opentdb.json:7: skipped question 6: the answer has 48 characters, at most 40 fit",
                 b"opentdb.json:8: skipped question 7: question: the character U+4E2D has no code page 437 form",
                 b"opentdb.json:9: skipped question 8: the same question as line 2",
                 b"opentdb.json:11: skipped question 10: question: the HTML entity &bogus; is not known"]
ENCODED_DUMP = b'What does CPU stand for?,CENTRAL PROCESSING UNIT\nIs "Caf\x82" French?,TRUE\n'


class ImportTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.path = lambda name: os.path.join(self.dir.name, name)

    def tearDown(self):
        self.dir.cleanup()

    def imported(self, fixture, *options):
        result = tool("import", *options, os.path.join(FIXTURES, fixture), self.path("q.dat"))
        self.assertEqual(result.returncode, 0, result.stderr)
        dump = tool("dump", self.path("q.dat"))
        return result.stdout, dump.stdout

    def test_formats(self):
        cases = [
            ("opentdb.json", (), OPENTDB_DUMP, OPENTDB_SKIPS + [b"q.dat: 5 questions written, 5 skipped"]),
            ("opentdb-base64.json", (), ENCODED_DUMP, [b"q.dat: 2 questions written, 0 skipped"]),
            ("opentdb-url3986.json", (), ENCODED_DUMP, [b"q.dat: 2 questions written, 0 skipped"]),
            ("opentdb.json", ("--format", "opentdb"), OPENTDB_DUMP, []),
            ("import.csv", (),
             b"In what year did the Berlin Wall fall?,1989,Jane Doe\n"
             b'Who said "Veni, vidi, vici"?,JULIUS CAESAR\n'
             b'"What is H2O, usually?",WATER\n'
             b"What is the symbol for the ohm?,\xea\n",
             [b"import.csv:7: skipped question 5: the answer is empty", b"4 questions written, 1 skipped"]),
            ("import.tsv", ("--format=tsv",), b"What is 6 times 7?,42\nNa\x8bve spelled without the accent?,NAIVE\n",
             [b"2 questions written, 0 skipped"]),
        ]
        for fixture, options, dump, report in cases:
            with self.subTest(fixture=fixture, options=options):
                if os.path.exists(self.path("q.dat")):
                    os.remove(self.path("q.dat"))  # each case a bank of its own
                stdout, got = self.imported(fixture, *options)
                self.assertEqual(got, dump)
                for line in report:
                    self.assertIn(line, stdout)
                self.assertEqual(tool("check", self.path("q.dat")).returncode, 0)

    def test_one_bank_per_category_with_its_catdesc(self):
        os.mkdir(self.path("cats"))
        stdout, _ = self.imported("opentdb.json", "--categories", self.path("cats"))
        self.assertEqual(read(self.path("cats/catdesc.dat")),
                         b'"Science & Nature"\r\n"Geography"\r\n"Entertainment: Music"\r\n"Language"\r\n')
        dumps = [tool("dump", self.path("cats/cat%d.dat" % n)).stdout for n in (1, 2, 3, 4)]
        self.assertEqual(dumps, [b'What is the chemical symbol for "gold"?,AU\n',
                                 b"The Danube flows through Vienna.,TRUE\nWhich city is home to the Caf\x82 Sacher?,VIENNA\n",
                                 b'Which band recorded "Bohemian Rhapsody"?,QUEEN\n',
                                 b"Which Greek letter is \xe3?,PI\n"])
        self.assertEqual(sorted(os.listdir(self.path("cats"))),
                         ["cat1.dat", "cat2.dat", "cat3.dat", "cat4.dat", "catdesc.dat"])

    def test_a_failure_on_the_way_leaves_every_old_file_as_it_was(self):
        # Old banks from an earlier import, and a category bank that cannot be written (a
        # directory stands where cat3.dat would go): nothing may be half new afterwards.
        os.mkdir(self.path("cats"))
        old = {"q.dat": b"old main bank", "cats/cat1.dat": b"old category 1", "cats/catdesc.dat": b'"Old"\r\n'}
        for name, data in old.items():
            with open(self.path(name), "wb") as f:
                f.write(data)
        os.mkdir(self.path("cats/cat3.dat"))
        result = tool("import", "--replace", "--categories", self.path("cats"), os.path.join(FIXTURES, "opentdb.json"),
                      self.path("q.dat"))
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"cats/cat3.dat: ", result.stderr)
        for name, data in old.items():
            self.assertEqual(read(self.path(name)), data, name)
        self.assertEqual(sorted(os.listdir(self.dir.name)), ["cats", "q.dat"])
        self.assertEqual(sorted(os.listdir(self.path("cats"))), ["cat1.dat", "cat3.dat", "catdesc.dat"])

    def test_an_existing_bank_is_replaced_or_added_to_only_when_asked(self):
        # A bank of its own (one question also in the export), as a sysop has it.
        with open(self.path("own.txt"), "wb") as f:
            f.write(b"Who wrote Hamlet?,SHAKESPEARE\nWhich Greek letter is \xe3?,PI\n")
        self.assertEqual(tool("build", self.path("own.txt"), self.path("q.dat")).returncode, 0)
        own = read(self.path("q.dat"))
        source = os.path.join(FIXTURES, "opentdb.json")

        refused = tool("import", source, self.path("q.dat"))
        self.assertEqual(refused.returncode, 1)
        self.assertIn(b"q.dat: is there already; nothing is written. Give --replace", refused.stderr)
        self.assertIn(b"--append", refused.stderr)
        self.assertEqual(read(self.path("q.dat")), own)
        self.assertEqual(tool("import", "--replace", "--append", source, self.path("q.dat")).returncode, 2)

        added = tool("import", "--append", source, self.path("q.dat"))
        self.assertEqual(added.returncode, 0, added.stderr)
        self.assertIn(b"opentdb.json:10: skipped question 9: already asked in %s (record 3)"
                      % self.path("q.dat").encode(), added.stdout)
        self.assertIn(b"q.dat: 4 questions added, 6 in all, 6 skipped", added.stdout)
        self.assertEqual(tool("dump", self.path("q.dat")).stdout,
                         b"Who wrote Hamlet?,SHAKESPEARE\nWhich Greek letter is \xe3?,PI\n"
                         + OPENTDB_DUMP.replace(b"Which Greek letter is \xe3?,PI\n", b""))
        self.assertFalse(os.path.exists(self.path("q.dat~")))  # nothing was lost
        again = tool("import", "--append", source, self.path("q.dat"))
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertIn(b"q.dat: no new question, 10 skipped (6 already asked); nothing written", again.stdout)

        appended = read(self.path("q.dat"))
        replaced = tool("import", "--replace", source, self.path("q.dat"))
        self.assertEqual(replaced.returncode, 0, replaced.stderr)
        self.assertEqual(tool("dump", self.path("q.dat")).stdout, OPENTDB_DUMP)
        self.assertEqual(read(self.path("q.dat~")), appended)
        self.assertIn(b"kept the file before as " + self.path("q.dat~").encode(), replaced.stdout)

    def test_category_banks_are_replaced_or_added_to_only_when_asked(self):
        os.mkdir(self.path("cats"))
        self.imported("import.csv", "--categories", self.path("cats"))  # History 1, Science 2
        before = {n: read(self.path("cats/" + n)) for n in os.listdir(self.path("cats"))}
        with open(self.path("more.csv"), "w") as f:
            f.write("category,question,answer\nScience,What is H2O?,WATER\nArt,Who painted the Mona Lisa?,LEONARDO\n"
                    "History,In what year did the Berlin Wall fall?,1989\n")
        refused = tool("import", "--categories", self.path("cats"), self.path("more.csv"), self.path("new.dat"))
        self.assertEqual(refused.returncode, 1)
        self.assertIn(b"cats/catdesc.dat: is there already", refused.stderr)
        self.assertEqual({n: read(self.path("cats/" + n)) for n in os.listdir(self.path("cats"))}, before)
        self.assertFalse(os.path.exists(self.path("new.dat")))

        added = tool("import", "--append", "--categories", self.path("cats"), self.path("more.csv"), self.path("q.dat"))
        self.assertEqual(added.returncode, 0, added.stderr)
        self.assertIn(b"more.csv:4: skipped question 3: already asked in", added.stdout)
        self.assertEqual(read(self.path("cats/catdesc.dat")), b'"History"\r\n"Science"\r\n"Art"\r\n')
        self.assertEqual(tool("dump", self.path("cats/cat2.dat")).stdout,
                         b'"What is H2O, usually?",WATER\nWhat is the symbol for the ohm?,\xea\nWhat is H2O?,WATER\n')
        self.assertEqual(tool("dump", self.path("cats/cat3.dat")).stdout, b"Who painted the Mona Lisa?,LEONARDO\n")
        self.assertEqual(read(self.path("cats/cat1.dat")), before["cat1.dat"])

        replaced = tool("import", "--replace", "--categories", self.path("cats"), self.path("more.csv"), self.path("q.dat"))
        self.assertEqual(replaced.returncode, 0, replaced.stderr)
        self.assertEqual(read(self.path("cats/catdesc.dat")), b'"Science"\r\n"Art"\r\n"History"\r\n')
        self.assertEqual(read(self.path("cats/catdesc.dat~")), b'"History"\r\n"Science"\r\n"Art"\r\n')
        self.assertEqual(read(self.path("cats/cat1.dat~")), before["cat1.dat"])
        self.assertEqual(sorted(os.listdir(self.path("cats"))),
                         ["cat1.dat", "cat1.dat~", "cat2.dat", "cat2.dat~", "cat3.dat", "cat3.dat~",
                          "catdesc.dat", "catdesc.dat~"])

    def test_refusals_write_nothing(self):
        many = {"response_code": 0, "results": [
            {"type": "multiple", "category": "C%d" % n, "question": "Q%d?" % n, "correct_answer": "A",
             "incorrect_answers": []} for n in range(11)]}
        with open(self.path("many.json"), "w") as f:
            json.dump(many, f)
        with open(self.path("broken.json"), "w") as f:
            f.write('{"results": [\n{"question": "Q?", "correct_answer": "A"\n')
        with open(self.path("nothing.csv"), "w") as f:
            f.write("question,answer\nQ" + "x" * 80 + "?,A\n")
        with open(self.path("noheader.csv"), "w") as f:
            f.write("Q?,A\n")
        with open(self.path("unclosed.csv"), "w") as f:  # the quote would swallow Q3 and on
            f.write('question,answer\nQ1?,A\n"Q2, unclosed?,B\nQ3?,C\nQ4?,D\n')
        os.mkdir(self.path("cats"))
        cases = [
            (("--categories", self.path("cats"), self.path("many.json")), 1, b"holds 11 categories; the game offers at most 10"),
            ((self.path("broken.json"),), 1, b"broken.json:3: a comma or a closing brace was expected"),
            ((self.path("nothing.csv"),), 1, b"nothing.csv: no question could be imported"),
            ((self.path("noheader.csv"),), 1, b"noheader.csv:1: the header line needs a question column"),
            ((self.path("unclosed.csv"),), 1, b"unclosed.csv:3: the double quote opened here is never closed"),
            (("--format", "xml", self.path("nothing.csv")), 2, b"--format is opentdb, csv or tsv"),
            (("--bogus", self.path("nothing.csv")), 2, b"unknown option --bogus"),
        ]
        for args, code, message in cases:
            with self.subTest(message=message):
                result = tool("import", *args, self.path("q.dat"))
                self.assertEqual(result.returncode, code, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertFalse(os.path.exists(self.path("q.dat")))
                self.assertEqual(os.listdir(self.path("cats")), [])
        self.assertEqual(tool("import", self.path("nothing.csv")).returncode, 2)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=1)
