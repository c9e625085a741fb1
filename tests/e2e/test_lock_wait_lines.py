#!/usr/bin/python3
"""A door waits for the player file while another node holds it (here the test holds a lock on
the first record, as an update does), and the caller hangs up: on every kind of line the door
lets go at once and ends as a lost carrier does, with the drop file written back. The lines: a
socket the board hands down (DOOR32.SYS), standard input and output on a socket (DOOR.SYS
COM0:STDIO), a serial port that is not the door's controlling terminal (a pseudo-terminal named
as COM1), and a pseudo-terminal that is (the kernel's hang-up signal). A caller whose time is
up while he waits is put out as an expired time is. Until then the caller sees "Hold on a
second while I get the other players" and nothing more."""
import fcntl
import os
import socket
import subprocess
import sys
import termios

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
try:
    import pyte  # noqa: F401
except ImportError:
    print("pyte is not installed (Debian package python3-pyte): lock wait test skipped")
    sys.exit(0)
import door_harness as h  # noqa: E402
import game_nodes as g  # noqa: E402

NAME = "JANE DOE"
WAITING = "Hold on a second while I get the other players"


def door_sys(port_line, minutes):
    return [
        port_line, "57600", "8", "3", "57600", "Y", "N", "Y", "N", NAME, "Springfield, OR",
        "503-555-0142", "503-555-0143", "SECRET", "50", "12", "08-20-26", "2700", str(minutes),
        "GR", "24", "N", "1,2,3", "0", "01/01/70", "7", "Z", "3", "5", "0", "10240", "04/15/70",
        "/bbs/node3/", "/bbs/data/", "John Smith", "JaneDoe", "00:00", "Y", "N", "Y", "15", "0",
        "08/20/26", "19:30", "18:05", "10", "0", "150", "420", "A comment", "0", "4",
    ]


def tcp_pair(cleanup):
    """A connected pair of loopback TCP sockets: (the board's end for the door, the caller's)."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    caller = socket.create_connection(listener.getsockname())
    board, _ = listener.accept()
    listener.close()
    cleanup.add(caller.close)
    cleanup.add(board.close)
    return board, caller


class Line:
    """How one kind of line starts the door and how its caller hangs up."""

    def __init__(self, board, cleanup, kind, minutes):
        self.kind = kind
        arguments = ["trivia.cfg"]
        environment = h.door_environment()
        stdin = stdout = subprocess.DEVNULL
        pass_fds = ()
        options = {}
        if kind in ("socket", "stdio socket"):
            door_end, caller_end = tcp_pair(cleanup)
            descriptor = caller_end.fileno()
            if kind == "socket":
                board.write_drop_file(h.drop_file(
                    ["2", str(door_end.fileno()), "38400", "Mystic BBS v1.12 A48", "7", NAME, "JaneDoe",
                     "50", str(minutes), "1", "2"]))
                self.minutes_line, self.name_line = 9, 6
                arguments.append("/RAW")  # the caller's end here speaks no telnet
                pass_fds = (door_end.fileno(),)
            else:
                board.write_drop_file(h.drop_file(door_sys("COM0:STDIO", minutes)))
                self.minutes_line, self.name_line = 19, 10
                stdin = stdout = door_end.fileno()
            self.hang_up = lambda: caller_end.shutdown(socket.SHUT_RDWR) or caller_end.close()
        else:
            master, slave = h.open_pty()
            self.master = master
            descriptor = master
            self.minutes_line, self.name_line = 19, 10
            if kind == "serial":
                board.write_drop_file(h.drop_file(door_sys("COM1:", minutes)))
                environment = h.door_environment(TRIVOLANT_COM1=os.ttyname(slave))
            else:
                board.write_drop_file(h.drop_file(door_sys("COM0:STDIO", minutes)))
                stdin = stdout = slave

                def controlling_terminal():
                    fcntl.ioctl(0, termios.TIOCSCTTY, 0)  # after the new session: the door's own
                options["preexec_fn"] = controlling_terminal
            self.slave = slave

            def hang_up():
                self.close_slave()
                os.close(self.master)
                self.master = -1
            self.hang_up = hang_up
            cleanup.add(lambda: self.master >= 0 and os.close(self.master))
        self.before = board.read_drop_file()
        self.door = h.Process("trivolant", [h.DOOR, *arguments], board.file("door-stderr.txt"),
                              cwd=board.path, env=environment, stdin=stdin, stdout=stdout,
                              pass_fds=pass_fds, **options)
        cleanup.add(self.door.kill)
        # The door holds the call now: the test keeps only the caller's end (a serial port's
        # other end until the door has opened the port itself, which it has once it shows text).
        if kind in ("socket", "stdio socket"):
            door_end.close()
        elif kind == "pty":
            self.close_slave()
        else:
            cleanup.add(self.close_slave)
        self.caller = h.Terminal(descriptor)
        self.caller.watched.append(self.door)

    def close_slave(self):
        if getattr(self, "slave", -1) >= 0:
            os.close(self.slave)
            self.slave = -1


def wait_then(kind, minutes, what):
    board = h.Board("DOOR32.SYS" if kind == "socket" else "DOOR.SYS", b"")
    try:
        board.write("PLAYERS.DAT", g.player_record(1, "JANE", "DOE", NAME, 1) +
                    b"".join(g.unused_record(k) for k in range(2, 501)))
        with h.Cleanup() as cleanup:
            holder = os.open(board.file("PLAYERS.DAT"), os.O_RDWR)
            cleanup.close_fd(holder)
            fcntl.lockf(holder, fcntl.LOCK_EX, 81, 0)  # record 1, as another node's update holds it
            line = Line(board, cleanup, kind, minutes)
            line.caller.wait_for(WAITING)
            if what == "hang-up":
                line.hang_up()
                code = line.door.wait_exit()
            else:
                code = line.door.wait_exit(line.caller)
                text = line.caller.text()
                if "Sorry, but your time has expired!" not in text:
                    h.fail("the expired time was not told:\n" + line.caller.dump())
                after = bytes(line.caller.received).decode("cp437").split(WAITING, 1)[1]
                if "Male or Female" in after or "Main Menu" in after:
                    h.fail("the caller saw more than the wait:\n" + line.caller.dump())
            if code != 0:
                h.fail("the door ended with code %d%s" % (code, line.door.diagnostics()))
            h.check_written_back(line.before, board.read_drop_file(), {
                line.name_line: h.same_ignoring_case, line.minutes_line: h.minutes_left(minutes)})
    finally:
        board.cleanup()


if __name__ == "__main__":
    h.run_cases(
        [("hang-up on a %s while the door waits for a lock" % kind,
          lambda kind=kind: wait_then(kind, 45, "hang-up"))
         for kind in ("socket", "stdio socket", "serial", "pty")] +
        [("time used up on a serial line while the door waits for a lock",
          lambda: wait_then("serial", 1, "time"))])
