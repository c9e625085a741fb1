#!/usr/bin/env python3
"""A Trivolant league of two member boards and a hub on loopback, carried by Debian's binkd.

Each board has its own directories, FTN address and session password; the hub's binkd listens
on a port picked at run time, and the members poll it with binkd's one-shot poll (binkd -p -P),
which ends when the session is done; each member's binkd installs what the hub sent through its
exec hook, as docs/league.md sets it up. Real doors play on both boards over pseudo-terminals;
`trivolant-league send` and a poll carry the packets, the hub merges, a second poll brings the
league file back, and both boards show the same league: bulletins, web page and the menu's view
of a caller. Then a round with one board offline, a tampered packet, a packet that claims the
other board's rows, a replayed old packet and a session with a wrong password; and the offline
board catching up."""
import hashlib
import hmac
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
try:
    import pyte  # noqa: F401
except ImportError:
    print("pyte is not installed (Debian package python3-pyte): league test skipped")
    sys.exit(0)
import door_harness as h  # noqa: E402
import game_nodes as g  # noqa: E402

LEAGUE_TOOL = os.path.join(h.BUILD, "trivolant-league")
BINKD = shutil.which("binkd") or "/usr/sbin/binkd"
LEAGUE = "Loopback Trivia League"
HUB = "2:250/1"
WAIT_SECONDS = 30.0  # the longest a mailer's file may take to arrive


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class PortTaken(Exception):
    """Another program bound the port between free_port() and the hub's binkd."""


def wait_for(holds, what, seconds=WAIT_SECONDS):
    """A bounded poll for something an outside process (the mailer) brings about."""
    deadline = time.monotonic() + seconds
    while not holds():
        if time.monotonic() > deadline:
            h.fail("timed out waiting for " + what)
        time.sleep(0.05)


def league(config, command, env=None, expect=0, system_log=None):
    """Runs trivolant-league CONFIG COMMAND (with system_log as its system log); checks its
    exit status; returns the run."""
    environment = dict(os.environ)
    environment.update(env or {})
    argv = [LEAGUE_TOOL, config, command]
    done = subprocess.run(system_log.command(argv) if system_log else argv, capture_output=True,
                          env=environment, timeout=60)
    if done.returncode != expect:
        h.fail("trivolant-league %s %s ended with %d (expected %d):\n%s%s"
               % (config, command, done.returncode, expect, done.stdout.decode(errors="replace"),
                  done.stderr.decode(errors="replace")))
    return done


def binkd_config(root, address, sysname, inbound_hook=None, port=None, nodes=()):
    """A binkd configuration as docs/league.md gives it, with the paths of this scratch board."""
    lines = [
        "domain fidonet %s/outb 2" % root,
        "address %s@fidonet" % address,
        'sysname "%s"' % sysname,
        'sysop "Test Sysop"',
        'location "Loopback"',
        "nodeinfo 115200,TCP,BINKP",
        "log %s/binkd.log" % root,
        "loglevel 4",
        "inbound %s/inbound" % root,
        "inbound-nonsecure %s/inbound-insecure" % root,
        "temp-inbound %s/inbound-temp" % root,
        "kill-dup-partial-files",
    ]
    if port:
        lines += ["iport %d" % port, "listen 127.0.0.1"]
    for node in nodes:
        lines.append("node " + node)
    if inbound_hook:
        lines.append(inbound_hook)
    for name in ("outb", "inbound", "inbound-insecure", "inbound-temp"):
        os.makedirs(os.path.join(root, name), exist_ok=True)
    path = os.path.join(root, "binkd.cfg")
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")
    return path


