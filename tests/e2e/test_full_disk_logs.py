#!/usr/bin/python3
"""The game log and the error file LNTKIT.ERR on a disk that fills while the door appends to
them (a file-size limit stands in for the full disk): the part of the line that was written
comes off again, so each keeps whole lines only, and the next call's text starts a line of its
own instead of being glued to half a line."""
import os
import resource
import signal
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import door_harness as h  # noqa: E402

RULE = "*" * 40  # the line each call's log begins and ends with


def call(board, cleanup, limit=None):
    """One call to the menu and out (a new caller is asked his sex first); with a limit, the
    disk has room for that many bytes a file, and the call may end in the error report
    wherever the door meets the full disk. Returns the door's exit code."""
    def small_disk():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)  # a full disk gives an error, no signal
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    master, slave = cleanup.pty()
    door = h.Process("trivolant", [h.DOOR, "trivia.cfg"], board.file("door-stderr.txt"),
                     cwd=board.path, env=h.door_environment(), stdin=slave, stdout=slave,
                     preexec_fn=small_disk if limit else None)
    cleanup.add(door.kill)
    caller = h.Terminal(master)
    caller.watched.append(door)
    return h.new_caller_quits_at_the_menu(door, caller)[0]


def log_cut_back_after_a_full_disk():
    with h.Cleanup() as cleanup:
        board = h.Board("DOOR.SYS", h.drop_file(h.full_door_sys()))
        cleanup.add(board.cleanup)
        # A long log, so that it is the one file that reaches the limit.
        earlier = "".join("User: CALLER%d NODE1 into door on 08-20-2026 19:%02d:00\r\n" % (n, n % 60)
                          for n in range(2000)).encode("cp437")
        board.write("trvl.log", earlier)
        call(board, cleanup, limit=len(earlier) + 20)
        after = board.read("trvl.log")
        if after != earlier:
            h.fail("the log kept part of a line: ends with %r" % after[len(earlier) - 20:])
        if call(board, cleanup) != 0:
            h.fail("the call after the full disk did not end cleanly")
        lines = board.read("trvl.log")[len(earlier):].decode("cp437").split("\r\n")
        if lines[0] != RULE:
            h.fail("the next call's log begins with %r" % lines[0])


def error_file_cut_back_after_a_full_disk():
    with h.Cleanup() as cleanup:
        board = h.Board("DOOR.SYS", b"")
        cleanup.add(board.cleanup)
        os.remove(board.drop_file)  # every call ends in the error report: no drop file
        earlier = "".join("Lintelkit: ERROR #  53  in Line 30  ON 08-20-2026 AT 19:%02d:00\r\n" % (n % 60)
                          for n in range(2000)).encode("cp437")
        board.write("LNTKIT.ERR", earlier)
        call(board, cleanup, limit=len(earlier) + 20)
        after = board.read("LNTKIT.ERR")
        if after != earlier:
            h.fail("LNTKIT.ERR kept part of a line: ends with %r" % after[len(earlier) - 20:])
        call(board, cleanup)
        lines = board.read("LNTKIT.ERR")[len(earlier):].decode("cp437").split("\r\n")
        if not lines[0].startswith("Lintelkit: ERROR #  53  in Line 30  ON ") or lines[1:] != [""]:
            h.fail("the next error line is %r" % lines)


if __name__ == "__main__":
    h.run_cases([("the game log on a disk that fills", log_cut_back_after_a_full_disk),
                 ("LNTKIT.ERR on a disk that fills", error_file_cut_back_after_a_full_disk)])
