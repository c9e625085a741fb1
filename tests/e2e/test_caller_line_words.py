#!/usr/bin/python3
"""The caller's line as today's Linux boards hand it over, and the command line as their
set-up screens write it.

- Ctrl-C, Ctrl-\\ and Ctrl-Z are keys of the call, never signals that end or stop the door:
  the pseudo-terminal is the door's controlling terminal (as a board's forkpty makes it), and
  the caller presses them with the door's raw settings and with the board's signal keys put
  back on the line (as a cooked moment of the line would have them).
- "LOCAL" and the switches are whole words of the command line: a configuration under a
  directory called local or fdoors is still a call on the drop file's port.
Each call plays to the main menu and quits; the door ends with code 0 and writes DOOR.SYS back.
"""
import os
import sys
import termios

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import door_harness as h  # noqa: E402


def door_sys(port_line):
    return [
        port_line, "57600", "8", "3", "57600", "Y", "N", "Y", "N", "Jane Doe", "Springfield, OR",
        "503-555-0142", "503-555-0143", "SECRET", "50", "12", "08-20-26", "2700", "045", "GR",
        "24", "N", "1,2,3", "0", "01/01/70", "7", "Z", "3", "5", "0", "10240", "04/15/70",
        "/bbs/node3/", "/bbs/data/", "John Smith", "JaneDoe", "00:00", "Y", "N", "Y", "15", "0",
        "08/20/26", "19:30", "18:05", "10", "0", "150", "420", "A comment", "0", "4",
    ]


def make_controlling_terminal():
    """In the door's child process, after the harness's new session: standard input becomes
    the session's controlling terminal, so the terminal's signal keys reach the door."""
    import fcntl
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def check_back(board):
    h.check_written_back(board.drop_file_bytes, board.read_drop_file(), {
        10: h.same_ignoring_case,
        19: h.minutes_left(45),
    })


def signal_keys_are_keys():
    with h.Cleanup() as cleanup:
        board = h.Board("DOOR.SYS", h.drop_file(door_sys("COM0:STDIO")))
        cleanup.add(board.cleanup)
        master, slave = cleanup.pty()
        door = h.Process("trivolant", [h.DOOR, "trivia.cfg"],
                         os.path.join(board.path, "door-stderr.txt"), cwd=board.path,
                         env=h.door_environment(), stdin=slave, stdout=slave,
                         preexec_fn=make_controlling_terminal)
        cleanup.add(door.kill)
        caller = h.Terminal(master)
        caller.watched.append(door)
        caller.wait_for("Are you Male or Female (M/F)")
        caller.type("\x03\x1c\x1a")  # the door's raw line: plain keys, which do nothing here
        # The line cooked for signal keys, as the board's settings have it.
        settings = termios.tcgetattr(slave)
        settings[3] |= termios.ISIG
        termios.tcsetattr(slave, termios.TCSANOW, settings)
        caller.type("\x03\x1c\x1a")
        caller.pump(0.3)
        if door.poll() is not None:
            h.fail("the door ended on a signal key (exit %s)%s" % (door.poll(), door.diagnostics()))
        settings[3] &= ~termios.ISIG
        termios.tcsetattr(slave, termios.TCSANOW, settings)
        caller.type("m\r")
        caller.wait_for("Press any key to continue")
        caller.type("x")
        caller.wait_for("What is your Choice  ->")
        caller.type("q\r")
        door.expect_clean_exit(caller)
        check_back(board)


def configuration_under(directory):
    """The configuration in a directory whose name holds a switch's letters; the caller on
    COM1, which is a pseudo-terminal."""
    with h.Cleanup() as cleanup:
        board = h.Board("DOOR.SYS", h.drop_file(door_sys("COM1:")))
        cleanup.add(board.cleanup)
        os.makedirs(os.path.join(board.path, directory))
        moved = os.path.join(board.path, directory, "trivia.cfg")
        with open(board.config, "rb") as source:
            lines = source.read().split(b"\r\n")
        lines[0] = board.drop_file.encode()  # the drop file by its full path
        with open(moved, "wb") as out:
            out.write(b"\r\n".join(lines))
        master, slave = cleanup.pty()
        environment = h.door_environment(TRIVOLANT_COM1=os.ttyname(slave))
        door = h.start_door(board, ["./" + directory + "/trivia.cfg"], h.subprocess.DEVNULL,
                            h.subprocess.DEVNULL, environment)
        cleanup.add(door.kill)
        caller = h.Terminal(master)
        caller.watched.append(door)
        h.play_to_menu_and_quit(caller)
        door.expect_clean_exit(caller)
        check_back(board)


CASES = [
    ("Ctrl-C, Ctrl-\\ and Ctrl-Z never end the door", signal_keys_are_keys),
    ("a configuration under usr/local is no local call", lambda: configuration_under("usr/local")),
    ("a configuration under srv/fdoors does not take stdio", lambda: configuration_under("srv/fdoors")),
]

if __name__ == "__main__":
    h.run_cases(CASES)
