#!/usr/bin/python3
"""A name the board hands over with terminal escapes in it (one that sets the window title,
one that clears the screen) never reaches another caller's screen or the bulletins raw: the
first caller, alone on a new pyramid, is turned away and the bulletins are built with his
name; the second caller sees him in the pyramid and the challenge list. The board's drop file
gets the name back with the bytes it wrote."""
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import door_harness as h  # noqa: E402

HOSTILE = "Mal\x1b]0;PWNED\x07 \x1b[2JOry"


def door_sys(name):
    return [
        "COM1:", "38400", "8", "1", "38400", "Y", "N", "N", "N", name, "SPRINGFIELD",
        "555-1234", "555-4321", "SECRET", "100", "12", "03-13-95", "3600", "60", "GR", "24",
        "N", "1", "1", "12-31-99", "7", "Z", "0", "0", "0", "0", "01-01-70", "C:\\BBS",
        "C:\\BBS", "SYSOP", "", "00:00", "Y", "Y", "Y", "7", "0", "03-13-95", "21:00", "20:00",
        "0", "0", "0", "0", "", "0", "0",
    ]


def raw_escapes(data):
    """The hostile bytes that would steer a terminal, found in data."""
    return [part for part in (b"\x1b]", b"\x07", b"\x1b[2JO") if part in data]


def call(board, cleanup, name, steps):
    board.write_drop_file(h.drop_file(door_sys(name)))
    master, slave = cleanup.pty()
    door = h.start_door(board, ["trivia.cfg", "/FD"], slave, slave)
    cleanup.add(door.kill)
    caller = h.Terminal(master)
    caller.watched.append(door)
    h.new_caller_to_menu(caller)
    steps(caller)
    door.expect_clean_exit(caller)
    return caller


def bulletin(board, name):
    for entry in os.listdir(board.path):
        if entry.lower() == name:
            with open(os.path.join(board.path, entry), "rb") as source:
                return source.read()
    h.fail("no bulletin %s in %s" % (name, sorted(os.listdir(board.path))))


def hostile_name_stays_harmless():
    with h.Cleanup() as cleanup:
        board = h.Board("DOOR.SYS", h.drop_file(door_sys("Jane Doe")))
        cleanup.add(board.cleanup)

        def turned_away(caller):
            caller.type("\r")  # play: alone at place 1, nobody to challenge
            caller.wait_for("You are allowed to play again later")
            caller.type("\r")
            caller.wait_for("Trivolant - Version 8.16")

        first = call(board, cleanup, HOSTILE, turned_away)
        written = board.read_drop_file()
        if h.drop_file([HOSTILE.upper()]) not in written:
            h.fail("DOOR.SYS line 10 not written back as the board wrote it: %r" % written[:200])
        for name in ("pyramid.txt", "pyramid.ans"):
            found = raw_escapes(bulletin(board, name))
            if found:
                h.fail("%s holds %r from the caller's name" % (name, found))
        if raw_escapes(bytes(first.received)):
            h.fail("the caller was sent %r" % raw_escapes(bytes(first.received)))

        def sees_him_and_quits(caller):
            caller.type("\r")
            caller.wait_for("Who do you wish to challenge?")
            caller.wait_for("1 - MAL ]0;PWNED   [2JORY")
            if "[2JORY" not in caller.row(2):  # his label on the top place of the pyramid
                h.fail("the pyramid does not show the name's last part; screen:\n" + caller.dump())
            caller.type("q\r")
            caller.wait_for("Trivolant - Version 8.16")

        second = call(board, cleanup, "Jane Doe", sees_him_and_quits)
        found = raw_escapes(bytes(second.received))
        if found:
            h.fail("another caller was sent %r from the name; screen:\n%s" % (found, second.dump()))


if __name__ == "__main__":
    h.run_cases([("escape sequences in a board's name reach no screen and no bulletin",
                  hostile_name_stays_harmless)])