class MemberBoard:
    """A board that plays the game and is a member of the league: its play directory (a
    game_nodes board with its trivia.cfg and league.cfg), its mailer's directories and binkd."""

    def __init__(self, root, address, bbs_name, points, key, password, hub_port):
        self.address = address
        self.key = key
        self.password = password
        self.game = g.GameBoard(points=points)
        self.path = self.game.path
        with open(self.game.file("trivia.cfg"), "wb") as out:
            lines = ["DOOR.SYS", bbs_name, "The", "Sysop"] + self.game.items
            out.write("".join(line + "\r\n" for line in lines).encode("cp437"))
        self.mail = os.path.join(root, address.replace(":", "-").replace("/", "-"))
        self.web = os.path.join(self.mail, "web")
        os.makedirs(self.web)
        self.config = self.game.file("league.cfg")
        with open(self.config, "w") as out:
            out.write("# %s in the league\n" % bbs_name)
            out.write("league   %s\n" % LEAGUE)
            out.write("address  %s\nhub      %s\n" % (address, HUB))
            out.write("outbound %s/outb\ninbound  %s/inbound\n" % (self.mail, self.mail))
            out.write("files    %s/league\ngame     trivia.cfg\n" % self.mail)
            out.write("key      %s\n" % key)
        os.chmod(self.config, 0o600)
        hook = 'exec "%s %s receive" *.tll *.TLL' % (LEAGUE_TOOL, self.config)
        self.binkd = binkd_config(self.mail, address, bbs_name, inbound_hook=hook,
                                  nodes=["%s 127.0.0.1:%d %s" % (HUB, hub_port, password)])
        self.names = []

    def play(self, names, seed):
        """Real doors on pseudo-terminals, one caller after the other: each challenges and
        answers (the first of a new pyramid has nobody to challenge and is sent away)."""
        for offset, name in enumerate(names):
            g.run_nodes(self.game, [name], seed=seed + offset, win_chance=0.7)
        self.names = self.played()

    def played(self):
        """The players of the board's player file who have played: those the league counts."""
        data = self.game.read("PLAYERS.DAT")
        names = []
        for at in range(0, len(data) - len(data) % 81, 81):
            record = g.decode_record(data[at:at + 81])
            if record["first"] == g.EMPTY_NAME:
                break
            if record["played"] != "000000":
                names.append(record["full"])
        return names

    def send(self):
        return league(self.config, "send")

    def poll(self, env=None):
        """One binkd session with the hub (its exec hook runs receive before binkd ends)."""
        environment = dict(os.environ)
        environment["TRIVOLANT_WEB_DIR"] = self.web
        environment.update(env or {})
        done = subprocess.run([BINKD, "-p", "-P", HUB, self.binkd], capture_output=True,
                              env=environment, timeout=120)
        if done.returncode != 0:
            h.fail("binkd poll of %s ended with %d:\n%s" % (self.address, done.returncode,
                                                           self.log()))
        return done

    def log(self):
        try:
            return open(os.path.join(self.mail, "binkd.log"), errors="replace").read()
        except OSError:
            return ""

    def out_files(self):
        out = os.path.join(self.mail, "league", "out")
        return sorted(os.listdir(out)) if os.path.isdir(out) else []

    def bulletin(self, name):
        return open(os.path.join(self.path, name), "rb").read()

    def page(self):
        return open(os.path.join(self.web, "league.html"), "rb").read()

    def menu_view(self, name, number):
        """A caller at the door: the main menu offers the league, L shows it. Returns the
        league screen's rows and the menu's rows."""
        master, slave = h.open_pty()
        config = self.game.node_config(number, name)
        environment = h.door_environment(TRIVOLANT_COM1=os.ttyname(slave))
        door = h.Process("trivolant", [h.DOOR, config], self.game.file("menu-stderr.txt"),
                         cwd=self.path, env=environment, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL)
        try:
            caller = h.Terminal(master)
            caller.watched.append(door)
            caller.wait_for("Press any key to continue")
            caller.type("x")
            caller.wait_for("to Continue")  # played today: the pyramid and the day's message
            caller.type("\r")
            caller.wait_for("What is your Choice")
            menu = caller.lines()
            caller.type("l\r")
            caller.wait_for(LEAGUE)
            caller.wait_for("to Continue")
            shown = caller.lines()
            caller.type("\r")
            caller.wait_for("What is your Choice")
            caller.type("q\r")
            door.expect_clean_exit(caller)
            return shown, menu
        finally:
            door.kill()
            for descriptor in (master, slave):
                try:
                    os.close(descriptor)
                except OSError:
                    pass

    def cleanup(self):
        self.game.cleanup()


