#!/usr/bin/python3
"""Idle cost, echo latency, start-up time and memory of doors waiting at a prompt.

Two doors can be measured, each on a DOOR.SYS call whose COM1 is the slave side of its own
pseudo-terminal while the benchmark holds the master side as the caller:

  * testdoor: the framework's test door (lintelkit-testdoor), waiting at its line prompt;
  * trivolant: the game, in a scratch board directory laid out as tests/e2e/door_harness.py
    lays it out (configuration from data/trivia.cfg, questions.dat built by
    trivolant-questions, the title screens, help file and data/players.dat copied). The caller
    answers the ANSI probe, the sex question of a new player and the title screen, and the
    game is measured waiting at the main menu's "What is your Choice" prompt.

Reported for each door, every line naming the door it is for:

  * CPU each door uses while idle at its prompt over 30 s (--idle-seconds), for 1, 50 and 250
    doors at once
    (from /proc/<pid>/stat in clock ticks, and from /proc/<pid>/schedstat in nanoseconds);
    a door that wakes only when one of its timers is due costs about a tenth of one that
    wakes every second;
  * keystroke-to-echo latency (median and p99) over 1,000 keys typed into one door (the game
    gets letters, which its menu input echoes and keeps until ENTER, never sent);
  * time from start to the first byte on the line, as a ratio over starting printf with its
    output on the same kind of pseudo-terminal;
  * peak resident memory (VmHWM) of a door at its prompt.

Usage: bench/idle_bench.py [--door testdoor|trivolant|both] [--counts 1,50,250]
                           [--idle-seconds 30] [--idle-only] [build directory]
       (default door: testdoor; default build directory: $TRIVOLANT_BUILD or ./build;
       --idle-only measures the idle CPU alone)
"""
import argparse
import os
import pty
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

IDLE_SECONDS = 30.0  # one whole status-refresh period: an idle door's timers fire every 30 s
KEYS = 1000
STARTS = 30
COUNTS = (1, 50, 250)
TICKS = os.sysconf("SC_CLK_TCK")
SOURCE = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

DOOR_SYS = "\n".join([
    "COM1:", "38400", "8", "2", "38400", "Y", "Y", "Y", "Y", "Jane Doe", "Springfield, OR",
    "503-555-0142", "503-555-0142", "SECRET", "50", "12", "08/20/26", "2700", "45", "GR", "24",
    "N", "", "0", "01/01/70", "7", "Z", "3", "5", "0", "10240", "04/15/70", "/sbbs/node2/",
    "/sbbs/data/", "John Smith", "JaneDoe", "00:00", "Y", "N", "Y", "15", "0", "08/20/26",
    "19:30", "18:05", "10", "0", "150", "420", "", "0", "4",
]) + "\n"


