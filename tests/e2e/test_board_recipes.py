#!/usr/bin/python3
"""The handover of every board recipe in docs/boards/, reproduced: the play directory is made
by the recipe's own trivolant-setup command, whose report must stand in the recipe word for
word and whose door line must fit the board's command-line field; the drop file is laid out
where and as that board writes it (name case, folder, line ends, its own odd values), and the
door is started from set-up's line the way that board starts it: its codes expanded, the
start-up directory, the environment, and the link (a pseudo-terminal in the board's line
settings, also as the door's controlling terminal and standard error where the board starts it
with pty.fork, the loopback socket Synchronet hands down, or the caller's own telnet connection
WWIV hands down). The caller plays to the main menu and quits; the door must end with code 0,
write back only its own lines and have kept the new caller in the play directory's player
file. A Synchronet board switches from one variant to the other on the same play directory
as its recipe says, and the next call reads the new variant's drop file."""
import fcntl
import json
import os
import pwd
import shlex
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


# Each board: its recipe page and the set-up command the page gives (paths as the page has
# them; every absolute one is moved under the test's root, --user becomes the test's user),
# the lines of set-up's report the page must show as they are, the limit of the board's
# command-line field, how the board starts the door from that line (its node code replaced:
# split at blanks and run, through bash -c or sh -c, the program and arguments of ENiGMA's
# menu block, or set-up's wrapper script given the board's arguments) and from which
# directory; where its drop file lies (below the root) and what it holds, the link, the
# environment (added to the test's own, or with own_environment the whole of it), and the
# lines the door may rewrite.
BOARDS = [
    dict(name="Synchronet, Standard I/O, DOOR.SYS in the node directory",
         page="synchronet.md",
         setup=["--board", "synchronet", "--nodes", "4", "--drop-file", "/sbbs/node{node}/DOOR.SYS",
                "--user", "sbbs", "/opt/trivolant"],
         shown=["Door command line:"], limit=100, start="split", node_code="%#", cwd="{play}",
         drop="sbbs/node1/DOOR.SYS", data=peer_file("synchronet-linux-native", "DOOR.SYS"),
         link="pty", settings=ttydefaults, size=(25, 80),
         env=dict(SBBSNODE="{root}/sbbs/node1/", SBBSNNUM="1", SBBSCTRL="{root}/sbbs/ctrl/",
                  TERM="pc3"),
         rewritten={10: h.same_ignoring_case, 17: same_date, 19: h.minutes_left(45)}),
    dict(name="Synchronet, Socket I/O, DOOR32.SYS with the passthru socket",
         page="synchronet.md",
         setup=["--board", "synchronet", "--nodes", "4", "--drop-file", "/sbbs/node{node}/DOOR32.SYS",
                "--user", "sbbs", "/opt/trivolant"],
         shown=["Door command line:"], limit=100, start="split", node_code="%#", cwd="{play}",
         drop="sbbs/node1/DOOR32.SYS", data=peer_file("synchronet-linux-native", "DOOR32.SYS"),
         link="passthru", handle_line=2, env=dict(SBBSNODE="{root}/sbbs/node1/", SBBSNNUM="1"),
         rewritten={9: h.minutes_left(45)}),
    dict(name="Synchronet, Standard I/O, DOOR32.SYS (type 0, handle -1) with /FD",
         page="synchronet.md",
         setup=["--board", "synchronet", "--link", "stdio", "--nodes", "4", "--drop-file",
                "/sbbs/node{node}/DOOR32.SYS", "--user", "sbbs", "/opt/trivolant"],
         shown=["Door command line:"], limit=100, start="split", node_code="%#", cwd="{play}",
         drop="sbbs/node1/DOOR32.SYS",
         data=with_line(with_line(peer_file("synchronet-linux-native", "DOOR32.SYS"), 1, "0"), 2, "-1"),
         link="pty", settings=ttydefaults, size=(25, 80),
         env=dict(SBBSNODE="{root}/sbbs/node1/", SBBSNNUM="1", TERM="pc3"),
         rewritten={9: h.minutes_left(45)}),
    dict(name="ENiGMA, abracadabra io stdio, DOOR.SYS in drop/node1",
         page="enigma.md",
         setup=["--board", "enigma", "--nodes", "4", "--drop-file",
                "/opt/enigma-bbs/drop/node{node}/DOOR.SYS", "--user", "enigma", "/opt/trivolant"],
         shown=["  cmd:", "  args:", "  cwd:", "  dropFileType:"], start="enigma",
         node_code="{node}", drop="opt/enigma-bbs/drop/node1/DOOR.SYS",
         data=door_sys("\r\n", l14="NOPE", l18="15360", l19="256"), link="pty",
         settings=kernel_defaults, size=(25, 80), env=dict(TERM="xterm"),
         rewritten={10: h.same_ignoring_case, 17: same_date, 19: h.minutes_left(256)}),
    dict(name="ENiGMA, abracadabra io stdio, old-style door32.sys (telnet, handle -1) with /FD",
         page="enigma.md",
         setup=["--board", "enigma", "--nodes", "4", "--drop-file",
                "/opt/enigma-bbs/drop/node{node}/door32.sys", "--user", "enigma", "/opt/trivolant"],
         shown=["  args:", "  dropFileType:"], start="enigma", node_code="{node}",
         drop="opt/enigma-bbs/drop/node1/door32.sys",
         data=h.drop_file(["2", "-1", "115200", "ENiGMA-BBS", "1", "Jane Doe", "JaneDoe", "30", "546",
                           "1", "1"], "\r\n"),
         link="pty", settings=kernel_defaults, size=(25, 80), env=dict(TERM="xterm"),
         rewritten={9: h.minutes_left(546)}),
    dict(name="WWIV, Exec Mode STDIO, door.sys in the instance temp directory",
         page="wwiv.md",
         setup=["--board", "wwiv", "--nodes", "4", "--drop-file", "/wwiv/e/{node}/temp/door.sys",
                "--user", "wwiv", "/opt/trivolant"],
         shown=["Door command line:"], limit=78, start="bash", node_code="%N", cwd="{root}/wwiv",
         drop="wwiv/e/1/temp/door.sys", data=peer_file("wwiv", "door.sys"), link="pty",
         settings=ttydefaults, size=(25, 80), env=dict(WWIV_INSTANCE="1"),
         rewritten={10: h.same_ignoring_case, 17: same_date, 19: h.minutes_left(44)}),
    dict(name="WWIV, Exec Mode DOOR32 (Socket), the caller's telnet connection",
         page="wwiv.md",
         setup=["--board", "wwiv", "--nodes", "4", "--drop-file", "/wwiv/e/{node}/temp/door32.sys",
                "--user", "wwiv", "/opt/trivolant"],
         shown=["Door command line:"], limit=78, start="bash", node_code="%N", cwd="{root}/wwiv",
         drop="wwiv/e/1/temp/door32.sys", data=peer_file("wwiv", "door32.sys"), link="telnet",
         handle_line=2, env=dict(WWIV_INSTANCE="1"), rewritten={9: seconds_left(2640)}),
    dict(name="Magicka, stdio = true, wrapper script given node and socket",
         page="magicka.md",
         setup=["--board", "magicka", "--nodes", "4", "--drop-file", "/home/magicka/bbs/node{node}/door.sys",
                "--user", "magicka", "/opt/trivolant"],
         shown=["  command ="], start="script", script_arguments=["1", "5"],
         cwd="{root}/home/magicka/bbs", drop="home/magicka/bbs/node1/door.sys",
         data=door_sys("\r\n", l17="01-01-1971", l25="", l43="01-01-1971"), link="pty",
         settings=kernel_defaults, size=(24, 80), env={},
         rewritten={10: h.same_ignoring_case, 17: same_date, 19: h.minutes_left(45)}),
    dict(name="Mystic, menu command D3, door32.sys in temp1",
         page="mystic.md",
         setup=["--board", "mystic", "--nodes", "4", "--drop-file", "/mystic/temp{node}/door32.sys",
                "--user", "mystic", "/opt/trivolant"],
         shown=["Door command line:"], start="sh", node_code="%3", cwd="{root}/mystic",
         drop="mystic/temp1/door32.sys",
         data=h.drop_file(["2", "0", "38400", "Mystic BBS v1.10 A38", "7", "Jane Doe", "JaneDoe",
                           "50", "45", "1", "1"]),
         link="pty", settings=kernel_defaults, size=(25, 80), env={},
         rewritten={9: h.minutes_left(45)}),
    dict(name="Talisman, RUNDOOR script given the node",
         page="talisman.md",
         setup=["--board", "talisman", "--nodes", "4", "--drop-file", "/talisman/temp/{node}/door.sys",
                "--user", "talisman", "/opt/trivolant"],
         shown=["  data ="], start="script", script_arguments=["1"], cwd="{root}/talisman",
         drop="talisman/temp/1/door.sys", data=door_sys("\r\n"), link="pty",
         settings=kernel_defaults, size=(25, 80), env={},
         rewritten={10: h.same_ignoring_case, 17: same_date, 19: h.minutes_left(45)}),
    dict(name="Maximus NG, xtern_run, Door.Sys in node01 (mixed case)",
         page="maximus.md",
         setup=["--board", "maximus", "--nodes", "9", "--drop-file", "/max/temp/node0{node}/Door.Sys",
                "--user", "max", "/opt/trivolant"],
         shown=["  arguments ="], start="sh", node_code="%N", cwd="{root}/max",
         drop="max/temp/node01/Door.Sys", data=door_sys("\r\n"), link="pty",
         settings=kernel_defaults, size=(25, 80), env={},
         rewritten={10: h.same_ignoring_case, 17: same_date, 19: h.minutes_left(45)}),
    dict(name="x84, sesame door under pty.fork, DOOR32.SYS type 0 handle 0",
         page="x84.md",
         setup=["--board", "x84", "--nodes", "1", "--drop-file", "/opt/trivolant/drop/DOOR32.SYS",
                "--user", "x84", "/opt/trivolant"],
         shown=["  trivolant =", "  trivolant_droppath ="], start="split", node_code="{node}",
         cwd="{root}/x84", drop="opt/trivolant/drop/DOOR32.SYS",
         data=lines_as_x84_writes(["0", "0", "57600", "x/84", "7", "JaneDoe", "JaneDoe", "30",
                                   "45", "1", "1"]),
         link="pty.fork", settings=kernel_defaults, size=(25, 80),
         env=dict(LANG="en_US.UTF-8", TERM="xterm-256color", PATH="/usr/local/bin:/usr/bin:/bin",
                  HOME="{root}/x84", LINES="25", COLUMNS="80"),
         own_environment=True, rewritten={9: h.minutes_left(45)}),
]

