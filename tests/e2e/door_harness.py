"""Runs build/trivolant the way a Linux board does and plays it from the caller's side.

A scratch directory gets the configuration (the framework's four lines, then the game's 25
items), a question file built by the sysop's tool, and the title screens and help from data/.
A door of the kit alone (game=False) gets the framework's four lines and nothing else.
The caller's terminal, and a sysop's (UTF-8, cooked), is a pyte screen fed from a descriptor (a
pseudo-terminal master) by a select loop; waits poll that descriptor until a text shows or a
deadline passes, and every process started here is killed when a test ends early. The scripts
of the question tool share its paths and its way of running the tool.
"""
import fcntl
import os
import pty
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import time

import pyte

BUILD = os.path.abspath(os.environ.get(
    "TRIVOLANT_BUILD", os.path.join(os.path.dirname(__file__), "..", "..", "build")))
SOURCE = os.path.abspath(os.environ.get(
    "TRIVOLANT_SOURCE", os.path.join(os.path.dirname(__file__), "..", "..")))
DOOR = os.path.join(BUILD, "trivolant")
QUESTION_TOOL = os.path.join(BUILD, "trivolant-questions")
DATA = os.path.join(SOURCE, "data")
FIXTURES = os.path.join(SOURCE, "tests", "fixtures")

WAIT_SECONDS = 20.0  # longest any single screen may take to appear (the ANSI probe waits 2 s)
ENDED_GRACE_SECONDS = 2.0  # how long bytes an ended process wrote may take to cross a relay

# Questions for a scratch bank when data/questions.txt is not there.
FALLBACK_QUESTIONS = [
    "What is the capital of France?,PARIS",
    "How many legs has a spider?,8",
    "Who wrote Hamlet?,SHAKESPEARE",
    "What colour is the sky on a clear day?,BLUE",
]

# Files the game shows that the sample data may provide.
SHOWN_FILES = ["TRM.DAT", "TRMg.DAT", "TRF.DAT", "TRFg.DAT", "trvl.hlp"]

# The main menu of the sample configuration (pyramid game, players may enter questions),
# as the caller reads it: row, column, text.
MAIN_MENU = [
    (8, 20, "(P) - Play the Game or press ENTER"),
    (9, 20, "(R) - View the Ranking Pyramid"),
    (10, 20, "(E) - Enter a new Question"),
    (11, 20, "(Q) - Quit the game, return back to the System"),
    (12, 20, "(H) - View the Help File"),
    (15, 20, "What is your Choice  ->"),  # two rows left blank below the last choice
]
PROMPT_ROW = 15
ECHO_COLUMN = 46


class Failure(AssertionError):
    pass


def fail(message):
    raise Failure(message)


# ---------------------------------------------------------------------------------------------
# Files and the sysop's question tool.

def read_file(path):
    with open(path, "rb") as source:
        return source.read()


def write_file(path, data):
    with open(path, "wb") as out:
        out.write(data)


def tool_environment(**extra):
    """The environment for the question tool: the door's own key (no TRIVOLANT_KEY), then extra."""
    environment = dict(os.environ)
    environment.pop("TRIVOLANT_KEY", None)
    environment.update(extra)
    return environment


def run_question_tool(*arguments, env=None, cwd=None, **options):
    """Runs trivolant-questions to its end with its output captured (a CompletedProcess)."""
    return subprocess.run([QUESTION_TOOL, *arguments], capture_output=True,
                          env=tool_environment(**(env or {})), cwd=cwd, **options)


# ---------------------------------------------------------------------------------------------
# The scratch board directory.

def game_items():
    """The 25 game items of data/trivia.cfg (the lines after the framework's four)."""
    path = os.path.join(DATA, "trivia.cfg")  # the sample settings, written down only there
    with open(path, "rb") as source:
        lines = source.read().decode("cp437").replace("\r\n", "\n").split("\n")
    items = lines[4:29]
    return items + [""] * (25 - len(items))