class Hub:
    """The league's hub: no game of its own, its mailer listening on a loopback port."""

    def __init__(self, root, port, members):
        self.root = os.path.join(root, "hub")
        os.makedirs(self.root)
        self.config = os.path.join(self.root, "league.cfg")
        with open(self.config, "w") as out:
            out.write("league   %s\naddress  %s\n" % (LEAGUE, HUB))
            out.write("outbound %s/outb\ninbound  %s/inbound\nfiles    %s/league\n"
                      % (self.root, self.root, self.root))
            for member in members:
                out.write("member   %s %s\n" % (member.address, member.key))
        os.chmod(self.config, 0o600)
        self.binkd = binkd_config(self.root, HUB, "League Hub", port=port,
                                  nodes=["%s - %s" % (m.address, m.password) for m in members])
        self.port = port
        self.process = None

    def start(self):
        self.process = subprocess.Popen([BINKD, "-s", self.binkd], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def listening():
            if self.process.poll() is not None:
                if "Address already in use" in self.log():
                    raise PortTaken()
                h.fail("the hub's binkd ended with %s:\n%s" % (self.process.poll(), self.log()))
            with socket.socket() as probe:
                return probe.connect_ex(("127.0.0.1", self.port)) == 0
        wait_for(listening, "the hub's binkd to listen")

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def log(self):
        try:
            return open(os.path.join(self.root, "binkd.log"), errors="replace").read()
        except OSError:
            return ""

    def inbound(self, suffix=".tlp"):
        return sorted(name for name in os.listdir(os.path.join(self.root, "inbound"))
                      if suffix in name)

    def refused(self):
        folder = os.path.join(self.root, "league", "refused")
        return sorted(os.listdir(folder)) if os.path.isdir(folder) else []

    def merge(self, expect=0, system_log=None):
        return league(self.config, "merge", expect=expect, system_log=system_log)


def sign(body, key):
    return body + b"sha256 " + hashlib.sha256(body).hexdigest().encode() + b"\nhmac-sha256 " + \
        hmac.new(key.encode(), body, hashlib.sha256).hexdigest().encode() + b"\n"


def body_of(packet):
    return packet[:packet.rindex(b"sha256 ", 0, packet.rindex(b"hmac-sha256"))]


def attach(board, path):
    """Puts a file into the board's outbound for the hub as send does (a line of its own)."""
    flow = os.path.join(board.mail, "outb", "00fa0001.flo")
    with open(flow, "a") as out:
        out.write("^%s\n" % path)


def league_rows(lines):
    """The rows of the league's two tables as the caller's screen shows them."""
    start = next(i for i, line in enumerate(lines) if LEAGUE in line)
    return [line.rstrip() for line in lines[start:] if line.strip() and "to Continue" not in line]


def check_same_league(a, b, players, boards):
    """Both boards hold the same league: bulletins, page, and what each one's caller sees."""
    for name in ("league.txt", "league.ans"):
        if a.bulletin(name) != b.bulletin(name):
            h.fail("%s differs between the boards:\n%s\n---\n%s"
                   % (name, a.bulletin(name).decode("cp437"), b.bulletin(name).decode("cp437")))
    text = a.bulletin("league.txt").decode("cp437")
    if "\x1b" in text:
        h.fail("the plain bulletin holds escape sequences")
    for name in players:
        if name not in text:
            h.fail("%s is missing from the league:\n%s" % (name, text))
    for board in boards:
        if board not in text:
            h.fail("board %s is missing from the league:\n%s" % (board, text))
    if a.page() != b.page():
        h.fail("league.html differs between the boards")
    page = a.page().decode()
    for name in players:
        if "<td class=\"name\">%s</td>" % name not in page:
            h.fail("%s is missing from league.html" % name)
    return text


def boards_and_hub():
    """The two member boards and the hub, the hub's mailer listening. A port that another
    program took after free_port() chose it (tests run side by side) means new boards on
    another port."""
    for _ in range(5):
        root = tempfile.mkdtemp(prefix="trivolant-league-e2e-")
        port = free_port()
        a = MemberBoard(root, "2:250/10", "Lakeside BBS", False, "lakeside-key-0123456789",
                        "pwLake", port)
        b = MemberBoard(root, "2:250/20", "Hilltop Points BBS", True, "hilltop-key-9876543210",
                        "pwHill", port)
        hub = Hub(root, port, [a, b])
        try:
            hub.start()
            return root, port, a, b, hub
        except PortTaken:
            hub.stop()
            for board in (a, b):
                board.cleanup()
            shutil.rmtree(root, ignore_errors=True)
    h.fail("no free loopback port for the hub's binkd after five tries")


def league_round_trip():
    root, port, a, b, hub = boards_and_hub()
    try:
        # Round 1: callers play on both boards; both send; the hub merges; both receive.
        a.play(["ALICE ANDERS", "ARNE AXEL", "ANNA AHO"], seed=3)
        b.play(["BERTA BLOM", "BO BERG", "BRITT BORG"], seed=5)
        if len(a.names) < 2 or len(b.names) < 2:
            h.fail("too few plays: %s %s" % (a.names, b.names))
        a.send()
        b.send()
        kept_packet = os.path.join(root, "old-packet.tlp")
        shutil.copyfile(os.path.join(a.mail, "league", "out", a.out_files()[0]), kept_packet)
        a.poll()
        b.poll()
        wait_for(lambda: len(hub.inbound()) == 2, "both packets at the hub")
        if a.out_files() or b.out_files():
            h.fail("the mailer left sent packets behind: %s %s" % (a.out_files(), b.out_files()))
        merged = hub.merge().stdout.decode()
        if "2 new packets, 2 boards, %d players" % (len(a.names) + len(b.names)) not in merged:
            h.fail("the merge did not take both packets:\n" + merged)
        a.poll()
        b.poll()
        for board in (a, b):
            wait_for(lambda: os.path.exists(board.game.file("league.txt")),
                     "the league installed on %s (its binkd log:\n%s)" % (board.address, board.log()))
        players = a.names + b.names
        check_same_league(a, b, players, ["Lakeside BBS", "Hilltop Points BBS"])
        shown_a, menu = a.menu_view(a.names[0], 7)
        shown_b, _ = b.menu_view(b.names[0], 7)
        if not any("(L) - View the League Standings" in line for line in menu):
            h.fail("the menu does not offer the league:\n" + "\n".join(menu))
        if league_rows(shown_a) != league_rows(shown_b):
            h.fail("the callers of the two boards see different leagues:\n%s\n---\n%s"
                   % ("\n".join(shown_a), "\n".join(shown_b)))
        for name in players:
            if not any(name in line for line in shown_a):
                h.fail("the caller does not see %s:\n%s" % (name, "\n".join(shown_a)))
        first = a.bulletin("league.txt").decode("cp437")
        b_rows = [line for line in first.splitlines() if "Hilltop Points BBS" in line and "2:250/20" in line]

        # Round 2: B is offline. A has a new player and sends; A's mailer also carries a
        # replay of its old packet, a torn and a tampered copy of its new one, and a packet signed with
        # A's key that claims B's rows. Then someone with A's address but a wrong session
        # password calls the hub.
        a.play(["AGDA ALM"], seed=9)
        a.send()
        new_packet = os.path.join(a.mail, "league", "out", a.out_files()[0])
        replay = os.path.join(a.mail, "league", "out", "tvl-2-250-10-0-1.tlp")
        shutil.copyfile(kept_packet, replay)
        attach(a, replay)
        packet = open(new_packet, "rb").read()
        tampered = packet.replace(b"AGDA ALM", b"AGDA ALN")
        tampered = body_of(tampered) + b"sha256 " + hashlib.sha256(body_of(tampered)).hexdigest().encode() + \
            packet[packet.rindex(b"\nhmac-sha256"):]
        tampered_path = os.path.join(a.mail, "league", "out", "tvl-2-250-10-0-999999999991.tlp")
        open(tampered_path, "wb").write(tampered)
        attach(a, tampered_path)
        torn_path = os.path.join(a.mail, "league", "out", "tvl-2-250-10-0-999999999990.tlp")
        open(torn_path, "wb").write(packet[:len(packet) // 2])
        attach(a, torn_path)
        claim = body_of(packet).replace(b"board 2:250/10", b"board 2:250/20").replace(
            b"sequence ", b"sequence 9")
        claim_path = os.path.join(a.mail, "league", "out", "tvl-2-250-20-0-999999999992.tlp")
        open(claim_path, "wb").write(sign(claim, a.key))
        attach(a, claim_path)
        a.poll()
        wait_for(lambda: len(hub.inbound()) == 5, "A's five files at the hub")

        intruder_root = os.path.join(root, "intruder")
        intruder_cfg = binkd_config(intruder_root, "2:250/10", "Intruder",
                                    nodes=["%s 127.0.0.1:%d wrongPassword" % (HUB, port)])
        forged = os.path.join(intruder_root, "tvl-2-250-10-0-999999999993.tlp")
        open(forged, "wb").write(sign(body_of(packet).replace(b"AGDA ALM", b"EVE"), "guess-guess-guess-1"))
        with open(os.path.join(intruder_root, "outb", "00fa0001.flo"), "w") as out:
            out.write("%s\n" % forged)
        subprocess.run([BINKD, "-p", "-P", HUB, intruder_cfg], capture_output=True, timeout=120)
        if len(hub.inbound()) != 5 or os.listdir(os.path.join(hub.root, "inbound-insecure")):
            h.fail("a session with a wrong password delivered a file: %s" % hub.inbound())
        if "incorrect password" not in hub.log():
            h.fail("the hub did not refuse the wrong password:\n" + hub.log())

        journal = h.SystemLog()
        try:
            merged = hub.merge(expect=1, system_log=journal)
            # Each refusal is in the system journal, the replay as a notice; no key anywhere.
            for fragment, severity in (("torn or damaged", "err"),
                                       ("not signed with the key of 2:250/10", "err"),
                                       ("not signed with the key of 2:250/20", "err"),
                                       ("an older or repeated packet of 2:250/10", "notice")):
                journal.expect(fragment, severity=severity, identity="trivolant-league")
            for line in journal.texts():
                if a.key in line or b.key in line:
                    h.fail("the system log shows a key: " + line)
        finally:
            journal.close()
        said = merged.stdout.decode() + merged.stderr.decode()
        for expected in ("an older or repeated packet of 2:250/10", "torn or damaged",
                         "not signed with the key of 2:250/10", "not signed with the key of 2:250/20", "1 new packets, 2 boards, %d players" % (len(a.names) + len(b.names))):
            if expected not in said:
                h.fail("the merge did not say %r:\n%s" % (expected, said))
        for key in (a.key, b.key):
            if key in said:
                h.fail("the merge showed a key:\n" + said)
        if len(hub.refused()) != 4 or hub.inbound():
            h.fail("the refused files are not kept apart: refused %s, inbound %s"
                   % (hub.refused(), hub.inbound()))
        a.poll()
        wait_for(lambda: "AGDA ALM" in a.bulletin("league.txt").decode("cp437"), "round 2 on A")
        second = a.bulletin("league.txt").decode("cp437")
        if "EVE" in second or "AGDA ALN" in second:
            h.fail("a refused packet changed the league:\n" + second)
        # B missed the round: its rows stand as they were, with their date.
        for row in b_rows:
            if row not in second:
                h.fail("board B's row %r changed while it was offline:\n%s" % (row, second))
        for name in b.names:
            if name not in second:
                h.fail("%s of the offline board left the league:\n%s" % (name, second))

        # B comes back: it receives the league it missed, and both show it again.
        b.poll()
        wait_for(lambda: "AGDA ALM" in b.bulletin("league.txt").decode("cp437"), "round 2 on B")
        check_same_league(a, b, a.names + b.names, ["Lakeside BBS", "Hilltop Points BBS"])
    finally:
        hub.stop()
        for board in (a, b):
            board.cleanup()
        shutil.rmtree(root, ignore_errors=True)


def usage_and_section_faults():
    """The program's answers before any league work: usage, a faulty section, a readable key."""
    directory = tempfile.mkdtemp(prefix="trivolant-league-e2e-")
    try:
        for arguments, code in ((["--help"], 0), (["--version"], 0), ([], 2), (["x.cfg"], 2),
                                (["x.cfg", "play"], 2), (["x.cfg", "send", "more"], 2)):
            done = subprocess.run([LEAGUE_TOOL] + arguments, capture_output=True, timeout=30)
            if done.returncode != code:
                h.fail("%s: exit %d, expected %d" % (arguments, done.returncode, code))
        section = os.path.join(directory, "league.cfg")
        with open(section, "w") as out:
            out.write("league L\naddress 2:250/10\nhub 2:250/1\noutbound o\ninbound i\n"
                      "files f\nkey short-secret\n")
        done = subprocess.run([LEAGUE_TOOL, section, "send"], capture_output=True, timeout=30)
        error = done.stderr.decode()
        if done.returncode != 1 or "trivolant-league: %s:7: the key is shorter" % section not in error:
            h.fail("a short key: exit %d, %r" % (done.returncode, error))
        if "short-secret" in error:
            h.fail("the key was shown: " + error)
        with open(section, "w") as out:
            out.write("league L\naddress 2:250/10\nhub 2:250/1\noutbound o\ninbound i\n"
                      "files f\nkey long-enough-secret-123\n")
        os.chmod(section, 0o644)
        done = subprocess.run([LEAGUE_TOOL, section, "receive"], capture_output=True, timeout=30)
        error = done.stderr.decode()
        if done.returncode != 0 or "others may read it" not in error or "long-enough" in error:
            h.fail("a section readable by others: exit %d, %r" % (done.returncode, error))
    finally:
        shutil.rmtree(directory, ignore_errors=True)


if __name__ == "__main__":
    for program in (LEAGUE_TOOL, h.DOOR):
        if not os.access(program, os.X_OK):
            h.fail(program + " is not built")
    if not os.access(BINKD, os.X_OK):
        h.fail("binkd is not installed (Debian package binkd; scripts/setup.sh installs it)")
    h.run_cases([("usage and faults of the league section", usage_and_section_faults),
                 ("a league of two boards and a hub over binkd", league_round_trip)])
