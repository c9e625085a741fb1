#!/usr/bin/python3
"""A DOOR.SYS call on COM1 where COM1 is the slave side of a pseudo-terminal pair: the caller's
terminal is the master side. The caller plays to the main menu and quits; the door ends with
code 0 and rewrites DOOR.SYS with the minutes left, every other line as the board wrote it."""
import os
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import door_harness as h  # noqa: E402

# The 52-line layout, each value already in the form
# the door writes it back in, so that only the minutes left may change. Line 19 holds "045":
# the door writes the minutes back in bare form, so a rewritten line always shows.
DOOR_SYS = [
    "COM1:", "38400", "8", "2", "38400", "Y", "N", "Y", "N", "Jane Doe", "Springfield, OR",
    "503-555-0142", "503-555-0143", "SECRET", "50", "12", "08-20-26", "2700", "045", "GR",
    "24", "N", "1,2,3", "0", "01/01/70", "7", "Z", "3", "5", "0", "10240", "04/15/70",
    "/sbbs/node2/", "/sbbs/data/", "John Smith", "JaneDoe", "00:00", "Y", "N", "Y", "15", "0",
    "08/20/26", "19:30", "18:05", "10", "0", "150", "420", "A comment", "0", "4",
]


def serial_call(line_end):
    with h.Cleanup() as cleanup:
        board = h.Board("DOOR.SYS", h.drop_file(DOOR_SYS, line_end))
        cleanup.add(board.cleanup)
        master, slave = h.open_pty()
        cleanup.close_fd(master)
        # The test keeps a slave descriptor for the whole call, so that the master never
        # reads end-of-line before the door has opened COM1.
        cleanup.close_fd(slave)
        environment = h.door_environment(TRIVOLANT_COM1=os.ttyname(slave))
        door = h.start_door(board, ["trivia.cfg"], subprocess.DEVNULL, subprocess.DEVNULL,
                            environment)
        cleanup.add(door.kill)
        caller = h.Terminal(master)
        caller.watched.append(door)

        h.play_to_menu_and_quit(caller)
        door.expect_clean_exit(caller)
        h.check_written_back(board.drop_file_bytes, board.read_drop_file(), {
            10: h.same_ignoring_case,  # the game works with the caller's name in upper case
            19: h.minutes_left(45),
        })


if __name__ == "__main__":
    # A Linux board ends the lines with LF, a DOS-era one with CR LF; either is kept.
    h.run_cases([("DOOR.SYS COM1: over a pseudo-terminal pair, LF lines",
                  lambda: serial_call("\n")),
                 ("DOOR.SYS COM1: over a pseudo-terminal pair, CR LF lines",
                  lambda: serial_call("\r\n"))])
