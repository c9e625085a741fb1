#!/usr/bin/env python3
"""The sysop's question tool as a command: build, dump, add and check, and its refusals."""
import hashlib
import os
import shutil
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import door_harness as h  # noqa: E402

# Files made by the tool as it was before it streamed: its output must stay byte for byte.
FIXTURES = os.path.join(h.FIXTURES, "question-tool")

SOURCE = (b"What is the capital of France?,paris\n"
          b"How many legs has a spider?,8,JANE DOE\r\n"
          b'"Paris, Texas: a film or a city?",film,"SMITH, J"\n'
          b"\n"
          b"  Who wrote Hamlet?  ,  Shakespeare  \n")


def big_source(count=4000):
    """A source that crosses the readers' 64 KiB buffers many times, with both line ends."""
    out = []
    for i in range(count):
        end = b"\r\n" if i % 3 == 0 else b"\n"
        pad = b" " * (i % 7)
        out.append(pad + b"Question %d about %s?" % (i, b"x" * (i % 41)) + pad + b"," +
                   b"answer %d" % (i * 7919 % 100000) + (b",AUTHOR %d" % (i % 13) if i % 2 else b"") + end)
        if i % 500 == 0:
            out.append(b"\n")
    return b"".join(out)


# sha256 of big_source() built, and of that file dumped, by the tool before it streamed.
BIG_BUILT_SHA256 = "05949000510580756781d7a1a6448221783b6422f09a23b2e32c1129975d3525"
BIG_DUMP_SHA256 = "5b2ef2d3f32745e555751c17ac07240dfc1b6076311909a6a3ef261391be09d1"


read, write = h.read_file, h.write_file


def run(*args, env=None):
    return h.run_question_tool(*args, env=env)


class QuestionToolTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.path = lambda name: os.path.join(self.dir.name, name)
        with open(self.path("src.txt"), "wb") as f:
            f.write(SOURCE)

    def tearDown(self):
        self.dir.cleanup()

    def test_build_writes_header_and_scrambled_records_and_dump_round_trips(self):
        result = run("build", self.path("src.txt"), self.path("q.dat"))
        self.assertEqual(result.returncode, 0, result.stderr)
        data = read(self.path("q.dat"))
        self.assertEqual(len(data), 135 * 5)
        self.assertEqual(data[:135], b"5" + b" " * 134)
        self.assertNotIn(b"PARIS", data)  # scrambled
        self.assertTrue(all(b >= 0x80 or b == 0x20 for b in data[135:]))
        dump = run("dump", self.path("q.dat"))
        self.assertEqual(dump.returncode, 0, dump.stderr)
        self.assertEqual(dump.stdout, b"What is the capital of France?,PARIS\n"
                                      b"How many legs has a spider?,8,JANE DOE\n"
                                      b'"Paris, Texas: a film or a city?",FILM,"SMITH, J"\n'
                                      b"Who wrote Hamlet?,SHAKESPEARE\n")
        with open(self.path("dump.txt"), "wb") as f:
            f.write(dump.stdout)
        again = run("build", self.path("dump.txt"), self.path("q2.dat"))
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual(read(self.path("q2.dat")), data)
        self.assertEqual(sorted(os.listdir(self.dir.name)), ["dump.txt", "q.dat", "q2.dat", "src.txt"])

    def test_output_is_byte_identical_to_the_tool_before_streaming(self):
        fixture = lambda name: os.path.join(FIXTURES, name)
        self.assertEqual(run("build", fixture("source.txt"), self.path("q.dat")).returncode, 0)
        self.assertEqual(read(self.path("q.dat")), read(fixture("built.dat")))
        dump = run("dump", fixture("built.dat"))
        self.assertEqual((dump.returncode, dump.stdout), (0, read(fixture("dump.txt"))))
        shutil.copy(fixture("built.dat"), self.path("added.dat"))
        self.assertEqual(run("add", self.path("added.dat"), fixture("more.txt")).returncode, 0)
        self.assertEqual(read(self.path("added.dat")), read(fixture("added.dat")))
        write(self.path("big.txt"), big_source())
        built = run("build", self.path("big.txt"), self.path("big.dat"))
        self.assertEqual(built.stdout, self.path("big.dat").encode() + b": 4000 questions written\n")
        self.assertEqual(hashlib.sha256(read(self.path("big.dat"))).hexdigest(), BIG_BUILT_SHA256)
        self.assertEqual(hashlib.sha256(run("dump", self.path("big.dat")).stdout).hexdigest(), BIG_DUMP_SHA256)
        self.assertEqual(run("check", self.path("big.dat")).returncode, 0)

    def test_dump_never_writes_control_characters(self):
        # control.dat was built by the tool before it refused control characters.
        dump = run("dump", os.path.join(FIXTURES, "control.dat"))
        self.assertEqual(dump.returncode, 1)
        self.assertEqual(dump.stdout, b'Fine?,YES\nEvil ]0;owned ?,NO,"BOB "\n')
        self.assertIn(b"control.dat: record 3: holds control characters; written as blanks", dump.stderr)
        check = run("check", os.path.join(FIXTURES, "control.dat"))
        self.assertEqual(check.returncode, 1)
        self.assertIn(b"record 3 does not unscramble to printable text", check.stdout)

    def test_add_appends_and_check_reports(self):
        self.assertEqual(run("build", self.path("src.txt"), self.path("q.dat")).returncode, 0)
        with open(self.path("more.txt"), "wb") as f:
            f.write(b"Largest planet?,jupiter\n")
        result = run("add", self.path("q.dat"), self.path("more.txt"))
        self.assertEqual(result.returncode, 0, result.stderr)
        check = run("check", self.path("q.dat"))
        self.assertEqual(check.returncode, 0, check.stdout)
        self.assertIn(b"5 questions, header's last record 6", check.stdout)
        self.assertTrue(run("dump", self.path("q.dat")).stdout.endswith(b"Largest planet?,JUPITER\n"))

    def test_a_replaced_file_keeps_its_access_rights(self):
        self.assertEqual(run("build", self.path("src.txt"), self.path("q.dat")).returncode, 0)
        os.chmod(self.path("q.dat"), 0o640)
        write(self.path("more.txt"), b"Largest planet?,jupiter\n")
        self.assertEqual(run("add", self.path("q.dat"), self.path("more.txt")).returncode, 0)
        self.assertEqual(os.stat(self.path("q.dat")).st_mode & 0o7777, 0o640)
        self.assertEqual(run("build", self.path("more.txt"), self.path("q.dat")).returncode, 0)
        self.assertEqual(os.stat(self.path("q.dat")).st_mode & 0o7777, 0o640)

    def test_a_bank_that_is_a_symbolic_link_keeps_the_link_and_its_target_is_replaced(self):
        # A board links its game directory's bank to where the sysop keeps the banks.
        os.mkdir(self.path("banks"))
        os.mkdir(self.path("game"))
        write(self.path("banks/q.dat"), b"old bank")
        os.chmod(self.path("banks/q.dat"), 0o640)
        os.symlink("../banks/q.dat", self.path("game/q.dat"))
        result = run("build", self.path("src.txt"), self.path("game/q.dat"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(os.path.islink(self.path("game/q.dat")))
        self.assertEqual(os.readlink(self.path("game/q.dat")), "../banks/q.dat")
        self.assertEqual(read(self.path("banks/q.dat"))[:135], b"5" + b" " * 134)
        self.assertEqual(os.stat(self.path("banks/q.dat")).st_mode & 0o7777, 0o640)
        write(self.path("more.txt"), b"Largest planet?,jupiter\n")
        self.assertEqual(run("add", self.path("game/q.dat"), self.path("more.txt")).returncode, 0)
        self.assertTrue(os.path.islink(self.path("game/q.dat")))
        self.assertTrue(run("dump", self.path("banks/q.dat")).stdout.endswith(b"Largest planet?,JUPITER\n"))
        self.assertEqual(os.listdir(self.path("banks")), ["q.dat"])
        self.assertEqual(os.listdir(self.path("game")), ["q.dat"])

    def test_check_finds_damage_and_a_wrong_key(self):
        self.assertEqual(run("build", self.path("src.txt"), self.path("q.dat")).returncode, 0)
        data = bytearray(read(self.path("q.dat")))
        data[135 * 2:135 * 3] = bytes(135)  # record 3 never written
        data[0:3] = b"9  "                  # header promises more than the file holds
        write(self.path("q.dat"), bytes(data))
        check = run("check", self.path("q.dat"))
        self.assertEqual(check.returncode, 1)
        self.assertIn(b"4 questions, header's last record 9", check.stdout)
        self.assertIn(b"record 3 was never written", check.stdout)
        self.assertIn(b"lies behind the end of the file", check.stdout)
        other = run("check", self.path("q.dat"), env={"TRIVOLANT_KEY": "ABCDEFGHIJKLM"})
        self.assertEqual(other.returncode, 1)
        self.assertIn(b"does not unscramble to printable text", other.stdout)

    def test_refusals_name_the_file_and_line_and_leave_no_file(self):
        cases = [
            (b",answer\n", b":1: the question is empty"),
            (b"ok,fine\nquestion,\n", b":2: the answer is empty"),
            (b"Q" * 71 + b",A\n", b":1: the question has 71 characters"),
            (b"Q,A" + b"A" * 40 + b"\n", b":1: the answer has 41 characters"),
            (b"Q,A," + b"N" * 26 + b"\n", b":1: the author has 26 characters"),
            (b"Q,A,B,C\n", b":1: more than three items"),
            (b"just a question\n", b":1: a question needs an answer"),
            (b'"open quote,A\n', b":1: a double quote is not closed"),
            (b"ok,fine\nWhat\x01is it?,A\n", b":2: the question holds the control character 1"),
            (b"Q,A\x7f\n", b":1: the answer holds the control character 127"),
            (b"Q,A,Bob\x1b]0;owned\x07\n", b":1: the author holds the control character 27"),
            (b"Q\tX,A\n", b":1: the question holds the control character 9"),
            (b"Q\x00,A\n", b":1: the question holds the control character 0"),
            (b"Q\rX,A\n", b":1: the question holds the control character 13"),
        ]
        for source, message in cases:
            with self.subTest(message=message):
                with open(self.path("bad.txt"), "wb") as f:
                    f.write(source)
                result = run("build", self.path("bad.txt"), self.path("out.dat"))
                self.assertEqual(result.returncode, 1)
                self.assertIn(b"bad.txt" + message, result.stderr)
                self.assertFalse(os.path.exists(self.path("out.dat")))
                self.assertEqual(result.stdout, b"")

    def test_add_refuses_control_bytes_and_leaves_the_bank(self):
        self.assertEqual(run("build", self.path("src.txt"), self.path("q.dat")).returncode, 0)
        before = read(self.path("q.dat"))
        write(self.path("more.txt"), b"Fine?,YES\nEvil\x1b[2J?,NO\n")
        result = run("add", self.path("q.dat"), self.path("more.txt"))
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"more.txt:2: the question holds the control character 27", result.stderr)
        self.assertEqual(read(self.path("q.dat")), before)
        self.assertEqual(sorted(os.listdir(self.dir.name)), ["more.txt", "q.dat", "src.txt"])

    def test_answers_of_several_forms_are_stored_tidy_dumped_and_checked(self):
        write(self.path("forms.txt"), b"Which poet wrote the Aeneid?,virgil | vergil\n"
                                      b"Which sun god had a falcon's head?,RA|RE,JANE DOE\n"
                                      b"Which field fills all 40 characters?,A|" + b"B" * 38 + b"\n")
        built = run("build", self.path("forms.txt"), self.path("q.dat"))
        self.assertEqual(built.returncode, 0, built.stderr)
        dump = run("dump", self.path("q.dat"))
        self.assertEqual(dump.stdout.split(b"\n")[:2],
                         [b"Which poet wrote the Aeneid?,VIRGIL|VERGIL",
                          b"Which sun god had a falcon's head?,RA|RE,JANE DOE"])
        self.assertEqual(run("check", self.path("q.dat")).returncode, 0)
        # The dump builds the same file again.
        write(self.path("dump.txt"), dump.stdout)
        self.assertEqual(run("build", self.path("dump.txt"), self.path("q2.dat")).returncode, 0)
        self.assertEqual(read(self.path("q2.dat")), read(self.path("q.dat")))
        for answer in (b"A||B", b"|A", b"A|", b"A| |B", b"|"):
            with self.subTest(answer=answer):
                write(self.path("bad.txt"), b"Fine?,YES\nQ?," + answer + b"\n")
                result = run("build", self.path("bad.txt"), self.path("out.dat"))
                self.assertEqual(result.returncode, 1)
                self.assertIn(b"bad.txt:2: the answer holds an empty form", result.stderr)
                self.assertFalse(os.path.exists(self.path("out.dat")))
        # The 40 characters hold the whole field, separators included.
        write(self.path("long.txt"), b"Q?," + b"A" * 20 + b"|" + b"B" * 20 + b"\n")
        result = run("build", self.path("long.txt"), self.path("out.dat"))
        self.assertIn(b"long.txt:1: the answer has 41 characters", result.stderr)
        # A record written by another program is reported by check.
        stored = bytearray(read(self.path("q.dat")))
        record = bytes(stored[135:270])
        answer = bytes(b ^ ord("Qv7#Lintel&Tr"[i % 13]) ^ 0x80 for i, b in enumerate(record[70:110]))
        self.assertEqual(answer.rstrip(b" \xa0")[:13], b"VIRGIL|VERGIL")
        bad = b"VIRGIL||VERGIL"
        stored[205:205 + len(bad)] = bytes(b ^ ord("Qv7#Lintel&Tr"[i % 13]) ^ 0x80 for i, b in enumerate(bad))
        write(self.path("q.dat"), bytes(stored))
        check = run("check", self.path("q.dat"))
        self.assertEqual(check.returncode, 1)
        self.assertIn(b"record 2 has an answer with an empty form: VIRGIL||VERGIL", check.stdout)

    def test_check_flags_answers_given_away_and_questions_asked_twice_across_its_files(self):
        write(self.path("one.txt"), b"What is the capital city of Mexico?,MEXICO CITY\n"
                                    b"What is the capital of France?,PARIS\n"
                                    b"Which city held the 1968 Summer Olympic Games?,MEXICO CITY\n")
        write(self.path("two.txt"), b"Which poet wrote the Aeneid?,VIRGIL|VERGIL\n"
                                    b"What is the capital city of France?,paris\n"
                                    b'"Who wrote the Georgics, the Roman poet Vergil?",VIRGIL\n')
        for name in ("one", "two"):
            self.assertEqual(run("build", self.path(name + ".txt"), self.path(name + ".dat")).returncode, 0)
        # What the fairness checks find is reported for the sysop to judge: the files are sound.
        check = run("check", self.path("one.dat"), self.path("two.dat"))
        self.assertEqual(check.returncode, 0, check.stdout)
        one, two = self.path("one.dat").encode(), self.path("two.dat").encode()
        self.assertEqual(check.stdout.split(b"\n"), [
            one + b": 3 questions, header's last record 4",
            one + b": record 2 gives its answer MEXICO CITY away in its question (MEXICO)",
            one + b": all records read back as text",
            two + b": 3 questions, header's last record 4",
            two + b": all records read back as text",
            one + b": record 3 and " + two + b": record 3 ask nearly the same question, answer PARIS",
            b""])
        # A form the question spells out is given away too; each file alone has no near-duplicate.
        alone = run("check", self.path("two.dat"))
        self.assertEqual(alone.stdout.count(b"\n"), 2, alone.stdout)
        write(self.path("three.txt"), b'"Who wrote the Georgics, the Roman poet Vergil?",VIRGIL|VERGIL\n')
        self.assertEqual(run("build", self.path("three.txt"), self.path("three.dat")).returncode, 0)
        three = run("check", self.path("three.dat"))
        self.assertIn(b"record 2 gives its answer VIRGIL|VERGIL away in its question (VERGIL)", three.stdout)

    def test_usage_and_key_errors(self):
        self.assertEqual(run("--help").returncode, 0)
        self.assertIn(b"build SOURCE QUESTIONFILE", run("--help").stdout)
        version = run("--version")
        self.assertEqual((version.returncode, version.stderr), (0, b""))
        self.assertRegex(version.stdout, rb"^trivolant-questions \d+\.\d+\nCopyright .*\nLicence: MIT.*\n$")
        for args in [(), ("build", "only-one"), ("check",), ("frobnicate", "x")]:
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, 2)
                self.assertNotEqual(result.stderr, b"")
        bad = run("check", self.path("src.txt"), env={"TRIVOLANT_KEY": "short"})
        self.assertEqual(bad.returncode, 2)
        self.assertIn(b"TRIVOLANT_KEY must hold exactly 13 printable characters", bad.stderr)
        missing = run("dump", self.path("nothing.dat"))
        self.assertEqual(missing.returncode, 1)
        self.assertIn(b"nothing.dat", missing.stderr)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=1)
