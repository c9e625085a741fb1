#!/usr/bin/python3
"""The door's last bytes on a pseudo-terminal whose board stops relaying as soon as the door's
process has ended (WWIV's STDIO doors do): with /LINGER the door stays about 2 s after its last
output, so a board that was busy for a second after the quit key still relays the whole goodbye;
a hang-up during that wait ends the door as any hang-up does, with the drop file written back.

The board is modelled by its relay: it reads the pseudo-terminal's master side while the door's
process runs, and drops whatever is left there once the process has ended."""
import os
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import door_harness as h  # noqa: E402
from test_links_fd_stdio import door_sys  # noqa: E402

BUSY_SECONDS = 1.0  # how long the relay does not read after the quit key
GOODBYE = "Please wait while Harness Test BBS reloads."


def start(cleanup, switches):
    board = h.Board("DOOR.SYS", h.drop_file(door_sys("COM0:STDIO")))
    cleanup.add(board.cleanup)
    master, slave = h.open_pty()
    caller = h.Terminal(master)
    cleanup.close_fd(slave)
    cleanup.add(lambda: caller.closed or os.close(master))  # a hang-up closed it already
    door = h.start_door(board, ["trivia.cfg", *switches], slave, slave)
    cleanup.add(door.kill)
    caller.watched.append(door)
    h.new_caller_to_menu(caller)
    return board, door, caller


def quit_key(caller):
    """Q at the menu, its echo seen, then the ENTER that ends the game."""
    caller.type("q")
    caller.wait_until(lambda screen: caller.row(h.PROMPT_ROW)[h.ECHO_COLUMN - 1:].strip() == "q",
                      "the echo of q")
    caller.type("\r")


def check_written_back(board):
    h.check_written_back(board.drop_file_bytes, board.read_drop_file(), {
        10: h.same_ignoring_case,
        19: h.minutes_left(45),
    })


def busy_relay_gets_the_goodbye():
    with h.Cleanup() as cleanup:
        board, door, caller = start(cleanup, ["/LINGER"])
        quit_key(caller)
        # The board is busy: it reads nothing for a second, or until the door has ended.
        try:
            door.popen.wait(timeout=BUSY_SECONDS)
        except subprocess.TimeoutExpired:
            pass
        if door.poll() is not None:
            h.fail("the door ended %.1f s after the quit key at the latest, before the board "
                   "read its goodbye (code %d)%s" % (BUSY_SECONDS, door.poll(), door.diagnostics()))
        caller.drain()
        caller.wait_for(GOODBYE)
        if not caller.seen.endswith(b"\x1b[0m\r\n"):
            h.fail("the goodbye was relayed only in part: %r" % caller.seen[-80:])
        door.expect_clean_exit(caller)
        check_written_back(board)


def hangup_during_the_wait():
    with h.Cleanup() as cleanup:
        board, door, caller = start(cleanup, ["/linger"])
        quit_key(caller)
        caller.wait_for(GOODBYE)
        if door.poll() is not None:
            h.fail("the door did not wait after its goodbye")
        os.close(caller.descriptor)  # the board hangs up: the master side is gone
        caller.closed = True
        code = door.wait_exit()
        if code != 0:
            h.fail("the door ended with code %d%s" % (code, door.diagnostics()))
        check_written_back(board)


if __name__ == "__main__":
    h.run_cases([
        ("/LINGER: a relay busy for a second after the quit key gets the whole goodbye",
         busy_relay_gets_the_goodbye),
        ("/linger: a hang-up during the wait ends the door, the drop file written back",
         hangup_during_the_wait),
    ])
