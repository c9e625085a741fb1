#!/usr/bin/python3
"""An error that ends the game names what failed: a player file the door cannot open (here a
directory where players.dat should be). The caller reads one line saying that the game cannot
go on; the sysop's standard error names the file and the operation; LNTKIT.ERR gets its line
exactly as before ("Lintelkit: ERROR #  75  in Line 0  ON ... AT ..."); the exit status is 1."""
import os
import re
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import door_harness as h  # noqa: E402
from test_caller_line_words import door_sys  # noqa: E402


def unopenable_player_file():
    with h.Cleanup() as cleanup:
        board = h.Board("DOOR.SYS", h.drop_file(door_sys("COM0:STDIO")))
        cleanup.add(board.cleanup)
        players = os.path.join(board.path, "players.dat")
        if os.path.exists(players):
            os.remove(players)
        os.mkdir(players)
        master, slave = cleanup.pty()
        door = h.start_door(board, ["trivia.cfg"], slave, slave)
        cleanup.add(door.kill)
        caller = h.Terminal(master)
        caller.watched.append(door)
        caller.wait_for("Sorry, Trivolant cannot go on because of an error. The sysop has been told.")
        code = door.wait_exit(caller)
        if code != 1:
            h.fail("the door ended with %s after an error, expected 1" % code)
        with open(os.path.join(board.path, "LNTKIT.ERR"), "rb") as log:
            lines = log.read().decode("cp437").splitlines()
        if len(lines) != 1 or not re.fullmatch(
                r"Lintelkit: ERROR # +\d+ +in Line 0  ON \d\d-\d\d-\d{4} AT \d\d:\d\d:\d\d", lines[0]):
            h.fail("LNTKIT.ERR holds %r" % lines)
        said = door.diagnostics()
        if "players.dat" not in said.lower() or "ERROR #" not in said:
            h.fail("standard error does not name the file:%s" % said)


CASES = [("an error names the file and tells the caller", unopenable_player_file)]

if __name__ == "__main__":
    h.run_cases(CASES)
