#!/usr/bin/python3
"""No failure without a trace the sysop finds: the door and the tools run as a board and a
sysop run them, with their system log caught by the test (door_harness.SystemLog).

- A drop-file name the door does not know, a missing drop file, a serial port that does not
  open and a socket handle that is not open each end with exit status 1 and one line in the
  system log (facility user, identity trivolant, the file or device and the system's message);
  the drop file is not written back. A normal end stays 0.
- One pseudo-terminal for the caller's input, output and standard error (as ENiGMA gives it),
  an error and an LNTKIT.ERR that cannot be written: nothing meant for the sysop reaches the
  caller's screen, the caller is not told that the sysop knows, and the system log has both.
- An exception that a door's own code throws (the kit's test door reading a number that is
  none) ends in the error report: LNTKIT.ERR, the system log, exit status 1, no write-back.
- Started outside its play directory, the door names the file it did not find by its full path
  (the system log, the sysop's screen) beside the caller's "File not found!".
- A word after the configuration file that starts with "/" and is no switch ("/F", a command
  line cut by the board's field) is noted in the system log; the call goes on.
- Root in a play directory that another user owns: the door (on the sysop's screen) and the
  tools (on standard error) warn, and so does the system log.
"""
import os
import re
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import door_harness as h  # noqa: E402
from test_links_fd_stdio import door_sys  # noqa: E402

PLAYERS_TOOL = os.path.join(h.BUILD, "trivolant-players")
TESTDOOR = os.path.join(h.BUILD, "lintelkit-testdoor")
ERROR_LINE = r"Lintelkit: ERROR # +%d +in Line %d  ON \d\d-\d\d-\d{4} AT \d\d:\d\d:\d\d"
NOBODY = 65534


def error_file_lines(board):
    path = board.file("LNTKIT.ERR")
    if not os.path.exists(path):
        return []
    return board.read("LNTKIT.ERR").decode("cp437").splitlines()


def expect_error_file(board, code, location):
    lines = error_file_lines(board)
    if len(lines) != 1 or not re.fullmatch(ERROR_LINE % (code, location), lines[0]):
        h.fail("LNTKIT.ERR holds %r, expected one line of error %d in line %d" % (lines, code, location))


def expect_exit(door, code, terminal=None):
    ended = door.wait_exit(terminal)
    if ended != code:
        h.fail("the door ended with %s, expected %d%s" % (ended, code, door.diagnostics()))


def failed_start(drop_file_name, drop_file_bytes, arguments, environment=None, config_line=None):
    """The door started by a board on a pseudo-terminal (or with no terminal at all when
    arguments hold no "/FD") for a call it cannot begin; returns (board, door, log, caller)
    once it has ended. The caller's cleanup is the caller's."""
    cleanup = h.Cleanup()
    board = h.Board(drop_file_name, drop_file_bytes)
    cleanup.add(board.cleanup)
    if config_line is not None:
        lines = board.read("trivia.cfg").split(b"\r\n")
        lines[0] = config_line.encode("cp437")
        board.write("trivia.cfg", b"\r\n".join(lines))
    log = h.SystemLog()
    cleanup.add(log.close)
    master, slave = cleanup.pty()
    door = h.start_door(board, arguments, slave, slave, system_log=log,
                        environment=h.door_environment(**(environment or {})))
    cleanup.add(door.kill)
    caller = h.Terminal(master)
    return cleanup, board, door, log, caller


def unknown_drop_file_name():
    cleanup, board, door, log, caller = failed_start("CHAIN.TXT", b"a board's other file\n",
                                                     ["trivia.cfg", "/FD"])
    with cleanup:
        expect_exit(door, 1, caller)
        log.expect("line 1 of %s names CHAIN.TXT, which is none of the drop files the door reads"
                   % board.config, pid=door.popen.pid)
        if board.read("CHAIN.TXT") != b"a board's other file\n":
            h.fail("the file was changed")


def missing_drop_file():
    cleanup, board, door, log, caller = failed_start(
        "DOOR32.SYS", b"", ["trivia.cfg", "/FD"], config_line="node3/DOOR32.SYS")
    with cleanup:
        expect_exit(door, 1, caller)
        log.expect("cannot open %s/node3/DOOR32.SYS: No such file or directory "
                   "(ERROR # 53 in Line 130: File not found)" % board.path, pid=door.popen.pid)
        expect_error_file(board, 53, 130)


