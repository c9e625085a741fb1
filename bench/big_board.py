#!/usr/bin/python3
"""A big board beside a small one: start-up, a whole play, the question tool and idle nodes.

Builds two boards in a scratch directory and drives the real door over pseudo-terminals on
each, as a board runs it (DOOR.SYS, COM1 the slave side of a pseudo-terminal, the benchmark the
caller on the master side):

  * small: the door's own files, a question bank of 349 questions, 31 players;
  * big: the same plus a game directory of --files files, a player file of --players records
    (the caller in the last one) and a bank of --questions questions.

Both play the points game. Reported for each board, medians over --runs calls, each call a
fresh door: start to the caller's first byte as a ratio over printf on the same kind of
pseudo-terminal; start to the main menu's prompt; one whole play from ENTER at the menu back
to the menu, with its parts (menu ENTER to the challenge list, choice to the question,
the caller's wait after answering, ENTER to the menu with the standings rebuilt); the question
tool's build and dump of the board's bank (time and peak memory), beside writing the same bytes
with one buffered write; idle CPU per node at the main menu for --idle nodes at once
(measured by bench/idle_bench.py's idle_cpu; --idle '' leaves it out).

Usage: bench/big_board.py [--files N] [--players N] [--questions N] [--runs N]
                          [--idle 1,50,250] [build directory]
"""
import argparse
import os
import re
import resource
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True
import idle_bench  # noqa: E402

ANSI = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")
MENU = b"What is your Choice  ->"
WAIT = 60.0  # longest any one screen may take


def player(number, first, last, points, place, played="000000", sex="M"):
    """An 81-byte player record."""
    text = lambda value, width: value.encode("cp437").ljust(width)[:width]
    full = (first + " " + last).strip()
    return (struct.pack("<h", number) + text(first, 15) + text(last, 15) + text(full, 30) +
            text(played, 6) + struct.pack("<hhhhi", place, 0, 0, 0, points) + text(sex, 1))


def unused(number):
    """A record of a new player file: the name fields hold 15 X."""
    return (struct.pack("<h", number) + b"X" * 15 + b"X" * 15 + b"X" * 15 + b" " * 15 + b"000000" +
            struct.pack("<hhhhi", 0, 0, 0, 0, 0) + b" ")


def player_file(players):
    """players - 1 ranked players, then the caller (JANE DOE, never played, no points); a small
    file is filled up with unused records to the 500 of a new file."""
    records = [player(n, "PLAYER", "%05d" % n, 100000 - n, min(n, 29) if n <= 28 else 0)
               for n in range(1, players)]
    records.append(player(players, "JANE", "DOE", 0, 0, sex="F"))
    records += [unused(n) for n in range(players + 1, 501)]
    return b"".join(records)


def question_source(count):
    """count questions; line n asks for the answer "A" + n, so the first one (record 2) is A1."""
    return b"".join(b"Question number %d of the benchmark bank?,A%d\n" % (n, n) for n in range(1, count + 1))