class Node:
    """One door and its caller; the kinds of door below say how it is set up and played."""

    program = None  # the door's executable name in the build directory
    reach_seconds = 10.0  # longest the door may take from start to its prompt

    def __init__(self, build, root, number):
        self.build = build
        self.master, self.slave = pty.openpty()
        self.received = b""
        self.process = None
        self.step = 0  # how far along the dialogue the caller is

    def start(self):
        self.started = time.perf_counter()
        self.process = subprocess.Popen(self.argv(), cwd=self.path, env=self.environment(),
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)

    def read_until(self, marker, seconds=10.0):
        """Reads from the line until marker is in what came since the last call."""
        deadline = time.perf_counter() + seconds
        while marker not in self.received:
            left = deadline - time.perf_counter()
            if left <= 0:
                raise RuntimeError("no %r from %s (got %r)"
                                   % (marker, self.program, self.received[-200:]))
            ready, _, _ = select.select([self.master], [], [], left)
            if ready:
                self.received += os.read(self.master, 65536)
        at = self.received.index(marker) + len(marker)
        self.received = self.received[at:]

    def take_step(self):
        """Plays the next step of the way to the prompt if its marker has come; returns True
        once the door waits at its prompt."""
        while self.step < len(self.dialogue):
            marker, reply = self.dialogue[self.step]
            if marker not in self.received:
                return False
            self.received = self.received[self.received.index(marker) + len(marker):]
            if reply:
                os.write(self.master, reply)
            self.step += 1
        return True

    def first_byte(self, seconds=10.0):
        ready, _, _ = select.select([self.master], [], [], seconds)
        if not ready:
            raise RuntimeError("%s sent nothing" % self.program)
        arrived = time.perf_counter()
        self.received += os.read(self.master, 65536)
        return arrived - self.started

    def cpu(self):
        """(clock ticks, nanoseconds) of CPU the door has used."""
        with open("/proc/%d/stat" % self.process.pid) as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        with open("/proc/%d/schedstat" % self.process.pid) as schedstat:
            nanoseconds = int(schedstat.read().split()[0])
        return int(fields[11]) + int(fields[12]), nanoseconds

    def memory_kib(self):
        """(private dirty, proportional set size) KiB of the door now, from smaps_rollup: the
        pages only this door has written, and its share of every page it maps."""
        figures = {}
        with open("/proc/%d/smaps_rollup" % self.process.pid) as rollup:
            for line in rollup:
                parts = line.split()
                if len(parts) >= 2 and parts[0] in ("Private_Dirty:", "Pss:"):
                    figures[parts[0]] = int(parts[1])
        return figures.get("Private_Dirty:", 0), figures.get("Pss:", 0)

    def peak_memory_kib(self):
        with open("/proc/%d/status" % self.process.pid) as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def end_door(self):
        """Waits up to 5 s for the door to end after it was asked to; kills it otherwise."""
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()


class TestDoorNode(Node):
    """The test door at its line prompt, in a directory of its own."""

    program = "lintelkit-testdoor"
    label = "lintelkit-testdoor"
    prompt_name = "its line prompt"
    PROMPT = b"Type a line (Q quits): "

    def __init__(self, build, root, number):
        super().__init__(build, root, number)
        self.path = os.path.join(root, "node%d" % number)
        os.mkdir(self.path)
        with open(os.path.join(self.path, "DOOR.SYS"), "w", newline="") as out:
            out.write(DOOR_SYS)
        with open(os.path.join(self.path, "bench.cfg"), "w", newline="") as out:
            out.write("DOOR.SYS\r\nBench BBS\r\nThe\r\nSysop\r\n")
        self.typed = 0

    def argv(self):
        return [os.path.join(self.build, self.program), "bench.cfg"]

    def environment(self):
        environment = dict(os.environ, TRIVOLANT_COM1=os.ttyname(self.slave))
        environment.pop("TRIVOLANT_CONSOLE", None)
        return environment

    # What the caller waits for and answers on the way to the prompt: (marker, reply).
    dialogue = [(PROMPT, None)]

    def echo_once(self, index):
        """Seconds from typing one key to seeing its echo (a plain caller: no ANSI probe, so
        the echo is the key itself)."""
        key = bytes([ord("a") + index % 26])
        began = time.perf_counter()
        os.write(self.master, key)
        self.read_until(key)
        took = time.perf_counter() - began
        self.typed += 1
        if self.typed == 50:  # the line holds 60: end it and wait for the next prompt
            os.write(self.master, b"\r")
            self.read_until(self.PROMPT)
            self.typed = 0
        return took

    def stop(self):
        if self.process and self.process.poll() is None:
            os.write(self.master, b"Q\r")
            self.end_door()
        os.close(self.master)
        os.close(self.slave)


def import_harness(build):
    """tests/e2e/door_harness.py, set to this build directory and source tree."""
    saved = {name: os.environ.get(name) for name in ("TRIVOLANT_BUILD", "TRIVOLANT_SOURCE")}
    os.environ.update(TRIVOLANT_BUILD=build, TRIVOLANT_SOURCE=SOURCE)  # read at import
    sys.dont_write_bytecode = True  # no __pycache__ in the source tree
    sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
    try:
        import door_harness
    finally:
        for name, value in saved.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value
    return door_harness