RECIPES = os.path.join(h.SOURCE, "docs", "boards")
INSTALLED_DOOR = "/usr/bin/trivolant"


def expand(text, values):
    for key, value in values.items():
        text = text.replace("{%s}" % key, value)
    return text


def recipe_page(board):
    with open(os.path.join(RECIPES, board["page"]), encoding="utf-8") as page:
        return page.read()


def set_up(arguments, root, code=0):
    """trivolant-setup run as a recipe has it, its paths moved under root and its --user the
    test's own user; returns what it printed."""
    moved = [root + word if word.startswith("/") else word for word in arguments]
    if "--user" in moved:
        moved[moved.index("--user") + 1] = pwd.getpwuid(os.getuid()).pw_name
    made = subprocess.run([SETUP, *moved], capture_output=True, text=True, timeout=120,
                          env=h.door_environment())
    if made.returncode != code:
        h.fail("trivolant-setup %s: exit %d, expected %d\n%s%s"
               % (" ".join(moved), made.returncode, code, made.stdout, made.stderr))
    return made.stdout


def as_in_the_recipe(text, root):
    """Set-up's words for the recipe's own paths: the board's folders at the root, the door
    where the package installs it."""
    return text.replace(os.path.join(h.BUILD, "trivolant"), INSTALLED_DOOR).replace(root + "/", "/")


