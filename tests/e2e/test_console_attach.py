#!/usr/bin/env python3
"""The attachable sysop console end to end: a door whose caller is on standard input and output
("/FD") listens on its node's socket; trivolant-console attaches in a pseudo-terminal, shows the
local screen with the status line, chats with the caller through F10, detaches with the call
still running, and drops the caller with F8. Another user cannot attach.

The door is build/lintelkit-testdoor (a prompt loop over the framework), or the program named by
TRIVOLANT_CONSOLE_DOOR. Both terminals are pyte screens fed from pseudo-terminal masters; every
wait polls a descriptor until a text shows or a deadline passes.
"""
import os
import signal
import struct
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import door_harness as h  # noqa: E402

DOOR = os.environ.get("TRIVOLANT_CONSOLE_DOOR", os.path.join(h.BUILD, "lintelkit-testdoor"))
CONSOLE = os.path.join(h.BUILD, "trivolant-console")
NOBODY = 65534

F5, F8, F10, ESC, DETACH = b"\x1b[15~", b"\x1b[19~", b"\x1b[21~", b"\x1b", b"\x1d"

# A DOOR.SYS for Jane Doe on node 2 with 45 minutes left, COM1 at 38400, ANSI.
DOOR_SYS = [
    "COM1:", "38400", "8", "2", "38400", "Y", "Y", "Y", "Y", "Jane Doe", "Springfield, OR",
    "503-555-0142", "503-555-0142", "SECRET", "50", "12", "08-20-26", "2700", "45", "GR", "24",
    "N", "", "0", "01-01-70", "7", "Z", "3", "5", "0", "10240", "04-15-70", "C:\\BBS\\",
    "C:\\BBS\\", "The Sysop", "JaneDoe", "00:00", "Y", "N", "Y", "15", "0", "08-20-26",
    "19:30", "18:05", "10", "0", "150", "420", "", "0", "4",
]


def wait_exit(process, terminal=None):
    """The exit code, reading the terminal meanwhile so that the program never blocks on it."""
    return process.wait_exit(terminal)


