#!/usr/bin/python3
"""Idle cost, echo latency, start-up time and memory of doors waiting at a prompt.

Each door is the test door (lintelkit-testdoor) on a DOOR.SYS call whose COM1 is the slave side
of its own pseudo-terminal; the benchmark holds the master side as the caller. Reported:

  * CPU each door uses while idle at its prompt over 10 s, for 1, 10 and 50 doors at once
    (from /proc/<pid>/stat in clock ticks, and from /proc/<pid>/schedstat in nanoseconds);
  * keystroke-to-echo latency (median and p99) over 1,000 keys typed into one door;
  * time from start to the first byte on the line, as a ratio over starting printf with its
    output on the same kind of pseudo-terminal;
  * peak resident memory (VmHWM) of a door at its prompt.

Usage: bench/idle_bench.py [build directory]   (default: $TRIVOLANT_BUILD or ./build)
"""
import os
import pty
import select
import statistics
import subprocess
import sys
import tempfile
import time

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.environ.get("TRIVOLANT_BUILD", "build"))
DOOR = os.path.join(BUILD, "lintelkit-testdoor")
PROMPT = b"Type a line (Q quits): "
IDLE_SECONDS = 10.0
KEYS = 1000
STARTS = 30
COUNTS = (1, 10, 50)
TICKS = os.sysconf("SC_CLK_TCK")

DOOR_SYS = "\n".join([
    "COM1:", "38400", "8", "2", "38400", "Y", "Y", "Y", "Y", "Jane Doe", "Springfield, OR",
    "503-555-0142", "503-555-0142", "SECRET", "50", "12", "08/20/26", "2700", "45", "GR", "24",
    "N", "", "0", "01/01/70", "7", "Z", "3", "5", "0", "10240", "04/15/70", "/sbbs/node2/",
    "/sbbs/data/", "John Smith", "JaneDoe", "00:00", "Y", "N", "Y", "15", "0", "08/20/26",
    "19:30", "18:05", "10", "0", "150", "420", "", "0", "4",
]) + "\n"


class Node:
    """One door and its caller, in a directory of its own."""

    def __init__(self, root, number):
        self.path = os.path.join(root, "node%d" % number)
        os.mkdir(self.path)
        with open(os.path.join(self.path, "DOOR.SYS"), "w", newline="") as out:
            out.write(DOOR_SYS)
        with open(os.path.join(self.path, "bench.cfg"), "w", newline="") as out:
            out.write("DOOR.SYS\r\nBench BBS\r\nThe\r\nSysop\r\n")
        self.master, self.slave = pty.openpty()
        self.received = b""
        self.process = None

    def start(self):
        environment = dict(os.environ, TRIVOLANT_COM1=os.ttyname(self.slave))
        environment.pop("TRIVOLANT_CONSOLE", None)
        self.started = time.perf_counter()
        self.process = subprocess.Popen([DOOR, "bench.cfg"], cwd=self.path, env=environment,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)

    def read_until(self, marker, seconds=10.0):
        """Reads from the line until marker is in what came since the last call."""
        deadline = time.perf_counter() + seconds
        while marker not in self.received:
            left = deadline - time.perf_counter()
            if left <= 0:
                raise RuntimeError("no %r from the door (got %r)" % (marker, self.received[-200:]))
            ready, _, _ = select.select([self.master], [], [], left)
            if ready:
                self.received += os.read(self.master, 65536)
        at = self.received.index(marker) + len(marker)
        self.received = self.received[at:]

    def first_byte(self, seconds=10.0):
        ready, _, _ = select.select([self.master], [], [], seconds)
        if not ready:
            raise RuntimeError("the door sent nothing")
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

    def peak_memory_kib(self):
        with open("/proc/%d/status" % self.process.pid) as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def stop(self):
        if self.process and self.process.poll() is None:
            os.write(self.master, b"Q\r")
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        os.close(self.master)
        os.close(self.slave)


def idle_cpu(root, count):
    nodes = [Node(root, 1000 * count + i) for i in range(count)]
    try:
        for node in nodes:
            node.start()
        for node in nodes:
            node.read_until(PROMPT)
        time.sleep(1.0)  # start-up work is over
        before = [node.cpu() for node in nodes]
        began = time.perf_counter()
        time.sleep(IDLE_SECONDS)
        elapsed = time.perf_counter() - began
        after = [node.cpu() for node in nodes]
        ticks = [(a[0] - b[0]) / TICKS / elapsed * 100 for a, b in zip(after, before)]
        exact = [(a[1] - b[1]) / 1e9 / elapsed * 100 for a, b in zip(after, before)]
        return max(ticks), statistics.mean(exact), max(exact)
    finally:
        for node in nodes:
            node.stop()


def echo_latency(root):
    node = Node(root, 1)
    node.start()
    try:
        node.read_until(PROMPT)
        samples = []
        typed = 0
        while len(samples) < KEYS:
            key = bytes([ord("a") + len(samples) % 26])
            began = time.perf_counter()
            os.write(node.master, key)
            node.read_until(key)  # a plain caller (no ANSI probe): the echo is the key itself
            samples.append(time.perf_counter() - began)
            typed += 1
            if typed == 50:  # the line holds 60: end it and wait for the next prompt
                os.write(node.master, b"\r")
                node.read_until(PROMPT)
                typed = 0
        samples.sort()
        return statistics.median(samples), samples[int(len(samples) * 0.99) - 1]
    finally:
        node.stop()


def start_up(root):
    """Median seconds to the first byte for the door and for printf, over STARTS starts each."""
    door_times, printf_times, memory = [], [], 0
    for attempt in range(STARTS):
        node = Node(root, 5000 + attempt)
        node.start()
        door_times.append(node.first_byte())
        node.read_until(PROMPT)
        memory = max(memory, node.peak_memory_kib())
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


def main():
    if not os.access(DOOR, os.X_OK):
        sys.exit(DOOR + " is not built (cmake --build <dir> --target lintelkit-testdoor)")
    with tempfile.TemporaryDirectory() as root:
        print("door:", DOOR)
        for count in COUNTS:
            worst_ticks, mean_exact, worst_exact = idle_cpu(root, count)
            print("idle CPU, %2d doors over %.0f s: mean %.4f%%, worst %.4f%% of a core per door"
                  " (schedstat); worst %.2f%% by /proc/<pid>/stat ticks"
                  % (count, IDLE_SECONDS, mean_exact, worst_exact, worst_ticks))
        median, p99 = echo_latency(root)
        print("echo latency over %d keys: median %.3f ms, p99 %.3f ms" % (KEYS, median * 1e3, p99 * 1e3))
        door_start, printf_start, memory = start_up(root)
        print("start to first byte: door %.2f ms, printf %.2f ms, ratio %.2f"
              % (door_start * 1e3, printf_start * 1e3, door_start / printf_start))
        print("peak RSS at the prompt (VmHWM): %d KiB (%.2f MiB)" % (memory, memory / 1024))


if __name__ == "__main__":
    main()
