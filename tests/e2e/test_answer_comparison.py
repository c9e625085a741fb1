#!/usr/bin/env python3
"""The answer comparison in play over a real pseudo-terminal: with the sample configuration's
comparison items a caller who types BEN HUR for BEN-HUR, VERGIL for VIRGIL|VERGIL or
EYJAFJALLAJOKULL with one letter missing is right, and the log says which rule let him
through; with a configuration of the classic 25 items alone the same guesses are wrong."""
import os
import struct
import sys
import unittest

try:
    import pyte  # noqa: F401
except ImportError:
    print("pyte is not installed (Debian package python3-pyte): end-to-end comparison test skipped")
    sys.exit(0)

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import door_harness as h  # noqa: E402

WAIT_SECONDS = 30  # the longest any one screen may take to come


def comparison_items():
    """The items of data/trivia.cfg after the game's 25: those of the answer comparison."""
    with open(os.path.join(h.DATA, "trivia.cfg"), "rb") as source:
        lines = source.read().decode("cp437").split("\r\n")
    return [line for line in lines[29:] if line]


def door_sys(name):
    """The 52 lines of a DOOR.SYS for a colour caller on COM1."""
    lines = ["COM1:", "38400", "8", "1", "38400", "Y", "N", "N", "N", name, "SPRINGFIELD",
             "555-1234", "555-4321", "SECRET", "100", "12", "03-13-95", "3600", "60", "GR", "24",
             "N", "1", "1", "12-31-99", "7", "Z", "0", "0", "0", "0", "01-01-70", "C:\\BBS",
             "C:\\BBS", "SYSOP", "", "00:00", "Y", "Y", "Y", "7", "0", "03-13-95", "21:00", "20:00",
             "0", "0", "0", "0", "", "0", "0"]
    return "".join(line + "\r\n" for line in lines).encode()


def player(number, first, last, full, place, sex="M"):
    """An 81-byte player record that has never played."""
    text = lambda value, width: value.encode().ljust(width)[:width]
    return (struct.pack("<h", number) + text(first, 15) + text(last, 15) + text(full, 30) +
            b"000000" + struct.pack("<hhhhi", place, 0, 0, 0, 0) + text(sex, 1))


class AnswerComparisonTest(unittest.TestCase):
    def play(self, answer, guess, with_items):
        """One call: the caller challenges place 1 and gives one guess at the one question.
        Returns what his terminal showed of the play, and the game log."""
        items = h.game_items()
        items[7] = "1"   # item 8: one guess
        items[11] = "N"  # item 12: no answer offer
        if with_items:
            items += comparison_items()
        cleanup = h.Cleanup()
        self.addCleanup(cleanup.__exit__, None, None, None)
        board = h.Board("DOOR.SYS", door_sys("JOHN SMITH"), "Test BBS", items=items,
                        questions=["Name the answer,%s" % answer], shown_files=[])
        cleanup.add(board.cleanup)
        unused = b"".join(player(n, "X" * 15, "X" * 15, "X" * 15, 0, " ") for n in range(3, 501))
        board.write("players.dat", player(1, "JANE", "DOE", "JANE DOE", 1, "F") +
                    player(2, "JOHN", "SMITH", "JOHN SMITH", 2) + unused)
        master, slave = cleanup.pty()
        door = h.Process("trivolant", [h.DOOR, "trivia.cfg"], board.file("door-stderr.txt"),
                         cwd=board.path, env=h.door_environment(TRIVOLANT_COM1=os.ttyname(slave)),
                         stdin=h.subprocess.DEVNULL, stdout=h.subprocess.DEVNULL)
        cleanup.add(door.kill)
        caller = h.Terminal(master)
        caller.watched.append(door)

        caller.wait_for("Press any key to continue", seconds=WAIT_SECONDS)
        caller.type("x")
        caller.wait_for("What is your Choice", seconds=WAIT_SECONDS)
        caller.type("\r")
        caller.wait_for("Enter the number that you wish to challenge", seconds=WAIT_SECONDS)
        caller.type("1\r")
        caller.wait_for("Press (ENTER) to Continue", seconds=WAIT_SECONDS)
        caller.type("\r")
        caller.wait_for("Your Answer:", seconds=WAIT_SECONDS)
        clue = [line for line in caller.lines() if "Clue:" in line][0]
        caller.type(guess + "\r")
        if with_items:
            caller.wait_for("Congratulations You answered correctly!!", seconds=WAIT_SECONDS)
            caller.type("\r")
        caller.wait_for("Trivolant Main Menu", seconds=WAIT_SECONDS)
        caller.wait_for("What is your Choice", seconds=WAIT_SECONDS)
        caller.type("Q\r")
        caller.wait_for("Trivolant - Version 8.16", seconds=WAIT_SECONDS)
        self.assertEqual(door.wait_exit(caller, WAIT_SECONDS), 0, door.diagnostics())
        place = struct.unpack("<h", board.read("players.dat")[81 + 68:81 + 70])[0]
        return clue, caller.seen, board.read("trvl.log"), place

    def test_the_comparison_items_let_a_player_in_and_say_why(self):
        cases = [
            ("BEN-HUR", "ben hur", "***-***", "(forgiving form)"),
            ("VIRGIL|VERGIL", "vergil", "******", "(alternative answer)"),
            ("EYJAFJALLAJOKULL", "eyjafjalajokull", "*" * 16, "(typo rule)"),
        ]
        for answer, guess, clue_shown, note in cases:
            with self.subTest(answer=answer):
                clue, seen, log, place = self.play(answer, guess, with_items=True)
                self.assertEqual(clue.split("Clue:")[1].strip(" \u2551"), clue_shown)
                self.assertEqual(place, 1)  # he took place 1
                self.assertIn(b"Guess  1 " + guess.encode() + b"\r\n", log)  # as typed
                self.assertIn(b"User answered correctly " + note.encode() + b"\r\n", log)

    def test_without_the_items_only_the_exact_answer_counts(self):
        cases = [
            ("BEN-HUR", "ben hur", "***-***"),
            ("VIRGIL|VERGIL", "vergil", "******|******"),
            ("EYJAFJALLAJOKULL", "eyjafjalajokull", "*" * 16),
        ]
        for answer, guess, clue_shown in cases:
            with self.subTest(answer=answer):
                clue, seen, log, place = self.play(answer, guess, with_items=False)
                self.assertEqual(clue.split("Clue:")[1].strip(" \u2551"), clue_shown)
                self.assertIn(b"Sorry all your answers were incorrect!", seen)
                self.assertNotIn(b"Congratulations", seen)
                self.assertEqual(place, 2)
                self.assertIn(b"Guess  1 " + guess.encode() + b"\r\n", log)
                self.assertNotIn(b"User answered correctly", log)


if __name__ == "__main__":
    unittest.main()
