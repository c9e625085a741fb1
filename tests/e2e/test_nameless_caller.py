#!/usr/bin/python3
"""A DOOR.SYS whose caller's name (line 10) is blank, or NUL bytes alone: the door says the
board gave no caller name and ends as a start-up error does (LNTKIT.ERR gets the line); no
player record with a blank name is ever made."""
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import door_harness as h  # noqa: E402
import game_nodes as g  # noqa: E402


def door_sys(name):
    return [
        "COM0:STDIO", "57600", "8", "3", "57600", "Y", "N", "Y", "N", name, "Springfield, OR",
        "503-555-0142", "503-555-0143", "SECRET", "50", "12", "08-20-26", "2700", "045", "GR",
        "24", "N", "1,2,3", "0", "01/01/70", "7", "Z", "3", "5", "0", "10240", "04/15/70",
        "/bbs/node3/", "/bbs/data/", "John Smith", "JaneDoe", "00:00", "Y", "N", "Y", "15", "0",
        "08/20/26", "19:30", "18:05", "10", "0", "150", "420", "A comment", "0", "4",
    ]


def nameless_call(name):
    with h.Cleanup() as cleanup:
        board = h.Board("DOOR.SYS", h.drop_file(door_sys(name)))
        cleanup.add(board.cleanup)
        master, slave = cleanup.pty()
        door = h.start_door(board, ["trivia.cfg"], slave, slave)
        cleanup.add(door.kill)
        caller = h.Terminal(master)
        caller.watched.append(door)
        # Should the door take the call, the caller plays along to the menu and quits.
        _, answered = h.new_caller_quits_at_the_menu(door, caller)
        players = b"".join(board.read(entry) for entry in os.listdir(board.path)
                           if entry.upper() == "PLAYERS.DAT")
        for at in range(0, len(players) - len(players) % 81, 81):
            record = g.decode_record(players[at:at + 81])
            if record["first"] != g.EMPTY_NAME and not record["full"].strip(" \0"):
                h.fail("a player record with a blank name was made: %r" % record)
        errors = board.read("LNTKIT.ERR").decode("cp437") if os.path.exists(board.file("LNTKIT.ERR")) else ""
        if "Lintelkit: ERROR #  5  in Line 30  ON " not in errors:
            h.fail("the start-up error was not reported: LNTKIT.ERR holds %r" % errors)
        if answered:
            h.fail("the door took the call: the caller saw %s" % sorted(answered))


if __name__ == "__main__":
    h.run_cases([("a caller's name of %s" % what, lambda name=name: nameless_call(name))
                 for what, name in (("blanks", "      "), ("NUL bytes", "\0\0\0\0"), ("nothing", ""))])