def line_not_there(port_line, environment, logged, code):
    cleanup, board, door, log, caller = failed_start(
        "DOOR.SYS", h.drop_file(door_sys(port_line)), ["trivia.cfg"], environment=environment)
    with cleanup:
        expect_exit(door, 1, caller)
        line = log.expect(logged, pid=door.popen.pid)
        if not line.text.startswith("node 3: "):
            h.fail("the system log's line does not name the node: %r" % line)
        expect_error_file(board, code, 0)
        if board.read_drop_file() != board.drop_file_bytes:
            h.fail("the drop file was written back after an error")


def serial_port_not_there():
    line_not_there("COM1:", {"TRIVOLANT_COM1": "/nonexistent/ttyS0"},
                   "cannot open serial port /nonexistent/ttyS0 (COM1): No such file or directory "
                   "(ERROR # 68 in Line 0: Device unavailable)", 68)


def socket_handle_not_open():
    line_not_there("COM0:SOCKET99999", {},
                   "socket handle 99999 from the drop file is not open: Bad file descriptor "
                   "(ERROR # 52 in Line 0: Bad File Number)", 52)


def one_terminal_for_everything():
    """ENiGMA's stdio door: input, output and standard error on the caller's pseudo-terminal.
    The player file cannot be opened (a directory stands in its place), nor can LNTKIT.ERR."""
    with h.Cleanup() as cleanup:
        board = h.Board("DOOR.SYS", h.drop_file(door_sys("COM1:")))
        cleanup.add(board.cleanup)
        for name in ("players.dat", "LNTKIT.ERR"):
            if os.path.exists(board.file(name)):
                os.remove(board.file(name))
            os.mkdir(board.file(name))
        log = h.SystemLog()
        cleanup.add(log.close)
        master, slave = cleanup.pty()
        door = h.Process("trivolant", log.command([h.DOOR, "trivia.cfg", "/FD"]), None,
                         cwd=board.path, env=h.door_environment(), stdin=slave, stdout=slave,
                         stderr=slave)
        cleanup.add(door.kill)
        caller = h.Terminal(master)
        caller.watched.append(door)
        caller.wait_for("Sorry, Trivolant cannot go on because of an error. The sysop could not be told.")
        expect_exit(door, 1, caller)
        seen = caller.seen.decode("cp437")
        for text in ("Lintelkit", "LNTKIT.ERR", "players.dat", "has been told"):
            if text in seen:
                h.fail("the caller's line carried %r:\n%s" % (text, caller.dump()))
        log.expect("players.dat")
        line = log.expect("cannot append it to LNTKIT.ERR")
        if not re.match("node 3: " + ERROR_LINE % (75, 0), line.text):
            h.fail("the system log does not hold the LNTKIT.ERR line: %r" % line)


def door_code_throws():
    """The kit's test door reads "=N" as a door's own code reads a number (std::stoi); "=x" makes
    that code throw std::invalid_argument, which ends the door in its error report."""
    with h.Cleanup() as cleanup:
        board = h.Board("DOOR.SYS", h.drop_file(door_sys("COM0:STDIO")), config_name="door.cfg",
                        game=False)
        cleanup.add(board.cleanup)
        log = h.SystemLog()
        cleanup.add(log.close)
        master, slave = cleanup.pty()
        door = h.Process("lintelkit-testdoor", log.command([TESTDOOR, "door.cfg"]),
                         board.file("door-stderr.txt"), cwd=board.path, env=h.door_environment(),
                         stdin=slave, stdout=slave)
        cleanup.add(door.kill)
        caller = h.Terminal(master)
        caller.watched.append(door)
        caller.wait_for("Type a line (Q quits):")
        caller.type("=21\r")
        caller.wait_for("Twice that: 42")
        caller.type("=x\r")
        # The line names the door, and is longer than a row.
        told = b"Sorry, Lintelkit Test Door cannot go on because of an error. The sysop has been told."
        caller.wait_until(lambda screen: told in caller.seen, repr(told))
        expect_exit(door, 1, caller)
        expect_error_file(board, 5, 0)
        log.expect("std::invalid_argument: stoi (ERROR # 5 in Line 0: Illegal Function Call)",
                   identity="lintelkit-testdoor", pid=door.popen.pid)
        if board.read_drop_file() != board.drop_file_bytes:
            h.fail("the drop file was written back after an error")


