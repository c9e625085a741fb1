#!/usr/bin/python3
"""The handover of every board recipe in docs/boards/, reproduced: the play directory is made
by trivolant-setup as the recipe says, the drop file is laid out where and as that board writes
it (name case, folder, line ends, its own odd values), and the door is started the way that
board starts it: the command line after the board's expansion of its codes, the start-up
directory, the environment, and the link (a pseudo-terminal in the board's line settings, also
as the door's controlling terminal and standard error where the board starts it with pty.fork,
the loopback socket Synchronet hands down, or the caller's own telnet connection WWIV hands
down). The caller plays to the main menu and quits; the door must end with code 0, write
back only its own lines and have kept the new caller in the play directory's player file."""
import fcntl
import os
import socket
import stat
import subprocess
import sys
import tempfile
import termios

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import door_harness as h  # noqa: E402
import test_links_door32_telnet as telnet_link  # noqa: E402

SETUP = os.path.join(h.BUILD, "trivolant-setup")
PEERS = os.path.join(h.SOURCE, "tests", "fixtures", "peer-dropfiles")


def peer_file(board, name):
    with open(os.path.join(PEERS, board, name), "rb") as source:
        return source.read()


def with_line(data, number, text):
    """The drop file with line number replaced, its line ends kept."""
    lines = data.splitlines(keepends=True)
    line = lines[number - 1]
    end = line[len(line.rstrip(b"\r\n")):]
    lines[number - 1] = text.encode("cp437") + end
    return b"".join(lines)


def door_sys(line_end, **lines):
    """A 52-line DOOR.SYS of one caller; keyword l<n> replaces line n."""
    values = [
        "COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "Jane Doe", "Springfield, OR",
        "503-555-0142", "503-555-0142", "SECRET", "50", "12", "08/20/26", "2700", "45", "GR",
        "24", "N", "", "0", "01/01/70", "7", "Z", "3", "5", "0", "10240", "04/15/70",
        "/bbs/node1/", "/bbs/data/", "John Smith", "JaneDoe", "00:00", "Y", "N", "Y", "15", "0",
        "08/20/26", "19:30", "18:05", "10", "0", "150", "420", "", "0", "1",
    ]
    for key, value in lines.items():
        values[int(key[1:]) - 1] = value
    return h.drop_file(values, line_end)


# The line settings of the pseudo-terminals boards make for a door.
def ttydefaults(descriptor):
    """The C library's ttydefaults, as Synchronet and WWIV pass them to forkpty: cooked, echo,
    ICRNL, ISTRIP, IXON, ISIG, OPOST+ONLCR with tab expansion, 7 bits with parity."""
    attributes = termios.tcgetattr(descriptor)
    attributes[0] = (termios.BRKINT | termios.ISTRIP | termios.ICRNL | termios.IMAXBEL
                     | termios.IXON | termios.IXANY)
    attributes[1] = termios.OPOST | termios.ONLCR | termios.TAB3
    attributes[2] = termios.CREAD | termios.CS7 | termios.PARENB | termios.HUPCL
    attributes[3] = (termios.ECHO | termios.ICANON | termios.ISIG | termios.IEXTEN
                     | termios.ECHOE | termios.ECHOKE | termios.ECHOCTL)
    attributes[4] = attributes[5] = termios.B9600
    termios.tcsetattr(descriptor, termios.TCSANOW, attributes)


def kernel_defaults(descriptor):
    """A new pseudo-terminal as the kernel makes it (openpty, node-pty): cooked with echo."""
    attributes = termios.tcgetattr(descriptor)
    if not attributes[3] & termios.ICANON or not attributes[3] & termios.ECHO:
        h.fail("this kernel's new pseudo-terminals are not cooked; the test needs them so")


def lines_as_x84_writes(values):
    """A drop file as x84 writes it: CR LF after every line but the last, which ends in LF."""
    return ("\r\n".join(values[:-1]) + "\r\n" + values[-1] + "\n").encode("cp437")


def own_environment(**variables):
    """An environment of these variables only, as a board that builds the door's environment
    itself passes it; the sanitizers' options of the test run are kept."""
    kept = {name: value for name, value in os.environ.items() if name.endswith("SAN_OPTIONS")}
    return {**kept, **variables}


class ForkedOnPty(h.Process):
    """A program started as Python's pty.fork starts one: a session of its own with the
    pseudo-terminal as its controlling terminal and as its standard input, output and error
    (so what it writes on standard error reaches the caller too)."""

    def __init__(self, name, argv, log_path, slave, **options):
        self.name = name
        self.log_path = log_path
        self._log = open(log_path, "wb")  # stays empty: standard error is the caller's line
        self.popen = subprocess.Popen(
            argv, stdin=slave, stdout=slave, stderr=slave, start_new_session=True,
            preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0), **options)


