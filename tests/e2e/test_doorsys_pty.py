#!/usr/bin/python3
"""A DOOR.SYS call on COM1, with COM1 the slave side of a pseudo-terminal: the caller (the
master side, rendered by pyte) sees the prompt, types a line and hangs up; the door must end at
once and write DOOR.SYS back."""
import os
import sys
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import door_harness as h  # noqa: E402

DOOR = os.path.join(h.BUILD, "lintelkit-testdoor")

# The classic 52-line layout with LF line ends, as a Linux board writes it.
DOOR_SYS_LINES = [
    "COM1:", "38400", "8", "2", "38400", "Y", "Y", "Y", "Y", "Jane Doe", "Springfield, OR",
    "503-555-0142", "503-555-0142", "SECRET", "50", "12", "08/20/26", "2700", "45", "GR", "24",
    "N", "", "0", "01/01/70", "7", "Z", "3", "5", "0", "10240", "04/15/70", "/sbbs/node2/",
    "/sbbs/data/", "John Smith", "JaneDoe", "00:00", "Y", "N", "Y", "15", "0", "08/20/26",
    "19:30", "18:05", "10", "0", "150", "420", "", "0", "4",
]


class DoorSysOverPseudoTerminal(unittest.TestCase):
    def setUp(self):
        self.assertTrue(os.access(DOOR, os.X_OK), DOOR + " is not built")
        self.cleanup = h.Cleanup()
        self.addCleanup(self.cleanup.__exit__, None, None, None)
        self.board = h.Board("DOOR.SYS", h.drop_file(DOOR_SYS_LINES), "Pty Test BBS",
                             config_name="test.cfg", game=False)
        self.cleanup.add(self.board.cleanup)
        self.path = self.board.path
        # The test keeps its slave descriptor until the door has opened the line: a master
        # without any open slave reads as an error.
        self.master, self.slave = h.open_pty()
        self.cleanup.add(self.close_line)
        self.door = h.Process("lintelkit-testdoor", [DOOR, "test.cfg"],
                              self.board.file("door-stderr.txt"), cwd=self.path,
                              env=h.door_environment(TRIVOLANT_COM1=os.ttyname(self.slave)),
                              stdin=h.subprocess.DEVNULL, stdout=h.subprocess.DEVNULL)
        self.cleanup.add(self.door.kill)
        self.caller = h.Terminal(self.master, answers=False)

    def close_line(self):
        for descriptor in (self.master, self.slave):
            if descriptor is not None:
                os.close(descriptor)

    def test_line_typed_then_hang_up_ends_the_door_and_writes_door_sys_back(self):
        before = os.stat(os.path.join(self.path, "DOOR.SYS"))
        self.caller.wait_for("Type a line (Q quits):", seconds=10)
        os.close(self.slave)
        self.slave = None
        self.caller.type("hello there\r")
        self.caller.wait_for("You typed: hello there", seconds=10)
        echoed = [line for line in self.caller.lines() if "Type a line" in line][0]
        self.assertIn("Type a line (Q quits): hello there", echoed)
        self.caller.wait_for("Type a line (Q quits):", seconds=10)

        hung_up = time.monotonic()
        os.close(self.master)
        self.master = None
        code = self.door.popen.wait(timeout=10)
        took = time.monotonic() - hung_up
        self.assertEqual(code, 0, self.door.diagnostics())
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
