#!/usr/bin/python3
"""trivolant-players on small player files written here: listing in both orders and formats,
show, remove with the places closing up, rename, move, the new season, check and repair,
the standings, the exit codes, the door's record lock holding a change back, and a door in
the middle of a call writing its result into the right records after a removal."""
import fcntl
import json
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
import door_harness as h  # noqa: E402
import game_nodes as g  # noqa: E402

TOOL = os.path.join(h.BUILD, "trivolant-players")
EMPTY = "XXXXXXXXXXXXXXX"
RECORD = 81


def record(number, name, place, points=0, sex="M", played="261224", challenged=0, lost=0,
           first=None, last=None, reserved=0):
    words = name.split(" ")
    first = first if first is not None else words[0]
    last = last if last is not None else (words[1] if len(words) > 1 else name)
    return (struct.pack("<h", number) + first.ljust(15)[:15].encode("cp437")
            + last.ljust(15)[:15].encode("cp437") + name.ljust(30)[:30].encode("cp437")
            + played.ljust(6)[:6].encode("cp437")
            + struct.pack("<hhhhi", place, challenged, lost, reserved, points)
            + sex.ljust(1)[:1].encode("cp437"))


def unused(number):
    return record(number, EMPTY, 0, played="000000", sex=" ", first=EMPTY, last=EMPTY)


def decode(data):
    number, = struct.unpack_from("<h", data, 0)
    place, challenged, lost, reserved, points = struct.unpack_from("<hhhhi", data, 68)
    text = lambda a, b: data[a:b].decode("cp437").rstrip()  # noqa: E731
    return {"id": number, "first": text(2, 17), "last": text(17, 32), "name": text(32, 62),
            "played": text(62, 68), "place": place, "challenged": challenged, "lost": lost,
            "reserved": reserved, "points": points, "sex": data[80:81].decode("cp437")}


class PlayDirectory:
    """A play directory with a configuration and a player file of the given records, padded
    with unused records to 10."""

    def __init__(self, records, points_game=False):
        self._directory = tempfile.TemporaryDirectory(prefix="trivolant-players-")
        self.path = self._directory.name
        items = h.game_items()
        items[8] = "Y" if points_game else "N"
        with open(os.path.join(self.path, "trivia.cfg"), "wb") as out:
            out.write("".join(l + "\r\n" for l in ["DOOR.SYS", "Test BBS", "The", "Sysop"] + items)
                      .encode("cp437"))
        data = b"".join(records)
        for n in range(len(records) + 1, 11):
            data += unused(n)
        self.write(data)

    def write(self, data):
        with open(os.path.join(self.path, "players.dat"), "wb") as out:
            out.write(data)

    def bytes(self):
        with open(os.path.join(self.path, "players.dat"), "rb") as source:
            return source.read()

    def records(self):
        data = self.bytes()
        return [decode(data[i:i + RECORD]) for i in range(0, len(data) - RECORD + 1, RECORD)]

    def run(self, *arguments, code=0):
        result = subprocess.run([TOOL, "trivia.cfg", *arguments], cwd=self.path, capture_output=True,
                                timeout=30, env=h.door_environment())
        if result.returncode != code:
            h.fail("trivolant-players %s: exit %d, expected %d\nstdout: %s\nstderr: %s"
                   % (" ".join(arguments), result.returncode, code,
                      result.stdout.decode(errors="replace"), result.stderr.decode(errors="replace")))
        return result.stdout.decode("utf-8"), result.stderr.decode("utf-8")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self._directory.cleanup()


def expect_equal(what, got, wanted):
    if got != wanted:
        h.fail("%s: got %r, expected %r" % (what, got, wanted))


# Four players whose places were swapped by play: file order is not pyramid order.
FOUR = [record(1, "ANN ARBOR", 3, points=1500), record(2, "BOB BAKER", 1, points=4000, sex="M"),
        record(3, "CY CLOPS", 4, points=1500, sex="F"), record(4, "DI DOE", 2, points=500, sex="F")]


