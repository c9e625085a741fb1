#!/usr/bin/python3
"""A sysop's terminal that stops reading (a stalled connection, a stopped window) while a
caller plays on another line: build/trivolant on a DOOR.SYS "/FD" call with TRIVOLANT_CONSOLE
naming a pseudo-terminal whose screen nobody reads. The caller goes through the help screens
again and again, far more than the terminal holds, and is never kept waiting; when the
terminal reads again it shows the door's screen whole; the caller quits and the door ends
with the minutes written back.
"""
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import door_harness as h  # noqa: E402
from test_console_attach_game import door_sys, MINUTES  # noqa: E402

ROUNDS = 20  # help screens of some 2 KiB each, twice over the terminal's room


def caller_plays_on_while_the_sysops_terminal_stalls():
    with h.Cleanup() as cleanup:
        board = h.Board("DOOR.SYS", h.drop_file(door_sys()))
        cleanup.add(board.cleanup)
        master, slave = cleanup.pty()
        sysop = h.PtyTerminal(utf8=True)
        cleanup.add(sysop.close)
        environment = h.door_environment(TRIVOLANT_CONSOLE=os.ttyname(sysop.slave),
                                         TERM="xterm-256color")
        door = h.start_door(board, ["trivia.cfg", "/FD"], slave, slave, environment)
        cleanup.add(door.kill)
        caller = h.Terminal(master)
        caller.watched.append(door)

        h.new_caller_to_menu(caller)
        for _ in range(ROUNDS):
            caller.type("h\r")
            caller.wait_for("(E) to Exit")
            caller.type("e")
            caller.wait_for("Press (ENTER) to Continue")
            caller.type("\r")
            caller.wait_for("What is your Choice  ->")

        # The terminal reads again: the screen as the door has it, whole.
        caller.type("h\r")
        caller.wait_for("(E) to Exit")
        sysop.screen.reset()
        sysop.wait_until(lambda screen: "(E) to Exit" in screen and "HOME=Help" in sysop.row(25),
                         "the help screen and the status line", "sysop")
        caller.type("e")
        caller.wait_for("Press (ENTER) to Continue")
        caller.type("\r")
        caller.wait_for("What is your Choice  ->")
        sysop.wait_for("What is your Choice  ->", "sysop")

        caller.type("q\r")
        caller.wait_for("Trivolant - Version 8.16")
        door.expect_clean_exit(caller)
        h.check_written_back(board.drop_file_bytes, board.read_drop_file(), {
            10: h.same_ignoring_case,
            19: h.minutes_left(MINUTES),
        })


if __name__ == "__main__":
    h.run_cases([("the caller plays on while the sysop's terminal reads nothing",
                  caller_plays_on_while_the_sysops_terminal_stalls)])
