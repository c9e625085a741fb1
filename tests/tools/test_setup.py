#!/usr/bin/python3
"""trivolant-setup: a new play directory from the sample files (whatever data/ holds: the
general bank and, when they are there, the categories), never overwriting a file that is
already there, per-node configurations kept in step with trivia.cfg (--update), the board's
and the sysop's names, the board's user as the owner of what it makes, the door entry for
each board and link, and its refusals."""
import fcntl
import glob
import os
import pwd
import subprocess
import sys
import tempfile
import termios

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
import door_harness as h  # noqa: E402

SETUP = os.path.join(h.BUILD, "trivolant-setup")
QUESTIONS = os.path.join(h.BUILD, "trivolant-questions")


def run_both(*arguments, code=0, env=None, cwd=None):
    """Standard output and standard error of one run that must end with code."""
    result = subprocess.run([SETUP, *arguments], capture_output=True, text=True, timeout=120,
                            env=env or h.door_environment(), errors="replace", cwd=cwd)
    if result.returncode != code:
        h.fail("trivolant-setup %s: exit %d, expected %d\n%s%s"
               % (" ".join(arguments), result.returncode, code, result.stdout, result.stderr))
    return result.stdout, result.stderr


def run(*arguments, code=0):
    return run_both(*arguments, code=code)[0]


def lines_of(path):
    return read(path).split(b"\r\n")


def snapshot(directory):
    """Every file below directory with its bytes, by path relative to it."""
    files = {}
    for folder, _, names in os.walk(directory):
        for name in names:
            path = os.path.join(folder, name)
            files[os.path.relpath(path, directory)] = read(path)
    return files


def printed(out, label):
    """The text after label on the line of set-up's report that starts with it."""
    for line in out.splitlines():
        if line.startswith(label):
            return line[len(label):].strip()
    h.fail("set-up printed no %r line:\n%s" % (label, out))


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


def drop_file_names():
    """--drop-file takes a name the door reads (by its end, any letter case, {node} for the
    node) and refuses any other before it makes anything, naming the names it takes."""
    taken = ["/sbbs/node{node}/DOOR.SYS", "/bbs/door32.sys", "/bbs/Door.Sys", "/bbs/DORINFO1.DEF",
             "/bbs/dorinfo{node}.def", "/bbs/DORINFOA.DEF", "/bbs/DORINFO10.DEF", "/bbs/PCBOARD.SYS",
             "/bbs/USERS.SYS", "/bbs/CALLINFO.BBS", "/bbs/SFDOORS.DAT", "/bbs/USERINFO.DAT",
             "/bbs/GTUSER.BBS", "/bbs/TRIBBS.SYS", "C:\\PCB\\PCBOARD.SYS"]
    refused = ["/bbs/CHAIN.TXT", "/bbs/door.sy", "/bbs/DOOR.SYS.bak", "/bbs/node1/", "door32",
               "/bbs/DORINFO1234.DEF"]
    with tempfile.TemporaryDirectory() as scratch:
        for name in taken:
            play = os.path.join(scratch, "taken")
            arguments = ["--nodes", "1"] if "{node}" in name else []
            run(*arguments, "--no-categories", "--drop-file", name, play)
            first = lines_of(os.path.join(play, "trivia.cfg"))[0]
            if first != name.encode():
                h.fail("--drop-file %s became line 1 %r" % (name, first))
            subprocess.run(["rm", "-rf", play], check=True)
        for name in refused:
            play = os.path.join(scratch, "refused")
            _, err = run_both("--drop-file", name, play, code=2)
            if name not in err or "DOOR32.SYS" not in err or "DORINFOx.DEF" not in err:
                h.fail("the refusal of %s does not say what was asked and which names count:\n%s"
                       % (name, err))
            if os.path.exists(play):
                h.fail("a refused --drop-file %s made the play directory" % name)


def names_of_the_board_and_the_sysop():
    """--bbs-name and --sysop become lines 2, 3 and 4 of trivia.cfg and of every node copy,
    in code page 437 as the door shows them; a letter code page 437 lacks is refused."""
    with tempfile.TemporaryDirectory() as scratch:
        play = os.path.join(scratch, "play")
        run("--nodes", "2", "--drop-file", "/sbbs/node{node}/DOOR.SYS", "--bbs-name",
            "Café Lakeside", "--sysop", "Jane van Doe", "--no-categories", play)
        for path in ("trivia.cfg", "node1/door.cfg", "node2/door.cfg"):
            lines = lines_of(os.path.join(play, path))
            if lines[1:4] != [b"Caf\x82 Lakeside", b"Jane", b"van Doe"]:
                h.fail("%s lines 2-4 are %r" % (path, lines[1:4]))
        single = os.path.join(scratch, "single")
        run("--sysop", "Sysop", "--no-categories", single)
        if lines_of(os.path.join(single, "trivia.cfg"))[2:4] != [b"Sysop", b""]:
            h.fail("a one-word --sysop gave lines 3-4 %r" % lines_of(os.path.join(single, "trivia.cfg"))[2:4])
        _, err = run_both("--bbs-name", "Euro \u20ac BBS", os.path.join(scratch, "euro"), code=2)
        if "code page 437" not in err or os.path.exists(os.path.join(scratch, "euro")):
            h.fail("a name code page 437 cannot hold was not refused plainly:\n" + err)


