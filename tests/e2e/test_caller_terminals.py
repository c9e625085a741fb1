#!/usr/bin/python3
"""Callers on today's terminals, on a DOOR32.SYS socket call (type 2) with the door's telnet
on (a board that does not strip telnet itself) or off (/RAW), or on a pseudo-terminal as
the door's standard input and output (/FD, an ssh caller): ENTER as CR, CR LF, CR NUL or
LF alone counts once at every prompt; cursor and function keys in either form, and a
terminal's answers to queries, never become typed text or a one-key answer; telnet
negotiations at connect (the door's options refused) and in the middle of the call stay
out of the game; a hang-up in the middle of a key's sequence ends the call as a lost
carrier does."""
import os
import socket
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import door_harness as h  # noqa: E402
from test_links_fd_stdio import door_sys  # noqa: E402

# Keys a caller may press at any prompt, as xterm, PuTTY, SyncTERM and the Linux console send
# them: arrows (normal and application mode), Home, End, Delete, Insert, F1, F5, Ctrl-Left.
CURSOR_AND_FUNCTION_KEYS = (b"\x1b[A\x1b[B\x1bOC\x1bOD\x1b[1~\x1b[4~\x1b[3~\x1b[2~\x1b[H"
                            b"\x1b[F\x1bOP\x1b[15~\x1b[1;5D\x1b[[A")
NAWS_80_BY_24 = b"\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0"  # width 80 is "P"


def door32_lines(handle):
    return ["2", str(handle), "38400", "Mystic BBS v1.12 A48", "7", "Jane Doe", "JaneDoe", "50",
            "045", "1", "2"]


class SocketCall:
    """The door on one end of a socket pair, the caller's screen on the other."""

    def __init__(self, cleanup, arguments=(), answers=True):
        self.board = h.Board("DOOR32.SYS", b"")
        cleanup.add(self.board.cleanup)
        ours, theirs = socket.socketpair()
        self.socket = ours
        cleanup.add(ours.close)
        self.board.write_drop_file(h.drop_file(door32_lines(theirs.fileno())))
        self.door = h.start_door(self.board, ["trivia.cfg", *arguments], subprocess.DEVNULL,
                                 subprocess.DEVNULL, pass_fds=(theirs.fileno(),))
        cleanup.add(self.door.kill)
        theirs.close()
        self.terminal = h.Terminal(ours.fileno(), answers=answers)
        self.terminal.watched.append(self.door)


class PtyCall:
    """The door on a pseudo-terminal's slave side as its standard input and output (/FD), as
    a board's ssh server hands over a caller; the master side is the caller's screen."""

    def __init__(self, cleanup):
        self.board = h.Board("DOOR.SYS", h.drop_file(door_sys("COM0:STDIO")))
        cleanup.add(self.board.cleanup)
        master, slave = cleanup.pty()
        self.door = h.start_door(self.board, ["trivia.cfg", "/FD"], slave, slave)
        cleanup.add(self.door.kill)
        self.terminal = h.Terminal(master)
        self.terminal.watched.append(self.door)


def wait_for_echo(terminal, row, column, text):
    """Feeds the screen until row shows text from column on (and nothing else after it)."""
    terminal.wait_until(lambda _: terminal.row(row)[column - 1:].rstrip() == text,
                        "%r at row %d, column %d" % (text, row, column))


def enter_counts_once(arguments, enter, on_pty=False):
    def case():
        with h.Cleanup() as cleanup:
            call = PtyCall(cleanup) if on_pty else SocketCall(cleanup, arguments)
            h.play_to_menu_and_quit(call.terminal, enter=enter)
            call.door.expect_clean_exit(call.terminal)
    return case


def keys_are_no_text(arguments, on_pty=False):
    def case():
        with h.Cleanup() as cleanup:
            call = PtyCall(cleanup) if on_pty else SocketCall(cleanup, arguments)
            terminal = call.terminal
            terminal.wait_for("Are you Male or Female (M/F)")
            terminal.send(b"m\r")
            terminal.wait_for("Press any key to continue")
            # The keys do not end "Press any key"; the x does, and is not left for the menu.
            terminal.send(CURSOR_AND_FUNCTION_KEYS + b"x")
            terminal.wait_for("What is your Choice  ->")
            terminal.send(CURSOR_AND_FUNCTION_KEYS + b"q" + CURSOR_AND_FUNCTION_KEYS)
            wait_for_echo(terminal, h.PROMPT_ROW, h.ECHO_COLUMN, "q")
            terminal.send(b"\x1b[201~")  # a key of the line's end: no bytes of it may show
            terminal.send(b"!\b")
            wait_for_echo(terminal, h.PROMPT_ROW, h.ECHO_COLUMN, "q")
            h.check_main_menu(terminal, "q")
            terminal.send(b"\r")
            terminal.wait_for("Trivolant - Version 8.16")
            call.door.expect_clean_exit(terminal)
    return case


