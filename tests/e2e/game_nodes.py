"""Many real doors playing at once on one game directory, and the check of every shared file after.

Each node is a door on a DOOR.SYS call with COM1 on its own pseudo-terminal, all started from
one board directory (the game's files shared, each node's drop file in a directory of its own).
One select loop feeds every caller's screen and moves each caller's script on when the text it
waits for shows; nothing waits by the clock. After the last door has ended, check_board()
reads the player file, the counter, the log and the standings and counts what went wrong.
"""
import collections
import os
import random
import re
import select
import struct
import subprocess
import time

import door_harness as h

EMPTY_NAME = "X" * 15
FULL_BLOCK = "\u2588"  # code page 437 byte 0xDB as the standings file holds it (decoded)
STALL_SECONDS = 60.0   # a node that shows nothing new for this long has hung


def door_sys(name, minutes=60):
    lines = ["COM1:", "38400", "8", "1", "38400", "Y", "N", "N", "N", name, "SPRINGFIELD",
             "555-1234", "555-4321", "SECRET", "100", "12", "03-13-95", "3600", str(minutes), "GR",
             "24", "N", "1", "1", "12-31-99", "7", "Z", "0", "0", "0", "0", "01-01-70", "C:\\BBS",
             "C:\\BBS", "SYSOP", "", "00:00", "Y", "Y", "Y", "7", "0", "03-13-95", "21:00",
             "20:00", "0", "0", "0", "0", "", "0", "0"]
    return "".join(line + "\r\n" for line in lines).encode("cp437")


def player_record(number, first, last, full, place, points=0, sex="M", played="000000"):
    text = lambda value, width: value.encode("cp437").ljust(width)[:width]
    return (struct.pack("<h", number) + text(first, 15) + text(last, 15) + text(full, 30) +
            text(played, 6) + struct.pack("<hhhhi", place, 0, 0, 0, points) + text(sex, 1))


def unused_record(number):
    return player_record(number, EMPTY_NAME, EMPTY_NAME, EMPTY_NAME, 0, 0, " ")


def decode_record(data):
    number, = struct.unpack("<h", data[0:2])
    place, challenged, lost, _, points = struct.unpack("<hhhhi", data[68:80])
    return {"id": number, "first": data[2:17].decode("cp437"), "last": data[17:32].decode("cp437"),
            "full": data[32:62].decode("cp437").rstrip(), "played": data[62:68].decode("cp437"),
            "place": place, "challenged": challenged, "lost": lost, "points": points}


def caller_name(index):
    return "CALLER%d NODE%d" % (index + 1, index + 1)


class GameBoard:
    """The board directory: the sample game files, the question bank and the answers to it,
    and one configuration file and drop-file directory per node."""

    def __init__(self, points=False, hold=False, log=True):
        self.board = h.Board("DOOR.SYS", door_sys("NOBODY"))
        self.path = self.board.path
        items = h.game_items()
        items[8] = "Y" if points else "N"     # item 9: the points game
        items[6] = "Y" if log else "N"        # item 7: the log
        items[12] = "Y" if hold else "N"      # item 13: hold the question
        items[11] = "N"                       # item 12: no answer offer
        items[16] = "N"                       # item 17: no deduction per miss
        self.items = items
        self.points = points
        self.answers = {}
        source = h.find_in_data("questions.txt")
        lines = (open(source, encoding="cp437").read().splitlines() if source
                 else h.FALLBACK_QUESTIONS)
        for line in lines:
            if "," in line:
                question, answer = line.rsplit(",", 1)
                question = question.strip().strip('"')  # a quoted question may hold commas
                self.answers[question.upper()] = answer.strip().upper()
        self.question_count = len(self.answers)

    def file(self, name):
        return os.path.join(self.path, name)

    def find(self, name):
        """A file of the board by name, ignoring case as the door's lookup does."""
        for entry in os.listdir(self.path):
            if entry.upper() == name.upper():
                return os.path.join(self.path, entry)
        return None

    def read(self, name):
        found = self.find(name)
        if not found:
            return b""
        with open(found, "rb") as data:
            return data.read()

    def node_config(self, number, name):
        directory = self.file("node%d" % number)
        os.makedirs(directory, exist_ok=True)
        with open(os.path.join(directory, "DOOR.SYS"), "wb") as out:
            out.write(door_sys(name))
        config = "node%d.cfg" % number
        framework = ["node%d/DOOR.SYS" % number, "Load Test BBS", "The", "Sysop"]
        with open(self.file(config), "wb") as out:
            out.write("".join(line + "\r\n" for line in framework + self.items).encode("cp437"))
        return config

    def write_players(self, names, total=500, points=None):
        """Existing players: record k is names[k-1] at place k, last played long ago."""
        data = b""
        for k, name in enumerate(names, 1):
            first, last = name.split(" ", 1)
            data += player_record(k, first, last, name, k, points[k - 1] if points else 0)
        for k in range(len(names) + 1, total + 1):
            data += unused_record(k)
        with open(self.file("PLAYERS.DAT"), "wb") as out:
            out.write(data)

    def cleanup(self):
        self.board.cleanup()