def listing_in_both_orders_and_formats():
    with PlayDirectory(FOUR) as play:
        out, _ = play.run("list", "--tsv")
        lines = [line.split("\t") for line in out.splitlines()]
        expect_equal("tsv header", lines[0][:3], ["place", "name", "sex"])
        expect_equal("pyramid order", [(l[0], l[1]) for l in lines[1:]],
                     [("1", "BOB BAKER"), ("2", "DI DOE"), ("3", "ANN ARBOR"), ("4", "CY CLOPS")])
        out, _ = play.run("list", "--json", "--by", "points")
        rows = json.loads(out)
        # Equal points keep their file order (the game's sort on fewer than 10 players).
        expect_equal("points order", [(r["place"], r["name"], r["points"]) for r in rows],
                     [(1, "BOB BAKER", 4000), (2, "ANN ARBOR", 1500), (3, "CY CLOPS", 1500),
                      (4, "DI DOE", 500)])
        out, _ = play.run("list")
        if "BOB BAKER" not in out.splitlines()[1]:
            h.fail("text listing does not start with place 1:\n" + out)


def show_finds_a_player_in_any_case():
    with PlayDirectory(FOUR) as play:
        out, _ = play.run("show", "di doe", "--json")
        shown = json.loads(out)
        expect_equal("show", (shown["name"], shown["place"], shown["record"], shown["sex"]),
                     ("DI DOE", 2, 4, "F"))
        _, err = play.run("show", "NOBODY", code=1)
        if "NOBODY" not in err:
            h.fail("show of a missing player says: " + err)


def remove_closes_up_places_and_records():
    with PlayDirectory(FOUR) as play:
        length = len(play.bytes())
        play.run("remove", "DI DOE")  # place 2, record 4
        records = play.records()
        expect_equal("file length", len(play.bytes()), length)
        expect_equal("players left", [(r["id"], r["name"], r["place"]) for r in records[:3]],
                     [(1, "ANN ARBOR", 2), (2, "BOB BAKER", 1), (3, "CY CLOPS", 3)])
        expect_equal("freed record", (records[3]["id"], records[3]["first"]), (4, EMPTY))
        play.run("remove", "ANN ARBOR")  # record 1: the records behind it move up
        records = play.records()
        expect_equal("after the second removal", [(r["id"], r["name"], r["place"]) for r in records[:2]],
                     [(1, "BOB BAKER", 1), (2, "CY CLOPS", 2)])
        expect_equal("records 3 and 4 free", [r["first"] for r in records[2:4]], [EMPTY, EMPTY])
        play.run("check")


def rename_and_its_refusals():
    with PlayDirectory(FOUR) as play:
        play.run("rename", "cy clops", "Cy Cyclops")
        r = play.records()[2]
        expect_equal("renamed", (r["name"], r["first"], r["last"], r["place"]), ("CY CYCLOPS", "CY", "CYCLOPS", 4))
        before = play.bytes()
        play.run("rename", "CY CYCLOPS", "bob baker", code=1)
        play.run("rename", "CY CYCLOPS", "X" * 31, code=1)
        play.run("rename", "NOBODY", "NEW NAME", code=1)
        expect_equal("file after refusals", play.bytes(), before)


def move_swaps_with_the_holder():
    with PlayDirectory(FOUR) as play:
        play.run("move", "CY CLOPS", "1")
        places = {r["name"]: r["place"] for r in play.records()[:4]}
        expect_equal("places", places, {"ANN ARBOR": 3, "BOB BAKER": 4, "CY CLOPS": 1, "DI DOE": 2})
        play.run("move", "CY CLOPS", "zero", code=2)
        # A place past the last player would leave the places above it held by nobody.
        before = play.bytes()
        _, said = play.run("move", "CY CLOPS", "5", code=1)
        expect_equal("file after a move past the last place", play.bytes(), before)
        if "1-4" not in said:
            h.fail("the refusal does not say the places run 1-4: " + said)
    with PlayDirectory(FOUR, points_game=True) as play:
        play.run("move", "CY CLOPS", "1", code=1)


