#!/usr/bin/python3
"""The sysop's own terminal (TRIVOLANT_CONSOLE) beside a caller on the door's standard input
and output, the caller's pseudo-terminal being the door's controlling terminal as a board's
forkpty makes it:

- F5's shell runs on a terminal of its own: its first line says to type EXIT, /dev/tty is the
  sysop's and never the caller's, and after EXIT the sysop's terminal still shows the door.
- A window made larger while the shell runs gives the shell's terminal the new size.
- The sysop's terminal is given back with the settings it had (echo, line editing, newline
  translation), not as curses left it.
- A local beep (the error report of a missing drop file) sounds on the sysop's terminal, and
  the error banner stays readable there after the door has ended.
"""
import os
import sys
import termios

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import door_harness as h  # noqa: E402
from test_console_attach import DOOR_SYS  # noqa: E402

TESTDOOR = os.path.join(h.BUILD, "lintelkit-testdoor")
F5 = b"\x1b[15~"
EXTRA = []


def make_controlling_terminal():
    import fcntl
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def start(board, sysop, caller_slave):
    environment = h.door_environment(TRIVOLANT_CONSOLE=os.ttyname(sysop.slave), SHELL="/bin/sh",
                                     PS1="sysop-shell> ")
    return h.Process("lintelkit-testdoor", [TESTDOOR, "door.cfg"] + EXTRA,
                     os.path.join(board, "door-stderr.txt"), cwd=board, env=environment,
                     stdin=caller_slave, stdout=caller_slave,
                     preexec_fn=make_controlling_terminal)


def scratch_board(cleanup, with_drop_file=True):
    import tempfile
    directory = tempfile.TemporaryDirectory(prefix="trivolant-sysop-")
    cleanup.add(directory.cleanup)
    lines = ["COM0:STDIO"] + DOOR_SYS[1:]
    if with_drop_file:
        with open(os.path.join(directory.name, "DOOR.SYS"), "wb") as out:
            out.write("".join(line + "\r\n" for line in lines).encode("cp437"))
    with open(os.path.join(directory.name, "door.cfg"), "wb") as out:
        out.write(b"DOOR.SYS\r\nSysop Test BBS\r\nThe\r\nSysop\r\n")
    return directory.name


def call_with_sysop(cleanup, board):
    """The door on board with a caller on a pty of his own and the sysop on a terminal."""
    master, slave = cleanup.pty()
    sysop = h.PtyTerminal(utf8=True)
    cleanup.add(sysop.close)
    door = start(board, sysop, slave)
    cleanup.add(door.kill)
    return door, h.Terminal(master), sysop


def at_the_prompt(cleanup):
    """A call at the test door's prompt, on both screens."""
    door, caller, sysop = call_with_sysop(cleanup, scratch_board(cleanup))
    caller.watched.append(door)
    caller.wait_for("Type a line (Q quits):")
    sysop.wait_for("Type a line (Q quits):", "sysop")
    return door, caller, sysop


def shell_is_the_sysops_alone():
    with h.Cleanup() as cleanup:
        door, caller, sysop = at_the_prompt(cleanup)

        sysop.send(F5)
        caller.wait_for("Sysop has exited to DOS ...")
        sysop.wait_for("Type EXIT to return to the door.", "sysop")
        sysop.wait_for("sysop-shell> ", "the shell's prompt")
        sysop.send(b"echo on-the-tty-$((6*7)) > /dev/tty\r")
        sysop.wait_for("on-the-tty-42", "the shell's /dev/tty")
        sysop.send(b"exit\r")
        caller.wait_for("I'm back. Thanks for waiting!")
        if b"on-the-tty" in bytes(caller.received):
            h.fail("the shell's /dev/tty was the caller's line:\n" + caller.dump())
        caller.type("\r")
        caller.wait_for("Type a line (Q quits):")
        caller.type("after the shell\r")
        sysop.wait_for("You typed: after the shell", "the sysop's terminal after the shell")
        caller.type("Q\r")
        door.expect_clean_exit(caller)


def shell_follows_the_terminals_size():
    with h.Cleanup() as cleanup:
        door, caller, sysop = at_the_prompt(cleanup)

        sysop.send(F5)
        sysop.wait_for("sysop-shell> ", "the shell's prompt")
        sysop.send(b"stty size\r")
        sysop.wait_for("25 80", "the shell's first size")
        # The window is made larger while the shell runs: what runs in the shell learns it.
        sysop.screen.resize(30, 100)
        h.set_window_size(sysop.slave, 30, 100)
        sysop.send(b"stty size\r")
        sysop.wait_for("30 100", "the shell's new size")
        sysop.send(b"exit\r")
        caller.wait_for("I'm back. Thanks for waiting!")
        caller.type("\r")
        caller.wait_for("Type a line (Q quits):")
        caller.type("Q\r")
        door.expect_clean_exit(caller)


def beep_and_last_screen():
    with h.Cleanup() as cleanup:
        door, caller, sysop = call_with_sysop(cleanup, scratch_board(cleanup, with_drop_file=False))
        sysop.send(b" ")  # ends the waits on the error screens early
        door.wait_exit(caller)
        while sysop.pump(0.2) and door.poll() is None:
            pass
        while h.select.select([sysop.master], [], [], 0.2)[0] and sysop.pump(0):
            pass
        seen = sysop.seen
        if b"\x07" not in seen:
            h.fail("no beep on the sysop's terminal")
        normal = seen.rfind(b"\x1b[?1049l")
        if normal < 0 or b"File not found  Aborting" not in seen[normal:]:
            h.fail("the error banner is not left on the sysop's normal screen: %r" % seen[-400:])


def terminal_settings_given_back():
    with h.Cleanup() as cleanup:
        board = scratch_board(cleanup)
        master, slave = cleanup.pty()
        sysop = h.PtyTerminal(utf8=True)
        cleanup.add(sysop.close)
        before = termios.tcgetattr(sysop.slave)
        door = start(board, sysop, slave)
        cleanup.add(door.kill)
        caller = h.Terminal(master)
        caller.watched.append(door)
        caller.wait_for("Type a line (Q quits):")
        sysop.wait_for("Type a line (Q quits):", "sysop")
        caller.type("Q\r")
        door.expect_clean_exit(caller)
        after = termios.tcgetattr(sysop.slave)
        names = ["iflag", "oflag", "cflag", "lflag"]
        changed = ["%s %#o -> %#o" % (names[i], before[i], after[i]) for i in range(4) if before[i] != after[i]]
        if changed:
            h.fail("the sysop's terminal was left changed: " + ", ".join(changed))


CASES = [
    ("the sysop's terminal gets its settings back", terminal_settings_given_back),
    ("F5's shell is the sysop's alone", shell_is_the_sysops_alone),
    ("the beep and the last screen on the sysop's terminal", beep_and_last_screen),
    ("F5's shell follows the sysop's terminal's size", shell_follows_the_terminals_size),
]

if __name__ == "__main__":
    h.run_cases(CASES)