def same_date(old, new):
    """The caller's last-call date, which the door writes back as mm-dd-yy."""
    def parts(text):
        month, day, year = text.replace("/", "-").split("-")
        return month, day, year[-2:]
    try:
        return None if parts(old) == parts(new) and len(new) == 8 else "%r became %r" % (old, new)
    except ValueError:
        return "%r became %r" % (old, new)


def seconds_left(started_with, allowed_drop=120):
    def check(old, new):
        if not new.isdigit() or not started_with - allowed_drop <= int(new) <= started_with:
            return "seconds left %r, expected %d or a little less" % (new, started_with)
        return None
    return check


# Each board: where its drop file lies (below the board's root) and what it holds, the drop
# file as setup's --drop-file names it, how it starts the door (argv with {play}, {root},
# {cfg}; the start-up directory; the environment, added to the test's own or with
# own_environment the whole of it), the link, and the lines the door may rewrite.
BOARDS = [
    dict(name="Synchronet, Standard I/O, DOOR.SYS in the node directory",
         drop="sbbs/node1/DOOR.SYS", data=peer_file("synchronet-linux-native", "DOOR.SYS"),
         drop_option="{root}/sbbs/node{node}/DOOR.SYS",
         argv=["{door}", "{play}/node1/door.cfg", "/FD"], cwd="{play}", link="pty",
         settings=ttydefaults, size=(25, 80),
         env=dict(SBBSNODE="{root}/sbbs/node1/", SBBSNNUM="1", SBBSCTRL="{root}/sbbs/ctrl/",
                  TERM="pc3"),
         rewritten={10: h.same_ignoring_case, 17: same_date, 19: h.minutes_left(45)}),
    dict(name="Synchronet, Socket I/O, DOOR32.SYS with the passthru socket",
         drop="sbbs/node1/DOOR32.SYS", data=peer_file("synchronet-linux-native", "DOOR32.SYS"),
         drop_option="{root}/sbbs/node{node}/DOOR32.SYS",
         argv=["{door}", "{play}/node1/door.cfg"], cwd="{play}", link="passthru",
         handle_line=2, env=dict(SBBSNODE="{root}/sbbs/node1/", SBBSNNUM="1"),
         rewritten={9: h.minutes_left(45)}),
    dict(name="Synchronet, Standard I/O, DOOR32.SYS (type 0, handle -1) with /FD",
         drop="sbbs/node1/DOOR32.SYS",
         data=with_line(with_line(peer_file("synchronet-linux-native", "DOOR32.SYS"), 1, "0"), 2, "-1"),
         drop_option="{root}/sbbs/node{node}/DOOR32.SYS",
         argv=["{door}", "{play}/node1/door.cfg", "/FD"], cwd="{play}", link="pty",
         settings=ttydefaults, size=(25, 80),
         env=dict(SBBSNODE="{root}/sbbs/node1/", SBBSNNUM="1", TERM="pc3"),
         rewritten={9: h.minutes_left(45)}),
    dict(name="ENiGMA, abracadabra io stdio, DOOR.SYS in drop/node1",
         drop="enigma/drop/node1/DOOR.SYS",
         data=door_sys("\r\n", l14="NOPE", l18="15360", l19="256"),
         drop_option="{root}/enigma/drop/node{node}/DOOR.SYS",
         argv=["{door}", "{play}/node1/door.cfg", "/FD"], cwd="{play}", link="pty",
         settings=kernel_defaults, size=(25, 80), env=dict(TERM="xterm"),
         rewritten={10: h.same_ignoring_case, 17: same_date, 19: h.minutes_left(256)}),
    dict(name="WWIV, Exec Mode STDIO, door.sys in the instance temp directory",
         drop="wwiv/e/1/temp/door.sys", data=peer_file("wwiv", "door.sys"),
         drop_option="{root}/wwiv/e/{node}/temp/door.sys",
         argv=["/bin/bash", "-c", "cd {play} && exec {door} {play}/node1/door.cfg /FD"],
         cwd="{root}/wwiv", link="pty", settings=ttydefaults, size=(25, 80),
         env=dict(WWIV_INSTANCE="1"),
         rewritten={10: h.same_ignoring_case, 17: same_date, 19: h.minutes_left(44)}),
    dict(name="WWIV, Exec Mode DOOR32 (Socket), the caller's telnet connection",
         drop="wwiv/e/1/temp/door32.sys", data=peer_file("wwiv", "door32.sys"),
         drop_option="{root}/wwiv/e/{node}/temp/door32.sys",
         argv=["/bin/bash", "-c", "cd {play} && exec {door} {play}/node1/door.cfg"],
         cwd="{root}/wwiv", link="telnet", handle_line=2, env=dict(WWIV_INSTANCE="1"),
         rewritten={9: seconds_left(2640)}),
    dict(name="Magicka, stdio = true, wrapper script given node and socket",
         drop="magicka/node1/door.sys",
         data=door_sys("\r\n", l17="01-01-1971", l25="", l43="01-01-1971"),
         drop_option="{root}/magicka/node{node}/door.sys",
         script="#!/bin/sh\ncd {play} || exit 1\nexec {door} {play}/node$1/door.cfg /FD\n",
         argv=["{script}", "1", "5"], cwd="{root}/magicka", link="pty",
         settings=kernel_defaults, size=(24, 80), env={},
         rewritten={10: h.same_ignoring_case, 17: same_date, 19: h.minutes_left(45)}),
    dict(name="Mystic, menu command D3, door32.sys in temp1",
         drop="mystic/temp1/door32.sys",
         data=h.drop_file(["2", "0", "38400", "Mystic BBS v1.10 A38", "7", "Jane Doe", "JaneDoe",
                           "50", "45", "1", "1"]),
         drop_option="{root}/mystic/temp{node}/door32.sys",
         argv=["/bin/sh", "-c", "cd {play} && exec {door} {play}/node1/door.cfg /FD"],
         cwd="{root}/mystic", link="pty", settings=kernel_defaults, size=(25, 80), env={},
         rewritten={9: h.minutes_left(45)}),
    dict(name="Talisman, RUNDOOR script given the node",
         drop="talisman/temp/1/door.sys", data=door_sys("\r\n"),
         drop_option="{root}/talisman/temp/{node}/door.sys",
         script="#!/bin/sh\ncd {play} || exit 1\nexec {door} {play}/node$1/door.cfg /FD\n",
         argv=["{script}", "1"], cwd="{root}/talisman", link="pty", settings=kernel_defaults,
         size=(25, 80), env={},
         rewritten={10: h.same_ignoring_case, 17: same_date, 19: h.minutes_left(45)}),
    dict(name="Maximus NG, xtern_run, Door.Sys in node01 (mixed case)",
         drop="max/temp/node01/Door.Sys", data=door_sys("\r\n"),
         drop_option="{root}/max/temp/node0{node}/Door.Sys",
         argv=["/bin/sh", "-c", "cd {play} && exec {door} {play}/node1/door.cfg /FD"],
         cwd="{root}/max", link="pty", settings=kernel_defaults, size=(25, 80), env={},
         rewritten={10: h.same_ignoring_case, 17: same_date, 19: h.minutes_left(45)}),
    dict(name="x84, sesame door under pty.fork, DOOR32.SYS type 0 handle 0",
         drop="opt/trivolant/drop/DOOR32.SYS",
         data=lines_as_x84_writes(["0", "0", "57600", "x/84", "7", "JaneDoe", "JaneDoe", "30",
                                   "45", "1", "1"]),
         drop_option="{play}/drop/DOOR32.SYS",
         argv=["/usr/bin/env", "-C", "{play}", "{door}", "{play}/node1/door.cfg", "/FD"],
         cwd="{root}/x84", link="pty.fork", settings=kernel_defaults, size=(25, 80),
         env=dict(LANG="en_US.UTF-8", TERM="xterm-256color", PATH="/usr/local/bin:/usr/bin:/bin",
                  HOME="{root}/x84", LINES="25", COLUMNS="80"),
         own_environment=True, rewritten={9: h.minutes_left(45)}),
]


