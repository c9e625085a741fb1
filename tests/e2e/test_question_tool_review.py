#!/usr/bin/env python3
"""The question tool's review (on a real pseudo-terminal) and accept-all: entries move from the
new-question file into the banks, nothing is lost, duplicates and control bytes are flagged."""
import fcntl
import os
import select
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import door_harness as harness  # noqa: E402

TOOL = harness.QUESTION_TOOL


read, write = harness.read_file, harness.write_file
environment = harness.tool_environment


def tool(*args):
    return harness.run_question_tool(*args)


def dump(path):
    result = tool("dump", path)
    assert result.returncode == 0, result.stderr
    return result.stdout


NEW_ENTRIES = (b"WHAT IS RED?,COLOUR,JANE DOE\r\n"
               b"LARGEST PLANET?,JUPITER,BOB\r\n"
               b"BAD\x1b[2J?,X,EVE\r\n"
               b"SKIP ME?,YES,ANN\r\n"
               b"LAST?,YES,SMITH, JOHN\r\n")


class Conversation:
    """The sysop's side of the review: each text is looked for in what came after the last one
    found, as the tool wrote it (no line wrapping, no stale screen text)."""

    def __init__(self, terminal, process):
        self.terminal = terminal
        self.process = process
        self.seen = 0

    def expect(self, text):
        wanted = text.encode("cp437")
        deadline = time.monotonic() + harness.WAIT_SECONDS
        while True:
            at = self.terminal.received.find(wanted, self.seen)
            if at >= 0:
                self.seen = at + len(wanted)
                return
            if time.monotonic() > deadline or not self.terminal.pump(0.2) and self.process.poll() is not None:
                harness.fail("the tool never wrote %r; it wrote:\n%s%s" % (
                    text, bytes(self.terminal.received[self.seen:]).decode("cp437"), self.process.diagnostics()))

    def answer(self, after, keys):
        self.expect(after)
        self.terminal.type(keys)


class ReviewTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.path = lambda name: os.path.join(self.dir.name, name)
        write(self.path("src.txt"), b"Largest planet?,jupiter\n")
        self.assertEqual(tool("build", self.path("src.txt"), self.path("q.dat")).returncode, 0)
        write(self.path("catdesc.dat"), b'"Sports"\r\n"History"\r\n')
        write(self.path("newq.txt"), NEW_ENTRIES)

    def tearDown(self):
        self.dir.cleanup()

    def test_review_accepts_rejects_edits_skips_and_keeps_the_rest(self):
        with harness.Cleanup() as cleanup:
            master, slave = harness.open_pty()
            cleanup.close_fd(master)
            process = harness.Process("trivolant-questions", [TOOL, "review", "newq.txt", "q.dat"],
                                      self.path("stderr.txt"), cwd=self.dir.name, env=environment(),
                                      stdin=slave, stdout=slave)
            cleanup.add(process.kill)
            os.close(slave)
            terminal = harness.Terminal(master)
            talk = Conversation(terminal, process)
            prompt = "(A)ccept into q.dat, (C)ategory, (E)dit, (R)eject, (S)kip, (Q)uit: "

            talk.expect("Question: WHAT IS RED?")
            talk.answer(prompt, "a\r")
            talk.expect("Accepted into q.dat as record 3.")
            # A door appends a new entry while the sysop reviews.
            with open(self.path("newq.txt"), "ab") as f:
                f.write(b"NEW ARRIVAL?,YES,KIM\r\n")

            talk.expect("Duplicate: q.dat already asks this (record 2)")
            talk.answer(prompt, "a\r")
            talk.answer("q.dat already asks this (record 2); accept it anyway? (y/N) ", "\r")
            talk.expect("Duplicate: q.dat already asks this (record 2)")
            talk.answer(prompt, "r\r")
            talk.expect("Rejected: removed from newq.txt.")

            talk.expect("Question: BAD?[2J?")
            talk.expect("Cannot be stored as it is: the question holds the control character 27")
            talk.answer(prompt, "a\r")
            talk.expect("It cannot be accepted as it is")
            talk.answer(prompt, "e\r")
            talk.answer("Question (ENTER keeps it): ", "IS THIS FIXED?\r")
            talk.answer("Answer (ENTER keeps it): ", "\r")
            talk.expect("Question: IS THIS FIXED?")
            talk.answer(prompt, "c\r")
            talk.expect("2 - History")
            talk.answer("Category number (ENTER goes back): ", "2\r")
            talk.expect("Accepted into cat2.dat as record 2.")

            talk.expect("from ANN")
            talk.answer(prompt, "s\r")
            talk.expect("from SMITH, JOHN")
            talk.expect("Question: LAST?")
            talk.answer(prompt, "q\r")
            talk.expect("2 accepted, 1 rejected, 1 skipped")
            self.assertEqual(process.wait_exit(terminal), 0)
            self.assertNotIn(b"\x1b[2J", bytes(terminal.received))  # never put raw on the terminal

        self.assertEqual(read(self.path("newq.txt")),
                         b"SKIP ME?,YES,ANN\r\nLAST?,YES,SMITH, JOHN\r\nNEW ARRIVAL?,YES,KIM\r\n")
        self.assertEqual(dump(self.path("q.dat")), b"Largest planet?,JUPITER\nWHAT IS RED?,COLOUR,JANE DOE\n")
        self.assertEqual(dump(self.path("cat2.dat")), b"IS THIS FIXED?,X,EVE\n")
        self.assertEqual(sorted(os.listdir(self.dir.name)),
                         ["cat2.dat", "catdesc.dat", "newq.txt", "q.dat", "src.txt", "stderr.txt"])

    def test_review_ends_at_end_of_input_and_a_hang_up_leaves_no_temporary_file(self):
        result = subprocess.run([TOOL, "review", "newq.txt", "q.dat"], input=b"s\n", capture_output=True,
                                cwd=self.dir.name, env=environment())
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b"0 accepted, 0 rejected, 1 skipped", result.stdout)
        self.assertEqual(read(self.path("newq.txt")), NEW_ENTRIES)
        with harness.Cleanup() as cleanup:
            master, slave = harness.open_pty()
            process = harness.Process("trivolant-questions", [TOOL, "review", "newq.txt", "q.dat"],
                                      self.path("stderr.txt"), cwd=self.dir.name, env=environment(),
                                      stdin=slave, stdout=slave)
            cleanup.add(process.kill)
            os.close(slave)
            terminal = harness.Terminal(master)
            Conversation(terminal, process).expect("(A)ccept into q.dat")
            os.close(master)  # the sysop's terminal goes away
            process.popen.wait(timeout=harness.WAIT_SECONDS)
        self.assertEqual(read(self.path("newq.txt")), NEW_ENTRIES)
        self.assertEqual(sorted(os.listdir(self.dir.name)), ["catdesc.dat", "newq.txt", "q.dat", "src.txt", "stderr.txt"])

    def test_accept_all_takes_what_fits_and_leaves_the_rest_as_it_was(self):
        write(self.path("newq.txt"), b"WHAT IS RED?,colour,JANE DOE\r\n"
                                     b"LARGEST PLANET?,JUPITER,BOB\r\n"
                                     b"\r\n"
                                     b"BAD\x7f?,X,EVE\r\n"
                                     b"what is  red?,AGAIN,ANN\n"
                                     b"FITS?,YES,A NAME LONGER THAN TWENTY-FIVE CHARACTERS")
        result = tool("accept-all", self.path("newq.txt"), self.path("q.dat"))
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"2 questions accepted from", result.stdout)
        self.assertIn(b"3 left in it", result.stdout)
        for message in [b"newq.txt:2: left in the file: " + self.path("q.dat").encode() + b" already asks this (record 2)",
                        b"newq.txt:4: left in the file: the question holds the control character 127",
                        b"newq.txt:5: left in the file: line 1 asks the same"]:
            self.assertIn(message, result.stderr)
        self.assertEqual(read(self.path("newq.txt")),
                         b"LARGEST PLANET?,JUPITER,BOB\r\n\r\nBAD\x7f?,X,EVE\r\nwhat is  red?,AGAIN,ANN\n")
        self.assertEqual(dump(self.path("q.dat")), b"Largest planet?,JUPITER\nWHAT IS RED?,COLOUR,JANE DOE\n"
                                                   b"FITS?,YES,A NAME LONGER THAN TWENTY\n")
        write(self.path("newq.txt"), b"ONE MORE?,YES,KIM\r\n")
        os.chmod(self.path("newq.txt"), 0o660)  # the board's group appends to it
        again = tool("accept-all", self.path("newq.txt"), self.path("q.dat"))
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual(read(self.path("newq.txt")), b"")
        self.assertEqual(os.stat(self.path("newq.txt")).st_mode & 0o7777, 0o660)
        self.assertEqual(tool("check", self.path("q.dat")).returncode, 0)

    def test_accept_all_waits_while_a_node_holds_the_lock(self):
        # A node appending a player's question holds the record lock on the whole file; the
        # tool's accept-all waits for it (the kernel shows the waiting request) and goes on
        # once it is released.
        write(self.path("newq.txt"), b"ONE MORE?,YES,KIM\r\n")
        inode = os.stat(self.path("newq.txt")).st_ino
        with open(self.path("newq.txt"), "r+b") as held:
            fcntl.lockf(held, fcntl.LOCK_EX)
            waiting = subprocess.Popen([TOOL, "accept-all", "newq.txt", "q.dat"], cwd=self.dir.name,
                                       env=environment(), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            deadline = time.monotonic() + harness.WAIT_SECONDS
            while not any("->" in line and line.split()[-3].endswith(":%d" % inode)
                          for line in open("/proc/locks")):
                if waiting.poll() is not None or time.monotonic() > deadline:
                    waiting.kill()
                    self.fail("the tool did not wait for the lock: %r" % (waiting.communicate(),))
                select.select([waiting.stdout], [], [], 0.02)  # wakes early when the tool writes or ends
            self.assertEqual(read(self.path("newq.txt")), b"ONE MORE?,YES,KIM\r\n")
            fcntl.lockf(held, fcntl.LOCK_UN)
            out, err = waiting.communicate(timeout=harness.WAIT_SECONDS)
        self.assertEqual(waiting.returncode, 0, err)
        self.assertEqual(read(self.path("newq.txt")), b"")

    def test_usage_and_missing_files(self):
        self.assertEqual(tool("accept-all", self.path("newq.txt")).returncode, 2)
        self.assertEqual(tool("review").returncode, 2)
        missing = tool("accept-all", self.path("nothing.txt"), self.path("q.dat"))
        self.assertEqual(missing.returncode, 1)
        self.assertIn(b"nothing.txt: cannot open", missing.stderr)
        write(self.path("bad.dat"), b"9" + b" " * 134)
        damaged = tool("accept-all", self.path("newq.txt"), self.path("bad.dat"))
        self.assertEqual(damaged.returncode, 1)
        self.assertIn(b"the header says the last record is 9", damaged.stderr)
        self.assertEqual(read(self.path("newq.txt")), NEW_ENTRIES)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=1)