def find_in_data(name):
    """The file of data/ with this name, matched exactly first, then ignoring case."""
    if not os.path.isdir(DATA):
        return None
    exact = os.path.join(DATA, name)
    if os.path.isfile(exact):
        return exact
    for entry in sorted(os.listdir(DATA)):
        if entry.lower() == name.lower() and os.path.isfile(os.path.join(DATA, entry)):
            return os.path.join(DATA, entry)
    return None


class Board:
    """A scratch directory laid out as the board's door directory."""

    def __init__(self, drop_file_name, drop_file_bytes, bbs_name="Harness Test BBS",
                 config_name="trivia.cfg", game=True, items=None, questions=None,
                 question_file="questions.dat", shown_files=SHOWN_FILES,
                 prefix="trivolant-e2e-"):
        """game=False gives a door of the kit alone: the framework's four lines and nothing
        of the game. Otherwise the game's items (items, or data/trivia.cfg's), a bank built
        into question_file from the question lines given (or data/questions.txt) and the
        shown_files found in data/."""
        self._directory = tempfile.TemporaryDirectory(prefix=prefix)
        self.path = self._directory.name
        self.drop_file = os.path.join(self.path, drop_file_name)
        self.write_drop_file(drop_file_bytes)
        framework_lines = [drop_file_name, bbs_name, "The", "Sysop"]
        if game:
            framework_lines += game_items() if items is None else items
        self.config = os.path.join(self.path, config_name)
        with open(self.config, "wb") as out:
            out.write("".join(line + "\r\n" for line in framework_lines).encode("cp437"))
        if not game:
            return
        self._build_questions(questions, question_file)
        for name in shown_files:
            found = find_in_data(name)
            if found:
                shutil.copyfile(found, os.path.join(self.path, name))

    def file(self, name):
        """The path of a file in the board's directory."""
        return os.path.join(self.path, name)

    def write(self, name, data):
        write_file(self.file(name), data)

    def read(self, name):
        return read_file(self.file(name))

    def _build_questions(self, questions, question_file):
        source = None if questions is not None else find_in_data("questions.txt")
        if source is None:
            source = os.path.join(self.path, "questions.txt")
            lines = FALLBACK_QUESTIONS if questions is None else questions
            with open(source, "wb") as out:
                out.write("".join(line + "\n" for line in lines).encode("cp437"))
        if not os.access(QUESTION_TOOL, os.X_OK):
            fail(QUESTION_TOOL + " is not built")
        built = run_question_tool("build", source, os.path.join(self.path, question_file),
                                  timeout=30)
        if built.returncode != 0:
            fail("trivolant-questions build failed (%d): %s"
                 % (built.returncode, built.stderr.decode(errors="replace")))

    def write_drop_file(self, data):
        """The drop file as the board writes it before it starts the door."""
        self.drop_file_bytes = data
        with open(self.drop_file, "wb") as out:
            out.write(data)

    def read_drop_file(self):
        with open(self.drop_file, "rb") as written:
            return written.read()

    def cleanup(self):
        self._directory.cleanup()


def full_door_sys():
    """A caller's 52-line DOOR.SYS on standard input and output, as a board writes it."""
    return [
        "COM0:STDIO", "57600", "8", "3", "57600", "Y", "N", "Y", "N", "Jane Doe", "Springfield, OR",
        "503-555-0142", "503-555-0143", "SECRET", "50", "12", "08-20-26", "2700", "045", "GR",
        "24", "N", "1,2,3", "0", "01/01/70", "7", "Z", "3", "5", "0", "10240", "04/15/70",
        "/bbs/node3/", "/bbs/data/", "John Smith", "JaneDoe", "00:00", "Y", "N", "Y", "15", "0",
        "08/20/26", "19:30", "18:05", "10", "0", "150", "420", "A comment", "0", "4",
    ]


def drop_file(lines, line_end="\n"):
    return "".join(line + line_end for line in lines).encode("cp437")


