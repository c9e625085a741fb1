#!/usr/bin/env python3
"""A whole play over a real pseudo-terminal as the caller's line: from the title screen through a
won challenge to the rebuilt standings, with the files checked afterwards."""
import datetime
import os
import re
import shutil
import struct
import sys
import unittest

try:
    import pyte  # noqa: F401
except ImportError:
    print("pyte is not installed (Debian package python3-pyte): end-to-end play test skipped")
    sys.exit(0)

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import door_harness as h  # noqa: E402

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


class GamePlayTest(unittest.TestCase):
    def setUp(self):
        if not os.path.exists(h.DOOR):
            self.fail(h.DOOR + " is not built")
        self.cleanup = h.Cleanup()
        self.addCleanup(self.cleanup.__exit__, None, None, None)
        self.board = h.Board("DOOR.SYS", door_sys("JOHN SMITH"), "Test BBS",
                             config_name="TRIVIA.CFG", items=CONFIG_ITEMS,
                             questions=["What is the capital of France?,paris",
                                        "How many legs has a spider?,8,JANE DOE"],
                             question_file="QUESTIONS.DAT", shown_files=[])
        self.cleanup.add(self.board.cleanup)
        self.path = self.board.file
        self.write = self.board.write
        self.read = self.board.read
        self.write("players.dat", player(1, "JANE", "DOE", "JANE DOE", 1, "F") +
                   player(2, "JOHN", "SMITH", "JOHN SMITH", 2) +
                   b"".join(unused(n) for n in range(3, 501)))

    def win_the_challenge(self, web_folder, wrapper=()):
        """JOHN SMITH (place 2) challenges JANE DOE (place 1), answers right, looks at the
        rebuilt pyramid and quits: the door's exit code. wrapper: the command the door runs
        under (strace), if any."""
        master, slave = self.cleanup.pty()
        self.line = os.ttyname(slave)
        env = h.door_environment(TRIVOLANT_COM1=os.ttyname(slave), TRIVOLANT_WEB_DIR=web_folder)
        if wrapper:  # a sanitized door's leak check cannot run under strace's ptrace
            env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
        door = h.Process("trivolant", [*wrapper, h.DOOR, "TRIVIA.CFG"], self.path("door-stderr.txt"),
                         cwd=self.board.path, env=env, stdin=h.subprocess.DEVNULL,
                         stdout=h.subprocess.DEVNULL)
        self.cleanup.add(door.kill)
        caller = h.Terminal(master)
        caller.watched.append(door)

        caller.wait_for("Press any key to continue", seconds=WAIT_SECONDS)
        caller.type("x")
        caller.wait_for("What is your Choice", seconds=WAIT_SECONDS)
        caller.type("\r")

        caller.wait_for("Enter the number that you wish to challenge", seconds=WAIT_SECONDS)
        screen = caller.text()
        self.assertIn("You are in position   2", screen)
        self.assertIn("  1 - JANE DOE", screen)
        self.assertIn("\u2502    DOE   \u2502", screen)  # place 1 in the pyramid
        caller.type("1\r")

        caller.wait_for("G O O D   L U C K !", seconds=WAIT_SECONDS)
        caller.wait_for("Press (ENTER) to Continue", seconds=WAIT_SECONDS)
        self.assertIn("You will have  3 chances to answer correctly", caller.text())
        self.assertIn("Remember be a Gentleman!", caller.text())
        caller.type("\r")

        caller.wait_for("Your Answer:", seconds=WAIT_SECONDS)
        screen = caller.text()
        self.assertIn("\u2551 What is the capital of France?", screen)
        self.assertIn("First guess", screen)
        self.assertIn("Clue:        *****", screen)
        caller.type("paris\r")

        caller.wait_for("Congratulations You answered correctly!!", seconds=WAIT_SECONDS)
        caller.wait_for("You have just exchanged places with JANE DOE", seconds=WAIT_SECONDS)
        caller.type("\r")

        # The rebuilt standings, as the menu's R shows them.
        caller.wait_for("Trivolant Main Menu", seconds=WAIT_SECONDS)
        caller.wait_for("What is your Choice", seconds=WAIT_SECONDS)
        self.assertNotIn("Play the Game", caller.text())  # played today
        caller.type("R\r")
        caller.wait_for("Have you tried your luck lately?", seconds=WAIT_SECONDS)
        self.assertIn("\u2502  SMITH   \u2502", caller.text())
        caller.type("\r")
        caller.wait_for("What is your Choice", seconds=WAIT_SECONDS)
        caller.type("Q\r")
        caller.wait_for("Trivolant - Version 8.16", seconds=WAIT_SECONDS)
        code = door.wait_exit(caller, WAIT_SECONDS)
        self.assertEqual(code, 0, door.diagnostics())
        # The sysop's view of the answer never reaches the caller.
        self.assertNotIn(b"Correct answer is", caller.seen)
        return door

    def test_a_caller_wins_a_challenge_and_the_standings_follow(self):
        os.mkdir(self.path("web"))
        # The web pages follow the standings too.
        self.win_the_challenge(self.path("web"))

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

    def test_a_web_folder_the_door_cannot_write_costs_the_call_nothing(self):
        # The pages are skipped and the sysop is told; the standings files, the write-back and
        # the rest of the call go on as without a web folder.
        self.win_the_challenge(self.path("no-such-folder"))
        self.assertFalse(os.path.exists(self.path("LNTKIT.ERR")), "the call ended in the error report")
        told = self.read("door-stderr.txt").decode("utf-8", "replace")
        self.assertIn("web page pyramid.html skipped: ", told)
        self.assertIn(self.path("no-such-folder"), told)
        pyramid = self.read("pyramid.txt").split(b"\r\n")
        self.assertEqual(pyramid[3], b" " * 35 + b"  SMITH   ")
        self.assertFalse(os.path.exists(self.path("no-such-folder")))

    def test_a_whole_call_writes_to_the_line_once_per_screen(self):
        """The door's output to the caller leaves a screen (or a prompt) at a time: the whole
        call above, start to quit, in a few write() calls to the line where it took one per
        text before (about 240 for a call like this one), each after the door has waited for
        the caller, for the disk or for another node."""
        strace = shutil.which("strace")
        if not strace:
            self.fail("strace is not installed (scripts/setup.sh installs it)")
        log = self.path("strace.txt")
        self.win_the_challenge("", [strace, "-y", "-qq", "-s", "0", "-o", log, "-e",
                                    "trace=write,writev,poll,ppoll,fsync,fdatasync,fcntl"])
        writes, waits = 0, 0
        line = re.compile(r"^(write|writev)\(\d+<%s>" % re.escape(self.line))
        timed_poll = re.compile(r"^p?poll\(.*\], \d+, (\{tv_sec=\d+, tv_nsec=\d+\}|-?\d+)")
        with open(log, errors="replace") as calls:
            for call in calls:
                if line.match(call):
                    writes += 1
                    continue
                polled = timed_poll.match(call)
                if polled and polled.group(1) not in ("0", "{tv_sec=0, tv_nsec=0}"):
                    waits += 1
                elif call.startswith(("fsync(", "fdatasync(")) or "F_OFD_SETLKW" in call:
                    waits += 1
        self.assertGreater(writes, 5)  # the call was seen at all
        self.assertLessEqual(writes, 24, "a tenth of the writes of one per text")
        self.assertLessEqual(writes, waits + 1, "%d writes, %d waits" % (writes, waits))