def printed(out, label):
    for line in out.splitlines():
        if line.startswith(label):
            return line[len(label):].strip()
    h.fail("set-up printed no %r line:\n%s" % (label, out))


def check_recipe_shows_set_up(board, out, root):
    """The recipe gives the set-up command, and what set-up prints for it stands in the recipe
    word for word; the door line fits the board's field, also with the door in /usr/local."""
    page = recipe_page(board)
    command = shlex.join(["trivolant-setup", *board["setup"]])
    if command not in page:
        h.fail("%s does not give the set-up command %s" % (board["page"], command))
    for label in board["shown"]:
        value = as_in_the_recipe(printed(out, label), root)
        text = value if label == "Door command line:" else "%s %s" % (label.strip(), value)
        if text not in page:
            h.fail("%s does not show set-up's %r" % (board["page"], text))
    if "start" in board and board["start"] == "script":
        script = as_in_the_recipe(read_text(printed(out, "Door command line:")), root)
        for line in script.splitlines()[2:]:
            if line not in page:
                h.fail("%s does not show the wrapper script's line %r" % (board["page"], line))
    if board.get("limit"):
        line = as_in_the_recipe(printed(out, "Door command line:"), root)
        for door in (INSTALLED_DOOR, "/usr/local/bin/trivolant"):
            length = len(line.replace(INSTALLED_DOOR, door))
            if length > board["limit"]:
                h.fail("%s: the door line with %s has %d characters, more than the %d the board "
                       "keeps: %s" % (board["name"], door, length, board["limit"], line))
        if "(%d characters;" % len(printed(out, "Door command line:")) not in out:
            h.fail("set-up does not say how long its line is:\n" + out)


