#!/usr/bin/python3
"""The board's node directory as hostile ground: whoever may write it can plant files there.
A DOOR.SYS that another user swaps for a symbolic link during the call (in a group-writable
node directory) is not written through at exit: the root-owned file the link points at keeps
its bytes, the link stays, and the refusal is reported (LNTKIT.ERR). A PCBOARD.DAT whose line
29 names a users file that is too short, or none that exists, never makes the door grow or make
that file; PCBOARD.SYS is written back all the same. Planting as another user needs root;
skipped otherwise."""
import os
import struct
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import door_harness as h  # noqa: E402

OTHER_USER = OTHER_GROUP = 65534  # nobody, nogroup


def door_sys():
    return [
        "COM1:", "38400", "8", "1", "38400", "Y", "N", "N", "N", "Jane Doe", "Springfield, OR",
        "503-555-0142", "503-555-0143", "SECRET", "50", "12", "08-20-26", "2700", "045", "GR",
        "24", "N", "1,2,3", "0", "01/01/70", "7", "Z", "3", "5", "0", "10240", "04/15/70",
        "/bbs/node3/", "/bbs/data/", "John Smith", "JaneDoe", "00:00", "Y", "N", "Y", "15", "0",
        "08/20/26", "19:30", "18:05", "10", "0", "150", "420", "A comment", "0", "4",
    ]


def pcboard_sys(record=7, minutes_left=45):
    """A 128-byte PCBOARD.SYS of caller record 7 on COM1 at 38400 with colour."""
    r = bytearray(b"#" * 128)

    def put(offset, data):
        r[offset:offset + len(data)] = data
    put(0, b"-1 0 0 0 ")
    put(9, b" 0")
    put(11, b"Y")
    put(12, b"N")
    put(13, b"38400")
    put(18, b"38400")
    put(23, struct.pack("<h", record))
    put(25, b"JANE".ljust(15))
    put(40, b"SECRET".ljust(12))
    put(52, struct.pack("<h", 1170))
    put(54, struct.pack("<h", 5))
    put(56, b"19:30")
    put(61, struct.pack("<h", 60))
    put(63, struct.pack("<h", 250))
    put(65, b"1")
    put(80, b"ENG ")
    put(84, b"JANE DOE".ljust(25))
    put(109, struct.pack("<h", minutes_left))
    r[111] = 3
    put(125, b"1")
    return bytes(r)


def pcboard_dat(users_path):
    lines = ["x"] * 78
    lines[28] = users_path
    lines[77] = "0"
    return h.drop_file(lines, "\r\n")


def as_other_user(action):
    """Runs action() in a child process that is the other user; fails when it cannot."""
    pid = os.fork()
    if pid == 0:
        code = 1
        try:
            os.setgroups([])
            os.setgid(OTHER_GROUP)
            os.setuid(OTHER_USER)
            action()
            code = 0
        finally:
            os._exit(code)
    _, status = os.waitpid(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        h.fail("the other user could not plant the link")


def root_file(cleanup, contents):
    """A root-owned 0600 file in a private directory of its own."""
    directory = tempfile.TemporaryDirectory(prefix="trivolant-private-")
    cleanup.add(directory.cleanup)
    path = os.path.join(directory.name, "shadow")
    h.write_file(path, contents)
    os.chmod(path, 0o600)
    os.chmod(directory.name, 0o755)  # the link's target must be reachable to be a danger at all
    return path


def call_on_com1(board, cleanup, during_menu=None):
    """A caller on COM1 (a pseudo-terminal) plays to the menu, something happens, he quits."""
    master, slave = cleanup.pty()
    door = h.start_door(board, ["trivia.cfg"], None, None,
                        environment=h.door_environment(TRIVOLANT_COM1=os.ttyname(slave)))
    cleanup.add(door.kill)
    caller = h.Terminal(master)
    caller.watched.append(door)
    h.new_caller_to_menu(caller)
    if during_menu:
        during_menu()
    caller.type("q\r")
    caller.wait_for("Trivolant - Version 8.16")
    door.wait_exit(caller)
    return door


def door_sys_swapped_for_a_link():
    with h.Cleanup() as cleanup:
        board = h.Board("DOOR.SYS", h.drop_file(door_sys(), "\r\n"))
        cleanup.add(board.cleanup)
        shadow = root_file(cleanup, b"root:$6$secret:19000:0:99999:7:::\n")
        before = h.read_file(shadow)
        # The node directory the board's group may write, the other user among that group.
        os.chown(board.path, 0, OTHER_GROUP)
        os.chmod(board.path, 0o775)

        def plant():
            as_other_user(lambda: (os.remove(board.drop_file), os.symlink(shadow, board.drop_file)))
        call_on_com1(board, cleanup, plant)

        if h.read_file(shadow) != before:
            h.fail("the drop file's text was written through the planted link: %r" % h.read_file(shadow))
        if os.stat(shadow).st_mode & 0o7777 != 0o600:
            h.fail("the linked file's mode changed")
        if not os.path.islink(board.drop_file) or os.readlink(board.drop_file) != shadow:
            h.fail("the planted link was replaced")
        errors = board.read("LNTKIT.ERR").decode("cp437") if os.path.exists(board.file("LNTKIT.ERR")) else ""
        if "Lintelkit: ERROR #  70  in Line" not in errors:
            h.fail("the refused write-back was not reported: LNTKIT.ERR holds %r" % errors)


def users_file_never_made_nor_grown():
    for name, contents in [("a users file of 32 bytes", b"u" * 32), ("no users file at all", None)]:
        with h.Cleanup() as cleanup:
            board = h.Board("PCBOARD.SYS", pcboard_sys())
            cleanup.add(board.cleanup)
            private = tempfile.TemporaryDirectory(prefix="trivolant-private-")
            cleanup.add(private.cleanup)
            users = os.path.join(private.name, "USERS")
            if contents is not None:
                h.write_file(users, contents)
            board.write("PCBOARD.DAT", pcboard_dat(users))
            call_on_com1(board, cleanup)
            if contents is None and os.path.exists(users):
                h.fail("%s: the door made %s (%d bytes)" % (name, users, os.path.getsize(users)))
            if contents is not None and h.read_file(users) != contents:
                h.fail("%s: the file became %d bytes" % (name, os.path.getsize(users)))
            written = board.read_drop_file()
            if len(written) != 128 or struct.unpack("<h", written[109:111])[0] not in (44, 45):
                h.fail("%s: PCBOARD.SYS was not written back: %r" % (name, written[100:112]))


if __name__ == "__main__":
    if os.geteuid() != 0:
        print("not root: no other user can plant files here; skipped")
        sys.exit(0)
    h.run_cases([
        ("DOOR.SYS swapped for another user's link during the call", door_sys_swapped_for_a_link),
        ("PCBOARD.DAT naming a short or missing users file", users_file_never_made_nor_grown),
    ])
