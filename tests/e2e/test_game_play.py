#!/usr/bin/env python3
"""A whole play over a real pseudo-terminal as the caller's line: from the title screen through a
won challenge to the rebuilt standings, with the files checked afterwards."""
import datetime
import os
import select
import struct
import subprocess
import sys
import tempfile
import time
import unittest

try:
    import pyte
except ImportError:
    print("pyte is not installed (Debian package python3-pyte): end-to-end play test skipped")
    sys.exit(0)

BUILD = os.environ.get("TRIVOLANT_BUILD", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
DOOR = os.path.join(BUILD, "trivolant")
TOOL = os.path.join(BUILD, "trivolant-questions")
WAIT_SECONDS = 30  # the longest any one screen may take to come

CONFIG_ITEMS = ["Trivolant 8.16", "players.dat", "pyramid.txt", "pyramid.ans", "scores.txt",
                "scores.ans", "Y", "3", "N", "3", "", "N", "N", "N", "N", "1000", "N", "250", "",
                "questions.dat", "newques.txt", "N", "Y", "0", "Y"]


def door_sys(name):
    """The 52 lines of a DOOR.SYS for a colour caller on COM1."""
    lines = ["COM1:", "38400", "8", "1", "38400", "Y", "N", "N", "N", name, "SPRINGFIELD",
             "555-1234", "555-4321", "SECRET", "100", "12", "03-13-95", "3600", "60", "GR", "24",
             "N", "1", "1", "12-31-99", "7", "Z", "0", "0", "0", "0", "01-01-70", "C:\\BBS",
             "C:\\BBS", "SYSOP", "", "00:00", "Y", "Y", "Y", "7", "0", "03-13-95", "21:00", "20:00",
             "0", "0", "0", "0", "", "0", "0"]
    return "".join(line + "\r\n" for line in lines).encode()


def player(number, first, last, full, place, sex="M", played="000000"):
    """An 81-byte player record."""
    text = lambda value, width: value.encode().ljust(width)[:width]
    return (struct.pack("<h", number) + text(first, 15) + text(last, 15) + text(full, 30) +
            text(played, 6) + struct.pack("<hhhhi", place, 0, 0, 0, 0) + text(sex, 1))


def unused(number):
    return player(number, "X" * 15, "X" * 15, "X" * 15, 0, " ")


class CallerTerminal:
    """The caller's side of the line: a pseudo-terminal master rendered by pyte."""

    def __init__(self, master):
        self.master = master
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.Stream(self.screen)
        self.received = b""

    def text(self):
        return "\n".join(self.screen.display)

    def pump(self, until):
        """Reads what the door sends until until() holds; fails after WAIT_SECONDS."""
        deadline = time.monotonic() + WAIT_SECONDS
        while not until():
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("timed out; the caller's screen shows:\n" + self.text())
            ready, _, _ = select.select([self.master], [], [], left)
            if not ready:
                continue
            try:
                data = os.read(self.master, 65536)
            except OSError:
                data = b""
            if not data:
                raise AssertionError("the line closed; the caller's screen shows:\n" + self.text())
            self.received += data
            if b"\x1b[6n" in data:
                os.write(self.master, b"\x1b[25;80R")  # an ANSI terminal answers the probe
            self.stream.feed(data.decode("cp437"))

    def drain(self):
        """Takes what is still waiting on the line."""
        while select.select([self.master], [], [], 0)[0]:
            try:
                data = os.read(self.master, 65536)
            except OSError:
                return
            if not data:
                return
            self.received += data
            self.stream.feed(data.decode("cp437"))

    def wait_for(self, text):
        self.pump(lambda: text in self.text())

    def type(self, keys):
        os.write(self.master, keys.encode("cp437"))


class GamePlayTest(unittest.TestCase):
    def setUp(self):
        for program in (DOOR, TOOL):
            if not os.path.exists(program):
                self.fail(program + " is not built")
        self.dir = tempfile.TemporaryDirectory()
        self.path = lambda name: os.path.join(self.dir.name, name)
        self.write("TRIVIA.CFG", ("DOOR.SYS\r\nTest BBS\r\nThe\r\nSysop\r\n" +
                                  "".join(item + "\r\n" for item in CONFIG_ITEMS)).encode())
        self.write("DOOR.SYS", door_sys("JOHN SMITH"))
        self.write("players.dat", player(1, "JANE", "DOE", "JANE DOE", 1, "F") +
                   player(2, "JOHN", "SMITH", "JOHN SMITH", 2) +
                   b"".join(unused(n) for n in range(3, 501)))
        self.write("src.txt", b"What is the capital of France?,paris\n"
                              b"How many legs has a spider?,8,JANE DOE\n")
        env = dict(os.environ)
        env.pop("TRIVOLANT_KEY", None)
        built = subprocess.run([TOOL, "build", self.path("src.txt"), self.path("QUESTIONS.DAT")],
                               capture_output=True, env=env)
        self.assertEqual(built.returncode, 0, built.stderr)

    def tearDown(self):
        self.dir.cleanup()

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def test_a_caller_wins_a_challenge_and_the_standings_follow(self):
        master, slave = os.openpty()
        env = dict(os.environ)
        env.pop("TRIVOLANT_KEY", None)
        env.pop("TRIVOLANT_CONSOLE", None)
        env["TRIVOLANT_COM1"] = os.ttyname(slave)
        os.mkdir(self.path("web"))
        env["TRIVOLANT_WEB_DIR"] = self.path("web")  # the web pages follow the standings too
        door = subprocess.Popen([DOOR, "TRIVIA.CFG"], cwd=self.dir.name, env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
        caller = CallerTerminal(master)
        try:
            caller.wait_for("Press any key to continue")
            caller.type("x")
            caller.wait_for("What is your Choice")
            caller.type("\r")

            caller.wait_for("Enter the number that you wish to challenge")
            screen = caller.text()
            self.assertIn("You are in position   2", screen)
            self.assertIn("  1 - JANE DOE", screen)
            self.assertIn("\u2502    DOE   \u2502", screen)  # place 1 in the pyramid
            caller.type("1\r")

            caller.wait_for("G O O D   L U C K !")
            caller.wait_for("Press (ENTER) to Continue")
            self.assertIn("You will have  3 chances to answer correctly", caller.text())
            self.assertIn("Remember be a Gentleman!", caller.text())
            caller.type("\r")

            caller.wait_for("Your Answer:")
            screen = caller.text()
            self.assertIn("\u2551 What is the capital of France?", screen)
            self.assertIn("First guess", screen)
            self.assertIn("Clue:        *****", screen)
            caller.type("paris\r")

            caller.wait_for("Congratulations You answered correctly!!")
            caller.wait_for("You have just exchanged places with JANE DOE")
            caller.type("\r")

            # The rebuilt standings, as the menu's R shows them.
            caller.wait_for("Trivolant Main Menu")
            caller.wait_for("What is your Choice")
            self.assertNotIn("Play the Game", caller.text())  # played today
            caller.type("R\r")
            caller.wait_for("Have you tried your luck lately?")
            self.assertIn("\u2502  SMITH   \u2502", caller.text())
            caller.type("\r")
            caller.wait_for("What is your Choice")
            caller.type("Q\r")
            caller.wait_for("Trivolant - Version 8.16")
            door.wait(timeout=WAIT_SECONDS)
            caller.drain()
        finally:
            if door.poll() is None:
                door.kill()
            door.wait()
            errors = door.stderr.read().decode(errors="replace")
            door.stderr.close()
            os.close(master)
            os.close(slave)
        self.assertEqual(door.returncode, 0, errors)
        # The sysop's view of the answer never reaches the caller.
        self.assertNotIn(b"Correct answer is", caller.received)

        today = datetime.date.today().strftime("%y%m%d")
        records = self.read("PLAYERS.DAT" if os.path.exists(self.path("PLAYERS.DAT")) else "players.dat")
        jane, john = records[0:81], records[81:162]
        self.assertEqual(struct.unpack("<h", john[68:70])[0], 1)   # the winner's place
        self.assertEqual(struct.unpack("<h", jane[68:70])[0], 2)   # the defender's place
        self.assertEqual(struct.unpack("<hh", jane[70:74]), (1, 1))  # challenged once, lost once
        self.assertEqual(john[62:68].decode(), today)
        self.assertEqual(self.read("nextques.dat"), b"3\r\n")
        pyramid = self.read("pyramid.txt").split(b"\r\n")
        self.assertEqual(pyramid[3], b" " * 35 + b"  SMITH   ")
        self.assertEqual(pyramid[5], b" " * 30 + b"    DOE    " + b"\xdb" * 10)
        self.assertTrue(self.read("pyramid.ans").startswith(b"\x1b[40m\x1b[2J\r\n"))
        page = self.read("web/pyramid.html").decode("utf-8")
        self.assertIn("<b>1</b><span>JOHN SMITH</span>", page)
        self.assertIn("<b>2</b><span>JANE DOE</span>", page)
        log = self.read("trvl.log")
        self.assertIn(b"User challenged JANE DOE", log)
        self.assertIn(b"User answered correctly\r\n", log)


if __name__ == "__main__":
    unittest.main()