def expand(text, values):
    for key, value in values.items():
        text = text.replace("{%s}" % key, value)
    return text


def board_call(board):
    with tempfile.TemporaryDirectory(prefix="trivolant-board-") as root, h.Cleanup() as undo:
        values = {"root": root, "play": os.path.join(root, "opt", "trivolant"),
                  "door": os.path.join(h.BUILD, "trivolant")}
        # The recipe's set-up step.
        made = subprocess.run([SETUP, "--nodes", "1", "--drop-file",
                               expand(board["drop_option"], values), values["play"]],
                              capture_output=True, text=True, timeout=120, env=h.door_environment())
        if made.returncode != 0:
            h.fail("trivolant-setup: %s%s" % (made.stdout, made.stderr))
        drop = os.path.join(root, board["drop"])
        os.makedirs(os.path.dirname(drop), exist_ok=True)
        os.makedirs(expand(board["cwd"], values), exist_ok=True)
        if "script" in board:
            values["script"] = os.path.join(root, "opt", "trivolant", "trivolant-board.sh")
            with open(values["script"], "w") as out:
                out.write(expand(board["script"], values))
            os.chmod(values["script"], stat.S_IRWXU)
        argv = [expand(word, values) for word in board["argv"]]
        variables = {k: expand(v, values) for k, v in board["env"].items()}
        environment = (own_environment(**variables) if board.get("own_environment")
                       else h.door_environment(**variables))
        stderr_log = os.path.join(root, "door-stderr.txt")

        def write_drop(data):
            with open(drop, "wb") as out:
                out.write(data)
            return data

        if board["link"] in ("pty", "pty.fork"):
            before = write_drop(board["data"])
            master, slave = h.open_pty()
            undo.close_fd(master)
            h.set_window_size(slave, *board["size"])
            board["settings"](slave)
            if board["link"] == "pty":
                door = h.Process("trivolant", argv, stderr_log, cwd=expand(board["cwd"], values),
                                 env=environment, stdin=slave, stdout=slave)
            else:
                door = ForkedOnPty("trivolant", argv, stderr_log, slave,
                                   cwd=expand(board["cwd"], values), env=environment)
            os.close(slave)
            caller = h.Terminal(master)
            watched = [door]
        elif board["link"] == "passthru":
            # One end of a loopback TCP pair, as Synchronet's passthru; the test holds the other
            # end as the caller's screen (the board has stripped telnet already).
            listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            undo.add(listener.close)
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            ours = socket.create_connection(listener.getsockname())
            undo.add(ours.close)
            theirs, _ = listener.accept()
            before = write_drop(with_line(board["data"], board["handle_line"], str(theirs.fileno())))
            door = h.Process("trivolant", argv, stderr_log, cwd=expand(board["cwd"], values),
                             env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             pass_fds=(theirs.fileno(),))
            theirs.close()
            caller = h.Terminal(ours.fileno())
            watched = [door]
        else:
            # The caller's real telnet client; its connection goes to the door as it is.
            listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            undo.add(listener.close)
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            master, slave = h.open_pty()
            undo.close_fd(master)
            client = h.Process("telnet", [telnet_link.TELNET, "-8", "-E", "-c", "-K", "127.0.0.1",
                                          str(listener.getsockname()[1])],
                               os.path.join(root, "telnet-stderr.txt"), stdin=slave, stdout=slave,
                               env=h.door_environment(TERM="ansi"))
            undo.add(client.kill)
            os.close(slave)
            caller = h.Terminal(master)
            caller.watched.append(client)
            connection = telnet_link.accept(listener, caller)
            before = write_drop(with_line(board["data"], board["handle_line"], str(connection.fileno())))
            door = h.Process("trivolant", argv, stderr_log, cwd=expand(board["cwd"], values),
                             env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             pass_fds=(connection.fileno(),))
            connection.close()
            watched = [door, client]
        undo.add(door.kill)
        caller.watched = watched

        players = os.path.join(values["play"], "players.dat")
        with open(players, "rb") as data:
            players_before = data.read()
        h.play_to_menu_and_quit(caller)
        door.expect_clean_exit(caller)
        # The door ran in the play directory, as the recipe has it start: the new caller is in
        # its player file, not in one the door made in the board's own folder.
        with open(players, "rb") as data:
            players_after = data.read()
        if players_after == players_before:
            h.fail("the new caller is not in the play directory's player file: the door did "
                   "not run there")
        with open(drop, "rb") as written:
            h.check_written_back(before, written.read(), board["rewritten"])
        if os.path.exists(os.path.join(values["play"], "LNTKIT.ERR")):
            h.fail("the door noted an error in LNTKIT.ERR")


def recipes_name_their_handovers():
    """Every recipe page names, in its "Tested handover" paragraph, the cases here that
    reproduce it; every case is named by a page, and no page names a case that is gone."""
    folder = os.path.join(h.SOURCE, "docs", "boards")
    cases = {board["name"] for board in BOARDS}
    named = set()
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".md") or name == "README.md":
            continue
        with open(os.path.join(folder, name), encoding="utf-8") as page:
            text = page.read()
        at = text.find("Tested handover")
        if at < 0:
            h.fail("%s names no tested handover" % name)
        paragraph = text[at:].split("\n\n", 1)[0]
        quoted = [q for q in paragraph.split("`")[1::2] if not q.endswith(".py")]
        stale = [q for q in quoted if q not in cases]
        if not quoted or stale:
            h.fail("%s names %s, which are no cases here" % (name, stale or "no case"))
        named.update(quoted)
    if cases - named:
        h.fail("cases without a recipe page: %s" % sorted(cases - named))


if __name__ == "__main__":
    h.run_cases([(board["name"], lambda board=board: board_call(board)) for board in BOARDS]
                + [("every recipe names its tested handovers", recipes_name_their_handovers)])
