#!/usr/bin/env python3
"""Several real doors playing at once on one game directory, each over its own pseudo-terminal:
new callers arriving together keep one player per place and every challenge counted, every
node's log lines are kept, each play gets its own question, and a node waiting for a lock that
another holds gives way to a hang-up and ends as a lost carrier does; the calls' lines in the
game log stand each under its own caller's User: line, however the call ends."""
import fcntl
import os
import signal
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
try:
    import pyte  # noqa: F401
except ImportError:
    print("pyte is not installed (Debian package python3-pyte): multi-node test skipped")
    sys.exit(0)
import door_harness as h  # noqa: E402
import game_nodes as g  # noqa: E402

NODES = 6


def check(figures):
    if figures["problems"]:
        h.fail("\n  ".join(["the shared files are not consistent:"] + figures["problems"]))


def new_callers_together():
    board = g.GameBoard(points=False)
    try:
        names = [g.caller_name(i) for i in range(NODES)]
        nodes, _ = g.run_nodes(board, names, seed=7, win_chance=0.6)
        check(g.check_board(board, nodes))
    finally:
        board.cleanup()


def existing_callers_points_game():
    board = g.GameBoard(points=True)
    try:
        names = [g.caller_name(i) for i in range(NODES)]
        points = [100 * (NODES - k) for k in range(NODES)]
        board.write_players(names, points=points)
        before = [dict(challenged=0, lost=0, points=p) for p in points]
        nodes, _ = g.run_nodes(board, names, seed=11, win_chance=0.5)
        check(g.check_board(board, nodes, players_before=before))
    finally:
        board.cleanup()


def hangup_while_waiting_for_a_lock():
    """Another node holds the player records; the door waits for them, the board hangs up."""
    board = g.GameBoard(points=False)
    try:
        board.write_players([g.caller_name(0)])
        with h.Cleanup() as cleanup:
            holder = os.open(board.file("PLAYERS.DAT"), os.O_RDWR)
            cleanup.close_fd(holder)
            fcntl.lockf(holder, fcntl.LOCK_EX, 81, 0)  # record 1, as an update holds it
            node = g.Node(board, 1, g.caller_name(0), None, 0)
            cleanup.add(node.close)
            node.terminal.watched.append(node.door)
            drop_file = board.file("node1/DOOR.SYS")
            before = open(drop_file, "rb").read()
            node.terminal.wait_for("Hold on a second while I get the other players")
            # The door is in the wait (or about to be): the hang-up must end it all the same.
            os.kill(node.door.popen.pid, signal.SIGHUP)
            code = node.door.wait_exit(node.terminal)
            if code != 0:
                h.fail("the door ended with code %d%s" % (code, node.door.diagnostics()))
            h.check_written_back(before, open(drop_file, "rb").read(),
                                 {10: h.same_ignoring_case, 19: h.minutes_left(60)})
    finally:
        board.cleanup()


def log_blocks(board):
    """The game log as {name: [lines between its User: line and the next rule, or None when no
    rule follows]} and the count of rules."""
    lines = board.read("trvl.log").decode("cp437").split("\r\n")
    blocks, rules = {}, 0
    for at, line in enumerate(lines):
        if line == "*" * 40:
            rules += 1
        if line.startswith("User: ") and " into door on " in line:
            name = line[len("User: "):line.index(" into door on ")]
            end = next((k for k in range(at + 1, len(lines)) if lines[k] == "*" * 40), None)
            blocks[name] = None if end is None else lines[at + 1:end]
    return blocks, rules