class GameNode(Node):
    """The game at its main menu, in a scratch board directory as the end-to-end tests set it
    up, with the sample players file as the board's player list."""

    program = "trivolant"
    label = "trivolant"
    prompt_name = 'the main menu\'s "What is your Choice" prompt'
    reach_seconds = 30.0  # the ANSI probe alone waits 2 s; 50 doors start at once
    harness = None  # door_harness, imported once the build directory is known

    # The menu echoes each key at its place on the prompt row, in colour: cursor position,
    # colour, the key, colour reset. The keys are letters that end no escape sequence
    # (no m, no f), so that key + reset is the echo and nothing else.
    KEYS = b"abcdeghijklnopqrstuvwxyz"
    RESET = b"\x1b[0m"

    def __init__(self, build, root, number):
        super().__init__(build, root, number)
        h = self.harness
        self.board = h.Board("DOOR.SYS", DOOR_SYS.encode("cp437"), "Bench BBS")
        self.path = self.board.path
        players = h.find_in_data("players.dat")
        if players:
            shutil.copyfile(players, os.path.join(self.path, "players.dat"))
        h.set_window_size(self.slave)

    def argv(self):
        return [self.harness.DOOR, "trivia.cfg"]

    def environment(self):
        return self.harness.door_environment(TRIVOLANT_COM1=os.ttyname(self.slave))

    # The ANSI probe gets a cursor position report (an ANSI terminal), the sex question of a
    # new player an answer, the title screen a key; then the menu's prompt.
    dialogue = [
        (b"\x1b[6n", b"\x1b[1;1R"),
        (b"Are you Male or Female (M/F)", b"m\r"),
        (b"Press any key to continue", b"x"),
        (b"What is your Choice  ->", None),
    ]

    def echo_once(self, index):
        """Seconds from typing one letter into the menu's input to seeing its echo."""
        key = bytes([self.KEYS[index % len(self.KEYS)]])
        began = time.perf_counter()
        os.write(self.master, key)
        self.read_until(key + self.RESET)
        return time.perf_counter() - began

    def stop(self):
        """Hangs up (the menu holds typed letters that ENTER would act on); the door ends."""
        os.close(self.master)
        os.close(self.slave)
        if self.process and self.process.poll() is None:
            self.end_door()
        self.board.cleanup()


def reach_prompts(nodes):
    """Plays every door to its prompt at the same time: the game answers its ANSI probe only
    within 2 s, so no door may wait while another is played."""
    deadline = time.perf_counter() + max(node.reach_seconds for node in nodes)
    waiting = [node for node in nodes if not node.take_step()]
    while waiting:
        left = deadline - time.perf_counter()
        if left <= 0:
            node = waiting[0]
            raise RuntimeError("%s did not reach its prompt: no %r (got %r)"
                               % (node.program, node.dialogue[node.step][0],
                                  node.received[-200:]))
        ready, _, _ = select.select([node.master for node in waiting], [], [], left)
        for node in waiting:
            if node.master in ready:
                node.received += os.read(node.master, 65536)
        waiting = [node for node in waiting if not node.take_step()]


def idle_cpu(kind, build, root, count, memory=None):
    """Idle CPU of count doors waiting at once; with a list as memory, each door's
    (private dirty, PSS) KiB while they all wait is appended to it."""
    nodes = []
    try:
        for i in range(count):
            nodes.append(kind(build, root, 1000 * count + i))
        for node in nodes:
            node.start()
        reach_prompts(nodes)
        time.sleep(1.0)  # start-up work is over
        if memory is not None:
            memory.extend(node.memory_kib() for node in nodes)
        before = [node.cpu() for node in nodes]
        began = time.perf_counter()
        time.sleep(IDLE_SECONDS)
        elapsed = time.perf_counter() - began
        after = [node.cpu() for node in nodes]
        ended = [node for node in nodes if node.process.poll() is not None]
        if ended:
            raise RuntimeError("%d of %d %s doors ended while idle (code %s)"
                               % (len(ended), count, kind.program, ended[0].process.returncode))
        ticks = [(a[0] - b[0]) / TICKS / elapsed * 100 for a, b in zip(after, before)]
        exact = [(a[1] - b[1]) / 1e9 / elapsed * 100 for a, b in zip(after, before)]
        return max(ticks), statistics.mean(exact), max(exact)
    finally:
        for node in nodes:
            node.stop()


