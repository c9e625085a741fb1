#!/usr/bin/python3
"""Files on a hardened Linux board: the door runs as a user of its own (a member of the board's
group), the node directory is sticky, DOOR.SYS belongs to the board (bbs:users 0660) and the
door's pyramid bulletin is a link into the board's bulletin folder. One call: a new and only
player tries to play (which builds the first standings) and quits; afterwards DOOR.SYS is still
the board's own file with the minutes written back, the link is still a link and its target
holds the pyramid with the board's group and mode, and the file the configuration names in
lower case is created in lower case. Needs root to play the two users; skipped otherwise."""
import os
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import door_harness as h  # noqa: E402

BOARD_USER, DOOR_USER = 1001, 1002
BOARD_GROUP, DOOR_GROUP = 3000, 3001


def expect(condition, message):
    if not condition:
        h.fail(message)


def hardened_board_call():
    with h.Cleanup() as cleanup:
        board = h.Board("DOOR.SYS", h.drop_file(h.full_door_sys()))
        cleanup.add(board.cleanup)
        node = board.path
        os.chmod(node, 0o1777)  # the sticky node directory, as a shared temporary one is
        for name in os.listdir(node):
            os.chmod(os.path.join(node, name), 0o644)
        drop = board.drop_file
        os.chown(drop, BOARD_USER, BOARD_GROUP)
        os.chmod(drop, 0o660)
        drop_inode = os.stat(drop).st_ino

        bulletins = os.path.join(node, "bulletins")
        os.mkdir(bulletins)
        os.chown(bulletins, BOARD_USER, BOARD_GROUP)
        os.chmod(bulletins, 0o775)
        bulletin = os.path.join(bulletins, "blt1.txt")
        with open(bulletin, "wb") as out:
            out.write(b"old bulletin\r\n")
        os.chown(bulletin, BOARD_USER, BOARD_GROUP)
        os.chmod(bulletin, 0o664)
        os.symlink("bulletins/blt1.txt", os.path.join(node, "pyramid.txt"))

        master, slave = cleanup.pty()
        door = h.Process("trivolant", [h.DOOR, "trivia.cfg"], os.path.join(node, "door-stderr.txt"),
                         cwd=node, env=h.door_environment(), stdin=slave, stdout=slave,
                         user=DOOR_USER, group=DOOR_GROUP, extra_groups=[BOARD_GROUP])
        cleanup.add(door.kill)
        caller = h.Terminal(master)
        caller.watched.append(door)
        # The only player has no one to challenge: his try builds the first standings.
        h.new_caller_to_menu(caller)
        caller.type("\r")
        caller.wait_for("There is no one to challenge")
        caller.type("\r")
        # That ends the call, or (should the menu come back) Q does.
        deadline = time.monotonic() + h.WAIT_SECONDS
        while not (caller.shows("Trivolant - Version 8.16") or caller.shows("What is your Choice  ->")):
            expect(time.monotonic() < deadline and not caller.closed,
                   "neither the goodbye nor the menu came:\n" + caller.dump())
            caller.pump(0.2)
        if not caller.shows("Trivolant - Version 8.16"):
            caller.type("q\r")
            caller.wait_for("Trivolant - Version 8.16")
        door.expect_clean_exit(caller)

        written = os.stat(drop)
        expect((written.st_uid, written.st_gid, written.st_mode & 0o7777, written.st_ino)
               == (BOARD_USER, BOARD_GROUP, 0o660, drop_inode),
               "DOOR.SYS is no longer the board's: uid %d gid %d mode %o" %
               (written.st_uid, written.st_gid, written.st_mode & 0o7777))
        h.check_written_back(board.drop_file_bytes, board.read_drop_file(), {
            10: h.same_ignoring_case,
            19: h.minutes_left(45),
        })

        expect(os.path.islink(os.path.join(node, "pyramid.txt")), "the bulletin link was replaced")
        with open(bulletin, "rb") as shown:
            picture = shown.read()
        expect(b"Trivol" in picture, "the board's bulletin was not rebuilt: %r" % picture[:80])
        target = os.stat(bulletin)
        expect((target.st_gid, target.st_mode & 0o7777) == (BOARD_GROUP, 0o664),
               "the bulletin lost the board's group or mode: gid %d mode %o" %
               (target.st_gid, target.st_mode & 0o7777))

        names = os.listdir(node)
        expect("pyramid.ans" in names and "PYRAMID.ANS" not in names,
               "the ANSI pyramid was not created as the configuration spells it: %s" % sorted(names))


if __name__ == "__main__":
    if os.geteuid() != 0:
        print("not root: the board and the door cannot be two users here; skipped")
        sys.exit(0)
    h.run_cases([("hardened board: sticky node directory, board-owned DOOR.SYS, linked bulletin",
                  hardened_board_call)])
