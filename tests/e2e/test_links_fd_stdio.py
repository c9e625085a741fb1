#!/usr/bin/python3
"""The caller on the door's standard input and output, as a board's own driver hands it over:
the slave side of a pseudo-terminal is the door's stdin and stdout, the master side is the
caller's screen. Two ways a board says so: DOOR.SYS line 1 "COM0:STDIO", or line 1 "COM1:"
with "/FD" on the command line (the board's driver is the FOSSIL; its descriptors are the
line). Each call plays to the main menu and quits; the door ends with code 0 and rewrites
DOOR.SYS line 19 (minutes left), the other lines as the board wrote them. The caller's raw
bytes hold the door's screen and nothing else: no terminal set-up of a sysop's screen (a
curses start or end) before the door's first byte, or anywhere after it."""
import os
import re
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import door_harness as h  # noqa: E402


def door_sys(port_line):
    """A 52-line DOOR.SYS, values in the form the door writes them back in; line 19 "045"
    shows the rewrite (the door writes the bare form)."""
    return [
        port_line, "57600", "8", "3", "57600", "Y", "N", "Y", "N", "Jane Doe", "Springfield, OR",
        "503-555-0142", "503-555-0143", "SECRET", "50", "12", "08-20-26", "2700", "045", "GR",
        "24", "N", "1,2,3", "0", "01/01/70", "7", "Z", "3", "5", "0", "10240", "04/15/70",
        "/bbs/node3/", "/bbs/data/", "John Smith", "JaneDoe", "00:00", "Y", "N", "Y", "15", "0",
        "08/20/26", "19:30", "18:05", "10", "0", "150", "420", "A comment", "0", "4",
    ]


# What a sysop's full-screen terminal writes when it starts or ends: the alternate screen,
# the window title stack, a scroll region, the keypad mode.
SYSOP_SCREEN_SET_UP = re.compile(rb"\x1b\[\?1049[hl]|\x1b\[2[23];0;0t|\x1b\[1;25r|\x1b\[\?1[hl]|\x1b[=>]")


def only_the_doors_screen(seen):
    """The door's first byte is its own first clear (a form feed: the caller's ANSI is not
    known yet), and no byte of a sysop's screen set-up comes before or after it."""
    if not seen.startswith(b"\x0c"):
        h.fail("the caller's first bytes are not the door's clear: %r" % seen[:60])
    found = SYSOP_SCREEN_SET_UP.search(seen)
    if found:
        h.fail("the caller got a sysop's screen set-up %r at byte %d: %r"
               % (found.group(), found.start(), seen[max(found.start() - 20, 0):found.end() + 20]))


def stdio_call(port_line, switches):
    with h.Cleanup() as cleanup:
        board = h.Board("DOOR.SYS", h.drop_file(door_sys(port_line)))
        cleanup.add(board.cleanup)
        master, slave = cleanup.pty()
        # No sysop terminal: the door's terminal is the caller's line.
        door = h.start_door(board, ["trivia.cfg", *switches], slave, slave)
        cleanup.add(door.kill)
        caller = h.Terminal(master)
        caller.watched.append(door)

        h.play_to_menu_and_quit(caller)
        door.expect_clean_exit(caller)
        only_the_doors_screen(caller.seen)
        h.check_written_back(board.drop_file_bytes, board.read_drop_file(), {
            10: h.same_ignoring_case,  # the game works with the caller's name in upper case
            19: h.minutes_left(45),
        })


CASES = [
    ("DOOR.SYS COM0:STDIO, caller on stdin/stdout", "COM0:STDIO", []),
    ("DOOR.SYS COM1: with /FD, caller on stdin/stdout", "COM1:", ["/FD"]),
    ("DOOR.SYS COM1: with /fd in lower case", "COM1:", ["/fd"]),
]

if __name__ == "__main__":
    h.run_cases([(name, lambda line=line, switches=switches: stdio_call(line, switches))
                 for name, line, switches in CASES])