def one_setting_changed_reaches_every_node():
    """A setting changed once in trivia.cfg: a plain re-run changes nothing and shows each node
    copy that differs, with its diff; --update rewrites them from trivia.cfg (each node keeping
    its drop file), shows the diff first and keeps the old copy as door.cfg~."""
    with tempfile.TemporaryDirectory() as play:
        run("--nodes", "3", "--drop-file", "/sbbs/node{node}/DOOR.SYS", "--no-categories", play)
        config = os.path.join(play, "trivia.cfg")
        lines = lines_of(config)
        if lines[0] != b"/sbbs/node{node}/DOOR.SYS":
            h.fail("trivia.cfg line 1 does not hold the drop file with {node}: %r" % lines[0])
        lines[12] = b"Y"  # line 13: the points game
        with open(config, "wb") as out:
            out.write(b"\r\n".join(lines))
        before = snapshot(play)
        out, err = run_both("--no-categories", play)
        if snapshot(play) != before:
            h.fail("a plain re-run changed files")
        for node in (1, 2, 3):
            if "differs  node%d/door.cfg" % node not in out:
                h.fail("node%d/door.cfg is not reported as differing:\n%s" % (node, out))
        if "-N" not in out or "+Y" not in out or "--update" not in err:
            h.fail("the difference and the way to carry it over are not shown:\n%s%s" % (out, err))
        out = run("--update", play)
        for node in (1, 2, 3):
            copy = os.path.join(play, "node%d" % node, "door.cfg")
            want = [b"/sbbs/node%d/DOOR.SYS" % node] + lines[1:]
            if lines_of(copy) != want:
                h.fail("node%d/door.cfg after --update: %r" % (node, lines_of(copy)[:14]))
            if read(copy + "~") != before["node%d/door.cfg" % node]:
                h.fail("node%d/door.cfg~ is not the copy before the update" % node)
            if "updated  node%d/door.cfg" % node not in out:
                h.fail("the update of node%d is not reported:\n%s" % (node, out))
        if out.index("+Y") > out.index("3 updated"):
            h.fail("the diff is not shown before the summary:\n" + out)
        if "differ" in run("--no-categories", play):
            h.fail("the copies still differ after --update")


def another_drop_file_on_an_existing_directory():
    """A re-run that names another drop file, board or sysop than the existing trivia.cfg is
    refused without --update and changes nothing; with --update trivia.cfg and every node copy
    name the new drop file, and the tuning of the node copies' other lines is trivia.cfg's."""
    with tempfile.TemporaryDirectory() as play:
        run("--nodes", "2", "--drop-file", "/sbbs/node{node}/DOOR.SYS", "--no-categories", play)
        before = snapshot(play)
        for option in (["--drop-file", "/sbbs/node{node}/DOOR32.SYS"], ["--bbs-name", "Other BBS"],
                       ["--sysop", "Other Sysop"]):
            _, err = run_both("--nodes", "2", *option, play, code=1)
            if "--update" not in err or "nothing changed" not in err:
                h.fail("the refusal of %s does not say what to do:\n%s" % (option, err))
            if snapshot(play) != before:
                h.fail("a refused %s changed files" % option)
        out = run("--update", "--drop-file", "/sbbs/node{node}/DOOR32.SYS", "--bbs-name", "Other BBS",
                  play)
        if lines_of(os.path.join(play, "trivia.cfg"))[:2] != [b"/sbbs/node{node}/DOOR32.SYS", b"Other BBS"]:
            h.fail("trivia.cfg after the switch: %r" % lines_of(os.path.join(play, "trivia.cfg"))[:2])
        for node in (1, 2):
            if lines_of(os.path.join(play, "node%d" % node, "door.cfg"))[:2] != [
                    b"/sbbs/node%d/DOOR32.SYS" % node, b"Other BBS"]:
                h.fail("node%d/door.cfg was not switched" % node)
        if "-/sbbs/node{node}/DOOR.SYS" not in out or "+/sbbs/node{node}/DOOR32.SYS" not in out:
            h.fail("the switch is not shown as a diff:\n" + out)
        # The same options again are no conflict, and --nodes grows the set from trivia.cfg.
        run("--nodes", "3", "--drop-file", "/sbbs/node{node}/DOOR32.SYS", play)
        run("--nodes", "4", play)
        if lines_of(os.path.join(play, "node4", "door.cfg"))[0] != b"/sbbs/node4/DOOR32.SYS":
            h.fail("node4 was not made from trivia.cfg's line 1")