def split_lines(data):
    """The lines of a text file with their ends: [(text, end), ...]; a last line without an
    end has the end ""."""
    pairs = []
    for piece in data.splitlines(keepends=True):
        text = piece.rstrip(b"\r\n")
        pairs.append((text.decode("cp437"), piece[len(text):].decode("cp437")))
    return pairs


def check_written_back(before, after, rewritten):
    """The drop file after the call: the same lines with the same ends as before, except the
    lines in rewritten (line number -> checker(old, new) that returns an error text or None)."""
    old, new = split_lines(before), split_lines(after)
    problems = []
    if len(old) != len(new):
        problems.append("%d lines before, %d after" % (len(old), len(new)))
    for number, ((old_text, old_end), (new_text, new_end)) in enumerate(zip(old, new), 1):
        if old_end != new_end:
            problems.append("line %d ends with %r, was %r" % (number, new_end, old_end))
        if number in rewritten:
            error = rewritten[number](old_text, new_text)
            if error:
                problems.append("line %d: %s" % (number, error))
        elif old_text != new_text:
            problems.append("line %d changed from %r to %r" % (number, old_text, new_text))
    if problems:
        fail("drop file not written back as expected:\n  " + "\n  ".join(problems)
             + "\nwritten:\n" + after.decode("cp437"))


def minutes_left(started_with, allowed_drop=2):
    """Checker for a minutes-left line: a bare number at most allowed_drop below the start."""
    def check(old, new):
        if not new.isdigit() or new != str(int(new)):
            return "minutes left %r is not a bare number" % new
        if not started_with - allowed_drop <= int(new) <= started_with:
            return "minutes left %s, expected %d or a little less" % (new, started_with)
        return None
    return check


def same_ignoring_case(old, new):
    return None if old.upper() == new.upper() else "%r became %r" % (old, new)


# ---------------------------------------------------------------------------------------------
# The caller's terminal.

class AnsweringScreen(pyte.Screen):
    """A screen that answers the terminal queries (the door's ANSI probe) on its descriptor."""

    def __init__(self, columns, rows, answer):
        super().__init__(columns, rows)
        self._answer = answer

    def write_process_input(self, data):
        self._answer(data.encode("cp437"))


def set_window_size(descriptor, rows=25, columns=80):
    fcntl.ioctl(descriptor, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))