def new_season_keeps_or_drops_names():
    with PlayDirectory(FOUR) as play:
        play.run("reset", "--keep-names")
        expect_equal("kept", [(r["name"], r["place"], r["points"], r["played"], r["challenged"])
                              for r in play.records()[:4]],
                     [("ANN ARBOR", 1, 0, "000000", 0), ("BOB BAKER", 2, 0, "000000", 0),
                      ("CY CLOPS", 3, 0, "000000", 0), ("DI DOE", 4, 0, "000000", 0)])
        expect_equal("sex kept", play.records()[2]["sex"], "F")
        play.run("reset", "--drop-names")
        records = play.records()
        expect_equal("dropped", {r["first"] for r in records}, {EMPTY})
        expect_equal("record count", len(records), 500)
        play.run("list")


def check_finds_and_repair_mends():
    damaged = [record(1, "ANN ARBOR", 1), record(7, "BOB BAKER", 1, sex="Q"),
               record(3, "CY CLOPS", 5, played="2612x4"), record(4, "ANN ARBOR", 4, challenged=-3),
               unused(5), record(6, "EVE HIDDEN", 6)]
    with PlayDirectory(damaged) as play:
        out, _ = play.run("check", "--json", code=1)
        found = {(p["record"], p["problem"].split(" ")[0]) for p in json.loads(out)}
        for wanted in [(2, "its"), (2, "sex"), (3, "last"), (4, "a"), (5, "1"), (1, "the"),
                       (0, "place")]:
            if wanted not in found:
                h.fail("check did not report %r; it said:\n%s" % (wanted, out))
        out, _ = play.run("check", "--repair", code=1)  # the duplicate name is left to the sysop
        records = play.records()
        expect_equal("mended", [(r["id"], r["name"], r["place"], r["sex"], r["played"], r["challenged"])
                                for r in records[:5]],
                     [(1, "ANN ARBOR", 1, "M", "261224", 0), (2, "BOB BAKER", 2, " ", "261224", 0),
                      (3, "CY CLOPS", 4, "M", "000000", 0), (4, "ANN ARBOR", 3, "M", "261224", 0),
                      (5, "EVE HIDDEN", 5, "M", "261224", 0)])
        out, _ = play.run("check", "--tsv", code=1)
        problems = out.splitlines()[1:]
        if len(problems) != 1 or "ANN ARBOR" not in problems[0]:
            h.fail("after the repair only the duplicate name should be left:\n" + out)
        play.run("remove", "ANN ARBOR", code=1)  # ambiguous: refused
        play.run("rename", "CY CLOPS", "ANN ARBOR", code=1)
        data = play.bytes()
        play.write(data[:3 * RECORD] + record(4, "ANN SECOND", 3) + data[4 * RECORD:])
        play.run("check")


def standings_are_rebuilt():
    with PlayDirectory(FOUR, points_game=True) as play:
        out, _ = play.run("bulletins")
        names = {n.lower() for n in os.listdir(play.path)}
        for wanted in ("pyramid.txt", "pyramid.ans", "scores.txt", "scores.ans"):
            if wanted not in names:
                h.fail("bulletins wrote no %s: %s" % (wanted, sorted(names)))
        scores = [n for n in os.listdir(play.path) if n.lower() == "scores.txt"][0]
        # The tool names the files as they stand on disk.
        if scores not in out or scores.upper() != scores and scores.upper() in out:
            h.fail("bulletins does not name %s as it is on disk: %r" % (scores, out))
        with open(os.path.join(play.path, scores), "rb") as source:
            lines = source.read().decode("cp437").splitlines()
        if not lines[3].startswith("BOB BAKER ...") or not lines[3].endswith("4000"):
            h.fail("scores.txt does not rank BOB BAKER first:\n" + "\n".join(lines))


def pyramid_labels(play):
    """The 28 labels of pyramid.txt by place, blanks around them removed ("" for an empty
    place's full blocks)."""
    with open(os.path.join(play.path, "pyramid.txt"), "rb") as source:
        lines = source.read().decode("cp437").split("\r\n")
    labels = []
    for row in range(1, 8):
        line = lines[3 + 2 * (row - 1)][-(11 * row - 1):]  # the labels joined by blanks, centred
        for k in range(row):
            label = line[11 * k:11 * k + 10]
            labels.append("" if label == "\u2588" * 10 else label.strip())
    return labels