def node_copies_made_before_trivia_cfg_held_the_drop_file():
    """A directory whose trivia.cfg line 1 names no {node} (its node copies name their own drop
    files): the same set-up again is no conflict, and --update carries the tuning over while
    each copy keeps its drop file."""
    with tempfile.TemporaryDirectory() as play:
        run("--no-categories", play)
        config = os.path.join(play, "trivia.cfg")
        lines = lines_of(config)
        for node in (1, 2):
            os.mkdir(os.path.join(play, "node%d" % node))
            with open(os.path.join(play, "node%d" % node, "door.cfg"), "wb") as out:
                out.write(b"\r\n".join([b"/wwiv/e/%d/temp/door.sys" % node] + lines[1:]))
        out = run("--nodes", "2", "--drop-file", "/wwiv/e/{node}/temp/door.sys", "--no-categories", play)
        if "0 made" not in out or "differ" in out:
            h.fail("the old layout's same set-up was not taken as it is:\n" + out)
        lines[7] = b"1"  # line 8, the game's log: item 4 of the game
        with open(config, "wb") as out:
            out.write(b"\r\n".join(lines))
        run("--update", play)
        for node in (1, 2):
            if lines_of(os.path.join(play, "node%d" % node, "door.cfg")) != [
                    b"/wwiv/e/%d/temp/door.sys" % node] + lines[1:]:
                h.fail("node%d/door.cfg lost its drop file or the tuning" % node)


def board_user_owns_what_is_made():
    """--user: every file and folder set-up makes or rewrites is the board's user's, and the
    local try runs the door as him through runuser. Root in a directory of another user
    without --user is warned. Without root, files for another user are refused."""
    with tempfile.TemporaryDirectory() as scratch:
        play = os.path.join(scratch, "play")
        if os.geteuid() != 0:
            _, err = run_both("--user", "nobody", play, code=1)
            if "root" not in err or os.path.exists(play):
                h.fail("files for another user were not refused without root:\n" + err)
            me = pwd.getpwuid(os.getuid()).pw_name
            out = run("--user", me, "--no-categories", play)
            if "runuser" in out:
                h.fail("the try line runs the door as the user who runs it already:\n" + out)
            return
        nobody = pwd.getpwnam("nobody").pw_uid
        os.chmod(scratch, 0o755)  # the board's user reaches the play directory
        out = run("--user", "nobody", "--nodes", "2", "--drop-file", "/bbs/node{node}/DOOR.SYS",
                  "--board", "magicka", play)

        def not_nobody():
            return sorted(os.path.relpath(os.path.join(folder, name), scratch)
                          for folder, folders, names in os.walk(play)
                          for name in [""] + folders + names
                          if os.lstat(os.path.join(folder, name)).st_uid != nobody)
        if not_nobody():
            h.fail("not the board user's after set-up: %s" % not_nobody())
        try_line = printed(out, "Try it locally:")
        if try_line != "cd %s && runuser -u nobody -- %s trivia.cfg LOCAL" % (
                os.path.realpath(play), os.path.join(h.BUILD, "trivolant")):
            h.fail("the local try is %r" % try_line)
        config = os.path.join(play, "trivia.cfg")
        lines = lines_of(config)
        lines[12] = b"Y"
        with open(config, "wb") as out_file:
            out_file.write(b"\r\n".join(lines))
        os.remove(os.path.join(play, "TRM.DAT"))
        with open(os.path.join(play, "root.txt"), "w") as mine:
            mine.write("root's own\n")
        os.chown(os.path.join(play, "root.txt"), 0, 0)
        run_both("--user", "nobody", "--update", "play", cwd=scratch)  # the directory named relatively
        if not_nobody() != ["play/root.txt"]:
            h.fail("after --update, not the board user's (only root.txt, not set-up's, should be): %s"
                   % not_nobody())
        os.remove(os.path.join(play, "root.txt"))
        # Root, another user's directory, no --user: warned on standard error.
        _, err = run_both(play)
        if "belongs to nobody" not in err or "--user nobody" not in err:
            h.fail("root in the board user's directory without --user was not warned:\n" + err)
        _, err = run_both("--user", "nobody", play)
        if "warning" in err:
            h.fail("a warning although --user names the directory's owner:\n" + err)
        # A play directory behind a folder the board's user may not enter: warned.
        closed = os.path.join(scratch, "closed")
        os.mkdir(closed, 0o700)
        _, err = run_both("--user", "nobody", "--no-categories", os.path.join(closed, "play"))
        if "nobody cannot write" not in err:
            h.fail("a play directory the board's user cannot reach was not warned about:\n" + err)


