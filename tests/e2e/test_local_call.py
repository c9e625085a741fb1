#!/usr/bin/python3
"""The sysop's own LOCAL call on his terminal, in a play directory made by hand: the sample
configuration with its lower-case names, a question bank, and no player file or standings yet.
His first play (he is the only player, so nobody to challenge) creates the player file and the
standings as the configuration spells them, pyramid.txt and pyramid.ans, where a board's
bulletin menu that names them finds them."""
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
try:
    import pyte  # noqa: F401
except ImportError:
    print("pyte is not installed (Debian package python3-pyte): LOCAL call test skipped")
    sys.exit(0)
import door_harness as h  # noqa: E402


def first_local_play_creates_the_configured_names():
    with h.Cleanup() as cleanup:
        board = h.Board("DOOR.SYS", h.drop_file(["COM1:"]), prefix="trivolant-local-")
        cleanup.add(board.cleanup)
        os.remove(board.drop_file)  # a LOCAL call reads no drop file
        config = board.read("trivia.cfg").decode("cp437").split("\r\n")
        names = [config[k] for k in (5, 6, 7)]  # items 2-4: player file, plain and ANSI pyramid
        if names != ["players.dat", "pyramid.txt", "pyramid.ans"]:
            h.fail("the sample configuration names %r" % names)
        sysop = h.PtyTerminal(utf8=True)
        cleanup.add(sysop.close)
        door = h.Process("trivolant", [h.DOOR, "trivia.cfg", "LOCAL"], board.file("door-stderr.txt"),
                         cwd=board.path, env=h.door_environment(TERM="xterm"),
                         stdin=sysop.slave, stdout=sysop.slave)
        cleanup.add(door.kill)
        sysop.watched.append(door)
        sysop.wait_for("Are you Male or Female", "sysop")
        sysop.type("m\r")
        sysop.wait_for("Press any key to continue", "sysop")
        sysop.type("x")
        sysop.wait_for("What is your Choice", "sysop")
        sysop.type("\r")
        sysop.wait_for("There is no one to challenge", "sysop")
        sysop.wait_for("to Continue", "sysop")
        sysop.type("\r")
        door.expect_clean_exit(sysop)
        present = sorted(os.listdir(board.path))
        for name in names:
            if name not in present:
                h.fail("%s was not created as the configuration spells it; the directory holds %s"
                       % (name, present))
        shouted = [name for name in present if name in ("PLAYERS.DAT", "PYRAMID.TXT", "PYRAMID.ANS")]
        if shouted:
            h.fail("created in upper case: %s" % shouted)
        if "SYSOP" not in board.read("pyramid.txt").decode("cp437"):
            h.fail("the plain standings do not show the sysop:\n" + board.read("pyramid.txt").decode("cp437"))


if __name__ == "__main__":
    h.run_cases([
        ("a first LOCAL play creates players.dat, pyramid.txt and pyramid.ans as configured",
         first_local_play_creates_the_configured_names),
    ])