def every_change_rebuilds_the_standings():
    """rename, move, remove, reset and repair: each leaves pyramid.txt showing what it did and
    says so; remove and reset keep the file as it was before beside it as players.dat~."""
    with PlayDirectory(FOUR) as play:
        play.run("bulletins")
        expect_equal("standings at the start", pyramid_labels(play)[:5], ["BAKER", "DOE", "ARBOR", "CLOPS", ""])
        cases = [
            (("rename", "CY CLOPS", "CY CYCLOPS"), ["BAKER", "DOE", "ARBOR", "CYCLOPS", ""], False),
            (("move", "CY CYCLOPS", "1"), ["CYCLOPS", "DOE", "ARBOR", "BAKER", ""], False),
            (("remove", "DI DOE"), ["CYCLOPS", "ARBOR", "BAKER", "", ""], True),
            (("reset", "--keep-names"), ["ARBOR", "BAKER", "CYCLOPS", "", ""], True),
            (("reset", "--drop-names"), ["", "", "", "", ""], True),
        ]
        for arguments, labels, backed_up in cases:
            before = play.bytes()
            out, _ = play.run(*arguments)
            expect_equal("pyramid after %s" % " ".join(arguments), pyramid_labels(play)[:5], labels)
            if "standings rebuilt: pyramid.txt, pyramid.ans" not in out:
                h.fail("%s does not say it rebuilt the standings: %r" % (arguments[0], out))
            backup = os.path.join(play.path, "players.dat~")
            if backed_up:
                with open(backup, "rb") as kept:
                    expect_equal("players.dat~ after %s" % " ".join(arguments), kept.read(), before)
                if "players.dat~" not in out:
                    h.fail("%s does not name its backup: %r" % (arguments[0], out))
                os.remove(backup)
            elif os.path.exists(backup):
                h.fail("%s made a backup" % arguments[0])
    damaged = [record(1, "ANN ARBOR", 2), record(2, "BOB BAKER", 2)]  # place 1 held by nobody
    with PlayDirectory(damaged) as play:
        play.run("bulletins")
        expect_equal("damaged standings", pyramid_labels(play)[:3], ["", "BAKER", ""])
        out, _ = play.run("check", "--repair")
        expect_equal("repaired standings", pyramid_labels(play)[:3], ["ARBOR", "BAKER", ""])
        if "standings rebuilt" not in out:
            h.fail("the repair does not say it rebuilt the standings: %r" % out)
        out, err = play.run("check", "--repair", "--json")
        json.loads(out)  # the note about the standings stays out of the JSON
        if "standings rebuilt" in out + err:
            h.fail("a check that mended nothing rebuilt the standings: %r %r" % (out, err))


def a_change_whose_standings_fail_says_so():
    """The change is made; the standings that cannot be written are named, with exit status 1."""
    with PlayDirectory(FOUR) as play:
        os.mkdir(os.path.join(play.path, "pyramid.txt"))  # no file can be written there
        _, err = play.run("rename", "CY CLOPS", "CY CYCLOPS", code=1)
        expect_equal("renamed all the same", play.records()[2]["name"], "CY CYCLOPS")
        if "the change is made, but the standings were not rebuilt" not in err or "pyramid.txt" not in err:
            h.fail("the failed rebuild is not told plainly: %r" % err)