def echo_latency(kind, build, root):
    node = kind(build, root, 1)
    try:
        node.start()
        reach_prompts([node])
        samples = sorted(node.echo_once(index) for index in range(KEYS))
        return statistics.median(samples), samples[int(len(samples) * 0.99) - 1]
    finally:
        node.stop()


def start_up(kind, build, root):
    """Median seconds to the first byte for the door and for printf, over STARTS starts each,
    and the largest peak memory of the door at its prompt."""
    door_times, printf_times, memory = [], [], 0
    for attempt in range(STARTS):
        node = kind(build, root, 5000 + attempt)
        try:
            node.start()
            door_times.append(node.first_byte())
            reach_prompts([node])
            memory = max(memory, node.peak_memory_kib())
        finally:
            node.stop()

        master, slave = pty.openpty()
        began = time.perf_counter()
        printer = subprocess.Popen(["printf", "x"], stdin=subprocess.DEVNULL, stdout=slave,
                                   stderr=subprocess.DEVNULL)
        select.select([master], [], [], 10)
        printf_times.append(time.perf_counter() - began)
        os.read(master, 100)
        printer.wait()
        os.close(master)
        os.close(slave)
    return statistics.median(door_times), statistics.median(printf_times), memory


def measure(kind, build, root, counts=COUNTS, idle_only=False):
    name = kind.label
    print("[%s] door: %s, measured waiting at %s"
          % (name, os.path.join(build, kind.program), kind.prompt_name))
    for count in counts:
        worst_ticks, mean_exact, worst_exact = idle_cpu(kind, build, root, count)
        print("[%s] idle CPU, %2d doors over %.0f s: mean %.4f%%, worst %.4f%% of a core per door"
              " (schedstat); worst %.2f%% by /proc/<pid>/stat ticks"
              % (name, count, IDLE_SECONDS, mean_exact, worst_exact, worst_ticks))
        sys.stdout.flush()
    if idle_only:
        return
    median, p99 = echo_latency(kind, build, root)
    print("[%s] echo latency over %d keys: median %.3f ms, p99 %.3f ms"
          % (name, KEYS, median * 1e3, p99 * 1e3))
    door_start, printf_start, memory = start_up(kind, build, root)
    print("[%s] start to first byte: door %.2f ms, printf %.2f ms, ratio %.2f"
          % (name, door_start * 1e3, printf_start * 1e3, door_start / printf_start))
    print("[%s] peak RSS at the prompt (VmHWM): %d KiB (%.2f MiB)"
          % (name, memory, memory / 1024))
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("--door", choices=("testdoor", "trivolant", "both"), default="testdoor",
                        help="which door to measure (default: testdoor)")
    parser.add_argument("--counts", default=",".join(str(count) for count in COUNTS),
                        help="numbers of doors idle at once (default: 1,50,250)")
    parser.add_argument("--idle-seconds", type=float, default=IDLE_SECONDS,
                        help="how long the doors are measured idle (default: %.0f)" % IDLE_SECONDS)
    parser.add_argument("--idle-only", action="store_true",
                        help="measure the idle CPU only")
    parser.add_argument("build", nargs="?", default=os.environ.get("TRIVOLANT_BUILD", "build"),
                        help="build directory (default: $TRIVOLANT_BUILD or ./build)")
    arguments = parser.parse_args()
    build = os.path.abspath(arguments.build)
    counts = [int(count) for count in arguments.counts.split(",") if count]
    globals()["IDLE_SECONDS"] = arguments.idle_seconds

    kinds = []
    if arguments.door in ("testdoor", "both"):
        kinds.append(TestDoorNode)
    if arguments.door in ("trivolant", "both"):
        GameNode.harness = import_harness(build)
        kinds.append(GameNode)
    needed = [TestDoorNode.program] if TestDoorNode in kinds else []
    if GameNode in kinds:
        needed += ["trivolant", "trivolant-questions"]
    for program in needed:
        if not os.access(os.path.join(build, program), os.X_OK):
            sys.exit("%s is not built (cmake --build <dir> --target %s)"
                     % (os.path.join(build, program), program))
    with tempfile.TemporaryDirectory() as root:
        for kind in kinds:
            measure(kind, build, root, counts, arguments.idle_only)


if __name__ == "__main__":
    main()