def outside_the_play_directory():
    """Started in another directory than its play directory (the board's, as a recipe without
    the start-up directory leaves it): the title screen is not found there."""
    with h.Cleanup() as cleanup:
        board = h.Board("DOOR.SYS", h.drop_file(door_sys("COM0:STDIO")))
        cleanup.add(board.cleanup)
        elsewhere = tempfile.TemporaryDirectory(prefix="trivolant-elsewhere-")
        cleanup.add(elsewhere.cleanup)
        board.write("trivia.cfg", board.read("trivia.cfg").replace(
            b"DOOR.SYS", board.file("DOOR.SYS").encode(), 1))
        log = h.SystemLog()
        cleanup.add(log.close)
        sysop = h.PtyTerminal(utf8=True)
        cleanup.add(sysop.close)
        master, slave = cleanup.pty()
        door = h.start_door(board, [board.config], slave, slave, system_log=log,
                            cwd=elsewhere.name,
                            environment=h.door_environment(TRIVOLANT_CONSOLE=os.ttyname(sysop.slave)))
        cleanup.add(door.kill)
        caller = h.Terminal(master)
        caller.watched.append(door)
        caller.wait_for("Are you Male or Female (M/F)")
        caller.type("m\r")
        caller.wait_for("File not found!")
        missing = os.path.join(elsewhere.name, "TRMg.DAT")
        sysop.wait_for(missing, "the sysop's screen")
        if caller.shows(missing):
            h.fail("the caller's screen shows the path:\n" + caller.dump())
        log.expect("cannot open %s: No such file or directory (a file the door shows)" % missing,
                   severity="warning")


def unknown_switch():
    with h.Cleanup() as cleanup:
        board = h.Board("DOOR.SYS", h.drop_file(door_sys("COM0:STDIO")))
        cleanup.add(board.cleanup)
        log = h.SystemLog()
        cleanup.add(log.close)
        master, slave = cleanup.pty()
        door = h.start_door(board, ["trivia.cfg", "/F"], slave, slave, system_log=log)
        cleanup.add(door.kill)
        caller = h.Terminal(master)
        caller.watched.append(door)
        h.play_to_menu_and_quit(caller)
        door.expect_clean_exit(caller)
        log.expect("unknown switch /F after %s on the command line, left out" % board.config,
                   severity="warning")
        if len(log.lines()) != 1:
            h.fail("the system log holds more than the switch:\n" + log.dump())


def root_in_another_users_directory():
    if os.geteuid() != 0:
        print("     (not root: the warning cannot show here; CI runs this as root)")
        return
    with h.Cleanup() as cleanup:
        board = h.Board("DOOR.SYS", h.drop_file(door_sys("COM0:STDIO")))
        cleanup.add(board.cleanup)
        os.chown(board.path, NOBODY, NOBODY)
        log = h.SystemLog()
        cleanup.add(log.close)
        warning = "running as root in %s, which belongs to " % board.path

        # The sysop tries the door at the console, as root.
        sysop = h.PtyTerminal(utf8=True)
        cleanup.add(sysop.close)
        door = h.start_door(board, ["trivia.cfg", "LOCAL"], sysop.slave, sysop.slave, system_log=log)
        cleanup.add(door.kill)
        sysop.watched.append(door)
        sysop.wait_for("Warning: " + warning[:60], "the sysop's screen")
        line = log.expect(warning, severity="warning")
        if "lock" not in line.text:
            h.fail("the warning does not say what it costs: %r" % line)
        door.kill()

        # The tools, run there as root.
        for tool, arguments in ((PLAYERS_TOOL, ["trivia.cfg", "list"]),
                                (h.QUESTION_TOOL, ["check", "questions.dat"])):
            name = os.path.basename(tool)
            ran = subprocess.run(log.command([tool, *arguments]), cwd=board.path, capture_output=True,
                                 env=h.tool_environment(), timeout=30)
            said = ran.stderr.decode(errors="replace")
            # (the players tool finds no player file here yet: status 1 after the warning)
            if ran.returncode not in (0, 1) or ("%s: warning: %s" % (name, warning)) not in said:
                h.fail("%s (%d) did not warn on standard error: %r" % (name, ran.returncode, said))
            log.expect(warning, severity="warning", identity=name)


CASES = [
    ("/FD and a drop-file name the door does not know: exit 1, logged", unknown_drop_file_name),
    ("/FD and a missing drop file: exit 1, logged with the file", missing_drop_file),
    ("a serial port that cannot be opened: exit 1, logged, no write-back", serial_port_not_there),
    ("COM0:SOCKET99999, a socket handle that is not open: exit 1, logged", socket_handle_not_open),
    ("one terminal for everything: the sysop's lines go to the system log", one_terminal_for_everything),
    ("an exception from a door's own code ends in the error report", door_code_throws),
    ("outside the play directory: the missing file is named", outside_the_play_directory),
    ("an unknown switch is noted", unknown_switch),
    ("root in another user's directory: door and tools warn", root_in_another_users_directory),
]

if __name__ == "__main__":
    h.run_cases(CASES)