class ConsoleAttachTest(unittest.TestCase):
    def setUp(self):
        for program in (DOOR, CONSOLE):
            if not os.access(program, os.X_OK):
                self.fail(program + " is not built")
        self.cleanup = h.Cleanup()
        self.addCleanup(self.cleanup.__exit__, None, None, None)  # also when setUp fails
        self.board = h.Board("DOOR.SYS", h.drop_file(DOOR_SYS, "\r\n"), "Console Test BBS",
                             config_name="door.cfg", game=False, prefix="trivolant-console-")
        self.cleanup.add(self.board.cleanup)
        self.directory = self.board.path
        os.chmod(self.directory, 0o755)  # the socket's own mode must keep others out
        self.environment = h.door_environment(TRIVOLANT_CONSOLE_DIR=self.directory,
                                              TERM="xterm", SHELL="/bin/sh")
        self.socket = os.path.join(self.directory, "trivolant-node2.sock")
        self.caller = self.terminal(utf8=False)
        self.door = self.start([DOOR, "door.cfg", "/FD"], self.caller, stderr=subprocess.DEVNULL)
        self.caller.wait_for("Type a line (Q quits):", "caller")

    def terminal(self, utf8):
        terminal = h.PtyTerminal(utf8)
        self.cleanup.add(terminal.close)
        return terminal

    def start(self, arguments, terminal, stderr=None, preexec_fn=None):
        process = h.Process(os.path.basename(arguments[0]), arguments, None, cwd=self.directory,
                            env=self.environment, stdin=terminal.slave, stdout=terminal.slave,
                            stderr=terminal.slave if stderr is None else stderr,
                            preexec_fn=preexec_fn)
        self.cleanup.add(process.kill)
        return process

    def attach(self):
        console = self.terminal(utf8=True)
        process = self.start([CONSOLE, "2"], console)
        console.wait_for("Type a line (Q quits):", "console")
        return console, process

    def test_sysop_attaches_chats_detaches_and_drops_the_caller(self):
        self.assertEqual(os.stat(self.socket).st_mode & 0o777, 0o600)
        console, process = self.attach()
        console.wait_for("Lintelkit Test Door", "console's status line")
        # The status line's two rows may reach the console's screen in two pieces.
        console.wait_for("HOME=Help", "console's status line, its second row")
        self.assertTrue(console.row(24).startswith("2 (38400"), console.row(24))
        self.assertIn(") Jane Doe", console.row(24))
        self.assertIn("HOME=Help", console.row(25))

        console.send(F10)
        self.caller.wait_for("Sysop CHAT active at", "caller")
        console.wait_for("Sysop CHAT active at", "console")
        console.send(b"hello caller\r")
        self.caller.wait_for("hello caller", "caller")
        self.caller.send(b"hi sysop\r")
        console.wait_for("hi sysop", "console")
        console.send(ESC)
        self.caller.wait_for("Sysop CHAT ended at", "caller")
        console.wait_for("Sysop CHAT ended at", "console")
        self.caller.send(b"\r")  # the press-ENTER after the chat
        console.wait_until(lambda screen: "Type a line (Q quits):" in screen
                           and "hi sysop" not in screen, "the game's screen back", "console")

        console.send(DETACH)
        self.assertEqual(wait_exit(process, console), 0)
        self.assertIn(b"Detached from node 2; the call goes on.", console.seen)
        self.caller.send(b"still here\r")
        self.caller.wait_for("You typed: still here", "caller after the detach")
        self.assertIsNone(self.door.poll(), "the call goes on without a console")

        console, process = self.attach()
        console.wait_for("You typed: still here", "console attached again")
        console.send(F8)
        self.assertEqual(wait_exit(self.door, self.caller), 0)
        self.assertEqual(wait_exit(process, console), 0)
        self.assertIn(b"The door has ended the call on node 2.", console.seen)
        # The door's last screen (the goodbye) stays readable: written again on the normal
        # screen after curses has left, before the end is told.
        normal = console.seen.rfind(b"\x1b[?1049l")
        self.assertGreaterEqual(normal, 0)
        ended = console.seen.find(b"The door has ended the call", normal)
        self.assertGreater(console.seen.find(b"Thank you for using", normal), normal)
        self.assertLess(console.seen.find(b"Thank you for using", normal), ended)
        self.assertFalse(os.path.exists(self.socket), "the socket goes with the door")

    def test_shell_runs_in_the_attached_terminal_or_is_refused(self):
        console = self.terminal(utf8=True)
        process = self.start([CONSOLE, "--no-shell", "2"], console)
        console.wait_for("Type a line (Q quits):", "console")
        console.send(F5)
        self.caller.wait_for("Sysop has exited to DOS ...", "caller")
        console.wait_for("No shell could be started: this console does not run shells", "console")
        console.send(b" ")  # ends the wait on the message
        self.caller.wait_for("I'm back. Thanks for waiting!", "caller")
        self.caller.send(b"\r")
        console.wait_for("Type a line (Q quits):", "console after the refused shell")
        console.send(DETACH)
        self.assertEqual(wait_exit(process, console), 0)

        self.environment["PS1"] = "shell> "
        console, process = self.attach()
        console.send(F5)
        console.wait_for("shell> ", "the shell in the console's terminal")
        self.caller.wait_for("Sysop has exited to DOS ...", "caller")
        console.send(b"echo in-the-shell-$((6*7))\r")
        console.wait_for("in-the-shell-42", "the shell's output")
        console.send(b"exit\r")
        self.caller.wait_for("I'm back. Thanks for waiting!", "caller")
        self.caller.send(b"\r")
        console.wait_for("Type a line (Q quits):", "console after the shell")
        self.caller.send(b"Q\r")
        self.assertEqual(wait_exit(self.door, self.caller), 0)
        self.assertEqual(wait_exit(process, console), 0)

    def test_another_user_cannot_attach(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to run the console as another user (uid %d)" % NOBODY)

        def become_nobody():
            os.setgid(NOBODY)
            os.setuid(NOBODY)

        stranger = self.terminal(utf8=True)
        process = self.start([CONSOLE, "2"], stranger, preexec_fn=become_nobody)
        self.assertEqual(wait_exit(process, stranger), 1)
        self.assertIn(b"not permitted to attach", stranger.seen)

        # The door's own user still can, and nothing of the stranger's try is left over; a
        # second console of the same user is refused while the first is attached.
        console, process = self.attach()
        second = self.terminal(utf8=True)
        refused = self.start([CONSOLE, self.socket], second)
        self.assertEqual(wait_exit(refused, second), 1)
        self.assertIn(b"Another console is attached to node 2.", second.seen)
        console.send(DETACH)
        self.assertEqual(wait_exit(process, console), 0)
        self.caller.send(b"Q\r")
        self.assertEqual(wait_exit(self.door, self.caller), 0)

    def listen_as_nobody(self, name, path, heard):
        """A process of user nobody listening on path: it sends an empty screen to whatever
        connects, and writes what it heard (up to ten key frames, or until the end) to heard."""
        screen = b"S" + struct.pack("<H", 80 * 25 * 2 + 3) + b" \x07" * (80 * 25) + b"\x01\x01\x01"
        code = (
            "import socket, sys\n"
            "s = socket.socket(socket.AF_UNIX); s.bind(sys.argv[1]); s.listen(1)\n"
            "print('listening', flush=True)\n"
            "c, _ = s.accept(); got = b''\n"
            "c.settimeout(3)\n"
            "try:\n"
            "    c.sendall(bytes.fromhex(sys.argv[3]))\n"
            "    while len(got) < 40:\n"
            "        b = c.recv(4096)\n"
            "        if not b: break\n"
            "        got += b\n"
            "except OSError: pass\n"
            "open(sys.argv[2], 'wb').write(got)\n")

        def become_nobody():
            os.setgid(NOBODY)
            os.setuid(NOBODY)

        open(heard, "wb").close()
        os.chown(heard, NOBODY, NOBODY)
        listener = h.Process(name, [sys.executable, "-c", code, path, heard, screen.hex()], None,
                             stdout=subprocess.PIPE, preexec_fn=become_nobody)
        self.cleanup.add(listener.kill)
        self.cleanup.add(listener.popen.stdout.close)
        self.assertEqual(listener.popen.stdout.readline().strip(), b"listening")
        return listener

    def test_console_never_attaches_to_another_users_socket(self):
        """A process of another user listening where the console looks (a directory others
        may create names in) sees no key and shows nothing: the console checks the peer."""
        if os.geteuid() != 0:
            self.skipTest("needs root to listen as another user (uid %d)" % NOBODY)
        shared = os.path.join(self.directory, "shared")
        os.mkdir(shared)
        os.chmod(shared, 0o1777)
        squatted = os.path.join(shared, "trivolant-node2.sock")
        heard = os.path.join(shared, "heard")
        squatter = self.listen_as_nobody("squatter", squatted, heard)
        console = self.terminal(utf8=True)
        process = self.start([CONSOLE, squatted], console)
        console.send(b"secret keys")
        self.assertEqual(wait_exit(process, console), 1)
        self.assertIn(b"neither you nor root: not attaching", console.seen)
        self.assertEqual(wait_exit(squatter), 0)
        with open(heard, "rb") as log:
            self.assertEqual(log.read(), b"", "the squatter heard the console")
        self.caller.send(b"Q\r")
        self.assertEqual(wait_exit(self.door, self.caller), 0)

    def test_root_attaches_to_the_board_users_door(self):
        """Root may attach to a door run by the board's user when that user owns both the
        socket and its directory, which nobody else may write: no one else can listen there."""
        if os.geteuid() != 0:
            self.skipTest("needs root to listen as another user (uid %d)" % NOBODY)
        own = os.path.join(self.directory, "board-user")
        os.mkdir(own)
        os.chown(own, NOBODY, NOBODY)
        os.chmod(own, 0o755)
        listening_at = os.path.join(own, "trivolant-node2.sock")
        heard = os.path.join(self.directory, "heard-by-the-board-user")
        listener = self.listen_as_nobody("board user's door", listening_at, heard)
        console = self.terminal(utf8=True)
        process = self.start([CONSOLE, listening_at], console)
        console.send(b"sysop keys")  # ten keys, each a four-byte key frame
        self.assertEqual(wait_exit(listener), 0)
        with open(heard, "rb") as log:
            self.assertIn(b"K\x01\x00k", log.read(), "root's console did not attach: %r" % console.seen)
        wait_exit(process, console)
        self.caller.send(b"Q\r")
        self.assertEqual(wait_exit(self.door, self.caller), 0)

    def test_arguments_and_a_missing_door(self):
        cases = [  # arguments, exit code, text in the output
            (["--help"], 0, b"Ctrl-] detaches"),
            ([], 2, b"Usage: trivolant-console"),
            (["--bogus", "2"], 2, b"unknown option --bogus"),
            (["7"], 1, b"no door is listening on"),
            ([os.path.join(self.directory, "none.sock")], 1, b"no door is listening on"),
        ]
        for arguments, code, text in cases:
            with self.subTest(arguments=arguments):
                result = subprocess.run([CONSOLE, *arguments], cwd=self.directory,
                                        env=self.environment, capture_output=True, timeout=30)
                self.assertEqual(result.returncode, code, result)
                self.assertIn(text, result.stdout + result.stderr)
        self.caller.send(b"Q\r")
        self.assertEqual(wait_exit(self.door, self.caller), 0)


if __name__ == "__main__":
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    unittest.main()
