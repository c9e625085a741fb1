#!/usr/bin/python3
"""The system's clock steps while a caller sits at the main menu (NTP on a real machine; here
libfaketime, whose offset file the test rewrites during the call, while the monotonic clock
stays true): 5 seconds back, a minute back, ten minutes forward. None of them is idle time or
time used: the caller's next key is taken as a key (no keyboard timeout), he quits as usual, and
DOOR.SYS gets back the minutes he had, not 0 and not ten fewer."""
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import door_harness as h  # noqa: E402

FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"  # Debian package faketime


def stepped_call(step):
    if not os.path.exists(FAKETIME):
        h.fail(FAKETIME + " is not installed (Debian package faketime)")
    with h.Cleanup() as cleanup:
        board = h.Board("DOOR.SYS", h.drop_file(h.full_door_sys()))
        cleanup.add(board.cleanup)
        offset = board.file("clock-offset")
        h.write_file(offset, b"+0\n")
        asan = os.environ.get("ASAN_OPTIONS", "")
        environment = h.door_environment(
            LD_PRELOAD=FAKETIME, FAKETIME_TIMESTAMP_FILE=offset, FAKETIME_NO_CACHE="1",
            FAKETIME_DONT_FAKE_MONOTONIC="1",
            # The preloaded clock comes before a sanitizer's runtime in the library list.
            ASAN_OPTIONS=(asan + ":" if asan else "") + "verify_asan_link_order=0")
        master, slave = cleanup.pty()
        door = h.start_door(board, ["trivia.cfg"], slave, slave, environment=environment)
        cleanup.add(door.kill)
        caller = h.Terminal(master)
        caller.watched.append(door)
        h.new_caller_to_menu(caller)
        # The menu waits for the caller's key; the system's clock steps meanwhile.
        h.write_file(offset, step.encode() + b"\n")
        caller.type("q\r")
        caller.wait_for("Trivolant - Version 8.16")
        if "Keyboard timeout" in bytes(caller.received).decode("cp437"):
            h.fail("the step of %s was taken for idle time:\n%s" % (step, caller.dump()))
        door.expect_clean_exit(caller)
        h.check_written_back(board.drop_file_bytes, board.read_drop_file(), {
            10: h.same_ignoring_case,
            19: h.minutes_left(45),
        })


if __name__ == "__main__":
    h.run_cases([("the clock steps %s at the menu" % step, lambda step=step: stepped_call(step))
                 for step in ("-5", "-60", "+10m")])