class Node:
    """One caller's door and the script the caller plays."""

    def __init__(self, board, number, name, rng, win_chance):
        self.board = board
        self.number = number
        self.name = name
        self.rng = rng
        self.win_chance = win_chance
        self.master, self.slave = h.open_pty()
        config = board.node_config(number, name)
        environment = h.door_environment(TRIVOLANT_COM1=os.ttyname(self.slave))
        self.door = h.Process("trivolant node %d" % number, [h.DOOR, config],
                              board.file("node%d-stderr.txt" % number), cwd=board.path,
                              env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        self.terminal = h.Terminal(self.master)
        self.outcome = {"question": None, "challenged": None, "won": None, "stake": 0,
                        "place1": False, "played": False}
        self.script = self.play()
        self.waiting = next(self.script)
        self.last_progress = time.monotonic()
        self.exit_code = None

    # The caller's script: yields the texts it waits for (any of them); gets back the index of
    # the one that showed (None for the door's end).
    def play(self):
        t = self.terminal
        shown = yield ["Are you Male or Female", "Press any key to continue"]
        if shown == 0:
            t.type("m\r")
            yield ["Press any key to continue"]
        t.type("x")
        yield ["What is your Choice"]
        t.type("\r")
        shown = yield ["Enter the number that you wish to challenge", "There is no one to challenge",
                       "had your chance to play today"]
        if shown == 2:
            yield ["to Continue"]
            t.type("\r")
            yield from self.quit()
            return
        if shown == 1:
            self.outcome["place1"] = True
            if not t.shows("But you still may win"):
                yield ["to Continue"]
                t.type("\r")
                yield None  # turned away: the game ends
                return
            yield ["to Continue"]
            t.type("\r")
        else:
            listed = []
            for row in (19, 20, 21):
                listing = re.match(r"\s*(\d+) -", t.row(row))  # an empty place lists no name
                if listing:
                    listed.append(int(listing.group(1)))
            if not listed:
                h.fail("node %d: no candidates listed:\n%s" % (self.number, t.dump()))
            choice = self.rng.choice(listed)
            self.outcome["challenged"] = choice
            t.type("%d\r" % choice)
        yield ["G O O D   L U C K"]
        yield ["to Continue"]
        t.type("\r")
        yield ["Your Answer:"]
        question = t.row(3).strip().strip("\u2551\u2502").strip()  # inside the box's frame
        self.outcome["question"] = question
        self.outcome["played"] = True
        title = t.row(6)
        if "guess -" in title:
            self.outcome["stake"] = int(title.split("guess -", 1)[1].split("points")[0])
        answer = self.board.answers.get(question.upper())
        if answer is None:
            h.fail("node %d: question %r is not in the bank" % (self.number, question))
        win = self.rng.random() < self.win_chance
        self.outcome["won"] = win
        t.type((answer if win else "WRONG ANSWER") + "\r")
        if win:
            yield ["Congratulations"]
            yield ["to Continue"]
            t.type("\r")
        else:
            yield ["Would you like to try again?"]
            t.type("n\r")
            shown = yield ["has just earned another 500 points", "Please wait while I build",
                           "What is your Choice"]
            if shown == 0:
                yield ["to Continue"]
                t.type("\r")
        yield from self.quit()

    def quit(self):
        yield ["What is your Choice"]
        self.terminal.type("q\r")
        yield None

    def advance(self):
        """Moves the script on while what it waits for is on the screen."""
        while self.waiting is not None:
            for index, text in enumerate(self.waiting):
                if self.terminal.shows(text):
                    break
            else:
                return
            self.last_progress = time.monotonic()
            try:
                self.waiting = self.script.send(index)
            except StopIteration:
                self.waiting = None

    def finished(self):
        if self.exit_code is None and self.door.poll() is not None:
            self.terminal.drain()
            self.exit_code = self.door.poll()
        return self.exit_code is not None

    def close(self):
        self.door.kill()
        for descriptor in (self.master, self.slave):
            try:
                os.close(descriptor)
            except OSError:
                pass


def run_nodes(board, names, seed=1, win_chance=0.5):
    """Starts one door per name at once and plays every one through; returns the nodes and the
    wall time. Fails when a node hangs or ends with a code other than 0."""
    rng = random.Random(seed)
    nodes = []
    started = time.monotonic()
    try:
        for number, name in enumerate(names, 1):
            nodes.append(Node(board, number, name, random.Random(rng.random()), win_chance))
        while True:
            active = [node for node in nodes if not node.finished()]
            if not active:
                break
            ready, _, _ = select.select([node.master for node in active], [], [], 0.5)
            for node in active:
                if node.master in ready:
                    node.terminal.pump(0)
                node.advance()
                if time.monotonic() - node.last_progress > STALL_SECONDS:
                    h.fail("node %d hung waiting for %r:\n%s%s"
                           % (node.number, node.waiting, node.terminal.dump(),
                              node.door.diagnostics()))
        elapsed = time.monotonic() - started
        for node in nodes:
            if node.exit_code != 0 or node.waiting is not None:
                h.fail("node %d ended with code %s waiting for %r:\n%s%s"
                       % (node.number, node.exit_code, node.waiting, node.terminal.dump(),
                          node.door.diagnostics()))
        return nodes, elapsed
    finally:
        for node in nodes:
            node.close()


def centred(text):
    return " " * max(0, round((80 - len(text)) / 2)) + text


def place_label(record):
    if record is None:
        return FULL_BLOCK * 10
    name = record["last"] if record["last"].strip() else record["first"]
    if name == EMPTY_NAME:
        return FULL_BLOCK * 10
    name = name.strip()
    if len(name) < 10:
        name = " " * round((10 - len(name)) / 2) + name
    label = (name + "     ")[:10]
    return FULL_BLOCK * 10 if label == "X" * 10 else label


def check_board(board, nodes, start_counter=2, players_before=None):
    """Reads every shared file and counts what is wrong. Returns a dict of figures; the
    'problems' list names each fault found."""
    problems = []
    data = board.read("PLAYERS.DAT")
    records = []
    for at in range(0, len(data) - len(data) % 81, 81):
        record = decode_record(data[at:at + 81])
        if record["first"] == EMPTY_NAME:
            break
        records.append(record)
    by_name = collections.Counter(record["full"] for record in records)
    names = [node.name for node in nodes]
    duplicates = [name for name, count in by_name.items() if count > 1]
    missing = [name for name in names if by_name[name] == 0]
    if duplicates:
        problems.append("players recorded twice: %s" % duplicates)
    if missing:
        problems.append("players without a record: %s" % missing)
    wrong_ids = [k for k, record in enumerate(records, 1) if record["id"] != k]
    if wrong_ids:
        problems.append("records whose Id is not their number: %s" % wrong_ids)

    figures = {"players": len(records)}
    played = [node for node in nodes if node.outcome["played"]]
    challenges = [node for node in played if node.outcome["challenged"]]
    wins = [node for node in challenges if node.outcome["won"]]
    before_challenged = sum(r["challenged"] for r in players_before or [])
    before_lost = sum(r["lost"] for r in players_before or [])
    lost_updates = abs(sum(r["challenged"] for r in records) - before_challenged - len(challenges))
    lost_updates += abs(sum(r["lost"] for r in records) - before_lost - len(wins))
    stamped = [node.name for node in played
               if not any(r["full"] == node.name and r["played"] != "000000" for r in records)]
    lost_updates += len(stamped)
    if board.points:
        expected = sum(r["points"] for r in players_before or [])
        for node in played:
            if node.outcome["won"]:
                expected += node.outcome["stake"]
            elif node.outcome["challenged"]:
                expected += 500
        points_gap = sum(r["points"] for r in records) - expected
        figures["points_gap"] = points_gap
        if points_gap:
            lost_updates += 1
            problems.append("points total off by %d" % points_gap)
    figures["lost_updates"] = lost_updates
    if lost_updates:
        problems.append("%d lost updates (challenges %d, wins %d, unstamped %s)"
                        % (lost_updates, len(challenges), len(wins), stamped))

    # Places: one player on each, in the pyramid game.
    if not board.points:
        places = collections.Counter(r["place"] for r in records)
        shared = sum(1 for place, count in places.items() if count > 1)
        empty = sum(1 for place in range(1, min(28, len(records)) + 1) if places[place] == 0)
        figures["shared_places"] = shared
        figures["empty_places"] = empty
        if shared or empty or sorted(places) != list(range(1, len(records) + 1)):
            problems.append("places %d shared, %d empty: %s" % (shared, empty, sorted(places.items())))
        holder = {r["place"]: r for r in records}
        plain = board.read("PYRAMID.TXT").decode("cp437").split("\r\n")
        for row in range(1, 8):
            first = row * (row - 1) // 2 + 1
            labels = [place_label(holder.get(place)) for place in range(first, first + row)]
            at = 3 + 2 * (row - 1)  # after the clear, the title and an empty line
            line = plain[at] if len(plain) > at else ""
            if line != centred(" ".join(labels)):
                problems.append("standings row %d is %r, the player file says %r"
                                % (row, line, centred(" ".join(labels))))
    else:
        figures["shared_places"] = 0
        scores = board.read("SCORES.TXT").decode("cp437").split("\r\n")[3:]
        listed = [int(line[60:]) for line in scores if len(line) > 60]
        ranked = sorted((r["points"] for r in records[:300]), reverse=True)
        if listed != ranked:
            problems.append("points standings %s, the player file says %s" % (listed, ranked))

    # The question counter and the questions asked: each draw its own, none skipped.
    asked = collections.Counter(node.outcome["question"] for node in played)
    drawn = len(played) + sum(1 for node in nodes if node.outcome["place1"] and not node.outcome["played"])
    q = board.question_count
    figures["distinct_questions"] = len(asked)
    if max(asked.values(), default=0) - min(asked.values(), default=0) > 1 or (
            len(played) <= q and len(asked) != len(played)):
        problems.append("questions asked unevenly: %s" % dict(asked))
    counter = board.read("nextques.dat").decode("cp437").strip()
    k = (start_counter - 2 + len(played)) % q
    expected_counter = q + 2 if k == 0 and played else 2 + k
    if not board.items[12] == "Y" and counter != str(expected_counter):
        problems.append("counter %s after %d plays, expected %d" % (counter, len(played), expected_counter))
    figures["counter"] = counter
    figures["drawn"] = drawn

    # The log: every session's lines kept whole.
    if board.items[6] == "Y":
        log = board.read("trvl.log").decode("cp437").split("\r\n")
        sessions = sum(1 for line in log if line.startswith("User: ") and " into door on " in line)
        elected = sum(1 for line in log if line == "User elected to play")
        rules = sum(1 for line in log if line == "*" * 40)
        figures["log_sessions"] = "%d of %d" % (sessions, len(nodes))
        expected_elected = sum(1 for node in nodes if node.outcome["played"] or node.outcome["place1"])
        if sessions != len(nodes) or rules != 2 * len(nodes) or elected < len(played):
            problems.append("log kept %d of %d sessions, %d of %d rules, %d plays of %d"
                            % (sessions, len(nodes), rules, 2 * len(nodes), elected,
                               expected_elected))
        for name in names:
            if not any(line.startswith("User: " + name + " into door on ") for line in log):
                problems.append("log lost the session of %s" % name)
    if board.find("LNTKIT.ERR"):
        problems.append("errors: " + board.read("LNTKIT.ERR").decode("cp437"))
    leftovers = [name for name in os.listdir(board.path) if ".~" in name or name.endswith(".jnl")]
    if leftovers:
        problems.append("temporary files left: %s" % leftovers)
    figures["problems"] = problems
    return figures