class FirstPlayerTest(unittest.TestCase):
    """A new board as trivolant-setup leaves it (the standings built once, so an empty player
    file is there): the first caller has no one to challenge and is sent away, and the
    standings, the web page among them, show him at place 1 afterwards."""

    def test_the_first_player_stands_at_place_1_in_the_standings(self):
        cleanup = h.Cleanup()
        self.addCleanup(cleanup.__exit__, None, None, None)
        board = h.Board("DOOR.SYS", door_sys("JOHN SMITH"), "Test BBS", items=CONFIG_ITEMS,
                        questions=["What is the capital of France?,paris"], shown_files=[])
        cleanup.add(board.cleanup)
        os.mkdir(board.file("web"))
        env = h.door_environment(TRIVOLANT_WEB_DIR=board.file("web"))
        built = h.subprocess.run([os.path.join(h.BUILD, "trivolant-players"), "trivia.cfg", "bulletins"],
                                 cwd=board.path, env=env, capture_output=True, timeout=30)
        self.assertEqual(built.returncode, 0, built.stderr)
        self.assertNotIn(b"SMITH", board.read("pyramid.txt"))

        master, slave = cleanup.pty()
        env["TRIVOLANT_COM1"] = os.ttyname(slave)
        door = h.Process("trivolant", [h.DOOR, "trivia.cfg"], board.file("door-stderr.txt"),
                         cwd=board.path, env=env, stdin=h.subprocess.DEVNULL, stdout=h.subprocess.DEVNULL)
        cleanup.add(door.kill)
        caller = h.Terminal(master)
        caller.watched.append(door)
        h.new_caller_to_menu(caller)
        caller.type("\r")
        caller.wait_for("There is no one to challenge", seconds=WAIT_SECONDS)
        caller.type("\r")
        caller.wait_for("Trivolant - Version 8.16", seconds=WAIT_SECONDS)
        self.assertEqual(door.wait_exit(caller, WAIT_SECONDS), 0, door.diagnostics())

        pyramid = board.read("pyramid.txt").split(b"\r\n")
        self.assertEqual(pyramid[3], b" " * 35 + b"  SMITH   ")
        self.assertIn(b"\x1b[0;1;37;5m  SMITH   \x1b[0;37m", board.read("pyramid.ans"))
        page = board.read("web/pyramid.html").decode("utf-8")
        self.assertIn("<b>1</b><span>JOHN SMITH</span>", page)


if __name__ == "__main__":
    unittest.main()