class Board:
    """A door directory laid out as tests/e2e/door_harness.py lays one out, with the points
    game on and the players, questions and extra files of the size asked."""

    def __init__(self, harness, root, name, files, players, questions):
        self.name = name
        self.harness = harness
        self.path = os.path.join(root, name)
        os.mkdir(self.path)
        board = harness.Board("DOOR.SYS", idle_bench.DOOR_SYS.encode("cp437"), "Bench BBS")
        for entry in os.listdir(board.path):
            shutil.copyfile(os.path.join(board.path, entry), os.path.join(self.path, entry))
        board.cleanup()
        with open(os.path.join(self.path, "trivia.cfg"), "rb") as f:
            lines = f.read().split(b"\r\n")
        lines[4 + 8] = b"Y"  # item 9: the points game
        with open(os.path.join(self.path, "trivia.cfg"), "wb") as f:
            f.write(b"\r\n".join(lines))
        self.source = os.path.join(root, name + "-questions.txt")
        with open(self.source, "wb") as f:
            f.write(question_source(questions))
        self.questions = questions
        self.bank = os.path.join(self.path, "questions.dat")
        built = subprocess.run([harness.QUESTION_TOOL, "build", self.source, self.bank],
                               capture_output=True, env=harness.door_environment())
        if built.returncode != 0:
            sys.exit("building the bank failed: %s" % built.stderr.decode(errors="replace"))
        self.players = os.path.join(root, name + "-players.dat")
        with open(self.players, "wb") as f:
            f.write(player_file(players))
        self.player_count = players
        for n in range(files):
            with open(os.path.join(self.path, "f%06d.txt" % n), "wb") as f:
                f.write(b"x")
        self.files = len(os.listdir(self.path))

    def reset(self):
        """The same call every time: the pristine player file, the first question next."""
        shutil.copyfile(self.players, os.path.join(self.path, "players.dat"))
        with open(os.path.join(self.path, "nextques.dat"), "wb") as f:
            f.write(b"2\r\n")


class Call:
    """One door on the board and its caller; every wait is from a write to a marker's arrival."""

    def __init__(self, board):
        self.board = board
        self.master, self.slave = board.harness.open_pty()
        self.received = b""
        self.started = time.perf_counter()
        self.process = subprocess.Popen(
            [board.harness.DOOR, "trivia.cfg"], cwd=board.path,
            env=board.harness.door_environment(TRIVOLANT_COM1=os.ttyname(self.slave)),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)

    def read(self, seconds):
        ready, _, _ = select.select([self.master], [], [], seconds)
        if not ready:
            return False
        data = os.read(self.master, 65536)
        if b"\x1b[6n" in data:
            os.write(self.master, b"\x1b[25;80R")  # an ANSI terminal answers the probe
        self.received += data
        return True

    def first_byte(self):
        if not self.read(WAIT):
            raise RuntimeError("the door sent nothing")
        return time.perf_counter() - self.started

    def until(self, *markers):
        """Reads until one of markers has come since the last call; returns the seconds since
        the call began waiting and the text that came, colour and cursor codes removed."""
        began = time.perf_counter()
        deadline = began + WAIT
        while not any(m in self.received for m in markers):
            left = deadline - time.perf_counter()
            if left <= 0 or self.process.poll() is not None and not self.read(0):
                raise RuntimeError("no %r on %s (got %r)" % (markers, self.board.name, self.received[-300:]))
            self.read(left)
        took = time.perf_counter() - began
        at = max(self.received.find(m) + len(m) for m in markers if m in self.received)
        text, self.received = self.received[:at], self.received[at:]
        return took, ANSI.sub(b" ", text)

    def send(self, keys):
        os.write(self.master, keys)

    def close(self):
        if self.process.poll() is None:
            self.send(b"Q\r")
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        os.close(self.master)
        os.close(self.slave)


def one_call(board):
    """Start, menu, one whole play and back to the menu; the seconds of each part."""
    board.reset()
    call = Call(board)
    try:
        times = {"first byte": call.first_byte()}
        call.until(b"Press any key to continue")
        call.send(b"x")
        call.until(MENU)
        times["to the menu"] = time.perf_counter() - call.started
        call.send(b"\r")
        times["menu ENTER to the challenge list"], text = call.until(b"to quit -> ")
        places = re.findall(rb"(\d+)\s+- ", text)
        if not places:
            raise RuntimeError("no place to challenge on %s: %r" % (board.name, text[-300:]))
        call.send(places[0] + b"\r")
        times["choice to GOOD LUCK"], _ = call.until(b") to Continue")
        call.send(b"\r")
        times["ENTER to the question"], _ = call.until(b"Your Answer:")
        call.send(b"A1\r")
        times["caller's wait after answering"], _ = call.until(b"Congratulations", b"Sorry")
        rest, _ = call.until(b") to Continue")
        times["answering to the result's ENTER prompt"] = times["caller's wait after answering"] + rest
        call.send(b"\r")
        times["ENTER to the menu (standings rebuilt)"], _ = call.until(MENU)
        times["one whole play (the door's part)"] = sum(
            times[k] for k in ("menu ENTER to the challenge list", "choice to GOOD LUCK",
                               "ENTER to the question", "answering to the result's ENTER prompt",
                               "ENTER to the menu (standings rebuilt)"))
        return times
    finally:
        call.close()