def interleaved_calls_keep_their_log_lines():
    """Three calls at once, step by step in turn: each challenges, each is put its question;
    then one answers and quits, the board hangs up on the second (its pseudo-terminal closed)
    and the third is terminated. Every line between a caller's User: line and the next rule
    in trvl.log is his own, and every call has its closing rule."""
    board = g.GameBoard(points=False)
    others = ["PLAYER %s" % word for word in ("ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX")]
    names = [g.caller_name(i) for i in range(3)]
    roster = others + names  # place k holds roster[k-1]: the callers stand at places 7 to 9
    board.write_players(roster)
    try:
        with h.Cleanup() as cleanup:
            nodes = []
            for number, name in enumerate(names, 1):
                node = g.Node(board, number, name, None, 0)
                cleanup.add(node.close)
                node.terminal.watched.append(node.door)
                nodes.append(node)
            for node in nodes:
                node.terminal.wait_for("Press any key to continue")
                node.terminal.type("x")
            for node in nodes:
                node.terminal.wait_for("What is your Choice")
                node.terminal.type("\r")
            challenged = {}
            for node in nodes:
                node.terminal.wait_for("Enter the number that you wish to challenge")
                place = roster.index(node.name)  # the place just above his own
                challenged[node.name] = roster[place - 1]
                node.terminal.type("%d\r" % place)
            for node in nodes:
                node.terminal.wait_for("to Continue")
                node.terminal.type("\r")
            asked, typed = {}, {}
            for node in nodes:
                node.terminal.wait_for("Your Answer:")
                asked[node.name] = node.terminal.row(3).strip().strip("\u2551\u2502").strip()
            winner, dropped, terminated = nodes
            typed[winner.name] = board.answers[asked[winner.name].upper()]
            typed[dropped.name] = "WRONG ANSWER"
            winner.terminal.type(typed[winner.name] + "\r")
            dropped.terminal.type(typed[dropped.name] + "\r")
            dropped.terminal.wait_for("Would you like to try again?")
            winner.terminal.wait_for("Congratulations")
            os.close(dropped.master)  # the board hangs up: the caller's line is gone
            dropped.master = -1
            dropped.terminal.closed = True
            os.kill(terminated.door.popen.pid, signal.SIGTERM)
            winner.terminal.wait_for("to Continue")
            winner.terminal.type("\r")
            winner.terminal.wait_for("What is your Choice")
            winner.terminal.type("q\r")
            for node in nodes:
                code = node.door.wait_exit(None if node is dropped else node.terminal)
                if code != 0:
                    h.fail("%s ended with code %d%s" % (node.name, code, node.door.diagnostics()))
        blocks, rules = log_blocks(board)
        log = board.read("trvl.log").decode("cp437")
        problems = []
        if rules != 2 * len(nodes):
            problems.append("%d rules for %d calls" % (rules, len(nodes)))
        for name in names:
            block = blocks.get(name)
            if block is None:
                problems.append("%s: %s" % (name, "no closing rule" if name in blocks else "no User: line"))
                continue
            own = ["User elected to play", "User challenged %-30s" % challenged[name],
                   "Question: " + asked[name]]
            if name in typed:
                own.append("Guess  1 " + typed[name])
            for line in block:
                if line.startswith(("User challenged", "Question:", "Guess ")) and line not in own:
                    problems.append("%s's call holds %r" % (name, line))
            for line in own:
                if line not in block:
                    problems.append("%s's call lacks %r" % (name, line))
        if problems:
            h.fail("the log mixes the calls:\n  " + "\n  ".join(problems) + "\nlog:\n" + log)
    finally:
        board.cleanup()


def error_lines_of_many_nodes():
    """Many doors fail at the same moment (their drop files are missing): LNTKIT.ERR keeps a
    whole line of every one."""
    board = g.GameBoard(points=False)
    doors = []
    try:
        count = 16
        for number in range(1, count + 1):
            board.node_config(number, g.caller_name(number - 1))
            os.remove(board.file("node%d/DOOR.SYS" % number))
        for number in range(1, count + 1):
            doors.append(h.Process("trivolant node %d" % number, [h.DOOR, "node%d.cfg" % number],
                                   board.file("node%d-stderr.txt" % number), cwd=board.path,
                                   env=h.door_environment(), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL))
        for door in doors:
            door.popen.wait(timeout=h.WAIT_SECONDS)
        lines = board.read("LNTKIT.ERR").decode("cp437").split("\r\n")
        whole = [line for line in lines if line.startswith("Lintelkit: ERROR #  53  in Line 30  ON ")
                 and len(line) == len("Lintelkit: ERROR #  53  in Line 30  ON 01-01-2000 AT 00:00:00")]
        if len(whole) != count or lines[-1] != "" or len(lines) != count + 1:
            h.fail("LNTKIT.ERR kept %d whole lines of %d:\n%s" % (len(whole), count, "\n".join(lines)))
    finally:
        for door in doors:
            door.kill()
        board.cleanup()


if __name__ == "__main__":
    h.run_cases([
        ("%d new callers at once: places, counts, questions, log" % NODES, new_callers_together),
        ("%d existing callers at once, points game" % NODES, existing_callers_points_game),
        ("a hang-up while the door waits for a lock", hangup_while_waiting_for_a_lock),
        ("three interleaved calls ended by quit, hang-up and SIGTERM: each call's log lines "
         "stand together", interleaved_calls_keep_their_log_lines),
        ("16 error lines at once in LNTKIT.ERR", error_lines_of_many_nodes),
    ])