def counts_and_never_played():
    """One player is "1 player"; a repair's summary counts what is left; JSON gives null for a
    date of last play that never was."""
    with PlayDirectory([record(1, "ANN ARBOR", 1, played="000000"), record(2, "BOB BAKER", 2)]) as play:
        rows = json.loads(play.run("list", "--json")[0])
        expect_equal("last_played", [r["last_played"] for r in rows], [None, "261224"])
        expect_equal("show's last_played", json.loads(play.run("show", "ANN ARBOR", "--json")[0])["last_played"], None)
        out, _ = play.run("remove", "BOB BAKER")
        if not out.startswith("removed BOB BAKER; 1 player left"):
            h.fail("remove says: %r" % out)
        out, _ = play.run("check")
        if "PLAYERS.DAT: 1 player, no problems" not in out:
            h.fail("check says: %r" % out)
        out, _ = play.run("reset", "--keep-names")
        if not out.startswith("new season: 1 player kept"):
            h.fail("reset says: %r" % out)
    damaged = [record(1, "ANN ARBOR", 1, sex="Q"), record(2, "ANN ARBOR", 2, challenged=-1)]
    with PlayDirectory(damaged) as play:
        out, _ = play.run("check", "--repair", code=1)  # the duplicate name is left to the sysop
        if "PLAYERS.DAT: 2 players, 1 problem left (2 mended)" not in out:
            h.fail("the summary after the repair does not count what is left: %r" % out)
        out, _ = play.run("check", code=1)
        if "PLAYERS.DAT: 2 players, 1 problem\n" not in out:
            h.fail("check after the repair says: %r" % out)


def missing_files_are_problems():
    with tempfile.TemporaryDirectory() as empty:
        result = subprocess.run([TOOL, "none.cfg", "list"], cwd=empty, capture_output=True)
        expect_equal("missing configuration", result.returncode, 1)
    with PlayDirectory([]) as play:
        os.remove(os.path.join(play.path, "players.dat"))
        _, said = play.run("list", code=1)
        # The tool looks in the current directory, as the door does: it says which one, for
        # the sysop who ran it somewhere else.
        if os.path.realpath(play.path) not in said:
            h.fail("the missing player file's message does not name the directory: " + said)
        if os.path.exists(os.path.join(play.path, "players.dat")):
            h.fail("list made a player file")