def read_text(path):
    with open(path, encoding="utf-8") as source:
        return source.read()


def door_start(board, out, values):
    """argv and working directory of the door as the board starts it from set-up's line."""
    line = printed(out, "Door command line:")
    expanded = line.replace(board["node_code"], "1") if board.get("node_code") else line
    cwd = expand(board.get("cwd", ""), values)
    if board["start"] == "split":
        argv = expanded.split(" ")
    elif board["start"] == "bash":
        argv = ["/bin/bash", "-c", expanded]
    elif board["start"] == "sh":
        argv = ["/bin/sh", "-c", expanded]
    elif board["start"] == "enigma":
        arguments = json.loads(printed(out, "  args:"))
        argv = [printed(out, "  cmd:")] + [a.replace("{node}", "1") for a in arguments]
        cwd = printed(out, "  cwd:")
    else:
        argv = [line] + board["script_arguments"]
    if board["start"] == "split" and cwd == values["play"] and printed(out, "Start-up directory:") != cwd:
        h.fail("set-up's start-up directory is %r" % printed(out, "Start-up directory:"))
    return argv, cwd


def call_the_door(board, values, argv, cwd, undo, returning=False):
    """Lays out the drop file as the board writes it, starts the door on the board's link,
    plays to the menu and quits, and checks the ending and the write-back."""
    root = values["root"]
    variables = {k: expand(v, values) for k, v in board["env"].items()}
    environment = (own_environment(**variables) if board.get("own_environment")
                   else h.door_environment(**variables))
    stderr_log = os.path.join(root, "door-stderr.txt")
    drop = os.path.join(root, board["drop"])
    os.makedirs(os.path.dirname(drop), exist_ok=True)
    os.makedirs(cwd, exist_ok=True)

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
            door = h.Process("trivolant", argv, stderr_log, cwd=cwd, env=environment, stdin=slave,
                             stdout=slave)
        else:
            door = ForkedOnPty("trivolant", argv, stderr_log, slave, cwd=cwd, env=environment)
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
        door = h.Process("trivolant", argv, stderr_log, cwd=cwd, env=environment,
                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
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
        door = h.Process("trivolant", argv, stderr_log, cwd=cwd, env=environment,
                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         pass_fds=(connection.fileno(),))
        connection.close()
        watched = [door, client]
    undo.add(door.kill)
    caller.watched = watched

    players = os.path.join(values["play"], "players.dat")
    with open(players, "rb") as data:
        players_before = data.read()
    if returning:
        returning_caller_to_menu_and_quit(caller)
    else:
        h.play_to_menu_and_quit(caller)
    door.expect_clean_exit(caller)
    # The door ran in the play directory, as the recipe has it start: the new caller is in
    # its player file, not in one the door made in the board's own folder.
    with open(players, "rb") as data:
        players_after = data.read()
    if not returning and players_after == players_before:
        h.fail("the new caller is not in the play directory's player file: the door did "
               "not run there")
    with open(drop, "rb") as written:
        h.check_written_back(before, written.read(), board["rewritten"])
    if os.path.exists(os.path.join(values["play"], "LNTKIT.ERR")):
        h.fail("the door noted an error in LNTKIT.ERR")


def returning_caller_to_menu_and_quit(caller):
    """A caller the player file knows: no sex question, the title screen, the menu, Q."""
    caller.wait_until(lambda text: "Press any key to continue" in text or "Are you Male or Female" in text,
                      "the title screen or the sex question")
    if caller.shows("Are you Male or Female"):
        h.fail("a known caller was asked his sex: he was taken for a new player")
    caller.type("x")
    caller.wait_for("What is your Choice  ->")
    caller.type("q\r")
    caller.wait_for("Trivolant - Version 8.16")


def board_values(root):
    return {"root": root, "play": os.path.join(root, "opt", "trivolant"),
            "door": os.path.join(h.BUILD, "trivolant")}


def board_call(board):
    with tempfile.TemporaryDirectory(prefix="trivolant-board-") as root, h.Cleanup() as undo:
        values = board_values(root)
        out = set_up(board["setup"], root)
        check_recipe_shows_set_up(board, out, root)
        argv, cwd = door_start(board, out, values)
        call_the_door(board, values, argv, cwd, undo)


SWITCH = "Synchronet, Standard I/O to Socket I/O on the same play directory"


def synchronet_switch_of_variant():
    """Synchronet from Standard I/O with DOOR.SYS to Socket with DOOR32.SYS on the same play
    directory, as the recipe switches: the socket variant's set-up alone is refused and changes
    nothing; its switching step rewrites every node's configuration; the next call reads
    DOOR32.SYS, not the previous caller's DOOR.SYS that Synchronet leaves in the node
    directory, and the caller is the player he was (the alias of DOOR.SYS line 10). Then to
    Standard I/O with DOOR32.SYS, on the line its set-up prints: still the same player."""
    standard, socket_variant, standard_door32 = BOARDS[0], BOARDS[1], BOARDS[2]
    switch = ["--update", "--board", "synchronet", "--drop-file", "/sbbs/node{node}/DOOR32.SYS",
              "--user", "sbbs", "/opt/trivolant"]
    if shlex.join(["trivolant-setup", *switch]) not in recipe_page(socket_variant):
        h.fail("synchronet.md does not give the switching step %s" % shlex.join(switch))
    with tempfile.TemporaryDirectory(prefix="trivolant-board-") as root, h.Cleanup() as undo:
        values = board_values(root)
        out = set_up(standard["setup"], root)
        argv, cwd = door_start(standard, out, values)
        call_the_door(standard, values, argv, cwd, undo)
        left_behind = os.path.join(root, standard["drop"])
        with open(left_behind, "rb") as data:
            old_drop_file = data.read()
        node_config = os.path.join(values["play"], "node1", "door.cfg")
        with open(node_config, "rb") as data:
            before = data.read()
        set_up(socket_variant["setup"], root, code=1)
        with open(node_config, "rb") as data:
            if data.read() != before:
                h.fail("the refused set-up changed node1/door.cfg")
        out = set_up(switch, root)
        argv, cwd = door_start(socket_variant, out, values)
        call_the_door(socket_variant, values, argv, cwd, undo, returning=True)
        with open(left_behind, "rb") as data:
            if data.read() != old_drop_file:
                h.fail("the door wrote to the DOOR.SYS the previous variant left behind")
        out = set_up(standard_door32["setup"], root)
        argv, cwd = door_start(standard_door32, out, values)
        call_the_door(standard_door32, values, argv, cwd, undo, returning=True)


def recipes_name_their_handovers():
    """Every recipe page names, in its "Tested handover" paragraph, the cases here that
    reproduce it; every case is named by a page, and no page names a case that is gone."""
    folder = os.path.join(h.SOURCE, "docs", "boards")
    cases = {board["name"] for board in BOARDS} | {SWITCH}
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
                + [(SWITCH, synchronet_switch_of_variant),
                   ("every recipe names its tested handovers", recipes_name_their_handovers)])
