#!/usr/bin/python3
"""A DOOR.SYS call on COM1, with COM1 the slave side of a pseudo-terminal: the caller (the
master side, rendered by pyte) sees the prompt, types a line and hangs up; the door must end at
once and write DOOR.SYS back."""
import os
import pty
import select
import subprocess
import tempfile
import time
import unittest

import pyte

BUILD = os.environ.get("TRIVOLANT_BUILD", os.path.join(os.path.dirname(__file__), "../../build"))
DOOR = os.path.abspath(os.path.join(BUILD, "lintelkit-testdoor"))

# The classic 52-line layout with LF line ends, as a Linux board writes it.
DOOR_SYS_LINES = [
    "COM1:", "38400", "8", "2", "38400", "Y", "Y", "Y", "Y", "Jane Doe", "Springfield, OR",
    "503-555-0142", "503-555-0142", "SECRET", "50", "12", "08/20/26", "2700", "45", "GR", "24",
    "N", "", "0", "01/01/70", "7", "Z", "3", "5", "0", "10240", "04/15/70", "/sbbs/node2/",
    "/sbbs/data/", "John Smith", "JaneDoe", "00:00", "Y", "N", "Y", "15", "0", "08/20/26",
    "19:30", "18:05", "10", "0", "150", "420", "", "0", "4",
]


class Caller:
    """The caller's terminal on the master side of the pair."""

    def __init__(self, master):
        self.master = master
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.ByteStream(self.screen)

    def read_until(self, text, seconds=10.0):
        deadline = time.monotonic() + seconds
        while not any(text in line for line in self.screen.display):
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("caller never saw %r; screen:\n%s"
                                     % (text, "\n".join(self.screen.display)))
            ready, _, _ = select.select([self.master], [], [], left)
            if ready:
                self.stream.feed(os.read(self.master, 4096))

    def type(self, text):
        os.write(self.master, text.encode("cp437"))


class DoorSysOverPseudoTerminal(unittest.TestCase):
    def setUp(self):
        self.assertTrue(os.access(DOOR, os.X_OK), DOOR + " is not built")
        self.directory = tempfile.TemporaryDirectory()
        self.path = self.directory.name
        with open(os.path.join(self.path, "DOOR.SYS"), "w", newline="") as out:
            out.write("\n".join(DOOR_SYS_LINES) + "\n")
        with open(os.path.join(self.path, "test.cfg"), "w", newline="") as out:
            out.write("DOOR.SYS\r\nPty Test BBS\r\nThe\r\nSysop\r\n")
        # The test keeps its slave descriptor until the door has opened the line: a master
        # without any open slave reads as an error.
        self.master, self.slave = pty.openpty()
        environment = dict(os.environ, TRIVOLANT_COM1=os.ttyname(self.slave))
        environment.pop("TRIVOLANT_CONSOLE", None)
        self.door = subprocess.Popen([DOOR, "test.cfg"], cwd=self.path, env=environment,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, start_new_session=True)
        self.caller = Caller(self.master)

    def tearDown(self):
        if self.door.poll() is None:
            self.door.kill()
            self.door.wait()
        self.door.stderr.close()
        for descriptor in (self.master, self.slave):
            if descriptor is not None:
                os.close(descriptor)
        self.directory.cleanup()

    def test_line_typed_then_hang_up_ends_the_door_and_writes_door_sys_back(self):
        before = os.stat(os.path.join(self.path, "DOOR.SYS"))
        self.caller.read_until("Type a line (Q quits):")
        os.close(self.slave)
        self.slave = None
        self.caller.type("hello there\r")
        self.caller.read_until("You typed: hello there")
        echoed = [line for line in self.caller.screen.display if "Type a line" in line][0]
        self.assertIn("Type a line (Q quits): hello there", echoed)
        self.caller.read_until("Type a line (Q quits):")

        hung_up = time.monotonic()
        os.close(self.master)
        self.master = None
        code = self.door.wait(timeout=10)
        took = time.monotonic() - hung_up
        self.assertEqual(code, 0, self.door.stderr.read().decode(errors="replace"))
        self.assertLess(took, 1.5, "the door noticed the hang-up late")

        after = os.stat(os.path.join(self.path, "DOOR.SYS"))
        self.assertNotEqual((before.st_ino, before.st_mtime_ns), (after.st_ino, after.st_mtime_ns),
                            "DOOR.SYS was not written back")
        with open(os.path.join(self.path, "DOOR.SYS"), newline="") as written:
            lines = written.read().split("\n")
        self.assertEqual(lines[0], "COM1:")
        self.assertEqual(lines[9], "Jane Doe")


if __name__ == "__main__":
    unittest.main()
