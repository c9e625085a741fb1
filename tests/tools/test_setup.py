#!/usr/bin/python3
"""trivolant-setup: a new play directory from the sample files (whatever data/ holds: the
general bank and, when they are there, the categories), never overwriting a file that is
already there, per-node configurations, and its refusals."""
import glob
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
import door_harness as h  # noqa: E402

SETUP = os.path.join(h.BUILD, "trivolant-setup")
QUESTIONS = os.path.join(h.BUILD, "trivolant-questions")


def run(*arguments, code=0):
    result = subprocess.run([SETUP, *arguments], capture_output=True, text=True, timeout=120,
                            env=h.door_environment())
    if result.returncode != code:
        h.fail("trivolant-setup %s: exit %d, expected %d\n%s%s"
               % (" ".join(arguments), result.returncode, code, result.stdout, result.stderr))
    return result.stdout


def question_count(path):
    """Questions in a question file, as the question tool counts them."""
    out = subprocess.run([QUESTIONS, "check", path], capture_output=True, text=True,
                         env=h.door_environment()).stdout
    return int(out.split(": ", 1)[1].split(" ")[0])


def source_count(path):
    with open(path, "rb") as source:
        return sum(1 for line in source.read().split(b"\n") if line.strip())


def read(path):
    with open(path, "rb") as source:
        return source.read()


def new_directory_from_the_sample_files():
    with tempfile.TemporaryDirectory() as scratch:
        play = os.path.join(scratch, "door")
        out = run(play)
        for name in ("trivia.cfg", "TRM.DAT", "TRMg.DAT", "TRF.DAT", "TRFg.DAT", "trvl.hlp"):
            if read(os.path.join(play, name)) != read(os.path.join(h.DATA, name)):
                h.fail("%s is not the sample's" % name)
        expect = source_count(os.path.join(h.DATA, "questions.txt"))
        if question_count(os.path.join(play, "questions.dat")) != expect:
            h.fail("questions.dat does not hold the %d sample questions" % expect)
        sources = sorted(glob.glob(os.path.join(h.DATA, "categories", "cat*.txt")))
        if os.path.isfile(os.path.join(h.DATA, "catdesc.dat")) and sources:
            if read(os.path.join(play, "catdesc.dat")) != read(os.path.join(h.DATA, "catdesc.dat")):
                h.fail("catdesc.dat is not the sample's")
            for source in sources:
                bank = os.path.join(play, os.path.basename(source)[:-4] + ".dat")
                if question_count(bank) != source_count(source):
                    h.fail("%s does not hold the questions of %s" % (bank, source))
        # Created as the sample configuration spells them (a board's bulletin menu names them so).
        names = set(os.listdir(play))
        for name in ("pyramid.txt", "pyramid.ans", "players.dat"):
            if name not in names:
                h.fail("no %s after set-up: %s" % (name, sorted(names)))
        door_line = "Door command line:  %s %s/trivia.cfg /FD" % (os.path.join(h.BUILD, "trivolant"),
                                                                 os.path.realpath(play))
        if door_line not in out:
            h.fail("the door line is not printed as %r:\n%s" % (door_line, out))


def nothing_already_there_is_overwritten():
    with tempfile.TemporaryDirectory() as play:
        run(play)
        mine = {"trivia.cfg": b"MY OWN CONFIGURATION\r\n", "QUESTIONS.DAT": None, "trvl.hlp": b"my help\r\n"}
        os.rename(os.path.join(play, "questions.dat"), os.path.join(play, "QUESTIONS.DAT"))
        mine["QUESTIONS.DAT"] = read(os.path.join(play, "QUESTIONS.DAT"))
        for name, data in mine.items():
            with open(os.path.join(play, name), "wb") as out:
                out.write(data)
        before = {name: read(os.path.join(play, name)) for name in os.listdir(play)}
        out = run(play)
        after = {name: read(os.path.join(play, name)) for name in os.listdir(play)}
        if before != after:
            h.fail("a second set-up changed %s" % sorted(n for n in after if before.get(n) != after[n]))
        if "0 made" not in out:
            h.fail("a second set-up made something:\n" + out)


def other_data_and_no_categories():
    with tempfile.TemporaryDirectory() as scratch:
        data = os.path.join(scratch, "data")
        os.mkdir(data)
        for name in ("trivia.cfg", "TRM.DAT", "trvl.hlp"):
            with open(os.path.join(data, name), "wb") as out:
                out.write(read(os.path.join(h.DATA, name)))
        with open(os.path.join(data, "questions.txt"), "wb") as out:
            out.write(b"One?,ONE\r\nTwo?,TWO\r\n")
        os.mkdir(os.path.join(data, "categories"))
        with open(os.path.join(data, "categories", "cat1.txt"), "wb") as out:
            out.write(b"Three?,THREE\r\n")
        play = os.path.join(scratch, "play")
        run("--data", data, play)  # categories without catdesc.dat are not a set
        if question_count(os.path.join(play, "questions.dat")) != 2:
            h.fail("the bank of --data was not used")
        if os.path.exists(os.path.join(play, "cat1.dat")):
            h.fail("a category bank was built without catdesc.dat")
        with open(os.path.join(data, "catdesc.dat"), "wb") as out:
            out.write(b"Numbers\r\n")
        plain = os.path.join(scratch, "plain")
        run("--data", data, "--no-categories", plain)
        if {"catdesc.dat", "cat1.dat"} & set(os.listdir(plain)):
            h.fail("--no-categories copied categories: %s" % os.listdir(plain))
        run("--data", data, play)
        if question_count(os.path.join(play, "cat1.dat")) != 1:
            h.fail("cat1.dat not built once catdesc.dat was there")


def one_configuration_per_node():
    with tempfile.TemporaryDirectory() as play:
        out = run("--nodes", "3", "--drop-file", "/sbbs/node{node}/DOOR.SYS", play)
        sample = read(os.path.join(play, "trivia.cfg")).split(b"\r\n")
        for node in (1, 2, 3):
            lines = read(os.path.join(play, "node%d" % node, "door.cfg")).split(b"\r\n")
            if lines[0] != b"/sbbs/node%d/DOOR.SYS" % node or lines[1:] != sample[1:]:
                h.fail("node%d/door.cfg begins %r" % (node, lines[:2]))
        if "/node<N>/door.cfg /FD" not in out:
            h.fail("the per-node door line is not printed:\n" + out)
    with tempfile.TemporaryDirectory() as play:
        run("--drop-file", "/bbs/temp1/door32.sys", play)
        if not read(os.path.join(play, "trivia.cfg")).startswith(b"/bbs/temp1/door32.sys\r\n"):
            h.fail("--drop-file did not become line 1 of trivia.cfg")


def refusals():
    with tempfile.TemporaryDirectory() as scratch:
        run("--data", os.path.join(scratch, "none"), os.path.join(scratch, "play"), code=1)
        run("--nodes", "0", "--drop-file", "x", os.path.join(scratch, "play"), code=2)
        run(os.path.join(scratch, "a"), os.path.join(scratch, "b"), code=2)
        run("--drop-file", "/bbs/node{node}/DOOR.SYS", os.path.join(scratch, "play"), code=2)
        if os.path.exists(os.path.join(scratch, "play")):
            h.fail("a refused set-up made the play directory")


if __name__ == "__main__":
    h.run_cases([
        ("a new directory from the sample files", new_directory_from_the_sample_files),
        ("nothing already there is overwritten", nothing_already_there_is_overwritten),
        ("other data, and no categories", other_data_and_no_categories),
        ("one configuration per node", one_configuration_per_node),
        ("refusals", refusals),
    ])