def printf_first_byte(harness):
    master, slave = harness.open_pty()
    began = time.perf_counter()
    printer = subprocess.Popen(["printf", "x"], stdin=subprocess.DEVNULL, stdout=slave, stderr=subprocess.DEVNULL)
    select.select([master], [], [], 10)
    took = time.perf_counter() - began
    os.read(master, 100)
    printer.wait()
    os.close(master)
    os.close(slave)
    return took


GNU_TIME = "/usr/bin/time"  # its %M is the program's own peak; a child forked from this
                            # Python process would count the interpreter's pages as well


def timed(argv):
    """Seconds and peak resident KiB of one run of argv (0 KiB when GNU time is missing)."""
    report = tempfile.NamedTemporaryFile(prefix="trivolant-bench-time-")
    wrapped = [GNU_TIME, "-o", report.name, "-f", "%M"] + argv if os.access(GNU_TIME, os.X_OK) else argv
    began = time.perf_counter()
    done = subprocess.run(wrapped, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    took = time.perf_counter() - began
    if done.returncode != 0:
        raise RuntimeError("%s failed: %s" % (argv, done.stderr.decode(errors="replace")))
    text = open(report.name).read().split()
    report.close()
    return took, int(text[-1]) if wrapped is not argv and text else 0


def plain_write(source, target):
    """The floor for build: a program that writes the same bytes with one buffered write and
    syncs them (dd, one block), as the tool syncs its file before the rename."""
    size = os.path.getsize(source)
    return timed(["dd", "if=" + source, "of=" + target, "bs=%d" % size, "count=1", "conv=fsync",
                  "status=none"])[0]


def question_tool(board, runs):
    tool = board.harness.QUESTION_TOOL
    target = os.path.join(os.path.dirname(board.path), board.name + "-rebuilt.dat")
    builds = [timed([tool, "build", board.source, target]) for _ in range(runs)]
    dumps = [timed([tool, "dump", target]) for _ in range(runs)]
    floors = [plain_write(target, target + ".plain") for _ in range(runs)]
    return {
        "build": (statistics.median(t for t, _ in builds), max(m for _, m in builds)),
        "dump": (statistics.median(t for t, _ in dumps), max(m for _, m in dumps)),
        "floor": statistics.median(floors),
    }


class BoardNode(idle_bench.GameNode):
    """idle_bench's game node on one of these boards (all nodes share its directory)."""

    board = None

    def __init__(self, build, root, number):
        idle_bench.Node.__init__(self, build, root, number)
        self.path = self.board.path
        self.harness.set_window_size(self.slave)

    dialogue = [
        (b"\x1b[6n", b"\x1b[1;1R"),
        (b"Press any key to continue", b"x"),
        (MENU, None),
    ]

    def stop(self):
        os.close(self.master)
        os.close(self.slave)
        if self.process and self.process.poll() is None:
            self.end_door()


def idle_per_node(board, build, root, count):
    """Idle CPU per node at the menu: the hook into bench/idle_bench.py, which owns how idle
    CPU is measured (mean and worst % of a core per node, by schedstat)."""
    board.reset()
    kind = type("Node_" + board.name, (BoardNode,), {"board": board})
    _, mean, worst = idle_bench.idle_cpu(kind, build, root, count)
    return mean, worst


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("--files", type=int, default=10000, help="extra files in the big board's directory")
    parser.add_argument("--players", type=int, default=32767, help="player records of the big board (at most 32767)")
    parser.add_argument("--questions", type=int, default=100000, help="questions in the big board's bank")
    parser.add_argument("--runs", type=int, default=15, help="calls (and tool runs) per board")
    parser.add_argument("--idle", default="1,50,250", help="node counts for idle CPU ('' for none)")
    parser.add_argument("build", nargs="?", default=os.environ.get("TRIVOLANT_BUILD", "build"))
    arguments = parser.parse_args()
    if not 2 <= arguments.players <= 32767:
        sys.exit("--players is 2 to 32767 (record numbers are 16-bit)")
    build = os.path.abspath(arguments.build)
    for program in ("trivolant", "trivolant-questions"):
        if not os.access(os.path.join(build, program), os.X_OK):
            sys.exit("%s is not built" % os.path.join(build, program))
    harness = idle_bench.import_harness(build)
    idle_bench.GameNode.harness = harness
    counts = [int(c) for c in arguments.idle.split(",") if c.strip()]

    with tempfile.TemporaryDirectory(prefix="trivolant-bigboard-") as root:
        boards = [Board(harness, root, "small", 0, 31, 349),
                  Board(harness, root, "big", arguments.files, arguments.players, arguments.questions)]
        results = {}
        for board in boards:
            calls = [one_call(board) for _ in range(arguments.runs)]
            printf = statistics.median(printf_first_byte(harness) for _ in range(arguments.runs))
            parts = {k: statistics.median(c[k] for c in calls) for k in calls[0]}
            results[board.name] = (parts, printf, question_tool(board, min(arguments.runs, 5)))
            idle = [(count, idle_per_node(board, build, root, count)) for count in counts]
            results[board.name] += (idle,)

        print("(start to the menu includes the door's fixed 2 s wait after its ANSI probe)")
        print("boards: small = %d files in the directory, 31 players, 349 questions; big = %d files, "
              "%d players, %d questions; points game; medians of %d calls"
              % (boards[0].files, boards[1].files, arguments.players, arguments.questions, arguments.runs))
        print("%-42s %14s %14s %8s" % ("measure", "small", "big", "big/small"))
        small, big = results["small"], results["big"]
        ratio = lambda a, b: "%.2fx" % (b / a) if a else "-"
        fb = lambda r: r[0]["first byte"] / r[1]
        print("%-42s %13.2fx %13.2fx %8s" % ("start to first byte, over printf", fb(small), fb(big), ratio(fb(small), fb(big))))
        for key in small[0]:
            if key == "first byte":
                continue
            print("%-42s %11.3f ms %11.3f ms %8s" % (key, small[0][key] * 1e3, big[0][key] * 1e3,
                                                      ratio(small[0][key], big[0][key])))
        for what in ("build", "dump"):
            (st, sm), (bt, bm) = small[2][what], big[2][what]
            print("%-42s %11.1f ms %11.1f ms %8s" % ("question tool " + what + ", time", st * 1e3, bt * 1e3, ratio(st, bt)))
            print("%-42s %10.2f MiB %10.2f MiB %8s" % ("question tool " + what + ", peak memory", sm / 1024, bm / 1024, ratio(sm, bm)))
        print("%-42s %11.1f ms %11.1f ms %8s" % ("dd: the same bytes in one write, synced", small[2]["floor"] * 1e3,
                                                  big[2]["floor"] * 1e3, ""))
        print("%-42s %13.2fx %13.2fx" % ("build over that write", small[2]["build"][0] / small[2]["floor"],
                                         big[2]["build"][0] / big[2]["floor"]))
        for (count, (sm, sw)), (_, (bm, bw)) in zip(small[3], big[3]):
            print("%-42s %12.4f%% %12.4f%% %8s" % ("idle CPU per node, %d nodes (mean)" % count, sm, bm, ratio(sm, bm)))
            print("%-42s %12.4f%% %12.4f%%" % ("idle CPU per node, %d nodes (worst)" % count, sw, bw))


if __name__ == "__main__":
    main()