class Terminal:
    """The caller's screen, fed from descriptor (read as code page 437, or as UTF-8 for a
    sysop's terminal), keys written back; answers=False leaves the terminal queries (the
    door's ANSI probe) unanswered."""

    def __init__(self, descriptor, rows=25, columns=80, utf8=False, answers=True):
        self.descriptor = descriptor
        self.screen = (AnsweringScreen(columns, rows, self.send) if answers
                       else pyte.Screen(columns, rows))
        self.stream = pyte.ByteStream(self.screen) if utf8 else pyte.Stream(self.screen)
        self.utf8 = utf8
        self.received = bytearray()
        self.closed = False
        self.watched = []  # processes whose early end a wait reports

    @property
    def seen(self):
        """Every byte that has arrived so far."""
        return bytes(self.received)

    def send(self, data):
        if not self.closed:
            os.write(self.descriptor, data)

    def type(self, text):
        self.send(text.encode("cp437"))

    def pump(self, seconds):
        """Feeds what arrives within seconds; returns False once the other side is gone."""
        if self.closed:
            return False
        ready, _, _ = select.select([self.descriptor], [], [], max(seconds, 0))
        if not ready:
            return True
        try:
            data = os.read(self.descriptor, 65536)
        except OSError:  # EIO: every slave descriptor is closed
            data = b""
        if not data:
            self.closed = True
            return False
        self.received += data
        self.stream.feed(data if self.utf8 else data.decode("cp437"))
        return True

    def drain(self):
        """Feeds everything that is already waiting."""
        while not self.closed and select.select([self.descriptor], [], [], 0)[0]:
            self.pump(0)

    def lines(self):
        return list(self.screen.display)

    def text(self):
        return "\n".join(self.screen.display)

    def dump(self):
        return "\n".join("%2d|%s" % (n, line.rstrip()) for n, line in enumerate(self.lines(), 1))

    def shows(self, text):
        return any(text in line for line in self.lines())

    def wait_for(self, text, what=None, seconds=WAIT_SECONDS):
        """Feeds the screen until text shows on it; fails when the deadline passes, the line
        closes or a watched process ends first. what names the terminal in the failure."""
        self.wait_until(lambda screen: self.shows(text), repr(text), what, seconds)

    def wait_until(self, holds, description, what=None, seconds=WAIT_SECONDS):
        """Feeds the screen until holds(screen text) is true (a screen may arrive in several
        pieces); fails as wait_for does, naming the description."""
        deadline = time.monotonic() + seconds
        while not holds(self.text()):
            left = deadline - time.monotonic()
            ended = [process for process in self.watched if process.poll() is not None]
            if ended or self.closed:
                # What the ended process wrote before it went still counts, and on a relayed
                # line (a telnet client, a board's pty) it may still be on its way: read on
                # until the line closes or a short grace has passed.
                grace = time.monotonic() + min(max(left, 0), ENDED_GRACE_SECONDS)
                while not holds(self.text()) and not self.closed and time.monotonic() < grace:
                    self.pump(grace - time.monotonic())
                self.drain()
                if holds(self.text()):
                    break
            if left <= 0 or self.closed or ended:
                why = ("timed out after %.0f s" % seconds if left <= 0 else
                       "the line closed" if self.closed else
                       "%s ended with code %s" % (ended[0].name, ended[0].poll()))
                fail("%s never saw %s (%s); screen:\n%s%s"
                     % (what or "the caller", description, why, self.dump(),
                        "".join(p.diagnostics() for p in self.watched)))
            self.pump(min(left, 0.2))

    def row(self, number):
        return self.lines()[number - 1]


class PtyTerminal(Terminal):
    """A pseudo-terminal pair of 80 x 25 of its own: a program runs on the slave side, the
    master side is the screen. A caller's line (utf8=False) carries bytes unchanged, as a
    board's line does; a sysop's terminal (utf8=True) stays cooked, as a sysop's is, for
    curses to set up and for the shell. Neither answers terminal queries."""

    def __init__(self, utf8=False):
        self.master, self.slave = pty.openpty()
        set_window_size(self.slave)
        if not utf8:
            attributes = termios.tcgetattr(self.slave)
            attributes[3] &= ~(termios.ECHO | termios.ICANON | termios.ISIG)
            attributes[1] &= ~termios.OPOST
            attributes[0] &= ~(termios.ICRNL | termios.IXON)
            termios.tcsetattr(self.slave, termios.TCSANOW, attributes)
        super().__init__(self.master, utf8=utf8, answers=False)

    def close(self):
        for descriptor in (self.master, self.slave):
            try:
                os.close(descriptor)
            except OSError:
                pass


# ---------------------------------------------------------------------------------------------
# Processes.

