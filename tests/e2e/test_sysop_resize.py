#!/usr/bin/python3
"""The sysop drags his terminal to another size during a call, and the screen follows at once,
with no change on the door's side to draw it:

- trivolant-console attached to a "/FD" call, on a terminal that is its controlling terminal
  (so SIGWINCH reaches it, as it does in a sysop's session);
- the door itself run LOCAL on its own terminal.

Smaller than 80x25, the status line keeps the last two rows and the top row says the terminal
is smaller; back at 80x25, the door's whole screen stands again with the note gone.
"""
import os
import sys
import termios

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import door_harness as h  # noqa: E402
from test_console_attach import DOOR_SYS  # noqa: E402

TESTDOOR = os.path.join(h.BUILD, "lintelkit-testdoor")
CONSOLE = os.path.join(h.BUILD, "trivolant-console")
PROMPT = "Type a line (Q quits):"


def make_controlling_terminal():
    import fcntl
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def resize(sysop, rows, columns):
    """The window gets a new size: the terminal keeps what it shows, as emulators do."""
    sysop.screen.resize(rows, columns)
    h.set_window_size(sysop.slave, rows, columns)


def follows_resizes(sysop, what):
    """Smaller, then back to 80x25; the screen follows each time."""
    resize(sysop, 16, 64)
    sysop.wait_until(lambda screen: "Times On=" in sysop.row(16) and "Test Door" in sysop.row(15),
                     "the status line on rows 15 and 16", what)
    sysop.wait_for("This terminal has 64x16, less than the door's 80x25", what)
    sysop.wait_until(lambda screen: PROMPT in screen, "the prompt above it", what)
    resize(sysop, 25, 80)
    sysop.wait_until(lambda screen: "HOME=Help" in sysop.row(25) and "This terminal" not in screen
                     and PROMPT in screen, "the whole screen at 80x25", what)


def attached_console_follows():
    with h.Cleanup() as cleanup:
        board = h.Board("DOOR.SYS", h.drop_file(DOOR_SYS, "\r\n"), "Resize Test BBS",
                        config_name="door.cfg", game=False, prefix="trivolant-resize-")
        cleanup.add(board.cleanup)
        os.chmod(board.path, 0o755)
        environment = h.door_environment(TRIVOLANT_CONSOLE_DIR=board.path, TERM="xterm")
        caller = h.PtyTerminal()
        cleanup.add(caller.close)
        door = h.Process("lintelkit-testdoor", [TESTDOOR, "door.cfg", "/FD"], None, cwd=board.path,
                         env=environment, stdin=caller.slave, stdout=caller.slave,
                         stderr=h.subprocess.DEVNULL)
        cleanup.add(door.kill)
        caller.watched.append(door)
        caller.wait_for(PROMPT)
        sysop = h.PtyTerminal(utf8=True)
        cleanup.add(sysop.close)
        console = h.Process("trivolant-console", [CONSOLE, "2"], None, cwd=board.path,
                            env=environment, stdin=sysop.slave, stdout=sysop.slave,
                            stderr=sysop.slave, preexec_fn=make_controlling_terminal)
        cleanup.add(console.kill)
        sysop.watched.append(console)
        sysop.wait_until(lambda screen: "HOME=Help" in sysop.row(25), "the status line", "console")
        follows_resizes(sysop, "console")
        caller.type("Q\r")
        door.expect_clean_exit(caller)


def local_door_follows():
    with h.Cleanup() as cleanup:
        board = h.Board("DOOR.SYS", h.drop_file(DOOR_SYS, "\r\n"), "Resize Test BBS",
                        config_name="door.cfg", game=False, prefix="trivolant-resize-")
        cleanup.add(board.cleanup)
        sysop = h.PtyTerminal(utf8=True)
        cleanup.add(sysop.close)
        door = h.Process("lintelkit-testdoor", [TESTDOOR, "door.cfg", "LOCAL"],
                         os.path.join(board.path, "door-stderr.txt"), cwd=board.path,
                         env=h.door_environment(TERM="xterm-256color"), stdin=sysop.slave,
                         stdout=sysop.slave, preexec_fn=make_controlling_terminal)
        cleanup.add(door.kill)
        sysop.watched.append(door)
        sysop.wait_for(PROMPT, "sysop")
        sysop.wait_until(lambda screen: "HOME=Help" in sysop.row(25), "the status line", "sysop")
        follows_resizes(sysop, "sysop")
        sysop.type("Q\r")
        door.expect_clean_exit(sysop)


CASES = [
    ("the attached console follows its terminal's size", attached_console_follows),
    ("the door's own terminal follows its size (LOCAL)", local_door_follows),
]

if __name__ == "__main__":
    h.run_cases(CASES)