def door_entry_by_board_and_link():
    """The door line set-up prints for each board and link: /FD for a caller on the door's
    terminal, none for a socket handed over in DOOR32.SYS; the board's node code; the
    settings around it; a link the board cannot give is refused before anything is made."""
    door = os.path.join(h.BUILD, "trivolant")
    cases = [  # board, drop file, link, door command line ("{play}" the play directory), other lines
        ("synchronet", "/sbbs/node{node}/DOOR.SYS", None, door + " node%#/door.cfg /FD",
         ["I/O Method                 Standard", "BBS Drop File Type         GAP (extended) DOOR.SYS"]),
        ("synchronet", "/sbbs/node{node}/DOOR32.SYS", None, door + " node%#/door.cfg /ALAIS",
         ["I/O Method                 Socket", "BBS Drop File Type         DOOR32.SYS"]),
        ("synchronet", "/sbbs/node{node}/DOOR32.SYS", "stdio", door + " node%#/door.cfg /FD /ALAIS",
         ["I/O Method                 Standard"]),
        ("wwiv", "/wwiv/e/{node}/temp/door.sys", None,
         "cd {play} && exec " + door + " node%N/door.cfg /FD /LINGER", ["Exec Mode    STDIO"]),
        ("wwiv", "/wwiv/e/{node}/temp/door32.sys", None,
         "cd {play} && exec " + door + " node%N/door.cfg", ["Exec Mode    DOOR32 (Socket)"]),
        ("enigma", "/enigma/drop/node{node}/door32.sys", None, door + " node{node}/door.cfg /FD",
         ["  dropFileType: DOOR32", '  args: [ "node{node}/door.cfg", "/FD" ]', "  cwd: {play}"]),
        ("mystic", "/mystic/temp{node}/door32.sys", None,
         "cd {play} && exec " + door + " node%3/door.cfg /FD", ["Command  D3 (DOOR32.SYS)"]),
        ("maximus", "/max/temp/node0{node}/door32.sys", "socket",
         "cd {play} && exec " + door + " node%N/door.cfg", ['command = "xtern_door32"']),
        ("x84", "{play}/drop/DOOR32.SYS", None,
         "/usr/bin/env -C {play} " + door + " node{node}/door.cfg /FD",
         ["trivolant_droptype = DOOR32", "trivolant_droppath = {play}/drop"]),
        ("magicka", "/bbs/node{node}/door.sys", None, "{play}/trivolant-magicka.sh",
         ["command = {play}/trivolant-magicka.sh", "stdio = true"]),
        (None, "/bbs/node{node}/DOOR32.SYS", "socket", door + " {play}/node<N>/door.cfg", []),
        (None, "/bbs/node{node}/DOOR32.SYS", None, door + " {play}/node<N>/door.cfg /FD",
         ["--link socket"]),
    ]
    for board, drop, link, line, others in cases:
        with tempfile.TemporaryDirectory() as scratch:
            play = os.path.realpath(os.path.join(scratch, "play"))
            arguments = ["--nodes", "1", "--drop-file", drop.replace("{play}", play)]
            arguments += ["--board", board] if board else []
            arguments += ["--link", link] if link else []
            out = run(*arguments, "--no-categories", play)
            what = "%s %s %s" % (board, drop, link)
            if printed(out, "Door command line:") != line.replace("{play}", play):
                h.fail("%s: the door line is %r, expected %r"
                       % (what, printed(out, "Door command line:"), line.replace("{play}", play)))
            for other in others:
                if other.replace("{play}", play) not in out:
                    h.fail("%s: set-up does not print %r:\n%s" % (what, other, out))
    with tempfile.TemporaryDirectory() as scratch:
        play = os.path.join(scratch, "play")
        for arguments in (["--board", "enigma", "--link", "socket", "--drop-file", "/e/door32.sys"],
                          ["--link", "socket", "--drop-file", "/bbs/DOOR.SYS"],
                          ["--board", "citadel"], ["--link", "serial"]):
            run(*arguments, play, code=2)
            if os.path.exists(play):
                h.fail("a refused %s made the play directory" % arguments)
        # A line longer than the board's field is warned about, with its length.
        long_play = os.path.join(scratch, "a-play-directory-whose-path-is-far-too-long-for-chainedit")
        _, err = run_both("--board", "wwiv", "--nodes", "1", "--drop-file", "/wwiv/e/{node}/temp/door.sys",
                          "--no-categories", long_play)
        if "ChainEdit keeps (78)" not in err:
            h.fail("a WWIV line over 78 characters was not warned about:\n" + err)