class Process:
    """A started program that is always ended: kill() is safe to call more than once. Its
    standard error goes to log_path, or where the stderr option says when log_path is None."""

    def __init__(self, name, argv, log_path, **options):
        self.name = name
        self.log_path = log_path
        self._log = open(log_path, "wb") if log_path else None
        if self._log:
            options["stderr"] = self._log
        options.setdefault("start_new_session", True)
        self.popen = subprocess.Popen(argv, **options)

    def poll(self):
        return self.popen.poll()

    def diagnostics(self):
        if not self._log:
            return ""
        self._log.flush()
        with open(self.log_path, "rb") as log:
            text = log.read().decode(errors="replace").strip()
        return "\n%s stderr: %s" % (self.name, text) if text else ""

    def kill(self):
        if self.popen.poll() is None:
            try:
                os.killpg(self.popen.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.popen.wait()
        if self._log:
            self._log.close()

    def wait_exit(self, terminal=None, seconds=WAIT_SECONDS):
        """Keeps the terminal's screen fed (if there is one) until the program ends; returns
        its exit code."""
        deadline = time.monotonic() + seconds
        while self.popen.poll() is None:
            left = deadline - time.monotonic()
            if left <= 0:
                fail("%s did not end within %.0f s; screen:\n%s%s"
                     % (self.name, seconds, terminal.dump() if terminal else "(none)",
                        self.diagnostics()))
            if terminal is None or not terminal.pump(min(left, 0.2)):
                try:
                    self.popen.wait(timeout=max(left, 0.01))
                except subprocess.TimeoutExpired:
                    pass
        # What the program wrote just before it ended still counts.
        if terminal is not None:
            terminal.drain()
        return self.popen.returncode

    def expect_clean_exit(self, terminal, seconds=WAIT_SECONDS):
        """Waits as wait_exit does and fails unless the program ended with code 0."""
        code = self.wait_exit(terminal, seconds)
        if code != 0:
            fail("%s ended with code %d%s" % (self.name, code, self.diagnostics()))


# ---------------------------------------------------------------------------------------------
# The system log.

# Run by /bin/sh inside a private mount namespace (unshare --mount): a /dev of the program's
# own, holding the usual device nodes of the real /dev and, as "log", the test's datagram
# socket; then the program. syslog(3) writes to /dev/log, so everything the program logs
# reaches the test and nothing reaches the machine's journal; the real /dev is not touched.
_PRIVATE_DEV_LOG = r"""
set -e
socket=$1; scratch=$2; shift 2
new=$scratch/dev
mkdir -p "$new"
mount -t tmpfs -o mode=755 trivolant-test-dev "$new"
for name in null zero full random urandom tty pts shm fd stdin stdout stderr; do
  old=/dev/$name
  if [ -L "$old" ]; then cp -P "$old" "$new/$name"
  elif [ -d "$old" ]; then mkdir "$new/$name"; mount --rbind "$old" "$new/$name"
  elif [ -e "$old" ]; then touch "$new/$name"; mount --bind "$old" "$new/$name"
  fi
done
ln -s pts/ptmx "$new/ptmx"
touch "$new/log"
mount --bind "$socket" "$new/log"
mount --move "$new" /dev
exec "$@"
"""

# syslog(3)'s line as it arrives on /dev/log: <priority>timestamp identity[pid]: text
_SYSLOG_LINE = re.compile(r"<(\d+)>(\w{3} [ \d]\d \d\d:\d\d:\d\d) ([^\[:]+)(?:\[(\d+)\])?: (.*)", re.S)
SEVERITIES = {3: "err", 4: "warning", 5: "notice", 6: "info"}
FACILITY_USER = 1


class LogLine:
    def __init__(self, priority, identity, pid, text):
        self.facility, self.severity = divmod(priority, 8)
        self.identity = identity
        self.pid = int(pid) if pid else None
        self.text = text

    def __repr__(self):
        return "%s[%s] %s.%s: %s" % (self.identity, self.pid, self.facility,
                                     SEVERITIES.get(self.severity, self.severity), self.text)


class SystemLog:
    """A stand-in for the system journal: what programs started through command() send to
    syslog(3) arrives on a datagram socket of the test's. The programs run in a private mount
    namespace (unshare --mount, as root; with a user namespace of its own otherwise) whose
    /dev/log is that socket."""

    def __init__(self):
        self._directory = tempfile.TemporaryDirectory(prefix="trivolant-syslog-")
        self.path = os.path.join(self._directory.name, "log.socket")
        self._socket = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self._socket.bind(self.path)
        self._socket.setblocking(False)
        self._lines = []
        namespace = ["--mount"] if os.geteuid() == 0 else ["--user", "--map-root-user", "--mount"]
        self._prefix = ["unshare", *namespace, "--propagation", "private", "/bin/sh", "-c",
                        _PRIVATE_DEV_LOG, "sh", self.path, self._directory.name]

    def command(self, argv):
        """argv run with this log as its /dev/log."""
        return [*self._prefix, *argv]

    def lines(self):
        """Every line that has arrived so far, in order (LogLine)."""
        while True:
            try:
                data = self._socket.recv(65536)
            except BlockingIOError:
                return list(self._lines)
            match = _SYSLOG_LINE.fullmatch(data.decode("utf-8", "replace").rstrip("\n"))
            if not match:
                fail("not a syslog line: %r" % data)
            priority, _, identity, pid, text = match.groups()
            self._lines.append(LogLine(int(priority), identity, pid, text))

    def texts(self):
        return [line.text for line in self.lines()]

    def dump(self):
        return "\n".join("  %r" % line for line in self.lines()) or "  (nothing)"

    def expect(self, fragment, severity="err", identity="trivolant", pid=None):
        """The one line of identity that holds fragment; fails unless there is exactly one, from
        the user facility, with this severity (and pid, when given)."""
        found = [line for line in self.lines() if fragment in line.text and line.identity == identity]
        if len(found) != 1:
            fail("the system log holds %d lines of %s with %r:\n%s"
                 % (len(found), identity, fragment, self.dump()))
        line = found[0]
        if (line.facility != FACILITY_USER or SEVERITIES.get(line.severity) != severity
                or (pid is not None and line.pid != pid)):
            fail("the system log's line is %r, expected user.%s from %s[%s]"
                 % (line, severity, identity, pid))
        return line

    def close(self):
        self._socket.close()
        self._directory.cleanup()


def door_environment(**extra):
    environment = dict(os.environ)
    for name in ("TRIVOLANT_CONSOLE", "TRIVOLANT_KEY", "TRIVOLANT_COM1"):
        environment.pop(name, None)
    environment.setdefault("TERM", "xterm")
    if not any(environment.get(name) for name in ("LC_ALL", "LC_CTYPE", "LANG")):
        environment["LANG"] = "C.UTF-8"  # the sysop's terminals here take UTF-8
    environment.update(extra)
    return environment


def start_door(board, arguments, stdin, stdout, environment=None, pass_fds=(), system_log=None,
               cwd=None, **options):
    """build/trivolant in the board's directory (or cwd); with system_log (a SystemLog) its
    syslog lines go there."""
    if not os.access(DOOR, os.X_OK):
        fail(DOOR + " is not built")
    argv = [DOOR, *arguments]
    if system_log is not None:
        argv = system_log.command(argv)
    return Process("trivolant", argv, os.path.join(board.path, "door-stderr.txt"),
                   cwd=cwd or board.path, env=environment or door_environment(), stdin=stdin,
                   stdout=stdout, pass_fds=pass_fds, **options)


def open_pty():
    master, slave = pty.openpty()
    set_window_size(slave)
    return master, slave


# ---------------------------------------------------------------------------------------------
# The call from the caller's side.

def centred_column(text):
    """The column where the door starts a centred text on the 80-column line."""
    blanks = 80 - len(text)
    return 1 if blanks < 2 else blanks // 2


def check_main_menu(terminal, echo):
    """The main menu stands on the screen as the sample configuration lays it out, the typed
    choice shows after the prompt exactly once, every other row is blank, and the screen holds
    nothing but plain text (no stray bytes of a line protocol, no second writer on the line)."""
    problems = []
    expected = {6: (centred_column("Trivolant Main Menu"), "Trivolant Main Menu")}
    for row, column, text in MAIN_MENU:
        expected[row] = (column, text)
    column, text = expected[PROMPT_ROW]
    expected[PROMPT_ROW] = (column, text + " " * (ECHO_COLUMN - column - len(text)) + echo)
    for number, line in enumerate(terminal.lines(), 1):
        column, text = expected.get(number, (1, ""))
        if line.rstrip() != " " * (column - 1) + text:
            problems.append("row %d is %r, expected %r at column %d"
                            % (number, line.rstrip(), text, column))
        stray = [ch for ch in line if not " " <= ch <= "~"]
        if stray:
            problems.append("row %d holds stray characters %r" % (number, "".join(stray)))
    if problems:
        fail("main menu not as expected:\n  " + "\n  ".join(problems)
             + "\nscreen:\n" + terminal.dump())


def new_caller_to_menu(terminal, enter="\r"):
    """The sex question of a new player, the title screen's any key, up to the menu's prompt."""
    terminal.wait_for("Are you Male or Female (M/F)")
    terminal.type("m" + enter)
    terminal.wait_for("Press any key to continue")
    if terminal.shows("Trivolant Main Menu"):
        fail("the menu showed before a key was pressed:\n" + terminal.dump())
    terminal.type("x")
    terminal.wait_for("Trivolant Main Menu")
    terminal.wait_for("What is your Choice  ->")


def new_caller_quits_at_the_menu(door, terminal):
    """Whatever the door makes of the call, a new caller answers the sex question and the
    title screen and quits at the menu, until the door ends; its exit code and the prompts that
    were answered."""
    answered = set()
    deadline = time.monotonic() + WAIT_SECONDS
    while door.poll() is None and time.monotonic() < deadline:
        for prompt, key in (("Are you Male or Female", "m\r"), ("Press any key to continue", "x"),
                            ("What is your Choice", "q\r")):
            if prompt not in answered and terminal.shows(prompt):
                answered.add(prompt)
                terminal.type(key)
        terminal.pump(0.2)
    return door.wait_exit(terminal), answered


def play_to_menu_and_quit(terminal, enter="\r"):
    """A new caller up to the menu (new_caller_to_menu); then Q."""
    new_caller_to_menu(terminal, enter)
    # The choice is echoed on the prompt row from column 46.
    terminal.type("q")
    deadline = time.monotonic() + WAIT_SECONDS
    while not terminal.row(PROMPT_ROW)[ECHO_COLUMN - 1:].strip():
        if time.monotonic() > deadline or terminal.closed:
            fail("the choice was not echoed:\n" + terminal.dump())
        terminal.pump(0.2)
    terminal.drain()
    check_main_menu(terminal, "q")
    terminal.type(enter)
    terminal.wait_for("Trivolant - Version 8.16")


class Cleanup:
    """Runs the registered undo steps in reverse order, whatever happened."""

    def __init__(self):
        self.steps = []

    def add(self, step):
        self.steps.append(step)

    def close_fd(self, descriptor):
        def close():
            try:
                os.close(descriptor)
            except OSError:
                pass
        self.add(close)

    def pty(self):
        """A pseudo-terminal pair (open_pty) whose two ends are closed with the rest."""
        master, slave = open_pty()
        self.close_fd(master)
        self.close_fd(slave)
        return master, slave

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        for step in reversed(self.steps):
            try:
                step()
            except Exception as error:  # keep undoing the rest
                print("cleanup: %s" % error, file=sys.stderr)
        return False


def run_cases(cases):
    """Runs (name, function) pairs; prints each result and a summary; exits non-zero on failure."""
    passed = failed = 0
    for name, case in cases:
        started = time.monotonic()
        try:
            case()
        except Exception as error:  # report every case, then fail the script
            failed += 1
            kind = "" if isinstance(error, Failure) else type(error).__name__ + ": "
            print("FAIL %s (%.1f s): %s%s" % (name, time.monotonic() - started, kind, error))
        else:
            passed += 1
            print("ok   %s (%.1f s)" % (name, time.monotonic() - started))
    print("%d passed, %d failed" % (passed, failed))
    sys.exit(1 if failed else 0)