def a_change_waits_for_the_door_lock():
    """The door's record update holds a lock on its record; a rename of that player must wait
    until the lock goes, then be made."""
    with PlayDirectory(FOUR) as play:
        path = os.path.join(play.path, "players.dat")
        descriptor = os.open(path, os.O_RDWR)
        try:
            lock = struct.pack("hhqqi", fcntl.F_WRLCK, os.SEEK_SET, RECORD, RECORD, 0)
            fcntl.fcntl(descriptor, fcntl.F_OFD_SETLKW, lock)
            tool = subprocess.Popen([TOOL, "trivia.cfg", "rename", "BOB BAKER", "BOB BUILDER"],
                                    cwd=play.path, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            inode = os.stat(path).st_ino
            # The kernel lists a blocked lock request with "->"; wait for the tool's to show.
            deadline = h.time.monotonic() + h.WAIT_SECONDS
            while True:
                with open("/proc/locks") as locks:
                    if any("->" in line and (":%d " % inode) in line for line in locks):
                        break
                if tool.poll() is not None or h.time.monotonic() > deadline:
                    tool.kill()
                    h.fail("the tool did not wait for the lock (exit %s)" % tool.poll())
                h.select.select([], [], [], 0.01)
            expect_equal("record while locked", play.records()[1]["name"], "BOB BAKER")
        finally:
            os.close(descriptor)  # the lock ends with its descriptor
        expect_equal("tool exit", tool.wait(timeout=30), 0)
        expect_equal("record after the lock", play.records()[1]["name"], "BOB BUILDER")


def journal(entries):
    """An intent journal as a door writes it before a two-record update: magic, count, each
    record's number and bytes, the FNV-1a checksum."""
    body = b"TRVLJNL1" + bytes([len(entries)])
    for number, data in entries:
        body += struct.pack("<i", number) + data
    checksum = 14695981039346656037
    for byte in body:
        checksum = ((checksum ^ byte) * 1099511628211) % (1 << 64)
    return body + struct.pack("<Q", checksum)


def an_interrupted_door_update_is_finished_first():
    """A door killed in the middle of a place swap left its journal. The tool finishes the
    swap before its own change, so that no later replay writes over the change."""
    with PlayDirectory(FOUR) as play:
        # ANN ARBOR (place 3) beat DI DOE (place 2): the two records as the swap writes them.
        swap = [(4, record(4, "DI DOE", 3, points=500, sex="F", challenged=1, lost=1)),
                (1, record(1, "ANN ARBOR", 2, points=1500))]
        with open(os.path.join(play.path, "players.dat.jnl"), "wb") as out:
            out.write(journal(swap))
        play.run("remove", "BOB BAKER")  # record 2, place 1: the records behind move up
        if os.path.exists(os.path.join(play.path, "players.dat.jnl")):
            h.fail("the journal is still there after the tool's change")
        expect_equal("players", [(r["id"], r["name"], r["place"], r["lost"]) for r in play.records()[:4]],
                     [(1, "ANN ARBOR", 1, 0), (2, "CY CLOPS", 3, 0), (3, "DI DOE", 2, 1),
                      (4, EMPTY, 0, 0)])


def a_door_in_a_call_meets_a_removal():
    """A caller of the points game is at his question when the sysop removes the player in
    record 1: his record and his defender's move up one, and the result lands in both."""
    board = g.GameBoard(points=True)
    names = [g.caller_name(i) for i in range(5)]
    board.write_players(names, points=[500, 400, 300, 200, 100])
    node = g.Node(board, 1, names[4], None, 0)  # record 5, rank 5: challenges 2, 3 or 4
    try:
        t = node.terminal
        t.watched.append(node.door)
        t.wait_for("Press any key to continue")
        t.type("x")
        t.wait_for("What is your Choice")
        t.type("\r")
        t.wait_for("Enter the number that you wish to challenge")
        t.type("2\r")  # CALLER2 NODE2, record 2, for 2500 points
        t.wait_for("to Continue")
        t.type("\r")
        t.wait_for("Your Answer:")
        question = t.row(3).strip().strip("\u2551\u2502").strip()
        removed = subprocess.run([TOOL, "node1.cfg", "remove", names[0]], cwd=board.path,
                                 capture_output=True, timeout=30, env=h.door_environment())
        expect_equal("remove exit", removed.returncode, 0)
        t.type(board.answers[question.upper()] + "\r")
        t.wait_for("Congratulations")
        t.wait_for("to Continue")
        t.type("\r")
        t.wait_for("What is your Choice")
        t.type("q\r")
        expect_equal("door exit", node.door.wait_exit(t), 0)
        data = board.read("PLAYERS.DAT")
        records = [g.decode_record(data[i:i + RECORD]) for i in range(0, 5 * RECORD, RECORD)]
        expect_equal("records after the play",
                     [(r["full"], r["challenged"], r["lost"], r["points"]) for r in records],
                     [(names[1], 1, 1, 400), (names[2], 0, 0, 300), (names[3], 0, 0, 200),
                      (names[4], 0, 0, 2600), (EMPTY, 0, 0, 0)])
        if records[3]["played"] == "000000" or records[2]["played"] != "000000":
            h.fail("the day was stamped into the wrong record: %r" % records)
        log = board.read("trvl.log").decode("cp437")
        if "CALLER5 NODE5 (record 5) now stands at record 4" not in log:
            h.fail("the game log does not note the moved record:\n" + log)
    finally:
        node.close()
        board.cleanup()


if __name__ == "__main__":
    h.run_cases([
        ("list in both orders and formats", listing_in_both_orders_and_formats),
        ("show finds a player in any case", show_finds_a_player_in_any_case),
        ("remove closes up places and records", remove_closes_up_places_and_records),
        ("rename and its refusals", rename_and_its_refusals),
        ("move swaps with the holder", move_swaps_with_the_holder),
        ("a new season keeps or drops names", new_season_keeps_or_drops_names),
        ("check finds, repair mends", check_finds_and_repair_mends),
        ("bulletins rebuilds the standings", standings_are_rebuilt),
        ("every change rebuilds the standings", every_change_rebuilds_the_standings),
        ("a change whose standings fail says so", a_change_whose_standings_fail_says_so),
        ("counts and never played", counts_and_never_played),
        ("missing files are problems", missing_files_are_problems),
        ("a change waits for the door's lock", a_change_waits_for_the_door_lock),
        ("an interrupted door update is finished first", an_interrupted_door_update_is_finished_first),
        ("a door in a call meets a removal", a_door_in_a_call_meets_a_removal),
    ])
