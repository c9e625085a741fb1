#!/usr/bin/python3
"""A big board beside a small one: start-up, a whole play, the question tool and idle nodes.

Builds two boards in a scratch directory and drives the real door over pseudo-terminals on
each, as a board runs it (DOOR.SYS, COM1 the slave side of a pseudo-terminal, the benchmark the
caller on the master side):

  * small: the door's own files, a question bank of 349 questions, 31 players;
  * big: the same plus a game directory of --files files, a player file of --players records
    (the caller in the last one) and a bank of --questions questions.

Both play the points game. Each round of --runs makes one call on each board, one start of
printf on a pseudo-terminal and one measurement of the floor, in a shuffled order, so that
the machine's moods fall on all of them alike; medians are reported with their spread (the
middle half of the runs, first to third quartile). Reported for each board: start to the
caller's first byte as a ratio over printf; start to the main menu's prompt; one whole play
from ENTER at the menu back to the menu, with its parts (menu ENTER to the challenge list,
choice to the question, the caller's wait after answering, ENTER to the menu with the
standings rebuilt), and the play over its floor (five round trips through cat on a
pseudo-terminal carrying the play's five screens, one read of the board's player file, and the
four syncs a play makes: the day's stamp, the question counter, the result's journal and its
records); write() calls to the caller's line and
poll() calls in one call (counted by strace on one more call, not timed); private dirty memory
and proportional set size (PSS) per node waiting at the main menu, with the idle CPU per node,
for --idle nodes at once (measured by bench/idle_bench.py's idle_cpu; --idle '' leaves it out);
the question tool's build and dump of the board's bank (time and peak memory), beside writing
the same bytes with one buffered write.

Usage: bench/big_board.py [--files N] [--players N] [--questions N] [--runs N]
                          [--idle 1,50,250] [build directory]
"""
import argparse
import os
import random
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
import tty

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

    def __init__(self, board, wrapper=()):
        self.board = board
        self.master, self.slave = board.harness.open_pty()
        self.slave_name = os.ttyname(self.slave)
        self.received = b""
        self.total = 0  # bytes received so far
        self.started = time.perf_counter()
        self.process = subprocess.Popen(
            list(wrapper) + [board.harness.DOOR, "trivia.cfg"], cwd=board.path,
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
        self.total += len(data)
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


def one_call(board, wrapper=()):
    """Start, menu, one whole play and back to the menu; the seconds of each part."""
    board.reset()
    call = Call(board, wrapper)
    try:
        times = {"first byte": call.first_byte()}
        call.until(b"Press any key to continue")
        call.send(b"x")
        call.until(MENU)
        times["to the menu"] = time.perf_counter() - call.started
        steps = [call.total]  # what the door sent for each of the play's five keys
        call.send(b"\r")
        times["menu ENTER to the challenge list"], text = call.until(b"to quit -> ")
        steps.append(call.total)
        places = re.findall(rb"(\d+)\s+- ", text)
        if not places:
            raise RuntimeError("no place to challenge on %s: %r" % (board.name, text[-300:]))
        call.send(places[0] + b"\r")
        times["choice to GOOD LUCK"], _ = call.until(b") to Continue")
        steps.append(call.total)
        call.send(b"\r")
        times["ENTER to the question"], _ = call.until(b"Your Answer:")
        steps.append(call.total)
        call.send(b"A1\r")
        times["caller's wait after answering"], _ = call.until(b"Congratulations", b"Sorry")
        rest, _ = call.until(b") to Continue")
        times["answering to the result's ENTER prompt"] = times["caller's wait after answering"] + rest
        steps.append(call.total)
        call.send(b"\r")
        times["ENTER to the menu (standings rebuilt)"], _ = call.until(MENU)
        steps.append(call.total)
        board.screen_bytes = [b - a for a, b in zip(steps, steps[1:])]
        times["one whole play (the door's part)"] = sum(
            times[k] for k in ("menu ENTER to the challenge list", "choice to GOOD LUCK",
                               "ENTER to the question", "answering to the result's ENTER prompt",
                               "ENTER to the menu (standings rebuilt)"))
        return times
    finally:
        board.last_slave = call.slave_name
        call.close()


def line_calls(board, root):
    """write() and writev() calls to the caller's line, and poll() calls, in one whole call
    (start, one play, quit) on board, counted by strace; None when strace is missing."""
    strace = shutil.which("strace")
    if not strace:
        return None
    log = os.path.join(root, board.name + "-strace.txt")
    one_call(board, [strace, "-y", "-qq", "-e", "trace=write,writev,poll,ppoll", "-o", log])
    writes = polls = 0
    tty = re.compile(r"^(write|writev)\(\d+<(/dev/pts/\d+|/dev/ttyS?\d*)>")
    with open(log, errors="replace") as calls:
        for line in calls:
            if tty.match(line) and board.last_slave in line:
                writes += 1
            elif line.startswith(("poll(", "ppoll(")):
                polls += 1
    os.unlink(log)
    return writes, polls


def floor_of_play(board, root):
    """The least one play can cost on this machine: five round trips through cat on a
    pseudo-terminal, each carrying as many bytes as the door sent for that key in the board's
    last call (the caller's five keys and the screens they bring), one read of the board's
    player file, and the four syncs of a play (the day's stamp in the caller's record, the
    question counter, the result's journal and its records), each on a scratch file beside
    the board."""
    master, slave = board.harness.open_pty()
    tty.setraw(slave)
    echo = subprocess.Popen(["cat"], stdin=slave, stdout=slave, stderr=subprocess.DEVNULL)
    try:
        os.write(master, b"w")  # cat has started once its first echo comes
        select.select([master], [], [], 10)
        os.read(master, 100)
        began = time.perf_counter()
        for size in getattr(board, "screen_bytes", [1] * 5):
            # In pieces that the pseudo-terminal's input buffer takes whole, each read back.
            left = size
            while left > 0:
                piece = min(left, 4000)
                os.write(master, b"x" * piece)
                got = 0
                while got < piece:
                    select.select([master], [], [], 10)
                    got += len(os.read(master, 65536))
                left -= piece
        players = os.open(board.players, os.O_RDONLY)
        size = os.fstat(players).st_size
        while os.read(players, size):
            pass
        os.close(players)
        journal = os.path.join(root, "floor-journal")
        descriptor = os.open(journal, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        os.write(descriptor, b"j" * 179)
        os.fdatasync(descriptor)
        os.close(descriptor)
        records = os.open(os.path.join(root, "floor-records"), os.O_WRONLY | os.O_CREAT, 0o644)
        os.pwrite(records, b"d" * 81, 81)
        os.fdatasync(records)
        os.pwrite(records, b"r" * 162, 81)
        os.fdatasync(records)
        os.close(records)
        counter = os.path.join(root, "floor-counter")
        descriptor = os.open(counter + ".~tmp", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        os.write(descriptor, b"2\r\n")
        os.fsync(descriptor)
        os.close(descriptor)
        os.rename(counter + ".~tmp", counter)
        return time.perf_counter() - began
    finally:
        echo.kill()
        echo.wait()
        os.close(master)
        os.close(slave)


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
    """Idle CPU and memory per node at the menu: the hook into bench/idle_bench.py, which owns
    how idle CPU is measured (mean and worst % of a core per node, by schedstat). Returns the
    mean and worst CPU and the mean private dirty and PSS KiB of a node while all wait."""
    board.reset()
    kind = type("Node_" + board.name, (BoardNode,), {"board": board})
    memory = []
    _, mean, worst = idle_bench.idle_cpu(kind, build, root, count, memory)
    return mean, worst, statistics.mean(m[0] for m in memory), statistics.mean(m[1] for m in memory)


def spread(values):
    """The median and the first and third quartiles of values."""
    if len(values) < 2:
        return values[0], values[0], values[0]
    q1, median, q3 = statistics.quantiles(values, n=4, method="inclusive")
    return median, q1, q3


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("--files", type=int, default=10000, help="extra files in the big board's directory")
    parser.add_argument("--players", type=int, default=32767, help="player records of the big board (at most 32767)")
    parser.add_argument("--questions", type=int, default=100000, help="questions in the big board's bank")
    parser.add_argument("--runs", type=int, default=15, help="rounds of calls (and tool runs) per board")
    parser.add_argument("--idle", default="1,50,250", help="node counts for idle CPU and memory ('' for none)")
    parser.add_argument("--seed", type=int, default=None, help="seed of the rounds' shuffle")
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
    shuffle = random.Random(arguments.seed)

    with tempfile.TemporaryDirectory(prefix="trivolant-bigboard-") as root:
        boards = [Board(harness, root, "small", 0, 31, 349),
                  Board(harness, root, "big", arguments.files, arguments.players, arguments.questions)]
        names = [b.name for b in boards]
        calls = {name: [] for name in names}
        floors = {name: [] for name in names}
        printf = []
        # One loop, shuffled: each round calls both boards, starts printf and takes both floors.
        for _ in range(arguments.runs):
            steps = [("call", b) for b in boards] + [("floor", b) for b in boards] + [("printf", None)]
            shuffle.shuffle(steps)
            for what, board in steps:
                if what == "call":
                    calls[board.name].append(one_call(board))
                elif what == "floor":
                    floors[board.name].append(floor_of_play(board, root))
                else:
                    printf.append(printf_first_byte(harness))
        counted = {b.name: line_calls(b, root) for b in boards}
        tools = {b.name: question_tool(b, min(arguments.runs, 5)) for b in boards}
        # A program file just built or copied has its pages dirty in the page cache until they
        # are written back, and a door alone on it counts them as its own private dirty memory.
        os.sync()
        idle = {b.name: [(count, idle_per_node(b, build, root, count)) for count in counts] for b in boards}

        print("big_board.py of %s on %s (%s, %d cores, load %.1f at the end)"
              % (time.strftime("%Y-%m-%d"), os.uname().nodename, os.uname().machine,
                 os.cpu_count(), os.getloadavg()[0]))
        print("boards: small = %d files in the directory, 31 players, 349 questions; big = %d files, "
              "%d players, %d questions; points game; %d rounds, each board, printf and the floors "
              "in a shuffled order; median [first-third quartile]"
              % (boards[0].files, boards[1].files, arguments.players, arguments.questions, arguments.runs))
        print("%-44s %24s %24s %9s" % ("measure", "small", "big", "big/small"))
        ratio = lambda a, b: "%.2fx" % (b / a) if a else "-"
        printf_median = statistics.median(printf)

        def row(label, small_values, big_values, unit="ms", scale=1e3):
            (sm, s1, s3), (bm, b1, b3) = spread(small_values), spread(big_values)
            cell = lambda m, a, b: ("%.3f %s [%.3f-%.3f]" % (m * scale, unit, a * scale, b * scale)
                                    if unit == "ms" else "%.2fx [%.2f-%.2f]" % (m, a, b))
            print("%-44s %24s %24s %9s" % (label, cell(sm, s1, s3), cell(bm, b1, b3), ratio(sm, bm)))

        first = {n: [c["first byte"] / printf_median for c in calls[n]] for n in names}
        print("%-44s %24s" % ("printf's first byte", "%.3f ms [%.3f-%.3f]" % tuple(v * 1e3 for v in spread(printf))))
        row("start to first byte, over printf", first["small"], first["big"], unit="x")
        for key in calls["small"][0]:
            if key != "first byte":
                row(key, [c[key] for c in calls["small"]], [c[key] for c in calls["big"]])
        row("floor of a play (5 round trips, a read, 4 syncs)", floors["small"], floors["big"])
        print("%-44s %24s %24s" % ("  bytes of the play's five screens", "+".join(map(str, boards[0].screen_bytes)),
                                   "+".join(map(str, boards[1].screen_bytes))))
        over = {n: [c["one whole play (the door's part)"] for c in calls[n]] for n in names}
        floor_median = {n: statistics.median(floors[n]) for n in names}
        row("one whole play over its floor", [v / floor_median["small"] for v in over["small"]],
            [v / floor_median["big"] for v in over["big"]], unit="x")
        if counted["small"] and counted["big"]:
            print("%-44s %24d %24d" % ("write() calls to the caller's line, per call", counted["small"][0], counted["big"][0]))
            print("%-44s %24d %24d" % ("poll() calls, per call", counted["small"][1], counted["big"][1]))
        for what in ("build", "dump"):
            (st, sm), (bt, bm) = tools["small"][what], tools["big"][what]
            print("%-44s %21.1f ms %21.1f ms %9s" % ("question tool " + what + ", time", st * 1e3, bt * 1e3, ratio(st, bt)))
            print("%-44s %20.2f MiB %20.2f MiB %9s" % ("question tool " + what + ", peak memory", sm / 1024, bm / 1024, ratio(sm, bm)))
        print("%-44s %21.1f ms %21.1f ms" % ("dd: the same bytes in one write, synced", tools["small"]["floor"] * 1e3,
                                              tools["big"]["floor"] * 1e3))
        print("%-44s %23.2fx %23.2fx" % ("build over that write", tools["small"]["build"][0] / tools["small"]["floor"],
                                         tools["big"]["build"][0] / tools["big"]["floor"]))
        for (count, (sm, sw, sd, sp)), (_, (bm, bw, bd, bp)) in zip(idle["small"], idle["big"]):
            print("%-44s %20.2f MiB %20.2f MiB %9s" % ("private dirty per node, %d nodes waiting" % count,
                                                      sd / 1024, bd / 1024, ratio(sd, bd)))
            print("%-44s %20.2f MiB %20.2f MiB %9s" % ("PSS per node, %d nodes waiting" % count, sp / 1024, bp / 1024, ratio(sp, bp)))
            print("%-44s %23.4f%% %23.4f%% %9s" % ("idle CPU per node, %d nodes (mean)" % count, sm, bm, ratio(sm, bm)))
            print("%-44s %23.4f%% %23.4f%%" % ("idle CPU per node, %d nodes (worst)" % count, sw, bw))


if __name__ == "__main__":
    main()
