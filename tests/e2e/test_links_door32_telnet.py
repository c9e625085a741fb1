#!/usr/bin/python3
"""A DOOR32.SYS telnet call (type 2) on a socket the board hands down: the real telnet client,
on a pseudo-terminal whose master side is the caller's screen, connects to a loopback port;
the accepted socket is inherited by the door and named on line 2. The board is not one that
strips telnet itself, so the door speaks telnet: the client's option negotiations must never
reach the game as keys nor garble the screen. The caller plays to the main menu and quits; the
door ends with code 0 and rewrites line 9 (minutes left) of DOOR32.SYS, nothing else."""
import os
import select
import socket
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import door_harness as h  # noqa: E402

TELNET = "/usr/bin/telnet"
HANDLE_LINE = 2


def door32_lines(handle):
    return ["2", str(handle), "38400", "Mystic BBS v1.12 A48", "7", "Jane Doe", "JaneDoe", "50",
            "045", "1", "2"]


def accept(listener, terminal, seconds=h.WAIT_SECONDS):
    """Accepts the telnet client's connection, feeding its screen meanwhile."""
    deadline = time.monotonic() + seconds
    while True:
        ready, _, _ = select.select([listener], [], [], 0)
        if ready:
            connection, _ = listener.accept()
            return connection
        left = deadline - time.monotonic()
        if left <= 0 or terminal.closed:
            h.fail("the telnet client never connected; its screen:\n%s%s"
                   % (terminal.dump(), "".join(p.diagnostics() for p in terminal.watched)))
        # Wait on the listener and the client's screen together.
        ready, _, _ = select.select([listener, terminal.descriptor], [], [], min(left, 0.2))
        if terminal.descriptor in ready:
            terminal.pump(0)


def telnet_call():
    if not os.access(TELNET, os.X_OK):
        h.fail(TELNET + " is not installed (Debian package inetutils-telnet or telnet)")
    with h.Cleanup() as cleanup:
        board = h.Board("DOOR32.SYS", b"")  # written once the handle is known
        cleanup.add(board.cleanup)
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        cleanup.add(listener.close)
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        port = listener.getsockname()[1]

        # The caller: telnet on a pseudo-terminal, 8-bit clean, no escape key, no .telnetrc.
        master, slave = h.open_pty()
        cleanup.close_fd(master)
        client = h.Process("telnet", [TELNET, "-8", "-E", "-c", "-K", "127.0.0.1", str(port)],
                           os.path.join(board.path, "telnet-stderr.txt"),
                           stdin=slave, stdout=slave, env=h.door_environment(TERM="ansi"))
        cleanup.add(client.kill)
        os.close(slave)
        caller = h.Terminal(master)
        caller.watched.append(client)

        connection = accept(listener, caller)
        cleanup.add(connection.close)
        handle = connection.fileno()
        board.write_drop_file(h.drop_file(door32_lines(handle)))
        door = h.start_door(board, ["trivia.cfg"], subprocess.DEVNULL, subprocess.DEVNULL,
                            pass_fds=(handle,))
        cleanup.add(door.kill)
        connection.close()  # the door holds the call now; its end closes the connection
        caller.watched.append(door)

        h.play_to_menu_and_quit(caller)
        door.expect_clean_exit(caller)
        client.expect_clean_exit(caller)
        h.check_written_back(board.drop_file_bytes, board.read_drop_file(), {
            9: h.minutes_left(45),
        })


if __name__ == "__main__":
    h.run_cases([("DOOR32.SYS telnet on an inherited socket, real telnet client", telnet_call)])
