#!/usr/bin/python3
"""Checks an installed Trivolant: the layout under the prefix, the installed door's --version,
a play directory made by the installed trivolant-setup, and a short call of the installed door
on a pseudo-terminal (DOOR.SYS, /FD) to its main menu and out. With --package DEB it checks the
Debian package's contents and declared dependencies instead.

Usage: installed_door.py PREFIX | --package DEB"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
import door_harness as h  # noqa: E402

PROGRAMS = ["trivolant", "trivolant-questions", "trivolant-players", "trivolant-setup",
            "trivolant-console", "trivolant-league"]
FILES = (["bin/" + p for p in PROGRAMS]
         + ["share/trivolant/" + f for f in ("trivia.cfg", "questions.txt", "trvl.hlp", "TRM.DAT",
                                             "TRMg.DAT", "TRF.DAT", "TRFg.DAT")]
         + ["share/man/man6/trivolant.6.gz"]
         + ["share/man/man1/%s.1.gz" % p for p in PROGRAMS[1:]]
         + ["share/doc/trivolant/README.md"])
NOT_INSTALLED = ["bin/lintelkit-testdoor"]
DOOR_SYS = [
    "COM0:STDIO", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "Pat Installer", "Debian",
    "555-0100", "555-0100", "SECRET", "30", "3", "12/24/26", "3600", "60", "GR", "25", "N", "",
    "0", "", "0", "Z", "0", "0", "0", "0", "", "/tmp/", "/tmp/", "The Sysop", "Pat", "00:00",
    "Y", "N", "Y", "7", "0", "12/24/26", "20:00", "20:00", "0", "0", "0", "0", "", "0", "1",
]


def check_layout(prefix):
    missing = [f for f in FILES if not os.path.isfile(os.path.join(prefix, f))]
    present = [f for f in NOT_INSTALLED if os.path.exists(os.path.join(prefix, f))]
    if missing or present:
        h.fail("install layout: missing %s; should not be installed: %s" % (missing, present))
    boards = os.path.join(prefix, "share/doc/trivolant/boards")
    if not os.path.isdir(boards) or not os.listdir(boards):
        h.fail("no board recipes in " + boards)
    for program in PROGRAMS:
        version = subprocess.run([os.path.join(prefix, "bin", program), "--version"],
                                 capture_output=True, text=True, timeout=30)
        if version.returncode != 0 or not version.stdout.startswith(program + " "):
            h.fail("installed %s --version: %d %r" % (program, version.returncode, version.stdout))
    page = subprocess.run(["man", "-l", os.path.join(prefix, "share/man/man6/trivolant.6.gz")],
                          capture_output=True, text=True, timeout=30)
    if page.returncode != 0 or "trivia game door" not in page.stdout:
        h.fail("the installed manual page does not read: " + page.stderr)


def play_installed_door(prefix):
    with tempfile.TemporaryDirectory(prefix="trivolant-installed-") as scratch, h.Cleanup() as undo:
        play = os.path.join(scratch, "play")
        setup = subprocess.run([os.path.join(prefix, "bin", "trivolant-setup"), play],
                               capture_output=True, text=True, timeout=120,
                               env=h.door_environment())
        if setup.returncode != 0 or "Door command line:" not in setup.stdout:
            h.fail("installed trivolant-setup: %d\n%s%s" % (setup.returncode, setup.stdout, setup.stderr))
        for name in ("trivia.cfg", "questions.dat", "TRM.DAT", "trvl.hlp"):
            if not os.path.isfile(os.path.join(play, name)):
                h.fail("trivolant-setup left no %s: %s" % (name, os.listdir(play)))
        with open(os.path.join(play, "DOOR.SYS"), "wb") as out:
            out.write(h.drop_file(DOOR_SYS))
        if os.path.exists(os.path.join(play, "catdesc.dat")):
            os.remove(os.path.join(play, "catdesc.dat"))  # the plain menu, without categories
        master, slave = h.open_pty()
        undo.close_fd(master)
        door = h.Process("trivolant", [os.path.join(prefix, "bin", "trivolant"), "trivia.cfg", "/FD"],
                         os.path.join(scratch, "door-stderr.txt"), cwd=play,
                         env=h.door_environment(), stdin=slave, stdout=slave)
        undo.add(door.kill)
        os.close(slave)
        terminal = h.Terminal(master)
        terminal.watched.append(door)
        h.play_to_menu_and_quit(terminal)
        door.expect_clean_exit(terminal)


def check_package(deb):
    info = subprocess.run(["dpkg-deb", "--field", deb, "Package", "Version", "Depends"],
                          capture_output=True, text=True, check=True).stdout
    fields = dict(line.split(": ", 1) for line in info.strip().splitlines())
    if fields.get("Package") != "trivolant" or not fields.get("Version", "").startswith("8.16"):
        h.fail("package fields: %r" % fields)
    depends = fields.get("Depends", "")
    # Every shared library the packaged door loads is declared (curses may be linked in).
    with tempfile.TemporaryDirectory() as unpacked:
        subprocess.run(["dpkg-deb", "-x", deb, unpacked], check=True)
        door = subprocess.run(["ldd", os.path.join(unpacked, "usr/bin/trivolant")],
                              capture_output=True, text=True).stdout
    needed = ["libc6"] + (["libtinfo6"] if "libtinfo.so" in door else [])
    for library in needed:
        if library not in depends:
            h.fail("the package does not declare %s: Depends: %r" % (library, depends))
    listing = subprocess.run(["dpkg-deb", "--contents", deb], capture_output=True, text=True,
                             check=True).stdout
    names = {line.split()[-1].lstrip(".") for line in listing.splitlines()}
    missing = [f for f in FILES if "/usr/" + f not in names]
    if missing:
        h.fail("the package lacks %s" % missing)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--package":
        h.run_cases([("the Debian package", lambda: check_package(sys.argv[2]))])
    elif len(sys.argv) == 2:
        prefix = os.path.abspath(sys.argv[1])
        h.run_cases([("install layout", lambda: check_layout(prefix)),
                     ("the installed door plays", lambda: play_installed_door(prefix))])
    else:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        sys.exit(2)
