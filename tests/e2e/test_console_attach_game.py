#!/usr/bin/python3
"""The sysop's console attached to the real game: build/trivolant on a DOOR.SYS call with "/FD"
(the caller on a pseudo-terminal as standard input and output) plays to the main menu;
trivolant-console attaches to its node in a second pseudo-terminal, shows the menu and the
status line, gives the caller five minutes with the Up arrow, shows and hides the key help with
Home, chats each way after F10 until ESC, keeps the status line while the caller views the
ranking pyramid, and detaches; the caller quits and the door writes
the minutes left, five more than the call had, back to DOOR.SYS line 19."""
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import door_harness as h  # noqa: E402

CONSOLE = os.path.join(h.BUILD, "trivolant-console")
NODE = 3
MINUTES = 45

UP, HOME, F10, ESC, DETACH = b"\x1b[A", b"\x1b[H", b"\x1b[21~", b"\x1b", b"\x1d"


def door_sys():
    """A 52-line DOOR.SYS for Jane Doe on node 3 with 45 minutes left, in the bare forms the
    door writes back."""
    return [
        "COM1:", "57600", "8", str(NODE), "57600", "Y", "N", "Y", "N", "Jane Doe",
        "Springfield, OR", "503-555-0142", "503-555-0143", "SECRET", "50", "12", "08-20-26",
        "2700", str(MINUTES), "GR", "24", "N", "1,2,3", "0", "01/01/70", "7", "Z", "3", "5", "0",
        "10240", "04/15/70", "/bbs/node3/", "/bbs/data/", "John Smith", "JaneDoe", "00:00", "Y",
        "N", "Y", "15", "0", "08/20/26", "19:30", "18:05", "10", "0", "150", "420", "A comment",
        "0", "4",
    ]


def minutes_on_status_line(console):
    """The minutes left the status line shows in columns 71-73 of row 25, or None."""
    field = console.row(25)[70:73].strip()
    return int(field) if field.isdigit() else None


def near(expected):
    """Checker for DOOR.SYS line 19: a bare number within a minute of expected."""
    def check(old, new):
        if not new.isdigit() or new != str(int(new)):
            return "minutes left %r is not a bare number" % new
        if abs(int(new) - expected) > 1:
            return "minutes left %s, expected %d (one either way)" % (new, expected)
        return None
    return check


def sysop_attaches_to_the_game():
    with h.Cleanup() as cleanup:
        board = h.Board("DOOR.SYS", h.drop_file(door_sys()))
        cleanup.add(board.cleanup)
        board.write("pyramid.ans", b"\x1b[40m\x1b[2J\r\n\x1b[0;1;37m" + b" " * 33 + b"Trivolant\r\n"
                    b"\r\n\x1b[0;1;32m" + b" " * 24 + b"Have you tried your luck lately?\x1b[0;37m\r\n")
        master, slave = cleanup.pty()
        door = h.start_door(board, ["trivia.cfg", "/FD"], slave, slave,
                            h.door_environment(TRIVOLANT_CONSOLE_DIR=board.path, TERM="xterm"))
        cleanup.add(door.kill)
        caller = h.Terminal(master)
        caller.watched.append(door)

        h.new_caller_to_menu(caller)

        console = h.PtyTerminal(utf8=True)
        cleanup.add(console.close)
        attached = h.Process("trivolant-console", [CONSOLE, str(NODE)],
                             os.path.join(board.path, "console-stderr.txt"), cwd=board.path,
                             env=h.door_environment(TRIVOLANT_CONSOLE_DIR=board.path,
                                                    TERM="xterm", SHELL="/bin/sh"),
                             stdin=console.slave, stdout=console.slave)
        cleanup.add(attached.kill)
        caller.watched.append(attached)

        # The game's menu and the status line: node, speed and the caller; the help hint.
        console.wait_for("What is your Choice  ->", "console")
        console.wait_for("Trivolant Main Menu", "console")
        console.wait_until(lambda screen: "HOME=Help" in console.row(25), "the status line",
                           "console")
        if not console.row(24).startswith("%d (57600" % NODE):
            h.fail("row 24 does not start with the node and speed: %r" % console.row(24))
        if ") JANE DOE" not in console.row(24).upper():
            h.fail("row 24 does not name the caller: %r" % console.row(24))

        # Up arrow: five more minutes on row 25 (four, when a minute ends in between).
        before = minutes_on_status_line(console)
        if before is None or not MINUTES - 1 <= before <= MINUTES:
            h.fail("row 25 shows %r minutes left of %d: %r" % (before, MINUTES, console.row(25)))
        console.send(UP)
        console.wait_until(lambda screen: minutes_on_status_line(console) in (before + 4,
                                                                              before + 5),
                           "%d minutes left on row 25" % (before + 5), "console")

        # Home shows the key help, Home again the status line.
        console.send(HOME)
        console.wait_until(lambda screen: "F10=Chat" in console.row(25), "the key help",
                           "console")
        console.send(HOME)
        console.wait_until(lambda screen: "HOME=Help" in console.row(25),
                           "the status line again", "console")

        # F10: one line each way, both sides see both; ESC ends the chat.
        console.send(F10)
        caller.wait_for("Sysop CHAT active at")
        console.wait_for("Sysop CHAT active at", "console")
        console.send(b"hello caller\r")
        caller.wait_for("hello caller")
        caller.type("hi sysop\r")
        console.wait_for("hi sysop", "console")
        caller.wait_for("hi sysop")
        console.wait_for("hello caller", "console")
        console.send(ESC)
        caller.wait_for("Sysop CHAT ended at")
        console.wait_for("Sysop CHAT ended at", "console")
        caller.wait_for("Press (ENTER) to Continue")
        caller.type("\r")
        caller.wait_for("What is your Choice  ->")
        if caller.shows("hi sysop"):
            h.fail("the chat is still on the caller's screen:\n" + caller.dump())
        console.wait_until(lambda screen: "What is your Choice  ->" in screen
                           and "hi sysop" not in screen, "the game's menu back", "console")

        # The ranking pyramid, whose standings file begins with an erase of the whole
        # display: the status line stays on rows 24 and 25 all the while.
        caller.type("R\r")
        caller.wait_for("Have you tried your luck lately?")
        caller.wait_for("to Continue")
        console.wait_for("Have you tried your luck lately?", "console")
        console.wait_for("to Continue", "console")
        console.drain()
        if "HOME=Help" not in console.row(25) or not console.row(24).startswith("%d (57600" % NODE):
            h.fail("the pyramid wiped the status line:\n" + console.dump())
        caller.type("\r")
        caller.wait_for("What is your Choice  ->")

        # Ctrl-] detaches; the call goes on and the caller quits.
        console.send(DETACH)
        caller.watched.remove(attached)
        code = attached.wait_exit(console)
        if code != 0:
            h.fail("trivolant-console ended with code %d%s" % (code, attached.diagnostics()))
        if b"Detached from node %d; the call goes on." % NODE not in console.seen:
            h.fail("no detach message on the console:\n" + console.text())
        if door.poll() is not None:
            h.fail("the door ended with the console (code %s)" % door.poll())
        caller.type("q\r")
        caller.wait_for("Trivolant - Version 8.16")
        door.expect_clean_exit(caller)
        h.check_written_back(board.drop_file_bytes, board.read_drop_file(), {
            10: h.same_ignoring_case,  # the game works with the caller's name in upper case
            19: near(MINUTES + 5),
        })


if __name__ == "__main__":
    h.run_cases([("the sysop's console attached to the game on a /FD call",
                  sysop_attaches_to_the_game)])