def late_answers_to_queries():
    """A terminal whose device-attributes answer (to the board's earlier query) comes first
    and its cursor position report after it: the probe takes the first, and the second must
    not reach the first prompt."""
    with h.Cleanup() as cleanup:
        call = SocketCall(cleanup, ["/RAW"], answers=False)
        terminal = call.terminal
        terminal.wait_until(lambda _: b"\x1b[6n" in terminal.seen, "the ANSI probe")
        terminal.send(b"\x1b[?62;22c")
        terminal.wait_for("Are you Male or Female (M/F)")
        terminal.send(b"\x1b[25;80R")
        terminal.send(b"m")
        row = next(n for n, line in enumerate(terminal.lines(), 1) if "Male or Female" in line)
        column = terminal.row(row).index("(M/F)") + len("(M/F)") + 2
        wait_for_echo(terminal, row, column, "m")
        terminal.send(b"\r")
        terminal.wait_for("Press any key to continue")
        terminal.send(b"x")
        terminal.wait_for("What is your Choice  ->")
        terminal.send(b"q\r")
        terminal.wait_for("Trivolant - Version 8.16")
        call.door.expect_clean_exit(terminal)


def telnet_mid_call():
    """Negotiations and a window-size report in the middle of the menu, in pieces, and a
    literal 255 (IAC IAC): the menu stays as it is and only the q is typed."""
    with h.Cleanup() as cleanup:
        call = SocketCall(cleanup)
        terminal = call.terminal
        h.new_caller_to_menu(terminal)
        for piece in (NAWS_80_BY_24[:4], NAWS_80_BY_24[4:] + b"\xff\xfb\x18\xff\xfd\x01",
                      b"\xff", b"\xff" + b"q\xff\xfa\x18\x00ANSI", b"\xff\xf0\xff\xf1"):
            terminal.send(piece)
        wait_for_echo(terminal, h.PROMPT_ROW, h.ECHO_COLUMN, "q")
        terminal.send(b"!\b")
        wait_for_echo(terminal, h.PROMPT_ROW, h.ECHO_COLUMN, "q")
        h.check_main_menu(terminal, "q")
        terminal.send(b"\r\x00")
        terminal.wait_for("Trivolant - Version 8.16")
        call.door.expect_clean_exit(terminal)


def telnet_client_refuses():
    """A client that refuses every option the door offers and asks for its own at connect
    (binary, terminal type, window size, linemode): the call goes on as before."""
    with h.Cleanup() as cleanup:
        call = SocketCall(cleanup)
        call.terminal.send(b"\xff\xfe\x01\xff\xfe\x03\xff\xfc\x03"       # DONT ECHO, DONT/WONT SGA
                           b"\xff\xfd\x00\xff\xfb\x00\xff\xfb\x18\xff\xfb\x1f"  # DO/WILL BINARY, TTYPE, NAWS
                           b"\xff\xfb\x22" + NAWS_80_BY_24)                  # WILL LINEMODE
        h.play_to_menu_and_quit(call.terminal, enter="\r\n")
        call.door.expect_clean_exit(call.terminal)


def hangup_inside_a_key():
    with h.Cleanup() as cleanup:
        call = SocketCall(cleanup)
        h.new_caller_to_menu(call.terminal)
        call.terminal.send(b"\x1b[1;")
        call.socket.shutdown(socket.SHUT_RDWR)
        code = call.door.wait_exit(None)
        if code != 0:
            h.fail("the door ended with code %d after the hang-up%s"
                   % (code, call.door.diagnostics()))
        if os.path.exists(call.board.file("LNTKIT.ERR")):
            h.fail("the hang-up left an error: %r" % call.board.read("LNTKIT.ERR"))


if __name__ == "__main__":
    h.run_cases([
        ("ENTER as CR LF, raw line", enter_counts_once(["/RAW"], "\r\n")),
        ("ENTER as LF alone, raw line", enter_counts_once(["/RAW"], "\n")),
        ("ENTER as CR NUL, telnet", enter_counts_once([], "\r\0")),
        ("ENTER as LF alone, telnet", enter_counts_once([], "\n")),
        ("ENTER as LF alone, pseudo-terminal", enter_counts_once([], "\n", on_pty=True)),
        ("cursor and function keys, raw line", keys_are_no_text(["/RAW"])),
        ("cursor and function keys, pseudo-terminal", keys_are_no_text([], on_pty=True)),
        ("cursor and function keys, telnet and UTF-8", keys_are_no_text(["/UTF8"])),
        ("late answers to terminal queries", late_answers_to_queries),
        ("telnet negotiation in the middle of the call", telnet_mid_call),
        ("a telnet client that refuses the door's options", telnet_client_refuses),
        ("a hang-up inside a key's sequence", hangup_inside_a_key),
    ])