def wrapper_scripts_for_boards_that_pass_only_the_node():
    """Magicka and Talisman start a program with the node number only: set-up writes the
    script that starts the door in the play directory with the node's configuration, keeps it
    on a re-run and rewrites it under --update."""
    with tempfile.TemporaryDirectory() as scratch:
        play = os.path.realpath(os.path.join(scratch, "play"))
        for board, name in (("magicka", "trivolant-magicka.sh"), ("talisman", "trivolant-talisman.sh")):
            run("--board", board, "--nodes", "2", "--drop-file", "/bbs/node{node}/door.sys",
                "--no-categories", play)
            script = os.path.join(play, name)
            if not os.access(script, os.X_OK):
                h.fail("%s is not executable" % name)
            text = read(script).decode()
            want = "cd %s || exit 1\nexec %s node$1/door.cfg /FD\n" % (play, os.path.join(h.BUILD, "trivolant"))
            if not text.startswith("#!/bin/sh\n") or not text.endswith(want):
                h.fail("%s reads:\n%s" % (name, text))
            with open(script, "a") as out:
                out.write("# mine\n")
            if "differs  " + name not in run("--board", board, play):
                h.fail("a changed %s is not reported" % name)
            run("--board", board, "--update", play)
            if not read(script).decode().endswith(want):
                h.fail("--update did not rewrite " + name)


def the_printed_local_try_plays_as_the_board_user():
    """The "Try it locally" line, run as printed on the sysop's terminal, plays the game in the
    play directory, and the files the play makes are the board's user's (with root, through
    runuser; without root the user is the one who runs it)."""
    with tempfile.TemporaryDirectory() as scratch, h.Cleanup() as cleanup:
        os.chmod(scratch, 0o755)
        play = os.path.join(scratch, "play")
        user = "nobody" if os.geteuid() == 0 else pwd.getpwuid(os.getuid()).pw_name
        out = run("--user", user, "--no-categories", play)
        line = printed(out, "Try it locally:")
        sysop = h.PtyTerminal(utf8=True)
        cleanup.add(sysop.close)
        door = h.Process("local try", ["/bin/sh", "-c", line], os.path.join(scratch, "stderr.txt"),
                         env=h.door_environment(TERM="xterm"), stdin=sysop.slave, stdout=sysop.slave,
                         preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        cleanup.add(door.kill)
        sysop.watched.append(door)
        sysop.wait_for("Are you Male or Female", "sysop")
        sysop.type("m\r")
        sysop.wait_for("Press any key to continue", "sysop")
        sysop.type("x")
        sysop.wait_for("What is your Choice", "sysop")
        sysop.type("q\r")
        door.expect_clean_exit(sysop)
        log = os.path.join(play, "trvl.log")
        if not os.path.isfile(log):
            h.fail("the local try left no trvl.log in the play directory: %s" % sorted(os.listdir(play)))
        if os.stat(log).st_uid != pwd.getpwnam(user).pw_uid:
            h.fail("the local try's trvl.log is not %s's" % user)


if __name__ == "__main__":
    h.run_cases([
        ("a new directory from the sample files", new_directory_from_the_sample_files),
        ("nothing already there is overwritten", nothing_already_there_is_overwritten),
        ("other data, and no categories", other_data_and_no_categories),
        ("one configuration per node", one_configuration_per_node),
        ("refusals", refusals),
        ("drop-file names", drop_file_names),
        ("names of the board and the sysop", names_of_the_board_and_the_sysop),
        ("one setting changed reaches every node", one_setting_changed_reaches_every_node),
        ("another drop file on an existing directory", another_drop_file_on_an_existing_directory),
        ("node copies made before trivia.cfg held the drop file",
         node_copies_made_before_trivia_cfg_held_the_drop_file),
        ("the board's user owns what is made", board_user_owns_what_is_made),
        ("the door entry by board and link", door_entry_by_board_and_link),
        ("wrapper scripts for boards that pass only the node",
         wrapper_scripts_for_boards_that_pass_only_the_node),
        ("the printed local try plays as the board's user", the_printed_local_try_plays_as_the_board_user),
    ])
